#include "dbctrls/DBGrids.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>

#include "forms/Dialogs.h"
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int kIndicatorWidth = 11;
enum IndicatorMark { kNoMark, kArrow, kEditMark, kInsertMark };

// Restores the data set's active record when painting ends, also on failure.
struct ActiveRecordGuard {
    TDataSet* ds;
    ~ActiveRecordGuard() {
        if (ds) ds->SetActiveRecordIndex(-1);
    }
};

// Turns the wheel into row moves.
class WheelFilter : public QObject {
public:
    explicit WheelFilter(TDBGrid* grid) : grid_(grid) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta) SafeCall(grid_, [&] { grid_->WheelScroll(delta > 0 ? -1 : 1); });
        return true;
    }

private:
    TDBGrid* grid_;
};
}  // namespace

// ---- TColumn ------------------------------------------------------------------------
int TColumn::Width() const { return width_ >= 0 ? width_ : grid_->DefaultColumnWidth(); }

void TColumn::SetWidth(int width) {
    width_ = std::max(0, width);
    grid_->DataChanged();
}

TField* TColumn::Field() const {
    TDataSet* ds = grid_->DataSet();
    return ds && ds->Active() ? ds->FindField(FieldName) : nullptr;
}

// ---- The grid's data link ----------------------------------------------------------------
class TDBGrid::TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TDBGrid* grid) : grid_(grid) {}

    // Set while the editor's first change starts the data set's editing,
    // which must not close the editor being typed into.
    bool startingEdit = false;
    bool writingField = false;

protected:
    void ActiveChanged() override {
        grid_->HideEditor();
        grid_->DataChanged();
    }
    void DataSetChanged() override {
        if (!startingEdit) grid_->HideEditor();
        grid_->DataChanged();
    }
    void DataSetScrolled(int) override {
        grid_->HideEditor();
        grid_->DataChanged();
    }
    void RecordChanged(TField* field) override {
        // A change dropped or made elsewhere shows in the open editor.
        if (grid_->editorOpen_ && !writingField && (!field || field == grid_->EditedField())) {
            grid_->editor_->setText(grid_->EditedField() ? grid_->EditedField()->AsString() : QString());
            grid_->editorModified_ = false;
        }
        grid_->Invalidate();
    }
    void EditingChanged() override { grid_->Invalidate(); }
    void LayoutChanged() override { grid_->DataChanged(); }
    // The editor's pending text reaches the field before the record is stored.
    void UpdateData() override { grid_->WriteEditorText(); }

private:
    TDBGrid* grid_;
};

// ---- TDBGrid --------------------------------------------------------------------------------
TDBGrid::TDBGrid(TComponent* AOwner) : TCustomControl(AOwner), link_(std::make_unique<TGridDataLink>(this)) {
    SetTabStop(true);
    SetColor(clWindow);
    SetParentColor(false);
    titleFont_.OnChange = [this] {
        ForgetHeights();
        DataChanged();
    };
}

TDBGrid::~TDBGrid() { link_->SetDataSource(nullptr); }

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }
void TDBGrid::SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
TDataSet* TDBGrid::DataSet() const { return link_->DataSet(); }

TColumn* TDBGrid::AddColumn() {
    columns_.push_back(std::make_unique<TColumn>(this));
    return columns_.back().get();
}

void TDBGrid::SetOptions(TDBGridOptions options) {
    options_ = options;
    ForgetHeights();
    DataChanged();
}

void TDBGrid::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    DataChanged();
}

// Row heights follow the fonts' full height, so that a row holds the whole
// of its text; they are measured once and kept until a font or the options
// change, since every cell's place is computed from them.
int TDBGrid::RowHeight() const {
    if (rowHeight_ < 0)
        rowHeight_ = FullTextMetricsOf(Font().ToQFont()).Height() + 4 + ((options_ & dgRowLines) ? 1 : 0);
    return rowHeight_;
}

int TDBGrid::TitleHeight() const {
    if (titleHeight_ < 0)
        titleHeight_ = (options_ & dgTitles) ? FullTextMetricsOf(titleFont_.ToQFont()).Height() + 4 +
                                                   ((options_ & dgRowLines) ? 1 : 0)
                                             : 0;
    return titleHeight_;
}

void TDBGrid::ForgetHeights() { rowHeight_ = titleHeight_ = -1; }

TDBGrid::Layout TDBGrid::InnerLayout() const {
    Layout l{};
    l.border = borderStyle_ == bsSingle ? 2 : 0;
    l.barExtent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    l.indicator = (options_ & dgIndicator) ? kIndicatorWidth + ((options_ & dgColLines) ? 1 : 0) : 0;
    l.vbar = DataSet() && DataSet()->Active();
    l.left = l.border;
    l.top = l.border;
    l.right = std::max(l.left, Width() - l.border - (l.vbar ? l.barExtent : 0));
    return l;
}

TDBGrid::Layout TDBGrid::ComputeLayout() const {
    Layout l = InnerLayout();
    l.titleHeight = TitleHeight();
    l.rowHeight = RowHeight();
    l.hbar = l.indicator + ColumnsWidth() > l.right - l.left;
    l.bottom = std::max(l.top, Height() - l.border - (l.hbar ? l.barExtent : 0));
    return l;
}

// Until it is set, the column fills the list beside the indicator column.
int TDBGrid::DefaultColumnWidth() const {
    const Layout l = InnerLayout();
    return std::max(16, l.right - l.left - l.indicator - ((options_ & dgColLines) ? 1 : 0));
}

int TDBGrid::ColumnsWidth() const {
    int w = 0;
    for (const auto& c : columns_)
        if (c->Visible) w += c->Width() + ((options_ & dgColLines) ? 1 : 0);
    return w;
}

int TDBGrid::VisibleRowCount() const {
    const Layout l = ComputeLayout();
    return std::max(1, (l.bottom - l.top - l.titleHeight) / std::max(1, l.rowHeight));
}

TRect TDBGrid::Mirror(const TRect& r) const {
    if (!UseRightToLeftAlignment()) return r;
    return {Width() - r.Right, r.Top, Width() - r.Left, r.Bottom};
}

TRect TDBGrid::CellRect(int column, int row) const {
    const Layout l = ComputeLayout();
    const int line = (options_ & dgColLines) ? 1 : 0;
    const int rowLine = (options_ & dgRowLines) ? 1 : 0;
    TRect r;
    if (column < 0) {
        r.Left = l.left;
        r.Right = l.left + l.indicator - line;
    } else {
        int x = l.left + l.indicator - hscroll_;
        for (int i = 0; i < column && i < ColumnCount(); ++i)
            if (columns_[size_t(i)]->Visible) x += columns_[size_t(i)]->Width() + line;
        r.Left = x;
        r.Right = x + (column < ColumnCount() ? columns_[size_t(column)]->Width() : 0);
    }
    if (row < 0) {
        r.Top = l.top;
        r.Bottom = l.top + l.titleHeight - rowLine;
    } else {
        r.Top = l.top + l.titleHeight + row * l.rowHeight;
        r.Bottom = r.Top + l.rowHeight - rowLine;
    }
    return Mirror(r);
}

void TDBGrid::DefaultDrawColumnCell(const TRect& Rect, int, TColumn* Column, TGridDrawState) {
    TCanvas* canvas = Canvas();
    if (!canvas) return;
    const QString text = Column && Column->Field() ? Column->Field()->DisplayText() : QString();
    const bool rtl = UseRightToLeftAlignment();
    canvas->RightToLeftReading = UseRightToLeftReading();
    const int x = rtl ? Rect.Right - 2 - canvas->TextWidth(text) : Rect.Left + 2;
    canvas->TextRect(Rect, x, Rect.Top + 2, text);
}

void TDBGrid::PaintFixed(TCanvas& Canvas, const TRect& r) {
    Canvas.Brush.Color = clBtnFace;
    Canvas.FillRect(r);
    Canvas.Pen.Color = clBtnHighlight;
    Canvas.MoveTo(r.Left, r.Bottom - 1);
    Canvas.LineTo(r.Left, r.Top);
    Canvas.LineTo(r.Right - 1, r.Top);
    Canvas.Pen.Color = clBtnShadow;
    Canvas.MoveTo(r.Right - 1, r.Top);
    Canvas.LineTo(r.Right - 1, r.Bottom - 1);
    Canvas.LineTo(r.Left - 1, r.Bottom - 1);
}

void TDBGrid::PaintIndicator(TCanvas& Canvas, const TRect& r, int mark) {
    PaintFixed(Canvas, r);
    QPainter* p = Canvas.Painter();
    if (!p || mark == kNoMark) return;
    const int cx = (r.Left + r.Right) / 2;
    const int cy = (r.Top + r.Bottom) / 2;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(Qt::NoPen);
    p->setBrush(Qt::black);
    const int dir = UseRightToLeftAlignment() ? -1 : 1;
    switch (mark) {
    case kArrow: {
        const QPoint pts[3] = {QPoint(cx - 2 * dir, cy - 4), QPoint(cx + 2 * dir, cy), QPoint(cx - 2 * dir, cy + 4)};
        p->drawPolygon(pts, 3);
        break;
    }
    case kEditMark:  // an I-beam
        p->setPen(QPen(Qt::black, 1));
        p->drawLine(cx, cy - 4, cx, cy + 4);
        p->drawLine(cx - 2, cy - 5, cx + 2, cy - 5);
        p->drawLine(cx - 2, cy + 5, cx + 2, cy + 5);
        break;
    case kInsertMark:  // an asterisk
        p->setPen(QPen(Qt::black, 1));
        p->drawLine(cx, cy - 3, cx, cy + 3);
        p->drawLine(cx - 3, cy - 2, cx + 3, cy + 2);
        p->drawLine(cx - 3, cy + 2, cx + 3, cy - 2);
        break;
    }
    p->restore();
}

void TDBGrid::Paint(TCanvas& Canvas) {
    const Layout l = ComputeLayout();
    TDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    const bool rtl = UseRightToLeftAlignment();
    Canvas.RightToLeftReading = UseRightToLeftReading();

    // Below the rows and beside the columns: the list's colour.
    Canvas.Brush.Color = Color();
    Canvas.FillRect(Rect(0, 0, Width(), Height()));
    if (l.border) {
        Canvas.Pen.Color = clBtnShadow;
        Canvas.MoveTo(0, Height() - 1);
        Canvas.LineTo(0, 0);
        Canvas.LineTo(Width(), 0);
        Canvas.Pen.Color = clBtnHighlight;
        Canvas.MoveTo(Width() - 1, 0);
        Canvas.LineTo(Width() - 1, Height() - 1);
        Canvas.LineTo(-1, Height() - 1);
        Canvas.Pen.Color = cl3DDkShadow;
        Canvas.MoveTo(1, Height() - 2);
        Canvas.LineTo(1, 1);
        Canvas.LineTo(Width() - 1, 1);
    }
    QPainter* painter = Canvas.Painter();
    if (painter) {
        painter->save();
        painter->setClipRect(Mirror(Rect(l.left, l.top, l.right, l.bottom)).ToQRect());
    }

    const int line = (options_ & dgColLines) ? 1 : 0;
    const int rowLine = (options_ & dgRowLines) ? 1 : 0;
    const int rows = !active ? 1 : std::max(1, std::min(VisibleRowCount(), ds->VisibleCount() - top_));
    const int cur = active ? ds->CurrentIndex() : -1;
    const bool focused = HasFocusInside();
    int linesRight = l.left + l.indicator - hscroll_ + ColumnsWidth();
    if (!line) linesRight = std::min(linesRight, l.right);

    auto gridLines = [&](int rowTop, int rowBottom) {
        Canvas.Pen.Color = clSilver;
        if (rowLine) {
            const TRect h = Mirror(Rect(l.left, rowBottom, linesRight, rowBottom + 1));
            Canvas.MoveTo(h.Left, h.Top);
            Canvas.LineTo(h.Right, h.Top);
        }
        if (line) {
            int x = l.left + l.indicator - 1;
            std::vector<int> xs;
            if (l.indicator) xs.push_back(x);
            x = l.left + l.indicator - hscroll_;
            for (const auto& c : columns_)
                if (c->Visible) {
                    x += c->Width();
                    xs.push_back(x);
                    x += 1;
                }
            for (int vx : xs) {
                const TRect v = Mirror(Rect(vx, rowTop, vx + 1, rowBottom + rowLine));
                Canvas.MoveTo(v.Left, v.Top);
                Canvas.LineTo(v.Left, v.Bottom);
            }
        }
    };

    // The title row.
    if (l.titleHeight) {
        if (l.indicator) PaintFixed(Canvas, CellRect(-1, -1));
        for (int c = 0; c < ColumnCount(); ++c) {
            if (!columns_[size_t(c)]->Visible) continue;
            const TRect r = CellRect(c, -1);
            PaintFixed(Canvas, r);
            Canvas.Font = titleFont_;
            Canvas.Brush.Color = clBtnFace;
            const QString caption = columns_[size_t(c)]->Title.Caption;
            const int x = rtl ? r.Right - 2 - Canvas.TextWidth(caption) : r.Left + 2;
            Canvas.TextRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, x, r.Top + 2, caption);
        }
        gridLines(l.top, l.top + l.titleHeight - rowLine);
    }

    // The data rows: each record is the active record while its row is painted.
    ActiveRecordGuard guard{active ? ds : nullptr};
    for (int i = 0; i < rows; ++i) {
        const int rec = top_ + i;
        const bool current = active && rec == cur;
        int mark = kNoMark;
        if (current) mark = ds->State() == dsEdit ? kEditMark : ds->State() == dsInsert ? kInsertMark : kArrow;
        if (active && ds->VisibleCount() == 0) mark = kNoMark;
        if (l.indicator) PaintIndicator(Canvas, CellRect(-1, i), mark);
        const bool emptyCurrent = active && ds->VisibleCount() == 0;
        for (int c = 0; c < ColumnCount(); ++c) {
            TColumn* column = columns_[size_t(c)].get();
            if (!column->Visible) continue;
            const TRect r = CellRect(c, i);
            Canvas.Font = Font();
            Canvas.Brush.Color = Color();
            if (!active) {
                Canvas.FillRect(r);
                continue;
            }
            if (!emptyCurrent) ds->SetActiveRecordIndex(rec);
            TGridDrawState state = 0;
            if (current || emptyCurrent) state |= gdSelected;
            if ((current || emptyCurrent) && focused) {
                state |= gdFocused;
                Canvas.Brush.Color = clHighlight;
                Canvas.Font.SetColor(clHighlightText);
            }
            if (defaultDrawing_) DefaultDrawColumnCell(r, c, column, state);
            if (OnDrawColumnCell) {
                try {
                    OnDrawColumnCell(this, r, c, column, state);
                } catch (...) {
                    HandleCurrentException(this);
                }
            }
            if ((state & gdFocused) && painter) Canvas.DrawFocusRect(r);
        }
        const int rowTop = l.top + l.titleHeight + i * l.rowHeight;
        gridLines(rowTop, rowTop + l.rowHeight - rowLine);
    }
    if (painter) painter->restore();
}

void TDBGrid::DataChanged() {
    EnsureCurrentVisible();
    UpdateScrollBars();
    if (editorOpen_) PlaceEditor();
    Invalidate();
}

void TDBGrid::EnsureCurrentVisible() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) {
        top_ = 0;
        return;
    }
    const int n = ds->VisibleCount();
    const int vis = VisibleRowCount();
    const int cur = std::max(0, ds->CurrentIndex());
    if (cur < top_) top_ = cur;
    if (cur >= top_ + vis) top_ = cur - vis + 1;
    top_ = std::clamp(top_, 0, std::max(0, n - vis));
}

void TDBGrid::UpdateScrollBars() {
    if (!vbar_ || !hbar_) return;
    updatingBars_ = true;
    const Layout l = ComputeLayout();
    TDataSet* ds = DataSet();
    const bool rtl = UseRightToLeftAlignment();
    if (l.vbar) {
        const int n = ds->VisibleCount();
        const int vis = VisibleRowCount();
        vbar_->setRange(0, std::max(0, n - 1));
        vbar_->setPageStep(std::max(1, vis));
        vbar_->setValue(std::max(0, ds->CurrentIndex()));
        vbar_->setEnabled(n > vis);
        const int x = rtl ? l.border : Width() - l.border - l.barExtent;
        vbar_->setGeometry(x, l.border, l.barExtent, std::max(0, l.bottom - l.top));
        vbar_->show();
    } else {
        vbar_->hide();
    }
    if (l.hbar) {
        const int content = l.indicator + ColumnsWidth();
        const int view = l.right - l.left;
        hscroll_ = std::clamp(hscroll_, 0, std::max(0, content - view));
        hbar_->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        hbar_->setRange(0, std::max(0, content - view));
        hbar_->setPageStep(std::max(1, view));
        hbar_->setValue(hscroll_);
        const TRect r = Mirror(Rect(l.left, l.bottom, l.right, l.bottom + l.barExtent));
        hbar_->setGeometry(r.ToQRect());
        hbar_->show();
    } else {
        hscroll_ = 0;
        hbar_->hide();
    }
    updatingBars_ = false;
}

void TDBGrid::ScrollBarAction(int action) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || updatingBars_) return;
    const int vis = VisibleRowCount();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: ds->Next(); break;
    case QAbstractSlider::SliderSingleStepSub: ds->Prior(); break;
    case QAbstractSlider::SliderPageStepAdd: ds->MoveBy(vis); break;
    case QAbstractSlider::SliderPageStepSub: ds->MoveBy(-vis); break;
    case QAbstractSlider::SliderToMinimum: ds->First(); break;
    case QAbstractSlider::SliderToMaximum: ds->Last(); break;
    case QAbstractSlider::SliderMove: MoveToRow(vbar_->sliderPosition()); break;
    default: break;
    }
    UpdateScrollBars();
}

void TDBGrid::HorizontalScrolled(int value) {
    if (updatingBars_) return;
    hscroll_ = value;
    Invalidate();
}

void TDBGrid::WheelScroll(int rows) {
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) ds->MoveBy(rows);
}

QWidget* TDBGrid::CreateWidget(QWidget* parent) {
    QWidget* w = TCustomControl::CreateWidget(parent);
    vbar_ = new QScrollBar(Qt::Vertical, w);
    hbar_ = new QScrollBar(Qt::Horizontal, w);
    for (QScrollBar* bar : {vbar_, hbar_}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
    }
    QObject::connect(vbar_, &QAbstractSlider::actionTriggered, w,
                     [this](int action) { SafeCall(this, [&] { ScrollBarAction(action); }); });
    QObject::connect(hbar_, &QAbstractSlider::valueChanged, w, [this](int v) { HorizontalScrolled(v); });
    auto* wheel = new WheelFilter(this);
    wheel->setParent(w);  // goes with the widget
    w->installEventFilter(wheel);
    // Moves without a button held show the sizing cursor over the column's edge.
    w->setMouseTracking(true);
    UpdateScrollBars();
    return w;
}

int TDBGrid::DataRowAt(int y) const {
    const Layout l = ComputeLayout();
    if (y < l.top + l.titleHeight || y >= l.bottom) return -1;
    const int row = (y - l.top - l.titleHeight) / std::max(1, l.rowHeight);
    return row < VisibleRowCount() ? row : -1;
}

bool TDBGrid::OverColumnEdge(int x, int y) const {
    if (!(options_ & dgColumnResize) || ColumnCount() == 0) return false;
    const Layout l = ComputeLayout();
    if (y < l.top || y >= l.top + l.titleHeight) return false;
    const int lx = UseRightToLeftAlignment() ? Width() - 1 - x : x;
    const int edge = l.left + l.indicator - hscroll_ + columns_[0]->Width();
    return std::abs(lx - edge) <= 2;
}

void TDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    // The open editor keeps the focus that it has.
    if (CanFocus() && !HasFocusInside()) SetFocus();
    if (OverColumnEdge(x, y)) {
        sizing_ = true;
        sizingStartX_ = x;
        sizingStartWidth_ = columns_[0]->Width();
        return;
    }
    TDataSet* ds = DataSet();
    const int row = DataRowAt(y);
    if (!ds || !ds->Active() || row < 0) return;
    MoveToRow(top_ + row);
}

void TDBGrid::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (sizing_) {
        const int delta = UseRightToLeftAlignment() ? sizingStartX_ - x : x - sizingStartX_;
        columns_[0]->SetWidth(std::max(1, sizingStartWidth_ + delta));
        return;
    }
    if (HandleAllocated()) {
        if (OverColumnEdge(x, y)) Handle()->setCursor(Qt::SizeHorCursor);
        else Handle()->setCursor(CursorToShape(Cursor()));
    }
}

void TDBGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    sizing_ = false;
}

bool TDBGrid::WantsKey(const QKeyEvent& event) const {
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return (options_ & dgTabs) && !(event.modifiers() & Qt::AltModifier);
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    default: return TCustomControl::WantsKey(event);
    }
}

bool TDBGrid::HasFocusInside() const {
    return Focused() || (editor_ && editorOpen_ && editor_->hasFocus());
}

TField* TDBGrid::EditedField() const { return ColumnCount() ? Columns(0)->Field() : nullptr; }

bool TDBGrid::CanEditData() const {
    TDataSet* ds = DataSet();
    return (options_ & dgEditing) && !readOnly_ && ds && ds->Active() && ds->CanModify() && EditedField();
}

bool TDBGrid::ShowEditor() {
    if (editorOpen_) return true;
    if (!CanEditData() || !HandleAllocated()) return false;
    // A value longer than a cell can draw is no one-line editor's to hold:
    // the list leaves it as it is.
    if (EditedField()->LongerThan(TField::kDisplayLength)) return false;
    if (!editor_) {
        editor_ = new QLineEdit(Handle());
        editor_->setFrame(false);
        InstallKeyHandling(editor_);
        QObject::connect(editor_, &QLineEdit::textEdited, editor_, [this] { SafeCall(this, [&] { EditorEdited(); }); });
    }
    editor_->setText(EditedField()->AsString());
    editor_->selectAll();
    editorOpen_ = true;
    editorModified_ = false;
    PlaceEditor();
    editor_->show();
    editor_->setFocus();
    return true;
}

void TDBGrid::HideEditor() {
    if (!editor_ || !editorOpen_) return;
    // The list takes the focus that the editor had, also while a box has
    // taken the activation: the editor is then still its window's focus.
    const bool hadFocus = editor_->window()->focusWidget() == editor_;
    editorOpen_ = false;
    editorModified_ = false;
    editor_->hide();
    if (hadFocus && HandleAllocated()) Handle()->setFocus();
}

void TDBGrid::PlaceEditor() {
    TDataSet* ds = DataSet();
    if (!editor_ || !ds) return;
    const int row = std::max(0, ds->CurrentIndex()) - top_;
    editor_->setGeometry(CellRect(0, row).ToQRect());
    editor_->setFont(Font().ToQFont());
    editor_->setLayoutDirection(UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
    editor_->setAlignment(UseRightToLeftAlignment() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

void TDBGrid::EditorEdited() {
    editorModified_ = true;
    // The first change typed starts the editing of the entry.
    if (!link_->Editing()) {
        link_->startingEdit = true;
        try {
            link_->Edit();
        } catch (...) {
            link_->startingEdit = false;
            throw;
        }
        link_->startingEdit = false;
        PlaceEditor();
    }
    Invalidate();
}

void TDBGrid::WriteEditorText() {
    if (!editorOpen_ || !editorModified_ || !EditedField()) return;
    if (!link_->Editing()) link_->Edit();
    link_->writingField = true;
    try {
        EditedField()->SetAsString(editor_->text());
    } catch (...) {
        link_->writingField = false;
        throw;
    }
    link_->writingField = false;
    editorModified_ = false;
}

void TDBGrid::MoveDown() {
    TDataSet* ds = DataSet();
    const bool newUnchanged = ds->State() == dsInsert && !ds->Modified() && !editorModified_;
    if (newUnchanged) {
        // A new entry left untouched: Down keeps a trailing one, drops another.
        if (!trailing_) ds->Cancel();
        return;
    }
    if (ds->IsEmpty() || ds->CurrentIndex() >= ds->VisibleCount() - 1) {
        ds->CheckBrowseMode();
        if (CanEditData()) {
            ds->Append();
            trailing_ = true;
        }
        return;
    }
    ds->Next();
}

void TDBGrid::MoveUp() {
    TDataSet* ds = DataSet();
    const bool newUnchanged = ds->State() == dsInsert && !ds->Modified() && !editorModified_;
    if (newUnchanged) {
        // Up always drops an untouched new entry; one inserted among the
        // others leaves the entry above its place current.
        const bool wasTrailing = trailing_;
        ds->Cancel();
        if (!wasTrailing && ds->CurrentIndex() > 0) ds->Prior();
        return;
    }
    ds->Prior();
}

void TDBGrid::ConfirmAndDelete() {
    TDataSet* ds = DataSet();
    if (ds->IsEmpty() || !CanEditData()) return;
    if ((options_ & dgConfirmDelete) &&
        MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, {mbOK, mbCancel}, 0) != mrOk)
        return;
    ds->Delete();
}

void TDBGrid::KeyPress(QChar& Key) {
    TCustomControl::KeyPress(Key);
    TDataSet* ds = DataSet();
    if (editorOpen_ || Key.isNull() || !ds || !ds->Active()) return;
    // A character opens the editor on the current entry's title and goes into it.
    if (Key.unicode() >= 0x20 && Key.unicode() != 0x7F && ShowEditor()) {
        editor_->insert(QString(Key));
        EditorEdited();
    }
    Key = QChar();
}

// ---- The list's keys ----------------------------------------------------------------------
// One rule a key. A rule marked for the editor acts also while the cell
// editor is open; the other keys then belong to the editor. A rule returns
// false to leave the key alone.
const TDBGrid::TKeyRule TDBGrid::kKeyRules[] = {
    // key              with the editor open   rule
    {Qt::Key_F2,        false,                 &TDBGrid::OpenEditorKey},
    {Qt::Key_Return,    true,                  &TDBGrid::EnterKey},
    {Qt::Key_Enter,     true,                  &TDBGrid::EnterKey},
    {Qt::Key_Backspace, false,                 &TDBGrid::BackspaceKey},
    {Qt::Key_Escape,    true,                  &TDBGrid::EscKey},
    {Qt::Key_Insert,    true,                  &TDBGrid::InsertKey},
    {Qt::Key_Delete,    true,                  &TDBGrid::DeleteKey},
    {Qt::Key_Down,      true,                  &TDBGrid::DownKey},
    {Qt::Key_Up,        true,                  &TDBGrid::UpKey},
    {Qt::Key_Tab,       true,                  &TDBGrid::TabKey},
    {Qt::Key_Backtab,   true,                  &TDBGrid::BacktabKey},
    {Qt::Key_PageDown,  true,                  &TDBGrid::PageDownKey},
    {Qt::Key_PageUp,    true,                  &TDBGrid::PageUpKey},
    {Qt::Key_Home,      true,                  &TDBGrid::HomeKey},
    {Qt::Key_End,       true,                  &TDBGrid::EndKey},
};

void TDBGrid::KeyDown(int& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    TDataSet* ds = DataSet();
    if (!Key || !ds || !ds->Active()) return;
    for (const TKeyRule& rule : kKeyRules)
        if (rule.key == Key) {
            if ((rule.withEditor || !editorOpen_) && (this->*rule.act)(Shift)) Key = 0;
            return;
        }
}

// F2, or Enter with the editor closed: opens the editor.
bool TDBGrid::OpenEditorKey(TShiftState) {
    ShowEditor();
    return true;
}

// Enter in the open editor: its text goes into the field and it closes; the
// entry stays in editing until it is stored.
bool TDBGrid::EnterKey(TShiftState Shift) {
    if (!editorOpen_) return OpenEditorKey(Shift);
    WriteEditorText();
    HideEditor();
    return true;
}

// Backspace with the editor closed opens it and goes into it.
bool TDBGrid::BackspaceKey(TShiftState) {
    if (ShowEditor()) {
        editor_->backspace();
        EditorEdited();
    }
    return true;
}

// Esc takes back the editor's text not yet written; with none, it drops every
// unstored change of the entry. The editor closes in both cases.
bool TDBGrid::EscKey(TShiftState) {
    TDataSet* ds = DataSet();
    if (editorOpen_ && EditedField() && editor_->text() != EditedField()->AsString())
        editor_->setText(EditedField()->AsString());
    else
        ds->Cancel();
    HideEditor();
    return true;
}

// Insert: a new empty entry at the current row. Shift+Insert and Ctrl+Insert
// are the editor's paste and copy.
bool TDBGrid::InsertKey(TShiftState Shift) {
    if (Shift & (ssShift | ssCtrl | ssAlt)) return false;
    TDataSet* ds = DataSet();
    if (CanEditData()) {
        const bool empty = ds->IsEmpty();
        ds->Insert();
        trailing_ = empty;
    }
    return true;
}

// Ctrl+Delete: deletes the current entry after the question. Delete alone
// deletes in the editor's text, and does nothing on the list.
bool TDBGrid::DeleteKey(TShiftState Shift) {
    if (Shift & ssCtrl) {
        ConfirmAndDelete();
        return true;
    }
    return !editorOpen_;
}

// Down, and Ctrl+Down to the last visible row.
bool TDBGrid::DownKey(TShiftState Shift) {
    if (Shift & ssCtrl) MoveToRow(LastVisibleRow());
    else MoveDown();
    return true;
}

// Up, and Ctrl+Up to the first visible row.
bool TDBGrid::UpKey(TShiftState Shift) {
    if (Shift & ssCtrl) MoveToRow(top_);
    else MoveUp();
    return true;
}

// Tab and Shift+Tab act as Down and Up: the list has one column. With Alt
// held they are not the list's.
bool TDBGrid::TabKey(TShiftState Shift) {
    if (Shift & ssAlt) return false;
    MoveDown();
    return true;
}

bool TDBGrid::BacktabKey(TShiftState Shift) {
    if (Shift & ssAlt) return false;
    MoveUp();
    return true;
}

// PgDn and PgUp move by the visible rows; with Ctrl, to the last or first visible row.
bool TDBGrid::PageDownKey(TShiftState Shift) {
    if (Shift & ssCtrl) MoveToRow(LastVisibleRow());
    else DataSet()->MoveBy(VisibleRowCount());
    return true;
}

bool TDBGrid::PageUpKey(TShiftState Shift) {
    if (Shift & ssCtrl) MoveToRow(top_);
    else DataSet()->MoveBy(-VisibleRowCount());
    return true;
}

// Home and End, with or without Ctrl: the first or the last entry. Inside
// the open editor they move its caret to the start or the end of its text,
// Shift extending the selection, as in the class library's lists without
// dgAlwaysShowEditor.
bool TDBGrid::HomeKey(TShiftState Shift) {
    if (editorOpen_) editor_->home(Shift & ssShift);
    else DataSet()->First();
    return true;
}

bool TDBGrid::EndKey(TShiftState Shift) {
    if (editorOpen_) editor_->end(Shift & ssShift);
    else DataSet()->Last();
    return true;
}

int TDBGrid::LastVisibleRow() const {
    return std::min(top_ + VisibleRowCount(), DataSet()->VisibleCount()) - 1;
}

// Makes the entry shown in `row` (counted among all rows) current. Reaching
// the current row is no move: nothing is settled. Otherwise the pending change
// is settled first; when that drops an untouched new row above the target,
// the target has moved up by one.
void TDBGrid::MoveToRow(int row) {
    TDataSet* ds = DataSet();
    const int current = ds->CurrentIndex();
    if (row < 0 || row == current || row >= ds->VisibleCount()) return;
    const int before = ds->VisibleCount();
    ds->CheckBrowseMode();
    if (ds->VisibleCount() < before && row > current) --row;
    ds->MoveBy(row - std::max(0, ds->CurrentIndex()));
}

void TDBGrid::BoundsChanged() {
    TCustomControl::BoundsChanged();
    DataChanged();
}

void TDBGrid::FontChanged() {
    TCustomControl::FontChanged();
    ForgetHeights();
    DataChanged();
}

void TDBGrid::BiDiModeChanged() {
    TCustomControl::BiDiModeChanged();
    DataChanged();
}

void TDBGrid::DoEnter() {
    TCustomControl::DoEnter();
    Invalidate();
}

void TDBGrid::DoExit() {
    TDataSet* ds = DataSet();
    try {
        if (editorOpen_) {
            WriteEditorText();
            HideEditor();
        }
        // Leaving the list drops a new entry that was never changed.
        if ((options_ & dgCancelOnExit) && ds && ds->State() == dsInsert && !ds->Modified()) ds->Cancel();
    } catch (...) {
        // The refusal is shown and the list keeps the focus.
        HandleCurrentException(this);
        SetFocus();
        return;
    }
    TCustomControl::DoExit();
    Invalidate();
}

void TDBGrid::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("DataSource")) {
        reader.ReadReference(this, value, [this](TComponent* c) { SetDataSource(dynamic_cast<TDataSource*>(c)); });
    } else if (name == QLatin1String("Columns")) {
        if (!value.isArray()) reader.InvalidValue(this, name);
        columns_.clear();
        for (const QJsonValue& v : value.toArray()) {
            const QJsonObject o = v.toObject();
            TColumn* c = AddColumn();
            c->FieldName = o.value(QStringLiteral("FieldName")).toString();
            c->Title.Caption = o.value(QStringLiteral("Title.Caption")).toString();
            c->Expanded = o.value(QStringLiteral("Expanded")).toBool(false);
            c->Visible = o.value(QStringLiteral("Visible")).toBool(true);
            if (o.contains(QStringLiteral("Width"))) c->SetWidth(o.value(QStringLiteral("Width")).toInt());
        }
    } else if (name == QLatin1String("TitleFont")) {
        titleFont_.ReadLayout(reader, this, name, value);
    } else if (name == QLatin1String("BorderStyle")) {
        SetBorderStyle(ReadBorderStyle(reader, this, name, value));
    } else if (name == QLatin1String("DefaultDrawing")) {
        SetDefaultDrawing(ReadBool(reader, this, name, value));
    } else if (name == QLatin1String("ReadOnly")) {
        SetReadOnly(ReadBool(reader, this, name, value));
    } else {
        TCustomControl::ReadProperty(reader, name, value);
    }
}

void TDBGrid::ReadEvent(TReader& reader, const QString& event, const QString& handler) {
    if (event == QLatin1String("OnDrawColumnCell")) OnDrawColumnCell = reader.Method<TDrawColumnCellEvent>(handler);
    else TCustomControl::ReadEvent(reader, event, handler);
}
