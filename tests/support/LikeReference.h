// A plain LIKE to check the layer's against: decode (one U+FFFD per byte of an
// invalid sequence), fold and drop the ignored characters with the layer's own
// fold, then the textbook dynamic programme over code points. Slow and simple.
#pragma once

#include "db/engine/Like.h"

#include <string>
#include <vector>

namespace likereference {

inline std::u32string decode(const std::string& s)
{
    std::u32string out;
    std::size_t i = 0;
    auto contAt = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF && contAt(i + 1)) {
            c = char32_t(b & 0x1F) << 6 | (s[i + 1] & 0x3F);
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF && contAt(i + 1) && contAt(i + 2)) {
            const char32_t v = char32_t(b & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                c = v;
                len = 3;
            }
        } else if (b >= 0xF0 && b <= 0xF4 && contAt(i + 1) && contAt(i + 2) && contAt(i + 3)) {
            const char32_t v = char32_t(b & 0x07) << 18 | char32_t(s[i + 1] & 0x3F) << 12
                | char32_t(s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                c = v;
                len = 4;
            }
        }
        i += len;
        out += c;
    }
    return out;
}

// `text` LIKE `pattern`, with `escape` (a code point, or
// dbengine::LikePattern::noEscape) making the character after it literal.
inline bool like(const std::string& pattern, const std::string& text,
                 char32_t escape = dbengine::LikePattern::noEscape)
{
    constexpr char32_t one = 0x110000, any = 0x110001;
    std::u32string p, t;
    const std::u32string raw = decode(pattern);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char32_t c = raw[i];
        bool literal = false;
        if (escape != dbengine::LikePattern::noEscape && c == escape) {
            if (i + 1 == raw.size())
                return false;  // a pattern ending in its escape matches nothing
            c = raw[++i];
            literal = true;
        }
        if (!literal && (c == U'%' || c == U'_'))
            p += c == U'%' ? any : one;
        else if (dbengine::likeFold(c) != dbengine::likeIgnored)
            p += dbengine::likeFold(c);
    }
    for (char32_t c : decode(text))
        if (dbengine::likeFold(c) != dbengine::likeIgnored)
            t += dbengine::likeFold(c);
    // row[j]: p[0..i) matches t[0..j), one row of the table at a time.
    std::vector<char> row(t.size() + 1, 0), next(t.size() + 1, 0);
    row[0] = 1;
    for (char32_t token : p) {
        next[0] = token == any && row[0];
        for (std::size_t j = 1; j <= t.size(); ++j) {
            if (token == any)
                next[j] = row[j] || next[j - 1];
            else
                next[j] = row[j - 1] && (token == one || token == t[j - 1]);
        }
        row.swap(next);
    }
    return row[t.size()];
}

}  // namespace likereference
