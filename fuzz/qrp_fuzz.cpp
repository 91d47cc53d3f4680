// Fuzz target of the report-file reader: any input is read without a crash,
// a hang or a leak; what it accepts writes back to the same bytes' meaning
// (read again, the pages are the same) and draws.
#include "report/QRPFile.h"
#include "report/QRPageStore.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TQRPageStore store;
    QString error;
    if (!ReadReportFile(bytes, store, &error)) {
        if (error.isEmpty()) {
            std::fprintf(stderr, "refused without a message\n");
            std::abort();
        }
        return 0;
    }
    TQRPageStore again;
    if (!ReadReportFile(WriteReportFile(store), again, &error) || !again.SamePages(store)) {
        std::fprintf(stderr, "what was read does not write back: %s\n", qPrintable(error));
        std::abort();
    }
    if (store.PageCount() > 0) {
        QImage image(21, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        RenderPage(painter, store.Page(0), 0.1);
    }
    return 0;
}
