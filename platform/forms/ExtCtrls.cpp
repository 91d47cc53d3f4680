#include "forms/ExtCtrls.h"

#include "forms/ControlWidget.h"

#include <QFontMetrics>
#include <QPainter>

// ---- TImage ------------------------------------------------------------------------------
TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 105, 105);
    picture_.OnChange = [this]() { PictureChanged(); };
}

void TImage::PictureChanged() {
    if (autoSize_ && !picture_.Empty()) SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    Invalidate();
}

void TImage::SetStretch(bool value) {
    stretch_ = value;
    Invalidate();
}

void TImage::SetCenter(bool value) {
    center_ = value;
    Invalidate();
}

void TImage::SetProportional(bool value) {
    proportional_ = value;
    Invalidate();
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    PictureChanged();
}

void TImage::Paint(TCanvas& Canvas) {
    if (picture_.Empty()) return;
    const QImage& img = picture_.Image();
    int w = img.width(), h = img.height();
    if (stretch_ || (proportional_ && (w > Width() || h > Height()))) {
        if (proportional_ && w > 0 && h > 0) {
            if (Width() * h > Height() * w) {
                w = MulDiv(w, Height(), h);
                h = Height();
            } else {
                h = MulDiv(h, Width(), w);
                w = Width();
            }
        } else {
            w = Width();
            h = Height();
        }
    }
    int x = 0, y = 0;
    if (center_) {
        x = (Width() - w) / 2;
        y = (Height() - h) / 2;
    }
    // On a window of higher density the picture's density variant covers the
    // same logical pixels, sharp.
    const qreal ratio = Canvas.Painter() ? Canvas.Painter()->device()->devicePixelRatioF() : 1.0;
    const QImage shown = picture_.ImageFor(ratio);
    if (w == img.width() && h == img.height()) Canvas.Draw(x, y, shown);
    else Canvas.StretchDraw(Bounds(x, y, w, h), shown);
}

void TImage::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Picture")) {
        const QString path = ReadString(reader, this, name, value);
        try {
            picture_.LoadFromFile(path);
        } catch (const Exception&) {
            reader.InvalidValue(this, name);
        }
    } else if (name == QLatin1String("Stretch")) SetStretch(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Center")) SetCenter(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Proportional")) SetProportional(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Transparent")) SetTransparent(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("AutoSize")) SetAutoSize(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("IncrementalDisplay")) ReadBool(reader, this, name, value);
    else TGraphicControl::ReadProperty(reader, name, value);
}

// ---- TCustomPanel -------------------------------------------------------------------------
TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
    bevelOuter_ = value;
    Invalidate();
}
void TCustomPanel::SetBevelInner(TBevelCut value) {
    bevelInner_ = value;
    Invalidate();
}
void TCustomPanel::SetBevelWidth(int value) {
    bevelWidth_ = value;
    Invalidate();
}
void TCustomPanel::SetBorderWidth(int value) {
    borderWidth_ = value;
    Invalidate();
}
void TCustomPanel::SetAlignment(TAlignment value) {
    alignment_ = value;
    Invalidate();
}

namespace {
// Lines of `width` pixels around r: top and left in one colour, bottom and
// right in the other; r shrinks by the width.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}
}  // namespace

void TCustomPanel::Paint(TCanvas& Canvas) {
    QPainter* p = Canvas.Painter();
    if (!p) return;
    QRect r(0, 0, Width(), Height());
    const QColor light = ColorToQColor(clBtnHighlight), dark = ColorToQColor(clBtnShadow);
    const QColor face = ColorToQColor(Color());
    if (bevelOuter_ != bvNone)
        Frame3D(*p, r, bevelOuter_ == bvLowered ? dark : light, bevelOuter_ == bvLowered ? light : dark, bevelWidth_);
    Frame3D(*p, r, face, face, borderWidth_);
    if (bevelInner_ != bvNone)
        Frame3D(*p, r, bevelInner_ == bvLowered ? dark : light, bevelInner_ == bvLowered ? light : dark, bevelWidth_);
    p->fillRect(r, face);
    const QString caption = Caption();
    if (caption.isEmpty()) return;
    p->save();
    p->setFont(Font().ToQFont());
    p->setPen(ColorToQColor(Font().Color()));
    p->setLayoutDirection(UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
    p->drawText(QRect(bevelWidth_, bevelWidth_, Width() - 2 * bevelWidth_, Height() - 2 * bevelWidth_),
                int(VisualAlignment(alignment_, UseRightToLeftAlignment()) | Qt::AlignVCenter | Qt::TextSingleLine),
                caption);
    p->restore();
}

void TCustomPanel::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    auto bevel = [&] {
        return ReadEnum<TBevelCut>(reader, this, name, value,
                                   {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised},
                                    {"bvSpace", bvSpace}});
    };
    if (name == QLatin1String("BevelOuter")) SetBevelOuter(bevel());
    else if (name == QLatin1String("BevelInner")) SetBevelInner(bevel());
    else if (name == QLatin1String("BevelWidth")) SetBevelWidth(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("BorderWidth")) SetBorderWidth(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("BorderStyle")) {
        if (ReadString(reader, this, name, value) != QLatin1String("bsNone")) reader.InvalidValue(this, name);
    } else if (name == QLatin1String("Alignment")) {
        SetAlignment(ReadAlignment(reader, this, name, value));
    } else TCustomControl::ReadProperty(reader, name, value);
}
