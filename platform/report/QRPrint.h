// Printing: a page store sent to a printer or written as a PDF file, and the
// report's printouts (its printer, the building of a printout's pages with
// the window "Printing progress", the printer setup).
#pragma once

#include <QString>

#include <functional>

class QPrinter;
class TQRPageStore;

// Prints the pages (within the printer's page range, when it has one) on the
// printer, paper corner at the origin. False when the printer cannot be used
// or the printout was stopped. `beforePage`, when given, is asked before each
// page and once after the last with the pages done and the pages to print;
// its false stops the printout: no further page is drawn, the job is
// aborted where the printer's engine can abort it, and a file being written
// is removed.
bool PrintPages(const TQRPageStore& store, QPrinter& printer,
                const std::function<bool(int done, int total)>& beforePage = {});
// Writes the pages as an A4 PDF file; false when it cannot be written.
bool SavePagesAsPdf(const TQRPageStore& store, const QString& path);
