// The organisation's emblem, 200 x 234, black on white: a round seal with a
// beaded band, an eight-pointed star around a black disc holding an open book
// under a small star of light, and a ribbon with the name across its foot.
#include "Art.h"
#include "Ornaments.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QPointF kCentre(100, 96);

QPointF OnCircle(QPointF centre, double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a)};
}

// The seal's rings and the band of beads and diamonds between them.
void DrawSeal(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 5.0));
    p.drawEllipse(kCentre, 91.5, 91.5);
    p.setPen(QPen(kInk, 1.6));
    p.drawEllipse(kCentre, 85, 85);
    p.drawEllipse(kCentre, 69, 69);

    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int i = 0; i < 36; ++i) {
        const QPointF at = OnCircle(kCentre, 77, i * 10.0);
        if (i % 3 == 0) {
            // A diamond standing along the radius.
            QTransform turn;
            turn.translate(at.x(), at.y());
            turn.rotate(i * 10.0);
            p.drawPath(turn.map(DiamondPath(QPointF(0, 0), 2.6, 5.2)));
        } else {
            p.drawEllipse(at, 2.1, 2.1);
        }
    }
}

// The eight-pointed star, outlined twice, with its points reaching the band.
void DrawStar(QPainter& p)
{
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 3.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(KhatamPath(kCentre, 64));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(KhatamPath(kCentre, 56));
    // Short rays between the star's points.
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const double a = 22.5 + i * 45.0;
        p.drawLine(OnCircle(kCentre, 46, a), OnCircle(kCentre, 53, a));
    }
}

// An open book seen from above its lower edge, white on the black disc.
void DrawBook(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(kCentre, 42, 42);

    const double spine = kCentre.x();
    const double top = kCentre.y() + 2;
    const double bottom = kCentre.y() + 26;
    auto page = [&](double side) {
        // side -1: the left page, +1: the right one.
        QPainterPath path;
        path.moveTo(spine, top + 3);
        path.cubicTo(spine + side * 9, top - 3, spine + side * 20, top - 3, spine + side * 29, top);
        path.lineTo(spine + side * 29, bottom - 3);
        path.cubicTo(spine + side * 20, bottom - 6, spine + side * 9, bottom - 6, spine, bottom);
        path.closeSubpath();
        return path;
    };
    p.setBrush(kPaper);
    p.drawPath(page(-1));
    p.drawPath(page(1));
    // The lines of writing on each page, following the page's curve.
    p.setPen(QPen(kInk, 1.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int line = 0; line < 4; ++line) {
        const double y = top + 5 + line * 4.6;
        for (double side : {-1.0, 1.0}) {
            QPainterPath l;
            l.moveTo(spine + side * 5, y + 1.2);
            l.cubicTo(spine + side * 11, y - 1.6, spine + side * 18, y - 1.6, spine + side * 24, y - 0.4);
            p.drawPath(l);
        }
    }
    // The book's cover under its pages.
    p.setPen(QPen(kPaper, 1.6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cover;
    cover.moveTo(spine - 31, bottom - 1);
    cover.cubicTo(spine - 20, bottom - 4, spine - 8, bottom - 3, spine, bottom + 3);
    cover.cubicTo(spine + 8, bottom - 3, spine + 20, bottom - 4, spine + 31, bottom - 1);
    p.drawPath(cover);

    // The star of light above the book, with a ring of short rays.
    const QPointF light(spine, kCentre.y() - 17);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawPath(StarPath(light, 10, 8, 0.42, 0));
    p.setPen(QPen(kPaper, 1.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 16; ++i) {
        if (i % 2 == 0) continue;
        const double a = i * 22.5;
        p.drawLine(OnCircle(light, 12.5, a), OnCircle(light, 15.5, a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(light, 2.2, 2.2);
}

// The ribbon across the seal's foot, its ends folded back, with the name.
void DrawRibbon(QPainter& p, const ArtFonts& fonts)
{
    const double top = 176, height = 30;
    const double left = 16, right = 184;
    // The folded ends, behind and lower than the band.
    for (double side : {-1.0, 1.0}) {
        const double inner = side < 0 ? left + 14 : right - 14;
        const double outer = side < 0 ? 1 : 199;
        QPainterPath end;
        end.moveTo(inner, top + 8);
        end.lineTo(outer, top + 8);
        end.lineTo(outer + side * -9, top + 8 + height / 2);
        end.lineTo(outer, top + 8 + height);
        end.lineTo(inner, top + 8 + height);
        end.closeSubpath();
        p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(kPaper);
        p.drawPath(end);
        // The fold: a dark triangle where the end turns under the band.
        const double edge = side < 0 ? left : right;
        QPainterPath fold;
        fold.moveTo(edge, top + height);
        fold.lineTo(inner, top + 8 + height);
        fold.lineTo(edge, top + 8 + height);
        fold.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawPath(fold);
        // Two lines of stitching along the end.
        p.setPen(QPen(kInk, 0.8, Qt::DotLine));
        p.drawLine(QPointF(outer + side * -2, top + 11), QPointF(inner, top + 11));
        p.drawLine(QPointF(outer + side * -2, top + 5 + height), QPointF(inner, top + 5 + height));
    }
    // The band itself, black, with a white line inside its edge.
    const QRectF band(left, top, right - left, height);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(band);
    p.setPen(QPen(kPaper, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band.adjusted(3, 3, -3, -3));

    // The name in white capitals, spaced out, its strokes thickened so that
    // they hold when the picture is printed small.
    QFont font(fonts.family);
    font.setPixelSize(17);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    const QString name = QStringLiteral("BRANNOLT");
    const QFontMetricsF metrics(font);
    QPainterPath text;
    text.addText(0, 0, font, name);
    const QRectF box = text.boundingRect();
    text.translate(band.center().x() - box.center().x(), band.center().y() - box.center().y());
    p.setPen(QPen(kPaper, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kPaper);
    p.drawPath(text);
}

}  // namespace

QImage DrawEmblem(const ArtFonts& fonts)
{
    QImage image(200, 234, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSeal(p);
    DrawStar(p);
    DrawBook(p);
    DrawRibbon(p, fonts);

    // Three diamonds under the ribbon close the emblem.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int i = -1; i <= 1; ++i)
        p.drawPath(DiamondPath(QPointF(100 + i * 14, 224), i == 0 ? 4.5 : 3, i == 0 ? 6 : 4));
    p.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}
