#include "db/engine/Engine.h"

#include "db/engine/Like.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace dbengine {

namespace {

const char* const notUpdatableMessage = "Cannot update. Database or object is read-only.";
const char* const updateConflictMessage =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";
const char* const deleteConflictMessage =
    "Row cannot be located for deletion. Some values may have been changed since it was last read.";

struct Stored;

struct Cell {
    const char* p = nullptr;  // the value's text (integers and reals as the engine renders them)
    std::uint32_t n = 0;
    std::uint8_t type = SQLITE_NULL;
    std::uint16_t arena = 0;  // which of its snapshot's arenas holds p: 0 its own
    union {
        sqlite3_int64 i;
        double r;
    } num = {0};
};

using Clock = std::chrono::steady_clock;

// What a statement reads, as the engine's authorizer reports it while the
// statement is prepared: each simple SELECT (a view's body is one, each part
// of a compound one), each table or view a column is read from, each view
// that reads on the statement's behalf, and whether it recurses.
struct Reads {
    int selects = 0;
    bool recursive = false;
    bool bare = false;  // a table read for no column: count(*), or a second instance
    std::vector<std::pair<QByteArray, QByteArray>> tables;  // schema, name
    std::vector<QByteArray> views;
};

// The connection, shared by the Database and every snapshot read through it,
// so that a snapshot outliving its Database can still store.
struct Connection {
    sqlite3* db = nullptr;
    QString path;
    bool readOnly = false;
    int busyTimeout = 3000;
    Limits limits;
    // Where the authorizer notes what the statement being prepared reads.
    Reads* reads = nullptr;
    // While a statement is timed: when it must stop, and whether it was stopped.
    bool timing = false;
    bool timedOut = false;
    Clock::time_point deadline;
    // The live snapshots read through it whose rows others may share, oldest
    // first.
    std::vector<Stored*> live;
    // The live snapshots that hold every row of a table, as read at a data
    // version of the file (see Stored::whole).
    std::vector<Stored*> wholeReads;
    // The cells of the last snapshot that went, kept for the next one to read
    // into: searches follow one another, and memory written for the first
    // time costs a page fault a page.
    std::vector<Cell> spareCells;

    ~Connection()
    {
        if (db)
            sqlite3_close_v2(db);
    }

    // The failure `rc` of the last call, in the words the user is shown;
    // `writing` tells a store from a read.
    EngineError error(int rc, bool writing = false) const;
    [[noreturn]] void fail() const { throw error(sqlite3_extended_errcode(db)); }
};

// The longest value a snapshot takes: an eighth of what it may hold, since a
// text box holds a value several times over (as text, as its document).
std::size_t valueBytes(const Limits& limits)
{
    return std::min<std::size_t>(limits.snapshotBytes / 8, 1000000000);
}

// The failure that stops a snapshot growing past its limit.
EngineError tooLarge(const Limits& limits)
{
    return EngineError(QStringLiteral("System resource exceeded. The result needs more memory than the %1 MB "
                                      "allowed for it.")
                           .arg(limits.snapshotBytes >> 20),
                       EngineError::Kind::Limit);
}

// The words the original database uses for the failures a user can meet, with
// the engine's own text kept where it has none.
EngineError Connection::error(int rc, bool writing) const
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    const auto after = [&](const char* head) {
        const QString rest = text.mid(qsizetype(qstrlen(head)));
        return rest.startsWith(QLatin1String("main.")) ? rest.mid(5) : rest;
    };
    switch (rc & 0xFF) {
    case SQLITE_INTERRUPT:
        if (timedOut)
            return EngineError(QStringLiteral("Query timeout expired. The statement was stopped after %1 seconds.")
                                   .arg(limits.statementMilliseconds / 1000.0),
                               EngineError::Kind::Limit);
        break;
    case SQLITE_TOOBIG:
        return EngineError(QStringLiteral("System resource exceeded. A value is longer than the %1 MB allowed for "
                                          "one value.")
                               .arg(valueBytes(limits) >> 20),
                           EngineError::Kind::Limit);
    case SQLITE_NOMEM:
        return EngineError(QStringLiteral("System resource exceeded."));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineError(writing ? QStringLiteral("Could not update; currently locked.")
                                   : QStringLiteral("Could not use '%1'; file already in use.").arg(path));
    case SQLITE_FULL:
        return EngineError(QStringLiteral("Not enough space on disk."));
    case SQLITE_READONLY:
        return EngineError(QStringLiteral("Cannot update. Database or object is read-only."));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return EngineError(QStringLiteral("Unrecognized database format '%1'.").arg(path));
    case SQLITE_IOERR:
        return EngineError(QStringLiteral("Disk or network error."));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return EngineError(QStringLiteral("Cannot open the file '%1'. It is already opened exclusively by another "
                                          "user, or you need permission to view its data.")
                               .arg(path));
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_NOTNULL)
            return EngineError(QStringLiteral("The field '%1' cannot contain a Null value because the Required "
                                              "property for this field is set to True.  Enter a value in this field.")
                                   .arg(after("NOT NULL constraint failed: ")));
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return EngineError(QStringLiteral(
                "The changes you requested to the table were not successful because they would create duplicate "
                "values in the index, primary key, or relationship. Change the data in the field or fields that "
                "contain duplicate data, remove the index, or redefine the index to permit duplicate entries and "
                "try again."));
        break;
    case SQLITE_ERROR:
        if (text.startsWith(QLatin1String("no such table: ")))
            return EngineError(QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and "
                                              "that its name is spelled correctly.")
                                   .arg(after("no such table: ")));
        if (text.startsWith(QLatin1String("no such column: ")))
            return EngineError(QStringLiteral("No value given for one or more required parameters."));
        break;
    default:
        break;
    }
    return EngineError(text);
}

// Stops a statement that runs past the connection's time limit: the engine
// calls it every few thousand steps of its program.
int progress(void* connection)
{
    auto* c = static_cast<Connection*>(connection);
    if (!c->timing || Clock::now() < c->deadline)
        return 0;
    c->timedOut = true;
    return 1;
}

// Times the statements run while it lives (the outermost one sets the
// deadline).
class Timed {
public:
    explicit Timed(Connection& c) : c_(c), outer_(!c.timing)
    {
        if (!outer_)
            return;
        c.timing = true;
        c.timedOut = false;
        c.deadline = Clock::now() + std::chrono::milliseconds(c.limits.statementMilliseconds);
    }
    ~Timed()
    {
        if (outer_)
            c_.timing = false;
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

private:
    Connection& c_;
    bool outer_;
};

// A prepared statement, finalized on every path.
class Statement {
public:
    Statement(const Connection& c, const QByteArray& sql) : c_(c)
    {
        if (sqlite3_prepare_v2(c.db, sql.constData(), int(sql.size()), &s_, nullptr) != SQLITE_OK) {
            const EngineError e = c.error(sqlite3_extended_errcode(c.db));
            sqlite3_finalize(s_);
            throw e;
        }
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return s_; }
    // SQLITE_ROW or SQLITE_DONE; any error throws the engine's message.
    int step()
    {
        const int rc = sqlite3_step(s_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw c_.error(sqlite3_extended_errcode(c_.db), !sqlite3_stmt_readonly(s_));
        return rc;
    }

private:
    const Connection& c_;
    sqlite3_stmt* s_ = nullptr;
};

QByteArray quoted(const QByteArray& identifier)
{
    QByteArray q = identifier;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return sqlite3_stricmp(a.constData(), b.constData()) == 0
        || QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The first `maxChars` UTF-16 units of the text, without half a pair.
QString truncated(QString text, int maxChars)
{
    if (text.size() > maxChars) {
        text.truncate(maxChars);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

bool isRowidName(const QByteArray& name)
{
    return sameName(name, "rowid") || sameName(name, "oid") || sameName(name, "_rowid_");
}

// A `PRAGMA case_sensitive_like` would put the engine's LIKE back: it is made
// a no-op. Everything else is allowed, and noted while the connection asks
// what a statement reads.
int authorize(void* connection, int action, const char* a, const char* b, const char* database, const char* inner)
{
    if (action == SQLITE_PRAGMA && a && sqlite3_stricmp(a, "case_sensitive_like") == 0)
        return SQLITE_IGNORE;
    const auto* c = static_cast<const Connection*>(connection);
    if (!c || !c->reads)
        return SQLITE_OK;
    Reads& r = *c->reads;
    const auto note = [](auto& list, const auto& item) {
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    };
    if (inner)
        note(r.views, QByteArray(inner));
    if (action == SQLITE_SELECT)
        ++r.selects;
    else if (action == SQLITE_RECURSIVE)
        r.recursive = true;
    else if (action == SQLITE_READ && a && b && *b)
        note(r.tables, std::make_pair(QByteArray(database ? database : ""), QByteArray(a)));
    else if (action == SQLITE_READ)
        r.bare = true;
    return SQLITE_OK;
}

// ---------------------------------------------------------------------------
// Statements that read a whole table: "SELECT * FROM t" or "SELECT a, b FROM
// t", nothing more. Two of them over the same table and the same columns give
// the same rows in the same order from the same file contents, so the second
// can take the first's rows instead of reading them again. Anything else (a
// condition, an order, a join, an expression, a view with any of these) is
// not one.

class Tokens {
public:
    enum Kind { End, Word, Quoted, Punct, Other };
    Tokens(const char* p, const char* end) : p_(p), end_(end) {}

    // The next token; `text` is a name without its quotes, or the punctuation.
    Kind next(QByteArray& text)
    {
        skipSpace();
        text.clear();
        if (p_ >= end_)
            return End;
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (std::isalpha(c) || c == '_' || c >= 0x80) {
            const char* start = p_;
            while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_' || *p_ == '$'
                                 || static_cast<unsigned char>(*p_) >= 0x80))
                ++p_;
            text = QByteArray(start, int(p_ - start));
            return Word;
        }
        if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : char(c);
            for (++p_; p_ < end_; ++p_) {
                if (*p_ == close) {
                    if (close != ']' && p_ + 1 < end_ && p_[1] == close) {
                        text += close;
                        ++p_;
                        continue;
                    }
                    ++p_;
                    return Quoted;
                }
                text += *p_;
            }
            return Other;  // unterminated
        }
        if (std::strchr("*,.;()", c)) {
            text = QByteArray(1, char(c));
            ++p_;
            return Punct;
        }
        return Other;
    }

private:
    void skipSpace()
    {
        while (p_ < end_) {
            if (std::isspace(static_cast<unsigned char>(*p_))) {
                ++p_;
            } else if (end_ - p_ >= 2 && p_[0] == '-' && p_[1] == '-') {
                while (p_ < end_ && *p_ != '\n')
                    ++p_;
            } else if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '*') {
                const char* close = p_ + 2;
                while (close + 1 < end_ && !(close[0] == '*' && close[1] == '/'))
                    ++close;
                p_ = close + 1 < end_ ? close + 2 : end_;
            } else {
                break;
            }
        }
    }
    const char* p_;
    const char* end_;
};

bool isKeyword(Tokens::Kind kind, const QByteArray& text, const char* keyword)
{
    return kind == Tokens::Word && sqlite3_stricmp(text.constData(), keyword) == 0;
}

bool isName(Tokens::Kind kind) { return kind == Tokens::Word || kind == Tokens::Quoted; }

// Reads "SELECT [ALL] (* | name, ...) FROM [schema.]name [;]" up to the end of
// the text. On success gives the schema ("" when not named) and the name read from.
bool readWholeSelect(Tokens& tokens, QByteArray& schema, QByteArray& name)
{
    QByteArray t;
    Tokens::Kind k = tokens.next(t);
    if (!isKeyword(k, t, "SELECT"))
        return false;
    k = tokens.next(t);
    if (isKeyword(k, t, "ALL"))
        k = tokens.next(t);
    if (k == Tokens::Punct && t == "*") {
        k = tokens.next(t);
    } else {
        for (;;) {
            if (!isName(k) || isKeyword(k, t, "FROM") || isKeyword(k, t, "DISTINCT"))
                return false;
            k = tokens.next(t);
            if (!(k == Tokens::Punct && t == ","))
                break;
            k = tokens.next(t);
        }
    }
    if (!isKeyword(k, t, "FROM"))
        return false;
    k = tokens.next(t);
    if (!isName(k))
        return false;
    name = t;
    schema.clear();
    k = tokens.next(t);
    if (k == Tokens::Punct && t == ".") {
        k = tokens.next(t);
        if (!isName(k))
            return false;
        schema = name;
        name = t;
        k = tokens.next(t);
    }
    if (k == Tokens::Punct && t == ";")
        k = tokens.next(t);
    return k == Tokens::End;
}

bool readsWholeTable(sqlite3* db, const QByteArray& sql, int depth);

// Whether the object that a whole select names in `schema` ("" when not named:
// temp first, then main) is a table, or a view that itself reads a whole table.
bool namesWholeTable(sqlite3* db, const QByteArray& schema, const QByteArray& name, int depth)
{
    const QList<QByteArray> schemas = schema.isEmpty() ? QList<QByteArray>{"temp", "main"} : QList<QByteArray>{schema};
    for (const QByteArray& in : schemas) {
        const QByteArray table = sqlite3_stricmp(in.constData(), "temp") == 0 ? "sqlite_temp_schema" : "sqlite_schema";
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT type, sql FROM \"" + QByteArray(in).replace('"', "\"\"") + "\"." + table
            + " WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view')";
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        bool whole = false;
        const bool found = rc == SQLITE_ROW;
        if (found) {
            const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            const QByteArray body(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                  sqlite3_column_bytes(st, 1));
            if (type == "table") {
                whole = true;
            } else {
                // "CREATE [TEMP] VIEW [IF NOT EXISTS] [schema.]name [(columns)] AS <select>"
                Tokens tokens(body.constData(), body.constData() + body.size());
                QByteArray t;
                Tokens::Kind k = tokens.next(t);
                bool ok = isKeyword(k, t, "CREATE");
                k = tokens.next(t);
                if (isKeyword(k, t, "TEMP") || isKeyword(k, t, "TEMPORARY"))
                    k = tokens.next(t);
                ok = ok && isKeyword(k, t, "VIEW");
                while (ok) {
                    k = tokens.next(t);
                    if (isKeyword(k, t, "AS"))
                        break;
                    if (k == Tokens::Punct && t == "(") {
                        while ((k = tokens.next(t)) != Tokens::End && !(k == Tokens::Punct && t == ")"))
                            ok = isName(k) || (k == Tokens::Punct && t == ",");
                    }
                    ok = ok && k != Tokens::End && k != Tokens::Other;
                }
                QByteArray innerSchema, innerName;
                whole = ok && depth < 4 && readWholeSelect(tokens, innerSchema, innerName)
                    && namesWholeTable(db, innerSchema.isEmpty() ? in : innerSchema, innerName, depth + 1);
            }
        }
        sqlite3_finalize(st);
        if (found || rc != SQLITE_DONE)
            return whole;
    }
    return false;
}

bool readsWholeTable(sqlite3* db, const QByteArray& sql, int depth)
{
    Tokens tokens(sql.constData(), sql.constData() + sql.size());
    QByteArray schema, name;
    return readWholeSelect(tokens, schema, name) && namesWholeTable(db, schema, name, depth);
}

// The data version of a schema of the file: it changes with every change of
// the file, by this connection or any other. Read inside a read transaction of
// its own; nothing when it cannot be read.
std::optional<unsigned> dataVersion(sqlite3* db, const QByteArray& schema)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT count(*) FROM \"" + QByteArray(schema).replace('"', "\"\"") + "\".sqlite_schema";
    std::optional<unsigned> version;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW) {
        unsigned v = 0;
        if (sqlite3_file_control(db, schema.constData(), SQLITE_FCNTL_DATA_VERSION, &v) == SQLITE_OK)
            version = v;
    }
    sqlite3_finalize(st);
    return version;
}

// ---------------------------------------------------------------------------
// Values: UTF-8 (or blob bytes) in an arena of large blocks that never move,
// with each cell remembering the type the engine gave it (Cell, above).

// Blocks of 4 MiB that never move or double while the rows are read. Blocks
// of snapshots that are gone are kept for the next ones, up to 256 MiB: memory
// written for the first time costs a page fault every 4 KiB, about as much as
// the copy itself, and a program opens snapshot after snapshot (every search).
class BlockPool {
public:
    static constexpr std::size_t blockSize = std::size_t(4) << 20;
    static constexpr std::size_t kept = 64;
    static constexpr std::size_t hugePage = std::size_t(2) << 20;

    static BlockPool& instance()
    {
        static BlockPool* pool = new BlockPool;  // never destroyed: snapshots may outlive statics
        return *pool;
    }

    char* take(std::size_t size)
    {
        if (size == blockSize) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                char* p = free_.back();
                free_.pop_back();
                return p;
            }
        }
#ifdef __linux__
        // Blocks are aligned to huge pages and asked for them: a snapshot of
        // a large collection writes tens of megabytes at once, and a fault
        // a 4 KiB page costs about as much as the copy itself.
        const std::size_t extra = size % hugePage == 0 ? hugePage : 0;
        void* m = ::mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::bad_alloc();
        char* p = static_cast<char*>(m);
        if (extra) {
            char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + hugePage - 1) & ~(hugePage - 1));
            if (aligned > p)
                ::munmap(p, std::size_t(aligned - p));
            if (aligned + size < p + size + extra)
                ::munmap(aligned + size, std::size_t(p + size + extra - (aligned + size)));
            p = aligned;
            ::madvise(p, size, MADV_HUGEPAGE);
        }
        return p;
#else
        return new char[size];
#endif
    }

    void give(char* p, std::size_t size)
    {
        if (size == blockSize) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (free_.size() < kept) {
                free_.push_back(p);
                return;
            }
        }
#ifdef __linux__
        ::munmap(p, size);
#else
        delete[] p;
#endif
    }

private:
    std::mutex mutex_;
    std::vector<char*> free_;
};

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena()
    {
        for (const auto& [p, size] : blocks_)
            BlockPool::instance().give(p, size);
    }

    const char* add(const void* data, std::size_t n)
    {
        if (n == 0)
            return "";
        if (n > left_) {
            // A value larger than a block gets a block of its own size.
            const std::size_t size = n > BlockPool::blockSize ? ((n + 4095) & ~std::size_t(4095)) : BlockPool::blockSize;
            blocks_.emplace_back(BlockPool::instance().take(size), size);
            cur_ = blocks_.back().first;
            left_ = size;
        }
        char* p = cur_;
        std::memcpy(p, data, n);
        cur_ += n;
        left_ -= n;
        used_ += n;
        return p;
    }
    std::size_t used() const { return used_; }

private:
    std::vector<std::pair<char*, std::size_t>> blocks_;
    char* cur_ = nullptr;
    std::size_t left_ = 0, used_ = 0;
};

// A row's values, either from a statement's current row or from copies.
// The cell of a column of the current row, but for its bytes: `data` and
// cell.n say where they are until the statement moves on.
Cell readColumn(sqlite3_stmt* s, int c, const void*& data)
{
    Cell cell;
    cell.type = static_cast<std::uint8_t>(sqlite3_column_type(s, c));
    data = nullptr;
    switch (cell.type) {
    case SQLITE_NULL:
        return cell;
    case SQLITE_INTEGER:
        cell.num.i = sqlite3_column_int64(s, c);
        data = sqlite3_column_text(s, c);
        break;
    case SQLITE_FLOAT:
        cell.num.r = sqlite3_column_double(s, c);
        data = sqlite3_column_text(s, c);
        break;
    case SQLITE_BLOB:
        data = sqlite3_column_blob(s, c);
        break;
    default:
        data = sqlite3_column_text(s, c);
        break;
    }
    cell.n = static_cast<std::uint32_t>(sqlite3_column_bytes(s, c));
    return cell;
}

Cell cellFromColumn(Arena& arena, sqlite3_stmt* s, int c)
{
    const void* data = nullptr;
    Cell cell = readColumn(s, c, data);
    if (cell.type != SQLITE_NULL)
        cell.p = arena.add(data, cell.n);
    return cell;
}

Cell cellFromValue(Arena& arena, sqlite3_value* v)
{
    Cell cell;
    cell.type = static_cast<std::uint8_t>(sqlite3_value_type(v));
    const void* data = nullptr;
    switch (cell.type) {
    case SQLITE_NULL:
        return cell;
    case SQLITE_INTEGER:
        cell.num.i = sqlite3_value_int64(v);
        data = sqlite3_value_text(v);
        break;
    case SQLITE_FLOAT:
        cell.num.r = sqlite3_value_double(v);
        data = sqlite3_value_text(v);
        break;
    case SQLITE_BLOB:
        data = sqlite3_value_blob(v);
        break;
    default:
        data = sqlite3_value_text(v);
        break;
    }
    const int n = sqlite3_value_bytes(v);
    cell.n = static_cast<std::uint32_t>(n);
    cell.p = arena.add(data, static_cast<std::size_t>(n));
    return cell;
}

// Binds a value as read, with the type it was read with.
int bindCell(sqlite3_stmt* s, int i, const Cell& cell)
{
    switch (cell.type) {
    case SQLITE_NULL: return sqlite3_bind_null(s, i);
    case SQLITE_INTEGER: return sqlite3_bind_int64(s, i, cell.num.i);
    case SQLITE_FLOAT: return sqlite3_bind_double(s, i, cell.num.r);
    case SQLITE_BLOB: return sqlite3_bind_blob(s, i, cell.p, int(cell.n), SQLITE_STATIC);
    default: return sqlite3_bind_text(s, i, cell.p, int(cell.n), SQLITE_STATIC);
    }
}

// Values from the caller are text (column affinity converts) or NULL.
int bindValue(sqlite3_stmt* s, int i, const QByteArray* utf8)
{
    if (!utf8)
        return sqlite3_bind_null(s, i);
    return sqlite3_bind_text(s, i, utf8->constData(), int(utf8->size()), SQLITE_TRANSIENT);
}

// Copies of a statement's current row, kept after the statement moves on.
struct ValueRow {
    std::vector<sqlite3_value*> values;
    ValueRow() = default;
    ValueRow(const ValueRow&) = delete;
    ValueRow& operator=(const ValueRow&) = delete;
    ~ValueRow()
    {
        for (sqlite3_value* v : values)
            sqlite3_value_free(v);
    }
    void take(sqlite3_stmt* s)
    {
        const int n = sqlite3_column_count(s);
        for (int c = 0; c < n; ++c) {
            sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(s, c));
            if (!v)
                throw EngineError(QStringLiteral("System resource exceeded."));
            values.push_back(v);
        }
    }
};

// A snapshot's rows as other snapshots of the same Database see them when
// they look for bytes to share.
struct Stored {
    int columns = 0;
    std::vector<Cell> cells;            // physical rows, `columns` cells each
    std::vector<std::uint32_t> order;   // row index -> physical row
    // The arenas the cells point into: [0] the snapshot's own, then those of
    // other snapshots whose bytes it shares. Owning them keeps shared bytes
    // alive whatever order the snapshots go in.
    std::vector<std::shared_ptr<Arena>> arenas{std::make_shared<Arena>()};

    // Whether the rows come from one base table with a key in the result:
    // the base table, the origin column of every result column, and the
    // result columns holding the key.
    bool keyed = false;
    QByteArray schema, table;
    std::vector<QByteArray> origins;
    std::vector<QByteArray> keyNames;
    std::vector<int> keyColumns;

    Arena& arena() { return *arenas[0]; }
    const Cell* physicalCells(std::uint32_t physical) const { return &cells[std::size_t(physical) * columns]; }

    // Rows that others may share: those of a table keyed by one column.
    bool shareable() const { return keyed && keyColumns.size() == 1; }

    // Every row of the base table (a whole select), read at this data
    // version of the file; the columns come from it alone (origins).
    bool fromOneTable = false;
    bool whole = false;
    unsigned version = 0;

    // The physical row whose key is the integer `key`, or null. The index is
    // built on first use and dropped when the rows change.
    const Cell* rowByKey(sqlite3_int64 key)
    {
        if (!indexed) {
            byKey.clear();
            const int k = keyColumns[0];
            for (const std::uint32_t physical : order) {
                const Cell& cell = physicalCells(physical)[k];
                if (cell.type == SQLITE_INTEGER)
                    byKey.emplace_back(cell.num.i, physical);
            }
            std::sort(byKey.begin(), byKey.end());
            indexed = true;
        }
        const auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(key, std::uint32_t(0)));
        return it != byKey.end() && it->first == key ? physicalCells(it->second) : nullptr;
    }
    void dropIndex()
    {
        indexed = false;
        byKey = {};
    }
    std::size_t indexBytes() const { return byKey.capacity() * sizeof(byKey[0]); }

private:
    std::vector<std::pair<sqlite3_int64, std::uint32_t>> byKey;  // sorted by key
    bool indexed = false;
};

// Another live snapshot of the same rows, as the one being read looks at it.
struct Source {
    Stored* from;
    std::vector<int> columns;  // result column -> its column of the same origin, or -1
    std::vector<int> arenas;   // its arena index -> the reader's, or -1 until first used
    const Cell* row = nullptr; // its row with the current row's key
};

}  // namespace

// ---------------------------------------------------------------------------

struct Database::Impl {
    std::shared_ptr<Connection> conn;
};

struct Snapshot::Impl : Stored {
    std::shared_ptr<Connection> conn;
    QStringList names;
    // Where changes go: the base table with its key (Stored), in a file that
    // can be written.
    bool updatable = false;
    // A table without a declared key: its rows are found by their values as
    // read, then stored by this name of their rowid. `wholeRow`: the result
    // holds every column, so rows alike in every value are alike for the
    // user and any of them will do; otherwise such rows cannot be told apart.
    QByteArray rowidName;
    bool wholeRow = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        if (conn) {
            conn->live.erase(std::remove(conn->live.begin(), conn->live.end(), static_cast<Stored*>(this)),
                             conn->live.end());
            conn->wholeReads.erase(
                std::remove(conn->wholeReads.begin(), conn->wholeReads.end(), static_cast<Stored*>(this)),
                conn->wholeReads.end());
            if (cells.capacity() > conn->spareCells.capacity()) {
                cells.clear();
                conn->spareCells.swap(cells);
            }
        }
    }

    const Cell& cell(int row, int column) const { return cells[std::size_t(order[std::size_t(row)]) * columns + column]; }
    Cell* physicalRow(std::uint32_t physical) { return &cells[std::size_t(physical) * columns]; }

    void read(Statement& st);
    bool takeWholeRead();
    std::vector<Source> sources();
    bool share(Cell& cell, const void* data, int column, std::vector<Source>& from);
    void analyse(sqlite3_stmt* s, const Reads& reads);
    bool readsTheTableOnce(const Reads& reads) const;
    QByteArray target() const { return quoted(schema) + '.' + quoted(table); }
    QByteArray selectList() const;
    bool readBack(const ValueRow& returned, std::vector<Cell>& out);
    void checkRow(int row) const;
    bool locating() const { return !rowidName.isEmpty(); }
    // The stored row's rowid, found by the values this snapshot read.
    sqlite3_int64 locate(int row, const char* conflictMessage);
    // Where the returned row of a store holds the k-th key value.
    std::size_t returnedKey(std::size_t k) const { return locating() ? std::size_t(columns) : std::size_t(keyColumns[k]); }
    QByteArray returningList() const { return selectList() + (locating() ? ", " + rowidName : QByteArray()); }
    void checkColumn(int column) const;
};

// ---------------------------------------------------------------------------
// Limits

namespace {

std::mutex limitsMutex;
std::optional<Limits> limitsSet;

// The memory the process can have: physical memory, or less under a limit of
// its address space or data.
std::size_t usableMemory()
{
    std::size_t bytes = std::size_t(sysconf(_SC_PHYS_PAGES)) * std::size_t(sysconf(_SC_PAGESIZE));
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            bytes = std::min(bytes, std::size_t(limit.rlim_cur));
    }
    return bytes;
}

// No value the engine makes or reads may be longer than a snapshot may hold.
void applyLengthLimit(Connection& c)
{
    sqlite3_limit(c.db, SQLITE_LIMIT_LENGTH, int(std::max<std::size_t>(valueBytes(c.limits), 1)));
}

}  // namespace

Limits defaultLimits()
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    if (limitsSet)
        return *limitsSet;
    Limits limits;
    limits.snapshotBytes = std::max<std::size_t>(usableMemory() / 8, std::size_t(64) << 20);
    limits.statementMilliseconds = 5000;
    return limits;
}

void setDefaultLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    limitsSet = limits;
}

// ---------------------------------------------------------------------------
// Database

namespace {

// Opens the file on the connection with the layer's settings and reads its
// schema, which tells a database from any other file: SQLITE_ROW, or the
// failure (the connection holds its message).
int connect(Connection& conn, const QByteArray& name, int flags)
{
    const int rc = sqlite3_open_v2(name.constData(), &conn.db, flags, nullptr);
    if (rc != SQLITE_OK)
        return conn.db ? sqlite3_extended_errcode(conn.db) : rc;
    sqlite3* db = conn.db;
    sqlite3_extended_result_codes(db, 1);
    conn.limits = defaultLimits();
    conn.busyTimeout = conn.limits.busyMilliseconds;
    sqlite3_busy_timeout(db, conn.busyTimeout);
    sqlite3_progress_handler(db, 4000, progress, &conn);
    applyLengthLimit(conn);

    // The file is the user's and may be hostile.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    if (registerLike(db) != SQLITE_OK)
        return sqlite3_extended_errcode(db);
    sqlite3_set_authorizer(db, authorize, &conn);

    sqlite3_stmt* s = nullptr;
    int check = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &s, nullptr);
    if (check == SQLITE_OK)
        check = sqlite3_step(s);
    if (check != SQLITE_ROW)
        check = sqlite3_extended_errcode(db);
    sqlite3_finalize(s);
    return check;
}

}  // namespace

std::unique_ptr<Database> Database::open(const QString& path)
{
    return open(path, Access::ReadWrite);
}

std::unique_ptr<Database> Database::open(const QString& path, Access access)
{
    const QFileInfo info(path);
    const QString notFound = QStringLiteral("Could not find file '%1'.").arg(path);
    const QString unrecognized = QStringLiteral("Unrecognized database format '%1'.").arg(path);
    if (!info.exists() || info.isDir())
        throw EngineError(notFound);
    if (info.size() == 0)
        throw EngineError(unrecognized);  // an empty file holds no database

    const QByteArray native = QFile::encodeName(path);
    bool readOnly = access == Access::ReadOnly;
    if (!readOnly) {
        const QByteArray folder = QFile::encodeName(info.absolutePath());
        readOnly = ::access(native.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK | X_OK) != 0;
    }

    // Read-write where the file and its folder can be written, else read-only.
    // A file in write-ahead-log mode needs its index file beside it: where that
    // cannot be made, it is read as a file that nothing changes (immutable),
    // as a read-only medium is.
    const QByteArray immutable = QUrl::fromLocalFile(path).toEncoded() + "?mode=ro&immutable=1";
    struct Attempt {
        const QByteArray& name;
        int flags;
    };
    std::vector<Attempt> attempts;
    if (!readOnly)
        attempts.push_back({native, SQLITE_OPEN_READWRITE});
    attempts.push_back({native, SQLITE_OPEN_READONLY});
    attempts.push_back({immutable, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI});

    std::shared_ptr<Connection> conn;
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        conn = std::make_shared<Connection>();
        conn->path = path;
        const int rc = connect(*conn, attempts[i].name, attempts[i].flags | SQLITE_OPEN_NOMUTEX);
        if (rc == SQLITE_ROW)
            break;
        if (!QFileInfo::exists(path))
            throw EngineError(notFound);
        if ((rc & 0xFF) == SQLITE_NOTADB)
            throw EngineError(unrecognized);
        const bool cannotWrite = (rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_READONLY;
        if (!cannotWrite || i + 1 == attempts.size())
            conn->fail();
        readOnly = true;
    }
    sqlite3* db = conn->db;

    conn->readOnly = readOnly || sqlite3_db_readonly(db, "main") == 1;

    std::unique_ptr<Database> database(new Database);
    database->d = std::make_unique<Impl>();
    database->d->conn = std::move(conn);
    return database;
}

Database::~Database() = default;

const QString& Database::path() const { return d->conn->path; }
bool Database::readOnly() const { return d->conn->readOnly; }
sqlite3* Database::handle() const { return d->conn->db; }

void Database::setBusyTimeout(int milliseconds)
{
    d->conn->busyTimeout = std::max(0, milliseconds);
    sqlite3_busy_timeout(d->conn->db, d->conn->busyTimeout);
}

int Database::busyTimeout() const { return d->conn->busyTimeout; }

void Database::setLimits(const Limits& limits)
{
    d->conn->limits = limits;
    applyLengthLimit(*d->conn);
}

const Limits& Database::limits() const { return d->conn->limits; }

std::unique_ptr<Snapshot> Database::openTable(const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    QByteArray found;
    {
        Statement st(*d->conn, "SELECT name FROM main.sqlite_schema WHERE type IN ('table', 'view')");
        while (st.step() == SQLITE_ROW) {
            const QByteArray candidate(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                                       sqlite3_column_bytes(st.get(), 0));
            if (candidate == wanted) {
                found = candidate;
                break;
            }
            if (found.isEmpty() && sameName(candidate, wanted))
                found = candidate;
        }
    }
    if (found.isEmpty() || name.isEmpty())
        throw EngineError(QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and "
                                         "that its name is spelled correctly.")
                              .arg(name));
    return openQuery(QString::fromUtf8("SELECT * FROM main." + quoted(found)));
}

std::unique_ptr<Snapshot> Database::openQuery(const QString& statement)
{
    std::unique_ptr<Snapshot> snapshot(new Snapshot);
    snapshot->d = std::make_unique<Snapshot::Impl>();
    Snapshot::Impl& s = *snapshot->d;
    s.conn = d->conn;

    // Only the first statement of the text runs; the rest is not looked at.
    Timed timed(*d->conn);
    Reads reads;
    d->conn->reads = &reads;
    std::optional<Statement> prepared;
    try {
        prepared.emplace(*d->conn, statement.toUtf8());
    } catch (...) {
        d->conn->reads = nullptr;
        throw;
    }
    d->conn->reads = nullptr;
    Statement& st = *prepared;
    if (!st.get())
        throw EngineError(QStringLiteral(
            "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."));
    s.columns = sqlite3_column_count(st.get());
    for (int c = 0; c < s.columns; ++c)
        s.names << QString::fromUtf8(sqlite3_column_name(st.get(), c));
    if (s.conn->readOnly) {
        // Only to share values with other snapshots: a file that cannot be
        // written is still read when its key cannot be found.
        try {
            s.analyse(st.get(), reads);
        } catch (const EngineError&) {
            s.keyed = false;
        }
    } else {
        s.analyse(st.get(), reads);
    }
    s.whole = s.fromOneTable && readsWholeTable(d->conn->db, statement.toUtf8(), 0);
    if (!s.takeWholeRead()) {
        try {
            s.read(st);
        } catch (const std::bad_alloc&) {
            throw EngineError(QStringLiteral("System resource exceeded."), EngineError::Kind::Limit);
        }
    }
    if (s.shareable())
        s.conn->live.push_back(&s);
    if (s.whole)
        s.conn->wholeReads.push_back(&s);
    return snapshot;
}

// ---------------------------------------------------------------------------
// Snapshot

void Snapshot::Impl::read(Statement& st)
{
    // A cell equal to what another live snapshot of the same Database read
    // for the same row and column points at that snapshot's bytes instead of
    // a copy: the view and the table read at start-up, and every search
    // after, hold the same rows.
    std::vector<Source> from = sources();
    const int key = from.empty() ? -1 : keyColumns[0];
    sqlite3_stmt* s = st.get();
    // What the snapshot may hold: its own bytes and its cells. The cells grow
    // by doubling, checked before each growth, so the limit holds at every
    // allocation.
    const std::size_t limit = conn->limits.snapshotBytes;
    const auto cellBytes = [](std::size_t n) { return n * sizeof(Cell); };
    // The cells of the snapshot before, when they take a small part of the limit.
    if (cellBytes(conn->spareCells.capacity()) <= limit / 8) {
        cells.swap(conn->spareCells);
        cells.clear();
    }
    bool first = true;
    while (st.step() == SQLITE_ROW) {
        if (first && whole) {
            // Inside the statement's read transaction: the version of what it reads.
            whole = sqlite3_file_control(conn->db, schema.constData(), SQLITE_FCNTL_DATA_VERSION, &version) == SQLITE_OK;
        }
        first = false;
        // The engine checks the time while it runs; copying the rows counts too.
        if (conn->timing && Clock::now() > conn->deadline) {
            conn->timedOut = true;
            throw conn->error(SQLITE_INTERRUPT);
        }
        if (cells.capacity() - cells.size() < std::size_t(columns)) {
            const std::size_t grown = std::max(cells.capacity() * 2, std::size_t(columns));
            if (cellBytes(grown) + arena().used() > limit)
                throw tooLarge(conn->limits);
            cells.reserve(grown);
        }
        bool lookup = false;
        if (key >= 0 && sqlite3_column_type(s, key) == SQLITE_INTEGER) {
            const sqlite3_int64 k = sqlite3_column_int64(s, key);
            for (Source& source : from)
                lookup |= (source.row = source.from->rowByKey(k)) != nullptr;
        }
        for (int c = 0; c < columns; ++c) {
            const void* data = nullptr;
            Cell cell = readColumn(s, c, data);
            if (cell.type != SQLITE_NULL && !(lookup && cell.n > 0 && share(cell, data, c, from))) {
                if (cell.n + arena().used() + cellBytes(cells.capacity()) > limit)
                    throw tooLarge(conn->limits);
                cell.p = arena().add(data, cell.n);
            }
            cells.push_back(cell);
        }
    }
    const std::size_t rows = columns ? cells.size() / columns : 0;
    order.resize(rows);
    for (std::size_t r = 0; r < rows; ++r)
        order[r] = static_cast<std::uint32_t>(r);
    whole = whole && !first;  // an empty result has no version to hold
}

// A whole read of a table whose rows another live whole read of the same
// table and the same columns holds, while the file is as that one read it:
// takes its rows (their cells, sharing the bytes) instead of reading them.
bool Snapshot::Impl::takeWholeRead()
{
    if (!whole)
        return false;
    auto sameColumns = [this](const Stored& other) {
        auto within = [](const std::vector<QByteArray>& a, const std::vector<QByteArray>& b) {
            return std::all_of(a.begin(), a.end(), [&](const QByteArray& x) {
                return std::any_of(b.begin(), b.end(), [&](const QByteArray& y) { return sameName(x, y); });
            });
        };
        return within(origins, other.origins) && within(other.origins, origins);
    };
    std::optional<unsigned> now;
    for (Stored* other : conn->wholeReads) {
        if (!sameName(other->schema, schema) || !sameName(other->table, table) || !sameColumns(*other))
            continue;
        if (!now)
            now = dataVersion(conn->db, schema);
        if (!now || *now != other->version)
            continue;
        if (other->arenas.size() >= UINT16_MAX)
            continue;
        std::vector<int> from(std::size_t(columns), -1);
        for (int c = 0; c < columns; ++c)
            for (int o = 0; o < other->columns && from[std::size_t(c)] < 0; ++o)
                if (sameName(other->origins[std::size_t(o)], origins[std::size_t(c)]))
                    from[std::size_t(c)] = o;
        // The other's arenas follow this one's own.
        arenas.insert(arenas.end(), other->arenas.begin(), other->arenas.end());
        // Room for as many rows as the other has.
        cells.reserve(other->cells.capacity() / std::size_t(other->columns) * std::size_t(columns));
        for (const std::uint32_t physical : other->order) {
            const Cell* row = other->physicalCells(physical);
            for (int c = 0; c < columns; ++c) {
                Cell cell = row[from[std::size_t(c)]];
                cell.arena = static_cast<std::uint16_t>(cell.arena + 1);
                cells.push_back(cell);
            }
        }
        order.resize(other->order.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            order[r] = static_cast<std::uint32_t>(r);
        version = *now;
        return true;
    }
    return false;
}

// The live snapshots of the same Database over the same base table, with
// the columns they hold of this one's origins.
std::vector<Source> Snapshot::Impl::sources()
{
    std::vector<Source> from;
    if (!shareable())
        return from;
    for (Stored* other : conn->live) {
        if (!sameName(other->schema, schema) || !sameName(other->table, table)
            || !sameName(other->origins[std::size_t(other->keyColumns[0])], origins[std::size_t(keyColumns[0])]))
            continue;
        Source source{other, std::vector<int>(std::size_t(columns), -1),
                      std::vector<int>(other->arenas.size(), -1)};
        bool any = false;
        for (int c = 0; c < columns; ++c)
            for (int o = 0; o < other->columns && source.columns[std::size_t(c)] < 0; ++o)
                if (sameName(other->origins[std::size_t(o)], origins[std::size_t(c)])) {
                    source.columns[std::size_t(c)] = o;
                    any = true;
                }
        if (any)
            from.push_back(std::move(source));
    }
    return from;
}

// Points the cell at the bytes of the first source whose row with the same
// key holds the same type and bytes in the column of the same origin, and
// takes a share of the arena holding them. False when none does.
bool Snapshot::Impl::share(Cell& cell, const void* data, int column, std::vector<Source>& from)
{
    for (Source& source : from) {
        const int theirs = source.row ? source.columns[std::size_t(column)] : -1;
        if (theirs < 0)
            continue;
        const Cell& other = source.row[theirs];
        if (other.type != cell.type || other.n != cell.n || std::memcmp(other.p, data, cell.n) != 0)
            continue;
        int& mine = source.arenas[other.arena];
        if (mine < 0) {
            const std::shared_ptr<Arena>& holder = source.from->arenas[other.arena];
            const auto known = std::find(arenas.begin(), arenas.end(), holder);
            if (known == arenas.end() && arenas.size() > UINT16_MAX)
                return false;
            mine = int(known - arenas.begin());
            if (known == arenas.end())
                arenas.push_back(holder);
        }
        cell.p = other.p;
        cell.arena = static_cast<std::uint16_t>(mine);
        return true;
    }
    return false;
}

void Snapshot::Impl::analyse(sqlite3_stmt* s, const Reads& reads)
{
    keyed = updatable = false;
    if (columns == 0)
        return;
    for (int c = 0; c < columns; ++c) {
        const char* db = sqlite3_column_database_name(s, c);
        const char* tb = sqlite3_column_table_name(s, c);
        const char* origin = sqlite3_column_origin_name(s, c);
        if (!db || !tb || !origin)
            return;  // an expression
        if (c == 0) {
            schema = db;
            table = tb;
        } else if (!sameName(schema, db) || !sameName(table, tb)) {
            return;  // more than one table
        }
        origins.emplace_back(origin);
    }
    fromOneTable = true;

    // The base table's key: its primary key, or its rowid when the result
    // holds it.
    std::vector<QByteArray> allColumns;
    {
        Statement info(*conn, "PRAGMA " + quoted(schema) + ".table_info(" + quoted(table) + ")");
        std::vector<std::pair<int, QByteArray>> pk;
        while (info.step() == SQLITE_ROW) {
            const QByteArray name(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
            allColumns.push_back(name);
            const int position = sqlite3_column_int(info.get(), 5);
            if (position > 0)
                pk.emplace_back(position, name);
        }
        std::sort(pk.begin(), pk.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [position, name] : pk)
            keyNames.push_back(name);
    }
    if (keyNames.empty()) {
        for (const QByteArray& origin : origins) {
            const bool isColumn = std::any_of(allColumns.begin(), allColumns.end(),
                                              [&](const QByteArray& c) { return sameName(c, origin); });
            if (isRowidName(origin) && !isColumn) {
                keyNames.push_back(origin);
                break;
            }
        }
    }
    if (keyNames.empty()) {
        // No declared key: the rowid, under a name no column takes. The
        // engine's own tables are not the user's to change.
        if (sqlite3_strnicmp(table.constData(), "sqlite_", 7) == 0)
            return;
        for (const char* name : {"rowid", "oid", "_rowid_"}) {
            const bool taken = std::any_of(allColumns.begin(), allColumns.end(),
                                           [&](const QByteArray& c) { return sameName(c, name); });
            if (!taken) {
                rowidName = name;
                break;
            }
        }
        wholeRow = std::all_of(allColumns.begin(), allColumns.end(), [&](const QByteArray& c) {
            return std::any_of(origins.begin(), origins.end(), [&](const QByteArray& o) { return sameName(o, c); });
        });
        if (rowidName.isEmpty() || !readsTheTableOnce(reads)) {
            rowidName.clear();
            return;
        }
        keyNames.push_back(rowidName);
        keyed = true;
        updatable = !conn->readOnly;
        return;
    }
    if (!readsTheTableOnce(reads))
        return;
    for (const QByteArray& key : keyNames) {
        int found = -1;
        for (int c = 0; c < columns && found < 0; ++c)
            if (sameName(origins[std::size_t(c)], key))
                found = c;
        if (found < 0) {
            keyNames.clear();
            keyColumns.clear();
            return;  // the key is not in the result: its rows cannot be told apart
        }
        keyColumns.push_back(found);
    }
    keyed = true;
    updatable = !conn->readOnly;
}

// Whether the statement reads the base table once and no other table: a
// union, a subquery or a view read twice has every column from the table and
// yet rows that the key does not tell apart. Every view the statement goes
// through is one simple SELECT of its own; anything more is another reading.
// A join of the table with itself is one SELECT over the one table; the
// engine reports the instance that gives no column but its key, and a store
// through any other compares every value it writes over with what was read.
bool Snapshot::Impl::readsTheTableOnce(const Reads& reads) const
{
    if (reads.recursive || reads.bare || reads.selects != int(reads.views.size()) + 1)
        return false;
    int base = 0;
    for (const auto& [database, name] : reads.tables) {
        const QByteArray& read = name;
        const bool isView = std::any_of(reads.views.begin(), reads.views.end(),
                                        [&](const QByteArray& v) { return sameName(v, read); });
        if (isView)
            continue;
        if (!sameName(database, schema) || !sameName(name, table))
            return false;  // another table, or the same name in another database
        ++base;
    }
    return base == 1;
}

sqlite3_int64 Snapshot::Impl::locate(int row, const char* conflictMessage)
{
    QByteArray sql = "SELECT " + rowidName + " FROM " + target() + " WHERE ";
    for (int c = 0; c < columns; ++c)
        sql += (c ? " AND " : "") + quoted(origins[std::size_t(c)]) + " IS ?";
    sql += " LIMIT 2";
    Statement st(*conn, sql);
    for (int c = 0; c < columns; ++c)
        bindCell(st.get(), c + 1, cell(row, c));
    if (st.step() != SQLITE_ROW)
        throw EngineError(QString::fromUtf8(conflictMessage));
    const sqlite3_int64 rowid = sqlite3_column_int64(st.get(), 0);
    if (!wholeRow && st.step() == SQLITE_ROW)
        throw EngineError(QStringLiteral("Insufficient key column information for updating or refreshing."));
    return rowid;
}

QByteArray Snapshot::Impl::selectList() const
{
    QByteArray list;
    for (int c = 0; c < columns; ++c) {
        if (c)
            list += ", ";
        list += quoted(origins[std::size_t(c)]);
    }
    return list;
}

// Reads the stored row back by the key that the store returned (the returned
// row holds the result's origin columns in order). Falls back to the returned
// values when the row cannot be read.
bool Snapshot::Impl::readBack(const ValueRow& returned, std::vector<Cell>& out)
{
    out.clear();
    try {
        QByteArray sql = "SELECT " + selectList() + " FROM " + target() + " WHERE ";
        for (std::size_t k = 0; k < keyNames.size(); ++k)
            sql += (k ? " AND " : "") + quoted(keyNames[k]) + " IS ?";
        Statement st(*conn, sql);
        for (std::size_t k = 0; k < keyNames.size(); ++k)
            sqlite3_bind_value(st.get(), int(k) + 1, returned.values[returnedKey(k)]);
        if (st.step() == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                out.push_back(cellFromColumn(arena(), st.get(), c));
            return true;
        }
    } catch (const EngineError&) {
    }
    for (int c = 0; c < columns; ++c)
        out.push_back(cellFromValue(arena(), returned.values[std::size_t(c)]));
    return false;
}

void Snapshot::Impl::checkRow(int row) const
{
    if (row < 0 || std::size_t(row) >= order.size())
        throw EngineError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
}

void Snapshot::Impl::checkColumn(int column) const
{
    if (column < 0 || column >= columns)
        throw EngineError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
}

Snapshot::~Snapshot() = default;

int Snapshot::columnCount() const { return d->columns; }
const QString& Snapshot::columnName(int column) const { return d->names.at(column); }

int Snapshot::columnIndex(const QString& name) const
{
    for (int c = 0; c < d->columns; ++c)
        if (d->names.at(c) == name)
            return c;
    for (int c = 0; c < d->columns; ++c)
        if (d->names.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int Snapshot::rowCount() const { return static_cast<int>(d->order.size()); }

bool Snapshot::isNull(int row, int column) const { return d->cell(row, column).type == SQLITE_NULL; }

QString Snapshot::text(int row, int column) const
{
    const Cell& c = d->cell(row, column);
    return c.type == SQLITE_NULL ? QString() : QString::fromUtf8(c.p, qsizetype(c.n));
}

Value Snapshot::value(int row, int column) const
{
    const Cell& c = d->cell(row, column);
    if (c.type == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(c.p, qsizetype(c.n));
}

QString Snapshot::prefix(int row, int column, int maxChars) const
{
    const Cell& c = d->cell(row, column);
    if (c.type == SQLITE_NULL || maxChars <= 0)
        return QString();
    // A character takes at most 4 bytes and at most 2 UTF-16 units.
    const std::size_t bytes = std::min<std::size_t>(c.n, std::size_t(maxChars) * 4);
    return truncated(QString::fromUtf8(c.p, qsizetype(bytes)), maxChars);
}

bool Snapshot::holds(int row, int column, QStringView text) const
{
    const Cell& c = d->cell(row, column);
    if (c.type == SQLITE_NULL)
        return text.isEmpty();
    return QAnyStringView::compare(QUtf8StringView(c.p, qsizetype(c.n)), text) == 0;
}

bool Snapshot::updatable() const { return d->updatable; }

std::size_t Snapshot::memoryBytes() const
{
    return d->arenas[0]->used() + d->cells.capacity() * sizeof(Cell) + d->order.capacity() * sizeof(std::uint32_t)
        + d->indexBytes();
}

std::size_t Snapshot::sharedBytes() const
{
    std::size_t bytes = 0;
    for (const std::uint32_t physical : d->order) {
        const Cell* row = d->physicalCells(physical);
        for (int c = 0; c < d->columns; ++c)
            if (row[c].arena != 0)
                bytes += row[c].n;
    }
    return bytes;
}

void Snapshot::updateRow(int row, const std::vector<std::pair<int, Value>>& changes)
{
    Impl& s = *d;
    Timed timed(*s.conn);
    if (!s.updatable)
        throw EngineError(QString::fromUtf8(notUpdatableMessage));
    s.checkRow(row);

    // The columns whose value changes, once each (the last change wins), by
    // their origin column.
    struct Change {
        int column;
        std::optional<QByteArray> utf8;
    };
    std::vector<Change> list;
    for (const auto& [column, value] : changes) {
        s.checkColumn(column);
        std::optional<QByteArray> utf8;
        if (value)
            utf8 = value->toUtf8();
        const QByteArray& origin = s.origins[std::size_t(column)];
        auto same = std::find_if(list.begin(), list.end(), [&](const Change& c) {
            return sameName(s.origins[std::size_t(c.column)], origin);
        });
        if (same != list.end())
            list.erase(same);
        list.push_back({column, std::move(utf8)});
    }
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Change& c) {
                                  const Cell& old = s.cell(row, c.column);
                                  if (!c.utf8)
                                      return old.type == SQLITE_NULL;
                                  return old.type != SQLITE_NULL && old.n == std::size_t(c.utf8->size())
                                      && std::memcmp(old.p, c.utf8->constData(), old.n) == 0;
                              }),
               list.end());
    if (list.empty())
        return;

    // UPDATE t SET c=? ... WHERE key IS ? ... AND c IS <value as read> ...
    QByteArray sql = "UPDATE " + s.target() + " SET ";
    for (std::size_t i = 0; i < list.size(); ++i)
        sql += (i ? ", " : "") + quoted(s.origins[std::size_t(list[i].column)]) + " = ?";
    std::vector<int> compared;
    for (int k : s.keyColumns)
        compared.push_back(k);
    for (const Change& c : list) {
        const bool isKey = std::any_of(compared.begin(), compared.end(), [&](int k) {
            return sameName(s.origins[std::size_t(k)], s.origins[std::size_t(c.column)]);
        });
        if (!isKey)
            compared.push_back(c.column);
    }
    const sqlite3_int64 rowid = s.locating() ? s.locate(row, updateConflictMessage) : 0;
    sql += " WHERE ";
    if (s.locating())
        sql += s.rowidName + " = ?" + (compared.empty() ? "" : " AND ");
    for (std::size_t i = 0; i < compared.size(); ++i)
        sql += (i ? " AND " : "") + quoted(s.origins[std::size_t(compared[i])]) + " IS ?";
    sql += " RETURNING " + s.returningList();

    Statement st(*s.conn, sql);
    int p = 1;
    for (const Change& c : list)
        bindValue(st.get(), p++, c.utf8 ? &*c.utf8 : nullptr);
    if (s.locating())
        sqlite3_bind_int64(st.get(), p++, rowid);
    for (int column : compared)
        bindCell(st.get(), p++, s.cell(row, column));
    ValueRow returned;
    bool located = false;
    while (st.step() == SQLITE_ROW) {
        if (!located)
            returned.take(st.get());
        located = true;
    }
    if (!located)
        throw EngineError(QString::fromUtf8(updateConflictMessage));

    std::vector<Cell> fresh;
    s.readBack(returned, fresh);
    std::copy(fresh.begin(), fresh.end(), s.physicalRow(s.order[std::size_t(row)]));
    s.dropIndex();
}

void Snapshot::insertRow(int position, const std::vector<std::pair<int, Value>>& values)
{
    Impl& s = *d;
    Timed timed(*s.conn);
    if (!s.updatable)
        throw EngineError(QString::fromUtf8(notUpdatableMessage));
    if (position < 0 || std::size_t(position) > s.order.size())
        throw EngineError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));

    std::vector<std::pair<int, std::optional<QByteArray>>> list;
    for (const auto& [column, value] : values) {
        s.checkColumn(column);
        const QByteArray& origin = s.origins[std::size_t(column)];
        auto same = std::find_if(list.begin(), list.end(), [&](const auto& c) {
            return sameName(s.origins[std::size_t(c.first)], origin);
        });
        if (same != list.end())
            list.erase(same);
        list.emplace_back(column, value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
    }

    QByteArray sql = "INSERT INTO " + s.target();
    if (list.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        QByteArray names, marks;
        for (std::size_t i = 0; i < list.size(); ++i) {
            names += (i ? ", " : "") + quoted(s.origins[std::size_t(list[i].first)]);
            marks += i ? ", ?" : "?";
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    sql += " RETURNING " + s.returningList();

    Statement st(*s.conn, sql);
    int p = 1;
    for (const auto& [column, utf8] : list)
        bindValue(st.get(), p++, utf8 ? &*utf8 : nullptr);
    ValueRow returned;
    bool inserted = false;
    while (st.step() == SQLITE_ROW) {
        if (!inserted)
            returned.take(st.get());
        inserted = true;
    }
    if (!inserted)  // e.g. INSERT OR IGNORE in a trigger's place: nothing was added
        throw EngineError(QStringLiteral("The row could not be added."));

    std::vector<Cell> fresh;
    s.readBack(returned, fresh);
    const auto physical = static_cast<std::uint32_t>(s.cells.size() / std::size_t(s.columns));
    s.cells.insert(s.cells.end(), fresh.begin(), fresh.end());
    s.order.insert(s.order.begin() + position, physical);
    s.dropIndex();
}

void Snapshot::deleteRow(int row)
{
    Impl& s = *d;
    Timed timed(*s.conn);
    if (!s.updatable)
        throw EngineError(QString::fromUtf8(notUpdatableMessage));
    s.checkRow(row);

    QByteArray sql = "DELETE FROM " + s.target() + " WHERE ";
    for (std::size_t k = 0; k < s.keyNames.size(); ++k)
        sql += (k ? " AND " : "") + quoted(s.keyNames[k]) + " IS ?";
    const sqlite3_int64 rowid = s.locating() ? s.locate(row, deleteConflictMessage) : 0;
    Statement st(*s.conn, sql);
    if (s.locating())
        sqlite3_bind_int64(st.get(), 1, rowid);
    for (std::size_t k = 0; k < s.keyColumns.size(); ++k)
        bindCell(st.get(), int(k) + 1, s.cell(row, s.keyColumns[k]));
    st.step();
    if (sqlite3_changes(s.conn->db) == 0)
        throw EngineError(QString::fromUtf8(deleteConflictMessage));
    s.order.erase(s.order.begin() + row);
    s.dropIndex();
}

}  // namespace dbengine
