// The search results report through the print button: one A4 page for each
// match with the page header and the match's texts, the walk of the search
// data set, the preview window that is not modal, printing and saving.
#include "MainFixture.h"
#include "PageImage.h"
#include "report/QRPFile.h"
#include "report/QRPreview.h"

#include <QFileDialog>
#include <QGlyphRun>
#include <QPainter>
#include <QPrinter>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
const QString kSite = QStringLiteral(TIRMOVAN_SITE_ADDRESS);
const QStringList kHeadings = {QStringLiteral("پرسش:"), QStringLiteral("پاسخ:"), QStringLiteral("منابع :")};

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The texts of one page of the store printed by the named printable.
QStringList TextsOf(const TQRPage& page, const QString& source) {
    QStringList out;
    for (const auto& item : page.items)
        if (item.kind == TQRDrawItem::Text && item.source == source) out << item.text;
    return out;
}

const TQRDrawItem* FirstItem(const TQRPage& page, const QString& source, TQRDrawItem::Kind kind) {
    for (const auto& item : page.items)
        if (item.source == source && item.kind == kind) return &item;
    return nullptr;
}

struct Entry {
    QString question, answer, sources;
};

class ReportTest : public MainWindowTest {
protected:
    TQuickRep* Report() { return Form3->QuickRep1; }
    // Searches the answers for "است": three matches.
    std::vector<Entry> SearchThreeMatches() {
        SearchFor(QStringLiteral("است"), Form1->RadioButton2);
        std::vector<Entry> entries;
        TDataSet* q = Data->ADOQuery1;
        for (q->First(); !q->Eof(); q->Next())
            entries.push_back({q->FieldByName(QStringLiteral("porsesh"))->AsString(),
                               q->FieldByName(QStringLiteral("pasokh"))->AsString(),
                               q->FieldByName(QStringLiteral("pavaraghi"))->AsString()});
        q->First();
        return entries;
    }
    // Clicks the print button; `whileOpen` runs once all pages are built,
    // with the preview window open, inside the button's handler.
    void PrintButton(std::function<void(TQRPreviewWindow*)> whileOpen) {
        Report()->OnPreviewBuilt = [&](TQRPreviewWindow* w) {
            built = true;
            pagesShown = w->Store()->PageCount();
            whileOpen(w);
        };
        Click(Form1->BitBtn3);
        Report()->OnPreviewBuilt = nullptr;
        returned = true;
    }
    static void ClosePreview(TQRPreviewWindow* w) { w->close(); }

    bool built = false;
    bool returned = false;
    int pagesShown = -1;
};

TEST_F(ReportTest, EveryMatchGetsAPageOfItsOwnWithThePageHeaderAndItsTexts) {
    const auto entries = SearchThreeMatches();
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_TRUE(Form1->BitBtn3->Visible());
    PrintButton([&](TQRPreviewWindow* w) {
        ASSERT_EQ(w->Store()->PageCount(), 3);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Print Preview"));
        EXPECT_EQ(w->StatusText(), QStringLiteral("Page 1 of 3"));
        EXPECT_TRUE(w->CanPrint());
        for (int i = 0; i < 3; ++i) {
            const TQRPage& page = w->Store()->Page(i);
            EXPECT_NE(FirstItem(page, QStringLiteral("QRShape1"), TQRDrawItem::Frame), nullptr) << i;
            EXPECT_NE(FirstItem(page, QStringLiteral("QRImage1"), TQRDrawItem::Picture), nullptr) << i;
            EXPECT_EQ(TextsOf(page, QStringLiteral("QRLabel2")), QStringList{QStringLiteral("Brannolt")}) << i;
            EXPECT_EQ(TextsOf(page, QStringLiteral("QRLabel5")), QStringList{kHeadings[0]}) << i;
            EXPECT_EQ(TextsOf(page, QStringLiteral("QRLabel4")), QStringList{kHeadings[1]}) << i;
            EXPECT_EQ(TextsOf(page, QStringLiteral("QRLabel3")), QStringList{kHeadings[2]}) << i;
            EXPECT_EQ(TextsOf(page, QStringLiteral("QRLabel1")), QStringList{kSite}) << i;
            // A box prints its lines in pieces of one direction and one font.
            auto letters = [](QString text) { return text.remove(QLatin1Char(' ')); };
            EXPECT_EQ(letters(TextsOf(page, QStringLiteral("QRDBRichText1")).join(QString())), letters(entries[i].question));
            EXPECT_EQ(letters(TextsOf(page, QStringLiteral("QRDBRichText2")).join(QString())), letters(entries[i].answer));
            EXPECT_EQ(letters(TextsOf(page, QStringLiteral("QRDBRichText3")).join(QString())), letters(entries[i].sources));
        }
        w->NextPage();
        w->LastPage();
        EXPECT_EQ(w->StatusText(), QStringLiteral("Page 3 of 3"));
        ClosePreview(w);
    });
    EXPECT_TRUE(built);
    EXPECT_EQ(Report()->PreviewWindow(), nullptr);
    EXPECT_EQ(Report()->PageStore(), nullptr) << "closing the preview frees its pages";
}

TEST_F(ReportTest, TheWalkLeavesTheLastMatchCurrentWhateverWasCurrentBefore) {
    const auto entries = SearchThreeMatches();
    Click(Form1->BitBtn18);  // the second match is current
    ASSERT_EQ(Data->ADOQuery1->RecNo(), 2);
    PrintButton(ClosePreview);
    EXPECT_TRUE(Data->ADOQuery1->Eof());
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 3);
    EXPECT_EQ(Form1->DBMaall1->Text(), entries.back().question) << "the result text boxes follow the walk";
    EXPECT_TRUE(Form1->BitBtn3->Visible()) << "the handler changes no control";
}

// The boxes of one page, measured from the paper's corner in millimetres.
struct BoxCase {
    const char* source;
    TQRDrawItem::Kind kind;
    double left, top, right, bottom;
};

TEST_F(ReportTest, BandsAndBoxesLieWhereThePlacingRulePutsThem) {
    SearchThreeMatches();
    const std::vector<BoxCase> cases = {
        {"PageHeaderBand1", TQRDrawItem::Fill, 10.0, 5.0, 199.97, 31.19},
        {"DetailBand1", TQRDrawItem::Fill, 10.0, 31.2, 199.97, 292.34},
        {"QRShape1", TQRDrawItem::Frame, 10.0, 5.0, 200.76, 30.66},
        {"QRImage1", TQRDrawItem::Picture, 179.33, 7.12, 197.32, 28.55},
        {"QRDBRichText1", TQRDrawItem::Fill, 10.0, 36.76, 200.76, 48.40},
        {"QRDBRichText2", TQRDrawItem::Fill, 10.0, 52.37, 199.44, 243.13},
        {"QRDBRichText3", TQRDrawItem::Fill, 10.0, 247.36, 199.44, 287.85},
    };
    PrintButton([&](TQRPreviewWindow* w) {
        for (int i = 0; i < w->Store()->PageCount(); ++i)
            for (const auto& c : cases) {
                const TQRDrawItem* item = FirstItem(w->Store()->Page(i), QString::fromLatin1(c.source), c.kind);
                ASSERT_NE(item, nullptr) << c.source;
                EXPECT_NEAR(item->rect.left() / 100, c.left, 0.01) << c.source;
                EXPECT_NEAR(item->rect.top() / 100, c.top, 0.01) << c.source;
                EXPECT_NEAR(item->rect.right() / 100, c.right, 0.01) << c.source;
                EXPECT_NEAR(item->rect.bottom() / 100, c.bottom, 0.01) << c.source;
            }
        // Right to left, each line of a box stands at the box's right edge.
        for (const auto& item : w->Store()->Page(0).items)
            if (item.kind == TQRDrawItem::Text && item.source == QStringLiteral("QRDBRichText1")) {
                EXPECT_TRUE(item.rightToLeft);
                EXPECT_EQ(item.alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute);
            }
        // The site address lies at the foot of the detail band.
        const TQRDrawItem* site = FirstItem(w->Store()->Page(0), QStringLiteral("QRLabel1"), TQRDrawItem::Text);
        ASSERT_NE(site, nullptr);
        EXPECT_NEAR(site->rect.top() / 100, 286.52, 0.01);
        ClosePreview(w);
    });
}

// A closed search data set and an open one without entries each give one
// page with the page header, the headings and the site address.
TEST_F(ReportTest, AClosedOrEmptySearchDataSetGivesOnePageWithoutEntryTexts) {
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "empty");
        TADOQuery* q = Data->ADOQuery1;
        q->Close();
        if (!closed) {
            q->SQL->Clear();
            q->SQL->Add(QStringLiteral("SELECT * FROM Table1 where porsesh like '%nothing-like-this%'"));
            q->Open();
            ASSERT_EQ(q->RecordCount(), 0);
        }
        int pages = -1;
        QStringList texts;
        Report()->OnPreviewBuilt = [&](TQRPreviewWindow* w) {
            pages = w->Store()->PageCount();
            if (pages > 0) texts = w->Store()->Page(0).Texts();
            w->close();
        };
        Report()->Preview();
        Report()->OnPreviewBuilt = nullptr;
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Brannolt"), kHeadings[2], kHeadings[1], kHeadings[0], kSite}));
        EXPECT_EQ(q->Active(), !closed) << "the report neither opens nor closes the data set";
    }
}

TEST_F(ReportTest, ThePreviewIsNotModalAndTheMainWindowWorksWhileItIsOpen) {
    SearchThreeMatches();
    int recNoInside = -1;
    PrintButton([&](TQRPreviewWindow* w) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(returned) << "the handler waits while the preview is open";
        Click(Form1->BitBtn19);  // the previous button of the main window
        recNoInside = Data->ADOQuery1->RecNo();
        ClosePreview(w);
    });
    EXPECT_EQ(recNoInside, 2) << "the previous button ran while the preview was open";
    EXPECT_TRUE(returned);
}

// The program's end cannot be undone within a process (Qt's nested loops
// return at once from then on): the test runs in a process of its own.
TEST_F(ReportTest, TheHandlerReturnsWhenTheProgramIsEnding) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SearchThreeMatches();
            PrintButton([](TQRPreviewWindow*) { Application->Terminate(); });
            if (!returned || !Application->Terminated()) {
                std::fprintf(stderr, "the handler did not return at the program's end\n");
                std::_Exit(1);
            }
            if (!Report()->PreviewWindow()) {
                std::fprintf(stderr, "the window goes with the application, not before\n");
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ReportTest, ClosingThePreviewWhileBuildingCancelsBeforeTheNextEntry) {
    SearchThreeMatches();
    Report()->OnPreview = [](TQRPreviewWindow* w) {
        // Runs when the walk first lets waiting messages run.
        QTimer::singleShot(0, w, [w]() { w->close(); });
    };
    PrintButton([](TQRPreviewWindow*) {});
    Report()->OnPreview = nullptr;
    EXPECT_TRUE(returned);
    EXPECT_FALSE(built) << "the building was cancelled";
    EXPECT_EQ(Report()->PreviewWindow(), nullptr);
    EXPECT_EQ(Report()->PageStore(), nullptr);
    EXPECT_FALSE(Report()->Busy());
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 1) << "the data set stays on the entry reached";
}

TEST_F(ReportTest, ThePrintButtonDoesNothingWhileThePagesAreBeingBuilt) {
    SearchThreeMatches();
    bool innerReturned = false;
    bool innerWasBusy = false;
    Report()->OnPreview = [&](TQRPreviewWindow* w) {
        QTimer::singleShot(0, w, [&]() {
            innerWasBusy = Report()->Busy();
            Form1->BitBtn3Click(Form1->BitBtn3);
            innerReturned = true;
        });
    };
    PrintButton([&](TQRPreviewWindow* w) {
        EXPECT_TRUE(innerReturned);
        EXPECT_EQ(w, Report()->PreviewWindow()) << "one preview window";
        ClosePreview(w);
    });
    Report()->OnPreview = nullptr;
    EXPECT_TRUE(innerWasBusy);
    EXPECT_EQ(pagesShown, 3);
}

TEST_F(ReportTest, SavingWritesAnA4PdfWithOnePageForEachMatchWithoutMovingTheDataSet) {
    SearchThreeMatches();
    const QString pdf = dir_.filePath(QStringLiteral("report.pdf"));
    bool saved = false, failed = false;
    int recNoBefore = -1, recNoAfter = -1;
    PrintButton([&](TQRPreviewWindow* w) {
        Data->ADOQuery1->First();
        recNoBefore = Data->ADOQuery1->RecNo();
        saved = w->SaveToFile(pdf);
        recNoAfter = Data->ADOQuery1->RecNo();
        failed = !w->SaveToFile(dir_.filePath(QStringLiteral("missing/folder/report.pdf")));
        ClosePreview(w);
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(recNoBefore, recNoAfter);
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))))
        << info.toStdString();
    for (int page = 1; page <= 3; ++page) {
        const QString text = RunTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                  QString::number(page), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Brannolt"))) << page;
        EXPECT_TRUE(text.contains(kSite)) << page;
    }
    EXPECT_TRUE(failed) << "a file that cannot be written is reported";
}

TEST_F(ReportTest, PrintingFromThePreviewWalksTheSearchDataSetAgain) {
    SearchThreeMatches();
    const QString pdf = dir_.filePath(QStringLiteral("printed.pdf"));
    Report()->Printer()->setOutputFormat(QPrinter::PdfFormat);
    Report()->Printer()->setOutputFileName(pdf);
    bool atEndAfterPrint = false;
    PrintButton([&](TQRPreviewWindow* w) {
        Data->ADOQuery1->First();
        Report()->Print();
        atEndAfterPrint = Data->ADOQuery1->Eof() && Data->ADOQuery1->RecNo() == 3;
        EXPECT_EQ(Report()->PageStore(), w->Store()) << "the preview keeps its pages";
        EXPECT_EQ(w->Store()->PageCount(), 3);
        ClosePreview(w);
    });
    EXPECT_TRUE(atEndAfterPrint);
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
}

TEST_F(ReportTest, TheLogoIsTheBlackAndWhiteEmblemStretchedIntoItsBoxAndPrintsSharp) {
    SearchThreeMatches();
    const QString pdf = dir_.filePath(QStringLiteral("logo.pdf"));
    QRectF box;
    bool saved = false;
    PrintButton([&](TQRPreviewWindow* w) {
        const TQRDrawItem* logo = FirstItem(w->Store()->Page(0), QStringLiteral("QRImage1"), TQRDrawItem::Picture);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->image.size(), QSize(200, 234));
        box = logo->rect;
        saved = w->SaveToFile(pdf);
        ClosePreview(w);
    });
    // The whole picture in the box, 169.33 mm right of the band's corner and
    // 2.12 mm down, 17.99 x 21.43 mm, whatever its proportions.
    EXPECT_NEAR(box.left(), 1000 + 16933.33, 1);
    EXPECT_NEAR(box.top(), 500 + 211.67, 1);
    EXPECT_NEAR(box.width(), 1799.17, 1);
    EXPECT_NEAR(box.height(), 2143.13, 1);
    ASSERT_TRUE(saved);

    // The printed logo at 300 dots per inch: grey only, mostly black or
    // white, and few greys between (a picture stretched from few pixels
    // prints as soft greys).
    const QString prefix = dir_.filePath(QStringLiteral("logo"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    const qreal scale = page.width() / 21000.0;
    const QRect pixels = QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect().adjusted(2, 2, -2, -2);
    int black = 0, white = 0, coloured = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = page.pixelColor(x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 30;
            black += c.lightness() < 60;
            white += c.lightness() > 195;
        }
    const double all = double(pixels.width()) * pixels.height();
    EXPECT_GT(all, 40000) << "about 212 x 253 pixels";
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(black / all, 0.2);
    EXPECT_GT((black + white) / all, 0.8);
}

// An answer longer than its box prints only the lines that fit in the box.
class LongAnswerTest : public ReportTest {
protected:
    LongAnswerTest() {
        std::string answer;
        for (int i = 0; i < 400; ++i) answer += "word" + std::to_string(i) + " long answer text ";
        schema_ += "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES ('long', 'longest question', '" +
                   answer + "', 'none');";
    }
};

TEST_F(LongAnswerTest, OnlyTheLinesThatFitInTheAnswerBoxArePrinted) {
    SearchFor(QStringLiteral("longest"), Form1->RadioButton1);
    ASSERT_EQ(Data->ADOQuery1->RecordCount(), 1);
    PrintButton([&](TQRPreviewWindow* w) {
        ASSERT_EQ(w->Store()->PageCount(), 1) << "nothing continues on a further page";
        const TQRPage& page = w->Store()->Page(0);
        const TQRDrawItem* box = FirstItem(page, QStringLiteral("QRDBRichText2"), TQRDrawItem::Fill);
        ASSERT_NE(box, nullptr);
        int lines = 0;
        qreal lowest = 0;
        for (const auto& item : page.items)
            if (item.kind == TQRDrawItem::Text && item.source == QStringLiteral("QRDBRichText2")) {
                ++lines;
                lowest = std::max(lowest, item.rect.bottom());
            }
        EXPECT_GT(lines, 10);
        EXPECT_LE(lowest, box->rect.bottom() + 0.01);
        EXPECT_GT(lowest, box->rect.bottom() - 600) << "the box is filled down to its last whole line";
        const QString printed = TextsOf(page, QStringLiteral("QRDBRichText2")).join(QLatin1Char(' '));
        EXPECT_TRUE(printed.startsWith(QStringLiteral("word0 long answer text word1")));
        EXPECT_FALSE(printed.contains(QStringLiteral("word399")));
        ClosePreview(w);
    });
}
// An answer stored as RTF prints with its formats: three equal words, one
// plain, one bold and one red.
class RichAnswerTest : public ReportTest {
protected:
    RichAnswerTest() {
        schema_ += "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES ('rich', 'richest question', "
                   "'{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Tahoma;}}{\\colortbl;\\red255\\green0\\blue0;}"
                   "\\pard\\f0\\fs24 MMMMMM {\\b MMMMMM} {\\cf1 MMMMMM}\\par}', 'none');";
    }
    // Pixels of the rendered page inside an item's box that `pick` accepts.
    static int Count(const QImage& page, const QRectF& hundredths, const std::function<bool(QColor)>& pick) {
        const qreal scale = page.width() / 21000.0;
        const QRect box = QRectF(hundredths.topLeft() * scale, hundredths.size() * scale).toAlignedRect() &
                          page.rect();
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (pick(page.pixelColor(x, y))) ++count;
        return count;
    }
};

TEST_F(RichAnswerTest, TheAnswerPrintsItsBoldAndItsRedInTheSavedPdf) {
    SearchFor(QStringLiteral("richest"), Form1->RadioButton1);
    ASSERT_EQ(Data->ADOQuery1->RecordCount(), 1);
    const QString pdf = dir_.filePath(QStringLiteral("rich.pdf"));
    std::vector<TQRDrawItem> answer;
    bool saved = false;
    PrintButton([&](TQRPreviewWindow* w) {
        for (const auto& item : w->Store()->Page(0).items)
            if (item.kind == TQRDrawItem::Text && item.source == QStringLiteral("QRDBRichText2")) answer.push_back(item);
        saved = w->SaveToFile(pdf);
        ClosePreview(w);
    });
    ASSERT_TRUE(saved);
    const TQRDrawItem *plain = nullptr, *bold = nullptr, *red = nullptr;
    for (const auto& item : answer) {
        EXPECT_EQ(item.text, QStringLiteral("MMMMMM"));
        EXPECT_EQ(item.font.pixelSize(), 423) << "12 points";
        if (item.font.bold()) bold = &item;
        else if (item.color == QColor(Qt::red)) red = &item;
        else plain = &item;
    }
    ASSERT_EQ(answer.size(), 3u);
    ASSERT_TRUE(plain && bold && red);
    EXPECT_EQ(plain->color, QColor(Qt::black));
    EXPECT_EQ(bold->color, QColor(Qt::black));

    // The page as a printer shows it: rendered from the PDF at 150 dots per inch.
    const QString prefix = dir_.filePath(QStringLiteral("rich"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    auto isRed = [](QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    auto isInk = [](QColor c) { return c.lightness() < 128 && !(c.red() > 180 && c.green() < 90); };
    EXPECT_GT(Count(page, red->rect, isRed), 60) << "the red word is red";
    EXPECT_EQ(Count(page, plain->rect, isRed), 0);
    EXPECT_EQ(Count(page, bold->rect, isRed), 0);
    const int plainInk = Count(page, plain->rect, isInk);
    const int boldInk = Count(page, bold->rect, isInk);
    EXPECT_GT(plainInk, 60);
    EXPECT_GT(boldInk, plainInk * 13 / 10) << "the bold word has heavier strokes";
}

// The answer of a Persian RTF text, as a user writes it: a word whole, the
// same word in a red and a blue piece, and a bold word with a madda; the
// same answer with every آ written ا; and a plain answer of six lines.
const std::string kIssueAnswer =
    "{\\rtf1\\ansi\\ansicpg1256{\\fonttbl{\\f0\\fnil\\fcharset178 Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;"
    "\\red0\\green0\\blue255;}\\pard\\rtlpar\\qr\\f0\\fs28 \\u1570?\\u1576?\\u1740?\\u1575?\\u1585? | {\\cf1 "
    "\\u1570?\\u1576?}{\\cf2 \\u1740?\\u1575?\\u1585?} | {\\b \\u1570?\\u1576?\\u1740?}\\par}";

class PersianAnswerTest : public RichAnswerTest {
protected:
    PersianAnswerTest() {
        std::string bare = kIssueAnswer;
        for (size_t at; (at = bare.find("u1570?")) != std::string::npos;) bare.replace(at, 6, "u1575?");
        schema_ += "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES ('p1', 'madda question', '" +
                   kIssueAnswer + "', 'none');"
                   "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES ('p2', 'bare question', '" +
                   bare + "', 'none');"
                   "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES ('p3', 'lines question', "
                   "'one' || char(13, 10) || 'two' || char(13, 10) || 'three' || char(13, 10) || 'four' || "
                   "char(13, 10) || 'five' || char(13, 10) || 'six', 'none');";
    }
    // Searches the questions for `word`, prints the one match to a PDF file
    // and gives the answer box's items and the page at 300 dots per inch.
    QImage PrintAnswer(const QString& word, std::vector<TQRDrawItem>* answer, QRectF* box) {
        SearchFor(word, Form1->RadioButton1);
        EXPECT_EQ(Data->ADOQuery1->RecordCount(), 1);
        const QString pdf = dir_.filePath(word + QStringLiteral(".pdf"));
        bool saved = false;
        PrintButton([&](TQRPreviewWindow* w) {
            for (const auto& item : w->Store()->Page(0).items)
                if (item.source == QStringLiteral("QRDBRichText2")) {
                    if (item.kind == TQRDrawItem::Text) answer->push_back(item);
                    else if (item.kind == TQRDrawItem::Fill) *box = item.rect;
                }
            saved = w->SaveToFile(pdf);
            ClosePreview(w);
        });
        EXPECT_TRUE(saved);
        const QString prefix = dir_.filePath(word);
        RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), pdf, prefix});
        return QImage(prefix + QStringLiteral(".png"));
    }
    // The glyphs the items draw, left to right, each as far from the first.
    static std::vector<std::pair<quint32, qreal>> Glyphs(const std::vector<const TQRDrawItem*>& items) {
        std::vector<std::pair<qreal, quint32>> placed;
        for (const TQRDrawItem* item : items)
            for (const QGlyphRun& run : GlyphRunsOf(*item))
                for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
                    placed.push_back({run.positions()[i].x(), run.glyphIndexes()[i]});
        std::sort(placed.begin(), placed.end());
        std::vector<std::pair<quint32, qreal>> out;
        for (const auto& [x, glyph] : placed) out.push_back({glyph, x - placed.front().first});
        return out;
    }
};

TEST_F(PersianAnswerTest, TheWordInTwoColoursPrintsAsTheWholeWordAndEveryMaddaPrints) {
    std::vector<TQRDrawItem> answer, bareAnswer;
    QRectF box, bareBox;
    const QImage page = PrintAnswer(QStringLiteral("madda"), &answer, &box);
    const QImage bare = PrintAnswer(QStringLiteral("bare"), &bareAnswer, &bareBox);
    ASSERT_FALSE(page.isNull());
    ASSERT_FALSE(bare.isNull());

    // The red and the blue piece draw the glyphs and advances of the plain
    // word, which stands alone in the line's first piece, right of its "|".
    std::vector<const TQRDrawItem*> pieces, first;
    for (const auto& item : answer) {
        if (item.color == QColor(Qt::red) || item.color == QColor(Qt::blue)) pieces.push_back(&item);
        if (item.text.startsWith(QStringLiteral("آبیار"))) first.push_back(&item);
    }
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(first.size(), 1u);
    const QRawFont raw = QRawFont::fromFont(first[0]->font);
    std::vector<const TQRDrawItem*> plainWord;
    TQRDrawItem word = *first[0];
    // The word's glyphs: those right of the bar.
    const quint32 bar = raw.glyphIndexesForString(QStringLiteral("|")).value(0);
    const quint32 blank = raw.glyphIndexesForString(QStringLiteral(" ")).value(0);
    qreal barAt = -1;
    for (qsizetype i = 0; i < word.glyphs.size(); ++i)
        if (word.glyphs[i] == bar) barAt = word.glyphPositions[i].x();
    ASSERT_GE(barAt, 0);
    TQRDrawItem onlyWord = word;
    onlyWord.glyphs.clear();
    onlyWord.glyphPositions.clear();
    for (qsizetype i = 0; i < word.glyphs.size(); ++i)
        if (word.glyphPositions[i].x() > barAt && word.glyphs[i] != blank) {
            onlyWord.glyphs << word.glyphs[i];
            onlyWord.glyphPositions << word.glyphPositions[i];
        }
    const auto split = Glyphs(pieces), whole = Glyphs({&onlyWord});
    ASSERT_EQ(split.size(), whole.size());
    for (size_t i = 0; i < split.size(); ++i) {
        EXPECT_EQ(split[i].first, whole[i].first) << i;
        EXPECT_NEAR(split[i].second, whole[i].second, 1) << i;
    }

    // The maddas in the printed page: the answer with آ has more ink than
    // the same answer with ا by those of the red and the bold word (the
    // first word's lies under the heading "پاسخ:", printed after the box;
    // red ink counts about 0.7 of black).
    auto ink = [](const QImage& image, const QRectF& hundredths) {
        const qreal scale = image.width() / 21000.0;
        const QRect r = QRectF(hundredths.topLeft() * scale, hundredths.size() * scale).toAlignedRect() & image.rect();
        double sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) sum += 255 - qGray(image.pixel(x, y));
        return sum;
    };
    const int size = int(std::lround(first[0]->font.pixelSize() * page.width() / 21000.0));
    const double madda = LetterInk(first[0]->font, size, QStringLiteral("\u0622")) -
                         LetterInk(first[0]->font, size, QStringLiteral("\u0627"));
    ASSERT_GT(madda, 100);
    EXPECT_GT(ink(page, box) - ink(bare, box), 1.4 * madda);
}

TEST_F(PersianAnswerTest, APlainAnswersLinesStandAtTheFontsFullLineHeight) {
    std::vector<TQRDrawItem> answer;
    QRectF box;
    PrintAnswer(QStringLiteral("lines"), &answer, &box);
    ASSERT_EQ(answer.size(), 6u);
    const double lineHeight = WindowsLineHeightInEms(answer[0].font) * answer[0].font.pixelSize();
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(answer[0].font.pixelSize(), 282) << "Tahoma 8 points";
    for (size_t i = 1; i < answer.size(); ++i) {
        const qreal pitch = GlyphRunsOf(answer[i])[0].positions()[0].y() - GlyphRunsOf(answer[i - 1])[0].positions()[0].y();
        EXPECT_NEAR(pitch, lineHeight, lineHeight * 0.03) << answer[i].text.toStdString();
    }
}
}  // namespace

// Many matches of "QZ", so that a build runs long enough for the user to act
// while it lets waiting messages run.
class ManyMatchesTest : public ReportTest {
protected:
    static constexpr int kMatches = 30;
    ManyMatchesTest() {
        schema_ = "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
                  "CREATE VIEW Query1 AS SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1;";
        for (int i = 1; i <= kMatches; ++i)
            schema_ += "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES ('t" + std::to_string(i) +
                       "', 'QZ question " + std::to_string(i) + "', 'answer " + std::to_string(i) + "', 'source " +
                       std::to_string(i) + "');";
    }
    // The number of matches found.
    int SearchQZ() {
        SearchFor(QStringLiteral("QZ"), Form1->RadioButton1);
        return Data->ADOQuery1->Active() ? Data->ADOQuery1->RecordCount() : -1;
    }
    // Runs `action` once the store holds `pages` pages, from the messages
    // that the build lets run.
    void WhenPagesBuilt(TQRPreviewWindow* w, int pages, std::function<void()> action) {
        QTimer::singleShot(0, w, [=, this]() {
            if (!Report()->PageStore() || Report()->PageStore()->PageCount() < pages) WhenPagesBuilt(w, pages, action);
            else action();
        });
    }
    // The questions printed on each page of the store.
    static QStringList Questions(const TQRPageStore& store) {
        QStringList out;
        for (int i = 0; i < store.PageCount(); ++i)
            out << TextsOf(store.Page(i), QStringLiteral("QRDBRichText1")).join(QLatin1Char(' '));
        return out;
    }
    // Has the report's printouts written to a PDF file, whose name it returns.
    QString PrintToPdf() {
        const QString pdf = dir_.filePath(QStringLiteral("printed.pdf"));
        Report()->Printer()->setOutputFormat(QPrinter::PdfFormat);
        Report()->Printer()->setOutputFileName(pdf);
        return pdf;
    }
    // Ends a nested loop that would never end, so that a fault fails the
    // test instead of hanging it.
    void Watchdog() {
        QTimer::singleShot(20000, Form1->Handle(), [this]() {
            hung = true;
            Application->Terminate();
        });
    }
    bool hung = false;
};

// What a message handler may do to the search data set while the preview's
// pages are being built: the build goes on over what the data set then holds,
// or ends with the data layer's message in the error box, the pages built so
// far staying in the preview window. Never a freed column.
struct DuringBuildCase {
    const char* name;
    std::function<void()> act;
    bool goesOn;  // else ends with the error box
};

TEST_F(ManyMatchesTest, WhateverAHandlerDoesToTheDataSetDuringABuildTheBuildStaysSafe) {
    const std::vector<DuringBuildCase> cases = {
        {"the same search again", [this]() { Click(Form1->BitBtn1); }, true},
        {"a search without match",
         [this]() {
             Form1->Edit1->SetText(QStringLiteral("no-such-phrase"));
             Click(Form1->BitBtn1);
         },
         false},
        {"the search data set closed", []() { Data->ADOQuery1->Close(); }, false},
        {"the search data set reopened",
         []() {
             Data->ADOQuery1->Close();
             Data->ADOQuery1->Open();
         },
         true},
        {"the cancel button", [this]() { Click(Form1->BitBtn2); }, true},
        {"the current entry deleted", []() { Data->ADOQuery1->Delete(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(SearchQZ(), kMatches - 1);
        dialogs.shown.clear();
        Report()->OnPreview = [&](TQRPreviewWindow* w) { WhenPagesBuilt(w, 3, [&]() { c.act(); }); };
        QStringList questions;
        bool finishedWhenBuilt = false;
        Report()->OnPreviewBuilt = [&](TQRPreviewWindow* w) {
            finishedWhenBuilt = w->Store()->Finished();
            questions = Questions(*w->Store());
            w->close();
        };
        Click(Form1->BitBtn3);
        Report()->OnPreview = nullptr;
        Report()->OnPreviewBuilt = nullptr;
        if (c.goesOn) {
            EXPECT_TRUE(finishedWhenBuilt);
            EXPECT_GE(questions.size(), kMatches - 1);
            for (const QString& q : questions) EXPECT_TRUE(q.startsWith(QStringLiteral("QZ question "))) << q.toStdString();
            EXPECT_TRUE(std::none_of(dialogs.shown.begin(), dialogs.shown.end(),
                                     [](const auto& r) { return r.kind == TMessageBoxKind::ApplicationError; }));
        } else {
            ASSERT_FALSE(dialogs.shown.empty());
            EXPECT_EQ(dialogs.shown.back().kind, TMessageBoxKind::ApplicationError);
            EXPECT_EQ(dialogs.shown.back().text,
                      QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset."));
            ASSERT_NE(Report()->PreviewWindow(), nullptr) << "the pages built so far stay in the preview window";
            EXPECT_GE(Report()->PageStore()->PageCount(), 3);
            EXPECT_LT(Report()->PageStore()->PageCount(), kMatches);
            for (const QString& q : Questions(*Report()->PageStore()))
                EXPECT_TRUE(q.startsWith(QStringLiteral("QZ question "))) << q.toStdString();
            Report()->PreviewWindow()->close();
            QApplication::processEvents();
        }
        EXPECT_FALSE(Report()->Busy());
        EXPECT_EQ(Report()->PreviewWindow(), nullptr);
        // The report is ready for the next preview.
        const int matches = SearchQZ();
        int pages = -1;
        Report()->OnPreviewBuilt = [&](TQRPreviewWindow* w) {
            pages = w->Store()->PageCount();
            EXPECT_TRUE(w->isVisible());
            w->close();
        };
        Click(Form1->BitBtn3);
        Report()->OnPreviewBuilt = nullptr;
        EXPECT_EQ(pages, matches);
    }
}

// Print, then Esc at once: the preview window closes while the printout is
// being built. Both end; the print button shows the next preview.
TEST_F(ManyMatchesTest, ClosingThePreviewDuringAPrintoutEndsBothAndThePrintButtonWorksAgain) {
    ASSERT_EQ(SearchQZ(), kMatches);
    const QString pdf = PrintToPdf();
    Watchdog();
    bool printReturned = false;
    PrintButton([&](TQRPreviewWindow* w) {
        WhenPagesBuilt(w, 0, [w]() {
            QTest::keyClick(w, Qt::Key_Escape);
        });
        Report()->Print();
        printReturned = true;
    });
    ASSERT_FALSE(hung) << "the print button's handler never returned";
    EXPECT_TRUE(printReturned);
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "the printout was cancelled";
    EXPECT_FALSE(Report()->Busy());
    EXPECT_EQ(Report()->PreviewWindow(), nullptr);
    EXPECT_EQ(Report()->PageStore(), nullptr);

    built = false;
    pagesShown = -1;
    bool visible = false;
    PrintButton([&](TQRPreviewWindow* w) {
        visible = w->isVisible();
        ClosePreview(w);
    });
    ASSERT_FALSE(hung);
    EXPECT_TRUE(built) << "the print button shows the next preview";
    EXPECT_TRUE(visible);
    EXPECT_EQ(pagesShown, kMatches);
}

// The window "Printing progress" while one is shown, its Cancel and its progress.
QWidget* ShownProgressWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Printing progress")) return top;
    return nullptr;
}
QPushButton* CancelOf(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancel")) return b;
    return nullptr;
}
int ProgressOf(QWidget* window) {
    const auto* bar = window->findChild<QProgressBar*>();
    return bar ? bar->value() : -1;
}

// While a printout is built, the small window "Printing progress" stays on
// top; its Cancel ends the printout and leaves the preview as it was. The
// window is looked at only while it exists: it lives inside Print().
TEST_F(ManyMatchesTest, ThePrintingProgressWindowShowsWhilePrintingAndItsCancelEndsThePrintout) {
    ASSERT_EQ(SearchQZ(), kMatches);
    const QString pdf = PrintToPdf();
    Watchdog();
    QPointer<QWidget> progress;
    bool onTop = false, cancelShown = false, goneAfter = false, storeBack = false, ready = false;
    PrintButton([&](TQRPreviewWindow* w) {
        TQRPageStore* previewStore = w->Store();
        WhenPagesBuilt(w, 0, [&]() {
            progress = ShownProgressWindow();
            if (!progress) return;
            onTop = progress->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            if (QPushButton* cancel = CancelOf(progress)) {
                cancelShown = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        Report()->Print();
        goneAfter = progress.isNull() && !ShownProgressWindow();
        storeBack = Report()->PageStore() == previewStore && previewStore->PageCount() == kMatches &&
                    w->Store() == previewStore;
        ready = !Report()->Busy();
        EXPECT_TRUE(w->isVisible()) << "the preview stays open";
        ClosePreview(w);
    });
    ASSERT_FALSE(hung);
    EXPECT_TRUE(onTop) << "no window \"Printing progress\" on top while printing";
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(goneAfter);
    EXPECT_TRUE(storeBack);
    EXPECT_TRUE(ready);
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "the printout was cancelled";
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 1) << "the walk stopped at the entry it had reached";

    // The next printout runs to its end.
    PrintButton([&](TQRPreviewWindow* w) {
        Report()->Print();
        ClosePreview(w);
    });
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(kMatches)))) << info.toStdString();
}

// The progress window and its Cancel stay up until the pages have been
// handed over to the printer, not only while they are built: looked at from
// every message that runs during Print(), the window is there with its
// Cancel, also once the printer has begun its file (the pages are being
// sent). A Cancel while they are sent ends the printout: no file.
TEST_F(ManyMatchesTest, TheProgressWindowStaysUpUntilThePagesAreHandedOverAndCancelEndsItThere) {
    ASSERT_EQ(SearchQZ(), kMatches);
    const QString pdf = PrintToPdf();
    Watchdog();
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while sending" : "to its end");
        int looks = 0, withoutWindow = 0, whileSending = 0;
        bool cancelled = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&]() {
            if (!Report()->Printing()) return;
            ++looks;
            QWidget* window = ShownProgressWindow();
            if (!window || !CancelOf(window) || !CancelOf(window)->isEnabled()) {
                ++withoutWindow;
                return;
            }
            if (!QFileInfo::exists(pdf)) return;
            ++whileSending;
            if (cancel && !cancelled && ProgressOf(window) < 100) {
                cancelled = true;
                QTest::mouseClick(CancelOf(window), Qt::LeftButton);
            }
        });
        PrintButton([&](TQRPreviewWindow* w) {
            look.start();
            Report()->Print();
            look.stop();
            EXPECT_FALSE(ShownProgressWindow()) << "the window goes with the printout";
            EXPECT_FALSE(Report()->Busy());
            EXPECT_EQ(w->Store()->PageCount(), kMatches) << "the preview keeps its pages";
            ClosePreview(w);
        });
        ASSERT_FALSE(hung);
        EXPECT_GT(looks, 0);
        EXPECT_EQ(withoutWindow, 0) << "the report printed without its progress window";
        EXPECT_GT(whileSending, 0) << "no message ran while the pages were handed over";
        if (cancel) {
            EXPECT_TRUE(cancelled);
            EXPECT_FALSE(QFileInfo::exists(pdf)) << "the printout was cancelled while it was sent";
        } else {
            const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(kMatches))))
                << info.toStdString();
            QFile::remove(pdf);
        }
    }
}

// Saved to a report file, the pages come back as they were built: the same
// page store item for item, the same drawing, the same printout; loaded into
// a preview they show and print as the original.
TEST_F(ReportTest, AReportFileGivesBackThePagesAsBuiltAndLoadsIntoAPreview) {
    const auto entries = SearchThreeMatches();
    const QString qrp = dir_.filePath(QStringLiteral("matches.qrp"));
    TQRPageStore original;
    int recNoBefore = -1, recNoAfter = -1;
    PrintButton([&](TQRPreviewWindow* w) {
        Data->ADOQuery1->First();
        recNoBefore = Data->ADOQuery1->RecNo();
        ASSERT_TRUE(w->SaveToFile(qrp));
        recNoAfter = Data->ADOQuery1->RecNo();
        original.Assign(TQRPageStore(*w->Store()));
        ClosePreview(w);
    });
    EXPECT_EQ(recNoBefore, recNoAfter) << "saving does not walk the data set";
    TQRPageStore loaded;
    QString error;
    ASSERT_TRUE(LoadReportFile(qrp, loaded, &error)) << error.toStdString();
    ASSERT_EQ(loaded.PageCount(), 3);
    EXPECT_TRUE(loaded.SamePages(original));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RenderPageImage(loaded, i), RenderPageImage(original, i)) << i;

    // Another search; its preview loads the file and shows and prints the saved pages.
    SearchFor(QStringLiteral("it's"), Form1->RadioButton2);
    ASSERT_EQ(Data->ADOQuery1->RecordCount(), 1);
    const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
    Report()->Printer()->setOutputFormat(QPrinter::PdfFormat);
    Report()->Printer()->setOutputFileName(printed);
    PrintButton([&](TQRPreviewWindow* w) {
        ASSERT_EQ(w->Store()->PageCount(), 1);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Print Preview"));
        ASSERT_TRUE(w->LoadFromFile(qrp));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Print Preview - matches.qrp")) << "the caption names the file";
        EXPECT_TRUE(w->Store()->SamePages(original));
        EXPECT_EQ(w->StatusText(), QStringLiteral("Page 1 of 3"));
        EXPECT_TRUE(w->CanPrint());
        QAction* print = nullptr;
        for (QAction* a : w->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Print")) print = a;
        ASSERT_NE(print, nullptr);
        print->trigger();
        ClosePreview(w);
    });
    const QString info = RunTool(QStringLiteral("pdfinfo"), {printed});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    const QString text = RunTool(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")});
    EXPECT_FALSE(text.contains(QStringLiteral("contraction"))) << "the loaded pages print, not the search's";
}

// A file that is no report file, or a damaged one, is refused with a message
// in the error box; the preview keeps its pages.
TEST_F(ReportTest, ADamagedReportFileIsRefusedWithAMessageAndThePreviewKeepsItsPages) {
    SearchThreeMatches();
    const QString bad = dir_.filePath(QStringLiteral("bad.qrp"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a report");
    file.close();
    PrintButton([&](TQRPreviewWindow* w) {
        const TQRPageStore before(*w->Store());
        dialogs.shown.clear();
        EXPECT_FALSE(w->LoadFromFile(bad));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(dialogs.shown[0].text, bad + QStringLiteral(": this is not a report file."));
        EXPECT_TRUE(w->Store()->SamePages(before));
        EXPECT_EQ(w->StatusText(), QStringLiteral("Page 1 of 3"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Print Preview"));
        ClosePreview(w);
    });
}

// The save dialog offers the report file first and PDF second; a name typed
// without extension gets the chosen type's.
TEST_F(ReportTest, TheSaveDialogGivesATypedNameTheChosenTypesExtension) {
    SearchThreeMatches();
    struct Case {
        int filter;
        const char* name;
        const char* expected;
    };
    const std::vector<Case> cases = {{0, "pages", "pages.qrp"}, {1, "pages", "pages.pdf"}, {1, "other.qrp", "other.qrp"}};
    PrintButton([&](TQRPreviewWindow* w) {
        QAction* save = nullptr;
        for (QAction* a : w->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Save")) save = a;
        ASSERT_NE(save, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expected);
            QStringList offered;
            // Looks for the dialog until it shows, only while the save runs.
            auto saving = std::make_shared<bool>(true);
            std::function<void()> answer = [&, saving]() {
                if (!*saving) return;
                QFileDialog* dialog = nullptr;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) dialog = d;
                if (!dialog) {
                    QTimer::singleShot(0, w, answer);  // not shown yet
                    return;
                }
                offered = dialog->nameFilters();
                dialog->setDirectory(dir_.path());
                dialog->selectNameFilter(offered.value(c.filter));
                emit dialog->filterSelected(offered.value(c.filter));
                dialog->selectFile(QString::fromLatin1(c.name));
                static_cast<QDialog*>(dialog)->accept();
            };
            QTimer::singleShot(0, w, answer);
            save->trigger();
            *saving = false;
            EXPECT_EQ(offered, (QStringList{QStringLiteral("QuickReport file (*.qrp)"), QStringLiteral("PDF file (*.pdf)")}));
            const QString path = dir_.filePath(QString::fromLatin1(c.expected));
            ASSERT_TRUE(QFileInfo::exists(path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(8);
            if (QString::fromLatin1(c.name).endsWith(QLatin1String(".qrp")) || c.filter == 0)
                EXPECT_TRUE(head.startsWith("TQRP")) << "a report file";
            else
                EXPECT_TRUE(head.startsWith("%PDF")) << "a PDF file";
        }
        ClosePreview(w);
    });
}

// Page Up, Page Down, Home and End move between pages wherever the focus is
// in the preview window, the scroll area included; Esc closes it.
TEST_F(ReportTest, ThePageKeysMoveBetweenPagesAndEscClosesThePreview) {
    SearchThreeMatches();
    struct KeyCase {
        Qt::Key key;
        int page;  // from 0, after the key
    };
    const std::vector<KeyCase> cases = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 2},
                                        {Qt::Key_PageUp, 1},   {Qt::Key_Home, 0},     {Qt::Key_End, 2}};
    bool closed = false;
    PrintButton([&](TQRPreviewWindow* w) {
        auto* scroll = w->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        for (QWidget* target : {static_cast<QWidget*>(scroll), scroll->viewport(), static_cast<QWidget*>(w)}) {
            w->FirstPage();
            for (const auto& c : cases) {
                QTest::keyClick(target, c.key);
                EXPECT_EQ(w->PageIndex(), c.page) << QTest::toString(c.key) << " on " << target->metaObject()->className();
            }
        }
        QTest::keyClick(scroll, Qt::Key_Escape);
        closed = Report()->PreviewWindow() == nullptr;
        if (!closed) ClosePreview(w);
    });
    EXPECT_TRUE(closed) << "Esc closes the preview";
}

// Ctrl+P, Ctrl+S and Ctrl+O do what Print, Save and Open do, wherever the
// focus is in the preview window.
TEST_F(ReportTest, CtrlPSAndODoWhatPrintSaveAndOpenDo) {
    SearchThreeMatches();
    const QString pdf = dir_.filePath(QStringLiteral("keys.pdf"));
    Report()->Printer()->setOutputFormat(QPrinter::PdfFormat);
    Report()->Printer()->setOutputFileName(pdf);
    PrintButton([&](TQRPreviewWindow* w) {
        auto* scroll = w->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        for (QWidget* target : {static_cast<QWidget*>(scroll), scroll->viewport(), static_cast<QWidget*>(w)}) {
            SCOPED_TRACE(target->metaObject()->className());
            const std::vector<std::pair<Qt::Key, QString>> dialogKeys = {
                {Qt::Key_S, QStringLiteral("Save report")}, {Qt::Key_O, QStringLiteral("Open report")}};
            for (const auto& [key, title] : dialogKeys) {
                // The dialog that the key opens, closed unanswered; looked for only while the key runs.
                QString shown;
                auto looking = std::make_shared<bool>(true);
                std::function<void()> answer = [&, looking]() {
                    if (!*looking) return;
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) {
                            shown = d->windowTitle();
                            d->reject();
                            return;
                        }
                    QTimer::singleShot(0, w, answer);
                };
                QTimer::singleShot(0, w, answer);
                QTest::keyClick(target, key, Qt::ControlModifier);
                *looking = false;
                EXPECT_EQ(shown, title) << "Ctrl+" << QTest::toString(key);
            }
            QFile::remove(pdf);
            QTest::keyClick(target, Qt::Key_P, Qt::ControlModifier);
            EXPECT_TRUE(QFileInfo::exists(pdf)) << "Ctrl+P prints";
            EXPECT_EQ(Report()->PreviewWindow(), w);
        }
        ClosePreview(w);
    });
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
}

// The printer setup only sets the printer up: its accept button does not say "Print".
TEST_F(ReportTest, ThePrinterSetupsAcceptButtonDoesNotSayPrint) {
    QStringList buttons;
    QString title;
    QTimer::singleShot(0, Form1->Handle(), [&]() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        title = dialog->windowTitle();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isVisible()) buttons << b->text().remove(QLatin1Char('&'));
        static_cast<QDialog*>(dialog)->reject();
    });
    Report()->PrinterSetup(nullptr);
    EXPECT_EQ(title, QStringLiteral("Printer setup"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("OK"))) << buttons.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("Print"))) << buttons.join(QLatin1Char(',')).toStdString();
}

// The rich-text boxes print at their point sizes, 8 and 4; the Arabic
// headings fit the boxes the layout gives them.
TEST_F(ReportTest, RichTextBoxesPrintAtTheirPointSizesAndTheHeadingsFitTheirBoxes) {
    SearchThreeMatches();
    struct SizeCase {
        const char* source;
        double points;
    };
    const std::vector<SizeCase> sizes = {{"QRDBRichText1", 8}, {"QRDBRichText2", 8}, {"QRDBRichText3", 4}};
    struct HeadingCase {
        const char* source;
        double layoutWidth;  // millimetres
    };
    const std::vector<HeadingCase> headings = {{"QRLabel5", 7.67}, {"QRLabel4", 6.09}, {"QRLabel3", 6.88}};
    PrintButton([&](TQRPreviewWindow* w) {
        const TQRPage& page = w->Store()->Page(0);
        for (const auto& c : sizes) {
            const TQRDrawItem* text = FirstItem(page, QString::fromLatin1(c.source), TQRDrawItem::Text);
            ASSERT_NE(text, nullptr) << c.source;
            EXPECT_EQ(text->font.pixelSize(), std::lround(c.points * 2540 / 72)) << c.source;
        }
        for (const auto& c : headings) {
            const TQRDrawItem* fill = FirstItem(page, QString::fromLatin1(c.source), TQRDrawItem::Fill);
            ASSERT_NE(fill, nullptr) << c.source;
            // The box fits its caption: as wide as the layout's box, give or take 10 %.
            EXPECT_NEAR(fill->rect.width() / 100, c.layoutWidth, c.layoutWidth * 0.1) << c.source;
            EXPECT_NEAR(fill->rect.right() / 100, 10 + 188.91, 0.01) << c.source << ": right edges line up";
        }
        ClosePreview(w);
    });
}
