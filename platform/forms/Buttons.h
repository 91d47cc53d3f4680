// Bitmap buttons: push buttons with a glyph.
#pragma once

#include "forms/StdCtrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// Where a bit button puts its glyph and its caption, in its client area.
struct TButtonGlyphLayout {
    TRect Glyph;
    TRect Caption;
};

// Lays out a glyph of `glyph` size and a caption of `text` size (either may
// be empty, 0 x 0) in a client area of `client` size. Layout names the side
// of the glyph; the caption follows it at Spacing pixels. Margin is the
// distance from that side to the glyph; -1 centres glyph and caption
// together. Spacing -1 shares the free room evenly: between the edges and
// the pair when Margin is -1 too, else between glyph and caption, caption
// and far edge. Across, each is centred. With only a glyph or only a caption
// the spacing is 0.
TButtonGlyphLayout LayoutButtonGlyph(TPoint client, TPoint glyph, TPoint text, TButtonLayout layout, int margin,
                                     int spacing);

// A push button with a glyph: a picture (a resource path in the layout, such
// as ":/art/search.bmp") whose bottom-left pixel colour is transparent. Glyph
// and caption are placed by Layout, Margin and Spacing (LayoutButtonGlyph),
// the same in the right-to-left setting, which only sets the caption's
// reading order. A pressed button shows them one pixel down and right; a
// disabled button shows the glyph grey and embossed, and its caption greyed.
class TBitBtn : public TButton {
    TIRMOVAN_CLASS(TBitBtn)
public:
    explicit TBitBtn(TComponent* AOwner);
    ~TBitBtn() override;

    TBitmap& Glyph() { return glyph_; }
    const TBitmap& Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return margin_; }
    void SetMargin(int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind) { kind_ = kind; }

    // Glyph and caption in the button's client area as it is now.
    TButtonGlyphLayout GlyphLayout() const;
    // The glyph to draw (the first of a strip of NumGlyphs), transparent, or
    // greyed for the disabled look, for a device `ratio` times the logical density.
    QPixmap GlyphPixmap(bool enabled, qreal ratio) const;

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void TextChanged() override;

private:
    TBitmap glyph_;
    int numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    TBitBtnKind kind_ = bkCustom;
};
