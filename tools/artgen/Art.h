// The pictures the generator draws. Each function is pure: same input, same
// pixels.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

struct ArtFonts {
    QString family;  // regular and bold faces of one family
};

// 850 x 662: the window's face, drawn with its top-left at window (10, 0).
QImage DrawBackground(const ArtFonts& fonts);

// The picture buttons' places on the window and the icons on them, in window
// coordinates. The background draws the same icons in the same places on a
// flat tray, so a button shows exactly what lies beneath it.
inline const QPointF kCloseButtonAt(834, 29);
inline const QPointF kMinimiseButtonAt(833, 52);
inline const QPointF kMessageButtonAt(833, 72);
inline const QRectF kCloseIcon(835.5, 32.5, 14, 14);
inline const QRectF kMinimiseIcon(835.5, 52.5, 14, 14);
inline const QRectF kMessageIcon(835.5, 75.5, 14, 10);

QImage DrawCloseButton();     // 25 x 20
QImage DrawMinimiseButton();  // 23 x 20
QImage DrawMessageButton();   // 23 x 16
void PaintCloseIcon(QPainter& p, const QRectF& box);
void PaintMinimiseIcon(QPainter& p, const QRectF& box);
void PaintMessageIcon(QPainter& p, const QRectF& box);

// 16 x 16 button glyphs on white, the bottom-left pixel white (the
// transparent colour); no other pixel is pure white.
QImage DrawSearchGlyph();
QImage DrawCancelGlyph();
QImage DrawPrintGlyph();
QImage DrawNextGlyph();
QImage DrawPreviousGlyph();

// 48 x 48 with alpha.
QImage DrawMainIcon(const ArtFonts& fonts);
