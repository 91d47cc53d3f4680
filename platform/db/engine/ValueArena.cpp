#include "db/engine/ValueArena.h"

namespace dbengine {

Cell cellFromColumn(Arena& arena, sqlite3_stmt* s, int c)
{
    const void* data = nullptr;
    Cell cell = readColumn(s, c, data);
    if (cell.type != SQLITE_NULL)
        cell.p = arena.add(data, cell.n);
    return cell;
}

Cell cellFromValue(Arena& arena, sqlite3_value* v)
{
    Cell cell;
    cell.type = static_cast<std::uint8_t>(sqlite3_value_type(v));
    const void* data = nullptr;
    switch (cell.type) {
    case SQLITE_NULL:
        return cell;
    case SQLITE_INTEGER:
        cell.num.i = sqlite3_value_int64(v);
        data = sqlite3_value_text(v);
        break;
    case SQLITE_FLOAT:
        cell.num.r = sqlite3_value_double(v);
        data = sqlite3_value_text(v);
        break;
    case SQLITE_BLOB:
        data = sqlite3_value_blob(v);
        break;
    default:
        data = sqlite3_value_text(v);
        break;
    }
    const int n = sqlite3_value_bytes(v);
    cell.n = static_cast<std::uint32_t>(n);
    cell.p = arena.add(data, static_cast<std::size_t>(n));
    return cell;
}

int bindCell(sqlite3_stmt* s, int i, const Cell& cell)
{
    switch (cell.type) {
    case SQLITE_NULL: return sqlite3_bind_null(s, i);
    case SQLITE_INTEGER: return sqlite3_bind_int64(s, i, cell.num.i);
    case SQLITE_FLOAT: return sqlite3_bind_double(s, i, cell.num.r);
    case SQLITE_BLOB: return sqlite3_bind_blob(s, i, cell.p, int(cell.n), SQLITE_STATIC);
    default: return sqlite3_bind_text(s, i, cell.p, int(cell.n), SQLITE_STATIC);
    }
}

int bindValue(sqlite3_stmt* s, int i, const QByteArray* utf8)
{
    if (!utf8)
        return sqlite3_bind_null(s, i);
    return sqlite3_bind_text(s, i, utf8->constData(), int(utf8->size()), SQLITE_TRANSIENT);
}

}  // namespace dbengine
