#include "report/QRPrint.h"

#include "forms/Forms.h"
#include "report/QRPageStore.h"
#include "report/QRProgress.h"
#include "report/QuickRpt.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

bool PrintPages(const TQRPageStore& store, QPrinter& printer, const std::function<bool(int, int)>& beforePage) {
    if (store.PageCount() == 0) return true;
    int first = 1, last = store.PageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qMax(1, printer.fromPage());
        last = qMin(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    if (first > last) return true;
    const int total = last - first + 1;
    if (beforePage && !beforePage(0, total)) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The painter's origin is the paper's corner (full page); its unit the
    // printer's device pixel.
    const qreal pixelsPerMm = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first) printer.newPage();
        RenderPage(painter, store.Page(i - 1), pixelsPerMm);
        if (beforePage && !beforePage(i - first + 1, total)) {
            printer.abort();
            painter.end();
            if (!printer.outputFileName().isEmpty()) QFile::remove(printer.outputFileName());
            return false;
        }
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

namespace {
// With no printer installed, printing does nothing.
bool NoPrinter(const QPrinter& printer) {
    return printer.outputFileName().isEmpty() && QPrinterInfo::availablePrinters().isEmpty();
}

// Hands the pages over to the printer one by one, the progress going from
// `from` to 100, and lets waiting messages run between them: the progress
// window's Cancel, closing the preview or the application's end stop the
// printout before the next page. The report is busy meanwhile.
void SendPages(const TQRPageStore& pages, QPrinter& printer, TQRBuild& build, TQRProgressWindow& progress,
               int from) {
    build.busy = true;
    struct Ready {
        TQRBuild& build;
        ~Ready() { build.busy = false; }
    } ready{build};
    PrintPages(pages, printer, [&](int done, int total) {
        progress.SetProgress(from + (100 - from) * done / total);
        Application->ProcessMessages();
        if (Application->Terminated()) build.cancelled = true;
        return !build.cancelled;
    });
}
}  // namespace

void TQuickRep::Print() {
    if (Busy()) return;
    QPrinter* printer = Printer();
    if (NoPrinter(*printer)) return;
    // The printout's pages go into a store of their own; the preview's store
    // stays in place, untouched. The window stays up until the pages have
    // been handed over: the building is the first half of its progress, the
    // handing over the second.
    TQRPageStore store;
    TQRProgressWindow progress;
    progress.OnCancel = [this]() { CancelPrint(); };
    store.OnChange = [&progress, &store]() { progress.SetProgress(store.Progress() / 2); };
    progress.show();
    Prepare(store, printBuild_);
    if (printBuild_.cancelled) return;
    SendPages(store, *printer, printBuild_, progress, 50);
}

void TQuickRep::PrintLoaded(const TQRPageStore& pages) {
    if (Busy()) return;
    QPrinter* printer = Printer();
    if (NoPrinter(*printer)) return;
    // A copy: closing the preview while the pages are sent frees its store.
    TQRPageStore copy = pages;
    copy.OnChange = nullptr;
    TQRProgressWindow progress;
    progress.OnCancel = [this]() { CancelPrint(); };
    progress.show();
    printBuild_.cancelled = false;
    SendPages(copy, *printer, printBuild_, progress, 0);
}

void TQuickRep::PrinterSetup(QWidget* parent) {
    QPrintDialog dialog(Printer(), parent);
    dialog.setWindowTitle(QStringLiteral("Printer setup"));
    // The dialog only sets the printer up: its accept button does not print.
    if (auto* box = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    dialog.exec();
}
