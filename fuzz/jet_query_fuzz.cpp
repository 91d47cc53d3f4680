// The rebuilding of a Jet saved query from its MSysQueries rows: any rows
// give a statement or a refusal, and a statement is always one SELECT that
// SQLite reads without a syntax fault, which only reads (an authorizer
// aborts on anything else: ATTACH, PRAGMA, a write), and that has nothing
// after it.
//
// Input: UTF-8 lines, one row each; in a line, fields parted by tabs:
// Attribute, Flag (decimal), Expression, Name1, Name2, Order (bytes). A field
// the line does not reach is Null.
#include "db/engine/JetQuery.h"
#include "db/engine/Like.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

sqlite3* db = nullptr;

int onlyReading(void*, int action, const char*, const char*, const char*, const char*)
{
    if (action != SQLITE_SELECT && action != SQLITE_READ && action != SQLITE_FUNCTION) {
        std::fprintf(stderr, "the statement asks for the action %d\n", action);
        std::abort();
    }
    return SQLITE_OK;
}

int stopLongRuns(void* steps)
{
    return ++*static_cast<int*>(steps) > 2000;
}

// Failures that show a fault of the translation, not of the names the rows
// use (a failure naming a table or column the database lacks holds that
// name, which may be any text).
bool translationFault(const char* message)
{
    for (const char* naming : {"no such table: ", "no such column: ", "ambiguous column name: "})
        if (std::strncmp(message, naming, std::strlen(naming)) == 0)
            return false;
    for (const char* fault : {"syntax error", "unrecognized token", "incomplete input", "parser stack overflow",
                              "Expression tree is too large", "wrong number of arguments", "near \""})
        if (std::strstr(message, fault))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* schema =
        "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT, d TEXT,"
        " ok INTEGER);"
        "INSERT INTO Table1 VALUES (1, 'نماز', 'پرسش', 'پاسخ', NULL, '2020-01-02 00:00:00', -1),"
        " (2, 'Abc', 'it''s 50%', NULL, 'منبع', NULL, 0), (3, NULL, '', 'x', 'y', '1999-12-31 23:59:59', -1);"
        "CREATE TABLE Topics (tid INTEGER PRIMARY KEY, entry INTEGER, topic TEXT);"
        "INSERT INTO Topics VALUES (10, 1, 'فقه'), (11, 3, 'کتاب'), (12, 9, NULL);";
    if (sqlite3_open(":memory:", &db) != SQLITE_OK || dbengine::registerLike(db) != SQLITE_OK
        || sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_set_authorizer(db, onlyReading, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<dbengine::QueryRow> rows;
    for (const QByteArray& line : input.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        dbengine::QueryRow row;
        row.attribute = fields[0].trimmed().toInt();
        if (fields.size() > 1)
            row.flag = fields[1].trimmed().toInt();
        const auto text = [&](int i) -> std::optional<QString> {
            if (fields.size() <= i)
                return std::nullopt;
            return QString::fromUtf8(fields[i]);
        };
        row.expression = text(2);
        row.name1 = text(3);
        row.name2 = text(4);
        if (fields.size() > 5)
            row.order = fields[5];
        rows.push_back(row);
    }

    const dbengine::QueryResult result = dbengine::rebuildQuery(rows);
    if (!result.ok()) {
        if (!result.error.startsWith(QLatin1String("Cannot translate the saved query: ")) || !result.error.endsWith('.')) {
            std::fprintf(stderr, "refusal out of form: %s\n", qPrintable(result.error));
            std::abort();
        }
        return 0;
    }
    const QByteArray sql = result.statement->toUtf8();
    if (!sql.startsWith("SELECT ")) {
        std::fprintf(stderr, "not a SELECT: %s\n", sql.constData());
        std::abort();
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, &tail) != SQLITE_OK) {
        const char* message = sqlite3_errmsg(db);
        if (translationFault(message)) {
            std::fprintf(stderr, "SQLite cannot read the statement (%s): %s\n", message, sql.constData());
            std::abort();
        }
        return 0;
    }
    if (statement == nullptr || tail != sql.constData() + sql.size() || !sqlite3_stmt_readonly(statement)) {
        std::fprintf(stderr, "not one statement that reads: %s\n", sql.constData());
        std::abort();
    }
    // Run it a little: a fault of the values (not of the form) may stop it.
    int steps = 0;
    sqlite3_progress_handler(db, 1000, stopLongRuns, &steps);
    for (int n = 0; n < 100 && sqlite3_step(statement) == SQLITE_ROW; ++n) {
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_finalize(statement);
    return 0;
}
