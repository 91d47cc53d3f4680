// Rich text: an RTF text read into paragraphs of formatted runs.
//
// The reader knows what a rich-text box needs to print: bold, italic,
// underline and strike-out, font size, colour from the colour table, font
// from the font table, paragraph alignment and direction, paragraph and line
// breaks and tabs, \'hh bytes in the code page of the current font, \uN
// characters with their fallback skipped, groups and the destinations that
// hold no text (font and colour tables, pictures, ignorable \* groups...).
// Everything else is read past.
//
// It is a reader of outside input: it never fails on a malformed text. A
// text that is not RTF, or that nests its groups deeper than any writer does,
// is refused as a whole (the caller prints it as plain text). A text cut
// short ends its open groups. Numbers saturate, sizes are clamped, and the
// work and the result grow no faster than the text.
#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// One piece of text in one format. A font name, size or colour left unset
// takes the printing box's own.
struct TQRRichRun {
    QString text;
    QString fontName;    // empty: the box's font
    int halfPoints = 0;  // font size in half points; 0: the box's size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color;  // invalid: the box's colour

    // Whether `other` is printed in the same format.
    bool SameFormat(const TQRRichRun& other) const;
};

// \ql and \qr name the physical edge, as the rich-edit control writes them;
// Default is the box's own alignment.
enum class TQRRichAlign { Default, Left, Right, Center, Justify };
enum class TQRRichDirection { Default, LeftToRight, RightToLeft };

struct TQRRichParagraph {
    TQRRichAlign align = TQRRichAlign::Default;
    TQRRichDirection direction = TQRRichDirection::Default;
    std::vector<TQRRichRun> runs;  // U+2028 is a line break within the paragraph
    TQRRichRun mark;               // the format of the paragraph's end (its height when empty)
    QString Text() const;
};

struct TQRRichText {
    std::vector<TQRRichParagraph> paragraphs;
    int defaultTabTwips = 720;  // \deftab: the distance between default tab stops
    // The paragraphs one a line, line breaks as new lines.
    QString PlainText() const;
};

// Whether the text is RTF: it starts with "{\rtf".
bool IsRtf(const QString& text);

// Reads an RTF text; nothing when it is not RTF or is refused.
std::optional<TQRRichText> ReadRtf(const QString& text);

// A plain text as rich text in the box's own format: a paragraph for each
// line (CR LF, CR or LF ends one), as the rich-text control loads it.
TQRRichText PlainToRichText(const QString& text);

// The text as it reads without its formatting: the plain text of an RTF text
// that can be read, any other text as it is.
QString RichTextToPlainText(const QString& text);
