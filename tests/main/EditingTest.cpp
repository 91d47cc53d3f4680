// Editing entries through the browsing list and text boxes as a user does it,
// with real key presses and clicks, the collection file checked after each step:
// nothing lost, nothing stored twice, no empty entry left behind.
#include "MainFixture.h"

#include "db/engine/Engine.h"

#include <QLineEdit>
#include <QTimer>

#include <sqlite3.h>

namespace {
const char* kFiveEntries = R"SQL(
CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);
CREATE VIEW Query1 AS SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1;
INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES
 ('t1', 'q1', 'a1', 's1'), ('t2', 'q2', 'a2', 's2'), ('t3', 'q3', 'a3', 's3'),
 ('t4', 'q4', 'a4', 's4'), ('t5', 'q5', 'a5', 's5');
)SQL";

class EditingTest : public MainWindowTest {
protected:
    void SetUp() override {
        schema_ = kFiveEntries + extraSchema_;
        MainWindowTest::SetUp();
        QApplication::setActiveWindow(Form1->Handle());
        QApplication::processEvents();
    }

    TDBGrid* List() const { return Form1->DBGrid2; }
    TDataSet* Browsing() const { return Data->ADOaall; }

    // A click on a data row of the browsing list (0 is the first shown row).
    void ClickRow(int row) {
        const TRect cell = List()->CellRect(0, row);
        QTest::mouseClick(List()->Handle(), Qt::LeftButton, {},
                          QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
        QApplication::processEvents();
    }
    // A key to whatever has the focus, as the keyboard sends it.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
    }
    // Characters typed one by one, each to whatever has the focus by then.
    void TypeText(const QString& text) {
        for (QChar ch : text) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QKeyEvent press(QEvent::KeyPress, ch.isLetter() ? QChar::toUpper(ch.unicode()) : ch.unicode(),
                            Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
        QApplication::processEvents();
    }

    // What the collection file holds, in the order of the entries' ids.
    QString StoredTitles() const {
        return QueryText(FilePath(), "SELECT group_concat(ifnull(kholase, 'NULL'), ',') FROM "
                                     "(SELECT kholase FROM Table1 ORDER BY id)");
    }
    QString StoredQuestion(int id) const {
        return QueryText(FilePath(), "SELECT porsesh FROM Table1 WHERE id = " + std::to_string(id));
    }
    QString CurrentTitle() const { return Browsing()->FieldByName(QStringLiteral("kholase"))->AsString(); }

    // Each box takes the activation as a modal box does, and the window gets
    // it back only once the key or click that raised the box is done; the
    // focus then goes to the window's last focused control, if still shown.
    void BoxesTakeTheFocus(std::function<void()> whileShown = {}) {
        dialogs.onShow = [whileShown](const TMessageBoxRequest&) {
            if (QWidget* window = QApplication::activeWindow()) {
                QApplication::setActiveWindow(nullptr);
                QTimer::singleShot(0, window, [window] { QApplication::setActiveWindow(window); });
            }
            if (whileShown) whileShown();
        };
    }

    std::string extraSchema_;
};

const QString kFive = QStringLiteral("t1,t2,t3,t4,t5");
}  // namespace

// ---- A click on the list's current row is no move ------------------------------

TEST_F(EditingTest, AClickOnTheNewRowKeepsItAndTheTypedTitleIsAddedNotWrittenOverAnother) {
    ClickRow(1);
    EXPECT_EQ(CurrentTitle(), QStringLiteral("t2"));
    Press(Qt::Key_Insert);
    ASSERT_EQ(Browsing()->State(), dsInsert);
    EXPECT_EQ(StoredTitles(), kFive);
    ClickRow(1);  // the new, empty row
    EXPECT_EQ(Browsing()->State(), dsInsert) << "the new row stays";
    EXPECT_EQ(Browsing()->VisibleCount(), 6);
    EXPECT_EQ(StoredTitles(), kFive);
    TypeText(QStringLiteral("N7"));
    EXPECT_EQ(StoredTitles(), kFive);
    Press(Qt::Key_Down);
    EXPECT_EQ(StoredTitles(), QStringLiteral("t1,t2,t3,t4,t5,N7")) << "added, and entry 2 kept";
    EXPECT_EQ(CurrentTitle(), QStringLiteral("t2")) << "the entry after the new one's place";
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(EditingTest, AClickOnTheCurrentRowStoresNothingSoEscStillDropsTheTypedText) {
    ClickRow(1);
    Click(Form1->DBMemo1);
    ASSERT_EQ(QApplication::focusWidget(), Form1->DBMemo1->Handle());
    TypeText(QStringLiteral("+P"));
    EXPECT_EQ(StoredQuestion(2), QStringLiteral("q2"));
    ClickRow(1);  // the current row
    EXPECT_TRUE(List()->Focused());
    EXPECT_EQ(Browsing()->State(), dsEdit) << "the box handed its text over, nothing was settled";
    EXPECT_EQ(StoredQuestion(2), QStringLiteral("q2"));
    Press(Qt::Key_Escape);
    EXPECT_EQ(Browsing()->State(), dsBrowse);
    EXPECT_EQ(Form1->DBMemo1->Text(), QStringLiteral("q2"));
    EXPECT_EQ(StoredQuestion(2), QStringLiteral("q2"));
    Press(Qt::Key_Down);
    EXPECT_EQ(StoredQuestion(2), QStringLiteral("q2")) << "dropped, not stored later";
    EXPECT_EQ(StoredTitles(), kFive);
}

TEST_F(EditingTest, AClickOnTheCurrentRowWithTheEditorOpenLeavesTheTypingInTheEditor) {
    ClickRow(1);
    Press(Qt::Key_F2);
    Press(Qt::Key_End);
    TypeText(QStringLiteral("a"));
    const TRect indicator = List()->CellRect(-1, 1);
    QTest::mouseClick(List()->Handle(), Qt::LeftButton, {},
                      QPoint((indicator.Left + indicator.Right) / 2, (indicator.Top + indicator.Bottom) / 2));
    QApplication::processEvents();
    EXPECT_TRUE(List()->EditorMode());
    EXPECT_EQ(QApplication::focusWidget(), List()->InplaceEditor());
    EXPECT_EQ(StoredTitles(), kFive);
    TypeText(QStringLiteral("b"));
    Press(Qt::Key_Down);
    EXPECT_EQ(StoredTitles(), QStringLiteral("t1,t2ab,t3,t4,t5"));
}

TEST_F(EditingTest, AClickOnAnotherRowWhileANewRowIsPendingReachesTheEntryClicked) {
    ClickRow(1);
    Press(Qt::Key_Insert);  // the new row stands above t2
    ClickRow(3);            // the row that shows t3
    EXPECT_EQ(Browsing()->State(), dsBrowse) << "the untouched new row is dropped";
    EXPECT_EQ(CurrentTitle(), QStringLiteral("t3"));
    EXPECT_EQ(StoredTitles(), kFive);
}

// ---- The list's keys act with the cell editor open ----------------------------

TEST_F(EditingTest, CtrlDeleteWithTheEditorOpenAsksAndDeletesTheEntryNotTheText) {
    struct Case {
        const char* name;
        Qt::Key opens;
        int answer;
        QString afterDelete;
    };
    const Case cases[] = {
        {"Enter, OK", Qt::Key_Return, mrOk, QStringLiteral("t1,t3,t4,t5")},
        {"F2, OK", Qt::Key_F2, mrOk, QStringLiteral("t1,t3,t4,t5")},
        {"Enter, Cancel", Qt::Key_Return, mrCancel, kFive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecSql(FilePath(), "DELETE FROM Table1; INSERT INTO Table1 (id, kholase, porsesh) VALUES "
                            "(1,'t1','q1'),(2,'t2','q2'),(3,'t3','q3'),(4,'t4','q4'),(5,'t5','q5');");
        Data->ADOaall->Close();
        Data->ADOaall->Open();
        dialogs.shown.clear();
        dialogs.answer = c.answer;
        BoxesTakeTheFocus();

        ClickRow(1);
        Press(c.opens);
        ASSERT_TRUE(List()->EditorMode());
        EXPECT_EQ(StoredTitles(), kFive);
        Press(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(dialogs.Texts(), std::vector<QString>{QStringLiteral("Delete record?")});
        EXPECT_EQ(StoredTitles(), c.afterDelete);
        EXPECT_NE(Browsing()->State(), dsEdit) << "the editor's text was not touched";
        EXPECT_TRUE(List()->Focused() || QApplication::focusWidget() == List()->InplaceEditor())
            << "the keys still reach the list";
        Press(Qt::Key_Down);
        EXPECT_EQ(StoredTitles(), c.afterDelete) << "no empty title stored";
        List()->HideEditor();
    }
}

TEST_F(EditingTest, InsertWithTheEditorOpenStoresTheTypedTitleThenAddsARow) {
    ClickRow(1);
    Press(Qt::Key_F2);
    Press(Qt::Key_End);
    TypeText(QStringLiteral("x"));
    EXPECT_EQ(StoredTitles(), kFive);
    Press(Qt::Key_Insert);
    EXPECT_EQ(StoredTitles(), QStringLiteral("t1,t2x,t3,t4,t5")) << "settled before the new row";
    ASSERT_EQ(Browsing()->State(), dsInsert);
    EXPECT_FALSE(List()->EditorMode());
    TypeText(QStringLiteral("N8"));
    EXPECT_EQ(StoredTitles(), QStringLiteral("t1,t2x,t3,t4,t5"));
    Press(Qt::Key_Up);
    EXPECT_EQ(StoredTitles(), QStringLiteral("t1,t2x,t3,t4,t5,N8"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(EditingTest, HomeAndEndInsideTheEditorMoveItsCaretAndLeaveTheRow) {
    ClickRow(2);
    Press(Qt::Key_F2);
    QLineEdit* editor = List()->InplaceEditor();
    ASSERT_TRUE(List()->EditorMode());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int caret;
        const char* selected;
    } steps[] = {{Qt::Key_Home, {}, 0, ""},
                 {Qt::Key_End, {}, 2, ""},
                 {Qt::Key_Home, Qt::ControlModifier, 0, ""},
                 {Qt::Key_End, Qt::ControlModifier, 2, ""},
                 {Qt::Key_Home, Qt::ShiftModifier, 0, "t3"}};
    for (const auto& s : steps) {
        Press(s.key, s.mods);
        EXPECT_TRUE(List()->EditorMode());
        EXPECT_EQ(editor->cursorPosition(), s.caret);
        EXPECT_EQ(editor->selectedText(), QLatin1String(s.selected));
        EXPECT_EQ(CurrentTitle(), QStringLiteral("t3"));
    }
    EXPECT_EQ(StoredTitles(), kFive);
}

// ---- One key press, one store -------------------------------------------------

class RefusingTriggerTest : public EditingTest {
protected:
    void SetUp() override {
        extraSchema_ = "CREATE TRIGGER nope BEFORE UPDATE ON Table1 BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;";
        EditingTest::SetUp();
    }
};

TEST_F(RefusingTriggerTest, ARefusedStoreIsTriedOnceForOneKeyPress) {
    BoxesTakeTheFocus();
    ClickRow(1);
    TypeText(QStringLiteral("x"));
    ASSERT_TRUE(List()->EditorMode());
    Press(Qt::Key_Down);
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{QStringLiteral("Refused by trigger.")});
    EXPECT_EQ(StoredTitles(), kFive);
    EXPECT_EQ(Browsing()->State(), dsEdit) << "the change stays pending";
    EXPECT_EQ(Browsing()->RecNo(), 2) << "the list did not move";
    // Once the box has gone, the focus is back where it was and Esc drops the change.
    Press(Qt::Key_Escape);
    Press(Qt::Key_Escape);
    EXPECT_EQ(Browsing()->State(), dsBrowse);
    EXPECT_EQ(StoredTitles(), kFive);
}

TEST_F(EditingTest, AStoreRefusedOnALockedFileIsNotTriedAgainWhenTheLockGoesWhileTheBoxIsUp) {
    Data->ADOConnection1->Database()->setBusyTimeout(50);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(FilePath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    BoxesTakeTheFocus([&other] {
        if (!other) return;
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    });
    ClickRow(1);
    TypeText(QStringLiteral("x"));
    Press(Qt::Key_Down);
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{QStringLiteral("Could not update; currently locked.")});
    EXPECT_EQ(StoredTitles(), kFive) << "nothing stored without a second key";
    EXPECT_EQ(Browsing()->RecNo(), 2);
    Press(Qt::Key_Down);
    EXPECT_EQ(StoredTitles(), QStringLiteral("t1,x,t3,t4,t5")) << "the next key stores it, once";
    EXPECT_EQ(CurrentTitle(), QStringLiteral("t3"));
    EXPECT_EQ(dialogs.shown.size(), 1u);
    if (other) sqlite3_close(other);
}
