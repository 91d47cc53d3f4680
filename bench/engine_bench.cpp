// The engine layer against plain sqlite3, side by side in one run, on a
// 20,000-entry collection:
//   search: "SELECT * FROM  Table1 where <column> like '%phrase%'" through the
//           layer (its LIKE, the rows read into a snapshot) and through a
//           plain connection (the engine's LIKE, every column read with
//           sqlite3_column_text), for phrases found often, rarely and never;
//   open:   the view Query1 and "SELECT *\r\n FROM Table1;\r\n" read into two
//           snapshots, against the same rows read twice with plain calls;
//   beside: the searches in the answers again, with those two snapshots
//           open, as in the program (the search shares their values).
// Ends with one line a figure: `figure <name> <ours/plain> <goal>`.
#include "bench/gen/Collection.h"
#include "db/engine/Engine.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    QString path;
    std::unique_ptr<dbengine::Database> db;
    sqlite3* plain = nullptr;
};
Setup* setup = nullptr;

// Every timed run, in seconds, by benchmark name.
std::map<std::string, std::vector<double>> times;
// Rows found, by benchmark name.
std::map<std::string, long> rowsFound;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Steps a statement on the plain connection, reading every column.
long plainRead(const char* sql, std::size_t& bytes)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(setup->plain, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "plain: %s\n", sqlite3_errmsg(setup->plain));
        std::exit(1);
    }
    long rows = 0;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(s, c);
            benchmark::DoNotOptimize(text);
            bytes += std::size_t(sqlite3_column_bytes(s, c));
        }
    }
    sqlite3_finalize(s);
    return rows;
}

// Times the search through the layer; the snapshot's own and shared bytes
// are those of the last one.
void timedSearches(benchmark::State& state, const std::string& name, const QString& sql, std::size_t& bytes,
                   std::size_t& shared)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        auto snapshot = setup->db->openQuery(sql);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rowsFound[name] = snapshot->rowCount();
        times[name].push_back(seconds);
        state.SetIterationTime(seconds);
        bytes = snapshot->memoryBytes();
        shared = snapshot->sharedBytes();
        state.PauseTiming();
        snapshot.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rowsFound[name]);
}

void searchOurs(benchmark::State& state, const std::string& name, const QString& sql)
{
    std::size_t bytes = 0, shared = 0;
    timedSearches(state, name, sql, bytes, shared);
}

// The same, with the snapshots the program holds from its start open.
void searchBeside(benchmark::State& state, const std::string& name, const QString& sql)
{
    auto view = setup->db->openTable("Query1");
    auto statement = setup->db->openQuery("SELECT *\r\n FROM Table1;\r\n");
    std::size_t bytes = 0, shared = 0;
    timedSearches(state, name, sql, bytes, shared);
    state.counters["snapshot_MB"] = double(bytes) / 1e6;
    state.counters["shared_MB"] = double(shared) / 1e6;
}

void searchPlain(benchmark::State& state, const std::string& name, const QByteArray& sql)
{
    for (auto _ : state) {
        std::size_t bytes = 0;
        const auto start = Clock::now();
        const long rows = plainRead(sql.constData(), bytes);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rowsFound[name] = rows;
        times[name].push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = double(rowsFound[name]);
}

const char* const openStatement = "SELECT *\r\n FROM Table1;\r\n";

void openOurs(benchmark::State& state)
{
    std::size_t bytes = 0, shared = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto view = setup->db->openTable("Query1");
        auto statement = setup->db->openQuery(openStatement);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        times["open_ours"].push_back(seconds);
        state.SetIterationTime(seconds);
        bytes = view->memoryBytes() + statement->memoryBytes();
        shared = statement->sharedBytes();
        rowsFound["open_ours"] = view->rowCount() + statement->rowCount();
        state.PauseTiming();
        view.reset();
        statement.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rowsFound["open_ours"]);
    state.counters["snapshot_MB"] = double(bytes) / 1e6;
    state.counters["shared_MB"] = double(shared) / 1e6;
}

void openPlain(benchmark::State& state)
{
    for (auto _ : state) {
        std::size_t bytes = 0;
        const auto start = Clock::now();
        long rows = plainRead("SELECT * FROM Query1", bytes);
        rows += plainRead(openStatement, bytes);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        times["open_plain"].push_back(seconds);
        rowsFound["open_plain"] = rows;
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = double(rowsFound["open_plain"]);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    Setup s;
    setup = &s;
    s.path = dir.filePath(QStringLiteral("collection20000.sqlite"));
    const auto made = Clock::now();
    benchgen::makeCollection(s.path, 20000, 1);
    std::printf("# collection: 20000 entries, %.1f MB, made in %.2f s\n", double(QFileInfo(s.path).size()) / 1e6,
                std::chrono::duration<double>(Clock::now() - made).count());
    s.db = dbengine::Database::open(s.path);
    if (sqlite3_open_v2(QFile::encodeName(s.path).constData(), &s.plain, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;

    const benchgen::Phrases phrases = benchgen::phrases();
    const std::pair<const char*, QString> kinds[] = {
        {"often", phrases.often}, {"rare", phrases.rare}, {"never", phrases.never}};
    std::vector<std::string> figures;
    for (const char* column : {"pasokh", "porsesh"}) {
        for (const auto& [kind, phrase] : kinds) {
            const QString sql = QStringLiteral("SELECT * FROM  Table1 where %1 like '%%2%'").arg(column, phrase);
            const std::string name = std::string("search_") + column + "_" + kind;
            benchmark::RegisterBenchmark((name + "_ours").c_str(),
                                         [=](benchmark::State& st) { searchOurs(st, name + "_ours", sql); })
                ->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "_plain").c_str(),
                                         [=](benchmark::State& st) { searchPlain(st, name + "_plain", sql.toUtf8()); })
                ->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
            figures.push_back(name);
        }
    }
    benchmark::RegisterBenchmark("open_ours", openOurs)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open_plain", openPlain)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    figures.push_back("open");
    // After open: their snapshots would give open's first run memory already written.
    std::vector<std::string> beside;
    for (const auto& [kind, phrase] : kinds) {
        const QString sql = QStringLiteral("SELECT * FROM  Table1 where pasokh like '%%1%'").arg(phrase);
        const std::string name = std::string("beside_pasokh_") + kind;
        benchmark::RegisterBenchmark((name + "_ours").c_str(),
                                     [=](benchmark::State& st) { searchBeside(st, name + "_ours", sql); })
            ->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
        beside.push_back(name);
    }

    // Warm the file into the system's cache for both.
    std::size_t bytes = 0;
    plainRead("SELECT * FROM Table1", bytes);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const std::string& name : figures) {
        const auto ours = times.find(name + "_ours"), plain = times.find(name + "_plain");
        if (ours == times.end() || plain == times.end())
            continue;
        std::printf("# %s: ours %.1f ms (%ld rows), plain %.1f ms (%ld rows)\n", name.c_str(),
                    median(ours->second) * 1e3, rowsFound[name + "_ours"], median(plain->second) * 1e3,
                    rowsFound[name + "_plain"]);
    }
    for (const std::string& name : beside) {
        const auto ours = times.find(name + "_ours");
        const auto plain = times.find("search_pasokh_" + name.substr(std::string("beside_pasokh_").size()) + "_plain");
        if (ours != times.end() && plain != times.end())
            std::printf("# %s (with the view and the table open): ours %.1f ms (%ld rows), ratio to plain %.2f\n",
                        name.c_str(), median(ours->second) * 1e3, rowsFound[name + "_ours"],
                        median(ours->second) / median(plain->second));
    }
    if (times.count("open_ours") && times.count("open_plain"))
        std::printf("# open, first run (snapshot memory not yet reused from earlier snapshots): ours %.1f ms, "
                    "plain %.1f ms, ratio %.2f\n",
                    times["open_ours"].front() * 1e3, times["open_plain"].front() * 1e3,
                    times["open_ours"].front() / times["open_plain"].front());
    for (const std::string& name : figures) {
        const auto ours = times.find(name + "_ours"), plain = times.find(name + "_plain");
        if (ours == times.end() || plain == times.end())
            continue;
        std::printf("figure engine_%s %.2f 1.5\n", name.c_str(), median(ours->second) / median(plain->second));
    }
    sqlite3_close(s.plain);
    return 0;
}
