// Colours, fonts, pens, brushes, pictures and the canvas of the class
// library, on top of QPainter and QImage.
#pragma once

#include "classes/Classes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QJsonValue;
class TReader;

// ---- Geometry ----------------------------------------------------------------
struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle whose right and bottom edges are exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }
inline TPoint Point(int x, int y) { return {x, y}; }

// Rounds a*b/c to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// ---- Colours -----------------------------------------------------------------
// 0xBBGGRR for a fixed colour; 0xFF0000nn for the system colour nn, which
// follows the application's palette.
using TColor = std::int32_t;

constexpr TColor SystemColor(int index) { return TColor(std::uint32_t(0xFF000000u) | std::uint32_t(index)); }

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour as Qt draws it; system colours come from the application's palette.
QColor ColorToQColor(TColor color);
// The fixed colour 0xBBGGRR of a Qt colour.
TColor QColorToColor(const QColor& color);
// "clRed" and the other names above, without regard to case.
bool IdentToColor(const QString& ident, TColor& color);
QString ColorToIdent(TColor color);
// A layout value: a number (0xBBGGRR or a system colour) or a colour name.
TColor ReadColor(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value);

// ---- Fonts ---------------------------------------------------------------------
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int SYMBOL_CHARSET = 2;
constexpr int ARABIC_CHARSET = 178;
constexpr int HEBREW_CHARSET = 177;

// A font as the layouts give it. Height is in pixels: negative for the
// character height (the em size, which Qt calls the pixel size), positive for
// the cell height (ascent plus descent). The character set is kept but does
// not choose glyphs: Qt falls back per glyph.
class TFont {
public:
    TFont();
    TFont(const TFont& other);
    TFont& operator=(const TFont& other);

    QString Name() const { return name_; }
    void SetName(const QString& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    // Points at the screen's density; setting it sets Height.
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    int Charset() const { return charset_; }
    void SetCharset(int charset);

    // Copies name, height, colour, style and character set, announcing one change.
    void Assign(const TFont& other);
    bool SameAs(const TFont& other) const;

    // The Qt font: family resolved (Tahoma to the registered Tahoma, other
    // names through fontconfig), pixel size from Height.
    QFont ToQFont() const;

    // Reads a layout object {"Name","Height","Color","Style":[..],"Charset"}.
    void ReadLayout(TReader& reader, TComponent* c, const QString& property, const QJsonValue& value);

    // Told after every change.
    std::function<void()> OnChange;

private:
    void Changed();
    // Sets one setting and announces the change, unless it is already so.
    template <class T>
    void Update(T& field, const T& value);
    QString name_;
    int height_;
    TColor color_;
    TFontStyles style_;
    int charset_;
    int updating_ = 0;
};

// Text metrics as the layouts count them: ascent and descent from the font's
// OS/2 table (usWinAscent, usWinDescent) scaled to the pixel size and each
// rounded, where the font has one; Qt's own metrics otherwise. Tahoma at a
// character height of 12 pixels gives 12 + 2 = 14, the text height that the
// layouts were measured with (Qt's own metrics give 12 there).
struct TTextMetrics {
    int Ascent = 0;
    int Descent = 0;
    int Height() const { return Ascent + Descent; }
};
TTextMetrics TextMetricsOf(const QFont& font);
// The metrics of the font as its text is drawn: TextMetricsOf widened to the
// families that stand in for letters the font lacks (a Persian letter drawn
// by a fallback family reaches further down), each rounded up. A line of
// this height holds every letter of the text whole.
TTextMetrics FullTextMetricsOf(const QFont& font);

// The font's line as Windows' text drawing lays it: ascent and descent from
// its OS/2 table (usWinAscent, usWinDescent) in the font's own pixels,
// unrounded; Qt's own metrics for a font without that table. The line
// height is their sum (Tahoma: 1.207 em, where Qt's metrics give 0.971 em
// because the font asks for its typographic metrics).
struct TLineMetrics {
    qreal Ascent = 0;
    qreal Descent = 0;
    qreal Height() const { return Ascent + Descent; }
};
TLineMetrics LineMetricsOf(const QFont& font);

// Registers the Tahoma of fonts-wine with Qt, once; called when the
// application starts. Returns whether a Tahoma could be registered.
bool RegisterApplicationFonts();

// ---- Pens and brushes ----------------------------------------------------------
enum TBrushStyle { bsSolid, bsClear };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

// ---- Pictures ---------------------------------------------------------------------
// Density variants: "name@1.5x.jpg" beside "name.jpg" (in a folder or a Qt
// resource folder) is the same picture drawn 1.5 times as large, for
// displays of 1.5 times the layouts' 96 dots per inch.

// The density variants of one picture file: found when first asked for,
// each read when first needed.
class TDensityVariants {
public:
    // The variant for a window whose device pixels are `ratio` times its
    // logical ones: the smallest drawn at that ratio or above (else the
    // largest), its device pixel ratio set so that it covers the size of
    // `base`. Null when `ratio` is 1 or less, or when no variant exists.
    QImage For(const QString& source, const QImage& base, qreal ratio) const;
    void Clear() {
        found_ = false;
        variants_.clear();
    }

private:
    struct TVariant {
        qreal ratio;
        QString path;
        QImage image;  // null until read; stays null when unreadable
        bool read = false;
    };
    mutable bool found_ = false;
    mutable std::vector<TVariant> variants_;  // by ratio, smallest first
};

// A picture loaded from a file or Qt resource: JPEG through the jpeg layer,
// other formats (BMP, PNG) through Qt. Drawn at its pixel size, which is its
// size in logical pixels; where the file has density variants, a window of
// higher density draws the variant at the same logical size, sharp.
class TPicture {
public:
    // Decodes the file; EInvalidGraphic when it cannot be read or decoded.
    void LoadFromFile(const QString& path);
    void LoadFromData(const QByteArray& data);
    void Assign(const QImage& image);
    void Clear() {
        image_ = QImage();
        source_.clear();
        variants_.Clear();
    }

    bool Empty() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    const QImage& Image() const { return image_; }
    // The image to draw on a device `ratio` times the logical density: the
    // density variant where there is one, else the picture itself.
    QImage ImageFor(qreal ratio) const;
    const QString& Source() const { return source_; }

    std::function<void()> OnChange;

private:
    QImage image_;
    QString source_;
    TDensityVariants variants_;
};

TIRMOVAN_EXCEPTION(EInvalidGraphic, Exception);

// A bitmap with a transparent colour: the colour of its bottom-left pixel
// unless set otherwise. Used for button glyphs.
class TBitmap {
public:
    void LoadFromFile(const QString& path);
    void Assign(const QImage& image);
    bool Empty() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    const QImage& Image() const { return image_; }
    TColor TransparentColor() const;
    // The picture with its transparent colour made transparent, for a device
    // `ratio` times the logical density (its density variant where the file
    // has one, drawn at the picture's logical size).
    QPixmap TransparentPixmap(qreal ratio = 1) const;
    // The disabled look: the dark shape of the picture embossed in the
    // button highlight (one pixel down and right) and shadow colours.
    QPixmap DisabledPixmap(qreal ratio = 1) const;

    std::function<void()> OnChange;

private:
    QImage Source(qreal ratio) const;
    QImage image_;
    QString source_;
    TDensityVariants variants_;
};

// ---- The canvas ---------------------------------------------------------------------
// Drawing through a QPainter with the class library's font, pen and brush.
// Without a painter, it still measures text.
class TCanvas {
public:
    TCanvas() = default;
    explicit TCanvas(QPainter* painter) : painter_(painter) {}

    QPainter* Painter() const { return painter_; }
    void SetPainter(QPainter* painter) { painter_ = painter; }

    TFont Font;
    TBrush Brush;
    TPen Pen;
    TPoint PenPos;
    // Text is laid out right to left (the order of mixed runs); positions stay as given.
    bool RightToLeftReading = false;

    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    // Outline with the pen, inside filled with the brush.
    void Rectangle(const TRect& r);
    void Rectangle(int left, int top, int right, int bottom) { Rectangle(Rect(left, top, right, bottom)); }
    void MoveTo(int x, int y);
    // Draws from the pen position to (x, y), the end point excluded.
    void LineTo(int x, int y);
    // The text cell's top-left at (x, y); a solid brush fills behind the text.
    void TextOut(int x, int y, const QString& text);
    // Fills r with the brush and draws the text at (x, y), clipped to r.
    void TextRect(const TRect& r, int x, int y, const QString& text);
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;
    void DrawFocusRect(const TRect& r);
    void Draw(int x, int y, const QImage& image);
    void Draw(int x, int y, const QPixmap& pixmap);
    void StretchDraw(const TRect& r, const QImage& image);

private:
    QPainter* painter_ = nullptr;
};
