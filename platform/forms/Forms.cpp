#include "forms/Forms.h"

#include "classes/SysUtils.h"
#include "forms/ControlWidget.h"
#include "forms/Buttons.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/StdCtrls.h"
#include "forms/WindowHints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QSessionManager>
#include <QWidget>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

// ---- Pure helpers ---------------------------------------------------------------------------
QString TitleFromExeName(const QString& path) {
    QString name = path;
    const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) name = name.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString AddFullStop(const QString& message) {
    // The last character's code decides: letters, digits and the letters of
    // other scripts lie above '.', blanks and most punctuation below.
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
    return message;
}

QString LastChanceText(const QString& className, const QString& module, quintptr offset, const QString& message) {
    QString text = QStringLiteral("Exception %1 in module %2 at %3.\r\n")
                       .arg(className, module,
                            QStringLiteral("%1").arg(qulonglong(offset & 0xFFFFFFFFu), 8, 16, QLatin1Char('0')).toUpper());
    text += message;
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    text += QLatin1String("\r\n");
    return text;
}

namespace {
QString programFile() {
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return target.isEmpty() ? QCoreApplication::applicationFilePath() : target;
}

QString demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && out ? out.get() : name);
}

// The class name, message and raising address of the failure being handled.
void describeCurrent(QString& cls, QString& message, const void*& address) {
    address = nullptr;
    try {
        throw;
    } catch (const Exception& e) {
        cls = QString::fromLatin1(e.ClassName());
        message = e.Message();
        address = e.ExceptAddr();
    } catch (const std::exception& e) {
        cls = demangle(typeid(e).name());
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        cls = t ? demangle(t->name()) : QStringLiteral("Exception");
        message.clear();
    }
}

TMessageBoxRequest lastChanceRequest(const QString& cls, const QString& message, const void* address) {
    QString module;
    quintptr offset = 0;
    ModuleOfAddress(address, module, offset);
    TMessageBoxRequest r;
    r.kind = TMessageBoxKind::LastChance;
    r.caption = QStringLiteral("Application Error");
    r.text = LastChanceText(cls, module, offset, message);
    r.icon = TMessageBoxIcon::Stop;
    r.buttons = {mbOK};
    r.defaultButton = mbOK;
    r.cancelButton = mbOK;
    r.ownedByApplication = false;
    r.rightToLeft = false;
    return r;
}

TApplication* g_application = nullptr;
TScreen* g_screen = nullptr;

const QEvent::Type kTerminateEvent = QEvent::Type(QEvent::User + 0x71);

// The QApplication that the application object makes: a failure that
// escapes an event handler is handled instead of crossing Qt.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            HandleCurrentException(nullptr);
            return false;
        }
    }
};
}  // namespace

void ModuleOfAddress(const void* address, QString& module, quintptr& offset) {
    module = QFileInfo(programFile()).fileName();
    offset = 0;
    if (!address) return;
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fbase) return;
    offset = quintptr(address) - quintptr(info.dli_fbase);
    Dl_info self{};
    // This layer is linked into the program file: code at its base is the program's.
    if (dladdr(reinterpret_cast<const void*>(&ModuleOfAddress), &self) && self.dli_fbase == info.dli_fbase) return;
    if (info.dli_fname && *info.dli_fname) module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

// ---- The agent: the application's side of Qt ----------------------------------------------------
class TApplicationAgent : public QObject {
public:
    explicit TApplicationAgent(TApplication* app) : app_(app) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == kTerminateEvent) {
            app_->terminated_ = true;
            // Qt's own loops end too: the one Run turns, a popup's.
            QCoreApplication::exit(0);
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            return true;
        }
        return QObject::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The desktop session ends or Qt is asked to quit: end as on a close.
        if (watched == QCoreApplication::instance() && e->type() == QEvent::Quit) app_->Terminate();
        return false;
    }

private:
    TApplication* app_;
};

// ---- TApplication -------------------------------------------------------------------------------
TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    exeName_ = programFile();
    if (!QCoreApplication::instance()) {
        // One scaling for every window: the layouts are made for 96 dots per
        // inch, and on a display of another density Qt scales each window as
        // a whole by the ratio of the densities (Xft.dpi on X11), unrounded,
        // so that controls, fonts and the pictures beneath them keep their
        // places relative to one another. Pictures with density variants are
        // drawn sharp (TPicture, TBitmap).
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        static QByteArray arg0 = exeName_.toLocal8Bit();
        static char* argv[] = {arg0.data(), nullptr};
        static int argc = 1;
        new TQtApplication(argc, argv);
    }
    title_ = TitleFromExeName(exeName_);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        gui->setQuitOnLastWindowClosed(false);
        RegisterApplicationFonts();
        if (QFile::exists(QStringLiteral(":/art/mainicon.png"))) {
            icon_ = QIcon(QStringLiteral(":/art/mainicon.png"));
            QGuiApplication::setWindowIcon(icon_);
        }
    }
    agent_ = new TApplicationAgent(this);
    QCoreApplication::instance()->installEventFilter(agent_);
#ifndef QT_NO_SESSIONMANAGER
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Asked whether the session may end: the answer is yes.
        QObject::connect(gui, &QGuiApplication::commitDataRequest, agent_, [](QSessionManager&) {});
    }
#endif
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, agent_, [this]() { Terminate(); });
    SetApplicationHandleException([this](TObject* sender) { HandleException(sender); });
    RegisterFormsClasses();
}

TApplication::~TApplication() {
    SetDestroying();
    DestroyComponents();
    SetApplicationHandleException(nullptr);
    delete agent_;
    if (g_application == this) g_application = nullptr;
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    if (mainForm_) mainForm_->UpdateWindowTitle();
}

QWidget* TApplication::Handle() const {
    return mainForm_ && mainForm_->HandleAllocated() ? mainForm_->Handle() : nullptr;
}

void TApplication::Initialize() { RunInitProcs(); }

void TApplication::ModuleCreated(TComponent* module) {
    auto* form = dynamic_cast<TCustomForm*>(module);
    if (!form || mainForm_) return;
    mainForm_ = form;
    form->HandleNeeded();
    form->UpdateWindowTitle();
}

void TApplication::FormDestroyed(TCustomForm* form) {
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
    if (!mainForm_) return;
    if (mainForm_->WindowState() == wsMinimized) {
        mainForm_->Show();
        mainForm_->Handle()->showMinimized();
    } else {
        mainForm_->Show();
    }
    // Qt's loop, so that Qt's own requests to quit (the end of the desktop
    // session among them) reach the application; it ends when the terminate
    // request is taken, by this loop or by a nested one.
    while (!terminated_) QCoreApplication::exec();
}

void TApplication::Terminate() {
    QCoreApplication::postEvent(agent_, new QEvent(kTerminateEvent));
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::HandleMessage() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::RunNestedLoop(const std::function<bool()>& done) {
    while (!terminated_ && !done()) HandleMessage();
}

void TApplication::HandleException(TObject* Sender) {
    if (!std::current_exception()) return;
    try {
        try {
            throw;
        } catch (const EAbort&) {
            // Silent.
        } catch (const Exception& e) {
            if (OnException) OnException(Sender, e);
            else ShowException(e);
        } catch (...) {
            QString cls, message;
            const void* address = nullptr;
            describeCurrent(cls, message, address);
            DialogService().Execute(lastChanceRequest(cls, message, address));
        }
    } catch (...) {
        // Nothing is left to show a failure of the box itself with.
    }
}

void TApplication::ShowException(const Exception& e) {
    TMessageBoxRequest r;
    r.kind = TMessageBoxKind::ApplicationError;
    r.caption = title_;
    r.text = AddFullStop(e.Message());
    r.icon = TMessageBoxIcon::Stop;
    r.buttons = {mbOK};
    r.defaultButton = mbOK;
    r.cancelButton = mbOK;
    r.ownedByApplication = true;
    r.rightToLeft = false;
    DialogService().Execute(r);
}

void TApplication::Shutdown() {
    for (TComponent* c : Modules(TModuleKind::Form))
        if (auto* f = dynamic_cast<TCustomForm*>(c); f && f->Owner() == this && f->HandleAllocated())
            f->Handle()->hide();
    DestroyModules();
}

void TApplication::DestroyModules() {
    // Each module marks itself and its components as being destroyed first.
    DestroyComponents();
    mainForm_ = nullptr;
}

TApplication* TApplicationRef::operator->() const {
    if (!g_application) g_application = new TApplication(nullptr);
    return g_application;
}

TScreen* TScreenRef::operator->() const {
    if (!g_screen) {
        (void)Application.operator->();
        g_screen = new TScreen;
    }
    return g_screen;
}

const TApplicationRef Application;
const TScreenRef Screen;

bool ApplicationExists() { return g_application != nullptr; }

void RegisterFormsClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterClass<TLabel>();
    RegisterClass<TEdit>();
    RegisterClass<TMemo>();
    RegisterClass<TGroupBox>();
    RegisterClass<TRadioButton>();
    RegisterClass<TButton>();
    RegisterClass<TBitBtn>();
    RegisterClass<TImage>();
    RegisterClass<TPanel>();
}

void HandleCurrentException(TObject* Sender) noexcept {
    try {
        Application->HandleException(Sender);
    } catch (...) {
    }
}

int RunProgram(void (*entry)()) {
    try {
        entry();
    } catch (...) {
        try {
            QString cls, message;
            const void* address = nullptr;
            describeCurrent(cls, message, address);
            DialogService().Execute(lastChanceRequest(cls, message, address));
        } catch (...) {
        }
        if (g_application) g_application->DestroyModules();
        return 1;
    }
    if (g_application) g_application->Shutdown();
    return 0;
}

// ---- TScreen ------------------------------------------------------------------------------------
int TScreen::FormCount() const { return int(Modules(TModuleKind::Form).size()); }

TCustomForm* TScreen::Forms(int index) const {
    return dynamic_cast<TCustomForm*>(Modules(TModuleKind::Form).at(index));
}

int TScreen::DataModuleCount() const { return int(Modules(TModuleKind::DataModule).size()); }

TDataModule* TScreen::DataModules(int index) const {
    return dynamic_cast<TDataModule*>(Modules(TModuleKind::DataModule).at(index));
}

TCustomForm* TScreen::ActiveForm() const {
    QWidget* w = QApplication::activeWindow();
    return w ? dynamic_cast<TCustomForm*>(TWinControl::FindControl(w)) : nullptr;
}

TWinControl* TScreen::ActiveControl() const {
    TCustomForm* f = ActiveForm();
    return f ? f->ActiveControl() : nullptr;
}

int TScreen::PixelsPerInch() const {
    if (pixelsPerInch_ > 0) return pixelsPerInch_;
    if (QScreen* s = QGuiApplication::primaryScreen()) return qRound(s->logicalDotsPerInch());
    return 96;
}

int TScreen::Width() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    const bool had = cursor_ != crDefault;
    cursor_ = cursor;
    if (cursor == crDefault) {
        if (had) QGuiApplication::restoreOverrideCursor();
    } else if (had) {
        QGuiApplication::changeOverrideCursor(QCursor(CursorToShape(cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(CursorToShape(cursor)));
    }
}

// ---- The form's window ----------------------------------------------------------------------------
namespace {
class TFormWidget : public TControlWidget {
public:
    TFormWidget(TCustomForm* form) : TControlWidget(form, nullptr, Qt::Window), form_(form) {}
    void Detach() {
        form_ = nullptr;
        TControlWidget::Detach();
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The window system asks to close: the form decides.
        e->ignore();
        if (form_ && control_) SafeCall(form_, [&]() { form_->WidgetCloseRequested(); });
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange && form_ && control_) form_->WidgetStateChanged();
        else if (e->type() == QEvent::ActivationChange && form_ && control_ && isActiveWindow())
            form_->WidgetActivated();
        TControlWidget::changeEvent(e);
    }

private:
    TCustomForm* form_;
};
}  // namespace

// ---- TCustomForm ------------------------------------------------------------------------------------
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    RegisterModule(this, TModuleKind::Form);
    SetVisible(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    SetParentFont(false);
}

TCustomForm::~TCustomForm() {
    SetDestroying();
    if (OnDestroy) SafeCall(this, [&]() { OnDestroy(this); });
    if (HandleAllocated()) Handle()->hide();
    DestroyComponents();
    activeControl_ = nullptr;
    entered_ = nullptr;
    UnregisterModule(this);
    if (ApplicationExists()) Application->FormDestroyed(this);
    if (HandleAllocated())
        if (auto* w = dynamic_cast<TFormWidget*>(Handle())) w->Detach();
}

void TCustomForm::Build() {
    InitInheritedComponent(this, ClassName().toUpper());
    if (OnCreate) SafeCall(this, [&]() { OnCreate(this); });
    if (visibleInLayout_) Show();
}

QWidget* TCustomForm::CreateWidget(QWidget*) { return new TFormWidget(this); }

void TCustomForm::InitWidget() {
    TWinControl::InitWidget();
    ApplyWindowFlags();
    UpdateWindowTitle();
    if (ApplicationExists() && !Application->Icon().isNull()) Handle()->setWindowIcon(Application->Icon());
}

void TCustomForm::ApplyWindowFlags() {
    if (!HandleAllocated()) return;
    QWidget* w = Handle();
    Qt::WindowFlags f = Qt::Window;
    switch (borderStyle_) {
    case bsNone: f |= Qt::FramelessWindowHint; break;
    case bsDialog: f = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint; break;
    case bsToolWindow: case bsSizeToolWin: f = Qt::Tool; break;
    default: break;
    }
    const bool shown = w->isVisible();
    w->setWindowFlags(f);
    ApplySizeConstraints();
    if (shown) {
        if (!Resizable()) RestrictWindowActions(w, {borderStyle_ != bsNone});
        w->show();
    }
}

bool TCustomForm::Resizable() const { return borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin; }

void TCustomForm::ApplySizeConstraints() {
    if (!HandleAllocated()) return;
    // A form that the user cannot resize tells the window manager so: its
    // smallest and largest sizes are its size.
    QWidget* w = Handle();
    if (Resizable()) {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        w->setFixedSize(Width(), Height());
    }
}

void TCustomForm::UpdateWindowTitle() {
    if (!HandleAllocated()) return;
    const bool main = ApplicationExists() && Application->MainForm() == this;
    Handle()->setWindowTitle(main ? Application->Title() : Caption());
}

void TCustomForm::TextChanged() { UpdateWindowTitle(); }

void TCustomForm::BoundsChanged() {
    ApplySizeConstraints();
    TWinControl::BoundsChanged();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
    if (value == borderStyle_) return;
    borderStyle_ = value;
    ApplyWindowFlags();
}

void TCustomForm::SetWindowState(TWindowState value) {
    if (value == windowState_) return;
    windowState_ = value;
    if (!HandleAllocated() || !Handle()->isVisible()) return;
    switch (value) {
    case wsMinimized: Handle()->showMinimized(); break;
    case wsMaximized: Handle()->showMaximized(); break;
    case wsNormal: Handle()->showNormal(); break;
    }
}

void TCustomForm::WidgetStateChanged() {
    QWidget* w = Handle();
    windowState_ = w->isMinimized() ? wsMinimized : w->isMaximized() ? wsMaximized : wsNormal;
}

void TCustomForm::PlaceOnScreen() {
    placed_ = true;
    switch (position_) {
    case poScreenCenter: case poDesktopCenter: case poMainFormCenter: case poOwnerFormCenter: {
        // Quotients truncated toward zero, and never above or left of the screen.
        const int left = qMax(0, (Screen->Width() - Width()) / 2);
        const int top = qMax(0, (Screen->Height() - Height()) / 2);
        SetBounds(left, top, Width(), Height());
        break;
    }
    default: break;
    }
}

void TCustomForm::SetVisible(bool visible) {
    if (visible == Visible()) {
        if (visible && HandleAllocated()) Handle()->raise();
        return;
    }
    TWinControl::SetVisible(visible);
    if (Loading()) return;
    if (visible) {
        QWidget* w = Handle();
        if (!placed_) PlaceOnScreen();
        if (!Resizable()) RestrictWindowActions(w, {borderStyle_ != bsNone});
        switch (windowState_) {
        case wsMinimized: w->showMinimized(); break;
        case wsMaximized: w->showMaximized(); break;
        default: w->show(); break;
        }
        w->raise();
        w->activateWindow();
        if (!activated_) {
            // The first focus: the control that the form names, else the
            // first in tab order that can take it.
            activated_ = true;
            if (activeControl_ && activeControl_->CanFocus()) activeControl_->SetFocus();
            else SelectFirst();
        }
        if (OnShow) SafeCall(this, [&]() { OnShow(this); });
    } else {
        if (HandleAllocated()) Handle()->hide();
        if (OnHide) SafeCall(this, [&]() { OnHide(this); });
    }
}

void TCustomForm::Show() { SetVisible(true); }

bool TCustomForm::CanFocus() const { return Visible() && Enabled(); }

void TCustomForm::WidgetActivated() {
    if (!activated_) {
        activated_ = true;
        if (activeControl_ && activeControl_->CanFocus()) activeControl_->SetFocus();
        else SelectFirst();
    }
    if (OnActivate) SafeCall(this, [&]() { OnActivate(this); });
}

void TCustomForm::WidgetCloseRequested() { Close(); }

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (ApplicationExists() && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    if (action == caMinimize) SetWindowState(wsMinimized);
    else Hide();
}

TModalResult TCustomForm::ShowModal() {
    if (Visible()) throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
    modal_ = true;
    modalResult_ = mrNone;
    Handle()->setWindowModality(Qt::ApplicationModal);
    Show();
    Application->RunNestedLoop([this]() { return modalResult_ != mrNone || !Visible(); });
    modal_ = false;
    Hide();
    Handle()->setWindowModality(Qt::NonModal);
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return modalResult_;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control && !Loading() && (GetParentForm(control) != this || !control->CanFocus()))
        throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window"));
    activeControl_ = control;
    if (control && !Loading() && HandleAllocated()) control->Handle()->setFocus(Qt::OtherFocusReason);
}

void TCustomForm::SelectFirst() {
    if (TWinControl* c = FindNextControl(nullptr, true, true, false)) c->SetFocus();
}

void TCustomForm::ControlEntered(TWinControl* control) {
    if (Destroying()) return;
    activeControl_ = control;
    if (entered_ == control) return;
    TWinControl* old = entered_;
    entered_ = control;
    if (old) SafeCall(old, [&]() { old->DoExit(); });
    // The exit handler may have moved the focus back.
    if (entered_ == control) SafeCall(control, [&]() { control->DoEnter(); });
}

void TCustomForm::ControlRemoved(TControl* control) {
    auto covers = [control](TWinControl* c) {
        if (!c) return false;
        if (c == control) return true;
        auto* w = dynamic_cast<TWinControl*>(control);
        return w && w->ContainsControl(c);
    };
    if (covers(activeControl_)) activeControl_ = nullptr;
    if (covers(entered_)) entered_ = nullptr;
}

TButton* TCustomForm::DefaultButton() const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    for (TWinControl* c : list)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Default() && b->CanFocus()) return b;
    return nullptr;
}

TButton* TCustomForm::CancelButton() const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    for (TWinControl* c : list)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Cancel() && b->CanFocus()) return b;
    return nullptr;
}

bool TCustomForm::DialogKey(TWinControl* sender, int key, TShiftState shift) {
    TWinControl* current = sender == this ? nullptr : sender;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (shift & (ssCtrl | ssAlt)) return false;
        const bool forward = key == Qt::Key_Tab && !(shift & ssShift);
        SelectNext(current, forward, true);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!current || (shift & ssAlt)) return false;
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        TWinControl* next = current->Parent()->FindNextControl(current, forward, false, true);
        if (next) {
            next->SetFocus();
            // Arriving on a choice with an arrow turns it on.
            if (auto* radio = dynamic_cast<TRadioButton*>(next)) radio->SetChecked(true);
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (shift & (ssShift | ssCtrl | ssAlt)) return false;
        // A focused push button answers Enter itself; elsewhere the default button does.
        if (auto* button = dynamic_cast<TButton*>(current)) {
            button->Click();
            return true;
        }
        if (TButton* b = DefaultButton()) {
            b->Click();
            return true;
        }
        return false;
    }
    case Qt::Key_Escape: {
        if (shift & (ssShift | ssCtrl | ssAlt)) return false;
        if (TButton* b = CancelButton()) {
            b->Click();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TCustomForm::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    static const QStringList designOnly = {
        QStringLiteral("OldCreateOrder"), QStringLiteral("FormStyle"), QStringLiteral("BorderIcons"),
        QStringLiteral("HorzScrollBar"), QStringLiteral("VertScrollBar"), QStringLiteral("AutoScroll"),
        QStringLiteral("DefaultMonitor"), QStringLiteral("PrintScale"), QStringLiteral("HelpFile"),
        QStringLiteral("DesignSize")};
    auto pick = [&](std::initializer_list<const char*> names) {
        const QString v = ReadString(reader, this, name, value);
        int i = 0;
        for (const char* n : names) {
            if (v == QLatin1String(n)) return i;
            ++i;
        }
        reader.InvalidValue(this, name);
    };
    if (name == QLatin1String("BorderStyle"))
        SetBorderStyle(TFormBorderStyle(
            pick({"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})));
    else if (name == QLatin1String("Position"))
        SetPosition(TPosition(pick({"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                    "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                                    "poOwnerFormCenter"})));
    else if (name == QLatin1String("WindowState"))
        SetWindowState(TWindowState(pick({"wsNormal", "wsMinimized", "wsMaximized"})));
    else if (name == QLatin1String("Scaled")) SetScaled(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("PixelsPerInch")) SetPixelsPerInch(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("TextHeight")) SetTextHeight(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("KeyPreview")) keyPreview_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("Visible")) visibleInLayout_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("ActiveControl"))
        reader.ReadReference(this, value, [this](TComponent* c) { activeControl_ = dynamic_cast<TWinControl*>(c); });
    else if (designOnly.contains(name)) return;
    else TWinControl::ReadProperty(reader, name, value);
}

void TCustomForm::ReadEvent(TReader& reader, const QString& event, const QString& handler) {
    if (event == QLatin1String("OnCreate")) OnCreate = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnDestroy")) OnDestroy = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnShow")) OnShow = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnHide")) OnHide = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnActivate")) OnActivate = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnClose")) OnClose = reader.Method<TCloseEvent>(handler);
    else if (event == QLatin1String("OnCloseQuery")) OnCloseQuery = reader.Method<TCloseQueryEvent>(handler);
    else TWinControl::ReadEvent(reader, event, handler);
}
