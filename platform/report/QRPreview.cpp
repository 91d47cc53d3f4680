#include "report/QRPreview.h"

#include "report/QRPageStore.h"
#include "report/QuickRpt.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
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

TQRPreviewWindow::TQRPreviewWindow(TQuickRep* report, TQRPageStore* store)
    : QWidget(nullptr, Qt::Window), report_(report), store_(store) {
    setWindowTitle(report && !report->ReportTitle().isEmpty() ? report->ReportTitle()
                                                             : QStringLiteral("Print Preview"));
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
        if (report_) report_->Print();
    });
    save_ = add(QStringLiteral("Save"), [this]() { SaveAs(); });
    bar->addSeparator();
    add(QStringLiteral("Close"), [this]() { close(); });
    layout->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(this);
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);

    status_ = new QLabel(this);
    status_->setContentsMargins(6, 2, 6, 2);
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

QString TQRPreviewWindow::StatusText() const {
    const int count = store_ ? store_->PageCount() : 0;
    QString text;
    if (store_ && !store_->Finished()) text = QStringLiteral("Building: %1%  ").arg(store_->Progress());
    if (count > 0) text += QStringLiteral("Page %1 of %2").arg(pageIndex_ + 1).arg(count);
    return text;
}

bool TQRPreviewWindow::CanPrint() const { return print_->isEnabled(); }

void TQRPreviewWindow::StoreChanged() { UpdateView(); }

void TQRPreviewWindow::UpdateView() {
    const bool finished = store_ && store_->Finished();
    print_->setEnabled(finished);
    setup_->setEnabled(finished);
    save_->setEnabled(finished && store_->PageCount() > 0);
    if (store_) {
        const qreal ppm = PixelsPerMm();
        const QSizeF paper = store_->PaperSize() / 100.0 * ppm;
        view_->resize(int(paper.width()) + 2 * PageView::kDesk, int(paper.height()) + 2 * PageView::kDesk);
    }
    view_->update();
    status_->setText(StatusText());
}

bool TQRPreviewWindow::SaveToFile(const QString& path) { return store_ && SavePagesAsPdf(*store_, path); }

void TQRPreviewWindow::SaveAs() {
    // The pages are saved as PDF; the report pack's own file format is not offered.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save report"), QString(),
                                                      QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty()) return;
    if (!SaveToFile(path))
        QMessageBox::warning(this, QStringLiteral("Save report"), QStringLiteral("Cannot write %1").arg(path));
}

void TQRPreviewWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (report_) report_->PreviewClosed();
}

void TQRPreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp: PriorPage(); break;
    case Qt::Key_PageDown: NextPage(); break;
    case Qt::Key_Home: FirstPage(); break;
    case Qt::Key_End: LastPage(); break;
    case Qt::Key_Escape: close(); break;
    default: QWidget::keyPressEvent(event); return;
    }
}

void TQRPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateView();
}
