// Rich text: RTF read into paragraphs of formatted runs, its plain text, and
// the runs laid out in a box as Text items.
#include "report/QRRichText.h"
#include "report/QRRichTextLayout.h"

#include "PageImage.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// ---- Plain text ----------------------------------------------------------------------
struct PlainCase {
    const char* name;
    QString input;
    QString plain;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class RtfToPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(RtfToPlain, GivesTheTextWithoutControlWords) {
    EXPECT_EQ(RichTextToPlainText(GetParam().input).toStdString(), GetParam().plain.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfToPlain,
    ::testing::Values(
        PlainCase{"PlainTextUnchanged", QStringLiteral("نماز {مسافر} \\par"), QStringLiteral("نماز {مسافر} \\par")},
        PlainCase{"FontTableDropped", QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Tahoma;}}\\f0\\fs16 Hello}"),
                  QStringLiteral("Hello")},
        PlainCase{"ParagraphsBecomeLines", QStringLiteral("{\\rtf1 one\\par two\\line three\\par}"),
                  QStringLiteral("one\ntwo\nthree")},
        PlainCase{"CodePageBytes", QStringLiteral("{\\rtf1\\ansi\\ansicpg1256 \\'e3\\'c7}"), QStringLiteral("ما")},
        PlainCase{"UnicodeWithFallbackSkipped", QStringLiteral("{\\rtf1\\uc1 \\u1587?\\u1604?}"),
                  QStringLiteral("سل")},
        PlainCase{"EscapedBracesAndBackslash", QStringLiteral("{\\rtf1 a\\{b\\}c\\\\d}"), QStringLiteral("a{b}c\\d")},
        PlainCase{"IgnorableDestinationDropped", QStringLiteral("{\\rtf1{\\*\\generator Riched20;}text}"),
                  QStringLiteral("text")},
        PlainCase{"AControlWordEndsAtALetterThatIsNotAscii", QStringLiteral("{\\rtf1 a\\parب}"),
                  QStringLiteral("a\nب")},
        PlainCase{"DeepNestingIsRefusedAndStaysAsItIs",
                  QStringLiteral("{\\rtf1") + QString(300, QLatin1Char('{')) + QStringLiteral("x"),
                  QStringLiteral("{\\rtf1") + QString(300, QLatin1Char('{')) + QStringLiteral("x")},
        PlainCase{"NotRtfAfterTheBraceStaysAsItIs", QStringLiteral("{\\rtfx a}"), QStringLiteral("{\\rtfx a}")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Runs ----------------------------------------------------------------------------------
// A paragraph as "props: [format]text[format]text", paragraphs joined by " | ".
std::string Describe(const std::optional<TQRRichText>& rich) {
    if (!rich) return "(refused)";
    QStringList paragraphs;
    for (const TQRRichParagraph& p : rich->paragraphs) {
        QStringList props;
        static const char* const aligns[] = {"", "ql", "qr", "qc", "qj"};
        if (p.align != TQRRichAlign::Default) props << QLatin1String(aligns[int(p.align)]);
        if (p.direction == TQRRichDirection::LeftToRight) props << QStringLiteral("ltr");
        if (p.direction == TQRRichDirection::RightToLeft) props << QStringLiteral("rtl");
        QString out = props.isEmpty() ? QString() : props.join(QLatin1Char(' ')) + QStringLiteral(": ");
        for (const TQRRichRun& r : p.runs) {
            QStringList a;
            if (r.bold) a << QStringLiteral("b");
            if (r.italic) a << QStringLiteral("i");
            if (r.underline) a << QStringLiteral("ul");
            if (r.strikeOut) a << QStringLiteral("strike");
            if (r.halfPoints) a << QStringLiteral("fs=%1").arg(r.halfPoints);
            if (!r.fontName.isEmpty()) a << QStringLiteral("f=") + r.fontName;
            if (r.color.isValid()) a << QStringLiteral("c=") + r.color.name();
            out += QLatin1Char('[') + a.join(QLatin1Char(',')) + QLatin1Char(']') + r.text;
        }
        paragraphs << out;
    }
    return paragraphs.join(QStringLiteral(" | ")).toStdString();
}

struct RunsCase {
    const char* name;
    QString rtf;
    QString runs;
};

void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }

class RtfRuns : public ::testing::TestWithParam<RunsCase> {};

TEST_P(RtfRuns, ReadsTheFormattedRuns) { EXPECT_EQ(Describe(ReadRtf(GetParam().rtf)), GetParam().runs.toStdString()); }

const QString kRed = QStringLiteral("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}");

INSTANTIATE_TEST_SUITE_P(
    Formats, RtfRuns,
    ::testing::Values(
        RunsCase{"BoldInAGroup", QStringLiteral("{\\rtf1 a{\\b b}c}"), QStringLiteral("[]a[b]b[]c")},
        RunsCase{"BoldOffWithZero", QStringLiteral("{\\rtf1 \\b a\\b0 b}"), QStringLiteral("[b]a[]b")},
        RunsCase{"ItalicUnderlineStrike", QStringLiteral("{\\rtf1 \\i a\\ul b\\ulnone\\strike c\\i0\\uldb d}"),
                 QStringLiteral("[i]a[i,ul]b[i,strike]c[ul,strike]d")},
        RunsCase{"FontSizeInHalfPoints", QStringLiteral("{\\rtf1 \\fs40 big}"), QStringLiteral("[fs=40]big")},
        RunsCase{"HugeFontSizeIsClamped", QStringLiteral("{\\rtf1 \\fs99999999999999999999 x}"),
                 QStringLiteral("[fs=3276]x")},
        RunsCase{"ZeroFontSizeIsIgnored", QStringLiteral("{\\rtf1 \\fs0 x}"), QStringLiteral("[]x")},
        RunsCase{"ColourFromTheTable", QStringLiteral("{\\rtf1") + kRed + QStringLiteral("\\cf1 r\\cf2 b\\cf0 a\\cf9 n}"),
                 QStringLiteral("[c=#ff0000]r[c=#0000ff]b[]an")},
        RunsCase{"ColourComponentsAreClamped", QStringLiteral("{\\rtf1{\\colortbl\\red999\\green-5\\blue7;}\\cf0 x}"),
                 QStringLiteral("[c=#ff0007]x")},
        RunsCase{"PlainResetsTheCharacterFormat",
                 QStringLiteral("{\\rtf1") + kRed + QStringLiteral("\\b\\i\\cf1\\fs30 a\\plain b}"),
                 QStringLiteral("[b,i,fs=30,c=#ff0000]a[]b")},
        RunsCase{"HiddenTextIsDropped", QStringLiteral("{\\rtf1 a{\\v hidden}b}"), QStringLiteral("[]ab")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FontsAndCodePages, RtfRuns,
    ::testing::Values(
        RunsCase{"CharsetOfEachFont",
                 QStringLiteral("{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset178 Tahoma;}{\\f1\\fswiss\\fcharset0 Arial;}}"
                                "\\f0\\'e3\\'c7 \\f1 caf\\'e9}"),
                 QStringLiteral("[f=Tahoma]ما [f=Arial]café")},
        RunsCase{"HebrewAndCyrillicCharsets",
                 QStringLiteral("{\\rtf1{\\fonttbl{\\f0\\fcharset177 A;}{\\f1\\fcharset204 B;}}\\f0\\'e0\\f1\\'c4}"),
                 QStringLiteral("[f=A]א[f=B]Д")},
        RunsCase{"CodePageOfTheFontBeatsItsCharset",
                 QStringLiteral("{\\rtf1{\\fonttbl{\\f0\\fcharset0\\cpg1251 X;}}\\f0\\'c4}"), QStringLiteral("[f=X]Д")},
        RunsCase{"DefaultCharsetTakesTheDocumentsCodePage",
                 QStringLiteral("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 X;}}\\f0\\'c4}"),
                 QStringLiteral("[f=X]Д")},
        RunsCase{"NoCodePageNamedReadsArabic", QStringLiteral("{\\rtf1 \\'e3}"), QStringLiteral("[]م")},
        RunsCase{"DefaultFont", QStringLiteral("{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Tahoma;}}x}"),
                 QStringLiteral("[f=Tahoma]x")},
        RunsCase{"FontTableWithoutGroups",
                 QStringLiteral("{\\rtf1{\\fonttbl\\f0\\froman Times New Roman;\\f1\\fswiss Arial;}\\f0 a\\f1 b}"),
                 QStringLiteral("[f=Times New Roman]a[f=Arial]b")},
        RunsCase{"FontNameInItsCodePage",
                 QStringLiteral("{\\rtf1{\\fonttbl{\\f0\\fcharset178 \\'c8 Nazanin{\\*\\falt X};}}\\f0 x}"),
                 QStringLiteral("[f=ب Nazanin]x")},
        RunsCase{"UnknownFontTakesTheBoxsFont", QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f7 x}"),
                 QStringLiteral("[]x")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Characters, RtfRuns,
    ::testing::Values(
        RunsCase{"UnicodeSkipsItsFallback", QStringLiteral("{\\rtf1\\uc2\\u1587\\'3f\\'3fa}"), QStringLiteral("[]سa")},
        RunsCase{"UnicodeWithoutFallback", QStringLiteral("{\\rtf1\\uc0\\u1587 a}"), QStringLiteral("[]سa")},
        RunsCase{"FallbackCountsAControlWordAsOne", QStringLiteral("{\\rtf1\\uc1\\u1587\\'c7b}"), QStringLiteral("[]سb")},
        RunsCase{"FallbackEndsAtAGroup", QStringLiteral("{\\rtf1\\uc3\\u1587{a}b}"), QStringLiteral("[]سab")},
        RunsCase{"NegativeUnicodeIsTheUpperHalf", QStringLiteral("{\\rtf1\\u-1601?}"),
                 QStringLiteral("[]") + QChar(0xF9BF)},
        RunsCase{"UnicodeOutOfRange", QStringLiteral("{\\rtf1\\u99999?x\\u-99999?y}"),
                 QStringLiteral("[]\uFFFDx\uFFFDy")},
        RunsCase{"SurrogatePair", QStringLiteral("{\\rtf1\\u-10179?\\u-8704?}"), QStringLiteral("[]\U0001F600")},
        RunsCase{"LoneSurrogate", QStringLiteral("{\\rtf1\\u55357?x}"), QStringLiteral("[]\uFFFDx")},
        RunsCase{"HugeSkipCountEndsWithItsGroup", QStringLiteral("{\\rtf1{\\uc99999999999\\u1587 abc}def}"),
                 QStringLiteral("[]سdef")},
        RunsCase{"SpecialCharacters",
                 QStringLiteral("{\\rtf1 a\\~b\\_c\\emdash\\lquote\\zwnj\\-d}"),
                 QStringLiteral("[]a\u00A0b\u2011c\u2014\u2018\u200Cd")},
        RunsCase{"LineBreakAndTab", QStringLiteral("{\\rtf1 a\\line b\\tab c}"), QStringLiteral("[]a\u2028b\tc")},
        RunsCase{"NewLinesInTheSourceAreNotText", QStringLiteral("{\\rtf1 a\r\nb}"), QStringLiteral("[]ab")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ParagraphsAndGroups, RtfRuns,
    ::testing::Values(
        RunsCase{"AlignmentAndDirection",
                 QStringLiteral("{\\rtf1\\pard\\rtlpar\\qr a\\par\\pard\\qc b\\par\\ql c\\par\\qj d\\par\\ltrpar e}"),
                 QStringLiteral("qr rtl: []a | qc: []b | ql: []c | qj: []d | qj ltr: []e")},
        RunsCase{"PropertiesAfterTheTextCount", QStringLiteral("{\\rtf1\\pard a\\qc\\par b}"),
                 QStringLiteral("qc: []a | qc: []b")},
        RunsCase{"PropertiesOfAGroupThatEndedBeforeThePar", QStringLiteral("{\\rtf1{\\qr a}\\par b}"),
                 QStringLiteral("qr: []a | []b")},
        RunsCase{"EmptyParagraphsStayTheLastParagraphMarkDoesNot", QStringLiteral("{\\rtf1 a\\par\\par b\\par}"),
                 QStringLiteral("[]a |  | []b")},
        RunsCase{"EscapedNewLineIsAParagraph", QStringLiteral("{\\rtf1 a\\\nb}"), QStringLiteral("[]a | []b")},
        RunsCase{"IgnorableAndKnownDestinations",
                 QStringLiteral("{\\rtf1{\\*\\foo bar}{\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}{\\pict\\wmetafile8 "
                                "0102}x}"),
                 QStringLiteral("[]x")},
        RunsCase{"BinaryDataIsSkipped", QStringLiteral("{\\rtf1{\\pict\\bin4 }}{}}x}"), QStringLiteral("[]x")},
        RunsCase{"HugeBinaryLengthEndsAtTheEnd", QStringLiteral("{\\rtf1 a{\\pict\\bin99999999999 b}"),
                 QStringLiteral("[]a")},
        RunsCase{"FieldShowsItsResult",
                 QStringLiteral("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}"), QStringLiteral("[]link")},
        RunsCase{"CutShortEndsItsGroups", QStringLiteral("{\\rtf1{\\b bold"), QStringLiteral("[b]bold")},
        RunsCase{"CutShortInAControlWord", QStringLiteral("{\\rtf1 a\\"), QStringLiteral("[]a")},
        RunsCase{"CutShortInAByte", QStringLiteral("{\\rtf1 a\\'e"), QStringLiteral("[]a")},
        RunsCase{"TextAfterTheDocumentIsNotRead", QStringLiteral("{\\rtf1 a}tail"), QStringLiteral("[]a")},
        RunsCase{"NestingAsDeepAsWritersGo",
                 QStringLiteral("{\\rtf1") + QString(200, QLatin1Char('{')) + QStringLiteral("\\b x"),
                 QStringLiteral("[b]x")},
        RunsCase{"DeeperNestingIsRefused",
                 QStringLiteral("{\\rtf1") + QString(300, QLatin1Char('{')) + QStringLiteral("x"),
                 QStringLiteral("(refused)")},
        RunsCase{"NotRtf", QStringLiteral("plain {\\rtf1 x}"), QStringLiteral("(refused)")},
        RunsCase{"HugeAndNegativeParameters", QStringLiteral("{\\rtf1\\b99999999999999999999\\f-5\\cf-3 a}"),
                 QStringLiteral("[b]a")},
        RunsCase{"NoTextAtAll", QStringLiteral("{\\rtf1}"), QStringLiteral("")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfRuns, AnEmptyParagraphKeepsTheFormatOfItsMark) {
    const auto rich = ReadRtf(QStringLiteral("{\\rtf1\\fs40 a\\par\\fs60\\par\\fs20}"));
    ASSERT_TRUE(rich);
    ASSERT_EQ(rich->paragraphs.size(), 2u);
    EXPECT_EQ(rich->paragraphs[0].mark.halfPoints, 40);
    EXPECT_TRUE(rich->paragraphs[1].runs.empty());
    EXPECT_EQ(rich->paragraphs[1].mark.halfPoints, 60);
}

TEST(RtfRuns, DefaultTabWidth) {
    EXPECT_EQ(ReadRtf(QStringLiteral("{\\rtf1 x}"))->defaultTabTwips, 720);
    EXPECT_EQ(ReadRtf(QStringLiteral("{\\rtf1\\deftab1440 x}"))->defaultTabTwips, 1440);
    EXPECT_EQ(ReadRtf(QStringLiteral("{\\rtf1\\deftab0 x}"))->defaultTabTwips, 15);
}

// ---- Layout -------------------------------------------------------------------------------
class RichLayout : public ::testing::Test {
protected:
    // A box 100 x 50 mm at (10 mm, 20 mm); Liberation Sans at 3 mm.
    TQRRichTextBox Box(bool rtl = false) {
        TQRRichTextBox box;
        box.rect = QRectF(1000, 2000, 10000, 5000);
        box.font = QFont(QStringLiteral("Liberation Sans"));
        box.font.setPixelSize(300);
        box.color = Qt::black;
        box.rightToLeft = rtl;
        box.alignment = rtl ? Qt::AlignRight : Qt::AlignLeft;
        box.source = QStringLiteral("Box");
        return box;
    }
    std::vector<TQRDrawItem> Lay(const QString& rtf, const TQRRichTextBox& box) {
        const auto rich = ReadRtf(rtf);
        EXPECT_TRUE(rich) << rtf.toStdString();
        return rich ? LayOutRichText(*rich, box) : std::vector<TQRDrawItem>();
    }
    static QStringList Texts(const std::vector<TQRDrawItem>& items) {
        QStringList out;
        for (const auto& item : items) out << item.text;
        return out;
    }
    static qreal Baseline(const TQRDrawItem& item) { return item.rect.top() + QFontMetricsF(item.font).ascent(); }
    static const TQRDrawItem* Find(const std::vector<TQRDrawItem>& items, const QString& text) {
        for (const auto& item : items)
            if (item.text == text) return &item;
        return nullptr;
    }
};

TEST_F(RichLayout, EachFormatBecomesATextItemOnTheLinesBaseline) {
    const auto items = Lay(QStringLiteral("{\\rtf1") + kRed + QStringLiteral("plain {\\b bold} {\\cf1 red} {\\fs40 big}}"),
                           Box());
    ASSERT_EQ(Texts(items), (QStringList{"plain", "bold", "red", "big"}));
    for (const auto& item : items) {
        EXPECT_EQ(item.kind, TQRDrawItem::Text);
        EXPECT_EQ(item.source, QStringLiteral("Box"));
        EXPECT_FALSE(item.rightToLeft);
        EXPECT_NEAR(Baseline(item), Baseline(items[0]), 1.0) << item.text.toStdString();
    }
    EXPECT_FALSE(items[0].font.bold());
    EXPECT_TRUE(items[1].font.bold());
    EXPECT_EQ(items[0].color, QColor(Qt::black));
    EXPECT_EQ(items[2].color, QColor(Qt::red));
    EXPECT_EQ(items[0].font.pixelSize(), 300) << "the box's size where the text sets none";
    EXPECT_EQ(items[3].font.pixelSize(), 706) << "20 points";
    EXPECT_NEAR(items[0].rect.left(), 1000, 1);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_GT(items[i].rect.left(), items[i - 1].rect.right());
}

TEST_F(RichLayout, ParagraphsTakeTheirAlignmentOrTheBoxs) {
    const auto items =
        Lay(QStringLiteral("{\\rtf1\\pard\\ql left\\par\\pard\\qr right\\par\\pard\\qc centre\\par\\pard plain}"), Box());
    ASSERT_EQ(Texts(items), (QStringList{"left", "right", "centre", "plain"}));
    EXPECT_NEAR(items[0].rect.left(), 1000, 1);
    EXPECT_NEAR(items[1].rect.right(), 11000, 1);
    EXPECT_NEAR(items[2].rect.center().x(), 6000, 1);
    EXPECT_NEAR(items[3].rect.left(), 1000, 1);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_GT(items[i].rect.top(), items[i - 1].rect.top());

    // A right-to-left box puts paragraphs that set nothing at its right edge,
    // right to left.
    const auto rtl = Lay(QStringLiteral("{\\rtf1 \\u1587?\\u1604?\\u1575?\\u1605?}"), Box(true));
    ASSERT_EQ(rtl.size(), 1u);
    EXPECT_TRUE(rtl[0].rightToLeft);
    EXPECT_NEAR(rtl[0].rect.right(), 11000, 1);
}

TEST_F(RichLayout, MixedDirectionsArePlacedInVisualOrder) {
    // Persian, then Latin, then Persian in a right-to-left paragraph: the
    // first word at the right, the Latin in the middle, the last at the left.
    const auto items = Lay(QStringLiteral("{\\rtf1\\rtlpar\\qr \\u1587?\\u1604?\\u1575?\\u1605? abc def "
                                          "\\u1583?\\u1606?\\u1740?\\u1575?}"),
                           Box(false));
    ASSERT_EQ(items.size(), 3u) << Texts(items).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(items[0].text, QStringLiteral("سلام"));
    EXPECT_EQ(items[1].text, QStringLiteral("abc def"));
    EXPECT_EQ(items[2].text, QStringLiteral("دنیا"));
    EXPECT_TRUE(items[0].rightToLeft);
    EXPECT_FALSE(items[1].rightToLeft);
    EXPECT_TRUE(items[2].rightToLeft);
    EXPECT_NEAR(items[0].rect.right(), 11000, 1);
    EXPECT_GT(items[0].rect.left(), items[1].rect.right());
    EXPECT_GT(items[1].rect.left(), items[2].rect.right());
}

TEST_F(RichLayout, JustifiedLinesReachBothEdgesButTheLast) {
    QString words;
    for (int i = 0; i < 60; ++i) words += QStringLiteral("word%1 ").arg(i);
    const auto items = Lay(QStringLiteral("{\\rtf1\\qj ") + words + QStringLiteral("}"), Box());
    ASSERT_GT(items.size(), 3u);
    // The pieces of the first line.
    std::vector<const TQRDrawItem*> first;
    for (const auto& item : items)
        if (std::abs(item.rect.top() - items[0].rect.top()) < 1) first.push_back(&item);
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first.front()->rect.left(), 1000, 1);
    // Spread to the right edge: the last glyph's ink reaches it, its advance
    // may stop short by its right bearing.
    EXPECT_NEAR(first.back()->rect.right(), 11000, 30) << "spread to the right edge";
    EXPECT_LT(items.back().rect.right(), 10000) << "the last line is not spread";
}

TEST_F(RichLayout, OnlyTheWholeLinesThatFitArePrintedFromTheFirst) {
    QString rtf = QStringLiteral("{\\rtf1 ");
    for (int i = 0; i < 40; ++i) rtf += QStringLiteral("line%1\\par ").arg(i);
    rtf += QStringLiteral("}");
    TQRRichTextBox box = Box();
    box.rect.setHeight(1234);
    const auto items = Lay(rtf, box);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].text, QStringLiteral("line0"));
    const qreal lineHeight = items[1].rect.top() - items[0].rect.top();
    const int fit = int(items.size());
    EXPECT_LE(fit * lineHeight, 1234 + 0.01);
    EXPECT_GT((fit + 1) * lineHeight, 1234) << "every line that fits whole is printed";
    EXPECT_LE(items.back().rect.bottom(), box.rect.bottom() + 1);
    EXPECT_EQ(items.back().text, QStringLiteral("line%1").arg(fit - 1));
}

TEST_F(RichLayout, ALongParagraphGivesTheSameLinesHoweverMuchOfItTheBoxShows) {
    // About 30,000 characters in one paragraph, a bold word now and then.
    QString rtf = QStringLiteral("{\\rtf1\\qj ");
    for (int i = 0; i < 3000; ++i) rtf += i % 7 ? QStringLiteral("word%1 ").arg(i) : QStringLiteral("{\\b bold%1} ").arg(i);
    rtf += QStringLiteral("}");
    TQRRichTextBox box = Box();
    box.rect.setHeight(1e6);
    const auto all = Lay(rtf, box);
    ASSERT_GT(all.size(), 800u);
    EXPECT_TRUE(all.back().text.endsWith(QStringLiteral("word2999"))) << all.back().text.toStdString();
    for (const qreal height : {1000.0, 30000.0, 100000.0}) {
        box.rect.setHeight(height);
        const auto shown = Lay(rtf, box);
        std::vector<TQRDrawItem> expected;
        for (const auto& item : all)
            if (item.rect.bottom() <= box.rect.bottom()) expected.push_back(item);
        ASSERT_EQ(shown.size(), expected.size()) << height;
        ASSERT_FALSE(shown.empty());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].text, expected[i].text) << height << " " << i;
            EXPECT_EQ(shown[i].rect, expected[i].rect) << height << " " << i;
        }
    }
}

TEST_F(RichLayout, ATooLargeFontLeavesTheBoxEmpty) {
    EXPECT_TRUE(Lay(QStringLiteral("{\\rtf1\\fs99999 x}"), Box()).empty());
}

TEST_F(RichLayout, TabsAndLineBreaks) {
    const auto items = Lay(QStringLiteral("{\\rtf1 a\\tab b\\line c}"), Box());
    ASSERT_EQ(Texts(items), (QStringList{"a", "b", "c"}));
    EXPECT_NEAR(items[1].rect.left(), 1000 + 1270, 2) << "the first default tab stop, half an inch in";
    EXPECT_NEAR(items[1].rect.top(), items[0].rect.top(), 1);
    EXPECT_GT(items[2].rect.top(), items[0].rect.bottom() - 1);
}

TEST_F(RichLayout, TheFontOfTheTableOrWhatStandsInForItOrTheBoxs) {
    const auto items = Lay(QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Times New Roman;}"
                                          "{\\f2 No Such Font Here;}}\\f0 a \\f1 b \\f2 c}"),
                           Box());
    ASSERT_EQ(Texts(items), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(QFontInfo(items[0].font).family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(QFontInfo(items[1].font).family(), QStringLiteral("Liberation Serif")) << "its stand-in";
    EXPECT_EQ(QFontInfo(items[2].font).family(), QFontInfo(Box().font).family()) << "the box's own";
}

TEST_F(RichLayout, ATextNamingManyFontsAsksTheSystemAboutItsFirstFewOnly) {
    // Each new name is a question to the system that it remembers; after
    // sixteen of them the rest take the box's family.
    QString table, body;
    for (int i = 0; i < 16; ++i) {
        table += QStringLiteral("{\\f%1 Made Up Font %1;}").arg(i);
        body += QStringLiteral("\\f%1 w%1 ").arg(i);
    }
    const auto items = Lay(QStringLiteral("{\\rtf1{\\fonttbl") + table + QStringLiteral("{\\f16 Liberation Mono;}}") +
                               body + QStringLiteral("\\f16 mono}"),
                           Box());
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(QFontInfo(items[0].font).family(), QFontInfo(Box().font).family());
    EXPECT_EQ(QFontInfo(items[16].font).family(), QFontInfo(Box().font).family());
    const auto alone = Lay(QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Liberation Mono;}}\\f0 mono}"), Box());
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(QFontInfo(alone[0].font).family(), QStringLiteral("Liberation Mono"));
}
}  // namespace

namespace {
// ---- Persian text shaped as a whole ---------------------------------------------------------
// One glyph as drawn: its index and its place on the paper.
struct Glyph {
    quint32 index;
    QPointF at;
};

// The glyphs that items draw, left to right.
std::vector<Glyph> Drawn(const std::vector<const TQRDrawItem*>& items) {
    std::vector<Glyph> out;
    for (const TQRDrawItem* item : items)
        for (const QGlyphRun& run : GlyphRunsOf(*item))
            for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
                out.push_back({run.glyphIndexes()[i], run.positions()[i]});
    std::stable_sort(out.begin(), out.end(), [](const Glyph& a, const Glyph& b) { return a.at.x() < b.at.x(); });
    return out;
}

std::string Describe(const std::vector<Glyph>& glyphs) {
    std::string out;
    for (const Glyph& g : glyphs) out += std::to_string(g.index) + "@" + std::to_string(int(g.at.x())) + " ";
    return out;
}

// Whether `part` is a stretch of `whole`: the same glyphs, each as far from
// the stretch's first glyph (their advances), within a hundredth of a millimetre.
bool IsStretchOf(const std::vector<Glyph>& part, const std::vector<Glyph>& whole) {
    if (part.empty()) return false;
    for (size_t start = 0; start + part.size() <= whole.size(); ++start) {
        bool same = true;
        for (size_t i = 0; i < part.size() && same; ++i)
            same = part[i].index == whole[start + i].index &&
                   std::abs((part[i].at.x() - part[0].at.x()) - (whole[start + i].at.x() - whole[start].at.x())) < 1;
        if (same) return true;
    }
    return false;
}

const QString kPersianHeader = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1256{\\fonttbl{\\f0\\fnil\\fcharset178 Tahoma;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\pard\\rtlpar\\qr\\f0\\fs28 ");
QString Persian(const QString& body) { return kPersianHeader + body + QStringLiteral("\\par}"); }
const QString kAbyar = QStringLiteral("\\u1570?\\u1576?\\u1740?\\u1575?\\u1585?");  // آبیار
const QString kAbi = QStringLiteral("\\u1570?\\u1576?\\u1740?");                    // آبی
const QString kPorrang = QStringLiteral("\\u1662?\\u1585?\\u1585?\\u1606?\\u1711?");  // پررنگ

class PersianLayout : public RichLayout {
protected:
    // The answer box of the report: Tahoma 8 points, 189.44 mm wide, right to left.
    TQRRichTextBox Answer() {
        TQRRichTextBox box = Box(true);
        box.rect = QRectF(1000, 5237, 18944, 19076);
        box.font = QFont(QStringLiteral("Tahoma"));
        box.font.setPixelSize(282);
        return box;
    }
    std::vector<const TQRDrawItem*> All(const std::vector<TQRDrawItem>& items) {
        std::vector<const TQRDrawItem*> out;
        for (const auto& item : items) out.push_back(&item);
        return out;
    }
    // A page of the items, rendered at 20 pixels a millimetre: its ink.
    static double Ink(const std::vector<TQRDrawItem>& items) {
        QImage image(4200, 1200, QImage::Format_RGB32);
        image.fill(Qt::white);
        TQRPage page;
        page.items = items;
        QPainter painter(&image);
        RenderPage(painter, page, 20.0);
        painter.end();
        double ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
        return ink;
    }
};

// A word cut into pieces of different formats is shaped as the whole word:
// each piece draws the glyphs, with their advances, that the word in that
// piece's format draws there.
struct SplitCase {
    const char* name;
    QString split;                // the word in pieces
    std::vector<QString> wholes;  // for each piece, the whole word in its format
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitWord : public PersianLayout, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitWord, EachPieceDrawsTheGlyphsOfTheWholeWord) {
    const auto split = Lay(Persian(GetParam().split), Answer());
    ASSERT_EQ(split.size(), GetParam().wholes.size()) << Texts(split).join(QLatin1Char('|')).toStdString();
    for (size_t i = 0; i < split.size(); ++i) {
        const auto whole = Lay(Persian(GetParam().wholes[i]), Answer());
        const auto wholeGlyphs = Drawn(All(whole)), pieceGlyphs = Drawn({&split[i]});
        EXPECT_TRUE(IsStretchOf(pieceGlyphs, wholeGlyphs))
            << "piece " << i << ": " << Describe(pieceGlyphs) << "\nwhole: " << Describe(wholeGlyphs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWord,
    ::testing::Values(
        SplitCase{"ColourChange", QStringLiteral("{\\cf1 \\u1570?\\u1576?}{\\cf2 \\u1740?\\u1575?\\u1585?}"),
                  {kAbyar, kAbyar}},
        SplitCase{"BoldChange", kAbi + QStringLiteral("{\\b ") + kPorrang + QStringLiteral("}"),
                  {kAbi + kPorrang, QStringLiteral("\\b ") + kAbi + kPorrang}},
        SplitCase{"ColourChangeInsideALetterPair",
                  QStringLiteral("\\u1576?{\\cf1 \\u1740?}\\u1576?"),  // بیب
                  {QStringLiteral("\\u1576?\\u1740?\\u1576?"), QStringLiteral("\\u1576?\\u1740?\\u1576?"),
                   QStringLiteral("\\u1576?\\u1740?\\u1576?")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersianLayout, TheSplitWordOfAnAnswerDrawsThePlainWordsGlyphs) {
    // "آبیار | آب(red)یار(blue) | آبی(bold)": the word in two colours draws
    // the glyphs and advances of the same word in one.
    const auto items = Lay(Persian(kAbyar + QStringLiteral(" | {\\cf1 \\u1570?\\u1576?}{\\cf2 \\u1740?\\u1575?\\u1585?}"
                                                            " | {\\b ") + kAbi + QStringLiteral("}")),
                           Answer());
    std::vector<const TQRDrawItem*> red, blue, rest;
    for (const auto& item : items)
        (item.color == QColor(Qt::red) ? red : item.color == QColor(Qt::blue) ? blue : rest).push_back(&item);
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(blue.empty());
    std::vector<const TQRDrawItem*> pieces = red;
    pieces.insert(pieces.end(), blue.begin(), blue.end());
    const auto splitWord = Drawn(pieces);
    // The plain word stands at the right of the line, right of the first "|".
    const QList<quint32> bar = QRawFont::fromFont(rest[0]->font).glyphIndexesForString(QStringLiteral("|"));
    std::vector<Glyph> plainWord;
    const auto line = Drawn(rest);
    qreal barAt = -1;
    for (const Glyph& g : line)
        if (g.index == bar.value(0)) barAt = std::max(barAt, g.at.x());
    ASSERT_GT(barAt, 0);
    for (const Glyph& g : line)
        if (g.at.x() > barAt && g.index != QRawFont::fromFont(rest[0]->font).glyphIndexesForString(" ").value(0))
            plainWord.push_back(g);
    ASSERT_EQ(splitWord.size(), plainWord.size()) << Describe(splitWord) << "\n" << Describe(plainWord);
    EXPECT_TRUE(IsStretchOf(splitWord, plainWord)) << Describe(splitWord) << "\n" << Describe(plainWord);
}

// Every mark of every run is drawn: the madda of آ adds its ink wherever the
// letter stands, plain or bold, in a line of several words or in one.
struct MarkCase {
    const char* name;
    QString withMadda;  // the text with آ (U+0622)
    int maddas;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class Marks : public PersianLayout, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(Marks, EveryMaddaIsDrawn) {
    TQRRichTextBox box = Answer();
    const auto with = Lay(Persian(GetParam().withMadda), box);
    QString bare = GetParam().withMadda;
    bare.replace(QStringLiteral("\\u1570?"), QStringLiteral("\\u1575?"));  // ا, the alef without its madda
    const auto without = Lay(Persian(bare), box);
    ASSERT_FALSE(with.empty());
    // The madda's own ink: the font's آ less its ا, at the size drawn.
    const int size = int(std::lround(with[0].font.pixelSize() * 20.0 / 100.0));
    const double madda = LetterInk(with[0].font, size, QStringLiteral("\u0622")) -
                         LetterInk(with[0].font, size, QStringLiteral("\u0627"));
    ASSERT_GT(madda, 100);
    const double added = Ink(with) - Ink(without);
    EXPECT_GT(added, 0.7 * madda * GetParam().maddas) << "ink of a madda " << madda << ", added " << added;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Marks,
    ::testing::Values(MarkCase{"ThreeWordsInOneRun", kAbi + QStringLiteral(" | ") + kAbi + QStringLiteral(" | ") + kAbi, 3},
                      MarkCase{"BoldWord", QStringLiteral("{\\b ") + kAbi + QStringLiteral("}"), 1},
                      MarkCase{"TheIssuesLine", kAbyar + QStringLiteral(" | {\\cf1 \\u1570?\\u1576?}{\\cf2 "
                                                                         "\\u1740?\\u1575?\\u1585?} | {\\b ") +
                                                    kAbi + QStringLiteral("}"),
                               3},
                      MarkCase{"EightPoints", QStringLiteral("\\fs16 ") + kAbi + QStringLiteral(" | ") + kAbi +
                                                  QStringLiteral(" | {\\b ") + kAbi + QStringLiteral("}"),
                               3}),
    [](const auto& info) { return std::string(info.param.name); });

// A justified paragraph, right to left or left to right: every line but the
// last reaches both edges of the box.
struct JustifyCase {
    const char* name;
    QString rtf;
    bool rightToLeft;
};

void PrintTo(const JustifyCase& c, std::ostream* os) { *os << c.name; }

class Justified : public PersianLayout, public ::testing::WithParamInterface<JustifyCase> {};

TEST_P(Justified, EveryLineButTheLastMeetsBothEdges) {
    const TQRRichTextBox box = Answer();
    const auto items = Lay(GetParam().rtf, box);
    // The glyphs of each line by their baseline.
    std::map<int, std::vector<const TQRDrawItem*>> lines;
    for (const auto& item : items)
        for (const QGlyphRun& run : GlyphRunsOf(item))
            if (!run.positions().isEmpty()) {
                lines[int(std::lround(run.positions()[0].y()))].push_back(&item);
                break;
            }
    ASSERT_GT(lines.size(), 3u);
    int line = 0;
    for (const auto& [baseline, onLine] : lines) {
        qreal left = 1e9, right = -1e9;
        for (const TQRDrawItem* item : onLine)
            for (const QGlyphRun& run : GlyphRunsOf(*item)) {
                const QList<QPointF> at = run.positions();
                const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
                for (qsizetype i = 0; i < at.size(); ++i) {
                    left = std::min(left, at[i].x());
                    right = std::max(right, at[i].x() + advances[i].x());
                }
            }
        ++line;
        if (line == int(lines.size())) {
            // The last line stands at the paragraph's own edge and does not reach the other.
            if (GetParam().rightToLeft) EXPECT_GT(left, box.rect.left() + 1000);
            else EXPECT_LT(right, box.rect.right() - 1000);
            break;
        }
        EXPECT_NEAR(left, box.rect.left(), 30) << "line " << line;
        EXPECT_NEAR(right, box.rect.right(), 30) << "line " << line;
    }
}

QString Words(const QString& word, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += word + QStringLiteral("%1 ").arg(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Justified,
    ::testing::Values(
        JustifyCase{"RightToLeft",
                    Persian(QStringLiteral("\\qj ") + Words(QStringLiteral("\\u1705?\\u1604?\\u1605?\\u1607? "
                                                                          "\\u1570?\\u1576?\\u1740?\\u1575?\\u1585?"),
                                                            60)),
                    true},
        JustifyCase{"RightToLeftWithLatinWords",
                    Persian(QStringLiteral("\\qj ") + Words(QStringLiteral("\\u1705?\\u1604?\\u1605?\\u1607? word"), 60)),
                    true},
        JustifyCase{"LeftToRight", QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\ltrpar\\ql\\qj\\f0 ") +
                                       Words(QStringLiteral("justified words"), 80) + QStringLiteral("\\par}"),
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines follow one another at the font's Windows line height (its OS/2
// usWinAscent + usWinDescent), as Windows' rich-text control lays them.
TEST_F(PersianLayout, LinesStandAtTheFontsFullLineHeight) {
    for (const QString& size : {QStringLiteral("\\fs16 "), QStringLiteral("\\fs28 ")}) {
        QString body = size;
        for (int i = 0; i < 6; ++i) body += kAbyar + QStringLiteral(" %1\\par ").arg(i);
        const auto items = Lay(Persian(body), Answer());
        std::vector<qreal> baselines;
        for (const auto& item : items)
            for (const QGlyphRun& run : GlyphRunsOf(item))
                if (!run.positions().isEmpty()) baselines.push_back(run.positions()[0].y());
        std::sort(baselines.begin(), baselines.end());
        baselines.erase(std::unique(baselines.begin(), baselines.end(),
                                    [](qreal a, qreal b) { return std::abs(a - b) < 1; }),
                        baselines.end());
        ASSERT_EQ(baselines.size(), 6u);
        const double lineHeight = WindowsLineHeightInEms(items[0].font) * items[0].font.pixelSize();
        ASSERT_GT(lineHeight, 0);
        for (size_t i = 1; i < baselines.size(); ++i)
            EXPECT_NEAR(baselines[i] - baselines[i - 1], lineHeight, lineHeight * 0.03) << size.toStdString() << i << " font " << items[0].font.pixelSize();
        // The first line's top is the box's top: its baseline a Windows ascent below.
        EXPECT_GT(baselines[0] - Answer().rect.top(), 0.9 * items[0].font.pixelSize());
    }
}
}  // namespace
