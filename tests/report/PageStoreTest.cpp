// The page store's own parts: the plain text of rich texts, and drawing.
#include "report/QRPageStore.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
struct RtfCase {
    const char* name;
    QString input;
    QString plain;
};

class RtfToPlain : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfToPlain, GivesTheTextWithoutControlWords) {
    EXPECT_EQ(RtfToPlainText(GetParam().input).toStdString(), GetParam().plain.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfToPlain,
    ::testing::Values(
        RtfCase{"PlainTextUnchanged", QStringLiteral("نماز {مسافر} \\par"), QStringLiteral("نماز {مسافر} \\par")},
        RtfCase{"FontTableDropped", QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Tahoma;}}\\f0\\fs16 Hello}"),
                QStringLiteral("Hello")},
        RtfCase{"ParagraphsBecomeLines", QStringLiteral("{\\rtf1 one\\par two\\line three\\par}"),
                QStringLiteral("one\ntwo\nthree")},
        RtfCase{"CodePageBytes", QStringLiteral("{\\rtf1\\ansi\\ansicpg1256 \\'e3\\'c7}"), QStringLiteral("ما")},
        RtfCase{"UnicodeWithFallbackSkipped", QStringLiteral("{\\rtf1\\uc1 \\u1587?\\u1604?}"),
                QStringLiteral("سل")},
        RtfCase{"EscapedBracesAndBackslash", QStringLiteral("{\\rtf1 a\\{b\\}c\\\\d}"), QStringLiteral("a{b}c\\d")},
        RtfCase{"IgnorableDestinationDropped", QStringLiteral("{\\rtf1{\\*\\generator Riched20;}text}"),
                QStringLiteral("text")}),
    [](const auto& info) { return std::string(info.param.name); });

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
