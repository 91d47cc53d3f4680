#include "forms/Dialogs.h"

#include "forms/Forms.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <map>

std::vector<TMsgDlgBtn> TMsgDlgButtons::InOrder() const {
    std::vector<TMsgDlgBtn> out;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (Contains(TMsgDlgBtn(b))) out.push_back(TMsgDlgBtn(b));
    return out;
}

TModalResult ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
    }
    return mrNone;
}

QString ButtonCaption(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return QStringLiteral("Yes");
    case mbNo: return QStringLiteral("No");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Cancel");
    case mbAbort: return QStringLiteral("Abort");
    case mbRetry: return QStringLiteral("Retry");
    case mbIgnore: return QStringLiteral("Ignore");
    case mbAll: return QStringLiteral("All");
    case mbNoToAll: return QStringLiteral("No to All");
    case mbYesToAll: return QStringLiteral("Yes to All");
    case mbHelp: return QStringLiteral("Help");
    }
    return QString();
}

namespace {
// The real boxes: a QMessageBox, modal to the whole application, centred on
// the primary screen, run in a nested loop that also ends when the
// application terminates.
class TQtDialogService : public TDialogService {
public:
    int Execute(const TMessageBoxRequest& r) override {
        TApplication* app = Application;
        QMessageBox box;
        box.setWindowTitle(r.caption);
        box.setTextFormat(Qt::PlainText);
        QString text = r.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        box.setText(text);
        switch (r.icon) {
        case TMessageBoxIcon::Stop: box.setIcon(QMessageBox::Critical); break;
        case TMessageBoxIcon::Information: box.setIcon(QMessageBox::Information); break;
        case TMessageBoxIcon::Question: box.setIcon(QMessageBox::Question); break;
        case TMessageBoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case TMessageBoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        }
        box.setLayoutDirection(r.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        std::map<QAbstractButton*, TMsgDlgBtn> answers;
        for (TMsgDlgBtn b : r.buttons) {
            QPushButton* pb = box.addButton(ButtonCaption(b), QMessageBox::ActionRole);
            answers[pb] = b;
            if (b == r.defaultButton) box.setDefaultButton(pb);
            if (b == r.cancelButton) box.setEscapeButton(pb);
        }
        if (r.ownedByApplication && !app->Icon().isNull()) box.setWindowIcon(app->Icon());
        box.setWindowModality(Qt::ApplicationModal);
        // A box is at least as wide as its caption needs in its title bar: the
        // caption in a bold face, beside the window's icon and its buttons
        // (each about as wide as the bar is high). The box takes the width of
        // its layout, so a spacer across its grid holds it open.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            QFont titleFont = box.font();
            titleFont.setBold(true);
            const QFontMetrics title(titleFont);
            const int bar = title.height() + 8;
            const int need = title.horizontalAdvance(r.caption) + 4 * bar + 16;
            grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
        box.adjustSize();
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QRect g = box.frameGeometry();
            g.moveCenter(s->geometry().center());
            box.move(g.topLeft());
        }
        box.show();
        app->RunNestedLoop([&]() { return !box.isVisible(); });
        if (box.isVisible()) {
            box.hide();
            return mrCancel;
        }
        auto it = answers.find(box.clickedButton());
        return it != answers.end() ? ModalResultOf(it->second) : ModalResultOf(r.cancelButton);
    }
};

TDialogService*& serviceSlot() {
    static TDialogService* s = nullptr;
    return s;
}
}  // namespace

void SetDialogService(TDialogService* service) { serviceSlot() = service; }

TDialogService& DialogService() {
    static TQtDialogService real;
    return serviceSlot() ? *serviceSlot() : real;
}

int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    TMessageBoxRequest r;
    r.kind = TMessageBoxKind::MessageDialog;
    switch (type) {
    case mtWarning: r.caption = QStringLiteral("Warning"); r.icon = TMessageBoxIcon::Warning; break;
    case mtError: r.caption = QStringLiteral("Error"); r.icon = TMessageBoxIcon::Stop; break;
    case mtInformation: r.caption = QStringLiteral("Information"); r.icon = TMessageBoxIcon::Information; break;
    case mtConfirmation: r.caption = QStringLiteral("Confirm"); r.icon = TMessageBoxIcon::Question; break;
    case mtCustom: r.caption = Application->Title(); r.icon = TMessageBoxIcon::None; break;
    }
    r.text = msg;
    r.buttons = buttons.InOrder();
    if (buttons.Contains(mbOK)) r.defaultButton = mbOK;
    else if (buttons.Contains(mbYes)) r.defaultButton = mbYes;
    else r.defaultButton = mbRetry;
    if (buttons.Contains(mbCancel)) r.cancelButton = mbCancel;
    else if (buttons.Contains(mbNo)) r.cancelButton = mbNo;
    else r.cancelButton = mbOK;
    r.ownedByApplication = false;
    r.rightToLeft = false;
    return DialogService().Execute(r);
}

void ShowMessage(const QString& msg) {
    TMessageBoxRequest r;
    r.kind = TMessageBoxKind::MessageDialog;
    r.caption = Application->Title();
    r.text = msg;
    r.icon = TMessageBoxIcon::None;
    r.buttons = {mbOK};
    r.defaultButton = mbOK;
    r.cancelButton = mbOK;
    r.ownedByApplication = true;
    DialogService().Execute(r);
}
