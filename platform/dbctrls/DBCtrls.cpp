#include "dbctrls/DBCtrls.h"

#include "classes/SysUtils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

// ---- TFieldDataLink -------------------------------------------------------------
void TFieldDataLink::SetFieldName(const QString& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    field_ = nullptr;
    if (Active() && !fieldName_.isEmpty()) {
        field_ = DataSet()->FindField(fieldName_);
        if (!field_) {
            if (OnDataChange) OnDataChange();
            DatabaseError(FormatS(QStringLiteral("Field '%s' not found"), {fieldName_}), control_);
        }
    }
    modified_ = false;
    if (OnDataChange) OnDataChange();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

bool TFieldDataLink::Edit() {
    if (CanModify()) TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
    if (OnActiveChange) OnActiveChange();
    UpdateField();
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (field && field != field_) return;
    modified_ = false;
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
    if (!modified_) return;
    if (field_ && OnUpdateData) OnUpdateData();
    modified_ = false;
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

bool ReadDataBinding(TReader& reader, TComponent* control, TFieldDataLink& link, const QString& name,
                     const QJsonValue& value) {
    if (name == QLatin1String("DataSource")) {
        reader.ReadReference(control, value,
                             [&link](TComponent* c) { link.SetDataSource(dynamic_cast<TDataSource*>(c)); });
        return true;
    }
    if (name == QLatin1String("DataField")) {
        link.SetFieldName(ReadString(reader, control, name, value));
        return true;
    }
    return false;
}

// ---- TDBText ---------------------------------------------------------------------
TDBText::TDBText(TComponent* AOwner) : TCustomLabel(AOwner), link_(this), pacer_([this] { Invalidate(); }) {
    SetAutoSize(false);
    link_.OnDataChange = [this] {
        if (pacer_.Change()) Invalidate();
    };
}

void TDBText::Paint(TCanvas& Canvas) {
    pacer_.Shown();
    TCustomLabel::Paint(Canvas);
}

TDBText::~TDBText() { link_.SetDataSource(nullptr); }

QString TDBText::GetLabelText() const { return link_.Field() ? link_.Field()->DisplayText() : QString(); }

void TDBText::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (!ReadDataBinding(reader, this, link_, name, value)) TCustomLabel::ReadProperty(reader, name, value);
}

// ---- TDBMemo ---------------------------------------------------------------------
TDBMemo::TDBMemo(TComponent* AOwner) : TCustomMemo(AOwner), link_(this) {
    SetScrollBars(ssVertical);
    link_.OnDataChange = [this] { LoadField(); };
    link_.OnUpdateData = [this] { link_.Field()->SetAsString(Text()); };
}

TDBMemo::~TDBMemo() { link_.SetDataSource(nullptr); }

void TDBMemo::LoadField() {
    loading_ = true;
    // A value the box already holds is not read again: a long one would be
    // converted for nothing.
    TField* field = link_.Field();
    if (field ? !field->Holds(Text()) : !Text().isEmpty()) SetText(field ? field->AsString() : QString());
    loading_ = false;
    link_.Modified(false);
}

bool TDBMemo::CanModify() {
    // Typing starts a change of the record; a closed or unchangeable data set
    // keeps the box as it is.
    return !ReadOnly() && link_.Edit();
}

void TDBMemo::Change() {
    if (!loading_) link_.Modified(true);
    TCustomMemo::Change();
}

void TDBMemo::KeyDown(int& Key, TShiftState Shift) {
    TCustomMemo::KeyDown(Key, Shift);
    if (Key == Qt::Key_Escape) {
        link_.Reset();
        SelectAll();
        Key = 0;
    }
}

void TDBMemo::DoExit() {
    try {
        link_.UpdateRecord();
    } catch (...) {
        // The refusal is shown and the box keeps the focus.
        HandleCurrentException(this);
        SetFocus();
        return;
    }
    TCustomMemo::DoExit();
}

void TDBMemo::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (!ReadDataBinding(reader, this, link_, name, value)) TCustomMemo::ReadProperty(reader, name, value);
}

#include "dbctrls/DBGrids.h"

void RegisterDataControlsClasses() {
    RegisterClass<TDBText>();
    RegisterClass<TDBMemo>();
    RegisterClass<TDBGrid>();
}

// Makes the data-aware controls creatable by name while the program starts.
// A data set reading its rows shows the wait cursor over the whole
// application, above whatever cursor the program has set.
namespace {
void ShowDataWait(bool on) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (on) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else QGuiApplication::restoreOverrideCursor();
}

struct Registration {
    Registration() {
        RegisterDataControlsClasses();
        SetDataWaitIndicator(&ShowDataWait);
    }
} registration;
}  // namespace
