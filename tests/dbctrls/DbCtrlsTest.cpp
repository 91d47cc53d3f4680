#include "Sql.h"

#include "db/ADODB.h"
#include "db/engine/Engine.h"
#include "dbctrls/DBCtrls.h"
#include "dbctrls/DBGrids.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {
class Dialogs : public TDialogService {
public:
    int Execute(const TMessageBoxRequest& r) override {
        texts.push_back(r.text);
        return ModalResultOf(r.defaultButton);
    }
    std::vector<QString> texts;
};

// A form with a query over a collection of `rows` entries in a temporary
// current folder, and a data source over it.
class DbCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        std::string sql =
            "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);";
        for (int i = 1; i <= rows; ++i) {
            const std::string n = std::to_string(i);
            sql += "INSERT INTO Table1 VALUES (" + n + ",'t" + n + "','q" + n + "','a" + n + "','s" + n + "');";
        }
        ExecSql(dir.filePath(QStringLiteral("Tirmovan.mdb")), sql);
        SetDialogService(&dialogs);
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 500, 400);
        conn = new TADOConnection(form);
        conn->SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Tirmovan.mdb"));
        query = new TADOQuery(form);
        query->SetName(QStringLiteral("ADOQuery1"));
        query->SetConnection(conn);
        query->SQL->Add(QStringLiteral("SELECT * FROM Table1 ORDER BY id"));
        source = new TDataSource(form);
        source->SetDataSet(query);
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(0, 380, 100, 18);
    }
    void TearDown() override {
        delete form;
        SetDialogService(nullptr);
        SetRightToLeftLocale(std::nullopt);
        QDir::setCurrent(previous);
    }
    void ShowForm() {
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        QApplication::processEvents();
    }
    void TypeInto(TWinControl* c, const QString& text) {
        c->SetFocus();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : c->Handle();
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
        }
        QApplication::processEvents();
    }
    QString Stored(const char* column, int id) {
        return QueryText(dir.filePath(QStringLiteral("Tirmovan.mdb")),
                         std::string("SELECT ") + column + " FROM Table1 WHERE id = " + std::to_string(id));
    }

    int rows = 3;
    QTemporaryDir dir;
    QString previous;
    Dialogs dialogs;
    TForm* form = nullptr;
    TADOConnection* conn = nullptr;
    TADOQuery* query = nullptr;
    TDataSource* source = nullptr;
    TEdit* other = nullptr;
};

class DbMemoTest : public DbCtrlsTest {
protected:
    void SetUp() override {
        DbCtrlsTest::SetUp();
        memo = new TDBMemo(form);
        memo->SetName(QStringLiteral("DBMemo1"));
        memo->SetParent(form);
        memo->SetBounds(10, 10, 300, 100);
        memo->SetDataSource(source);
        memo->SetDataField(QStringLiteral("porsesh"));
        ShowForm();
    }
    TDBMemo* memo = nullptr;
};

class DbGridTest : public DbCtrlsTest {
protected:
    void SetUp() override {
        rows = 60;
        DbCtrlsTest::SetUp();
        grid = new TDBGrid(form);
        grid->SetName(QStringLiteral("DBGrid1"));
        grid->SetParent(form);
        grid->SetBounds(10, 10, 200, 250);
        TColumn* c = grid->AddColumn();
        c->FieldName = QStringLiteral("kholase");
        c->Title.Caption = QStringLiteral("title");
        grid->SetDataSource(source);
        ShowForm();
    }
    TDBGrid* grid = nullptr;
};
}  // namespace

TEST_F(DbMemoTest, TypingStartsAChangeThatReachesTheFieldOnLeavingAndIsStoredOnAMove) {
    query->Open();
    EXPECT_EQ(memo->Text(), QStringLiteral("q1"));
    memo->SetSelStart(2);
    TypeInto(memo, QStringLiteral("ب"));
    EXPECT_EQ(query->State(), dsEdit);
    EXPECT_EQ(memo->Text(), QStringLiteral("q1ب"));
    EXPECT_EQ(query->FieldByName(QStringLiteral("porsesh"))->AsString(), QStringLiteral("q1"))
        << "the text reaches the field only when handed over";
    other->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(query->FieldByName(QStringLiteral("porsesh"))->AsString(), QStringLiteral("q1ب"));
    query->Next();
    EXPECT_EQ(Stored("porsesh", 1), QStringLiteral("q1ب"));
    EXPECT_EQ(memo->Text(), QStringLiteral("q2"));
}

TEST_F(DbMemoTest, TextNotYetHandedOverIsStoredBeforeTheMove) {
    query->Open();
    memo->SetSelStart(2);
    TypeInto(memo, QStringLiteral("x"));
    query->Next();  // the box still has the focus
    EXPECT_EQ(Stored("porsesh", 1), QStringLiteral("q1x"));
}

TEST_F(DbMemoTest, EnterTypesALineBreakAndStartsEditing) {
    query->Open();
    memo->SetSelStart(2);
    memo->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(query->State(), dsEdit);
    EXPECT_EQ(memo->Text(), QStringLiteral("q1\r\n"));
}

TEST_F(DbMemoTest, EscRestoresTheFieldsTextAndNothingIsStored) {
    query->Open();
    memo->SetSelStart(2);
    TypeInto(memo, QStringLiteral("zz"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(memo->Text(), QStringLiteral("q1"));
    query->Next();
    EXPECT_EQ(Stored("porsesh", 1), QStringLiteral("q1"));
}

TEST_F(DbMemoTest, AClosedOrUnchangeableDataSetKeepsTheBoxAsItIs) {
    TypeInto(memo, QStringLiteral("abc"));
    EXPECT_TRUE(memo->Text().isEmpty()) << "closed";
    query->SQL->Clear();
    query->SQL->Add(QStringLiteral("SELECT porsesh || '' AS porsesh FROM Table1"));
    query->Open();
    TypeInto(memo, QStringLiteral("abc"));
    EXPECT_EQ(memo->Text(), QStringLiteral("q1")) << "not updatable";
    EXPECT_EQ(query->State(), dsBrowse);
    EXPECT_TRUE(dialogs.texts.empty()) << "refused without a message";
}

TEST_F(DbMemoTest, AMissingFieldIsReportedWithTheControlsNameAndTheDataSetOpens) {
    memo->SetDataField(QStringLiteral("nope"));
    try {
        query->Open();
        FAIL() << "no failure";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("DBMemo1: Field 'nope' not found"));
    }
    EXPECT_TRUE(query->Active());
    EXPECT_TRUE(memo->Text().isEmpty());
}

// A title line and a list cell draw what fits of a value of any length: its
// first characters, never half a pair, whatever the record's state.
TEST_F(DbCtrlsTest, OneLineControlsDrawABoundedStartOfAValueOfAnyLength) {
    const int most = TField::kDisplayLength;
    struct Case {
        const char* what;
        const char* sql;  // the title of entry 1
        int length;       // of what a title line draws
    };
    const Case cases[] = {
        {"3,000,000 NUL bytes", "zeroblob(3000000)", most},
        {"a long text", "substr(replace(hex(zeroblob(200000)), '00', 'ab '), 1, 500000)", most},
        {"pairs across the cut", "'a' || replace(hex(zeroblob(5000)), '00', '😀')", most - 1},
        {"a short text", "'t1'", 2},
    };
    auto* text = new TDBText(form);
    text->SetParent(form);
    text->SetDataSource(source);
    text->SetDataField(QStringLiteral("kholase"));
    for (const Case& c : cases) {
        query->Close();
        ExecSql(dir.filePath(QStringLiteral("Tirmovan.mdb")),
                std::string("UPDATE Table1 SET kholase = ") + c.sql + " WHERE id = 1;");
        query->Open();
        const QString whole = query->FieldByName(QStringLiteral("kholase"))->AsString();
        EXPECT_EQ(text->GetLabelText().size(), c.length) << c.what;
        EXPECT_EQ(text->GetLabelText(), whole.left(c.length)) << c.what;
        TField* field = query->FieldByName(QStringLiteral("kholase"));
        EXPECT_TRUE(field->Holds(whole)) << c.what;
        EXPECT_FALSE(field->Holds(whole + QLatin1Char('!'))) << c.what;
        // While the record is being changed, the pending text is cut alike.
        query->Edit();
        const QString pending = whole + QLatin1Char('!');
        query->FieldByName(QStringLiteral("kholase"))->SetAsString(pending);
        EXPECT_EQ(text->GetLabelText(), pending.size() > most ? whole.left(c.length) : pending) << c.what;
        query->Cancel();
    }
}

namespace {
// The application's cursor while the engine evaluates it, as a value.
void CursorNow(sqlite3_context* context, int, sqlite3_value**) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    sqlite3_result_int(context, cursor ? int(cursor->shape()) : -1);
}
}  // namespace

// While a data set reads its rows, which for a large collection on a slow
// machine takes a while, the wait cursor shows; after, the cursor is as it was.
TEST_F(DbCtrlsTest, TheWaitCursorShowsWhileADataSetReadsItsRows) {
    conn->SetConnected(true);
    ASSERT_EQ(sqlite3_create_function(conn->Database()->handle(), "cursor_now", 0, SQLITE_UTF8, nullptr, CursorNow,
                                      nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    query->SQL->Clear();
    query->SQL->Add(QStringLiteral("SELECT cursor_now() AS c, id FROM Table1"));
    query->Open();
    EXPECT_EQ(query->FieldByName(QStringLiteral("c"))->AsString(), QString::number(int(Qt::WaitCursor)));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A failed open puts the cursor back too.
    query->SQL->Clear();
    query->SQL->Add(QStringLiteral("SELECT * FROM Nope"));
    EXPECT_THROW(query->Open(), Exception);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DbCtrlsTest, ATitleLineFollowsTheCurrentRecordAndIsEmptyWhileClosed) {
    auto* text = new TDBText(form);
    text->SetParent(form);
    text->SetDataSource(source);
    text->SetDataField(QStringLiteral("kholase"));
    EXPECT_FALSE(text->AutoSize());
    EXPECT_TRUE(text->GetLabelText().isEmpty());
    query->Open();
    EXPECT_EQ(text->GetLabelText(), QStringLiteral("t1"));
    query->Last();
    EXPECT_EQ(text->GetLabelText(), QStringLiteral("t3"));
    query->Close();
    EXPECT_TRUE(text->GetLabelText().isEmpty());
}

// A title line over a data set walked faster than a screen shows (the
// report's walk lets the messages run at every entry) is drawn about once a
// frame, each time with the record current then, and last with the entry
// where the walk ended.
class DbWalkTest : public DbCtrlsTest {
protected:
    void SetUp() override {
        rows = 400;
        DbCtrlsTest::SetUp();
    }
};

TEST_F(DbWalkTest, ATitleLineFollowingAFastWalkIsDrawnOnceAFrameAndLastWithTheEnd) {
    struct CountedText : TDBText {
        using TDBText::TDBText;
        void Paint(TCanvas& Canvas) override {
            drawn.push_back(GetLabelText());
            TDBText::Paint(Canvas);
        }
        std::vector<QString> drawn;
    };
    auto* text = new CountedText(form);
    text->SetParent(form);
    text->SetBounds(10, 10, 200, 17);
    text->SetDataSource(source);
    text->SetDataField(QStringLiteral("kholase"));
    query->Open();
    ShowForm();
    QTest::qWait(40);
    text->drawn.clear();
    int moves = 0;
    QElapsedTimer walk;
    walk.start();
    for (query->First(); !query->Eof(); query->Next()) {
        QApplication::processEvents();
        ++moves;
    }
    const qint64 frames = walk.elapsed() / TFramePacer::kFrameMs + 1;
    ASSERT_EQ(moves, 400);
    QTest::qWait(40);
    ASSERT_FALSE(text->drawn.empty());
    EXPECT_LE(text->drawn.size(), std::size_t(frames + 2)) << "drawn at most once a frame, not at each of " << moves << " moves";
    EXPECT_EQ(text->drawn.back(), QStringLiteral("t400"));
    EXPECT_EQ(text->GetLabelText(), QStringLiteral("t400"));
}

TEST_F(DbGridTest, PagingKeysMoveByTheVisibleRowsAndTheScrollBarFollows) {
    query->Open();
    const int vis = grid->VisibleRowCount();
    ASSERT_GT(vis, 3);
    ASSERT_LT(vis, 60);
    grid->SetFocus();
    QWidget* w = grid->Handle();
    EXPECT_TRUE(grid->VerticalScrollBar()->isEnabled());
    QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(query->RecNo(), 1 + vis);
    EXPECT_EQ(grid->VerticalScrollBar()->value(), vis);
    QTest::keyClick(w, Qt::Key_End);
    EXPECT_EQ(query->RecNo(), 60);
    EXPECT_EQ(grid->TopRecord(), 60 - vis) << "the current row stays in sight";
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(query->RecNo(), 59);
    QTest::keyClick(w, Qt::Key_Home);
    EXPECT_EQ(query->RecNo(), 1);
    EXPECT_EQ(grid->TopRecord(), 0);
    // Tab moves the current row and keeps the focus in the list.
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_TRUE(grid->Focused());
    query->Close();
    EXPECT_FALSE(grid->VerticalScrollBar()->isVisible());
}

TEST_F(DbGridTest, ClickingARowMakesItsRecordCurrent) {
    query->Open();
    query->MoveBy(20);
    const int top = grid->TopRecord();
    const TRect cell = grid->CellRect(0, 3);
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, {}, QPoint((cell.Left + cell.Right) / 2, cell.Top + 2));
    EXPECT_EQ(query->RecNo(), top + 4);
    const TRect title = grid->CellRect(0, -1);
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, {}, QPoint((title.Left + title.Right) / 2, title.Top + 2));
    EXPECT_EQ(query->RecNo(), top + 4) << "the title row moves nothing";
}

TEST_F(DbGridTest, TheDrawHookSeesEachVisibleDataCellAsTheActiveRecord) {
    query->Open();
    query->MoveBy(2);
    struct Cell {
        int recNo;
        bool selected;
        QString text;
    };
    std::vector<Cell> cells;
    grid->OnDrawColumnCell = [&](TObject* sender, const TRect&, int dataCol, TColumn* column, TGridDrawState state) {
        EXPECT_EQ(sender, grid);
        EXPECT_EQ(dataCol, 0);
        cells.push_back({query->RecNo(), bool(state & gdSelected), column->Field()->AsString()});
    };
    grid->Handle()->repaint();
    ASSERT_EQ(int(cells.size()), grid->VisibleRowCount());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].recNo, int(i) + 1);
        EXPECT_EQ(cells[i].selected, i == 2) << "only the current cell, focused or not";
        EXPECT_EQ(cells[i].text, QStringLiteral("t%1").arg(i + 1));
    }
    EXPECT_EQ(query->RecNo(), 3) << "painting never moves the current record";
}

// Rows hold the whole of their text, the parts of Persian letters below the
// line included (the dots of ب and ی, a low line), at every density and in
// both reading settings: in each data cell the text's ink reaches as far
// down as the same text drawn freely at the same place, and that lies
// inside the cell.
TEST_F(DbGridTest, RowsHoldTheWholeOfTheirTextAtEveryDensity) {
    if (!RegisterApplicationFonts()) GTEST_SKIP() << "fonts-wine is not installed";
    const QStringList titles = {QString::fromUtf8("صبر در سختي‌ها"), QString::fromUtf8("ماه‌هاي قمري و ديدن هلال"),
                                QString::fromUtf8("نشانه‌هاي % و _")};
    for (int i = 0; i < titles.size(); ++i)
        ExecSql(dir.filePath(QStringLiteral("Tirmovan.mdb")),
                "UPDATE Table1 SET kholase = '" + titles[i].toStdString() + "' WHERE id = " + std::to_string(i + 1));
    TFont font;
    font.SetName(QStringLiteral("Tahoma"));
    font.SetHeight(-12);
    grid->Font().Assign(font);
    query->Open();
    query->MoveBy(titles.size());  // no row is current among those looked at
    for (bool rtl : {true, false}) {
        SetRightToLeftLocale(rtl);
        grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        for (qreal ratio : {1.0, 1.25, 1.5}) {
            SCOPED_TRACE(QStringLiteral("%1 dpi, %2").arg(96 * ratio).arg(rtl ? "right to left" : "left to right").toStdString());
            QImage shot(QSize(grid->Width(), grid->Height()) * ratio, QImage::Format_RGB32);
            shot.setDevicePixelRatio(ratio);
            shot.fill(Qt::white);
            grid->Handle()->render(&shot);
            const QFont qfont = grid->Font().ToQFont();
            const int ascent = TextMetricsOf(qfont).Ascent;
            for (int row = 0; row < titles.size(); ++row) {
                SCOPED_TRACE(titles[row].toStdString());
                const TRect cell = grid->CellRect(0, row);
                // The lowest line of device pixels with ink between the cell's sides.
                auto lowestInk = [&](const QImage& image, int top, int bottom) {
                    int lowest = -1;
                    for (int y = int(top * ratio); y < int(bottom * ratio); ++y)
                        for (int x = int(cell.Left * ratio) + 1; x < int(cell.Right * ratio) - 1; ++x)
                            if (image.pixelColor(x, y).lightness() < 160) lowest = y;
                    return lowest;
                };
                // The same text drawn freely, its baseline where the cell puts it.
                QImage free = shot.copy();
                free.fill(Qt::white);
                QPainter painter(&free);
                painter.setFont(qfont);
                painter.setPen(Qt::black);
                painter.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                const int width = QFontMetrics(qfont).horizontalAdvance(titles[row]);
                painter.drawText(QPointF(rtl ? cell.Right - 2 - width : cell.Left + 2, cell.Top + 2 + ascent),
                                 titles[row]);
                painter.end();
                const int expected = lowestInk(free, cell.Top, cell.Bottom + 10);
                ASSERT_GT(expected, int((cell.Top + 2 + ascent) * ratio)) << "the text has ink below its baseline";
                EXPECT_LT(expected, int(cell.Bottom * ratio)) << "the whole text lies inside the row";
                EXPECT_GE(lowestInk(shot, cell.Top, cell.Bottom), expected - 1) << "the row cuts the text's foot";
            }
        }
    }
}

TEST_F(DbGridTest, RightToLeftMirrorsTheListButNotItsPlace) {
    query->Open();
    const TRect ltrIndicator = grid->CellRect(-1, 0);
    const TRect ltrCell = grid->CellRect(0, 0);
    EXPECT_LT(ltrIndicator.Left, ltrCell.Left);
    SetRightToLeftLocale(true);
    grid->SetBiDiMode(bdRightToLeft);
    const TRect rtlIndicator = grid->CellRect(-1, 0);
    EXPECT_GT(rtlIndicator.Left, grid->CellRect(0, 0).Left);
    EXPECT_EQ(rtlIndicator.Right, grid->Width() - ltrIndicator.Left);
    EXPECT_LT(grid->VerticalScrollBar()->x(), grid->Width() / 2);
    EXPECT_EQ(grid->Left(), 10);
}

TEST_F(DbGridTest, TheColumnWidthIsDraggedInTheTitleRow) {
    query->Open();
    const int before = grid->Columns(0)->Width();
    const TRect title = grid->CellRect(0, -1);
    const int y = (title.Top + title.Bottom) / 2;
    QWidget* w = grid->Handle();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(title.Right, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(title.Right - 30, y), QPointF(title.Right - 30, y), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(title.Right - 30, y));
    EXPECT_EQ(grid->Columns(0)->Width(), before - 30);
    EXPECT_EQ(query->RecNo(), 1);
}

namespace {
class GridEditingTest : public DbCtrlsTest {
protected:
    void SetUp() override {
        DbCtrlsTest::SetUp();  // three entries t1..t3
        grid = new TDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(10, 10, 200, 250);
        TColumn* c = grid->AddColumn();
        c->FieldName = QStringLiteral("kholase");
        grid->SetDataSource(source);
        ShowForm();
        query->Open();
        grid->SetFocus();
        QApplication::processEvents();
    }
    // Sends a key to whatever has the focus, as the keyboard would.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid->Handle();
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
    }
    void Type(const QString& text) {
        for (QChar ch : text) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid->Handle();
            QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
        }
        QApplication::processEvents();
    }
    QString Title() const { return query->FieldByName(QStringLiteral("kholase"))->AsString(); }
    QString Titles() { return QueryText(dir.filePath(QStringLiteral("Tirmovan.mdb")), "SELECT group_concat(kholase, ',') FROM (SELECT kholase FROM Table1 ORDER BY id)"); }
    TDBGrid* grid = nullptr;
};
}  // namespace

// A title as long as a cell can draw opens the editor; only a longer one
// does not, and is left as it is.
TEST_F(GridEditingTest, AValueLongerThanACellCanDrawOpensNoEditor) {
    const int most = TField::kDisplayLength;
    const struct {
        const char* what;
        std::string title;  // an expression for the title of entry 1
        int length;
        bool opens;
    } cases[] = {
        {"as long as a cell draws", "substr(replace(hex(zeroblob(5000)), '00', 'ab'), 1, " + std::to_string(most) + ")",
         most, true},
        {"one character longer", "substr(replace(hex(zeroblob(5000)), '00', 'ab'), 1, " + std::to_string(most + 1) + ")",
         most + 1, false},
        {"one pair of units longer", "substr(replace(hex(zeroblob(5000)), '00', 'ab'), 1, " + std::to_string(most - 1) +
                                         ") || '😀'",
         most + 1, false},
        {"100,000 characters", "replace(hex(zeroblob(50000)), '00', 'ab')", 100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (grid->EditorMode()) Press(Qt::Key_Escape);
        query->Close();
        ExecSql(dir.filePath(QStringLiteral("Tirmovan.mdb")), "UPDATE Table1 SET kholase = " + c.title + " WHERE id = 1;");
        query->Open();
        grid->SetFocus();
        QApplication::processEvents();
        ASSERT_EQ(Title().size(), c.length);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_F2}) {
            Press(key);
            EXPECT_EQ(grid->EditorMode(), c.opens) << key;
            if (grid->EditorMode()) {
                EXPECT_EQ(grid->InplaceEditor()->text(), Title());
                Press(Qt::Key_Escape);
            }
        }
        EXPECT_EQ(Title().size(), c.length) << "nothing changed";
        query->Cancel();
    }
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    EXPECT_TRUE(grid->EditorMode()) << "a short value opens it";
}

TEST_F(GridEditingTest, EnterOpensTheEditorAndASecondEnterWritesTheTitleIntoTheField) {
    Press(Qt::Key_Return);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("t1"));
    Press(Qt::Key_End);
    Type(QStringLiteral("ی"));
    EXPECT_EQ(query->State(), dsEdit) << "the first change typed starts the editing";
    EXPECT_EQ(Title(), QStringLiteral("t1"));
    Press(Qt::Key_Return);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(Title(), QStringLiteral("t1ی"));
    EXPECT_EQ(query->State(), dsEdit) << "stays in editing until stored";
    EXPECT_EQ(Titles(), QStringLiteral("t1,t2,t3"));
    Press(Qt::Key_Down);
    EXPECT_EQ(Titles(), QStringLiteral("t1ی,t2,t3"));
    EXPECT_EQ(query->RecNo(), 2);
}

TEST_F(GridEditingTest, ACharacterOpensTheEditorAndReplacesTheTitleAndTheMoveStoresIt) {
    Type(QStringLiteral("x"));
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("x"));
    Press(Qt::Key_Down);  // the editor's text is written before the move
    EXPECT_EQ(Titles(), QStringLiteral("x,t2,t3"));
    EXPECT_FALSE(grid->EditorMode());
}

TEST_F(GridEditingTest, EscFirstRestoresTypedTextThenDropsTheEntrysChange) {
    Press(Qt::Key_F2);
    Press(Qt::Key_End);
    Type(QStringLiteral("zz"));
    Press(Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorMode()) << "the editor closes";
    EXPECT_EQ(Title(), QStringLiteral("t1"));
    EXPECT_EQ(query->State(), dsEdit) << "the first Esc only took the typed text back";
    // With the editor closed Esc drops every unstored change of the entry,
    // also text that a text box of the same view wrote into its field.
    query->Edit();
    query->FieldByName(QStringLiteral("porsesh"))->SetAsString(QStringLiteral("typed in a box"));
    Press(Qt::Key_Escape);
    EXPECT_EQ(query->State(), dsBrowse);
    EXPECT_EQ(query->FieldByName(QStringLiteral("porsesh"))->AsString(), QStringLiteral("q1"));
    query->Next();
    EXPECT_EQ(Stored("porsesh", 1), QStringLiteral("q1"));
}

TEST_F(GridEditingTest, CtrlDeleteAsksAndOnlyOkDeletes) {
    query->Next();
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.texts, std::vector<QString>{QStringLiteral("Delete record?")});
    EXPECT_EQ(Titles(), QStringLiteral("t1,t3")) << "OK, the default answer, deletes";
    EXPECT_EQ(Title(), QStringLiteral("t3"));

    class Refuse : public TDialogService {
    public:
        int Execute(const TMessageBoxRequest& r) override {
            request = r;
            return ModalResultOf(r.cancelButton);
        }
        TMessageBoxRequest request;
    } refuse;
    SetDialogService(&refuse);
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(refuse.request.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(refuse.request.icon, TMessageBoxIcon::Question);
    EXPECT_EQ(refuse.request.buttons, (std::vector<TMsgDlgBtn>{mbOK, mbCancel}));
    EXPECT_EQ(refuse.request.defaultButton, mbOK);
    EXPECT_EQ(refuse.request.cancelButton, mbCancel);
    EXPECT_EQ(Titles(), QStringLiteral("t1,t3")) << "Cancel keeps the entry";
    SetDialogService(&dialogs);
}

TEST_F(GridEditingTest, InsertAndUpWithNothingTypedLeaveTheEntriesAndMoveAboveThePlace) {
    query->Last();  // t3
    Press(Qt::Key_Insert);
    EXPECT_EQ(query->State(), dsInsert);
    EXPECT_EQ(query->VisibleCount(), 4);
    Press(Qt::Key_Up);
    EXPECT_EQ(query->State(), dsBrowse);
    EXPECT_EQ(Title(), QStringLiteral("t2")) << "the entry above the one that was current";
    EXPECT_EQ(Titles(), QStringLiteral("t1,t2,t3"));
}

TEST_F(GridEditingTest, DownAndTabOnTheLastRowAddAnEntryThatLeavingDropsAndTypingKeeps) {
    query->Last();
    Press(Qt::Key_Down);
    EXPECT_EQ(query->State(), dsInsert);
    EXPECT_EQ(query->CurrentIndex(), 3);
    Press(Qt::Key_Down);
    EXPECT_EQ(query->State(), dsInsert) << "Down on a trailing untouched entry does nothing";
    EXPECT_EQ(query->VisibleCount(), 4);
    Press(Qt::Key_Up);
    EXPECT_EQ(query->State(), dsBrowse);
    EXPECT_EQ(Title(), QStringLiteral("t3")) << "the entry current before it";

    Press(Qt::Key_Tab);
    EXPECT_EQ(query->State(), dsInsert) << "Tab acts as Down";
    EXPECT_TRUE(grid->Focused() || grid->EditorMode()) << "Tab never leaves the list";
    other->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(query->State(), dsBrowse) << "leaving the list drops the untouched new entry";
    EXPECT_EQ(query->RecordCount(), 3);

    grid->SetFocus();
    query->Last();
    Press(Qt::Key_Down);
    Type(QStringLiteral("t4"));
    Press(Qt::Key_Up);
    EXPECT_EQ(Titles(), QStringLiteral("t1,t2,t3,t4")) << "a typed entry is stored";
}

TEST_F(GridEditingTest, AnEmptyListAsksNothingOnCtrlDeleteAndAddsWithInsert) {
    query->SQL->Clear();
    query->SQL->Add(QStringLiteral("SELECT * FROM Table1 WHERE 0"));
    query->Open();
    grid->SetFocus();
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.texts.empty());
    Press(Qt::Key_Insert);
    EXPECT_EQ(query->State(), dsInsert);
    Press(Qt::Key_Down);
    EXPECT_EQ(query->State(), dsInsert) << "an entry inserted into an empty list is trailing";
}
