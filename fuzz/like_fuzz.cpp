// The search's LIKE against a plain reference matcher (differential): any
// pattern, any text, with or without an escape character, must give the
// reference's answer, also from a pattern object compiled before for another
// pattern (as the SQL function reuses its compiled pattern).
//
// Input: one byte of flags (bit 0: use the escape character), the escape
// character (an ASCII byte), two bytes of pattern length (little-endian,
// taken modulo what is left), the pattern, then the text.
#include "LikeReference.h"
#include "db/engine/Like.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    if (fresh != expected || again != expected) {
        std::fprintf(stderr, "LIKE gives %d (reused %d), the reference %d\n", fresh, again, expected);
        std::abort();
    }
    return 0;
}
