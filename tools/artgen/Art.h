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

// Every picture is drawn at `scale` times its size (1 for the layouts'
// density), the same drawing in more pixels.

// 850 x 662: the window's face, drawn with its top-left at window (10, 0).
QImage DrawBackground(const ArtFonts& fonts, qreal scale = 1);

// The picture buttons' places on the window and the icons on them, in window
// coordinates. The background draws the same icons in the same places on a
// flat tray, so a button shows exactly what lies beneath it.
inline const QPointF kCloseButtonAt(834, 29);
inline const QPointF kMinimiseButtonAt(833, 52);
inline const QPointF kMessageButtonAt(833, 72);
inline const QRectF kCloseIcon(835.5, 32.5, 14, 14);
inline const QRectF kMinimiseIcon(835.5, 52.5, 14, 14);
inline const QRectF kMessageIcon(835.5, 75.5, 14, 10);

QImage DrawCloseButton(qreal scale = 1);     // 25 x 20
QImage DrawMinimiseButton(qreal scale = 1);  // 23 x 20
QImage DrawMessageButton(qreal scale = 1);   // 23 x 16
void PaintCloseIcon(QPainter& p, const QRectF& box);
void PaintMinimiseIcon(QPainter& p, const QRectF& box);
void PaintMessageIcon(QPainter& p, const QRectF& box);

// 16 x 16 button glyphs on white, the bottom-left pixel white (the
// transparent colour); no other pixel is pure white.
QImage DrawSearchGlyph(qreal scale = 1);
QImage DrawCancelGlyph(qreal scale = 1);
QImage DrawPrintGlyph(qreal scale = 1);
QImage DrawNextGlyph(qreal scale = 1);
QImage DrawPreviousGlyph(qreal scale = 1);

// The program icon, with alpha: `size` x `size` pixels of a drawing made on
// a grid of 48 x 48 (the program's own icon is the 48-pixel one).
inline constexpr int kMainIconGrid = 48;
QImage DrawMainIcon(const ArtFonts& fonts, int size = kMainIconGrid);

// The same drawing as a scalable (SVG) icon of 48 x 48 units. Throws
// std::runtime_error when the file cannot be written.
void WriteMainIconSvg(const ArtFonts& fonts, const QString& path);

// 200 x 234, grey: the organisation's black-and-white emblem, printed in
// the report's page header.
QImage DrawEmblem(const ArtFonts& fonts);
