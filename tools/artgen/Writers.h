// File writers for the artwork, each checking what it wrote.
#pragma once

#include <QImage>
#include <QString>

// Baseline JPEG, 8 bits, 3 components (YCbCr, no chroma subsampling).
// Throws std::runtime_error on failure or if the file read back is not
// baseline.
void WriteJpeg(const QImage& image, const QString& path, int quality);

// Baseline JPEG, 8 bits, 1 component (grey). Throws as WriteJpeg does.
void WriteGreyJpeg(const QImage& image, const QString& path, int quality);

// Windows BMP, 16 bits per pixel, 5-5-5 (BI_RGB), rows bottom-up.
void WriteBmp555(const QImage& image, const QString& path);

// PNG, 8 bits a channel with alpha (32 bits per pixel).
void WritePngWithAlpha(const QImage& image, const QString& path);

// The 5-bit value a BMP 5-5-5 pixel keeps of an 8-bit channel.
int FiveBits(int value8);
