// Rich text: RTF read into paragraphs of formatted runs, its plain text, and
// the runs laid out in a box as Text items.
#include "report/QRRichText.h"
#include "report/QRRichTextLayout.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>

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
    ASSERT_GT(items.size(), 20u);
    // The words of the first line.
    std::vector<const TQRDrawItem*> first;
    for (const auto& item : items)
        if (std::abs(item.rect.top() - items[0].rect.top()) < 1) first.push_back(&item);
    ASSERT_GT(first.size(), 3u);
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
    ASSERT_GT(all.size(), 2900u);
    EXPECT_EQ(all.back().text, QStringLiteral("word2999"));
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
