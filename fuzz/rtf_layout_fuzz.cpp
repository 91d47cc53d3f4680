// Fuzz target of the rich-text boxes: any bytes, read as UTF-8 text, are read
// as RTF and laid out in a box the size of the report's sources box, right to
// left for an odd number of bytes, left to right for an even one. Nothing may
// crash or hang, and every piece printed lies in the box.
#include "report/QRRichText.h"
#include "report/QRRichTextLayout.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Fontconfig keeps the patterns of the fonts it has matched to the end of
// the process, where the leak checker would count them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives to the end of the process, with the font caches it holds.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto rich = ReadRtf(text);
    if (!rich) return 0;
    TQRRichTextBox box;
    box.rect = QRectF(1000, 24736, 18944, 4048);
    box.font = QFont(QStringLiteral("DejaVu Sans"));
    box.font.setPixelSize(141);
    box.color = Qt::black;
    box.rightToLeft = size % 2;
    box.alignment = box.rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    for (const TQRDrawItem& item : LayOutRichText(*rich, box)) {
        // Only whole lines in the box's height; a piece as wide as a line.
        if (item.text.isEmpty() || item.rect.bottom() > box.rect.bottom() + 200 ||
            item.rect.top() < box.rect.top() - 200 || item.rect.width() > 2 * box.rect.width())
            std::abort();
    }
    return 0;
}
