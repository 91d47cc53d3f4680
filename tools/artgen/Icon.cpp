// The program icon, drawn on a 48 x 48 grid: a blue tile with rounded
// corners, a gold eight-pointed star and a white question mark. The same
// drawing makes the pictures of every size and the scalable (SVG) icon.
#include "Art.h"
#include "Ornaments.h"
#include "Palette.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QSvgGenerator>

#include <stdexcept>

namespace {

void PaintMainIcon(QPainter& p, const ArtFonts& fonts)
{
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(2.5, 2.5, 43, 43);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 30, 70, 70));
    p.drawRoundedRect(tile.translated(0.8, 1.2), 9, 9);

    QLinearGradient blue(tile.topLeft(), tile.bottomRight());
    blue.setColorAt(0.0, palette::kWindow);
    blue.setColorAt(0.55, palette::kBlue);
    blue.setColorAt(1.0, palette::kNavy);
    p.setBrush(blue);
    p.setPen(QPen(palette::kNavy, 1.0));
    p.drawRoundedRect(tile, 9, 9);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 80), 1.0));
    p.drawRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), 7.5, 7.5);

    const QPointF centre(24, 24.5);
    FillGold(p, KhatamPath(centre, 18.5), 1.0);
    QRadialGradient inner(centre, 12);
    inner.setColorAt(0.0, palette::kTurquoise.lighter(130));
    inner.setColorAt(1.0, palette::kNavy);
    p.setBrush(inner);
    p.setPen(QPen(palette::kGoldLight, 1.0));
    p.drawEllipse(centre, 11.5, 11.5);

    QFont font(fonts.family);
    font.setPixelSize(20);
    font.setBold(true);
    const QString mark = QStringLiteral("؟");
    QPainterPath path;
    const QFontMetricsF fm(font);
    path.addText(QPointF(centre.x() - fm.horizontalAdvance(mark) / 2, centre.y() + 7), font, mark);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(path.translated(0.8, 1));
    p.setBrush(Qt::white);
    p.drawPath(path);

    // Gloss on the upper half.
    QLinearGradient gloss(0, 2, 0, 24);
    gloss.setColorAt(0.0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(QRectF(4, 4, 40, 18), 7, 7);
}

}  // namespace

QImage DrawMainIcon(const ArtFonts& fonts, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (size != kMainIconGrid) p.scale(qreal(size) / kMainIconGrid, qreal(size) / kMainIconGrid);
    PaintMainIcon(p, fonts);
    p.end();
    return image;
}

void WriteMainIconSvg(const ArtFonts& fonts, const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kMainIconGrid, kMainIconGrid));
    svg.setViewBox(QRect(0, 0, kMainIconGrid, kMainIconGrid));
    svg.setTitle(QStringLiteral("Tirmovan"));
    QPainter p;
    if (!p.begin(&svg)) throw std::runtime_error("cannot write " + path.toStdString());
    PaintMainIcon(p, fonts);
    if (!p.end()) throw std::runtime_error("cannot write " + path.toStdString());
}
