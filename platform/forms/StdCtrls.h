// The standard controls: labels, edit boxes, memos, group boxes, push
// buttons and radio buttons.
#pragma once

#include "forms/Controls.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// ---- Labels --------------------------------------------------------------------
// Text painted by the parent. With AutoSize the label takes the size of its
// text; in the right-to-left setting it then keeps its right edge, elsewhere
// its left edge. A label that is not transparent fills its rectangle with its
// colour (the parent's, while ParentColor). '&' is shown as it is.
class TCustomLabel : public TGraphicControl {
    TIRMOVAN_CLASS(TCustomLabel)
public:
    explicit TCustomLabel(TComponent* AOwner);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);

    // The text that the label shows: the caption, unless a subclass says otherwise.
    virtual QString GetLabelText() const { return Caption(); }
    // Resizes an auto-sized label to its text.
    void AdjustBounds();

    void Paint(TCanvas& Canvas) override;
    void Loaded() override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    void TextChanged() override;
    void FontChanged() override;
    void BiDiModeChanged() override;
    // Draws the text in the canvas's font inside r, aligned by Alignment and
    // the right-to-left setting.
    void DrawLabelText(TCanvas& Canvas, const TRect& r, const QString& text);

private:
    bool autoSize_ = true;
    bool transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
};

class TLabel : public TCustomLabel {
    TIRMOVAN_CLASS(TLabel)
public:
    using TCustomLabel::TCustomLabel;
};

// ---- Edit boxes and memos -----------------------------------------------------------
// What edit boxes and memos share. Every change of the text, by the user or
// by code, calls Change (which fires OnChange). Before the user changes the
// text (a character, Backspace, Delete, Enter in a memo, paste, cut, undo) the
// control asks CanModify; when it answers false the change is dropped.
class TCustomEdit : public TWinControl {
    TIRMOVAN_CLASS(TCustomEdit)
public:
    explicit TCustomEdit(TComponent* AOwner);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

    int SelStart() const;
    void SetSelStart(int pos);
    int SelLength() const;
    void SetSelLength(int length);
    QString SelText() const;
    void SelectAll();
    void Clear() { SetText(QString()); }

    // Whether the user may change the text now; consulted right before each
    // change. Default: not ReadOnly.
    virtual bool CanModify();
    // After every change of the text.
    virtual void Change();

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void ReadEvent(TReader& reader, const QString& event, const QString& handler) override;

    TNotifyEvent OnChange;

    // Used by the widgets.
    void TextEdited();

protected:
    QString GetText() const override;
    void SetTextValue(const QString& text) override;
    void InitWidget() override;
    void DoEnter() override;
    void BiDiModeChanged() override;
    void ColorChanged() override;
    void FontChanged() override;
    // The widget's side of text and selection.
    virtual QString WidgetText() const;
    virtual void SetWidgetText(const QString& text);
    virtual void ApplyEditState();
    virtual void GetSelection(int& start, int& length) const;
    virtual void SetSelection(int start, int length);

    bool settingText_ = false;

private:
    bool readOnly_ = false;
    int maxLength_ = 0;
    TBorderStyle borderStyle_ = bsSingle;
    TAlignment alignment_ = taLeftJustify;
    bool autoSelect_ = true;
    bool modified_ = false;
};

// One line of text on QLineEdit. It does not take Enter for itself: Enter
// goes to the form's default button. It holds no NUL character: pasted or
// set, NULs are dropped.
class TEdit : public TCustomEdit {
    TIRMOVAN_CLASS(TEdit)
public:
    explicit TEdit(TComponent* AOwner);
    QLineEdit* LineEdit() const;
    bool WantsKey(const QKeyEvent& event) const override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    QString WidgetText() const override;
    void SetWidgetText(const QString& text) override;
    void ApplyEditState() override;
    void GetSelection(int& start, int& length) const override;
    void SetSelection(int start, int length) override;
};

// Several lines on QPlainTextEdit. Text() joins the lines with CR LF. In the
// right-to-left setting the text is aligned right, read right to left, and
// the scroll bar stands at the left edge.
class TCustomMemo : public TCustomEdit {
    TIRMOVAN_CLASS(TCustomMemo)
public:
    explicit TCustomMemo(TComponent* AOwner);
    ~TCustomMemo() override;

    // The lines; changing them changes the text.
    TStrings& Lines();
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool value) { wantReturns_ = value; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }

    // The widget, with the newest text in place.
    QPlainTextEdit* TextEdit() const;
    // Arrows always; Enter while WantReturns; Tab while WantTabs; Esc.
    bool WantsKey(const QKeyEvent& event) const override;

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

    // Used by the widget.
    void LinesOutOfDate() { linesStale_ = true; }

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    QString WidgetText() const override;
    void SetWidgetText(const QString& text) override;
    void ApplyEditState() override;
    void GetSelection(int& start, int& length) const override;
    void SetSelection(int start, int length) override;

private:
    void LinesChanged();
    TStrings lines_;
    bool linesStale_ = false;
    bool syncingLines_ = false;
    bool wordWrap_ = true;
    TScrollStyle scrollBars_ = ssNone;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
};

class TMemo : public TCustomMemo {
    TIRMOVAN_CLASS(TMemo)
public:
    using TCustomMemo::TCustomMemo;
};

// ---- Group box -------------------------------------------------------------------------
// A container filled with its colour, with an etched frame drawn inside its
// rectangle (and the caption, if any, on the frame's top line). No tab stop.
class TCustomGroupBox : public TWinControl {
    TIRMOVAN_CLASS(TCustomGroupBox)
public:
    explicit TCustomGroupBox(TComponent* AOwner);

protected:
    void PaintWindow(QPainter& painter, const QRect& area) override;
    void TextChanged() override;
};

class TGroupBox : public TCustomGroupBox {
    TIRMOVAN_CLASS(TGroupBox)
public:
    using TCustomGroupBox::TCustomGroupBox;
};

// ---- Buttons -------------------------------------------------------------------------------
class TButtonControl : public TWinControl {
    TIRMOVAN_CLASS(TButtonControl)
public:
    explicit TButtonControl(TComponent* AOwner);
    // Buttons and choices leave the arrows, Tab and Enter to the form.
    bool WantsKey(const QKeyEvent& event) const override;
};

// A push button on QPushButton. A click, Space or Enter while it has the
// focus clicks it. Default: Enter in a control that does not take Enter
// clicks it; Cancel: Esc clicks it. ModalResult closes a modal form.
class TButton : public TButtonControl {
    TIRMOVAN_CLASS(TButton)
public:
    explicit TButton(TComponent* AOwner);

    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }

    QPushButton* PushButton() const;
    void Click() override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void InitWidget() override;
    void TextChanged() override;
    // Makes `w` this button's widget: focus by click and Tab, a click clicks.
    QPushButton* SetUpPushButton(QPushButton* w);

private:
    bool default_ = false;
    bool cancel_ = false;
    TModalResult modalResult_ = mrNone;
};

// A choice on QRadioButton. Checking it clears the other radio buttons of the
// same parent (without their events) and then fires its OnClick once; no event
// fires when it is cleared or was already checked. TabStop follows Checked.
// In the right-to-left setting the mark stands right of the caption.
class TRadioButton : public TButtonControl {
    TIRMOVAN_CLASS(TRadioButton)
public:
    explicit TRadioButton(TComponent* AOwner);

    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);

    QRadioButton* RadioButton() const;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void InitWidget() override;
    void TextChanged() override;
    void BiDiModeChanged() override;

private:
    void ApplyDirection();
    bool checked_ = false;
    TAlignment alignment_ = taRightJustify;
};
