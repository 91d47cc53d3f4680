// The small window "Printing progress" that stays on top while a printout is
// built, with the building's progress and a "Cancel" button.
#pragma once

#include <QWidget>

#include <functional>

class QProgressBar;

class TQRProgressWindow : public QWidget {
public:
    TQRProgressWindow();
    // In whole percent.
    void SetProgress(int percent);
    int Progress() const;
    // Told when Cancel is pressed or the window is closed.
    std::function<void()> OnCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_;
};
