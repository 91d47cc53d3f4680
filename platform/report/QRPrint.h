// Printing: a page store sent to a printer or written as a PDF file, and the
// report's printouts (its printer, the building of a printout's pages with
// the window "Printing progress", the printer setup).
#pragma once

#include <QString>

class QPrinter;
class TQRPageStore;

// Prints the pages (within the printer's page range, when it has one) on the
// printer, paper corner at the origin. False when the printer cannot be used.
bool PrintPages(const TQRPageStore& store, QPrinter& printer);
// Writes the pages as an A4 PDF file; false when it cannot be written.
bool SavePagesAsPdf(const TQRPageStore& store, const QString& path);
