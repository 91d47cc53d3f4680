#include "Unit2.h"

TData* Data = nullptr;

TData::TData(TComponent* Owner) : TDataModule(Owner) {
    published_.Field(QStringLiteral("ADOConnection1"), ADOConnection1);
    published_.Field(QStringLiteral("Dataaall"), Dataaall);
    published_.Field(QStringLiteral("ADOaall"), ADOaall);
    published_.Field(QStringLiteral("DataSource1"), DataSource1);
    published_.Field(QStringLiteral("ADOQuery1"), ADOQuery1);
}
