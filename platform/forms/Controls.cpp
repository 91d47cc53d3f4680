#include "forms/Controls.h"

#include "classes/SysUtils.h"
#include "forms/ControlWidget.h"
#include "forms/Forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

// ---- Small types ---------------------------------------------------------------------
namespace {
struct CursorName {
    const char* name;
    TCursor cursor;
    Qt::CursorShape shape;
};
const CursorName kCursors[] = {
    {"crDefault", crDefault, Qt::ArrowCursor},     {"crNone", crNone, Qt::BlankCursor},
    {"crArrow", crArrow, Qt::ArrowCursor},         {"crCross", crCross, Qt::CrossCursor},
    {"crIBeam", crIBeam, Qt::IBeamCursor},         {"crSizeNESW", crSizeNESW, Qt::SizeBDiagCursor},
    {"crSizeNS", crSizeNS, Qt::SizeVerCursor},     {"crSizeNWSE", crSizeNWSE, Qt::SizeFDiagCursor},
    {"crSizeWE", crSizeWE, Qt::SizeHorCursor},     {"crUpArrow", crUpArrow, Qt::UpArrowCursor},
    {"crHourGlass", crHourGlass, Qt::WaitCursor},  {"crDrag", crDrag, Qt::DragCopyCursor},
    {"crNoDrop", crNoDrop, Qt::ForbiddenCursor},   {"crHSplit", crHSplit, Qt::SplitHCursor},
    {"crVSplit", crVSplit, Qt::SplitVCursor},      {"crMultiDrag", crMultiDrag, Qt::DragCopyCursor},
    {"crSQLWait", crSQLWait, Qt::WaitCursor},      {"crNo", crNo, Qt::ForbiddenCursor},
    {"crAppStart", crAppStart, Qt::BusyCursor},    {"crHelp", crHelp, Qt::WhatsThisCursor},
    {"crHandPoint", crHandPoint, Qt::PointingHandCursor}, {"crSizeAll", crSizeAll, Qt::SizeAllCursor},
};

std::optional<bool>& rtlOverride() {
    static std::optional<bool> value;
    return value;
}

// Runs f as SafeCall does; false when it failed, once the failure has been shown.
template <class F>
bool Succeeded(TObject* sender, F&& f) noexcept {
    bool ok = false;
    SafeCall(sender, [&]() {
        f();
        ok = true;
    });
    return ok;
}

bool isDialogKey(int key) {
    switch (key) {
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up:
    case Qt::Key_Down: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

QWidget* formWidgetOf(const TControl* c) {
    TCustomForm* f = GetParentForm(c);
    return f && f->HandleAllocated() ? f->Handle() : nullptr;
}
}  // namespace

bool IdentToCursor(const QString& ident, TCursor& cursor) {
    for (const CursorName& c : kCursors)
        if (ident.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            cursor = c.cursor;
            return true;
        }
    return false;
}

Qt::CursorShape CursorToShape(TCursor cursor) {
    for (const CursorName& c : kCursors)
        if (c.cursor == cursor) return c.shape;
    return Qt::ArrowCursor;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers m) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

TMouseButton MouseButtonOf(Qt::MouseButton b) {
    if (b == Qt::RightButton) return mbRight;
    if (b == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

Qt::Alignment VisualAlignment(TAlignment alignment, bool rtl) {
    Qt::Alignment h;
    switch (alignment) {
    case taCenter: h = Qt::AlignHCenter; break;
    case taRightJustify: h = rtl ? Qt::AlignLeft : Qt::AlignRight; break;
    default: h = rtl ? Qt::AlignRight : Qt::AlignLeft; break;
    }
    return h | Qt::AlignAbsolute;
}

bool RightToLeftLocale() {
    if (rtlOverride()) return *rtlOverride();
    return QLocale::system().textDirection() == Qt::RightToLeft;
}

void SetRightToLeftLocale(std::optional<bool> value) { rtlOverride() = value; }

TAlignment ReadAlignment(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value) {
    return ReadEnum<TAlignment>(reader, c, name, value,
                                {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify},
                                 {"taCenter", taCenter}});
}

TBorderStyle ReadBorderStyle(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value) {
    return ReadEnum<TBorderStyle>(reader, c, name, value, {{"bsNone", bsNone}, {"bsSingle", bsSingle}});
}

// ---- TControl ------------------------------------------------------------------------
TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
    font_.OnChange = [this]() { FontObjectChanged(); };
}

TControl::~TControl() {
    font_.OnChange = nullptr;
    if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this)
        throw EInvalidOperation(QStringLiteral("A control cannot have itself as its parent"));
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* parent) {
    if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    const TRect old = BoundsRect();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (parent_ && !dynamic_cast<TWinControl*>(this) && parent_->HandleAllocated()) {
        parent_->Handle()->update(old.ToQRect());
        parent_->Handle()->update(BoundsRect().ToQRect());
    }
    BoundsChanged();
}

void TControl::SetClientSize(int width, int height) {
    const TRect c = ClientRect();
    SetBounds(left_, top_, width_ + width - c.Width(), height_ + height - c.Height());
}

TPoint TControl::FormOrigin() const {
    TPoint p{left_, top_};
    for (const TControl* c = parent_; c && !dynamic_cast<const TCustomForm*>(c); c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
    }
    return p;
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    // A control drawn by its parent has its rectangle drawn again: before it
    // is hidden (a hidden control invalidates nothing) and once it is shown.
    const bool drawnByParent = parent_ && !dynamic_cast<TWinControl*>(this);
    if (drawnByParent && !visible) Invalidate();
    visible_ = visible;
    VisibleChanged();
    if (drawnByParent && visible) Invalidate();
}

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->visible_) return false;
        if (!c->parent_ && !dynamic_cast<const TCustomForm*>(c)) return false;
    }
    return true;
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    EnabledChanged();
    Invalidate();
}

void TControl::FontObjectChanged() {
    if (!copyingParentFont_) parentFont_ = false;
    FontChanged();
    NotifyChildren(&TControl::ParentFontChanged);
    Invalidate();
}

void TControl::SetParentFont(bool value) {
    if (value == parentFont_) return;
    parentFont_ = value;
    if (value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    copyingParentFont_ = true;
    font_.Assign(parent_->font_);
    copyingParentFont_ = false;
}

void TControl::NotifyChildren(void (TControl::*changed)()) {
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->controls_) (c->*changed)();
}

template <class T>
void TControl::TakeInherited(T& field, const T& value, void (TControl::*changed)(), void (TControl::*childChanged)()) {
    if (field == value) return;
    field = value;
    (this->*changed)();
    NotifyChildren(childChanged);
    Invalidate();
}

void TControl::SetColor(TColor color) {
    parentColor_ = false;
    TakeInherited(color_, color, &TControl::ColorChanged, &TControl::ParentColorChanged);
}

void TControl::SetParentColor(bool value) {
    if (value == parentColor_) return;
    parentColor_ = value;
    if (value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (parentColor_ && parent_)
        TakeInherited(color_, parent_->color_, &TControl::ColorChanged, &TControl::ParentColorChanged);
}

void TControl::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    CursorChanged();
}

void TControl::SetBiDiMode(TBiDiMode mode) {
    parentBiDiMode_ = false;
    TakeInherited(bidiMode_, mode, &TControl::BiDiModeChanged, &TControl::ParentBiDiModeChanged);
}

void TControl::SetParentBiDiMode(bool value) {
    if (value == parentBiDiMode_) return;
    parentBiDiMode_ = value;
    if (value) ParentBiDiModeChanged();
}

void TControl::ParentBiDiModeChanged() {
    if (parentBiDiMode_ && parent_)
        TakeInherited(bidiMode_, parent_->bidiMode_, &TControl::BiDiModeChanged, &TControl::ParentBiDiModeChanged);
}

bool TControl::IsRightToLeft() const { return RightToLeftLocale() && bidiMode_ != bdLeftToRight; }
bool TControl::UseRightToLeftAlignment() const { return RightToLeftLocale() && bidiMode_ == bdRightToLeft; }
bool TControl::UseRightToLeftReading() const { return RightToLeftLocale() && bidiMode_ != bdLeftToRight; }
bool TControl::UseRightToLeftScrollBar() const {
    return RightToLeftLocale() && (bidiMode_ == bdRightToLeft || bidiMode_ == bdRightToLeftNoAlign);
}

void TControl::SetText(const QString& text) {
    if (text == GetText()) return;
    SetTextValue(text);
}

void TControl::SetTextValue(const QString& text) {
    text_ = text;
    TextChanged();
    Invalidate();
}

void TControl::Invalidate() {}

void TControl::Repaint() {
    Invalidate();
    if (QWidget* w = formWidgetOf(this)) w->repaint();
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState, int, int) {}

bool TControl::IsDesignOnlyProperty(const QString& name) {
    static const QStringList names = {
        QStringLiteral("Anchors"), QStringLiteral("Constraints"), QStringLiteral("DragCursor"),
        QStringLiteral("DragKind"), QStringLiteral("DragMode"), QStringLiteral("ParentShowHint"),
        QStringLiteral("ShowHint"), QStringLiteral("Ctl3D"), QStringLiteral("ParentCtl3D"),
        QStringLiteral("ImeMode"), QStringLiteral("ImeName"), QStringLiteral("HelpContext"),
        QStringLiteral("DesignSize"), QStringLiteral("ExplicitLeft"), QStringLiteral("ExplicitTop"),
        QStringLiteral("ExplicitWidth"), QStringLiteral("ExplicitHeight"), QStringLiteral("Align")};
    return names.contains(name);
}

void TControl::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Left")) SetLeft(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("Top")) SetTop(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("Width")) SetWidth(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("Height")) SetHeight(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("ClientWidth")) SetClientWidth(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("ClientHeight")) SetClientHeight(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("Visible")) SetVisible(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Enabled")) SetEnabled(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Font")) font_.ReadLayout(reader, this, name, value);
    else if (name == QLatin1String("ParentFont")) SetParentFont(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Color")) SetColor(ReadColor(reader, this, name, value));
    else if (name == QLatin1String("ParentColor")) SetParentColor(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Cursor")) {
        TCursor c;
        if (value.isDouble()) c = value.toInt();
        else if (!value.isString() || !IdentToCursor(value.toString(), c)) reader.InvalidValue(this, name);
        SetCursor(c);
    } else if (name == QLatin1String("BiDiMode")) {
        SetBiDiMode(ReadEnum<TBiDiMode>(reader, this, name, value,
                                        {{"bdLeftToRight", bdLeftToRight}, {"bdRightToLeft", bdRightToLeft},
                                         {"bdRightToLeftNoAlign", bdRightToLeftNoAlign},
                                         {"bdRightToLeftReadingOnly", bdRightToLeftReadingOnly}}));
    } else if (name == QLatin1String("ParentBiDiMode")) SetParentBiDiMode(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Caption") || name == QLatin1String("Text"))
        SetText(ReadString(reader, this, name, value));
    else if (name == QLatin1String("Hint")) SetHint(ReadString(reader, this, name, value));
    else if (name == QLatin1String("Tag")) SetTag(ReadInt(reader, this, name, value));
    else if (IsDesignOnlyProperty(name)) return;
    else TComponent::ReadProperty(reader, name, value);
}

void TControl::ReadEvent(TReader& reader, const QString& event, const QString& handler) {
    if (event == QLatin1String("OnClick")) OnClick = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnDblClick")) OnDblClick = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnMouseDown")) OnMouseDown = reader.Method<TMouseEvent>(handler);
    else if (event == QLatin1String("OnMouseUp")) OnMouseUp = reader.Method<TMouseEvent>(handler);
    else TComponent::ReadEvent(reader, event, handler);
}

TCustomForm* GetParentForm(const TControl* control) {
    const TControl* c = control;
    while (c && c->Parent()) c = c->Parent();
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}

// ---- TGraphicControl ------------------------------------------------------------------
TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint(TCanvas&) {}

void TGraphicControl::PaintOn(QPainter& painter) {
    TCanvas canvas(&painter);
    canvas.Font = Font();
    canvas.Brush.Color = Color();
    canvas.RightToLeftReading = UseRightToLeftReading();
    canvas_ = &canvas;
    SafeCall(this, [&]() { Paint(canvas); });
    canvas_ = nullptr;
}

// A hidden control has nothing to draw again.
void TGraphicControl::Invalidate() {
    if (Visible() && Parent() && Parent()->HandleAllocated()) Parent()->Handle()->update(BoundsRect().ToQRect());
}

// ---- The container widget ----------------------------------------------------------------
TControlWidget::TControlWidget(TWinControl* control, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), control_(control) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TControlWidget::paintEvent(QPaintEvent* event) {
    if (!control_) return;
    QPainter p(this);
    control_->PaintControls(p, event->rect());
}

TControl* TControlWidget::TargetAt(const QPoint& pos) const {
    if (!control_) return nullptr;
    if (TGraphicControl* g = control_->GraphicControlAt(pos.x(), pos.y())) return g;
    return control_->Enabled() ? control_ : nullptr;
}

void TControlWidget::mousePressEvent(QMouseEvent* event) {
    TControl* target = TargetAt(event->position().toPoint());
    pressed_ = event->button() == Qt::LeftButton ? target : nullptr;
    if (!target) return;
    const QPoint p = event->position().toPoint() - QPoint(target == control_ ? 0 : target->Left(),
                                                          target == control_ ? 0 : target->Top());
    SafeCall(target, [&]() {
        target->MouseDown(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers()), p.x(), p.y());
    });
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* event) {
    TControl* target = TargetAt(event->position().toPoint());
    TControl* pressed = pressed_;
    pressed_ = nullptr;
    if (!target) return;
    const QPoint p = event->position().toPoint() - QPoint(target == control_ ? 0 : target->Left(),
                                                          target == control_ ? 0 : target->Top());
    QPointer<QWidget> guard(this);
    SafeCall(target, [&]() {
        target->MouseUp(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers()), p.x(), p.y());
    });
    // The handler may have destroyed the control: look again before clicking.
    if (!guard || !control_) return;
    if (event->button() == Qt::LeftButton && target == pressed && TargetAt(event->position().toPoint()) == target)
        SafeCall(target, [&]() { target->Click(); });
}

void TControlWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    TControl* target = TargetAt(event->position().toPoint());
    if (!target || event->button() != Qt::LeftButton) return;
    SafeCall(target, [&]() { target->DblClick(); });
}

void TControlWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!control_) return;
    TControl* target = control_->GraphicControlAt(event->position().toPoint().x(), event->position().toPoint().y(), true);
    TCursor c = target ? target->Cursor() : crDefault;
    if (c == crDefault) c = control_->Cursor();
    if (c == crDefault) unsetCursor();
    else setCursor(CursorToShape(c));
    // The move goes to the control that took the press while the button is
    // held, otherwise to the one under the pointer.
    TControl* receiver = pressed_ ? pressed_ : target ? static_cast<TControl*>(target) : control_;
    const QPoint p = event->position().toPoint() - QPoint(receiver == control_ ? 0 : receiver->Left(),
                                                          receiver == control_ ? 0 : receiver->Top());
    SafeCall(receiver, [&]() { receiver->MouseMove(ShiftStateOf(event->modifiers()), p.x(), p.y()); });
}

// ---- Key and focus routing ----------------------------------------------------------------
bool TWidgetFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!control_ || control_->Destroying()) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // One key press, one handling: the control's key handling, then the
        // widget's own. A key that the widget leaves alone goes no further
        // up, where the parents' filters would handle it a second time; which
        // widget has the focus by then (a box may have taken it) plays no part.
        auto* key = static_cast<QKeyEvent*>(event);
        QPointer<QObject> receiver(watched);
        if (!control_->DispatchKey(key) && receiver) static_cast<QObject*>(receiver)->event(key);
        key->accept();
        return true;
    }
    case QEvent::FocusIn:
        control_->DispatchEnter();
        return false;
    default:
        return false;
    }
}

// ---- TWinControl ---------------------------------------------------------------------------
TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Children that are still here go with their parent.
    while (!controls_.empty()) delete controls_.back();
    if (filter_) {
        filter_->Detach();
        filter_->deleteLater();
        filter_ = nullptr;
    }
    if (widget_) {
        if (auto* cw = dynamic_cast<TControlWidget*>(widget_.data())) cw->Detach();
        widget_->setProperty("tirmovanControl", QVariant());
        delete widget_.data();
    }
}

QWidget* TWinControl::Handle() {
    if (!widget_) {
        QWidget* parentWidget = nullptr;
        if (Parent()) parentWidget = Parent()->Handle();
        else if (!dynamic_cast<TCustomForm*>(this))
            throw EInvalidOperation(FormatS(QStringLiteral("Control '%s' has no parent window"), {Name()}));
        widget_ = CreateWidget(parentWidget);
        widget_->setProperty("tirmovanControl", QVariant::fromValue(quintptr(this)));
        if (!filter_) filter_ = new TWidgetFilter(this);
        InstallKeyHandling(widget_);
        InitWidget();
        CreateChildWidgets();
        if (Parent()) Parent()->RestackChildren();
    }
    return widget_;
}

QWidget* TWinControl::CreateWidget(QWidget* parent) { return new TControlWidget(this, parent); }

void TWinControl::InitWidget() {
    QWidget* w = widget_;
    w->setLayoutDirection(Qt::LeftToRight);
    w->setGeometry(Left(), Top(), Width(), Height());
    EnabledChanged();
    w->setFont(Font().ToQFont());
    ApplyPalette(w);
    CursorChanged();
    if (!dynamic_cast<TCustomForm*>(this)) w->setVisible(Visible());
}

void TWinControl::InstallKeyHandling(QWidget* w) {
    if (!filter_) filter_ = new TWidgetFilter(this);
    w->installEventFilter(filter_);
}

void TWinControl::CreateChildWidgets() {
    for (TWinControl* c : windowed_) c->Handle();
    RestackChildren();
}

void TWinControl::RestackChildren() {
    for (TWinControl* c : windowed_)
        if (c->widget_) c->widget_->raise();
}

TWinControl* TWinControl::FindControl(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property("tirmovanControl");
        if (v.isValid()) return reinterpret_cast<TWinControl*>(v.value<quintptr>());
    }
    return nullptr;
}

void TWinControl::InsertControl(TControl* control) {
    control->parent_ = this;
    controls_.push_back(control);
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        windowed_.push_back(w);
        tabList_.push_back(w);
    } else if (auto* g = dynamic_cast<TGraphicControl*>(control)) {
        graphic_.push_back(g);
    }
    control->ParentFontChanged();
    control->ParentColorChanged();
    control->ParentBiDiModeChanged();
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // A windowed child gets its widget at once while the parent has one,
        // so that widgets are made in creation order.
        if (widget_) w->Handle();
    } else {
        control->Invalidate();
    }
}

void TWinControl::RemoveControl(TControl* control) {
    if (TCustomForm* form = GetParentForm(this)) form->ControlRemoved(control);
    if (auto* cw = dynamic_cast<TControlWidget*>(widget_.data())) cw->Forget(control);
    if (!dynamic_cast<TWinControl*>(control)) control->Invalidate();
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    graphic_.erase(std::remove(graphic_.begin(), graphic_.end(), control), graphic_.end());
    windowed_.erase(std::remove(windowed_.begin(), windowed_.end(), control), windowed_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    control->parent_ = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // Without a parent the control has no window; it makes a new one when
        // it gets a parent again.
        if (w->widget_ && !w->Destroying()) {
            w->widget_->hide();
            w->widget_->setProperty("tirmovanControl", QVariant());
            if (auto* cw = dynamic_cast<TControlWidget*>(w->widget_.data())) cw->Detach();
            w->widget_->deleteLater();
            w->widget_->setParent(nullptr);
            w->widget_ = nullptr;
        }
    }
}

bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (!Parent()) return;
    auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    if (order < 0 || order > int(list.size())) order = int(list.size());
    list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool value) { tabStop_ = value; }

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    const int count = int(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    int start = it == list.end() ? (forward ? count - 1 : 0) : int(it - list.begin());
    int i = start;
    do {
        if (forward) {
            if (++i == count) i = 0;
        } else {
            if (i == 0) i = count;
            --i;
        }
        TWinControl* c = list[size_t(i)];
        if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this)) return c;
    } while (i != start);
    return nullptr;
}

bool TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
    TWinControl* next = FindNextControl(current, forward, checkTabStop, !checkTabStop);
    if (!next) return false;
    next->SetFocus();
    return true;
}

bool TWinControl::CanFocus() const {
    TCustomForm* form = GetParentForm(this);
    if (!form) return false;
    for (const TControl* c = this; c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (!form || form == this) {
        if (HandleAllocated()) widget_->setFocus(Qt::OtherFocusReason);
        return;
    }
    form->SetActiveControl(this);
}

bool TWinControl::Focused() const { return widget_ && widget_->hasFocus(); }

bool TWinControl::WantsKey(const QKeyEvent&) const { return false; }

TGraphicControl* TWinControl::GraphicControlAt(int x, int y, bool allowDisabled) const {
    for (auto it = graphic_.rbegin(); it != graphic_.rend(); ++it) {
        TGraphicControl* g = *it;
        if (g->Visible() && (allowDisabled || g->Enabled()) && g->BoundsRect().Contains(x, y)) return g;
    }
    return nullptr;
}

void TWinControl::PaintWindow(QPainter& painter, const QRect& area) {
    painter.fillRect(area, ColorToQColor(Color()));
}

void TWinControl::PaintControls(QPainter& painter, const QRect& area) {
    PaintWindow(painter, area);
    for (TGraphicControl* g : graphic_) {
        if (!g->Visible()) continue;
        const QRect r = g->BoundsRect().ToQRect();
        if (!r.intersects(area)) continue;
        painter.save();
        painter.setClipRect(r & area);
        painter.translate(r.topLeft());
        g->PaintOn(painter);
        painter.restore();
    }
}

void TWinControl::Invalidate() {
    if (widget_) widget_->update();
}

void TWinControl::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("TabOrder")) SetTabOrder(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("TabStop")) SetTabStop(ReadBool(reader, this, name, value));
    else TControl::ReadProperty(reader, name, value);
}

void TWinControl::ReadEvent(TReader& reader, const QString& event, const QString& handler) {
    if (event == QLatin1String("OnEnter")) OnEnter = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnExit")) OnExit = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnKeyDown")) OnKeyDown = reader.Method<TKeyEvent>(handler);
    else if (event == QLatin1String("OnKeyPress")) OnKeyPress = reader.Method<TKeyPressEvent>(handler);
    else TControl::ReadEvent(reader, event, handler);
}

bool TWinControl::DispatchKey(QKeyEvent* event) {
    // A failure in any step is shown, and the key counts as handled: nothing
    // else acts on it.
    int key = event->key();
    const TShiftState shift = ShiftStateOf(event->modifiers());
    if (!Succeeded(this, [&]() { KeyDown(key, shift); })) return true;
    // KeyDown drops a key by setting it to 0; a key that came without a code
    // (text from an input method or a layout Qt has no code for) goes on.
    if (key == 0 && event->key() != 0) return true;
    if (isDialogKey(event->key()) && !WantsKey(*event)) {
        if (TCustomForm* form = GetParentForm(this)) {
            bool taken = false;
            if (!Succeeded(form, [&]() { taken = form->DialogKey(this, event->key(), shift); })) return true;
            if (taken) return true;
        }
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        QChar ch = text.at(0);
        if (!Succeeded(this, [&]() { KeyPress(ch); })) return true;
        if (ch.isNull()) return true;
    }
    return false;
}

void TWinControl::DispatchEnter() {
    if (TCustomForm* form = GetParentForm(this)) form->ControlEntered(this);
}

void TWinControl::DispatchExit() { SafeCall(this, [&]() { DoExit(); }); }

void TWinControl::KeyDown(int& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(QChar& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::BoundsChanged() {
    if (widget_) widget_->setGeometry(Left(), Top(), Width(), Height());
}

void TWinControl::FontChanged() {
    if (widget_) {
        widget_->setFont(Font().ToQFont());
        ApplyPalette(widget_);
    }
}

void TWinControl::ColorChanged() {
    if (widget_) {
        ApplyPalette(widget_);
        widget_->update();
    }
}

void TWinControl::CursorChanged() {
    if (!widget_) return;
    if (Cursor() == crDefault) widget_->unsetCursor();
    else widget_->setCursor(CursorToShape(Cursor()));
}

void TWinControl::BiDiModeChanged() {
    if (widget_) widget_->update();
}

void TWinControl::VisibleChanged() {
    if (widget_ && !dynamic_cast<TCustomForm*>(this)) widget_->setVisible(Visible());
}

void TWinControl::EnabledChanged() {
    if (!widget_) return;
    widget_->setEnabled(Enabled());
    // A click on a disabled control goes to the shown and enabled control
    // beneath it (Qt would drop it).
    if (!dynamic_cast<TCustomForm*>(this)) widget_->setAttribute(Qt::WA_TransparentForMouseEvents, !Enabled());
}

void TWinControl::ApplyPalette(QWidget* w) {
    QPalette pal = w->palette();
    const QColor back = ColorToQColor(Color());
    const QColor text = ColorToQColor(Font().Color());
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Window, back);
        pal.setColor(g, QPalette::Base, back);
        pal.setColor(g, QPalette::WindowText, text);
        pal.setColor(g, QPalette::Text, text);
        pal.setColor(g, QPalette::ButtonText, text);
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, back);
    pal.setColor(QPalette::Disabled, QPalette::Base, back);
    w->setPalette(pal);
}

// ---- TCustomControl -----------------------------------------------------------------------
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

void TCustomControl::Paint(TCanvas& Canvas) {
    Canvas.Brush.Color = Color();
    Canvas.FillRect(ClientRect());
}

void TCustomControl::PaintWindow(QPainter& painter, const QRect&) {
    TCanvas canvas(&painter);
    canvas.Font = Font();
    canvas.Brush.Color = Color();
    canvas.RightToLeftReading = UseRightToLeftReading();
    canvas_ = &canvas;
    SafeCall(this, [&]() { Paint(canvas); });
    canvas_ = nullptr;
}
