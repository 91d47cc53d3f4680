#include "report/QRPageStore.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

QStringList TQRPage::Texts() const {
    QStringList out;
    for (const auto& item : items)
        if (item.kind == TQRDrawItem::Text) out.append(item.text);
    return out;
}

bool TQRDrawItem::operator==(const TQRDrawItem& o) const {
    return kind == o.kind && rect == o.rect && color == o.color && image == o.image && font == o.font &&
           text == o.text && glyphs == o.glyphs && glyphPositions == o.glyphPositions && rightToLeft == o.rightToLeft && alignment == o.alignment && source == o.source;
}

void TQRPageStore::Assign(TQRPageStore&& other) {
    paper_ = other.paper_;
    pages_ = std::move(other.pages_);
    finished_ = other.finished_;
    progress_ = other.progress_;
    if (OnChange) OnChange();
}

bool TQRPageStore::SamePages(const TQRPageStore& other) const {
    if (paper_ != other.paper_ || pages_.size() != other.pages_.size()) return false;
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].items != other.pages_[i].items) return false;
    return true;
}

void TQRPageStore::NewPage() {
    pages_.emplace_back();
    if (OnChange) OnChange();
}

void TQRPageStore::Add(TQRDrawItem item) {
    if (pages_.empty()) pages_.emplace_back();
    pages_.back().items.push_back(std::move(item));
}

void TQRPageStore::SetFinished(bool finished) {
    finished_ = finished;
    if (OnChange) OnChange();
}

void TQRPageStore::SetProgress(int percent) {
    if (percent == progress_) return;
    progress_ = percent;
    if (OnChange) OnChange();
}

namespace {
// The ink of a character in the bold and the regular face of a font, in
// pixels at 64 pixels an em; none for a character the font does not have.
struct Ink {
    double bold = 0, regular = 0;
};

double GlyphInk(const QRawFont& raw, QChar c) {
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString(c));
    if (glyphs.size() != 1 || glyphs[0] == 0) return -1;
    const QImage alpha = raw.alphaMapForGlyph(glyphs[0], QRawFont::PixelAntialiasing);
    double ink = 0;
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x) ink += qAlpha(alpha.pixel(x, y));
    return ink;
}

// Whether the face that the system gives for the bold font draws the text
// heavier than its regular face: some fonts have bold outlines for some
// scripts only and the regular ones for the rest.
bool BoldFaceIsHeavier(const QFont& font, const QString& text) {
    static QHash<QString, Ink> known;  // by font and character
    QFont bold = font;
    bold.setPixelSize(64);
    bold.setUnderline(false);
    bold.setStrikeOut(false);
    QFont regular = bold;
    regular.setBold(false);
    const QString fontKey = font.families().join(QLatin1Char(',')) + (font.italic() ? QStringLiteral("/i") : QString());
    QRawFont boldRaw, regularRaw;
    Ink sum;
    for (QChar c : text) {
        if (c.isSpace() || c.isSurrogate()) continue;
        const QString key = fontKey + QLatin1Char('/') + c;
        auto it = known.constFind(key);
        if (it == known.constEnd()) {
            if (!boldRaw.isValid()) {
                boldRaw = QRawFont::fromFont(bold);
                regularRaw = QRawFont::fromFont(regular);
            }
            const double b = GlyphInk(boldRaw, c), r = GlyphInk(regularRaw, c);
            it = known.insert(key, b < 0 || r < 0 ? Ink() : Ink{b, r});
        }
        sum.bold += it->bold;
        sum.regular += it->regular;
    }
    return sum.regular == 0 || sum.bold > sum.regular * 1.08;
}

// The raw font of an item's font; the few fonts of a report are kept.
QRawFont RawFontOf(const QFont& font) {
    static QHash<QString, QRawFont> known;
    const QString key = font.key();
    auto it = known.constFind(key);
    if (it == known.constEnd()) {
        if (known.size() >= 256) known.clear();
        it = known.insert(key, QRawFont::fromFont(font));
    }
    return *it;
}

// Thickens glyphs drawn with a bold face that is not heavier: their
// outlines stroked once more, about a twentieth of the em wide in all.
void Embolden(QPainter& painter, const QGlyphRun& run, const QColor& color, qreal pixelSize) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    QPainterPath path;
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
        path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
    QPen pen(color, pixelSize / 22.0);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, pen);
}
}  // namespace

QList<QGlyphRun> GlyphRunsOf(const TQRDrawItem& item) {
    if (item.kind != TQRDrawItem::Text) return {};
    if (!item.glyphs.isEmpty()) {
        if (item.glyphPositions.size() != item.glyphs.size()) return {};
        QGlyphRun run;
        run.setRawFont(RawFontOf(item.font));
        run.setGlyphIndexes(item.glyphs);
        QList<QPointF> positions = item.glyphPositions;
        for (QPointF& p : positions) p += item.rect.topLeft();
        run.setPositions(positions);
        run.setUnderline(item.font.underline());
        run.setStrikeOut(item.font.strikeOut());
        run.setRightToLeft(item.rightToLeft);
        return {run};
    }
    QTextOption option(item.alignment);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(item.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    QTextLayout layout(item.text, item.font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(item.rect.width());
        line.setPosition(item.rect.topLeft());
    }
    layout.endLayout();
    return line.isValid() ? line.glyphRuns() : QList<QGlyphRun>();
}

void RenderPage(QPainter& painter, const TQRPage& page, qreal pixelsPerMm) {
    painter.save();
    painter.scale(pixelsPerMm / 100.0, pixelsPerMm / 100.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& item : page.items) {
        switch (item.kind) {
        case TQRDrawItem::Fill:
            painter.fillRect(item.rect, item.color);
            break;
        case TQRDrawItem::Frame: {
            // One device pixel wide, whatever the scale.
            QPen pen(item.color);
            pen.setCosmetic(true);
            pen.setWidth(1);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(item.rect);
            break;
        }
        case TQRDrawItem::Picture:
            painter.drawImage(item.rect, item.image);
            break;
        case TQRDrawItem::Text: {
            // The glyphs are drawn whole, marks above the line's box included.
            painter.setPen(item.color);
            const bool thicken = item.font.bold() && !BoldFaceIsHeavier(item.font, item.text);
            for (const QGlyphRun& run : GlyphRunsOf(item)) {
                painter.drawGlyphRun(QPointF(0, 0), run);
                if (thicken) Embolden(painter, run, item.color, item.font.pixelSize());
            }
            break;
        }
        }
    }
    painter.restore();
}
