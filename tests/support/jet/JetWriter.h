// A small writer of Microsoft Jet database files (Jet 3 and Jet 4), for tests
// and benchmarks only: it makes the files that the program's Jet reader is
// tested on, since no tool here can make them. It writes what a reader needs
// and nothing more: the header page, the catalog MSysObjects, the query table
// MSysQueries, one definition page per table, data pages, long-value pages
// (one row, or a chain of rows over several pages) and page usage maps. No
// indexes are written. The same database gives the same bytes every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace jetwriter {

enum class Version { Jet3, Jet4 };

// Column types with their codes in the table definition.
enum class Type : std::uint8_t {
    Boolean = 0x01,   // yes/no, kept in the row's null mask
    Byte = 0x02,
    Integer = 0x03,   // 16 bits
    Long = 0x04,      // 32 bits; an autonumber when Column::autoNumber
    Currency = 0x05,  // 64 bits, ten-thousandths
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,  // a double: days since 1899-12-30, the time as its fraction
    Binary = 0x09,    // up to 255 bytes
    Text = 0x0A,      // up to 255 characters
    OLE = 0x0B,       // long binary
    Memo = 0x0C,      // long text
};

struct Column {
    std::u16string name;
    Type type = Type::Text;
    int length = 0;            // Text: characters (1-255); Binary: bytes (1-255); others: ignored
    bool autoNumber = false;   // Long only
    bool compressed = false;   // Jet 4 Text and Memo: values are stored in the compressed form where it is shorter
};

// A column of that name and type (length: of Text and Binary columns).
Column column(std::u16string name, Type type, int length = 0, bool compressed = false);

struct Null {
    bool operator==(const Null&) const = default;
};
struct Currency {
    std::int64_t tenThousandths = 0;
    bool operator==(const Currency&) const = default;
};
using Bytes = std::vector<std::uint8_t>;

// A value of a row: Null for NULL; bool for Boolean; integer for Byte,
// Integer and Long; double for Single, Double and DateTime; Currency; text for
// Text and Memo; bytes for Binary and OLE. A value of the wrong kind for its
// column, or out of its range, makes write() throw std::invalid_argument.
using Value = std::variant<Null, bool, std::int64_t, double, Currency, std::u16string, Bytes>;
using Row = std::vector<Value>;

struct Table {
    std::u16string name;
    std::vector<Column> columns;
    std::vector<Row> rows;
    // Rows made on demand, after `rows`, so that a big table need not be held
    // in memory: generate(i, row) fills row i of generatedRows.
    std::size_t generatedRows = 0;
    std::function<void(std::size_t, Row&)> generate;
};

// Calls `visit` with each row of the table, the given ones then the made ones.
void forEachRow(const Table& table, const std::function<void(std::size_t, const Row&)>& visit);

// One row of the system query table MSysQueries, as the test gives it.
struct QueryRow {
    int attribute = 0;
    std::optional<std::u16string> expression;
    std::optional<int> flag;
    std::optional<std::u16string> name1;
    std::optional<std::u16string> name2;
    std::optional<std::int32_t> objectId;   // none: the query's own object id
    std::optional<Bytes> order;
};

// A saved query: its catalog row (type 5) and its rows in MSysQueries.
struct Query {
    std::u16string name;
    std::int32_t flags = 0;   // MSysObjects.Flags: 0 for a select query
    std::vector<QueryRow> rows;
};

struct Database {
    Version version = Version::Jet4;
    // The code page recorded in the header; Jet 3 text is stored in it.
    std::uint16_t codePage = 1256;
    // The sort order recorded in the header and in each text column.
    std::uint16_t sortOrder = 0x0409;
    // Creation date of the file and of its objects (days since 1899-12-30).
    double created = 44927.5;
    // Long values (Memo, OLE) of at most this many stored bytes are kept in the row.
    std::size_t inlineLongValue = 64;
    std::vector<Table> tables;
    std::vector<Query> queries;
};

// What a write made, for tests that must know which forms a file holds.
struct Written {
    std::uint32_t pages = 0;
    std::size_t inlineLongValues = 0;      // kept in their row
    std::size_t singleRowLongValues = 0;   // in one row of a long-value page
    std::size_t chainedLongValues = 0;     // in a chain of rows over several pages
    std::size_t compressedTexts = 0;       // Jet 4 text stored in the compressed form
    std::size_t referenceUsageMaps = 0;   // usage maps that name bitmap pages (type 1)
};

// Writes the database to `path` (replacing a file there). Throws
// std::invalid_argument for a database that cannot be written (a value of the
// wrong kind, text too long or not in the code page, a row too long for a page),
// std::runtime_error when the file cannot be written.
Written writeFile(const Database& database, const std::string& path);

// The object id that MSysObjects gives the query at `index` of Database::queries.
std::int32_t queryObjectId(std::size_t index);

// Text as stored in a Jet 4 Text or Memo column marked compressed: the
// compressed form when it is shorter, else UCS-2 (exposed for tests).
Bytes jet4Text(const std::u16string& text, bool compressed);

}  // namespace jetwriter
