#include "forms/Buttons.h"

#include <QIcon>
#include <QPushButton>

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {
    glyph_.OnChange = [this]() { GlyphChanged(); };
}

QWidget* TBitBtn::CreateWidget(QWidget* parent) { return TButton::CreateWidget(parent); }

void TBitBtn::InitWidget() {
    TButton::InitWidget();
    // The glyph stays left of the caption whatever the reading order.
    PushButton()->setLayoutDirection(Qt::LeftToRight);
    GlyphChanged();
}

void TBitBtn::GlyphChanged() {
    QPushButton* b = PushButton();
    if (!b) return;
    if (glyph_.Empty()) {
        b->setIcon(QIcon());
        return;
    }
    // A strip of several glyphs: the first one is the normal look.
    TBitmap first;
    if (numGlyphs_ > 1) first.Assign(glyph_.Image().copy(0, 0, glyph_.Width() / numGlyphs_, glyph_.Height()));
    const TBitmap& g = numGlyphs_ > 1 ? first : glyph_;
    QIcon icon;
    icon.addPixmap(g.TransparentPixmap(), QIcon::Normal);
    icon.addPixmap(g.TransparentPixmap(), QIcon::Active);
    icon.addPixmap(g.DisabledPixmap(), QIcon::Disabled);
    b->setIcon(icon);
    b->setIconSize(QSize(g.Width(), g.Height()));
}

void TBitBtn::SetSpacing(int value) { spacing_ = value; }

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
