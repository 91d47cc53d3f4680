// Pictures and panels.
#pragma once

#include "forms/StdCtrls.h"

// A picture painted by its parent: drawn at its pixel size at the top-left
// corner unless Stretch or Center say otherwise; where it does not reach, what
// lies beneath shows. Takes clicks in its whole rectangle. In the layout,
// "Picture" names a file or resource (":/art/background.jpg").
class TImage : public TGraphicControl {
    TIRMOVAN_CLASS(TImage)
public:
    explicit TImage(TComponent* AOwner);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { transparent_ = value; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    void Paint(TCanvas& Canvas) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

private:
    void PictureChanged();
    TPicture picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool proportional_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A container filled with its colour, with a bevel (raised, one pixel, by
// default) and its caption centred. No tab stop.
class TCustomPanel : public TCustomControl {
    TIRMOVAN_CLASS(TCustomPanel)
public:
    explicit TCustomPanel(TComponent* AOwner);

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut value);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);

    void Paint(TCanvas& Canvas) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    void TextChanged() override { Invalidate(); }

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TAlignment alignment_ = taCenter;
};

class TPanel : public TCustomPanel {
    TIRMOVAN_CLASS(TPanel)
public:
    using TCustomPanel::TCustomPanel;
};
