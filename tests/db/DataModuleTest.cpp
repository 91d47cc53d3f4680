/*
 * Tests the TData module built from the layouts under ":/layouts" against collection files set up
 * by the CollectionFolder fixture. It checks component order and properties, that both data sets
 * open, and that failures go to the application exception handler when the file or a table is
 * missing. It also checks when references bind, the destruction order, and that circular master
 * links are refused. Each test's handler records the sender's name and message, and TearDown
 * deletes Data and removes the handler.
 */
#include "DbFixture.h"

#include "Unit2.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {
struct Failure {
    std::string sender;
    std::string message;
    // The defaulted equality lets whole vectors of failures be compared at once.
    bool operator==(const Failure&) const = default;
};

// Observes the application's handling of the failures that components catch.
class DataModuleTest : public CollectionFolder {
protected:
    void SetUp() override {
        CollectionFolder::SetUp();
        SetLayoutRoot(QStringLiteral(":/layouts"));
        SetApplicationHandleException([this](TObject* sender) {
            try {
                // Rethrows the exception currently being handled, so the handler only works while
                // called from inside a catch. Only Exception types are recorded, and a sender that
                // is not a component is recorded as "?".
                throw;
            } catch (const Exception& e) {
                auto* c = dynamic_cast<TComponent*>(sender);
                failures.push_back({c ? c->Name().toStdString() : "?", e.Message().toStdString()});
            }
        });
    }
    void TearDown() override {
        // Tests that delete Data themselves set it to null, so this delete does nothing for them.
        delete Data;
        Data = nullptr;
        SetApplicationHandleException(nullptr);
        CollectionFolder::TearDown();
    }
    void BuildData() {
        // Data is assigned before Build runs, so a module whose Build throws can still be deleted
        // by the test or by TearDown.
        Data = new TData(&app);
        Data->Build();
    }
    TComponent app{nullptr};
    std::vector<Failure> failures;
};
}  // namespace

TEST_F(DataModuleTest, LoadsWithTheStoredSettingsAndOpensBothDataSets) {
    MakeCollection(5);
    BuildData();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(Data->Name(), QStringLiteral("Data"));
    ASSERT_NE(Data->ADOQuery1, nullptr);
    // Components are expected in the order the layout creates them.
    const QStringList order = {"ADOConnection1", "Dataaall", "ADOaall", "DataSource1", "ADOQuery1"};
    ASSERT_EQ(Data->ComponentCount(), order.size());
    for (int i = 0; i < order.size(); ++i) EXPECT_EQ(Data->Components(i)->Name(), order[i]);

    EXPECT_EQ(Data->ADOConnection1->ConnectionString(),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Tirmovan.mdb;Persist Security Info=False"));
    EXPECT_EQ(Data->ADOConnection1->Provider(), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    EXPECT_EQ(Data->ADOConnection1->Mode(), cmShareDenyNone);
    EXPECT_FALSE(Data->ADOConnection1->LoginPrompt());
    EXPECT_TRUE(Data->ADOConnection1->Connected());
    EXPECT_EQ(Data->ADOaall->TableName(), QStringLiteral("Query1"));
    EXPECT_EQ(Data->ADOaall->CursorType(), ctStatic);
    EXPECT_EQ(Data->ADOQuery1->CursorType(), ctStatic);
    EXPECT_EQ(Data->Dataaall->DataSet(), Data->ADOaall);
    EXPECT_EQ(Data->DataSource1->DataSet(), Data->ADOQuery1);
    // ADOQuery1 takes Dataaall as its master source.
    EXPECT_EQ(Data->ADOQuery1->DataSource(), Data->Dataaall);
    EXPECT_TRUE(Data->Dataaall->AutoEdit());
    EXPECT_EQ(Data->ADOQuery1->CommandText(), QStringLiteral("SELECT *\r\n FROM Table1;\r\n"));

    ASSERT_TRUE(Data->ADOaall->Active());
    ASSERT_TRUE(Data->ADOQuery1->Active());
    EXPECT_EQ(Data->ADOaall->RecordCount(), 5);
    EXPECT_EQ(Data->ADOQuery1->RecordCount(), 5) << "the design-time statement holds every entry";
    EXPECT_TRUE(Data->ADOaall->CanModify()) << "entries can be changed through the view";
    EXPECT_EQ(FindGlobalComponent(QStringLiteral("DATA")), Data);
}

TEST_F(DataModuleTest, MissingFileGivesThreeFailuresLeavesBothClosedAndCreatesNothing) {
    // No collection is made here, so the file does not exist. Build does not throw: the connection
    // and both data sets each report the same message to the handler.
    BuildData();
    const std::string message =
        ("Could not find file '" + QDir::current().absoluteFilePath(QStringLiteral("Tirmovan.mdb")) + "'.")
            .toStdString();
    EXPECT_EQ(failures, (std::vector<Failure>{{"ADOConnection1", message}, {"ADOaall", message}, {"ADOQuery1", message}}));
    EXPECT_FALSE(Data->ADOConnection1->Connected());
    EXPECT_FALSE(Data->ADOaall->Active());
    EXPECT_FALSE(Data->ADOQuery1->Active());
    // Failing to open must not create the missing file.
    EXPECT_FALSE(QFile::exists(FilePath()));
}

TEST_F(DataModuleTest, EachMissingObjectFailsOnlyItsDataSet) {
    struct Case {
        const char* schema;
        Failure failure;
        bool browsingOpen;
        bool searchOpen;
    };
    // Each schema creates only one of the two objects, so only the data set that needs the missing
    // one fails, and the other still opens.
    const Case cases[] = {
        {"CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);",
         {"ADOaall",
          "Cannot find the input table or query 'Query1'. Make sure it exists and that its name is spelled correctly."},
         false,
         true},
        {"CREATE TABLE Query1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);",
         {"ADOQuery1",
          "Cannot find the input table or query 'Table1'. Make sure it exists and that its name is spelled correctly."},
         true,
         false},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh file. Data is deleted at the end of the case so the next
        // BuildData starts clean.
        QFile::remove(FilePath());
        ExecSql(FilePath(), c.schema);
        failures.clear();
        BuildData();
        EXPECT_EQ(failures, std::vector<Failure>{c.failure}) << c.schema;
        EXPECT_EQ(Data->ADOaall->Active(), c.browsingOpen);
        EXPECT_EQ(Data->ADOQuery1->Active(), c.searchOpen);
        delete Data;
        Data = nullptr;
    }
}

TEST_F(DataModuleTest, MissingLayoutFailsTheBuild) {
    QTemporaryDir empty;
    // An empty temporary folder gives no TDATA layout, so Build throws instead of reporting to the
    // handler.
    SetLayoutRoot(empty.path());
    try {
        BuildData();
        FAIL();
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource TDATA not found"));
    }
}

TEST_F(DataModuleTest, ReferencesFromAnEarlierModuleBindBeforeTheDataSetsOpen) {
    MakeCollection(2);
    TComponent form(nullptr);
    std::vector<std::pair<std::string, bool>> bound;
    TReader reader(&form);
    // Both references are made before Data exists and are written in mixed case.
    for (const char* ref : {"Data.Dataaall", "data.DATASOURCE1"})
        reader.ReadReference(&form, QJsonValue(QString::fromLatin1(ref)), [&](TComponent* c) {
            auto* source = dynamic_cast<TDataSource*>(c);
            bound.emplace_back(c->Name().toStdString(), source && source->DataSet()->Active());
        });
    BuildData();
    // Both bind while their data sets are still closed, that is, before the module opens them.
    EXPECT_EQ(bound, (std::vector<std::pair<std::string, bool>>{{"Dataaall", false}, {"DataSource1", false}}));
}

TEST_F(DataModuleTest, DestroyingTheModuleDropsPendingChangesAndDestroysLastCreatedFirst) {
    MakeCollection(2);
    BuildData();
    struct Watcher : TComponent {
        using TComponent::TComponent;
        std::vector<std::string> gone;
        void Notification(TComponent* c, TOperation op) override {
            if (op == TOperation::opRemove) gone.push_back(c->Name().toStdString());
        }
    } watcher(nullptr);
    // The watcher asks to be told of each component's removal, so it records the destruction
    // order.
    for (int i = 0; i < Data->ComponentCount(); ++i) watcher.FreeNotification(Data->Components(i));
    Data->ADOQuery1->Edit();
    // This edit is left pending and never posted.
    Data->ADOQuery1->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("never stored"));
    delete Data;
    Data = nullptr;
    // Components are destroyed in reverse order of creation.
    EXPECT_EQ(watcher.gone,
              (std::vector<std::string>{"ADOQuery1", "DataSource1", "ADOaall", "Dataaall", "ADOConnection1"}));
    // The pending edit was dropped: the stored value is still "a1".
    EXPECT_EQ(QueryText(FilePath(), "SELECT pasokh FROM Table1 WHERE id = 1"), QStringLiteral("a1"));
}

TEST_F(DataModuleTest, ASearchDataSetThatIsItsOwnMasterIsRefusedWhenTheLayoutIsRead) {
    MakeCollection(2);
    QFile stored(QStringLiteral(":/layouts/TDATA.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QJsonObject layout = QJsonDocument::fromJson(stored.readAll()).object();
    // The layout with ADOQuery1's master source replaced, and further components.
    auto variant = [&](const QString& master, const QJsonArray& more) {
        QJsonObject root = layout;
        QJsonArray components = root.value(QStringLiteral("components")).toArray();
        for (int i = 0; i < components.size(); ++i) {
            QJsonObject c = components[i].toObject();
            if (c.value(QStringLiteral("name")) != QStringLiteral("ADOQuery1")) continue;
            QJsonObject props = c.value(QStringLiteral("properties")).toObject();
            props.insert(QStringLiteral("DataSource"), master);
            c.insert(QStringLiteral("properties"), props);
            components[i] = c;
        }
        for (const QJsonValue& c : more) components.append(c);
        root.insert(QStringLiteral("components"), components);
        return root;
    };
    auto component = [](const char* cls, const char* name, QJsonObject props) {
        return QJsonObject{{QStringLiteral("class"), QLatin1String(cls)},
                           {QStringLiteral("name"), QLatin1String(name)},
                           {QStringLiteral("properties"), props}};
    };
    const QJsonArray chain = {
        component("TDataSource", "DataSource2", {{QStringLiteral("DataSet"), QStringLiteral("ADOQuery2")}}),
        component("TADOQuery", "ADOQuery2",
                  {{QStringLiteral("Connection"), QStringLiteral("ADOConnection1")},
                   {QStringLiteral("SQL"), QJsonArray{QStringLiteral("SELECT * FROM Table1")}},
                   {QStringLiteral("DataSource"), QStringLiteral("DataSource1")},
                   {QStringLiteral("Active"), true}}),
    };
    struct Case {
        const char* name;
        QJsonObject layout;
        QString message;
    };
    // In each case the loop closes at a different component, and the message names the component
    // where it is found. The chain runs DataSource2 → ADOQuery2 → DataSource1 → ADOQuery1, and in
    // the third case DataSource3 points back at ADOQuery1.
    const Case cases[] = {
        {"directly", variant(QStringLiteral("DataSource1"), {}),
         QStringLiteral("ADOQuery1: Circular datalinks are not allowed")},
        {"through a chain", variant(QStringLiteral("DataSource2"), chain),
         QStringLiteral("ADOQuery2: Circular datalinks are not allowed")},
        {"closed by the data source read last",
         variant(QStringLiteral("DataSource3"),
                 {component("TDataSource", "DataSource3", {{QStringLiteral("DataSet"), QStringLiteral("ADOQuery1")}})}),
         QStringLiteral("DataSource3: Circular datalinks are not allowed")},
    };
    for (const Case& c : cases) {
        // Each case writes its own TDATA.json into a separate temporary folder and reads layouts
        // from there.
        QTemporaryDir layouts;
        QFile out(layouts.filePath(QStringLiteral("TDATA.json")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(c.layout).toJson());
        out.close();
        SetLayoutRoot(layouts.path());
        try {
            BuildData();
            ADD_FAILURE() << c.name << ": the layout was read";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
        EXPECT_TRUE(failures.empty()) << c.name << ": refused before anything opens";
        // Frees the partly built module that BuildData left in Data.
        delete Data;
        Data = nullptr;
    }
    // The stored layout itself is sound.
    SetLayoutRoot(QStringLiteral(":/layouts"));
    BuildData();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(Data->ADOQuery1->RecordCount(), 2);
}
