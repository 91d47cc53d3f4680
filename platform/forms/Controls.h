// Controls: the visual components of a form. Graphic controls have no window
// of their own and are painted by their parent; windowed controls each own a
// QWidget. Both keep their state themselves and mirror it into Qt.
#pragma once

#include "classes/Streaming.h"
#include "forms/Graphics.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;
class QKeyEvent;
class QPainter;
class TWinControl;
class TCustomForm;

// ---- Small types ----------------------------------------------------------------
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
    ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64
};
using TShiftState = unsigned;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22;
// "crHandPoint" and the other names, without regard to case.
bool IdentToCursor(const QString& ident, TCursor& cursor);
// The Qt cursor shape of a cursor (crDefault gives Qt::ArrowCursor).
Qt::CursorShape CursorToShape(TCursor cursor);

using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// Layout values of the enumerations that several controls take.
TAlignment ReadAlignment(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value);
// bsNone or bsSingle: the border of a control.
TBorderStyle ReadBorderStyle(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value);

// ---- The right-to-left setting ---------------------------------------------------
// Whether the user's locale is written in a right-to-left script (the system
// locale's text direction), unless a test has overridden it.
bool RightToLeftLocale();
void SetRightToLeftLocale(std::optional<bool> value);

// ---- Failures inside event dispatch -------------------------------------------------
// Hands the current failure (call inside a catch) to the application's
// handling; never lets anything escape.
void HandleCurrentException(TObject* Sender) noexcept;

// Runs f; a failure goes to Application->HandleException(Sender). Every entry
// from Qt into handlers goes through this.
template <class F>
void SafeCall(TObject* Sender, F&& f) noexcept {
    try {
        f();
    } catch (...) {
        HandleCurrentException(Sender);
    }
}

// ---- TControl ---------------------------------------------------------------------
class TControl : public TComponent {
    TIRMOVAN_CLASS(TControl)
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    // The client area in the control's own coordinates.
    virtual TRect ClientRect() const { return Rect(0, 0, width_, height_); }
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    virtual void SetClientSize(int width, int height);
    void SetClientWidth(int w) { SetClientSize(w, ClientHeight()); }
    void SetClientHeight(int h) { SetClientSize(ClientWidth(), h); }
    // The control's place in the coordinates of the form.
    TPoint FormOrigin() const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Shown, with every parent shown (the form included).
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    // The font; while ParentFont is true it follows the parent's font.
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font) { font_.Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    TBiDiMode BiDiMode() const { return bidiMode_; }
    void SetBiDiMode(TBiDiMode mode);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool value);
    // Each true only where the locale is right-to-left (RightToLeftLocale).
    bool IsRightToLeft() const;
    bool UseRightToLeftAlignment() const;
    bool UseRightToLeftReading() const;
    bool UseRightToLeftScrollBar() const;

    // The text of the control: a caption or an edit's text.
    QString Caption() const { return GetText(); }
    void SetCaption(const QString& text) { SetText(text); }
    QString Text() const { return GetText(); }
    // Writing the same text does nothing.
    void SetText(const QString& text);
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint) { hint_ = hint; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Repaints the control (a graphic control through its parent).
    virtual void Invalidate();
    void Repaint();
    // Fires OnClick.
    virtual void Click();
    virtual void DblClick();
    // Mouse input as the class library reports it, in control coordinates.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void ReadEvent(TReader& reader, const QString& event, const QString& handler) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    virtual QString GetText() const { return text_; }
    // Stores a new text; called by SetText only when it differs.
    virtual void SetTextValue(const QString& text);
    // Hooks told after a change of the named state.
    virtual void BoundsChanged() {}
    virtual void FontChanged() {}
    virtual void ColorChanged() {}
    virtual void CursorChanged() {}
    virtual void BiDiModeChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    virtual void TextChanged() {}
    // The parent's font, colour or reading order changed.
    void ParentFontChanged();
    void ParentColorChanged();
    void ParentBiDiModeChanged();
    // A layout value this control takes but that has no effect at run time.
    static bool IsDesignOnlyProperty(const QString& name);

    QString text_;

private:
    friend class TWinControl;
    void FontObjectChanged();
    // Tells each child (of a windowed control) that something it inherits changed.
    void NotifyChildren(void (TControl::*changed)());
    // Sets a setting that children may inherit: the control is told, then its children.
    template <class T>
    void TakeInherited(T& field, const T& value, void (TControl::*changed)(), void (TControl::*childChanged)());
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TFont font_;
    bool parentFont_ = true;
    bool copyingParentFont_ = false;
    TColor color_ = clWindow;
    bool parentColor_ = true;
    TCursor cursor_ = crDefault;
    TBiDiMode bidiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    QString hint_;
    int tag_ = 0;
};

// The form that holds a control (the control itself when it is a form).
TCustomForm* GetParentForm(const TControl* control);

// ---- TGraphicControl ------------------------------------------------------------------
// No window of its own: its parent paints it, in creation order, below every
// windowed control, and gives it the clicks in its whole rectangle.
class TGraphicControl : public TControl {
    TIRMOVAN_CLASS(TGraphicControl)
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;

    // Draws the control; the canvas's origin is the control's top-left corner
    // and drawing is clipped to its rectangle.
    virtual void Paint(TCanvas& Canvas);
    // The canvas while Paint runs; null otherwise.
    TCanvas* Canvas() const { return canvas_; }
    // Used by the parent: sets up the canvas over `painter` and calls Paint.
    void PaintOn(QPainter& painter);

    void Invalidate() override;

private:
    TCanvas* canvas_ = nullptr;
};

// ---- TWinControl ---------------------------------------------------------------------
class TWinControl : public TControl {
    TIRMOVAN_CLASS(TWinControl)
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The control's widget, created on first use through CreateWidget.
    QWidget* Handle();
    bool HandleAllocated() const { return !widget_.isNull(); }
    void HandleNeeded() { Handle(); }

    // Children in creation order: all of them, the graphic ones, the windowed ones.
    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(size_t(index)); }
    const std::vector<TControl*>& AllControls() const { return controls_; }
    const std::vector<TGraphicControl*>& GraphicControls() const { return graphic_; }
    const std::vector<TWinControl*>& WinControls() const { return windowed_; }
    bool ContainsControl(const TControl* control) const;

    // Position in the parent's tab order; setting it moves the control there.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    virtual void SetTabStop(bool value);
    // The windowed children in tab order.
    const std::vector<TWinControl*>& TabList() const { return tabList_; }
    // Depth first: each child in tab order followed by its own children.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    // The next (or previous) control after `current` in this control's tab
    // order list that can take the focus, wrapping; with checkTabStop only tab
    // stops, with checkParent only direct children. Null when there is none.
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent) const;
    // Moves the focus as FindNextControl finds it; false when nothing takes it.
    bool SelectNext(TWinControl* current, bool forward, bool checkTabStop);

    // Shown and enabled, with every parent up to the form.
    virtual bool CanFocus() const;
    // EInvalidOperation "Cannot focus a disabled or invisible window" when it cannot.
    virtual void SetFocus();
    bool Focused() const;

    // Keys the control keeps for itself rather than for the form's
    // navigation: Tab and Shift+Tab, the arrows, Enter, Esc.
    virtual bool WantsKey(const QKeyEvent& event) const;

    // The topmost shown graphic child under (x, y) in client coordinates;
    // with allowDisabled also disabled ones.
    TGraphicControl* GraphicControlAt(int x, int y, bool allowDisabled = false) const;
    // Paints the background and the graphic children; used by container widgets.
    void PaintControls(QPainter& painter, const QRect& area);

    void Invalidate() override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void ReadEvent(TReader& reader, const QString& event, const QString& handler) override;

    // Raises the children's widgets so that they stand in creation order.
    void RestackChildren();

    // Used by the key handling that every windowed control's widget routes
    // through: true when the event was taken.
    bool DispatchKey(QKeyEvent* event);
    // Focus changes, routed from the widget.
    void DispatchEnter();
    void DispatchExit();

    // The control whose widget is `widget` or holds it.
    static TWinControl* FindControl(QWidget* widget);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    // Creates the widget under `parent` (null for a top-level window). The
    // default widget paints the background colour and the graphic children
    // and routes the mouse to them.
    virtual QWidget* CreateWidget(QWidget* parent);
    // Copies the control's state into the freshly made widget; subclasses
    // extend it for their own state.
    virtual void InitWidget();
    // Routes the keys and focus changes of `w` (the widget or a child of it, such as a cell editor)
    // through this control.
    void InstallKeyHandling(QWidget* w);

    // Hooks of the key handling; Key is a Qt::Key code. KeyDown runs first;
    // setting Key to 0 drops the key. KeyPress runs for a key with text;
    // setting Key to 0 drops it.
    virtual void KeyDown(int& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);
    // Focus gained and lost.
    virtual void DoEnter();
    virtual void DoExit();

    void BoundsChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void CursorChanged() override;
    void BiDiModeChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;

    // Copies font and colours to the widget's palette: Window and Base get the
    // colour, WindowText, Text and ButtonText the font's colour.
    virtual void ApplyPalette(QWidget* w);
    // Paints the widget of a container: by default the background in the
    // control's colour, then the graphic children.
    virtual void PaintWindow(QPainter& painter, const QRect& area);

private:
    friend class TControl;
    friend class TCustomForm;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void CreateChildWidgets();
    QPointer<QWidget> widget_;
    class TWidgetFilter* filter_ = nullptr;
    std::vector<TControl*> controls_;
    std::vector<TGraphicControl*> graphic_;
    std::vector<TWinControl*> windowed_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
};

// ---- TCustomControl ------------------------------------------------------------------------
// A windowed control that paints itself: Paint runs first, then the graphic
// children are painted over it. Keys reach KeyDown and KeyPress.
class TCustomControl : public TWinControl {
    TIRMOVAN_CLASS(TCustomControl)
public:
    explicit TCustomControl(TComponent* AOwner);
    // Draws the control's own face in client coordinates.
    virtual void Paint(TCanvas& Canvas);
    // The canvas while Paint runs; null otherwise.
    TCanvas* Canvas() const { return canvas_; }

protected:
    void PaintWindow(QPainter& painter, const QRect& area) override;

private:
    TCanvas* canvas_ = nullptr;
};
