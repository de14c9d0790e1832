#pragma once
// Hand-made picture files for the readers' tests and the fuzzing seeds: small
// whole files of each format, the same cut short, and files whose headers
// declare pictures far larger than their bytes.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include "platform/imaging/JpegCodec.h"

namespace picturesamples
{

inline void putLe16(QByteArray& d, int at, uint16_t v)
{
    qToLittleEndian<uint16_t>(v, d.data() + at);
}
inline void putLe32(QByteArray& d, int at, uint32_t v)
{
    qToLittleEndian<uint32_t>(v, d.data() + at);
}

// A grey picture with something in it, as the program's own pictures have.
inline QImage GreyPattern(int w, int h)
{
    QImage p(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 3 + (x * y) / 17) & 0xFF);
    return p;
}

// The JPEG stream the image store keeps for a 640 × 480 picture.
inline QByteArray StoredJpeg(int w = 640, int h = 480)
{
    QByteArray out;
    (void)EncodeGrayJpeg(GreyPattern(w, h), 100, out);
    return out;
}

// A grey TIFF with its directory first and its strips after it, so a file cut
// short still has its directory and loses strips.
inline QByteArray StripTiff(uint32_t w, uint32_t h, uint32_t rowsPerStrip, int dataBytes = -1)
{
    const uint32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    constexpr int kEntries = 9;
    const int ifdSize = 2 + kEntries * 12 + 4;
    const int arrays = 8 + ifdSize;
    const int data = arrays + static_cast<int>(strips) * 8;
    const int64_t pixels = dataBytes >= 0 ? dataBytes : static_cast<int64_t>(w) * h;
    QByteArray d(data + static_cast<int>(pixels), '\0');
    d[0] = 'I';
    d[1] = 'I';
    putLe16(d, 2, 42);
    putLe32(d, 4, 8);
    putLe16(d, 8, kEntries);
    int at = 10;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        putLe16(d, at, tag);
        putLe16(d, at + 2, type);
        putLe32(d, at + 4, count);
        if (type == 3 && count == 1)
            putLe16(d, at + 8, static_cast<uint16_t>(value));
        else
            putLe32(d, at + 8, value);
        at += 12;
    };
    constexpr uint16_t kShort = 3, kLong = 4;
    entry(256, kLong, 1, w);
    entry(257, kLong, 1, h);
    entry(258, kShort, 1, 8);
    entry(259, kShort, 1, 1);
    entry(262, kShort, 1, 1);
    uint32_t firstOffset = static_cast<uint32_t>(data);
    uint32_t firstCount = rowsPerStrip * w;
    entry(273, kLong, strips, strips == 1 ? firstOffset : static_cast<uint32_t>(arrays));
    entry(277, kShort, 1, 1);
    entry(278, kLong, 1, rowsPerStrip);
    entry(279, kLong, strips,
        strips == 1 ? std::min<uint32_t>(firstCount, h * w) : static_cast<uint32_t>(arrays + 4 * strips));
    putLe32(d, at, 0); // no next directory
    if (strips > 1) {
        for (uint32_t s = 0; s < strips; ++s) {
            const uint32_t rows = std::min(rowsPerStrip, h - s * rowsPerStrip);
            putLe32(d, arrays + 4 * static_cast<int>(s), static_cast<uint32_t>(data) + s * rowsPerStrip * w);
            putLe32(d, arrays + 4 * static_cast<int>(strips + s), rows * w);
        }
    }
    for (int64_t i = 0; i < pixels; ++i)
        d[data + static_cast<int>(i)] = static_cast<char>((i * 5) & 0xFF);
    return d;
}

// An 8-bit run-length coded bitmap of w × 2 pixels whose header gives no
// image size, as writers of such bitmaps may leave it.
inline QByteArray RunLengthBitmap(int w = 8)
{
    QByteArray codes;
    for (int row = 0; row < 2; ++row) {
        codes += static_cast<char>(w);
        codes += static_cast<char>(0x40 + 0x40 * row);
        codes += QByteArray("\0\0", 2); // end of the row
    }
    codes += QByteArray("\0\1", 2); // end of the picture
    const int palette = 256 * 4;
    QByteArray d(14 + 40 + palette, '\0');
    d[0] = 'B';
    d[1] = 'M';
    putLe32(d, 2, static_cast<uint32_t>(d.size() + codes.size()));
    putLe32(d, 10, static_cast<uint32_t>(14 + 40 + palette));
    putLe32(d, 14, 40);
    putLe32(d, 18, static_cast<uint32_t>(w));
    putLe32(d, 22, 2);
    putLe16(d, 26, 1);
    putLe16(d, 28, 8);
    putLe32(d, 30, 1); // run-length coded, 8 bits
    putLe32(d, 34, 0); // no image size
    putLe32(d, 46, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            d[54 + 4 * i + c] = static_cast<char>(i);
    return d + codes;
}

// A bitmap header declaring the given size and depth over a few bytes of data.
inline QByteArray BitmapHeader(int32_t w, int32_t h, uint16_t bits, int dibSize = 40)
{
    QByteArray d(dibSize == 12 ? 26 + 64 : 54 + 64, '\0');
    d[0] = 'B';
    d[1] = 'M';
    putLe32(d, 2, static_cast<uint32_t>(d.size()));
    putLe32(d, 10, dibSize == 12 ? 26 : 54);
    putLe32(d, 14, static_cast<uint32_t>(dibSize));
    if (dibSize == 12) {
        putLe16(d, 18, static_cast<uint16_t>(w));
        putLe16(d, 20, static_cast<uint16_t>(h));
        putLe16(d, 22, 1);
        putLe16(d, 24, bits);
    } else {
        putLe32(d, 18, static_cast<uint32_t>(w));
        putLe32(d, 22, static_cast<uint32_t>(h));
        putLe16(d, 26, 1);
        putLe16(d, 28, bits);
    }
    return d;
}

inline uint32_t Crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header chunk declares w × h, its checksum made to match.
inline QByteArray PngDeclaring(uint32_t w, uint32_t h)
{
    QByteArray d;
    QBuffer b(&d);
    b.open(QIODevice::WriteOnly);
    GreyPattern(4, 4).save(&b, "PNG");
    qToBigEndian<uint32_t>(w, d.data() + 16);
    qToBigEndian<uint32_t>(h, d.data() + 20);
    qToBigEndian<uint32_t>(Crc32(d.mid(12, 17)), d.data() + 29);
    return d;
}

// A small JPEG whose frame header declares w × h.
inline QByteArray JpegDeclaring(uint16_t w, uint16_t h)
{
    QByteArray d = StoredJpeg(16, 16);
    const qsizetype sof = d.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof > 0) {
        qToBigEndian<uint16_t>(h, d.data() + sof + 5);
        qToBigEndian<uint16_t>(w, d.data() + sof + 7);
    }
    return d;
}

} // namespace picturesamples
