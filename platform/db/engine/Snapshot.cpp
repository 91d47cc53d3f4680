#include "db/engine/SnapshotImpl.h"

#include "db/engine/Errors.h"
#include "db/engine/Limits.h"
#include "db/engine/TableRead.h"

#include <QAnyStringView>

#include <algorithm>
#include <cstring>
#include <optional>

namespace dbengine {

namespace {

// The first `maxChars` UTF-16 units of the text, without half a pair.
QString truncated(QString text, int maxChars)
{
    if (text.size() > maxChars) {
        text.truncate(maxChars);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

bool isRowidName(const QByteArray& name)
{
    return sameName(name, "rowid") || sameName(name, "oid") || sameName(name, "_rowid_");
}

}  // namespace

void Snapshot::Impl::read(Statement& st)
{
    // A cell equal to what another live snapshot of the same Database read
    // for the same row and column points at that snapshot's bytes instead of
    // a copy: the view and the table read at start-up, and every search
    // after, hold the same rows.
    std::vector<Source> from = sources();
    const int key = from.empty() ? -1 : keyColumns[0];
    sqlite3_stmt* s = st.get();
    // What the snapshot may hold: its own bytes and its cells. The cells grow
    // by doubling, checked before each growth, so the limit holds at every
    // allocation.
    const std::size_t limit = conn->limits.snapshotBytes;
    const auto cellBytes = [](std::size_t n) { return n * sizeof(Cell); };
    // The cells of the snapshot before, when they take a small part of the limit.
    if (cellBytes(conn->spareCells.capacity()) <= limit / 8) {
        cells.swap(conn->spareCells);
        cells.clear();
    }
    bool first = true;
    while (st.step() == SQLITE_ROW) {
        if (first && whole) {
            // Inside the statement's read transaction: the version of what it reads.
            whole = sqlite3_file_control(conn->db, schema.constData(), SQLITE_FCNTL_DATA_VERSION, &version) == SQLITE_OK;
        }
        if (first && fetchable())
            othersVersion = conn->othersVersion();
        first = false;
        if (cells.capacity() - cells.size() < std::size_t(columns)) {
            const std::size_t grown = std::max(cells.capacity() * 2, std::size_t(columns));
            if (cellBytes(grown) + arena().used() > limit)
                throw errors::tooLarge(conn->limits);
            cells.reserve(grown);
        }
        bool lookup = false;
        if (key >= 0 && sqlite3_column_type(s, key) == SQLITE_INTEGER) {
            const sqlite3_int64 k = sqlite3_column_int64(s, key);
            for (Source& source : from)
                lookup |= (source.row = source.from->rowByKey(k)) != nullptr;
        }
        for (int c = 0; c < columns; ++c) {
            if (!unread.empty() && unread[std::size_t(c)]) {
                Cell cell;
                cell.type = unreadType;
                cells.push_back(cell);
                continue;
            }
            const void* data = nullptr;
            Cell cell = readColumn(s, c, data);
            if (cell.type != SQLITE_NULL && !(lookup && cell.n > 0 && share(cell, data, c, from))) {
                if (cell.n + arena().used() + cellBytes(cells.capacity()) > limit)
                    throw errors::tooLarge(conn->limits);
                cell.p = arena().add(data, cell.n);
            }
            cells.push_back(cell);
        }
    }
    const std::size_t rows = columns ? cells.size() / columns : 0;
    hasUnread = rows > 0 && !unread.empty();
    order.resize(rows);
    for (std::size_t r = 0; r < rows; ++r)
        order[r] = static_cast<std::uint32_t>(r);
    whole = whole && !first;  // an empty result has no version to hold
}

// A whole read of a table whose rows another live whole read of the same
// table and the same columns holds, while the file is as that one read it:
// takes its rows (their cells, sharing the bytes) instead of reading them.
bool Snapshot::Impl::takeWholeRead()
{
    if (!whole)
        return false;
    auto sameColumns = [this](const Stored& other) {
        auto within = [](const std::vector<QByteArray>& a, const std::vector<QByteArray>& b) {
            return std::all_of(a.begin(), a.end(), [&](const QByteArray& x) {
                return std::any_of(b.begin(), b.end(), [&](const QByteArray& y) { return sameName(x, y); });
            });
        };
        return within(origins, other.origins) && within(other.origins, origins);
    };
    std::optional<unsigned> now;
    for (Stored* other : conn->wholeReads) {
        if (!sameName(other->schema, schema) || !sameName(other->table, table) || !sameColumns(*other))
            continue;
        if (!now)
            now = dataVersion(conn->db, schema);
        if (!now || *now != other->version)
            continue;
        if (other->arenas.size() >= UINT16_MAX)
            continue;
        // Values the other left in the file are read by the key.
        if (other->hasUnread && !fetchable())
            continue;
        hasUnread = other->hasUnread;
        othersVersion = other->othersVersion;
        std::vector<int> from(std::size_t(columns), -1);
        for (int c = 0; c < columns; ++c)
            for (int o = 0; o < other->columns && from[std::size_t(c)] < 0; ++o)
                if (sameName(other->origins[std::size_t(o)], origins[std::size_t(c)]))
                    from[std::size_t(c)] = o;
        // The other's arenas follow this one's own.
        arenas.insert(arenas.end(), other->arenas.begin(), other->arenas.end());
        // Room for as many rows as the other has.
        cells.reserve(other->cells.capacity() / std::size_t(other->columns) * std::size_t(columns));
        for (const std::uint32_t physical : other->order) {
            const Cell* row = other->physicalCells(physical);
            for (int c = 0; c < columns; ++c) {
                Cell cell = row[from[std::size_t(c)]];
                cell.arena = static_cast<std::uint16_t>(cell.arena + 1);
                cells.push_back(cell);
            }
        }
        order.resize(other->order.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            order[r] = static_cast<std::uint32_t>(r);
        version = *now;
        return true;
    }
    return false;
}

// The live snapshots of the same Database over the same base table, with
// the columns they hold of this one's origins.
std::vector<Source> Snapshot::Impl::sources()
{
    std::vector<Source> from;
    if (!shareable())
        return from;
    for (Stored* other : conn->live) {
        if (!sameName(other->schema, schema) || !sameName(other->table, table)
            || !sameName(other->origins[std::size_t(other->keyColumns[0])], origins[std::size_t(keyColumns[0])]))
            continue;
        Source source{other, std::vector<int>(std::size_t(columns), -1),
                      std::vector<int>(other->arenas.size(), -1)};
        bool any = false;
        for (int c = 0; c < columns; ++c)
            for (int o = 0; o < other->columns && source.columns[std::size_t(c)] < 0; ++o)
                if (sameName(other->origins[std::size_t(o)], origins[std::size_t(c)])) {
                    source.columns[std::size_t(c)] = o;
                    any = true;
                }
        if (any)
            from.push_back(std::move(source));
    }
    return from;
}

// Points the cell at the bytes of the first source whose row with the same
// key holds the same type and bytes in the column of the same origin, and
// takes a share of the arena holding them. False when none does.
bool Snapshot::Impl::share(Cell& cell, const void* data, int column, std::vector<Source>& from)
{
    for (Source& source : from) {
        const int theirs = source.row ? source.columns[std::size_t(column)] : -1;
        if (theirs < 0)
            continue;
        const Cell& other = source.row[theirs];
        if (other.type != cell.type || other.n != cell.n || std::memcmp(other.p, data, cell.n) != 0)
            continue;
        int& mine = source.arenas[other.arena];
        if (mine < 0) {
            const std::shared_ptr<Arena>& holder = source.from->arenas[other.arena];
            const auto known = std::find(arenas.begin(), arenas.end(), holder);
            if (known == arenas.end() && arenas.size() > UINT16_MAX)
                return false;
            mine = int(known - arenas.begin());
            if (known == arenas.end())
                arenas.push_back(holder);
        }
        cell.p = other.p;
        cell.arena = static_cast<std::uint16_t>(mine);
        return true;
    }
    return false;
}

void Snapshot::Impl::analyse(sqlite3_stmt* s, const Reads& reads)
{
    keyed = updatable = false;
    if (columns == 0)
        return;
    for (int c = 0; c < columns; ++c) {
        const char* db = sqlite3_column_database_name(s, c);
        const char* tb = sqlite3_column_table_name(s, c);
        const char* origin = sqlite3_column_origin_name(s, c);
        if (!db || !tb || !origin)
            return;  // an expression
        if (c == 0) {
            schema = db;
            table = tb;
        } else if (!sameName(schema, db) || !sameName(table, tb)) {
            return;  // more than one table
        }
        origins.emplace_back(origin);
    }
    fromOneTable = true;

    // The base table's key: its primary key, or its rowid when the result
    // holds it.
    std::vector<QByteArray> allColumns;
    {
        Statement info(*conn, "PRAGMA " + quoted(schema) + ".table_info(" + quoted(table) + ")");
        std::vector<std::pair<int, QByteArray>> pk;
        while (info.step() == SQLITE_ROW) {
            const QByteArray name(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
            allColumns.push_back(name);
            const int position = sqlite3_column_int(info.get(), 5);
            if (position > 0)
                pk.emplace_back(position, name);
        }
        std::sort(pk.begin(), pk.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [position, name] : pk)
            keyNames.push_back(name);
        declaredKey = !keyNames.empty();
    }
    if (keyNames.empty()) {
        for (const QByteArray& origin : origins) {
            const bool isColumn = std::any_of(allColumns.begin(), allColumns.end(),
                                              [&](const QByteArray& c) { return sameName(c, origin); });
            if (isRowidName(origin) && !isColumn) {
                keyNames.push_back(origin);
                break;
            }
        }
    }
    if (keyNames.empty()) {
        // No declared key: the rowid, under a name no column takes. The
        // engine's own tables are not the user's to change.
        if (sqlite3_strnicmp(table.constData(), "sqlite_", 7) == 0)
            return;
        for (const char* name : {"rowid", "oid", "_rowid_"}) {
            const bool taken = std::any_of(allColumns.begin(), allColumns.end(),
                                           [&](const QByteArray& c) { return sameName(c, name); });
            if (!taken) {
                rowidName = name;
                break;
            }
        }
        wholeRow = std::all_of(allColumns.begin(), allColumns.end(), [&](const QByteArray& c) {
            return std::any_of(origins.begin(), origins.end(), [&](const QByteArray& o) { return sameName(o, c); });
        });
        if (rowidName.isEmpty() || !readsTheTableOnce(reads)) {
            rowidName.clear();
            return;
        }
        keyNames.push_back(rowidName);
        keyed = true;
        updatable = !conn->readOnly;
        return;
    }
    if (!readsTheTableOnce(reads))
        return;
    for (const QByteArray& key : keyNames) {
        int found = -1;
        for (int c = 0; c < columns && found < 0; ++c)
            if (sameName(origins[std::size_t(c)], key))
                found = c;
        if (found < 0) {
            keyNames.clear();
            keyColumns.clear();
            return;  // the key is not in the result: its rows cannot be told apart
        }
        keyColumns.push_back(found);
    }
    keyed = true;
    updatable = !conn->readOnly;
}

// Whether the statement reads the base table once and no other table: a
// union, a subquery or a view read twice has every column from the table and
// yet rows that the key does not tell apart. Every view the statement goes
// through is one simple SELECT of its own; anything more is another reading.
// A join of the table with itself is one SELECT over the one table; the
// engine reports the instance that gives no column but its key, and a store
// through any other compares every value it writes over with what was read.
bool Snapshot::Impl::readsTheTableOnce(const Reads& reads) const
{
    if (reads.recursive || reads.bare || reads.selects != int(reads.views.size()) + 1)
        return false;
    int base = 0;
    for (const auto& [database, name] : reads.tables) {
        const QByteArray& read = name;
        const bool isView = std::any_of(reads.views.begin(), reads.views.end(),
                                        [&](const QByteArray& v) { return sameName(v, read); });
        if (isView)
            continue;
        if (!sameName(database, schema) || !sameName(name, table))
            return false;  // another table, or the same name in another database
        ++base;
    }
    return base == 1;
}

sqlite3_int64 Snapshot::Impl::locate(int row, EngineError (*conflict)())
{
    QByteArray sql = "SELECT " + rowidName + " FROM " + target() + " WHERE ";
    for (int c = 0; c < columns; ++c)
        sql += (c ? " AND " : "") + quoted(origins[std::size_t(c)]) + " IS ?";
    sql += " LIMIT 2";
    Statement st(*conn, sql);
    for (int c = 0; c < columns; ++c)
        bindCell(st.get(), c + 1, cell(row, c));
    if (st.step() != SQLITE_ROW)
        throw conflict();
    const sqlite3_int64 rowid = sqlite3_column_int64(st.get(), 0);
    if (!wholeRow && st.step() == SQLITE_ROW)
        throw errors::keyNotEnough();
    return rowid;
}

QByteArray Snapshot::Impl::selectList() const
{
    QByteArray list;
    for (int c = 0; c < columns; ++c) {
        if (c)
            list += ", ";
        list += quoted(origins[std::size_t(c)]);
    }
    return list;
}

// Reads the stored row back by the key that the store returned (the returned
// row holds the result's origin columns in order). Falls back to the returned
// values when the row cannot be read.
bool Snapshot::Impl::readBack(const ValueRow& returned, std::vector<Cell>& out)
{
    out.clear();
    try {
        QByteArray sql = "SELECT " + selectList() + " FROM " + target() + " WHERE ";
        for (std::size_t k = 0; k < keyNames.size(); ++k)
            sql += (k ? " AND " : "") + quoted(keyNames[k]) + " IS ?";
        Statement st(*conn, sql);
        for (std::size_t k = 0; k < keyNames.size(); ++k)
            sqlite3_bind_value(st.get(), int(k) + 1, returned.values[returnedKey(k)]);
        if (st.step() == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                out.push_back(cellFromColumn(arena(), st.get(), c));
            return true;
        }
    } catch (const EngineError&) {
    }
    for (int c = 0; c < columns; ++c)
        out.push_back(cellFromValue(arena(), returned.values[std::size_t(c)]));
    return false;
}

void Snapshot::Impl::checkRow(int row) const
{
    if (row < 0 || std::size_t(row) >= order.size())
        throw errors::noCurrentRow();
}

void Snapshot::Impl::checkColumn(int column) const
{
    if (column < 0 || column >= columns)
        throw errors::noSuchColumn();
}

Snapshot::~Snapshot() = default;

int Snapshot::columnCount() const { return d->columns; }
const QString& Snapshot::columnName(int column) const { return d->names.at(column); }

int Snapshot::columnIndex(const QString& name) const
{
    for (int c = 0; c < d->columns; ++c)
        if (d->names.at(c) == name)
            return c;
    for (int c = 0; c < d->columns; ++c)
        if (d->names.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int Snapshot::rowCount() const { return static_cast<int>(d->order.size()); }

bool Snapshot::isNull(int row, int column) const { return d->cell(row, column).type == SQLITE_NULL; }

QString Snapshot::text(int row, int column) const
{
    const Cell& c = d->cell(row, column);
    return c.type == SQLITE_NULL ? QString() : QString::fromUtf8(c.p, qsizetype(c.n));
}

Value Snapshot::value(int row, int column) const
{
    const Cell& c = d->cell(row, column);
    if (c.type == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(c.p, qsizetype(c.n));
}

QString Snapshot::prefix(int row, int column, int maxChars) const
{
    const Cell& c = d->cell(row, column);
    if (c.type == SQLITE_NULL || maxChars <= 0)
        return QString();
    // A character takes at most 4 bytes and at most 2 UTF-16 units.
    const std::size_t bytes = std::min<std::size_t>(c.n, std::size_t(maxChars) * 4);
    return truncated(QString::fromUtf8(c.p, qsizetype(bytes)), maxChars);
}

bool Snapshot::holds(int row, int column, QStringView text) const
{
    const Cell& c = d->cell(row, column);
    if (c.type == SQLITE_NULL)
        return text.isEmpty();
    return QAnyStringView::compare(QUtf8StringView(c.p, qsizetype(c.n)), text) == 0;
}

bool Snapshot::updatable() const { return d->updatable; }

std::size_t Snapshot::memoryBytes() const
{
    return d->arenas[0]->used() + d->cells.capacity() * sizeof(Cell) + d->order.capacity() * sizeof(std::uint32_t)
        + d->indexBytes();
}

std::size_t Snapshot::sharedBytes() const
{
    std::size_t bytes = 0;
    for (const std::uint32_t physical : d->order) {
        const Cell* row = d->physicalCells(physical);
        for (int c = 0; c < d->columns; ++c)
            if (row[c].arena != 0)
                bytes += row[c].n;
    }
    return bytes;
}

void Snapshot::updateRow(int row, const std::vector<std::pair<int, Value>>& changes)
{
    Impl& s = *d;
    Timed timed(*s.conn);
    if (!s.updatable || s.conn->storesRefused)
        throw errors::notUpdatable();
    s.checkRow(row);

    // The columns whose value changes, once each (the last change wins), by
    // their origin column.
    struct Change {
        int column;
        std::optional<QByteArray> utf8;
    };
    std::vector<Change> list;
    for (const auto& [column, value] : changes) {
        s.checkColumn(column);
        std::optional<QByteArray> utf8;
        if (value)
            utf8 = value->toUtf8();
        const QByteArray& origin = s.origins[std::size_t(column)];
        auto same = std::find_if(list.begin(), list.end(), [&](const Change& c) {
            return sameName(s.origins[std::size_t(c.column)], origin);
        });
        if (same != list.end())
            list.erase(same);
        list.push_back({column, std::move(utf8)});
    }
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Change& c) {
                                  const Cell& old = s.cell(row, c.column);
                                  if (!c.utf8)
                                      return old.type == SQLITE_NULL;
                                  return old.type != SQLITE_NULL && old.n == std::size_t(c.utf8->size())
                                      && std::memcmp(old.p, c.utf8->constData(), old.n) == 0;
                              }),
               list.end());
    if (list.empty())
        return;

    // UPDATE t SET c=? ... WHERE key IS ? ... AND c IS <value as read> ...
    QByteArray sql = "UPDATE " + s.target() + " SET ";
    for (std::size_t i = 0; i < list.size(); ++i)
        sql += (i ? ", " : "") + quoted(s.origins[std::size_t(list[i].column)]) + " = ?";
    std::vector<int> compared;
    for (int k : s.keyColumns)
        compared.push_back(k);
    for (const Change& c : list) {
        const bool isKey = std::any_of(compared.begin(), compared.end(), [&](int k) {
            return sameName(s.origins[std::size_t(k)], s.origins[std::size_t(c.column)]);
        });
        if (!isKey)
            compared.push_back(c.column);
    }
    s.keepOthers(row);
    const sqlite3_int64 rowid = s.locating() ? s.locate(row, errors::updateConflict) : 0;
    sql += " WHERE ";
    if (s.locating())
        sql += s.rowidName + " = ?" + (compared.empty() ? "" : " AND ");
    for (std::size_t i = 0; i < compared.size(); ++i)
        sql += (i ? " AND " : "") + quoted(s.origins[std::size_t(compared[i])]) + " IS ?";
    sql += " RETURNING " + s.returningList();

    Statement st(*s.conn, sql);
    int p = 1;
    for (const Change& c : list)
        bindValue(st.get(), p++, c.utf8 ? &*c.utf8 : nullptr);
    if (s.locating())
        sqlite3_bind_int64(st.get(), p++, rowid);
    for (int column : compared)
        bindCell(st.get(), p++, s.cell(row, column));
    ValueRow returned;
    bool located = false;
    while (st.step() == SQLITE_ROW) {
        if (!located)
            returned.take(st.get());
        located = true;
    }
    if (!located)
        throw errors::updateConflict();

    std::vector<Cell> fresh;
    s.readBack(returned, fresh);
    std::copy(fresh.begin(), fresh.end(), s.physicalRow(s.order[std::size_t(row)]));
    s.dropIndex();
}

void Snapshot::insertRow(int position, const std::vector<std::pair<int, Value>>& values)
{
    Impl& s = *d;
    Timed timed(*s.conn);
    if (!s.updatable || s.conn->storesRefused)
        throw errors::notUpdatable();
    if (position < 0 || std::size_t(position) > s.order.size())
        throw errors::noCurrentRow();

    std::vector<std::pair<int, std::optional<QByteArray>>> list;
    for (const auto& [column, value] : values) {
        s.checkColumn(column);
        const QByteArray& origin = s.origins[std::size_t(column)];
        auto same = std::find_if(list.begin(), list.end(), [&](const auto& c) {
            return sameName(s.origins[std::size_t(c.first)], origin);
        });
        if (same != list.end())
            list.erase(same);
        list.emplace_back(column, value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
    }

    QByteArray sql = "INSERT INTO " + s.target();
    if (list.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        QByteArray names, marks;
        for (std::size_t i = 0; i < list.size(); ++i) {
            names += (i ? ", " : "") + quoted(s.origins[std::size_t(list[i].first)]);
            marks += i ? ", ?" : "?";
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    sql += " RETURNING " + s.returningList();

    Statement st(*s.conn, sql);
    int p = 1;
    for (const auto& [column, utf8] : list)
        bindValue(st.get(), p++, utf8 ? &*utf8 : nullptr);
    ValueRow returned;
    bool inserted = false;
    while (st.step() == SQLITE_ROW) {
        if (!inserted)
            returned.take(st.get());
        inserted = true;
    }
    if (!inserted)  // e.g. INSERT OR IGNORE in a trigger's place: nothing was added
        throw errors::rowNotAdded();

    std::vector<Cell> fresh;
    s.readBack(returned, fresh);
    const auto physical = static_cast<std::uint32_t>(s.cells.size() / std::size_t(s.columns));
    s.cells.insert(s.cells.end(), fresh.begin(), fresh.end());
    s.order.insert(s.order.begin() + position, physical);
    s.dropIndex();
}

void Snapshot::deleteRow(int row)
{
    Impl& s = *d;
    Timed timed(*s.conn);
    if (!s.updatable || s.conn->storesRefused)
        throw errors::notUpdatable();
    s.checkRow(row);

    QByteArray sql = "DELETE FROM " + s.target() + " WHERE ";
    for (std::size_t k = 0; k < s.keyNames.size(); ++k)
        sql += (k ? " AND " : "") + quoted(s.keyNames[k]) + " IS ?";
    s.keepOthers(row);
    const sqlite3_int64 rowid = s.locating() ? s.locate(row, errors::deleteConflict) : 0;
    Statement st(*s.conn, sql);
    if (s.locating())
        sqlite3_bind_int64(st.get(), 1, rowid);
    for (std::size_t k = 0; k < s.keyColumns.size(); ++k)
        bindCell(st.get(), int(k) + 1, s.cell(row, s.keyColumns[k]));
    st.step();
    if (sqlite3_changes(s.conn->db) == 0)
        throw errors::deleteConflict();
    s.order.erase(s.order.begin() + row);
    s.dropIndex();
}

}  // namespace dbengine
