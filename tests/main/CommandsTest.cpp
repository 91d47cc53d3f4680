#include "MainFixture.h"

#include <QDesktopServices>
#include <QImage>
#include <QUrl>

namespace {
QColor Rgb(TColor c) { return ColorToQColor(c); }
const QColor kOdd = Rgb(16645091), kEven = Rgb(14876413), kCurrent = Rgb(12188070);

// Stands in for the browser: keeps the addresses it was asked to open.
class Browser : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// The background of each visible data row of a list, read above its text.
std::vector<QColor> RowBackgrounds(TDBGrid* grid, int rows) {
    const QImage img = grid->Handle()->grab().toImage();
    std::vector<QColor> out;
    for (int r = 0; r < rows; ++r) {
        const TRect cell = grid->CellRect(0, r);
        out.push_back(img.pixelColor((cell.Left + cell.Right) / 2, cell.Top));
    }
    return out;
}
}  // namespace

TEST(RowColourRule, FollowsTheRecordNumberAndTheCurrentFlag) {
    struct Case {
        int recNo;
        bool current;
        TColor background;
    };
    const Case cases[] = {{1, false, 16645091}, {2, false, 14876413}, {3, false, 16645091}, {-1, false, 16645091},
                          {0, false, 14876413}, {1, true, 12188070},  {2, true, 12188070},  {-1, true, 12188070}};
    for (const Case& c : cases) {
        const TRowColours colours = RowColourRule(c.recNo, c.current);
        EXPECT_EQ(colours.Background, c.background) << c.recNo << " " << c.current;
        EXPECT_EQ(colours.Text, 3511022) << "one text colour for every cell";
    }
}

TEST_F(MainWindowTest, TheListsPaintTheirRowsByTheRecordNumbers) {
    EXPECT_EQ(RowBackgrounds(Form1->DBGrid2, 4), (std::vector<QColor>{kCurrent, kEven, kOdd, kEven}));
    // The colour follows the entry: after a move, the first row is no longer current.
    Data->ADOaall->MoveBy(2);
    QApplication::processEvents();
    EXPECT_EQ(RowBackgrounds(Form1->DBGrid2, 4), (std::vector<QColor>{kOdd, kEven, kCurrent, kEven}));
    // While a new entry is inserted every row reads -1: all odd but the new, current one.
    Data->ADOaall->Insert();
    QApplication::processEvents();
    EXPECT_EQ(RowBackgrounds(Form1->DBGrid2, 4), (std::vector<QColor>{kOdd, kOdd, kCurrent, kOdd}));
    Data->ADOaall->Cancel();
}

TEST_F(MainWindowTest, TheWebLinksOpenTheSiteAndTheMessagePageOncePerClick) {
    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QWidget* w = Form1->Handle();
    const QPoint link(Form1->Label8->Left() + Form1->Label8->Width() / 2, Form1->Label8->Top() + 5);
    // A double click: a click, then the second press as a double click.
    QTest::mouseClick(w, Qt::LeftButton, {}, link);
    QTest::mouseDClick(w, Qt::LeftButton, {}, link);
    QTest::mouseClick(w, Qt::LeftButton, {}, link);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(845, 85));
    // A press released outside the control runs nothing.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(845, 85));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(600, 400));
    QApplication::processEvents();
    EXPECT_EQ(browser.opened, (QStringList{"http://www.brannolt.example", "http://www.brannolt.example",
                                           "http://www.brannolt.example/sendmessage.php"}));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MainWindowTest, TheMinimisePictureButtonMinimisesAndTheCloseOneEndsTheProgram) {
    QWidget* w = Form1->Handle();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(845, 52));  // the row both share: the minimise button's
    QApplication::processEvents();
    EXPECT_EQ(Form1->WindowState(), wsMinimized);
    EXPECT_FALSE(Application->Terminated());
    Form1->SetWindowState(wsNormal);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(845, 35));
    Application->ProcessMessages();
    EXPECT_TRUE(Application->Terminated());
}

#include "CommandsTest.moc"
