// The artwork as embedded in tirmovan_resources: sizes, formats, and the
// shapes the window's controls sit on.
#include "TirmovanResources.h"
#include "jpeg/Jpeg.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace {

QByteArray Resource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

class Artwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTirmovanResources(); }
};

bool Near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

std::string Describe(QRgb c)
{
    return "rgb(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + ")";
}

// ---- JPEG pictures -----------------------------------------------------------

struct JpegCase {
    const char* path;
    int width;
    int height;
};

void PrintTo(const JpegCase& c, std::ostream* os)
{
    *os << c.path;
}

class JpegPicture : public Artwork, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(JpegPicture, IsBaselineColourOfItsSize)
{
    const QByteArray data = Resource(GetParam().path);
    ASSERT_FALSE(data.isEmpty()) << GetParam().path;
    const JpegInfo info = ReadJpegInfo(data);
    EXPECT_EQ(info.width, GetParam().width);
    EXPECT_EQ(info.height, GetParam().height);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.precision, 8);
    EXPECT_FALSE(info.progressive);
    EXPECT_TRUE(data.contains(QByteArray("\xFF\xC0", 2))) << "no baseline frame marker";
    EXPECT_EQ(DecodeJpeg(data).size(), QSize(GetParam().width, GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(Art, JpegPicture,
                         ::testing::Values(JpegCase{":/art/background.jpg", 850, 662},
                                           JpegCase{":/art/close.jpg", 25, 20},
                                           JpegCase{":/art/minimise.jpg", 23, 20},
                                           JpegCase{":/art/message.jpg", 23, 16}),
                         [](const ::testing::TestParamInfo<JpegCase>& info) {
                             const std::string path = info.param.path;
                             return path.substr(6, path.size() - 10);
                         });

// Points of the window (window coordinates; the picture sits at x = 10) and
// what must be under them for the controls placed there.
struct SpotCase {
    const char* name;
    int x;
    int y;
    QRgb colour;
    int tolerance;
};

void PrintTo(const SpotCase& c, std::ostream* os)
{
    *os << c.name;
}

class BackgroundSpot : public Artwork, public ::testing::WithParamInterface<SpotCase> {
protected:
    static void SetUpTestSuite()
    {
        Artwork::SetUpTestSuite();
        background = new QImage(DecodeJpeg(Resource(":/art/background.jpg")));
    }
    static void TearDownTestSuite()
    {
        delete background;
        background = nullptr;
    }
    static QImage* background;
};

QImage* BackgroundSpot::background = nullptr;

TEST_P(BackgroundSpot, HasTheColourTheLayoutNeeds)
{
    const SpotCase& c = GetParam();
    ASSERT_FALSE(background->isNull());
    const QRgb actual = background->pixel(c.x - 10, c.y);
    EXPECT_TRUE(Near(actual, c.colour, c.tolerance)) << Describe(actual) << " at window " << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, BackgroundSpot,
    ::testing::Values(
        // The edges blend into the window colour (0xFBD654 BGR).
        SpotCase{"TopLeftCorner", 10, 0, qRgb(84, 214, 251), 10},
        SpotCase{"BottomRightCorner", 859, 661, qRgb(84, 214, 251), 10},
        SpotCase{"UnderLinkLabel", 300, 658, qRgb(84, 214, 251), 10},
        // Light grey panels behind the text boxes, a shade darker than them.
        SpotCase{"QuestionPanel", 30, 240, qRgb(212, 215, 220), 14},
        SpotCase{"AnswerPanel", 33, 400, qRgb(212, 215, 220), 14},
        SpotCase{"SourcesPanel", 30, 590, qRgb(212, 215, 220), 14},
        // The tabs' colours: green, blue, orange.
        SpotCase{"QuestionTab", 559, 200, qRgb(40, 160, 130), 40},
        SpotCase{"AnswerTab", 559, 300, qRgb(50, 115, 200), 40},
        SpotCase{"SourcesTab", 559, 550, qRgb(225, 135, 45), 40},
        // The white search field behind the phrase box, and the search group.
        SpotCase{"SearchField", 800, 466, qRgb(255, 255, 255), 8},
        SpotCase{"SearchGroup", 700, 520, qRgb(187, 240, 255), 8},
        // The pale right-hand column beside the lists.
        SpotCase{"RightColumn", 639, 300, qRgb(238, 247, 253), 14},
        // The red close icon at the top right.
        SpotCase{"CloseIcon", 842, 45, qRgb(200, 50, 40), 45}),
    [](const ::testing::TestParamInfo<SpotCase>& info) { return std::string(info.param.name); });

// The title band that the background paints for the title label
// "عنوان پرسش:" holds the whole label at every density the background is
// drawn for: on the label's middle row, the band's right edge lies at least
// two pixels beyond the label's right end (x 581 right to left; left to
// right its left edge 510 stays and its width is Tahoma's caption's).
TEST_F(Artwork, TheTitleBandHoldsTheTitleLabelAtEveryDensity)
{
    // Fonts need a GUI application; this program has none of its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_resources";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const int font = QFontDatabase::addApplicationFont(QStringLiteral(TIRMOVAN_ART_FONT));
    ASSERT_GE(font, 0);
    const QString family = QFontDatabase::applicationFontFamilies(font).value(0);
    const QString caption = QString::fromUtf8("عنوان پرسش:");
    const struct {
        const char* file;
        double scale;
    } variants[] = {{":/art/background.jpg", 1}, {":/art/background@1.25x.jpg", 1.25},
                    {":/art/background@1.5x.jpg", 1.5}, {":/art/background@2x.jpg", 2}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.file);
        const QImage picture = DecodeJpeg(Resource(QString::fromLatin1(v.file)));
        ASSERT_FALSE(picture.isNull());
        QFont tahoma(family);
        tahoma.setPixelSize(int(std::lround(12 * v.scale)));
        const double width = std::ceil(QFontMetricsF(tahoma).horizontalAdvance(caption) / v.scale);
        const double labelRight = std::max(581.0, 510 + width);
        // The band's edge colour, rightmost on the row before the ornamental strip.
        const int y = int(175 * v.scale);
        int edge = -1;
        for (int x = int(500 * v.scale); x < int(600 * v.scale) && x - int(10 * v.scale) < picture.width(); ++x)
            if (Near(picture.pixel(x - int(10 * v.scale), y), qRgb(110, 172, 214), 40) &&
                qBlue(picture.pixel(x - int(10 * v.scale), y)) > 170)
                edge = x;
        EXPECT_GE(edge, (labelRight + 2) * v.scale) << "the band ends at window x " << edge / v.scale
                                                    << ", the label at " << labelRight;
    }
}

TEST_F(Artwork, ButtonsShowTheirColours)
{
    // Share of pixels of a hue: the close square is red, minimise yellow.
    auto share = [](const QImage& image, auto test) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += test(image.pixel(x, y)) ? 1 : 0;
        return double(n) / (image.width() * image.height());
    };
    const QImage close = DecodeJpeg(Resource(":/art/close.jpg"));
    EXPECT_GT(share(close, [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110; }), 0.15);
    EXPECT_GT(share(close, [](QRgb c) { return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220; }), 0.05);
    const QImage minimise = DecodeJpeg(Resource(":/art/minimise.jpg"));
    EXPECT_GT(share(minimise, [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 150 && qBlue(c) < 120; }), 0.25);
    EXPECT_GT(share(minimise, [](QRgb c) { return qRed(c) < 110 && qGreen(c) < 110 && qBlue(c) < 110; }), 0.03);
}

TEST_F(Artwork, ButtonsMatchTheBackgroundBeneathThem)
{
    // The picture buttons' places on the window (window coordinates): each
    // shows what the background has there, so it sits on it without a seam.
    struct Place {
        const char* path;
        int x;
        int y;
    };
    const QImage background = DecodeJpeg(Resource(":/art/background.jpg"));
    for (const Place& place : {Place{":/art/close.jpg", 834, 29}, Place{":/art/minimise.jpg", 833, 52},
                               Place{":/art/message.jpg", 833, 72}}) {
        const QImage button = DecodeJpeg(Resource(place.path));
        long long difference = 0;
        for (int y = 0; y < button.height(); ++y) {
            for (int x = 0; x < button.width(); ++x) {
                const QRgb a = button.pixel(x, y);
                const QRgb b = background.pixel(place.x - 10 + x, place.y + y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b));
            }
        }
        const double mean = double(difference) / (3.0 * button.width() * button.height());
        EXPECT_LT(mean, 6.0) << place.path;
    }
}

// ---- Glyphs ------------------------------------------------------------------

struct GlyphCase {
    const char* name;
    QRgb hue;  // the glyph's main colour, roughly
};

void PrintTo(const GlyphCase& c, std::ostream* os)
{
    *os << c.name;
}

class Glyph : public Artwork, public ::testing::WithParamInterface<GlyphCase> {};

quint32 Le(const QByteArray& b, int at, int size)
{
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v |= quint32(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

TEST_P(Glyph, IsSixteenBitBmpWithWhiteKey)
{
    const QByteArray bmp = Resource(QString(":/art/glyphs/%1.bmp").arg(GetParam().name));
    ASSERT_EQ(bmp.size(), 14 + 40 + 16 * 16 * 2);
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(Le(bmp, 2, 4), 566u);
    EXPECT_EQ(Le(bmp, 10, 4), 54u);
    EXPECT_EQ(Le(bmp, 18, 4), 16u);
    EXPECT_EQ(Le(bmp, 22, 4), 16u);  // positive: first row in the file is the bottom one
    EXPECT_EQ(Le(bmp, 28, 2), 16u);  // bits per pixel
    EXPECT_EQ(Le(bmp, 30, 4), 0u);   // BI_RGB, that is 5-5-5

    // Pixel words: the bottom-left one is the first in the file.
    auto word = [&](int x, int yFromTop) { return Le(bmp, 54 + ((15 - yFromTop) * 16 + x) * 2, 2); };
    EXPECT_EQ(word(0, 15), 0x7FFFu) << "bottom-left pixel is not white";
    EXPECT_EQ(word(0, 0), 0x7FFFu) << "background is not white";
    EXPECT_EQ(word(15, 0), 0x7FFFu) << "background is not white";
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            drawn += word(x, y) != 0x7FFF ? 1 : 0;
    EXPECT_GE(drawn, 60) << "almost nothing drawn";
    EXPECT_LE(drawn, 240) << "no white background left";

    // Qt reads it, and the glyph's own colour is there.
    QImage image;
    ASSERT_TRUE(image.loadFromData(bmp, "BMP"));
    ASSERT_EQ(image.size(), QSize(16, 16));
    const QRgb key = image.pixel(0, 15);
    EXPECT_GE(qRed(key), 240);
    EXPECT_GE(qGreen(key), 240);
    EXPECT_GE(qBlue(key), 240);
    int hue = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            hue += Near(image.pixel(x, y), GetParam().hue, 70) ? 1 : 0;
    EXPECT_GE(hue, 12) << "too little of the glyph's colour";
}

INSTANTIATE_TEST_SUITE_P(Art, Glyph,
                         ::testing::Values(GlyphCase{"search", qRgb(70, 140, 230)},
                                           GlyphCase{"cancel", qRgb(210, 30, 25)},
                                           GlyphCase{"print", qRgb(40, 96, 200)},
                                           GlyphCase{"next", qRgb(36, 160, 56)},
                                           GlyphCase{"previous", qRgb(40, 100, 214)}),
                         [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.name); });

// ---- Icon ----------------------------------------------------------------------

TEST_F(Artwork, MainIconIsRgbaWithTransparentCorners)
{
    const QByteArray png = Resource(":/art/mainicon.png");
    ASSERT_GT(png.size(), 26);
    EXPECT_EQ(static_cast<unsigned char>(png[24]), 8);  // bits per channel
    EXPECT_EQ(static_cast<unsigned char>(png[25]), 6);  // RGBA
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(png, "PNG"));
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(47, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(0, 47)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(24, 24)), 255);
}

// The desktop's icons: the program icon drawn again at each size of the icon
// theme and as SVG. Each is RGBA of its size with transparent corners, and
// shows the program's own icon: brought to the other's size, the two differ
// little on average (a drawing shifted, cut or of the wrong scale differs by
// far more).
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size()) return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}

QImage Scaled(const QImage& image, int size)
{
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST_F(Artwork, ThemeIconsAreTheProgramIconAtEachSize)
{
    QImage own;
    ASSERT_TRUE(own.loadFromData(Resource(":/art/mainicon.png"), "PNG"));
    const QDir icons(TIRMOVAN_ICON_DIR);
    for (const int size : {TIRMOVAN_ICON_SIZES}) {
        SCOPED_TRACE(size);
        const QByteArray png = Resource(icons.filePath(QStringLiteral("mainicon-%1.png").arg(size)));
        ASSERT_GT(png.size(), 26);
        EXPECT_EQ(static_cast<unsigned char>(png[24]), 8);
        EXPECT_EQ(static_cast<unsigned char>(png[25]), 6);
        QImage icon;
        ASSERT_TRUE(icon.loadFromData(png, "PNG"));
        ASSERT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        if (size == 48)
            EXPECT_EQ(png, Resource(":/art/mainicon.png"));
        else if (size < 48)
            EXPECT_LT(MeanDifference(icon, Scaled(own, size)), 12);
        else
            EXPECT_LT(MeanDifference(Scaled(icon, 48), own), 8);
    }
}

TEST_F(Artwork, ScalableIconIsTheProgramIcon)
{
    QImage own;
    ASSERT_TRUE(own.loadFromData(Resource(":/art/mainicon.png"), "PNG"));
    QSvgRenderer svg(QDir(TIRMOVAN_ICON_DIR).filePath(QStringLiteral("mainicon.svg")));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 48, 48));
    for (const int size : {48, 256}) {
        SCOPED_TRACE(size);
        QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        svg.render(&p);
        p.end();
        EXPECT_LT(MeanDifference(Scaled(drawn, 48), own), 8);
    }
}

// ---- Emblem ----------------------------------------------------------------------

TEST_F(Artwork, EmblemIsABlackAndWhiteBaselineJpegOf200By234)
{
    const QByteArray data = Resource(":/art/emblem.jpg");
    ASSERT_FALSE(data.isEmpty());
    const JpegInfo info = ReadJpegInfo(data);
    EXPECT_EQ(info.width, 200);
    EXPECT_EQ(info.height, 234);
    EXPECT_EQ(info.components, 1) << "grey";
    EXPECT_EQ(info.precision, 8);
    EXPECT_FALSE(info.progressive);
    const QImage emblem = DecodeJpeg(data);
    ASSERT_EQ(emblem.size(), QSize(200, 234));
    // Black on white: a good share of each, few greys between (the smoothed
    // edges), and a white margin all round.
    int black = 0, white = 0;
    for (int y = 0; y < emblem.height(); ++y)
        for (int x = 0; x < emblem.width(); ++x) {
            const QRgb c = emblem.pixel(x, y);
            ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x << "," << y;
            black += qRed(c) < 60;
            white += qRed(c) > 195;
        }
    const double all = emblem.width() * emblem.height();
    EXPECT_GT(black / all, 0.25);
    EXPECT_GT(white / all, 0.45);
    EXPECT_GT((black + white) / all, 0.85);
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 233), QPoint(199, 233)})
        EXPECT_GT(qRed(emblem.pixel(corner)), 235) << corner.x() << "," << corner.y();
}

// ---- Reproducible ----------------------------------------------------------------

TEST_F(Artwork, GeneratorWritesTheSameBytesAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess artgen;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    artgen.setProcessEnvironment(env);
    artgen.start(TIRMOVAN_ARTGEN, {"--out", dir.path(), "--font", TIRMOVAN_ART_FONT, "--bold-font",
                                   TIRMOVAN_ART_FONT_BOLD, "--icons", "16,256"});
    ASSERT_TRUE(artgen.waitForFinished(-1));
    ASSERT_EQ(artgen.exitCode(), 0) << artgen.readAllStandardError().toStdString();
    const QStringList files = {"background.jpg",     "close.jpg",        "minimise.jpg",    "message.jpg",
                               "glyphs/search.bmp",  "glyphs/cancel.bmp", "glyphs/print.bmp", "glyphs/next.bmp",
                               "glyphs/previous.bmp", "mainicon.png",     "emblem.jpg"};
    for (const QString& file : files) {
        QFile again(QDir(dir.path()).filePath(file));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(again.readAll(), Resource(":/art/" + file)) << file.toStdString();
    }
    for (const QString file : {"icons/mainicon-16.png", "icons/mainicon-256.png", "icons/mainicon.svg"}) {
        QFile again(QDir(dir.path()).filePath(file));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(again.readAll(), Resource(QDir(TIRMOVAN_ART_DIR).filePath(file))) << file.toStdString();
    }
}

}  // namespace
