#include "db/DB.h"

#include "classes/SysUtils.h"

#include <algorithm>
#include <exception>

void DatabaseError(const QString& message, const TComponent* component) {
    if (component && !component->Name().isEmpty())
        throw EDatabaseError(FormatS(QStringLiteral("%s: %s"), {component->Name(), message}));
    throw EDatabaseError(message);
}

namespace {
// The first `maxChars` UTF-16 units of the text, without half a pair.
QString Truncated(QString text, int maxChars) {
    if (text.size() > maxChars) {
        text.truncate(maxChars);
        if (text.back().isHighSurrogate()) text.chop(1);
    }
    return text;
}
}  // namespace

// ---- TField ------------------------------------------------------------------
TFieldValue TField::Value() const {
    if (!dataSet_->Active() || dataSet_->VisibleCount() == 0) return std::nullopt;
    return dataSet_->ValueAt(dataSet_->ActiveRecordIndex(), index_);
}

QString TField::AsString() const { return Value().value_or(QString()); }

bool TField::Holds(const QString& text) const {
    if (!dataSet_->Active() || dataSet_->VisibleCount() == 0) return text.isEmpty();
    return dataSet_->HoldsAt(dataSet_->ActiveRecordIndex(), index_, text);
}

QString TField::DisplayText() const {
    if (!dataSet_->Active() || dataSet_->VisibleCount() == 0) return QString();
    return dataSet_->PrefixAt(dataSet_->ActiveRecordIndex(), index_, kDisplayLength);
}
bool TField::LongerThan(int chars) const {
    if (!dataSet_->Active() || dataSet_->VisibleCount() == 0) return false;
    // Two more units, since a prefix never ends in half a pair.
    return dataSet_->PrefixAt(dataSet_->ActiveRecordIndex(), index_, chars + 2).size() > chars;
}
bool TField::IsNull() const { return !Value().has_value(); }
void TField::SetAsString(const QString& text) { SetValue(TFieldValue(text)); }
void TField::SetValue(const TFieldValue& value) { dataSet_->SetFieldValue(this, value); }
bool TField::CanModify() const { return dataSet_->CanModify(); }

// ---- TDataLink ---------------------------------------------------------------
TDataLink::~TDataLink() {
    if (dataSource_) {
        auto& links = dataSource_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSource_) {
        auto& links = dataSource_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    dataSource_ = source;
    if (dataSource_) dataSource_->links_.push_back(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::UpdateState() {
    bool active = dataSource_ && dataSource_->Enabled() && DataSet() && DataSet()->Active();
    bool editing = active && (DataSet()->State() == dsEdit || DataSet()->State() == dsInsert);
    if (active != active_) {
        active_ = active;
        if (!active) editing_ = false;
        ActiveChanged();
    }
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

bool TDataLink::Edit() {
    // A data set that cannot be changed refuses without a message.
    if (!readOnly_ && dataSource_ && active_ && DataSet()->CanModify()) dataSource_->Edit();
    UpdateState();
    return editing_;
}

void TDataLink::UpdateRecord() {
    if (updating_) return;
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

// ---- TDataSource -------------------------------------------------------------
TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    SetDestroying();
    SetDataSet(nullptr);
    auto links = links_;
    for (TDataLink* l : links) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet && dataSet->MasterSource()) dataSet->MasterSource()->CheckNotLinkedTo(this, this);
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
        RemoveFreeNotification(dataSet_);
    }
    dataSet_ = dataSet;
    if (dataSet_) {
        dataSet_->sources_.push_back(this);
        FreeNotification(dataSet_);
    }
    auto links = links_;
    for (TDataLink* l : links) l->UpdateState();
    if (dataSet_ && dataSet_->Active())
        for (TDataLink* l : links) l->DataSetChanged();
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    auto links = links_;
    for (TDataLink* l : links) l->UpdateState();
}

TDataSetState TDataSource::State() const {
    return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
    if (autoEdit_ && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::CheckNotLinkedTo(const TComponent* target, const TComponent* component) const {
    std::vector<const TDataSource*> seen;
    for (const TDataSource* s = this; s && std::find(seen.begin(), seen.end(), s) == seen.end();) {
        seen.push_back(s);
        const TDataSet* d = s->DataSet();
        if (s == target || (d && d == target))
            DatabaseError(QStringLiteral("Circular datalinks are not allowed"), component);
        s = d ? d->MasterSource() : nullptr;
    }
}

void TDataSource::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("DataSet"))
        reader.ReadReference(this, value, [this](TComponent* c) { SetDataSet(dynamic_cast<TDataSet*>(c)); });
    else if (name == QLatin1String("Enabled")) SetEnabled(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("AutoEdit")) SetAutoEdit(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Left") || name == QLatin1String("Top")) return;  // designer only
    else TComponent::ReadProperty(reader, name, value);
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == dataSet_) SetDataSet(nullptr);
}

// ---- TDataSet ----------------------------------------------------------------
TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
    SetDestroying();
    // Closing drops a pending change; the controls are told and go empty.
    if (Active()) {
        try {
            CloseInternal();
        } catch (...) {
        }
    }
    auto sources = sources_;
    for (TDataSource* s : sources) s->SetDataSet(nullptr);
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"), this);
}

void TDataSet::SetActive(bool active) {
    if (Loading()) {
        // A stored value is only noted while the layout is read.
        streamedActive_ = active;
        return;
    }
    if (active == Active()) return;
    if (active) OpenInternal();
    else CloseInternal();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        streamedActive_ = false;
        try {
            SetActive(true);
        } catch (...) {
            ApplicationHandleException(this);
        }
    }
}

namespace {
TDataWaitIndicator waitIndicator = nullptr;

// Shows the wait indicator while it lives.
class TDataWait {
public:
    TDataWait() : indicator_(waitIndicator) {
        if (indicator_) indicator_(true);
    }
    ~TDataWait() {
        if (indicator_) indicator_(false);
    }
    TDataWait(const TDataWait&) = delete;
    TDataWait& operator=(const TDataWait&) = delete;

private:
    TDataWaitIndicator indicator_;
};
}  // namespace

void SetDataWaitIndicator(TDataWaitIndicator indicator) { waitIndicator = indicator; }

void TDataSet::OpenInternal() {
    {
        TDataWait wait;  // reading a large collection takes a while
        OpenCursor();
    }
    fields_.clear();
    const QStringList names = SourceFieldNames();
    for (int i = 0; i < names.size(); ++i) fields_.push_back(std::make_unique<TField>(this, i, names[i]));
    cur_ = 0;
    active_ = -1;
    pending_.clear();
    modified_ = false;
    suppressed_ = MasterSuppressed();
    state_ = dsBrowse;
    bof_ = true;
    eof_ = VisibleCount() == 0;
    // The controls fill now; one that misses its field fails here, and the
    // data set stays open all the same.
    std::exception_ptr failure;
    try {
        DataEvent(TDataEvent::deUpdateState);
    } catch (...) {
        failure = std::current_exception();
    }
    DataEvent(TDataEvent::deDataSetChange);
    if (failure) std::rethrow_exception(failure);
}

void TDataSet::CloseInternal() {
    pending_.clear();
    modified_ = false;
    state_ = dsInactive;
    active_ = -1;
    cur_ = 0;
    eof_ = bof_ = true;
    CloseCursor();
    DataEvent(TDataEvent::deUpdateState);
    fields_.clear();
}

void TDataSet::SetState(TDataSetState state) {
    if (state == state_) return;
    state_ = state;
    DataEvent(TDataEvent::deUpdateState);
}

int TDataSet::VisibleCount() const {
    if (!Active()) return 0;
    int n = MasterSuppressed() ? 0 : SourceCount();
    return state_ == dsInsert ? n + 1 : n;
}

int TDataSet::RecordCount() {
    CheckActive();
    return SourceCount();
}

int TDataSet::RecNo() {
    CheckActive();
    if (state_ == dsInsert || VisibleCount() == 0) return -1;
    return ActiveRecordIndex() + 1;
}

TFieldValue TDataSet::ValueAt(int index, int column) const {
    if (state_ == dsInsert) {
        if (index == cur_) return pending_[size_t(column)].value_or(std::nullopt);
        if (index > cur_) --index;
    } else if (state_ == dsEdit && index == cur_ && pending_[size_t(column)].has_value()) {
        return *pending_[size_t(column)];
    }
    return SourceValue(index, column);
}

QString TDataSet::PrefixAt(int index, int column, int maxChars) const {
    // As ValueAt, but a stored value is cut where it is read.
    if (state_ == dsInsert) {
        if (index == cur_) return Truncated(pending_[size_t(column)].value_or(std::nullopt).value_or(QString()), maxChars);
        if (index > cur_) --index;
    } else if (state_ == dsEdit && index == cur_ && pending_[size_t(column)].has_value()) {
        return Truncated(pending_[size_t(column)]->value_or(QString()), maxChars);
    }
    return SourcePrefix(index, column, maxChars);
}

bool TDataSet::HoldsAt(int index, int column, const QString& text) const {
    // As ValueAt, but a stored value is compared where it is read.
    if (state_ == dsInsert) {
        if (index == cur_) return pending_[size_t(column)].value_or(std::nullopt).value_or(QString()) == text;
        if (index > cur_) --index;
    } else if (state_ == dsEdit && index == cur_ && pending_[size_t(column)].has_value()) {
        return pending_[size_t(column)]->value_or(QString()) == text;
    }
    return SourceHolds(index, column, text);
}

bool TDataSet::SourceHolds(int row, int column, const QString& text) const {
    return SourceValue(row, column).value_or(QString()) == text;
}

QString TDataSet::SourcePrefix(int row, int column, int maxChars) const {
    return Truncated(SourceValue(row, column).value_or(QString()), maxChars);
}

void TDataSet::SetFieldValue(TField* field, const TFieldValue& value) {
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), this);
    if (ValueAt(cur_, field->Index()) == value) return;
    pending_[size_t(field->Index())] = value;
    modified_ = true;
    DataEvent(TDataEvent::deFieldChange, field);
}

TField* TDataSet::FindField(const QString& name) const {
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseError(FormatS(QStringLiteral("Field '%s' not found"), {name}), this);
    return f;
}

bool TDataSet::CanModify() const { return Active() && SourceCanModify(); }

void TDataSet::ClampPosition() {
    int n = VisibleCount();
    if (cur_ >= n) cur_ = std::max(0, n - 1);
    if (cur_ < 0) cur_ = 0;
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (state_ == dsEdit || state_ == dsInsert) {
        UpdateRecord();
        if (modified_) Post();
        else Cancel();
    }
}

void TDataSet::UpdateRecord() {
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), this);
    DataEvent(TDataEvent::deUpdateRecord);
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    const int n = VisibleCount();
    if (n == 0) {
        eof_ = bof_ = true;
        return 0;
    }
    const int target = std::clamp(cur_ + distance, 0, n - 1);
    const int moved = target - cur_;
    if (distance > 0) {
        bof_ = false;
        eof_ = cur_ + distance >= n;
    } else if (distance < 0) {
        eof_ = false;
        bof_ = cur_ + distance < 0;
    }
    cur_ = target;
    if (moved) DataEvent(TDataEvent::deDataSetScroll, nullptr, moved);
    return moved;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    cur_ = 0;
    bof_ = true;
    eof_ = VisibleCount() == 0;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    const int n = VisibleCount();
    cur_ = std::max(0, n - 1);
    eof_ = true;
    bof_ = n == 0;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (VisibleCount() == 0) {
        Insert();
        return;
    }
    if (!CanModify()) DatabaseError(QStringLiteral("Cannot modify a read-only dataset"), this);
    DataEvent(TDataEvent::deCheckBrowseMode);
    pending_.assign(fields_.size(), std::nullopt);
    modified_ = false;
    SetState(dsEdit);
}

void TDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(QStringLiteral("Cannot modify a read-only dataset"), this);
    beforeInsert_ = cur_;
    if (VisibleCount() == 0) cur_ = 0;
    pending_.assign(fields_.size(), std::nullopt);
    modified_ = false;
    eof_ = bof_ = false;
    SetState(dsInsert);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(QStringLiteral("Cannot modify a read-only dataset"), this);
    beforeInsert_ = cur_;
    cur_ = VisibleCount();
    pending_.assign(fields_.size(), std::nullopt);
    modified_ = false;
    eof_ = bof_ = false;
    SetState(dsInsert);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    UpdateRecord();
    std::vector<std::pair<int, TFieldValue>> values;
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].has_value()) values.emplace_back(int(i), *pending_[i]);
    // A refusal leaves the change pending and the state as it is.
    if (state_ == dsEdit) {
        if (!values.empty()) SourceUpdate(cur_, values);
    } else {
        SourceInsert(cur_, values);
    }
    pending_.clear();
    modified_ = false;
    SetState(dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    const bool wasInsert = state_ == dsInsert;
    if (wasInsert) cur_ = beforeInsert_;
    pending_.clear();
    modified_ = false;
    state_ = dsBrowse;
    ClampPosition();
    eof_ = bof_ = VisibleCount() == 0;
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(wasInsert ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange);
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (VisibleCount() == 0) DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"), this);
    if (!CanModify()) DatabaseError(QStringLiteral("Cannot modify a read-only dataset"), this);
    DataEvent(TDataEvent::deCheckBrowseMode);
    // A refusal leaves the record where it is.
    SourceDelete(cur_);
    pending_.clear();
    modified_ = false;
    state_ = dsBrowse;
    ClampPosition();
    eof_ = VisibleCount() == 0;
    bof_ = eof_;
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::MasterChanged() {
    if (!Active()) return;
    const bool suppressed = MasterSuppressed();
    if (suppressed == suppressed_) return;
    suppressed_ = suppressed;
    ClampPosition();
    eof_ = VisibleCount() == 0;
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int info) {
    // A link that fails does not keep the others from being told; the first
    // failure is raised once all have been.
    std::exception_ptr failure;
    auto sources = sources_;
    for (TDataSource* s : sources) {
        if (!s->Enabled()) continue;
        auto links = s->links_;
        for (TDataLink* l : links) {
            try {
                switch (event) {
                case TDataEvent::deFieldChange: l->RecordChanged(field); break;
                case TDataEvent::deRecordChange: l->RecordChanged(nullptr); break;
                case TDataEvent::deDataSetChange: if (l->Active()) l->DataSetChanged(); break;
                case TDataEvent::deDataSetScroll: if (l->Active()) l->DataSetScrolled(info); break;
                case TDataEvent::deLayoutChange: if (l->Active()) l->LayoutChanged(); break;
                case TDataEvent::deUpdateRecord: l->UpdateRecord(); break;
                case TDataEvent::deUpdateState: l->UpdateState(); break;
                case TDataEvent::deCheckBrowseMode: l->CheckBrowseMode(); break;
                }
            } catch (...) {
                if (!failure) failure = std::current_exception();
                // Links that store or settle stop at the first refusal.
                if (event == TDataEvent::deUpdateRecord || event == TDataEvent::deCheckBrowseMode)
                    std::rethrow_exception(failure);
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void TDataSet::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Active")) SetActive(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Left") || name == QLatin1String("Top")) return;  // designer only
    else TComponent::ReadProperty(reader, name, value);
}
