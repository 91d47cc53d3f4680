// What a top-level window tells the window manager about the actions that the
// user may take on it.
#pragma once

class QWidget;

// The actions a window manager offers on a window that the user cannot resize.
struct TWindowActions {
    bool move = true;  // false: the window has no frame to drag it by
};

// Takes resizing and maximising (and moving, when `actions` says so) out of
// the functions that the window manager offers on the top-level `window`
// (Motif window manager hints on X11); minimising and closing stay. Does
// nothing on other platforms. Qt writes these hints when it creates the
// native window, so call this after that, before the window is mapped.
void RestrictWindowActions(QWidget* window, TWindowActions actions);
