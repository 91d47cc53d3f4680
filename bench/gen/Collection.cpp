#include "bench/gen/Collection.h"
#include "bench/gen/Entries.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchgen {

namespace {

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string("makeCollection: ") + sqlite3_errmsg(db));
}

std::size_t statusField(const char* name)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    std::size_t kib = 0;
    const std::size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            kib = std::strtoull(line + n + 1, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kib * 1024;
}

}  // namespace

void makeCollection(const QString& path, int entries, unsigned seed)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("makeCollection: " + message);
    }
    sqlite3_stmt* insert = nullptr;
    try {
        check(sqlite3_exec(db,
                           "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                           "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT,"
                           " pavaraghi TEXT);"
                           "CREATE VIEW Query1 AS SELECT * FROM Table1;"
                           "BEGIN;",
                           nullptr, nullptr, nullptr),
              db);
        check(sqlite3_prepare_v2(db, "INSERT INTO Table1 VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr), db);
        EntryMaker maker(seed);
        Entry entry;
        std::string &title = entry.title, &question = entry.question, &answer = entry.answer, &sources = entry.sources;
        for (int i = 1; i <= entries; ++i) {
            maker.next(entry);
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, title.data(), int(title.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, question.data(), int(question.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, answer.data(), int(answer.size()), SQLITE_STATIC);
            if (sources.empty())
                sqlite3_bind_null(insert, 5);
            else
                sqlite3_bind_text(insert, 5, sources.data(), int(sources.size()), SQLITE_STATIC);
            check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        insert = nullptr;
        check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    } catch (...) {
        sqlite3_finalize(insert);
        sqlite3_close(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close(db);
}

Phrases phrases()
{
    const PhraseSpellings s = phraseSpellings();
    return {QString::fromStdString(s.often), QString::fromStdString(s.rare), QString::fromStdString(s.never)};
}

std::size_t residentBytes() { return statusField("VmRSS"); }
std::size_t peakResidentBytes() { return statusField("VmHWM"); }

bool resetPeakResident()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace benchgen
