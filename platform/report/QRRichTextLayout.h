// Rich text laid out in a box of the page, as a rich-text box prints it.
#pragma once

#include "report/QRPageStore.h"
#include "report/QRRichText.h"

#include <vector>

// The box the text is printed in and what its paragraphs and runs take from
// it when they set nothing of their own.
struct TQRRichTextBox {
    QRectF rect;                              // hundredths of a millimetre on the paper
    QFont font;                               // pixel size in hundredths of a millimetre
    QColor color;                             // the text colour
    bool rightToLeft = false;                 // the paragraphs' direction
    Qt::Alignment alignment = Qt::AlignLeft;  // the paragraphs' alignment, a physical edge or the centre
    QString source;                           // the name of the printable
};

// Lays the paragraphs out one below the other, each wrapped at the box's
// width, and gives the lines that fit whole in the box's height, from the
// first line on; the rest is not printed. Each line becomes Text items, one
// for each piece of it in one format and one direction (one for each word on
// a justified line), placed where the line's layout puts it, on the line's
// common baseline.
std::vector<TQRDrawItem> LayOutRichText(const TQRRichText& text, const TQRRichTextBox& box);
