// A saved query of a Jet file, rebuilt as one SQLite SELECT statement from
// its rows in the system query table (MSysQueries), with Jet's expression
// syntax translated to SQLite's.
//
// The rows come from the file and are outside input: whatever they hold, the
// result is either a single SELECT statement whose every name is an
// identifier quoted in grave accents (`name`, never taken for a text, as a
// double-quoted name that no table has would be) and every literal a quoted
// string or a number, or a refusal.
// Nothing in a row can add a statement, a comment, an ATTACH or a PRAGMA.
//
// The statement expects the values as the Jet reader stores them in the
// engine: date/time values as text 'YYYY-MM-DD HH:MM:SS' (four-digit year,
// the time always present, 00:00:00 for a date alone), so that they compare
// as text in time order; yes/no values as the integers -1 (yes) and 0 (no),
// as Jet holds them. A Jet date literal #…# becomes such a text, True/Yes/On
// become -1 and False/No/Off 0.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace dbengine {

// One row of MSysQueries that belongs to the query (its ObjectId is the
// query's Id in MSysObjects). The column LvExtra is not needed.
struct QueryRow {
    int attribute = 0;                   // Attribute: what the row describes
    std::optional<QString> expression;   // Expression
    int flag = 0;                        // Flag
    std::optional<QString> name1;        // Name1
    std::optional<QString> name2;        // Name2
    QByteArray order;                    // Order: the row's place among rows of its kind
};

// Either the statement, or the reason it cannot be had: one sentence in the
// data layer's style, naming what cannot be translated.
struct QueryResult {
    std::optional<QString> statement;
    QString error;

    bool ok() const { return statement.has_value(); }
};

// Rebuilds the statement of one saved query from its rows, in any order (the
// rows of one kind are taken in the order of their Order bytes, compared as
// unsigned bytes; rows of equal Order keep the order given).
QueryResult rebuildQuery(const std::vector<QueryRow>& rows);

}  // namespace dbengine
