// The SQLite collection that holds the same entries as a Jet test file: every
// table of the written database with its rows, the values as an SQLite
// collection holds them (text as UTF-8, dates as 'YYYY-MM-DD HH:MM:SS', yes
// as -1 and no as 0, currency as its amount). Tests open both and compare.
#pragma once

#include "JetFixtures.h"

#include <QDate>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace jettwin {

inline const char* DeclaredType(jetwriter::Type type) {
    using T = jetwriter::Type;
    switch (type) {
    case T::Byte: case T::Integer: case T::Long: return "INTEGER";
    case T::Single: case T::Double: return "REAL";
    case T::Currency: return "CURRENCY";
    case T::DateTime: return "DATETIME";
    case T::Boolean: return "BOOLEAN";
    case T::Binary: case T::OLE: return "BLOB";
    case T::Text: case T::Memo: return "TEXT";
    }
    return "TEXT";
}

// Days since 1899-12-30, the time as the fraction taken without its sign.
inline std::string DateText(double days) {
    double whole = std::trunc(days);
    long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

inline std::string Quoted(const std::u16string& name) {
    std::string q = jetfixtures::utf8(name), out = "\"";
    for (char c : q) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

// Writes the tables of `database` into a new SQLite file at `path`. A table's
// autonumber column is its key. `queries` are the views to make (name, body).
inline void Write(const jetwriter::Database& database, const QString& path,
                  const std::vector<std::pair<std::string, std::string>>& views = {}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const jetwriter::Table& table : database.tables) {
        std::string sql = "CREATE TABLE " + Quoted(table.name) + " (", marks, key;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const jetwriter::Column& col = table.columns[c];
            sql += (c ? ", " : "") + Quoted(col.name) + " " + DeclaredType(col.type);
            marks += c ? ", ?" : "?";
            if (col.autoNumber && key.empty()) key = Quoted(col.name);
        }
        if (!key.empty()) sql += ", PRIMARY KEY (" + key + ")";
        sql += ")";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_stmt* insert = nullptr;
        const std::string ins = "INSERT INTO " + Quoted(table.name) + " VALUES (" + marks + ")";
        ASSERT_EQ(sqlite3_prepare_v2(db, ins.c_str(), -1, &insert, nullptr), SQLITE_OK);
        auto put = [&](const jetwriter::Row& row) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const int i = int(c) + 1;
                const jetwriter::Value& v = row[c];
                const jetwriter::Type type = table.columns[c].type;
                if (std::holds_alternative<jetwriter::Null>(v)) {
                    sqlite3_bind_null(insert, i);
                } else if (auto* b = std::get_if<bool>(&v)) {
                    sqlite3_bind_int64(insert, i, *b ? -1 : 0);
                } else if (auto* n = std::get_if<std::int64_t>(&v)) {
                    sqlite3_bind_int64(insert, i, *n);
                } else if (auto* d = std::get_if<double>(&v)) {
                    if (type == jetwriter::Type::DateTime)
                        sqlite3_bind_text(insert, i, DateText(*d).c_str(), -1, SQLITE_TRANSIENT);
                    else if (type == jetwriter::Type::Single)
                        sqlite3_bind_double(insert, i, double(float(*d)));
                    else
                        sqlite3_bind_double(insert, i, *d);
                } else if (auto* m = std::get_if<jetwriter::Currency>(&v)) {
                    sqlite3_bind_double(insert, i, double(m->tenThousandths) / 10000.0);
                } else if (auto* t = std::get_if<std::u16string>(&v)) {
                    sqlite3_bind_text(insert, i, jetfixtures::utf8(*t).c_str(), -1, SQLITE_TRANSIENT);
                } else if (auto* bytes = std::get_if<jetwriter::Bytes>(&v)) {
                    // An empty value is no NULL: the pointer of an empty vector may be.
                    if (bytes->empty()) sqlite3_bind_zeroblob(insert, i, 0);
                    else sqlite3_bind_blob(insert, i, bytes->data(), int(bytes->size()), SQLITE_TRANSIENT);
                }
            }
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(insert);
        };
        for (const jetwriter::Row& row : table.rows) put(row);
        jetwriter::Row row;
        for (std::size_t r = 0; r < table.generatedRows; ++r) {
            row.clear();
            table.generate(r, row);
            put(row);
        }
        sqlite3_finalize(insert);
    }
    for (const auto& [name, body] : views) {
        const std::string sql = "CREATE VIEW \"" + name + "\" AS " + body;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace jettwin
