// Shared helpers of the forms tests: a dialog service that records every box
// and answers from a script, and helpers for windows and keys.
#pragma once

#include "forms/Dialogs.h"
#include "forms/Forms.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class TScriptedDialogs : public TDialogService {
public:
    TScriptedDialogs() { SetDialogService(this); }
    ~TScriptedDialogs() override { SetDialogService(nullptr); }
    int Execute(const TMessageBoxRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return ModalResultOf(request.defaultButton);
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<TMessageBoxRequest> requests;
    std::deque<int> answers;
};

// Shows the form and makes its window the active one, so that focus and
// keys behave as for a user.
inline void ShowActive(TCustomForm* form) {
    form->Show();
    QWidget* w = form->Handle();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    Application->ProcessMessages();
}

// A published handler that counts its calls.
struct TCounter {
    int count = 0;
    std::vector<TObject*> senders;
    TNotifyEvent Handler() {
        return [this](TObject* s) {
            ++count;
            senders.push_back(s);
        };
    }
};
