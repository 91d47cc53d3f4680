#include "report/QRProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TQRProgressWindow::TQRProgressWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QStringLiteral("Printing progress"));
    auto* layout = new QVBoxLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, [this]() {
        if (OnCancel) OnCancel();
    });
    row->addWidget(cancel);
    row->addStretch(1);
    layout->addLayout(row);
    setMinimumWidth(280);
}

void TQRProgressWindow::SetProgress(int percent) { bar_->setValue(percent); }

int TQRProgressWindow::Progress() const { return bar_->value(); }

void TQRProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing the window cancels like its button; it goes when the printout ends.
    event->ignore();
    if (OnCancel) OnCancel();
}
