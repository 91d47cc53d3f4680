#include "db/engine/TableRead.h"

#include <QList>

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace dbengine {

namespace {

// Statements that read a whole table: "SELECT * FROM t" or "SELECT a, b FROM
// t", nothing more. Two of them over the same table and the same columns give
// the same rows in the same order from the same file contents, so the second
// can take the first's rows instead of reading them again. Anything else (a
// condition, an order, a join, an expression, a view with any of these) is
// not one.

class Tokens {
public:
    enum Kind { End, Word, Quoted, Punct, Other };
    Tokens(const char* p, const char* end) : p_(p), end_(end) {}

    // The next token; `text` is a name without its quotes, or the punctuation.
    Kind next(QByteArray& text)
    {
        skipSpace();
        text.clear();
        if (p_ >= end_)
            return End;
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (std::isalpha(c) || c == '_' || c >= 0x80) {
            const char* start = p_;
            while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_' || *p_ == '$'
                                 || static_cast<unsigned char>(*p_) >= 0x80))
                ++p_;
            text = QByteArray(start, int(p_ - start));
            return Word;
        }
        if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : char(c);
            for (++p_; p_ < end_; ++p_) {
                if (*p_ == close) {
                    if (close != ']' && p_ + 1 < end_ && p_[1] == close) {
                        text += close;
                        ++p_;
                        continue;
                    }
                    ++p_;
                    return Quoted;
                }
                text += *p_;
            }
            return Other;  // unterminated
        }
        if (std::strchr("*,.;()", c)) {
            text = QByteArray(1, char(c));
            ++p_;
            return Punct;
        }
        return Other;
    }

private:
    void skipSpace()
    {
        while (p_ < end_) {
            if (std::isspace(static_cast<unsigned char>(*p_))) {
                ++p_;
            } else if (end_ - p_ >= 2 && p_[0] == '-' && p_[1] == '-') {
                while (p_ < end_ && *p_ != '\n')
                    ++p_;
            } else if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '*') {
                const char* close = p_ + 2;
                while (close + 1 < end_ && !(close[0] == '*' && close[1] == '/'))
                    ++close;
                p_ = close + 1 < end_ ? close + 2 : end_;
            } else {
                break;
            }
        }
    }
    const char* p_;
    const char* end_;
};

bool isKeyword(Tokens::Kind kind, const QByteArray& text, const char* keyword)
{
    return kind == Tokens::Word && sqlite3_stricmp(text.constData(), keyword) == 0;
}

bool isName(Tokens::Kind kind) { return kind == Tokens::Word || kind == Tokens::Quoted; }

// Reads "SELECT [ALL] (* | name, ...) FROM [schema.]name [;]" up to the end of
// the text. On success gives the schema ("" when not named) and the name read from.
bool readWholeSelect(Tokens& tokens, QByteArray& schema, QByteArray& name)
{
    QByteArray t;
    Tokens::Kind k = tokens.next(t);
    if (!isKeyword(k, t, "SELECT"))
        return false;
    k = tokens.next(t);
    if (isKeyword(k, t, "ALL"))
        k = tokens.next(t);
    if (k == Tokens::Punct && t == "*") {
        k = tokens.next(t);
    } else {
        for (;;) {
            if (!isName(k) || isKeyword(k, t, "FROM") || isKeyword(k, t, "DISTINCT"))
                return false;
            k = tokens.next(t);
            if (!(k == Tokens::Punct && t == ","))
                break;
            k = tokens.next(t);
        }
    }
    if (!isKeyword(k, t, "FROM"))
        return false;
    k = tokens.next(t);
    if (!isName(k))
        return false;
    name = t;
    schema.clear();
    k = tokens.next(t);
    if (k == Tokens::Punct && t == ".") {
        k = tokens.next(t);
        if (!isName(k))
            return false;
        schema = name;
        name = t;
        k = tokens.next(t);
    }
    if (k == Tokens::Punct && t == ";")
        k = tokens.next(t);
    return k == Tokens::End;
}

}  // namespace

// Whether the object that a whole select names in `schema` ("" when not named:
// temp first, then main) is a table, or a view that itself reads a whole table.
static bool namesWholeTable(sqlite3* db, const QByteArray& schema, const QByteArray& name, int depth)
{
    const QList<QByteArray> schemas = schema.isEmpty() ? QList<QByteArray>{"temp", "main"} : QList<QByteArray>{schema};
    for (const QByteArray& in : schemas) {
        const QByteArray table = sqlite3_stricmp(in.constData(), "temp") == 0 ? "sqlite_temp_schema" : "sqlite_schema";
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT type, sql FROM \"" + QByteArray(in).replace('"', "\"\"") + "\"." + table
            + " WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view')";
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        bool whole = false;
        const bool found = rc == SQLITE_ROW;
        if (found) {
            const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            const QByteArray body(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                  sqlite3_column_bytes(st, 1));
            if (type == "table") {
                whole = true;
            } else {
                // "CREATE [TEMP] VIEW [IF NOT EXISTS] [schema.]name [(columns)] AS <select>"
                Tokens tokens(body.constData(), body.constData() + body.size());
                QByteArray t;
                Tokens::Kind k = tokens.next(t);
                bool ok = isKeyword(k, t, "CREATE");
                k = tokens.next(t);
                if (isKeyword(k, t, "TEMP") || isKeyword(k, t, "TEMPORARY"))
                    k = tokens.next(t);
                ok = ok && isKeyword(k, t, "VIEW");
                while (ok) {
                    k = tokens.next(t);
                    if (isKeyword(k, t, "AS"))
                        break;
                    if (k == Tokens::Punct && t == "(") {
                        while ((k = tokens.next(t)) != Tokens::End && !(k == Tokens::Punct && t == ")"))
                            ok = isName(k) || (k == Tokens::Punct && t == ",");
                    }
                    ok = ok && k != Tokens::End && k != Tokens::Other;
                }
                QByteArray innerSchema, innerName;
                whole = ok && depth < 4 && readWholeSelect(tokens, innerSchema, innerName)
                    && namesWholeTable(db, innerSchema.isEmpty() ? in : innerSchema, innerName, depth + 1);
            }
        }
        sqlite3_finalize(st);
        if (found || rc != SQLITE_DONE)
            return whole;
    }
    return false;
}

bool readsWholeTable(sqlite3* db, const QByteArray& sql, int depth)
{
    Tokens tokens(sql.constData(), sql.constData() + sql.size());
    QByteArray schema, name;
    return readWholeSelect(tokens, schema, name) && namesWholeTable(db, schema, name, depth);
}

std::optional<unsigned> dataVersion(sqlite3* db, const QByteArray& schema)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT count(*) FROM \"" + QByteArray(schema).replace('"', "\"\"") + "\".sqlite_schema";
    std::optional<unsigned> version;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW) {
        unsigned v = 0;
        if (sqlite3_file_control(db, schema.constData(), SQLITE_FCNTL_DATA_VERSION, &v) == SQLITE_OK)
            version = v;
    }
    sqlite3_finalize(st);
    return version;
}

}  // namespace dbengine
