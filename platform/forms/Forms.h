// Forms, the screen and the application object with its message loop,
// failure handling, error boxes and shutdown.
#pragma once

#include "classes/DataModule.h"
#include "forms/Controls.h"

#include <QIcon>

#include <functional>

enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// ---- Forms -----------------------------------------------------------------------
// A top-level window built from its stored layout. It is in the screen's
// forms list from the start of its construction and is created hidden.
class TCustomForm : public TWinControl {
    TIRMOVAN_CLASS(TCustomForm)
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Reads the layout named after the class in capitals, fires OnCreate (a failure there goes to the
    // application's handling and the build goes on), then shows the form if
    // the layout made it visible.
    void Build();

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState value);
    bool Scaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }
    // The density and text height the layout was made for. They are kept,
    // not acted on: on another density the window system scales each window
    // as a whole, pictures included (see TApplication).
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }
    bool KeyPreview() const { return keyPreview_; }

    // The control that has (or, while the form is not active, will get) the focus.
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    // Focus to the first control in tab order that can take it.
    void SelectFirst();
    // The enabled and focusable push button with Default (Cancel) set, or null.
    class TButton* DefaultButton() const;
    class TButton* CancelButton() const;

    // Shows the form (placed by Position the first time) and brings it to the front.
    void Show();
    void Hide() { SetVisible(false); }
    // The main form ends the application (Application->Terminate); any other
    // form is hidden, unless OnCloseQuery or OnClose refuse.
    void Close();
    bool CloseQuery();
    // Shows the form modally and runs messages until ModalResult is set, the
    // form is hidden or the application terminates.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }

    // The form's own key handling (Tab, arrows, Enter, Esc) for a key that
    // `sender` does not keep; true when taken.
    bool DialogKey(TWinControl* sender, int key, TShiftState shift);

    void SetVisible(bool visible) override;
    bool CanFocus() const override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void ReadEvent(TReader& reader, const QString& event, const QString& handler) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // Used by the controls: a control of this form got the focus; a control
    // leaves the form (or is destroyed).
    void ControlEntered(TWinControl* control);
    void ControlRemoved(TControl* control);
    // The window title: the application's title for the main form, else Caption.
    void UpdateWindowTitle();

    // Used by the form's widget.
    void WidgetActivated();
    void WidgetCloseRequested();
    void WidgetStateChanged();

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void InitWidget() override;
    void TextChanged() override;
    void BoundsChanged() override;

private:
    void ApplyWindowFlags();
    // Every border style but the sizeable ones keeps the form at its size:
    // the window manager offers neither resizing nor maximising, and, without
    // a frame, no moving either.
    bool Resizable() const;
    void ApplySizeConstraints();
    void PlaceOnScreen();
    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    bool scaled_ = true;
    int pixelsPerInch_ = 96;
    int textHeight_ = 0;
    bool keyPreview_ = false;
    bool placed_ = false;
    bool activated_ = false;
    bool visibleInLayout_ = false;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    TWinControl* activeControl_ = nullptr;
    TWinControl* entered_ = nullptr;
};

class TForm : public TCustomForm {
    TIRMOVAN_CLASS(TForm)
public:
    using TCustomForm::TCustomForm;
};

// ---- The screen -------------------------------------------------------------------
class TScreen {
public:
    int FormCount() const;
    TCustomForm* Forms(int index) const;
    int DataModuleCount() const;
    TDataModule* DataModules(int index) const;
    TCustomForm* ActiveForm() const;
    TWinControl* ActiveControl() const;

    // The primary screen's logical density, unless a test has set one: 96 on
    // every display that Qt scales to its density.
    int PixelsPerInch() const;
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    // The primary screen's size in pixels.
    int Width() const;
    int Height() const;

    // The application-wide cursor (crDefault: each control's own).
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

private:
    int pixelsPerInch_ = 0;
    TCursor cursor_ = crDefault;
};

// ---- The application ------------------------------------------------------------------
// Title from the program file's path: the name without its folder, cut at its
// first full stop, every character after the first in lower case.
QString TitleFromExeName(const QString& path);
// The application's error box text: a full stop is appended when the message
// is not empty and its last character's code is above that of '.'.
QString AddFullStop(const QString& message);
// The last-chance box text: "Exception <class> in module <module> at
// <offset as 8 upper-case hex digits>." CR LF, the message with a full stop
// when not empty and not ending in '.', CR LF.
QString LastChanceText(const QString& className, const QString& module, quintptr offset, const QString& message);
// The module (file name without folder) whose code holds `address`, and the
// address's offset from the module's load address. The program file for code
// in the executable, and for a null address.
void ModuleOfAddress(const void* address, QString& module, quintptr& offset);

class TApplication : public TComponent {
    TIRMOVAN_CLASS(TApplication)
public:
    // Creates the QApplication if there is none (argv[0] the program file,
    // no other arguments), registers the fonts, loads the icon and installs
    // HandleException as the components' failure handling.
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    QString ExeName() const { return exeName_; }
    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    // MAINICON (":/art/mainicon.png"); null when the resource is absent.
    QIcon Icon() const { return icon_; }

    // Runs the start-up procedures.
    void Initialize();

    // Allocates the module with the application as owner, stores it in ref
    // and builds it from its layout. On failure the partly built module is
    // destroyed, ref emptied and the failure passed on unchanged. The first
    // form becomes the main form; a data module never does.
    template <class T>
    void CreateForm(T*& ref) {
        ref = new T(this);
        try {
            ref->Build();
        } catch (...) {
            T* partly = ref;
            ref = nullptr;
            delete partly;
            throw;
        }
        ModuleCreated(ref);
    }
    TCustomForm* MainForm() const { return mainForm_; }
    // The application window, owner of the shell calls: on this platform the
    // main form's window, which carries the taskbar entry; null before it exists.
    QWidget* Handle() const;

    // Shows the main form and runs the message loop until Terminated.
    void Run();
    // Asks every loop to end: the terminate flag is set when a loop takes the request.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Runs the waiting messages, without waiting.
    void ProcessMessages();
    // Runs messages, waiting for one when there is none.
    void HandleMessage();
    // A nested loop: runs messages until done() or the terminate flag is set.
    void RunNestedLoop(const std::function<bool()>& done);

    // The failure handling: call inside a catch. EAbort shows nothing; an
    // Exception shows the application's error box (or goes to OnException);
    // any other failure is shown in the last-chance box's form. Returns.
    void HandleException(TObject* Sender);
    // The application's error box: owned by the application, caption Title,
    // stop icon, one OK, the message with AddFullStop.
    void ShowException(const Exception& e);
    std::function<void(TObject* Sender, const Exception& E)> OnException;

    // Hides the forms, then destroys the application's modules, the last created first.
    void Shutdown();
    // Destroys the application's modules, the last created first.
    void DestroyModules();
    // Used by a form that is being destroyed.
    void FormDestroyed(TCustomForm* form);

private:
    friend class TApplicationAgent;
    void ModuleCreated(TComponent* module);
    QString exeName_;
    QString title_;
    QIcon icon_;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    class TApplicationAgent* agent_ = nullptr;
};

// The process's application object and screen, created on first use.
struct TApplicationRef {
    TApplication* operator->() const;
    TApplication& operator*() const { return *operator->(); }
    operator TApplication*() const { return operator->(); }
};
struct TScreenRef {
    TScreen* operator->() const;
    TScreen& operator*() const { return *operator->(); }
};
extern const TApplicationRef Application;
extern const TScreenRef Screen;

// Whether the application object exists already (without creating it).
bool ApplicationExists();

// Registers the layer's component classes (TLabel, TEdit, TMemo, TGroupBox,
// TRadioButton, TButton, TBitBtn, TImage, TPanel) for the layouts; the
// application object does it when it is created.
void RegisterFormsClasses();

// The program's run: calls entry; after a normal end, hides the windows,
// destroys the application's modules and returns 0. A failure that leaves
// entry is shown in the last-chance box (no owner, "Application Error", stop
// icon, one OK, LastChanceText); then the modules that exist are destroyed
// and the result is 1.
int RunProgram(void (*entry)());
