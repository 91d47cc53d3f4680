// Bitmap buttons: push buttons with a glyph.
#pragma once

#include "forms/StdCtrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// A push button with a glyph: a picture (a resource path in the layout, such
// as ":/art/search.bmp") whose bottom-left pixel colour is transparent. The
// glyph stands left of the caption, also in the right-to-left setting; a
// disabled button shows it grey and embossed, and its caption greyed.
class TBitBtn : public TButton {
    TIRMOVAN_CLASS(TBitBtn)
public:
    explicit TBitBtn(TComponent* AOwner);

    TBitmap& Glyph() { return glyph_; }
    const TBitmap& Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n) { numGlyphs_ = n; }
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout value) { layout_ = value; }
    int Margin() const { return margin_; }
    void SetMargin(int value) { margin_ = value; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind) { kind_ = kind; }

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void InitWidget() override;

private:
    void GlyphChanged();
    TBitmap glyph_;
    int numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    TBitBtnKind kind_ = bkCustom;
};
