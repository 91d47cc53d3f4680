#include "forms/Graphics.h"

#include "classes/Streaming.h"
#include "classes/SysUtils.h"
#include "jpeg/Jpeg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <tuple>

#include <cmath>
#include <cstdlib>

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long p = (long long)a * b;
    long long half = std::llabs((long long)c) / 2;
    bool negative = (p < 0) != (c < 0);
    long long q = (std::llabs(p) + half) / std::llabs((long long)c);
    return int(negative ? -q : q);
}

// ---- Colours -----------------------------------------------------------------------
namespace {
struct ColorName {
    const char* name;
    TColor color;
};
const ColorName kColorNames[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clLtGray", clLtGray},
    {"clDkGray", clDkGray}, {"clWhite", clWhite}, {"clMoneyGreen", clMoneyGreen}, {"clSkyBlue", clSkyBlue},
    {"clCream", clCream}, {"clMedGray", clMedGray}, {"clNone", clNone}, {"clDefault", clDefault},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground}, {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu}, {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder}, {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace}, {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText},
    {"clBtnText", clBtnText}, {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight}, {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText}, {"clInfoBk", clInfoBk},
};

QPalette appPalette() {
    if (QGuiApplication::instance()) return QGuiApplication::palette();
    return QPalette();
}
}  // namespace

QColor ColorToQColor(TColor color) {
    std::uint32_t c = std::uint32_t(color);
    if ((c & 0xFF000000u) == 0xFF000000u) {
        const QPalette pal = appPalette();
        switch (c & 0xFFu) {
        case 5: return pal.color(QPalette::Active, QPalette::Base);              // window
        case 8: return pal.color(QPalette::Active, QPalette::Text);              // window text
        case 13: return pal.color(QPalette::Active, QPalette::Highlight);
        case 14: return pal.color(QPalette::Active, QPalette::HighlightedText);
        case 15: case 4: case 10: case 11: case 0: return pal.color(QPalette::Active, QPalette::Button);
        case 16: return pal.color(QPalette::Active, QPalette::Mid);                // button shadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);           // grey text
        case 18: case 7: return pal.color(QPalette::Active, QPalette::ButtonText);
        case 20: return pal.color(QPalette::Active, QPalette::Light);             // button highlight
        case 21: case 6: return pal.color(QPalette::Active, QPalette::Shadow);
        case 22: return pal.color(QPalette::Active, QPalette::Midlight);
        case 23: return pal.color(QPalette::Active, QPalette::ToolTipText);
        case 24: return pal.color(QPalette::Active, QPalette::ToolTipBase);
        case 2: return pal.color(QPalette::Active, QPalette::Highlight);
        case 9: return pal.color(QPalette::Active, QPalette::HighlightedText);
        case 3: case 12: case 1: return pal.color(QPalette::Active, QPalette::Dark);
        case 19: return pal.color(QPalette::Disabled, QPalette::WindowText);
        default: return pal.color(QPalette::Active, QPalette::Window);
        }
    }
    if (color == clNone || color == clDefault) return QColor(Qt::transparent);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color) {
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

bool IdentToColor(const QString& ident, TColor& color) {
    for (const ColorName& n : kColorNames)
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = n.color;
            return true;
        }
    return false;
}

QString ColorToIdent(TColor color) {
    for (const ColorName& n : kColorNames)
        if (n.color == color) return QLatin1String(n.name);
    return QStringLiteral("$%1").arg(std::uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

TColor ReadColor(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value) {
    if (value.isDouble()) {
        double d = value.toDouble();
        // Layouts write system colours either as their unsigned value or as
        // the negative 32-bit value.
        if (d < 0) return TColor(std::int64_t(d));
        return TColor(std::uint32_t(std::int64_t(d)));
    }
    if (value.isString()) {
        TColor color;
        if (IdentToColor(value.toString(), color)) return color;
    }
    reader.InvalidValue(c, name);
}

// ---- Fonts -----------------------------------------------------------------------------
namespace {
int screenDpi() {
    if (auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance()))
        if (QScreen* s = app->primaryScreen()) return qRound(s->logicalDotsPerInch());
    return 96;
}
}  // namespace

TFont::TFont()
    : name_(QStringLiteral("MS Sans Serif")), height_(-11), color_(clWindowText), style_(0),
      charset_(DEFAULT_CHARSET) {}

TFont::TFont(const TFont& other)
    : name_(other.name_), height_(other.height_), color_(other.color_), style_(other.style_),
      charset_(other.charset_) {}

TFont& TFont::operator=(const TFont& other) {
    Assign(other);
    return *this;
}

template <class T>
void TFont::Update(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed();
}

void TFont::Changed() {
    if (updating_ == 0 && OnChange) OnChange();
}

void TFont::SetName(const QString& name) { Update(name_, name); }
void TFont::SetHeight(int height) { Update(height_, height); }
int TFont::Size() const { return -MulDiv(height_, 72, screenDpi()); }
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, screenDpi(), 72)); }
void TFont::SetColor(TColor color) { Update(color_, color); }
void TFont::SetStyle(TFontStyles style) { Update(style_, style); }
void TFont::SetCharset(int charset) { Update(charset_, charset); }

bool TFont::SameAs(const TFont& o) const {
    return name_ == o.name_ && height_ == o.height_ && color_ == o.color_ && style_ == o.style_ &&
           charset_ == o.charset_;
}

void TFont::Assign(const TFont& other) {
    if (SameAs(other)) return;
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    style_ = other.style_;
    charset_ = other.charset_;
    Changed();
}

QFont TFont::ToQFont() const {
    QFont f(name_);
    f.setStyleStrategy(QFont::PreferAntialias);
    if (height_ < 0) {
        f.setPixelSize(-height_);
    } else if (height_ > 0) {
        // A cell height: find the em size whose ascent plus descent fits it.
        f.setPixelSize(height_);
        QFontMetrics m(f);
        if (m.height() > 0) f.setPixelSize(qMax(1, MulDiv(height_, height_, m.height())));
    } else {
        f.setPixelSize(13);
    }
    f.setBold(style_ & fsBold);
    f.setItalic(style_ & fsItalic);
    f.setUnderline(style_ & fsUnderline);
    f.setStrikeOut(style_ & fsStrikeOut);
    return f;
}

void TFont::ReadLayout(TReader& reader, TComponent* c, const QString& property, const QJsonValue& value) {
    if (!value.isObject()) reader.InvalidValue(c, property);
    const QJsonObject o = value.toObject();
    ++updating_;
    bool changed = false;
    auto fail = [&]() {
        --updating_;
        reader.InvalidValue(c, property);
    };
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("Name")) {
            if (!v.isString()) fail();
            name_ = v.toString();
        } else if (key == QLatin1String("Height")) {
            if (!v.isDouble()) fail();
            height_ = v.toInt();
        } else if (key == QLatin1String("Size")) {
            if (!v.isDouble()) fail();
            height_ = -MulDiv(v.toInt(), 96, 72);
        } else if (key == QLatin1String("Color")) {
            color_ = ReadColor(reader, c, property + QStringLiteral(".Color"), v);
        } else if (key == QLatin1String("Style")) {
            if (!v.isArray()) fail();
            TFontStyles s = 0;
            for (const QJsonValue& e : v.toArray()) {
                const QString n = e.toString();
                if (n == QLatin1String("fsBold")) s |= fsBold;
                else if (n == QLatin1String("fsItalic")) s |= fsItalic;
                else if (n == QLatin1String("fsUnderline")) s |= fsUnderline;
                else if (n == QLatin1String("fsStrikeOut")) s |= fsStrikeOut;
                else fail();
            }
            style_ = s;
        } else if (key == QLatin1String("Charset")) {
            if (v.isDouble()) charset_ = v.toInt();
            else if (v.toString() == QLatin1String("ARABIC_CHARSET")) charset_ = ARABIC_CHARSET;
            else if (v.toString() == QLatin1String("ANSI_CHARSET")) charset_ = ANSI_CHARSET;
            else if (v.toString() == QLatin1String("DEFAULT_CHARSET")) charset_ = DEFAULT_CHARSET;
            else if (v.toString() == QLatin1String("HEBREW_CHARSET")) charset_ = HEBREW_CHARSET;
            else if (v.toString() == QLatin1String("SYMBOL_CHARSET")) charset_ = SYMBOL_CHARSET;
            else fail();
        } else if (key == QLatin1String("Pitch")) {
            // Accepted; the family decides.
        } else {
            fail();
        }
        changed = true;
    }
    --updating_;
    if (changed) Changed();
}

namespace {
// A face's Windows ascent and descent in ems; none for a face without an OS/2 table.
struct EmMetrics {
    bool known = false;
    qreal ascent = 0, descent = 0;
};

EmMetrics WindowsEmMetrics(const QFont& font) {
    // By face, not by size: a report asks for many sizes of few faces.
    static QHash<QString, EmMetrics> cache;
    const QString key = font.families().join(QLatin1Char(',')) + QLatin1Char('/') + QString::number(font.weight()) +
                        (font.italic() ? QStringLiteral("/i") : QString());
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QFont probe = font;
    probe.setPixelSize(64);
    const QRawFont raw = QRawFont::fromFont(probe);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    const qreal upem = raw.isValid() ? raw.unitsPerEm() : 0;
    EmMetrics m;
    if (os2.size() >= 78 && upem > 0) {
        auto u16 = [&](int at) { return (uchar(os2[at]) << 8) | uchar(os2[at + 1]); };
        m = {true, u16(74) / upem, u16(76) / upem};
    }
    if (cache.size() >= 4096) cache.clear();
    cache.insert(key, m);
    return m;
}
}  // namespace

TLineMetrics LineMetricsOf(const QFont& font) {
    const EmMetrics em = WindowsEmMetrics(font);
    const qreal px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    if (em.known && px > 0) return {em.ascent * px, em.descent * px};
    const QFontMetricsF qm(font);
    return {qm.ascent(), qm.descent()};
}

TTextMetrics TextMetricsOf(const QFont& font) {
    static std::map<std::tuple<QString, int, int, bool>, TTextMetrics> cache;
    const auto key = std::make_tuple(font.family(), font.pixelSize(), font.weight(), font.italic());
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const QFontMetrics qm(font);
    TTextMetrics m{qm.ascent(), qm.descent()};
    const EmMetrics em = WindowsEmMetrics(font);
    const int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    if (em.known && px > 0) m = {qRound(em.ascent * px), qRound(em.descent * px)};
    cache[key] = m;
    return m;
}

TTextMetrics FullTextMetricsOf(const QFont& font) {
    static std::map<std::tuple<QString, int, int, bool>, TTextMetrics> cache;
    const auto key = std::make_tuple(font.family(), font.pixelSize(), font.weight(), font.italic());
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    TTextMetrics m = TextMetricsOf(font);
    // A line of Latin and Persian letters, laid out as text is drawn: its
    // ascent and descent are the largest of the fonts that draw it.
    QTextLayout layout(QStringLiteral("Wg\u0628\u067e\u06cc\u06af\u062c_"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {
        m.Ascent = std::max(m.Ascent, int(std::ceil(line.ascent() - 0.01)));
        m.Descent = std::max(m.Descent, int(std::ceil(line.descent() - 0.01)));
    }
    cache[key] = m;
    return m;
}

bool RegisterApplicationFonts() {
    static int result = -1;
    if (result >= 0) return result == 1;
    if (!QGuiApplication::instance()) return false;
    bool any = false;
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QLatin1String(path)) && QFontDatabase::addApplicationFont(QLatin1String(path)) >= 0)
            any = true;
    result = any ? 1 : 0;
    return any;
}

// ---- Pictures ----------------------------------------------------------------------------
namespace {
QImage decodePicture(const QByteArray& data, const QString& what) {
    if (data.size() >= 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8) {
        try {
            return DecodeJpeg(data);
        } catch (const EJPEG& e) {
            throw EInvalidGraphic(FormatS(QStringLiteral("%s: %s"), {what, e.message()}));
        }
    }
    QImage img = QImage::fromData(data);
    if (img.isNull()) throw EInvalidGraphic(FormatS(QStringLiteral("Unknown picture file format (%s)"), {what}));
    return img;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(FormatS(QStringLiteral("Cannot open file \"%s\""), {path}));
    return f.readAll();
}
}  // namespace

QImage TDensityVariants::For(const QString& source, const QImage& base, qreal ratio) const {
    if (ratio <= 1.0 || source.isEmpty() || base.isNull()) return QImage();
    if (!found_) {
        found_ = true;
        const QFileInfo info(source);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        const QString stem = info.completeBaseName() + QLatin1Char('@');
        const QStringList names = info.dir().entryList({stem + QLatin1String("*x") + suffix}, QDir::Files);
        for (const QString& name : names) {
            bool ok = false;
            const qreal r = name.mid(stem.size(), name.size() - stem.size() - suffix.size() - 1).toDouble(&ok);
            if (ok && r > 1.0) variants_.push_back({r, info.dir().filePath(name), QImage()});
        }
        std::sort(variants_.begin(), variants_.end(), [](const TVariant& a, const TVariant& b) { return a.ratio < b.ratio; });
    }
    QImage best;
    for (TVariant& v : variants_) {
        if (!v.read) {
            v.read = true;
            try {
                v.image = decodePicture(readAll(v.path), v.path);
                // Drawn at exactly the picture's logical size, whatever the
                // rounding of the variant's pixel size.
                v.image.setDevicePixelRatio(qreal(v.image.width()) / base.width());
            } catch (const EInvalidGraphic&) {
                // An unreadable variant: the next one, or the picture itself, scaled.
            }
        }
        if (v.image.isNull()) continue;
        best = v.image;
        if (v.ratio >= ratio - 0.01) break;
    }
    return best;
}

void TPicture::LoadFromFile(const QString& path) {
    image_ = decodePicture(readAll(path), path);
    source_ = path;
    variants_.Clear();
    if (OnChange) OnChange();
}

void TPicture::LoadFromData(const QByteArray& data) {
    image_ = decodePicture(data, QStringLiteral("data"));
    source_.clear();
    variants_.Clear();
    if (OnChange) OnChange();
}

void TPicture::Assign(const QImage& image) {
    image_ = image;
    source_.clear();
    variants_.Clear();
    if (OnChange) OnChange();
}

QImage TPicture::ImageFor(qreal ratio) const {
    const QImage variant = variants_.For(source_, image_, ratio);
    return variant.isNull() ? image_ : variant;
}

void TBitmap::LoadFromFile(const QString& path) {
    image_ = decodePicture(readAll(path), path).convertToFormat(QImage::Format_ARGB32);
    source_ = path;
    variants_.Clear();
    if (OnChange) OnChange();
}

void TBitmap::Assign(const QImage& image) {
    image_ = image.convertToFormat(QImage::Format_ARGB32);
    source_.clear();
    variants_.Clear();
    if (OnChange) OnChange();
}

QImage TBitmap::Source(qreal ratio) const {
    const QImage variant = variants_.For(source_, image_, ratio);
    return variant.isNull() ? image_ : variant.convertToFormat(QImage::Format_ARGB32);
}

TColor TBitmap::TransparentColor() const {
    if (image_.isNull()) return clNone;
    return QColorToColor(QColor::fromRgb(image_.pixel(0, image_.height() - 1)));
}

QPixmap TBitmap::TransparentPixmap(qreal ratio) const {
    if (image_.isNull()) return QPixmap();
    QImage img = Source(ratio);
    // Each variant keeps its own bottom-left pixel as the transparent colour.
    const QRgb key = img.pixel(0, img.height() - 1) | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

QPixmap TBitmap::DisabledPixmap(qreal ratio) const {
    if (image_.isNull()) return QPixmap();
    const QImage src = Source(ratio);
    const QRgb key = src.pixel(0, src.height() - 1) | 0xFF000000u;
    const int w = src.width(), h = src.height();
    // The shape: the glyph's dark pixels, those nearer black than white, as
    // a two-colour copy of the glyph keeps them. Light parts (a white hand on
    // a red sign, a light lens) stay open, so the shapes inside the glyph
    // remain readable.
    std::vector<bool> shape(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = src.pixel(x, y) | 0xFF000000u;
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const bool dark = r * r + g * g + b * b < (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
            shape[size_t(y * w + x)] = p != key && dark;
        }
    QImage out(w + 1, h + 1, QImage::Format_ARGB32);
    out.fill(0);
    const QRgb light = ColorToQColor(clBtnHighlight).rgba();
    const QRgb dark = ColorToQColor(clBtnShadow).rgba();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shape[size_t(y * w + x)]) out.setPixel(x + 1, y + 1, light);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shape[size_t(y * w + x)]) out.setPixel(x, y, dark);
    QImage result = out.copy(0, 0, w, h);
    result.setDevicePixelRatio(src.devicePixelRatio());
    return QPixmap::fromImage(result);
}

// ---- The canvas -----------------------------------------------------------------------------
namespace {
Qt::PenStyle qtPenStyle(TPenStyle s) {
    switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}
}  // namespace

void TCanvas::FillRect(const TRect& r) {
    if (!painter_ || Brush.Style == bsClear) return;
    painter_->fillRect(r.ToQRect(), ColorToQColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect& r) {
    if (!painter_ || r.Width() <= 0 || r.Height() <= 0) return;
    const QColor c = ColorToQColor(Brush.Color);
    painter_->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
    painter_->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
    painter_->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
    painter_->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::Rectangle(const TRect& r) {
    if (!painter_) return;
    FillRect(r);
    if (Pen.Style == psClear) return;
    QPen pen(ColorToQColor(Pen.Color), Pen.Width, qtPenStyle(Pen.Style));
    painter_->save();
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    painter_->restore();
}

void TCanvas::MoveTo(int x, int y) { PenPos = {x, y}; }

void TCanvas::LineTo(int x, int y) {
    if (painter_ && Pen.Style != psClear) {
        painter_->save();
        painter_->setPen(QPen(ColorToQColor(Pen.Color), Pen.Width, qtPenStyle(Pen.Style)));
        // The end point is not drawn: stop one pixel short along the major axis.
        int dx = x - PenPos.X, dy = y - PenPos.Y;
        if (dx != 0 || dy != 0) {
            int ex = x, ey = y;
            if (std::abs(dx) >= std::abs(dy)) ex -= dx > 0 ? 1 : -1;
            else ey -= dy > 0 ? 1 : -1;
            painter_->drawLine(PenPos.X, PenPos.Y, ex, ey);
        }
        painter_->restore();
    }
    PenPos = {x, y};
}

namespace {
// One line from its left edge, not cut at the font's own descent: letters
// drawn by a fallback family reach below it. What clips is the caller's.
constexpr int kTextLineFlags =
    int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip);
}  // namespace

void TCanvas::TextOut(int x, int y, const QString& text) {
    const QFont f = Font.ToQFont();
    QFontMetrics m(f);
    const TTextMetrics tm = TextMetricsOf(f);
    if (painter_) {
        if (Brush.Style == bsSolid)
            painter_->fillRect(QRect(x, y, m.horizontalAdvance(text), tm.Height()), ColorToQColor(Brush.Color));
        painter_->save();
        painter_->setFont(f);
        painter_->setPen(ColorToQColor(Font.Color()));
        painter_->setLayoutDirection(RightToLeftReading ? Qt::RightToLeft : Qt::LeftToRight);
        // The text cell's top is at y: the baseline lies the cell's ascent below it.
        painter_->drawText(QRect(x, y + tm.Ascent - m.ascent(), m.horizontalAdvance(text) + 1, m.height()),
                           kTextLineFlags, text);
        painter_->restore();
    }
    PenPos = {x + m.horizontalAdvance(text), y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const QString& text) {
    if (!painter_) return;
    FillRect(r);
    const QFont f = Font.ToQFont();
    QFontMetrics m(f);
    const TTextMetrics tm = TextMetricsOf(f);
    painter_->save();
    painter_->setClipRect(r.ToQRect(), Qt::IntersectClip);
    painter_->setFont(f);
    painter_->setPen(ColorToQColor(Font.Color()));
    painter_->setLayoutDirection(RightToLeftReading ? Qt::RightToLeft : Qt::LeftToRight);
    painter_->drawText(QRect(x, y + tm.Ascent - m.ascent(), m.horizontalAdvance(text) + 1, m.height()),
                       kTextLineFlags, text);
    painter_->restore();
}

int TCanvas::TextWidth(const QString& text) const { return QFontMetrics(Font.ToQFont()).horizontalAdvance(text); }

int TCanvas::TextHeight(const QString&) const { return TextMetricsOf(Font.ToQFont()).Height(); }

void TCanvas::DrawFocusRect(const TRect& r) {
    if (!painter_ || r.Width() <= 0 || r.Height() <= 0) return;
    painter_->save();
    QPen pen(Qt::black, 1, Qt::DotLine);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter_->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    painter_->restore();
}

void TCanvas::Draw(int x, int y, const QImage& image) {
    if (painter_ && !image.isNull()) painter_->drawImage(x, y, image);
}

void TCanvas::Draw(int x, int y, const QPixmap& pixmap) {
    if (painter_ && !pixmap.isNull()) painter_->drawPixmap(x, y, pixmap);
}

void TCanvas::StretchDraw(const TRect& r, const QImage& image) {
    if (painter_ && !image.isNull()) painter_->drawImage(r.ToQRect(), image);
}
