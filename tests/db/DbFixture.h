// A temporary folder holding a small collection, made the current folder, so
// that the connection string's bare file name finds it.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

// Runs statements on a file of the collection, outside the layer.
inline void ExecSql(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

inline QString QueryText(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

class CollectionFolder : public ::testing::Test {
protected:
    static constexpr const char* kSchema =
        "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
        "CREATE VIEW Query1 AS SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1;";

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString FilePath() const { return dir_.filePath(QStringLiteral("Tirmovan.mdb")); }

    // The collection with `rows` entries: titles "t1".."tN", questions "q1".., answers "a1"...
    void MakeCollection(int rows, const char* schema = kSchema) {
        std::string sql = schema;
        for (int i = 1; i <= rows; ++i) {
            std::string n = std::to_string(i);
            sql += "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES ('t" + n + "','q" + n +
                   "','a" + n + "','s" + n + "');";
        }
        ExecSql(FilePath(), sql);
    }

    QTemporaryDir dir_;
    QString previous_;
};
