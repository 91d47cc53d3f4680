#include "db/engine/Connection.h"

#include "db/engine/Like.h"
#include "db/engine/Limits.h"

#include <algorithm>

namespace dbengine {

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

sqlite3_int64 Connection::othersVersion()
{
    if (!dataVersion && sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &dataVersion, nullptr) != SQLITE_OK)
        fail();
    if (sqlite3_step(dataVersion) != SQLITE_ROW) {
        const EngineError e = error(sqlite3_extended_errcode(db));
        sqlite3_reset(dataVersion);
        throw e;
    }
    const sqlite3_int64 version = sqlite3_column_int64(dataVersion, 0);
    sqlite3_reset(dataVersion);
    return version;
}

namespace {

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

}  // namespace

int connect(Connection& conn, const QByteArray& name, int flags)
{
    const int rc = sqlite3_open_v2(name.constData(), &conn.db, flags, nullptr);
    if (rc != SQLITE_OK)
        return conn.db ? sqlite3_extended_errcode(conn.db) : rc;
    sqlite3* db = conn.db;
    sqlite3_extended_result_codes(db, 1);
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

}  // namespace dbengine
