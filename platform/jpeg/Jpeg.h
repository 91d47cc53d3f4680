// JPEG pictures decoded from memory into QImage with libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <exception>

// Raised for any picture that libjpeg cannot decode: not a JPEG, cut short,
// damaged, or of a kind that is not supported (e.g. CMYK).
class EJPEG : public std::exception {
public:
    explicit EJPEG(const QString& message);
    QString message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// What the header of a JPEG stream says, without decoding the picture.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;     // 1 grey, 3 colour
    int precision = 0;      // bits per sample
    bool progressive = false;
};

// Reads only the header. Throws EJPEG if the data is not a readable JPEG.
JpegInfo ReadJpegInfo(const QByteArray& data);
JpegInfo ReadJpegInfo(const unsigned char* data, std::size_t size);

// Decodes a whole picture into a QImage of Format_RGB32 (grey pictures are
// expanded to equal red, green and blue). Data that is cut short or damaged
// throws EJPEG rather than returning a picture with grey gaps; so does a
// picture of more than 8192 x 4096 pixels ("JPEG picture too large (w x h)"),
// refused from its header before any of its memory is taken.
QImage DecodeJpeg(const QByteArray& data);
QImage DecodeJpeg(const unsigned char* data, std::size_t size);

// Reads a file and decodes it; a file that cannot be read throws EJPEG too.
QImage LoadJpegFile(const QString& path);
