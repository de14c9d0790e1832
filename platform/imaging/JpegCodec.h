#pragma once
// JPEG streams through libjpeg-turbo, in memory. The image store keeps each
// full picture as an 8-bit grey JPEG stream; decoding gives a grey or colour
// picture as the stream holds it.

#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QString>

// Encodes width × height 8-bit grey pixels (rows `stride` bytes apart) at the
// quality (1..100). False, with the library's reason in `why`, on failure.
[[nodiscard]] bool EncodeGrayJpeg(const uint8_t* pixels, int width, int height, int stride, int quality,
    QByteArray& out, QString* why = nullptr);
// The same for a picture; any format is turned to 8-bit grey first.
[[nodiscard]] bool EncodeGrayJpeg(const QImage& picture, int quality, QByteArray& out, QString* why = nullptr);

// Decodes a stream into an 8-bit grey picture (a grey stream) or a 32-bit RGB
// one. False for a stream that is damaged or cut short (any warning of the
// decoder counts), or whose header declares a picture larger than any reader
// takes (PictureLimits.h), which is refused before it is decoded.
[[nodiscard]] bool DecodeJpeg(const QByteArray& stream, QImage& picture, QString* why = nullptr);
