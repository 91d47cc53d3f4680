// Controls: stacking, click routing, labels, choices, edit boxes, memos,
// painting and scaling.
#define QTEST_QPA_MOUSE_HANDLING
#include "FormsTestSupport.h"

#include "forms/Buttons.h"
#include "forms/ExtCtrls.h"
#include "forms/FramePacer.h"
#include "forms/StdCtrls.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <functional>
#include <memory>

namespace {
class TStackForm : public TForm {
    TIRMOVAN_CLASS(TStackForm)
public:
    using TForm::TForm;
};

class TScaleForm : public TForm {
    TIRMOVAN_CLASS(TScaleForm)
public:
    using TForm::TForm;
};

template <class T>
T* Find(TComponent* owner, const char* name) {
    return dynamic_cast<T*>(owner->FindComponent(QLatin1String(name)));
}

// The control whose widget the window system would give a click at p (form coordinates).
TWinControl* WindowedAt(TCustomForm* form, QPoint p) {
    QWidget* w = form->Handle()->childAt(p);
    return w ? TWinControl::FindControl(w) : nullptr;
}

class StackTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(new TStackForm(nullptr));
        form->Build();
        for (const char* n : {"Image1", "Image3", "Image4", "Image18", "HiddenTop", "DisabledTop", "Label1"}) {
            TControl* c = Find<TControl>(form.get(), n);
            c->OnClick = [this, n](TObject*) { clicks << QLatin1String(n); };
        }
        ShowActive(form.get());
    }
    void Click(int x, int y) { QTest::mouseClick(form->Handle(), Qt::LeftButton, {}, QPoint(x, y)); }
    std::unique_ptr<TStackForm> form;
    QStringList clicks;
};
}  // namespace

TEST_F(StackTest, ClickGoesToTheTopmostShownAndEnabledControl) {
    struct Case {
        int x, y;
        const char* expected;
    } cases[] = {
        {240, 40, "Image3"},   // only the close picture
        {240, 52, "Image4"},   // the shared row: the later control is on top
        {265, 52, "Image4"},
        {240, 72, "Image18"},  // the minimise picture's last row lies under the message picture
        {262, 72, "Image4"},   // beyond the message picture's width
        {10, 120, "Image1"},   // a hidden picture takes no click
        {10, 70, "Image1"},    // nor does a disabled one
        {5, 5, "Image1"},      // a picture takes clicks where its picture does not reach
        {25, 155, "Label1"},   // through a disabled button, to the label under it
    };
    for (const Case& c : cases) {
        clicks.clear();
        Click(c.x, c.y);
        EXPECT_EQ(clicks, QStringList{QLatin1String(c.expected)}) << c.x << "," << c.y;
    }
}

TEST_F(StackTest, APressAndReleaseOnDifferentControlsIsNoClick) {
    QTest::mousePress(form->Handle(), Qt::LeftButton, {}, QPoint(240, 40));
    QTest::mouseRelease(form->Handle(), Qt::LeftButton, {}, QPoint(10, 120));
    EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(StackTest, ADoubleClickIsOneClickAndOneDoubleClick) {
    int doubles = 0;
    Find<TImage>(form.get(), "Image18")->OnDblClick = [&](TObject*) { ++doubles; };
    QTest::mouseDClick(form->Handle(), Qt::LeftButton, {}, QPoint(240, 80));
    EXPECT_EQ(clicks, QStringList{QStringLiteral("Image18")});
    EXPECT_EQ(doubles, 1);
}

TEST_F(StackTest, WindowedControlsStackInCreationOrderWhateverIsShownOrHidden) {
    auto* a = Find<TMemo>(form.get(), "MemoA");
    auto* panel = Find<TPanel>(form.get(), "Panel1");
    auto* b = Find<TMemo>(form.get(), "MemoB");
    const QPoint inPanel(140, 120), onlyMemos(125, 150);
    EXPECT_EQ(WindowedAt(form.get(), inPanel), b);
    // B hidden: the panel, still hidden, does not show; A does.
    b->Hide();
    EXPECT_EQ(WindowedAt(form.get(), inPanel), a);
    // The panel shown later takes its own place: above A, below B.
    panel->Show();
    EXPECT_EQ(WindowedAt(form.get(), inPanel), panel);
    b->Show();
    EXPECT_EQ(WindowedAt(form.get(), inPanel), b);
    EXPECT_EQ(WindowedAt(form.get(), onlyMemos), b);
    a->Hide();
    a->Show();
    EXPECT_EQ(WindowedAt(form.get(), onlyMemos), b);
    b->Hide();
    EXPECT_EQ(WindowedAt(form.get(), inPanel), panel);
    EXPECT_EQ(WindowedAt(form.get(), onlyMemos), a);
    // The stacking among the form's child widgets equals creation order.
    QList<TWinControl*> order;
    for (QObject* o : form->Handle()->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            if (TWinControl* c = TWinControl::FindControl(w); c && c != form.get()) order << c;
    EXPECT_EQ(order, (QList<TWinControl*>{a, panel, b, Find<TWinControl>(form.get(), "OffButton")}));
}

TEST_F(StackTest, GraphicControlsArePaintedInCreationOrderBelowWindowedOnes) {
    auto* image1 = Find<TImage>(form.get(), "Image1");
    auto* image3 = Find<TImage>(form.get(), "Image3");
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    image1->Picture().Assign(red);
    image3->Picture().Assign(green);
    Find<TMemo>(form.get(), "MemoB")->SetColor(clBlue);
    const QImage shot = form->Handle()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(236, 31), QColor(0, 255, 0));   // the later picture over the earlier
    EXPECT_EQ(shot.pixelColor(250, 45), QColor(255, 0, 0));   // the rest of its rectangle shows what lies beneath
    EXPECT_EQ(shot.pixelColor(160, 150), QColor(0, 0, 255));  // the memo over the pictures
}

TEST_F(StackTest, CursorsOfGraphicControls) {
    QTest::mouseMove(form->Handle(), QPoint(240, 40));
    EXPECT_EQ(form->Handle()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(form->Handle(), QPoint(10, 10));
    EXPECT_EQ(form->Handle()->cursor().shape(), Qt::ArrowCursor);
}

// ---- Labels ---------------------------------------------------------------------------------------
TEST(Label, AutoSizeKeepsTheRightEdgeOnlyInTheRightToLeftSetting) {
    struct Case {
        bool rtlLocale;
        TBiDiMode mode;
        bool keepsRight;
    } cases[] = {
        {true, bdRightToLeft, true},
        {true, bdLeftToRight, false},
        {false, bdRightToLeft, false},
        {false, bdLeftToRight, false},
    };
    for (const Case& c : cases) {
        SetRightToLeftLocale(c.rtlLocale);
        TForm form(nullptr);
        form.SetBiDiMode(c.mode);
        form.Font().SetName(QStringLiteral("Tahoma"));
        form.Font().SetHeight(-12);
        auto* label = new TLabel(&form);
        label->SetParent(&form);
        label->SetBounds(140, 137, 4, 16);
        label->SetCaption(QStringLiteral("7"));
        const int right = label->Left() + label->Width(), left = label->Left();
        label->SetCaption(QStringLiteral("12345"));
        EXPECT_GT(label->Width(), 20);
        if (c.keepsRight) EXPECT_EQ(label->Left() + label->Width(), right);
        else EXPECT_EQ(label->Left(), left);
        EXPECT_EQ(label->UseRightToLeftAlignment(), c.keepsRight);
    }
    SetRightToLeftLocale(std::nullopt);
}

TEST(Label, TakesTheSizeOfItsTextAndOfABlankWhenEmpty) {
    TForm form(nullptr);
    form.Font().SetName(QStringLiteral("Tahoma"));
    form.Font().SetHeight(-12);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    const QFontMetrics m(form.Font().ToQFont());
    label->SetCaption(QStringLiteral("www.example"));
    EXPECT_EQ(label->Width(), m.horizontalAdvance(QStringLiteral("www.example")));
    EXPECT_EQ(label->Height(), TextMetricsOf(form.Font().ToQFont()).Height());
    label->SetCaption(QString());
    EXPECT_EQ(label->Width(), m.horizontalAdvance(QLatin1Char(' ')));
    // '&' is shown as it is: no accelerator processing.
    label->SetCaption(QStringLiteral("a&b"));
    EXPECT_EQ(label->Width(), m.horizontalAdvance(QStringLiteral("a&b")));
    // A bigger font of its own.
    label->Font().SetHeight(-20);
    EXPECT_FALSE(label->ParentFont());
    EXPECT_GT(label->Height(), TextMetricsOf(form.Font().ToQFont()).Height());
}

TEST(Label, AnOpaqueLabelFillsItsRectangleWithTheParentsColour) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 100, 50);
    form.SetColor(TColor(0xFBD654));
    auto* image = new TImage(&form);
    image->SetParent(&form);
    image->SetBounds(0, 0, 100, 50);
    QImage black(100, 50, QImage::Format_RGB32);
    black.fill(Qt::black);
    image->Picture().Assign(black);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 10, 60, 20);
    label->SetCaption(QStringLiteral("."));
    label->Font().SetColor(clWhite);
    auto* clear = new TLabel(&form);
    clear->SetParent(&form);
    clear->SetTransparent(true);
    clear->SetBounds(10, 30, 60, 15);
    clear->SetCaption(QStringLiteral("."));
    form.HandleNeeded();
    const QImage shot = form.Handle()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(label->Left() + label->Width() - 1, 11), QColor(84, 214, 251));
    EXPECT_EQ(shot.pixelColor(clear->Left() + clear->Width() - 1, 31), QColor(0, 0, 0));
}

// A label is drawn by its parent: a change to a shown label redraws its
// rectangle, a change to a hidden one nothing, and hiding or showing it
// redraws where it stands.
TEST(Label, OnlyAShownLabelHasItsParentDrawItAgain) {
    struct PaintLog : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } log;
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetAutoSize(false);
    label->SetBounds(20, 30, 100, 16);
    label->SetCaption(QStringLiteral("one"));
    ShowActive(&form);
    form.Handle()->installEventFilter(&log);
    const QRect box(20, 30, 100, 16);
    auto after = [&](const std::function<void()>& change) {
        QApplication::processEvents();
        log.painted = QRegion();
        change();
        QApplication::processEvents();
        return log.painted;
    };
    EXPECT_TRUE(after([&] { label->SetCaption(QStringLiteral("two")); }).contains(box)) << "a shown label";
    EXPECT_TRUE(after([&] { label->SetVisible(false); }).contains(box)) << "hiding it";
    EXPECT_TRUE(after([&] { label->SetCaption(QStringLiteral("three")); }).isEmpty()) << "a hidden label";
    EXPECT_TRUE(after([&] { label->Font().SetColor(clRed); }).isEmpty()) << "a hidden label";
    EXPECT_TRUE(after([&] { label->SetVisible(true); }).contains(box)) << "showing it";
    form.Handle()->removeEventFilter(&log);
}

// ---- Choices --------------------------------------------------------------------------------------
namespace {
struct Choices {
    Choices() {
        form.SetBounds(0, 0, 300, 200);
        box = new TGroupBox(&form);
        box->SetParent(&form);
        box->SetBounds(10, 10, 200, 100);
        for (int i = 0; i < 2; ++i) {
            radios[i] = new TRadioButton(&form);
            radios[i]->SetParent(box);
            radios[i]->SetBounds(10, 10 + 25 * i, 150, 17);
            radios[i]->SetCaption(QStringLiteral("choice %1").arg(i + 1));
            radios[i]->OnClick = [this, i](TObject*) { events << i; };
        }
        other = new TRadioButton(&form);  // another parent's choice is left alone
        other->SetParent(&form);
        other->SetBounds(10, 150, 100, 17);
        other->SetChecked(true);
    }
    TForm form{nullptr};
    TGroupBox* box;
    TRadioButton* radios[2];
    TRadioButton* other;
    QList<int> events;
};
}  // namespace

TEST(RadioButton, CheckingFiresOnceAndClearsTheSiblingsSilently) {
    Choices c;
    EXPECT_FALSE(c.radios[0]->TabStop());
    c.radios[0]->SetChecked(true);
    EXPECT_EQ(c.events, QList<int>{0});
    EXPECT_TRUE(c.radios[0]->TabStop());
    c.radios[0]->SetChecked(true);  // already on: nothing
    EXPECT_EQ(c.events, QList<int>{0});
    c.radios[1]->SetChecked(true);
    EXPECT_EQ(c.events, (QList<int>{0, 1}));
    EXPECT_FALSE(c.radios[0]->Checked());
    EXPECT_FALSE(c.radios[0]->TabStop());
    EXPECT_TRUE(c.other->Checked());
    c.radios[1]->SetChecked(false);  // turning off fires nothing
    EXPECT_EQ(c.events, (QList<int>{0, 1}));
    EXPECT_FALSE(c.radios[1]->TabStop());
}

TEST(RadioButton, MouseClicksTurnAChoiceOnButNeverOff) {
    Choices c;
    ShowActive(&c.form);
    QRadioButton* w = c.radios[0]->RadioButton();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(c.events, QList<int>{0});
    EXPECT_TRUE(w->isChecked());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(c.events, QList<int>{0});
    EXPECT_TRUE(c.radios[0]->Checked());
    EXPECT_TRUE(w->isChecked());
    QTest::mouseClick(c.radios[1]->RadioButton(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(c.events, (QList<int>{0, 1}));
    EXPECT_FALSE(w->isChecked());
    // Space on the focused choice turns it on too.
    c.radios[0]->SetFocus();
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(c.events, (QList<int>{0, 1, 0}));
}

TEST(RadioButton, TheMarkStandsRightOfTheCaptionInTheRightToLeftSetting) {
    for (bool rtl : {true, false}) {
        SetRightToLeftLocale(rtl);
        Choices c;
        c.form.SetBiDiMode(bdRightToLeft);
        c.form.HandleNeeded();
        EXPECT_EQ(c.radios[0]->RadioButton()->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // Positions are never mirrored.
        EXPECT_EQ(c.radios[0]->RadioButton()->geometry(), QRect(10, 10, 150, 17));
        EXPECT_EQ(c.box->Handle()->layoutDirection(), Qt::LeftToRight);
    }
    SetRightToLeftLocale(std::nullopt);
}

// ---- Edit boxes and memos ---------------------------------------------------------------------------
namespace {
class TGuardedMemo : public TMemo {
public:
    using TMemo::TMemo;
    bool allow = false;
    int asked = 0;
    int changes = 0;
    bool CanModify() override {
        ++asked;
        return allow;
    }
    void Change() override {
        ++changes;
        TMemo::Change();
    }
};
}  // namespace

TEST(Edit, WritingTheSameTextDoesNothing) {
    TForm form(nullptr);
    form.HandleNeeded();
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetText(QString::fromUtf8("جستجو..."));
    EXPECT_EQ(changes, 1);
    edit->SetText(QString::fromUtf8("جستجو..."));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->LineEdit()->text(), QString::fromUtf8("جستجو..."));
}

TEST(Edit, HoldsNoNulCharacter) {
    // A NUL cannot stand in a line of text, nor in a statement built from it:
    // pasted or set, the text keeps the rest, and the cursor its place.
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetText(QStringLiteral("ab"));
    ShowActive(&form);
    edit->SetFocus();
    QLineEdit* w = edit->LineEdit();
    w->setCursorPosition(1);
    QApplication::clipboard()->setText(QString::fromUtf8("x\0y\0", 4));
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), QStringLiteral("axyb"));
    EXPECT_EQ(w->text(), QStringLiteral("axyb"));
    EXPECT_EQ(w->cursorPosition(), 3);
    edit->SetText(QString::fromUtf8("p\0q", 3));
    EXPECT_EQ(edit->Text(), QStringLiteral("pq"));
}

TEST(Edit, RightToLeftSettingAlignsRight) {
    for (bool rtl : {true, false}) {
        SetRightToLeftLocale(rtl);
        TForm form(nullptr);
        form.SetBiDiMode(bdRightToLeft);
        form.HandleNeeded();
        auto* edit = new TEdit(&form);
        edit->SetParent(&form);
        const Qt::Alignment a = edit->LineEdit()->alignment();
        EXPECT_EQ(bool(a & Qt::AlignRight), rtl);
        EXPECT_EQ(bool(a & Qt::AlignLeft), !rtl);
    }
    SetRightToLeftLocale(std::nullopt);
}

TEST(Memo, EditingKeysAskCanModifyFirst) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* memo = new TGuardedMemo(&form);
    memo->SetParent(&form);
    memo->SetText(QStringLiteral("one"));
    memo->changes = 0;
    ShowActive(&form);
    memo->SetFocus();
    QPlainTextEdit* w = memo->TextEdit();
    QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(memo->asked, 0);  // moving the cursor is no change
    QTest::keyClick(w, Qt::Key_X);
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClick(w, Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->asked, 4);
    EXPECT_EQ(memo->Text(), QStringLiteral("one"));
    EXPECT_EQ(memo->changes, 0);

    memo->allow = true;
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->Text(), QStringLiteral("one\r\napasted"));
    EXPECT_EQ(memo->changes, 3);
    EXPECT_TRUE(memo->Modified());
    EXPECT_EQ(memo->Lines().Count(), 2);
    EXPECT_EQ(memo->Lines()[1], QStringLiteral("apasted"));
}

TEST(Memo, LinesAndTextStayInStep) {
    TForm form(nullptr);
    form.HandleNeeded();
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->Lines().Add(QStringLiteral("a"));
    memo->Lines().Add(QString::fromUtf8("پاسخ"));
    EXPECT_EQ(memo->Text(), QString::fromUtf8("a\r\nپاسخ"));
    EXPECT_EQ(memo->TextEdit()->toPlainText(), QString::fromUtf8("a\nپاسخ"));
    memo->SetText(QStringLiteral("x\ny\r\nz"));
    EXPECT_EQ(memo->Text(), QStringLiteral("x\r\ny\r\nz"));
    EXPECT_EQ(memo->Lines().Count(), 3);
    memo->Lines().Clear();
    EXPECT_EQ(memo->Text(), QString());
}

// A paragraph far longer than the box can show is held in pieces, laid out
// only when seen; the text reads back whole and edits land where they are made.
TEST(Memo, AParagraphLongerThanTheBoxCanShowIsLaidOutOnlyWhereSeenAndReadsBackWhole) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(0, 0, 300, 100);
    memo->SetScrollBars(ssVertical);
    QString word;
    for (int i = 0; word.size() < 200000; ++i) word += QString::fromUtf8(i % 7 ? "س" : "😀");  // no blank, pairs inside
    const QString text = QStringLiteral("first\r\n") + word + QStringLiteral("\r\nlast");
    memo->SetText(text);
    form.Show();
    QApplication::processEvents();
    EXPECT_EQ(memo->Text(), text);
    EXPECT_EQ(memo->Lines().Count(), 3);
    QTextDocument* doc = memo->TextEdit()->document();
    EXPECT_GT(doc->blockCount(), 50) << "the long paragraph is held in pieces";
    int laidOut = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        if (b.layout()->lineCount() > 0) laidOut += b.length();
    EXPECT_LT(laidOut, 20000) << "what is out of view is not laid out";

    // Typing inside a piece, Enter inside one, Backspace just after a break.
    QTextCursor c(doc->findBlockByNumber(5));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    memo->TextEdit()->setTextCursor(c);
    QTest::keyClicks(memo->TextEdit(), QStringLiteral("x"));
    QString expected = text;
    const int at = memo->SelStart() - 1;
    EXPECT_EQ(memo->Text().at(at), QLatin1Char('x'));
    expected.insert(at, QLatin1Char('x'));
    EXPECT_EQ(memo->Text(), expected);
    QTest::keyClick(memo->TextEdit(), Qt::Key_Return);
    expected.insert(at + 1, QStringLiteral("\r\n"));
    EXPECT_EQ(memo->Text(), expected);
    QTextCursor b(doc->findBlockByNumber(12));
    memo->TextEdit()->setTextCursor(b);
    const int before = memo->SelStart();
    ASSERT_EQ(memo->Text(), expected);
    const int gone = expected.at(before - 1).isLowSurrogate() ? 2 : 1;
    QTest::keyClick(memo->TextEdit(), Qt::Key_Backspace);
    expected.remove(before - gone, gone);
    EXPECT_EQ(memo->Text(), expected) << "the character before the break goes";
    // A short text is held as it is.
    memo->SetText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(doc->blockCount(), 2);
    EXPECT_EQ(memo->Text(), QStringLiteral("a\r\nb"));
}

// Setting the text starts the box afresh whatever was done in it before:
// the cursor and the view at the start, no undo history, nothing modified.
TEST(Memo, SettingTheTextStartsAfreshAtTheTop) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(0, 0, 300, 100);
    memo->SetScrollBars(ssVertical);
    QString text;
    for (int i = 0; i < 60; ++i) text += QString::fromUtf8("سطر %1 از پاسخ\r\n").arg(i);
    memo->SetText(text);
    form.Show();
    QApplication::processEvents();
    QPlainTextEdit* edit = memo->TextEdit();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("xy"));
    ASSERT_TRUE(memo->Modified());
    ASSERT_TRUE(edit->document()->isUndoAvailable());
    ASSERT_GT(edit->verticalScrollBar()->value(), 0);

    const QString next = QStringLiteral("first\r\n") + text;
    memo->SetText(next);
    EXPECT_EQ(memo->Text(), next);
    EXPECT_EQ(memo->SelStart(), 0);
    EXPECT_EQ(memo->SelLength(), 0);
    EXPECT_FALSE(memo->Modified());
    EXPECT_FALSE(edit->document()->isModified());
    EXPECT_FALSE(edit->document()->isUndoAvailable());
    EXPECT_FALSE(edit->document()->isRedoAvailable());
    QApplication::processEvents();
    EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
    EXPECT_GT(edit->verticalScrollBar()->maximum(), 0) << "the scroll range covers the new text";
    EXPECT_EQ(edit->cursorForPosition(QPoint(5, 5)).block().text(), QStringLiteral("first"));

    // Typing lands at the start; undo takes back only the typing.
    QTest::keyClicks(edit, QStringLiteral("z"));
    EXPECT_EQ(memo->Text(), QStringLiteral("z") + next);
    EXPECT_TRUE(memo->Modified());
    edit->undo();
    EXPECT_EQ(memo->Text(), next);
    edit->undo();
    EXPECT_EQ(memo->Text(), next) << "nothing before the text was set comes back";
}

// A box given many texts in a burst (a data set walked fast) puts only some
// of them into its document, yet whatever looks at the box finds the newest:
// its text and lines at once, an event the moment it arrives, a paint once
// the frame is over, and the document itself by the frame's end even when
// nothing looks.
TEST(Memo, ABurstOfTextsShowsTheNewestWhereverTheBoxIsLookedAt) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(0, 0, 300, 100);
    ShowActive(&form);
    memo->SetFocus();
    QPlainTextEdit* w = memo->TextEdit();  // held: it does not bring the text in by itself
    int loads = 0;
    // A text put in clears the document, then fills it: one load a fill.
    QObject::connect(w->document(), &QTextDocument::contentsChange, w, [&loads](int, int, int added) {
        if (added > 0) ++loads;
    });
    const auto burst = [&](const QString& last) {
        for (int i = 0; i < 200; ++i) memo->SetText(QString::fromUtf8("پاسخ %1\r\nسطر دوم").arg(i));
        memo->SetText(last);
    };
    const QString last = QString::fromUtf8("آخرین\r\nپاسخ");
    const std::vector<std::pair<const char*, std::function<void()>>> lookers = {
        {"nothing but time", [] { QTest::qWait(60); }},
        {"a paint once the frame is over", [&] {
             QThread::msleep(20);  // no event runs: the frame's end passes unseen
             w->viewport()->grab();
         }},
        {"a key", [&] { QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier); }},
        {"a click", [&] { QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"the widget asked for", [&] { memo->TextEdit(); }},
    };
    // The newest text is short, or a paragraph the box holds in pieces:
    // putting it in later is no edit, and the pieces stay out of the text.
    const QString longest = QString::fromUtf8("آخرین\r\n") + QString::fromUtf8("پاسخ ").repeated(4000);
    for (const QString& newest : {last, longest})
        for (const auto& [name, look] : lookers) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(newest.size());
            QTest::qWait(40);  // a frame since the last text went in: the first of the burst goes in at once
            loads = 0;
            QElapsedTimer clock;
            clock.start();
            burst(newest);
            const qint64 frames = clock.elapsed() / TFramePacer::kFrameMs + 1;
            EXPECT_LE(loads, frames + 1) << "laid out at most once a frame, not for each of 201 texts";
            EXPECT_EQ(memo->Text(), newest);
            EXPECT_EQ(memo->Lines().Count(), 2);
            EXPECT_EQ(memo->Lines()[0], QString::fromUtf8("آخرین"));
            look();
            EXPECT_EQ(w->toPlainText().remove(QLatin1Char('\n')), QString(newest).remove(QStringLiteral("\r\n")));
            EXPECT_EQ(memo->Text(), newest);
            EXPECT_FALSE(memo->Modified());
        }

    // Typing right after a burst lands in the newest text, at its start.
    QTest::qWait(40);
    burst(last);
    QTest::keyClicks(w, QStringLiteral("x"));
    EXPECT_EQ(memo->Text(), QStringLiteral("x") + last);
    EXPECT_TRUE(memo->Modified());
    // The selection is counted in the newest text.
    burst(last);
    memo->SetSelStart(7);
    memo->SetSelLength(4);
    EXPECT_EQ(memo->SelText(), QString::fromUtf8("پاسخ"));
}

TEST(Memo, ScrollBarStandsLeftAndTextRightInTheRightToLeftSetting) {
    for (bool rtl : {true, false}) {
        SetRightToLeftLocale(rtl);
        TForm form(nullptr);
        form.SetBounds(0, 0, 300, 200);
        form.SetBiDiMode(bdRightToLeft);
        auto* memo = new TMemo(&form);
        memo->SetParent(&form);
        memo->SetBounds(10, 10, 200, 80);
        memo->SetScrollBars(ssVertical);
        memo->SetBorderStyle(bsNone);
        ShowActive(&form);
        QPlainTextEdit* w = memo->TextEdit();
        const QScrollBar* bar = w->verticalScrollBar();
        EXPECT_TRUE(bar->isVisible());
        const int barX = bar->mapTo(w, QPoint(bar->width() / 2, 0)).x();
        if (rtl) EXPECT_LT(barX, w->width() / 2);
        else EXPECT_GT(barX, w->width() / 2);
        const QTextOption opt = w->document()->defaultTextOption();
        EXPECT_EQ(opt.textDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(bool(opt.alignment() & Qt::AlignRight), rtl);
        EXPECT_EQ(w->geometry(), QRect(10, 10, 200, 80));
    }
    SetRightToLeftLocale(std::nullopt);
}

// ---- Bitmap buttons ------------------------------------------------------------------------------------
TEST(BitBtn, GlyphIsTransparentWhereTheBottomLeftColourIsAndGreyWhenDisabled) {
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) glyph.setPixelColor(x, y, QColor(200, 0, 0));
    TForm form(nullptr);
    form.HandleNeeded();
    auto* b = new TBitBtn(&form);
    b->SetParent(&form);
    b->Glyph().Assign(glyph);
    EXPECT_EQ(b->Glyph().TransparentColor(), clWhite);
    const QImage normal = b->Glyph().TransparentPixmap().toImage();
    EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0);
    EXPECT_EQ(normal.pixelColor(5, 5), QColor(200, 0, 0));
    const QImage grey = b->Glyph().DisabledPixmap().toImage();
    EXPECT_EQ(grey.pixel(4, 4), ColorToQColor(clBtnShadow).rgba());
    EXPECT_EQ(grey.pixel(12, 12), ColorToQColor(clBtnHighlight).rgba());  // the emboss, one pixel down and right
    EXPECT_EQ(qAlpha(grey.pixel(0, 0)), 0);
    // The glyph stays left of the caption in the right-to-left setting.
    SetRightToLeftLocale(true);
    form.SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(b->PushButton()->layoutDirection(), Qt::LeftToRight);
    SetRightToLeftLocale(std::nullopt);
}

// The disabled look is embossed from the glyph's dark pixels only: a light
// shape on a dark sign (the cancel glyph's hand) stays open in it, readable,
// instead of a flat grey silhouette of the whole sign.
TEST(BitBtn, TheDisabledGlyphKeepsTheLightShapesInsideTheGlyphOpen) {
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x) {
            const bool inside = x >= 5 && x < 11 && y >= 4 && y < 12;
            glyph.setPixelColor(x, y, inside ? QColor(250, 226, 226) : QColor(196, 24, 24));
        }
    TBitmap bitmap;
    bitmap.Assign(glyph);
    const QImage grey = bitmap.DisabledPixmap().toImage();
    const QRgb shadow = ColorToQColor(clBtnShadow).rgba();
    EXPECT_EQ(grey.pixel(2, 2), shadow) << "the dark sign";
    EXPECT_EQ(grey.pixel(14, 7), shadow);
    int open = 0;
    for (int y = 5; y < 12; ++y)
        for (int x = 6; x < 11; ++x) open += grey.pixel(x, y) != shadow;
    EXPECT_EQ(open, 35) << "the light shape inside stays open";
    EXPECT_EQ(grey.pixel(5, 7), ColorToQColor(clBtnHighlight).rgba()) << "the emboss's light copy shows through";
}

TEST(BitBtn, ADisabledButtonTakesNeitherClicksNorFocus) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* b = new TBitBtn(&form);
    b->SetParent(&form);
    b->SetBounds(10, 10, 80, 25);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    ShowActive(&form);
    QTest::mouseClick(b->PushButton(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    b->SetEnabled(false);
    QTest::mouseClick(b->PushButton(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->CanFocus());
    EXPECT_THROW(b->SetFocus(), EInvalidOperation);
}

TEST(BitBtn, LaysOutGlyphAndCaptionByLayoutMarginAndSpacing) {
    struct Case {
        const char* what;
        TPoint client, glyph, text;
        TButtonLayout layout;
        int margin, spacing;
        TRect glyphAt, textAt;
    } cases[] = {
        {"centred together, 4 apart", {73, 20}, {16, 16}, {30, 14}, blGlyphLeft, -1, 4, Bounds(12, 2, 16, 16), Bounds(32, 3, 30, 14)},
        {"glyph right", {73, 20}, {16, 16}, {30, 14}, blGlyphRight, -1, 4, Bounds(45, 2, 16, 16), Bounds(11, 3, 30, 14)},
        {"margin from the left", {73, 20}, {16, 16}, {30, 14}, blGlyphLeft, 2, 4, Bounds(2, 2, 16, 16), Bounds(22, 3, 30, 14)},
        {"room shared in three", {73, 20}, {16, 16}, {30, 14}, blGlyphLeft, -1, -1, Bounds(9, 2, 16, 16), Bounds(34, 3, 30, 14)},
        {"caption centred in the rest", {73, 20}, {16, 16}, {30, 14}, blGlyphLeft, 2, -1, Bounds(2, 2, 16, 16), Bounds(30, 3, 30, 14)},
        {"glyph above", {75, 60}, {16, 16}, {40, 14}, blGlyphTop, -1, 4, Bounds(30, 13, 16, 16), Bounds(18, 33, 40, 14)},
        {"glyph below", {75, 60}, {16, 16}, {40, 14}, blGlyphBottom, -1, 4, Bounds(30, 31, 16, 16), Bounds(18, 13, 40, 14)},
        {"glyph alone", {73, 20}, {16, 16}, {0, 0}, blGlyphLeft, -1, 4, Bounds(29, 2, 16, 16), Bounds(45, 10, 0, 0)},
        {"caption alone", {73, 20}, {0, 0}, {30, 14}, blGlyphLeft, -1, 4, Bounds(22, 10, 0, 0), Bounds(22, 3, 30, 14)},
    };
    for (const Case& c : cases) {
        const TButtonGlyphLayout at = LayoutButtonGlyph(c.client, c.glyph, c.text, c.layout, c.margin, c.spacing);
        EXPECT_EQ(at.Glyph, c.glyphAt) << c.what;
        EXPECT_EQ(at.Caption, c.textAt) << c.what;
    }
}

TEST(BitBtn, DrawsGlyphAndCaptionApartAndTheSameInBothReadingSettings) {
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) glyph.setPixelColor(x, y, QColor(200, 0, 0));
    for (bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        SetRightToLeftLocale(rtl);
        TForm form(nullptr);
        form.SetBounds(0, 0, 200, 100);
        form.SetBiDiMode(bdRightToLeft);
        auto* b = new TBitBtn(&form);
        b->SetParent(&form);
        b->SetBounds(10, 10, 73, 20);
        b->Font().SetColor(clBlue);
        b->SetCaption(QString::fromUtf8("جستجو"));
        b->Glyph().Assign(glyph);
        ShowActive(&form);
        const TButtonGlyphLayout at = b->GlyphLayout();
        EXPECT_EQ(at.Caption.Left - at.Glyph.Right, 4) << "the default spacing";
        EXPECT_EQ(at.Glyph.Left, (73 - (16 + 4 + at.Caption.Width()) + 1) / 2) << "centred together";
        const QImage shot = b->Handle()->grab().toImage();
        const int dpr = int(shot.devicePixelRatio());
        auto columnHas = [&](int x, auto test) {
            for (int y = 0; y < 20; ++y)
                if (test(shot.pixelColor(x * dpr, y * dpr))) return true;
            return false;
        };
        auto red = [](QColor c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; };
        auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
        EXPECT_TRUE(columnHas(at.Glyph.Left + 8, red)) << "the glyph at its place";
        EXPECT_FALSE(columnHas(at.Glyph.Left - 1, red));
        for (int x = at.Glyph.Right; x < at.Caption.Left; ++x) {
            EXPECT_FALSE(columnHas(x, blue)) << x << ": no caption ink between glyph and caption";
            EXPECT_FALSE(columnHas(x, red)) << x;
        }
        bool ink = false;
        for (int x = at.Caption.Left; x < at.Caption.Right; ++x) ink = ink || columnHas(x, blue);
        EXPECT_TRUE(ink) << "the caption in its place";
    }
    SetRightToLeftLocale(std::nullopt);
}

// ---- Scaling ------------------------------------------------------------------------------------------
// Qt scales each window as a whole on a display of another density; the
// layout's values are the window's logical pixels whatever the density.
TEST(Scaling, TheLayoutKeepsItsValuesAtEveryDensity) {
    for (int dpi : {96, 120, 144}) {
        Screen->SetPixelsPerInch(dpi);
        TScaleForm form(nullptr);
        form.Build();
        EXPECT_EQ(form.ClientWidth(), 400) << dpi;
        EXPECT_EQ(form.ClientHeight(), 300) << dpi;
        EXPECT_EQ(form.Font().Height(), -12) << dpi;
        auto* edit = Find<TEdit>(&form, "Edit1");
        EXPECT_EQ(edit->BoundsRect(), Bounds(10, 20, 100, 16)) << dpi;
        EXPECT_EQ(edit->Font().Height(), -11) << dpi;
        EXPECT_EQ(Find<TRadioButton>(&form, "RadioButton1")->BoundsRect(), Bounds(39, 8, 113, 17)) << dpi;
    }
    Screen->SetPixelsPerInch(0);
}

namespace {
// A picture whose every pixel differs from its right and lower neighbours, so
// that any resampling shows.
QImage Checkers(int width, int height, QColor a, QColor b) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, (x + y) % 2 ? a : b);
    return image;
}

// A picture file with density variants at 1.5 and 2 times its size.
struct TVariantFiles {
    TVariantFiles() {
        Checkers(25, 20, Qt::red, Qt::white).save(dir.filePath("pic.png"));
        Checkers(38, 30, Qt::blue, Qt::yellow).save(dir.filePath("pic@1.5x.png"));
        Checkers(50, 40, Qt::green, Qt::black).save(dir.filePath("pic@2x.png"));
    }
    QString Path() const { return dir.filePath("pic.png"); }
    QTemporaryDir dir;
};
}  // namespace

TEST(Scaling, APictureChoosesTheSmallestDensityVariantThatIsLargeEnough) {
    TVariantFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Path());
    struct Case {
        qreal ratio;
        int width;  // of the image drawn
    } cases[] = {{1.0, 25}, {1.25, 38}, {1.5, 38}, {1.75, 50}, {2.0, 50}, {3.0, 50}};
    for (const Case& c : cases) {
        const QImage image = picture.ImageFor(c.ratio);
        EXPECT_EQ(image.width(), c.width) << c.ratio;
        // Whatever its pixels, it covers the picture's logical size.
        EXPECT_NEAR(image.width() / image.devicePixelRatio(), 25.0, 1e-9) << c.ratio;
        EXPECT_NEAR(image.height() / image.devicePixelRatio(), 20.0, 0.5) << c.ratio;
    }
    EXPECT_EQ(picture.Width(), 25) << "the picture's own size stays its logical size";
    // A picture without a file has no variants.
    picture.Assign(Checkers(25, 20, Qt::red, Qt::white));
    EXPECT_EQ(picture.ImageFor(2.0).width(), 25);
}

TEST(Scaling, AWindowOfTwiceTheDensityDrawsThePicturesVariantPixelForPixel) {
    TVariantFiles files;
    TScaleForm form(nullptr);
    form.Build();
    auto* image = Find<TImage>(&form, "Image1");
    image->Picture().LoadFromFile(files.Path());
    for (qreal ratio : {1.0, 2.0}) {
        // The picture painted on a device of that density, as a window's
        // backing store is.
        QImage shot(image->Width() * int(ratio), image->Height() * int(ratio), QImage::Format_RGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::gray);
        QPainter painter(&shot);
        image->PaintOn(painter);
        painter.end();
        const QImage expected = ratio == 1.0 ? Checkers(25, 20, Qt::red, Qt::white) : Checkers(50, 40, Qt::green, Qt::black);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                ASSERT_EQ(shot.pixelColor(x, y), expected.pixelColor(x, y)) << ratio << ": " << x << "," << y;
        // Beyond the picture's logical size lies what is beneath it.
        EXPECT_EQ(shot.pixelColor(expected.width() + 1, 1), QColor(Qt::gray)) << ratio;
    }
}

TEST(Scaling, AGlyphsDensityVariantKeepsItsOwnTransparentColour) {
    QTemporaryDir dir;
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    glyph.setPixelColor(5, 5, Qt::red);
    glyph.save(dir.filePath("g.bmp"));
    QImage large(24, 24, QImage::Format_RGB32);
    large.fill(QColor(0, 255, 255));  // another transparent colour
    large.setPixelColor(8, 8, Qt::red);
    large.save(dir.filePath("g@1.5x.bmp"));
    TBitmap bitmap;
    bitmap.LoadFromFile(dir.filePath("g.bmp"));
    const QPixmap normal = bitmap.TransparentPixmap(1.5);
    EXPECT_EQ(normal.size(), QSize(24, 24));
    EXPECT_DOUBLE_EQ(normal.devicePixelRatio(), 1.5);
    const QImage img = normal.toImage();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(img.pixelColor(8, 8), QColor(Qt::red));
    const QPixmap grey = bitmap.DisabledPixmap(1.5);
    EXPECT_EQ(grey.size(), QSize(24, 24));
    EXPECT_DOUBLE_EQ(grey.devicePixelRatio(), 1.5);
    EXPECT_EQ(bitmap.TransparentPixmap().size(), QSize(16, 16)) << "the layouts' density draws the glyph itself";
}
