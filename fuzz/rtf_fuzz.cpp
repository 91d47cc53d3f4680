// Fuzz target of the RTF reader: any bytes, read as UTF-8 text, are read as
// rich text; the reader must neither crash nor hang, and what it gives can
// never be longer than what it read.
#include "report/QRRichText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto rich = ReadRtf(text);
    if (!rich) return 0;
    size_t runs = 0;
    for (const TQRRichParagraph& p : rich->paragraphs) {
        runs += p.runs.size();
        for (const TQRRichRun& r : p.runs)
            if (r.text.isEmpty() || r.halfPoints < 0 || r.halfPoints > 3276) std::abort();
    }
    // Every character and every run comes from at least one character read.
    if (runs > size_t(text.size()) || rich->PlainText().size() > text.size()) std::abort();
    return 0;
}
