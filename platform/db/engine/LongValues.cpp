// Long values left in the file when a snapshot's rows are read, and read a
// row at a time when they are first needed.
//
// A snapshot whose rows come from one table with a declared primary key in
// the result reads, at open, the key and the short columns only: the columns
// whose values in the table's first rows are long stay in the file (the
// statement is narrowed to the others, with the same plan, so that the rows
// come in the same order). Counting, numbering and moving need none of them;
// the list and the title line need the short ones.
//
// A row's long values are read by its key when one of them is first asked
// for, and then kept. No read lock is held between the open and that read:
// in a rollback-journal file a held lock would keep every other program (and
// this one's other connections) from storing anything for as long as the
// snapshot lives. Instead:
//   - nothing changed the file since the rows were read, or only this
//     Database did (PRAGMA data_version counts the changes of other
//     connections; before a store of this Database changes or deletes a row,
//     the other snapshots read that row's long values first): the values
//     read are those the file held at open;
//   - another program changed the file: the values are those the file holds
//     now, taken only when the row with the key still holds every value the
//     snapshot read of it, so that they belong to the same entry; otherwise
//     (the entry was deleted or changed) they read as NULL.
// Either way the snapshot keeps what it read, and a store compares against
// that: what the user saw.
#include "db/engine/SnapshotImpl.h"

#include "db/engine/Errors.h"
#include "db/engine/Limits.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace dbengine {

namespace {

// A column whose values in the first rows take more than this on average
// stays in the file at open.
constexpr std::size_t longAverage = 128;
constexpr int sampledRows = 64;

// The columns of the base table whose values are long, judged by its first
// rows; asked once per table and connection.
const std::vector<QByteArray>& longColumnsOf(Connection& conn, const QByteArray& schema, const QByteArray& table)
{
    const QByteArray name = quoted(schema) + '.' + quoted(table);
    for (const auto& [known, columns] : conn.longColumns)
        if (known == name)
            return columns;
    std::vector<QByteArray> longOnes;
    try {
        Statement st(conn, "SELECT * FROM " + name + " LIMIT " + QByteArray::number(sampledRows));
        const int n = sqlite3_column_count(st.get());
        std::vector<std::size_t> bytes(std::size_t(n), 0);
        int rows = 0;
        while (st.step() == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < n; ++c)
                bytes[std::size_t(c)] += std::size_t(sqlite3_column_bytes(st.get(), c));
        }
        for (int c = 0; c < n && rows > 0; ++c)
            if (bytes[std::size_t(c)] / std::size_t(rows) > longAverage)
                longOnes.emplace_back(sqlite3_column_name(st.get(), c));
    } catch (const EngineError&) {
        longOnes.clear();
    }
    conn.longColumns.emplace_back(name, std::move(longOnes));
    return conn.longColumns.back().second;
}

// The statement's plan, as EXPLAIN QUERY PLAN words it; empty when it
// cannot be had.
std::vector<QByteArray> planOf(Connection& conn, const QByteArray& sql)
{
    std::vector<QByteArray> plan;
    try {
        Statement st(conn, "EXPLAIN QUERY PLAN " + sql);
        while (st.step() == SQLITE_ROW)
            plan.push_back(QByteArray::number(sqlite3_column_int(st.get(), 1)) + ' '
                           + reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 3)));
    } catch (const EngineError&) {
        plan.clear();
    }
    return plan;
}

}  // namespace

void Snapshot::Impl::narrow(sqlite3_stmt* original, std::optional<Statement>& st)
{
    unread.clear();
    if (!fetchable())
        return;
    // The narrowed statement names the result's columns: each name once.
    for (int c = 0; c < columns; ++c)
        for (int o = 0; o < c; ++o)
            if (names.at(c).compare(names.at(o), Qt::CaseInsensitive) == 0)
                return;
    const std::vector<QByteArray>& longOnes = longColumnsOf(*conn, schema, table);
    std::vector<bool> leave(std::size_t(columns), false);
    bool any = false;
    for (int c = 0; c < columns; ++c) {
        const bool isKey = std::find(keyColumns.begin(), keyColumns.end(), c) != keyColumns.end();
        const QByteArray& origin = origins[std::size_t(c)];
        leave[std::size_t(c)] = !isKey && std::any_of(longOnes.begin(), longOnes.end(), [&](const QByteArray& l) {
            return sameName(l, origin);
        });
        any |= leave[std::size_t(c)];
    }
    if (!any)
        return;

    // The statement as the engine took it (the first of the text), without
    // its closing semicolon, read as a subquery; a column left in the file
    // is not read at all (even its type would cost a third more).
    QByteArray text = sqlite3_sql(original);
    while (!text.isEmpty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.chop(1);
    QByteArray sql = "SELECT ";
    for (int c = 0; c < columns; ++c) {
        const QByteArray name = quoted(names.at(c).toUtf8());
        sql += (c ? ", " : "") + (leave[std::size_t(c)] ? QByteArray("NULL") : name);
    }
    sql += " FROM (" + text + "\n)";
    // Only with the same plan: the same rows in the same order.
    const std::vector<QByteArray> plan = planOf(*conn, text);
    if (plan.empty() || plan != planOf(*conn, sql))
        return;
    try {
        st.emplace(*conn, sql);
    } catch (const EngineError&) {
        return;
    }
    if (sqlite3_column_count(st->get()) != columns) {
        st.reset();
        return;
    }
    unread = std::move(leave);
}

void Snapshot::Impl::fetch(std::uint32_t physical)
{
    Timed timed(*conn);
    if (!fetching) {
        QByteArray sql = "SELECT " + selectList() + " FROM " + target() + " WHERE ";
        for (std::size_t k = 0; k < keyNames.size(); ++k)
            sql += (k ? " AND " : "") + quoted(keyNames[k]) + " IS ?";
        if (sqlite3_prepare_v2(conn->db, sql.constData(), int(sql.size()), &fetching, nullptr) != SQLITE_OK) {
            sqlite3_finalize(fetching);
            fetching = nullptr;
            conn->fail();
        }
    }
    // The statement is reset on every path, its bindings (the row's own
    // bytes) cleared.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{fetching};
    Cell* row = physicalRow(physical);
    for (std::size_t k = 0; k < keyColumns.size(); ++k)
        bindCell(fetching, int(k) + 1, row[keyColumns[k]]);
    const int rc = sqlite3_step(fetching);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        conn->fail();
    bool same = rc == SQLITE_ROW;
    if (same && conn->othersVersion() != othersVersion) {
        // Another program changed the file: the row must still be as read.
        for (int c = 0; c < columns && same; ++c) {
            const Cell& mine = row[c];
            if (mine.type == unreadType)
                continue;
            const void* data = nullptr;
            const Cell now = readColumn(fetching, c, data);
            same = now.type == mine.type && now.n == mine.n && (mine.n == 0 || std::memcmp(data, mine.p, mine.n) == 0);
        }
    }
    const std::size_t limit = conn->limits.snapshotBytes;
    for (int c = 0; c < columns; ++c) {
        if (row[c].type != unreadType)
            continue;
        Cell cell;
        if (same) {
            const void* data = nullptr;
            cell = readColumn(fetching, c, data);
            if (cell.type != SQLITE_NULL) {
                // Values read later count against the snapshot's limit too.
                if (cell.n + arena().used() + cells.capacity() * sizeof(Cell) > limit)
                    throw errors::tooLarge(conn->limits);
                cell.p = arena().add(data, cell.n);
            }
        }
        row[c] = cell;
    }
}

void Snapshot::Impl::keepOthers(int row)
{
    const Cell* mine = physicalCells(order[std::size_t(row)]);
    for (Stored* stored : conn->keyedReads) {
        auto* other = static_cast<Impl*>(stored);
        if (other == this || !other->hasUnread || !sameName(other->schema, schema) || !sameName(other->table, table)
            || other->keyNames.size() != keyNames.size())
            continue;
        for (const std::uint32_t physical : other->order) {
            Cell* theirs = other->physicalRow(physical);
            bool sameKey = true;
            for (std::size_t k = 0; k < keyColumns.size() && sameKey; ++k) {
                const Cell& a = mine[keyColumns[k]];
                const Cell& b = theirs[other->keyColumns[k]];
                sameKey = sameName(keyNames[k], other->keyNames[k]) && a.type == b.type && a.n == b.n
                    && (a.n == 0 || std::memcmp(a.p, b.p, a.n) == 0);
            }
            if (!sameKey)
                continue;
            if (std::any_of(theirs, theirs + other->columns, [](const Cell& c) { return c.type == unreadType; }))
                other->fetch(physical);
        }
    }
}

}  // namespace dbengine
