// A temporary folder holding a small collection, made the current folder, so
// that the connection string's bare file name finds it.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "Sql.h"

#include <gtest/gtest.h>

#include <string>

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
