// The page store's own parts: drawing.
#include "report/QRPageStore.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
TEST(PageStore, DrawsFillsFramesAndTextsAtThePaperScale) {
    TQRPageStore store;
    store.NewPage();
    // A black fill over the first 10 x 10 mm, a red text line lower down.
    TQRDrawItem fill;
    fill.kind = TQRDrawItem::Fill;
    fill.rect = QRectF(0, 0, 1000, 1000);
    fill.color = Qt::black;
    store.Add(fill);
    TQRDrawItem text;
    text.kind = TQRDrawItem::Text;
    text.rect = QRectF(0, 2000, 5000, 1000);
    text.font.setPixelSize(800);
    text.color = Qt::red;
    text.text = QStringLiteral("MMMM");
    store.Add(text);
    ASSERT_EQ(store.PageCount(), 1);
    EXPECT_EQ(store.Page(0).Texts(), QStringList{QStringLiteral("MMMM")});

    // Two pixels a millimetre: the fill covers 20 x 20 pixels.
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderPage(painter, store.Page(0), 2.0);
    painter.end();
    EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(21, 21), QColor(Qt::white));
    int red = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            if (image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80) ++red;
    EXPECT_GT(red, 20) << "the text is drawn in its band of the page";
}
}  // namespace

namespace {
// The dark pixels of one text item drawn at four pixels a millimetre.
int InkOf(const QFont& font, const QString& string) {
    TQRPageStore store;
    store.NewPage();
    TQRDrawItem text;
    text.kind = TQRDrawItem::Text;
    text.rect = QRectF(500, 500, 9000, 1000);
    text.font = font;
    text.font.setPixelSize(600);
    text.color = Qt::black;
    text.text = string;
    store.Add(text);
    QImage image(400, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderPage(painter, store.Page(0), 4.0);
    painter.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 128) ++ink;
    return ink;
}

TEST(PageStore, BoldTextIsHeavierThanRegularInEveryFontAndScript) {
    // Tahoma's bold face on this system has bold Arabic letters but the
    // regular outlines for Latin ones; the page is drawn heavier all the same.
    for (const char* family : {"Tahoma", "Liberation Sans"}) {
        for (const QString& text : {QStringLiteral("MMMM"), QStringLiteral("\u0645\u0633\u0645")}) {
            QFont regular{QLatin1String(family)};
            QFont bold = regular;
            bold.setBold(true);
            const int plainInk = InkOf(regular, text), boldInk = InkOf(bold, text);
            EXPECT_GT(plainInk, 100) << family << " " << text.toStdString();
            EXPECT_GT(boldInk, plainInk * 12 / 10) << family << " " << text.toStdString();
        }
    }
}
}  // namespace
