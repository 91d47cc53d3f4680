#include "Writers.h"

#include "jpeg/Jpeg.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

[[noreturn]] void Fail(const QString& path, const QString& why)
{
    throw std::runtime_error((path + ": " + why).toStdString());
}

void Save(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Fail(path, file.errorString());
}

void PutLe16(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void PutLe32(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

int FiveBits(int value8)
{
    return (value8 * 31 + 127) / 255;
}

namespace {

// Compresses 8-bit samples, `components` to a pixel (1 grey, 3 RGB), and
// checks what it wrote back through the JPEG layer.
void WriteBaselineJpeg(const QImage& samples, int components, const QString& path, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);  // compressing our own pictures: errors are bugs, exit is fine
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(samples.width());
    cinfo.image_height = static_cast<JDIMENSION>(samples.height());
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution colour keeps thin coloured lines and small icons crisp.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = 96;
    cinfo.Y_density = 96;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);

    const JpegInfo info = ReadJpegInfo(bytes);
    if (info.progressive || info.components != components || info.precision != 8 || info.width != samples.width() ||
        info.height != samples.height() || !bytes.contains(QByteArray("\xFF\xC0", 2)))
        Fail(path, QStringLiteral("not a baseline 8-bit JPEG of %1 components").arg(components));
    Save(path, bytes);
}

}  // namespace

void WriteJpeg(const QImage& image, const QString& path, int quality)
{
    WriteBaselineJpeg(image.convertToFormat(QImage::Format_RGB888), 3, path, quality);
}

void WriteGreyJpeg(const QImage& image, const QString& path, int quality)
{
    WriteBaselineJpeg(image.convertToFormat(QImage::Format_Grayscale8), 1, path, quality);
}

void WriteBmp555(const QImage& image, const QString& path)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    const int rowBytes = (width * 2 + 3) & ~3;
    const quint32 pixelBytes = static_cast<quint32>(rowBytes * height);

    QByteArray out;
    // BITMAPFILEHEADER
    out.append("BM");
    PutLe32(out, 14 + 40 + pixelBytes);
    PutLe32(out, 0);
    PutLe32(out, 14 + 40);
    // BITMAPINFOHEADER
    PutLe32(out, 40);
    PutLe32(out, static_cast<quint32>(width));
    PutLe32(out, static_cast<quint32>(height));  // positive: bottom-up rows
    PutLe16(out, 1);                             // planes
    PutLe16(out, 16);                            // bits per pixel
    PutLe32(out, 0);                             // BI_RGB: 5-5-5
    PutLe32(out, pixelBytes);
    PutLe32(out, 2835);  // 72 dpi
    PutLe32(out, 2835);
    PutLe32(out, 0);
    PutLe32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int pixel = FiveBits(qRed(line[x])) << 10 | FiveBits(qGreen(line[x])) << 5 | FiveBits(qBlue(line[x]));
            PutLe16(out, pixel);
        }
        for (int pad = width * 2; pad < rowBytes; ++pad)
            out.append('\0');
    }
    Save(path, out);
}

void WritePngWithAlpha(const QImage& image, const QString& path)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!argb.save(&buffer, "PNG"))
            Fail(path, QStringLiteral("PNG writer failed"));
    }
    // IHDR: bit depth 8, colour type 6 (RGBA).
    if (bytes.size() < 26 || bytes[24] != 8 || bytes[25] != 6)
        Fail(path, QStringLiteral("PNG is not 8-bit RGBA"));
    Save(path, bytes);
}
