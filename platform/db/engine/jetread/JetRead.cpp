// tirmovan-jetread <file>: reads a Jet 3 or Jet 4 database file through
// libmdb and writes its user tables (definitions and every row) and the rows
// that describe its saved queries on standard output, in the stream that
// JetProtocol.h describes. The engine starts it as a child process, so that
// a file that makes the library crash, hang or run wild harms nothing but
// this process.
//
// libmdb is used for what it does well: the catalog, table definitions, the
// walk over a table's data pages and the cracking of a row into its fields.
// Values are converted here, from the bytes the row holds, because its own
// conversions cut memo values at its bind size, write wrong dates outside
// about 1900-2099 and put '?' for characters they cannot convert. Every
// check that fails ends the stream with a Failure record naming the reason.
#include "db/engine/JetProtocol.h"

// glib first: the library's header includes it inside extern "C".
#include <glib.h>
#include <mdbtools.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace wire = dbengine::jetwire;

// ---- Output -----------------------------------------------------------------

class Out {
public:
    void u8(std::uint8_t v) { buf_.push_back(char(v)); }
    void u16(std::uint16_t v) { raw(&v, 2); }
    void u32(std::uint32_t v) { raw(&v, 4); }
    void i32(std::int32_t v) { raw(&v, 4); }
    void i64(std::int64_t v) { raw(&v, 8); }
    void f64(double v) { raw(&v, 8); }
    void str(const char* p, std::size_t n)
    {
        u32(std::uint32_t(n));
        raw(p, n);
    }
    void str(const std::string& s) { str(s.data(), s.size()); }
    void raw(const void* p, std::size_t n) { buf_.append(static_cast<const char*>(p), n); }

    // Starts a record; its length is filled in by end(). A record is written
    // out only once it has ended.
    void begin(wire::Record kind)
    {
        u8(std::uint8_t(kind));
        start_ = buf_.size();
        open_ = true;
        u32(0);
    }
    void end()
    {
        const std::uint32_t n = std::uint32_t(buf_.size() - start_ - 4);
        std::memcpy(&buf_[start_], &n, 4);
        open_ = false;
        if (buf_.size() >= wire::kRowsChunk)
            flush();
    }
    // Drops the record begun and not ended.
    void drop()
    {
        if (open_)
            buf_.resize(start_ - 1);
        open_ = false;
    }
    std::size_t recordSize() const { return buf_.size() - start_ - 4; }

    void flush()
    {
        const char* p = buf_.data();
        std::size_t n = buf_.size();
        while (n > 0) {
            const ssize_t w = ::write(1, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                std::_Exit(3);  // the engine went away
            p += w;
            n -= std::size_t(w);
        }
        buf_.clear();
    }

private:
    std::string buf_;
    std::size_t start_ = 0;
    bool open_ = false;
};

Out out;

[[noreturn]] void fail(const std::string& message)
{
    out.drop();
    out.begin(wire::Record::Failure);
    out.str(message);
    out.end();
    out.flush();
    std::_Exit(0);
}

std::string damaged(const std::string& what) { return "The file is damaged: " + what + "."; }

// ---- Text ---------------------------------------------------------------------

void appendUtf8(std::string& s, std::uint32_t c)
{
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// Jet 4 text: UTF-16LE, or, after the marker FF FE, runs of one byte a
// character (the high byte 0) and of two bytes a character, each 00 byte
// switching between them. False when the text is no valid UTF-16 (half a
// pair, an odd byte out).
bool jet4Text(const unsigned char* p, std::size_t n, std::string& s)
{
    s.clear();
    s.reserve(n + n / 2);
    std::uint32_t high = 0;  // a pending high surrogate
    auto put = [&](std::uint32_t u) {
        if (high) {
            if (u < 0xDC00 || u > 0xDFFF)
                return false;
            appendUtf8(s, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
            high = 0;
            return true;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            high = u;
            return true;
        }
        if (u >= 0xDC00 && u <= 0xDFFF)
            return false;
        appendUtf8(s, u);
        return true;
    };
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                if (!put(p[i]))
                    return false;
                ++i;
            } else {
                if (i + 1 >= n || !put(std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8))
                    return false;
                i += 2;
            }
        }
    } else {
        if (n % 2)
            return false;
        for (std::size_t i = 0; i < n; i += 2) {
            const std::uint32_t u = std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8;
            if (u < 0x80 && !high)
                s += char(u);
            else if (!put(u))
                return false;
        }
    }
    return high == 0;
}

// Jet 3 text: bytes in the file's code page.
class CodePage {
public:
    explicit CodePage(unsigned page) : page_(page)
    {
        const std::string name = "CP" + std::to_string(page);
        cd_ = iconv_open("UTF-8", name.c_str());
    }
    ~CodePage()
    {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    bool usable() const { return cd_ != iconv_t(-1); }
    unsigned page() const { return page_; }

    // False when a byte has no character in the code page.
    bool convert(const unsigned char* p, std::size_t n, std::string& s)
    {
        s.clear();
        std::size_t i = 0;
        while (i < n && p[i] < 0x80)
            ++i;
        if (i == n) {
            s.assign(reinterpret_cast<const char*>(p), n);
            return true;
        }
        s.resize(n * 4 + 4);
        char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
        std::size_t inLeft = n;
        char* o = s.data();
        std::size_t outLeft = s.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in, &inLeft, &o, &outLeft) == std::size_t(-1) || inLeft != 0)
            return false;
        s.resize(s.size() - outLeft);
        return true;
    }

private:
    unsigned page_;
    iconv_t cd_ = iconv_t(-1);
};

// ---- The file -----------------------------------------------------------------

struct Reader {
    MdbHandle* mdb = nullptr;
    bool jet4 = false;
    CodePage* codePage = nullptr;
    std::uint64_t fileBytes = 0;
    std::size_t pageSize = 2048;

    bool text(const unsigned char* p, std::size_t n, std::string& s)
    {
        if (jet4)
            return jet4Text(p, n, s);
        return codePage->convert(p, n, s);
    }

    // The bytes of a long value (memo or OLE) whose 12-byte header starts at
    // `start` of the current page: held in the row, on one long-value page,
    // or on a chain of them. Its length must be what the header says.
    bool longValue(int start, int size, std::string& bytes, std::string& why)
    {
        bytes.clear();
        if (size == 0)
            return true;
        if (size < MDB_MEMO_OVERHEAD) {
            why = "a long value's header is cut short";
            return false;
        }
        const std::uint32_t head = std::uint32_t(mdb_get_int32(mdb->pg_buf, start));
        const std::uint32_t length = head & 0x3FFFFFFF;
        if (length > fileBytes) {
            why = "a long value claims more bytes than the file holds";
            return false;
        }
        if (head & 0x80000000) {
            if (std::uint32_t(size - MDB_MEMO_OVERHEAD) != length) {
                why = "a long value held in its row has the wrong length";
                return false;
            }
            bytes.assign(reinterpret_cast<const char*>(mdb->pg_buf) + start + MDB_MEMO_OVERHEAD, length);
            return true;
        }
        std::uint32_t pgRow = std::uint32_t(mdb_get_int32(mdb->pg_buf, start + 4));
        const bool single = head & 0x40000000;
        if (!single && (head & 0xC0000000)) {
            why = "a long value has an unknown kind";
            return false;
        }
        bytes.reserve(length);
        // A chain cannot visit more pages than the file has.
        std::uint64_t hops = fileBytes / pageSize + 2;
        while (pgRow) {
            if (hops-- == 0) {
                why = "a long value's chain of pages loops";
                return false;
            }
            void* buf = nullptr;
            int rowStart = 0;
            size_t len = 0;
            if (mdb_find_pg_row(mdb, int(pgRow), &buf, &rowStart, &len) != 0 || rowStart < 0
                || std::size_t(rowStart) + len > pageSize) {
                why = "a long value points at a page that holds no such value";
                return false;
            }
            const char* p = static_cast<const char*>(buf) + rowStart;
            if (single) {
                if (len < length) {
                    why = "a long value is shorter than its header says";
                    return false;
                }
                bytes.assign(p, length);
                return true;
            }
            if (len < 4) {
                why = "a long value's page is cut short";
                return false;
            }
            std::uint32_t next;
            std::memcpy(&next, p, 4);
            if (bytes.size() + (len - 4) > length) {
                why = "a long value is longer than its header says";
                return false;
            }
            bytes.append(p + 4, len - 4);
            pgRow = next;
        }
        if (bytes.size() != length) {
            why = "a long value is shorter than its header says";
            return false;
        }
        return true;
    }
};

Reader reader;

// The date/time value `d` (days since 1899-12-30, the fraction the time of
// day, taken without its sign) as "YYYY-MM-DD HH:MM:SS".
bool dateText(double d, std::string& s)
{
    if (!std::isfinite(d) || d < -657434.0 || d > 2958466.0)  // years 100 to 9999
        return false;
    double whole = std::trunc(d);
    double fraction = std::fabs(d - whole);
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += d < 0 ? -1 : 1;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    long long z = (long long)whole - 25569 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    y += month <= 2;
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, month, day, seconds / 3600,
                  (seconds / 60) % 60, seconds % 60);
    s = text;
    return true;
}

std::string uuidText(const unsigned char* k)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", k[3],
                  k[2], k[1], k[0], k[5], k[4], k[7], k[6], k[8], k[9], k[10], k[11], k[12], k[13], k[14], k[15]);
    return text;
}

// A decimal value: sign byte, then four 32-bit little-endian words, most
// significant first, scaled by the column's scale.
double numericValue(const unsigned char* p, int scale)
{
    double v = 0;
    for (int w = 0; w < 4; ++w) {
        std::uint32_t word;
        std::memcpy(&word, p + 1 + 4 * w, 4);
        v = v * 4294967296.0 + word;
    }
    v /= std::pow(10.0, scale);
    return p[0] & 0x80 ? -v : v;
}

wire::Type declaredType(int type)
{
    switch (type) {
    case MDB_BOOL: return wire::Type::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX: return wire::Type::Integer;
    case MDB_MONEY: return wire::Type::Currency;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: return wire::Type::Real;
    case MDB_DATETIME: return wire::Type::DateTime;
    case MDB_BINARY:
    case MDB_OLE: return wire::Type::Blob;
    default: return wire::Type::Text;  // text, memo, replication id
    }
}

// The size a fixed column's value must have.
int fixedSize(int type)
{
    switch (type) {
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT: return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    case MDB_NUMERIC: return 17;
    default: return -1;
    }
}

bool supported(int type)
{
    switch (type) {
    case MDB_BOOL: case MDB_BYTE: case MDB_INT: case MDB_LONGINT: case MDB_COMPLEX: case MDB_MONEY:
    case MDB_FLOAT: case MDB_DOUBLE: case MDB_NUMERIC: case MDB_DATETIME: case MDB_BINARY: case MDB_OLE:
    case MDB_TEXT: case MDB_MEMO: case MDB_REPID:
        return true;
    default:
        return false;
    }
}

// One value of the current row, written as a cell. `where` names it for a
// failure.
void writeCell(const MdbColumn* col, const MdbField& f, std::string& scratch, std::string& bytes,
               const std::string& where)
{
    const unsigned char* pg = reader.mdb->pg_buf;
    if (col->col_type == MDB_BOOL) {
        // A yes/no value lives in the null mask: a set bit is yes.
        out.u8(std::uint8_t(wire::Cell::Integer));
        out.i64(f.is_null ? 0 : -1);
        return;
    }
    if (f.is_null) {
        out.u8(std::uint8_t(wire::Cell::Null));
        return;
    }
    if (f.start < 0 || f.siz < 0 || std::size_t(f.start) + std::size_t(f.siz) > reader.pageSize)
        fail(damaged(where + " lies outside its page"));
    const unsigned char* p = pg + f.start;
    const int expected = fixedSize(col->col_type);
    if (expected > 0 && f.siz != expected)
        fail(damaged(where + " has the wrong size"));
    std::string why;
    switch (col->col_type) {
    case MDB_BYTE:
        out.u8(std::uint8_t(wire::Cell::Integer));
        out.i64(p[0]);
        return;
    case MDB_INT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        out.u8(std::uint8_t(wire::Cell::Integer));
        out.i64(v);
        return;
    }
    case MDB_LONGINT:
    case MDB_COMPLEX: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        out.u8(std::uint8_t(wire::Cell::Integer));
        out.i64(v);
        return;
    }
    case MDB_FLOAT: {
        float v;
        std::memcpy(&v, p, 4);
        out.u8(std::uint8_t(wire::Cell::Real));
        out.f64(v);
        return;
    }
    case MDB_DOUBLE: {
        double v;
        std::memcpy(&v, p, 8);
        out.u8(std::uint8_t(wire::Cell::Real));
        out.f64(v);
        return;
    }
    case MDB_MONEY: {
        std::int64_t v;
        std::memcpy(&v, p, 8);
        out.u8(std::uint8_t(wire::Cell::Real));
        out.f64(double(v) / 10000.0);
        return;
    }
    case MDB_NUMERIC:
        out.u8(std::uint8_t(wire::Cell::Real));
        out.f64(numericValue(p, col->col_scale));
        return;
    case MDB_DATETIME: {
        double v;
        std::memcpy(&v, p, 8);
        if (!dateText(v, scratch))
            fail(damaged(where + " holds no valid date"));
        out.u8(std::uint8_t(wire::Cell::Text));
        out.str(scratch);
        return;
    }
    case MDB_REPID:
        out.u8(std::uint8_t(wire::Cell::Text));
        out.str(uuidText(p));
        return;
    case MDB_BINARY:
        out.u8(std::uint8_t(wire::Cell::Blob));
        out.str(reinterpret_cast<const char*>(p), std::size_t(f.siz));
        return;
    case MDB_OLE:
        if (!reader.longValue(f.start, f.siz, bytes, why))
            fail(damaged(where + ": " + why));
        out.u8(std::uint8_t(wire::Cell::Blob));
        out.str(bytes);
        return;
    case MDB_MEMO:
        if (!reader.longValue(f.start, f.siz, bytes, why))
            fail(damaged(where + ": " + why));
        if (!reader.text(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), scratch))
            fail(where + " holds text that cannot be converted to Unicode.");
        out.u8(std::uint8_t(wire::Cell::Text));
        out.str(scratch);
        return;
    case MDB_TEXT:
        if (!reader.text(p, std::size_t(f.siz), scratch))
            fail(where + " holds text that cannot be converted to Unicode.");
        out.u8(std::uint8_t(wire::Cell::Text));
        out.str(scratch);
        return;
    default:
        fail(where + " is of a type that cannot be read.");
    }
}

struct Table {
    MdbTableDef* def = nullptr;
    std::string name;
    std::vector<MdbColumn*> columns;
};

Table openTable(MdbCatalogEntry* entry)
{
    Table t;
    t.name = entry->object_name;
    t.def = mdb_read_table(entry);
    if (!t.def)
        fail(damaged("the definition of table '" + t.name + "' cannot be read"));
    if (!mdb_read_columns(t.def) || t.def->num_cols == 0 || t.def->num_cols > MDB_MAX_COLS)
        fail(damaged("the columns of table '" + t.name + "' cannot be read"));
    for (unsigned i = 0; i < t.def->num_cols; ++i) {
        MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, i));
        if (!supported(col->col_type))
            fail("The column '" + std::string(col->name) + "' of table '" + t.name + "' is of a type (" +
                 std::to_string(col->col_type) + ") that cannot be read.");
        t.columns.push_back(col);
    }
    return t;
}

// Calls `row(fields)` for each row of the table, in the order of its data
// pages; fails when the table holds more or fewer rows than its definition
// says.
template <class Row>
void eachRow(Table& t, Row row)
{
    MdbHandle* mdb = reader.mdb;
    std::vector<MdbField> fields(t.def->num_cols);
    const int rco = mdb->fmt->row_count_offset;
    std::uint64_t count = 0;
    mdb_rewind_table(t.def);
    t.def->cur_pg_num = 1;
    while (mdb_read_next_dpg(t.def)) {
        const int rows = mdb_get_int16(mdb->pg_buf, rco);
        if (rows < 0 || std::size_t(rco + 2 + rows * 2) > reader.pageSize)
            fail(damaged("a data page of table '" + t.name + "' lists more rows than it can hold"));
        for (int r = 0; r < rows; ++r) {
            int start = 0;
            size_t size = 0;
            if (mdb_find_row(mdb, r, &start, &size) != 0)
                fail(damaged("a row of table '" + t.name + "' lies outside its page"));
            if (start & 0x4000)  // deleted
                continue;
            if (size == 0)
                continue;
            if (start & 0x8000)
                fail("The file holds a row of table '" + t.name +
                     "' moved to another page, which this reader does not follow.");
            const int n = mdb_crack_row(t.def, start & 0x1FFF, size, fields.data());
            if (n < 0)
                fail(damaged("a row of table '" + t.name + "' cannot be taken apart"));
            if (++count > t.def->num_rows)
                fail(damaged("table '" + t.name + "' holds more rows than its definition says"));
            row(fields);
        }
    }
    if (count != t.def->num_rows)
        fail(damaged("table '" + t.name + "' holds " + std::to_string(t.def->num_rows) + " rows, but only " +
                     std::to_string(count) + " can be read"));
}

void sendTable(MdbCatalogEntry* entry)
{
    Table t = openTable(entry);
    // The primary key's columns, in key order.
    std::vector<std::uint8_t> key(t.columns.size(), 0);
    if (mdb_read_indices(t.def)) {
        for (unsigned i = 0; i < t.def->num_idxs; ++i) {
            MdbIndex* idx = static_cast<MdbIndex*>(g_ptr_array_index(t.def->indices, i));
            if (idx->index_type != 1 || idx->num_keys == 0 || idx->num_keys > MDB_MAX_IDX_COLS)
                continue;
            for (unsigned k = 0; k < idx->num_keys; ++k) {
                const int colNum = idx->key_col_num[k];
                for (std::size_t c = 0; c < t.columns.size(); ++c)
                    if (t.columns[c]->col_num + 1 == colNum)
                        key[c] = std::uint8_t(k + 1);
            }
            break;
        }
    }
    // Without a primary key, an autonumber column tells the rows apart.
    if (std::find(key.begin(), key.end(), 1) == key.end()) {
        std::fill(key.begin(), key.end(), 0);
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c]->is_long_auto && t.columns[c]->col_type == MDB_LONGINT) {
                key[c] = 1;
                break;
            }
    }
    out.begin(wire::Record::Table);
    out.str(t.name);
    out.u32(t.def->num_rows);
    out.u16(std::uint16_t(t.columns.size()));
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        out.str(t.columns[c]->name);
        out.u8(std::uint8_t(declaredType(t.columns[c]->col_type)));
        out.u8(key[c]);
    }
    out.end();

    std::string scratch, bytes;
    std::uint32_t sent = 0;
    out.begin(wire::Record::Rows);
    eachRow(t, [&](const std::vector<MdbField>& fields) {
        // Cells in column order: the fields come in the row's own order.
        const std::size_t n = t.columns.size();
        std::vector<const MdbField*> byColumn(n, nullptr);
        for (std::size_t i = 0; i < n; ++i) {
            const int c = fields[i].colnum;
            if (c < 0 || std::size_t(c) >= n)
                fail(damaged("a row of table '" + t.name + "' names a column it does not have"));
            byColumn[std::size_t(c)] = &fields[i];
        }
        for (std::size_t c = 0; c < n; ++c) {
            if (!byColumn[c])
                fail(damaged("a row of table '" + t.name + "' lacks a column"));
            writeCell(t.columns[c], *byColumn[c], scratch, bytes,
                      "The value of column '" + std::string(t.columns[c]->name) + "' in row " +
                          std::to_string(sent + 1) + " of table '" + t.name + "'");
        }
        ++sent;
        if (out.recordSize() >= wire::kRowsChunk) {
            out.end();
            out.begin(wire::Record::Rows);
        }
    });
    out.end();
    out.begin(wire::Record::TableEnd);
    out.u32(sent);
    out.end();
    mdb_free_tabledef(t.def);
}

// ---- Saved queries -------------------------------------------------------------

struct Value {
    bool null = true;
    std::int64_t integer = 0;
    std::string text;  // text, or the bytes of a binary value
};

// The rows of a system table as values by column name.
std::vector<std::vector<std::pair<std::string, Value>>> readSystemTable(const char* name)
{
    std::vector<std::vector<std::pair<std::string, Value>>> rows;
    MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(reader.mdb, name);
    if (!entry)
        return rows;
    Table t = openTable(entry);
    std::string scratch, bytes, why;
    eachRow(t, [&](const std::vector<MdbField>& fields) {
        std::vector<std::pair<std::string, Value>> row;
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const MdbField& f = fields[i];
            if (f.colnum < 0 || std::size_t(f.colnum) >= t.columns.size())
                fail(damaged(std::string("a row of ") + name + " names a column it does not have"));
            const MdbColumn* col = t.columns[std::size_t(f.colnum)];
            Value v;
            v.null = f.is_null && col->col_type != MDB_BOOL;
            if (!v.null) {
                if (f.start < 0 || f.siz < 0 || std::size_t(f.start) + std::size_t(f.siz) > reader.pageSize)
                    fail(damaged(std::string("a value of ") + name + " lies outside its page"));
                const unsigned char* p = reader.mdb->pg_buf + f.start;
                switch (col->col_type) {
                case MDB_BYTE: v.integer = p[0]; break;
                case MDB_INT: { std::int16_t x; std::memcpy(&x, p, 2); v.integer = x; break; }
                case MDB_LONGINT: { std::int32_t x; std::memcpy(&x, p, 4); v.integer = x; break; }
                case MDB_TEXT:
                    if (!reader.text(p, std::size_t(f.siz), v.text))
                        fail(std::string("A text of ") + name + " cannot be converted to Unicode.");
                    break;
                case MDB_MEMO:
                    if (!reader.longValue(f.start, f.siz, bytes, why))
                        fail(damaged(std::string("a value of ") + name + ": " + why));
                    if (!reader.text(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), v.text))
                        fail(std::string("A text of ") + name + " cannot be converted to Unicode.");
                    break;
                case MDB_BINARY: v.text.assign(reinterpret_cast<const char*>(p), std::size_t(f.siz)); break;
                default: v.null = true; break;  // not needed
                }
            }
            row.emplace_back(col->name, std::move(v));
        }
        rows.push_back(std::move(row));
    });
    mdb_free_tabledef(t.def);
    return rows;
}

const Value* field(const std::vector<std::pair<std::string, Value>>& row, const char* name)
{
    for (const auto& [n, v] : row)
        if (g_ascii_strcasecmp(n.c_str(), name) == 0)
            return &v;
    return nullptr;
}

using SystemRows = std::vector<std::vector<std::pair<std::string, Value>>>;

void sendQueries(const SystemRows& objects)
{
    // The queries by their Id in the object table (type 5).
    std::vector<std::pair<std::int64_t, std::string>> queries;
    for (const auto& row : objects) {
        const Value* type = field(row, "Type");
        const Value* id = field(row, "Id");
        const Value* name = field(row, "Name");
        if (type && id && name && !type->null && !id->null && !name->null && type->integer == 5)
            queries.emplace_back(id->integer, name->text);
    }
    if (queries.empty())
        return;
    const auto rows = readSystemTable("MSysQueries");
    for (const auto& [id, name] : queries) {
        std::vector<const std::vector<std::pair<std::string, Value>>*> mine;
        for (const auto& row : rows) {
            const Value* object = field(row, "ObjectId");
            if (object && !object->null && object->integer == id)
                mine.push_back(&row);
        }
        out.begin(wire::Record::Query);
        out.str(name);
        out.u32(std::uint32_t(mine.size()));
        for (const auto* row : mine) {
            auto integer = [&](const char* n) {
                const Value* v = field(*row, n);
                return v && !v->null ? std::int32_t(v->integer) : 0;
            };
            auto optional = [&](const char* n) {
                const Value* v = field(*row, n);
                out.u8(v && !v->null);
                if (v && !v->null)
                    out.str(v->text);
            };
            out.i32(integer("Attribute"));
            out.i32(integer("Flag"));
            optional("Expression");
            optional("Name1");
            optional("Name2");
            const Value* order = field(*row, "Order");
            out.str(order && !order->null ? order->text : std::string());
        }
        out.end();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tirmovan-jetread <file>\n");
        return 2;
    }
    out.raw(dbengine::jetwire::kMagic, 4);

    // The header, read here: the library takes any file for Jet 3.
    FILE* f = std::fopen(argv[1], "rb");
    if (!f)
        fail("The file cannot be opened.");
    unsigned char head[0x80] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    if (got < 0x18 || std::memcmp(head + 4, "Standard Jet DB", 16) != 0 || head[0x14] > 1)
        fail("The file is not a Jet 3 or Jet 4 database.");
    reader.jet4 = head[0x14] == 1;
    reader.pageSize = reader.jet4 ? 4096 : 2048;
    reader.fileBytes = std::uint64_t(size > 0 ? size : 0);
    if (reader.fileBytes < reader.pageSize * 2)
        fail(damaged("it is shorter than two pages"));
    if (reader.fileBytes % reader.pageSize != 0)
        fail(damaged("it ends inside a page"));

    reader.mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!reader.mdb)
        fail("The file cannot be read as a Jet database.");
    const unsigned page = reader.mdb->f->code_page;
    CodePage codePage(page ? page : 1252);
    if (!reader.jet4) {
        if (!codePage.usable())
            fail("The file's code page " + std::to_string(page) + " is not known.");
        reader.codePage = &codePage;
        // The library's own conversions (names of tables and columns) follow it.
        const std::string name = "CP" + std::to_string(codePage.page());
        setenv("MDB_JET3_CHARSET", name.c_str(), 1);
        mdb_iconv_close(reader.mdb);
        mdb_iconv_init(reader.mdb);
    }
    out.begin(wire::Record::File);
    out.u8(reader.jet4 ? 1 : 0);
    out.u16(std::uint16_t(page));
    out.end();

    if (!mdb_read_catalog(reader.mdb, MDB_ANY))
        fail(damaged("its catalog cannot be read"));
    // The catalog read again, row by row with its count checked: the
    // library's own reading drops what it cannot read without a word.
    const SystemRows objects = readSystemTable("MSysObjects");
    if (objects.empty())
        fail(damaged("its catalog cannot be read"));
    std::vector<MdbCatalogEntry*> tables;
    for (const auto& row : objects) {
        const Value* type = field(row, "Type");
        const Value* name = field(row, "Name");
        const Value* flags = field(row, "Flags");
        if (!type || !name || type->null || name->null || type->integer != 1)
            continue;
        // System tables carry these flags (as the library tells them apart).
        if (flags && !flags->null && (std::uint32_t(flags->integer) & 0x80000002u))
            continue;
        MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(reader.mdb, name->text.c_str());
        if (!entry || entry->object_type != MDB_TABLE)
            fail(damaged("the table '" + name->text + "' that its catalog names cannot be found"));
        tables.push_back(entry);
    }
    for (MdbCatalogEntry* entry : tables)
        sendTable(entry);
    sendQueries(objects);

    out.begin(wire::Record::Done);
    out.end();
    out.flush();
    // Leaves without freeing: the process ends here.
    std::_Exit(0);
}
