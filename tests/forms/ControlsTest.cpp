// Controls: stacking, click routing, labels, choices, edit boxes, memos,
// painting and scaling.
#define QTEST_QPA_MOUSE_HANDLING
#include "FormsTestSupport.h"

#include "forms/Buttons.h"
#include "forms/ExtCtrls.h"
#include "forms/StdCtrls.h"

#include <QClipboard>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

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

// ---- Scaling ------------------------------------------------------------------------------------------
TEST(Scaling, NothingScalesAtTheLayoutsDensity) {
    Screen->SetPixelsPerInch(96);
    TScaleForm form(nullptr);
    form.Build();
    EXPECT_EQ(form.ClientWidth(), 400);
    EXPECT_EQ(form.ClientHeight(), 300);
    EXPECT_EQ(form.Font().Height(), -12);
    auto* edit = Find<TEdit>(&form, "Edit1");
    EXPECT_EQ(edit->BoundsRect(), Bounds(10, 20, 100, 16));
    EXPECT_EQ(edit->Font().Height(), -11);
    EXPECT_EQ(Find<TRadioButton>(&form, "RadioButton1")->BoundsRect(), Bounds(39, 8, 113, 17));
    Screen->SetPixelsPerInch(0);
}

TEST(Scaling, OtherDensitiesScaleByTheTextHeightRatio) {
    for (int dpi : {120, 144}) {
        Screen->SetPixelsPerInch(dpi);
        TScaleForm form(nullptr);
        form.Build();
        const double expected = dpi / 96.0;
        const double ratio = form.ClientWidth() / 400.0;
        EXPECT_NEAR(ratio, expected, expected * 0.12) << dpi;
        EXPECT_NEAR(form.ClientHeight(), 300 * ratio, 1.0);
        // The form font follows the density exactly.
        EXPECT_EQ(form.Font().Height(), dpi == 120 ? -15 : -18);
        auto* edit = Find<TEdit>(&form, "Edit1");
        EXPECT_NEAR(edit->Left(), 10 * ratio, 1.0);
        EXPECT_NEAR(edit->Top(), 20 * ratio, 1.0);
        EXPECT_NEAR(edit->Width(), 100 * ratio, 1.0);
        EXPECT_NEAR(edit->Font().Height(), -11 * ratio, 1.0);
        auto* radio = Find<TRadioButton>(&form, "RadioButton1");
        EXPECT_NEAR(radio->Left(), 39 * ratio, 1.0);
        EXPECT_NEAR(radio->Width(), 113 * ratio, 1.0);
        // Children that take the parent's font get the scaled form font.
        EXPECT_EQ(Find<TLabel>(&form, "Label1")->Font().Height(), form.Font().Height());
        EXPECT_EQ(form.PixelsPerInch(), dpi);
    }
    Screen->SetPixelsPerInch(0);
}

TEST(Scaling, PicturesKeepTheirPixelSize) {
    Screen->SetPixelsPerInch(144);
    TScaleForm form(nullptr);
    form.Build();
    auto* image = Find<TImage>(&form, "Image1");
    QImage pic(25, 20, QImage::Format_RGB32);
    pic.fill(Qt::red);
    image->Picture().Assign(pic);
    EXPECT_EQ(image->Picture().Width(), 25);
    EXPECT_GT(image->Width(), 40);
    const QImage shot = form.Handle()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(24, 19), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(26, 21), QColor(255, 0, 0));
    Screen->SetPixelsPerInch(0);
}
