// The search's LIKE against a plain reference matcher (differential): any
// pattern, any text, with or without an escape character, must give the
// reference's answer: compiled afresh, compiled into a pattern object used
// before for another pattern, and through SQL (the registered function, with
// its cache of the last pattern).
//
// Input: one byte of flags (bit 0: use the escape character), the escape
// character (an ASCII byte), two bytes of pattern length (little-endian,
// taken modulo what is left), the pattern, then the text.
#include "LikeReference.h"
#include "db/engine/Like.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

sqlite3_stmt* plain = nullptr;    // ?2 LIKE ?1
sqlite3_stmt* escaped = nullptr;  // ?2 LIKE ?1 ESCAPE ?3

int throughSql(const std::string& pattern, const std::string& text, bool useEscape, char escape)
{
    sqlite3_stmt* s = useEscape ? escaped : plain;
    sqlite3_bind_text(s, 1, pattern.data(), int(pattern.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, text.data(), int(text.size()), SQLITE_STATIC);
    if (useEscape)
        sqlite3_bind_text(s, 3, &escape, 1, SQLITE_STATIC);
    const int rc = sqlite3_step(s);
    const int result = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_reset(s);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK || dbengine::registerLike(db) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT ?2 LIKE ?1", -1, &plain, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT ?2 LIKE ?1 ESCAPE ?3", -1, &escaped, nullptr) != SQLITE_OK)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const bool useEscape = data[0] & 1;
    const char32_t escape = useEscape ? char32_t(data[1] & 0x7F) : dbengine::LikePattern::noEscape;
    const std::size_t left = size - 4;
    const std::size_t patternBytes = (std::size_t(data[2]) | std::size_t(data[3]) << 8) % (left + 1);
    const std::string pattern(reinterpret_cast<const char*>(data + 4), patternBytes);
    const std::string text(reinterpret_cast<const char*>(data + 4 + patternBytes), left - patternBytes);

    const bool expected = likereference::like(pattern, text, escape);

    dbengine::LikePattern compiled(pattern.data(), int(pattern.size()), escape);
    dbengine::LikePattern reused(text.data(), int(text.size()));
    reused.compile(pattern.data(), int(pattern.size()), escape);
    const bool fresh = compiled.match(text.data(), int(text.size()));
    const bool again = reused.match(text.data(), int(text.size()));
    const int sql = throughSql(pattern, text, useEscape, char(data[1] & 0x7F));
    if (fresh != expected || again != expected || sql != int(expected)) {
        std::fprintf(stderr, "LIKE gives %d (reused %d, through SQL %d), the reference %d\n", fresh, again, sql,
                     expected);
        std::abort();
    }
    return 0;
}
