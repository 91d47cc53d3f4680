// Statements that read a whole table, and the version of the file they read.
#pragma once

#include <QByteArray>

#include <optional>

struct sqlite3;

namespace dbengine {

// Whether `sql` is "SELECT * FROM t" or "SELECT a, b FROM t", nothing more,
// over a table or a view that itself reads a whole table.
bool readsWholeTable(sqlite3* db, const QByteArray& sql, int depth);

// The data version of a schema of the file: it changes with every change of
// the file, by this connection or any other. Read inside a read transaction of
// its own; nothing when it cannot be read.
std::optional<unsigned> dataVersion(sqlite3* db, const QByteArray& schema);

}  // namespace dbengine
