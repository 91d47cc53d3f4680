// artgen --out DIR --font REGULAR.ttf --bold-font BOLD.ttf [--ratios R1,R2,...] [--icons S1,S2,...]
//
// Draws the program's artwork and writes it into DIR:
//   background.jpg, close.jpg, minimise.jpg, message.jpg   baseline JPEG
//   glyphs/{search,cancel,print,next,previous}.bmp          16-bit BMP 5-5-5
//   mainicon.png                                            48 x 48 RGBA
//   emblem.jpg                                              baseline JPEG, grey
// and, for each ratio R, the window's pictures and glyphs drawn R times as large for
// displays of R times 96 dots per inch, named with "@Rx" before the
// extension (background@1.5x.jpg); for each icon size S, the program icon
// of S x S pixels as icons/mainicon-S.png, and then the scalable icon
// icons/mainicon.svg. Nothing is random, so every run writes the same bytes.
#include "Art.h"
#include "Writers.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <vector>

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
    QString regular = Argument(args, QStringLiteral("--font"));
    const QString bold = Argument(args, QStringLiteral("--bold-font"));
    std::vector<qreal> ratios = {1};
    for (const QString& r : Argument(args, QStringLiteral("--ratios")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        ratios.push_back(r.toDouble(&ok));
        if (!ok || ratios.back() <= 1) regular.clear();
    }
    std::vector<int> iconSizes;
    for (const QString& s : Argument(args, QStringLiteral("--icons")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        iconSizes.push_back(s.toInt(&ok));
        if (!ok || iconSizes.back() < 8 || iconSizes.back() > 1024) regular.clear();
    }
    if (out.isEmpty() || regular.isEmpty() || bold.isEmpty()) {
        std::fprintf(stderr, "usage: artgen --out DIR --font REGULAR.ttf --bold-font BOLD.ttf [--ratios R1,R2,...]"
                             " [--icons S1,S2,...]\n"
                             "       (each ratio a number above 1, each icon size 8 to 1024 pixels)\n");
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
        for (const qreal r : ratios) {
            const QString at = r == 1 ? QString() : QStringLiteral("@%1x").arg(r);
            auto path = [&](const char* name, const char* extension) {
                return dir.filePath(QLatin1String(name) + at + QLatin1String(extension));
            };
            WriteJpeg(DrawBackground(fonts, r), path("background", ".jpg"), 92);
            WriteJpeg(DrawCloseButton(r), path("close", ".jpg"), 95);
            WriteJpeg(DrawMinimiseButton(r), path("minimise", ".jpg"), 95);
            WriteJpeg(DrawMessageButton(r), path("message", ".jpg"), 95);
            WriteBmp555(DrawSearchGlyph(r), path("glyphs/search", ".bmp"));
            WriteBmp555(DrawCancelGlyph(r), path("glyphs/cancel", ".bmp"));
            WriteBmp555(DrawPrintGlyph(r), path("glyphs/print", ".bmp"));
            WriteBmp555(DrawNextGlyph(r), path("glyphs/next", ".bmp"));
            WriteBmp555(DrawPreviousGlyph(r), path("glyphs/previous", ".bmp"));
        }
        WritePngWithAlpha(DrawMainIcon(fonts), dir.filePath("mainicon.png"));
        if (!iconSizes.empty()) {
            if (!dir.mkpath(QStringLiteral("icons"))) {
                std::fprintf(stderr, "artgen: cannot create %s/icons\n", qPrintable(out));
                return 1;
            }
            for (const int size : iconSizes)
                WritePngWithAlpha(DrawMainIcon(fonts, size), dir.filePath(QStringLiteral("icons/mainicon-%1.png").arg(size)));
            WriteMainIconSvg(fonts, dir.filePath(QStringLiteral("icons/mainicon.svg")));
        }
        WriteGreyJpeg(DrawEmblem(fonts), dir.filePath("emblem.jpg"), 92);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
