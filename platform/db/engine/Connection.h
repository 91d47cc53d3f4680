// The connection to one file, shared by a Database and its snapshots, with
// the layer's settings, its prepared statements and the helpers they use.
#pragma once

#include "db/engine/Engine.h"
#include "db/engine/ValueArena.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace dbengine {

struct Stored;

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
    // A copy of a file that is never written (a Jet file read into memory):
    // changes start as on any file, and each store is refused.
    bool storesRefused = false;
    // Objects of the file that cannot be opened, with the reason (saved
    // queries of a Jet file that cannot be translated).
    std::vector<std::pair<QString, QString>> unopenable;
    int busyTimeout = 3000;
    Limits limits;
    // Where the authorizer notes what the statement being prepared reads.
    Reads* reads = nullptr;
    // While statements are watched: the steps since the last row one gave,
    // and whether one was stopped for going on without a row.
    bool timing = false;
    bool timedOut = false;
    std::uint64_t stepsWithoutRow = 0;
    // The live snapshots read through it whose rows others may share, oldest
    // first.
    std::vector<Stored*> live;
    // The live snapshots that hold every row of a table, as read at a data
    // version of the file (see Stored::whole).
    std::vector<Stored*> wholeReads;
    // The live snapshots whose rows are found by a declared key: those that
    // may leave long values in the file until they are needed.
    std::vector<Stored*> keyedReads;
    // For each base table read so far ("schema"."table"), the columns whose
    // values are long enough to be left in the file at open.
    std::vector<std::pair<QByteArray, std::vector<QByteArray>>> longColumns;
    // The cells of the last snapshot that went, kept for the next one to read
    // into: searches follow one another, and memory written for the first
    // time costs a page fault a page.
    std::vector<Cell> spareCells;

    ~Connection()
    {
        sqlite3_finalize(dataVersion);
        if (db)
            sqlite3_close_v2(db);
    }

    // The file's count of the changes that other connections committed
    // (PRAGMA data_version): read while a statement holds the file's read
    // lock, it tells of the state that statement reads.
    sqlite3_int64 othersVersion();
    sqlite3_stmt* dataVersion = nullptr;

    // The failure `rc` of the last call, in the words the user is shown;
    // `writing` tells a store from a read.
    EngineError error(int rc, bool writing = false) const;
    [[noreturn]] void fail() const { throw error(sqlite3_extended_errcode(db)); }
};

// A prepared statement, finalized on every path.
class Statement {
public:
    Statement(Connection& c, const QByteArray& sql) : c_(c)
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
        if (rc == SQLITE_ROW)
            c_.stepsWithoutRow = 0;
        else if (rc != SQLITE_DONE)
            throw c_.error(sqlite3_extended_errcode(c_.db), !sqlite3_stmt_readonly(s_));
        return rc;
    }

private:
    Connection& c_;
    sqlite3_stmt* s_ = nullptr;
};

QByteArray quoted(const QByteArray& identifier);
bool sameName(const QByteArray& a, const QByteArray& b);

// Opens the file on the connection with the layer's settings (its limits set
// before) and reads its
// schema, which tells a database from any other file: SQLITE_ROW, or the
// failure (the connection holds its message).
int connect(Connection& conn, const QByteArray& name, int flags);

}  // namespace dbengine
