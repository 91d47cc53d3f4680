// A page of a page store drawn on a white A4 image at 2 pixels a millimetre,
// for comparing two stores' drawings.
#pragma once

#include "report/QRPageStore.h"

#include <QImage>
#include <QPainter>

inline QImage RenderPageImage(const TQRPageStore& store, int page) {
    QImage image(420, 594, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderPage(painter, store.Page(page), 2.0);
    return image;
}
