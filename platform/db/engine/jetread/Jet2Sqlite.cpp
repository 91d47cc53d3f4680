// tirmovan-jet2sqlite <jet-file> <new-sqlite-file>: writes a new SQLite
// collection from a Jet 3 or Jet 4 file: each table with every column, its
// rows and its primary key, and each saved select query as a view. The Jet
// file is only read; an existing file is never written over.
#include "db/engine/Engine.h"
#include "db/engine/Jet.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "tirmovan-jet2sqlite: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tirmovan-jet2sqlite <jet-file> <new-sqlite-file>\n");
        return 2;
    }
    const QString source = QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath();
    const QString target = QFileInfo(QFile::decodeName(argv[2])).absoluteFilePath();
    if (!QFileInfo(source).isFile())
        return fail(QStringLiteral("Could not find file '%1'.").arg(source));
    if (dbengine::jet::format(source) == dbengine::jet::Format::Other)
        return fail(QStringLiteral("'%1' is not a Jet 3 or Jet 4 database.").arg(source));

    // The new file is made here, and only if nothing is there yet.
    const QByteArray native = QFile::encodeName(target);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return fail(QStringLiteral("'%1' exists already; it is not written over.").arg(target));
        return fail(QStringLiteral("Cannot make '%1': %2.").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);

    sqlite3* db = nullptr;
    int status = 0;
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        status = fail(QString::fromUtf8(sqlite3_errmsg(db)));
    } else {
        // Written in one go: a failure removes the whole file.
        sqlite3_exec(db, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
        try {
            for (const dbengine::jet::Unreadable& u : dbengine::jet::load(source, db))
                std::fprintf(stderr, "tirmovan-jet2sqlite: %s The query '%s' is left out.\n",
                             u.message.toLocal8Bit().constData(), u.name.toLocal8Bit().constData());
        } catch (const dbengine::EngineError& e) {
            status = fail(e.message());
        }
    }
    if (sqlite3_close(db) != SQLITE_OK && status == 0)
        status = fail(QStringLiteral("Cannot finish '%1'.").arg(target));
    if (status != 0)
        ::unlink(native.constData());
    return status;
}
