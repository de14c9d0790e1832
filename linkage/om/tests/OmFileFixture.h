#pragma once
// ".omf" files for tests: points with three image controls written as the
// platform writes a component (signature, class and object name, the
// properties, the picture's data as binary), and the optional trailer.

#include <cstring>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace omfixture
{

inline void putI32(QByteArray& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
inline void putF64(QByteArray& out, double v)
{
    uint64_t u = 0;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
inline void putShort(QByteArray& out, const QByteArray& s)
{
    out += static_cast<char>(s.size());
    out += s;
}

// A picture of the size filled with the colour, in the image format.
inline QByteArray pictureFile(int width, int height, QRgb colour, const char* format = "BMP",
    QImage::Format pixels = QImage::Format_RGB32)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    image = image.convertToFormat(pixels);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An image control whose picture is the graphic class with the file's bytes.
inline QByteArray imageComponentOf(const QByteArray& graphic, const QByteArray& file, const QByteArray& name)
{
    QByteArray data;
    putShort(data, graphic);
    putI32(data, static_cast<int32_t>(file.size()));
    data += file;

    QByteArray out("TPF0");
    putShort(out, "TImage");
    putShort(out, name);
    putShort(out, "Left");
    out += '\x03'; // a 16-bit integer
    out += QByteArray("\x10\x00", 2);
    putShort(out, "Caption"); // a text, as other properties may be
    out += '\x06';
    putShort(out, "pic");
    putShort(out, "Picture.Data");
    out += '\x0A'; // binary
    putI32(out, static_cast<int32_t>(data.size()));
    out += data;
    putShort(out, "Stretch");
    out += '\x09'; // true
    out += '\0'; // end of the properties
    out += '\0'; // no children
    return out;
}

// An image control holding a bitmap of the size, filled with the colour.
inline QByteArray imageComponent(int width, int height, QRgb colour, const QByteArray& name = "Image1")
{
    return imageComponentOf("TBitmap", pictureFile(width, height, colour), name);
}

struct PointSpec {
    double x, y, z;
    QSize a { 8, 6 };
    QSize b { 8, 6 };
    QSize c { 8, 6 };
};

inline QByteArray file(const std::vector<PointSpec>& points, int sizeCode = -1, int blocks = 0)
{
    QByteArray out;
    putI32(out, static_cast<int32_t>(0xABCDEF00u));
    putI32(out, static_cast<int32_t>(points.size()));
    for (const PointSpec& p : points) {
        putI32(out, 0);
        putI32(out, 0);
        out += imageComponent(p.a.width(), p.a.height(), qRgb(255, 0, 0), "ImgA");
        putI32(out, 0);
        putF64(out, p.x);
        putF64(out, p.y);
        putF64(out, p.z);
        putF64(out, 0.0);
        out += imageComponent(p.b.width(), p.b.height(), qRgb(0, 255, 0), "ImgB");
        putI32(out, 0);
        for (int i = 0; i < 4; ++i)
            putF64(out, 0.0);
        out += imageComponent(p.c.width(), p.c.height(), qRgb(0, 0, 255), "ImgC");
        putI32(out, 0);
        for (int i = 0; i < 4; ++i)
            putF64(out, 0.0);
    }
    if (sizeCode < -1)
        return out;
    if (sizeCode >= 0 || blocks > 0) {
        out += QByteArray(8, '\0');
        putI32(out, sizeCode);
        // Block b: X1 = 10 b + 1, Y1 = 10 b + 2, Z1 = 10 b + 3, X2 = 10 b + 5, Y2 = 10 b + 6, Z2 = 10 b + 7.
        for (int b = 0; b < blocks; ++b)
            for (int k = 0; k < 8; ++k)
                putF64(out, k == 3 || k == 7 ? 0.0 : 10.0 * b + k + 1);
    }
    return out;
}

} // namespace omfixture
