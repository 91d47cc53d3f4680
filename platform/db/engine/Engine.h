// The SQLite engine under the data sets: connection, static snapshots and the
// optimistic-locking store. Knows nothing of components or data sets.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace dbengine {

// A failure of the engine or of the file. The message is the provider's text
// shown to the user as it stands. A failure of the kind Limit is no fault of
// the engine: a result or a statement reached one of the Limits below.
class EngineError {
public:
    enum class Kind { Provider, Limit };
    explicit EngineError(QString message, Kind kind = Kind::Provider) : message_(std::move(message)), kind_(kind) {}
    const QString& message() const { return message_; }
    Kind kind() const { return kind_; }

private:
    QString message_;
    Kind kind_;
};

// What one file may cost. A file is the user's and may be made to return
// endless rows, to make huge values out of nothing or to multiply the values
// it holds, or to run a statement that never gives a row. A genuine
// collection does none of this, however large it is and however slow the
// machine: its values are in the file, and a statement over it gives its rows
// as it goes through them. So the limits follow from the file's size, not from
// a time; the machine's memory caps them only where the file would allow more
// than the process can hold (see defaultLimits).
struct Limits {
    // The memory one snapshot may hold for its values and cells.
    std::size_t snapshotBytes = 0;
    // The longest value the engine may make or read.
    std::size_t valueBytes = 0;
    // The steps of the engine's program that a statement may take without
    // giving a row (each row given starts the count again).
    std::uint64_t stallSteps = 0;
    // How long a new connection's statements wait for a lock that another
    // program holds; Database::setBusyTimeout changes it for one connection.
    int busyMilliseconds = 3000;
};
// The limits a Database takes when it opens a file (and its write-ahead log)
// of `fileBytes` bytes, unless setDefaultLimits gave others:
//   snapshotBytes  8 times the file, at least 256 MiB, and at most half the
//                  memory the process can have (physical memory, or less
//                  under a resource limit): a snapshot of a genuine file
//                  holds about what the file holds
//   valueBytes     twice the file (text in a UTF-16 file grows by half as
//                  UTF-8) and 16 MiB more, at most snapshotBytes
//   stallSteps     4 steps a byte of the file, at least 2^28 (about a second
//                  of a fast machine's work): a genuine statement reads
//                  through its table in far fewer steps than that
// The engine's own memory (all connections of the process together) is kept
// to 256 MiB more than the largest file opened, at most half the memory the
// process can have, so that one row of values multiplied by a view fails
// cleanly too.
Limits defaultLimits(std::uint64_t fileBytes);
void setDefaultLimits(const Limits& limits);

// A column value as the data sets see it: text, or NULL.
using Value = std::optional<QString>;

class Snapshot;

// One open database file. Opened read-write, never created, shared with other
// processes; a writer that finds the file locked waits a few seconds.
// A Jet file (Jet 3 or Jet 4, see Jet.h) is read whole into memory when it
// opens and never written: changes start on its snapshots as on any file,
// and each store is refused with "Cannot update. Database or object is
// read-only."; readOnly() is true.
class Database {
public:
    // `path` is absolute. Throws EngineError:
    //   "Could not find file '<path>'."           when the file does not exist
    //   "Unrecognized database format '<path>'."  when it is no SQLite or Jet
    //                                             database (for a damaged Jet
    //                                             file followed by the reason)
    static std::unique_ptr<Database> open(const QString& path);
    // The same, choosing the access: ReadOnly opens the file read-only even
    // where it could be written (readOnly() is then true). ReadWrite is what
    // open(path) does: read-write, or read-only when the file or its folder
    // cannot be written.
    enum class Access { ReadWrite, ReadOnly };
    static std::unique_ptr<Database> open(const QString& path, Access access);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const;
    bool readOnly() const;  // the file (or its folder) cannot be written, or is a Jet file

    // Every row and every column of a table or view. Throws EngineError
    // "Cannot find the input table or query '<name>'. Make sure it exists and
    // that its name is spelled correctly." when no table or view has that name,
    // and the reason when it is a saved query of a Jet file that cannot be
    // translated.
    std::unique_ptr<Snapshot> openTable(const QString& name);
    // The result of a statement, passed to the engine unchanged. A statement
    // that reads a whole table ("SELECT * FROM t", or the columns of t by
    // name, nothing more; a view of such a statement counts as its table)
    // takes the rows of another live snapshot of such a read of the same
    // table and columns, read through this Database while the file held what
    // it holds now, instead of reading them again.
    std::unique_ptr<Snapshot> openQuery(const QString& statement);

    sqlite3* handle() const;

    // How long a statement waits for a lock held by another connection before
    // it fails with the engine's "database is locked" (3000 ms at open).
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const;

    // The limits of this file's snapshots and statements (defaultLimits() at open).
    void setLimits(const Limits& limits);
    const Limits& limits() const;

private:
    Database() = default;
    static std::unique_ptr<Database> openJet(const QString& path);
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Snapshot;
};

// A static client-side snapshot of a result: every row is read at open, in
// the order the engine returns them, and addressed by its index, 0-based.
// Where the rows come from one table with its declared primary key in the
// result, the values of the table's long columns stay in the file and are
// read, a row at a time by its key, when first asked for; they are then kept.
// A value so read is the one the file held at open, or, where another program
// has changed the file since, the one it holds now if the row still holds
// every value the snapshot read of it, and NULL if not (the entry was deleted
// or changed). A store compares against what the snapshot holds. Reading such
// a value can fail as any read of the file does (EngineError).
class Snapshot {
public:
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    int columnCount() const;
    const QString& columnName(int column) const;
    int columnIndex(const QString& name) const;  // case-insensitive, -1 if none
    int rowCount() const;

    bool isNull(int row, int column) const;
    QString text(int row, int column) const;  // NULL reads as empty text
    Value value(int row, int column) const;
    // The first `maxChars` characters (UTF-16 units, no pair split) of the
    // value's text, converting no more of it than that: what a one-line
    // control can draw of a value that may be megabytes long.
    QString prefix(int row, int column, int maxChars) const;
    // Whether the value's text (NULL: empty) is `text`, converting nothing.
    bool holds(int row, int column, QStringView text) const;

    // Whether changes can be stored: the rows come from one base table, read
    // once (directly or through a view over it), with its key in the result or
    // without a declared key (its rows are then found by the values read,
    // and stored by their rowid), and the file is writable.
    bool updatable() const;

    // Stores a changed row: only the given columns are written (those whose
    // value differs from the snapshot's; none: nothing is stored), and only
    // while they still hold the values that this snapshot read, compared with
    // the type they were read with (optimistic locking).
    // When no row matches, throws EngineError "Row cannot be located for
    // updating. Some values may have been changed since it was last read."
    // On success the snapshot holds the new values. On any failure the
    // snapshot is unchanged.
    void updateRow(int row, const std::vector<std::pair<int, Value>>& changes);
    // Adds a new row with the given column values (the others take their
    // defaults) and places it at `position` in the snapshot (0..rowCount());
    // its key and defaults are read back. On failure nothing changes.
    void insertRow(int position, const std::vector<std::pair<int, Value>>& values);
    // Deletes the row from the file and from the snapshot.
    void deleteRow(int row);

    // The bytes the snapshot holds for its values (its own UTF-8 arena, its
    // cells and its key index); bytes it shares are not counted.
    std::size_t memoryBytes() const;
    // Of its rows' value bytes, those it shares with other snapshots of the
    // same Database: a value equal (type and bytes) to what another live
    // snapshot read for the same row of the same base table and the same
    // column is not stored twice.
    std::size_t sharedBytes() const;

private:
    Snapshot() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Database;
};

}  // namespace dbengine
