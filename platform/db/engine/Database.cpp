#include "db/engine/Engine.h"

#include "db/engine/Connection.h"
#include "db/engine/Errors.h"
#include "db/engine/Jet.h"
#include "db/engine/Limits.h"
#include "db/engine/SnapshotImpl.h"
#include "db/engine/TableRead.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <optional>

namespace dbengine {

struct Database::Impl {
    std::shared_ptr<Connection> conn;
};

// A Jet file, read whole into a database in memory by its reader; the file
// itself is never written.
std::unique_ptr<Database> Database::openJet(const QString& path)
{
    auto conn = std::make_shared<Connection>();
    conn->path = path;
    // The database in memory holds about what the file holds.
    conn->limits = defaultLimits(std::uint64_t(std::max<qint64>(0, QFileInfo(path).size())));
    if (connect(*conn, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX) != SQLITE_ROW)
        conn->fail();
    for (const jet::Unreadable& u : jet::load(path, conn->db))
        conn->unopenable.emplace_back(u.name, u.message);
    // Nothing the engine runs writes to it.
    sqlite3_exec(conn->db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    conn->storesRefused = true;
    std::unique_ptr<Database> database(new Database);
    database->d = std::make_unique<Impl>();
    database->d->conn = std::move(conn);
    return database;
}

std::unique_ptr<Database> Database::open(const QString& path)
{
    return open(path, Access::ReadWrite);
}

std::unique_ptr<Database> Database::open(const QString& path, Access access)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        throw errors::notFound(path);
    if (info.size() == 0)
        throw errors::unrecognized(path);  // an empty file holds no database
    // What the file holds: the file and its write-ahead log.
    const std::uint64_t fileBytes = std::uint64_t(info.size()) + std::uint64_t(std::max<qint64>(0, QFileInfo(path + QStringLiteral("-wal")).size()));
    allowEngineMemoryFor(fileBytes);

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
        conn->limits = defaultLimits(fileBytes);
        const int rc = connect(*conn, attempts[i].name, attempts[i].flags | SQLITE_OPEN_NOMUTEX);
        if (rc == SQLITE_ROW)
            break;
        if (!QFileInfo::exists(path))
            throw errors::notFound(path);
        if ((rc & 0xFF) == SQLITE_NOTADB) {
            // No SQLite database: perhaps a Jet file. Its first bytes are read
            // only now, the connection closed: closing a file this process
            // has open drops the locks that its other connections hold on it.
            conn.reset();
            if (jet::format(path) != jet::Format::Other)
                return openJet(path);
            throw errors::unrecognized(path);
        }
        // An interrupted change that cannot be undone here: read as it is,
        // the file would be half changed.
        if (rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY)
            conn->fail();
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
bool Database::readOnly() const { return d->conn->readOnly || d->conn->storesRefused; }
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
    for (const auto& [object, message] : d->conn->unopenable)
        if (object.compare(name, Qt::CaseInsensitive) == 0)
            throw EngineError(message);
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
        throw errors::noSuchTable(name);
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
        throw errors::notAStatement();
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
            // Long values stay in the file until they are needed, where the
            // rows can be found again by their key.
            std::optional<Statement> narrowed;
            s.narrow(st.get(), narrowed);
            s.read(narrowed ? *narrowed : st);
        } catch (const std::bad_alloc&) {
            throw errors::outOfMemory();
        }
    }
    if (s.shareable())
        s.conn->live.push_back(&s);
    if (s.fetchable())
        s.conn->keyedReads.push_back(&s);
    if (s.whole)
        s.conn->wholeReads.push_back(&s);
    return snapshot;
}

}  // namespace dbengine
