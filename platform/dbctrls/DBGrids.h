// The data-aware list: one row per record of its data set, a title row, an
// indicator column that marks the current record, and the data columns.
// Painting costs what the visible rows cost, whatever the number of records.
#pragma once

#include "db/DB.h"
#include "forms/StdCtrls.h"

#include <memory>
#include <vector>

class QLineEdit;
class QScrollBar;
class TDBGrid;

enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

enum TDBGridOption : unsigned {
    dgEditing = 1 << 0, dgAlwaysShowEditor = 1 << 1, dgTitles = 1 << 2, dgIndicator = 1 << 3,
    dgColumnResize = 1 << 4, dgColLines = 1 << 5, dgRowLines = 1 << 6, dgTabs = 1 << 7, dgRowSelect = 1 << 8,
    dgAlwaysShowSelection = 1 << 9, dgConfirmDelete = 1 << 10, dgCancelOnExit = 1 << 11, dgMultiSelect = 1 << 12
};
using TDBGridOptions = unsigned;
constexpr TDBGridOptions kDefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                               dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;

struct TColumnTitle {
    QString Caption;
};

// One column of the list, showing a field of the data set by name. A column
// whose field the data set lacks shows empty cells.
class TColumn {
public:
    explicit TColumn(TDBGrid* grid) : grid_(grid) {}
    TDBGrid* Grid() const { return grid_; }
    QString FieldName;
    TColumnTitle Title;
    bool Expanded = false;
    bool Visible = true;
    // The width in pixels; until set, the list chooses one that fills it.
    int Width() const;
    void SetWidth(int width);
    bool WidthSet() const { return width_ >= 0; }
    TField* Field() const;

private:
    TDBGrid* grid_;
    int width_ = -1;
};

using TDrawColumnCellEvent =
    std::function<void(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)>;

class TDBGrid : public TCustomControl {
    TIRMOVAN_CLASS(TDBGrid)
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    int ColumnCount() const { return int(columns_.size()); }
    TColumn* Columns(int index) const { return columns_.at(size_t(index)).get(); }
    TColumn* AddColumn();

    TFont& TitleFont() { return titleFont_; }
    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions options);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool value) { defaultDrawing_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    // Fills the cell with the canvas brush colour and writes the column's
    // display text in the canvas font, 2 pixels below the top and 2 pixels in
    // from the leading edge (the right one while laid out right to left),
    // clipped to the cell. Leaves the canvas colours as they are.
    void DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State);
    TDrawColumnCellEvent OnDrawColumnCell;

    // ---- Geometry, in the list's own coordinates (mirrored while laid out
    // right to left) -----------------------------------------------------
    int RowHeight() const;
    int TitleHeight() const;
    // The number of whole data rows that fit.
    int VisibleRowCount() const;
    // The record shown in the first data row.
    int TopRecord() const { return top_; }
    // The rectangle of a data cell (row counted from the first data row), or
    // of the title cell for row -1; the indicator column for column -1.
    TRect CellRect(int column, int row) const;
    // Shows a vertical scroll bar (while the data set is open), a horizontal
    // one (while the columns are wider than the list).
    QScrollBar* VerticalScrollBar() const { return vbar_; }
    QScrollBar* HorizontalScrollBar() const { return hbar_; }
    bool LaidOutRightToLeft() const { return UseRightToLeftAlignment(); }

    void Paint(TCanvas& Canvas) override;
    bool WantsKey(const QKeyEvent& event) const override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void ReadEvent(TReader& reader, const QString& event, const QString& handler) override;

    // Scrolls by whole rows as a wheel turn would.
    void WheelScroll(int rows);

    // The cell editor over the current cell: open while the user edits the
    // current entry's text in place.
    bool EditorMode() const { return editorOpen_; }
    QLineEdit* InplaceEditor() const { return editor_; }
    // Opens the editor on the current cell with its text selected; false
    // when the data set cannot be changed.
    bool ShowEditor();
    void HideEditor();

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void KeyDown(int& Key, TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    void BoundsChanged() override;
    void FontChanged() override;
    void BiDiModeChanged() override;
    void DoEnter() override;
    void DoExit() override;

private:
    class TGridDataLink;
    friend class TGridDataLink;
    struct Layout {
        int border, left, top, right, bottom;  // the area inside the border and the scroll bars
        int indicator;                          // width of the indicator column, line included
        int titleHeight, rowHeight;
        bool vbar, hbar;
        int barExtent;
    };
    friend class TColumn;
    int DefaultColumnWidth() const;
    // The area inside the border and the vertical scroll bar.
    Layout InnerLayout() const;
    Layout ComputeLayout() const;
    void ForgetHeights();
    TRect Mirror(const TRect& r) const;
    int ColumnsWidth() const;
    void DataChanged();
    void EnsureCurrentVisible();
    void UpdateScrollBars();
    void ScrollBarAction(int action);
    void HorizontalScrolled(int value);
    int DataRowAt(int y) const;
    bool OverColumnEdge(int x, int y) const;
    void PaintIndicator(TCanvas& Canvas, const TRect& r, int mark);
    void PaintFixed(TCanvas& Canvas, const TRect& r);
    bool HasFocusInside() const;
    bool CanEditData() const;
    TField* EditedField() const;
    void PlaceEditor();
    void EditorEdited();
    void WriteEditorText();
    // Down and Up with the list's rules for new entries.
    void MoveDown();
    void MoveUp();
    void MoveToRow(int row);
    int LastVisibleRow() const;
    void ConfirmAndDelete();

    // The keys of the list, one rule a key (see kKeyRules).
    struct TKeyRule {
        int key;
        bool withEditor;
        bool (TDBGrid::*act)(TShiftState Shift);
    };
    static const TKeyRule kKeyRules[];
    bool OpenEditorKey(TShiftState Shift);
    bool EnterKey(TShiftState Shift);
    bool BackspaceKey(TShiftState Shift);
    bool EscKey(TShiftState Shift);
    bool InsertKey(TShiftState Shift);
    bool DeleteKey(TShiftState Shift);
    bool DownKey(TShiftState Shift);
    bool UpKey(TShiftState Shift);
    bool TabKey(TShiftState Shift);
    bool BacktabKey(TShiftState Shift);
    bool PageDownKey(TShiftState Shift);
    bool PageUpKey(TShiftState Shift);
    bool HomeKey(TShiftState Shift);
    bool EndKey(TShiftState Shift);

    std::unique_ptr<TGridDataLink> link_;
    std::vector<std::unique_ptr<TColumn>> columns_;
    TFont titleFont_;
    TDBGridOptions options_ = kDefaultGridOptions;
    TBorderStyle borderStyle_ = bsSingle;
    bool defaultDrawing_ = true;
    bool readOnly_ = false;
    int top_ = 0;
    int hscroll_ = 0;
    bool sizing_ = false;
    int sizingStartX_ = 0;
    int sizingStartWidth_ = 0;
    bool updatingBars_ = false;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QLineEdit* editor_ = nullptr;
    bool editorOpen_ = false;
    bool editorModified_ = false;
    // The new entry was added after the last one (Down) or into an empty list.
    bool trailing_ = false;
    mutable int rowHeight_ = -1;
    mutable int titleHeight_ = -1;
};
