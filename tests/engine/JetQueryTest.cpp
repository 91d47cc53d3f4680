// Saved Jet queries rebuilt from their MSysQueries rows: the statement each
// shape gives (or the refusal), and the rows that statement reads from a
// small database with the engine's LIKE.
#include "db/engine/JetQuery.h"
#include "db/engine/Like.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

using dbengine::QueryRow;
using dbengine::rebuildQuery;

namespace {

// Texts compared as UTF-8, so that a failure shows them.
std::string u8(const QString& s) { return s.toStdString(); }
std::vector<std::string> u8(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Rows as a query designer writes them, in the order of their Order bytes.
struct Part {
    int attribute;
    int flag = 0;
    std::optional<QString> expression = std::nullopt;
    std::optional<QString> name1 = std::nullopt;
    std::optional<QString> name2 = std::nullopt;
};

std::vector<QueryRow> rowsOf(const std::vector<Part>& parts)
{
    std::vector<QueryRow> rows;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        QueryRow r;
        r.attribute = p.attribute;
        r.flag = p.flag;
        r.expression = p.expression;
        r.name1 = p.name1;
        r.name2 = p.name2;
        r.order = QByteArray(1, char(i));
        rows.push_back(r);
    }
    return rows;
}

// The rows of a select query: start, kind, then the given parts, end.
std::vector<Part> select(std::vector<Part> parts)
{
    parts.insert(parts.begin(), {Part{0}, Part{1, 1}});
    parts.push_back(Part{255});
    return parts;
}

Part table(const QString& name, std::optional<QString> alias = std::nullopt) { return Part{5, 0, std::nullopt, name, alias}; }
Part column(const QString& expression, std::optional<QString> alias = std::nullopt)
{
    return Part{6, 0, expression, alias};
}
Part options(int flag, std::optional<QString> name1 = std::nullopt) { return Part{3, flag, std::nullopt, name1}; }
Part join(int type, const QString& left, const QString& right, const QString& on) { return Part{7, type, on, left, right}; }
Part where(const QString& expression) { return Part{8, 0, expression}; }
Part groupBy(const QString& expression) { return Part{9, 0, expression}; }
Part having(const QString& expression) { return Part{10, 0, expression}; }
Part orderBy(const QString& expression, bool descending = false)
{
    return Part{11, 0, expression, descending ? std::optional<QString>(QStringLiteral("D")) : std::nullopt};
}

// A small collection: entries with Persian titles, a date and a yes/no
// column stored as the Jet reader stores them, and a table to join.
class Collection {
public:
    Collection()
    {
        sqlite3_open(":memory:", &db_);
        dbengine::registerLike(db_);
        const char* schema =
            "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT,"
            " `تاریخ ثبت` TEXT, ok INTEGER, `odd \"name\"` TEXT);"
            "INSERT INTO Table1 VALUES"
            " (1, 'نماز', 'پرسش یک', 'پاسخ یک', 'منبع', '2020-01-02 00:00:00', -1, 'a'),"
            " (2, 'روزه', 'پرسش دو', 'پاسخ دو', NULL, '2021-06-30 13:45:00', 0, 'b'),"
            " (3, 'كتاب', 'سؤال 50%', NULL, 'منبع', '1999-12-31 23:59:59', -1, NULL),"
            " (4, 'Abc', 'it''s', '', NULL, NULL, 0, 'a'),"
            " (5, 'کتابخانه', 'پرسش_پنج', 'پاسخ', 'منبع دو', '2020-01-02 08:00:00', -1, 'c');"
            "CREATE TABLE Topics (tid INTEGER PRIMARY KEY, entry INTEGER, topic TEXT);"
            "INSERT INTO Topics VALUES (10, 1, 'فقه'), (11, 1, 'عبادات'), (12, 3, 'کتاب'), (13, 9, 'بی‌جا');";
        char* error = nullptr;
        if (sqlite3_exec(db_, schema, nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << error;
        sqlite3_free(error);
    }
    ~Collection() { sqlite3_close(db_); }

    // Every row the statement reads, each as its values joined by '|'
    // (NULL as "NULL"); an error as "error: <message>".
    QStringList rows(const QString& statement) const
    {
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = statement.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &s, &tail) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db_))};
        EXPECT_EQ(tail, sql.constData() + sql.size()) << "more than one statement";
        EXPECT_TRUE(sqlite3_stmt_readonly(s));
        QStringList result;
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                values << (sqlite3_column_type(s, c) == SQLITE_NULL
                               ? QStringLiteral("NULL")
                               : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
            result << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        return result;
    }

    QStringList columnNames(const QString& statement) const
    {
        sqlite3_stmt* s = nullptr;
        QStringList names;
        if (sqlite3_prepare_v2(db_, statement.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db_))};
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            names << QString::fromUtf8(sqlite3_column_name(s, c));
        sqlite3_finalize(s);
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};

// One shape: its rows, the statement expected, and the rows it reads from
// the collection (each row's values joined by '|'), in order.
struct Shape {
    const char* what;
    std::vector<Part> parts;
    QString statement;
    QStringList rows;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.what; }

class Shapes : public testing::TestWithParam<Shape> {};

TEST_P(Shapes, RebuildAndRead)
{
    const Shape& shape = GetParam();
    const dbengine::QueryResult result = rebuildQuery(rowsOf(shape.parts));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(u8(*result.statement), u8(shape.statement));
    EXPECT_EQ(u8(Collection().rows(*result.statement)), u8(shape.rows)) << u8(*result.statement);
}

const QString t1 = QStringLiteral("Table1");

INSTANTIATE_TEST_SUITE_P(Select, Shapes, testing::Values(
    Shape{"a table alone: every column", select({table(t1), orderBy("id")}),
          "SELECT * FROM `Table1` ORDER BY `id`",
          {"1|نماز|پرسش یک|پاسخ یک|منبع|2020-01-02 00:00:00|-1|a",
           "2|روزه|پرسش دو|پاسخ دو|NULL|2021-06-30 13:45:00|0|b",
           "3|كتاب|سؤال 50%|NULL|منبع|1999-12-31 23:59:59|-1|NULL",
           "4|Abc|it's||NULL|NULL|0|a",
           "5|کتابخانه|پرسش_پنج|پاسخ|منبع دو|2020-01-02 08:00:00|-1|c"}},
    Shape{"the kind in the start row", {Part{0, 1}, table(t1), column("id"), where("id=4")},
          "SELECT `id` FROM `Table1` WHERE (`id` = 4)", {"4"}},
    Shape{"the * option", select({options(1), table(t1), where("id=4")}),
          "SELECT * FROM `Table1` WHERE (`id` = 4)", {"4|Abc|it's||NULL|NULL|0|a"}},
    Shape{"the * option with a named column after it",
          select({options(1), table(t1), column("[Table1].[id]", "n"), where("id=4")}),
          "SELECT *, `Table1`.`id` AS `n` FROM `Table1` WHERE (`id` = 4)", {"4|Abc|it's||NULL|NULL|0|a|4"}},
    Shape{"columns with and without aliases, names with spaces and Persian names",
          select({table(t1, "t"), column("t.id"), column("[t].[kholase]", "عنوان"), column("[تاریخ ثبت]", "when"),
                  column("t![odd \"name\"]"), where("[t].[id] In (1, 3)"), orderBy("t.id")}),
          "SELECT `t`.`id`, `t`.`kholase` AS `عنوان`, `تاریخ ثبت` AS `when`, `t`.`odd \"name\"` "
          "FROM `Table1` AS `t` WHERE (`t`.`id` IN (1, 3)) ORDER BY `t`.`id`",
          {"1|نماز|2020-01-02 00:00:00|a", "3|كتاب|1999-12-31 23:59:59|NULL"}},
    Shape{"a table's every column", select({table(t1), column("Table1.*"), where("id = 2")}),
          "SELECT `Table1`.* FROM `Table1` WHERE (`id` = 2)", {"2|روزه|پرسش دو|پاسخ دو|NULL|2021-06-30 13:45:00|0|b"}},
    Shape{"DISTINCT", select({options(2), table(t1), column("pavaraghi"), orderBy("pavaraghi")}),
          "SELECT DISTINCT `pavaraghi` FROM `Table1` ORDER BY `pavaraghi`", {"NULL", "منبع", "منبع دو"}},
    Shape{"DISTINCTROW over one table is every row", select({options(8), table(t1), column("ok"), orderBy("id")}),
          "SELECT `ok` FROM `Table1` ORDER BY `id`", {"-1", "0", "-1", "0", "-1"}},
    Shape{"TOP n without ORDER BY takes the first rows", select({options(0x10, "2"), table(t1), column("id")}),
          "SELECT `id` FROM `Table1` LIMIT 2", {"1", "2"}},
    Shape{"TOP n keeps the rows that tie with the last",
          select({options(0x10, "2"), table(t1), column("ok"), orderBy("ok")}),
          "SELECT `ok` FROM `Table1` ORDER BY `ok` LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY "
          "`ok`) AS r FROM `Table1`) WHERE r <= 2)",
          {"-1", "-1", "-1"}},
    Shape{"TOP n with a tie at the last place",
          select({options(0x10, "2"), table(t1), column("[odd \"name\"]"), orderBy("[odd \"name\"]")}),
          "SELECT `odd \"name\"` FROM `Table1` ORDER BY `odd \"name\"` LIMIT (SELECT count(*) FROM "
          "(SELECT rank() OVER (ORDER BY `odd \"name\"`) AS r FROM `Table1`) WHERE r <= 2)",
          {"NULL", "a", "a"}},
    Shape{"TOP n takes fewer rows when no tie", select({options(0x10, "1"), table(t1), column("id"), orderBy("ok"), orderBy("id", true)}),
          "SELECT `id` FROM `Table1` ORDER BY `ok`, `id` DESC LIMIT (SELECT count(*) FROM (SELECT rank() OVER "
          "(ORDER BY `ok`, `id` DESC) AS r FROM `Table1`) WHERE r <= 1)",
          {"5"}},
    Shape{"DISTINCT TOP n ranks the distinct rows",
          select({options(0x12, "2"), table(t1), column("ok"), column("[odd \"name\"]"), orderBy("ok", true), orderBy("[odd \"name\"]")}),
          "SELECT DISTINCT `ok`, `odd \"name\"` FROM `Table1` ORDER BY `ok` DESC, `odd \"name\"` LIMIT (SELECT count(*) "
          "FROM (SELECT rank() OVER (ORDER BY `ok` DESC, `odd \"name\"`) AS r FROM `Table1` GROUP BY `ok`, `odd \"name\"`) "
          "WHERE r <= 2)",
          {"0|a", "0|b"}},
    Shape{"DISTINCT TOP n counts each distinct row once",
          select({options(0x12, "1"), table(t1), column("pavaraghi"), orderBy("pavaraghi")}),
          "SELECT DISTINCT `pavaraghi` FROM `Table1` ORDER BY `pavaraghi` LIMIT (SELECT count(*) FROM (SELECT rank() OVER "
          "(ORDER BY `pavaraghi`) AS r FROM `Table1` GROUP BY `pavaraghi`) WHERE r <= 1)",
          {"NULL"}},
    Shape{"TOP n PERCENT rounds up", select({options(0x30, "50"), table(t1), column("id"), orderBy("id", true)}),
          "SELECT `id` FROM `Table1` ORDER BY `id` DESC LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER "
          "BY `id` DESC) AS r, count(*) OVER () AS c FROM `Table1`) WHERE r <= (c * 50 + 99) / 100)",
          {"5", "4", "3"}},
    Shape{"TOP n PERCENT without ORDER BY", select({options(0x30, "20"), table(t1), column("id")}),
          "SELECT `id` FROM `Table1` LIMIT (SELECT (count(*) * 20 + 99) / 100 FROM (SELECT `id` FROM "
          "`Table1`))",
          {"1"}},
    Shape{"WITH OWNERACCESS OPTION changes no row", select({options(4), table(t1), column("id"), where("id < 3")}),
          "SELECT `id` FROM `Table1` WHERE (`id` < 3)", {"1", "2"}}));

INSTANTIATE_TEST_SUITE_P(Where, Shapes, testing::Values(
    Shape{"strings in both quotes, a quote inside",
          select({table(t1), column("id"), where("porsesh = \"it's\" Or kholase = 'نماز' Or porsesh = \"say \"\"hi\"\"\"")}),
          "SELECT `id` FROM `Table1` WHERE ((`porsesh` = 'it''s') OR (`kholase` = 'نماز') OR (`porsesh` = "
          "'say \"hi\"'))",
          {"1", "4"}},
    Shape{"dates compare in time order", select({table(t1), column("id"), where("[تاریخ ثبت] >= #1/2/2020# And [تاریخ ثبت] < #2020-01-02 08:00#"), orderBy("id")}),
          "SELECT `id` FROM `Table1` WHERE ((`تاریخ ثبت` >= '2020-01-02 00:00:00') AND (`تاریخ ثبت` < "
          "'2020-01-02 08:00:00')) ORDER BY `id`",
          {"1"}},
    Shape{"a date with a time of the afternoon", select({table(t1), column("id"), where("[تاریخ ثبت] = #6/30/2021 1:45:00 PM#")}),
          "SELECT `id` FROM `Table1` WHERE (`تاریخ ثبت` = '2021-06-30 13:45:00')", {"2"}},
    Shape{"yes and no", select({table(t1), column("id"), where("ok = True And Not (id = 1) Or ok = No And id = 4"), orderBy("id")}),
          "SELECT `id` FROM `Table1` WHERE (((`ok` = (-1)) AND (NOT (`id` = 1))) OR ((`ok` = 0) AND (`id` = 4))) "
          "ORDER BY `id`",
          {"3", "4", "5"}},
    Shape{"a sign before a sign or before True is no comment", select({table(t1), column("id"), where("id = - -1 Or id=-True Or id=--2")}),
          "SELECT `id` FROM `Table1` WHERE ((`id` = (- (- 1))) OR (`id` = (- (-1))) OR (`id` = (- (- 2))))",
          {"1", "2"}},
    Shape{"Not of a yes/no value is Jet's", select({table(t1), column("id"), where("Not ok"), orderBy("id")}),
          "SELECT `id` FROM `Table1` WHERE (~ `ok`) ORDER BY `id`", {"2", "4"}},
    Shape{"LIKE with * and ? folds letters as the search does",
          select({table(t1), column("id"), where("kholase Like \"*کتاب*\" Or kholase Like 'ab?'"), orderBy("id")}),
          "SELECT `id` FROM `Table1` WHERE ((`kholase` LIKE '%کتاب%') OR (`kholase` LIKE 'ab_')) ORDER BY `id`",
          {"3", "4", "5"}},
    Shape{"LIKE: % and _ are Jet's own characters", select({table(t1), column("id"), where("porsesh Like \"*50%\" Or porsesh Like '*_*'"), orderBy("id")}),
          "SELECT `id` FROM `Table1` WHERE ((`porsesh` LIKE '%50\\%' ESCAPE '\\') OR (`porsesh` LIKE '%\\_%' "
          "ESCAPE '\\')) ORDER BY `id`",
          {"3", "5"}},
    Shape{"LIKE: the escape character itself, escaped only where an escape is needed",
          select({table(t1), column("id"), where("porsesh Like \"*\\*\" Or porsesh Like \"*_\\*\"")}),
          "SELECT `id` FROM `Table1` WHERE ((`porsesh` LIKE '%\\%') OR (`porsesh` LIKE '%\\_\\\\%' ESCAPE '\\'))", {}},
    Shape{"LIKE: a wildcard in brackets is itself", select({table(t1), column("id"), where("porsesh Not Like \"*[?]*\" And porsesh Like \"[پ]*\""), orderBy("id")}),
          "SELECT `id` FROM `Table1` WHERE ((`porsesh` NOT LIKE '%?%') AND (`porsesh` LIKE 'پ%')) ORDER BY `id`",
          {"1", "2", "5"}},
    Shape{"& treats Null as an empty text", select({table(t1), column("kholase & \" - \" & pavaraghi", "t"), orderBy("id")}),
          "SELECT (CASE WHEN `kholase` IS NULL AND ' - ' IS NULL AND `pavaraghi` IS NULL THEN NULL ELSE "
          "coalesce(`kholase`, '') || coalesce(' - ', '') || coalesce(`pavaraghi`, '') END) AS `t` FROM `Table1` "
          "ORDER BY `id`",
          {"نماز - منبع", "روزه - ", "كتاب - منبع", "Abc - ", "کتابخانه - منبع دو"}},
    Shape{"& of two Nulls is Null", select({table(t1), column("pasokh & pavaraghi"), where("id In (3, 4)"), orderBy("id")}),
          "SELECT (CASE WHEN `pasokh` IS NULL AND `pavaraghi` IS NULL THEN NULL ELSE coalesce(`pasokh`, '') || "
          "coalesce(`pavaraghi`, '') END) AS `Expr1000` FROM `Table1` WHERE (`id` IN (3, 4)) ORDER BY `id`",
          {"منبع", ""}},
    Shape{"Is Null, Is Not Null, Between, Not In",
          select({table(t1), column("id"), where("pasokh Is Not Null And pavaraghi Is Null Or id Between 4 And 5 And id Not In (4)"), orderBy("id")}),
          "SELECT `id` FROM `Table1` WHERE (((`pasokh` IS NOT NULL) AND (`pavaraghi` IS NULL)) OR ((`id` "
          "BETWEEN 4 AND 5) AND (`id` NOT IN (4)))) ORDER BY `id`",
          {"2", "4", "5"}},
    Shape{"arithmetic, Jet's division", select({table(t1), column("id / 2 + -1 * 3", "x"), where("id = 3")}),
          "SELECT ((CAST(`id` AS REAL) / 2) + ((- 1) * 3)) AS `x` FROM `Table1` WHERE (`id` = 3)", {"-1.5"}},
    Shape{"a comparison as a value is Jet's -1", select({table(t1), column("id = 1"), column("1.5e1 < .5", "f"), where("id < 3"), orderBy("id")}),
          "SELECT (- (`id` = 1)) AS `Expr1000`, (- (1.5e1 < 0.5)) AS `f` FROM `Table1` WHERE (`id` < 3) ORDER BY "
          "`id`",
          {"-1|0", "0|0"}}));

INSTANTIATE_TEST_SUITE_P(JoinsAndGroups, Shapes, testing::Values(
    Shape{"inner join", select({table(t1), table("Topics"), column("Table1.id"), column("topic"), join(1, t1, "Topics", "Table1.id = Topics.entry"), orderBy("tid")}),
          "SELECT `Table1`.`id`, `topic` FROM `Table1` INNER JOIN `Topics` ON (`Table1`.`id` = "
          "`Topics`.`entry`) ORDER BY `tid`",
          {"1|فقه", "1|عبادات", "3|کتاب"}},
    Shape{"columns of the same name are named with their tables",
          select({table(t1), table("Topics"), column("Table1.id"), column("Topics.entry", "id"), column("tid"), column("[Topics].[tid]"),
                  join(1, t1, "Topics", "Table1.id = Topics.entry"), orderBy("tid")}),
          "SELECT `Table1`.`id` AS `Table1.id`, `Topics`.`entry` AS `id`, `tid`, `Topics`.`tid` AS `Topics.tid` FROM "
          "`Table1` INNER JOIN `Topics` ON (`Table1`.`id` = `Topics`.`entry`) ORDER BY `tid`",
          {"1|1|10|10", "1|1|11|11", "3|3|12|12"}},
    Shape{"left join with aliases", select({table(t1, "a"), table("Topics", "b"), column("a.id"), column("b.topic"), join(2, "a", "b", "a.id = b.entry"), where("a.id <= 3"), orderBy("a.id"), orderBy("b.tid")}),
          "SELECT `a`.`id`, `b`.`topic` FROM `Table1` AS `a` LEFT JOIN `Topics` AS `b` ON (`a`.`id` "
          "= `b`.`entry`) WHERE (`a`.`id` <= 3) ORDER BY `a`.`id`, `b`.`tid`",
          {"1|فقه", "1|عبادات", "2|NULL", "3|کتاب"}},
    Shape{"right join", select({table(t1), table("Topics"), column("Table1.id"), column("topic"), join(3, t1, "Topics", "Table1.id = Topics.entry"), orderBy("tid")}),
          "SELECT `Table1`.`id`, `topic` FROM `Table1` RIGHT JOIN `Topics` ON (`Table1`.`id` = "
          "`Topics`.`entry`) ORDER BY `tid`",
          {"1|فقه", "1|عبادات", "3|کتاب", "NULL|بی‌جا"}},
    Shape{"a join of a join and a table", select({table(t1), table("Topics", "a"), table("Topics", "b"), column("Table1.id"), column("a.tid"), column("b.tid"),
                  join(1, t1, "a", "Table1.id = a.entry"), join(2, "a", "b", "a.tid + 1 = b.tid"), orderBy("a.tid")}),
          "SELECT `Table1`.`id`, `a`.`tid` AS `a.tid`, `b`.`tid` AS `b.tid` FROM (`Table1` INNER JOIN `Topics` AS `a` ON "
          "(`Table1`.`id` = `a`.`entry`)) LEFT JOIN `Topics` AS `b` ON ((`a`.`tid` + 1) = `b`.`tid`) ORDER BY `a`.`tid`",
          {"1|10|11", "1|11|12", "3|12|13"}},
    Shape{"a join of a table and a join", select({table(t1), table("Topics", "a"), table("Topics", "b"), column("Table1.id"), column("a.tid"), column("b.tid"),
                  join(1, "a", "b", "a.entry = b.entry"), join(2, t1, "a", "Table1.id = a.entry"), orderBy("Table1.id"), orderBy("a.tid"), orderBy("b.tid")}),
          "SELECT `Table1`.`id`, `a`.`tid` AS `a.tid`, `b`.`tid` AS `b.tid` FROM `Table1` LEFT JOIN (`Topics` AS `a` INNER "
          "JOIN `Topics` AS `b` ON (`a`.`entry` = `b`.`entry`)) ON (`Table1`.`id` = `a`.`entry`) ORDER BY `Table1`.`id`, "
          "`a`.`tid`, `b`.`tid`",
          {"1|10|10", "1|10|11", "1|11|10", "1|11|11", "2|NULL|NULL", "3|12|12", "4|NULL|NULL", "5|NULL|NULL"}},
    Shape{"two conditions of one join", select({table(t1), table("Topics"), column("tid"), join(1, t1, "Topics", "Table1.id = Topics.entry"), join(1, t1, "Topics", "Topics.topic <> 'فقه'")}),
          "SELECT `tid` FROM `Table1` INNER JOIN `Topics` ON ((`Table1`.`id` = `Topics`.`entry`) AND "
          "(`Topics`.`topic` <> 'فقه'))",
          {"11", "12"}},
    Shape{"a join beside a table read whole", select({table("Topics", "x"), table(t1), table("Topics"), column("count(*)", "n"), join(1, t1, "Topics", "Table1.id = Topics.entry")}),
          "SELECT count(*) AS `n` FROM `Topics` AS `x`, (`Table1` INNER JOIN `Topics` ON (`Table1`.`id` = "
          "`Topics`.`entry`))",
          {"12"}},
    Shape{"GROUP BY and HAVING", select({table(t1), column("pavaraghi"), column("Count(*)", "n"), column("Sum(id)"), groupBy("pavaraghi"), having("Count(*) > 1")}),
          "SELECT `pavaraghi`, count(*) AS `n`, sum(`id`) AS `Expr1002` FROM `Table1` GROUP BY `pavaraghi` "
          "HAVING (count(*) > 1)",
          {"NULL|2|6", "منبع|2|4"}},
    Shape{"ORDER BY a name that is also an alias sorts by the table's column",
          select({table(t1), column("porsesh", "kholase"), where("id < 3"), orderBy("kholase")}),
          "SELECT `porsesh` AS `kholase` FROM `Table1` WHERE (`id` < 3) ORDER BY +`kholase`",
          {"پرسش دو", "پرسش یک"}}));

// One refusal: the rows and a piece of the message.
struct Refusal {
    const char* what;
    std::vector<Part> parts;
    QString message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, SayWhy)
{
    const Refusal& r = GetParam();
    const dbengine::QueryResult result = rebuildQuery(rowsOf(r.parts));
    ASSERT_FALSE(result.ok()) << result.statement->toStdString();
    EXPECT_EQ(u8(result.error), u8(QStringLiteral("Cannot translate the saved query: ") + r.message));
}

std::vector<Part> ofKind(int kind) { return {Part{0}, Part{1, kind}, table(t1), Part{255}}; }

INSTANTIATE_TEST_SUITE_P(Kinds, Refusals, testing::Values(
    Refusal{"make-table", ofKind(2), "it is a make-table query; only select queries can be read."},
    Refusal{"append", ofKind(3), "it is an append query; only select queries can be read."},
    Refusal{"update", ofKind(4), "it is an update query; only select queries can be read."},
    Refusal{"delete", ofKind(5), "it is a delete query; only select queries can be read."},
    Refusal{"crosstab", ofKind(6), "it is a crosstab query; only select queries can be read."},
    Refusal{"data definition", ofKind(7), "it is a data-definition query; only select queries can be read."},
    Refusal{"pass-through", ofKind(8), "it is a pass-through query; only select queries can be read."},
    Refusal{"union", ofKind(9), "it is a union query; only select queries can be read."},
    Refusal{"unknown kind", ofKind(12), "it is a query of the unknown kind 12."},
    Refusal{"no kind", {Part{0}, table(t1)}, "it does not say what kind of query it is."},
    Refusal{"the kind in the start row", {Part{0, 5}, table(t1)}, "it is a delete query; only select queries can be read."},
    Refusal{"two start rows", {Part{0}, Part{0, 1}, table(t1)}, "it has more than one start row."},
    Refusal{"parameters", select({Part{2, 10, std::nullopt, QStringLiteral("Which title?")}, table(t1), where("kholase = [Which title?]")}),
            "it asks for the parameter 'Which title?', which cannot be given here."},
    Refusal{"another database", select({Part{4, 0, std::nullopt, QStringLiteral("C:\\other.mdb")}, table(t1)}),
            "it reads from another database, which cannot be translated."},
    Refusal{"no table", select({column("1")}), "it names no input table."},
    Refusal{"unknown options", select({options(0x40), table(t1)}), "it has the unknown options 64."},
    Refusal{"DISTINCT TOP n of every column, sorted", select({options(0x13, "2"), table(t1), orderBy("id")}),
            "it uses TOP with DISTINCT and ORDER BY over columns that cannot be grouped, which cannot be translated."},
    Refusal{"TOP without a number", select({options(0x10, "x"), table(t1)}), "its TOP x is not a number of rows it can take."},
    Refusal{"DISTINCTROW over a join", select({options(8), table(t1), table("Topics"), join(1, t1, "Topics", "id = entry")}),
            "it uses DISTINCTROW over more than one table, which cannot be translated."},
    Refusal{"a join of a table not read", select({table(t1), join(1, t1, "Other", "id = x")}),
            "one of its joins names the table 'Other', which is not among its input tables."},
    Refusal{"an unknown join", select({table(t1), table("Topics"), join(4, t1, "Topics", "id = entry")}),
            "one of its joins is of the unknown kind 4."},
    Refusal{"two WHERE rows", select({table(t1), where("id = 1"), where("id = 2")}), "it has more than one WHERE clause."}));

INSTANTIATE_TEST_SUITE_P(Expressions, Refusals, testing::Values(
    Refusal{"IIf", select({table(t1), column("IIf(ok, 'y', 'n')")}), "it uses the function 'IIf', which cannot be translated."},
    Refusal{"Nz", select({table(t1), where("Nz(pasokh, '') = ''")}), "it uses the function 'Nz', which cannot be translated."},
    Refusal{"First", select({table(t1), column("First(id)")}), "it uses the function 'First', which cannot be translated."},
    Refusal{"Mod", select({table(t1), where("id Mod 2 = 0")}), "it uses the operator 'Mod', which cannot be translated."},
    Refusal{"Xor", select({table(t1), where("ok Xor id = 1")}), "it uses the operator 'Xor', which cannot be translated."},
    Refusal{"a subquery", select({table(t1), where("id In (SELECT entry FROM Topics)")}), "it holds a subquery, which cannot be translated."},
    Refusal{"# in LIKE", select({table(t1), where("porsesh Like '*#*'")}),
            "the LIKE pattern '*#*' holds #, a digit, which cannot be translated."},
    Refusal{"a character list in LIKE", select({table(t1), where("porsesh Like '[a-c]*'")}),
            "the LIKE pattern '[a-c]*' holds the character list [a-c], which cannot be translated."},
    Refusal{"a pattern that is not written out", select({table(t1), where("porsesh Like kholase")}),
            "its LIKE pattern in 'porsesh Like kholase' is not a text written in the query."},
    Refusal{"+ of texts", select({table(t1), column("kholase + '!'")}),
            "it joins texts with + in 'kholase + '!'', which cannot be translated; & joins texts."},
    Refusal{"a date that is none", select({table(t1), where("[تاریخ ثبت] = #2/30/2020#")}), "the date #2/30/2020# is not one that can be read."},
    Refusal{"a date in words", select({table(t1), where("[تاریخ ثبت] = #Jan 1, 2020#")}), "the date #Jan 1, 2020# is not one that can be read."},
    Refusal{"a second statement", select({table(t1), where("id = 1; DROP TABLE Table1")}),
            "the expression 'id = 1; DROP TABLE Table1' holds the character ';', which has no meaning there."},
    Refusal{"an unclosed name", select({table(t1), where("[id = 1")}), "the name '[id = 1' has no closing bracket."},
    Refusal{"an unclosed text", select({table(t1), where("kholase = 'x")}), "the text 'x has no closing quote."},
    Refusal{"ORDER BY a place", select({table(t1), orderBy("1")}), "it sorts or groups by the number 1."},
    Refusal{"an empty expression", select({table(t1), where("  ")}), "one of its expressions is empty."},
    Refusal{"a keyword out of place", select({table(t1), where("id = And")}), "the expression 'id = And' cannot be read at 'And'."}));

// Rows come in any order: each kind is taken in the order of its Order bytes.
TEST(JetQuery, RowsAreTakenInTheirOrder)
{
    std::vector<QueryRow> rows = rowsOf(select({table(t1), column("id"), column("kholase"), orderBy("ok"), orderBy("id", true)}));
    // Order bytes that sort as unsigned bytes, not as signed chars, and rows given backwards.
    rows[3].order = QByteArray("\x80", 1);
    rows[4].order = QByteArray("\x81", 1);
    rows[5].order = QByteArray("\x7f\xff", 2);
    rows[6].order = QByteArray("\x90", 1);
    std::reverse(rows.begin(), rows.end());
    const auto result = rebuildQuery(rows);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(u8(*result.statement), "SELECT `id`, `kholase` FROM `Table1` ORDER BY `ok`, `id` DESC");
    EXPECT_EQ(Collection().rows(*result.statement).first(), "5|کتابخانه");
}

// Jet names unnamed computed columns Expr1000 and up by their place; a
// column read as it is keeps its name.
TEST(JetQuery, ColumnNames)
{
    const auto result = rebuildQuery(rowsOf(select({table(t1), column("Table1.id"), column("id * 2"), column("[kholase]"), column("Count(*)")})));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(Collection().columnNames(*result.statement),
              (QStringList{"id", "Expr1001", "kholase", "Expr1003"}));
}

// What the file holds never leaves the quotes it is put in: the statement
// stays one SELECT that reads, and its names are names.
TEST(JetQuery, HostileTextStaysInsideItsQuotes)
{
    const QString hostile = QStringLiteral("x`\"; ATTACH DATABASE '/tmp/x' AS y; --");
    const auto result = rebuildQuery(rowsOf(select({table(hostile, hostile), column(QStringLiteral("[a`b')]"), hostile),
                                                    where(QStringLiteral("[a] = 'it''s \"\"; DETACH y; --' And b = \"\"\" ; --\"")),
                                                    orderBy(QStringLiteral("[x`y]"), true)})));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(u8(*result.statement),
              "SELECT `a``b')` AS `x``\"; ATTACH DATABASE '/tmp/x' AS y; --` FROM `x``\"; ATTACH DATABASE '/tmp/x' AS y; "
              "--` AS `x``\"; ATTACH DATABASE '/tmp/x' AS y; --` WHERE ((`a` = 'it''s \"\"; DETACH y; --') AND (`b` = "
              "'\" ; --')) ORDER BY `x``y` DESC");
    // One statement, naming a table that does not exist.
    EXPECT_EQ(u8(Collection().rows(*result.statement)),
              std::vector<std::string>{"error: no such table: x`\"; ATTACH DATABASE '/tmp/x' AS y; --"});
}

// A name that no table has fails, whatever the connection does with
// double-quoted names that it cannot find.
TEST(JetQuery, AMissingNameFailsInAnyConnection)
{
    const auto result = rebuildQuery(rowsOf(select({table(t1), where("kholase = [Which title?]")})));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, result.statement->toUtf8().constData(), -1, &s, nullptr), SQLITE_ERROR);
    EXPECT_STREQ(sqlite3_errmsg(db), "no such column: Which title?");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(JetQuery, NulIsRefused)
{
    const auto result = rebuildQuery(rowsOf(select({table(t1), where(QStringLiteral("kholase = 'a") + QChar(0) + QStringLiteral("'"))})));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(u8(result.error), u8(QStringLiteral("Cannot translate the saved query: a text in 'kholase = 'a")
                                   + QChar(0) + QStringLiteral("'' holds a NUL character.")));
}

// Bounds on what a hostile file can make it build.
TEST(JetQuery, DeepAndLongExpressionsAreRefused)
{
    const QString deep = QString(400, QLatin1Char('(')) + QStringLiteral("1") + QString(400, QLatin1Char(')'));
    auto result = rebuildQuery(rowsOf(select({table(t1), where(deep)})));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("nested too deeply"))) << result.error.toStdString();

    QStringList terms;
    for (int i = 0; i < 1000; ++i)
        terms << QStringLiteral("id = %1").arg(i);
    result = rebuildQuery(rowsOf(select({table(t1), where(terms.join(QStringLiteral(" Or ")))})));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("nested too deeply"))) << result.error.toStdString();

    // Far below the bounds, a long condition is read.
    terms.resize(90);
    result = rebuildQuery(rowsOf(select({table(t1), column("id"), where(terms.join(QStringLiteral(" Or "))), orderBy("id")})));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(Collection().rows(*result.statement), (QStringList{"1", "2", "3", "4", "5"}));
}

// Dates as Jet writes them in a statement, and their translation.
TEST(JetQuery, Dates)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"#1/2/2020#", "'2020-01-02 00:00:00'"},      {"#12/31/1999 23:59:59#", "'1999-12-31 23:59:59'"},
        {"#2020-02-29#", "'2020-02-29 00:00:00'"},    {"# 2020/2/29 7:05 #", "'2020-02-29 07:05:00'"},
        {"#1/2/29#", "'2029-01-02 00:00:00'"},        {"#1/2/30#", "'1930-01-02 00:00:00'"},
        {"#12:00:00 AM#", "'1899-12-30 00:00:00'"},   {"#12:30 PM#", "'1899-12-30 12:30:00'"},
        {"#1-2-2020 3 PM#", "'2020-01-02 15:00:00'"}, {"#13:01#", "'1899-12-30 13:01:00'"},
    };
    for (const auto& [jet, sql] : cases) {
        const auto result = rebuildQuery(rowsOf(select({table(t1), where(QStringLiteral("d = ") + jet)})));
        ASSERT_TRUE(result.ok()) << jet.toStdString() << ": " << result.error.toStdString();
        EXPECT_EQ(*result.statement, QStringLiteral("SELECT * FROM `Table1` WHERE (`d` = %1)").arg(sql)) << jet.toStdString();
    }
    for (const char* bad : {"#2/29/2019#", "#13/1/2020#", "#1/2#", "#99999/1/1#", "#1/1/0099#", "#24:00#", "#13:00 PM#",
                            "#1/2/2020 10:#", "#/1/2/2020#", "#1//2020#", "#10#", "##", "#1:2:3:4#", "#1/2/2020 x#"}) {
        const auto result = rebuildQuery(rowsOf(select({table(t1), where(QStringLiteral("d = ") + QLatin1String(bad))})));
        EXPECT_FALSE(result.ok()) << bad << " gives " << result.statement.value_or(QString()).toStdString();
    }
}

}  // namespace
