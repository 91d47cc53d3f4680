// The application object: title, error boxes, failure handling, building
// modules with CreateForm, message dialogs and the real dialog service.
#include "FormsTestSupport.h"

#include "classes/DataModule.h"
#include "forms/StdCtrls.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <dlfcn.h>
#include <link.h>

#include <stdexcept>

// ---- Pure rules -------------------------------------------------------------------------------
TEST(TitleRule, FromProgramFileName) {
    struct Case {
        const char* path;
        const char* title;
    } cases[] = {
        {"READER.V2.EXE", "Reader"},
        {"Tirmovan", "Tirmovan"},
        {"/usr/local/bin/Tirmovan", "Tirmovan"},
        {"C:\\Program Files\\TIRMOVAN.EXE", "Tirmovan"},
        {"a.b.c", "a"},
        {"", ""},
        {"x", "x"},
        {"mIXed.Case", "mixed"},
        {"/opt/app/forms_tests", "forms_tests"},
        {".hidden", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TitleFromExeName(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
}

TEST(TitleRule, TheApplicationUsesTheRunningProgramFile) {
    EXPECT_EQ(Application->Title(), QStringLiteral("forms_tests"));
    EXPECT_TRUE(Application->ExeName().endsWith(QStringLiteral("/forms_tests")));
}

TEST(FullStopRule, AppendedOnlyAfterCharactersAboveTheFullStop) {
    struct Case {
        QString message;
        QString shown;
    } cases[] = {
        {QStringLiteral("ends."), QStringLiteral("ends.")},
        {QStringLiteral("ends "), QStringLiteral("ends ")},
        {QStringLiteral("letter"), QStringLiteral("letter.")},
        {QStringLiteral("digit 7"), QStringLiteral("digit 7.")},
        {QString::fromUtf8("کاربر گرامي"), QString::fromUtf8("کاربر گرامي.")},
        {QStringLiteral("dash-"), QStringLiteral("dash-")},
        {QStringLiteral("(paren)"), QStringLiteral("(paren)")},
        {QStringLiteral("bang!"), QStringLiteral("bang!")},
        {QStringLiteral("slash/"), QStringLiteral("slash/.")},
        {QStringLiteral("colon:"), QStringLiteral("colon:.")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(AddFullStop(c.message), c.shown) << c.message.toStdString();
}

TEST(LastChanceText, ExactFormat) {
    EXPECT_EQ(LastChanceText(QStringLiteral("Exception"), QStringLiteral("Tirmovan"), 0x4A2F10, QStringLiteral("boom")),
              QStringLiteral("Exception Exception in module Tirmovan at 004A2F10.\r\nboom.\r\n"));
    EXPECT_EQ(LastChanceText(QStringLiteral("EResNotFound"), QStringLiteral("x.so"), 0xABCDEF12, QStringLiteral("done.")),
              QStringLiteral("Exception EResNotFound in module x.so at ABCDEF12.\r\ndone.\r\n"));
    // Unlike the application's box, any last character but '.' gets the stop.
    EXPECT_EQ(LastChanceText(QStringLiteral("E"), QStringLiteral("m"), 0, QStringLiteral("dash-")),
              QStringLiteral("Exception E in module m at 00000000.\r\ndash-.\r\n"));
    EXPECT_EQ(LastChanceText(QStringLiteral("E"), QStringLiteral("m"), 0, QString()),
              QStringLiteral("Exception E in module m at 00000000.\r\n\r\n"));
}

namespace {
struct LoadInfo {
    quintptr address;
    quintptr base = 0;
    QString path;
};
int findModule(dl_phdr_info* info, size_t, void* data) {
    auto* li = static_cast<LoadInfo*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        quintptr start = info->dlpi_addr + ph.p_vaddr;
        if (li->address >= start && li->address < start + ph.p_memsz) {
            li->base = info->dlpi_addr;
            li->path = QString::fromLocal8Bit(info->dlpi_name);
            return 1;
        }
    }
    return 0;
}
}  // namespace

TEST(ModuleOfAddress, NamesTheProgramOrTheSharedLibrary) {
    // Code of the test program.
    LoadInfo self{quintptr(reinterpret_cast<const void*>(&findModule))};
    ASSERT_EQ(dl_iterate_phdr(findModule, &self), 1);
    QString module;
    quintptr offset = 1;
    ModuleOfAddress(reinterpret_cast<const void*>(&findModule), module, offset);
    EXPECT_EQ(module, QStringLiteral("forms_tests"));
    EXPECT_EQ(offset, self.address - self.base);

    // Code of Qt's core library.
    const void* qt = reinterpret_cast<const void*>(&qVersion);
    LoadInfo lib{quintptr(qt)};
    ASSERT_EQ(dl_iterate_phdr(findModule, &lib), 1);
    ModuleOfAddress(qt, module, offset);
    EXPECT_TRUE(module.startsWith(QStringLiteral("libQt6Core.so"))) << module.toStdString();
    EXPECT_EQ(offset, lib.address - lib.base);

    ModuleOfAddress(nullptr, module, offset);
    EXPECT_EQ(module, QStringLiteral("forms_tests"));
    EXPECT_EQ(offset, 0u);
}

// ---- HandleException ---------------------------------------------------------------------------
TEST(HandleException, AbortShowsNothing) {
    TScriptedDialogs dialogs;
    try {
        Abort();
    } catch (...) {
        Application->HandleException(nullptr);
    }
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST(HandleException, ExceptionShowsTheApplicationErrorBox) {
    TScriptedDialogs dialogs;
    try {
        throw Exception(QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset"));
    } catch (...) {
        Application->HandleException(nullptr);
    }
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const TMessageBoxRequest& r = dialogs.requests[0];
    EXPECT_EQ(r.kind, TMessageBoxKind::ApplicationError);
    EXPECT_EQ(r.caption, QStringLiteral("forms_tests"));
    EXPECT_EQ(r.text, QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset."));
    EXPECT_EQ(r.icon, TMessageBoxIcon::Stop);
    EXPECT_EQ(r.buttons, std::vector<TMsgDlgBtn>{mbOK});
    EXPECT_EQ(r.defaultButton, mbOK);
    EXPECT_EQ(r.cancelButton, mbOK);
    EXPECT_TRUE(r.ownedByApplication);
    EXPECT_FALSE(r.rightToLeft);
}

TEST(HandleException, OtherFailuresTakeTheLastChanceForm) {
    TScriptedDialogs dialogs;
    try {
        throw std::runtime_error("bad thing");
    } catch (...) {
        Application->HandleException(nullptr);
    }
    try {
        throw 42;
    } catch (...) {
        Application->HandleException(nullptr);
    }
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, TMessageBoxKind::LastChance);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("Application Error"));
    EXPECT_EQ(dialogs.requests[0].icon, TMessageBoxIcon::Stop);
    EXPECT_FALSE(dialogs.requests[0].ownedByApplication);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("Exception std::runtime_error in module forms_tests at 00000000.\r\nbad thing.\r\n"));
    EXPECT_TRUE(dialogs.requests[1].text.startsWith(QStringLiteral("Exception int in module forms_tests")));
}

TEST(HandleException, HandlersOfControlsReachItThroughSafeCall) {
    TScriptedDialogs dialogs;
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->OnChange = [](TObject*) { throw Exception(QStringLiteral("refused")); };
    // Typing goes through the widget, whose handlers must not let the failure out.
    ShowActive(&form);
    edit->SetFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(edit->Handle(), &key);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("refused."));
    EXPECT_EQ(edit->Text(), QStringLiteral("a"));
}

// ---- Building modules -------------------------------------------------------------------------
namespace {
std::vector<QString>& buildLog() {
    static std::vector<QString> log;
    return log;
}

class TOrderForm;
TOrderForm* OrderForm1 = nullptr;

class TOrderForm : public TForm {
    TIRMOVAN_CLASS(TOrderForm)
public:
    explicit TOrderForm(TComponent* owner) : TForm(owner) {
        pub_.Field(QStringLiteral("Label1"), Label1);
        pub_.Method(QStringLiteral("FormCreate"), TNotifyEvent([this](TObject*) {
                        // The instance reference is set before the layout is read.
                        refSetInCreate = OrderForm1 == this;
                        buildLog().push_back(QStringLiteral("create ") + Name());
                    }));
    }
    ~TOrderForm() override { buildLog().push_back(QStringLiteral("destroy ") + Name()); }
    const TPublished* Published() const override { return &pub_; }
    TLabel* Label1 = nullptr;
    bool refSetInCreate = false;

private:
    TPublished pub_;
};

class TOrderData : public TDataModule {
    TIRMOVAN_CLASS(TOrderData)
public:
    using TDataModule::TDataModule;
    ~TOrderData() override { buildLog().push_back(QStringLiteral("destroy ") + Name()); }
};

class TOrderSecond : public TForm {
    TIRMOVAN_CLASS(TOrderSecond)
public:
    using TForm::TForm;
    ~TOrderSecond() override { buildLog().push_back(QStringLiteral("destroy ") + Name()); }
};

int& countedLabels() {
    static int n = 0;
    return n;
}

class TCountedLabel : public TLabel {
    TIRMOVAN_CLASS(TCountedLabel)
public:
    explicit TCountedLabel(TComponent* owner) : TLabel(owner) { ++countedLabels(); }
    ~TCountedLabel() override { --countedLabels(); }
};

class TBrokenForm : public TForm {
    TIRMOVAN_CLASS(TBrokenForm)
public:
    using TForm::TForm;
};

class TTestForm : public TForm {
    TIRMOVAN_CLASS(TTestForm)
public:
    using TForm::TForm;
};

class TFailCreateForm : public TForm {
    TIRMOVAN_CLASS(TFailCreateForm)
public:
    explicit TFailCreateForm(TComponent* owner) : TForm(owner) {
        pub_.Method(QStringLiteral("FormCreate"),
                    TNotifyEvent([](TObject*) { throw Exception(QStringLiteral("create failed")); }));
    }
    const TPublished* Published() const override { return &pub_; }

private:
    TPublished pub_;
};

class CreateFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->DestroyModules();
        buildLog().clear();
        RegisterClass<TCountedLabel>();
    }
    void TearDown() override { Application->DestroyModules(); }
};
}  // namespace

TEST_F(CreateFormTest, FirstFormIsTheMainFormAndModulesGoLastFirst) {
    TOrderData* data = nullptr;
    TOrderSecond* second = nullptr;
    Application->CreateForm(OrderForm1);
    ASSERT_NE(OrderForm1, nullptr);
    EXPECT_TRUE(OrderForm1->refSetInCreate);
    EXPECT_EQ(Application->MainForm(), OrderForm1);
    EXPECT_FALSE(OrderForm1->Visible());
    EXPECT_TRUE(OrderForm1->HandleAllocated());
    EXPECT_FALSE(OrderForm1->Handle()->isVisible());
    EXPECT_EQ(OrderForm1->Name(), QStringLiteral("OrderForm1"));
    EXPECT_EQ(OrderForm1->Label1->Caption(), QStringLiteral("one"));
    // The stored caption is kept; the window shows the application's title.
    EXPECT_EQ(OrderForm1->Caption(), QStringLiteral("Mirodest"));
    EXPECT_EQ(OrderForm1->Handle()->windowTitle(), QStringLiteral("forms_tests"));

    Application->CreateForm(data);
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), OrderForm1);
    EXPECT_EQ(second->Handle()->windowTitle(), QStringLiteral("Second"));
    ASSERT_EQ(Application->ComponentCount(), 3);
    EXPECT_EQ(Application->Components(0), OrderForm1);
    EXPECT_EQ(Application->Components(1), data);
    EXPECT_EQ(Application->Components(2), second);
    EXPECT_EQ(FindGlobalComponent(QStringLiteral("orderdata")), data);
    EXPECT_GE(Screen->FormCount(), 2);

    buildLog().clear();
    Application->DestroyModules();
    EXPECT_EQ(buildLog(), (std::vector<QString>{QStringLiteral("destroy OrderSecond"), QStringLiteral("destroy OrderData"),
                                                QStringLiteral("destroy OrderForm1")}));
    EXPECT_EQ(Application->MainForm(), nullptr);
    OrderForm1 = nullptr;
}

TEST_F(CreateFormTest, ADataModuleNeverBecomesTheMainForm) {
    TOrderData* data = nullptr;
    Application->CreateForm(data);
    EXPECT_EQ(Application->MainForm(), nullptr);
    TOrderSecond* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), second);
}

TEST_F(CreateFormTest, AFailedBuildDestroysThePartlyBuiltModule) {
    const int forms = Screen->FormCount();
    const int owned = Application->ComponentCount();
    TBrokenForm* broken = reinterpret_cast<TBrokenForm*>(0x1);
    try {
        Application->CreateForm(broken);
        FAIL() << "the build should fail";
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Class TNoSuchClass not found"));
    }
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(countedLabels(), 0);
    EXPECT_EQ(Screen->FormCount(), forms);
    EXPECT_EQ(Application->ComponentCount(), owned);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(CreateFormTest, AMissingLayoutFailsWithResourceNotFound) {
    TTestForm* form = nullptr;
    try {
        Application->CreateForm(form);
        FAIL() << "the build should fail";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource TTESTFORM not found"));
    }
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

TEST_F(CreateFormTest, AFailureInOnCreateIsShownAndTheBuildGoesOn) {
    TScriptedDialogs dialogs;
    TFailCreateForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("create failed."));
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_NE(form->FindComponent(QStringLiteral("Label1")), nullptr);
}

// ---- Message dialogs ------------------------------------------------------------------------------
TEST(MessageDlg, InformationWithOneOk) {
    TScriptedDialogs dialogs;
    const QString text = QString::fromUtf8("لطفا عبارت مورد جستجو را وارد کنيد");
    EXPECT_EQ(MessageDlg(text, mtInformation, {mbOK}, 0), mrOk);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const TMessageBoxRequest& r = dialogs.requests[0];
    EXPECT_EQ(r.kind, TMessageBoxKind::MessageDialog);
    EXPECT_EQ(r.caption, QStringLiteral("Information"));
    EXPECT_EQ(r.icon, TMessageBoxIcon::Information);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.buttons, std::vector<TMsgDlgBtn>{mbOK});
    EXPECT_EQ(r.defaultButton, mbOK);
    EXPECT_EQ(r.cancelButton, mbOK);
    EXPECT_FALSE(r.rightToLeft);
    EXPECT_FALSE(r.ownedByApplication);
}

TEST(MessageDlg, CaptionsIconsAndButtonsByType) {
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        TMessageBoxIcon icon;
        std::vector<TMsgDlgBtn> order;
        TMsgDlgBtn def, cancel;
    } cases[] = {
        {mtConfirmation, {mbCancel, mbOK}, "Confirm", TMessageBoxIcon::Question, {mbOK, mbCancel}, mbOK, mbCancel},
        {mtWarning, {mbNo, mbYes}, "Warning", TMessageBoxIcon::Warning, {mbYes, mbNo}, mbYes, mbNo},
        {mtError, {mbOK}, "Error", TMessageBoxIcon::Stop, {mbOK}, mbOK, mbOK},
        {mtInformation, {mbYes, mbNo, mbCancel}, "Information", TMessageBoxIcon::Information, {mbYes, mbNo, mbCancel}, mbYes, mbCancel},
    };
    for (const Case& c : cases) {
        TScriptedDialogs dialogs;
        dialogs.answers.push_back(mrCancel);
        EXPECT_EQ(MessageDlg(QStringLiteral("Delete record?"), c.type, c.buttons, 0), mrCancel);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        const TMessageBoxRequest& r = dialogs.requests[0];
        EXPECT_EQ(r.caption, QLatin1String(c.caption));
        EXPECT_EQ(r.icon, c.icon);
        EXPECT_EQ(r.buttons, c.order);
        EXPECT_EQ(r.defaultButton, c.def);
        EXPECT_EQ(r.cancelButton, c.cancel);
    }
}

// The real service: a Qt box, modal, with the request's texts; it answers
// with the button pressed.
TEST(RealDialogService, ShowsAModalBoxAndReturnsTheAnswer) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    ShowActive(&form);
    struct Seen {
        bool modal = false;
        QString title, text;
        QStringList buttons;
        bool formBlocked = false;
    } seen;
    QMetaObject::invokeMethod(qApp, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.modal = box->windowModality() == Qt::ApplicationModal;
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        seen.formBlocked = QApplication::activeModalWidget() != form.Handle();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("Cancel")) b->click();
    }, Qt::QueuedConnection);
    const int answer = MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, {mbOK, mbCancel}, 0);
    EXPECT_EQ(answer, mrCancel);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.formBlocked);
    EXPECT_EQ(seen.title, QStringLiteral("Confirm"));
    EXPECT_EQ(seen.text, QStringLiteral("Delete record?"));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
}

// A box with a short text is still as wide as its caption needs in its title
// bar, with room for the window's icon and buttons: the caption is never cut
// to "…" (a box of 122 pixels was).
TEST(RealDialogService, ABoxIsAtLeastAsWideAsItsCaptionNeeds) {
    for (const QString& caption : {QStringLiteral("Tirmovan"), QStringLiteral("A much longer caption of a box")}) {
        int width = -1;
        QMetaObject::invokeMethod(qApp, [&]() {
            if (QWidget* box = QApplication::activeModalWidget()) {
                width = box->width();
                box->close();
            }
        }, Qt::QueuedConnection);
        TMessageBoxRequest r;
        r.caption = caption;
        r.text = QStringLiteral("x.");
        r.icon = TMessageBoxIcon::Stop;
        r.buttons = {mbOK};
        DialogService().Execute(r);
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 100) << caption.toStdString();
    }
}

TEST(RealDialogService, EscapeAnswersWithTheCancelButton) {
    QMetaObject::invokeMethod(qApp, []() {
        if (QWidget* box = QApplication::activeModalWidget()) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &esc);
        }
    }, Qt::QueuedConnection);
    EXPECT_EQ(MessageDlg(QStringLiteral("x"), mtInformation, {mbOK}, 0), mrOk);
}

// ---- The loops ------------------------------------------------------------------------------------
TEST(MessageLoop, NestedLoopEndsWhenItsConditionHolds) {
    bool done = false;
    int calls = 0;
    QMetaObject::invokeMethod(qApp, [&]() { ++calls; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(qApp, [&]() { done = true; }, Qt::QueuedConnection);
    Application->RunNestedLoop([&]() { return done; });
    EXPECT_TRUE(done);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Application->Terminated());
}
