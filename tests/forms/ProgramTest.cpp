// The program's run from start to exit code, each in a child process: the
// message loop, its ends, the shutdown order and the last-chance box.
#include "FormsTestSupport.h"

#include "classes/DataModule.h"
#include "forms/StdCtrls.h"

#include <QScreen>

#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {
QString& runLog() {
    static QString log;
    return log;
}
void note(const QString& s) { runLog() += s + QLatin1Char(';'); }

class TOrderForm : public TForm {
    TIRMOVAN_CLASS(TOrderForm)
public:
    explicit TOrderForm(TComponent* owner) : TForm(owner) {
        pub_.Method(QStringLiteral("FormCreate"), TNotifyEvent([](TObject*) { note(QStringLiteral("create")); }));
    }
    ~TOrderForm() override { note(QStringLiteral("destroy ") + Name()); }
    const TPublished* Published() const override { return &pub_; }

private:
    TPublished pub_;
};

class TOrderData : public TDataModule {
    TIRMOVAN_CLASS(TOrderData)
public:
    using TDataModule::TDataModule;
    ~TOrderData() override { note(QStringLiteral("destroy ") + Name()); }
};

class TOrderSecond : public TForm {
    TIRMOVAN_CLASS(TOrderSecond)
public:
    using TForm::TForm;
    ~TOrderSecond() override { note(QStringLiteral("destroy ") + Name()); }
};

class TMissingForm : public TForm {
    TIRMOVAN_CLASS(TMissingForm)
public:
    using TForm::TForm;
};

TOrderForm* Form1 = nullptr;
TOrderData* Data = nullptr;
TOrderSecond* Form3 = nullptr;
TMissingForm* Missing = nullptr;
const void* raisedAt = nullptr;

struct ChildResult {
    int exitCode = -1;
    QString output;
};

// Runs body in a child process; what it writes to `out` comes back with its exit code.
ChildResult RunInChild(const std::function<int(QString& out)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QString out;
        const int rc = body(out);
        const QByteArray bytes = out.toUtf8();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) break;
            done += n;
        }
        close(fds[1]);
        _exit(rc);
    }
    close(fds[1]);
    QByteArray bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) bytes.append(buf, qsizetype(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = QString::fromUtf8(bytes);
    return r;
}

struct LoadInfo {
    quintptr address;
    quintptr base = 0;
};
int findBase(dl_phdr_info* info, size_t, void* data) {
    auto* li = static_cast<LoadInfo*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        const quintptr start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && li->address >= start && li->address < start + ph.p_memsz) {
            li->base = info->dlpi_addr;
            return 1;
        }
    }
    return 0;
}

void initProc() { note(QStringLiteral("init")); }

void normalEntry() {
    AddInitProc(initProc);
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(Data);
    Application->CreateForm(Form3);
    QMetaObject::invokeMethod(qApp, []() {
        note(QStringLiteral("shown=%1").arg(Form1->Visible() && Form1->Handle()->isVisible()));
        note(QStringLiteral("at=%1,%2").arg(Form1->Left()).arg(Form1->Top()));
        note(QStringLiteral("widget at=%1,%2").arg(Form1->Handle()->x()).arg(Form1->Handle()->y()));
        note(QStringLiteral("focus=%1").arg(Form1->ActiveControl() ? Form1->ActiveControl()->Name() : QString()));
        note(QStringLiteral("third hidden=%1").arg(!Form3->Visible()));
        Form1->Close();
        note(QStringLiteral("after close shown=%1").arg(Form1->Handle()->isVisible()));
    }, Qt::QueuedConnection);
    Application->Run();
    note(QStringLiteral("run returned terminated=%1").arg(Application->Terminated()));
}

void failingEntry() {
    Application->CreateForm(Form1);
    Exception e(QStringLiteral("boom"));
    raisedAt = e.ExceptAddr();
    throw e;
}

void missingLayoutEntry() {
    Application->CreateForm(Form1);
    Application->CreateForm(Data);
    Application->CreateForm(Missing);
    note(QStringLiteral("not reached"));
}

void nestedLoopEntry() {
    Application->CreateForm(Form1);
    QMetaObject::invokeMethod(qApp, []() {
        // Terminate while the box is up: the box's loop ends, then Run's.
        QMetaObject::invokeMethod(qApp, []() { Application->Terminate(); }, Qt::QueuedConnection);
        const int answer = MessageDlg(QStringLiteral("still up"), mtInformation, {mbOK}, 0);
        note(QStringLiteral("box answer=%1 terminated=%2").arg(answer).arg(Application->Terminated()));
    }, Qt::QueuedConnection);
    Application->Run();
    note(QStringLiteral("run returned"));
}

void sessionEndEntry() {
    Application->CreateForm(Form1);
    QMetaObject::invokeMethod(qApp, []() { QCoreApplication::quit(); }, Qt::QueuedConnection);
    Application->Run();
    note(QStringLiteral("run returned"));
}
}  // namespace

TEST(Program, NormalRunShowsTheMainFormAndShutsDownLastFirst) {
    const ChildResult r = RunInChild([](QString& out) {
        const int rc = RunProgram(normalEntry);
        out = runLog();
        out += QStringLiteral("screen=%1,%2;").arg(Screen->Width()).arg(Screen->Height());
        return rc;
    });
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QStringList parts = r.output.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The screen size, for the placement: centred, truncated, at least 0.
    const QStringList screen = parts.last().mid(7).split(QLatin1Char(','));
    const int sw = screen[0].toInt(), sh = screen[1].toInt();
    const QString at = QStringLiteral("at=%1,%2").arg(qMax(0, (sw - 300) / 2)).arg(qMax(0, (sh - 200) / 2));
    const QStringList expected = {
        QStringLiteral("init"), QStringLiteral("create"), QStringLiteral("shown=1"), at,
        QStringLiteral("widget ") + at, QStringLiteral("focus=Edit1"), QStringLiteral("third hidden=1"),
        QStringLiteral("after close shown=1"), QStringLiteral("run returned terminated=1"),
        QStringLiteral("destroy OrderSecond"), QStringLiteral("destroy OrderData"), QStringLiteral("destroy OrderForm1")};
    EXPECT_EQ(parts.mid(0, parts.size() - 1), expected) << r.output.toStdString();
}

TEST(Program, AFailureLeavingTheEntryShowsTheLastChanceBox) {
    const ChildResult r = RunInChild([](QString& out) {
        TScriptedDialogs dialogs;
        const int rc = RunProgram(failingEntry);
        LoadInfo li{quintptr(raisedAt)};
        dl_iterate_phdr(findBase, &li);
        out = runLog() + QLatin1Char('\n');
        out += QStringLiteral("%1").arg(qulonglong(li.address - li.base), 8, 16, QLatin1Char('0')).toUpper() +
               QLatin1Char('\n');
        for (const TMessageBoxRequest& q : dialogs.requests)
            out += QStringLiteral("%1|%2|%3|%4|%5|%6\n")
                       .arg(int(q.kind))
                       .arg(q.caption)
                       .arg(int(q.icon))
                       .arg(q.ownedByApplication)
                       .arg(q.buttons.size() == 1 && q.buttons[0] == mbOK)
                       .arg(q.text);
        return rc;
    });
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = r.output.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3) << r.output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("create;destroy OrderForm1;"));
    const QString offset = lines[1];
    // The text holds CR LF, so the request spans the rest.
    const QString request = lines.mid(2).join(QLatin1Char('\n'));
    EXPECT_EQ(request, QStringLiteral("%1|Application Error|%2|0|1|Exception Exception in module forms_tests at %3.\r\nboom.\r\n\n")
                           .arg(int(TMessageBoxKind::LastChance))
                           .arg(int(TMessageBoxIcon::Stop))
                           .arg(offset));
}

TEST(Program, AMissingLayoutEndsTheStartWithExitCodeOne) {
    const ChildResult r = RunInChild([](QString& out) {
        TScriptedDialogs dialogs;
        const int rc = RunProgram(missingLayoutEntry);
        out = runLog() + QLatin1Char('\n');
        for (const TMessageBoxRequest& q : dialogs.requests) out += q.text;
        return rc;
    });
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = r.output.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("create;destroy OrderData;destroy OrderForm1;"));
    const QString text = lines.mid(1).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Exception EResNotFound in module forms_tests at "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(".\r\nResource TMISSINGFORM not found.\r\n"))) << text.toStdString();
}

TEST(Program, TerminateEndsANestedLoopAndThenTheMainLoop) {
    const ChildResult r = RunInChild([](QString& out) {
        const int rc = RunProgram(nestedLoopEntry);
        out = runLog();
        return rc;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QStringLiteral("create;box answer=%1 terminated=1;run returned;destroy OrderForm1;").arg(mrCancel));
}

TEST(Program, TheEndOfTheSessionEndsTheLoop) {
    const ChildResult r = RunInChild([](QString& out) {
        const int rc = RunProgram(sessionEndEntry);
        out = runLog();
        return rc;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QStringLiteral("create;run returned;destroy OrderForm1;"));
}
