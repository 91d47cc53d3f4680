// The page store: the pages a report has built, each a list of drawing
// operations in hundredths of a millimetre from the paper's top-left corner,
// and the drawing of a page on any painter (the screen, a printer, a PDF
// file; QRPrint sends whole stores to a printer).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QGlyphRun;
class QPainter;

// One drawing operation. Report files (QRPFile) keep every field: a field
// added here is added to their format too.
struct TQRDrawItem {
    enum Kind { Fill, Frame, Picture, Text };
    Kind kind = Fill;
    QRectF rect;             // hundredths of a millimetre
    QColor color;            // fill colour, outline colour or text colour
    QImage image;            // Picture: drawn stretched into rect
    QFont font;              // Text: pixel size in hundredths of a millimetre
    QString text;            // Text: one laid-out line, or the characters of its glyphs
    // Text shaped by the layout: its glyphs in the font, each placed from
    // rect's top-left corner (on the baseline). Drawn as they are, so that a
    // word cut into pieces of different formats keeps the letter forms the
    // whole paragraph's shaping gave it. Empty: the text is shaped when drawn.
    QList<quint32> glyphs;
    QList<QPointF> glyphPositions;
    bool rightToLeft = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    QString source;          // the name of the printable that made the item

    // Every field equal (pictures pixel for pixel).
    bool operator==(const TQRDrawItem& other) const;
};

struct TQRPage {
    std::vector<TQRDrawItem> items;
    // The texts of the page in drawing order.
    QStringList Texts() const;
};

class TQRPageStore {
public:
    // The paper, in hundredths of a millimetre.
    QSizeF PaperSize() const { return paper_; }
    void SetPaperSize(const QSizeF& size) { paper_ = size; }

    int PageCount() const { return int(pages_.size()); }
    const TQRPage& Page(int index) const { return pages_.at(size_t(index)); }
    void NewPage();
    // Adds to the last page begun.
    void Add(TQRDrawItem item);

    // Whether the building has finished (all pages are in) and its progress
    // in whole percent.
    bool Finished() const { return finished_; }
    void SetFinished(bool finished);
    int Progress() const { return progress_; }
    void SetProgress(int percent);

    // Takes the paper, the pages, the progress and the end of `other`, as
    // when a report file is loaded into a preview; tells OnChange.
    void Assign(TQRPageStore&& other);
    // The same paper and pages, item for item.
    bool SamePages(const TQRPageStore& other) const;

    // Told when a page is begun, the progress moves or the building finishes.
    std::function<void()> OnChange;

private:
    QSizeF paper_{21000, 29700};
    std::vector<TQRPage> pages_;
    bool finished_ = false;
    int progress_ = 0;
};

// The glyphs that a Text item draws, placed on the paper (hundredths of a
// millimetre): those it holds, or else its text shaped alone in its font,
// aligned in its rect with its baseline at the font's ascent below the top.
QList<QGlyphRun> GlyphRunsOf(const TQRDrawItem& item);

// Draws one page; `pixelsPerMm` is the painter's device pixels for one
// millimetre of paper, the origin the paper's top-left corner.
void RenderPage(QPainter& painter, const TQRPage& page, qreal pixelsPerMm);
