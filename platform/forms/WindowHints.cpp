/*
 * Limits what the window manager offers for a top-level window on X11 by rewriting its
 * _MOTIF_WM_HINTS property. It reads the hints already set, keeps the decoration part, and
 * replaces the allowed functions. On other platforms, or for a widget that is not a window, it
 * does nothing.
 */
#include "forms/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// The Motif window manager hints: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHintsFunctions = 1, kHintsDecorations = 2;
constexpr std::uint32_t kFunctionMove = 4, kFunctionMinimize = 8, kFunctionClose = 32;

// Returns XCB_ATOM_NONE when the server gives no reply; the reply is released with std::free, as
// xcb replies require.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(xcb_intern_atom_reply(c, cookie, nullptr), std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}
}  // namespace

void RestrictWindowActions(QWidget* window, TWindowActions actions) {
    if (!window || !window->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t hintsAtom = InternAtom(c, "_MOTIF_WM_HINTS");
    if (hintsAtom == XCB_ATOM_NONE) return;

    // Keep the decorations that Qt chose for the window's flags.
    std::uint32_t hints[5] = {0, 0, 0, 0, 0};
    const auto cookie = xcb_get_property(c, 0, id, hintsAtom, hintsAtom, 0, 5);
    std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                     std::free);
    if (reply && reply->format == 32) {
        // The value length is in bytes, so dividing by 4 gives 32-bit items, capped at the five
        // hint fields: a 20-byte reply fills all five.
        const int n = qMin(xcb_get_property_value_length(reply.get()) / 4, 5);
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        for (int i = 0; i < n; ++i) hints[i] = values[i];
    }
    // Only the decorations flag survives, so the decorations already read stay in force, and the
    // functions flag makes hints[1] count.
    hints[0] = (hints[0] & kHintsDecorations) | kHintsFunctions;
    // With actions.move false, only minimize and close remain allowed.
    hints[1] = kFunctionMinimize | kFunctionClose | (actions.move ? kFunctionMove : 0);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, hintsAtom, hintsAtom, 32, 5, hints);
    xcb_flush(c);
}
