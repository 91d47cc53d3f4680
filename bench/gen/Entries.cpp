#include "bench/gen/Entries.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace benchgen {

namespace {

// A small generator of our own, so that a seed gives the same file with any
// standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t next()
    {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int range(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
    bool chance(double p) { return double(next() >> 11) * (1.0 / 9007199254740992.0) < p; }

private:
    std::uint64_t s_;
};

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Persian letters roughly by frequency; 'Y' and 'K' stand for yeh and kaf,
// spelled the Arabic way mostly.
const char32_t letters[] = {
    0x0627, 0x0627, 0x0627, 0x0627, 0x0627, 0x0628, 0x0628, 0x067E, 0x062A, 0x062A, 0x062B, 0x062C, 0x0686,
    0x062D, 0x062E, 0x062F, 0x062F, 0x062F, 0x0630, 0x0631, 0x0631, 0x0631, 0x0631, 0x0632, 0x0698, 0x0633,
    0x0633, 0x0634, 0x0635, 0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x0642, 'K',    'K',    0x06AF,
    0x0644, 0x0644, 0x0645, 0x0645, 0x0645, 0x0646, 0x0646, 0x0646, 0x0648, 0x0648, 0x0648, 0x0647, 0x0647,
    0x0647, 'Y',    'Y',    'Y',    'Y',
};

// Common words, written with 'Y' and 'K' for yeh and kaf; '|' is a ZWNJ.
const char* const commonWords[] = {
    "و",      "در",     "به",    "از",     "Kه",     "اYن",   "را",     "با",    "است",   "آن",
    "براY",   "Yك",     "هر",    "مY|شود", "نماز",   "روزه",  "خدا",    "حKم",   "مسئله", "اگر",
    "براساس", "شرعY",   "واجب",  "مستحب",  "احتYاط", "مKلف",  "آن|ها",  "بYن",   "Kرد",   "باشد",
    "وضو",    "غسل",    "نجس",   "پاك",    "قبله",   "مسجد",  "امام",   "رساله", "فتوا",  "تقلYد",
};

struct Spelling {
    Random& random;
    // Spells a word: yeh and kaf Arabic mostly, Persian sometimes.
    std::string word(const char* pattern, bool persianForms)
    {
        std::string out;
        for (const char* p = pattern; *p;) {
            if (*p == 'Y') {
                out += utf8(persianForms ? 0x06CC : 0x064A);
                ++p;
            } else if (*p == 'K') {
                out += utf8(persianForms ? 0x06A9 : 0x0643);
                ++p;
            } else if (*p == '|') {
                out += utf8(0x200C);
                ++p;
            } else {
                out += *p++;
            }
        }
        return out;
    }
};

// The search phrases, in the generator's spelling.
const char* const oftenPhrase = "احKام نماز";
const char* const rarePhrase = "زKات فطرYه";
const char* const neverPhrase = "سYمرغ Kوهستان";

class TextMaker {
public:
    explicit TextMaker(Random& random) : random_(random)
    {
        for (const char* w : commonWords) {
            arabic_.push_back(Spelling{random}.word(w, false));
            persian_.push_back(Spelling{random}.word(w, true));
        }
        often_[0] = Spelling{random}.word(oftenPhrase, false);
        often_[1] = Spelling{random}.word(oftenPhrase, true);
        rare_[0] = Spelling{random}.word(rarePhrase, false);
        rare_[1] = Spelling{random}.word(rarePhrase, true);
    }

    // About `chars` characters of words; the often and rare phrases put in
    // with the given chances.
    void text(std::string& out, int chars, double oftenChance, double rareChance)
    {
        out.clear();
        int length = 0;
        const int oftenAt = random_.chance(oftenChance) ? random_.range(0, std::max(0, chars - 12)) : -1;
        const int rareAt = random_.chance(rareChance) ? random_.range(0, std::max(0, chars - 12)) : -1;
        bool oftenDone = oftenAt < 0, rareDone = rareAt < 0;
        while (length < chars) {
            if (length)
                out += random_.chance(0.04) ? (random_.chance(0.5) ? "، " : ". ") : " ";
            ++length;
            if (!oftenDone && length >= oftenAt) {
                out += often_[random_.chance(0.15)];
                length += 10;
                oftenDone = true;
            } else if (!rareDone && length >= rareAt) {
                out += rare_[random_.chance(0.15)];
                length += 10;
                rareDone = true;
            } else if (random_.chance(0.35)) {
                // A common word, the first ones most often.
                const int n = int(sizeof(commonWords) / sizeof(*commonWords));
                const int i = std::min(random_.range(0, n - 1), random_.range(0, n - 1));
                out += random_.chance(0.15) ? persian_[std::size_t(i)] : arabic_[std::size_t(i)];
                length += 4;
            } else {
                const int n = random_.range(2, 7);
                const bool persianForms = random_.chance(0.15);
                for (int k = 0; k < n; ++k) {
                    char32_t c = letters[random_.range(0, int(sizeof(letters) / sizeof(*letters)) - 1)];
                    if (c == 'Y')
                        c = persianForms ? 0x06CC : 0x064A;
                    else if (c == 'K')
                        c = persianForms ? 0x06A9 : 0x0643;
                    out += utf8(c);
                    if (k == 1 && n > 3 && random_.chance(0.005))
                        out += utf8(0x0640);  // tatweel
                }
                length += n;
            }
        }
    }

private:
    Random& random_;
    std::vector<std::string> arabic_, persian_;
    std::string often_[2], rare_[2];
};

}  // namespace

struct EntryMaker::State {
    explicit State(unsigned seed) : random(seed), maker(random) {}
    Random random;
    TextMaker maker;
};

EntryMaker::EntryMaker(unsigned seed) : state_(std::make_unique<State>(seed)) {}
EntryMaker::~EntryMaker() = default;

void EntryMaker::next(Entry& e)
{
    Random& random = state_->random;
    TextMaker& maker = state_->maker;
    maker.text(e.title, random.range(20, 80), 0.10, 0.002);
    maker.text(e.question, random.range(100, 600), 0.45, 0.005);
    const int answerChars = random.chance(0.01) ? random.range(3000, 30000) : random.range(300, 3000);
    maker.text(e.answer, answerChars, 0.5, 0.005);
    const int sourceChars = random.range(0, 200);
    if (sourceChars < 10)
        e.sources.clear();
    else
        maker.text(e.sources, sourceChars, 0.0, 0.0);
}

PhraseSpellings phraseSpellings()
{
    Random unused(0);
    Spelling spell{unused};
    return {spell.word(oftenPhrase, false), spell.word(rarePhrase, false), spell.word(neverPhrase, false)};
}

}  // namespace benchgen
