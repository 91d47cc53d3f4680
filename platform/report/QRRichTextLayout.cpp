#include "report/QRRichTextLayout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kHundredthsPerPoint = 2540.0 / 72.0;
constexpr double kHundredthsPerTwip = 2540.0 / 1440.0;
// A paragraph is laid out from a start of this many characters, four times
// more each time the box is not full yet: a long paragraph costs only what
// the box can show of it.
constexpr int kFirstPart = 4096;

// A text's font names that the layout asks the system about: each is a
// fontconfig query that the system remembers, so a text naming thousands of
// fonts takes the box's family for all but its first few.
constexpr int kNewNamesPerText = 16;
constexpr int kNamesKnown = 1024;

// The font name itself where the system has that font or one that stands
// in for it (Liberation Sans for Arial); otherwise the box's family, rather
// than the system's default family.
class FontNames {
public:
    QString FamilyFor(const QString& name, const QString& boxFamily) {
        static QHash<QString, bool> known;
        auto it = known.constFind(name);
        if (it == known.constEnd()) {
            if (asked_ >= kNewNamesPerText) return boxFamily;
            ++asked_;
            if (known.size() >= kNamesKnown) known.clear();
            static const QString fallback = QFontInfo(QFont(QStringLiteral("No such family of fonts"))).family();
            const QString resolved = QFontInfo(QFont(name)).family();
            it = known.insert(name, resolved.compare(name, Qt::CaseInsensitive) == 0 || resolved != fallback);
        }
        return *it ? name : boxFamily;
    }

private:
    int asked_ = 0;
};

QFont RunFont(const TQRRichRun& run, const QFont& base, FontNames& names) {
    QFont font = base;
    if (!run.fontName.isEmpty()) font.setFamily(names.FamilyFor(run.fontName, base.family()));
    if (run.halfPoints > 0)
        font.setPixelSize(std::max(1, int(std::lround(run.halfPoints * kHundredthsPerPoint / 2))));
    font.setBold(run.bold);
    font.setItalic(run.italic);
    font.setUnderline(run.underline);
    font.setStrikeOut(run.strikeOut);
    return font;
}

Qt::Alignment AlignmentOf(const TQRRichParagraph& p, const TQRRichTextBox& box) {
    switch (p.align) {
    case TQRRichAlign::Left: return Qt::AlignLeft;
    case TQRRichAlign::Right: return Qt::AlignRight;
    case TQRRichAlign::Center: return Qt::AlignHCenter;
    case TQRRichAlign::Justify: return Qt::AlignJustify;
    case TQRRichAlign::Default: break;
    }
    return box.alignment;
}

// Where a break in the text ends a piece: a tab (the layout places what
// follows it), a line break, and on a justified line each space (the layout
// widens the spaces).
bool EndsPiece(QChar c, bool justified) {
    return c == QLatin1Char('\t') || c == QChar(QChar::LineSeparator) || (justified && c.isSpace());
}

// The glyph runs that the layout made of a range of the line, one for each
// stretch in one direction and one font; empty ones left out.
QList<QGlyphRun> RunsOf(const QTextLine& line, int from, int length) {
    QList<QGlyphRun> runs = line.glyphRuns(from, length);
    runs.removeIf([](const QGlyphRun& run) { return run.glyphIndexes().isEmpty(); });
    return runs;
}

// A run of the paragraph as laid out.
struct Format {
    int start = 0;
    QFont font;
    QColor color;
    qreal ascent = 0, descent = 0;
};

// A paragraph's text and formats, from its runs.
struct Paragraph {
    QString text;
    QFont markFont;               // the font of its end, its height when empty
    std::vector<Format> formats;  // in text order, one for each run with text
};

Paragraph Prepare(const TQRRichParagraph& p, const TQRRichTextBox& box, FontNames& names) {
    Paragraph out;
    for (const TQRRichRun& run : p.runs) {
        if (run.text.isEmpty()) continue;
        Format f;
        f.start = int(out.text.size());
        f.font = RunFont(run, box.font, names);
        f.color = run.color.isValid() ? run.color : box.color;
        const QFontMetricsF metrics(f.font);
        f.ascent = metrics.ascent();
        f.descent = metrics.descent();
        out.formats.push_back(std::move(f));
        out.text += run.text;
    }
    out.markFont = RunFont(p.mark, box.font, names);
    return out;
}

class LineWriter {
public:
    LineWriter(const TQRRichTextBox& box, const Paragraph& paragraph, std::vector<TQRDrawItem>& out)
        : box_(box), text_(paragraph.text), formats_(paragraph.formats), out_(out) {}

    void Write(const QTextLine& line, bool justified) {
        const int lineEnd = line.textStart() + line.textLength();
        for (size_t f = 0; f < formats_.size(); ++f) {
            const int from = std::max(line.textStart(), formats_[f].start);
            const int to = std::min(lineEnd, f + 1 < formats_.size() ? formats_[f + 1].start : int(text_.size()));
            // Split the format's part of the line at its breaks.
            int start = from;
            for (int i = from; i <= to; ++i) {
                if (i == to || EndsPiece(text_[i], justified)) {
                    Segment(line, start, i, formats_[f]);
                    start = i + 1;
                }
            }
        }
    }

private:
    // A stretch of one format, its blanks trimmed, cut into the pieces that
    // the layout keeps together: one direction, one font.
    void Segment(const QTextLine& line, int from, int to, const Format& format) {
        while (from < to) {
            while (from < to && text_[from].isSpace()) ++from;
            while (to > from && text_[to - 1].isSpace()) --to;
            if (from == to) return;
            QList<QGlyphRun> runs = RunsOf(line, from, to - from);
            int length = to - from;
            if (runs.size() > 1) {
                // The longest start of it that is one glyph run.
                int lo = 1, hi = length - 1;
                while (lo < hi) {
                    const int mid = (lo + hi + 1) / 2;
                    if (RunsOf(line, from, mid).size() <= 1) lo = mid;
                    else hi = mid - 1;
                }
                length = lo;
                int end = from + length;
                while (end > from && text_[end - 1].isSpace()) --end;
                runs = RunsOf(line, from, end - from);
                Piece(line, from, end, runs, format);
            } else {
                Piece(line, from, to, runs, format);
            }
            from += length;
        }
    }

    void Piece(const QTextLine& line, int from, int to, const QList<QGlyphRun>& runs, const Format& format) {
        if (runs.isEmpty() || to <= from) return;
        qreal left = runs.first().boundingRect().left(), right = runs.first().boundingRect().right();
        for (const QGlyphRun& g : runs) {
            left = std::min(left, g.boundingRect().left());
            right = std::max(right, g.boundingRect().right());
        }
        const bool rtl = runs.first().isRightToLeft();
        const qreal baseline = line.y() + line.ascent();
        TQRDrawItem item;
        item.kind = TQRDrawItem::Text;
        item.rect = QRectF(box_.rect.left() + left, box_.rect.top() + baseline - format.ascent, right - left,
                           format.ascent + format.descent);
        item.font = format.font;
        item.color = format.color;
        item.text = text_.mid(from, to - from);
        item.rightToLeft = rtl;
        item.alignment = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        item.source = box_.source;
        out_.push_back(std::move(item));
    }

    const TQRRichTextBox& box_;
    const QString& text_;
    const std::vector<Format>& formats_;
    std::vector<TQRDrawItem>& out_;
};

// Lays out the first `length` characters of a paragraph from `y` down; the
// lines that fit whole go to `out`. Gives the height used, and whether the box
// is full. False for `complete` when a longer part is needed: the box is not
// full yet, or a line that fits ends where the part is cut.
struct Part {
    qreal height = 0;
    bool full = false;
    bool complete = true;
};

Part LayOutPart(const Paragraph& whole, int length, const TQRRichParagraph& p, const TQRRichText& rich,
                const TQRRichTextBox& box, qreal y, std::vector<TQRDrawItem>& out) {
    Paragraph part;
    part.text = whole.text.left(length);
    QList<QTextLayout::FormatRange> ranges;
    for (size_t f = 0; f < whole.formats.size() && whole.formats[f].start < length; ++f) {
        part.formats.push_back(whole.formats[f]);
        QTextLayout::FormatRange range;
        range.start = whole.formats[f].start;
        range.length = (f + 1 < whole.formats.size() ? std::min(whole.formats[f + 1].start, length) : length) -
                       range.start;
        range.format.setFont(whole.formats[f].font, QTextCharFormat::FontPropertiesAll);
        range.format.setForeground(whole.formats[f].color);
        ranges.append(range);
    }
    const bool cut = length < whole.text.size();

    const bool rtl =
        p.direction == TQRRichDirection::Default ? box.rightToLeft : p.direction == TQRRichDirection::RightToLeft;
    const Qt::Alignment align = AlignmentOf(p, box);
    QTextOption option(align | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setTabStopDistance(rich.defaultTabTwips * kHundredthsPerTwip);

    QTextLayout layout(part.text, whole.markFont);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    Part result;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.rect.width());
        // Only whole lines are printed; the box does not grow.
        if (y + result.height + line.height() > box.rect.height() + 0.001) {
            result.full = true;
            break;
        }
        if (cut && line.textStart() + line.textLength() >= length) {
            result.complete = false;  // the cut may have shortened this line
            break;
        }
        line.setPosition(QPointF(0, y + result.height));
        result.height += line.height();
        lines.push_back(line);
    }
    layout.endLayout();
    if (cut && !result.full) result.complete = false;
    if (!result.complete) return result;

    LineWriter writer(box, part, out);
    for (const QTextLine& line : lines) {
        // Every line of a justified paragraph but its last, and those ended
        // by a line break, is spread over the width.
        const int end = line.textStart() + line.textLength();
        const bool last = end >= whole.text.size();
        const bool broken = end > 0 && part.text[end - 1] == QChar(QChar::LineSeparator);
        writer.Write(line, align == Qt::AlignJustify && !last && !broken);
    }
    return result;
}
}  // namespace

std::vector<TQRDrawItem> LayOutRichText(const TQRRichText& text, const TQRRichTextBox& box) {
    std::vector<TQRDrawItem> out;
    FontNames names;
    qreal y = 0;
    for (const TQRRichParagraph& p : text.paragraphs) {
        const Paragraph paragraph = Prepare(p, box, names);
        const int size = int(paragraph.text.size());
        Part part;
        for (int length = std::min(size, kFirstPart);; length = int(std::min<qint64>(size, qint64(length) * 4))) {
            part = LayOutPart(paragraph, length, p, text, box, y, out);
            if (part.complete) break;
        }
        y += part.height;
        if (part.full) break;
    }
    return out;
}
