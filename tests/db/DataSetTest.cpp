#include "DbFixture.h"

#include "classes/SysUtils.h"
#include "db/ADODB.h"
#include "db/engine/Engine.h"

#include <QFile>

#include <functional>
#include <string>
#include <vector>

namespace {
// Sees what a control bound to a data source would see.
class RecordingLink : public TDataLink {
public:
    std::vector<std::string> events;
    std::function<void()> onUpdateData;

protected:
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override { events.push_back("scrolled " + std::to_string(distance)); }
    void RecordChanged(TField* field) override {
        events.push_back("record " + (field ? field->FieldName().toStdString() : std::string("*")));
    }
    void UpdateData() override {
        if (onUpdateData) onUpdateData();
    }
};

QString ConnectionString(const QString& file = QStringLiteral("Tirmovan.mdb")) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file +
           QStringLiteral(";Persist Security Info=False");
}

// One connection with a query and a table over the collection.
struct Components {
    TComponent root{nullptr};
    TADOConnection* conn = new TADOConnection(&root);
    TADOQuery* query = new TADOQuery(&root);
    TADOTable* table = new TADOTable(&root);
    TDataSource* querySource = new TDataSource(&root);
    TDataSource* tableSource = new TDataSource(&root);

    Components() {
        conn->SetName(QStringLiteral("ADOConnection1"));
        query->SetName(QStringLiteral("ADOQuery1"));
        table->SetName(QStringLiteral("ADOaall"));
        conn->SetConnectionString(ConnectionString());
        query->SetConnection(conn);
        table->SetConnection(conn);
        table->SetTableName(QStringLiteral("Query1"));
        querySource->SetDataSet(query);
        tableSource->SetDataSet(table);
        query->SQL->Add(QStringLiteral("SELECT * FROM Table1 ORDER BY id"));
    }
};

QString Title(TDataSet* ds) { return ds->FieldByName(QStringLiteral("kholase"))->AsString(); }

class DataSetTest : public CollectionFolder {};
}  // namespace

TEST_F(DataSetTest, ClosedDataSetRefusesEveryReadingAndMoveWithItsName) {
    MakeCollection(3);
    Components c;
    const std::pair<const char*, std::function<void()>> ops[] = {
        {"RecordCount", [&] { c.query->RecordCount(); }}, {"RecNo", [&] { c.query->RecNo(); }},
        {"Next", [&] { c.query->Next(); }},               {"Prior", [&] { c.query->Prior(); }},
        {"First", [&] { c.query->First(); }},             {"Last", [&] { c.query->Last(); }},
        {"Edit", [&] { c.query->Edit(); }},               {"Insert", [&] { c.query->Insert(); }},
        {"Delete", [&] { c.query->Delete(); }},
    };
    for (const auto& [name, op] : ops) {
        try {
            op();
            ADD_FAILURE() << name << " did not fail";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset"))
                << name;
        }
    }
}

TEST_F(DataSetTest, OpensWholeResultWithFirstRecordCurrentAndMovesStopAtTheEnds) {
    MakeCollection(3);
    Components c;
    c.query->Open();
    EXPECT_EQ(c.query->State(), dsBrowse);
    EXPECT_EQ(c.query->RecordCount(), 3);
    EXPECT_EQ(c.query->RecNo(), 1);
    EXPECT_TRUE(c.query->Bof());
    EXPECT_FALSE(c.query->Eof());

    c.query->Prior();
    EXPECT_EQ(c.query->RecNo(), 1);
    EXPECT_TRUE(c.query->Bof());
    c.query->Next();
    c.query->Next();
    EXPECT_EQ(c.query->RecNo(), 3);
    EXPECT_EQ(Title(c.query), QStringLiteral("t3"));
    EXPECT_FALSE(c.query->Eof());
    c.query->Next();
    EXPECT_EQ(c.query->RecNo(), 3) << "Next on the last record stays";
    EXPECT_TRUE(c.query->Eof());
    c.query->First();
    EXPECT_EQ(Title(c.query), QStringLiteral("t1"));
    c.query->Last();
    EXPECT_EQ(c.query->RecNo(), 3);

    // A data set of one record: neither move moves.
    c.query->SQL->Clear();
    c.query->SQL->Add(QStringLiteral("SELECT * FROM Table1 WHERE id = 2"));
    c.query->Open();
    c.query->Next();
    c.query->Prior();
    EXPECT_EQ(c.query->RecNo(), 1);
    EXPECT_EQ(Title(c.query), QStringLiteral("t2"));
}

TEST_F(DataSetTest, RecNoIsMinusOneForEveryRecordWhileInsertingOrEmpty) {
    MakeCollection(3);
    Components c;
    c.table->Open();
    c.table->Next();
    c.table->Insert();
    EXPECT_EQ(c.table->State(), dsInsert);
    EXPECT_EQ(c.table->VisibleCount(), 4);
    for (int i = 0; i < c.table->VisibleCount(); ++i) {
        c.table->SetActiveRecordIndex(i);
        EXPECT_EQ(c.table->RecNo(), -1) << i;
    }
    c.table->SetActiveRecordIndex(-1);
    c.table->Cancel();
    EXPECT_EQ(c.table->RecNo(), 2) << "the record current before the insert is current again";
    c.table->SetActiveRecordIndex(2);
    EXPECT_EQ(c.table->RecNo(), 3) << "a painted row gives its own number";
    EXPECT_EQ(Title(c.table), QStringLiteral("t3"));
    c.table->SetActiveRecordIndex(-1);

    c.query->SQL->Clear();
    c.query->SQL->Add(QStringLiteral("SELECT * FROM Table1 WHERE 0"));
    c.query->Open();
    EXPECT_EQ(c.query->RecNo(), -1);
    EXPECT_TRUE(c.query->Eof());
    EXPECT_EQ(c.query->RecordCount(), 0);
}

TEST_F(DataSetTest, SettlingDropsAnUntouchedNewRecordAndStoresAChangedOne) {
    MakeCollection(2);
    Components c;
    c.table->Open();
    c.table->Last();
    c.table->Append();
    c.table->Prior();
    EXPECT_EQ(c.table->State(), dsBrowse);
    EXPECT_EQ(c.table->RecordCount(), 2);
    EXPECT_EQ(QueryText(FilePath(), "SELECT count(*) FROM Table1"), QStringLiteral("2"));

    c.table->Append();
    c.table->FieldByName(QStringLiteral("kholase"))->SetAsString(QStringLiteral("تازه"));
    c.table->Prior();
    EXPECT_EQ(c.table->State(), dsBrowse);
    EXPECT_EQ(c.table->RecordCount(), 3);
    EXPECT_EQ(QueryText(FilePath(), "SELECT kholase FROM Table1 WHERE id = 3"), QStringLiteral("تازه"));
    // The stored record carries its key: it can be changed again.
    c.table->Last();
    c.table->Edit();
    c.table->FieldByName(QStringLiteral("porsesh"))->SetAsString(QStringLiteral("q-new"));
    c.table->First();
    EXPECT_EQ(QueryText(FilePath(), "SELECT porsesh FROM Table1 WHERE id = 3"), QStringLiteral("q-new"));
}

TEST_F(DataSetTest, AnEditStoresOnlyTheChangedColumnThroughTheView) {
    MakeCollection(2);
    Components c;
    c.table->Open();  // over the view Query1
    ASSERT_TRUE(c.table->CanModify());
    c.table->Edit();
    c.table->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("پاسخ نو"));
    // Another writer changes another column of the same entry meanwhile.
    ExecSql(FilePath(), "UPDATE Table1 SET porsesh = 'changed elsewhere' WHERE id = 1");
    c.table->Next();
    EXPECT_EQ(QueryText(FilePath(), "SELECT pasokh FROM Table1 WHERE id = 1"), QStringLiteral("پاسخ نو"));
    EXPECT_EQ(QueryText(FilePath(), "SELECT porsesh FROM Table1 WHERE id = 1"), QStringLiteral("changed elsewhere"));
}

TEST_F(DataSetTest, ARefusedStoreKeepsTheChangePendingAndTheMoveUndone) {
    MakeCollection(3);
    Components a;
    Components b;
    a.query->Open();
    b.query->Open();
    b.query->Edit();
    b.query->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("from b"));
    b.query->Post();

    a.query->Edit();
    a.query->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("from a"));
    try {
        a.query->Next();
        FAIL() << "the conflicting store went through";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was "
                                 "last read."));
    }
    EXPECT_EQ(a.query->State(), dsEdit);
    EXPECT_EQ(a.query->RecNo(), 1);
    EXPECT_EQ(a.query->FieldByName(QStringLiteral("pasokh"))->AsString(), QStringLiteral("from a"));
    EXPECT_EQ(QueryText(FilePath(), "SELECT pasokh FROM Table1 WHERE id = 1"), QStringLiteral("from b"));
    a.query->Cancel();
    EXPECT_EQ(a.query->FieldByName(QStringLiteral("pasokh"))->AsString(), QStringLiteral("a1"));
}

TEST_F(DataSetTest, AStoreTheEngineRefusesOnALockedFileLeavesTheChangePending) {
    MakeCollection(2);
    Components c;
    c.query->Open();
    c.conn->Database()->setBusyTimeout(50);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(FilePath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    c.query->Edit();
    c.query->FieldByName(QStringLiteral("porsesh"))->SetAsString(QStringLiteral("waits"));
    try {
        c.query->Next();
        FAIL() << "stored into a locked file";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not update; currently locked."))
            << "the provider's message, with no name before it";
    }
    EXPECT_EQ(c.query->State(), dsEdit);
    EXPECT_EQ(c.query->RecNo(), 1);

    // Once the other writer lets go, the same change is stored.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    c.query->Next();
    EXPECT_EQ(c.query->RecNo(), 2);
    EXPECT_EQ(QueryText(FilePath(), "SELECT porsesh FROM Table1 WHERE id = 1"), QStringLiteral("waits"));
}

TEST_F(DataSetTest, DeleteMakesTheFollowingRecordCurrentOrThePrecedingOneAtTheEnd) {
    MakeCollection(3);
    Components c;
    c.query->Open();
    c.query->Next();
    c.query->Delete();
    EXPECT_EQ(Title(c.query), QStringLiteral("t3"));
    EXPECT_EQ(c.query->RecordCount(), 2);
    c.query->Delete();
    EXPECT_EQ(Title(c.query), QStringLiteral("t1"));
    EXPECT_EQ(QueryText(FilePath(), "SELECT group_concat(kholase) FROM Table1"), QStringLiteral("t1"));
    c.query->Delete();
    EXPECT_TRUE(c.query->IsEmpty());
    EXPECT_THROW(c.query->Delete(), EDatabaseError);
}

TEST_F(DataSetTest, AResultThatCannotBeUpdatedRefusesEveryChange) {
    MakeCollection(2);
    Components c;
    c.query->SQL->Clear();
    c.query->SQL->Add(QStringLiteral("SELECT kholase || '!' AS kholase FROM Table1"));
    c.query->Open();
    EXPECT_FALSE(c.query->CanModify());
    EXPECT_THROW(c.query->Edit(), EDatabaseError);
    RecordingLink link;
    link.SetDataSource(c.querySource);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(c.query->State(), dsBrowse);
}

TEST_F(DataSetTest, StatementListChangesCloseTheDataSetAndSetTheCommandText) {
    MakeCollection(2);
    Components c;
    c.query->Open();
    RecordingLink link;
    link.SetDataSource(c.querySource);
    c.query->SQL->Clear();
    EXPECT_FALSE(c.query->Active());
    EXPECT_EQ(c.query->CommandText(), QString());
    link.events.clear();
    c.query->SQL->Clear();  // already empty: nothing at all
    EXPECT_TRUE(link.events.empty());
    c.query->SQL->Add(QStringLiteral("SELECT * FROM  Table1 where porsesh like '%q%'"));
    EXPECT_EQ(c.query->CommandText(), QStringLiteral("SELECT * FROM  Table1 where porsesh like '%q%'\r\n"));
    c.query->Open();
    EXPECT_EQ(c.query->RecordCount(), 2);
    c.query->Edit();
    c.query->FieldByName(QStringLiteral("porsesh"))->SetAsString(QStringLiteral("dropped"));
    c.query->SQL->Add(QStringLiteral("-- another line"));
    EXPECT_FALSE(c.query->Active()) << "a change of the list closes the data set, dropping the change";
    EXPECT_EQ(QueryText(FilePath(), "SELECT porsesh FROM Table1 WHERE id = 1"), QStringLiteral("q1"));
    EXPECT_EQ(c.query->CommandText(),
              QStringLiteral("SELECT * FROM  Table1 where porsesh like '%q%'\r\n-- another line\r\n"));
}

TEST_F(DataSetTest, LinksAreToldOfOpenMovesChangesAndState) {
    MakeCollection(3);
    Components c;
    RecordingLink link;
    link.SetDataSource(c.querySource);
    c.query->Open();
    EXPECT_TRUE(link.Active());
    c.query->Next();
    c.query->Edit();
    c.query->FieldByName(QStringLiteral("kholase"))->SetAsString(QStringLiteral("x"));
    c.query->Cancel();
    c.query->Close();
    EXPECT_EQ(link.events, (std::vector<std::string>{"active", "changed", "scrolled 1", "editing", "record kholase",
                                                     "browsing", "record *", "inactive"}));
}

TEST_F(DataSetTest, LinksHandTheirTextOverBeforeTheRecordIsStored) {
    MakeCollection(2);
    Components c;
    c.query->Open();
    RecordingLink link;
    link.SetDataSource(c.querySource);
    link.onUpdateData = [&] { c.query->FieldByName(QStringLiteral("porsesh"))->SetAsString(QStringLiteral("typed")); };
    ASSERT_TRUE(link.Edit()) << "AutoEdit starts editing";
    c.query->Next();
    EXPECT_EQ(QueryText(FilePath(), "SELECT porsesh FROM Table1 WHERE id = 1"), QStringLiteral("typed"));
}

TEST_F(DataSetTest, MasterWithoutRecordsOrInsertingHidesTheDetailRecordsButNotTheirCount) {
    MakeCollection(4);
    Components c;
    c.query->SetDataSource(c.tableSource);
    c.table->Open();
    c.query->Open();
    EXPECT_EQ(c.query->RecNo(), 1);

    c.table->Insert();
    EXPECT_TRUE(c.query->IsEmpty());
    EXPECT_TRUE(c.query->Eof());
    EXPECT_EQ(c.query->RecNo(), -1);
    EXPECT_EQ(c.query->RecordCount(), 4);
    c.query->Next();
    EXPECT_EQ(c.query->RecNo(), -1);

    // Opened in that time, it presents nothing either.
    c.query->Close();
    c.query->Open();
    EXPECT_TRUE(c.query->IsEmpty());
    EXPECT_EQ(c.query->RecordCount(), 4);

    c.table->Cancel();
    EXPECT_FALSE(c.query->IsEmpty());
    EXPECT_EQ(c.query->RecNo(), 1);
    EXPECT_EQ(Title(c.query), QStringLiteral("t1"));
}

TEST_F(DataSetTest, MasterMovesSettleTheDetailsPendingChangeFirst) {
    MakeCollection(3);
    Components c;
    c.query->SetDataSource(c.tableSource);
    c.table->Open();
    c.query->Open();
    c.query->Next();
    c.query->Edit();
    c.query->FieldByName(QStringLiteral("pavaraghi"))->SetAsString(QStringLiteral("stored by the master's move"));
    c.table->Next();
    EXPECT_EQ(c.query->State(), dsBrowse);
    EXPECT_EQ(c.query->RecNo(), 2) << "the master never moves the detail";
    EXPECT_EQ(QueryText(FilePath(), "SELECT pavaraghi FROM Table1 WHERE id = 2"),
              QStringLiteral("stored by the master's move"));

    // An untouched change is dropped the same way.
    c.query->Edit();
    c.table->Prior();
    EXPECT_EQ(c.query->State(), dsBrowse);
}

TEST_F(DataSetTest, MissingConnectionFileAndUnknownNamesGiveTheProvidersMessages) {
    Components c;
    const QString abs = QDir::current().absoluteFilePath(QStringLiteral("Tirmovan.mdb"));
    try {
        c.query->Open();
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not find file '") + abs + QStringLiteral("'."));
    }
    EXPECT_FALSE(c.query->Active());
    EXPECT_FALSE(QFile::exists(abs)) << "connecting never creates the file";

    MakeCollection(1);
    c.table->SetTableName(QStringLiteral("NoSuchQuery"));
    try {
        c.table->Open();
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot find the input table or query 'NoSuchQuery'. Make sure it "
                                              "exists and that its name is spelled correctly."));
    }
    c.conn->Close();
    c.conn->SetConnectionString(QStringLiteral("Provider=SQLOLEDB;Data Source=Tirmovan.mdb"));
    try {
        c.conn->Open();
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Provider cannot be found. It may not be properly installed."));
    }
}

// A result past the engine's limits is this layer's failure about the data
// set; the data set stays closed, its controls empty, and it opens again.
TEST_F(DataSetTest, AResultPastTheLimitsFailsWithTheDataSetsNameAndLeavesItClosed) {
    MakeCollection(2, "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
                      "CREATE VIEW Query1 AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x AS id,"
                      "'k' AS kholase,'p' AS porsesh,'a' AS pasokh,'s' AS pavaraghi FROM c;");
    Components c;
    RecordingLink link;
    link.SetDataSource(c.tableSource);
    c.conn->Open();
    c.conn->Database()->setLimits({std::size_t(4) << 20, std::size_t(1) << 20, std::uint64_t(1) << 28});
    try {
        c.table->Open();
        FAIL() << "an endless result opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ADOaall: System resource exceeded. The result needs more memory than "
                                              "the 4 MB allowed for it."));
    }
    EXPECT_FALSE(c.table->Active());
    EXPECT_TRUE(link.events.empty());
    c.table->SetTableName(QStringLiteral("Table1"));
    c.table->Open();
    EXPECT_EQ(c.table->RecordCount(), 2);
}

// Both data sets over entries whose long values stay in the file until they
// are read: every entry in order, the count exact at once; another program's
// change between the open and the reading is shown as the file holds it, and
// a store compares against what was shown; a read that fails names the data
// set.
TEST_F(DataSetTest, LongValuesReadAfterTheOpenAreThoseShownAndStoredAgainst) {
    MakeCollection(0);
    ExecSql(FilePath(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                        " INSERT INTO Table1 SELECT i, 't' || i, 'q' || i || replace(hex(zeroblob(300)), '0', 'q'),"
                        " 'a' || i || replace(hex(zeroblob(1000)), '0', 'a'), 's' || i FROM n;");
    Components c;
    c.query->SQL->Clear();
    c.query->SQL->Add(QStringLiteral("SELECT *"));
    c.query->SQL->Add(QStringLiteral(" FROM Table1;"));
    c.table->Open();
    c.query->Open();
    // Another program changes entry 2's answer, and entry 3's title and answer.
    ExecSql(FilePath(), "UPDATE Table1 SET pasokh = 'their answer' WHERE id = 2;"
                        "UPDATE Table1 SET kholase = 'their title', pasokh = 'their answer' WHERE id = 3;");
    for (TDataSet* ds : {static_cast<TDataSet*>(c.table), static_cast<TDataSet*>(c.query)}) {
        SCOPED_TRACE(ds->Name().toStdString());
        EXPECT_EQ(ds->RecordCount(), 300);
        int n = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ++n;
            EXPECT_EQ(ds->RecNo(), n);
            EXPECT_EQ(Title(ds), QStringLiteral("t%1").arg(n));
            if (n > 3) {
                EXPECT_TRUE(ds->FieldByName(QStringLiteral("pasokh"))->AsString().startsWith(QStringLiteral("a%1a").arg(n)));
            }
        }
        EXPECT_EQ(n, 300);
    }
    // Entry 2: the answer the file holds now, stored over.
    c.table->First();
    c.table->Next();
    EXPECT_EQ(c.table->FieldByName(QStringLiteral("pasokh"))->AsString(), QStringLiteral("their answer"));
    c.table->Edit();
    c.table->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("mine"));
    c.table->Post();
    EXPECT_EQ(QueryText(FilePath(), "SELECT pasokh FROM Table1 WHERE id = 2"), QStringLiteral("mine"));
    // Entry 3 is no longer as read: its answer is not shown, and a store of
    // one does not overwrite the other program's.
    c.table->Next();
    EXPECT_TRUE(c.table->FieldByName(QStringLiteral("pasokh"))->IsNull());
    c.table->Edit();
    c.table->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("mine"));
    EXPECT_THROW(c.table->Post(), EDatabaseError);
    c.table->Cancel();
    EXPECT_EQ(QueryText(FilePath(), "SELECT pasokh FROM Table1 WHERE id = 3"), QStringLiteral("their answer"));

    // A read that fails, while another program holds the file.
    c.conn->Database()->setBusyTimeout(0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(FilePath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    c.query->First();  // an entry whose long values the walk above did not read
    try {
        c.query->FieldByName(QStringLiteral("porsesh"))->AsString();
        ADD_FAILURE() << "read a locked file";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ADOQuery1: Could not use '%1'; file already in use.").arg(FilePath()));
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(c.query->FieldByName(QStringLiteral("porsesh"))->AsString().startsWith(QStringLiteral("q1q")));
}

// A store that reaches a limit in the file's own work (a trigger that goes on
// without end, or makes a value larger than any the file holds) fails with
// the data set's name, as any failure of the data set's work at a limit; the
// change stays pending and the file unchanged.
TEST_F(DataSetTest, AStoreThatReachesALimitFailsWithTheDataSetsName) {
    const std::string table =
        "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
        "CREATE TABLE Log (v);";
    const struct {
        const char* what;
        const char* trigger;
        QString message;
    } cases[] = {
        {"a trigger that never ends",
         "CREATE TRIGGER Spin AFTER UPDATE ON Table1 BEGIN INSERT INTO Log SELECT count(*) FROM "
         "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c); END;",
         QStringLiteral("ADOQuery1: Query timeout expired. The statement went on without giving a row far longer "
                        "than reading the file needs.")},
        {"a trigger that makes a huge value",
         "CREATE TRIGGER Grow AFTER UPDATE ON Table1 BEGIN INSERT INTO Log VALUES (zeroblob(900000000)); END;",
         QStringLiteral("ADOQuery1: System resource exceeded. A value is longer than the 1 MB allowed for one value.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(FilePath());
        MakeCollection(2, (table + c.trigger).c_str());
        Components d;
        d.query->Open();
        d.conn->Database()->setLimits({std::size_t(64) << 20, std::size_t(1) << 20, std::uint64_t(1) << 22});
        d.query->Edit();
        d.query->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("mine"));
        try {
            d.query->Next();
            ADD_FAILURE() << "stored";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(d.query->State(), dsEdit);
        EXPECT_EQ(QueryText(FilePath(), "SELECT pasokh FROM Table1 WHERE id = 1"), QStringLiteral("a1"));
        d.query->Cancel();
    }
}

TEST(ConnectionString, KeysWithoutRegardToCaseAndQuotedValues) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Tirmovan.mdb", "data source", "Tirmovan.mdb"},
        {"PROVIDER=x; DATA SOURCE = \"a;b.mdb\" ;Persist Security Info=False", "Data Source", "a;b.mdb"},
        {"Data Source='it''s.mdb'", "data source", "it's.mdb"},
        {"Provider=x", "Data Source", ""},
    };
    for (const auto& [text, key, value] : cases)
        EXPECT_EQ(TConnectionString(QString::fromUtf8(text)).Value(QString::fromUtf8(key)), QString::fromUtf8(value))
            << text;
}
