#include "db/engine/Like.h"

#include <QChar>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace dbengine {

namespace {

// ---------------------------------------------------------------------------
// The fold table: every BMP code point to the form LIKE compares, built once.

struct FoldTables {
    std::vector<char32_t> bmp;           // 0x10000 entries: folded form or likeIgnored
    std::vector<std::uint32_t> invBegin;  // 0x10001 offsets into inv, by folded value
    std::vector<char16_t> inv;           // every BMP code point, grouped by its folded value

    FoldTables() : bmp(0x10000), invBegin(0x10001, 0)
    {
        for (char32_t c = 0; c < 0x10000; ++c)
            bmp[c] = (c >= 0xD800 && c < 0xE000) ? c : equivalent(QChar::toCaseFolded(c));
        for (char32_t c : {0x0640u, 0x0670u, 0x200Cu, 0x200Eu, 0x200Fu, 0x061Cu})
            bmp[c] = likeIgnored;
        for (char32_t c = 0x064B; c <= 0x065F; ++c)
            bmp[c] = likeIgnored;

        // One spelling, however it is encoded: a character whose canonical
        // decomposition is a letter followed only by marks that LIKE skips
        // (ئ = ي + hamza above, آ = ا + madda) folds as that letter, so the
        // precomposed and the decomposed forms match alike; so does a
        // character canonically equal to another one (Ω for Ohm).
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::decompositionTag(c) != QChar::Canonical || (c >= 0xAC00 && c <= 0xD7A3))
                continue;  // Hangul syllables decompose into letters only
            const std::u32string d = canonicalDecomposition(c);
            if (std::all_of(d.begin() + 1, d.end(), [&](char32_t m) { return m < 0x10000 && bmp[m] == likeIgnored; }))
                bmp[c] = d[0] < 0x10000 ? bmp[d[0]] : QChar::toCaseFolded(d[0]);
        }

        // The inverse: which code points fold to a value (for the fast scan).
        for (char32_t c = 0; c < 0x10000; ++c)
            if (bmp[c] < 0x10000)
                ++invBegin[bmp[c] + 1];
        for (std::size_t i = 1; i < invBegin.size(); ++i)
            invBegin[i] += invBegin[i - 1];
        inv.resize(invBegin.back());
        std::vector<std::uint32_t> fill(invBegin.begin(), invBegin.end() - 1);
        for (char32_t c = 0; c < 0x10000; ++c)
            if (bmp[c] < 0x10000)
                inv[fill[bmp[c]]++] = char16_t(c);
    }

    // The letters that Persian keyboards and old data disagree on. The
    // letters with hamza or madda (أ إ آ ؤ ئ ۀ) follow from their canonical
    // decomposition.
    static char32_t equivalent(char32_t c)
    {
        switch (c) {
        case 0x06CC: case 0x0649: return 0x064A;  // ی ى -> ي
        case 0x06A9: return 0x0643;               // ک -> ك
        case 0x0629: case 0x06D5: return 0x0647;  // ة ە -> ه
        case 0x0671: return 0x0627;               // ٱ -> ا
        default: break;
        }
        if (c >= 0x06F0 && c <= 0x06F9)
            return U'0' + (c - 0x06F0);
        if (c >= 0x0660 && c <= 0x0669)
            return U'0' + (c - 0x0660);
        return c;
    }

    // The full canonical decomposition of a code point (itself when it has none).
    static std::u32string canonicalDecomposition(char32_t c)
    {
        if (QChar::decompositionTag(c) != QChar::Canonical)
            return std::u32string(1, c);
        std::u32string out;
        for (char32_t part : QChar::decomposition(c).toUcs4())
            out += canonicalDecomposition(part);
        return out;
    }
};

const FoldTables& tables()
{
    static const FoldTables t;
    return t;
}

inline char32_t foldWith(const char32_t* bmp, char32_t c)
{
    if (c < 0x10000)
        return bmp[c];
    return QChar::toCaseFolded(c);
}

// ---------------------------------------------------------------------------
// UTF-8: a valid sequence is one code point; every other byte is one U+FFFD.

inline bool cont(unsigned char b) { return (b & 0xC0) == 0x80; }

inline char32_t decode(const unsigned char*& p, const unsigned char* e)
{
    const unsigned char b = *p;
    if (b < 0x80) {
        ++p;
        return b;
    }
    if (b >= 0xC2 && b < 0xE0) {
        if (e - p >= 2 && cont(p[1])) {
            const char32_t c = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
            return c;
        }
    } else if (b >= 0xE0 && b < 0xF0) {
        if (e - p >= 3 && cont(p[1]) && cont(p[2])) {
            const char32_t c = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                p += 3;
                return c;
            }
        }
    } else if (b >= 0xF0 && b < 0xF5) {
        if (e - p >= 4 && cont(p[1]) && cont(p[2]) && cont(p[3])) {
            const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12)
                | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                p += 4;
                return c;
            }
        }
    }
    ++p;
    return 0xFFFD;
}

// The code point that ends at `e` (e > begin), read backwards; moves `e` to its
// start. Agrees with forward decoding: a lead byte never belongs to an earlier
// sequence, so the character ending at e is the valid sequence from the
// nearest lead byte if it ends exactly at e, else the lone byte e[-1].
inline char32_t decodeBack(const unsigned char* begin, const unsigned char*& e)
{
    const unsigned char* q = e - 1;
    if (*q < 0x80) {
        e = q;
        return *q;
    }
    const unsigned char* lead = q;
    for (int k = 0; k < 3 && lead > begin && cont(*lead); ++k)
        --lead;
    if (!cont(*lead)) {
        const unsigned char* r = lead;
        const char32_t c = decode(r, e);
        if (r == e) {
            e = lead;
            return c;
        }
    }
    e = q;
    return 0xFFFD;
}

// The next character that is not ignored, folded.
inline bool nextChar(const char32_t* bmp, const unsigned char*& p, const unsigned char* e, char32_t& out)
{
    while (p < e) {
        const char32_t c = foldWith(bmp, decode(p, e));
        if (c != likeIgnored) {
            out = c;
            return true;
        }
    }
    return false;
}

inline bool onlyIgnored(const char32_t* bmp, const unsigned char* p, const unsigned char* e)
{
    char32_t c;
    return !nextChar(bmp, p, e, c);
}

int encodeUtf8(char32_t c, unsigned char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace

char32_t likeFold(char32_t c)
{
    if (c > 0x10FFFF)
        return c;
    return foldWith(tables().bmp.data(), c);
}

// ---------------------------------------------------------------------------
// Compiling

void LikePattern::compile(const char* pattern, int bytes, char32_t escape)
{
    const char32_t* bmp = tables().bmp.data();
    tokens_.clear();
    segments_.clear();
    never_ = false;
    escape_ = escape;

    auto p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* e = p + (bytes > 0 ? bytes : 0);
    while (p < e) {
        char32_t c = decode(p, e);
        bool literal = false;
        if (escape != noEscape && c == escape) {
            if (p >= e) {
                never_ = true;  // as the engine: a pattern ending in its escape matches nothing
                break;
            }
            c = decode(p, e);
            literal = true;
        }
        if (!literal && c == U'%') {
            if (tokens_.empty() || tokens_.back() != any)
                tokens_.push_back(any);
        } else if (!literal && c == U'_') {
            tokens_.push_back(one);
        } else {
            const char32_t f = foldWith(bmp, c);
            if (f != likeIgnored)
                tokens_.push_back(f);
        }
    }

    anchoredStart_ = tokens_.empty() || tokens_.front() != any;
    anchoredEnd_ = tokens_.empty() || tokens_.back() != any;
    std::uint32_t i = 0;
    const auto n = static_cast<std::uint32_t>(tokens_.size());
    while (i < n) {
        if (tokens_[i] == any) {
            ++i;
            continue;
        }
        Segment s;
        s.begin = i;
        while (i < n && tokens_[i] != any)
            ++i;
        s.end = i;
        prepareNeedles(s);
        segments_.push_back(s);
    }
}

// For a segment that begins with a literal, the last byte of every spelling of
// that literal in UTF-8 (and the byte before it): the scan for where the
// segment may begin looks for these only.
void LikePattern::prepareNeedles(Segment& s) const
{
    s.needleCount = 0;
    const char32_t first = tokens_[s.begin];
    if (first >= 0x10000 || first == 0xFFFD)
        return;  // supplementary letters and invalid bytes: the plain scan
    const FoldTables& t = tables();
    unsigned char pairs[2][8];
    int count = 0;
    for (std::uint32_t k = t.invBegin[first]; k < t.invBegin[first + 1]; ++k) {
        unsigned char buf[4];
        const int len = encodeUtf8(t.inv[k], buf);
        const unsigned char last = buf[len - 1];
        const unsigned char prev = len > 1 ? buf[len - 2] : 0;  // 0: a one-byte spelling
        bool known = false;
        for (int j = 0; j < count; ++j)
            known = known || (pairs[0][j] == prev && pairs[1][j] == last);
        if (known)
            continue;
        if (count == 8)
            return;  // too many spellings for the fast scan
        pairs[0][count] = prev;
        pairs[1][count] = last;
        ++count;
    }
    s.needleCount = static_cast<std::uint8_t>(count);
    for (int j = 0; j < count; ++j) {
        s.needles[j] = pairs[1][j];
        s.prevs[j] = pairs[0][j];
    }
}

// ---------------------------------------------------------------------------
// Matching

bool LikePattern::matchAt(const Segment& s, const unsigned char*& p, const unsigned char* end) const
{
    const char32_t* bmp = tables().bmp.data();
    const unsigned char* q = p;
    for (std::uint32_t i = s.begin; i < s.end; ++i) {
        char32_t c;
        if (!nextChar(bmp, q, end, c))
            return false;
        if (tokens_[i] != one && tokens_[i] != c)
            return false;
    }
    p = q;
    return true;
}

// Matches the segment against the last characters before `end`, not reaching
// below `from`; on success moves `end` to where the segment begins.
bool LikePattern::matchTail(const Segment& s, const unsigned char* from, const unsigned char*& end) const
{
    const char32_t* bmp = tables().bmp.data();
    const unsigned char* q = end;
    for (std::uint32_t i = s.end; i-- > s.begin;) {
        char32_t c;
        do {
            if (q <= from)
                return false;
            c = foldWith(bmp, decodeBack(from, q));
        } while (c == likeIgnored);
        if (tokens_[i] != one && tokens_[i] != c)
            return false;
    }
    end = q;
    return true;
}

namespace {

// The first byte in [p, e) that is the last byte of one of the needles, its
// previous byte (when the needle has one) also matching; p itself is only
// tested against one-byte needles (a longer character ending there began
// before p).
struct NeedleScan {
    int n = 0;
    unsigned char last[8] = {}, prev[8] = {};
#ifdef __SSE2__
    __m128i vLast[8], vPrev[8], vSingle[8];
#endif

    NeedleScan(const unsigned char* lastBytes, const unsigned char* prevBytes, int count) : n(count)
    {
        for (int i = 0; i < n; ++i) {
            last[i] = lastBytes[i];
            prev[i] = prevBytes[i];
#ifdef __SSE2__
            vLast[i] = _mm_set1_epi8(static_cast<char>(last[i]));
            vPrev[i] = _mm_set1_epi8(static_cast<char>(prev[i]));
            vSingle[i] = prev[i] == 0 ? _mm_set1_epi8(-1) : _mm_setzero_si128();
#endif
        }
    }

    bool hitAt(const unsigned char* q, const unsigned char* p) const
    {
        for (int i = 0; i < n; ++i)
            if (*q == last[i] && (prev[i] == 0 || (q > p && q[-1] == prev[i])))
                return true;
        return false;
    }

    const unsigned char* next(const unsigned char* p, const unsigned char* q, const unsigned char* e) const
    {
        if (q == p && q < e) {
            if (hitAt(q, p))
                return q;
            ++q;
        }
#ifdef __SSE2__
        while (e - q >= 16) {
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 1));
            __m128i m = _mm_setzero_si128();
            for (int i = 0; i < n; ++i)
                m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(y, vLast[i]),
                                                  _mm_or_si128(_mm_cmpeq_epi8(x, vPrev[i]), vSingle[i])));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
            if (mask)
                return q + __builtin_ctz(mask);
            q += 16;
        }
#endif
        for (; q < e; ++q)
            if (hitAt(q, p))
                return q;
        return nullptr;
    }
};

}  // namespace

// Finds the leftmost place at or after `p` where the segment matches; moves
// `p` past it.
bool LikePattern::find(const Segment& s, const unsigned char*& p, const unsigned char* end) const
{
    const char32_t* bmp = tables().bmp.data();
    const char32_t first = tokens_[s.begin];
    Segment rest = s;
    rest.begin = s.begin + 1;

    if (s.needleCount) {
        const NeedleScan scan(s.needles, s.prevs, s.needleCount);
        const unsigned char* q = p;
        while (const unsigned char* hit = scan.next(p, q, end)) {
            const unsigned char* lead = hit;
            if (*hit >= 0x80)
                for (int k = 0; k < 3 && lead > p && cont(*lead); ++k)
                    --lead;
            const unsigned char* r = lead;
            const char32_t c = decode(r, end);
            if (r == hit + 1 && foldWith(bmp, c) == first && matchAt(rest, r, end)) {
                p = r;
                return true;
            }
            q = hit + 1;
        }
        return false;
    }

    const unsigned char* q = p;
    for (;;) {
        char32_t c;
        if (!nextChar(bmp, q, end, c))
            return false;
        if (first == one || first == c) {
            const unsigned char* r = q;
            if (matchAt(rest, r, end)) {
                p = r;
                return true;
            }
        }
    }
}

bool LikePattern::match(const char* text, int bytes) const
{
    if (never_)
        return false;
    const char32_t* bmp = tables().bmp.data();
    auto p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* e = p + (bytes > 0 ? bytes : 0);

    if (segments_.empty())
        return !anchoredStart_ || onlyIgnored(bmp, p, e);  // "%" or ""

    std::size_t first = 0, last = segments_.size();
    if (anchoredStart_) {
        if (!matchAt(segments_[0], p, e))
            return false;
        if (last == 1 && anchoredEnd_)
            return onlyIgnored(bmp, p, e);
        first = 1;
    }
    if (anchoredEnd_) {
        if (!matchTail(segments_[last - 1], p, e))
            return false;
        --last;
    }
    for (std::size_t i = first; i < last; ++i)
        if (!find(segments_[i], p, e))
            return false;
    return true;
}

bool likeMatch(const char* pattern, int patternBytes, const char* text, int textBytes)
{
    return LikePattern(pattern, patternBytes).match(text, textBytes);
}

// ---------------------------------------------------------------------------
// The SQL function

namespace {

// Per registration: the last pattern compiled when the engine kept no
// auxiliary data (a pattern that changes from row to row), reused so that no
// row allocates.
struct LikeState {
    LikePattern cache;
    std::string cacheText;
    bool cacheValid = false;
    bool missedLastCall = false;
};

void deletePattern(void* p) { delete static_cast<LikePattern*>(p); }
void deleteState(void* p) { delete static_cast<LikeState*>(p); }

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* state = static_cast<LikeState*>(sqlite3_user_data(ctx));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;  // NULL, as the engine's LIKE

    char32_t escape = LikePattern::noEscape;
    if (argc == 3) {
        const unsigned char* z = sqlite3_value_text(argv[2]);
        if (!z)
            return;
        const int n = sqlite3_value_bytes(argv[2]);
        const unsigned char* p = z;
        escape = n > 0 ? decode(p, z + n) : 0;
        if (n == 0 || p != z + n) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }

    const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    if (!pattern) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (patternBytes > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }

    auto* compiled = static_cast<const LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (compiled && compiled->escape() == escape) {
        state->missedLastCall = false;
    } else {
        if (!state->cacheValid || state->cache.escape() != escape
            || state->cacheText.size() != static_cast<std::size_t>(patternBytes)
            || std::memcmp(state->cacheText.data(), pattern, state->cacheText.size()) != 0) {
            state->cacheText.assign(pattern, static_cast<std::size_t>(patternBytes));
            state->cache.compile(pattern, patternBytes, escape);
            state->cacheValid = true;
        }
        compiled = &state->cache;
        // A constant pattern keeps its compiled form for the whole statement;
        // one that missed on the call before is not constant: don't copy it.
        if (!state->missedLastCall)
            sqlite3_set_auxdata(ctx, 0, new LikePattern(state->cache), deletePattern);
        state->missedLastCall = true;
    }

    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int textBytes = sqlite3_value_bytes(argv[1]);
    if (!text) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_int(ctx, compiled->match(text, textBytes) ? 1 : 0);
}

}  // namespace

int registerLike(sqlite3* db)
{
    tables();  // built before the first row, not during it
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "like", 2, flags, new LikeState, likeFunction, nullptr, nullptr,
                                        deleteState);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, new LikeState, likeFunction, nullptr, nullptr,
                                        deleteState);
    return rc;
}

}  // namespace dbengine
