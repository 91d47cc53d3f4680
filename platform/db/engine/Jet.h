// Jet database files (Jet 3 and Jet 4), read through a reader process of
// their own into an SQLite database, where the engine's statements run as on
// any SQLite file. The reader (tirmovan-jetread, linked with libmdb) runs as
// a child of this process: whatever a damaged or hostile file makes it do,
// it is ended, and its output is parsed with limits, as outside input.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

struct sqlite3;

namespace dbengine::jet {

// What a file's first bytes say it is: "Standard Jet DB" at offset 4 with
// the version at 0x14 (0 Jet 3, 1 Jet 4); anything else is Other (an Access
// 2007 file says "Standard ACE DB" and is Other too).
enum class Format { Other, Jet3, Jet4 };
Format format(const QString& path);
Format format(const char* head, std::size_t size);

// What the reader may cost before it is ended. None of these binds a genuine
// file, however large, on however slow a machine: each is what only a
// damaged or hostile file does.
struct Budget {
    // It sends nothing for this long: it hangs.
    int quietMilliseconds = 20000;
    // It sends more than this many bytes for each byte of the file (plus a
    // margin): the text of a file takes at most about twice its bytes.
    std::uint64_t bytesPerFileByte = 16;
    std::uint64_t marginBytes = std::uint64_t(64) << 20;
    // Its address space: this much, plus this many bytes for each byte of
    // the file (a long value is assembled whole and converted).
    std::uint64_t memoryBytes = std::uint64_t(512) << 20;
    std::uint64_t memoryPerFileByte = 6;
};

// An object of the file that could not be had: a saved query that cannot be
// translated, with the reason.
struct Unreadable {
    QString name;
    QString message;
};

// Reads the Jet file at `path` into `db`, which is empty: each user table of
// the file as a table with every row and its primary key (or, without one,
// its autonumber column as the key), and each saved select query as a view.
// Throws EngineError with the reason when the file cannot be read whole;
// returns the saved queries that could not be translated.
std::vector<Unreadable> load(const QString& path, sqlite3* db);

// Where the reader program is: under ../libexec/tirmovan beside the running
// program when it is installed, or where the build put it; empty when it
// cannot be found. Never looked for in PATH or the current folder.
QString readerProgram();

// The budget that load() gives each reader, and a way to change it (tests).
Budget budget();
void setBudget(const Budget& budget);

}  // namespace dbengine::jet
