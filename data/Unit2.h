// The question data module: the connection to the database file, the
// browsing data set over Query1, the search data set over Table1, and the two
// data sources through which the windows see them. It has no code of its own:
// everything follows from its stored layout.
#pragma once

#include "classes/DataModule.h"
#include "db/ADODB.h"

class TData : public TDataModule {
    TIRMOVAN_CLASS(TData)
public:
    TADOConnection* ADOConnection1 = nullptr;
    TDataSource* Dataaall = nullptr;
    TADOTable* ADOaall = nullptr;
    TDataSource* DataSource1 = nullptr;
    TADOQuery* ADOQuery1 = nullptr;

    explicit TData(TComponent* Owner);
    const TPublished* Published() const override { return &published_; }

private:
    TPublished published_;
};

extern TData* Data;
