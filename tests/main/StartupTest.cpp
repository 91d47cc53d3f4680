// The whole program run in a child process, as a user starts it: the boxes it
// shows, the window, and its exit code.
#include "MainFixture.h"
#include "bench/gen/Collection.h"
#include "db/engine/Engine.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

int TirmovanMain();  // the program's entry, compiled from Tirmovan.cpp

namespace {
// Writes what the child sees, one line an event, to the parent.
class PipeDialogs : public TDialogService {
public:
    explicit PipeDialogs(int fd) : fd_(fd) {}
    int Execute(const TMessageBoxRequest& r) override {
        QString windowShown = Form1 && Form1->Showing() ? QStringLiteral("shown") : QStringLiteral("hidden");
        Write(QStringLiteral("BOX\t%1\t%2\t%3\t%4\t%5")
                  .arg(int(r.kind))
                  .arg(r.caption, QString(r.text).replace(QLatin1String("\r\n"), QLatin1String("<CRLF>")),
                       windowShown, ModulesNow()));
        if (onShow) onShow(r);
        return ModalResultOf(r.defaultButton);
    }
    void Write(const QString& line) {
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        (void)!write(fd_, bytes.constData(), size_t(bytes.size()));
    }
    static QString ModulesNow() {
        QStringList names;
        for (int i = 0; i < Application->ComponentCount(); ++i) names << Application->Components(i)->Name();
        return names.join(QLatin1Char(','));
    }
    std::function<void(const TMessageBoxRequest&)> onShow;

private:
    int fd_;
};

// Watches modules being destroyed.
struct Watcher : TComponent {
    explicit Watcher(PipeDialogs* out) : TComponent(nullptr), out_(out) {}
    void Notification(TComponent* c, TOperation op) override {
        if (op == TOperation::opRemove) out_->Write(QStringLiteral("DESTROYED\t") + c->Name());
    }
    PipeDialogs* out_;
};

struct ChildRun {
    QStringList lines;
    int exitCode = -1;
    QStringList Boxes() const { return lines.filter(QRegularExpression(QStringLiteral("^BOX\t"))); }
};

// Where the child finds its pipe, folder and layouts, and whether it reports
// the window's first contents.
constexpr const char* kChildFd = "TIRMOVAN_TEST_CHILD_FD";
constexpr const char* kChildFolder = "TIRMOVAN_TEST_CHILD_FOLDER";
constexpr const char* kChildLayouts = "TIRMOVAN_TEST_CHILD_LAYOUTS";
constexpr const char* kChildLimits = "TIRMOVAN_TEST_CHILD_LIMITS";  // the engine's limits, see RunProgramInChild
constexpr const char* kChildContents = "TIRMOVAN_TEST_CHILD_CONTENTS";

// What the window shows when it first appears, one "SEES" line a thing: the
// controls shown, the focus, the texts of the title lines, text boxes, phrase
// box and count, and where both data sets and both lists stand.
void WriteFirstContents(PipeDialogs* out) {
    auto see = [out](const QString& what, const QString& value) {
        out->Write(QStringLiteral("SEES\t%1\t%2").arg(what, QString(value).replace(QLatin1String("\r\n"), QLatin1String("<CRLF>"))));
    };
    QStringList shown;
    for (int i = 0; i < Form1->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Form1->Components(i)); c && c->Showing()) shown << c->Name();
    shown.sort();
    see(QStringLiteral("shown"), shown.join(QLatin1Char(',')));
    see(QStringLiteral("focus"), Form1->ActiveControl() ? Form1->ActiveControl()->Name() : QString());
    for (TDBText* t : {Form1->DBaall, Form1->DBText1}) see(t->Name(), t->GetLabelText());
    for (TDBMemo* m : {Form1->DBMaall1, Form1->DBMaall2, Form1->DBMaall3, Form1->DBMemo1, Form1->DBMemo2, Form1->DBMemo3})
        see(m->Name(), m->Text());
    see(QStringLiteral("Edit1"), Form1->Edit1->Text());
    see(QStringLiteral("Label11"), Form1->Label11->Caption());
    for (TDataSet* d : {static_cast<TDataSet*>(Data->ADOaall), static_cast<TDataSet*>(Data->ADOQuery1)})
        see(d->Name(), d->Active() ? QStringLiteral("%1 of %2").arg(d->RecNo()).arg(d->RecordCount()) : QStringLiteral("closed"));
    for (TDBGrid* g : {Form1->DBGrid2, Form1->DBGrid1})
        see(g->Name(), QStringLiteral("top %1").arg(g->TopRecord()));
}

// The child's side: runs the program in `folder` with the layouts found in
// `layouts`, writing what it sees to `fd`. The window, once shown, reports
// what it shows and is closed.
[[noreturn]] void RunProgramAsChild(int fd, const QString& folder, const QString& layouts, bool seeContents) {
    if (const char* limits = getenv(kChildLimits)) {
        unsigned long long bytes = 0, value = 0, steps = 0;
        int busyMs = 0;
        if (std::sscanf(limits, "%llu %llu %llu %d", &bytes, &value, &steps, &busyMs) == 4)
            dbengine::setDefaultLimits({std::size_t(bytes), std::size_t(value), std::uint64_t(steps), busyMs});
    }
    QDir::setCurrent(folder);
    auto* dialogs = new PipeDialogs(fd);
    SetDialogService(dialogs);
    SetRightToLeftLocale(true);
    Application->ExeName();  // brings the application object up, as the program start does
    SetLayoutRoot(layouts);
    auto* watcher = new Watcher(dialogs);
    dialogs->onShow = [watcher](const TMessageBoxRequest& r) {
        if (r.kind != TMessageBoxKind::LastChance) return;
        for (int i = 0; i < Application->ComponentCount(); ++i) watcher->FreeNotification(Application->Components(i));
    };
    QTimer::singleShot(0, [dialogs, seeContents] {
        QStringList shown;
        for (int i = 0; i < Form1->ComponentCount(); ++i)
            if (auto* c = dynamic_cast<TControl*>(Form1->Components(i)); c && c->Showing()) shown << c->Name();
        dialogs->Write(QStringLiteral("WINDOW\t%1\t%2\t%3\t%4")
                           .arg(Form1->Showing() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                                Form1->ActiveControl() ? Form1->ActiveControl()->Name() : QString(),
                                QString::number(Data->ADOaall->Active() ? Data->ADOaall->RecordCount() : -1),
                                PipeDialogs::ModulesNow()));
        dialogs->Write(QStringLiteral("SHOWS\t%1\t%2\t%3")
                           .arg(Form1->DBText1->GetLabelText().size())
                           .arg(Form1->DBMemo2->Text().size())
                           .arg(QString::number(Data->ADOQuery1->Active() ? Data->ADOQuery1->RecordCount() : -1)));
        if (seeContents) WriteFirstContents(dialogs);
        Form1->Close();
    });
    const int code = TirmovanMain();
    dialogs->Write(QStringLiteral("EXIT\t%1").arg(code));
    _exit(code);
}

// What the machine gives the child: a limit of its address space (0: none),
// and a busy machine: the child kept to one processor that `busyLoops`
// processes of endless work share with it.
struct ChildMachine {
    std::size_t addressSpaceBytes = 0;
    int busyLoops = 0;
};

// Keeps the calling process to one processor.
void KeepToProcessor(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The last processor this process may run on.
int LastProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    int last = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) last = c;
    return last;
}

// Runs the program in a child process, a fresh start of this test program
// (a forked copy of this one would inherit the worker threads that earlier
// tests started, without the threads themselves). See RunProgramAsChild.
ChildRun RunProgramInChild(const QString& folder, const QString& layouts,
                           const std::optional<dbengine::Limits>& limits = std::nullopt,
                           bool seeContents = false, const ChildMachine& machine = {}) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    // Everything the child needs is made before the fork: between fork and
    // exec only the exec runs.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildFd) + "=" + std::to_string(fds[1]));
    env.push_back(std::string(kChildFolder) + "=" + folder.toStdString());
    env.push_back(std::string(kChildLayouts) + "=" + layouts.toStdString());
    if (limits)
        env.push_back(std::string(kChildLimits) + "=" + std::to_string(limits->snapshotBytes) + " " +
                      std::to_string(limits->valueBytes) + " " + std::to_string(limits->stallSteps) + " " +
                      std::to_string(limits->busyMilliseconds));
    if (seeContents) env.push_back(std::string(kChildContents) + "=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    const int cpu = LastProcessor();
    std::vector<pid_t> busy;
    for (int i = 0; i < machine.busyLoops; ++i) {
        const pid_t loop = fork();
        if (loop == 0) {
            close(fds[0]);
            close(fds[1]);
            KeepToProcessor(cpu);
            for (volatile unsigned long n = 0;; n = n + 1) {
            }
        }
        if (loop > 0) busy.push_back(loop);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (machine.busyLoops > 0) KeepToProcessor(cpu);
        if (machine.addressSpaceBytes) {
            const rlimit limit{rlim_t(machine.addressSpaceBytes), rlim_t(machine.addressSpaceBytes)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(self, argv, envp.data());
        _exit(127);
    }
    close(fds[1]);
    QByteArray all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) all.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    for (const pid_t loop : busy) {
        kill(loop, SIGKILL);
        waitpid(loop, nullptr, 0);
    }
    ChildRun run;
    run.lines = QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A folder with the program's layouts but those named.
QString LayoutsWithout(const QTemporaryDir& dir, const QStringList& missing) {
    QDirIterator it(QStringLiteral(":/layouts"));
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).baseName();
        if (!missing.contains(name)) QFile::copy(path, dir.filePath(QFileInfo(path).fileName()));
    }
    return dir.path();
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid() && layouts.isValid()); }
    QString Db() const { return folder.filePath(QStringLiteral("Tirmovan.mdb")); }
    QTemporaryDir folder;
    QTemporaryDir layouts;
};
}  // namespace

bool RunProgramChildIfAsked() {
    const char* fd = getenv(kChildFd);
    if (!fd) return false;
    RunProgramAsChild(atoi(fd), QString::fromLocal8Bit(getenv(kChildFolder)),
                      QString::fromLocal8Bit(getenv(kChildLayouts)), getenv(kChildContents) != nullptr);
}

TEST_F(StartupTest, StartsOnTheCollectionShowsTheWindowWithFocusInThePhraseBoxAndEndsWithZero) {
    ExecSql(Db(), kCollection);
    const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {}));
    EXPECT_TRUE(run.Boxes().isEmpty()) << run.lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(run.lines.filter(QStringLiteral("WINDOW")).size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.lines.filter(QStringLiteral("WINDOW"))[0], QStringLiteral("WINDOW\tshown\tEdit1\t6\tForm1,Data,Form3"));
    EXPECT_EQ(run.lines.last(), QStringLiteral("EXIT\t0"));
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(StartupTest, AMissingCollectionGivesThreeBoxesBeforeAnyWindowThenRunsAndEndsWithZero) {
    const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {}));
    const QString message = QStringLiteral("Could not find file '") + QDir(folder.path()).absoluteFilePath(QStringLiteral("Tirmovan.mdb")) + QStringLiteral("'.");
    const QString box = QStringLiteral("BOX\t0\t%1\t%2\thidden\tForm1,Data").arg(Application->Title(), message);
    ASSERT_EQ(run.lines.size(), 6) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.lines[0], box);
    EXPECT_EQ(run.lines[1], box);
    EXPECT_EQ(run.lines[2], box);
    EXPECT_EQ(run.lines[3], QStringLiteral("WINDOW\tshown\tEdit1\t-1\tForm1,Data,Form3"));
    EXPECT_EQ(run.lines[4], QStringLiteral("SHOWS\t0\t0\t-1"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(QFile::exists(Db()));
}

TEST_F(StartupTest, AMissingLayoutEndsInTheLastChanceBoxWithExitCodeOneAndNoWindow) {
    ExecSql(Db(), kCollection);
    const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {QStringLiteral("TFORM1")}));
    ASSERT_EQ(run.Boxes().size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QStringList box = run.Boxes()[0].split(QLatin1Char('\t'));
    EXPECT_EQ(box[1], QString::number(int(TMessageBoxKind::LastChance)));
    EXPECT_EQ(box[2], QStringLiteral("Application Error"));
    const QRegularExpression text(QStringLiteral(
        "^Exception EResNotFound in module main_tests at [0-9A-F]{8}\\.<CRLF>Resource TFORM1 not found\\.<CRLF>$"));
    EXPECT_TRUE(text.match(box[3]).hasMatch()) << box[3].toStdString();
    EXPECT_EQ(box[4], QStringLiteral("hidden"));
    EXPECT_TRUE(run.lines.filter(QStringLiteral("WINDOW")).isEmpty());
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(StartupTest, AFailureBuildingTheReportFormDestroysTheModulesBuiltAndEndsWithOne) {
    ExecSql(Db(), kCollection);
    const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {QStringLiteral("TFORM3")}));
    ASSERT_EQ(run.Boxes().size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(run.Boxes()[0].contains(QStringLiteral("Resource TFORM3 not found.")));
    EXPECT_TRUE(run.Boxes()[0].endsWith(QStringLiteral("\tForm1,Data"))) << "the partly built Form3 is gone";
    EXPECT_TRUE(run.lines.contains(QStringLiteral("DESTROYED\tForm1")));
    EXPECT_TRUE(run.lines.contains(QStringLiteral("DESTROYED\tData")));
    EXPECT_TRUE(run.lines.filter(QStringLiteral("WINDOW")).isEmpty());
    EXPECT_EQ(run.exitCode, 1);
}

// Files made to take the machine: each gives a clear box where it goes past
// a limit, and the window comes up all the same; the program ends normally.
TEST_F(StartupTest, HostileCollectionsGiveClearBoxesAndTheWindowComesUp) {
    const std::string table =
        "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
        "INSERT INTO Table1 VALUES (1,'t1','q1','a1','s1'),(2,'t2','q2','a2','s2');";
    const std::string endless =
        " AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x AS id,'k' AS kholase,"
        "'p' AS porsesh,'a' AS pasokh,'s' AS pavaraghi FROM c;";
    const std::string query1 = "CREATE VIEW Query1 AS SELECT * FROM Table1;";
    // A value of `bytes` bytes of Persian words with no line break.
    const auto longAnswer = [](int bytes) {
        return "UPDATE Table1 SET pasokh = substr(replace(hex(zeroblob(" + std::to_string(bytes / 9 + 1) +
               ")),'00','سلام '),1," + std::to_string(bytes / 2) + ") WHERE id = 1;";
    };
    const QString memory = QStringLiteral("System resource exceeded. The result needs more memory than the 64 MB allowed for it.");
    const QString time = QStringLiteral("Query timeout expired. The statement went on without giving a row far longer "
                                        "than reading the file needs.");
    const QString value = QStringLiteral("System resource exceeded. A value is longer than the 8 MB allowed for one value.");
    struct Case {
        const char* what;
        std::string sql;
        QStringList boxes;      // each "component: message" box, in order
        QString browsingCount;  // ADOaall's count in the window, -1 closed
        QString shows;          // the title line's and the answer box's text lengths, the search count
        // Smaller than the defaults, so that the endless views stop sooner.
        std::optional<dbengine::Limits> limits =
            dbengine::Limits{std::size_t(64) << 20, std::size_t(8) << 20, std::uint64_t(1) << 28};
    };
    const Case cases[] = {
        {"an endless Query1", table + "CREATE VIEW Query1" + endless, {"ADOaall: " + memory}, "-1", "0\t0\t2"},
        {"Table1 an endless view", "CREATE VIEW Table1" + endless + query1,
         {"ADOaall: " + memory, "ADOQuery1: " + memory}, "-1", "0\t0\t-1"},
        {"a Query1 that never ends a row",
         table + "CREATE VIEW Query1 AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c)"
                 " SELECT max(x) AS id, 'k' AS kholase, 'p' AS porsesh, 'a' AS pasokh, 's' AS pavaraghi FROM c;",
         {"ADOaall: " + time}, "-1", "0\t0\t2", std::nullopt},
        {"a title of 900,000,000 bytes",
         table + "CREATE VIEW Query1 AS SELECT id, zeroblob(900000000) AS kholase, porsesh, pasokh, pavaraghi FROM Table1;",
         {"ADOaall: " + value}, "-1", "0\t0\t2"},
        {"a title of 3,000,000 bytes",
         table + "CREATE VIEW Query1 AS SELECT id, zeroblob(3000000) AS kholase, porsesh, pasokh, pavaraghi FROM Table1;",
         {}, "2", QStringLiteral("%1\t2\t2").arg(TField::kDisplayLength)},
        {"an answer of 1 MB in one line", table + query1 + longAnswer(1 << 20), {}, "2",
         QStringLiteral("2\t%1\t2").arg((1 << 20) / 2)},
        {"an answer of 60 MB in one line", table + query1 + longAnswer(60 << 20), {}, "2",
         QStringLiteral("2\t%1\t2").arg((60 << 20) / 2), std::nullopt},
    };
    for (const Case& c : cases) {
        QFile::remove(Db());
        ExecSql(Db(), c.sql);
        const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {}),
                                               c.limits);
        const std::string all = c.what + std::string(":\n") + run.lines.join(QLatin1Char('\n')).toStdString();
        QStringList boxes;
        for (const QString& box : run.Boxes()) boxes << box.split(QLatin1Char('\t')).value(3);
        EXPECT_EQ(boxes, c.boxes) << all;
        const QStringList window = run.lines.filter(QStringLiteral("WINDOW"));
        ASSERT_EQ(window.size(), 1) << all;
        EXPECT_EQ(window[0], QStringLiteral("WINDOW\tshown\tEdit1\t%1\tForm1,Data,Form3").arg(c.browsingCount)) << all;
        EXPECT_EQ(run.lines.filter(QStringLiteral("SHOWS")).value(0), QStringLiteral("SHOWS\t") + c.shows) << all;
        EXPECT_EQ(run.exitCode, 0) << all;
    }
}

// A collection of 100,000 entries (about 470 MB) on a busy machine that gives
// the program a quarter of one processor and 1.5 GB of address space: the
// window comes with every entry and no box, however long the loading takes.
TEST_F(StartupTest, AHundredThousandEntriesOpenOnABusySmallMachineWithNoBox) {
    benchgen::makeCollection(Db(), 100000, 7);
    const auto start = std::chrono::steady_clock::now();
    const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {}), std::nullopt, false,
                                           ChildMachine{std::size_t(1536) << 20, 3});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("seconds", QString::number(seconds, 'f', 1).toStdString());
    std::printf("# 100,000 entries, %.0f MB, on a quarter of a processor with 1.5 GB of address space: %.1f s\n",
                double(QFileInfo(Db()).size()) / 1e6, seconds);
    const std::string all = run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(run.Boxes().isEmpty()) << all;
    EXPECT_EQ(run.lines.filter(QStringLiteral("WINDOW")).value(0),
              QStringLiteral("WINDOW\tshown\tEdit1\t100000\tForm1,Data,Form3")) << all;
    EXPECT_TRUE(run.lines.filter(QStringLiteral("SHOWS")).value(0).endsWith(QStringLiteral("\t100000"))) << all;
    EXPECT_EQ(run.exitCode, 0) << all;
}

// A view that repeats a 20 MB value of the file in 60 columns of one row, on
// a machine that gives the program 1.5 GB of address space: the engine stops
// at its own memory limit with one clear box naming the data set, and the
// window comes up.
TEST_F(StartupTest, ARowOfSixtyLongValuesUnderAnAddressSpaceLimitGivesAClearBox) {
    std::string columns;
    for (int i = 2; i <= 60; ++i) columns += ", pasokh AS c" + std::to_string(i);
    ExecSql(Db(), "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
                  "INSERT INTO Table1 VALUES (1, 't1', 'q1', CAST(randomblob(20000000) AS TEXT), 's1');"
                  "CREATE VIEW Query1 AS SELECT id, kholase, porsesh, pasokh" + columns + ", pavaraghi FROM Table1;");
    const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {}), std::nullopt, false,
                                           ChildMachine{std::size_t(1536) << 20});
    const std::string all = run.lines.join(QLatin1Char('\n')).toStdString();
    QStringList boxes;
    for (const QString& box : run.Boxes()) boxes << box.split(QLatin1Char('\t')).value(3);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("ADOaall: System resource exceeded. There is not enough memory for the "
                                                "statement.")})
        << all;
    // The entry's long values are read when the answer box first needs them:
    // the data set is open with its one entry, and the box stays empty.
    EXPECT_EQ(run.lines.filter(QStringLiteral("WINDOW")).value(0),
              QStringLiteral("WINDOW\tshown\tEdit1\t1\tForm1,Data,Form3")) << all;
    EXPECT_EQ(run.lines.filter(QStringLiteral("SHOWS")).value(0), QStringLiteral("SHOWS\t2\t0\t1")) << all;
    EXPECT_EQ(run.exitCode, 0) << all;
}

// Files that are no database the program reads: the connection and each data
// set say so, as for any file that is no database; the window comes up empty.
TEST_F(StartupTest, AnAceFileAnEmptyFileAndAnAllZeroFileGiveThreeBoxesOfAnUnrecognizedFormat) {
    QByteArray ace(4096 * 4, '\0');
    ace[1] = 1;
    std::memcpy(ace.data() + 4, "Standard ACE DB", 15);
    ace[0x14] = 2;
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"ACE", ace}, {"empty", QByteArray()}, {"all zero", QByteArray(4096 * 4, '\0')}};
    const QString file = QDir(folder.path()).absoluteFilePath(QStringLiteral("Tirmovan.mdb"));
    for (const auto& c : cases) {
        QFile f(Db());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {}));
        const std::string all = c.what + std::string(":\n") + run.lines.join(QLatin1Char('\n')).toStdString();
        QStringList boxes;
        for (const QString& box : run.Boxes()) boxes << box.split(QLatin1Char('\t')).value(3);
        EXPECT_EQ(boxes, QStringList(3, QStringLiteral("Unrecognized database format '%1'.").arg(file))) << all;
        EXPECT_EQ(run.lines.filter(QStringLiteral("WINDOW")).value(0),
                  QStringLiteral("WINDOW\tshown\tEdit1\t-1\tForm1,Data,Form3")) << all;
        EXPECT_EQ(run.exitCode, 0) << all;
    }
}

namespace {
// The engine's own message for what a step of the loading meets, read outside
// the program: the boxes show the database layer's message.
QString EngineMessage(const QString& file, const QString& table = QString()) {
    try {
        auto db = dbengine::Database::open(file);
        if (!table.isEmpty()) db->openTable(table);
    } catch (const dbengine::EngineError& e) {
        return e.message();
    }
    return QString();
}

// Holds an exclusive lock on a collection file, as another program writing it does.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& file) {
        sqlite3_open(file.toUtf8().constData(), &db_);
        locked_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ExclusiveLock() {
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool Locked() const { return locked_; }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// The first entry of kCollection as the boxes and lists show it.
const QString kTitle = QStringLiteral("نماز مسافر");
const QString kQuestion = QStringLiteral("حكم نماز مسافر چيست؟");
const QString kAnswer = QStringLiteral("نماز مسافر شكسته است.");
const QString kSources = QStringLiteral("كتاب اول، ص ۱۲");

// What the window shows first: the browsing view after the creation handler,
// the focus in the phrase box, both lists at their first row.
QStringList FirstContents(bool browsing, bool search, int rows) {
    auto text = [](bool shown, const QString& t) { return shown ? t : QString(); };
    auto at = [](bool open, int n) { return open ? QStringLiteral("1 of %1").arg(n) : QStringLiteral("closed"); };
    return {
        QStringLiteral("SEES\tshown\t"),  // filled in by the test from the collection's run
        QStringLiteral("SEES\tfocus\tEdit1"),
        // The result view's title line and text boxes (hidden under the browsing ones).
        QStringLiteral("SEES\tDBaall\t") + text(search, kTitle),
        QStringLiteral("SEES\tDBText1\t") + text(browsing, kTitle),
        QStringLiteral("SEES\tDBMaall1\t") + text(search, kQuestion),
        QStringLiteral("SEES\tDBMaall2\t") + text(search, kAnswer),
        QStringLiteral("SEES\tDBMaall3\t") + text(search, kSources),
        QStringLiteral("SEES\tDBMemo1\t") + text(browsing, kQuestion),
        QStringLiteral("SEES\tDBMemo2\t") + text(browsing, kAnswer),
        QStringLiteral("SEES\tDBMemo3\t") + text(browsing, kSources),
        QStringLiteral("SEES\tEdit1\t"),
        QStringLiteral("SEES\tLabel11\t"),
        QStringLiteral("SEES\tADOaall\t") + at(browsing, rows),
        QStringLiteral("SEES\tADOQuery1\t") + at(search, rows),
        QStringLiteral("SEES\tDBGrid2\ttop 0"),
        QStringLiteral("SEES\tDBGrid1\ttop 0"),
    };
}
}  // namespace

// What the user sees at start-up, box by box and then the window's first
// contents, for the collection and for the three ways its loading can fail.
TEST_F(StartupTest, TheBoxesTheirOrderAndTheWindowsFirstContentsForEachWayTheLoadingGoes) {
    const QString missing = QDir(folder.path()).absoluteFilePath(QStringLiteral("Tirmovan.mdb"));
    struct Case {
        const char* name;
        std::string schema;  // empty: no file
        bool locked;
        QStringList boxes;   // the messages, in order
        bool browsing, search;
    };
    const std::string noQuery1 = std::string(kCollection).replace(
        std::string(kCollection).find("CREATE VIEW"), std::string(kCollection).find("INSERT") - std::string(kCollection).find("CREATE VIEW"), "");
    Case cases[] = {
        {"collection", kCollection, false, {}, true, true},
        {"missing file", "", false, {}, false, false},
        {"locked file", kCollection, true, {}, false, false},
        {"no Query1", noQuery1, false, {}, false, true},
    };
    QString shownOfTheCollection;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Db());
        if (!c.schema.empty()) ExecSql(Db(), c.schema);
        std::unique_ptr<ExclusiveLock> lock;
        if (c.locked) {
            lock = std::make_unique<ExclusiveLock>(Db());
            ASSERT_TRUE(lock->Locked());
        }
        if (c.schema.empty() || c.locked) {
            c.boxes = QStringList(3, EngineMessage(missing));  // the connection, then each data set connecting again
        } else if (!c.browsing) {
            c.boxes = {EngineMessage(missing, QStringLiteral("Query1"))};
        }
        for (const QString& message : c.boxes) ASSERT_FALSE(message.isEmpty());

        // The locked file's boxes come after the engine's wait for the lock,
        // shortened here so that the three waits do not slow the test.
        std::optional<dbengine::Limits> limits;
        if (c.locked) {
            limits = dbengine::defaultLimits(std::uint64_t(QFileInfo(Db()).size()));
            limits->busyMilliseconds = 200;
        }
        const ChildRun run = RunProgramInChild(folder.path(), LayoutsWithout(layouts, {}), limits, true);
        lock.reset();
        const std::string all = run.lines.join(QLatin1Char('\n')).toStdString();

        QStringList expected;
        for (const QString& message : c.boxes)
            expected << QStringLiteral("BOX\t0\t%1\t%2\thidden\tForm1,Data").arg(Application->Title(), AddFullStop(message));
        expected << QStringLiteral("WINDOW\tshown\tEdit1\t%1\tForm1,Data,Form3").arg(c.browsing ? 6 : -1);
        expected << QStringLiteral("SHOWS\t%1\t%2\t%3")
                        .arg(c.browsing ? kTitle.size() : 0)
                        .arg(c.browsing ? kAnswer.size() : 0)
                        .arg(c.search ? 6 : -1);
        QStringList contents = FirstContents(c.browsing, c.search, 6);
        const QStringList seen = run.lines.filter(QRegularExpression(QStringLiteral("^SEES\tshown\t")));
        ASSERT_EQ(seen.size(), 1) << all;
        if (shownOfTheCollection.isEmpty()) shownOfTheCollection = seen[0];
        contents[0] = shownOfTheCollection;  // the same controls whatever the loading met
        expected << contents << QStringLiteral("EXIT\t0");
        EXPECT_EQ(run.lines, expected) << all;
        EXPECT_EQ(run.exitCode, 0);
    }
    // The browsing view after the creation handler.
    EXPECT_EQ(shownOfTheCollection,
              QStringLiteral("SEES\tshown\tBitBtn1,BitBtn2,DBGrid2,DBMemo1,DBMemo2,DBMemo3,DBText1,Edit1,GroupBox1,Image1,"
                             "Image18,Image3,Image4,Label13,Label8,RadioButton1,RadioButton2"));
}
