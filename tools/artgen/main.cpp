// artgen --out DIR --font REGULAR.ttf --bold-font BOLD.ttf
//
// Draws the program's artwork and writes it into DIR:
//   background.jpg, close.jpg, minimise.jpg, message.jpg   baseline JPEG
//   glyphs/{search,cancel,print,next,previous}.bmp          16-bit BMP 5-5-5
//   mainicon.png                                            48 x 48 RGBA
// Nothing is random, so every run writes the same bytes.
#include "Art.h"
#include "Writers.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

QString Argument(const QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

QString LoadFont(const QString& path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString out = Argument(args, QStringLiteral("--out"));
    const QString regular = Argument(args, QStringLiteral("--font"));
    const QString bold = Argument(args, QStringLiteral("--bold-font"));
    if (out.isEmpty() || regular.isEmpty() || bold.isEmpty()) {
        std::fprintf(stderr, "usage: artgen --out DIR --font REGULAR.ttf --bold-font BOLD.ttf\n");
        return 2;
    }

    ArtFonts fonts;
    fonts.family = LoadFont(regular);
    if (fonts.family.isEmpty() || LoadFont(bold) != fonts.family) {
        std::fprintf(stderr, "artgen: cannot load the fonts %s and %s\n", qPrintable(regular), qPrintable(bold));
        return 1;
    }

    try {
        const QDir dir(out);
        if (!dir.mkpath(QStringLiteral("glyphs"))) {
            std::fprintf(stderr, "artgen: cannot create %s\n", qPrintable(out));
            return 1;
        }
        WriteJpeg(DrawBackground(fonts), dir.filePath("background.jpg"), 92);
        WriteJpeg(DrawCloseButton(), dir.filePath("close.jpg"), 95);
        WriteJpeg(DrawMinimiseButton(), dir.filePath("minimise.jpg"), 95);
        WriteJpeg(DrawMessageButton(), dir.filePath("message.jpg"), 95);
        WriteBmp555(DrawSearchGlyph(), dir.filePath("glyphs/search.bmp"));
        WriteBmp555(DrawCancelGlyph(), dir.filePath("glyphs/cancel.bmp"));
        WriteBmp555(DrawPrintGlyph(), dir.filePath("glyphs/print.bmp"));
        WriteBmp555(DrawNextGlyph(), dir.filePath("glyphs/next.bmp"));
        WriteBmp555(DrawPreviousGlyph(), dir.filePath("glyphs/previous.bmp"));
        WritePngWithAlpha(DrawMainIcon(fonts), dir.filePath("mainicon.png"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
