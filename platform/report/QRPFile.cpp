#include "report/QRPFile.h"

#include "report/QRPageStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
const char kMagic[8] = {'T', 'Q', 'R', 'P', '\r', '\n', '\x1a', '\n'};

// Limits of what a file may hold; far above any report this program builds.
constexpr qint64 kMaxFileBytes = 512ll << 20;
constexpr quint32 kMaxPages = 1000000;
constexpr quint32 kMaxItemsPerPage = 100000;
constexpr quint32 kMaxStringBytes = 1u << 20;
constexpr quint32 kMaxPictureSide = 8192;
constexpr quint32 kMaxPictures = 10000;
// What all the pictures of a file take once decoded, together: one picture
// of the largest size in 32 bits a pixel.
constexpr qint64 kMaxPictureBytes = qint64(kMaxPictureSide) * kMaxPictureSide * 4;
constexpr quint32 kMaxFamilies = 64;
constexpr quint32 kMaxGlyphsPerItem = 1u << 20;
constexpr double kMaxLength = 1e7;  // hundredths of a millimetre: 100 m

// ---- Writing -------------------------------------------------------------------
class Writer {
public:
    void Raw(const void* p, int n) { out.append(static_cast<const char*>(p), n); }
    template <class T>
    void Num(T v) {
        T le = qToLittleEndian(v);
        Raw(&le, int(sizeof le));
    }
    void U8(quint8 v) { out.append(char(v)); }
    void U32(quint32 v) { Num(v); }
    void I32(qint32 v) { Num(v); }
    void F64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        Num(bits);
    }
    void Str(const QString& s) {
        const QByteArray u = s.toUtf8();
        U32(quint32(u.size()));
        out.append(u);
    }
    void Bytes(const QByteArray& b) {
        U32(quint32(b.size()));
        out.append(b);
    }
    QByteArray out;
};

void WriteColor(Writer& w, const QColor& c) {
    w.U8(c.isValid());
    const QRgba64 v = c.isValid() ? c.rgba64() : QRgba64::fromRgba64(0);
    w.Num<quint16>(v.red());
    w.Num<quint16>(v.green());
    w.Num<quint16>(v.blue());
    w.Num<quint16>(v.alpha());
}

// Every setting of the font and which of them were set: a font read back
// compares equal to the one written.
void WriteFont(Writer& w, const QFont& f) {
    w.U32(f.resolveMask());
    const QStringList families = f.families();
    w.U32(quint32(families.size()));
    for (const QString& family : families) w.Str(family);
    w.I32(f.pixelSize());
    w.F64(f.pointSizeF());
    w.I32(f.weight());
    w.U8(quint8(f.style()));
    w.U8(f.underline());
    w.U8(f.overline());
    w.U8(f.strikeOut());
    w.U8(f.fixedPitch());
    w.U8(f.kerning());
    w.I32(f.styleHint());
    w.I32(f.styleStrategy());
    w.I32(f.hintingPreference());
    w.I32(f.capitalization());
    w.I32(f.letterSpacingType());
    w.F64(f.letterSpacing());
    w.F64(f.wordSpacing());
    w.I32(f.stretch());
    w.Str(f.styleName());
}

int BytesPerPackedLine(const QImage& image) { return int((qint64(image.width()) * image.depth() + 7) / 8); }

void WritePicture(Writer& w, const QImage& image) {
    w.U32(quint32(image.format()));
    w.U32(quint32(image.width()));
    w.U32(quint32(image.height()));
    const QList<QRgb> colors = image.colorTable();
    w.U32(quint32(colors.size()));
    for (QRgb c : colors) w.U32(c);
    QByteArray lines;
    const int lineBytes = BytesPerPackedLine(image);
    lines.reserve(qsizetype(lineBytes) * image.height());
    for (int y = 0; y < image.height(); ++y) lines.append(reinterpret_cast<const char*>(image.constScanLine(y)), lineBytes);
    w.Bytes(qCompress(lines));
}

// ---- Reading -------------------------------------------------------------------
struct Damaged {};  // the data ends early or holds a value out of its range

class Reader {
public:
    explicit Reader(const QByteArray& data) : p_(data.constData()), end_(data.constData() + data.size()) {}
    qint64 Left() const { return end_ - p_; }
    const char* Take(qint64 n) {
        if (n < 0 || n > Left()) throw Damaged{};
        const char* at = p_;
        p_ += n;
        return at;
    }
    template <class T>
    T Num() {
        T v;
        std::memcpy(&v, Take(sizeof v), sizeof v);
        return qFromLittleEndian(v);
    }
    quint8 U8() { return Num<quint8>(); }
    bool Bool() {
        const quint8 v = U8();
        if (v > 1) throw Damaged{};
        return v;
    }
    quint32 U32() { return Num<quint32>(); }
    qint32 I32() { return Num<qint32>(); }
    qint32 I32In(qint32 low, qint32 high) {
        const qint32 v = I32();
        if (v < low || v > high) throw Damaged{};
        return v;
    }
    // A count of records each at least `minBytes` long, at most `max`.
    quint32 Count(quint32 max, qint64 minBytes) {
        const quint32 n = U32();
        if (n > max || qint64(n) * minBytes > Left()) throw Damaged{};
        return n;
    }
    double F64() {
        const quint64 bits = Num<quint64>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) throw Damaged{};
        return v;
    }
    double F64In(double low, double high) {
        const double v = F64();
        if (v < low || v > high) throw Damaged{};
        return v;
    }
    QByteArray Bytes(quint32 max) {
        const quint32 n = U32();
        if (n > max) throw Damaged{};
        return QByteArray(Take(n), n);
    }
    QString Str() {
        const QByteArray u = Bytes(kMaxStringBytes);
        const QString s = QString::fromUtf8(u);
        if (s.toUtf8() != u) throw Damaged{};  // not UTF-8
        return s;
    }

private:
    const char* p_;
    const char* end_;
};

QColor ReadColor(Reader& r) {
    const bool valid = r.Bool();
    const quint16 red = r.Num<quint16>(), green = r.Num<quint16>(), blue = r.Num<quint16>(),
                  alpha = r.Num<quint16>();
    if (!valid) return QColor();
    return QColor(QRgba64::fromRgba64(red, green, blue, alpha));
}

QFont ReadFont(Reader& r) {
    const quint32 mask = r.U32();
    if (mask & ~quint32(QFont::AllPropertiesResolved)) throw Damaged{};
    QStringList families;
    const quint32 familyCount = r.Count(kMaxFamilies, 4);
    for (quint32 i = 0; i < familyCount; ++i) families << r.Str();
    const qint32 pixelSize = r.I32In(-1, 1000000);
    const double pointSize = r.F64In(-1, 30000);
    const qint32 weight = r.I32In(1, 1000);
    const quint8 style = r.U8();
    if (style > QFont::StyleOblique) throw Damaged{};
    const bool underline = r.Bool(), overline = r.Bool(), strikeOut = r.Bool(), fixedPitch = r.Bool(),
               kerning = r.Bool();
    const qint32 styleHint = r.I32In(QFont::Helvetica, QFont::Fantasy);
    const qint32 strategy = r.I32();
    const qint32 hinting = r.I32In(QFont::PreferDefaultHinting, QFont::PreferFullHinting);
    const qint32 capitalization = r.I32In(QFont::MixedCase, QFont::Capitalize);
    const qint32 spacingType = r.I32In(QFont::PercentageSpacing, QFont::AbsoluteSpacing);
    const double letterSpacing = r.F64In(-kMaxLength, kMaxLength);
    const double wordSpacing = r.F64In(-kMaxLength, kMaxLength);
    const qint32 stretch = r.I32In(0, 4000);
    const QString styleName = r.Str();
    // Each strategy is a single flag or a combination of the known ones.
    constexpr qint32 knownStrategies = QFont::PreferDefault | QFont::PreferBitmap | QFont::PreferDevice |
                                       QFont::PreferOutline | QFont::ForceOutline | QFont::PreferMatch |
                                       QFont::PreferQuality | QFont::PreferAntialias | QFont::NoAntialias |
                                       QFont::NoSubpixelAntialias | QFont::PreferNoShaping |
                                       QFont::NoFontMerging;
    if (strategy & ~knownStrategies) throw Damaged{};
    if ((mask & QFont::SizeResolved) && pixelSize <= 0 && pointSize <= 0) throw Damaged{};

    // Only the settings that were set are set, so that the rest keeps following the defaults.
    QFont f;
    if (mask & (QFont::FamilyResolved | QFont::FamiliesResolved)) f.setFamilies(families);
    if (mask & QFont::SizeResolved) {
        if (pixelSize > 0) f.setPixelSize(pixelSize);
        else f.setPointSizeF(pointSize);
    }
    if (mask & QFont::WeightResolved) f.setWeight(QFont::Weight(weight));
    if (mask & QFont::StyleResolved) f.setStyle(QFont::Style(style));
    if (mask & QFont::UnderlineResolved) f.setUnderline(underline);
    if (mask & QFont::OverlineResolved) f.setOverline(overline);
    if (mask & QFont::StrikeOutResolved) f.setStrikeOut(strikeOut);
    if (mask & QFont::FixedPitchResolved) f.setFixedPitch(fixedPitch);
    if (mask & QFont::KerningResolved) f.setKerning(kerning);
    if (mask & (QFont::StyleHintResolved | QFont::StyleStrategyResolved))
        f.setStyleHint(QFont::StyleHint(styleHint), QFont::StyleStrategy(strategy));
    if (mask & QFont::HintingPreferenceResolved) f.setHintingPreference(QFont::HintingPreference(hinting));
    if (mask & QFont::CapitalizationResolved) f.setCapitalization(QFont::Capitalization(capitalization));
    if (mask & QFont::LetterSpacingResolved) f.setLetterSpacing(QFont::SpacingType(spacingType), letterSpacing);
    if (mask & QFont::WordSpacingResolved) f.setWordSpacing(wordSpacing);
    if (mask & QFont::StretchResolved) f.setStretch(stretch);
    if (mask & QFont::StyleNameResolved) f.setStyleName(styleName);
    f.setResolveMask(mask);
    return f;
}

bool KnownFormat(quint32 format) {
    return format > QImage::Format_Invalid && format < QImage::NImageFormats;
}

// A picture's format and size, checked.
struct PictureHeader {
    quint32 format = 0, width = 0, height = 0;
    // The bytes of the decoded picture, its lines padded as QImage pads them.
    qint64 DecodedBytes() const {
        const int depth = QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
        return (qint64(width) * depth + 31) / 32 * 4 * height;
    }
};

PictureHeader ReadPictureHeader(Reader& r) {
    PictureHeader h;
    h.format = r.U32();
    h.width = r.U32();
    h.height = r.U32();
    if (!KnownFormat(h.format) || h.width == 0 || h.height == 0 || h.width > kMaxPictureSide ||
        h.height > kMaxPictureSide)
        throw Damaged{};
    return h;
}

// Goes over the pictures without making any, and adds up what they take
// decoded.
qint64 PicturesDecodedBytes(Reader r, quint32 count) {
    qint64 total = 0;
    for (quint32 i = 0; i < count; ++i) {
        total += ReadPictureHeader(r).DecodedBytes();
        r.Take(qint64(r.Count(256, 4)) * 4);
        r.Take(r.U32());
    }
    return total;
}

QImage ReadPicture(Reader& r) {
    const PictureHeader header = ReadPictureHeader(r);
    const quint32 format = header.format, width = header.width, height = header.height;
    const quint32 colorCount = r.Count(256, 4);
    QList<QRgb> colors;
    for (quint32 i = 0; i < colorCount; ++i) colors << r.U32();
    QImage image(static_cast<int>(width), static_cast<int>(height), static_cast<QImage::Format>(format));
    if (image.isNull()) throw Damaged{};
    const int lineBytes = BytesPerPackedLine(image);
    const qint64 expected = qint64(lineBytes) * height;
    const QByteArray packed = r.Bytes(quint32(std::min<qint64>(r.Left(), std::numeric_limits<quint32>::max())));
    // qCompress puts the size of the data before the stream: it must be the
    // size the picture needs, before anything is unpacked.
    if (packed.size() < 4 || qFromBigEndian<quint32>(packed.constData()) != quint32(expected)) throw Damaged{};
    const QByteArray lines = qUncompress(packed);
    if (lines.size() != expected) throw Damaged{};
    for (int y = 0; y < int(height); ++y)
        std::memcpy(image.scanLine(y), lines.constData() + qint64(y) * lineBytes, size_t(lineBytes));
    // An indexed picture needs a colour for each index it uses; others none.
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
        if (colors.size() < 2) throw Damaged{};
        image.setColorTable(colors);
    } else if (format == QImage::Format_Indexed8) {
        const auto highest = uchar(*std::max_element(lines.constBegin(), lines.constEnd(), [](char a, char b) {
            return uchar(a) < uchar(b);
        }));
        if (highest >= colors.size()) throw Damaged{};
        image.setColorTable(colors);
    } else if (!colors.isEmpty()) {
        throw Damaged{};
    }
    return image;
}

constexpr Qt::Alignment kAlignments = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
}  // namespace

QByteArray WriteReportFile(const TQRPageStore& store) {
    Writer w;
    w.Raw(kMagic, sizeof kMagic);
    w.U32(kQRPVersion);
    w.F64(store.PaperSize().width());
    w.F64(store.PaperSize().height());
    // The pictures, each once.
    QHash<qint64, int> pictureIndex;
    std::vector<QImage> pictures;
    for (int p = 0; p < store.PageCount(); ++p)
        for (const auto& item : store.Page(p).items)
            if (!item.image.isNull() && !pictureIndex.contains(item.image.cacheKey())) {
                pictureIndex.insert(item.image.cacheKey(), int(pictures.size()));
                pictures.push_back(item.image);
            }
    w.U32(quint32(pictures.size()));
    for (const QImage& image : pictures) WritePicture(w, image);
    w.U32(quint32(store.PageCount()));
    for (int p = 0; p < store.PageCount(); ++p) {
        const auto& items = store.Page(p).items;
        w.U32(quint32(items.size()));
        for (const auto& item : items) {
            w.U8(quint8(item.kind));
            w.F64(item.rect.x());
            w.F64(item.rect.y());
            w.F64(item.rect.width());
            w.F64(item.rect.height());
            WriteColor(w, item.color);
            w.I32(item.image.isNull() ? -1 : pictureIndex.value(item.image.cacheKey()));
            WriteFont(w, item.font);
            w.Str(item.text);
            w.U8(item.rightToLeft);
            w.U32(quint32(item.alignment));
            w.Str(item.source);
            w.U32(quint32(item.glyphs.size()));
            for (qsizetype g = 0; g < item.glyphs.size(); ++g) {
                w.U32(item.glyphs[g]);
                w.F64(item.glyphPositions.value(g).x());
                w.F64(item.glyphPositions.value(g).y());
            }
        }
    }
    return w.out;
}

bool ReadReportFile(const QByteArray& data, TQRPageStore& store, QString* error) {
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return false;
    };
    const QString damaged = QStringLiteral("The report file is damaged or incomplete.");
    if (data.size() < qsizetype(sizeof kMagic) || std::memcmp(data.constData(), kMagic, sizeof kMagic) != 0)
        return fail(QStringLiteral("This is not a report file."));
    if (data.size() > kMaxFileBytes) return fail(damaged);
    try {
        Reader r(data);
        r.Take(sizeof kMagic);
        const quint32 version = r.U32();
        if (version > kQRPVersion)
            return fail(QStringLiteral("The report file was written in a newer format (version %1); this program "
                                       "reads report files up to version %2.")
                            .arg(version)
                            .arg(kQRPVersion));
        if (version == 0) throw Damaged{};
        TQRPageStore loaded;
        const double width = r.F64In(1, kMaxLength), height = r.F64In(1, kMaxLength);
        loaded.SetPaperSize(QSizeF(width, height));
        const quint32 pictureCount = r.Count(kMaxPictures, 20);
        // Nothing is made before what all the pictures take is known.
        if (const qint64 bytes = PicturesDecodedBytes(r, pictureCount); bytes > kMaxPictureBytes)
            return fail(QStringLiteral("The pictures of the report file need %1 MB of memory together; this "
                                       "program reads report files whose pictures need at most %2 MB.")
                            .arg((bytes + (1 << 20) - 1) >> 20)
                            .arg(kMaxPictureBytes >> 20));
        std::vector<QImage> pictures(pictureCount);
        for (QImage& image : pictures) image = ReadPicture(r);
        const quint32 pages = r.Count(kMaxPages, 4);
        for (quint32 p = 0; p < pages; ++p) {
            loaded.NewPage();
            const quint32 items = r.Count(kMaxItemsPerPage, 60);
            for (quint32 i = 0; i < items; ++i) {
                TQRDrawItem item;
                const quint8 kind = r.U8();
                if (kind > TQRDrawItem::Text) throw Damaged{};
                item.kind = TQRDrawItem::Kind(kind);
                const double x = r.F64In(-kMaxLength, kMaxLength), y = r.F64In(-kMaxLength, kMaxLength);
                const double w = r.F64In(-kMaxLength, kMaxLength), h = r.F64In(-kMaxLength, kMaxLength);
                item.rect = QRectF(x, y, w, h);
                item.color = ReadColor(r);
                const qint32 picture = r.I32In(-1, qint32(pictures.size()) - 1);
                if (picture >= 0) item.image = pictures[size_t(picture)];
                item.font = ReadFont(r);
                item.text = r.Str();
                item.rightToLeft = r.Bool();
                const quint32 alignment = r.U32();
                if (alignment & ~quint32(kAlignments)) throw Damaged{};
                item.alignment = Qt::Alignment(int(alignment));
                item.source = r.Str();
                if (version >= 2) {
                    const quint32 glyphs = r.Count(kMaxGlyphsPerItem, 20);
                    if (glyphs > 0 && item.kind != TQRDrawItem::Text) throw Damaged{};
                    item.glyphs.reserve(glyphs);
                    item.glyphPositions.reserve(glyphs);
                    for (quint32 g = 0; g < glyphs; ++g) {
                        item.glyphs << r.U32();
                        const double gx = r.F64In(-kMaxLength, kMaxLength), gy = r.F64In(-kMaxLength, kMaxLength);
                        item.glyphPositions << QPointF(gx, gy);
                    }
                }
                loaded.Add(std::move(item));
            }
        }
        if (r.Left() != 0) throw Damaged{};
        loaded.SetProgress(100);
        loaded.SetFinished(true);
        store.Assign(std::move(loaded));
    } catch (const Damaged&) {
        return fail(damaged);
    }
    return true;
}

bool SaveReportFile(const TQRPageStore& store, const QString& path, QString* error) {
    QSaveFile file(path);
    const QByteArray data = WriteReportFile(store);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit()) return true;
    if (error) *error = QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(path));
    return false;
}

bool LoadReportFile(const QString& path, TQRPageStore& store, QString* error) {
    QFile file(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot read %1.").arg(name);
        return false;
    }
    // Too big to be a report file: not read at all.
    if (file.size() > kMaxFileBytes) {
        if (error) *error = QStringLiteral("%1: the report file is damaged or incomplete.").arg(name);
        return false;
    }
    QString why;
    if (ReadReportFile(file.readAll(), store, &why)) return true;
    if (error) *error = QStringLiteral("%1: %2").arg(name, why.left(1).toLower() + why.mid(1));
    return false;
}
