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

// The font name itself where the system has that font or one that stands
// in for it (Liberation Sans for Arial); otherwise the box's family, rather
// than the system's default family.
QString FamilyFor(const QString& name, const QString& boxFamily) {
    static QHash<QString, bool> known;
    auto it = known.constFind(name);
    if (it == known.constEnd()) {
        static const QString fallback = QFontInfo(QFont(QStringLiteral("No such family of fonts"))).family();
        const QString resolved = QFontInfo(QFont(name)).family();
        it = known.insert(name, resolved.compare(name, Qt::CaseInsensitive) == 0 || resolved != fallback);
    }
    return *it ? name : boxFamily;
}

QFont RunFont(const TQRRichRun& run, const QFont& base) {
    QFont font = base;
    if (!run.fontName.isEmpty()) font.setFamily(FamilyFor(run.fontName, base.family()));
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

// The glyph runs that the layout made of a range of the line: one for each
// stretch in one direction and one font.
int RunCount(const QTextLine& line, int from, int length) {
    int count = 0;
    for (const QGlyphRun& run : line.glyphRuns(from, length))
        if (!run.glyphIndexes().isEmpty()) ++count;
    return count;
}

class LineWriter {
public:
    LineWriter(const TQRRichTextBox& box, const QString& text, const std::vector<int>& runStarts,
               const std::vector<QFont>& fonts, const std::vector<QColor>& colors, std::vector<TQRDrawItem>& out)
        : box_(box), text_(text), runStarts_(runStarts), fonts_(fonts), colors_(colors), out_(out) {}

    void Write(const QTextLine& line, bool justified) {
        const int lineEnd = line.textStart() + line.textLength();
        for (size_t r = 0; r + 1 < runStarts_.size(); ++r) {
            const int from = std::max(line.textStart(), runStarts_[r]);
            const int to = std::min(lineEnd, runStarts_[r + 1]);
            // Split the run's part of the line at its breaks.
            int start = from;
            for (int i = from; i <= to; ++i) {
                if (i == to || EndsPiece(text_[i], justified)) {
                    Segment(line, start, i, r);
                    start = i + 1;
                }
            }
        }
    }

private:
    // A stretch of one format: its blanks trimmed, cut into the pieces that
    // the layout keeps together (one direction, one font).
    void Segment(const QTextLine& line, int from, int to, size_t run) {
        while (from < to && text_[from].isSpace()) ++from;
        while (to > from && text_[to - 1].isSpace()) --to;
        while (from < to) {
            int length = to - from;
            if (RunCount(line, from, length) > 1) {
                // The longest start of it that is one glyph run.
                int lo = 1, hi = length - 1;
                while (lo < hi) {
                    const int mid = (lo + hi + 1) / 2;
                    if (RunCount(line, from, mid) <= 1) lo = mid;
                    else hi = mid - 1;
                }
                length = lo;
            }
            Piece(line, from, length, run);
            from += length;
            while (from < to && text_[from].isSpace()) ++from;
        }
    }

    void Piece(const QTextLine& line, int from, int length, size_t run) {
        int end = from + length;
        while (end > from && text_[end - 1].isSpace()) --end;
        if (end == from) return;
        qreal left = 0, right = 0;
        bool any = false, rtl = false;
        for (const QGlyphRun& g : line.glyphRuns(from, end - from)) {
            if (g.glyphIndexes().isEmpty()) continue;
            const QRectF r = g.boundingRect();
            if (!any) rtl = g.isRightToLeft();
            left = any ? std::min(left, r.left()) : r.left();
            right = any ? std::max(right, r.right()) : r.right();
            any = true;
        }
        if (!any) return;
        const QFont& font = fonts_[run];
        const QFontMetricsF metrics(font);
        const qreal baseline = line.y() + line.ascent();
        TQRDrawItem item;
        item.kind = TQRDrawItem::Text;
        item.rect = QRectF(box_.rect.left() + left, box_.rect.top() + baseline - metrics.ascent(), right - left,
                           metrics.ascent() + metrics.descent());
        item.font = font;
        item.color = colors_[run];
        item.text = text_.mid(from, end - from);
        item.rightToLeft = rtl;
        item.alignment = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        item.source = box_.source;
        out_.push_back(std::move(item));
    }

    const TQRRichTextBox& box_;
    const QString& text_;
    const std::vector<int>& runStarts_;
    const std::vector<QFont>& fonts_;
    const std::vector<QColor>& colors_;
    std::vector<TQRDrawItem>& out_;
};
}  // namespace

std::vector<TQRDrawItem> LayOutRichText(const TQRRichText& text, const TQRRichTextBox& box) {
    std::vector<TQRDrawItem> out;
    const qreal width = box.rect.width();
    const qreal height = box.rect.height();
    qreal y = 0;
    for (const TQRRichParagraph& p : text.paragraphs) {
        QString paragraph;
        std::vector<int> runStarts;
        std::vector<QFont> fonts;
        std::vector<QColor> colors;
        QList<QTextLayout::FormatRange> formats;
        for (const TQRRichRun& run : p.runs) {
            if (run.text.isEmpty()) continue;
            QTextLayout::FormatRange range;
            range.start = int(paragraph.size());
            range.length = int(run.text.size());
            fonts.push_back(RunFont(run, box.font));
            colors.push_back(run.color.isValid() ? run.color : box.color);
            range.format.setFont(fonts.back(), QTextCharFormat::FontPropertiesAll);
            range.format.setForeground(colors.back());
            formats.append(range);
            runStarts.push_back(range.start);
            paragraph += run.text;
        }
        runStarts.push_back(int(paragraph.size()));

        const bool rtl = p.direction == TQRRichDirection::Default ? box.rightToLeft
                                                                  : p.direction == TQRRichDirection::RightToLeft;
        const Qt::Alignment align = AlignmentOf(p, box);
        QTextOption option(align | Qt::AlignAbsolute);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        option.setTabStopDistance(text.defaultTabTwips * kHundredthsPerTwip);

        QTextLayout layout(paragraph, RunFont(p.mark, box.font));
        layout.setTextOption(option);
        layout.setFormats(formats);
        layout.beginLayout();
        std::vector<QTextLine> lines;
        bool full = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Only whole lines are printed; the box does not grow.
            if (y + line.height() > height + 0.001) {
                full = true;
                break;
            }
            line.setPosition(QPointF(0, y));
            y += line.height();
            lines.push_back(line);
        }
        layout.endLayout();

        LineWriter writer(box, paragraph, runStarts, fonts, colors, out);
        for (size_t i = 0; i < lines.size(); ++i) {
            // Every line of a justified paragraph but its last, and those
            // ended by a line break, is spread over the width.
            const QTextLine& line = lines[i];
            const int end = line.textStart() + line.textLength();
            const bool lastOfParagraph = end >= paragraph.size();
            const bool brokenByHand = end > 0 && paragraph[end - 1] == QChar(QChar::LineSeparator);
            writer.Write(line, align == Qt::AlignJustify && !lastOfParagraph && !brokenByHand);
        }
        if (full) break;
    }
    return out;
}
