// The sample collection as the build makes it from resources/sample, and the
// tool that makes it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QString>
#include <QStringDecoder>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

class Db {
public:
    explicit Db(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            m_error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool ok() const { return m_db != nullptr; }
    const std::string& error() const { return m_error; }

    std::vector<Row> Rows(const std::string& sql) const
    {
        std::vector<Row> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.emplace_back(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, i)))
                                      : std::string("<null>"));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    long long Number(const std::string& sql) const
    {
        const std::vector<Row> rows = Rows(sql);
        if (rows.size() != 1 || rows[0].size() != 1) {
            ADD_FAILURE() << sql << ": not a single value";
            return -1;
        }
        return std::stoll(rows[0][0]);
    }

private:
    sqlite3* m_db = nullptr;
    std::string m_error;
};

class SampleCollection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new Db(TIRMOVAN_SAMPLE_DB); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(db->ok()) << TIRMOVAN_SAMPLE_DB << ": " << db->error(); }

    // Entries whose text columns satisfy a condition on the concatenated
    // texts, given as an SQL expression over `t`.
    static long long CountWhere(const std::string& condition)
    {
        return db->Number("SELECT count(*) FROM (SELECT kholase || char(1) || porsesh || char(1) || pasokh || "
                          "char(1) || pavaraghi AS t FROM Table1) WHERE " +
                          condition);
    }

    static Db* db;
};

Db* SampleCollection::db = nullptr;

TEST_F(SampleCollection, HasAtLeastThirtyEntries)
{
    EXPECT_GE(db->Number("SELECT count(*) FROM Table1"), 30);
    EXPECT_EQ(db->Number("SELECT count(*) FROM Table1 WHERE id IS NULL OR id < 1"), 0);
}

TEST_F(SampleCollection, SchemaIsTableAndPlainView)
{
    const std::vector<Row> columns = db->Rows("SELECT name, type FROM pragma_table_info('Table1') ORDER BY cid");
    const std::vector<Row> expected = {
        {"id", "INTEGER"}, {"kholase", "TEXT"}, {"porsesh", "TEXT"}, {"pasokh", "TEXT"}, {"pavaraghi", "TEXT"}};
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(db->Rows("SELECT type FROM sqlite_master WHERE name = 'Query1'"), std::vector<Row>{{"view"}});
    const std::vector<Row> viewColumns = db->Rows("SELECT name FROM pragma_table_info('Query1') ORDER BY cid");
    EXPECT_EQ(viewColumns, (std::vector<Row>{{"id"}, {"kholase"}, {"porsesh"}, {"pasokh"}, {"pavaraghi"}}));
}

TEST_F(SampleCollection, ViewYieldsTheTableRows)
{
    const std::vector<Row> table = db->Rows("SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1 ORDER BY id");
    const std::vector<Row> view = db->Rows("SELECT * FROM Query1 ORDER BY id");
    ASSERT_GE(table.size(), 30u);
    EXPECT_EQ(view, table);
}

TEST_F(SampleCollection, TitlesAreSingleNonEmptyLines)
{
    EXPECT_EQ(db->Number("SELECT count(*) FROM Table1 WHERE trim(coalesce(kholase, '')) = '' OR "
                         "instr(kholase, char(10)) OR instr(kholase, char(13))"),
              0);
    EXPECT_EQ(db->Number("SELECT count(*) FROM Table1 WHERE trim(coalesce(porsesh, '')) = '' OR "
                         "trim(coalesce(pasokh, '')) = '' OR pavaraghi IS NULL"),
              0);
}

TEST_F(SampleCollection, OneAnswerIsLongVariedProse)
{
    const std::vector<Row> rows = db->Rows("SELECT pasokh FROM Table1 WHERE length(pasokh) >= 20000");
    ASSERT_EQ(rows.size(), 1u);
    // Paragraphs, mostly different from one another: not one line repeated.
    const std::string& text = rows[0][0];
    std::set<std::string> lines;
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            lines.insert(text.substr(start, end - start));
            ++count;
        }
        start = end + 2;
    }
    EXPECT_GE(count, 30u);
    EXPECT_GE(lines.size(), count - 2);
    EXPECT_GE(QString::fromUtf8(text).size(), 20000);
}

struct LetterCase {
    const char* name;
    const char* condition;
    long long atLeast;
};

void PrintTo(const LetterCase& c, std::ostream* os)
{
    *os << c.name;
}

class Contents : public SampleCollection, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(Contents, EntriesExist)
{
    EXPECT_GE(CountWhere(GetParam().condition), GetParam().atLeast) << GetParam().condition;
}

INSTANTIATE_TEST_SUITE_P(
    Sample, Contents,
    ::testing::Values(
        // Old Windows data: Arabic yeh and kaf in most entries, Persian ones in a few.
        LetterCase{"ArabicYehOnly", "instr(t, char(1610)) AND NOT instr(t, char(1740))", 20},
        LetterCase{"ArabicKaf", "instr(t, char(1603)) AND NOT instr(t, char(1705))", 20},
        LetterCase{"PersianYehOnly", "instr(t, char(1740)) AND NOT instr(t, char(1610))", 2},
        LetterCase{"PersianKaf", "instr(t, char(1705)) AND NOT instr(t, char(1603))", 2},
        LetterCase{"ZeroWidthNonJoiner", "instr(t, char(8204))", 10},
        LetterCase{"Fatha", "instr(t, char(1614))", 2},
        LetterCase{"Damma", "instr(t, char(1615))", 2},
        LetterCase{"Kasra", "instr(t, char(1616))", 2},
        LetterCase{"Shadda", "instr(t, char(1617))", 2},
        LetterCase{"Tanwin", "instr(t, char(1611)) OR instr(t, char(1612)) OR instr(t, char(1613))", 2},
        LetterCase{"CrLfLineBreaks", "instr(t, char(13, 10))", 30}),
    [](const ::testing::TestParamInfo<LetterCase>& info) { return std::string(info.param.name); });

TEST_F(SampleCollection, ApostropheInEveryTextOfAnEntry)
{
    EXPECT_GE(db->Number("SELECT count(*) FROM Table1 WHERE instr(porsesh, '''') AND instr(pasokh, '''') AND "
                         "instr(pavaraghi, '''')"),
              1);
}

TEST_F(SampleCollection, PercentAndUnderscoreInQuestionAndAnswer)
{
    EXPECT_GE(db->Number("SELECT count(*) FROM Table1 WHERE instr(porsesh, '%') AND instr(porsesh, '_') AND "
                         "instr(pasokh, '%') AND instr(pasokh, '_')"),
              1);
}

TEST_F(SampleCollection, RtfAnswerIsWellFormed)
{
    const std::vector<Row> rows = db->Rows("SELECT pasokh FROM Table1 WHERE pasokh LIKE '{\\rtf1%'");
    ASSERT_GE(rows.size(), 1u);
    for (const Row& row : rows) {
        const std::string& rtf = row[0];
        int depth = 0;
        bool balanced = true;
        for (std::size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;  // an escaped character never opens or closes a group
            } else if (rtf[i] == '{') {
                ++depth;
            } else if (rtf[i] == '}') {
                balanced = balanced && --depth >= 0;
            }
        }
        EXPECT_TRUE(balanced && depth == 0) << "unbalanced braces";
        EXPECT_NE(rtf.find("\\u1"), std::string::npos) << "no Persian as \\u escapes";
        for (unsigned char c : rtf)
            EXPECT_LT(c, 0x80) << "RTF text must be plain ASCII";
    }
}

TEST_F(SampleCollection, EmptySources)
{
    EXPECT_GE(db->Number("SELECT count(*) FROM Table1 WHERE pavaraghi = ''"), 1);
}

TEST_F(SampleCollection, LineBreaksAreCrLfOnly)
{
    // Neither a lone LF nor a lone CR anywhere.
    for (const char* column : {"kholase", "porsesh", "pasokh", "pavaraghi"}) {
        const std::string stripped = std::string("replace(") + column + ", char(13, 10), '')";
        EXPECT_EQ(db->Number("SELECT count(*) FROM Table1 WHERE instr(" + stripped + ", char(10)) OR instr(" +
                             stripped + ", char(13))"),
                  0)
            << column;
    }
}

TEST_F(SampleCollection, TextsAreValidUtf8)
{
    for (const Row& row : db->Rows("SELECT kholase, porsesh, pasokh, pavaraghi FROM Table1")) {
        for (const std::string& text : row) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString decoded = decoder(QByteArray::fromStdString(text));
            EXPECT_FALSE(decoder.hasError()) << text.substr(0, 60);
            EXPECT_FALSE(decoded.contains(QChar(0xFFFD)));
        }
    }
}

// mkcollection: a new file each time; nothing left behind on failure.
class MakeCollection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One folder a test process: ctest runs the tests side by side.
        dir = fs::path(::testing::TempDir()) / ("mkcollection-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        output = dir / "out" / "Collection.mdb";
    }

    int Run(const std::string& script)
    {
        const fs::path sql = dir / "script.sql";
        std::ofstream(sql, std::ios::binary) << script;
        const std::string command = std::string("\"") + TIRMOVAN_MKCOLLECTION + "\" \"" + sql.string() + "\" \"" +
                                    output.string() + "\" 2>/dev/null";
        return std::system(command.c_str());
    }

    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path output;
};

TEST_F(MakeCollection, ReplacesAnOldFile)
{
    fs::create_directories(output.parent_path());
    std::ofstream(output, std::ios::binary) << "not a database";
    ASSERT_EQ(Run("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('a''b'), ('ج');"), 0);
    Db db(output.string());
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_EQ(db.Rows("SELECT x FROM t ORDER BY rowid"), (std::vector<Row>{{"a'b"}, {"ج"}}));
}

TEST_F(MakeCollection, BadScriptLeavesNoFile)
{
    EXPECT_NE(Run("CREATE TABLE t (x TEXT); INSERT INTO nowhere VALUES (1);"), 0);
    EXPECT_FALSE(fs::exists(output));
    // An old file is gone too rather than kept stale.
    std::ofstream(output, std::ios::binary) << "old";
    EXPECT_NE(Run("THIS IS NOT SQL"), 0);
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(MakeCollection, MissingScriptFails)
{
    const std::string command = std::string("\"") + TIRMOVAN_MKCOLLECTION + "\" \"" + (dir / "none.sql").string() +
                                "\" \"" + output.string() + "\" 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
