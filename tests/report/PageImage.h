// A page of a page store drawn on a white A4 image at 2 pixels a millimetre,
// for comparing two stores' drawings; the Windows line height of a font and
// the ink of a letter.
#pragma once

#include "report/QRPageStore.h"

#include <QImage>
#include <QPainter>
#include <QRawFont>

inline QImage RenderPageImage(const TQRPageStore& store, int page) {
    QImage image(420, 594, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderPage(painter, store.Page(page), 2.0);
    return image;
}

// The Windows line height of a font in ems (usWinAscent + usWinDescent of its
// OS/2 table), read here from the table itself; 0 without one.
inline double WindowsLineHeightInEms(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    if (os2.size() < 78) return 0;
    auto u16 = [&](int at) { return (uchar(os2[at]) << 8) | uchar(os2[at + 1]); };
    return double(u16(74) + u16(76)) / raw.unitsPerEm();
}

// The ink of a letter drawn black on white in a font at a pixel size: the
// sum of 255 less each pixel's grey.
inline double LetterInk(QFont font, int pixelSize, const QString& letter) {
    font.setPixelSize(pixelSize);
    QImage image(pixelSize * 4, pixelSize * 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(pixelSize, pixelSize * 2.5), letter);
    painter.end();
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
    return ink;
}
