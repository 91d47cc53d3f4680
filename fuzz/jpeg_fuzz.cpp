// JPEG pictures: any bytes either decode or fail with EJPEG; a picture that
// decodes has the size its header gave.
#include "jpeg/Jpeg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    JpegInfo info;
    try {
        info = ReadJpegInfo(data, size);
    } catch (const EJPEG&) {
        return 0;
    }
    try {
        const QImage image = DecodeJpeg(data, size);
        if (image.width() != info.width || image.height() != info.height) {
            std::fprintf(stderr, "decoded %d x %d, the header says %d x %d\n", image.width(), image.height(),
                         info.width, info.height);
            std::abort();
        }
    } catch (const EJPEG&) {
    }
    return 0;
}
