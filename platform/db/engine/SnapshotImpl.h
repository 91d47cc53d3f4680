// A snapshot's rows, as the snapshot holds them and as other snapshots of the
// same Database see them when they look for bytes to share.
#pragma once

#include "db/engine/Connection.h"
#include "db/engine/ValueArena.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace dbengine {

struct Stored {
    int columns = 0;
    std::vector<Cell> cells;            // physical rows, `columns` cells each
    std::vector<std::uint32_t> order;   // row index -> physical row
    // The arenas the cells point into: [0] the snapshot's own, then those of
    // other snapshots whose bytes it shares. Owning them keeps shared bytes
    // alive whatever order the snapshots go in.
    std::vector<std::shared_ptr<Arena>> arenas{std::make_shared<Arena>()};

    // Whether the rows come from one base table with a key in the result:
    // the base table, the origin column of every result column, and the
    // result columns holding the key.
    bool keyed = false;
    QByteArray schema, table;
    std::vector<QByteArray> origins;
    std::vector<QByteArray> keyNames;
    std::vector<int> keyColumns;
    // The key is the table's declared primary key (not a rowid, which a
    // vacuum may give to another row).
    bool declaredKey = false;

    // Long values left in the file at open (cells of unreadType), read a row
    // at a time when first needed, by the declared key (LongValues.cpp); and
    // the file's count of changes made by other programs (PRAGMA
    // data_version) when the rows were read.
    bool hasUnread = false;
    sqlite3_int64 othersVersion = 0;

    Arena& arena() { return *arenas[0]; }
    const Cell* physicalCells(std::uint32_t physical) const { return &cells[std::size_t(physical) * columns]; }

    // Rows that others may share: those of a table keyed by one column.
    bool shareable() const { return keyed && keyColumns.size() == 1; }

    // Every row of the base table (a whole select), read at this data
    // version of the file; the columns come from it alone (origins).
    bool fromOneTable = false;
    bool whole = false;
    unsigned version = 0;

    // The physical row whose key is the integer `key`, or null. The index is
    // built on first use and dropped when the rows change.
    const Cell* rowByKey(sqlite3_int64 key)
    {
        if (!indexed) {
            byKey.clear();
            const int k = keyColumns[0];
            for (const std::uint32_t physical : order) {
                const Cell& cell = physicalCells(physical)[k];
                if (cell.type == SQLITE_INTEGER)
                    byKey.emplace_back(cell.num.i, physical);
            }
            std::sort(byKey.begin(), byKey.end());
            indexed = true;
        }
        const auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(key, std::uint32_t(0)));
        return it != byKey.end() && it->first == key ? physicalCells(it->second) : nullptr;
    }
    void dropIndex()
    {
        indexed = false;
        byKey = {};
    }
    std::size_t indexBytes() const { return byKey.capacity() * sizeof(byKey[0]); }

private:
    std::vector<std::pair<sqlite3_int64, std::uint32_t>> byKey;  // sorted by key
    bool indexed = false;
};

// Another live snapshot of the same rows, as the one being read looks at it.
struct Source {
    Stored* from;
    std::vector<int> columns;  // result column -> its column of the same origin, or -1
    std::vector<int> arenas;   // its arena index -> the reader's, or -1 until first used
    const Cell* row = nullptr; // its row with the current row's key
};

struct Snapshot::Impl : Stored {
    std::shared_ptr<Connection> conn;
    QStringList names;
    // Where changes go: the base table with its key (Stored), in a file that
    // can be written.
    bool updatable = false;
    // A table without a declared key: its rows are found by their values as
    // read, then stored by this name of their rowid. `wholeRow`: the result
    // holds every column, so rows alike in every value are alike for the
    // user and any of them will do; otherwise such rows cannot be told apart.
    QByteArray rowidName;
    bool wholeRow = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        sqlite3_finalize(fetching);
        if (conn) {
            conn->keyedReads.erase(
                std::remove(conn->keyedReads.begin(), conn->keyedReads.end(), static_cast<Stored*>(this)),
                conn->keyedReads.end());
            conn->live.erase(std::remove(conn->live.begin(), conn->live.end(), static_cast<Stored*>(this)),
                             conn->live.end());
            conn->wholeReads.erase(
                std::remove(conn->wholeReads.begin(), conn->wholeReads.end(), static_cast<Stored*>(this)),
                conn->wholeReads.end());
            if (cells.capacity() > conn->spareCells.capacity()) {
                cells.clear();
                conn->spareCells.swap(cells);
            }
        }
    }

    // The cell, its row's long values read first when it was left in the file.
    const Cell& cell(int row, int column) const
    {
        const std::uint32_t physical = order[std::size_t(row)];
        const Cell& c = cells[std::size_t(physical) * columns + column];
        if (c.type == unreadType)
            const_cast<Impl*>(this)->fetch(physical);
        return c;
    }
    Cell* physicalRow(std::uint32_t physical) { return &cells[std::size_t(physical) * columns]; }

    void read(Statement& st);
    // The columns to leave in the file (`unread`) and the statement that
    // reads the others in the same order, left empty where there is none
    // (LongValues.cpp).
    std::vector<bool> unread;
    void narrow(sqlite3_stmt* original, std::optional<Statement>& narrowed);
    // Reads the long values of a physical row left in the file.
    sqlite3_stmt* fetching = nullptr;
    void fetch(std::uint32_t physical);
    // Before a store changes or deletes the row: the other snapshots of the
    // same Database read the row's long values that they left in the file,
    // so that they keep what the file held when they were read.
    void keepOthers(int row);
    bool fetchable() const { return keyed && declaredKey && !keyColumns.empty(); }
    bool takeWholeRead();
    std::vector<Source> sources();
    bool share(Cell& cell, const void* data, int column, std::vector<Source>& from);
    void analyse(sqlite3_stmt* s, const Reads& reads);
    bool readsTheTableOnce(const Reads& reads) const;
    QByteArray target() const { return quoted(schema) + '.' + quoted(table); }
    QByteArray selectList() const;
    bool readBack(const ValueRow& returned, std::vector<Cell>& out);
    void checkRow(int row) const;
    bool locating() const { return !rowidName.isEmpty(); }
    // The stored row's rowid, found by the values this snapshot read.
    sqlite3_int64 locate(int row, EngineError (*conflict)());
    // Where the returned row of a store holds the k-th key value.
    std::size_t returnedKey(std::size_t k) const { return locating() ? std::size_t(columns) : std::size_t(keyColumns[k]); }
    QByteArray returningList() const { return selectList() + (locating() ? ", " + rowidName : QByteArray()); }
    void checkColumn(int column) const;
};

}  // namespace dbengine
