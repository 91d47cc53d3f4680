#include "db/engine/Jet.h"

#include "db/engine/Engine.h"
#include "db/engine/JetProtocol.h"
#include "db/engine/JetQuery.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#ifndef TIRMOVAN_JETREAD_BUILD
#define TIRMOVAN_JETREAD_BUILD ""
#endif

namespace dbengine::jet {

namespace wire = jetwire;

namespace {

std::mutex budgetMutex;
Budget budgetSet;

// ---- The reader process ---------------------------------------------------------

// A running reader: its output pipe and its process id. Ending it kills the
// process if it still runs, and always reaps it.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }

    // Starts `program file` with its output on a pipe, no input, its errors
    // thrown away, limited to `memory` bytes of address space, and killed
    // when this process ends. False when it cannot be started.
    bool start(const QByteArray& program, const QByteArray& file, std::uint64_t memory)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        const pid_t parent = ::getpid();
        char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(file.constData()), nullptr};
        char* const envp[] = {const_cast<char*>("LC_ALL=C"), nullptr};
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (pid == 0) {
            // Only calls that are safe between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            if (::dup2(fds[1], 1) < 0)
                ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, 2);
            ::close(0);
            ::syscall(SYS_close_range, 3u, ~0u, 0u);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);   // no core file left behind
            ::setrlimit(RLIMIT_FSIZE, &none);  // it writes no file
            const rlimit as{rlim_t(memory), rlim_t(memory)};
            ::setrlimit(RLIMIT_AS, &as);
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::close(fds[1]);
        pid_ = pid;
        fd_ = fds[0];
        return true;
    }

    int fd() const { return fd_; }

    // Waits for the process to end after its output has ended: its exit
    // status, or -signal.
    int wait()
    {
        ::close(fd_);
        fd_ = -1;
        const int status = reap();
        pid_ = -1;
        return status;
    }

private:
    int reap()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    }

    pid_t pid_ = -1;
    int fd_ = -1;
};

// ---- Reading the stream ----------------------------------------------------------

class Failure {
public:
    explicit Failure(QString reason) : reason(std::move(reason)) {}
    QString reason;
};

// A record's payload, read with bounds: any read past its end is a broken
// stream.
class Payload {
public:
    Payload(const char* p, std::size_t n) : p_(p), end_(p + n) {}
    bool atEnd() const { return p_ == end_; }
    template <class T>
    T number()
    {
        T v;
        need(sizeof v);
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    std::uint8_t u8() { return number<std::uint8_t>(); }
    std::pair<const char*, std::size_t> bytes()
    {
        const std::uint32_t n = number<std::uint32_t>();
        need(n);
        const char* p = p_;
        p_ += n;
        return {p, n};
    }
    QByteArray name()
    {
        const auto [p, n] = bytes();
        if (n == 0 || n > 1024 || std::memchr(p, 0, n))
            throw Failure(QStringLiteral("Its reader sent a name that no table or column can have."));
        return QByteArray(p, qsizetype(n));
    }
    QString text()
    {
        const auto [p, n] = bytes();
        return QString::fromUtf8(p, qsizetype(n));
    }
    std::optional<QString> optionalText()
    {
        if (!u8())
            return std::nullopt;
        return text();
    }

private:
    void need(std::size_t n) const
    {
        if (std::size_t(end_ - p_) < n)
            throw Failure(QStringLiteral("Its reader's output is broken."));
    }
    const char* p_;
    const char* end_;
};

QByteArray quoted(const QByteArray& name)
{
    QByteArray q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

void exec(sqlite3* db, const QByteArray& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw Failure(message + QLatin1Char('.'));
    }
}

const char* declared(wire::Type type)
{
    switch (type) {
    case wire::Type::Integer: return "INTEGER";
    case wire::Type::Real: return "REAL";
    case wire::Type::Blob: return "BLOB";
    case wire::Type::DateTime: return "DATETIME";
    case wire::Type::Boolean: return "BOOLEAN";
    case wire::Type::Currency: return "CURRENCY";
    case wire::Type::Text: return "TEXT";
    }
    return "TEXT";
}

// The tables, rows and queries of one stream, put into the database as they
// come.
class Loader {
public:
    explicit Loader(sqlite3* db) : db_(db) {}
    ~Loader() { sqlite3_finalize(insert_); }

    // Takes one whole record; true once the stream is done.
    bool take(wire::Record kind, const char* p, std::size_t n)
    {
        Payload in(p, n);
        switch (kind) {
        case wire::Record::File:
            if (sawFile_)
                broken();
            sawFile_ = true;
            in.u8();
            in.number<std::uint16_t>();
            break;
        case wire::Record::Table: table(in); break;
        case wire::Record::Rows: rows(in); break;
        case wire::Record::TableEnd: {
            const std::uint32_t sent = in.number<std::uint32_t>();
            if (!insert_ || sent != rowsRead_ || sent != rowsDeclared_)
                broken();
            sqlite3_finalize(insert_);
            insert_ = nullptr;
            break;
        }
        case wire::Record::Query: query(in); break;
        case wire::Record::Failure: throw Failure(in.text());
        case wire::Record::Done:
            if (insert_ || !sawFile_)
                broken();
            return true;
        default: broken();
        }
        if (!in.atEnd())
            broken();
        return false;
    }

    // Makes the views of the saved queries, each after those it reads.
    std::vector<Unreadable> views()
    {
        std::vector<Unreadable> unreadable;
        std::vector<std::pair<QByteArray, QString>> pending;  // name, statement
        for (auto& [name, rows] : queries_) {
            const QueryResult result = rebuildQuery(rows);
            if (result.ok())
                pending.emplace_back(name, *result.statement);
            else
                unreadable.push_back({QString::fromUtf8(name), result.error});
        }
        // A view that reads another is made once that one is there.
        QString lastError;
        for (bool progress = true; progress && !pending.empty();) {
            progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                const QByteArray sql = "CREATE VIEW " + quoted(it->first) + " AS " + it->second.toUtf8();
                sqlite3_stmt* st = nullptr;
                const char* tail = nullptr;
                int rc = sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &st, &tail);
                if (rc == SQLITE_OK && tail && std::strspn(tail, " \t\r\n;") != std::strlen(tail))
                    rc = SQLITE_ERROR;  // one statement only
                if (rc == SQLITE_OK)
                    rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
                if (rc != SQLITE_OK)
                    lastError = QString::fromUtf8(sqlite3_errmsg(db_));
                sqlite3_finalize(st);
                if (rc == SQLITE_OK) {
                    it = pending.erase(it);
                    progress = true;
                } else {
                    ++it;
                }
            }
        }
        for (const auto& [name, statement] : pending)
            unreadable.push_back({QString::fromUtf8(name),
                                  QStringLiteral("The query '%1' cannot be opened: %2.")
                                      .arg(QString::fromUtf8(name), lastError)});
        return unreadable;
    }

private:
    [[noreturn]] static void broken() { throw Failure(QStringLiteral("Its reader's output is broken.")); }

    void table(Payload& in)
    {
        if (insert_ || ++tables_ > 4096)
            broken();
        const QByteArray name = in.name();
        rowsDeclared_ = in.number<std::uint32_t>();
        rowsRead_ = 0;
        columns_ = in.number<std::uint16_t>();
        if (columns_ == 0 || columns_ > 1024)
            broken();
        QByteArray sql = "CREATE TABLE " + quoted(name) + " (";
        std::vector<std::pair<int, QByteArray>> key;
        for (int c = 0; c < columns_; ++c) {
            const QByteArray column = in.name();
            const auto type = static_cast<wire::Type>(in.u8());
            if (type < wire::Type::Integer || type > wire::Type::Currency)
                broken();
            const std::uint8_t place = in.u8();
            sql += (c ? ", " : "") + quoted(column) + ' ' + declared(type);
            if (place)
                key.emplace_back(place, column);
        }
        if (!key.empty()) {
            std::sort(key.begin(), key.end());
            sql += ", PRIMARY KEY (";
            for (std::size_t k = 0; k < key.size(); ++k)
                sql += (k ? ", " : "") + quoted(key[k].second);
            sql += ')';
        }
        sql += ')';
        exec(db_, sql);
        QByteArray marks = "?";
        for (int c = 1; c < columns_; ++c)
            marks += ", ?";
        const QByteArray insert = "INSERT INTO " + quoted(name) + " VALUES (" + marks + ")";
        if (sqlite3_prepare_v2(db_, insert.constData(), int(insert.size()), &insert_, nullptr) != SQLITE_OK)
            throw Failure(QString::fromUtf8(sqlite3_errmsg(db_)) + QLatin1Char('.'));
    }

    void rows(Payload& in)
    {
        if (!insert_)
            broken();
        while (!in.atEnd()) {
            if (++rowsRead_ > rowsDeclared_)
                broken();
            for (int c = 1; c <= columns_; ++c) {
                int rc = SQLITE_OK;
                switch (static_cast<wire::Cell>(in.u8())) {
                case wire::Cell::Null: rc = sqlite3_bind_null(insert_, c); break;
                case wire::Cell::Integer: rc = sqlite3_bind_int64(insert_, c, in.number<std::int64_t>()); break;
                case wire::Cell::Real: rc = sqlite3_bind_double(insert_, c, in.number<double>()); break;
                case wire::Cell::Text: {
                    const auto [p, n] = in.bytes();
                    rc = sqlite3_bind_text(insert_, c, p, int(n), SQLITE_STATIC);
                    break;
                }
                case wire::Cell::Blob: {
                    const auto [p, n] = in.bytes();
                    rc = sqlite3_bind_blob(insert_, c, p, int(n), SQLITE_STATIC);
                    break;
                }
                default: broken();
                }
                if (rc != SQLITE_OK)
                    throw Failure(QString::fromUtf8(sqlite3_errstr(rc)) + QLatin1Char('.'));
            }
            const int rc = sqlite3_step(insert_);
            sqlite3_reset(insert_);
            if (rc != SQLITE_DONE)
                throw Failure(QString::fromUtf8(sqlite3_errmsg(db_)) + QLatin1Char('.'));
        }
    }

    void query(Payload& in)
    {
        if (insert_ || queries_.size() >= 4096)
            broken();
        const QByteArray name = in.name();
        const std::uint32_t count = in.number<std::uint32_t>();
        if (count > 100000)
            broken();
        std::vector<QueryRow> rows;
        for (std::uint32_t i = 0; i < count; ++i) {
            QueryRow row;
            row.attribute = in.number<std::int32_t>();
            row.flag = in.number<std::int32_t>();
            row.expression = in.optionalText();
            row.name1 = in.optionalText();
            row.name2 = in.optionalText();
            const auto [p, n] = in.bytes();
            row.order = QByteArray(p, qsizetype(n));
            rows.push_back(std::move(row));
        }
        queries_.emplace_back(name, std::move(rows));
    }

    sqlite3* db_;
    bool sawFile_ = false;
    int tables_ = 0;
    int columns_ = 0;
    std::uint32_t rowsDeclared_ = 0;
    std::uint32_t rowsRead_ = 0;
    sqlite3_stmt* insert_ = nullptr;
    std::vector<std::pair<QByteArray, std::vector<QueryRow>>> queries_;
};

// Reads the reader's whole output into the database, record by record as it
// comes; throws Failure.
void read(Process& child, Loader& loader, const Budget& budget, std::uint64_t fileBytes)
{
    const std::uint64_t cap = fileBytes * budget.bytesPerFileByte + budget.marginBytes;
    std::vector<char> buf(std::size_t(4) << 20);
    std::size_t have = 0, used = 0;  // bytes in buf; bytes of it taken
    std::uint64_t total = 0;
    bool magic = false, done = false;
    for (;;) {
        // Take every whole record in the buffer.
        for (;;) {
            if (!magic) {
                if (have - used < 4)
                    break;
                if (std::memcmp(buf.data() + used, wire::kMagic, 4) != 0)
                    throw Failure(QStringLiteral("Its reader's output is broken."));
                used += 4;
                magic = true;
                continue;
            }
            if (have - used < 5)
                break;
            std::uint32_t n;
            std::memcpy(&n, buf.data() + used + 1, 4);
            if (n > cap)
                throw Failure(QStringLiteral("Its reader sent more than the file can hold."));
            if (have - used < 5 + std::size_t(n)) {
                if (buf.size() < 5 + std::size_t(n)) {
                    // A record larger than the buffer: room for it whole.
                    std::memmove(buf.data(), buf.data() + used, have - used);
                    have -= used;
                    used = 0;
                    buf.resize(5 + std::size_t(n));
                }
                break;
            }
            if (done)
                throw Failure(QStringLiteral("Its reader's output is broken."));
            done = loader.take(static_cast<wire::Record>(buf[used]), buf.data() + used + 5, n);
            used += 5 + std::size_t(n);
        }
        if (used == have) {
            used = have = 0;
        } else if (used > buf.size() / 2) {
            std::memmove(buf.data(), buf.data() + used, have - used);
            have -= used;
            used = 0;
        }
        if (have == buf.size())
            buf.resize(buf.size() * 2);

        pollfd pfd{child.fd(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, budget.quietMilliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            throw Failure(QStringLiteral("Its reader sent nothing for %1 seconds and was stopped.")
                              .arg(budget.quietMilliseconds / 1000.0));
        const ssize_t got = ::read(child.fd(), buf.data() + have, buf.size() - have);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        have += std::size_t(got);
        total += std::uint64_t(got);
        if (total > cap)
            throw Failure(QStringLiteral("Its reader sent more than the file can hold and was stopped."));
    }
    const int status = child.wait();
    if (status < 0)
        throw Failure(QStringLiteral("Its reader failed (signal %1).").arg(-status));
    if (!done || have != used)
        throw Failure(status == 127 ? QStringLiteral("Its reader cannot be started.")
                                    : QStringLiteral("Its reader's output ended too soon."));
}

}  // namespace

Format format(const char* head, std::size_t size)
{
    if (size < 0x15 || std::memcmp(head + 4, "Standard Jet DB", 16) != 0)
        return Format::Other;
    switch (static_cast<unsigned char>(head[0x14])) {
    case 0: return Format::Jet3;
    case 1: return Format::Jet4;
    default: return Format::Other;
    }
}

Format format(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Format::Other;
    char head[0x15];
    const qint64 n = file.read(head, sizeof head);
    return n < 0 ? Format::Other : format(head, std::size_t(n));
}

QString readerProgram()
{
    const char* const name = "tirmovan-jetread";
    QStringList candidates;
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString dir = QFileInfo(self.symLinkTarget()).absolutePath();
    if (!self.symLinkTarget().isEmpty()) {
        candidates << dir + QStringLiteral("/../libexec/tirmovan/") + QLatin1String(name)
                   << dir + QLatin1Char('/') + QLatin1String(name);
    }
    if (*TIRMOVAN_JETREAD_BUILD)
        candidates << QString::fromUtf8(TIRMOVAN_JETREAD_BUILD);
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return QString();
}

Budget budget()
{
    std::lock_guard<std::mutex> lock(budgetMutex);
    return budgetSet;
}

void setBudget(const Budget& b)
{
    std::lock_guard<std::mutex> lock(budgetMutex);
    budgetSet = b;
}

std::vector<Unreadable> load(const QString& path, sqlite3* db)
{
    const QString program = readerProgram();
    if (program.isEmpty())
        throw EngineError(QStringLiteral("Provider cannot be found. It may not be properly installed."));
    const Budget b = budget();
    const std::uint64_t fileBytes = std::uint64_t(std::max<qint64>(QFileInfo(path).size(), 0));
    Process child;
    if (!child.start(QFile::encodeName(program), QFile::encodeName(path),
                     b.memoryBytes + fileBytes * b.memoryPerFileByte))
        throw EngineError(QStringLiteral("System resource exceeded."));
    Loader loader(db);
    try {
        exec(db, "BEGIN");
        read(child, loader, b, fileBytes);
        std::vector<Unreadable> unreadable = loader.views();
        exec(db, "COMMIT");
        return unreadable;
    } catch (const Failure& f) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw EngineError(QStringLiteral("Unrecognized database format '%1'. %2").arg(path, f.reason));
    }
}

}  // namespace dbengine::jet
