#include "platform/imaging/PictureFile.h"

#include <cstdint>
#include <cstdlib>

#include <QFile>

namespace
{

uint32_t u32(const QByteArray& d, qsizetype at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at]))
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8)
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24);
}

uint16_t u16(const QByteArray& d, qsizetype at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}

// Whether the pixel data a bitmap's headers announce lie inside the file.
bool bitmapIsWhole(const QByteArray& d)
{
    if (d.size() < 26)
        return false;
    const qint64 offBits = u32(d, 10);
    const uint32_t dibSize = u32(d, 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, imageSize = 0;
    if (dibSize == 12) { // the old core header
        width = u16(d, 18);
        height = u16(d, 20);
        bits = u16(d, 24);
    } else {
        if (dibSize < 40 || d.size() < 54)
            return false;
        width = static_cast<int32_t>(u32(d, 18));
        height = std::llabs(static_cast<int32_t>(u32(d, 22)));
        bits = u16(d, 28);
        compression = u32(d, 30);
        imageSize = u32(d, 34);
    }
    if (offBits > d.size())
        return false;
    if (compression == 0 || compression == 3) {
        const qint64 row = (width * bits + 31) / 32 * 4;
        return offBits + row * height <= d.size();
    }
    return offBits + imageSize <= d.size();
}

} // namespace

bool ReadWholePicture(const QString& path, QImage& picture, QString* why)
{
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be opened"));
    const QByteArray d = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("cannot be read"));
    bool whole = true;
    if (d.startsWith("BM"))
        whole = bitmapIsWhole(d);
    else if (d.startsWith("\x89PNG"))
        whole = d.right(12).contains("IEND");
    else if (d.startsWith("\xFF\xD8"))
        whole = d.right(64).contains("\xFF\xD9");
    if (!whole)
        return refuse(QStringLiteral("is cut short or damaged"));
    QImage img;
    if (!img.loadFromData(d) || img.isNull())
        return refuse(QStringLiteral("is no picture that can be read"));
    picture = img;
    return true;
}
