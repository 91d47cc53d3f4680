// Opening files, snapshots and the optimistic-locking stores.
#include "db/engine/Engine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <vector>

using dbengine::Database;
using dbengine::EngineError;
using dbengine::Snapshot;

namespace {

const QString updateConflict =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";
const QString deleteConflict =
    "Row cannot be located for deletion. Some values may have been changed since it was last read.";
const QString notUpdatable = "Cannot update. Database or object is read-only.";

// The message of the EngineError that `f` throws, or "<no error>".
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A plain connection beside the layer's, as another program would have.
class Raw {
public:
    explicit Raw(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
    }
    ~Raw() { sqlite3_close_v2(db); }
    void exec(const char* sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
        sqlite3_free(error);
    }
    // The first column of the first row, "NULL" for NULL, "<none>" for no row.
    QString scalar(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        QString out = QStringLiteral("<none>");
        if (sqlite3_step(s) == SQLITE_ROW)
            out = sqlite3_column_type(s, 0) == SQLITE_NULL
                ? QStringLiteral("NULL")
                : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    // Every value of every row, "<NULL>" for NULL.
    std::vector<QStringList> rows(const QString& sql)
    {
        std::vector<QStringList> out;
        each(sql, [&](sqlite3_stmt* s) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                row << (sqlite3_column_type(s, c) == SQLITE_NULL
                            ? QStringLiteral("<NULL>")
                            : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                                sqlite3_column_bytes(s, c)));
            out.push_back(row);
        });
        return out;
    }
    // The bytes of all the values the statement returns, as UTF-8 or blob.
    std::size_t valueBytes(const QString& sql)
    {
        std::size_t bytes = 0;
        each(sql, [&](sqlite3_stmt* s) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_BLOB)
                    sqlite3_column_blob(s, c);
                else
                    sqlite3_column_text(s, c);
                bytes += std::size_t(sqlite3_column_bytes(s, c));
            }
        });
        return bytes;
    }
    sqlite3* db = nullptr;

private:
    void each(const QString& sql, const std::function<void(sqlite3_stmt*)>& f)
    {
        sqlite3_stmt* s = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, utf8.constData(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(s) == SQLITE_ROW)
            f(s);
        sqlite3_finalize(s);
    }
};

// Every value of a snapshot as Raw::rows gives it.
std::vector<QStringList> contents(const Snapshot& s)
{
    std::vector<QStringList> out;
    for (int r = 0; r < s.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < s.columnCount(); ++c)
            row << s.value(r, c).value_or(QStringLiteral("<NULL>"));
        out.push_back(row);
    }
    return out;
}

class Engine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("collection.sqlite"));
        Raw raw(path);
        raw.exec(
            "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
            "INSERT INTO Table1 VALUES (1, 'نماز', 'سؤال یک', 'پاسخ یک', NULL),"
            " (2, 'روزه', 'سؤال دو', 'پاسخ دو', 'منبع'), (3, 'حج', 'سؤال سه', 'پاسخ سه', '');"
            "CREATE VIEW Query1 AS SELECT * FROM Table1;"
            "CREATE VIEW Titles AS SELECT id, kholase FROM Table1 WHERE id > 1;"
            "CREATE TABLE NoKey (a TEXT, b TEXT);"
            "INSERT INTO NoKey VALUES ('x', 'y'), ('z', 'w');"
            "CREATE TABLE Other (id INTEGER PRIMARY KEY, x TEXT);"
            "INSERT INTO Other VALUES (1, 'o1'), (2, 'o2');"
            "CREATE TABLE Pair (a INTEGER, b TEXT, c TEXT, PRIMARY KEY (a, b)) WITHOUT ROWID;"
            "INSERT INTO Pair VALUES (1, 'p', 'first'), (1, 'q', 'second');"
            "CREATE TABLE Typed (id INTEGER PRIMARY KEY, n INTEGER, r REAL, t TEXT, b BLOB, loose,"
            " d TEXT DEFAULT 'standard');"
            "INSERT INTO Typed (id, n, r, t, b, loose) VALUES (1, 42, 0.1 + 0.2, 'متن', X'00FF', 5);");
    }

    std::unique_ptr<Database> open() { return Database::open(path); }

    QTemporaryDir dir;
    QString path;
};

// ---------------------------------------------------------------------------
// Opening

TEST_F(Engine, MissingFileIsNotCreated)
{
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    EXPECT_EQ(errorOf([&] { Database::open(missing); }), "Could not find file '" + missing + "'.");
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"collection.sqlite"});
    EXPECT_EQ(errorOf([&] { Database::open(dir.path()); }), "Could not find file '" + dir.path() + "'.");
}

TEST_F(Engine, NotADatabase)
{
    const QString text = dir.filePath(QStringLiteral("notes.mdb"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("Standard Jet DB, or rather some text that is no SQLite file at all.\n").repeated(200));
    f.close();
    EXPECT_EQ(errorOf([&] { Database::open(text); }), "Unrecognized database format '" + text + "'.");

    const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    EXPECT_EQ(errorOf([&] { Database::open(empty); }), "Unrecognized database format '" + empty + "'.");
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST_F(Engine, OpensReadWrite)
{
    auto db = open();
    EXPECT_EQ(db->path(), path);
    EXPECT_FALSE(db->readOnly());
    EXPECT_EQ(db->busyTimeout(), 3000);
    EXPECT_NE(db->handle(), nullptr);
}

TEST_F(Engine, UnknownTableName)
{
    auto db = open();
    EXPECT_EQ(errorOf([&] { db->openTable("Table9"); }),
              "Cannot find the input table or query 'Table9'. Make sure it exists and that its name is spelled "
              "correctly.");
    EXPECT_EQ(errorOf([&] { db->openTable(""); }),
              "Cannot find the input table or query ''. Make sure it exists and that its name is spelled correctly.");
    // An index is no table.
    Raw(path).exec("CREATE INDEX ByTitle ON Table1 (kholase)");
    EXPECT_NE(errorOf([&] { db->openTable("ByTitle"); }), "<no error>");
}

TEST_F(Engine, TableAndViewByName)
{
    auto db = open();
    for (const char* name : {"Table1", "table1", "Query1", "QUERY1"}) {
        auto s = db->openTable(name);
        ASSERT_EQ(s->columnCount(), 5) << name;
        ASSERT_EQ(s->rowCount(), 3) << name;
        EXPECT_EQ(s->columnName(0), "id");
        EXPECT_EQ(s->columnName(3), "pasokh");
        EXPECT_EQ(s->columnIndex("PASOKH"), 3);
        EXPECT_EQ(s->columnIndex("nothing"), -1);
        EXPECT_EQ(s->text(0, 0), "1");
        EXPECT_EQ(s->text(1, 1), QString::fromUtf8("روزه"));
        EXPECT_EQ(s->text(2, 3), QString::fromUtf8("پاسخ سه"));
        EXPECT_TRUE(s->updatable()) << name;
    }
}

TEST_F(Engine, NameNeedingQuotes)
{
    Raw(path).exec("CREATE TABLE \"My \"\"odd\"\" table\" (id INTEGER PRIMARY KEY, v TEXT);"
                   "INSERT INTO \"My \"\"odd\"\" table\" VALUES (1, 'v');");
    auto db = open();
    auto s = db->openTable("my \"odd\" TABLE");
    ASSERT_EQ(s->rowCount(), 1);
    EXPECT_TRUE(s->updatable());
    s->updateRow(0, {{1, QString("w")}});
    EXPECT_EQ(Raw(path).scalar("SELECT v FROM \"My \"\"odd\"\" table\""), "w");
}

TEST_F(Engine, NullReadsAsEmptyText)
{
    auto db = open();
    auto s = db->openTable("Table1");
    EXPECT_TRUE(s->isNull(0, 4));
    EXPECT_EQ(s->text(0, 4), QString());
    EXPECT_FALSE(s->value(0, 4).has_value());
    EXPECT_FALSE(s->isNull(2, 4));
    EXPECT_EQ(s->value(2, 4), QString(""));
}

TEST_F(Engine, ValuesOfEveryType)
{
    auto db = open();
    auto s = db->openTable("Typed");
    EXPECT_EQ(s->text(0, 1), "42");
    EXPECT_EQ(s->text(0, 2), "0.3");
    EXPECT_EQ(s->text(0, 3), QString::fromUtf8("متن"));
    EXPECT_EQ(s->text(0, 4).size(), 2);
    EXPECT_EQ(s->text(0, 5), "5");
    EXPECT_EQ(s->text(0, 6), "standard");
}

TEST_F(Engine, StatementReachesTheEngineUnchanged)
{
    auto db = open();
    auto s = db->openQuery("SELECT *\r\n FROM  Table1;\r\n");
    EXPECT_EQ(s->rowCount(), 3);
    EXPECT_EQ(s->columnCount(), 5);

    auto t = db->openQuery("SELECT 'a\r\n  b' AS v,  'c' \r\n\r\n");
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(t->text(0, 0), "a\r\n  b");
    EXPECT_EQ(t->columnName(0), "v");
}

TEST_F(Engine, OnlyTheFirstStatementRuns)
{
    auto db = open();
    auto s = db->openQuery("SELECT count(*) FROM Table1;\r\nDELETE FROM Table1;");
    EXPECT_EQ(s->text(0, 0), "3");
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Table1"), "3");
}

TEST_F(Engine, ParametersAreLeftUnbound)
{
    auto db = open();
    auto s = db->openQuery("SELECT ?, ?1, :name, @x, $y");
    ASSERT_EQ(s->rowCount(), 1);
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(s->isNull(0, c)) << c;
    EXPECT_EQ(db->openQuery("SELECT * FROM Table1 WHERE kholase = ?")->rowCount(), 0);
    EXPECT_EQ(db->openQuery("SELECT * FROM Table1 WHERE kholase IS ?")->rowCount(), 0);
}

TEST_F(Engine, StatementErrorsCarryTheEngineMessageWhereTheOriginalHasNoSentence)
{
    auto db = open();
    EXPECT_EQ(errorOf([&] { db->openQuery("SELEC * FROM Table1"); }), "Near \"SELEC\": syntax error.");
    EXPECT_EQ(errorOf([&] { db->openQuery("  ;\r\n"); }),
              "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
}

// Each failure a user can meet, in the sentence the original database shows
// for it.
TEST_F(Engine, FailuresAUserCanMeetReadAsTheOriginalDatabaseWordsThem)
{
    auto db = open();
    auto readOnly = Database::open(path, Database::Access::ReadOnly);
    auto s = db->openTable("Table1");
    const QString missing =
        "Cannot find the input table or query '%1'. Make sure it exists and that its name is spelled correctly.";
    struct Case {
        const char* what;
        std::function<void()> action;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a missing table in a statement", [&] { db->openQuery("SELECT * FROM  Nope where pasokh like '%a%'"); },
         missing.arg("Nope")},
        {"a missing table named with its schema", [&] { db->openQuery("SELECT * FROM main.Nope"); },
         missing.arg("Nope")},
        {"a missing column", [&] { db->openQuery("SELECT * FROM Table1 where nope like '%a%'"); },
         "No value given for one or more required parameters."},
        {"a statement writing a read-only file", [&] { readOnly->openQuery("DELETE FROM Table1"); },
         "Cannot update. Database or object is read-only."},
        {"a duplicate key", [&] { s->insertRow(0, {{0, QString("1")}}); },
         "The changes you requested to the table were not successful because they would create duplicate values in "
         "the index, primary key, or relationship. Change the data in the field or fields that contain duplicate "
         "data, remove the index, or redefine the index to permit duplicate entries and try again."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.action), c.message) << c.what;
}

TEST_F(Engine, ARequiredFieldLeftEmptyIsNamed)
{
    Raw(path).exec("CREATE TABLE Strict (id INTEGER PRIMARY KEY, title TEXT NOT NULL);"
                   "INSERT INTO Strict VALUES (1, 'x');");
    auto db = open();
    auto s = db->openTable("Strict");
    EXPECT_EQ(errorOf([&] { s->updateRow(0, {{1, std::nullopt}}); }),
              "The field 'Strict.title' cannot contain a Null value because the Required property for this field is "
              "set to True.  Enter a value in this field.");
}

TEST_F(Engine, AFullDiskIsReportedAsSuch)
{
    auto db = open();
    auto s = db->openTable("Table1");
    // The file may not grow by another page: as good as a full disk.
    char* error = nullptr;
    sqlite3_exec(db->handle(), "PRAGMA max_page_count = 1", nullptr, nullptr, &error);
    sqlite3_free(error);
    const QString big(20000, QChar('x'));
    EXPECT_EQ(errorOf([&] { s->updateRow(0, {{2, big}}); }), "Not enough space on disk.");
    EXPECT_EQ(s->text(0, 2), QString::fromUtf8("سؤال یک"));
}

TEST_F(Engine, SnapshotIsStatic)
{
    auto db = open();
    auto s = db->openTable("Table1");
    Raw(path).exec("UPDATE Table1 SET kholase = 'changed' WHERE id = 1; DELETE FROM Table1 WHERE id = 3;");
    EXPECT_EQ(s->rowCount(), 3);
    EXPECT_EQ(s->text(0, 1), QString::fromUtf8("نماز"));
}

// ---------------------------------------------------------------------------
// Storing

TEST_F(Engine, UpdateWritesOnlyChangedColumns)
{
    auto db = open();
    auto s = db->openTable("Query1");
    ASSERT_TRUE(s->updatable());
    // Another program changes the question meanwhile.
    Raw(path).exec("UPDATE Table1 SET porsesh = 'their question' WHERE id = 1");
    // Ours changes the title; the question is passed unchanged.
    s->updateRow(0, {{1, QString("new title")}, {2, s->value(0, 2)}});
    EXPECT_EQ(s->text(0, 1), "new title");
    Raw raw(path);
    EXPECT_EQ(raw.scalar("SELECT kholase FROM Table1 WHERE id = 1"), "new title");
    EXPECT_EQ(raw.scalar("SELECT porsesh FROM Table1 WHERE id = 1"), "their question");
}

TEST_F(Engine, UpdateToNullAndBack)
{
    auto db = open();
    auto s = db->openTable("Table1");
    s->updateRow(1, {{4, std::nullopt}});
    EXPECT_TRUE(s->isNull(1, 4));
    EXPECT_EQ(Raw(path).scalar("SELECT pavaraghi FROM Table1 WHERE id = 2"), "NULL");
    s->updateRow(1, {{4, QString("")}});
    EXPECT_FALSE(s->isNull(1, 4));
    EXPECT_EQ(Raw(path).scalar("SELECT pavaraghi IS NULL FROM Table1 WHERE id = 2"), "0");
}

TEST_F(Engine, OptimisticConflictBetweenTwoDatabases)
{
    auto a = open();
    auto b = open();
    auto sa = a->openTable("Table1");
    auto sb = b->openTable("Table1");
    sb->updateRow(0, {{1, QString("B's title")}});
    EXPECT_EQ(errorOf([&] { sa->updateRow(0, {{1, QString("A's title")}}); }), updateConflict);
    // A's snapshot is unchanged, and B's change is not lost.
    EXPECT_EQ(sa->text(0, 1), QString::fromUtf8("نماز"));
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 1"), "B's title");
    // A column that B did not touch can still be stored.
    sa->updateRow(0, {{3, QString("A's answer")}});
    EXPECT_EQ(Raw(path).scalar("SELECT pasokh || '|' || kholase FROM Table1 WHERE id = 1"), "A's answer|B's title");
    // A row deleted meanwhile.
    sb->deleteRow(2);
    EXPECT_EQ(errorOf([&] { sa->updateRow(2, {{1, QString("gone")}}); }), updateConflict);
    EXPECT_EQ(errorOf([&] { sa->deleteRow(2); }), deleteConflict);
    EXPECT_EQ(sa->rowCount(), 3);
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Table1"), "2");
}

TEST_F(Engine, ComparisonUsesTheValueAsRead)
{
    auto db = open();
    auto s = db->openTable("Typed");
    // 0.1 + 0.2 reads as "0.3" but is not 0.3; 5 in a column without affinity
    // is the integer 5, not the text '5'. Both compare as read.
    s->updateRow(0, {{2, QString("1.5")}, {5, QString("six")}, {1, QString("43")}});
    EXPECT_EQ(s->text(0, 2), "1.5");
    EXPECT_EQ(s->text(0, 5), "six");
    EXPECT_EQ(s->text(0, 1), "43");
    Raw raw(path);
    EXPECT_EQ(raw.scalar("SELECT typeof(r) || typeof(n) || typeof(loose) FROM Typed"), "realintegertext");
    // The values read back keep their stored types for the next store.
    s->updateRow(0, {{2, QString("2.5")}, {1, QString("44")}});
    EXPECT_EQ(raw.scalar("SELECT r || '/' || n FROM Typed"), "2.5/44");
    // A blob, compared as a blob.
    s->updateRow(0, {{4, QString("now text")}});
    EXPECT_EQ(raw.scalar("SELECT b FROM Typed"), "now text");
}

TEST_F(Engine, UpdateAKeyColumn)
{
    auto db = open();
    auto s = db->openTable("Table1");
    s->updateRow(2, {{0, QString("30")}, {1, QString("moved")}});
    EXPECT_EQ(s->text(2, 0), "30");
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 30"), "moved");
    s->updateRow(2, {{1, QString("again")}});
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 30"), "again");
}

TEST_F(Engine, UpdateThroughAViewWithFewerColumns)
{
    auto db = open();
    auto s = db->openTable("Titles");
    ASSERT_TRUE(s->updatable());
    ASSERT_EQ(s->rowCount(), 2);
    s->updateRow(1, {{1, QString("حج تمتع")}});
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 3"), QString::fromUtf8("حج تمتع"));
}

TEST_F(Engine, UpdatableWhateverThePlan)
{
    Raw(path).exec("CREATE INDEX ByTitle ON Table1 (kholase)");
    auto db = open();
    const char* statements[] = {
        "SELECT * FROM Table1 WHERE kholase = 'حج'",                    // through the index
        "SELECT id, kholase FROM Table1 WHERE kholase > ''",            // the index alone
        "SELECT * FROM Table1 WHERE pasokh LIKE '%پاسخ%' ORDER BY kholase DESC",
        "SELECT DISTINCT id, kholase FROM Query1",
        "SELECT kholase AS title, id AS number FROM Titles",
        "SELECT * FROM Nested WHERE id > 1",                            // a view of a view
        "SELECT * FROM Table1 WHERE id IN (SELECT id FROM Table1)",     // the table once more, as a filter only
        "WITH t AS (SELECT * FROM Table1) SELECT * FROM t",             // a common table, as a view
    };
    Raw(path).exec("CREATE VIEW Nested AS SELECT * FROM Titles;");
    for (const char* sql : statements) {
        auto s = db->openQuery(sql);
        EXPECT_TRUE(s->updatable()) << sql;
        ASSERT_GT(s->rowCount(), 0) << sql;
    }
    auto s = db->openQuery("SELECT kholase AS title, id AS number FROM Titles");
    s->updateRow(0, {{0, QString("renamed")}});
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 2"), "renamed");
}

TEST_F(Engine, InsertPlacesTheRowAndReadsItsKeyBack)
{
    auto db = open();
    auto s = db->openTable("Table1");
    s->insertRow(1, {{1, QString("تازه")}, {3, QString("answer")}});
    ASSERT_EQ(s->rowCount(), 4);
    EXPECT_EQ(s->text(1, 0), "4");
    EXPECT_EQ(s->text(1, 1), QString::fromUtf8("تازه"));
    EXPECT_TRUE(s->isNull(1, 2));
    EXPECT_EQ(s->text(2, 1), QString::fromUtf8("روزه"));
    EXPECT_EQ(Raw(path).scalar("SELECT pasokh FROM Table1 WHERE id = 4"), "answer");
    // At the end, with nothing given; then stored again by its key.
    s->insertRow(4, {});
    ASSERT_EQ(s->rowCount(), 5);
    EXPECT_EQ(s->text(4, 0), "5");
    s->updateRow(4, {{1, QString("later")}});
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 5"), "later");
}

TEST_F(Engine, InsertReadsDefaultsBack)
{
    auto db = open();
    auto s = db->openTable("Typed");
    s->insertRow(0, {{1, QString("7")}});
    ASSERT_EQ(s->rowCount(), 2);
    EXPECT_EQ(s->text(0, 0), "2");
    EXPECT_EQ(s->text(0, 1), "7");
    EXPECT_EQ(s->text(0, 6), "standard");
    EXPECT_EQ(Raw(path).scalar("SELECT typeof(n) FROM Typed WHERE id = 2"), "integer");
}

TEST_F(Engine, InsertFailureChangesNothing)
{
    auto db = open();
    auto s = db->openTable("Table1");
    EXPECT_NE(errorOf([&] { s->insertRow(0, {{0, QString("1")}}); }), "<no error>");
    EXPECT_EQ(s->rowCount(), 3);
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Table1"), "3");
}

TEST_F(Engine, DeleteRemovesTheRow)
{
    auto db = open();
    auto s = db->openTable("Query1");
    s->deleteRow(1);
    ASSERT_EQ(s->rowCount(), 2);
    EXPECT_EQ(s->text(1, 0), "3");
    EXPECT_EQ(Raw(path).scalar("SELECT group_concat(id) FROM Table1"), "1,3");
}

TEST_F(Engine, CompositeKey)
{
    auto db = open();
    auto s = db->openTable("Pair");
    ASSERT_TRUE(s->updatable());
    s->updateRow(1, {{2, QString("changed")}});
    Raw raw(path);
    EXPECT_EQ(raw.scalar("SELECT c FROM Pair WHERE a = 1 AND b = 'q'"), "changed");
    EXPECT_EQ(raw.scalar("SELECT c FROM Pair WHERE a = 1 AND b = 'p'"), "first");
    s->deleteRow(0);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM Pair"), "1");
    s->insertRow(0, {{0, QString("2")}, {1, QString("r")}});
    EXPECT_EQ(s->text(0, 0), "2");
    EXPECT_TRUE(s->isNull(0, 2));
}

TEST_F(Engine, RowidAsKey)
{
    auto db = open();
    auto s = db->openQuery("SELECT rowid, a, b FROM NoKey");
    ASSERT_TRUE(s->updatable());
    s->updateRow(1, {{2, QString("changed")}});
    EXPECT_EQ(Raw(path).scalar("SELECT b FROM NoKey WHERE a = 'z'"), "changed");
    s->insertRow(2, {{1, QString("new")}});
    EXPECT_EQ(s->text(2, 0), "3");
}

TEST_F(Engine, NotUpdatable)
{
    auto db = open();
    const char* statements[] = {
        "SELECT id, kholase || '!' FROM Table1",                                  // an expression
        "SELECT t.id, t.kholase, o.x FROM Table1 t JOIN Other o ON o.id = t.id",  // a join
        "SELECT kholase, porsesh FROM Table1",                                    // the key not in the result
        "SELECT count(*) FROM Table1",                                            // an aggregate
        "SELECT id, max(kholase) FROM Table1",
        "SELECT 1",
        "SELECT * FROM sqlite_schema",
        "SELECT id, kholase FROM Table1 UNION SELECT id, x FROM Other",           // rows of another table
        "SELECT a.id, b.kholase FROM Table1 a, Table1 b WHERE a.id = b.id + 1",   // a self-join
        "SELECT * FROM Table1 WHERE id IN (SELECT id FROM Other)",                // reads another table
        "SELECT id, (SELECT kholase FROM Table1 WHERE id = 1) AS k FROM Table1",  // a value of another row
        "SELECT * FROM (SELECT * FROM Table1)",                                   // through a subquery
        "WITH t AS (SELECT * FROM Table1) SELECT a.* FROM t a, t b",              // a common table read twice
        "SELECT * FROM Twice",                                                    // a view of a union
        "SELECT a.* FROM Query1 a, Query1 b WHERE a.id = b.id",                   // a view read twice
    };
    Raw(path).exec("CREATE VIEW Twice AS SELECT * FROM Table1 UNION ALL SELECT * FROM Table1;");
    for (const char* sql : statements) {
        auto s = db->openQuery(sql);
        EXPECT_FALSE(s->updatable()) << sql;
        if (s->rowCount() > 0) {
            EXPECT_EQ(errorOf([&] { s->updateRow(0, {{0, QString("x")}}); }), notUpdatable) << sql;
            EXPECT_EQ(errorOf([&] { s->deleteRow(0); }), notUpdatable) << sql;
        }
        EXPECT_EQ(errorOf([&] { s->insertRow(0, {}); }), notUpdatable) << sql;
    }
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Table1"), "3");
}

TEST_F(Engine, ReadOnlyOpen)
{
    // Root ignores file permissions; the read-only open is what a file that
    // cannot be written gets.
    auto db = Database::open(path, Database::Access::ReadOnly);
    EXPECT_TRUE(db->readOnly());
    auto s = db->openTable("Table1");
    EXPECT_EQ(s->rowCount(), 3);
    EXPECT_FALSE(s->updatable());
    EXPECT_EQ(errorOf([&] { s->updateRow(0, {{1, QString("x")}}); }), notUpdatable);
    EXPECT_EQ(errorOf([&] { s->insertRow(0, {}); }), notUpdatable);
    EXPECT_EQ(errorOf([&] { s->deleteRow(0); }), notUpdatable);
    EXPECT_EQ(errorOf([&] { db->openQuery("DELETE FROM Table1"); }), notUpdatable);
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Table1"), "3");
}

TEST_F(Engine, ReadOnlyFileOnDisk)
{
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        GTEST_SKIP() << "running as root: file permissions do not apply (ReadOnlyOpen covers it)";
    }
    auto db = open();
    EXPECT_TRUE(db->readOnly());
    EXPECT_FALSE(db->openTable("Table1")->updatable());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(Engine, LockedFileFailsAfterTheBusyWait)
{
    auto db = open();
    db->setBusyTimeout(300);
    EXPECT_EQ(db->busyTimeout(), 300);
    auto s = db->openTable("Table1");

    const QString locked = "Could not update; currently locked.";
    Raw other(path);
    other.exec("BEGIN EXCLUSIVE; UPDATE Table1 SET pasokh = 'theirs' WHERE id = 3;");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { s->updateRow(0, {{1, QString("mine")}}); }), locked);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    EXPECT_EQ(errorOf([&] { s->insertRow(0, {}); }), locked);
    EXPECT_EQ(errorOf([&] { s->deleteRow(0); }), locked);
    // Reading fails too while the other holds the file.
    EXPECT_EQ(errorOf([&] { db->openQuery("SELECT * FROM Table1"); }),
              "Could not use '" + path + "'; file already in use.");
    EXPECT_EQ(s->rowCount(), 3);
    EXPECT_EQ(s->text(0, 1), QString::fromUtf8("نماز"));
    other.exec("COMMIT");

    s->updateRow(0, {{1, QString("mine")}});
    EXPECT_EQ(Raw(path).scalar("SELECT kholase || pasokh FROM Table1 WHERE id IN (1, 3) ORDER BY id DESC"),
              "حجtheirs");
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 1"), "mine");
}

TEST_F(Engine, ReadersAndWritersShareTheFile)
{
    auto a = open();
    auto b = open();
    Raw reader(path);
    reader.exec("BEGIN; SELECT count(*) FROM Table1;");  // holds a shared lock
    auto s = a->openTable("Table1");                      // another reader at once
    EXPECT_EQ(s->rowCount(), 3);
    reader.exec("COMMIT");
    s->updateRow(0, {{1, QString("a")}});
    EXPECT_EQ(b->openQuery("SELECT kholase FROM Table1 WHERE id = 1")->text(0, 0), "a");
}

TEST_F(Engine, SnapshotOutlivesItsDatabase)
{
    auto db = open();
    auto s = db->openTable("Table1");
    db.reset();
    s->updateRow(0, {{1, QString("still")}});
    EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 1"), "still");
}

// ---------------------------------------------------------------------------
// Values shared between snapshots of the same rows

TEST_F(Engine, ASnapshotOfTheSameRowsStoresNoSecondCopy)
{
    // Long answers, so that the values and not the cells make up the memory.
    Raw(path).exec("UPDATE Table1 SET pasokh = hex(zeroblob(5000)) || id");
    auto db = open();
    auto view = db->openTable("Query1");
    contents(*view);  // the long values too, read when first asked for
    const std::size_t viewBytes = view->memoryBytes();
    auto statement = db->openQuery("SELECT *\r\n FROM Table1;\r\n");
    const std::size_t all = Raw(path).valueBytes("SELECT * FROM Table1");
    EXPECT_EQ(view->sharedBytes(), 0u);
    EXPECT_EQ(statement->sharedBytes(), all);
    EXPECT_EQ(statement->memoryBytes() + all, viewBytes);
    EXPECT_LT(statement->memoryBytes() * 10, viewBytes);
    EXPECT_EQ(contents(*statement), contents(*view));
    EXPECT_EQ(contents(*statement), Raw(path).rows("SELECT * FROM Table1"));
}

TEST_F(Engine, WhatIsSharedBetweenTwoSnapshots)
{
    struct Case {
        const char* name;
        const char* setup;     // run on the file before the first snapshot
        const char* first;     // read first and kept
        const char* second;    // read while the first is alive
        const char* shared;    // the values the second shares; null: none
        Database::Access access;
        bool updatable;        // the second
    };
    const Case cases[] = {
        {"view then statement", "", "SELECT * FROM Query1", "SELECT *\r\n FROM Table1;\r\n", "SELECT * FROM Table1",
         Database::Access::ReadWrite, true},
        {"a search", "", "SELECT * FROM Table1", "SELECT * FROM  Table1 where pasokh like '%دو%'",
         "SELECT * FROM Table1 WHERE id = 2", Database::Access::ReadWrite, true},
        {"fewer rows and columns first", "", "SELECT * FROM Titles", "SELECT * FROM Table1",
         "SELECT id, kholase FROM Table1 WHERE id > 1", Database::Access::ReadWrite, true},
        {"columns in another order", "", "SELECT * FROM Table1", "SELECT pasokh, id, kholase FROM Table1 ORDER BY id DESC",
         "SELECT pasokh, id, kholase FROM Table1", Database::Access::ReadWrite, true},
        {"equal bytes of another column", "UPDATE Table1 SET porsesh = kholase", "SELECT id, kholase FROM Table1",
         "SELECT id, porsesh FROM Table1", "SELECT id FROM Table1", Database::Access::ReadWrite, true},
        {"another table with the same keys", "", "SELECT * FROM Other", "SELECT id, kholase FROM Table1", nullptr,
         Database::Access::ReadWrite, true},
        {"an expression", "", "SELECT * FROM Table1", "SELECT id, kholase || '' FROM Table1", nullptr,
         Database::Access::ReadWrite, false},
        {"rowid as the key", "", "SELECT rowid, a, b FROM NoKey", "SELECT b, rowid FROM NoKey",
         "SELECT b, rowid FROM NoKey", Database::Access::ReadWrite, true},
        {"a file opened read-only", "", "SELECT * FROM Query1", "SELECT * FROM Table1", "SELECT * FROM Table1",
         Database::Access::ReadOnly, false},
    };
    for (const Case& c : cases) {
        Raw raw(path);
        raw.exec("BEGIN");
        raw.exec(c.setup);
        raw.exec("COMMIT");
        {
            auto db = Database::open(path, c.access);
            auto first = db->openQuery(QString::fromUtf8(c.first));
            const auto firstRows = contents(*first);
            auto second = db->openQuery(QString::fromUtf8(c.second));
            EXPECT_EQ(first->sharedBytes(), 0u) << c.name;
            EXPECT_EQ(second->sharedBytes(), c.shared ? raw.valueBytes(QString::fromUtf8(c.shared)) : 0u) << c.name;
            EXPECT_EQ(contents(*second), raw.rows(QString::fromUtf8(c.second))) << c.name;
            EXPECT_EQ(contents(*first), firstRows) << c.name;
            EXPECT_EQ(second->updatable(), c.updatable) << c.name;
        }
        raw.exec("BEGIN");
        raw.exec("DROP VIEW Query1; DROP VIEW Titles; DELETE FROM Table1;"
                 "INSERT INTO Table1 VALUES (1, 'نماز', 'سؤال یک', 'پاسخ یک', NULL),"
                 " (2, 'روزه', 'سؤال دو', 'پاسخ دو', 'منبع'), (3, 'حج', 'سؤال سه', 'پاسخ سه', '');"
                 "CREATE VIEW Query1 AS SELECT * FROM Table1;"
                 "CREATE VIEW Titles AS SELECT id, kholase FROM Table1 WHERE id > 1;");
        raw.exec("COMMIT");
    }
}

// Rows that the engine hands out for the statement of this text.
class RowsOf {
public:
    RowsOf(sqlite3* db, QByteArray sql) : db_(db), sql_(std::move(sql))
    {
        sqlite3_trace_v2(db_, SQLITE_TRACE_ROW, &RowsOf::row, this);
    }
    ~RowsOf() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    int count = 0;

private:
    static int row(unsigned, void* self, void* statement, void*)
    {
        auto* me = static_cast<RowsOf*>(self);
        // The text of the statement that ran: where the text holds more than one, the first.
        if (me->sql_.startsWith(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))))
            ++me->count;
        return 0;
    }
    sqlite3* db_;
    QByteArray sql_;
};

TEST_F(Engine, AWholeReadOfATableTakesTheRowsOfAnotherOnlyWhileTheFileIsAsThatOneReadIt)
{
    struct Case {
        const char* name;
        const char* first;    // read first and kept
        std::function<void(Snapshot& first)> between;
        const char* second;   // read while the first is alive
        bool readsRows;       // whether the second runs its statement
    };
    auto nothing = [](Snapshot&) {};
    const Case cases[] = {
        {"the view, then its table", "SELECT * FROM main.\"Query1\"", nothing, "SELECT *\r\n FROM Table1;\r\n", false},
        {"the table, then the view", "SELECT * FROM Table1", nothing, "SELECT * FROM Query1", false},
        {"named columns, comments, quotes and case", "select id, kholase, porsesh, pasokh, pavaraghi from Table1",
         nothing, "/* all */ SELECT ALL * FROM main.[Table1] -- every entry\n", false},
        {"a view of named columns", "SELECT * FROM Columns", nothing, "SELECT * FROM Table1", false},
        {"changed by another program in between", "SELECT * FROM Query1",
         [this](Snapshot&) { Raw(path).exec("UPDATE Table1 SET kholase = 'تغییر' WHERE id = 2"); },
         "SELECT * FROM Table1", true},
        {"added to by another program in between", "SELECT * FROM Query1",
         [this](Snapshot&) { Raw(path).exec("INSERT INTO Table1 (kholase) VALUES ('تازه')"); },
         "SELECT * FROM Table1", true},
        {"changed through the first in between", "SELECT * FROM Query1",
         [](Snapshot& first) { first.updateRow(0, {{1, QStringLiteral("دیگر")}}); }, "SELECT * FROM Table1", true},
        {"a view with a condition", "SELECT * FROM Titles", nothing, "SELECT id, kholase FROM Table1", true},
        {"a view in another order", "SELECT * FROM Backwards", nothing, "SELECT * FROM Table1", true},
        {"fewer columns first", "SELECT id, kholase FROM Table1", nothing, "SELECT * FROM Table1", true},
        {"more columns first", "SELECT * FROM Table1", nothing, "SELECT id, kholase FROM Table1", true},
        {"a search", "SELECT * FROM Table1", nothing, "SELECT * FROM Table1 WHERE kholase LIKE '%ح%'", true},
        {"an order", "SELECT * FROM Table1", nothing, "SELECT * FROM Table1 ORDER BY id DESC", true},
        {"another table", "SELECT * FROM Table1", nothing, "SELECT * FROM Other", true},
        {"a second statement after the first", "SELECT * FROM Table1", nothing, "SELECT * FROM Table1; SELECT 1",
         true},
    };
    Raw(path).exec("CREATE VIEW Columns AS SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1;"
                   "CREATE VIEW Backwards AS SELECT * FROM Table1 ORDER BY id DESC;");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raw(path).exec("DELETE FROM Table1 WHERE id > 3; UPDATE Table1 SET kholase = 'روزه' WHERE id = 2;");
        auto db = open();
        auto first = db->openQuery(QString::fromUtf8(c.first));
        c.between(*first);
        RowsOf rows(db->handle(), c.second);
        auto second = db->openQuery(QString::fromUtf8(c.second));
        EXPECT_EQ(rows.count > 0, c.readsRows) << rows.count;
        EXPECT_EQ(contents(*second), Raw(path).rows(QString::fromUtf8(c.second)));
        EXPECT_EQ(second->rowCount(), int(Raw(path).rows(QString::fromUtf8(c.second)).size()));
        // The second stores like any other; after that, a third reads the file again.
        if (!c.readsRows) {
            second->updateRow(1, {{1, QStringLiteral("ثبت")}});
            EXPECT_EQ(Raw(path).scalar("SELECT kholase FROM Table1 WHERE id = 2"), QStringLiteral("ثبت"));
            EXPECT_EQ(first->text(1, 1), QStringLiteral("روزه")) << "the first keeps what it read";
            RowsOf again(db->handle(), "SELECT * FROM Query1");
            auto third = db->openQuery(QStringLiteral("SELECT * FROM Query1"));
            EXPECT_GT(again.count, 0) << "the file changed since the first two were read";
            EXPECT_EQ(third->text(1, 1), QStringLiteral("ثبت"));
        }
    }
}

TEST_F(Engine, SnapshotsOfAnotherDatabaseShareNothing)
{
    auto a = open();
    auto b = open();
    auto sa = a->openTable("Query1");
    auto sb = b->openTable("Query1");
    EXPECT_EQ(sb->sharedBytes(), 0u);
    EXPECT_EQ(contents(*sb), contents(*sa));
    // Within b, a second snapshot shares with b's.
    auto sb2 = b->openTable("Table1");
    EXPECT_EQ(sb2->sharedBytes(), Raw(path).valueBytes("SELECT * FROM Table1"));
}

TEST_F(Engine, OnlyValuesOfTheSameTypeAndBytesAreShared)
{
    struct Case {
        const char* before;
        const char* after;  // set by another program between the two reads
        bool shared;
    };
    const Case cases[] = {
        {"'ab'", "'ab'", true},
        {"'ab'", "X'6162'", false},  // a blob of the same bytes
        {"X'6162'", "'ab'", false},
        {"X'00FF'", "X'00FF'", true},
        {"5", "'5'", false},  // an integer, then text
        {"'5'", "5", false},
        {"5", "5", true},
        {"1.5", "'1.5'", false},
        {"1.5", "1.5", true},
        {"'abc'", "'abd'", false},
        {"'abc'", "'ab'", false},
        {"'ab'", "'abc'", false},
        {"'پاسخ'", "'پاسخ'", true},
        {"NULL", "NULL", false},
        {"''", "''", false},
        {"NULL", "''", false},
        {"''", "NULL", false},
    };
    const int count = int(std::size(cases));
    Raw raw(path);
    raw.exec("CREATE TABLE Mixed (id INTEGER PRIMARY KEY, v)");
    for (int i = 0; i < count; ++i)
        raw.exec(QStringLiteral("INSERT INTO Mixed VALUES (%1, %2)").arg(i + 1).arg(cases[i].before).toUtf8());

    auto db = open();
    auto first = db->openQuery("SELECT id, v FROM Mixed");
    const auto before = contents(*first);
    for (int i = 0; i < count; ++i)
        raw.exec(QStringLiteral("UPDATE Mixed SET v = %2 WHERE id = %1").arg(i + 1).arg(cases[i].after).toUtf8());

    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        const QString row = QStringLiteral("SELECT id, v FROM Mixed WHERE id = %1").arg(i + 1);
        auto second = db->openQuery(row);
        const std::size_t idBytes = std::size_t(QByteArray::number(i + 1).size());
        const std::size_t vBytes = raw.valueBytes(QStringLiteral("SELECT v FROM Mixed WHERE id = %1").arg(i + 1));
        EXPECT_EQ(second->sharedBytes(), idBytes + (c.shared ? vBytes : 0)) << c.before << " -> " << c.after;
        EXPECT_EQ(contents(*second), raw.rows(row)) << c.before << " -> " << c.after;
        EXPECT_EQ(second->isNull(0, 1), QString(c.after) == "NULL") << c.before << " -> " << c.after;
        // The value keeps the type it was read with: the store finds the row.
        EXPECT_EQ(errorOf([&] { second->updateRow(0, {{1, QString("stored")}}); }), "<no error>")
            << c.before << " -> " << c.after;
    }
    EXPECT_EQ(contents(*first), before);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM Mixed WHERE v = 'stored'"), QString::number(count));
}

TEST_F(Engine, SharedValuesOutliveTheSnapshotsTheyCameFrom)
{
    const std::vector<QStringList> expected = Raw(path).rows("SELECT * FROM Table1");
    // Gone snapshots give their memory to the next ones, which write other
    // bytes over it.
    const auto scribble = [](Database& db) {
        return db.openQuery("SELECT hex(pasokh), hex(porsesh), hex(kholase), hex(pavaraghi), hex(id) FROM Table1");
    };
    std::array<int, 3> order = {0, 1, 2};
    do {
        auto db = open();
        std::vector<std::unique_ptr<Snapshot>> s;
        s.push_back(db->openTable("Query1"));
        s.push_back(db->openQuery("SELECT *\r\n FROM Table1;\r\n"));
        s.push_back(db->openQuery("SELECT * FROM Table1 WHERE id > 0"));
        ASSERT_GT(s[2]->sharedBytes(), 0u);
        for (const int gone : order) {
            s[std::size_t(gone)].reset();
            auto other = scribble(*db);
            for (const auto& left : s) {
                if (left) {
                    EXPECT_EQ(contents(*left), expected) << order[0] << order[1] << order[2];
                }
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));

    // A value shared with a snapshot that itself shares it from one gone.
    auto db = open();
    auto view = db->openTable("Query1");
    auto table = db->openTable("Table1");
    view.reset();
    auto search = db->openQuery("SELECT * FROM  Table1 where pasokh like '%پاسخ%'");
    EXPECT_EQ(search->sharedBytes(), Raw(path).valueBytes("SELECT * FROM Table1"));
    table.reset();
    auto other = scribble(*db);
    EXPECT_EQ(contents(*search), expected);
}

TEST_F(Engine, StoresThroughEitherSnapshotLeaveTheOtherAsRead)
{
    for (const int through : {0, 1}) {
        auto db = open();
        std::unique_ptr<Snapshot> s[2] = {db->openTable("Query1"), db->openQuery("SELECT *\r\n FROM Table1;\r\n")};
        Snapshot& writer = *s[through];
        Snapshot& reader = *s[1 - through];
        const auto asRead = contents(reader);

        writer.updateRow(2, {{0, QString("30")}, {3, QString("پاسخ تازه")}});
        writer.updateRow(0, {{4, QString("منبع تازه")}});
        writer.insertRow(1, {{1, QString("درج")}, {2, QString("سؤال چهار")}});
        writer.deleteRow(2);
        EXPECT_EQ(contents(reader), asRead) << through;
        const auto now = Raw(path).rows("SELECT * FROM Table1 ORDER BY id = 30, id");
        EXPECT_EQ(contents(writer), now) << through;

        // A later snapshot shares the stored values too: the writer's rows by
        // key follow its stores.
        auto later = db->openQuery("SELECT * FROM Table1 ORDER BY id = 30, id");
        EXPECT_EQ(contents(*later), now) << through;
        EXPECT_EQ(later->sharedBytes(), Raw(path).valueBytes("SELECT * FROM Table1")) << through;

        // The reader stores against the values it read.
        EXPECT_EQ(errorOf([&] { reader.updateRow(2, {{3, QString("mine")}}); }), updateConflict) << through;
        reader.updateRow(0, {{1, QString("عنوان")}});
        EXPECT_EQ(reader.text(0, 1), QString::fromUtf8("عنوان"));
        EXPECT_EQ(Raw(path).scalar("SELECT kholase || '|' || pavaraghi FROM Table1 WHERE id = 1"), "عنوان|منبع تازه");
        EXPECT_EQ(contents(*later), now) << through;
        Raw(path).exec("DELETE FROM Table1; INSERT INTO Table1 VALUES (1, 'نماز', 'سؤال یک', 'پاسخ یک', NULL),"
                       " (2, 'روزه', 'سؤال دو', 'پاسخ دو', 'منبع'), (3, 'حج', 'سؤال سه', 'پاسخ سه', '');");
    }
}

TEST_F(Engine, ARowChangedByAnotherProgramIsNotSharedWhereItDiffers)
{
    auto db = open();
    auto first = db->openTable("Query1");
    Raw(path).exec("UPDATE Table1 SET pasokh = 'پاسخ دیگر' WHERE id = 2");
    auto second = db->openQuery("SELECT *\r\n FROM Table1;\r\n");
    EXPECT_EQ(second->text(1, 3), QString::fromUtf8("پاسخ دیگر"));
    EXPECT_EQ(first->text(1, 3), QString::fromUtf8("پاسخ دو"));
    EXPECT_EQ(second->sharedBytes(), Raw(path).valueBytes("SELECT * FROM Table1")
                                         - Raw(path).valueBytes("SELECT pasokh FROM Table1 WHERE id = 2"));
    EXPECT_EQ(contents(*second), Raw(path).rows("SELECT * FROM Table1"));
}

// ---------------------------------------------------------------------------
// A hostile file

void noisy(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[0]); }

TEST_F(Engine, SchemaCannotCallFunctionsThatAreNotInnocuous)
{
    {
        Raw raw(path);
        ASSERT_EQ(sqlite3_create_function(raw.db, "noisy", 1, SQLITE_UTF8, nullptr, noisy, nullptr, nullptr), SQLITE_OK);
        raw.exec("CREATE VIEW Evil AS SELECT noisy(id) AS id FROM Table1;"
                 "CREATE TABLE Log (v);"
                 "CREATE TRIGGER Spy AFTER INSERT ON Table1 BEGIN INSERT INTO Log VALUES (noisy(new.id)); END;");
    }
    auto db = open();
    ASSERT_EQ(sqlite3_create_function(db->handle(), "noisy", 1, SQLITE_UTF8, nullptr, noisy, nullptr, nullptr),
              SQLITE_OK);
    // The program's own statement may call it; the file's view and trigger may not.
    EXPECT_EQ(db->openQuery("SELECT noisy(7)")->text(0, 0), "7");
    EXPECT_EQ(errorOf([&] { db->openTable("Evil"); }), "Unsafe use of noisy().");
    auto s = db->openTable("Table1");
    EXPECT_EQ(errorOf([&] { s->insertRow(0, {{1, QString("x")}}); }), "Unsafe use of noisy().");
    EXPECT_EQ(s->rowCount(), 3);
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Table1"), "3");
}

TEST_F(Engine, SchemaCannotBeWrittenThroughStatements)
{
    auto db = open();
    db->openQuery("PRAGMA writable_schema = ON");
    EXPECT_NE(errorOf([&] { db->openQuery("UPDATE sqlite_schema SET sql = 'CREATE TABLE Table1 (x)' WHERE name = 'Table1'"); }),
              "<no error>");
    EXPECT_NE(errorOf([&] { db->openQuery("DELETE FROM sqlite_schema WHERE name = 'Query1'"); }), "<no error>");
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM sqlite_schema WHERE name IN ('Table1', 'Query1')"), "2");
    EXPECT_EQ(db->openTable("Table1")->columnCount(), 5);
}

TEST_F(Engine, ExtensionsCannotBeLoaded)
{
    auto db = open();
    EXPECT_EQ(errorOf([&] { db->openQuery("SELECT load_extension('/nonexistent/evil')"); }), "Not authorized.");
}

}  // namespace

// A file that returns endless rows, makes huge values, or runs a statement
// that never gives a row: it stops at the limits with a failure of the kind
// Limit, and the file stays usable.
TEST_F(Engine, EndlessOrHugeResultsStopAtTheLimits)
{
    Raw(path).exec("CREATE VIEW Endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                   " SELECT x AS id, 'k' AS kholase FROM c;"
                   "CREATE VIEW Huge AS SELECT id, zeroblob(900000000) AS kholase FROM Table1;"
                   "CREATE VIEW Slow AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                   " SELECT count(*) AS n FROM c;");
    auto db = open();
    const QString memory = "System resource exceeded. The result needs more memory than the 8 MB allowed for it.";
    const QString stalled =
        "Query timeout expired. The statement went on without giving a row far longer than reading the file needs.";
    struct Case {
        const char* name;
        dbengine::Limits limits;
        QString message;
    };
    const Case cases[] = {
        {"Endless", {std::size_t(8) << 20, std::size_t(1) << 20, std::uint64_t(1) << 28}, memory},
        {"Huge", {std::size_t(8) << 20, std::size_t(1) << 20, std::uint64_t(1) << 28},
         "System resource exceeded. A value is longer than the 1 MB allowed for one value."},
        {"Slow", {std::size_t(1) << 30, std::size_t(1) << 20, std::uint64_t(1) << 22}, stalled},
    };
    for (const Case& c : cases) {
        db->setLimits(c.limits);
        EXPECT_EQ(db->limits().snapshotBytes, c.limits.snapshotBytes);
        try {
            db->openTable(c.name);
            ADD_FAILURE() << c.name << " opened";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
            EXPECT_EQ(e.kind(), EngineError::Kind::Limit) << c.name;
        }
        EXPECT_EQ(db->openTable("Table1")->rowCount(), 3) << "after " << c.name;
    }
    // A result within the limits is read whole; an engine failure keeps its kind.
    EXPECT_EQ(db->openQuery("SELECT length(zeroblob(1000000)), zeroblob(1000000)")->text(0, 0), "1000000");
    try {
        db->openQuery("SELECT * FROM Nope");
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::Provider);
    }
}

namespace {
// A function that takes its time, as a throttled machine does.
void slowly(sqlite3_context* context, int, sqlite3_value** argv)
{
    usleep(150000);
    sqlite3_result_value(context, argv[0]);
}
}  // namespace

// Time alone never stops a statement: one that gives its rows slowly, as on a
// busy machine, is read whole however long it takes.
TEST_F(Engine, ASlowStatementThatGivesRowsIsNeverStopped)
{
    auto db = open();
    ASSERT_EQ(sqlite3_create_function(db->handle(), "slowly", 1, SQLITE_UTF8, nullptr, slowly, nullptr, nullptr),
              SQLITE_OK);
    dbengine::Limits limits = db->limits();
    limits.stallSteps = std::uint64_t(1) << 16;
    db->setLimits(limits);
    // Over a second without a row, then rows a sixth of a second apart.
    auto s = db->openQuery("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 8)"
                           " SELECT slowly(x) FROM c ORDER BY slowly(-x)");
    EXPECT_EQ(s->rowCount(), 8);
    EXPECT_EQ(s->text(0, 0), "8");
}

// The limits follow the file's size: a small file gets the floors, a large
// one room for what it holds, and every file the limits that its size gives.
TEST_F(Engine, DefaultLimitsFollowTheFile)
{
    constexpr std::uint64_t mib = std::uint64_t(1) << 20;
    const double half = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / 2;
    const dbengine::Limits small = dbengine::defaultLimits(100000);
    EXPECT_EQ(small.snapshotBytes, std::min<double>(256 * mib, half));
    EXPECT_EQ(small.valueBytes, 16 * mib + 200000);
    EXPECT_EQ(small.stallSteps, std::uint64_t(1) << 28);
    const std::uint64_t large = 466 * mib;
    const dbengine::Limits big = dbengine::defaultLimits(large);
    EXPECT_EQ(double(big.snapshotBytes), std::min<double>(8.0 * double(large), half));
    EXPECT_GE(big.snapshotBytes, std::min<std::size_t>(std::size_t(large), std::size_t(half)));
    EXPECT_EQ(big.valueBytes, std::min<std::size_t>(2 * large + 16 * mib, big.snapshotBytes));
    EXPECT_EQ(big.stallSteps, 4 * large);
    const dbengine::Limits here = open()->limits();
    const dbengine::Limits expected = dbengine::defaultLimits(std::uint64_t(QFileInfo(path).size()));
    EXPECT_EQ(here.snapshotBytes, expected.snapshotBytes);
    EXPECT_EQ(here.valueBytes, expected.valueBytes);
    EXPECT_EQ(here.stallSteps, expected.stallSteps);
}

// A table without a declared key, as collections converted from other formats
// have: its rows are found by the values read and stored by their rowid,
// under the same optimistic check.
TEST_F(Engine, ATableWithoutAKeyIsStoredByRowid)
{
    Raw(path).exec("CREATE TABLE Loose (kholase TEXT, pasokh TEXT);"
                   "INSERT INTO Loose VALUES ('a', 'one'), ('b', 'two'), ('b', 'two'), ('c', NULL);"
                   "CREATE VIEW LooseView AS SELECT * FROM Loose;");
    auto db = open();
    auto s = db->openTable("LooseView");
    ASSERT_TRUE(s->updatable());
    s->updateRow(0, {{1, QString("first")}});
    EXPECT_EQ(Raw(path).scalar("SELECT pasokh FROM Loose WHERE rowid = 1"), "first");
    EXPECT_EQ(s->text(0, 1), "first");
    // Two rows alike in every value: each store takes one of them.
    s->updateRow(1, {{1, QString("x")}});
    s->updateRow(2, {{1, QString("y")}});
    EXPECT_EQ(Raw(path).scalar("SELECT group_concat(pasokh, ',') FROM (SELECT pasokh FROM Loose WHERE kholase = 'b' "
                               "ORDER BY pasokh)"),
              "x,y");
    // Changed by another program since it was read: not found.
    Raw(path).exec("UPDATE Loose SET pasokh = 'theirs' WHERE kholase = 'c'");
    EXPECT_EQ(errorOf([&] { s->updateRow(3, {{0, QString("mine")}}); }), updateConflict);
    EXPECT_EQ(errorOf([&] { s->deleteRow(3); }), deleteConflict);
    s->insertRow(4, {{0, QString("d")}});
    EXPECT_EQ(s->text(4, 0), "d");
    s->updateRow(4, {{1, QString("four")}});
    EXPECT_EQ(Raw(path).scalar("SELECT pasokh FROM Loose WHERE kholase = 'd'"), "four");
    s->deleteRow(0);
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Loose WHERE kholase = 'a'"), "0");
    EXPECT_EQ(s->rowCount(), 4);

    // Without every column, rows alike in what was read cannot be told apart.
    auto part = db->openQuery("SELECT kholase FROM Loose WHERE kholase = 'b'");
    ASSERT_TRUE(part->updatable());
    EXPECT_EQ(errorOf([&] { part->updateRow(0, {{0, QString("z")}}); }),
              "Insufficient key column information for updating or refreshing.");
    EXPECT_EQ(Raw(path).scalar("SELECT count(*) FROM Loose WHERE kholase = 'b'"), "2");
}

namespace {
// Makes a folder unwritable for this process while it lives: by its mode,
// and where the mode does not bind (root), by the immutable attribute.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& folder) : native_(QFile::encodeName(folder))
    {
        ::chmod(native_.constData(), 0555);
        if (::access(native_.constData(), W_OK) != 0)
            return;
        const int fd = ::open(native_.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~UnwritableFolder()
    {
        if (immutable_) {
            const int fd = ::open(native_.constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(native_.constData(), 0755);
    }
    bool holds() const { return ::access(native_.constData(), W_OK) != 0; }

private:
    QByteArray native_;
    bool immutable_ = false;
};
}  // namespace

// A collection in write-ahead-log mode in a folder the user cannot write:
// its index file cannot be made beside it, and it is read all the same, as
// any read-only file.
TEST_F(Engine, AWriteAheadLogFileInAnUnwritableFolderOpensReadOnly)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("Tirmovan.mdb");
    Raw(file).exec("PRAGMA journal_mode = WAL;"
                   "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT);"
                   "INSERT INTO Table1 (kholase) VALUES ('a'), ('b');");
    ASSERT_FALSE(QFile::exists(file + "-shm")) << "the last connection removes its index file";
    UnwritableFolder unwritable(folder.path());
    if (!unwritable.holds())
        GTEST_SKIP() << "neither the folder's mode nor its immutable attribute binds this process";
    auto db = Database::open(file);
    EXPECT_TRUE(db->readOnly());
    auto s = db->openTable("Table1");
    EXPECT_EQ(contents(*s), (std::vector<QStringList>{{"1", "a"}, {"2", "b"}}));
    EXPECT_FALSE(s->updatable());
    EXPECT_FALSE(QFile::exists(file + "-shm"));
}

// ---------------------------------------------------------------------------
// Long values left in the file at open

namespace {

// A collection of 100 entries whose question and answer are long (about 400
// and 2,000 bytes) and whose title is short; its key is declared.
class LongValues : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        Raw(path).exec(
            "CREATE TABLE Entries (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
            " INSERT INTO Entries SELECT i, 'title ' || i, 'question ' || i || replace(hex(zeroblob(200)), '0', 'q'),"
            " 'answer ' || i || replace(hex(zeroblob(1000)), '0', 'a'), CASE WHEN i % 4 = 0 THEN NULL"
            " ELSE 'source ' || i || replace(hex(zeroblob(100)), '0', 's') END FROM n;"
            "CREATE VIEW EntriesView AS SELECT * FROM Entries;"
            "CREATE TABLE LongNoKey (title TEXT, body TEXT);"
            "INSERT INTO LongNoKey SELECT kholase, pasokh FROM Entries;");
    }
    // The bytes of the long values of the entries.
    std::size_t longBytes() { return Raw(path).valueBytes("SELECT porsesh, pasokh FROM Entries"); }
    // The row of the entry with this id in the snapshot.
    static int rowOf(const Snapshot& s, int id)
    {
        for (int r = 0; r < s.rowCount(); ++r)
            if (s.text(r, 0) == QString::number(id))
                return r;
        return -1;
    }
    // Another program's change, in a process of its own.
    void otherProgram(const char* sql)
    {
        const QByteArray file = path.toUtf8();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* db = nullptr;
            const bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close_v2(db);
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sql;
    }
};

}  // namespace

// Every row in the order the engine gives it, every value as the file holds
// it, the count exact at once; the long values are not in memory until read.
TEST_F(LongValues, RowsComeInTheirOrderAndLongValuesAreReadWhenNeeded)
{
    const std::size_t bytes = longBytes();
    const struct {
        const char* statement;
        bool leavesValues;
    } cases[] = {
        {"SELECT * FROM Entries", true},
        {"SELECT * FROM main.\"EntriesView\"", true},
        {"SELECT *\r\n FROM Entries;\r\n", true},
        {"SELECT * FROM  Entries where pasokh like '%answer 1%'", true},
        {"SELECT * FROM Entries ORDER BY kholase DESC -- newest first", true},
        {"SELECT * FROM Entries ORDER BY id % 7 DESC LIMIT 50", true},  // rows alike in their order
        // Narrowed, it would be another plan (the subquery run whole first): read at open.
        {"SELECT DISTINCT * FROM Entries", false},
        {"SELECT pasokh, id FROM Entries WHERE id % 3 = 0", true},
        {"SELECT kholase, pasokh FROM Entries", false},  // no key: every value is read at open
        {"SELECT * FROM LongNoKey", false},
        {"SELECT id, pasokh || '' AS p FROM Entries", false},  // an expression
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto db = open();
        auto s = db->openQuery(QString::fromUtf8(c.statement));
        const auto expected = Raw(path).rows(QString::fromUtf8(c.statement));
        ASSERT_EQ(s->rowCount(), int(expected.size()));
        if (c.leavesValues)
            EXPECT_LT(s->memoryBytes(), bytes / 4);
        else
            EXPECT_GT(s->memoryBytes(), s->rowCount() * 1000);
        EXPECT_EQ(contents(*s), expected);
    }
}

// The value of a long column left in the file when another program changed
// the file between the open and the reading.
TEST_F(LongValues, AnotherProgramChangesAnEntryBeforeItsLongValuesAreRead)
{
    const QString answerAtOpen = Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 5");
    const struct {
        const char* change;
        const char* shown;  // the answer of entry 5 the snapshot gives: "<open>", "<NULL>" or the text
        bool storeSucceeds;  // a new answer stored over what is shown
    } cases[] = {
        // Another entry changed: entry 5 is as at open.
        {"UPDATE Entries SET pasokh = 'other' WHERE id = 6", "<open>", true},
        // Its answer alone changed: the snapshot shows what the file holds
        // now, and a store compares against it.
        {"UPDATE Entries SET pasokh = 'their answer' WHERE id = 5", "their answer", true},
        // What the snapshot holds of it changed too: it may be another entry.
        {"UPDATE Entries SET kholase = 'their title', pasokh = 'their answer' WHERE id = 5", "<NULL>", false},
        // Deleted, and another entry under its key.
        {"DELETE FROM Entries WHERE id = 5; INSERT INTO Entries VALUES (5, 'new', 'new q', 'new entry', NULL)",
         "<NULL>", false},
        {"DELETE FROM Entries WHERE id = 5", "<NULL>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(QFile::remove(path));
        SetUp();
        auto db = open();
        auto s = db->openTable("Entries");
        const int row = rowOf(*s, 5);
        ASSERT_GE(row, 0);
        otherProgram(c.change);
        const QString shown = s->value(row, 3).value_or("<NULL>");
        EXPECT_EQ(shown, QString::fromUtf8(c.shown) == "<open>" ? answerAtOpen : QString::fromUtf8(c.shown));
        EXPECT_NE(shown, "new entry");
        const QString fileHeld = Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 5");
        const QString error = errorOf([&] { s->updateRow(row, {{3, QString("mine")}}); });
        if (c.storeSucceeds) {
            EXPECT_EQ(error, "<no error>");
            EXPECT_EQ(Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 5"), "mine");
        } else {
            EXPECT_EQ(error, updateConflict);
            EXPECT_EQ(Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 5"), fileHeld);
        }
        // The other rows are all there, in order.
        EXPECT_EQ(s->rowCount(), 100);
        EXPECT_EQ(s->text(99, 1), "title 100");
    }
}

// A value once read stays what the snapshot shows; another program's later
// change is not overwritten by a store.
TEST_F(LongValues, AValueReadIsKeptAndAStoreComparesAgainstIt)
{
    auto db = open();
    auto s = db->openTable("Entries");
    const int row = rowOf(*s, 7);
    const QString atOpen = s->text(row, 3);
    EXPECT_TRUE(atOpen.startsWith("answer 7"));
    otherProgram("UPDATE Entries SET pasokh = 'their answer' WHERE id = 7");
    EXPECT_EQ(s->text(row, 3), atOpen);
    EXPECT_EQ(errorOf([&] { s->updateRow(row, {{3, QString("mine")}}); }), updateConflict);
    EXPECT_EQ(Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 7"), "their answer");
}

// Stores through one snapshot leave the long values of the others as the
// file held them when those were read, a key given again included.
TEST_F(LongValues, StoresThroughOneSnapshotLeaveTheOthersAsRead)
{
    auto db = open();
    auto table = db->openTable("Entries");
    auto search = db->openQuery("SELECT * FROM Entries WHERE id >= 50");
    auto view = db->openTable("EntriesView");
    const QString answer50 = Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 50");
    const QString answer100 = Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 100");
    search->updateRow(rowOf(*search, 50), {{3, QString("stored through the search")}});
    // The last entry deleted, and a new one taking its key.
    search->deleteRow(rowOf(*search, 100));
    search->insertRow(search->rowCount(), {{1, QString("new")}, {3, QString("new entry")}});
    ASSERT_EQ(search->text(search->rowCount() - 1, 0), "100");
    for (Snapshot* s : {table.get(), view.get()}) {
        EXPECT_EQ(s->text(rowOf(*s, 50), 3), answer50);
        EXPECT_EQ(s->text(rowOf(*s, 100), 3), answer100);
        EXPECT_EQ(s->rowCount(), 100);
    }
    // A store through the table compares against what it showed.
    EXPECT_EQ(errorOf([&] { table->updateRow(rowOf(*table, 50), {{3, QString("mine")}}); }), updateConflict);
}

// A read of a long value that fails is the engine's failure, and the value
// stays to be read again.
TEST_F(LongValues, AReadThatFailsCanBeTriedAgain)
{
    auto db = open();
    db->setBusyTimeout(0);
    auto s = db->openTable("Entries");
    {
        Raw other(path);
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_EQ(errorOf([&] { s->text(3, 3); }), QString("Could not use '%1'; file already in use.").arg(path));
        other.exec("COMMIT");
    }
    EXPECT_EQ(s->text(3, 3), Raw(path).scalar("SELECT pasokh FROM Entries WHERE id = 4"));
}

namespace {
// Leaves a copy of `file` at `copy` as a program that stopped in the middle
// of a change leaves it: some pages changed in the file, and the rollback
// journal beside it that undoes them (a hot journal).
void copyInTheMiddleOfAChange(const QString& file, const QString& copy)
{
    Raw raw(file);
    raw.exec("PRAGMA cache_size = 1; BEGIN; UPDATE Big SET v = upper(v);");
    ASSERT_TRUE(QFile::exists(file + "-journal"));
    ASSERT_TRUE(QFile::copy(file, copy));
    ASSERT_TRUE(QFile::copy(file + "-journal", copy + "-journal"));
    raw.exec("ROLLBACK;");
}
}  // namespace

// A file whose change was interrupted must have the change undone before it
// can be read. Where the file or its folder cannot be written, that cannot
// be done: the failure says so, not that the file is no database; where it
// can, the file reads as it was before the change.
TEST_F(Engine, AFileWithAnInterruptedChangeThatCannotBeUndoneSaysSo)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("source.sqlite");
    Raw(file).exec("PRAGMA journal_mode = DELETE;"
                   "CREATE TABLE Big (id INTEGER PRIMARY KEY, v TEXT);"
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000)"
                   " INSERT INTO Big SELECT x, hex(randomblob(200)) || 'x' FROM c;");
    const QString copy = folder.filePath("Tirmovan.mdb");
    copyInTheMiddleOfAChange(file, copy);
    const QString recovery = "Cannot open the file '" + copy + "'. A change to it was interrupted and must be undone "
                             "before it can be read; you need permission to write the file and its folder.";
    // Opened read-only by choice, as by a user who may not write it.
    EXPECT_EQ(errorOf([&] { Database::open(copy, Database::Access::ReadOnly); }), recovery);
    {
        UnwritableFolder unwritable(folder.path());
        if (unwritable.holds())
            EXPECT_EQ(errorOf([&] { Database::open(copy); }), recovery);
        else
            ADD_FAILURE() << "neither the folder's mode nor its immutable attribute binds this process";
    }
    // Where it can be written, the change is undone and the file reads whole.
    auto db = Database::open(copy);
    auto s = db->openTable("Big");
    EXPECT_EQ(s->rowCount(), 2000);
    EXPECT_TRUE(s->text(0, 1).endsWith('x'));
    EXPECT_FALSE(QFile::exists(copy + "-journal"));
}

namespace {
// The peak resident memory of this process since the last reset, in bytes.
std::size_t peakResident()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return std::size_t(line.mid(6).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}
}  // namespace

// One row that a view makes of one value of the file many times over: the
// engine's own memory is bounded too, and the read fails cleanly with a
// failure of the kind Limit long before the row's 1.2 GB are made.
TEST_F(Engine, TheEnginesOwnMemoryIsBoundedForOneRow)
{
    QString columns;
    for (int i = 1; i <= 60; ++i)
        columns += QStringLiteral("%1v AS c%2").arg(i > 1 ? ", " : "").arg(i);
    Raw(path).exec(("CREATE TABLE Long (id INTEGER PRIMARY KEY, v BLOB);"
                    "INSERT INTO Long VALUES (1, randomblob(20000000));"
                    "CREATE VIEW Sixty AS SELECT " + columns + " FROM Long;").toUtf8().constData());
    QFile clear("/proc/self/clear_refs");
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const std::size_t before = peakResident();
    auto db = open();
    try {
        db->openTable("Sixty");
        ADD_FAILURE() << "a row of 1.2 GB was read";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), "System resource exceeded. There is not enough memory for the statement.");
        EXPECT_EQ(e.kind(), EngineError::Kind::Limit);
    }
    if (reset && before > 0)
        EXPECT_LT(peakResident(), before + (std::size_t(600) << 20)) << "the engine's peak";
    EXPECT_EQ(db->openTable("Table1")->rowCount(), 3);
}
