#include "report/QRRichTextLayout.h"

#include "forms/Graphics.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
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
    TLineMetrics metrics;  // the font's Windows ascent and descent
};

// A paragraph's text and formats, from its runs.
struct Paragraph {
    QString text;
    // The text as the layout shapes it: the same, but for the letters that
    // join across a change of font, given in their joined forms (below).
    QString shaped;
    QFont markFont;               // the font of its end, its height when empty
    std::vector<Format> formats;  // in text order, one for each run with text
    int FormatEnd(size_t f) const { return f + 1 < formats.size() ? formats[f + 1].start : int(text.size()); }
};

// ---- Letters joined across a change of font ----
// The layout shapes each stretch of one font apart (a change of colour alone
// is no break: it is left to the items), so the letters at a change of font
// inside a word would take their isolated, initial or final forms. The
// letters joined across such a change are given in their presentation forms
// (the Unicode compatibility characters of each contextual form), which the
// font draws as the whole word's shaping would.

// Whether a character joins the letter after it, and the letter before it.
bool JoinsNext(QChar c) {
    return c.joiningType() == QChar::Joining_Dual || c.joiningType() == QChar::Joining_Causing;
}
bool JoinsPrevious(QChar c) {
    const QChar::JoiningType t = c.joiningType();
    return t == QChar::Joining_Dual || t == QChar::Joining_Right || t == QChar::Joining_Causing;
}
bool Transparent(QChar c) { return c.joiningType() == QChar::Joining_Transparent; }

// The presentation form of a letter, or of lam with alef, in a position:
// from the compatibility characters' own decompositions.
QChar PresentationForm(const QString& letters, QChar::Decomposition form) {
    static const QHash<QString, QChar> forms = [] {
        QHash<QString, QChar> out;
        for (const auto& [first, last] : {std::pair<ushort, ushort>{0xFB50, 0xFDFF}, {0xFE70, 0xFEFE}})
            for (ushort u = first; u <= last; ++u) {
                const QChar c(u);
                const QChar::Decomposition tag = c.decompositionTag();
                if (tag == QChar::Initial || tag == QChar::Medial || tag == QChar::Final || tag == QChar::Isolated)
                    out.insert(QString(QChar(ushort(tag))) + c.decomposition(), c);
            }
        return out;
    }();
    return forms.value(QString(QChar(ushort(form))) + letters);
}

bool IsAlef(QChar c) {
    return c == QChar(0x0627) || c == QChar(0x0622) || c == QChar(0x0623) || c == QChar(0x0625);
}

// Gives the chain of joined letters around `at` (a change of font between
// text[at - 1] and text[at]) its presentation forms in `shaped`, when every
// one of them has one that its font draws.
void JoinAcross(Paragraph& p, int at) {
    const QString& text = p.text;
    auto previousLetter = [&](int i) {  // the letter before i, marks skipped; -1 if none
        for (--i; i >= 0 && Transparent(text[i]); --i) {}
        return i;
    };
    auto nextLetter = [&](int i) {
        for (++i; i < text.size() && Transparent(text[i]); ++i) {}
        return i < text.size() ? i : -1;
    };
    const int before = previousLetter(at), after = Transparent(text[at]) ? nextLetter(at) : at;
    if (before < 0 || after < 0 || !JoinsNext(text[before]) || !JoinsPrevious(text[after])) return;
    std::vector<int> chain{before};
    for (int i = before, prev; (prev = previousLetter(i)) >= 0 && JoinsNext(text[prev]) && JoinsPrevious(text[i]); i = prev)
        chain.insert(chain.begin(), prev);
    chain.push_back(after);
    for (int i = after, next; JoinsNext(text[i]) && (next = nextLetter(i)) >= 0 && JoinsPrevious(text[next]); i = next)
        chain.push_back(next);

    QString shaped = p.shaped;
    for (size_t k = 0; k < chain.size(); ++k) {
        const int i = chain[k];
        const bool first = k == 0, last = k + 1 == chain.size();
        QString letters(text[i]);
        // Lam with alef is one ligature; the alef's place draws nothing.
        const bool ligature = text[i] == QChar(0x0644) && k + 2 == chain.size() && chain[k + 1] == i + 1 &&
                              IsAlef(text[i + 1]);
        if (ligature) letters += text[i + 1];
        const QChar::Decomposition form = ligature ? (first ? QChar::Isolated : QChar::Final)
                                          : first  ? QChar::Initial
                                          : last   ? QChar::Final
                                                   : QChar::Medial;
        const QChar c = PresentationForm(letters, form);
        if (c.isNull()) return;
        // The font of the letter's format must draw the form.
        size_t f = 0;
        while (f + 1 < p.formats.size() && p.formats[f + 1].start <= i) ++f;
        if (!QRawFont::fromFont(p.formats[f].font).supportsCharacter(c)) return;
        shaped[i] = c;
        if (ligature) {
            shaped[i + 1] = QChar(0x2060);  // word joiner: no width, no break
            break;
        }
    }
    p.shaped = shaped;
}

Paragraph Prepare(const TQRRichParagraph& p, const TQRRichTextBox& box, FontNames& names) {
    Paragraph out;
    for (const TQRRichRun& run : p.runs) {
        if (run.text.isEmpty()) continue;
        Format f;
        f.start = int(out.text.size());
        f.font = RunFont(run, box.font, names);
        f.color = run.color.isValid() ? run.color : box.color;
        f.metrics = LineMetricsOf(f.font);
        out.formats.push_back(std::move(f));
        out.text += run.text;
    }
    out.shaped = out.text;
    for (size_t f = 1; f < out.formats.size(); ++f)
        if (out.formats[f].font != out.formats[f - 1].font) JoinAcross(out, out.formats[f].start);
    out.markFont = RunFont(p.mark, box.font, names);
    return out;
}

// A line's height as Windows' rich-text control takes it: the largest
// Windows ascent and descent of the fonts on it.
TLineMetrics LineHeightOf(const QTextLine& line, const Paragraph& paragraph) {
    if (paragraph.formats.empty()) return LineMetricsOf(paragraph.markFont);
    const int from = line.textStart(), to = line.textStart() + std::max(1, line.textLength());
    TLineMetrics out;
    for (size_t f = 0; f < paragraph.formats.size(); ++f) {
        if (paragraph.formats[f].start >= to) break;
        if (paragraph.FormatEnd(f) <= from) continue;
        out.Ascent = std::max(out.Ascent, paragraph.formats[f].metrics.Ascent);
        out.Descent = std::max(out.Descent, paragraph.formats[f].metrics.Descent);
    }
    return out;
}

// Each line becomes Text items, one for each piece of it in one format, one
// direction and one font, holding the glyphs that the paragraph's shaping
// gave that piece where the line put them: a word whose letters change
// format keeps its joined forms, and a justified line its spread.
class LineWriter {
public:
    LineWriter(const TQRRichTextBox& box, const Paragraph& paragraph, std::vector<TQRDrawItem>& out)
        : box_(box), paragraph_(paragraph), text_(paragraph.text), out_(out) {}

    // `justified`: the line is spread to both edges of the box.
    void Write(const QTextLine& line, bool justified) {
        spread_ = justified ? SpreadOf(line) : Spread();
        const int lineEnd = line.textStart() + line.textLength();
        for (size_t f = 0; f < paragraph_.formats.size(); ++f) {
            const int from = std::max(line.textStart(), paragraph_.formats[f].start);
            const int to = std::min(lineEnd, paragraph_.FormatEnd(f));
            if (from < to) Segment(line, from, to, paragraph_.formats[f]);
        }
    }

private:
    // A justified line, as Windows' rich-text control spreads it: its ink
    // from edge to edge, the room left shared among the blanks between its
    // words. The layout lays the line at one edge; each glyph moves by the
    // shares of the blanks left of it.
    struct Spread {
        qreal offset = 0;
        qreal share = 0;
        std::vector<qreal> blanks;  // where the widened blanks stand, ascending
        qreal Move(qreal x) const {
            const auto n = std::lower_bound(blanks.begin(), blanks.end(), x - 0.001) - blanks.begin();
            return x + offset + share * qreal(n);
        }
    };
    Spread SpreadOf(const QTextLine& line) const {
        Spread spread;
        qreal left = 1e18, right = -1e18;
        std::vector<qreal> blanks;
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const quint32 blank = raw.glyphIndexesForString(QStringLiteral(" ")).value(0);
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                if (glyphs[i] == blank) {
                    blanks.push_back(at[i].x());
                } else if (advances[i].x() > 0) {
                    left = std::min(left, at[i].x());
                    right = std::max(right, at[i].x() + advances[i].x());
                }
            }
        }
        if (left >= right) return spread;
        std::sort(blanks.begin(), blanks.end());
        for (qreal x : blanks)
            if (x > left && x < right) spread.blanks.push_back(x);
        if (spread.blanks.empty()) return spread;
        spread.offset = -left;
        spread.share = (box_.rect.width() - (right - left)) / qreal(spread.blanks.size());
        return spread;
    }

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
                Piece(line, from, end, RunsOf(line, from, end - from), format);
            } else {
                Piece(line, from, to, runs, format);
            }
            from += length;
        }
    }

    void Piece(const QTextLine& line, int from, int to, const QList<QGlyphRun>& runs, const Format& format) {
        if (runs.isEmpty() || to <= from) return;
        const qreal baseline = line.y() + line.ascent();
        for (const QGlyphRun& run : runs) {
            QRectF bounds = run.boundingRect();
            bounds.setLeft(spread_.Move(bounds.left()));
            bounds.setRight(spread_.Move(bounds.right()));
            TQRDrawItem item;
            item.kind = TQRDrawItem::Text;
            item.rect = QRectF(box_.rect.left() + bounds.left(), box_.rect.top() + baseline - format.metrics.Ascent,
                               bounds.width(), format.metrics.Height());
            item.font = format.font;
            // A letter the font lacks comes from the family that has it.
            const QString family = run.rawFont().familyName();
            if (family != item.font.family()) item.font.setFamily(family);
            item.color = format.color;
            item.text = runs.size() == 1 ? text_.mid(from, to - from) : QString();
            item.glyphs = run.glyphIndexes();
            item.glyphPositions = run.positions();
            const QPointF origin = item.rect.topLeft() - box_.rect.topLeft();
            for (QPointF& p : item.glyphPositions) p = QPointF(spread_.Move(p.x()), p.y()) - origin;
            item.rightToLeft = run.isRightToLeft();
            item.alignment = (item.rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
            item.source = box_.source;
            out_.push_back(std::move(item));
        }
        if (runs.size() > 1) out_.back().text = text_.mid(from, to - from);
    }

    const TQRRichTextBox& box_;
    const Paragraph& paragraph_;
    const QString& text_;
    std::vector<TQRDrawItem>& out_;
    Spread spread_;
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
    part.markFont = whole.markFont;
    // The layout takes the fonts only: a stretch of one font is shaped as
    // one text whatever its colours, the items cut it by colour.
    QList<QTextLayout::FormatRange> ranges;
    for (size_t f = 0; f < whole.formats.size() && whole.formats[f].start < length; ++f) {
        part.formats.push_back(whole.formats[f]);
        const int end = std::min(whole.FormatEnd(f), length);
        if (!ranges.isEmpty() && whole.formats[f].font == whole.formats[f - 1].font) {
            ranges.last().length = end - ranges.last().start;
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = whole.formats[f].start;
        range.length = end - range.start;
        range.format.setFont(whole.formats[f].font, QTextCharFormat::FontPropertiesAll);
        ranges.append(range);
    }
    const bool cut = length < whole.text.size();

    const bool rtl =
        p.direction == TQRRichDirection::Default ? box.rightToLeft : p.direction == TQRRichDirection::RightToLeft;
    const Qt::Alignment align = AlignmentOf(p, box);
    // A justified paragraph is laid at its starting edge; the writer spreads
    // its lines but the last.
    const bool justify = align == Qt::AlignJustify;
    QTextOption option((justify ? (rtl ? Qt::AlignRight : Qt::AlignLeft) : align) | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setTabStopDistance(rich.defaultTabTwips * kHundredthsPerTwip);

    QTextLayout layout(whole.shaped.left(length), whole.markFont);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    Part result;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.rect.width());
        const TLineMetrics height = LineHeightOf(line, part);
        // Only whole lines are printed; the box does not grow.
        if (y + result.height + height.Height() > box.rect.height() + 0.001) {
            result.full = true;
            break;
        }
        if (cut && line.textStart() + line.textLength() >= length) {
            result.complete = false;  // the cut may have shortened this line
            break;
        }
        // The baseline a Windows ascent below the line's top.
        line.setPosition(QPointF(0, y + result.height + height.Ascent - line.ascent()));
        result.height += height.Height();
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
        writer.Write(line, justify && !last && !broken);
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
