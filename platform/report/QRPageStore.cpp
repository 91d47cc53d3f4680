#include "report/QRPageStore.h"

#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QStringDecoder>
#include <QTextOption>

QStringList TQRPage::Texts() const {
    QStringList out;
    for (const auto& item : items)
        if (item.kind == TQRDrawItem::Text) out.append(item.text);
    return out;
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
            painter.setFont(item.font);
            painter.setPen(item.color);
            QTextOption option(item.alignment | Qt::AlignTop);
            option.setWrapMode(QTextOption::NoWrap);
            option.setTextDirection(item.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            painter.drawText(item.rect, item.text, option);
            break;
        }
        }
    }
    painter.restore();
}

bool PrintPages(const TQRPageStore& store, QPrinter& printer) {
    if (store.PageCount() == 0) return true;
    int first = 1, last = store.PageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qMax(1, printer.fromPage());
        last = qMin(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    if (first > last) return true;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The painter's origin is the paper's corner (full page); its unit the
    // printer's device pixel.
    const qreal pixelsPerMm = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first) printer.newPage();
        RenderPage(painter, store.Page(i - 1), pixelsPerMm);
    }
    return painter.end();
}

bool SavePagesAsPdf(const TQRPageStore& store, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setCreator(QStringLiteral("Tirmovan"));
    return PrintPages(store, printer);
}

// ---- Rich text ---------------------------------------------------------------
namespace {
QString DecodeCodePage(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1256");
    if (decoder.isValid()) return decoder.decode(bytes);
    return QString::fromLatin1(bytes);
}

bool IsDestination(const QString& word) {
    static const QStringList names = {
        QStringLiteral("fonttbl"), QStringLiteral("colortbl"), QStringLiteral("stylesheet"),
        QStringLiteral("info"), QStringLiteral("pict"), QStringLiteral("header"), QStringLiteral("footer"),
        QStringLiteral("listtable"), QStringLiteral("listoverridetable"), QStringLiteral("generator"),
        QStringLiteral("rsidtbl"), QStringLiteral("themedata"), QStringLiteral("latentstyles")};
    return names.contains(word);
}
}  // namespace

QString RtfToPlainText(const QString& text) {
    if (!text.startsWith(QLatin1String("{\\rtf"))) return text;
    QString out;
    QByteArray pendingBytes;  // \'hh bytes, decoded together
    auto flushBytes = [&]() {
        if (!pendingBytes.isEmpty()) out += DecodeCodePage(pendingBytes);
        pendingBytes.clear();
    };
    struct Group {
        bool skip;
        int ucSkip;
    };
    std::vector<Group> groups{{false, 1}};
    int skipChars = 0;  // characters to drop after \uN
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        Group& g = groups.back();
        if (c == QLatin1Char('{')) {
            flushBytes();
            groups.push_back(g);
            // "{\*\dest ...}" is a destination the reader may ignore.
            if (text.mid(i + 1, 2) == QLatin1String("\\*")) groups.back().skip = true;
        } else if (c == QLatin1Char('}')) {
            flushBytes();
            if (groups.size() > 1) groups.pop_back();
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('\'') && i + 3 < n) {
                bool ok = false;
                const int byte = text.mid(i + 2, 2).toInt(&ok, 16);
                i += 3;
                if (skipChars > 0) --skipChars;
                else if (ok && !g.skip) pendingBytes.append(char(byte));
            } else if (next.isLetter()) {
                int j = i + 1;
                while (j < n && text[j].isLetter()) ++j;
                const QString word = text.mid(i + 1, j - i - 1);
                int k = j;
                if (k < n && (text[k] == QLatin1Char('-') || text[k].isDigit())) {
                    ++k;
                    while (k < n && text[k].isDigit()) ++k;
                }
                const bool hasParam = k > j;
                const int param = hasParam ? text.mid(j, k - j).toInt() : 0;
                if (k < n && text[k] == QLatin1Char(' ')) ++k;  // the delimiter belongs to the word
                i = k - 1;
                if (IsDestination(word)) g.skip = true;
                if (g.skip) continue;
                if (word == QLatin1String("par") || word == QLatin1String("line")) {
                    flushBytes();
                    out += QLatin1Char('\n');
                } else if (word == QLatin1String("tab")) {
                    flushBytes();
                    out += QLatin1Char('\t');
                } else if (word == QLatin1String("uc") && hasParam) {
                    g.ucSkip = param;
                } else if (word == QLatin1String("u") && hasParam) {
                    flushBytes();
                    out += QChar(char16_t(param < 0 ? param + 65536 : param));
                    skipChars = g.ucSkip;
                }
            } else {
                // An escaped character: \\ \{ \} or a control symbol.
                ++i;
                if (g.skip) continue;
                if (next == QLatin1Char('\\') || next == QLatin1Char('{') || next == QLatin1Char('}')) {
                    flushBytes();
                    out += next;
                } else if (next == QLatin1Char('~')) {
                    flushBytes();
                    out += QChar(0x00A0);
                }
            }
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            continue;
        } else if (!g.skip) {
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            flushBytes();
            out += c;
        }
    }
    flushBytes();
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}
