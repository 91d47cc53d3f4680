#include "forms/Buttons.h"

#include "forms/ControlWidget.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TButtonGlyphLayout LayoutButtonGlyph(TPoint client, TPoint glyph, TPoint text, TButtonLayout layout, int margin,
                                     int spacing) {
    const bool across = layout == blGlyphLeft || layout == blGlyphRight;
    // Measures along the line from glyph to caption (a) and across it (c).
    const int room = across ? client.X : client.Y, crossRoom = across ? client.Y : client.X;
    const int g = across ? glyph.X : glyph.Y, gc = across ? glyph.Y : glyph.X;
    const int t = across ? text.X : text.Y, tc = across ? text.Y : text.X;
    if (g == 0 || t == 0) spacing = 0;
    if (margin == -1) {
        if (spacing == -1) {
            margin = (room - (g + t)) / 3;
            spacing = margin;
        } else {
            margin = (room - (g + spacing + t) + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = (room - (margin + g) - t) / 2;
    }
    int glyphAt = margin, textAt = margin + g + spacing;
    if (layout == blGlyphRight || layout == blGlyphBottom) {
        glyphAt = room - margin - g;
        textAt = glyphAt - spacing - t;
    }
    const int glyphCross = (crossRoom - gc + 1) / 2, textCross = (crossRoom - tc + 1) / 2;
    TButtonGlyphLayout out;
    if (across) {
        out.Glyph = Bounds(glyphAt, glyphCross, glyph.X, glyph.Y);
        out.Caption = Bounds(textAt, textCross, text.X, text.Y);
    } else {
        out.Glyph = Bounds(glyphCross, glyphAt, glyph.X, glyph.Y);
        out.Caption = Bounds(textCross, textAt, text.X, text.Y);
    }
    return out;
}

namespace {
// The button's face from the style; glyph and caption drawn where the button
// lays them out.
class TBitBtnWidget : public QPushButton {
public:
    TBitBtnWidget(TBitBtn* button, QWidget* parent) : QPushButton(parent), button_(button) {}
    void Detach() { button_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton face;
        initStyleOption(&face);
        face.text.clear();
        face.icon = QIcon();
        p.drawControl(QStyle::CE_PushButtonBevel, face);
        if (!button_) return;
        const TButtonGlyphLayout at = button_->GlyphLayout();
        const QPoint pressed = isDown() || isChecked() ? QPoint(1, 1) : QPoint(0, 0);
        const QPixmap glyph = button_->GlyphPixmap(isEnabled(), devicePixelRatioF());
        if (!glyph.isNull()) p.drawPixmap(at.Glyph.ToQRect().topLeft() + pressed, glyph);
        const QString caption = button_->Caption();
        if (!caption.isEmpty()) {
            const QFont font = button_->Font().ToQFont();
            p.setFont(font);
            p.setLayoutDirection(button_->UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
            // The caption's line is the layouts' text height, its baseline the
            // ascent below the line's top.
            QRect r = at.Caption.ToQRect().translated(pressed);
            r.translate(0, TextMetricsOf(font).Ascent - QFontMetrics(font).ascent());
            // Not cut at the font's descent: a fallback family's letters reach below it.
            const int flags = int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextSingleLine |
                                  Qt::TextDontClip);
            if (!isEnabled()) {
                p.setPen(ColorToQColor(clBtnHighlight));
                p.drawText(r.translated(1, 1), flags, caption);
                p.setPen(ColorToQColor(clBtnShadow));
            } else {
                p.setPen(ColorToQColor(button_->Font().Color()));
            }
            p.drawText(r, flags, caption);
        }
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(4, 4, -4, -4);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    TBitBtn* button_;
};
}  // namespace

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {
    glyph_.OnChange = [this]() { Invalidate(); };
}

TBitBtn::~TBitBtn() {
    if (HandleAllocated())
        if (auto* w = dynamic_cast<TBitBtnWidget*>(Handle())) w->Detach();
}

QWidget* TBitBtn::CreateWidget(QWidget* parent) { return SetUpPushButton(new TBitBtnWidget(this, parent)); }

void TBitBtn::TextChanged() {
    TButton::TextChanged();
    Invalidate();
}

TButtonGlyphLayout TBitBtn::GlyphLayout() const {
    TPoint glyph;
    if (!glyph_.Empty()) glyph = Point(glyph_.Width() / qMax(1, numGlyphs_), glyph_.Height());
    TPoint text;
    if (!Caption().isEmpty()) {
        const QFont font = Font().ToQFont();
        text = Point(QFontMetrics(font).horizontalAdvance(Caption()), TextMetricsOf(font).Height());
    }
    return LayoutButtonGlyph(Point(ClientWidth(), ClientHeight()), glyph, text, layout_, margin_, spacing_);
}

QPixmap TBitBtn::GlyphPixmap(bool enabled, qreal ratio) const {
    if (glyph_.Empty()) return QPixmap();
    QPixmap strip = enabled ? glyph_.TransparentPixmap(ratio) : glyph_.DisabledPixmap(ratio);
    if (numGlyphs_ <= 1) return strip;
    // A strip of several glyphs: the first one is the normal look.
    const qreal dpr = strip.devicePixelRatio();
    QPixmap first = strip.copy(0, 0, strip.width() / numGlyphs_, strip.height());
    first.setDevicePixelRatio(dpr);
    return first;
}

void TBitBtn::SetNumGlyphs(int n) {
    numGlyphs_ = qMax(1, n);
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout value) {
    layout_ = value;
    Invalidate();
}

void TBitBtn::SetMargin(int value) {
    margin_ = value;
    Invalidate();
}

void TBitBtn::SetSpacing(int value) {
    spacing_ = value;
    Invalidate();
}

void TBitBtn::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Glyph")) {
        const QString path = ReadString(reader, this, name, value);
        try {
            glyph_.LoadFromFile(path);
        } catch (const Exception&) {
            reader.InvalidValue(this, name);
        }
    } else if (name == QLatin1String("NumGlyphs")) SetNumGlyphs(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("Margin")) SetMargin(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("Spacing")) SetSpacing(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("Layout")) {
        SetLayout(ReadEnum<TButtonLayout>(reader, this, name, value,
                                          {{"blGlyphLeft", blGlyphLeft}, {"blGlyphRight", blGlyphRight},
                                           {"blGlyphTop", blGlyphTop}, {"blGlyphBottom", blGlyphBottom}}));
    } else if (name == QLatin1String("Kind")) {
        if (ReadString(reader, this, name, value) != QLatin1String("bkCustom")) reader.InvalidValue(this, name);
    } else TButton::ReadProperty(reader, name, value);
}
