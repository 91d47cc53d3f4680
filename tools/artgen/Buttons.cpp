// The picture buttons at the top right, and the icons they show, which the
// background also draws beneath them.
#include "Art.h"
#include "Palette.h"

#include <QLinearGradient>
#include <QPointF>

namespace {

void Square(QPainter& p, const QRectF& box, const QColor& light, const QColor& dark, const QColor& edge)
{
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setColorAt(0.0, light);
    face.setColorAt(1.0, dark);
    p.setBrush(face);
    p.setPen(QPen(edge, 1.0));
    p.drawRoundedRect(box, 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1.0));
    p.drawLine(QPointF(box.left() + 2.5, box.top() + 1.5), QPointF(box.right() - 2.5, box.top() + 1.5));
}

// The tray's flat colour with the icon where it lies on the background.
QImage Button(int width, int height, void (*paint)(QPainter&, const QRectF&), const QRectF& icon, QPointF at,
              qreal scale)
{
    QImage image(qRound(width * scale), qRound(height * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(palette::kTray);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, icon.translated(-at));
    p.end();
    return image;
}

}  // namespace

void PaintCloseIcon(QPainter& p, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Square(p, box, QColor(240, 96, 80), QColor(176, 28, 22), QColor(112, 14, 10));
    const double inset = box.width() * 0.28;
    p.setPen(QPen(Qt::white, box.width() * 0.15, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(box.topLeft() + QPointF(inset, inset), box.bottomRight() - QPointF(inset, inset));
    p.drawLine(box.topRight() + QPointF(-inset, inset), box.bottomLeft() + QPointF(inset, -inset));
    p.restore();
}

void PaintMinimiseIcon(QPainter& p, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Square(p, box, QColor(255, 232, 110), QColor(228, 170, 16), QColor(146, 104, 0));
    const double inset = box.width() * 0.25;
    const double y = box.top() + box.height() * 0.70;
    p.setPen(QPen(QColor(60, 44, 10), box.height() * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(box.left() + inset, y), QPointF(box.right() - inset, y));
    p.restore();
}

void PaintMessageIcon(QPainter& p, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient paper(box.topLeft(), box.bottomLeft());
    paper.setColorAt(0.0, QColor(255, 253, 244));
    paper.setColorAt(1.0, QColor(222, 228, 238));
    p.setBrush(paper);
    p.setPen(QPen(QColor(70, 92, 128), 1.0));
    p.drawRoundedRect(box, 1.5, 1.5);
    // The flap folds to the middle; the lower folds run to the corners.
    const QPointF middle(box.center().x(), box.top() + box.height() * 0.58);
    p.setPen(QPen(QColor(70, 92, 128), 0.9));
    p.drawLine(box.topLeft() + QPointF(0.8, 0.8), middle);
    p.drawLine(box.topRight() + QPointF(-0.8, 0.8), middle);
    p.setPen(QPen(QColor(140, 156, 184), 0.7));
    p.drawLine(box.bottomLeft() + QPointF(0.8, -0.8), middle + QPointF(-box.width() * 0.12, 0));
    p.drawLine(box.bottomRight() + QPointF(-0.8, -0.8), middle + QPointF(box.width() * 0.12, 0));
    // A red seal where the flap closes.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 36, 30));
    p.drawEllipse(middle, box.width() * 0.12, box.width() * 0.12);
    p.restore();
}

QImage DrawCloseButton(qreal scale)
{
    return Button(25, 20, PaintCloseIcon, kCloseIcon, kCloseButtonAt, scale);
}

QImage DrawMinimiseButton(qreal scale)
{
    return Button(23, 20, PaintMinimiseIcon, kMinimiseIcon, kMinimiseButtonAt, scale);
}

QImage DrawMessageButton(qreal scale)
{
    return Button(23, 16, PaintMessageIcon, kMessageIcon, kMessageButtonAt, scale);
}
