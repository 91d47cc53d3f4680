// The program's benchmarks, each a ratio where lower is better, printed as
// `figure <name> <value> <goal>`:
//   open        loading the data module (both snapshots) / the same rows read
//               twice with plain sqlite3 calls (20,000 entries)
//   memory      peak resident memory of a process that loads the data module
//               with 20,000 entries / the size of the database file
//   startup     the whole process from its start to the first paint of the
//               window, with 20,000 entries / with the 30-entry sample
//   page_down   a page down in the browsing list of 100,000 entries / of 100
//   search      a search in the answers of 20,000 entries, from the click to
//               the result view painted with its count / the same statement
//               run by plain sqlite3
//   long_answer the whole process from its start to the first paint of the
//               window on the sample collection whose first entry's answer is
//               1 MB of Persian letters with no blank or line break (shown at
//               once in the answer box) / on the sample collection as it is
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "gen/Collection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

int TirmovanMain();

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double MedianMs(int reps, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < reps; ++i) {
        const auto a = Clock::now();
        f();
        t.push_back(Ms(a, Clock::now()));
    }
    return Median(t);
}

void Figure(const char* name, double value, double goal) { std::printf("figure %s %.2f %.1f\n", name, value, goal); }

// Reads every row and column of a statement with plain sqlite3 calls.
void PlainRead(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            sqlite3_column_text(st, c);
            bytes += size_t(sqlite3_column_bytes(st, c));
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (bytes == 0) std::fprintf(stderr, "# nothing read by: %s\n", sql);
}

QString MakeFolder(const QString& root, const QString& name, int entries) {
    const QString folder = root + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    if (entries > 0) benchgen::makeCollection(folder + QStringLiteral("/Tirmovan.mdb"), entries, 7);
    else QFile::copy(QStringLiteral(SAMPLE_COLLECTION), folder + QStringLiteral("/Tirmovan.mdb"));
    return folder;
}

// The sample collection with the first entry's answer (the one the window
// shows at start) made `bytes` bytes of Persian letters in one line.
QString MakeLongAnswerFolder(const QString& root, int bytes) {
    const QString folder = MakeFolder(root, QStringLiteral("long_answer"), 0);
    const QByteArray answer = QString(bytes / 2, QChar(0x0633)).toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder + QStringLiteral("/Tirmovan.mdb")).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Table1 SET pasokh = ? WHERE id = (SELECT id FROM Query1 LIMIT 1)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, answer.constData(), int(answer.size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1) std::fprintf(stderr, "# the long answer was not stored\n");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return folder;
}

// Runs this program again with the arguments; returns what it printed.
std::string RunSelf(const std::vector<std::string>& args, double* elapsedMs = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, size_t(n));
        if (elapsedMs && out.find("painted") != std::string::npos && *elapsedMs == 0) *elapsedMs = Ms(start, Clock::now());
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

// ---- Children ----------------------------------------------------------------------
// Loads the data module in `folder`, as the program's start-up does; prints
// the time it took and the process's peak resident memory.
int LoadChild(const char* folder) {
    QDir::setCurrent(QString::fromUtf8(folder));
    RunInitProcs();
    TComponent root(nullptr);
    const auto a = Clock::now();
    auto* data = new TData(&root);
    data->Build();
    const double ms = Ms(a, Clock::now());
    if (!data->ADOaall->Active() || !data->ADOQuery1->Active()) return 1;
    std::printf("%.3f %zu\n", ms, benchgen::peakResidentBytes());
    return 0;
}

// Reads the same rows twice with plain sqlite3 calls, in a fresh process too.
int PlainChild(const char* folder) {
    const QString file = QString::fromUtf8(folder) + QStringLiteral("/Tirmovan.mdb");
    const auto a = Clock::now();
    PlainRead(file, "SELECT * FROM Query1");
    PlainRead(file, "SELECT *\r\n FROM Table1;\r\n");
    std::printf("%.3f %zu\n", Ms(a, Clock::now()), benchgen::peakResidentBytes());
    return 0;
}

// Starts the program in `folder`; prints "painted" at the first paint of its
// window and ends there.
int StartupChild(const char* folder) {
    QDir::setCurrent(QString::fromUtf8(folder));
    Application->ExeName();
    struct FirstPaint : QObject {
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && Form1 && Form1->HandleAllocated() && o == Form1->Handle()) {
                std::printf("painted\n");
                std::fflush(stdout);
                _exit(0);
            }
            return false;
        }
    };
    qApp->installEventFilter(new FirstPaint);
    return TirmovanMain();
}

// ---- Measurements in this process ---------------------------------------------------
void BuildModules(const QString& folder) {
    QDir::setCurrent(folder);
    Application->CreateForm(Form1);
    Application->CreateForm(Data);
    Application->CreateForm(Form3);
    Form1->Show();
    QApplication::processEvents();
}

void DestroyModules() {
    delete Form3;
    Form3 = nullptr;
    delete Data;
    Data = nullptr;
    delete Form1;
    Form1 = nullptr;
}

double PageDownMs(const QString& folder) {
    BuildModules(folder);
    TDBGrid* grid = Form1->DBGrid2;
    grid->SetFocus();
    QApplication::processEvents();
    const int reps = 200;
    const double t = MedianMs(reps, [&] {
        if (Data->ADOaall->RecNo() + grid->VisibleRowCount() > Data->ADOaall->RecordCount()) Data->ADOaall->First();
        QTest::keyClick(grid->Handle(), Qt::Key_PageDown);
        grid->Handle()->repaint();
    });
    DestroyModules();
    return t;
}

double SearchClickMs(const QString& folder, const QString& phrase) {
    BuildModules(folder);
    Form1->Edit1->SetText(phrase);
    Form1->RadioButton2->SetChecked(true);
    const double t = MedianMs(5, [&] {
        QTest::mouseClick(Form1->BitBtn1->Handle(), Qt::LeftButton);
        Form1->Handle()->repaint();
    });
    if (Form1->Label11->Caption().isEmpty()) std::fprintf(stderr, "# the search showed no count\n");
    DestroyModules();
    return t;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load-child") return LoadChild(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--plain-child") return PlainChild(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--startup-child") return StartupChild(argv[2]);

    QTemporaryDir tmp;
    const QString sample = MakeFolder(tmp.path(), QStringLiteral("sample"), 0);
    const QString e20k = MakeFolder(tmp.path(), QStringLiteral("e20k"), 20000);
    const QString e100 = MakeFolder(tmp.path(), QStringLiteral("e100"), 100);
    const QString e100k = MakeFolder(tmp.path(), QStringLiteral("e100k"), 100000);
    const QString db20k = e20k + QStringLiteral("/Tirmovan.mdb");
    const double fileBytes = double(QFileInfo(db20k).size());

    // Loading, each the first of a fresh process, as at start-up.
    std::vector<double> loadMs, plainMs, peakBytes, plainPeak;
    for (int i = 0; i < 5; ++i) {
        double ms = 0, peak = 0;
        if (std::sscanf(RunSelf({"--load-child", e20k.toStdString()}).c_str(), "%lf %lf", &ms, &peak) == 2) {
            loadMs.push_back(ms);
            peakBytes.push_back(peak);
        }
        if (std::sscanf(RunSelf({"--plain-child", e20k.toStdString()}).c_str(), "%lf %lf", &ms, &peak) == 2) {
            plainMs.push_back(ms);
            plainPeak.push_back(peak);
        }
    }
    std::printf("# open: data module %.1f ms, plain sqlite3 %.1f ms; peak %.1f MB (plain reader %.1f MB), file %.1f MB\n",
                Median(loadMs), Median(plainMs), Median(peakBytes) / 1e6, Median(plainPeak) / 1e6, fileBytes / 1e6);

    // Start-up to the first paint of the window.
    auto startup = [&](const QString& folder) {
        std::vector<double> t;
        for (int i = 0; i < 5; ++i) {
            double ms = 0;
            RunSelf({"--startup-child", folder.toStdString()}, &ms);
            if (ms > 0) t.push_back(ms);
        }
        return Median(t);
    };
    const double startSample = startup(sample);
    const double start20k = startup(e20k);
    std::printf("# startup: sample %.1f ms, 20,000 entries %.1f ms\n", startSample, start20k);
    const double startLong = startup(MakeLongAnswerFolder(tmp.path(), 1 << 20));
    std::printf("# startup: sample with a 1 MB one-line answer %.1f ms\n", startLong);

    // In this process: paging and searching through the window.
    Application->Initialize();
    const double page100 = PageDownMs(e100);
    const double page100k = PageDownMs(e100k);
    std::printf("# page down: 100 entries %.3f ms, 100,000 entries %.3f ms\n", page100, page100k);

    const QString phrase = benchgen::phrases().often;
    const double click = SearchClickMs(e20k, phrase);
    const std::string sql = ("SELECT * FROM  Table1 where pasokh like '%" + phrase + "%'").toStdString();
    const double plainSearch = MedianMs(5, [&] { PlainRead(db20k, sql.c_str()); });
    std::printf("# search: click to painted result view %.1f ms, plain sqlite3 %.1f ms\n", click, plainSearch);

    Figure("open", Median(loadMs) / Median(plainMs), 1.5);
    Figure("memory", Median(peakBytes) / fileBytes, 2.5);
    Figure("startup", start20k / startSample, 2.0);
    Figure("page_down", page100k / page100, 1.2);
    Figure("search_click", click / plainSearch, 2.0);
    Figure("long_answer", startLong / startSample, 1.5);
    return 0;
}
