// mkcollection SCRIPT.sql OUTPUT
//
// Executes an SQL script into a new SQLite database file. An existing OUTPUT
// is deleted first; on any error the half-made file is deleted too, so the
// build never keeps a broken collection.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

int Fail(const fs::path& output, const std::string& message)
{
    std::cerr << "mkcollection: " << message << '\n';
    std::error_code ec;
    fs::remove(output, ec);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: mkcollection SCRIPT.sql OUTPUT\n";
        return 2;
    }
    const fs::path script = argv[1];
    const fs::path output = argv[2];

    std::ifstream in(script, std::ios::binary);
    if (!in)
        return Fail(output, "cannot read " + script.string());
    const std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::error_code ec;
    fs::remove(output, ec);
    if (ec)
        return Fail(output, "cannot delete old " + output.string() + ": " + ec.message());
    if (output.has_parent_path())
        fs::create_directories(output.parent_path(), ec);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(output.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return Fail(output, "cannot create " + output.string() + ": " + why);
    }

    // One transaction: the file holds all of the script or nothing.
    char* error = nullptr;
    std::string message;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, &error) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK ||
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, &error) != SQLITE_OK) {
        message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        sqlite3_close(db);
        return Fail(output, script.string() + ": " + message);
    }
    if (sqlite3_close(db) != SQLITE_OK)
        return Fail(output, "cannot close " + output.string());
    return 0;
}
