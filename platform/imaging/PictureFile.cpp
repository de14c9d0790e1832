#include "platform/imaging/PictureFile.h"

#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QList>
#include <QSaveFile>

#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PictureLimits.h"
#include "platform/imaging/TiffCodec.h"

namespace
{

uint32_t le32(const QByteArray& d, qsizetype at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at]))
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8)
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24);
}

uint16_t le16(const QByteArray& d, qsizetype at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}

uint32_t be32(const QByteArray& d, qsizetype at)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24)
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8)
        | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3]));
}

enum class Verdict { Whole, CutShort, TooLarge, Damaged };

struct HeaderCheck {
    Verdict verdict = Verdict::Whole;
    int64_t width = 0;
    int64_t height = 0;
};

// Whether a run-length coded bitmap's codes reach their end-of-picture mark
// inside the file. Pairs of a count and a value; a zero count is an escape:
// 0 ends a row, 1 ends the picture, 2 a jump of (dx, dy), and 3 or more that
// many literal pixels, padded to a whole 16-bit word. Without the mark the
// reader would fill the rest of the picture as it likes.
bool runLengthCodesAreWhole(const QByteArray& d, qsizetype from, bool fourBits)
{
    const qsizetype end = d.size();
    qsizetype at = from;
    while (at + 2 <= end) {
        const auto count = static_cast<uint8_t>(d[at]);
        const auto value = static_cast<uint8_t>(d[at + 1]);
        at += 2;
        if (count != 0 || value == 0)
            continue;
        if (value == 1)
            return true;
        if (value == 2) {
            at += 2;
        } else {
            const qsizetype literal = fourBits ? (value + 1) / 2 : value;
            at += (literal + 1) / 2 * 2;
        }
    }
    return false;
}

// The headers of a Windows bitmap, checked against the file: the declared
// size against the bound and the pixel data against the bytes that follow.
// Everything is worked out in 64 bits after the bound, so no product of
// header fields can overflow.
HeaderCheck checkBitmap(const QByteArray& d)
{
    HeaderCheck c;
    if (d.size() < 26)
        return { Verdict::CutShort };
    const int64_t offBits = le32(d, 10);
    const uint32_t dibSize = le32(d, 14);
    int64_t bits = 0, compression = 0, imageSize = 0;
    if (dibSize == 12) { // the old core header
        c.width = le16(d, 18);
        c.height = le16(d, 20);
        bits = le16(d, 24);
    } else {
        if (dibSize < 40 || d.size() < 54)
            return { Verdict::CutShort };
        c.width = static_cast<int32_t>(le32(d, 18));
        c.height = std::llabs(static_cast<int64_t>(static_cast<int32_t>(le32(d, 22))));
        bits = le16(d, 28);
        compression = le32(d, 30);
        imageSize = le32(d, 34);
    }
    if (!PictureSizeAllowed(c.width, c.height)) {
        c.verdict = c.width > 0 && c.height > 0 ? Verdict::TooLarge : Verdict::Damaged;
        return c;
    }
    if (bits == 0 || bits > 64)
        c.verdict = Verdict::Damaged;
    else if (offBits > d.size())
        c.verdict = Verdict::CutShort;
    else if (compression == 0 || compression == 3 || compression == 6) {
        const int64_t row = (c.width * bits + 31) / 32 * 4;
        if (offBits + row * c.height > d.size())
            c.verdict = Verdict::CutShort;
    } else if (compression == 1 || compression == 2) {
        if ((imageSize > 0 && offBits + imageSize > d.size()) || !runLengthCodesAreWhole(d, offBits, compression == 2))
            c.verdict = Verdict::CutShort;
    } else if (imageSize == 0 || offBits + imageSize > d.size()) {
        c.verdict = Verdict::CutShort;
    }
    return c;
}

// A PNG ends with its IEND chunk; its IHDR chunk comes first and gives the size.
HeaderCheck checkPng(const QByteArray& d)
{
    HeaderCheck c;
    if (d.size() < 24 || d.mid(12, 4) != "IHDR")
        return { Verdict::CutShort };
    c.width = be32(d, 16);
    c.height = be32(d, 20);
    if (!PictureSizeAllowed(c.width, c.height))
        c.verdict = c.width > 0 && c.height > 0 ? Verdict::TooLarge : Verdict::Damaged;
    else if (!d.right(12).contains("IEND"))
        c.verdict = Verdict::CutShort;
    return c;
}

bool refusePicture(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool DecodeWholePicture(const QByteArray& d, QImage& picture, QString* why)
{
    if (d.startsWith("\xFF\xD8"))
        return DecodeJpeg(d, picture, why);
    if (d.startsWith(QByteArray("II*\0", 4)) || d.startsWith(QByteArray("MM\0*", 4)))
        return DecodeTiff(d, picture, why);
    HeaderCheck check;
    if (d.startsWith("BM"))
        check = checkBitmap(d);
    else if (d.startsWith("\x89PNG"))
        check = checkPng(d);
    switch (check.verdict) {
    case Verdict::Whole:
        break;
    case Verdict::CutShort:
        return refusePicture(why, QStringLiteral("is cut short or damaged"));
    case Verdict::TooLarge:
        return refusePicture(why, PictureTooLargeReason(check.width, check.height));
    case Verdict::Damaged:
        return refusePicture(why, QStringLiteral("has a damaged header"));
    }
    QBuffer buffer;
    buffer.setData(d);
    if (!buffer.open(QIODevice::ReadOnly))
        return refusePicture(why, QStringLiteral("cannot be read"));
    QImageReader reader(&buffer);
    // Whatever the format, the size its header declares is checked first.
    const QSize declared = reader.size();
    if (declared.isValid() && !PictureSizeAllowed(declared.width(), declared.height()))
        return refusePicture(why, PictureTooLargeReason(declared.width(), declared.height()));
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return refusePicture(why, QStringLiteral("is no picture that can be read"));
    // A format that tells its size only while decoding is held to the bound all the same.
    if (!PictureSizeAllowed(img.width(), img.height()))
        return refusePicture(why, PictureTooLargeReason(img.width(), img.height()));
    picture = std::move(img);
    return true;
}

bool ReadWholePicture(const QString& path, QImage& picture, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return refusePicture(why, QStringLiteral("cannot be opened"));
    const QByteArray d = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return refusePicture(why, QStringLiteral("cannot be read"));
    return DecodeWholePicture(d, picture, why);
}

bool WriteGreyBitmap(const QImage& picture, const QString& path)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QImage indexed(grey.constBits(), grey.width(), grey.height(), grey.bytesPerLine(), QImage::Format_Indexed8);
    QList<QRgb> ramp(256);
    for (int k = 0; k < 256; ++k)
        ramp[k] = qRgb(k, k, k);
    indexed.setColorTable(ramp);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && indexed.save(&file, "BMP") && file.commit();
}
