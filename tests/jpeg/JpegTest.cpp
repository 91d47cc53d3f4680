#include "jpeg/Jpeg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Test pictures are compressed with libjpeg itself so that every kind of
// stream (grey, progressive, CMYK) can be made on purpose.
struct EncodeOptions {
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    int quality = 95;
    int restartRows = 0;
};

// Four flat quadrants, so that colours can be checked away from the edges:
// red top-left, green top-right, blue bottom-left, a warm grey bottom-right.
const QRgb kQuadrants[4] = {qRgb(220, 30, 40), qRgb(30, 200, 60), qRgb(40, 60, 210), qRgb(180, 160, 140)};

QRgb QuadrantColour(int x, int y, int width, int height)
{
    return kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}

int Grey(QRgb c)
{
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

QByteArray Encode(int width, int height, const EncodeOptions& opt)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = opt.components;
    cinfo.in_color_space = opt.components == 1 ? JCS_GRAYSCALE : opt.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, opt.quality, TRUE);
    if (opt.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = opt.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width * opt.components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const QRgb c = QuadrantColour(x, y, width, height);
            JSAMPLE* p = &row[static_cast<size_t>(x * opt.components)];
            if (opt.components == 1) {
                p[0] = static_cast<JSAMPLE>(Grey(c));
            } else if (opt.components == 3) {
                p[0] = static_cast<JSAMPLE>(qRed(c));
                p[1] = static_cast<JSAMPLE>(qGreen(c));
                p[2] = static_cast<JSAMPLE>(qBlue(c));
            } else {
                p[0] = p[1] = p[2] = p[3] = 128;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return out;
}

// Offset of the first entropy-coded byte: just past the SOS segment.
qsizetype ScanStart(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return -1;
    const int length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

void ExpectNear(QRgb actual, QRgb expected, int tolerance, const char* where)
{
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance) << where;
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance) << where;
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance) << where;
}

struct RoundTripCase {
    const char* name;
    int width;
    int height;
    EncodeOptions options;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, SizeAndColoursSurvive)
{
    const RoundTripCase& c = GetParam();
    const QByteArray data = Encode(c.width, c.height, c.options);
    const QImage image = DecodeJpeg(data);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);

    // Sample each quadrant's centre; JPEG blurs only near the boundaries.
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2 == 0) ? c.width / 4 : 3 * c.width / 4;
        const int y = (q < 2) ? c.height / 4 : 3 * c.height / 4;
        const QRgb expected = QuadrantColour(x, y, c.width, c.height);
        const QRgb actual = image.pixel(x, y);
        if (c.options.components == 1) {
            EXPECT_EQ(qRed(actual), qGreen(actual));
            EXPECT_EQ(qGreen(actual), qBlue(actual));
            EXPECT_NEAR(qRed(actual), Grey(expected), 6) << "quadrant " << q;
        } else {
            ExpectNear(actual, expected, 12, "quadrant centre");
        }
    }

    const JpegInfo info = ReadJpegInfo(data);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.components, c.options.components);
    EXPECT_EQ(info.precision, 8);
    EXPECT_EQ(info.progressive, c.options.progressive);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RoundTrip,
    ::testing::Values(RoundTripCase{"Colour", 64, 48, {3, false, 95, 0}},
                      RoundTripCase{"Grey", 64, 48, {1, false, 95, 0}},
                      RoundTripCase{"OddSize", 37, 23, {3, false, 90, 0}},
                      RoundTripCase{"Wide", 850, 40, {3, false, 92, 0}},
                      RoundTripCase{"Progressive", 64, 64, {3, true, 90, 0}},
                      RoundTripCase{"GreyProgressive", 40, 40, {1, true, 90, 0}},
                      RoundTripCase{"RestartMarkers", 96, 64, {3, false, 90, 1}},
                      RoundTripCase{"LowQuality", 64, 48, {3, false, 30, 0}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(Jpeg, SinglePixelPicture)
{
    const QImage image = DecodeJpeg(Encode(1, 1, {}));
    ASSERT_EQ(image.size(), QSize(1, 1));
    ExpectNear(image.pixel(0, 0), QuadrantColour(0, 0, 1, 1), 12, "single pixel");
}

TEST(Jpeg, ExactColoursOfQtWriter)
{
    // A picture written by Qt's own writer decodes too.
    QImage source(32, 32, QImage::Format_RGB32);
    source.fill(QColor(84, 214, 251));
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buffer, "JPG", 100));
    }
    const QImage image = DecodeJpeg(data);
    ASSERT_EQ(image.size(), QSize(32, 32));
    ExpectNear(image.pixel(16, 16), qRgb(84, 214, 251), 3, "flat colour");
}

TEST(Jpeg, EmptyDataThrows)
{
    EXPECT_THROW(DecodeJpeg(QByteArray()), EJPEG);
    EXPECT_THROW(DecodeJpeg(nullptr, 10), EJPEG);
    EXPECT_THROW(ReadJpegInfo(QByteArray()), EJPEG);
    try {
        DecodeJpeg(QByteArray());
        FAIL() << "no exception";
    } catch (const EJPEG& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_STRNE(e.what(), "");
    }
}

struct BadDataCase {
    const char* name;
    QByteArray (*make)(const QByteArray& good);
};

void PrintTo(const BadDataCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadData : public ::testing::TestWithParam<BadDataCase> {};

TEST_P(BadData, ThrowsWithMessage)
{
    const QByteArray good = Encode(96, 64, {});
    const QByteArray bad = GetParam().make(good);
    ASSERT_NE(bad, good);
    try {
        const QImage image = DecodeJpeg(bad);
        FAIL() << "decoded a " << image.width() << "x" << image.height() << " picture";
    } catch (const EJPEG& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The decoder is left usable: a good picture still decodes afterwards.
    EXPECT_EQ(DecodeJpeg(good).size(), QSize(96, 64));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, BadData,
    ::testing::Values(
        BadDataCase{"NotAJpeg", [](const QByteArray&) { return QByteArray("\x89PNG\r\n\x1a\n0000000000000000", 24); }},
        BadDataCase{"OnlyStartMarker", [](const QByteArray& g) { return g.left(2); }},
        BadDataCase{"CutInHeader", [](const QByteArray& g) { return g.left(ScanStart(g) / 2); }},
        BadDataCase{"CutAtScanStart", [](const QByteArray& g) { return g.left(ScanStart(g)); }},
        BadDataCase{"CutInScan",
                    [](const QByteArray& g) {
                        const qsizetype s = ScanStart(g);
                        return g.left(s + (g.size() - s) / 2);
                    }},
        BadDataCase{"NoEndMarker", [](const QByteArray& g) { return g.left(g.size() - 40); }},
        BadDataCase{"StrayMarkerInScan",
                    [](const QByteArray& g) {
                        QByteArray b = g;
                        const qsizetype at = ScanStart(g) + 20;
                        b.insert(at, QByteArray("\xFF\xD3", 2));
                        return b;
                    }},
        BadDataCase{"GarbageBeforeMarker",
                    [](const QByteArray& g) {
                        QByteArray b = g;
                        const qsizetype sos = g.indexOf(QByteArray("\xFF\xDA", 2));
                        b.insert(sos, QByteArray(8, '\x11'));
                        return b;
                    }},
        BadDataCase{"FrameHeaderDestroyed",
                    [](const QByteArray& g) {
                        QByteArray b = g;
                        const qsizetype sof = g.indexOf(QByteArray("\xFF\xC0", 2));
                        b[sof + 1] = '\x01';
                        return b;
                    }},
        BadDataCase{"CmykNotSupported", [](const QByteArray&) { return Encode(16, 16, {4, false, 90, 0}); }}),
    [](const ::testing::TestParamInfo<BadDataCase>& info) { return std::string(info.param.name); });

// A few bytes can claim a picture of any size: the size the frame header
// gives is set to width x height.
QByteArray WithFrameSize(const QByteArray& good, int width, int height)
{
    QByteArray b = good;
    qsizetype sof = b.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        sof = b.indexOf(QByteArray("\xFF\xC2", 2));
    b[sof + 5] = char(height >> 8);
    b[sof + 6] = char(height & 0xFF);
    b[sof + 7] = char(width >> 8);
    b[sof + 8] = char(width & 0xFF);
    return b;
}

TEST(Jpeg, PictureTooLargeIsRefusedBeforeDecoding)
{
    // Refused from the header, before the picture's memory is taken: the
    // message names the size, not the missing data.
    struct Case {
        const char* name;
        bool progressive;
        int width, height;
    };
    for (const Case& c : {Case{"baseline", false, 20000, 20000}, Case{"progressive", true, 65000, 65000},
                          Case{"one row too many", false, 8192, 4097}}) {
        const QByteArray bad = WithFrameSize(Encode(64, 64, {3, c.progressive, 90, 0}), c.width, c.height);
        EXPECT_EQ(ReadJpegInfo(bad).width, c.width) << c.name;
        try {
            const QImage image = DecodeJpeg(bad);
            ADD_FAILURE() << c.name << ": decoded a " << image.width() << "x" << image.height() << " picture";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.message().toStdString(),
                      QStringLiteral("JPEG picture too large (%1 x %2)").arg(c.width).arg(c.height).toStdString())
                << c.name;
        }
    }
    // At the limit the picture is decoded as far as its data goes.
    try {
        DecodeJpeg(WithFrameSize(Encode(64, 64, {}), 8192, 4096));
    } catch (const EJPEG& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("too large"))) << e.message().toStdString();
    }
}

TEST(Jpeg, EveryTruncationThrowsOrDecodesWhole)
{
    // No cut of the stream may crash or hand back a half-decoded picture
    // silently; only cuts inside the trailing end marker may still decode.
    const QByteArray good = Encode(48, 32, {});
    int thrown = 0;
    for (qsizetype n = 0; n < good.size(); ++n) {
        try {
            const QImage image = DecodeJpeg(good.left(n));
            EXPECT_GE(n, good.size() - 2) << "cut at " << n << " decoded";
            EXPECT_EQ(image.size(), QSize(48, 32));
        } catch (const EJPEG&) {
            ++thrown;
        }
    }
    EXPECT_GE(thrown, good.size() - 2);
}

TEST(Jpeg, LoadFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("picture.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Encode(20, 10, {}));
    file.close();
    EXPECT_EQ(LoadJpegFile(path).size(), QSize(20, 10));
    EXPECT_THROW(LoadJpegFile(dir.filePath("missing.jpg")), EJPEG);
}

}  // namespace
