// Data sets, fields, data sources and data links: the model through which the
// data-aware controls see a data set.
//
// A data set is closed, browsing, editing (a change to the current record
// pending) or inserting (a new record pending). Every move first settles the
// pending change: stores it when something was changed, drops it otherwise.
// Data sources pass every change of state, position and value on to the data
// links of the controls bound to them.
#pragma once

#include "classes/Classes.h"
#include "classes/Streaming.h"

#include <optional>
#include <vector>

TIRMOVAN_EXCEPTION(EDatabaseError, Exception);

// Raises EDatabaseError with the message, preceded by "<name>: " when a
// component with a name is given.
[[noreturn]] void DatabaseError(const QString& message, const TComponent* component = nullptr);

// How the user sees that the data layer is working while a data set reads
// its rows (a wait cursor): set by the layer that owns the screen; `on` is
// true when the work begins and false when it ends. None: nothing is shown.
using TDataWaitIndicator = void (*)(bool on);
void SetDataWaitIndicator(TDataWaitIndicator indicator);

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;
class TDataSource;

using TFieldValue = std::optional<QString>;  // text, or NULL

class TField {
public:
    TField(TDataSet* dataSet, int index, QString fieldName)
        : dataSet_(dataSet), index_(index), fieldName_(std::move(fieldName)) {}
    TDataSet* DataSet() const { return dataSet_; }
    int Index() const { return index_; }
    const QString& FieldName() const { return fieldName_; }

    // The value in the data set's active record: the current one, or the one
    // a list is painting. NULL reads as empty text.
    QString AsString() const;
    // What a one-line control (a title line, a list cell) draws: the value's
    // first kDisplayLength characters, read without converting the rest, so
    // that a value of any length costs no more than what can be seen.
    QString DisplayText() const;
    static constexpr int kDisplayLength = 4096;
    // Whether the value's text (NULL: empty) is longer than `chars` UTF-16
    // units, converting no more of it than that.
    bool LongerThan(int chars) const;
    // Whether the value's text (NULL: empty) is `text`, without converting
    // the value: a control that shows a long value need not read it again.
    bool Holds(const QString& text) const;
    bool IsNull() const;
    TFieldValue Value() const;
    // Writes the current record's value; the data set must be editing or
    // inserting. Writing the value that is there changes nothing.
    void SetAsString(const QString& text);
    void SetValue(const TFieldValue& value);
    void Clear() { SetValue(std::nullopt); }
    bool CanModify() const;

private:
    TDataSet* dataSet_;
    int index_;
    QString fieldName_;
};

// What a data link is told of, through its data source.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The data source is enabled and its data set open.
    bool Active() const { return active_; }
    // The data set is editing or inserting.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Asks the data source to start a change (AutoEdit); true when the data
    // set is editing or inserting afterwards.
    bool Edit();
    // Hands this link's pending text over to the record.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void LayoutChanged() { DataSetChanged(); }

private:
    friend class TDataSource;
    friend class TDataSet;
    void UpdateState();
    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

class TDataSource : public TComponent {
    TIRMOVAN_CLASS(TDataSource)
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    TDataSetState State() const;
    // Starts editing the data set when AutoEdit is on and it is browsing.
    void Edit();
    // Refuses with "<component's name>: Circular datalinks are not allowed"
    // when `target` (a data source or a data set) is this source, its data
    // set, or lies behind them along the data sets' master sources: linking
    // `target` to this source would close a circle.
    void CheckNotLinkedTo(const TComponent* target, const TComponent* component) const;

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataLink;
    friend class TDataSet;
    std::vector<TDataLink*> links_;
    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
};

enum class TDataEvent {
    deFieldChange,      // a field's value changed (info: the field)
    deRecordChange,     // the record's values were reverted
    deDataSetChange,    // records, their order or the position changed
    deDataSetScroll,    // the position moved (info: distance)
    deLayoutChange,     // the fields changed
    deUpdateRecord,     // links hand their text over to the record
    deUpdateState,      // opened, closed, or started/ended a change
    deCheckBrowseMode,  // about to settle or move
};

// The data set: a state machine over records that a subclass provides. The
// subclass gives the stored records (Source...); the data set keeps the
// position, the pending change and the new record.
class TDataSet : public TComponent {
    TIRMOVAN_CLASS(TDataSet)
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }

    // The exact number of stored records; fails on a closed data set.
    int RecordCount();
    // The active record's position counted from 1; -1 while the data set
    // presents no record or is inserting; fails on a closed data set.
    int RecNo();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // No record is presented (none stored, or none read through a master).
    bool IsEmpty() const { return VisibleCount() == 0; }

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Settles a pending change: stores it when something changed, drops it
    // otherwise.
    void CheckBrowseMode();
    // Asks the links to hand their text over to the record.
    void UpdateRecord();
    // Whether changes can be made at all.
    virtual bool CanModify() const;
    // The master source whose data set this one follows, if any.
    virtual TDataSource* MasterSource() const { return nullptr; }

    int FieldCount() const { return int(fields_.size()); }
    TField* Fields(int index) const { return fields_.at(size_t(index)).get(); }
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;

    // ---- What the lists read ----------------------------------------------
    // The number of records presented, the new one included.
    int VisibleCount() const;
    // The index (0-based) of the current record among those presented, or -1.
    int CurrentIndex() const { return VisibleCount() ? cur_ : -1; }
    // Makes the record at `index` the active record while a list paints it;
    // the current record does not change. -1 restores the current record.
    void SetActiveRecordIndex(int index) { active_ = index; }
    int ActiveRecordIndex() const { return active_ >= 0 ? active_ : cur_; }
    // Whether the record at `index` is the new, pending one.
    bool IsNewRecordIndex(int index) const { return state_ == dsInsert && index == cur_; }

    // Subclasses and links.
    void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void Loaded() override;

    // Called by the master of a detail data set when the master's records or
    // state change the records the detail presents.
    void MasterChanged();

protected:
    // ---- The stored records, provided by a subclass --------------------------
    virtual void OpenCursor() = 0;   // reads the whole result; throws on failure
    virtual void CloseCursor() = 0;  // drops it
    virtual int SourceCount() const = 0;
    virtual QStringList SourceFieldNames() const = 0;
    virtual TFieldValue SourceValue(int row, int column) const = 0;
    // The first `maxChars` characters of a value; by default cut from SourceValue.
    virtual QString SourcePrefix(int row, int column, int maxChars) const;
    // Whether a value's text is `text`; by default compared with SourceValue.
    virtual bool SourceHolds(int row, int column, const QString& text) const;
    virtual void SourceUpdate(int row, const std::vector<std::pair<int, TFieldValue>>& changes) = 0;
    virtual void SourceInsert(int position, const std::vector<std::pair<int, TFieldValue>>& values) = 0;
    virtual void SourceDelete(int row) = 0;
    virtual bool SourceCanModify() const = 0;
    // True while a master keeps the data set from presenting any record.
    virtual bool MasterSuppressed() const { return false; }

    void CheckActive() const;
    void CheckBrowseState(const char* operation) const;

private:
    friend class TField;
    friend class TDataSource;
    void OpenInternal();
    void CloseInternal();
    void SetState(TDataSetState state);
    TFieldValue ValueAt(int index, int column) const;
    QString PrefixAt(int index, int column, int maxChars) const;
    bool HoldsAt(int index, int column, const QString& text) const;
    void SetFieldValue(TField* field, const TFieldValue& value);
    void ClampPosition();

    TDataSetState state_ = dsInactive;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<TDataSource*> sources_;
    int cur_ = 0;
    int active_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    bool streamedActive_ = false;
    bool suppressed_ = false;
    // The pending change: changed columns of the current record, or the
    // values of the new record, which sits at cur_ among those presented.
    std::vector<std::optional<TFieldValue>> pending_;
    int beforeInsert_ = 0;
};
