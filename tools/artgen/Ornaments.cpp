#include "Ornaments.h"

#include "Palette.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

QPainterPath StarPath(QPointF centre, double radius, int points, double innerRatio, double rotationDegrees)
{
    QPainterPath path;
    const double step = std::numbers::pi / points;
    const double start = rotationDegrees * std::numbers::pi / 180.0 - std::numbers::pi / 2;
    for (int i = 0; i < 2 * points; ++i) {
        const double r = (i % 2 == 0) ? radius : radius * innerRatio;
        const QPointF point(centre.x() + r * std::cos(start + i * step), centre.y() + r * std::sin(start + i * step));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

QPainterPath KhatamPath(QPointF centre, double radius)
{
    // Inner vertices of two squares turned 45 degrees to each other.
    const double inner = std::cos(std::numbers::pi / 4) / std::cos(std::numbers::pi / 8);
    return StarPath(centre, radius, 8, inner, 0);
}

QPainterPath DiamondPath(QPointF centre, double halfWidth, double halfHeight)
{
    QPainterPath path;
    path.moveTo(centre.x(), centre.y() - halfHeight);
    path.lineTo(centre.x() + halfWidth, centre.y());
    path.lineTo(centre.x(), centre.y() + halfHeight);
    path.lineTo(centre.x() - halfWidth, centre.y());
    path.closeSubpath();
    return path;
}

void FillGold(QPainter& p, const QPainterPath& path, double outline)
{
    const QRectF box = path.boundingRect();
    QLinearGradient gold(box.topLeft(), box.bottomLeft());
    gold.setColorAt(0.0, palette::kGoldLight);
    gold.setColorAt(0.55, palette::kGold);
    gold.setColorAt(1.0, palette::kGoldDark);
    p.setBrush(gold);
    p.setPen(outline > 0 ? QPen(palette::kGoldDark, outline) : Qt::NoPen);
    p.drawPath(path);
}

void DrawRosette(QPainter& p, QPointF centre, double radius, const QColor& ground)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Soft glow behind the whole rosette.
    QRadialGradient glow(centre, radius * 1.15);
    glow.setColorAt(0.0, QColor(255, 240, 190, 120));
    glow.setColorAt(1.0, QColor(255, 240, 190, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius * 1.15, radius * 1.15);

    FillGold(p, StarPath(centre, radius, 16, 0.80, 360.0 / 32), 1.0);

    QRadialGradient ring(centre, radius * 0.82);
    ring.setColorAt(0.0, ground.lighter(135));
    ring.setColorAt(1.0, ground);
    p.setBrush(ring);
    p.setPen(QPen(palette::kGoldLight, 1.2));
    p.drawEllipse(centre, radius * 0.78, radius * 0.78);

    const QPainterPath khatam = KhatamPath(centre, radius * 0.70);
    QRadialGradient turquoise(centre, radius * 0.7);
    turquoise.setColorAt(0.0, palette::kTurquoise.lighter(150));
    turquoise.setColorAt(1.0, palette::kTurquoise);
    p.setBrush(turquoise);
    p.setPen(QPen(palette::kGoldLight, 1.4));
    p.drawPath(khatam);

    p.setBrush(ground.darker(115));
    p.setPen(QPen(palette::kGoldLight, 1.0));
    p.drawEllipse(centre, radius * 0.44, radius * 0.44);
    p.restore();
}

void DrawDivider(QPainter& p, QPointF centre, double halfLength, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient line(centre.x() - halfLength, 0, centre.x() + halfLength, 0);
    QColor clear = colour;
    clear.setAlpha(0);
    line.setColorAt(0.0, clear);
    line.setColorAt(0.5, colour);
    line.setColorAt(1.0, clear);
    p.setPen(QPen(QBrush(line), 1.2));
    p.drawLine(QPointF(centre.x() - halfLength, centre.y()), QPointF(centre.x() + halfLength, centre.y()));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(DiamondPath(centre, 4.5, 4.5));
    p.drawEllipse(QPointF(centre.x() - 12, centre.y()), 1.6, 1.6);
    p.drawEllipse(QPointF(centre.x() + 12, centre.y()), 1.6, 1.6);
    p.restore();
}
