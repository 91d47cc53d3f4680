// The program's benchmarks, each a ratio where lower is better, printed as
// `figure <name> <value> <goal>  # <what both sides do>`, the medians of at
// least five runs, with a comment line before it giving both sides' times and
// their spreads:
//   open          loading the data module (both snapshots: the key and the
//                 title of every entry, the long columns left in the file)
//                 in a fresh process / the rows read once with plain sqlite3
//                 calls in a fresh process, as a competent reader would
//                 (20,000 entries)
//   memory        peak resident memory of the whole program with its window,
//                 up to the window's first full frame, with 20,000 entries /
//                 the size of the database file
//   startup       the whole process from its start to the window's first full
//                 frame (the form, the list and the boxes painted), with
//                 20,000 entries / with the 30-entry sample
//   memory_100k   peak resident memory of the whole program, its window shown,
//                 over 100,000 entries / the size of the database file
//   page_down     a page down in the browsing list of 100,000 entries / of 100
//   long_answer   the whole process from its start to the window's first full
//                 frame on the sample collection whose first entry's answer is
//                 1 MB of Persian letters with no blank or line break (shown at
//                 once in the answer box) / on the sample collection as it is
//   search_click  a search in the answers of 20,000 entries, from the click to
//                 the result view painted with its count / the same statement
//                 with the same LIKE on a plain sqlite3 connection kept open,
//                 as the program keeps its own, every column of every row read
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "FailOnBox.h"
#include "gen/Collection.h"
#include "gen/Figures.h"
#include "db/engine/Like.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

int TirmovanMain();

namespace {
using benchgen::Clock;
using benchgen::Runs;

double Ms(Clock::time_point a, Clock::time_point b) { return benchgen::millisecondsBetween(a, b); }

// The median of `reps` runs of f, in milliseconds.
template <class F>
double MedianMs(int reps, F&& f) {
    Runs runs;
    for (int i = 0; i < reps; ++i) {
        const auto a = Clock::now();
        f();
        runs.ms.push_back(Ms(a, Clock::now()));
    }
    return runs.median();
}

// Reads every row and column of a statement with plain sqlite3 calls on an
// open connection; returns the rows.
long PlainReadOn(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::size_t bytes = 0;
    long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            sqlite3_column_text(st, c);
            bytes += size_t(sqlite3_column_bytes(st, c));
        }
    }
    sqlite3_finalize(st);
    if (bytes == 0) std::fprintf(stderr, "# nothing read by: %s\n", sql);
    return rows;
}

// Reads every row and column of a statement with plain sqlite3 calls on a
// connection of its own.
void PlainRead(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    PlainReadOn(db, sql);
    sqlite3_close(db);
}

QString MakeFolder(const QString& root, const QString& name, int entries) {
    const QString folder = root + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    if (entries > 0) benchgen::makeCollection(folder + QStringLiteral("/Tirmovan.mdb"), entries, 7);
    else QFile::copy(QStringLiteral(SAMPLE_COLLECTION), folder + QStringLiteral("/Tirmovan.mdb"));
    return folder;
}

// A large collection kept in the build folder between runs (writing it takes
// long): made once, used in place, never changed by the benchmarks.
QString KeptFolder(int entries) {
    const QString folder = QStringLiteral(BENCH_COLLECTIONS "/e%1").arg(entries);
    const QString file = folder + QStringLiteral("/Tirmovan.mdb");
    const QString made = folder + QStringLiteral("/made");
    if (!QFile::exists(made)) {
        QDir().mkpath(folder);
        QFile::remove(made);
        benchgen::makeCollection(file, entries, 7);
        QFile mark(made);
        mark.open(QIODevice::WriteOnly);
    }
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

// Reads the rows once with plain sqlite3 calls, in a fresh process too: the
// two data sets hold the same rows, and a competent reader reads them once.
int PlainChild(const char* folder) {
    const QString file = QString::fromUtf8(folder) + QStringLiteral("/Tirmovan.mdb");
    const auto a = Clock::now();
    PlainRead(file, "SELECT * FROM Query1");
    std::printf("%.3f %zu\n", Ms(a, Clock::now()), benchgen::peakResidentBytes());
    return 0;
}

// Starts the program in `folder`; at the window's first full frame (the form
// and each list, title line and text box shown painted, the frame over)
// prints "painted <peak resident bytes>" and ends there.
int StartupChild(const char* folder) {
    QDir::setCurrent(QString::fromUtf8(folder));
    Application->ExeName();
    struct FullFrame : QObject {
        std::vector<QWidget*> waiting;
        bool started = false, done = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::Paint || done || !Form1 || !Form1->HandleAllocated()) return false;
            auto* w = qobject_cast<QWidget*>(o);
            if (!started && o == Form1->Handle()) {
                started = true;
                // The lists and text boxes have windows of their own; a title
                // line is drawn by the control it stands on.
                for (int i = 0; i < Form1->ComponentCount(); ++i) {
                    auto* c = dynamic_cast<TControl*>(Form1->Components(i));
                    if (!c || !c->Showing()) continue;
                    TWinControl* drawn = nullptr;
                    if (dynamic_cast<TDBGrid*>(c) || dynamic_cast<TDBMemo*>(c)) drawn = dynamic_cast<TWinControl*>(c);
                    else if (dynamic_cast<TDBText*>(c)) drawn = c->Parent();
                    if (drawn && drawn->HandleAllocated()) waiting.push_back(drawn->Handle());
                }
            }
            if (!started || !w) return false;
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                         [w](QWidget* h) { return h == w || h->isAncestorOf(w); }),
                          waiting.end());
            if (waiting.empty()) {
                done = true;
                // After this paint the frame goes to the screen; the next turn
                // of the loop is after it.
                QTimer::singleShot(0, [] {
                    std::printf("painted %zu\n", benchgen::peakResidentBytes());
                    std::fflush(stdout);
                    _exit(0);
                });
            }
            return false;
        }
    };
    qApp->installEventFilter(new FullFrame);
    return TirmovanMain();
}

// Starts the program in `folder`; once its window has painted and the
// events that follow are done, prints the process's peak resident memory and
// ends there.
int WindowMemoryChild(const char* folder) {
    QDir::setCurrent(QString::fromUtf8(folder));
    Application->ExeName();
    struct Painted : QObject {
        bool done = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (!done && e->type() == QEvent::Paint && Form1 && Form1->HandleAllocated() && o == Form1->Handle()) {
                done = true;
                QTimer::singleShot(300, [] {
                    std::printf("%zu\n", benchgen::peakResidentBytes());
                    std::fflush(stdout);
                    _exit(0);
                });
            }
            return false;
        }
    };
    qApp->installEventFilter(new Painted);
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

// Five runs, each the median of 40 page downs in the browsing list.
Runs PageDown(const QString& folder) {
    BuildModules(folder);
    TDBGrid* grid = Form1->DBGrid2;
    grid->SetFocus();
    QApplication::processEvents();
    Runs runs;
    for (int i = 0; i < 5; ++i)
        runs.ms.push_back(MedianMs(40, [&] {
            if (Data->ADOaall->RecNo() + grid->VisibleRowCount() > Data->ADOaall->RecordCount()) Data->ADOaall->First();
            QTest::keyClick(grid->Handle(), Qt::Key_PageDown);
            grid->Handle()->repaint();
        }));
    DestroyModules();
    return runs;
}

// Clicks on the search button, each run up to the painted result view.
Runs SearchClicks(const QString& folder, const QString& phrase) {
    BuildModules(folder);
    Form1->Edit1->SetText(phrase);
    Form1->RadioButton2->SetChecked(true);
    Runs runs;
    for (int i = 0; i < 7; ++i) {
        const auto a = Clock::now();
        QTest::mouseClick(Form1->BitBtn1->Handle(), Qt::LeftButton);
        Form1->Handle()->repaint();
        runs.ms.push_back(Ms(a, Clock::now()));
        runs.rows = Data->ADOQuery1->Active() ? Data->ADOQuery1->RecordCount() : 0;
    }
    if (Form1->Label11->Caption().isEmpty()) std::fprintf(stderr, "# the search showed no count\n");
    DestroyModules();
    return runs;
}
}  // namespace

int main(int argc, char** argv) {
    SetDialogService(new FailOnBox);
    if (argc == 3 && std::string(argv[1]) == "--load-child") return LoadChild(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--plain-child") return PlainChild(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--startup-child") return StartupChild(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--window-memory-child") return WindowMemoryChild(argv[2]);

    QTemporaryDir tmp;
    const QString sample = MakeFolder(tmp.path(), QStringLiteral("sample"), 0);
    const QString e20k = MakeFolder(tmp.path(), QStringLiteral("e20k"), 20000);
    const QString db20k = e20k + QStringLiteral("/Tirmovan.mdb");
    const double fileBytes = double(QFileInfo(db20k).size());

    // Loading, each the first of a fresh process, as at start-up.
    Runs load, plain, plainPeak;
    for (int i = 0; i < 5; ++i) {
        double ms = 0, bytes = 0;
        if (std::sscanf(benchgen::runSelf({"--load-child", e20k.toStdString()}).c_str(), "%lf %lf", &ms, &bytes) == 2)
            load.ms.push_back(ms);
        if (std::sscanf(benchgen::runSelf({"--plain-child", e20k.toStdString()}).c_str(), "%lf %lf", &ms, &bytes) == 2) {
            plain.ms.push_back(ms);
            plainPeak.ms.push_back(bytes / fileBytes);
        }
    }
    benchgen::printFigure("open", load, plain, 1.3,
                          "ours: in a fresh process, the data module built from its layout, connecting and reading "
                          "Query1 and its statement over Table1 into two snapshots (the key and the title; the long "
                          "columns stay in the file until needed); plain: in a fresh process, the rows of Query1 "
                          "read once with plain sqlite3 calls, every column");

    // Start-up to the window's first full frame, the collections in turn;
    // the runs over 20,000 entries give the whole program's peak memory too.
    const QString longAnswer = MakeLongAnswerFolder(tmp.path(), 1 << 20);
    Runs start20k, startSample, startLong, peak;
    for (int i = 0; i < 5; ++i) {
        for (auto [folder, runs] : {std::pair{&e20k, &start20k}, std::pair{&sample, &startSample},
                                    std::pair{&longAnswer, &startLong}}) {
            double ms = 0, bytes = 0;
            const std::string out = benchgen::runSelf({"--startup-child", folder->toStdString()}, "painted", &ms);
            if (ms > 0) runs->ms.push_back(ms);
            if (folder == &e20k && std::sscanf(out.c_str(), "painted %lf", &bytes) == 1) peak.ms.push_back(bytes / fileBytes);
        }
    }
    // Against a file size of 1 on the plain side: the values are the ratios themselves.
    Runs fileSize;
    fileSize.ms.assign(peak.ms.size(), 1.0);
    std::printf("# memory: the plain reader's peak over the file size %.2f [%.2f-%.2f], file %.1f MB\n",
                plainPeak.median(), plainPeak.min(), plainPeak.max(), fileBytes / 1e6);
    benchgen::printFigure("memory", peak, fileSize, 2.5,
                          "ours: the peak resident memory of the whole program with its window up to its first full "
                          "frame (the start-up runs); plain: the size of the collection file (the comment's times "
                          "are ratios)");
    benchgen::printFigure("startup", start20k, startSample, 2.0,
                          "ours: the program in a fresh process from its start to its window's first full frame "
                          "over 20,000 entries; plain: the same over the 30-entry sample");
    benchgen::printFigure("long_answer", startLong, startSample, 1.5,
                          "ours: the program in a fresh process from its start to its window's first full frame "
                          "over the sample whose first answer is 1 MB in one line; plain: the same over the sample");

    // In this process: paging and searching through the window. The large
    // collection is made only now: writing half a gigabyte leaves the system
    // busy writing it out, which the figures above must not meet.
    const QString e100 = MakeFolder(tmp.path(), QStringLiteral("e100"), 100);
    const QString e100k = KeptFolder(100000);
    const double file100k = double(QFileInfo(e100k + QStringLiteral("/Tirmovan.mdb")).size());
    Runs peak100k;
    for (int i = 0; i < 5; ++i) {
        double bytes = 0;
        if (std::sscanf(benchgen::runSelf({"--window-memory-child", e100k.toStdString()}).c_str(), "%lf", &bytes) == 1)
            peak100k.ms.push_back(bytes / file100k);
    }
    Runs file100kSize;
    file100kSize.ms.assign(peak100k.ms.size(), 1.0);
    std::printf("# memory_100k: peak %.1f MB, file %.1f MB\n", peak100k.median() * file100k / 1e6, file100k / 1e6);
    benchgen::printFigure("memory_100k", peak100k, file100kSize, 0.3,
                          "ours: the peak resident memory of the whole program in a fresh process, its window "
                          "shown over 100,000 entries; plain: the size of the collection file (the comment's times "
                          "are ratios)");
    Application->Initialize();
    const Runs page100k = PageDown(e100k);
    const Runs page100 = PageDown(e100);
    benchgen::printFigure("page_down", page100k, page100, 1.2,
                          "ours: a page down in the browsing list over 100,000 entries, painted; plain: the same "
                          "over 100 entries");

    const QString phrase = benchgen::phrases().often;
    const Runs click = SearchClicks(e20k, phrase);
    const QByteArray sql = (QStringLiteral("SELECT * FROM  Table1 where pasokh like '%") + phrase + QStringLiteral("%'")).toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(db20k).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    dbengine::registerLike(db);
    Runs plainSearch;
    for (int i = 0; i < 7; ++i) {
        const auto a = Clock::now();
        plainSearch.rows = PlainReadOn(db, sql.constData());
        plainSearch.ms.push_back(Ms(a, Clock::now()));
    }
    sqlite3_close(db);
    benchgen::printFigure("search_click", click, plainSearch, 2.0,
                          "ours: a click on the search in the answers over 20,000 entries up to the painted result "
                          "view with its count; plain: the same statement with the same LIKE on a plain sqlite3 "
                          "connection kept open, every column of every row read");
    return 0;
}
