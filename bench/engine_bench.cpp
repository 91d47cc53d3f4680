// The engine layer against plain sqlite3 on a 20,000-entry collection. Each
// figure is `figure <name> <ours/plain> <goal>`, the medians of runs that
// alternate between the two sides, with a comment line before it giving both
// sides' times, their spreads and the rows each found:
//   search_layer_<column>_<often|rare|never>
//       ours:  "SELECT * FROM  Table1 where <column> like '%phrase%'" through
//              the layer (our LIKE; the rows read into a snapshot: the key
//              and the title, the long columns left in the file until
//              needed);
//       plain: the same statement on a plain connection with the same LIKE
//              registered, every column of every row read with
//              sqlite3_column_text. Both find the same rows.
//   like_matcher_<column>_<often|rare|never>
//       ours:  "SELECT count(*) FROM Table1 WHERE <column> LIKE '%phrase%'" on
//              a plain connection with our LIKE registered;
//       plain: the same on a plain connection with SQLite's built-in LIKE.
//              The same rows are matched; the two matchers may count
//              differently (ours folds Persian and Arabic letters).
//   engine_open
//       ours:  in a fresh process, the first open: the file opened through
//              the layer, the view Query1 and "SELECT *\r\n FROM Table1;\r\n"
//              read into two snapshots, as the data module does at start-up
//              (the key and the title; the long columns stay in the file);
//       plain: in a fresh process, the rows of Query1 read once with plain
//              calls, every column of every row: the two statements give
//              the same rows, and a competent reader reads them once.
#include "bench/gen/Collection.h"
#include "bench/gen/Figures.h"
#include "db/engine/Engine.h"
#include "db/engine/Like.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using benchgen::Clock;
using benchgen::Runs;

namespace {

const char* const openStatement = "SELECT *\r\n FROM Table1;\r\n";

sqlite3* plainConnection(const QString& path, bool ourLike)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || (ourLike && dbengine::registerLike(db) != SQLITE_OK)) {
        std::fprintf(stderr, "plain: cannot open %s\n", qPrintable(path));
        std::exit(1);
    }
    return db;
}

// Steps a statement on a plain connection, reading every column of every row
// as text; returns the rows.
long plainRead(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "plain: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    long rows = 0;
    std::size_t bytes = 0;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(s, c);
            bytes += std::size_t(sqlite3_column_bytes(s, c)) + (text ? 0 : 1);
        }
    }
    sqlite3_finalize(s);
    if (rows > 0 && bytes == 0)
        std::fprintf(stderr, "plain: nothing read\n");
    return rows;
}

// The first column of the one row of a count.
long plainCount(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

// The first open in a fresh process, through the layer.
int openChild(const char* path)
{
    const auto start = Clock::now();
    auto db = dbengine::Database::open(QString::fromUtf8(path));
    auto view = db->openTable(QStringLiteral("Query1"));
    auto statement = db->openQuery(QString::fromUtf8(openStatement));
    std::printf("%.3f %d\n", benchgen::millisecondsBetween(start, Clock::now()), view->rowCount() + statement->rowCount());
    return 0;
}

// The same rows read once with plain calls in a fresh process; the count is
// given for both data sets, which hold the same rows.
int openPlainChild(const char* path)
{
    const auto start = Clock::now();
    sqlite3* db = plainConnection(QString::fromUtf8(path), false);
    const long rows = plainRead(db, "SELECT * FROM Query1");
    const auto end = Clock::now();
    sqlite3_close(db);
    std::printf("%.3f %ld\n", benchgen::millisecondsBetween(start, end), 2 * rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--open-child")
        return openChild(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--open-plain-child")
        return openPlainChild(argv[2]);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("collection20000.sqlite"));
    const auto made = Clock::now();
    benchgen::makeCollection(path, 20000, 1);
    std::printf("# collection: 20000 entries, %.1f MB, made in %.0f ms\n", double(QFileInfo(path).size()) / 1e6,
                benchgen::millisecondsBetween(made, Clock::now()));

    auto db = dbengine::Database::open(path);
    sqlite3* withOurLike = plainConnection(path, true);
    sqlite3* withBuiltIn = plainConnection(path, false);
    plainRead(withBuiltIn, "SELECT * FROM Table1");  // the file into the system's cache for both

    const benchgen::Phrases phrases = benchgen::phrases();
    const std::pair<const char*, QString> kinds[] = {
        {"often", phrases.often}, {"rare", phrases.rare}, {"never", phrases.never}};
    const int runs = 7;
    for (const char* column : {"pasokh", "porsesh"}) {
        for (const auto& [kind, phrase] : kinds) {
            const std::string suffix = std::string(column) + "_" + kind;
            const QString sql = QStringLiteral("SELECT * FROM  Table1 where %1 like '%%2%'").arg(column, phrase);
            const QByteArray utf8 = sql.toUtf8();
            Runs ours, plain;
            benchgen::alternate(
                runs, [&] { return long(db->openQuery(sql)->rowCount()); },
                [&] { return plainRead(withOurLike, utf8.constData()); }, ours, plain);
            benchgen::printFigure("search_layer_" + suffix, ours, plain, 1.1,
                                  "ours: the search statement through the layer into a snapshot (the key and the title; the long "
                                  "columns stay in the file until needed); plain: the same "
                                  "statement with the same LIKE on plain sqlite3, every column read");

            const QByteArray count =
                QStringLiteral("SELECT count(*) FROM Table1 WHERE %1 LIKE '%%2%'").arg(column, phrase).toUtf8();
            Runs oursLike, builtIn;
            benchgen::alternate(
                runs, [&] { return plainCount(withOurLike, count.constData()); },
                [&] { return plainCount(withBuiltIn, count.constData()); }, oursLike, builtIn);
            benchgen::printFigure("like_matcher_" + suffix, oursLike, builtIn, 1.0,
                                  "ours: a count of the rows our LIKE matches; plain: the same count with SQLite's "
                                  "built-in LIKE, over the same rows");
        }
    }

    // The first open, each in a fresh process.
    Runs ours, plain;
    const std::string file = path.toStdString();
    for (int i = 0; i < 5; ++i) {
        double ms = 0;
        long rows = 0;
        if (std::sscanf(benchgen::runSelf({"--open-child", file}).c_str(), "%lf %ld", &ms, &rows) == 2) {
            ours.ms.push_back(ms);
            ours.rows = rows;
        }
        if (std::sscanf(benchgen::runSelf({"--open-plain-child", file}).c_str(), "%lf %ld", &ms, &rows) == 2) {
            plain.ms.push_back(ms);
            plain.rows = rows;
        }
    }
    benchgen::printFigure("engine_open", ours, plain, 1.5,
                          "ours: in a fresh process, the file opened through the layer and Query1 and the "
                          "statement over Table1 read into two snapshots (the key and the title; the long columns "
                          "stay in the file; the second takes the first's rows when the file is unchanged); plain: "
                          "in a fresh process, the rows of Query1 read once with plain calls, every column (its row "
                          "count given for both data sets)");

    sqlite3_close(withOurLike);
    sqlite3_close(withBuiltIn);
    return 0;
}
