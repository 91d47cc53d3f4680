// The LIKE of the database layer, built for Persian readers: `%` any run of
// characters, `_` exactly one character, no escape character (unless the
// three-argument form names one), letter case ignored for every script
// (Unicode simple case folding), the letters that Persian keyboards and old
// data disagree on match each other (ي ی ى ئ; ك ک; ه ة ە ۀ; ا أ إ آ ٱ; و ؤ; the
// Persian and Arabic-Indic digits and the ASCII ones), and Arabic diacritics,
// tatweel, ZWNJ and the direction marks (LRM, RLM, ALM) are ignored on both
// sides. A letter stored precomposed matches the same letter stored as its
// canonical decomposition (ئ and ي + hamza above, ۀ and ە + hamza above).
//
// Text is UTF-8 taken by its byte length: NUL bytes are characters, and every
// byte of an invalid sequence reads as one U+FFFD.
#pragma once

#include <cstdint>
#include <vector>

struct sqlite3;

namespace dbengine {

// The folded form of a code point under which LIKE compares, or likeIgnored
// for a character that LIKE skips.
inline constexpr char32_t likeIgnored = 0xFFFFFFFFu;
char32_t likeFold(char32_t c);

// A LIKE pattern compiled once: folded code points with the ignored marks
// dropped. Matching allocates nothing.
class LikePattern {
public:
    static constexpr char32_t noEscape = 0xFFFFFFFFu;

    LikePattern() = default;
    LikePattern(const char* pattern, int bytes, char32_t escape = noEscape) { compile(pattern, bytes, escape); }

    // Recompiles in place, keeping the buffers' capacity.
    void compile(const char* pattern, int bytes, char32_t escape = noEscape);
    bool match(const char* text, int bytes) const;

    char32_t escape() const { return escape_; }

private:
    // Tokens: a literal is a folded code point; these two are the wildcards.
    static constexpr char32_t one = 0x110000;  // `_`
    static constexpr char32_t any = 0x110001;  // `%` (runs collapsed)

    // A run of tokens without `%`, matched as a whole.
    struct Segment {
        std::uint32_t begin = 0, end = 0;  // token range
        std::uint8_t needleCount = 0;      // 0: no fast scan for the first token
        std::uint8_t needles[8] = {};      // last UTF-8 bytes of every spelling of the first token
        std::uint8_t prevs[8] = {};        // the byte before each (0: a one-byte spelling)
    };

    bool matchAt(const Segment& s, const unsigned char*& p, const unsigned char* end) const;
    bool matchTail(const Segment& s, const unsigned char* from, const unsigned char*& end) const;
    bool find(const Segment& s, const unsigned char*& p, const unsigned char* end) const;
    void prepareNeedles(Segment& s) const;

    std::vector<char32_t> tokens_;
    std::vector<Segment> segments_;
    bool anchoredStart_ = true;  // the pattern does not begin with `%`
    bool anchoredEnd_ = true;    // the pattern does not end with `%`
    bool never_ = false;         // a trailing escape character: matches nothing
    char32_t escape_ = noEscape;
};

// Matches `text` against `pattern` (both UTF-8 of the given byte lengths).
bool likeMatch(const char* pattern, int patternBytes, const char* text, int textBytes);

// Registers this LIKE on a connection as like(pattern, text) and
// like(pattern, text, escape), deterministic and innocuous, replacing the
// engine's. Returns an SQLite result code.
int registerLike(sqlite3* db);

}  // namespace dbengine
