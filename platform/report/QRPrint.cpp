#include "report/QRPrint.h"

#include "report/QRPageStore.h"
#include "report/QRProgress.h"
#include "report/QuickRpt.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

bool PrintPages(const TQRPageStore& store, QPrinter& printer) {
    if (store.PageCount() == 0) return true;
    int first = 1, last = store.PageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qMax(1, printer.fromPage());
        last = qMin(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    if (first > last) return true;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The painter's origin is the paper's corner (full page); its unit the
    // printer's device pixel.
    const qreal pixelsPerMm = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first) printer.newPage();
        RenderPage(painter, store.Page(i - 1), pixelsPerMm);
    }
    return painter.end();
}

bool SavePagesAsPdf(const TQRPageStore& store, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setCreator(QStringLiteral("Tirmovan"));
    return PrintPages(store, printer);
}

// ---- The report's printouts -----------------------------------------------------
QPrinter* TQuickRep::Printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // A4 is kept only when the printer offers it.
        if (page_.PaperSize == QLatin1String("A4")) printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setPageOrientation(page_.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
        printer_->setCopyCount(1);
        printer_->setFullPage(true);
        printer_->setPrintRange(QPrinter::AllPages);
    }
    return printer_.get();
}

void TQuickRep::Print() {
    if (Busy()) return;
    QPrinter* printer = Printer();
    // With no printer installed, printing does nothing.
    if (printer->outputFileName().isEmpty() && QPrinterInfo::availablePrinters().isEmpty()) return;
    // The printout's pages go into a store of their own; the preview's store
    // stays in place, untouched.
    TQRPageStore store;
    TQRProgressWindow progress;
    progress.OnCancel = [this]() { CancelPrint(); };
    store.OnChange = [&progress, &store]() { progress.SetProgress(store.Progress()); };
    progress.show();
    Prepare(store, printBuild_);
    progress.hide();
    if (printBuild_.cancelled) return;
    PrintPages(store, *printer);
}

void TQuickRep::PrintLoaded(const TQRPageStore& pages) {
    if (Busy()) return;
    QPrinter* printer = Printer();
    if (printer->outputFileName().isEmpty() && QPrinterInfo::availablePrinters().isEmpty()) return;
    PrintPages(pages, *printer);
}

void TQuickRep::PrinterSetup(QWidget* parent) {
    QPrintDialog dialog(Printer(), parent);
    dialog.setWindowTitle(QStringLiteral("Printer setup"));
    // The dialog only sets the printer up: its accept button does not print.
    if (auto* box = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    dialog.exec();
}
