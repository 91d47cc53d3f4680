// Data-aware controls that show one field of the current record: a title line
// (TDBText) and a text box (TDBMemo), both bound through a field data link.
#pragma once

#include "db/DB.h"
#include "forms/FramePacer.h"
#include "forms/StdCtrls.h"

// The link of a control to one field of its data source's data set.
class TFieldDataLink : public TDataLink {
public:
    // `control` names the failures of the link ("DBMemo1: Field 'x' not found").
    explicit TFieldDataLink(TComponent* control) : control_(control) {}

    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The bound field while the data set is open and has it; null otherwise.
    TField* Field() const { return field_; }
    // The field can be changed now: the link is active, the field exists and
    // the data set allows changes.
    bool CanModify() const;
    // Starts a change through the data source (AutoEdit); true when editing.
    bool Edit();
    // The control's text differs from the field's.
    bool Modified() const { return modified_; }
    void Modified(bool value) { modified_ = value; }
    // Drops what the control changed: the control shows the field again.
    void Reset();

    std::function<void()> OnDataChange;     // show the field's value again
    std::function<void()> OnEditingChange;  // the data set started or ended a change
    std::function<void()> OnUpdateData;     // write the control's text into the field
    std::function<void()> OnActiveChange;   // opened or closed

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;
    void LayoutChanged() override;

private:
    void UpdateField();
    TComponent* control_;
    QString fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};

// Reads "DataSource" (a reference, possibly to another module) and "DataField".
bool ReadDataBinding(TReader& reader, TComponent* control, TFieldDataLink& link, const QString& name,
                     const QJsonValue& value);

// The display text of the field of the current record, painted by the parent
// like a label; fixed size by default. The user cannot change it. Moves that
// come faster than a screen shows them have it drawn again once a frame, with
// the record current then.
class TDBText : public TCustomLabel {
    TIRMOVAN_CLASS(TDBText)
public:
    explicit TDBText(TComponent* AOwner);
    ~TDBText() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const QString& DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name) { link_.SetFieldName(name); }
    TField* Field() const { return link_.Field(); }

    QString GetLabelText() const override;
    void Paint(TCanvas& Canvas) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

private:
    TFieldDataLink link_;
    TFramePacer pacer_;
};

// A multi-line text box showing one field of the current record. Typing asks
// the data source to start a change; the text reaches the field when the box
// loses the focus and before the record is stored. Esc restores the field's
// text. While the data set is closed or cannot be changed, keys change nothing.
class TDBMemo : public TCustomMemo {
    TIRMOVAN_CLASS(TDBMemo)
public:
    explicit TDBMemo(TComponent* AOwner);
    ~TDBMemo() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const QString& DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name) { link_.SetFieldName(name); }
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }

    bool CanModify() override;
    void Change() override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    void KeyDown(int& Key, TShiftState Shift) override;
    void DoExit() override;

private:
    void LoadField();
    TFieldDataLink link_;
    bool loading_ = false;
};

// Registers the data-aware controls (TDBText, TDBMemo, TDBGrid) for the
// layouts; done while the program starts.
void RegisterDataControlsClasses();
