#include "JetFixtures.h"

#include "bench/gen/Entries.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace jetfixtures {

using namespace jetwriter;

std::u16string u16(const std::string& s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80)
            cp = c, extra = 0;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, extra = 2;
        else
            cp = c & 0x07, extra = 3;
        if (extra && i + std::size_t(extra) >= s.size())
            throw std::invalid_argument("u16: truncated UTF-8");
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// Sentences of a long answer, in code page 1256 (Arabic yeh, ASCII digits).
const char* const sentences[] = {
    "نماز مسافر در سفرى كه مسافت شرعى داشته باشد شكسته خوانده مى‌شود",
    "اگر مكلف در وقت نماز شك كند كه وضو گرفته است يا نه، بايد وضو بگيرد",
    "روزه كسى كه عمدا قى كند باطل است، ولى اگر بى‌اختيار باشد صحيح است",
    "احتياط واجب آن است كه در اين مسئله به مجتهد ديگرى رجوع شود",
    "پاسخ: بر اساس فتواى مشهور، اين كار جايز است و اشكالى ندارد",
    "گچ و ژاله و چراغ و پژوهش از واژه‌هاى فارسى هستند كه در متن مى‌آيند",
};

// About `chars` characters of numbered sentences, lines broken now and then.
std::string paragraphs(std::size_t chars, int seed)
{
    std::string out;
    std::size_t length = 0;
    for (int n = 1; length < chars; ++n) {
        const std::string sentence =
            std::to_string(n) + ". " + sentences[std::size_t(n + seed) % (sizeof sentences / sizeof *sentences)];
        out += sentence;
        length += u16(sentence).size();
        if (n % 7 == 0) {
            out += "\r\n";
            length += 2;
        } else {
            out += " ";
            length += 1;
        }
    }
    return out;
}

Bytes bytes(std::size_t n, int seed)
{
    Bytes b(n);
    unsigned x = unsigned(seed) * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = std::uint8_t(x >> 16);
    }
    return b;
}

Value text(const std::string& s) { return u16(s); }
Value integer(std::int64_t i) { return i; }
Value money(std::int64_t tenThousandths) { return Currency{tenThousandths}; }

// The columns of Query1 when it is a table: the key and the four text columns.
constexpr std::size_t query1Columns = 5;

Table query1AsTable(const Table& table1)
{
    Table t;
    t.name = u"Query1";
    t.columns.assign(table1.columns.begin(), table1.columns.begin() + query1Columns);
    for (const Row& r : table1.rows)
        t.rows.emplace_back(r.begin(), r.begin() + query1Columns);
    return t;
}

Database withQuery1Table(Version version)
{
    Database db;
    db.version = version;
    db.tables.push_back(table1());
    db.tables.push_back(query1AsTable(db.tables[0]));
    return db;
}

}  // namespace

Table table1(bool compressed)
{
    Table t;
    t.name = u"Table1";
    Column id = column(u"id", Type::Long);
    id.autoNumber = true;
    t.columns = {id,
                 column(u"kholase", Type::Text, 255, compressed),
                 column(u"porsesh", Type::Memo, 0, compressed),
                 column(u"pasokh", Type::Memo),
                 column(u"pavaraghi", Type::Memo, 0, compressed),
                 column(u"shomare", Type::Integer),
                 column(u"daraje", Type::Byte),
                 column(u"vazn", Type::Double),
                 column(u"nesbat", Type::Single),
                 column(u"mablagh", Type::Currency),
                 column(u"tarikh", Type::DateTime),
                 column(u"tayid", Type::Boolean),
                 column(u"kelid", Type::Binary, 16),
                 column(u"peyvast", Type::OLE)};
    // id, kholase, porsesh, pasokh, pavaraghi, shomare, daraje, vazn, nesbat,
    // mablagh, tarikh, tayid, kelid, peyvast
    t.rows = {
        {integer(1), text("احكام نماز مسافر"), text("نماز مسافر چگونه است؟"), text(paragraphs(600, 0)),
         text("رساله توضيح المسائل، مسئله 1280"), integer(12), integer(3), 2.5, 0.25, money(123400), 45371.0, true,
         Bytes{0x00, 0x01, 0x02, 0xFF}, bytes(40, 1)},
        // An answer over 8 KB.
        {integer(2), text("روزه و سفر"), text(paragraphs(300, 1)), text(paragraphs(5000, 2)),
         text("استفتائات، جلد 1، صفحه 45"), integer(-7), integer(0), -0.5, 3.14159274, money(-5), 36526.5, false,
         bytes(16, 2), bytes(3000, 3)},
        // A question and an answer over 64 KB.
        {integer(3), text("وضو و غسل در سفر طولانى"), text(paragraphs(34000, 3)), text(paragraphs(40000, 4)),
         text("منابع بسيار"), integer(32767), integer(255), 1e300, -3.5, money(9223372036854775807LL), 1.0, true,
         bytes(1, 4), bytes(10000, 5)},
        // An empty title and question; no answer, no sources, no numbers.
        {integer(4), text(""), text(""), Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, false, Null{},
         Bytes{}},
        // Text that the compressed form makes shorter.
        {integer(5), text("Chapter 7 - نماز"), text("Question 12: what is the rule of qasr? پاسخ"),
         text("Answer in plain ASCII, stored as UCS-2 since the column is not compressed."),
         text("Tahrir al-Wasila, vol. 1, p. 145"), integer(0), integer(1), 0.0, 0.0, money(0), 0.0, true, Bytes{},
         Null{}},
        // Quotes, commas, line breaks, tabs and backslashes.
        {integer(6), text("عنوان \"با\" نقل‌قول, و ويرگول"), text("سطر اول\r\nسطر دوم\nسطر سوم"),
         text("ستون\tجدا \\ خط \"مايل\""), text("'تك' و \"جفت\""), integer(-32768), integer(128), -1e-300, 1e30,
         money(-98765432109), -1.25, false, Bytes{0x22, 0x2C, 0x0A}, Bytes{0x00}},
        {integer(7), text("تاريخ پيش از 1900"), text("كى؟"), text("سال 1753"), text("-"), integer(1), integer(2), 1.0,
         1.0, money(1), -53688.0, true, Null{}, Null{}},
        {integer(8), text("تاريخ پس از 2099"), text("كى؟"), text("سال 9999"), text("-"), integer(2), integer(3), 2.0,
         2.0, money(2), 2958465.5, true, Null{}, Null{}},
        {integer(9), text("پايان قرن"), text("كى؟"), text("سال 2100"), text("-"), integer(3), integer(4), 3.0, 3.0,
         money(3), 73415.75, false, Null{}, Null{}},
        {integer(10), text("كوچك‌ترين تاريخ"), text("كى؟"), text("سال 100"), text("-"), integer(4), integer(5), 4.0,
         4.0, money(4), -657434.0, false, Null{}, Null{}},
    };
    return t;
}

namespace {

// Attribute codes of MSysQueries rows, and the flags they carry.
enum Attribute {
    typeRow = 0,        // Flag: the kind of query (1 select)
    parameterRow = 2,   // Name1: the parameter, Flag: its type
    flagRow = 3,        // Flag: 1 all columns (*), 2 DISTINCT, 0x10 TOP (Name1: how many)
    tableRow = 5,       // Name1: an input table, Name2: its alias
    columnRow = 6,      // Expression: an output column, Name1: its alias
    joinRow = 7,        // Expression: the join condition, Name1 and Name2: the tables, Flag: 1 inner, 2 left, 3 right
    whereRow = 8,       // Expression
    orderRow = 11,      // Expression; Name1 "D": descending
};
constexpr int selectQuery = 1;
constexpr int allColumns = 0x01, distinct = 0x02, top = 0x10;
constexpr int textParameter = 10;

QueryRow qrow(int attribute, const char* expression = nullptr, std::optional<int> flag = std::nullopt,
              const char* name1 = nullptr, const char* name2 = nullptr)
{
    QueryRow r;
    r.attribute = attribute;
    if (expression)
        r.expression = u16(expression);
    r.flag = flag;
    if (name1)
        r.name1 = u16(name1);
    if (name2)
        r.name2 = u16(name2);
    return r;
}

// Table2: subjects of some entries, for a join.
Table table2()
{
    Table t;
    t.name = u"Table2";
    t.columns = {column(u"id", Type::Long), column(u"mozu", Type::Text, 50)};
    t.rows = {{integer(1), text("نماز")}, {integer(2), text("روزه")}, {integer(3), text("طهارت")},
              {integer(5), text("نماز")}};
    return t;
}

Database withQuery1(std::vector<QueryRow> rows, bool withTable2 = false)
{
    Database db;
    db.tables.push_back(table1());
    if (withTable2)
        db.tables.push_back(table2());
    Query q;
    q.name = u"Query1";
    q.rows = std::move(rows);
    db.queries.push_back(std::move(q));
    return db;
}

// A few entries of Table1 (a short one, the empty and NULL one, the
// compressed one and the one with quotes and line breaks) and Query1 the saved
// query SELECT * FROM Table1: a file of a few pages.
Database small(Version version)
{
    Database db = withQuery1({qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, allColumns),
                              qrow(tableRow, nullptr, std::nullopt, "Table1")});
    db.version = version;
    std::vector<Row>& rows = db.tables[0].rows;
    rows = {rows[0], rows[3], rows[4], rows[5]};
    return db;
}

const std::map<std::string, std::pair<std::string, std::function<Database()>>>& registry()
{
    static const std::map<std::string, std::pair<std::string, std::function<Database()>>> r = {
        {"query1-table", {"Jet 4: Table1, and Query1 a table of the same entries",
                          [] { return withQuery1Table(Version::Jet4); }}},
        {"query1-table-jet3", {"Jet 3 (code page 1256): Table1, and Query1 a table of the same entries",
                               [] { return withQuery1Table(Version::Jet3); }}},
        {"small", {"Jet 4: four entries of Table1, Query1 the saved query SELECT * FROM Table1 (a few pages)",
                   [] { return small(Version::Jet4); }}},
        {"small-jet3", {"Jet 3 (code page 1256): the same as small", [] { return small(Version::Jet3); }}},
        {"query1-select-star", {"Query1: SELECT * FROM Table1",
                                [] {
                                    return withQuery1({qrow(typeRow, nullptr, selectQuery),
                                                       qrow(flagRow, nullptr, allColumns), qrow(tableRow, nullptr,
                                                       std::nullopt, "Table1")});
                                }}},
        {"query1-where-order", {"Query1: SELECT * FROM Table1 WHERE kholase LIKE \"*نماز*\" AND tayid=True "
                                "ORDER BY id DESC, kholase",
                                [] {
                                    return withQuery1(
                                        {qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, allColumns),
                                         qrow(tableRow, nullptr, std::nullopt, "Table1"),
                                         qrow(whereRow, "(((Table1.kholase) Like \"*نماز*\") AND ((Table1.tayid)=True))"),
                                         qrow(orderRow, "Table1.id", std::nullopt, "D"),
                                         qrow(orderRow, "Table1.kholase")});
                                }}},
        {"query1-columns-where", {"Query1: the four columns of Table1 (id under an alias) WHERE [tarikh] < #1/1/1900# "
                                  "OR [pavaraghi] = \"-\"",
                                  [] {
                                      return withQuery1(
                                          {qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, 0),
                                           qrow(tableRow, nullptr, std::nullopt, "Table1"),
                                           qrow(columnRow, "Table1.id", std::nullopt, "shenase"),
                                           qrow(columnRow, "Table1.kholase"), qrow(columnRow, "Table1.porsesh"),
                                           qrow(columnRow, "Table1.pasokh"), qrow(columnRow, "[Table1].[pavaraghi]"),
                                           qrow(whereRow, "(((Table1.tarikh)<#1/1/1900#)) OR (((Table1.pavaraghi)=\"-\"))"),
                                           qrow(orderRow, "Table1.tarikh")});
                                  }}},
        {"query1-distinct", {"Query1: SELECT DISTINCT kholase, porsesh, pasokh, pavaraghi FROM Table1",
                             [] {
                                 return withQuery1({qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, distinct),
                                                    qrow(tableRow, nullptr, std::nullopt, "Table1"),
                                                    qrow(columnRow, "Table1.kholase"), qrow(columnRow, "Table1.porsesh"),
                                                    qrow(columnRow, "Table1.pasokh"),
                                                    qrow(columnRow, "Table1.pavaraghi")});
                             }}},
        {"query1-top", {"Query1: SELECT TOP 3 * FROM Table1 ORDER BY id",
                        [] {
                            return withQuery1({qrow(typeRow, nullptr, selectQuery),
                                               qrow(flagRow, nullptr, allColumns | top, "3"),
                                               qrow(tableRow, nullptr, std::nullopt, "Table1"),
                                               qrow(orderRow, "Table1.id")});
                        }}},
        {"query1-alias", {"Query1: SELECT t.* FROM Table1 AS t, columns under aliases of their own names",
                          [] {
                              return withQuery1({qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, 0),
                                                 qrow(tableRow, nullptr, std::nullopt, "Table1", "t"),
                                                 qrow(columnRow, "t.id"), qrow(columnRow, "t.kholase", std::nullopt, "kholase"),
                                                 qrow(columnRow, "[t].[porsesh]", std::nullopt, "porsesh"),
                                                 qrow(columnRow, "t.pasokh", std::nullopt, "pasokh"),
                                                 qrow(columnRow, "t.pavaraghi", std::nullopt, "pavaraghi")});
                          }}},
        {"query1-join", {"Query1: Table1 INNER JOIN Table2 ON Table1.id = Table2.id, Table1's four columns and mozu",
                         [] {
                             return withQuery1({qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, 0),
                                                qrow(tableRow, nullptr, std::nullopt, "Table1"),
                                                qrow(tableRow, nullptr, std::nullopt, "Table2"),
                                                qrow(joinRow, "Table1.id = Table2.id", 1, "Table1", "Table2"),
                                                qrow(columnRow, "Table1.kholase"), qrow(columnRow, "Table1.porsesh"),
                                                qrow(columnRow, "Table1.pasokh"), qrow(columnRow, "Table1.pavaraghi"),
                                                qrow(columnRow, "Table2.mozu")},
                                               true);
                         }}},
        {"query1-parameter", {"Query1: a parameter query (cannot be translated)",
                              [] {
                                  return withQuery1({qrow(typeRow, nullptr, selectQuery),
                                                     qrow(parameterRow, nullptr, textParameter, "[Which title?]"),
                                                     qrow(flagRow, nullptr, allColumns),
                                                     qrow(tableRow, nullptr, std::nullopt, "Table1"),
                                                     qrow(whereRow, "(((Table1.kholase)=[Which title?]))")});
                              }}},
        {"query1-iif", {"Query1: a column made with IIf (cannot be translated)",
                        [] {
                            return withQuery1({qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, allColumns),
                                               qrow(tableRow, nullptr, std::nullopt, "Table1"),
                                               qrow(columnRow, "IIf([tayid],\"بله\",\"خير\")", std::nullopt, "javab")});
                        }}},
    };
    return r;
}

}  // namespace

Database collection(int entries, unsigned seed)
{
    if (entries < 0)
        throw std::invalid_argument("collection: a negative number of entries");
    Database db;
    Table t;
    t.name = u"Table1";
    Column id = column(u"id", Type::Long);
    id.autoNumber = true;
    t.columns = {id, column(u"kholase", Type::Text, 255, true), column(u"porsesh", Type::Memo, 0, true),
                 column(u"pasokh", Type::Memo, 0, true), column(u"pavaraghi", Type::Memo, 0, true)};
    t.generatedRows = std::size_t(entries);
    auto maker = std::make_shared<std::unique_ptr<benchgen::EntryMaker>>();
    auto entry = std::make_shared<benchgen::Entry>();
    t.generate = [maker, entry, seed](std::size_t i, Row& row) {
        if (i == 0)
            *maker = std::make_unique<benchgen::EntryMaker>(seed);
        (*maker)->next(*entry);
        row = {integer(std::int64_t(i) + 1), u16(entry->title), u16(entry->question), u16(entry->answer),
               entry->sources.empty() ? Value(Null{}) : Value(u16(entry->sources))};
    };
    db.tables.push_back(std::move(t));
    Query q;
    q.name = u"Query1";
    q.rows = {qrow(typeRow, nullptr, selectQuery), qrow(flagRow, nullptr, allColumns),
              qrow(tableRow, nullptr, std::nullopt, "Table1")};
    db.queries.push_back(std::move(q));
    return db;
}

std::vector<Named> names()
{
    std::vector<Named> out;
    for (const auto& [name, entry] : registry())
        out.push_back({name, entry.first});
    return out;
}

Database make(const std::string& name)
{
    const auto& r = registry();
    const auto it = r.find(name);
    if (it == r.end())
        throw std::invalid_argument("no Jet fixture named " + name);
    return it->second.second();
}

}  // namespace jetfixtures
