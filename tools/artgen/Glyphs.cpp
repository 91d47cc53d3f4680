// 16 x 16 button glyphs. Drawn with antialiasing on a transparent ground,
// then flattened: faint edge pixels become the white transparent colour and
// the rest is laid over a light button face, so that no halo shows on the
// button. Opaque pixels never come out pure white, which would turn them
// transparent too.
#include "Art.h"
#include "Writers.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

constexpr int kSize = 16;

QImage Flatten(const QImage& drawn)
{
    QImage src = drawn.convertToFormat(QImage::Format_ARGB32);
    src.setDevicePixelRatio(1);
    const int size = src.width();
    const QColor face(222, 222, 222);
    QImage out(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb c = src.pixel(x, y);
            const int a = qAlpha(c);
            if (a < 96) {
                out.setPixel(x, y, qRgb(255, 255, 255));
                continue;
            }
            auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            int r = mix(qRed(c), face.red());
            int g = mix(qGreen(c), face.green());
            int b = mix(qBlue(c), face.blue());
            if (FiveBits(r) == 31 && FiveBits(g) == 31 && FiveBits(b) == 31)
                r = g = b = 246;  // white on the glyph: one step below the transparent colour
            out.setPixel(x, y, qRgb(r, g, b));
        }
    }
    out.setPixel(0, size - 1, qRgb(255, 255, 255));
    return out;
}

// The glyph's 16 x 16 drawing at `scale` times its size: the painter draws in
// the glyph's own coordinates.
QImage Canvas(qreal scale)
{
    const int size = qRound(kSize * scale);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// A round button face with a light top, for next and previous.
void RoundButton(QPainter& p, const QColor& colour)
{
    const QPointF c(8, 7.5);
    QRadialGradient face(QPointF(6.5, 5), 9);
    face.setColorAt(0.0, colour.lighter(160));
    face.setColorAt(0.6, colour);
    face.setColorAt(1.0, colour.darker(135));
    p.setBrush(face);
    p.setPen(QPen(colour.darker(170), 1.0));
    p.drawEllipse(c, 6.8, 6.8);
}

}  // namespace

QImage DrawSearchGlyph(qreal scale)
{
    QImage image = Canvas(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Handle first, under the rim of the lens.
    p.setPen(QPen(QColor(110, 56, 0), 4.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(13.6, 13.6));
    p.setPen(QPen(QColor(240, 140, 24), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(13.6, 13.6));
    QRadialGradient lens(QPointF(5, 4.5), 6);
    lens.setColorAt(0.0, QColor(200, 232, 255));
    lens.setColorAt(1.0, QColor(50, 120, 220));
    p.setBrush(lens);
    p.setPen(QPen(QColor(20, 56, 130), 1.4));
    p.drawEllipse(QPointF(6.5, 6.5), 4.6, 4.6);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.0));
    p.drawArc(QRectF(3.6, 3.6, 4.4, 4.4), 100 * 16, 80 * 16);
    p.end();
    return Flatten(image);
}

QImage DrawCancelGlyph(qreal scale)
{
    QImage image = Canvas(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient face(QPointF(6, 5), 9);
    face.setColorAt(0.0, QColor(255, 110, 96));
    face.setColorAt(0.6, QColor(214, 30, 24));
    face.setColorAt(1.0, QColor(150, 12, 8));
    p.setBrush(face);
    p.setPen(QPen(QColor(110, 8, 4), 1.0));
    p.drawEllipse(QPointF(8, 7.5), 6.9, 6.9);

    // An open hand, palm forward: four fingers, a thumb, a palm.
    const QColor hand(255, 255, 255);
    p.setPen(Qt::NoPen);
    p.setBrush(hand);
    const double fingers[4][2] = {{5.2, 4.6}, {6.9, 3.4}, {8.6, 3.4}, {10.3, 4.4}};
    for (const auto& f : fingers)
        p.drawRoundedRect(QRectF(f[0] - 0.75, f[1], 1.5, 6.0), 0.75, 0.75);
    p.drawRoundedRect(QRectF(4.5, 7.4, 6.6, 4.6), 1.8, 1.8);
    QPainterPath thumb;
    thumb.moveTo(4.7, 10.2);
    thumb.lineTo(3.0, 7.6);
    thumb.cubicTo(2.6, 6.8, 3.6, 6.4, 4.1, 7.0);
    thumb.lineTo(5.6, 8.6);
    thumb.closeSubpath();
    p.drawPath(thumb);
    p.end();
    return Flatten(image);
}

QImage DrawPrintGlyph(qreal scale)
{
    QImage image = Canvas(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge(16, 44, 108);
    // Paper going in at the back.
    p.setBrush(QColor(250, 250, 250));
    p.setPen(QPen(QColor(110, 120, 140), 1.0));
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    // The body.
    QLinearGradient body(0, 5, 0, 12);
    body.setColorAt(0.0, QColor(110, 160, 236));
    body.setColorAt(0.5, QColor(40, 96, 200));
    body.setColorAt(1.0, QColor(22, 60, 150));
    p.setBrush(body);
    p.setPen(QPen(edge, 1.0));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 230, 90));
    p.drawRect(QRectF(11.5, 7.2, 1.6, 1.4));
    // The printed sheet coming out at the front.
    p.setBrush(QColor(252, 252, 252));
    p.setPen(QPen(QColor(110, 120, 140), 1.0));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.setPen(QPen(QColor(70, 110, 190), 1.0));
    p.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
    p.drawLine(QPointF(6, 13.2), QPointF(9, 13.2));
    p.end();
    return Flatten(image);
}

namespace {
// A round button with a white triangle pointing right or left.
QImage ArrowGlyph(const QColor& colour, bool pointsRight, qreal scale)
{
    QImage image = Canvas(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    RoundButton(p, colour);
    const double base = pointsRight ? 6.2 : 9.8;
    const double tip = pointsRight ? 11.4 : 4.6;
    QPainterPath arrow;
    arrow.moveTo(base, 4.4);
    arrow.lineTo(tip, 7.5);
    arrow.lineTo(base, 10.6);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(255, 255, 255), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(arrow);
    p.end();
    return Flatten(image);
}
}  // namespace

QImage DrawNextGlyph(qreal scale)
{
    return ArrowGlyph(QColor(36, 160, 56), true, scale);
}

QImage DrawPreviousGlyph(qreal scale)
{
    return ArrowGlyph(QColor(40, 100, 214), false, scale);
}
