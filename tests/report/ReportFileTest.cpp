// Report files: every field of every drawing operation comes back as it was
// written; damaged, truncated, hostile and newer files give a message and
// leave the store as it was.
#include "PageImage.h"
#include "report/QRPFile.h"
#include "report/QRPageStore.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>

namespace {
// A store with one item of each kind and settings off their defaults, among
// them an indexed picture shared by two pages and a font with odd settings.
TQRPageStore SampleStore() {
    TQRPageStore store;
    store.SetPaperSize(QSizeF(21000, 29700));
    QImage indexed(7, 5, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgba(200, 10, 10, 128)});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) indexed.setPixel(x, y, uint((x + y) % 3));
    QImage argb(3, 2, QImage::Format_ARGB32_Premultiplied);
    argb.fill(qRgba(20, 40, 60, 90));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(282);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    for (int page = 0; page < 2; ++page) {
        store.NewPage();
        TQRDrawItem fill;
        fill.rect = QRectF(1000, 500, 18997.08, 2619.375);
        fill.color = QColor(255, 255, 255);
        fill.source = QStringLiteral("PageHeaderBand1");
        store.Add(fill);
        TQRDrawItem frame;
        frame.kind = TQRDrawItem::Frame;
        frame.rect = QRectF(1000, 500, 19076.46, 0);
        frame.color = QColor(0, 0, 0);
        store.Add(frame);
        TQRDrawItem picture;
        picture.kind = TQRDrawItem::Picture;
        picture.rect = QRectF(17933, 712, 1799, 2143);
        picture.image = page == 0 ? indexed : argb;
        picture.source = QStringLiteral("QRImage1");
        store.Add(picture);
        picture.image = indexed;
        store.Add(picture);
        TQRDrawItem text;
        text.kind = TQRDrawItem::Text;
        text.rect = QRectF(1000, 3676 + page, 19076, 340.5);
        text.color = QColor(0xcc, 0, 0);
        text.font = font;
        text.text = QStringLiteral("پرسش: حكم نماز مسافر چيست؟ — ok");
        text.rightToLeft = true;
        text.alignment = Qt::AlignRight | Qt::AlignAbsolute;
        text.source = QStringLiteral("QRDBRichText1");
        store.Add(text);
        // A piece of a shaped line: its glyphs and their places.
        text.text = QStringLiteral("آب");
        text.glyphs = {419, 741};
        text.glyphPositions = {QPointF(150.25, 250), QPointF(0, 250)};
        store.Add(text);
    }
    store.SetProgress(100);
    store.SetFinished(true);
    return store;
}

TEST(ReportFile, GivesBackEveryFieldOfEveryItemAndTheSameDrawing) {
    const TQRPageStore original = SampleStore();
    const QByteArray data = WriteReportFile(original);
    TQRPageStore loaded;
    QString error;
    ASSERT_TRUE(ReadReportFile(data, loaded, &error)) << error.toStdString();
    EXPECT_TRUE(loaded.SamePages(original));
    EXPECT_TRUE(loaded.Finished());
    for (int p = 0; p < original.PageCount(); ++p) {
        ASSERT_EQ(loaded.Page(p).items.size(), original.Page(p).items.size());
        for (size_t i = 0; i < original.Page(p).items.size(); ++i) {
            const auto& a = original.Page(p).items[i];
            const auto& b = loaded.Page(p).items[i];
            EXPECT_EQ(a.image.format(), b.image.format()) << p << ":" << i;
            EXPECT_EQ(a.font.resolveMask(), b.font.resolveMask()) << p << ":" << i;
            EXPECT_EQ(a.font.toString(), b.font.toString()) << p << ":" << i;
            EXPECT_EQ(a.font.hintingPreference(), b.font.hintingPreference()) << p << ":" << i;
        }
        EXPECT_EQ(RenderPageImage(loaded, p), RenderPageImage(original, p)) << p;
    }
    // A picture that several items show is stored once.
    const QByteArray once = WriteReportFile(original);
    EXPECT_LT(once.size(), 4000);
}

// Any change to any single field of an item shows in the comparison, so the
// round trip above would see a field that the file lost.
TEST(ReportFile, TheComparisonSeesEveryField) {
    const TQRPageStore original = SampleStore();
    const TQRDrawItem base = original.Page(0).items.back();
    const std::vector<std::function<void(TQRDrawItem&)>> changes = {
        [](TQRDrawItem& i) { i.kind = TQRDrawItem::Fill; },
        [](TQRDrawItem& i) { i.rect.translate(0.01, 0); },
        [](TQRDrawItem& i) { i.color = QColor(0xcc, 0, 1); },
        [](TQRDrawItem& i) { i.image = QImage(1, 1, QImage::Format_RGB32); },
        [](TQRDrawItem& i) { i.font.setPixelSize(283); },
        [](TQRDrawItem& i) { i.font.setHintingPreference(QFont::PreferFullHinting); },
        [](TQRDrawItem& i) { i.text += QLatin1Char('.'); },
        [](TQRDrawItem& i) { i.rightToLeft = false; },
        [](TQRDrawItem& i) { i.alignment = Qt::AlignLeft; },
        [](TQRDrawItem& i) { i.source.clear(); },
    };
    for (size_t c = 0; c < changes.size(); ++c) {
        TQRDrawItem changed = base;
        changes[c](changed);
        EXPECT_FALSE(changed == base) << c;
    }
}

struct BadFile {
    const char* name;
    std::function<QByteArray(QByteArray)> make;  // from a good file
    const char* message;
};

void PutU32(QByteArray& data, int at, quint32 value) { qToLittleEndian(value, data.data() + at); }

TEST(ReportFile, DamagedHostileAndNewerFilesGiveAMessageAndLeaveTheStore) {
    const QByteArray good = WriteReportFile(SampleStore());
    const char* damaged = "The report file is damaged or incomplete.";
    // Offsets: magic 8, version 4, paper 16, picture count at 28, the first
    // picture's format, width and height from 32.
    const std::vector<BadFile> cases = {
        {"empty", [](QByteArray) { return QByteArray(); }, "This is not a report file."},
        {"a PDF", [](QByteArray) { return QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj"); },
         "This is not a report file."},
        {"a newer version",
         [](QByteArray d) {
             PutU32(d, 8, kQRPVersion + 1);
             return d;
         },
         "The report file was written in a newer format (version 3); this program reads report files up to "
         "version 2."},
        {"version 0",
         [](QByteArray d) {
             PutU32(d, 8, 0);
             return d;
         },
         damaged},
        {"a trailing byte", [](QByteArray d) { return d + '\0'; }, damaged},
        {"a huge picture count",
         [](QByteArray d) {
             PutU32(d, 28, 0xffffffffu);
             return d;
         },
         damaged},
        {"a huge picture",
         [](QByteArray d) {
             PutU32(d, 36, 100000);
             PutU32(d, 40, 100000);
             return d;
         },
         damaged},
        {"an unknown picture format",
         [](QByteArray d) {
             PutU32(d, 32, 999);
             return d;
         },
         damaged},
        {"a paper of no size",
         [](QByteArray d) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(d.data() + 12, &nan, sizeof nan);
             return d;
         },
         damaged},
        {"a huge page count at the end",
         [](QByteArray d) { return d.left(d.size() - 4) + QByteArray("\xff\xff\xff\x7f", 4); }, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQRPageStore store = SampleStore();
        QString error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReadReportFile(c.make(good), store, &error));
        EXPECT_EQ(error.toStdString(), c.message);
        EXPECT_TRUE(store.SamePages(SampleStore())) << "the store is left as it was";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// A file of `count` pictures of 8192 x 8192 one-byte pixels (64 MB each once
// decoded, all of colour 0) and no page: each picture within the reader's
// limits, the file a few hundred kilobytes.
QByteArray FileOfLargePictures(int count) {
    static const QByteArray lines = qCompress(QByteArray(qsizetype(8192) * 8192, '\0'), 9);
    QByteArray data = WriteReportFile(TQRPageStore());
    data.chop(8);  // the picture and page counts of an empty store
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    };
    u32(quint32(count));
    for (int i = 0; i < count; ++i) {
        u32(QImage::Format_Indexed8);
        u32(8192);
        u32(8192);
        u32(1);
        u32(0xff000000u);
        u32(quint32(lines.size()));
        data.append(lines);
    }
    u32(0);  // no page
    return data;
}

// What a file's pictures take decoded is bounded for all of them together,
// before any is made: 5 pictures of 64 MB each are refused with a message
// that names the file, the store left as it was; one is read.
TEST(ReportFile, ThePicturesOfAFileTogetherTakeABoundedMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.qrp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray tooMuch = FileOfLargePictures(5);
    EXPECT_LT(tooMuch.size(), 2 << 20);
    file.write(tooMuch);
    file.close();
    TQRPageStore store = SampleStore();
    QString error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LoadReportFile(path, store, &error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "nothing was unpacked";
    EXPECT_EQ(error, path + QStringLiteral(": the pictures of the report file need 320 MB of memory together; this "
                                           "program reads report files whose pictures need at most 256 MB."));
    EXPECT_TRUE(store.SamePages(SampleStore())) << "the store is left as it was";

    TQRPageStore one;
    ASSERT_TRUE(ReadReportFile(FileOfLargePictures(1), one, &error)) << error.toStdString();
    EXPECT_EQ(one.PageCount(), 0);
}

// Cut anywhere, a file gives the message; never a crash or a half-filled store.
TEST(ReportFile, EveryTruncationIsFound) {
    const QByteArray good = WriteReportFile(SampleStore());
    for (qsizetype n = 0; n < good.size(); ++n) {
        TQRPageStore store;
        QString error;
        ASSERT_FALSE(ReadReportFile(good.left(n), store, &error)) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
        EXPECT_EQ(store.PageCount(), 0) << n;
    }
}

TEST(ReportFile, FilesNameThemselvesInTheirMessages) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.qrp"));
    QString error;
    ASSERT_TRUE(SaveReportFile(SampleStore(), path, &error));
    TQRPageStore store;
    ASSERT_TRUE(LoadReportFile(path, store, &error)) << error.toStdString();
    EXPECT_TRUE(store.SamePages(SampleStore()));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("TQRP\r\n\x1a\n");
    file.close();
    EXPECT_FALSE(LoadReportFile(path, store, &error));
    EXPECT_EQ(error, path + QStringLiteral(": the report file is damaged or incomplete."));
    EXPECT_FALSE(LoadReportFile(dir.filePath(QStringLiteral("missing.qrp")), store, &error));
    EXPECT_EQ(error, QStringLiteral("Cannot read %1.").arg(dir.filePath(QStringLiteral("missing.qrp"))));
    EXPECT_FALSE(SaveReportFile(SampleStore(), dir.filePath(QStringLiteral("no/such/folder/x.qrp")), &error));
    EXPECT_TRUE(store.SamePages(SampleStore()));
}
}  // namespace
