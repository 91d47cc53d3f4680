#include "jpeg/Jpeg.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

EJPEG::EJPEG(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

namespace {

// The largest picture decoded, and the most memory libjpeg may take for one
// (a progressive picture keeps all its coefficients): a few bytes of header
// can claim 65535 x 65535 pixels.
constexpr long long maxPixels = 8192LL * 4096LL;
constexpr long maxDecoderMemory = 512L << 20;

// libjpeg reports errors through a callback that must not return; it jumps
// back to the decoding function, which cleans up and throws from C++ code.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOut(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void ErrorExit(j_common_ptr cinfo)
{
    JumpOut(cinfo);
}

// libjpeg only warns about damaged data and goes on, filling the rest of the
// picture with grey; such warnings end decoding. Those about metadata do not.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;  // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return;
    default:
        JumpOut(cinfo);
    }
}

void OutputMessage(j_common_ptr) {}

// Everything the decoder touches lives here, reached through one pointer
// that does not change after setjmp, so nothing is lost to the jump.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    JpegInfo info;
    QImage image;
};

// Returns false with d->err.message set when decoding failed. The libjpeg
// object is destroyed on every path.
bool Run(Decoder* d, const unsigned char* data, std::size_t size, bool wholePicture)
{
    std::memset(&d->cinfo, 0, sizeof d->cinfo);
    std::memset(&d->err, 0, sizeof d->err);
    d->cinfo.err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = ErrorExit;
    d->err.pub.emit_message = EmitMessage;
    d->err.pub.output_message = OutputMessage;

    if (setjmp(d->err.jump)) {
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }

    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = maxDecoderMemory;
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d->cinfo, TRUE);

    d->info.width = static_cast<int>(d->cinfo.image_width);
    d->info.height = static_cast<int>(d->cinfo.image_height);
    d->info.components = d->cinfo.num_components;
    d->info.precision = d->cinfo.data_precision;
    d->info.progressive = jpeg_has_multiple_scans(&d->cinfo) != 0;

    if (!wholePicture) {
        jpeg_destroy_decompress(&d->cinfo);
        return true;
    }

    if (static_cast<long long>(d->info.width) * d->info.height > maxPixels) {
        std::snprintf(d->err.message, sizeof d->err.message, "JPEG picture too large (%d x %d)", d->info.width,
                      d->info.height);
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    const bool grey = d->cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && d->cinfo.jpeg_color_space != JCS_YCbCr && d->cinfo.jpeg_color_space != JCS_RGB) {
        std::snprintf(d->err.message, sizeof d->err.message,
                      "Unsupported JPEG colour space (%d components)", d->cinfo.num_components);
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    d->cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d->cinfo);

    const int width = static_cast<int>(d->cinfo.output_width);
    const int height = static_cast<int>(d->cinfo.output_height);
    d->image = QImage(width, height, QImage::Format_RGB32);
    if (d->image.isNull()) {
        std::snprintf(d->err.message, sizeof d->err.message,
                      "JPEG picture too large (%d x %d)", width, height);
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }

    // The row buffer belongs to libjpeg's pool and goes with the object.
    const int stride = width * d->cinfo.output_components;
    JSAMPARRAY row = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE,
                                                    static_cast<JDIMENSION>(stride), 1);
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const int y = static_cast<int>(d->cinfo.output_scanline);
        if (jpeg_read_scanlines(&d->cinfo, row, 1) != 1)
            continue;  // suspension cannot happen with a memory source
        auto* out = reinterpret_cast<QRgb*>(d->image.scanLine(y));
        const JSAMPLE* in = row[0];
        if (grey) {
            for (int x = 0; x < width; ++x)
                out[x] = qRgb(in[x], in[x], in[x]);
        } else {
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[0], in[1], in[2]);
        }
    }
    jpeg_finish_decompress(&d->cinfo);
    jpeg_destroy_decompress(&d->cinfo);
    return true;
}

Decoder Decode(const unsigned char* data, std::size_t size, bool wholePicture)
{
    if (data == nullptr || size == 0)
        throw EJPEG(QStringLiteral("No JPEG data"));
    Decoder d;
    if (!Run(&d, data, size, wholePicture))
        throw EJPEG(QString::fromLocal8Bit(d.err.message));
    return d;
}

const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

}  // namespace

JpegInfo ReadJpegInfo(const unsigned char* data, std::size_t size)
{
    return Decode(data, size, false).info;
}

JpegInfo ReadJpegInfo(const QByteArray& data)
{
    return ReadJpegInfo(Bytes(data), static_cast<std::size_t>(data.size()));
}

QImage DecodeJpeg(const unsigned char* data, std::size_t size)
{
    return Decode(data, size, true).image;
}

QImage DecodeJpeg(const QByteArray& data)
{
    return DecodeJpeg(Bytes(data), static_cast<std::size_t>(data.size()));
}

QImage LoadJpegFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EJPEG(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return DecodeJpeg(file.readAll());
}
