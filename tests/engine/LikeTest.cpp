// The layer's LIKE, on its own and through SQL statements.
#include "db/engine/Engine.h"
#include "db/engine/Like.h"
#include "LikeReference.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

using dbengine::likeMatch;

namespace {

struct Case {
    std::string pattern;
    std::string text;
    bool match;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "'" << c.text << "' LIKE '" << c.pattern << "'"; }

bool like(const std::string& pattern, const std::string& text)
{
    return likeMatch(pattern.data(), int(pattern.size()), text.data(), int(text.size()));
}

class LikeCases : public testing::TestWithParam<Case> {};

TEST_P(LikeCases, Matches)
{
    const Case& c = GetParam();
    EXPECT_EQ(like(c.pattern, c.text), c.match) << "'" << c.text << "' LIKE '" << c.pattern << "'";
    // The compiled form gives the same answer again (nothing kept between matches).
    dbengine::LikePattern compiled(c.pattern.data(), int(c.pattern.size()));
    EXPECT_EQ(compiled.match(c.text.data(), int(c.text.size())), c.match);
    EXPECT_EQ(compiled.match(c.text.data(), int(c.text.size())), c.match);
}

INSTANTIATE_TEST_SUITE_P(Wildcards, LikeCases, testing::Values(
    Case{"abc", "abc", true}, Case{"abc", "abcd", false}, Case{"abc", "ab", false},
    Case{"a%", "abc", true}, Case{"a%", "a", true}, Case{"a%", "ba", false},
    Case{"%c", "abc", true}, Case{"%c", "cab", false}, Case{"%b%", "abc", true}, Case{"%b%", "acd", false},
    Case{"a_c", "abc", true}, Case{"a_c", "ac", false}, Case{"a_c", "abbc", false},
    Case{"_", "a", true}, Case{"_", "", false}, Case{"__", "a", false}, Case{"___", "abc", true},
    Case{"a%b%c", "aXbYc", true}, Case{"a%b%c", "aXcYb", false}, Case{"a%b%c", "abc", true},
    Case{"%a%a%", "banana", true}, Case{"%a%a%a%a%", "banana", false}, Case{"a%%%b", "ab", true},
    Case{"%_%", "", false}, Case{"%_%", "x", true}, Case{"%ab", "aab", true}, Case{"%ab", "aba", false},
    Case{"a%a", "a", false}, Case{"a%a", "aa", true}, Case{"ab%ba", "aba", false}, Case{"ab%ba", "abba", true},
    Case{"%aa%", "a a", false}, Case{"%ana", "banana", true}, Case{"b%ana", "banana", true},
    Case{"%n_n%", "banana", true}, Case{"%n__n%", "banana", false}, Case{"_%_", "ab", true}, Case{"_%_", "a", false},
    Case{"%issip%", "mississippi", true}, Case{"%issipi%", "mississippi", false},
    Case{"%%", "", true}, Case{"%", "anything", true}));

INSTANTIATE_TEST_SUITE_P(EveryOtherCharacterIsItself, LikeCases, testing::Values(
    Case{"a\\%", "a\\b", true}, Case{"a\\%", "a%", false}, Case{"a\\_", "a\\x", true},
    Case{"[a]", "[a]", true}, Case{"[a]", "a", false}, Case{"a*", "a*", true}, Case{"a*", "ab", false},
    Case{"a?", "ab", false}, Case{"#1", "#1", true}, Case{"'", "'", true}));

INSTANTIATE_TEST_SUITE_P(Empty, LikeCases, testing::Values(
    Case{"", "", true}, Case{"", "a", false}, Case{"a", "", false}, Case{"%", "", true}));

INSTANTIATE_TEST_SUITE_P(Case, LikeCases, testing::Values(
    Case{"ABC", "abc", true}, Case{"abc", "ABC", true}, Case{"%HeLLo%", "say hello!", true},
    Case{"É", "é", true}, Case{"%ÄÖÜ%", "xäöüx", true}, Case{"ǅ", "ǆ", true}, Case{"ǅ", "Ǆ", true},
    Case{"ΑΒΓ", "αβγ", true}, Case{"Σ", "σ", true}, Case{"Σ", "ς", true}, Case{"%ΛΟΓΟΣ%", "ο λογος", true},
    Case{"%ΛΟΓΟΣ", "ο λογος", true}, Case{"ПРИВЕТ", "привет", true}, Case{"%мир%", "МИР", true},
    Case{"Ё", "ё", true}, Case{"Ա", "ա", true}, Case{"K", "\u212A", true}, Case{"%k%", "1\u212A2", true},
    Case{"\U00010400", "\U00010428", true}, Case{"%\U00010428", "x\U00010400", true},
    Case{"a", "b", false}, Case{"Б", "в", false}));

// ي ی ى; ك ک; ه ة ۀ; ا أ إ آ ٱ; و ؤ
INSTANTIATE_TEST_SUITE_P(LettersThatMatchEachOther, LikeCases, testing::Values(
    Case{"ي", "ی", true}, Case{"ی", "ي", true}, Case{"ی", "ى", true}, Case{"ى", "ي", true},
    Case{"ك", "ک", true}, Case{"ک", "ك", true},
    Case{"ه", "ة", true}, Case{"ة", "ۀ", true}, Case{"ۀ", "ه", true},
    Case{"ا", "أ", true}, Case{"ا", "إ", true}, Case{"ا", "آ", true}, Case{"ا", "ٱ", true}, Case{"آ", "إ", true},
    Case{"و", "ؤ", true}, Case{"ؤ", "و", true},
    Case{"%كتاب%", "این کتاب است", true}, Case{"%کتاب%", "اين كتاب است", true},
    Case{"%مدرسه%", "مدرسة", true}, Case{"خانۀ", "خانه", true}, Case{"%آب%", "اب", true},
    Case{"ب", "پ", false}, Case{"ک", "گ", false}, Case{"ه", "ح", false},
    Case{"ا", "ب", false}, Case{"و", "ۇ", false}));

// A letter stored precomposed or as its canonical decomposition (the letter,
// then hamza above U+0654, hamza below U+0655 or madda U+0653) is one spelling,
// one character for `_`, found forwards, backwards and by the fast scan.
INSTANTIATE_TEST_SUITE_P(OneSpellingHoweverEncoded, LikeCases, testing::Values(
    Case{"ئ", "ي\u0654", true}, Case{"ي\u0654", "ئ", true}, Case{"ئ", "ی\u0654", true}, Case{"ی\u0654", "ئ", true},
    Case{"ئ", "ي", true}, Case{"ی", "ئ", true}, Case{"ى", "ئ", true},
    Case{"ۀ", "ە\u0654", true}, Case{"ە\u0654", "ۀ", true}, Case{"ۀ", "ه\u0654", true}, Case{"ه\u0654", "ۀ", true},
    Case{"ە", "ه", true}, Case{"ة", "ە\u0654", true},
    Case{"آ", "ا\u0653", true}, Case{"ا\u0653", "آ", true}, Case{"أ", "ا\u0654", true}, Case{"ا\u0654", "أ", true},
    Case{"إ", "ا\u0655", true}, Case{"ا\u0655", "إ", true}, Case{"ؤ", "و\u0654", true}, Case{"و\u0654", "ؤ", true},
    Case{"ۂ", "ہ\u0654", true}, Case{"ہ\u0654", "ۂ", true}, Case{"ۓ", "ے\u0654", true}, Case{"ے\u0654", "ۓ", true},
    Case{"%مسئله%", "این مسي\u0654له است", true}, Case{"%مسي\u0654له%", "این مسئله است", true},
    Case{"%مسئله", "مسی\u0654له", true}, Case{"مسئل%", "مسي\u0654له", true}, Case{"%ئ%", "xxxxxxxxxxxxxxxxxxي\u0654", true},
    Case{"%ۀ%", "xxxxxxxxxxxxxxxxxxخانە\u0654", true}, Case{"%خانە\u0654 ما", "خانۀ ما", true},
    Case{"_", "ئ", true}, Case{"_", "ي\u0654", true}, Case{"__", "ي\u0654", false}, Case{"م__ئله", "مسي\u0654له", false},
    Case{"مس_له", "مسي\u0654له", true}, Case{"%_", "ۀ", true}, Case{"_%", "ە\u0654", true},
    Case{"ۂ", "ه", false}, Case{"ۓ", "ي", false}, Case{"ئ", "ب", false}, Case{"ۀ", "ح", false}));

// The Arabic letter mark U+061C, like LRM and RLM.
INSTANTIATE_TEST_SUITE_P(ArabicLetterMark, LikeCases, testing::Values(
    Case{"abc", "a\u061Cb\u061Cc", true}, Case{"\u061Cسلام", "سلام\u061C", true}, Case{"%سلام%", "\u061Cسلام", true},
    Case{"\u061C", "", true}, Case{"_", "\u061C", false}, Case{"a_b", "a\u061Cxb", true}));

// U+064B..U+065F, U+0670, tatweel U+0640, ZWNJ U+200C, LRM U+200E, RLM U+200F
INSTANTIATE_TEST_SUITE_P(IgnoredMarks, LikeCases, testing::Values(
    Case{"كتاب", "كِتاب", true}, Case{"كِتاب", "كتاب", true}, Case{"كَتَبَ", "كُتُبٌ", true},
    Case{"%كتاب%", "كـــتاب", true}, Case{"می‌خواهم", "میخواهم", true}, Case{"میخواهم", "می‌خواهم", true},
    Case{"abc", "a\u200Eb\u200Fc", true}, Case{"\u200Fabc\u200E", "abc", true},
    Case{"رحمن", "رحمٰن", true}, Case{"\u064Bx\u065F", "x", true},
    Case{"_", "\u064E", false}, Case{"a_b", "a\u0640b", false}, Case{"a_b", "a\u0640x\u0651b", true},
    Case{"", "\u200C\u0640", true}, Case{"%", "\u200C", true}, Case{"\u0640", "", true},
    Case{"%ب", "ب\u064E", true}, Case{"ب%", "\u064Eب", true},
    Case{"ك", "ك\u0654", true}, Case{"ا", "ا\u0653", true}));

INSTANTIATE_TEST_SUITE_P(Digits, LikeCases, testing::Values(
    Case{"۰۱۲۳۴۵۶۷۸۹", "0123456789", true}, Case{"٠١٢٣٤٥٦٧٨٩", "0123456789", true},
    Case{"۱۲۳", "١٢٣", true}, Case{"123", "۱۲۳", true}, Case{"%۴%", "a4b", true}, Case{"%4%", "a٤b", true},
    Case{"۱", "2", false}, Case{"۵", "٦", false}, Case{"1_", "١۰", true}));

INSTANTIATE_TEST_SUITE_P(InvalidUtf8AndNul, LikeCases, testing::Values(
    Case{"a%", "a\xFF\xFE", true}, Case{"a__", "a\xFF\xFE", true}, Case{"a_", "a\xFF\xFE", false},
    Case{"%b%", "\xC3", false}, Case{"_", "\xC3", true}, Case{"%\xE2\x82", "x\xE2\x82", true},
    Case{"__", "\xE2\x82", true}, Case{"_", "\xE2\x82\xAC", true},                  // € is one character
    Case{"___", "\xE0\x80\x80", true}, Case{"____", "\xF0\x9F\x98", false},          // one per byte
    Case{"%\xD8", "\xDB\x8C\x8C", true}, Case{"%_", "\xDB\x8C\x8C", true},
    Case{"%ی_", "\xDB\x8C\x8C", true}, Case{"ی%", "\xDB\x8C\x8C", true},
    Case{"%\xED\xA0\x80%", "\xED\xA0\x80", true},
    Case{std::string("a_b", 3), std::string("a\0b", 3), true}, Case{"a%", std::string("a\0b", 3), true},
    Case{"%b", std::string("a\0b", 3), true}, Case{"a", std::string("a\0", 2), false},
    Case{std::string("%\0%", 3), std::string("x\0y", 3), true}));

TEST(Like, LongTextAndPatternsNearBlockEdges)
{
    // The fast scan reads 16 bytes at a time: put the match at every offset.
    for (int pad = 0; pad < 40; ++pad) {
        std::string text(std::size_t(pad), 'x');
        text += "کتاب";
        EXPECT_TRUE(like("%كتاب%", text)) << pad;
        EXPECT_TRUE(like("%کتاب", text)) << pad;
        EXPECT_FALSE(like("%كتابی%", text)) << pad;
        std::string persian;
        for (int i = 0; i < pad; ++i)
            persian += "س";
        persian += "ي";
        EXPECT_TRUE(like("%ی", persian)) << pad;
        EXPECT_TRUE(like("%ی%", persian)) << pad;
        EXPECT_FALSE(like("%یی%", persian)) << pad;
        EXPECT_EQ(like("%ss%", std::string(std::size_t(pad), 'S')), pad >= 2) << pad;
    }
}

TEST(Like, ArabicLettersMatchTheirCanonicalDecomposition)
{
    // Every character of the Arabic blocks that has a canonical decomposition,
    // precomposed against decomposed and back.
    const std::pair<char32_t, char32_t> blocks[] = {
        {0x0600, 0x06FF}, {0x0750, 0x077F}, {0x0870, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
    int checked = 0;
    for (const auto& [first, last] : blocks)
        for (char32_t c = first; c <= last; ++c) {
            const QString one = QString::fromUcs4(&c, 1);
            const std::string composed = one.normalized(QString::NormalizationForm_C).toStdString();
            const std::string decomposed = one.normalized(QString::NormalizationForm_D).toStdString();
            if (composed == decomposed)
                continue;
            ++checked;
            EXPECT_TRUE(like(composed, decomposed)) << std::hex << "U+" << unsigned(c);
            EXPECT_TRUE(like(decomposed, composed)) << std::hex << "U+" << unsigned(c);
            EXPECT_TRUE(like("%" + composed + "%", "x" + decomposed + "y")) << std::hex << "U+" << unsigned(c);
        }
    EXPECT_GE(checked, 8);  // آ أ ؤ إ ئ ۀ ۂ ۓ
}

TEST(Like, WorstCaseStaysBounded)
{
    const std::string text(200000, 'a');
    EXPECT_FALSE(like("%aaaaaaaaab%", text));
    EXPECT_FALSE(like("%a%a%a%a%a%a%a%a%b", text));
    EXPECT_TRUE(like("%a%a%a%a%a%a%a%a%", text));
}

TEST(Like, AgreesWithAPlainReference)
{
    const char* const fragments[] = {
        "a", "A", "b", "B", "k", "K", "\u212A", "s", "ß", "ی", "ي", "ى", "ك", "ک", "ا", "آ", "ه", "ة", "ب",
        "\u064E", "\u0640", "\u200C", "\u200F", "۱", "1", "١", " ", "\xFF", "\xDB", "\x8C", "\xE2\x82",
        "\xF0\x9F\x98\x80", "(NUL)", "Σ", "ς", "σ", "ئ", "\u0654", "ۀ", "ە", "\u061C"};
    const int count = int(sizeof(fragments) / sizeof(*fragments));
    std::uint64_t state = 12345;
    auto next = [&](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % std::uint64_t(n));
    };
    auto fragment = [&](int i) { return i == 32 ? std::string("\0", 1) : std::string(fragments[i]); };
    int matches = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text, pattern;
        const int textLength = next(24);
        for (int i = 0; i < textLength; ++i)
            text += fragment(next(count));
        const int patternLength = next(8);
        for (int i = 0; i < patternLength; ++i) {
            const int r = next(10);
            if (r < 2)
                pattern += '%';
            else if (r < 3)
                pattern += '_';
            else if (r < 6 && !text.empty()) {
                // a fragment of the text, so that matches happen
                const std::size_t at = std::size_t(next(int(text.size())));
                pattern += text.substr(at, std::size_t(1 + next(4)));
            } else
                pattern += fragment(next(count));
        }
        const bool expected = likereference::like(pattern, text);
        matches += expected;
        ASSERT_EQ(like(pattern, text), expected) << "round " << round << ": '" << text << "' LIKE '" << pattern << "'";
    }
    EXPECT_GT(matches, 1000);
}

TEST(Like, FoldTable)
{
    EXPECT_EQ(dbengine::likeFold(U'A'), U'a');
    EXPECT_EQ(dbengine::likeFold(0x06CC), 0x064Au);
    EXPECT_EQ(dbengine::likeFold(0x06F7), U'7');
    EXPECT_EQ(dbengine::likeFold(0x0640), dbengine::likeIgnored);
    EXPECT_EQ(dbengine::likeFold(0x10400), 0x10428u);
    EXPECT_EQ(dbengine::likeFold(0x0626), 0x064Au);  // ئ joins the yeh class
    EXPECT_EQ(dbengine::likeFold(0x06C0), 0x0647u);  // ۀ and ە the heh class
    EXPECT_EQ(dbengine::likeFold(0x06D5), 0x0647u);
    EXPECT_EQ(dbengine::likeFold(0x06C2), dbengine::likeFold(0x06C1));
    EXPECT_EQ(dbengine::likeFold(0x061C), dbengine::likeIgnored);
}

// ---------------------------------------------------------------------------
// Through SQL statements

class LikeSql : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("like.sqlite"));
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        const char* schema =
            "CREATE TABLE Words (id INTEGER PRIMARY KEY, word TEXT, pattern TEXT);"
            "INSERT INTO Words (word, pattern) VALUES ('كتاب', '%ک%'), ('کتابخانه', 'کتاب%'), ('مدرسة', '_درسه'),"
            " ('Hello', 'h%'), (NULL, '%'), ('xyz', NULL), ('۱۲۳', '123');"
            "CREATE VIEW Books AS SELECT * FROM Words WHERE word LIKE '%کتاب%';";
        ASSERT_EQ(sqlite3_exec(raw, schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        db = dbengine::Database::open(path);
    }

    QString scalar(const QString& sql)
    {
        auto s = db->openQuery(sql);
        EXPECT_EQ(s->rowCount(), 1);
        return s->isNull(0, 0) ? QStringLiteral("NULL") : s->text(0, 0);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<dbengine::Database> db;
};

TEST_F(LikeSql, ReplacesTheEngineLike)
{
    EXPECT_EQ(scalar("SELECT 'ПРИВЕТ' LIKE 'привет'"), "1");  // the engine's LIKE folds ASCII only
    EXPECT_EQ(scalar("SELECT 'كتاب' LIKE 'کتاب'"), "1");
    EXPECT_EQ(scalar("SELECT 'كتاب' NOT LIKE 'کتاب'"), "0");
    EXPECT_EQ(scalar("SELECT like('%b%', 'abc')"), "1");
    EXPECT_EQ(scalar("SELECT 'a%b' LIKE 'a\\%b' ESCAPE '\\'"), "1");
    EXPECT_EQ(scalar("SELECT 'axb' LIKE 'a\\%b' ESCAPE '\\'"), "0");
    EXPECT_EQ(scalar("SELECT 'ABC' LIKE 'a\\b%' ESCAPE '\\'"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM Words WHERE word LIKE '%ک%'"), "2");
}

TEST_F(LikeSql, PrecomposedAndDecomposedTextAreFoundAlike)
{
    ASSERT_EQ(sqlite3_exec(db->handle(),
                           "CREATE TABLE Texts (t TEXT);"
                           "INSERT INTO Texts VALUES ('این مسئله'), ('مسي\u0654له'), ('مسیله'), ('مسله'),"
                           " ('خانۀ ما'), ('خانە\u0654'), ('خانه'), ('خان')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(scalar("SELECT count(*) FROM Texts WHERE t LIKE '%مسئله%'"), "3");
    EXPECT_EQ(scalar("SELECT count(*) FROM Texts WHERE t LIKE '%مسي\u0654له%'"), "3");
    EXPECT_EQ(scalar("SELECT count(*) FROM Texts WHERE t LIKE '%خانۀ%'"), "3");
    EXPECT_EQ(scalar("SELECT count(*) FROM Texts WHERE t LIKE '%خانە\u0654%'"), "3");
}

TEST_F(LikeSql, NullNeverMatches)
{
    EXPECT_EQ(scalar("SELECT NULL LIKE 'a'"), "NULL");
    EXPECT_EQ(scalar("SELECT 'a' LIKE NULL"), "NULL");
    EXPECT_EQ(scalar("SELECT NULL LIKE NULL"), "NULL");
    EXPECT_EQ(scalar("SELECT count(*) FROM Words WHERE word LIKE '%'"), "6");
    EXPECT_EQ(scalar("SELECT count(*) FROM Words WHERE word NOT LIKE '%'"), "0");
}

TEST_F(LikeSql, InvalidUtf8AndNulByLength)
{
    EXPECT_EQ(scalar("SELECT CAST(X'61FF62' AS TEXT) LIKE 'a_b'"), "1");
    EXPECT_EQ(scalar("SELECT CAST(X'610062' AS TEXT) LIKE 'a_b'"), "1");
    EXPECT_EQ(scalar("SELECT CAST(X'610062' AS TEXT) LIKE '%b'"), "1");
    EXPECT_EQ(scalar("SELECT CAST(X'C3' AS TEXT) LIKE '%a%'"), "0");
    EXPECT_EQ(scalar("SELECT 'a' LIKE CAST(X'FF' AS TEXT)"), "0");
    EXPECT_EQ(scalar("SELECT 12345 LIKE '%34%'"), "1");
}

TEST_F(LikeSql, PatternFromEveryRow)
{
    // A pattern that changes from row to row is compiled for each.
    auto s = db->openQuery("SELECT id FROM Words WHERE word LIKE pattern ORDER BY id");
    ASSERT_EQ(s->rowCount(), 5);
    EXPECT_EQ(s->text(0, 0), "1");
    EXPECT_EQ(s->text(1, 0), "2");
    EXPECT_EQ(s->text(2, 0), "3");
    EXPECT_EQ(s->text(3, 0), "4");
    EXPECT_EQ(s->text(4, 0), "7");
}

TEST_F(LikeSql, AViewUsingLikeStillWorks)
{
    // The view's LIKE is ours, allowed in the schema with trusted_schema off.
    auto s = db->openTable("Books");
    ASSERT_EQ(s->rowCount(), 2);
    EXPECT_EQ(s->text(0, 1), QString::fromUtf8("كتاب"));
    EXPECT_EQ(s->text(1, 1), QString::fromUtf8("کتابخانه"));
}

TEST_F(LikeSql, CaseSensitiveLikePragmaCannotBringBackTheEngineLike)
{
    db->openQuery("PRAGMA case_sensitive_like = ON");
    EXPECT_EQ(scalar("SELECT 'ABC' LIKE 'abc'"), "1");
    EXPECT_EQ(scalar("SELECT 'كتاب' LIKE 'کتاب'"), "1");
}

TEST_F(LikeSql, PatternTooLong)
{
    const QString pattern(60000, QChar('a'));
    try {
        db->openQuery("SELECT 'a' LIKE '" + pattern + "'");
        FAIL() << "no error";
    } catch (const dbengine::EngineError& e) {
        EXPECT_EQ(e.message(), "LIKE or GLOB pattern too complex.");
    }
}

TEST_F(LikeSql, EscapeMustBeOneCharacter)
{
    try {
        db->openQuery("SELECT 'a' LIKE 'a' ESCAPE 'ab'");
        FAIL() << "no error";
    } catch (const dbengine::EngineError& e) {
        EXPECT_EQ(e.message(), "ESCAPE expression must be a single character.");
    }
}

}  // namespace
