// Report files (extension QRP): the pages of a page store as they were built,
// in a versioned binary format of our own, and their reading back into a page
// store that shows and prints as the original did.
//
// Layout, all numbers little-endian:
//   magic "TQRP\r\n\x1a\n", u32 version
//   f64 paper width, f64 paper height (hundredths of a millimetre)
//   u32 picture count, then each picture (drawn by index, so a picture that
//     every page shows is stored once): u32 format, u32 width, u32 height,
//     u32 colour count + u32 ARGB each, u32 byte count + the scan lines
//     packed without padding and zlib-compressed
//   u32 page count, then each page: u32 item count, then each item:
//     u8 kind, 4 x f64 rect, colour, i32 picture index (-1: none), font,
//     string text, u8 right to left, u32 alignment, string source, and from
//     version 2 on the text's glyphs: u32 count, then each u32 glyph index,
//     f64 x, f64 y (its place from the rect's top-left corner)
//   colour: u8 valid, 4 x u16 red, green, blue, alpha
//   font: u32 resolve mask, then every setting (see QRPFile.cpp)
//   string: u32 byte count + UTF-8
// A file is read whole and checked against limits before anything is made
// from it; any fault gives a message and leaves the target store untouched.
#pragma once

#include <QByteArray>
#include <QString>

class TQRPageStore;

constexpr quint32 kQRPVersion = 2;

QByteArray WriteReportFile(const TQRPageStore& store);
// Reads `data` into `store` (replacing its pages); false with a message in
// `error` when the data is not a report file, is damaged or is of a newer
// version.
bool ReadReportFile(const QByteArray& data, TQRPageStore& store, QString* error);

// Files: the messages name the file.
bool SaveReportFile(const TQRPageStore& store, const QString& path, QString* error);
bool LoadReportFile(const QString& path, TQRPageStore& store, QString* error);
