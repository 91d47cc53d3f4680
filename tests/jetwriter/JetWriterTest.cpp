// The Jet writer of the tests, checked by two readers that owe it nothing:
// libmdb (through its own command-line tools and through libmdb-dump, which
// reads every value with libmdb's row splitting) and the npm package
// mdb-reader (through mdbreader-dump.mjs). Every file the tests use is written
// here and must read back, in both, exactly as it was written: every table,
// column name and type, every value, and the rows of the saved queries.
#include "JetFixtures.h"
#include "JetWriter.h"
#include "bench/gen/Collection.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <iconv.h>
#include <map>
#include <string>
#include <vector>

using namespace jetwriter;

namespace {

// ---------------------------------------------------------------------------
// Running the readers.

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

Run run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.start();
    Run r;
    if (!p.waitForStarted(10000)) {
        r.err = "cannot start " + program.toUtf8();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = program.toUtf8() + " did not finish in 3 minutes";
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QJsonObject dump(const QString& program, const QStringList& arguments)
{
    const Run r = run(program, arguments);
    if (r.exitCode != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (" << r.exitCode << "): " << r.err.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    if (!doc.isObject()) {
        ADD_FAILURE() << program.toStdString() << " printed no JSON: " << error.errorString().toStdString();
        return {};
    }
    return doc.object();
}

QJsonObject libmdbDump(const QString& file) { return dump(QStringLiteral(LIBMDB_DUMP), {file}); }

QJsonObject mdbReaderDump(const QString& file)
{
    if (!QFile::exists(QStringLiteral(MDBREADER_DIR "/package.json"))) {
        ADD_FAILURE() << "mdb-reader is not installed in " MDBREADER_DIR " (make test installs it)";
        return {};
    }
    return dump(QStringLiteral("node"), {QStringLiteral(MDBREADER_DUMP), QStringLiteral(MDBREADER_DIR), file});
}

// ---------------------------------------------------------------------------
// What each reader should give for a written value.

enum class Reader { Libmdb, MdbReader };

const char* readerName(Reader r) { return r == Reader::Libmdb ? "libmdb" : "mdb-reader"; }

std::string hex(const Bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

Bytes inCodePage(const std::u16string& text, const char* codePage)
{
    iconv_t cd = iconv_open(codePage, "UTF-16LE");
    std::u16string in = text;
    Bytes out(text.size() * 4 + 4);
    char* inp = reinterpret_cast<char*>(in.data());
    std::size_t inLeft = in.size() * 2;
    char* outp = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    EXPECT_NE(rc, std::size_t(-1)) << "text not in " << codePage;
    out.resize(out.size() - outLeft);
    return out;
}

// mdb-reader reads Jet 3 text as code page 1252 whatever the header says;
// its table leaves five bytes undefined (U+FFFD).
QString asCp1252(const Bytes& bytes)
{
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString out;
    for (std::uint8_t b : bytes)
        out += QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    return out;
}

// The currency text of mdb-reader ("-12.3400") in ten-thousandths.
bool currencyText(const QString& text, std::int64_t& value)
{
    const QString t = text.trimmed();
    const bool negative = t.startsWith(u'-');
    const QStringList parts = t.mid(negative ? 1 : 0).split(u'.');
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    QString fraction = parts.size() == 2 ? parts[1] : QString();
    if (fraction.size() > 4)
        return false;
    fraction = fraction.leftJustified(4, u'0');
    bool ok = false;
    value = (negative ? QStringLiteral("-") : QString()).append(parts[0]).append(fraction).toLongLong(&ok);
    return ok;
}

const char* mdbReaderType(Type t)
{
    switch (t) {
    case Type::Boolean: return "boolean";
    case Type::Byte: return "byte";
    case Type::Integer: return "integer";
    case Type::Long: return "long";
    case Type::Currency: return "currency";
    case Type::Single: return "float";
    case Type::Double: return "double";
    case Type::DateTime: return "datetime";
    case Type::Binary: return "binary";
    case Type::Text: return "text";
    case Type::OLE: return "ole";
    case Type::Memo: return "memo";
    }
    return "?";
}

std::string show(const QJsonValue& v)
{
    QString s = v.isObject() ? QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact))
                : v.isString() ? u'"' + v.toString() + u'"'
                               : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    if (s.size() > 120)
        s = s.left(120) + QStringLiteral("... (%1 characters)").arg(s.size());
    return s.toStdString();
}

// Empty when the reader's value is the written one, else what differs.
std::string differs(Reader reader, Version version, const Column& c, const Value& written, const QJsonValue& got)
{
    auto wrong = [&](const std::string& expected) { return "expected " + expected + ", read " + show(got); };
    if (c.type == Type::Boolean) {
        const bool b = std::get<bool>(written);
        return got.isBool() && got.toBool() == b ? "" : wrong(b ? "true" : "false");
    }
    if (std::holds_alternative<Null>(written))
        return got.isNull() ? "" : wrong("NULL");
    switch (c.type) {
    case Type::Byte:
    case Type::Integer:
    case Type::Long: {
        const auto i = std::get<std::int64_t>(written);
        return got.isDouble() && got.toDouble() == double(i) ? "" : wrong(std::to_string(i));
    }
    case Type::Double: {
        const double d = std::get<double>(written);
        return got.isDouble() && got.toDouble() == d ? "" : wrong(std::to_string(d));
    }
    case Type::Single: {
        const float f = float(std::get<double>(written));
        return got.isDouble() && float(got.toDouble()) == f ? "" : wrong(std::to_string(f));
    }
    case Type::DateTime: {
        const double days = std::get<double>(written);
        if (reader == Reader::Libmdb)
            return got.toObject().value(u"days").toDouble(std::nan("")) == days ? "" : wrong(std::to_string(days));
        // mdb-reader: new Date(Math.round((days - 25569) * 86400 * 1000)).
        const double ms = std::floor((days - 25569) * 86400 * 1000 + 0.5);
        return got.toObject().value(u"ms").toDouble(std::nan("")) == ms ? "" : wrong(std::to_string(ms) + " ms");
    }
    case Type::Currency: {
        const std::int64_t v = std::get<Currency>(written).tenThousandths;
        std::int64_t read = 0;
        const bool ok = reader == Reader::Libmdb ? got.toObject().value(u"cur").toString() == QString::number(v)
                                                 : currencyText(got.toString(), read) && read == v;
        return ok ? "" : wrong(std::to_string(v) + " ten-thousandths");
    }
    case Type::Binary:
    case Type::OLE: {
        const std::string h = hex(std::get<Bytes>(written));
        return got.toObject().value(u"hex").toString().toStdString() == h ? "" : wrong("bytes " + h.substr(0, 60));
    }
    case Type::Text:
    case Type::Memo: {
        const std::u16string& text = std::get<std::u16string>(written);
        const QString expected = version == Version::Jet3 && reader == Reader::MdbReader
                                     ? asCp1252(inCodePage(text, "CP1256"))
                                     : QString::fromStdU16String(text);
        if (got.isString() && got.toString() == expected)
            return "";
        return wrong("text of " + std::to_string(expected.size()) + " characters \"" +
                     expected.left(40).toStdString() + "\"");
    }
    default: return "unknown type";
    }
}

// The rows that MSysQueries should hold, in the writer's column order.
Table expectedQueries(const Database& db)
{
    Table t;
    t.name = u"MSysQueries";
    t.columns = {column(u"Attribute", Type::Byte), column(u"Expression", Type::Memo), column(u"Flag", Type::Integer),
                 column(u"LvExtra", Type::OLE),    column(u"Name1", Type::Text, 255),  column(u"Name2", Type::Text, 255),
                 column(u"ObjectId", Type::Long),  column(u"Order", Type::Binary, 255)};
    auto opt = [](const auto& o) -> Value {
        if (!o)
            return Null{};
        if constexpr (std::is_same_v<std::decay_t<decltype(*o)>, int>)
            return std::int64_t(*o);
        else
            return *o;
    };
    for (std::size_t q = 0; q < db.queries.size(); ++q)
        for (const QueryRow& r : db.queries[q].rows)
            t.rows.push_back({std::int64_t(r.attribute), opt(r.expression), opt(r.flag), Null{}, opt(r.name1),
                              opt(r.name2), std::int64_t(r.objectId ? *r.objectId : queryObjectId(q)), opt(r.order)});
    return t;
}

// Compares one table as a reader read it with what was written.
void compareTable(Reader reader, Version version, const Table& table, const QJsonObject& data)
{
    const std::string where = std::string(readerName(reader)) + ", table " + QString::fromStdU16String(table.name).toStdString();
    const QJsonObject read = data.value(QString::fromStdU16String(table.name)).toObject();
    ASSERT_FALSE(read.isEmpty()) << where << ": not read";

    const QJsonArray columns = read.value(u"columns").toArray();
    ASSERT_EQ(columns.size(), qsizetype(table.columns.size())) << where;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column& c = table.columns[i];
        const QJsonArray col = columns[qsizetype(i)].toArray();
        EXPECT_EQ(col[0].toString(), QString::fromStdU16String(c.name)) << where << ", column " << i;
        if (reader == Reader::Libmdb)
            EXPECT_EQ(col[1].toInt(), int(c.type)) << where << ", type of column " << i;
        else
            EXPECT_EQ(col[1].toString().toStdString(), mdbReaderType(c.type)) << where << ", type of column " << i;
    }

    const std::size_t count = table.rows.size() + table.generatedRows;
    EXPECT_EQ(read.value(u"rowCount").toInteger(), qint64(count)) << where << ": row count of the definition";
    const QJsonArray rows = read.value(u"rows").toArray();
    ASSERT_EQ(rows.size(), qsizetype(count)) << where << ": rows read";
    int failures = 0;
    forEachRow(table, [&](std::size_t r, const Row& row) {
        const QJsonArray values = rows[qsizetype(r)].toArray();
        for (std::size_t i = 0; i < table.columns.size() && failures < 10; ++i) {
            const std::string d = differs(reader, version, table.columns[i], row[i], values[qsizetype(i)]);
            if (!d.empty()) {
                ADD_FAILURE() << where << ", row " << r << ", column "
                              << QString::fromStdU16String(table.columns[i].name).toStdString() << ": " << d;
                ++failures;
            }
        }
    });
}

QStringList names(const std::vector<Table>& tables)
{
    QStringList out;
    for (const Table& t : tables)
        out << QString::fromStdU16String(t.name);
    return out;
}

QStringList strings(const QJsonArray& a)
{
    QStringList out;
    for (const QJsonValue& v : a)
        out << v.toString();
    return out;
}

// The catalog rows of the user tables and the queries.
void compareCatalog(Reader reader, const Database& db, const QJsonObject& data)
{
    const QJsonObject catalog = data.value(u"MSysObjects").toObject();
    const QJsonArray columns = catalog.value(u"columns").toArray();
    std::map<QString, qsizetype> at;
    for (qsizetype i = 0; i < columns.size(); ++i)
        at[columns[i].toArray()[0].toString()] = i;
    std::map<QString, QJsonArray> byName;
    for (const QJsonValue& row : catalog.value(u"rows").toArray())
        byName[row.toArray()[at[QStringLiteral("Name")]].toString()] = row.toArray();
    for (const Table& t : db.tables) {
        const QJsonArray row = byName[QString::fromStdU16String(t.name)];
        ASSERT_FALSE(row.isEmpty()) << readerName(reader) << ": no catalog row";
        EXPECT_EQ(row[at[QStringLiteral("Type")]].toInt(), 1) << readerName(reader);
        EXPECT_EQ(row[at[QStringLiteral("Flags")]].toInt(), 0) << readerName(reader);
    }
    for (std::size_t q = 0; q < db.queries.size(); ++q) {
        const QJsonArray row = byName[QString::fromStdU16String(db.queries[q].name)];
        ASSERT_FALSE(row.isEmpty()) << readerName(reader) << ": no catalog row for a query";
        EXPECT_EQ(row[at[QStringLiteral("Type")]].toInt(), 5) << readerName(reader);
        EXPECT_EQ(row[at[QStringLiteral("Id")]].toInteger(), queryObjectId(q)) << readerName(reader);
        EXPECT_EQ(row[at[QStringLiteral("Flags")]].toInteger(), db.queries[q].flags) << readerName(reader);
    }
}

// ---------------------------------------------------------------------------
// mdb-export's CSV: fields separated by commas, text in double quotes with
// quotes doubled; NULL and the empty string both print as nothing.

std::vector<std::vector<std::string>> parseCsv(const QByteArray& csv)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, inField = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = inField = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
            inField = false;
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            inField = false;
            rows.emplace_back();
        } else {
            field += c;
            inField = true;
        }
    }
    if (inField || !rows.back().empty())
        rows.back().push_back(field);
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

// mdb-tables, mdb-queries and mdb-export: the names, and the key and text
// columns of each user table.
void compareWithLibmdbTools(const Database& db, const QString& file)
{
    const Run tables = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file});
    ASSERT_EQ(tables.exitCode, 0) << tables.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(tables.out).split(u'\n', Qt::SkipEmptyParts), names(db.tables)) << "mdb-tables";

    const Run queries = run(QStringLiteral("mdb-queries"), {QStringLiteral("-L"), QStringLiteral("-1"), file});
    ASSERT_EQ(queries.exitCode, 0) << queries.err.toStdString();
    QStringList queryNames;
    for (const Query& q : db.queries)
        queryNames << QString::fromStdU16String(q.name);
    EXPECT_EQ(QString::fromUtf8(queries.out).split(u'\n', Qt::SkipEmptyParts), queryNames) << "mdb-queries";

    for (const Table& t : db.tables) {
        const Run exported = run(QStringLiteral("mdb-export"), {file, QString::fromStdU16String(t.name)});
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        const auto rows = parseCsv(exported.out);
        const std::size_t count = t.rows.size() + t.generatedRows;
        ASSERT_EQ(rows.size(), count + 1) << "mdb-export rows of " << QString::fromStdU16String(t.name).toStdString();
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            EXPECT_EQ(rows[0].at(i), jetfixtures::utf8(t.columns[i].name)) << "mdb-export header";
        forEachRow(t, [&](std::size_t r, const Row& row) {
            ASSERT_EQ(rows[r + 1].size(), t.columns.size()) << "mdb-export row " << r;
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                std::string expected;
                if (const auto* s = std::get_if<std::u16string>(&row[i]))
                    expected = jetfixtures::utf8(*s);
                else if (const auto* n = std::get_if<std::int64_t>(&row[i]); n && t.columns[i].type == Type::Long)
                    expected = std::to_string(*n);
                else
                    continue;
                EXPECT_EQ(rows[r + 1][i], expected)
                    << "mdb-export, row " << r << ", column " << jetfixtures::utf8(t.columns[i].name);
            }
        });
    }
}

// ---------------------------------------------------------------------------
// The cases: every named fixture, a collection large enough for usage maps
// that name bitmap pages, and rows of every length for the Jet 3 jump table.

Database rowLengths(Version version)
{
    Database db;
    db.version = version;
    Table t;
    t.name = u"Lengths";
    t.columns = {column(u"n", Type::Long), column(u"a", Type::Text, 255), column(u"b", Type::Memo),
                 column(u"c", Type::Text, 255), column(u"d", Type::Binary, 255)};
    // Row lengths that cross 256, 512 and 768 bytes at every place: the end
    // of the data, the offsets, the jumps and the null mask.
    for (int n = 0; n < 255; ++n) {
        const std::u16string a(std::size_t(n), u'\u0628');
        const std::u16string c(std::size_t((n * 7) % 256), u'x');
        Bytes d(std::size_t((n * 13) % 256), std::uint8_t(n));
        t.rows.push_back({std::int64_t(n), a, std::u16string(std::size_t(n % 60), u'\u067E'),
                          n % 5 == 0 ? Value(Null{}) : Value(c), n % 3 == 0 ? Value(Null{}) : Value(d)});
    }
    db.tables.push_back(std::move(t));
    return db;
}

struct Case {
    std::string name;
    std::function<Database()> make;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const auto& n : jetfixtures::names())
        out.push_back({n.name, [name = n.name] { return jetfixtures::make(name); }});
    out.push_back({"collection-1200", [] { return jetfixtures::collection(1200, 5); }});
    out.push_back({"row-lengths-jet3", [] { return rowLengths(Version::Jet3); }});
    out.push_back({"row-lengths-jet4", [] { return rowLengths(Version::Jet4); }});
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadBack : public ::testing::TestWithParam<Case> {};

TEST_P(ReadBack, BothReadersSeeExactlyWhatWasWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Database db = GetParam().make();
    const QString file = dir.filePath(QStringLiteral("test.mdb"));
    writeFile(db, file.toStdString());

    // The same database gives the same bytes.
    const QString again = dir.filePath(QStringLiteral("again.mdb"));
    writeFile(db, again.toStdString());
    QFile a(file), b(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll()) << "two writes of the same database differ";

    std::vector<Table> expected = db.tables;
    const Table queries = expectedQueries(db);
    for (Reader reader : {Reader::Libmdb, Reader::MdbReader}) {
        SCOPED_TRACE(readerName(reader));
        const QJsonObject read = reader == Reader::Libmdb ? libmdbDump(file) : mdbReaderDump(file);
        ASSERT_FALSE(read.isEmpty());
        EXPECT_EQ(strings(read.value(u"tables").toArray()), names(db.tables));
        EXPECT_EQ(strings(read.value(u"all").toArray()),
                  QStringList({QStringLiteral("MSysObjects"), QStringLiteral("MSysQueries"),
                               QStringLiteral("MSysRelationships")}) +
                      names(db.tables));
        const QJsonObject data = read.value(u"data").toObject();
        for (const Table& t : db.tables)
            compareTable(reader, db.version, t, data);
        compareTable(reader, db.version, queries, data);
        compareCatalog(reader, db, data);
    }
    compareWithLibmdbTools(db, file);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadBack, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (char c : info.param.name)
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

// The fixtures hold each form that a reader must handle.
TEST(JetFixtures, HoldEveryStorageForm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Written jet4 = writeFile(jetfixtures::make("query1-table"), dir.filePath(QStringLiteral("4.mdb")).toStdString());
    EXPECT_GT(jet4.inlineLongValues, 0u);
    EXPECT_GT(jet4.singleRowLongValues, 0u);
    EXPECT_GT(jet4.chainedLongValues, 0u);
    EXPECT_GT(jet4.compressedTexts, 0u);
    const Written jet3 =
        writeFile(jetfixtures::make("query1-table-jet3"), dir.filePath(QStringLiteral("3.mdb")).toStdString());
    EXPECT_GT(jet3.chainedLongValues, 0u);
    EXPECT_EQ(jet3.compressedTexts, 0u);
    const Written big =
        writeFile(jetfixtures::collection(1200, 5), dir.filePath(QStringLiteral("big.mdb")).toStdString());
    EXPECT_GT(big.referenceUsageMaps, 0u);

    // Table1 holds memos over 8 KB and over 64 KB, an empty string and NULL.
    const Table t = jetfixtures::table1();
    std::size_t longest = 0;
    bool empty = false, null = false;
    for (const Row& r : t.rows)
        for (std::size_t i = 1; i <= 4; ++i) {
            if (const auto* s = std::get_if<std::u16string>(&r[i])) {
                longest = std::max(longest, s->size() * 2);
                empty = empty || s->empty();
            } else {
                null = true;
            }
        }
    EXPECT_GT(longest, 64u * 1024u);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(null);
}

// The Jet collection holds the entries of the SQLite collection of the same
// seed, so that benchmarks compare the same work.
TEST(JetFixtures, CollectionHoldsTheEntriesOfTheSqliteCollection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("c.sqlite"));
    benchgen::makeCollection(path, 60, 3);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1 ORDER BY id", -1,
                                 &select, nullptr),
              SQLITE_OK);
    std::vector<std::vector<Value>> sqliteRows;
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<Value> row{std::int64_t(sqlite3_column_int64(select, 0))};
        for (int i = 1; i <= 4; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
            row.push_back(text ? Value(jetfixtures::u16(text)) : Value(Null{}));
        }
        sqliteRows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);

    const Database jet = jetfixtures::collection(60, 3);
    ASSERT_EQ(jet.tables.size(), 1u);
    ASSERT_EQ(sqliteRows.size(), 60u);
    forEachRow(jet.tables[0], [&](std::size_t r, const Row& row) {
        EXPECT_TRUE(row == Row(sqliteRows[r].begin(), sqliteRows[r].end())) << "entry " << r + 1;
    });
}

// The compressed form: only where it is shorter, never for a character whose
// low byte is zero.
TEST(JetWriter, CompressesTextOnlyWhereItIsShorter)
{
    struct Example {
        std::u16string text;
        Bytes stored;
    };
    const std::vector<Example> examples = {
        {u"abc", {0xFF, 0xFE, 'a', 'b', 'c'}},
        {u"\u0628\u0627", {0x28, 0x06, 0x27, 0x06}},          // wider compressed: left as UCS-2
        {u"ab\u0100cd", {'a', 0, 'b', 0, 0, 1, 'c', 0, 'd', 0}},  // U+0100 cannot be compressed
        {u"Chapter \u0628\u0627", {0xFF, 0xFE, 'C', 'h', 'a', 'p', 't', 'e', 'r', ' ', 0, 0x28, 0x06, 0x27, 0x06}},
        {u"\u0628 abcde", {0xFF, 0xFE, 0, 0x28, 0x06, 0, ' ', 'a', 'b', 'c', 'd', 'e'}},
        {u"", {}},
    };
    for (const Example& e : examples)
        EXPECT_EQ(jet4Text(e.text, true), e.stored) << jetfixtures::utf8(e.text);
    EXPECT_EQ(jet4Text(u"abc", false), (Bytes{'a', 0, 'b', 0, 'c', 0}));
}

// What the writer refuses instead of writing a file that says something else.
TEST(JetWriter, RefusesValuesItCannotStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("x.mdb")).toStdString();
    struct Bad {
        const char* what;
        std::function<void(Database&)> change;
    };
    const std::vector<Bad> bad = {
        {"text longer than its column", [](Database& db) { std::get<std::u16string>(db.tables[0].rows[0][1]).resize(256, u'x'); }},
        {"a number for a text column", [](Database& db) { db.tables[0].rows[0][1] = std::int64_t(1); }},
        {"NULL for yes/no", [](Database& db) { db.tables[0].rows[0][11] = Null{}; }},
        {"a byte over 255", [](Database& db) { db.tables[0].rows[0][6] = std::int64_t(256); }},
        {"Jet 3 text outside code page 1256", [](Database& db) {
             db.version = Version::Jet3;
             db.tables[0].rows[0][1] = std::u16string(u"\u06CC");  // Farsi yeh
         }},
        {"too few values", [](Database& db) { db.tables[0].rows[0].pop_back(); }},
    };
    for (const Bad& b : bad) {
        Database db = jetfixtures::make("query1-table");
        b.change(db);
        EXPECT_THROW(writeFile(db, path), std::invalid_argument) << b.what;
    }
}

}  // namespace
