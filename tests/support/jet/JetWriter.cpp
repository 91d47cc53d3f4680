#include "JetWriter.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

namespace jetwriter {

namespace {

// ---------------------------------------------------------------------------
// The two formats' sizes and offsets.

struct Format {
    bool jet4;
    std::size_t pageSize;
    std::size_t dataHeader;    // bytes before a data page's row offsets
    std::size_t rowCountAt;    // offset of a data page's row count
    std::size_t usageMapRow;   // length of a table's usage map row
    std::size_t tdefHeader;    // bytes before the column blocks of a table definition
    std::size_t columnBlock;   // bytes of one column block
    std::size_t headerMasked;  // bytes of the header page masked with RC4 from 0x18
};

const Format jet3Format{false, 2048, 10, 8, 128, 43, 18, 126};
const Format jet4Format{true, 4096, 14, 12, 64, 63, 25, 128};

// Structure tag of Jet 4 table definitions and their column blocks.
constexpr std::uint32_t tdefTag = 1625;
// Marks a long-value page in place of the owning table's definition page.
constexpr std::uint32_t lvalMark = 0x4C41564C;  // "LVAL"

// Catalog ids of the containers, and the first id given to a query.
constexpr std::int32_t rootId = 0x0F000000;
constexpr std::int32_t tablesId = 0x0F000001;
constexpr std::int32_t databasesId = 0x0F000002;
constexpr std::int32_t relationshipsId = 0x0F000003;
constexpr std::int32_t firstQueryId = 0x0F000100;

constexpr std::uint32_t systemObjectFlags = 0x80000002;
constexpr std::uint32_t containerFlags = 0x80000000;

void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
void append16(Bytes& b, std::uint16_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); }
void append32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
void append64(Bytes& b, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
void appendDouble(Bytes& b, double d)
{
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    append64(b, v);
}

std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

[[noreturn]] void invalid(const std::string& what) { throw std::invalid_argument("jetwriter: " + what); }

// ---------------------------------------------------------------------------
// Text.

Bytes ucs2(const std::u16string& text)
{
    Bytes out;
    out.reserve(text.size() * 2);
    for (char16_t c : text)
        append16(out, std::uint16_t(c));
    return out;
}

// The compressed form: 0xFF 0xFE, then characters below 0x100 as one byte
// while in one-byte mode, others as two bytes in two-byte mode; a zero byte
// switches the mode, and the text begins in one-byte mode. A character whose
// low byte is zero cannot be written either way.
std::optional<Bytes> compressed(const std::u16string& text)
{
    if (text.empty())
        return std::nullopt;
    for (char16_t c : text)
        if ((c & 0xFF) == 0)
            return std::nullopt;
    Bytes out{0xFF, 0xFE};
    bool oneByte = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const bool narrowRun = text[i] < 0x100;
        std::size_t end = i;
        while (end < text.size() && (text[end] < 0x100) == narrowRun)
            ++end;
        const std::size_t run = end - i;
        if (narrowRun) {
            // Switching to one-byte mode costs a byte, and another to come back.
            const bool last = end == text.size();
            if (!oneByte && (run > 2 || (last && run > 1))) {
                out.push_back(0);
                oneByte = true;
            }
            for (; i < end; ++i) {
                if (oneByte)
                    out.push_back(std::uint8_t(text[i]));
                else
                    append16(out, std::uint16_t(text[i]));
            }
        } else {
            if (oneByte) {
                out.push_back(0);
                oneByte = false;
            }
            for (; i < end; ++i)
                append16(out, std::uint16_t(text[i]));
        }
    }
    if (out.size() >= text.size() * 2)
        return std::nullopt;
    return out;
}

// Text in a single-byte code page, through iconv.
class CodePage {
public:
    explicit CodePage(std::uint16_t codePage) : name_("CP" + std::to_string(codePage))
    {
        cd_ = iconv_open(name_.c_str(), "UTF-16LE");
        if (cd_ == iconv_t(-1))
            invalid("code page " + name_ + " is not known to iconv");
    }
    ~CodePage() { iconv_close(cd_); }
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    Bytes encode(const std::u16string& text) const
    {
        Bytes in = ucs2(text);
        Bytes out(text.size() * 4 + 4);
        char* inp = reinterpret_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outp = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == std::size_t(-1))
            invalid("text \"" + narrow(text) + "\" is not in code page " + name_);
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    std::string name_;
    iconv_t cd_;
};

// ---------------------------------------------------------------------------
// The file, written page by page at each page's place.

class PageFile {
public:
    PageFile(const std::string& path, std::size_t pageSize) : path_(path), pageSize_(pageSize)
    {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw std::runtime_error("jetwriter: cannot create " + path + ": " + std::strerror(errno));
    }
    ~PageFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    std::uint32_t allocate() { return next_++; }
    std::uint32_t pageCount() const { return next_; }

    void write(std::uint32_t page, const Bytes& bytes)
    {
        if (bytes.size() != pageSize_)
            throw std::logic_error("jetwriter: page of the wrong size");
        const off_t at = off_t(page) * off_t(pageSize_);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, at + off_t(done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error("jetwriter: cannot write " + path_ + ": " + std::strerror(errno));
            }
            done += std::size_t(n);
        }
    }

    void close()
    {
        if (::ftruncate(fd_, off_t(next_) * off_t(pageSize_)) != 0 || ::close(fd_) != 0) {
            fd_ = -1;
            throw std::runtime_error("jetwriter: cannot write " + path_ + ": " + std::strerror(errno));
        }
        fd_ = -1;
    }

private:
    std::string path_;
    std::size_t pageSize_;
    int fd_ = -1;
    std::uint32_t next_ = 0;
};

// A data page (or long-value page) being filled: rows from the end of the
// page towards its header, their offsets after the header.
class DataPage {
public:
    DataPage(const Format& format, std::uint32_t number, std::uint32_t owner)
        : format_(format), number_(number), owner_(owner), bytes_(format.pageSize, 0), rowsEnd_(format.pageSize)
    {
    }
    std::uint32_t number() const { return number_; }
    int rows() const { return rows_; }
    std::size_t freeSpace() const { return rowsEnd_ - (format_.dataHeader + 2 * std::size_t(rows_)); }
    bool fits(std::size_t rowLength) const { return rows_ < 255 && rowLength + 2 <= freeSpace(); }
    static std::size_t capacity(const Format& format) { return format.pageSize - format.dataHeader - 2; }

    // Puts a row on the page; returns its number on the page.
    int add(const Bytes& row)
    {
        if (!fits(row.size()))
            throw std::logic_error("jetwriter: row does not fit the page");
        rowsEnd_ -= row.size();
        std::copy(row.begin(), row.end(), bytes_.begin() + std::ptrdiff_t(rowsEnd_));
        put16(bytes_, format_.dataHeader + 2 * std::size_t(rows_), std::uint16_t(rowsEnd_));
        return rows_++;
    }

    const Bytes& finish()
    {
        bytes_[0] = 0x01;
        bytes_[1] = 0x01;
        put16(bytes_, 2, std::uint16_t(freeSpace()));
        put32(bytes_, 4, owner_);
        put16(bytes_, format_.rowCountAt, std::uint16_t(rows_));
        return bytes_;
    }

private:
    const Format& format_;
    std::uint32_t number_;
    std::uint32_t owner_;
    Bytes bytes_;
    std::size_t rowsEnd_;
    int rows_ = 0;
};

std::uint32_t pageRow(std::uint32_t page, int row) { return (page << 8) | std::uint32_t(row); }

// ---------------------------------------------------------------------------
// Columns laid out in the row.

bool isLong(Type t) { return t == Type::Memo || t == Type::OLE; }
bool isText(Type t) { return t == Type::Text || t == Type::Memo; }

std::size_t fixedSize(Type t)
{
    switch (t) {
    case Type::Boolean: return 0;
    case Type::Byte: return 1;
    case Type::Integer: return 2;
    case Type::Long:
    case Type::Single: return 4;
    case Type::Currency:
    case Type::Double:
    case Type::DateTime: return 8;
    default: return std::size_t(-1);
    }
}

struct Layout {
    Column column;
    bool fixed = false;
    std::size_t fixedOffset = 0;
    int varIndex = 0;
    int number = 0;
};

struct TableLayout {
    std::vector<Layout> columns;
    int varColumns = 0;
    std::size_t fixedBytes = 0;
};

TableLayout layOut(const Table& table)
{
    if (table.columns.empty() || table.columns.size() > 255)
        invalid("table " + narrow(table.name) + " needs 1 to 255 columns");
    TableLayout t;
    for (const Column& c : table.columns) {
        Layout l;
        l.column = c;
        l.number = int(t.columns.size());
        l.fixed = fixedSize(c.type) != std::size_t(-1);
        if ((c.type == Type::Text || c.type == Type::Binary) && (c.length < 1 || c.length > 255))
            invalid("column " + narrow(c.name) + " needs a length of 1 to 255");
        if (c.autoNumber && c.type != Type::Long)
            invalid("column " + narrow(c.name) + ": only a Long column can be an autonumber");
        if (l.fixed) {
            l.fixedOffset = t.fixedBytes;
            t.fixedBytes += fixedSize(c.type);
        } else {
            l.varIndex = t.varColumns++;
        }
        t.columns.push_back(l);
    }
    return t;
}

// ---------------------------------------------------------------------------
// Page usage maps: a row of fixed length, either a bitmap of the pages from a
// start page (type 0) or the numbers of usage bitmap pages (type 1) when the
// pages span more than the row can map.

class UsageMaps {
public:
    UsageMaps(const Format& format, PageFile& file, Written& stats) : format_(format), file_(file), stats_(stats) {}

    // Makes the map row of `pages` (ascending), writing bitmap pages where needed;
    // returns its index, placed by place().
    std::size_t add(const std::vector<std::uint32_t>& pages)
    {
        Bytes row(format_.usageMapRow, 0);
        const std::size_t bits = (format_.usageMapRow - 5) * 8;
        if (pages.empty() || pages.back() - pages.front() < bits) {
            const std::uint32_t start = pages.empty() ? 0 : pages.front();
            row[0] = 0x00;
            put32(row, 1, start);
            for (std::uint32_t p : pages)
                row[5 + (p - start) / 8] |= std::uint8_t(1u << ((p - start) % 8));
        } else {
            row[0] = 0x01;
            ++stats_.referenceUsageMaps;
            const std::size_t perPage = (format_.pageSize - 4) * 8;
            std::map<std::size_t, Bytes> bitmaps;
            for (std::uint32_t p : pages) {
                Bytes& bitmap = bitmaps[p / perPage];
                if (bitmap.empty()) {
                    bitmap.assign(format_.pageSize, 0);
                    bitmap[0] = 0x05;
                    bitmap[1] = 0x01;
                }
                const std::size_t bit = p % perPage;
                bitmap[4 + bit / 8] |= std::uint8_t(1u << (bit % 8));
            }
            for (auto& [index, bitmap] : bitmaps) {
                if (1 + 4 * (index + 1) > row.size())
                    invalid("the file is too large for a usage map");
                const std::uint32_t page = file_.allocate();
                file_.write(page, bitmap);
                put32(row, 1 + 4 * index, page);
            }
        }
        rows_.push_back(std::move(row));
        return rows_.size() - 1;
    }

    // Puts the map rows on data pages, the first on `firstPage`; gives the
    // page-and-row pointer of each.
    std::vector<std::uint32_t> place(std::uint32_t firstPage)
    {
        std::vector<std::uint32_t> where;
        std::unique_ptr<DataPage> page = std::make_unique<DataPage>(format_, firstPage, 0);
        for (const Bytes& row : rows_) {
            if (!page->fits(row.size())) {
                file_.write(page->number(), page->finish());
                page = std::make_unique<DataPage>(format_, file_.allocate(), 0);
            }
            where.push_back(pageRow(page->number(), page->add(row)));
        }
        file_.write(page->number(), page->finish());
        return where;
    }

private:
    const Format& format_;
    PageFile& file_;
    Written& stats_;
    std::vector<Bytes> rows_;
};

// ---------------------------------------------------------------------------
// One table's rows and long values, written as they come.

struct WrittenTable {
    std::uint32_t tdefPage = 0;
    bool system = false;
    std::size_t rows = 0;
    std::int64_t nextAutoNumber = 0;
    std::size_t usedMap = 0, freeMap = 0;
    std::vector<std::pair<int, std::pair<std::size_t, std::size_t>>> longMaps;  // column, used and free map
};

class TableWriter {
public:
    TableWriter(const Database& db, const Format& format, PageFile& file, const CodePage* codePage,
                const Table& table, std::uint32_t tdefPage, Written& stats)
        : db_(db), format_(format), file_(file), codePage_(codePage), stats_(stats), table_(table), tdefPage_(tdefPage),
          layout_(layOut(table)), longPages_(table.columns.size())
    {
        for (const Layout& l : layout_.columns)
            if (l.column.autoNumber)
                nextAutoNumber_ = 1;
    }

    void add(const Row& row)
    {
        if (row.size() != layout_.columns.size())
            invalid("row of table " + narrow(table_.name) + " has " + std::to_string(row.size()) + " values for " +
                    std::to_string(layout_.columns.size()) + " columns");
        const Bytes packed = pack(row);
        if (!page_ || !page_->fits(packed.size())) {
            if (packed.size() > DataPage::capacity(format_))
                invalid("row of table " + narrow(table_.name) + " is too long for a page");
            flushPage();
            page_ = std::make_unique<DataPage>(format_, file_.allocate(), tdefPage_);
            dataPages_.push_back(page_->number());
        }
        page_->add(packed);
        ++rows_;
    }

    // Writes the last pages; makes the usage maps.
    WrittenTable finish(UsageMaps& maps, bool system)
    {
        flushPage();
        WrittenTable w;
        w.tdefPage = tdefPage_;
        w.system = system;
        w.rows = rows_;
        w.nextAutoNumber = nextAutoNumber_;
        w.usedMap = maps.add(dataPages_);
        std::vector<std::uint32_t> withRoom;
        for (std::uint32_t p : dataPages_)
            if (freeAfter_.count(p))
                withRoom.push_back(p);
        w.freeMap = maps.add(withRoom);
        for (const Layout& l : layout_.columns) {
            if (!isLong(l.column.type))
                continue;
            LongPages& lp = longPages_[std::size_t(l.number)];
            if (lp.open) {
                if (lp.open->freeSpace() > 0)
                    lp.withRoom.push_back(lp.open->number());
                file_.write(lp.open->number(), lp.open->finish());
                lp.open.reset();
            }
            std::sort(lp.pages.begin(), lp.pages.end());
            std::sort(lp.withRoom.begin(), lp.withRoom.end());
            const std::size_t used = maps.add(lp.pages);
            const std::size_t free = maps.add(lp.withRoom);
            w.longMaps.push_back({l.number, {used, free}});
        }
        return w;
    }

    const TableLayout& layout() const { return layout_; }

private:
    struct LongPages {
        std::unique_ptr<DataPage> open;   // the page that takes single-row values
        std::vector<std::uint32_t> pages;
        std::vector<std::uint32_t> withRoom;
    };

    void flushPage()
    {
        if (!page_)
            return;
        if (page_->freeSpace() > 0)
            freeAfter_[page_->number()] = page_->freeSpace();
        file_.write(page_->number(), page_->finish());
        page_.reset();
    }

    Bytes text(const Column& c, const std::u16string& s, bool mayCompress)
    {
        if (!format_.jet4)
            return codePage_->encode(s);
        if (c.compressed && mayCompress)
            if (auto packed = compressed(s)) {
                ++stats_.compressedTexts;
                return *packed;
            }
        return ucs2(s);
    }

    template <class T>
    const T& expect(const Value& v, const Column& c, const char* kind) const
    {
        const T* p = std::get_if<T>(&v);
        if (!p)
            invalid("column " + narrow(c.name) + " of table " + narrow(table_.name) + " takes " + kind);
        return *p;
    }

    std::int64_t integer(const Value& v, const Column& c, std::int64_t lo, std::int64_t hi) const
    {
        const std::int64_t i = expect<std::int64_t>(v, c, "an integer");
        if (i < lo || i > hi)
            invalid("value " + std::to_string(i) + " out of range for column " + narrow(c.name));
        return i;
    }

    // Puts a long-value row on the column's open long-value page, opening a
    // new one when it does not fit; gives its page and row.
    std::uint32_t singleRow(LongPages& lp, const Bytes& row)
    {
        if (!lp.open || !lp.open->fits(row.size())) {
            if (lp.open) {
                if (lp.open->freeSpace() > 0)
                    lp.withRoom.push_back(lp.open->number());
                file_.write(lp.open->number(), lp.open->finish());
            }
            lp.open = std::make_unique<DataPage>(format_, file_.allocate(), lvalMark);
            lp.pages.push_back(lp.open->number());
        }
        return pageRow(lp.open->number(), lp.open->add(row));
    }

    // The 12-byte field of a long value, with the value inline or a pointer to
    // its long-value rows.
    Bytes longValue(const Layout& l, const Bytes& data)
    {
        Bytes field;
        if (data.size() >= (1u << 24))
            invalid("long value of column " + narrow(l.column.name) + " is too long");
        const std::uint32_t length = std::uint32_t(data.size());
        if (data.size() <= db_.inlineLongValue) {
            append32(field, length | 0x80000000u);
            append32(field, 0);
            append32(field, 0);
            field.insert(field.end(), data.begin(), data.end());
            ++stats_.inlineLongValues;
            return field;
        }
        LongPages& lp = longPages_[std::size_t(l.number)];
        const std::size_t capacity = DataPage::capacity(format_);
        if (data.size() <= capacity) {
            ++stats_.singleRowLongValues;
            append32(field, length | 0x40000000u);
            append32(field, singleRow(lp, data));
            append32(field, 0);
            return field;
        }
        // A chain of rows, each beginning with the pointer to the next row
        // (zero on the last). Every row but the last fills a page of its own;
        // the last goes where a single-row value would.
        const std::size_t chunk = capacity - 4;
        const std::size_t count = (data.size() + chunk - 1) / chunk;
        std::vector<std::uint32_t> pages;
        for (std::size_t i = 0; i + 1 < count; ++i)
            pages.push_back(file_.allocate());
        auto piece = [&](std::size_t i, std::uint32_t next) {
            Bytes row;
            append32(row, next);
            const std::size_t from = i * chunk, to = std::min(data.size(), from + chunk);
            row.insert(row.end(), data.begin() + std::ptrdiff_t(from), data.begin() + std::ptrdiff_t(to));
            return row;
        };
        std::uint32_t next = singleRow(lp, piece(count - 1, 0));
        for (std::size_t i = count - 1; i-- > 0;) {
            DataPage page(format_, pages[i], lvalMark);
            page.add(piece(i, next));
            next = pageRow(pages[i], 0);
            file_.write(pages[i], page.finish());
            lp.pages.push_back(pages[i]);
        }
        ++stats_.chainedLongValues;
        append32(field, length);
        append32(field, next);
        append32(field, 0);
        return field;
    }

    // The bytes of one variable-length value.
    Bytes variable(const Layout& l, const Value& v)
    {
        const Column& c = l.column;
        switch (c.type) {
        case Type::Text: {
            const std::u16string& s = expect<std::u16string>(v, c, "text");
            if (s.size() > std::size_t(c.length))
                invalid("text of " + std::to_string(s.size()) + " characters for column " + narrow(c.name) + " of " +
                        std::to_string(c.length));
            return text(c, s, true);
        }
        case Type::Binary: {
            const Bytes& b = expect<Bytes>(v, c, "bytes");
            if (b.size() > std::size_t(c.length))
                invalid("binary value too long for column " + narrow(c.name));
            return b;
        }
        case Type::Memo: {
            const std::u16string& s = expect<std::u16string>(v, c, "text");
            // Only values of at most 1024 characters are stored compressed.
            return longValue(l, text(c, s, s.size() <= 1024));
        }
        case Type::OLE: return longValue(l, expect<Bytes>(v, c, "bytes"));
        default: throw std::logic_error("jetwriter: not a variable-length type");
        }
    }

    void fixed(Bytes& out, const Layout& l, const Value& v)
    {
        const Column& c = l.column;
        Bytes value;
        switch (c.type) {
        case Type::Byte: value.push_back(std::uint8_t(integer(v, c, 0, 255))); break;
        case Type::Integer: append16(value, std::uint16_t(integer(v, c, -32768, 32767))); break;
        case Type::Long: {
            const std::int64_t i = integer(v, c, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max());
            if (c.autoNumber)
                nextAutoNumber_ = std::max(nextAutoNumber_, i + 1);
            append32(value, std::uint32_t(std::int32_t(i)));
            break;
        }
        case Type::Currency:
            append64(value, std::uint64_t(expect<Currency>(v, c, "a currency value").tenThousandths));
            break;
        case Type::Single: {
            const float f = float(expect<double>(v, c, "a number"));
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            append32(value, bits);
            break;
        }
        case Type::Double:
        case Type::DateTime: appendDouble(value, expect<double>(v, c, "a number")); break;
        default: throw std::logic_error("jetwriter: not a fixed-length type");
        }
        std::copy(value.begin(), value.end(), out.begin() + std::ptrdiff_t(l.fixedOffset));
    }

    // One row: column count, fixed-length values, variable-length values, the
    // offsets of the variable-length values (last first, after the end of the
    // data), their count, and the null mask (a set bit: not null; for yes/no
    // columns the value).
    Bytes pack(const Row& row)
    {
        const std::size_t columns = layout_.columns.size();
        std::vector<std::uint8_t> mask((columns + 7) / 8, 0);
        Bytes fixedPart(layout_.fixedBytes, 0);
        std::vector<Bytes> varParts(std::size_t(layout_.varColumns));
        for (const Layout& l : layout_.columns) {
            const Value& v = row[std::size_t(l.number)];
            bool present = !std::holds_alternative<Null>(v);
            if (l.column.type == Type::Boolean) {
                if (!present)
                    invalid("yes/no column " + narrow(l.column.name) + " cannot be NULL");
                present = expect<bool>(v, l.column, "yes or no");
            } else if (present) {
                if (l.fixed)
                    fixed(fixedPart, l, v);
                else
                    varParts[std::size_t(l.varIndex)] = variable(l, v);
            }
            if (present)
                mask[std::size_t(l.number) / 8] |= std::uint8_t(1u << (l.number % 8));
        }

        Bytes out;
        if (format_.jet4)
            append16(out, std::uint16_t(columns));
        else
            out.push_back(std::uint8_t(columns));
        out.insert(out.end(), fixedPart.begin(), fixedPart.end());
        if (layout_.varColumns == 0) {
            out.insert(out.end(), mask.begin(), mask.end());
            return out;
        }
        std::vector<std::size_t> offsets;
        for (const Bytes& part : varParts) {
            offsets.push_back(out.size());
            out.insert(out.end(), part.begin(), part.end());
        }
        offsets.push_back(out.size());  // the end of the data
        const std::size_t n = std::size_t(layout_.varColumns);
        if (format_.jet4) {
            for (std::size_t i = n + 1; i-- > 0;)
                append16(out, std::uint16_t(offsets[i]));
            append16(out, std::uint16_t(n));
        } else {
            packJet3Offsets(out, offsets, mask.size());
        }
        out.insert(out.end(), mask.begin(), mask.end());
        return out;
    }

    // Jet 3 keeps each offset in one byte; a jump table (last entry first)
    // gives, for each multiple of 256 that the offsets pass, the first offset
    // at or after it. The readers count the jumps from the length of the row,
    // and a last entry of 0xFF stands for a jump that no offset needs.
    static void packJet3Offsets(Bytes& out, const std::vector<std::size_t>& offsets, std::size_t maskBytes)
    {
        const std::size_t eod = offsets.back();
        const std::size_t n = offsets.size() - 1;
        const std::size_t base = eod + (n + 1) + 1 + maskBytes;  // row length without the jumps
        const std::size_t needed = eod / 256;
        std::size_t jumps = needed;
        while ((base + jumps - 1) / 256 != jumps) {
            ++jumps;
            if (jumps > needed + 1)
                invalid("Jet 3 row cannot be laid out");
        }
        for (std::size_t i = n + 1; i-- > 0;)
            out.push_back(std::uint8_t(offsets[i] & 0xFF));
        std::vector<std::uint8_t> table;
        for (std::size_t j = 0; j < jumps; ++j) {
            std::uint8_t entry = 0xFF;
            if (j < needed) {
                for (std::size_t i = 0; i <= n; ++i)
                    if (offsets[i] >= 256 * (j + 1)) {
                        entry = std::uint8_t(i);
                        break;
                    }
            }
            table.push_back(entry);
        }
        for (std::size_t j = jumps; j-- > 0;)
            out.push_back(table[j]);
        out.push_back(std::uint8_t(n));
    }

    const Database& db_;
    const Format& format_;
    PageFile& file_;
    const CodePage* codePage_;
    Written& stats_;
    const Table& table_;
    std::uint32_t tdefPage_;
    TableLayout layout_;
    std::unique_ptr<DataPage> page_;
    std::vector<std::uint32_t> dataPages_;
    std::map<std::uint32_t, std::size_t> freeAfter_;
    std::vector<LongPages> longPages_;
    std::size_t rows_ = 0;
    std::int64_t nextAutoNumber_ = 0;
};

// ---------------------------------------------------------------------------
// Table definitions.

Bytes tableDefinition(const Database& db, const Format& format, const CodePage* codePage, const Table& table,
                      const TableLayout& layout, const WrittenTable& w, const std::vector<std::uint32_t>& mapAt)
{
    Bytes d(format.tdefHeader, 0);
    d[0] = 0x02;
    d[1] = 0x01;
    const std::uint16_t columns = std::uint16_t(layout.columns.size());
    bool autoNumber = false;
    for (const Layout& l : layout.columns)
        autoNumber = autoNumber || l.column.autoNumber;
    if (format.jet4) {
        put32(d, 12, tdefTag);
        put32(d, 16, std::uint32_t(w.rows));
        put32(d, 20, std::uint32_t(w.nextAutoNumber));
        d[24] = autoNumber ? 0x01 : 0x00;
        d[40] = w.system ? 0x53 : 0x4E;
        put16(d, 41, columns);
        put16(d, 43, std::uint16_t(layout.varColumns));
        put16(d, 45, columns);
        put32(d, 47, 0);  // logical indexes
        put32(d, 51, 0);  // index entries
        put32(d, 55, mapAt[w.usedMap]);
        put32(d, 59, mapAt[w.freeMap]);
    } else {
        d[2] = 'V';
        d[3] = 'C';
        put32(d, 12, std::uint32_t(w.rows));
        put32(d, 16, std::uint32_t(w.nextAutoNumber));
        d[20] = w.system ? 0x53 : 0x4E;
        put16(d, 21, columns);
        put16(d, 23, std::uint16_t(layout.varColumns));
        put16(d, 25, columns);
        put32(d, 27, 0);
        put32(d, 31, 0);
        put32(d, 35, mapAt[w.usedMap]);
        put32(d, 39, mapAt[w.freeMap]);
    }

    for (const Layout& l : layout.columns) {
        const Column& c = l.column;
        Bytes b(format.columnBlock, 0);
        std::uint8_t flags = l.fixed ? 0x01 : 0x00;
        flags |= c.autoNumber ? 0x04 : 0x02;
        std::uint16_t length = 0;
        if (c.type == Type::Text)
            length = std::uint16_t(format.jet4 ? 2 * c.length : c.length);
        else if (c.type == Type::Binary)
            length = std::uint16_t(c.length);
        else if (l.fixed)
            length = std::uint16_t(fixedSize(c.type));
        b[0] = std::uint8_t(c.type);
        if (format.jet4) {
            put32(b, 1, tdefTag);
            put16(b, 5, std::uint16_t(l.number));
            put16(b, 7, std::uint16_t(l.fixed ? 0 : l.varIndex));
            put16(b, 9, std::uint16_t(l.number));
            if (isText(c.type))
                put16(b, 11, db.sortOrder);
            b[15] = flags;
            b[16] = (isText(c.type) && c.compressed) ? 0x01 : 0x00;
            put16(b, 21, std::uint16_t(l.fixed ? l.fixedOffset : 0));
            put16(b, 23, length);
        } else {
            put16(b, 1, std::uint16_t(l.number));
            put16(b, 3, std::uint16_t(l.fixed ? 0 : l.varIndex));
            put16(b, 5, std::uint16_t(l.number));
            if (isText(c.type)) {
                put16(b, 9, db.sortOrder);
                put16(b, 11, db.codePage);
            }
            b[13] = flags;
            put16(b, 14, std::uint16_t(l.fixed ? l.fixedOffset : 0));
            put16(b, 16, length);
        }
        d.insert(d.end(), b.begin(), b.end());
    }
    for (const Layout& l : layout.columns) {
        if (format.jet4) {
            const Bytes name = ucs2(l.column.name);
            append16(d, std::uint16_t(name.size()));
            d.insert(d.end(), name.begin(), name.end());
        } else {
            const Bytes name = codePage->encode(l.column.name);
            d.push_back(std::uint8_t(name.size()));
            d.insert(d.end(), name.begin(), name.end());
        }
    }
    // The usage maps of the long-value columns, ended by 0xFFFF.
    for (const auto& [column, usage] : w.longMaps) {
        append16(d, std::uint16_t(column));
        append32(d, mapAt[usage.first]);
        append32(d, mapAt[usage.second]);
    }
    append16(d, 0xFFFF);

    if (d.size() > format.pageSize)
        invalid("definition of table " + narrow(table.name) + " is longer than a page");
    put32(d, 8, std::uint32_t(d.size()));
    if (format.jet4)
        put16(d, 2, std::uint16_t(format.pageSize - d.size() - 8));
    d.resize(format.pageSize, 0);
    return d;
}

// ---------------------------------------------------------------------------
// The header page.

void rc4(Bytes& data, std::size_t from, std::size_t length, const std::uint8_t* key, std::size_t keyLength)
{
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[std::size_t(i) % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (std::size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[from + n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

Bytes headerPage(const Database& db, const Format& format)
{
    Bytes p(format.pageSize, 0);
    p[0] = 0x00;
    p[1] = 0x01;
    const char engine[] = "Standard Jet DB";
    std::memcpy(p.data() + 4, engine, 15);
    put32(p, 0x14, format.jet4 ? 1 : 0);
    // The masked part, written plain first.
    if (format.jet4)
        put16(p, 0x6E, db.sortOrder);
    else
        put16(p, 0x3A, db.sortOrder);
    put16(p, 0x3C, db.codePage);
    put32(p, 0x3E, 0);  // no page encryption
    if (format.jet4) {
        std::uint64_t bits;
        std::memcpy(&bits, &db.created, sizeof bits);
        for (int i = 0; i < 8; ++i)
            p[0x72 + std::size_t(i)] = std::uint8_t(bits >> (8 * i));
        // No password: the password field holds only its mask, made from the
        // whole days of the creation date.
        const std::uint32_t days = std::uint32_t(std::int32_t(std::floor(db.created)));
        for (std::size_t i = 0; i < 40; ++i)
            p[0x42 + i] = std::uint8_t(days >> (8 * (i % 4)));
    }
    const std::uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(p, 0x18, format.headerMasked, key, sizeof key);
    return p;
}

// ---------------------------------------------------------------------------
// The system tables.

Table catalogTable()
{
    Table t;
    t.name = u"MSysObjects";
    t.columns = {column(u"Id", Type::Long),          column(u"ParentId", Type::Long),    column(u"Name", Type::Text, 255),
                 column(u"Type", Type::Integer),     column(u"DateCreate", Type::DateTime),
                 column(u"DateUpdate", Type::DateTime), column(u"Owner", Type::Binary, 255), column(u"Flags", Type::Long),
                 column(u"Database", Type::Memo),    column(u"Connect", Type::Memo),     column(u"ForeignName", Type::Text, 255),
                 column(u"RmtInfoShort", Type::Binary, 255), column(u"RmtInfoLong", Type::OLE), column(u"Lv", Type::OLE),
                 column(u"LvProp", Type::OLE),       column(u"LvModule", Type::OLE),     column(u"LvExtra", Type::OLE)};
    return t;
}

Row catalogRow(std::int32_t id, std::int32_t parent, const std::u16string& name, int type, std::uint32_t flags,
               double created)
{
    Row r(17, Null{});
    r[0] = std::int64_t(id);
    r[1] = std::int64_t(parent);
    r[2] = name;
    r[3] = std::int64_t(type);
    r[4] = created;
    r[5] = created;
    r[7] = std::int64_t(std::int32_t(flags));
    return r;
}

Table queryTable()
{
    Table t;
    t.name = u"MSysQueries";
    t.columns = {column(u"Attribute", Type::Byte),  column(u"Expression", Type::Memo), column(u"Flag", Type::Integer),
                 column(u"LvExtra", Type::OLE),     column(u"Name1", Type::Text, 255), column(u"Name2", Type::Text, 255),
                 column(u"ObjectId", Type::Long),   column(u"Order", Type::Binary, 255)};
    return t;
}

Table relationshipTable()
{
    Table t;
    t.name = u"MSysRelationships";
    t.columns = {column(u"ccolumn", Type::Long),           column(u"grbit", Type::Long),
                 column(u"icolumn", Type::Long),           column(u"szColumn", Type::Text, 64),
                 column(u"szObject", Type::Text, 64),      column(u"szReferencedColumn", Type::Text, 64),
                 column(u"szReferencedObject", Type::Text, 64), column(u"szRelationship", Type::Text, 64)};
    return t;
}

template <class T>
Value optionalValue(const std::optional<T>& v)
{
    if (!v)
        return Null{};
    if constexpr (std::is_same_v<T, int>)
        return std::int64_t(*v);
    else
        return *v;
}

}  // namespace

Column column(std::u16string name, Type type, int length, bool compressed)
{
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.length = length;
    c.compressed = compressed;
    return c;
}

void forEachRow(const Table& table, const std::function<void(std::size_t, const Row&)>& visit)
{
    std::size_t i = 0;
    for (const Row& r : table.rows)
        visit(i++, r);
    Row made;
    for (std::size_t k = 0; k < table.generatedRows; ++k) {
        made.assign(table.columns.size(), Null{});
        table.generate(k, made);
        visit(i++, made);
    }
}

std::int32_t queryObjectId(std::size_t index) { return firstQueryId + std::int32_t(index); }

Bytes jet4Text(const std::u16string& text, bool mayCompress)
{
    if (mayCompress)
        if (auto packed = compressed(text))
            return *packed;
    return ucs2(text);
}

Written writeFile(const Database& db, const std::string& path)
{
    Written stats;
    const Format& format = db.version == Version::Jet4 ? jet4Format : jet3Format;
    std::unique_ptr<CodePage> codePage;
    if (!format.jet4)
        codePage = std::make_unique<CodePage>(db.codePage);

    Table catalog = catalogTable();
    const Table queries = queryTable();
    const Table relationships = relationshipTable();

    PageFile file(path, format.pageSize);
    file.allocate();                                    // 0: header
    const std::uint32_t mapPage = file.allocate();      // 1: usage maps
    const std::uint32_t catalogPage = file.allocate();  // 2: MSysObjects
    const std::uint32_t queriesPage = file.allocate();
    const std::uint32_t relationshipsPage = file.allocate();
    std::vector<std::uint32_t> tablePages;
    for (std::size_t i = 0; i < db.tables.size(); ++i)
        tablePages.push_back(file.allocate());

    UsageMaps maps(format, file, stats);
    struct Done {
        const Table* table;
        TableLayout layout;
        WrittenTable written;
    };
    std::vector<Done> done;

    for (std::size_t i = 0; i < db.tables.size(); ++i) {
        const Table& t = db.tables[i];
        TableWriter w(db, format, file, codePage.get(), t, tablePages[i], stats);
        forEachRow(t, [&w](std::size_t, const Row& r) { w.add(r); });
        done.push_back({&t, w.layout(), w.finish(maps, false)});
    }

    {
        TableWriter w(db, format, file, codePage.get(), queries, queriesPage, stats);
        for (std::size_t q = 0; q < db.queries.size(); ++q)
            for (const QueryRow& qr : db.queries[q].rows)
                w.add({std::int64_t(qr.attribute), optionalValue(qr.expression), optionalValue(qr.flag), Null{},
                       optionalValue(qr.name1), optionalValue(qr.name2),
                       std::int64_t(qr.objectId ? *qr.objectId : queryObjectId(q)), optionalValue(qr.order)});
        done.push_back({&queries, w.layout(), w.finish(maps, true)});
    }
    {
        TableWriter w(db, format, file, codePage.get(), relationships, relationshipsPage, stats);
        done.push_back({&relationships, w.layout(), w.finish(maps, true)});
    }
    {
        const double created = db.created;
        catalog.rows.push_back(catalogRow(tablesId, rootId, u"Tables", 3, containerFlags, created));
        catalog.rows.push_back(catalogRow(databasesId, rootId, u"Databases", 3, containerFlags, created));
        catalog.rows.push_back(catalogRow(relationshipsId, rootId, u"Relationships", 3, containerFlags, created));
        catalog.rows.push_back(catalogRow(std::int32_t(catalogPage), tablesId, u"MSysObjects", 1, systemObjectFlags, created));
        catalog.rows.push_back(catalogRow(std::int32_t(queriesPage), tablesId, u"MSysQueries", 1, systemObjectFlags, created));
        catalog.rows.push_back(
            catalogRow(std::int32_t(relationshipsPage), tablesId, u"MSysRelationships", 1, systemObjectFlags, created));
        for (std::size_t i = 0; i < db.tables.size(); ++i)
            catalog.rows.push_back(catalogRow(std::int32_t(tablePages[i]), tablesId, db.tables[i].name, 1, 0, created));
        for (std::size_t q = 0; q < db.queries.size(); ++q)
            catalog.rows.push_back(catalogRow(queryObjectId(q), tablesId, db.queries[q].name, 5,
                                              std::uint32_t(db.queries[q].flags), created));
        TableWriter w(db, format, file, codePage.get(), catalog, catalogPage, stats);
        for (const Row& r : catalog.rows)
            w.add(r);
        done.push_back({&catalog, w.layout(), w.finish(maps, true)});
    }

    const std::vector<std::uint32_t> mapAt = maps.place(mapPage);
    for (const Done& d : done)
        file.write(d.written.tdefPage,
                   tableDefinition(db, format, codePage.get(), *d.table, d.layout, d.written, mapAt));
    file.write(0, headerPage(db, format));
    stats.pages = file.pageCount();
    file.close();
    return stats;
}

}  // namespace jetwriter
