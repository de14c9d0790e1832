#pragma once
// The optical microscope's ".omf" file (little-endian, signed 32-bit
// integers, IEEE doubles): the magic 0xABCDEF00, the point count, one record
// per point with three image controls written as class-library component
// streams, then an optional trailer with the wafer-size code and up to five
// reference blocks.

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace omfile
{

// A control's picture as the file holds it: the bitmap file's bytes, kept
// as they are so that storing them needs no decoding, and its size.
struct Picture {
    QByteArray bmp;
    QSize size;
    // The bitmap decoded.
    [[nodiscard]] QImage image() const { return QImage::fromData(bmp, "BMP"); }
};

struct Point {
    double x = 0.0; // mm
    double y = 0.0;
    double z = 0.0;
    std::array<Picture, 3> pictures; // A, B, C
};

struct Reference {
    double x1 = 0.0, y1 = 0.0, z1 = 0.0;
    double x2 = 0.0, y2 = 0.0, z2 = 0.0;
};

struct Content {
    std::vector<Point> points;
    std::optional<int> sizeCode; // the trailer's wafer-size code K
    std::vector<Reference> references; // blocks 0..4 as far as the file holds them
};

enum class Result { Read, NotOmf, Damaged };

// Reads the whole file (the pictures take copies of their bytes, so the
// file's bytes may go afterwards); Damaged (with the reason) when a record is cut off,
// a component stream cannot be read or a picture is no bitmap.
[[nodiscard]] Result Read(const QByteArray& bytes, Content& content, QString& error);
// The same read from an open file: its records are read a few kilobytes at a
// time and each picture's bytes straight into a buffer of its own, so the
// file is never held whole. A file that cannot be read to its end is Damaged.
[[nodiscard]] Result Read(QIODevice& file, Content& content, QString& error);
// The wafer size text of a trailer's size code: " 50", "125", "150", "200",
// "300", and "300" for any other code.
[[nodiscard]] QString WaferSizeText(int code);
// The picture of an image control written as a component stream, from pos
// on; pos then stands after the stream. nullopt when it is no such stream or
// its picture is no bitmap.
[[nodiscard]] std::optional<Picture> ReadImageComponent(const QByteArray& bytes, qsizetype& pos, QString& error);
// The size of a bitmap file's picture when the bytes are a whole bitmap
// file. Uncompressed 24- and 32-bit pictures are checked by their header
// and the bytes their rows need; any other kind is decoded.
[[nodiscard]] std::optional<QSize> BitmapFileSize(const QByteArray& bmp);

} // namespace omfile
