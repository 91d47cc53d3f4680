// The keyboard of a form: first focus, Tab order, arrows among choices and
// buttons, Enter and the default button.
#include "FormsTestSupport.h"

#include "forms/Buttons.h"
#include "forms/ExtCtrls.h"
#include "forms/StdCtrls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace {
class TKeysForm : public TForm {
    TIRMOVAN_CLASS(TKeysForm)
public:
    explicit TKeysForm(TComponent* owner) : TForm(owner) {
        for (const char* h : {"RadioButton1Click", "RadioButton2Click", "BitBtn1Click", "BitBtn2Click", "BitBtn18Click"})
            pub_.Method(QLatin1String(h), TNotifyEvent([this, h](TObject*) {
                            log << QString::fromLatin1(h);
                            if (QLatin1String(h).startsWith(QLatin1String("RadioButton"))) {
                                // As the program's choice handlers do: make the buttons usable.
                                C<TBitBtn>("BitBtn1")->SetEnabled(true);
                                C<TBitBtn>("BitBtn2")->SetEnabled(true);
                            }
                        }));
    }
    const TPublished* Published() const override { return &pub_; }
    template <class T>
    T* C(const char* name) const {
        return dynamic_cast<T*>(FindComponent(QLatin1String(name)));
    }
    QStringList log;

private:
    TPublished pub_;
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(new TKeysForm(nullptr));
        form->Build();
        ShowActive(form.get());
    }
    // A key as the user types it: to the focused widget.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
    }
    QString Focused() const {
        QWidget* w = QApplication::focusWidget();
        TWinControl* c = w ? TWinControl::FindControl(w) : nullptr;
        return c ? c->Name() : QString();
    }
    // Tab (or Shift+Tab) n times, noting where the focus lands.
    QStringList Walk(int n, bool back = false) {
        QStringList seen;
        for (int i = 0; i < n; ++i) {
            Key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            seen << Focused();
        }
        return seen;
    }
    // The state after a search: a choice made, the result controls shown and covered.
    void ChooseAndUncover() {
        form->C<TRadioButton>("RadioButton1")->SetChecked(true);
        form->C<TMemo>("Memo1")->Show();
        form->C<TPanel>("Panel8")->Show();
        form->log.clear();
    }
    std::unique_ptr<TKeysForm> form;
};

// A control with an editor of its own inside it whose keys go through the
// control first, as a list's cell editor does. It keeps every key.
class TEditorHost : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    bool WantsKey(const QKeyEvent&) const override { return true; }
    QLineEdit* editor = nullptr;
    std::function<void()> onKeyDown;

protected:
    QWidget* CreateWidget(QWidget* parent) override {
        QWidget* w = TCustomControl::CreateWidget(parent);
        editor = new QLineEdit(w);
        InstallKeyHandling(editor);
        return w;
    }
    void KeyDown(int& key, TShiftState shift) override {
        TCustomControl::KeyDown(key, shift);
        if (onKeyDown) onKeyDown();
    }
};

// A modal box as the window system shows it: it takes the activation, and
// the window gets it back only after the key that raised the box is done.
class TBoxTakingTheFocus : public TScriptedDialogs {
public:
    int Execute(const TMessageBoxRequest& request) override {
        if (QWidget* had = QApplication::focusWidget()) had->clearFocus();
        return TScriptedDialogs::Execute(request);
    }
};
}  // namespace

TEST_F(KeyboardTest, FirstFocusGoesToTheFirstShownEnabledTabStop) {
    EXPECT_EQ(Focused(), QStringLiteral("Edit1"));
    EXPECT_EQ(form->ActiveControl(), form->C<TEdit>("Edit1"));
}

TEST_F(KeyboardTest, TabSkipsHiddenDisabledAndUncheckedAndWraps) {
    // Memo1 and Panel8 hidden, the choices unchecked, the buttons disabled.
    form->C<TMemo>("TabKeeper")->Hide();
    EXPECT_EQ(Walk(3), (QStringList{QStringLiteral("Memo2"), QStringLiteral("Edit1"), QStringLiteral("Memo2")}));
    EXPECT_EQ(Walk(2, true), (QStringList{QStringLiteral("Edit1"), QStringLiteral("Memo2")}));
}

TEST_F(KeyboardTest, TabReachesCoveredControlsInTabOrder) {
    ChooseAndUncover();
    form->C<TEdit>("Edit1")->SetFocus();
    EXPECT_EQ(Walk(7), (QStringList{QStringLiteral("RadioButton1"), QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2"),
                                    QStringLiteral("BitBtn18"), QStringLiteral("BitBtn19"), QStringLiteral("Memo2"),
                                    QStringLiteral("TabKeeper")}));
    form->C<TMemo>("Memo2")->SetFocus();
    EXPECT_EQ(Walk(3, true), (QStringList{QStringLiteral("BitBtn19"), QStringLiteral("BitBtn18"), QStringLiteral("BitBtn2")}));
    // Before the first: the last, from the covered memo at the start of the order.
    form->C<TMemo>("Memo1")->SetFocus();
    EXPECT_EQ(Walk(1, true), QStringList{QStringLiteral("TabKeeper")});
    form->C<TMemo>("Memo2")->SetFocus();
    EXPECT_EQ(Walk(1), QStringList{QStringLiteral("TabKeeper")});
}

TEST_F(KeyboardTest, AControlThatKeepsTabIsNotLeftByIt) {
    form->C<TMemo>("TabKeeper")->SetFocus();
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(), QStringLiteral("TabKeeper"));
    EXPECT_EQ(form->C<TMemo>("TabKeeper")->Text(), QStringLiteral("\t"));
}

TEST_F(KeyboardTest, ArrowsMoveAmongTheParentsControlsAndCheckChoices) {
    ChooseAndUncover();
    form->C<TRadioButton>("RadioButton1")->SetFocus();
    struct Step {
        Qt::Key key;
        const char* focus;
        const char* event;  // the OnClick that fires, if any
    } steps[] = {
        {Qt::Key_Down, "RadioButton2", "RadioButton2Click"},
        {Qt::Key_Right, "BitBtn1", nullptr},
        {Qt::Key_Down, "BitBtn2", nullptr},
        {Qt::Key_Down, "RadioButton1", "RadioButton1Click"},  // wraps
        {Qt::Key_Up, "BitBtn2", nullptr},                     // wraps back
        {Qt::Key_Left, "BitBtn1", nullptr},
        {Qt::Key_Up, "RadioButton2", "RadioButton2Click"},
    };
    for (const Step& s : steps) {
        form->log.clear();
        Key(s.key);
        EXPECT_EQ(Focused(), QLatin1String(s.focus));
        EXPECT_EQ(form->log, s.event ? QStringList{QLatin1String(s.event)} : QStringList());
    }
    EXPECT_TRUE(form->C<TRadioButton>("RadioButton2")->Checked());
    EXPECT_FALSE(form->C<TRadioButton>("RadioButton1")->Checked());
    // A disabled button is passed over by the arrows.
    form->C<TBitBtn>("BitBtn1")->SetEnabled(false);
    Key(Qt::Key_Down);
    EXPECT_EQ(Focused(), QStringLiteral("BitBtn2"));
}

TEST_F(KeyboardTest, EnterInTheEditBoxClicksTheDefaultButtonWhenItCanTakeTheFocus) {
    auto* box = form->C<TGroupBox>("GroupBox1");
    auto* cancel = form->C<TBitBtn>("BitBtn2");
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Qt::KeyboardModifiers mods;
        bool clicks;
    } cases[] = {
        {"disabled", [&]() { cancel->SetEnabled(false); }, Qt::NoModifier, false},
        {"enabled", [&]() { cancel->SetEnabled(true); }, Qt::NoModifier, true},
        {"shift", [&]() { cancel->SetEnabled(true); }, Qt::ShiftModifier, false},
        {"ctrl", [&]() { cancel->SetEnabled(true); }, Qt::ControlModifier, false},
        {"alt", [&]() { cancel->SetEnabled(true); }, Qt::AltModifier, false},
        {"group hidden", [&]() { box->Hide(); }, Qt::NoModifier, false},
        {"group disabled", [&]() { box->Show(); box->SetEnabled(false); }, Qt::NoModifier, false},
        {"group back", [&]() { box->SetEnabled(true); }, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        c.setUp();
        form->C<TEdit>("Edit1")->SetFocus();
        form->log.clear();
        Key(Qt::Key_Return, c.mods);
        EXPECT_EQ(form->log, c.clicks ? QStringList{QStringLiteral("BitBtn2Click")} : QStringList()) << c.name;
        EXPECT_EQ(form->C<TEdit>("Edit1")->Text(), QString()) << c.name;
    }
}

TEST_F(KeyboardTest, EnterOnAChoiceClicksTheDefaultButtonAndOnAButtonClicksThatButton) {
    ChooseAndUncover();
    form->C<TRadioButton>("RadioButton1")->SetFocus();
    Key(Qt::Key_Enter);
    EXPECT_EQ(form->log, QStringList{QStringLiteral("BitBtn2Click")});
    form->log.clear();
    form->C<TBitBtn>("BitBtn1")->SetFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(form->log, QStringList{QStringLiteral("BitBtn1Click")});
    form->log.clear();
    Key(Qt::Key_Space);
    EXPECT_EQ(form->log, QStringList{QStringLiteral("BitBtn1Click")});
    // The covered next button answers Space too.
    form->log.clear();
    form->C<TBitBtn>("BitBtn18")->SetFocus();
    Key(Qt::Key_Space);
    EXPECT_EQ(form->log, QStringList{QStringLiteral("BitBtn18Click")});
}

TEST_F(KeyboardTest, EnterInAMemoTypesALineBreak) {
    ChooseAndUncover();
    auto* memo = form->C<TMemo>("Memo2");
    memo->SetText(QStringLiteral("ab"));
    memo->SetFocus();
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_Return);
    EXPECT_TRUE(form->log.isEmpty());
    EXPECT_EQ(memo->Text(), QStringLiteral("ab\r\n"));
    // Arrows stay in the memo.
    Key(Qt::Key_Up);
    EXPECT_EQ(Focused(), QStringLiteral("Memo2"));
}

TEST_F(KeyboardTest, EnterAndExitFollowTheFocus) {
    QStringList seen;
    auto* edit = form->C<TEdit>("Edit1");
    auto* memo = form->C<TMemo>("Memo2");
    edit->OnExit = [&](TObject*) { seen << QStringLiteral("exit Edit1"); };
    memo->OnEnter = [&](TObject*) { seen << QStringLiteral("enter Memo2"); };
    Key(Qt::Key_Tab);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("exit Edit1"), QStringLiteral("enter Memo2")}));
}

TEST_F(KeyboardTest, FocusCannotGoToAHiddenControl) {
    EXPECT_FALSE(form->C<TBitBtn>("BitBtn3")->CanFocus());
    EXPECT_THROW(form->C<TBitBtn>("BitBtn3")->SetFocus(), EInvalidOperation);
    // A shown control inside a hidden container cannot either.
    EXPECT_FALSE(form->C<TBitBtn>("BitBtn18")->CanFocus());
    form->C<TPanel>("Panel8")->Show();
    EXPECT_TRUE(form->C<TBitBtn>("BitBtn18")->CanFocus());
}

TEST_F(KeyboardTest, OneKeyPressIsHandledOnceAlsoWhenItsHandlerShowsABoxOrFails) {
    ChooseAndUncover();
    auto* host = new TEditorHost(form.get());
    host->SetParent(form.get());
    host->SetBounds(250, 200, 120, 30);
    host->SetTabStop(true);
    ASSERT_NE(host->editor, nullptr);
    host->editor->show();
    auto* memo = form->C<TMemo>("Memo2");
    TBoxTakingTheFocus boxes;
    int calls = 0;
    bool fails = false;
    // The handler shows a box; a failing one then raises, which shows the
    // application's error box as well.
    auto handler = [&]() {
        ++calls;
        MessageDlg(QStringLiteral("box"), mtInformation, {mbOK}, 0);
        if (fails) throw Exception(QStringLiteral("refused"));
    };
    auto onClick = [&](TObject*) { handler(); };
    form->C<TBitBtn>("BitBtn1")->OnClick = onClick;
    form->C<TBitBtn>("BitBtn2")->OnClick = onClick;
    memo->OnKeyDown = [&](TObject*, int&, TShiftState) { handler(); };
    host->onKeyDown = handler;

    struct Case {
        const char* path;
        std::function<QWidget*()> focus;  // gives the focus and returns the widget that has it
        Qt::Key key;
        bool fails;
    };
    auto control = [](TWinControl* c) {
        return [c]() {
            c->SetFocus();
            return c->Handle();
        };
    };
    const Case cases[] = {
        {"phrase box, Enter clicks the default button", control(form->C<TEdit>("Edit1")), Qt::Key_Return, false},
        {"phrase box, the default button fails", control(form->C<TEdit>("Edit1")), Qt::Key_Return, true},
        {"choice, Enter clicks the default button", control(form->C<TRadioButton>("RadioButton1")), Qt::Key_Return, true},
        {"default button, Enter", control(form->C<TBitBtn>("BitBtn2")), Qt::Key_Return, true},
        {"button, Enter", control(form->C<TBitBtn>("BitBtn1")), Qt::Key_Return, true},
        {"button, Space", control(form->C<TBitBtn>("BitBtn1")), Qt::Key_Space, true},
        {"text box, Enter", control(memo), Qt::Key_Return, false},
        {"text box, Enter fails", control(memo), Qt::Key_Return, true},
        {"editor inside a control, Down", [&]() { host->editor->setFocus(); return static_cast<QWidget*>(host->editor); },
         Qt::Key_Down, false},
        {"editor inside a control, Down fails", [&]() { host->editor->setFocus(); return static_cast<QWidget*>(host->editor); },
         Qt::Key_Down, true},
    };
    for (const Case& c : cases) {
        memo->SetText(QString());
        QWidget* target = c.focus();
        ASSERT_EQ(QApplication::focusWidget(), target) << c.path;
        calls = 0;
        fails = c.fails;
        boxes.requests.clear();
        QTest::keyClick(target, c.key);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1) << c.path;
        EXPECT_EQ(boxes.requests.size(), c.fails ? 2u : 1u) << c.path;
        // A key whose handling failed goes no further: the text box types nothing.
        EXPECT_EQ(memo->Text(), target == memo->Handle() && !c.fails ? QStringLiteral("\r\n") : QString()) << c.path;
    }
}
