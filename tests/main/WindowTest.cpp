#include "MainFixture.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QScrollBar>
#include <QWidget>

namespace {
const QStringList kBrowsingAndShared = {"Image1", "Image3", "Image4", "Image18", "Label8", "Label13", "Edit1",
                                        "GroupBox1", "RadioButton1", "RadioButton2", "BitBtn1", "BitBtn2",
                                        "DBText1", "DBMemo1", "DBMemo2", "DBMemo3", "DBGrid2"};
}  // namespace

TEST_F(MainWindowTest, RightAfterStartShowsTheBrowsingViewWithTheFirstEntry) {
    EXPECT_EQ(ShownControls(), Sorted(kBrowsingAndShared));
    EXPECT_EQ(Form1->ActiveControl(), Form1->Edit1);
    EXPECT_TRUE(Form1->Edit1->Text().isEmpty());
    EXPECT_FALSE(Form1->RadioButton1->Checked());
    EXPECT_FALSE(Form1->RadioButton2->Checked());
    EXPECT_FALSE(Form1->BitBtn1->Enabled());
    EXPECT_FALSE(Form1->BitBtn2->Enabled());
    EXPECT_TRUE(Form1->Label11->Caption().isEmpty());
    EXPECT_EQ(Form1->ClientWidth(), 867);
    EXPECT_EQ(Form1->ClientHeight(), 671);
    EXPECT_EQ(Form1->Caption(), QStringLiteral("Mirodest"));
    // The bound controls show the first entry.
    EXPECT_EQ(Form1->DBText1->GetLabelText(), QStringLiteral("نماز مسافر"));
    EXPECT_EQ(Form1->DBMemo1->Text(), QStringLiteral("حكم نماز مسافر چيست؟"));
    EXPECT_EQ(Form1->DBMemo2->Text(), QStringLiteral("نماز مسافر شكسته است."));
    EXPECT_EQ(Form1->DBMemo3->Text(), QStringLiteral("كتاب اول، ص ۱۲"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MainWindowTest, OverlappingPictureButtonsTakeClicksTopmostFirst) {
    struct Case {
        int y, fromX, toX;
        const char* expected;
    };
    const Case cases[] = {{52, 834, 865, "Image4"}, {72, 833, 857, "Image18"}, {40, 834, 866, "Image3"}};
    for (const Case& c : cases)
        for (int x = c.fromX; x <= c.toX; ++x) {
            TGraphicControl* hit = Form1->GraphicControlAt(x, c.y);
            ASSERT_NE(hit, nullptr) << x << "," << c.y;
            EXPECT_EQ(hit->Name(), QString::fromLatin1(c.expected)) << x << "," << c.y;
        }
    // A hidden graphic control takes no click: the count label's place goes
    // to the background while it is hidden.
    EXPECT_EQ(Form1->GraphicControlAt(145, 140)->Name(), QStringLiteral("Image1"));
}

TEST_F(MainWindowTest, AutoSizedLabelsKeepTheirRightEdgeRightToLeft) {
    for (const char* caption : {"0", "12", "12345", "1234567890"}) {
        Form1->Label11->SetCaption(QString::fromLatin1(caption));
        EXPECT_EQ(Form1->Label11->Left() + Form1->Label11->Width(), 147) << caption;
        EXPECT_GT(Form1->Label11->Width(), 0);
    }
    EXPECT_EQ(Form1->Label8->Caption(), QStringLiteral("www.brannolt.example"));
    EXPECT_EQ(Form1->Label8->Left() + Form1->Label8->Width(), 371);
}

TEST_F(MainWindowTest, ClickingARowOfTheBrowsingListMovesTheTitleLineAndTheTextBoxes) {
    TDBGrid* grid = Form1->DBGrid2;
    const TRect cell = grid->CellRect(0, 2);
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, {}, QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    QApplication::processEvents();
    EXPECT_EQ(Data->ADOaall->RecNo(), 3);
    EXPECT_EQ(Form1->DBText1->GetLabelText(), QStringLiteral("خمس"));
    EXPECT_EQ(Form1->DBMemo1->Text(), QStringLiteral("خمس به چه چيزهايي تعلق مي‌گيرد؟"));
    EXPECT_EQ(Form1->DBMemo3->Text(), QString()) << "empty sources";
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 1) << "browsing never moves the search data set";
}

TEST_F(MainWindowTest, TheListsAreMirroredAndPaintOnlyTheirVisibleRows) {
    TDBGrid* grid = Form1->DBGrid2;
    ASSERT_TRUE(grid->LaidOutRightToLeft());
    const TRect indicator = grid->CellRect(-1, 0);
    const TRect cell = grid->CellRect(0, 0);
    EXPECT_GT(indicator.Left, cell.Left) << "the indicator column stands at the right edge";
    ASSERT_TRUE(grid->VerticalScrollBar()->isVisible());
    EXPECT_LT(grid->VerticalScrollBar()->x(), grid->Width() / 2) << "the scroll bar stands at the left edge";
    EXPECT_FALSE(grid->VerticalScrollBar()->isEnabled()) << "all six entries fit";

    std::vector<int> painted;
    grid->OnDrawColumnCell = [&](TObject*, const TRect&, int, TColumn*, TGridDrawState) {
        painted.push_back(Data->ADOaall->RecNo());
    };
    grid->Handle()->repaint();
    EXPECT_EQ(painted, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MainWindowTest, AListWhoseDataSetIsClosedShowsItsTitleRowAndOneEmptyRow) {
    Data->ADOaall->Close();
    QApplication::processEvents();
    TDBGrid* grid = Form1->DBGrid2;
    bool called = false;
    grid->OnDrawColumnCell = [&](TObject*, const TRect&, int, TColumn*, TGridDrawState) { called = true; };
    const QImage img = grid->Handle()->grab().toImage();
    EXPECT_FALSE(called);
    const QColor face = ColorToQColor(clBtnFace);
    const QColor window = ColorToQColor(clWindow);
    ASSERT_NE(face, window);
    auto at = [&](const TRect& r) { return img.pixelColor((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); };
    EXPECT_EQ(at(grid->CellRect(-1, -1)), face) << "title row";
    EXPECT_EQ(at(grid->CellRect(-1, 0)), face) << "one row with its indicator cell";
    EXPECT_EQ(at(grid->CellRect(-1, 1)), window) << "nothing below it";
    EXPECT_FALSE(grid->VerticalScrollBar()->isVisible());
    EXPECT_TRUE(Form1->DBText1->GetLabelText().isEmpty());
    EXPECT_TRUE(Form1->DBMemo1->Text().isEmpty());
}

class MissingColumnTest : public MainWindowTest {
protected:
    void SetUp() override {
        schema_ =
            "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
            "CREATE VIEW Query1 AS SELECT id, porsesh, pasokh, pavaraghi FROM Table1;"
            "INSERT INTO Table1 VALUES (1, 't', 'q', 'a', 's');";
        MainWindowTest::SetUp();
    }
};

TEST_F(MissingColumnTest, TheTitleLineReportsItAndTheListShowsItEmpty) {
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("DBText1: Field 'kholase' not found."));
    EXPECT_EQ(dialogs.shown[0].kind, TMessageBoxKind::ApplicationError);
    EXPECT_TRUE(Data->ADOaall->Active()) << "the data set opens all the same";
    EXPECT_EQ(Form1->DBMemo1->Text(), QStringLiteral("q"));
}

TEST_F(MainWindowTest, TheWindowKeepsItsSizeForTheWindowManager) {
    // Neither resized nor maximised: its smallest and largest sizes are its size.
    QWidget* w = Form1->Handle();
    EXPECT_EQ(w->size(), QSize(867, 671));
    EXPECT_EQ(w->minimumSize(), QSize(867, 671));
    EXPECT_EQ(w->maximumSize(), QSize(867, 671));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
}

// The window is scaled as a whole by the toolkit on a display of another
// density; the layout's values stay its logical pixels, and every picture has
// variants drawn for 120, 144 and 192 dots per inch that cover the same
// logical size. (The real window at 120 and 144 dots per inch:
// xvfb_window.sh.)
TEST(Scaling, TheLayoutsValuesStayAndThePicturesHaveTheirDensityVariants) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ScriptedDialogs dialogs;
    SetDialogService(&dialogs);
    for (int dpi : {96, 120, 144}) {
        Screen->SetPixelsPerInch(dpi);
        Application->CreateForm(Form1);
        EXPECT_EQ(Form1->ClientWidth(), 867) << dpi;
        EXPECT_EQ(Form1->ClientHeight(), 671) << dpi;
        EXPECT_EQ(Form1->Edit1->BoundsRect(), Bounds(689, 457, 105, 16)) << dpi;
        EXPECT_EQ(Form1->Font().Height(), -12) << dpi;
        delete Form1;
        Form1 = nullptr;
    }
    Screen->SetPixelsPerInch(0);
    Application->CreateForm(Form1);
    struct Case {
        qreal ratio;
        int pixelWidth;
    } cases[] = {{1.0, 850}, {1.25, 1063}, {1.5, 1275}, {2.0, 1700}};
    for (const Case& c : cases) {
        const QImage image = Form1->Image1->Picture().ImageFor(c.ratio);
        EXPECT_EQ(image.width(), c.pixelWidth) << c.ratio;
        EXPECT_NEAR(image.width() / image.devicePixelRatio(), 850.0, 1e-9) << c.ratio;
    }
    for (TBitBtn* b : {Form1->BitBtn1, Form1->BitBtn2, Form1->BitBtn3, Form1->BitBtn18, Form1->BitBtn19}) {
        EXPECT_EQ(b->Glyph().TransparentPixmap(1.5).size(), QSize(24, 24)) << b->Name().toStdString();
        EXPECT_EQ(b->Glyph().TransparentPixmap(1.5).deviceIndependentSize(), QSizeF(16, 16));
    }
    delete Form1;
    Form1 = nullptr;
    SetDialogService(nullptr);
    QDir::setCurrent(previous);
}

// ---- The two reading settings ----------------------------------------------------------------
namespace {
// One entry whose lines start with Persian words and run longer than the boxes are wide.
constexpr const char* kLongLines = R"SQL(
CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);
CREATE VIEW Query1 AS SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1;
INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES
 ('راستگويي و آثار آن در زندگي',
  'راستگويي چه جايگاهي در اخلاق دارد و چرا گاهي گفتن راست اين همه دشوار است؟ و چرا انسان گاهي دروغ را آسان‌تر مي‌يابد؟',
  'راستگويي پايهٔ اعتماد ميان مردم است. خانواده، بازار، دوستي و حتي دانش، همه بر اين باور استوارند كه سخن ديگران با واقعيت مي‌خواند.' || char(13) || char(10) ||
  'دشواري راستگويي بيشتر از ترس است: ترس از سرزنش، از زيان مالي يا از دست دادن جايگاه. انسان گمان مي‌كند با دروغي كوچك از گرفتاري مي‌رهد.',
  'اصول كافي، كليني، ج ۲، ص ۱۰۴، و جامع السعادات، ملا مهدي نراقي، ج ۲، ص ۳۲۱، و گلستان سعدي، باب اول، حكايت نخست');
)SQL";

class ReadingSettingTest : public MainWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        rightToLeft_ = GetParam();
        schema_ = kLongLines;
        MainWindowTest::SetUp();
    }
};

// Each line of the box lies whole inside its text area, starting at the side
// that the alignment names.
void ExpectLinesWhole(TDBMemo* memo, bool rightAligned) {
    SCOPED_TRACE(memo->Name().toStdString());
    QPlainTextEdit* w = memo->TextEdit();
    ASSERT_GT(w->document()->lineCount(), w->document()->blockCount()) << "the fixture's lines wrap";
    // Nothing to scroll sideways, so the lines stand where the layout put them.
    EXPECT_EQ(w->horizontalScrollBar()->maximum(), 0) << "a wrapped box never scrolls sideways";
    EXPECT_EQ(w->horizontalScrollBar()->value(), 0);
    const qreal area = w->viewport()->width();
    const qreal margin = w->document()->documentMargin();
    for (QTextBlock b = w->document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QRectF r = layout->lineAt(i).naturalTextRect().translated(layout->position());
            EXPECT_GE(r.left(), 0.0) << b.blockNumber() << "/" << i;
            EXPECT_LE(r.right(), area) << b.blockNumber() << "/" << i;
            if (rightAligned) EXPECT_NEAR(r.right(), area - margin, 1.0) << b.blockNumber() << "/" << i;
            else EXPECT_NEAR(r.left(), margin, 1.0) << b.blockNumber() << "/" << i;
        }
    }
}
}  // namespace

TEST_P(ReadingSettingTest, TextBoxesShowTheFirstEntrysLinesWholeAlignedByTheSetting) {
    const bool rtl = GetParam();
    for (TDBMemo* memo : {Form1->DBMemo1, Form1->DBMemo2, Form1->DBMemo3}) {
        ExpectLinesWhole(memo, rtl);
        QPlainTextEdit* w = memo->TextEdit();
        const QTextOption opt = w->document()->defaultTextOption();
        EXPECT_EQ(opt.textDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight) << "reading order";
        const QScrollBar* bar = w->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const bool barLeft = bar->mapTo(w, QPoint(0, 0)).x() < w->width() / 2;
        EXPECT_EQ(barLeft, rtl) << memo->Name().toStdString() << ": the scroll bar's side";
    }
    // The result boxes get the same entry when a search shows them.
    SearchFor(QStringLiteral("راستگويي"), Form1->RadioButton1);
    for (TDBMemo* memo : {Form1->DBMaall1, Form1->DBMaall2, Form1->DBMaall3}) ExpectLinesWhole(memo, rtl);
}

TEST_P(ReadingSettingTest, ListsLabelsAndThePhraseBoxFollowTheSetting) {
    const bool rtl = GetParam();
    for (TDBGrid* grid : {Form1->DBGrid2, Form1->DBGrid1}) {
        SCOPED_TRACE(grid->Name().toStdString());
        EXPECT_EQ(grid->LaidOutRightToLeft(), rtl) << "drawn mirrored only right to left";
    }
    TDBGrid* grid = Form1->DBGrid2;
    EXPECT_EQ(grid->CellRect(-1, 0).Left > grid->CellRect(0, 0).Left, rtl) << "the indicator column's side";
    ASSERT_TRUE(grid->VerticalScrollBar()->isVisible());
    EXPECT_EQ(grid->VerticalScrollBar()->x() < grid->Width() / 2, rtl) << "the scroll bar's side";
    // An auto-sized label keeps the edge that the setting names when its text grows.
    const int left = Form1->Label11->Left(), right = left + Form1->Label11->Width();
    Form1->Label11->SetCaption(QStringLiteral("12345"));
    if (rtl) EXPECT_EQ(Form1->Label11->Left() + Form1->Label11->Width(), right);
    else EXPECT_EQ(Form1->Label11->Left(), left);
    const Qt::Alignment a = Form1->Edit1->LineEdit()->alignment();
    EXPECT_EQ(bool(a & Qt::AlignRight), rtl);
    EXPECT_EQ(Form1->Edit1->LineEdit()->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

INSTANTIATE_TEST_SUITE_P(BothSettings, ReadingSettingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("RightToLeft") : std::string("LeftToRight");
                         });
