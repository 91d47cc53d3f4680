// Message boxes. Every modal box of the program goes through one dialog
// service, so that tests can answer and inspect them.
#pragma once

#include "forms/Controls.h"

#include <initializer_list>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

// A set of buttons, shown in the order of TMsgDlgBtn.
class TMsgDlgButtons {
public:
    TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons) bits_ |= 1u << b;
    }
    bool Contains(TMsgDlgBtn b) const { return bits_ & (1u << b); }
    TMsgDlgButtons& operator<<(TMsgDlgBtn b) {
        bits_ |= 1u << b;
        return *this;
    }
    bool Empty() const { return bits_ == 0; }
    std::vector<TMsgDlgBtn> InOrder() const;

private:
    unsigned bits_ = 0;
};

// The modal result that a button gives.
TModalResult ModalResultOf(TMsgDlgBtn button);
// Its English text: "OK", "Cancel", "Yes", "No", ...
QString ButtonCaption(TMsgDlgBtn button);

enum class TMessageBoxKind { ApplicationError, LastChance, MessageDialog };
enum class TMessageBoxIcon { None, Stop, Information, Question, Warning };

// One modal box: what it shows and how it answers.
struct TMessageBoxRequest {
    TMessageBoxKind kind = TMessageBoxKind::MessageDialog;
    QString caption;
    QString text;
    TMessageBoxIcon icon = TMessageBoxIcon::None;
    std::vector<TMsgDlgBtn> buttons;  // left to right
    TMsgDlgBtn defaultButton = mbOK;  // answers Enter
    TMsgDlgBtn cancelButton = mbOK;   // answers Esc and the close box
    bool ownedByApplication = false;  // false: no owner window
    bool rightToLeft = false;         // reading order of the box
};

class TDialogService {
public:
    virtual ~TDialogService() = default;
    // Shows the box modally and returns the modal result of the answer
    // (mrCancel when the program is ending while the box is up).
    virtual int Execute(const TMessageBoxRequest& request) = 0;
};

// The service in use; a null service restores the real one, which shows a Qt
// message box centred on the primary screen, modal to the whole application.
void SetDialogService(TDialogService* service);
TDialogService& DialogService();

// The standard message dialog: caption "Warning", "Error", "Information" or
// "Confirm" by type, the matching icon, the buttons in their order. The first
// of OK and Yes (else the first button) answers Enter; Cancel, else No, else
// the only OK, answers Esc. Left-to-right, no owner form. Returns the result.
int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
// An information-less box with the application's title and one OK.
void ShowMessage(const QString& msg);
