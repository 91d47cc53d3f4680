#include "report/QRRichText.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <memory>

namespace {

// Deeper than any writer nests its groups; a text that goes deeper is refused.
constexpr int kMaxDepth = 256;
// Font and colour tables larger than any document needs are cut here.
constexpr int kMaxTableEntries = 4096;
constexpr int kMaxFontNameLength = 256;
// 1638 points: the largest size word processors take.
constexpr int kMaxHalfPoints = 3276;
// Tab stops from 0.01 to 22 inches.
constexpr int kMinTabTwips = 15, kMaxTabTwips = 31680;
// The code page of texts that name none: the system's where the collection
// was written (Arabic).
constexpr int kSystemCodePage = 1256;

// ---- Code pages ----------------------------------------------------------------
// The Windows code page that a font's character set stands for; 0 for the
// document's own.
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 0: return 1252;    // ANSI
    case 1: return 0;       // default
    case 2: return 1252;    // symbol: bytes as they are
    case 77: return 10000;  // Macintosh
    case 128: return 932;   // Shift JIS
    case 129: return 949;   // Hangul
    case 130: return 1361;  // Johab
    case 134: return 936;   // GB 2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 179: return 1256;  // Arabic (traditional)
    case 180: return 1256;  // Arabic (user)
    case 181: return 1255;  // Hebrew (user)
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Eastern European
    case 254: return 437;   // PC 437
    case 255: return 850;   // OEM
    default: return 0;
    }
}

// One decoder a code page, made on first use. A code page that the system's
// converters do not know reads as Windows-1252, failing that as Latin-1.
class Decoders {
public:
    QString Decode(int codePage, const QByteArray& bytes) {
        QStringDecoder* decoder = Get(codePage);
        if (!decoder) return QString::fromLatin1(bytes);
        return decoder->decode(bytes);
    }

private:
    QStringDecoder* Get(int codePage) {
        auto it = decoders_.find(codePage);
        if (it != decoders_.end()) return it->second.get();
        auto decoder = std::make_unique<QStringDecoder>(Name(codePage).constData(), QStringConverter::Flag::Stateless);
        if (!decoder->isValid())
            decoder = std::make_unique<QStringDecoder>("windows-1252", QStringConverter::Flag::Stateless);
        if (!decoder->isValid()) decoder.reset();
        QStringDecoder* raw = decoder.get();
        decoders_[codePage] = std::move(decoder);
        return raw;
    }
    static QByteArray Name(int codePage) {
        if ((codePage >= 1250 && codePage <= 1258) || codePage == 874)
            return "windows-" + QByteArray::number(codePage);
        if (codePage == 10000) return "macintosh";
        return "cp" + QByteArray::number(codePage);
    }
    std::map<int, std::unique_ptr<QStringDecoder>> decoders_;
};

// ---- Control words -------------------------------------------------------------
enum Word {
    wUnknown,
    // destinations
    wFonttbl, wColortbl, wSkipDestination,
    // document
    wAnsi, wAnsicpg, wMac, wPc, wPca, wDeff, wDeftab, wBin,
    // font and colour tables
    wF, wFcharset, wCpg, wRed, wGreen, wBlue,
    // characters
    wPlain, wB, wI, wUl, wUlnone, wStrike, wV, wFs, wCf, wUc, wU,
    // paragraphs
    wPard, wQl, wQr, wQc, wQj, wRtlpar, wLtrpar, wPar, wLine, wTab,
    // special characters
    wChar,
};

struct WordEntry {
    const char* name;
    Word word;
    char16_t ch = 0;  // wChar: the character it stands for
};

// Sorted by name for the binary search.
constexpr std::array kWords = {
    WordEntry{"annotation", wSkipDestination},
    WordEntry{"ansi", wAnsi},
    WordEntry{"ansicpg", wAnsicpg},
    WordEntry{"atnauthor", wSkipDestination},
    WordEntry{"atnid", wSkipDestination},
    WordEntry{"author", wSkipDestination},
    WordEntry{"b", wB},
    WordEntry{"bin", wBin},
    WordEntry{"bkmkend", wSkipDestination},
    WordEntry{"bkmkstart", wSkipDestination},
    WordEntry{"blue", wBlue},
    WordEntry{"bullet", wChar, u'\u2022'},
    WordEntry{"cell", wTab},
    WordEntry{"cf", wCf},
    WordEntry{"colorschememapping", wSkipDestination},
    WordEntry{"colortbl", wColortbl},
    WordEntry{"comment", wSkipDestination},
    WordEntry{"cpg", wCpg},
    WordEntry{"datastore", wSkipDestination},
    WordEntry{"deff", wDeff},
    WordEntry{"deftab", wDeftab},
    WordEntry{"docvar", wSkipDestination},
    WordEntry{"emdash", wChar, u'\u2014'},
    WordEntry{"emspace", wChar, u'\u2003'},
    WordEntry{"endash", wChar, u'\u2013'},
    WordEntry{"enspace", wChar, u'\u2002'},
    WordEntry{"f", wF},
    WordEntry{"fcharset", wFcharset},
    WordEntry{"filetbl", wSkipDestination},
    WordEntry{"fldinst", wSkipDestination},
    WordEntry{"fonttbl", wFonttbl},
    WordEntry{"footer", wSkipDestination},
    WordEntry{"footerf", wSkipDestination},
    WordEntry{"footerl", wSkipDestination},
    WordEntry{"footerr", wSkipDestination},
    WordEntry{"footnote", wSkipDestination},
    WordEntry{"fs", wFs},
    WordEntry{"generator", wSkipDestination},
    WordEntry{"green", wGreen},
    WordEntry{"header", wSkipDestination},
    WordEntry{"headerf", wSkipDestination},
    WordEntry{"headerl", wSkipDestination},
    WordEntry{"headerr", wSkipDestination},
    WordEntry{"i", wI},
    WordEntry{"info", wSkipDestination},
    WordEntry{"keywords", wSkipDestination},
    WordEntry{"latentstyles", wSkipDestination},
    WordEntry{"ldblquote", wChar, u'\u201C'},
    WordEntry{"line", wLine},
    WordEntry{"listoverridetable", wSkipDestination},
    WordEntry{"listtable", wSkipDestination},
    WordEntry{"lquote", wChar, u'\u2018'},
    WordEntry{"ltrmark", wChar, u'\u200E'},
    WordEntry{"ltrpar", wLtrpar},
    WordEntry{"mac", wMac},
    WordEntry{"mmathPr", wSkipDestination},
    WordEntry{"nestcell", wTab},
    WordEntry{"nonshppict", wSkipDestination},
    WordEntry{"objdata", wSkipDestination},
    WordEntry{"object", wSkipDestination},
    WordEntry{"operator", wSkipDestination},
    WordEntry{"page", wPar},
    WordEntry{"par", wPar},
    WordEntry{"pard", wPard},
    WordEntry{"pc", wPc},
    WordEntry{"pca", wPca},
    WordEntry{"pgdsctbl", wSkipDestination},
    WordEntry{"pict", wSkipDestination},
    WordEntry{"plain", wPlain},
    WordEntry{"qc", wQc},
    WordEntry{"qd", wQj},
    WordEntry{"qj", wQj},
    WordEntry{"ql", wQl},
    WordEntry{"qmspace", wChar, u'\u2005'},
    WordEntry{"qr", wQr},
    WordEntry{"rdblquote", wChar, u'\u201D'},
    WordEntry{"red", wRed},
    WordEntry{"revtbl", wSkipDestination},
    WordEntry{"row", wPar},
    WordEntry{"rquote", wChar, u'\u2019'},
    WordEntry{"rsidtbl", wSkipDestination},
    WordEntry{"rtlmark", wChar, u'\u200F'},
    WordEntry{"rtlpar", wRtlpar},
    WordEntry{"sect", wPar},
    WordEntry{"shpinst", wSkipDestination},
    WordEntry{"strike", wStrike},
    WordEntry{"stylesheet", wSkipDestination},
    WordEntry{"subject", wSkipDestination},
    WordEntry{"tab", wTab},
    WordEntry{"tc", wSkipDestination},
    WordEntry{"template", wSkipDestination},
    WordEntry{"themedata", wSkipDestination},
    WordEntry{"title", wSkipDestination},
    WordEntry{"txe", wSkipDestination},
    WordEntry{"u", wU},
    WordEntry{"uc", wUc},
    WordEntry{"ul", wUl},
    WordEntry{"uld", wUl},
    WordEntry{"uldash", wUl},
    WordEntry{"uldashd", wUl},
    WordEntry{"uldashdd", wUl},
    WordEntry{"uldb", wUl},
    WordEntry{"ulhwave", wUl},
    WordEntry{"ulldash", wUl},
    WordEntry{"ulnone", wUlnone},
    WordEntry{"ulth", wUl},
    WordEntry{"ulthd", wUl},
    WordEntry{"ulthdash", wUl},
    WordEntry{"ulthdashd", wUl},
    WordEntry{"ulthdashdd", wUl},
    WordEntry{"ulthldash", wUl},
    WordEntry{"ululdbwave", wUl},
    WordEntry{"ulw", wUl},
    WordEntry{"ulwave", wUl},
    WordEntry{"userprops", wSkipDestination},
    WordEntry{"v", wV},
    WordEntry{"xe", wSkipDestination},
    WordEntry{"xmlnstbl", wSkipDestination},
    WordEntry{"zwbo", wChar, u'\u200B'},
    WordEntry{"zwj", wChar, u'\u200D'},
    WordEntry{"zwnj", wChar, u'\u200C'},
};

constexpr bool Before(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}
constexpr bool Sorted() {
    for (size_t i = 1; i < kWords.size(); ++i)
        if (!Before(kWords[i - 1].name, kWords[i].name)) return false;
    return true;
}
static_assert(Sorted(), "the control words must be sorted for the binary search");

const WordEntry* FindWord(QStringView name) {
    auto less = [](const WordEntry& e, QStringView n) { return QLatin1StringView(e.name).compare(n) < 0; };
    auto it = std::lower_bound(kWords.begin(), kWords.end(), name, less);
    if (it == kWords.end() || QLatin1StringView(it->name).compare(name) != 0) return nullptr;
    return &*it;
}

bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
// A character of the text that stands for itself.
bool IsOrdinary(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x20 && u != '{' && u != '}' && u != '\\') || u == '\t';
}

// ---- The reader --------------------------------------------------------------------
enum class Destination { Text, Skip, FontTable, ColorTable };

// What a group carries; '{' saves it and '}' restores it.
struct State {
    Destination dest = Destination::Text;
    int font = -1;  // index into the font table; -1: the default font
    int halfPoints = 0;
    bool bold = false, italic = false, underline = false, strikeOut = false, hidden = false;
    int color = 0;
    int ucSkip = 1;
    TQRRichAlign align = TQRRichAlign::Default;
    TQRRichDirection direction = TQRRichDirection::Default;
};

struct Font {
    QString name;
    int codePage = 0;  // 0: the document's
};

class Reader {
public:
    explicit Reader(QStringView text) : s_(text) {}

    std::optional<TQRRichText> Read() {
        const qsizetype n = s_.size();
        while (pos_ < n) {
            const QChar c = s_[pos_];
            if (c == QLatin1Char('{')) {
                ++pos_;
                FlushBytes();
                skip_ = 0;
                if (int(stack_.size()) >= kMaxDepth) return std::nullopt;
                stack_.push_back(stack_.empty() ? State() : stack_.back());
            } else if (c == QLatin1Char('}')) {
                ++pos_;
                FlushBytes();
                skip_ = 0;
                if (stack_.size() == 1) break;  // the end of the document's group: its state stays for the end
                stack_.pop_back();
            } else if (stack_.empty()) {
                return std::nullopt;  // not an RTF text
            } else if (c == QLatin1Char('\\')) {
                ++pos_;
                Control();
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                ++pos_;
            } else if (skip_ == 0 && St().dest == Destination::Text && IsOrdinary(c)) {
                // A stretch of ordinary characters goes in at once.
                qsizetype end = pos_ + 1;
                while (end < n && IsOrdinary(s_[end])) ++end;
                Emit(s_.mid(pos_, end - pos_).toString());
                pos_ = end;
            } else {
                ++pos_;
                Literal(c);
            }
        }
        if (failed_ || !sawRtf_) return std::nullopt;
        // A text cut short ends its open groups here.
        FlushBytes();
        if (!paragraph_.runs.empty()) EndParagraph();
        return std::move(result_);
    }

private:
    State& St() { return stack_.back(); }

    // ---- Lexing ----
    void Control() {
        const qsizetype n = s_.size();
        if (pos_ >= n) return;
        const QChar c = s_[pos_];
        if (!IsAsciiLetter(c)) {
            ++pos_;
            Symbol(c);
            return;
        }
        const qsizetype start = pos_;
        while (pos_ < n && IsAsciiLetter(s_[pos_])) ++pos_;
        const QStringView name = s_.mid(start, pos_ - start);
        bool hasParam = false;
        long long value = 0;
        bool negative = false;
        if (pos_ + 1 < n && s_[pos_] == QLatin1Char('-') && IsDigit(s_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < n && IsDigit(s_[pos_])) {
            hasParam = true;
            value = std::min<long long>(value * 10 + (s_[pos_].unicode() - '0'), INT_MAX);
            ++pos_;
        }
        if (pos_ < n && s_[pos_] == QLatin1Char(' ')) ++pos_;  // the delimiter belongs to the word
        const int param = int(negative ? -value : value);
        if (!sawRtf_) {
            // The first word of the document's group names the format.
            if (stack_.size() != 1 || name != QLatin1StringView("rtf")) {
                failed_ = true;
                pos_ = n;
                return;
            }
            sawRtf_ = true;
            return;
        }
        // Bytes read so far belong to the format before the word.
        FlushBytes();
        const WordEntry* entry = FindWord(name);
        const Word word = entry ? entry->word : wUnknown;
        if (word == wBin) {
            // Binary data is skipped whatever the destination.
            if (hasParam && param > 0) pos_ = std::min<qsizetype>(n, pos_ + param);
            return;
        }
        if (St().dest == Destination::Skip) return;
        if (skip_ > 0) {
            --skip_;  // part of the fallback of a \u character
            return;
        }
        switch (St().dest) {
        case Destination::FontTable: FontTableWord(word, hasParam, param); break;
        case Destination::ColorTable: ColorTableWord(word, param); break;
        case Destination::Text: TextWord(word, entry, hasParam, param); break;
        case Destination::Skip: break;
        }
    }

    void Symbol(QChar c) {
        if (c == QLatin1Char('\'')) {
            // \'hh: one byte in the current code page.
            int byte = 0;
            int digits = 0;
            while (digits < 2 && pos_ < s_.size()) {
                const int d = HexDigit(s_[pos_]);
                if (d < 0) break;
                byte = byte * 16 + d;
                ++digits;
                ++pos_;
            }
            if (digits < 2 || St().dest == Destination::Skip) return;  // cut short: no byte
            if (skip_ > 0) {
                --skip_;
                return;
            }
            if (St().dest == Destination::ColorTable || (St().dest == Destination::Text && St().hidden)) return;
            const int codePage = CurrentCodePage();
            if (!pending_.isEmpty() && pendingCodePage_ != codePage) FlushBytes();
            pendingCodePage_ = codePage;
            pending_.append(char(byte));
            return;
        }
        if (c == QLatin1Char('*')) {
            // An ignorable destination: its group holds nothing to print.
            FlushBytes();
            St().dest = Destination::Skip;
            return;
        }
        if (St().dest == Destination::Skip) return;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (c.unicode()) {
        case '\\': case '{': case '}': Emit(QString(c)); break;
        case '~': Emit(QString(QChar(0x00A0))); break;
        case '_': Emit(QString(QChar(0x2011))); break;
        case '\r': case '\n': if (St().dest == Destination::Text) EndParagraph(); break;
        default: break;  // \- optional hyphen, \| \: and others: nothing printed
        }
    }

    static int HexDigit(QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    }

    void Literal(QChar c) {
        if (St().dest == Destination::Skip) return;
        if (skip_ > 0) {
            --skip_;  // part of the fallback of a \u character
            return;
        }
        if (St().dest == Destination::ColorTable) {
            if (c == QLatin1Char(';')) EndColor();
        } else if (St().dest == Destination::FontTable) {
            if (c == QLatin1Char(';')) EndFontName();
            else Emit(QString(c));
        } else if (c.unicode() >= 0x20 || c == QLatin1Char('\t')) {
            Emit(QString(c));
        }
    }

    // ---- Destinations ----
    void TextWord(Word word, const WordEntry* entry, bool hasParam, int param) {
        State& st = St();
        const bool on = !hasParam || param != 0;
        switch (word) {
        case wFonttbl: FlushBytes(); st.dest = Destination::FontTable; break;
        case wColortbl: FlushBytes(); st.dest = Destination::ColorTable; color_ = Color(); break;
        case wSkipDestination: FlushBytes(); st.dest = Destination::Skip; break;
        case wAnsi: break;
        case wAnsicpg: if (param > 0) documentCodePage_ = param; break;
        case wMac: documentCodePage_ = 10000; break;
        case wPc: documentCodePage_ = 437; break;
        case wPca: documentCodePage_ = 850; break;
        case wDeff:
            if (hasParam && param >= 0) defaultFont_ = param;
            ++tables_;
            break;
        case wDeftab:
            if (hasParam) result_.defaultTabTwips = std::clamp(param, kMinTabTwips, kMaxTabTwips);
            break;
        case wF: if (hasParam && param >= 0) st.font = param; break;
        case wPlain:
            st.font = -1;
            st.halfPoints = 0;
            st.bold = st.italic = st.underline = st.strikeOut = st.hidden = false;
            st.color = 0;
            break;
        case wB: st.bold = on; break;
        case wI: st.italic = on; break;
        case wUl: st.underline = on; break;
        case wUlnone: st.underline = false; break;
        case wStrike: st.strikeOut = on; break;
        case wV: FlushBytes(); st.hidden = on; break;
        case wFs: if (hasParam && param > 0) st.halfPoints = std::min(param, kMaxHalfPoints); break;
        case wCf: if (hasParam && param >= 0) st.color = param; break;
        case wUc: if (hasParam) st.ucSkip = std::max(0, param); break;
        case wU: if (hasParam) Unicode(param); break;
        case wPard:
            st.align = TQRRichAlign::Default;
            st.direction = TQRRichDirection::Default;
            ParagraphChanged();
            break;
        case wQl: st.align = TQRRichAlign::Left; ParagraphChanged(); break;
        case wQr: st.align = TQRRichAlign::Right; ParagraphChanged(); break;
        case wQc: st.align = TQRRichAlign::Center; ParagraphChanged(); break;
        case wQj: st.align = TQRRichAlign::Justify; ParagraphChanged(); break;
        case wRtlpar: st.direction = TQRRichDirection::RightToLeft; ParagraphChanged(); break;
        case wLtrpar: st.direction = TQRRichDirection::LeftToRight; ParagraphChanged(); break;
        case wPar: EndParagraph(); break;
        case wLine: Emit(QString(QChar(QChar::LineSeparator))); break;
        case wTab: Emit(QStringLiteral("\t")); break;
        case wChar: Emit(QString(QChar(entry->ch))); break;
        default: break;
        }
    }

    void FontTableWord(Word word, bool hasParam, int param) {
        switch (word) {
        case wF:
            FlushBytes();
            fontHasCpg_ = false;
            fontEntry_ = hasParam && param >= 0 ? param : -1;
            if (fontEntry_ >= 0 && !fonts_.count(fontEntry_) && int(fonts_.size()) >= kMaxTableEntries) fontEntry_ = -1;
            if (fontEntry_ >= 0) fonts_[fontEntry_] = Font();
            ++tables_;
            break;
        case wFcharset:
            if (fontEntry_ >= 0 && hasParam) {
                const int cp = CodePageOfCharset(param);
                if (cp && !fontHasCpg_) fonts_[fontEntry_].codePage = cp;
                ++tables_;
            }
            break;
        case wCpg:
            if (fontEntry_ >= 0 && hasParam && param > 0) {
                fonts_[fontEntry_].codePage = param;
                fontHasCpg_ = true;
            }
            break;
        case wU: if (hasParam) Unicode(param); break;
        case wSkipDestination: FlushBytes(); St().dest = Destination::Skip; break;
        default: break;
        }
    }

    void ColorTableWord(Word word, int param) {
        const int value = std::clamp(param, 0, 255);
        switch (word) {
        case wRed: color_.red = value, color_.any = true; break;
        case wGreen: color_.green = value, color_.any = true; break;
        case wBlue: color_.blue = value, color_.any = true; break;
        default: break;
        }
    }

    void EndColor() {
        if (int(colors_.size()) < kMaxTableEntries)
            colors_.push_back(color_.any ? QColor(color_.red, color_.green, color_.blue) : QColor());
        ++tables_;
        color_ = Color();
    }

    void EndFontName() {
        FlushBytes();
        if (fontEntry_ >= 0) fonts_[fontEntry_].name = fonts_[fontEntry_].name.trimmed();
        ++tables_;
        fontEntry_ = -1;
        fontHasCpg_ = false;
    }

    // ---- Text ----
    void Unicode(int value) {
        // Negative values stand for the upper half of the 16-bit range.
        if (value < 0) value += 65536;
        const char16_t ch = value >= 0 && value <= 0xFFFF ? char16_t(value) : char16_t(0xFFFD);
        skip_ = St().ucSkip;
        if (QChar::isHighSurrogate(ch)) {
            FlushBytes();
            if (highSurrogate_) Put(QString(QChar(0xFFFD)));
            highSurrogate_ = ch;
        } else if (QChar::isLowSurrogate(ch)) {
            const QString pair = highSurrogate_ ? QString(QChar(highSurrogate_)) + QChar(ch) : QString(QChar(0xFFFD));
            highSurrogate_ = 0;
            Emit(pair);
        } else if (ch) {
            Emit(QString(QChar(ch)));
        }
    }

    // Adds decoded text to what the current destination collects: the bytes
    // and the surrogate still waiting go first.
    void Emit(const QString& text) {
        FlushBytes();
        if (highSurrogate_) {
            highSurrogate_ = 0;
            Put(QString(QChar(0xFFFD)));
        }
        Put(text);
    }

    void Put(const QString& text) {
        if (text.isEmpty()) return;
        State& st = St();
        if (st.dest == Destination::FontTable) {
            if (fontEntry_ >= 0) {
                QString& name = fonts_[fontEntry_].name;
                if (name.size() < kMaxFontNameLength) name += text.left(kMaxFontNameLength - name.size());
                ++tables_;
            }
        } else if (st.dest == Destination::Text && !st.hidden) {
            const FormatKey key{st.font, st.halfPoints, st.bold, st.italic, st.underline, st.strikeOut, st.color,
                                tables_};
            if (!paragraph_.runs.empty() && key == lastKey_) {
                paragraph_.runs.back().text += text;
            } else {
                TQRRichRun format = CurrentFormat();
                if (!paragraph_.runs.empty() && paragraph_.runs.back().SameFormat(format)) {
                    paragraph_.runs.back().text += text;
                } else {
                    format.text = text;
                    paragraph_.runs.push_back(std::move(format));
                }
                lastKey_ = key;
            }
            ParagraphChanged();
        }
    }

    void FlushBytes() {
        if (pending_.isEmpty()) return;
        const QByteArray bytes = pending_;
        pending_.clear();
        if (highSurrogate_) {
            highSurrogate_ = 0;
            Put(QString(QChar(0xFFFD)));
        }
        Put(decoders_.Decode(pendingCodePage_, bytes));
    }

    int CurrentCodePage() {
        const Font* font = nullptr;
        if (St().dest == Destination::FontTable) {
            auto it = fontEntry_ >= 0 ? fonts_.find(fontEntry_) : fonts_.end();
            if (it != fonts_.end()) font = &it->second;
        } else {
            font = CurrentFont();
        }
        return font && font->codePage ? font->codePage : documentCodePage_;
    }

    const Font* CurrentFont() const {
        const int index = stack_.back().font >= 0 ? stack_.back().font : defaultFont_;
        auto it = fonts_.find(index);
        return it == fonts_.end() ? nullptr : &it->second;
    }

    TQRRichRun CurrentFormat() const {
        const State& st = stack_.back();
        TQRRichRun run;
        if (const Font* font = CurrentFont()) run.fontName = font->name;
        run.halfPoints = st.halfPoints;
        run.bold = st.bold;
        run.italic = st.italic;
        run.underline = st.underline;
        run.strikeOut = st.strikeOut;
        if (st.color >= 0 && st.color < int(colors_.size())) run.color = colors_[size_t(st.color)];
        return run;
    }

    // The paragraph takes the properties in effect at its last text or at the
    // last property set after it.
    void ParagraphChanged() {
        paragraph_.align = St().align;
        paragraph_.direction = St().direction;
    }

    void EndParagraph() {
        FlushBytes();
        if (paragraph_.runs.empty()) ParagraphChanged();
        paragraph_.mark = CurrentFormat();
        result_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = TQRRichParagraph();
    }

    struct Color {
        int red = 0, green = 0, blue = 0;
        bool any = false;
    };
    // The state behind the format of the last run, to add to it without
    // looking the tables up again; `tables` counts changes to the tables.
    struct FormatKey {
        int font = -2, halfPoints = 0;
        bool bold = false, italic = false, underline = false, strikeOut = false;
        int color = 0;
        int tables = 0;
        bool operator==(const FormatKey&) const = default;
    };

    QStringView s_;
    qsizetype pos_ = 0;
    std::vector<State> stack_;
    bool sawRtf_ = false;
    bool failed_ = false;
    int skip_ = 0;  // fallback characters of a \u character still to skip
    char16_t highSurrogate_ = 0;
    QByteArray pending_;
    int pendingCodePage_ = 0;
    Decoders decoders_;
    int documentCodePage_ = kSystemCodePage;
    int defaultFont_ = -1;
    std::map<int, Font> fonts_;
    int fontEntry_ = -1;
    bool fontHasCpg_ = false;
    std::vector<QColor> colors_;
    Color color_;
    int tables_ = 0;
    FormatKey lastKey_;
    TQRRichParagraph paragraph_;
    TQRRichText result_;
};

}  // namespace

bool TQRRichRun::SameFormat(const TQRRichRun& o) const {
    return fontName == o.fontName && halfPoints == o.halfPoints && bold == o.bold && italic == o.italic &&
           underline == o.underline && strikeOut == o.strikeOut && color == o.color;
}

QString TQRRichParagraph::Text() const {
    QString out;
    for (const auto& run : runs) out += run.text;
    return out;
}

QString TQRRichText::PlainText() const {
    QStringList lines;
    for (const auto& p : paragraphs) lines << p.Text().replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

TQRRichText PlainToRichText(const QString& text) {
    TQRRichText rich;
    qsizetype from = 0;
    for (;;) {
        qsizetype end = from;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
        TQRRichParagraph paragraph;
        if (end > from) paragraph.runs.push_back(TQRRichRun{text.mid(from, end - from)});
        rich.paragraphs.push_back(std::move(paragraph));
        if (end == text.size()) break;
        from = end + (text[end] == QLatin1Char('\r') && end + 1 < text.size() && text[end + 1] == QLatin1Char('\n') ? 2 : 1);
    }
    return rich;
}

bool IsRtf(const QString& text) { return text.startsWith(QLatin1String("{\\rtf")); }

std::optional<TQRRichText> ReadRtf(const QString& text) {
    if (!IsRtf(text)) return std::nullopt;
    return Reader(text).Read();
}

QString RichTextToPlainText(const QString& text) {
    const auto rich = ReadRtf(text);
    return rich ? rich->PlainText() : text;
}
