#include "report/QRPreview.h"

#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/FramePacer.h"
#include "report/QRPFile.h"
#include "report/QRPageStore.h"
#include "report/QRPrint.h"
#include "report/QuickRpt.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

// The page shown, on a grey desk, scaled by the window's zoom.
class TQRPreviewWindow::PageView : public QWidget {
public:
    explicit PageView(TQRPreviewWindow* window) : window_(window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const TQRPageStore* store = window_->store_;
        const int index = window_->pageIndex_;
        if (!store || index >= store->PageCount()) return;
        const qreal ppm = window_->PixelsPerMm();
        const QSizeF paper = store->PaperSize() / 100.0 * ppm;
        painter.translate(kDesk, kDesk);
        painter.fillRect(QRectF(QPointF(0, 0), paper), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        RenderPage(painter, store->Page(index), ppm);
        painter.setPen(Qt::black);
        painter.drawRect(QRectF(QPointF(0, 0), paper));
    }

public:
    static constexpr int kDesk = 10;

private:
    TQRPreviewWindow* window_;
};

// One line of text at the window's foot. The progress changes with every
// entry built: the line is drawn again at most once a frame, and its size
// does not follow the text, which would have the whole window laid out again.
class TQRPreviewWindow::StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget* parent) : QWidget(parent), pacer_([this]() { update(); }) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QString& Text() const { return text_; }
    void SetText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        if (pacer_.Change()) update();
    }
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return QSize(m.horizontalAdvance(QStringLiteral("Building: 100%  Page 10000 of 10000")) + 2 * kMargin,
                     m.height() + 4);
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        pacer_.Shown();
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect r = rect().adjusted(kMargin, 0, -kMargin, 0);
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
        painter.drawText(r, int(align), fontMetrics().elidedText(text_, Qt::ElideRight, r.width()));
    }

private:
    static constexpr int kMargin = 6;
    QString text_;
    TFramePacer pacer_;
};

TQRPreviewWindow::TQRPreviewWindow(TQuickRep* report, TQRPageStore* store)
    : QWidget(nullptr, Qt::Window), report_(report), store_(store) {
    setWindowTitle(Caption());
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    auto add = [&](const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Zoom to fit"), [this]() { SetZoomMode(ZoomToFit); });
    add(QStringLiteral("100 %"), [this]() { SetZoomMode(Zoom100); });
    add(QStringLiteral("Zoom to width"), [this]() { SetZoomMode(ZoomToWidth); });
    bar->addSeparator();
    add(QStringLiteral("First page"), [this]() { FirstPage(); });
    add(QStringLiteral("Previous page"), [this]() { PriorPage(); });
    add(QStringLiteral("Next page"), [this]() { NextPage(); });
    add(QStringLiteral("Last page"), [this]() { LastPage(); });
    bar->addSeparator();
    setup_ = add(QStringLiteral("Printer setup"), [this]() {
        if (report_) report_->PrinterSetup(this);
    });
    print_ = add(QStringLiteral("Print"), [this]() {
        // Pages loaded from a report file print as they are; the report's
        // own pages are built again for the printer.
        if (report_ && loaded_) report_->PrintLoaded(*store_);
        else if (report_) report_->Print();
    });
    save_ = add(QStringLiteral("Save"), [this]() { SaveAs(); });
    open_ = add(QStringLiteral("Open"), [this]() { Open(); });
    bar->addSeparator();
    add(QStringLiteral("Close"), [this]() { close(); });
    layout->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(this);
    scroll_->setWidget(view_);
    // The page keys move between pages, wherever the focus is in the window:
    // the scroll area would take them for scrolling.
    scroll_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    layout->addWidget(scroll_, 1);

    status_ = new StatusLine(this);
    layout->addWidget(status_);
    UpdateView();
}

TQRPreviewWindow::~TQRPreviewWindow() = default;

void TQRPreviewWindow::SetPageIndex(int index) {
    const int count = store_ ? store_->PageCount() : 0;
    pageIndex_ = std::clamp(index, 0, std::max(0, count - 1));
    UpdateView();
}

void TQRPreviewWindow::LastPage() { SetPageIndex(store_ ? store_->PageCount() - 1 : 0); }

void TQRPreviewWindow::SetZoomMode(TZoomMode mode) {
    zoomMode_ = mode;
    UpdateView();
}

qreal TQRPreviewWindow::PixelsPerMm() const {
    const qreal actual = logicalDpiX() / 25.4;
    if (!store_ || zoomMode_ == Zoom100) return actual;
    const QSizeF paper = store_->PaperSize() / 100.0;  // millimetres
    const QSize room = scroll_->viewport()->size() - QSize(2 * PageView::kDesk, 2 * PageView::kDesk);
    const qreal toWidth = std::max<qreal>(0.05, room.width() / paper.width());
    if (zoomMode_ == ZoomToWidth) return toWidth;
    return std::min(toWidth, std::max<qreal>(0.05, room.height() / paper.height()));
}

QString TQRPreviewWindow::StatusText() const { return status_->Text(); }

QString TQRPreviewWindow::ComposeStatus() const {
    const int count = store_ ? store_->PageCount() : 0;
    QString text;
    if (store_ && !store_->Finished()) text = QStringLiteral("Building: %1%  ").arg(store_->Progress());
    if (count > 0) text += QStringLiteral("Page %1 of %2").arg(pageIndex_ + 1).arg(count);
    return text;
}

bool TQRPreviewWindow::CanPrint() const { return print_->isEnabled(); }

void TQRPreviewWindow::StoreChanged() {
    // While the pages are built, the page shown is drawn again only while it
    // is the last page, the one that may still grow; the status line follows
    // every change.
    const int count = store_ ? store_->PageCount() : 0;
    const bool shownMayChange = pageIndex_ >= shownCount_ - 1 || count < shownCount_;
    if (!store_ || store_->Finished() || shownMayChange) {
        UpdateView();
        return;
    }
    status_->SetText(ComposeStatus());
}

void TQRPreviewWindow::UpdateView() {
    const bool finished = store_ && store_->Finished();
    print_->setEnabled(finished);
    setup_->setEnabled(finished);
    save_->setEnabled(finished && store_->PageCount() > 0);
    open_->setEnabled(finished);
    if (store_) {
        const qreal ppm = PixelsPerMm();
        const QSizeF paper = store_->PaperSize() / 100.0 * ppm;
        view_->resize(int(paper.width()) + 2 * PageView::kDesk, int(paper.height()) + 2 * PageView::kDesk);
        shownCount_ = store_->PageCount();
    }
    view_->update();
    status_->SetText(ComposeStatus());
}

bool TQRPreviewWindow::SaveToFile(const QString& path) {
    if (!store_) return false;
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) return SavePagesAsPdf(*store_, path);
    return SaveReportFile(*store_, path, nullptr);
}

bool TQRPreviewWindow::LoadFromFile(const QString& path) {
    if (!store_) return false;
    QString error;
    if (!LoadReportFile(path, *store_, &error)) {
        MessageDlg(error, mtError, {mbOK}, 0);
        return false;
    }
    loaded_ = true;
    // The caption names the file whose pages are shown.
    setWindowTitle(QStringLiteral("%1 - %2").arg(Caption(), QFileInfo(path).fileName()));
    pageIndex_ = 0;
    UpdateView();
    return true;
}

const QStringList& TQRPreviewWindow::SaveFilters() {
    static const QStringList filters = {QStringLiteral("QuickReport file (*.qrp)"), QStringLiteral("PDF file (*.pdf)")};
    return filters;
}

QString TQRPreviewWindow::WithExtension(const QString& path, const QString& filter) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + (filter == SaveFilters().at(1) ? QStringLiteral(".pdf") : QStringLiteral(".qrp"));
}

void TQRPreviewWindow::SaveAs() {
    QFileDialog dialog(this, QStringLiteral("Save report"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(SaveFilters());
    dialog.setDefaultSuffix(QStringLiteral("qrp"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == SaveFilters().at(1) ? QStringLiteral("pdf") : QStringLiteral("qrp"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString filter = dialog.selectedNameFilter();
    const QString path = WithExtension(dialog.selectedFiles().constFirst(), filter);
    // A typed extension of one of the two types chooses that type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool pdf = suffix == QLatin1String("pdf") || (suffix != QLatin1String("qrp") && filter == SaveFilters().at(1));
    QString error;
    const bool saved = pdf ? SavePagesAsPdf(*store_, path) : SaveReportFile(*store_, path, &error);
    if (!saved) MessageDlg(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(path)), mtError, {mbOK}, 0);
}

void TQRPreviewWindow::Open() {
    QFileDialog dialog(this, QStringLiteral("Open report"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({SaveFilters().at(0)});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    LoadFromFile(dialog.selectedFiles().constFirst());
}

void TQRPreviewWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (report_) report_->PreviewClosed();
}

QString TQRPreviewWindow::Caption() const {
    return report_ && !report_->ReportTitle().isEmpty() ? report_->ReportTitle() : QStringLiteral("Print Preview");
}

bool TQRPreviewWindow::CommandKey(int key) {
    QAction* command = key == Qt::Key_P ? print_ : key == Qt::Key_S ? save_ : key == Qt::Key_O ? open_ : nullptr;
    if (!command) return false;
    if (command->isEnabled()) command->trigger();
    return true;
}

bool TQRPreviewWindow::PageKey(int key) {
    switch (key) {
    case Qt::Key_PageUp: PriorPage(); return true;
    case Qt::Key_PageDown: NextPage(); return true;
    case Qt::Key_Home: FirstPage(); return true;
    case Qt::Key_End: LastPage(); return true;
    case Qt::Key_Escape: close(); return true;
    default: return false;
    }
}

void TQRPreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && PageKey(event->key())) return;
    if (event->modifiers() == Qt::ControlModifier && CommandKey(event->key())) return;
    QWidget::keyPressEvent(event);
}

bool TQRPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && PageKey(key->key())) return true;
        if (key->modifiers() == Qt::ControlModifier && CommandKey(key->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TQRPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateView();
}

// ---- The report's previewing ----------------------------------------------------
void TQuickRep::Preview() {
    Application->ProcessMessages();
    if (Busy()) return;
    if (preview_) {
        preview_->raise();
        preview_->activateWindow();
        return;
    }
    store_ = std::make_unique<TQRPageStore>();
    preview_ = new TQRPreviewWindow(this, store_.get());
    TQRPreviewWindow* window = preview_;
    store_->OnChange = [window]() { window->StoreChanged(); };
    preview_->showMaximized();
    if (OnPreview) OnPreview(preview_);

    Prepare(*store_, previewBuild_);
    if (previewBuild_.cancelled) {
        PreviewClosed();
        return;
    }
    if (OnPreviewBuilt) OnPreviewBuilt(preview_);
    Application->RunNestedLoop([this]() { return store_ == nullptr; });
}

void TQuickRep::PreviewClosed() {
    // A printout from the window ends with it.
    if (printBuild_.busy) printBuild_.cancelled = true;
    if (previewBuild_.busy) {
        // The building stops before its next record; the store is freed then.
        previewBuild_.cancelled = true;
        return;
    }
    if (preview_) {
        preview_->Detach();
        preview_->hide();
        preview_->deleteLater();
        preview_ = nullptr;
    }
    store_.reset();
}
