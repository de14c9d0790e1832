#pragma once
// The bitmap-to-vector converter: turns a picture into a vector scan file of
// strokes for the scan control. A point is processed where the picture's grey
// exceeds DENSITY_THRESHOLD x 255, so white is milled. Points lie every
// DOT_INTERVAL DAC units from (PLACEMENT_X, PLACEMENT_Y), one picture pixel
// being SCALE DAC units, X right and Y up. The points are ordered either as
// a raster (primary and secondary direction, serpentine, interlace) or, in
// surface mode, as rings that follow the shape's outline from the outside in
// or the inside out. A move longer than BLANKING_ENABLE_DISTANCE points
// starts a new stroke.
//
// The file is a sequence of strokes, each a 16-byte header (little-endian
// words: magic 0x4949, point count high and low, dwell in ns high and low,
// flags with bit 0 "starts with a blanked move", blank wait, settle wait)
// followed by its points as two signed 16-bit DAC values.
//
// The program `bvect` takes three names (bitmap, condition file, vector
// file), prints nothing on success and one error line on failure.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QPoint>
#include <QString>

namespace cv
{
class Mat;
}

namespace bvect
{

enum class Direction : uint8_t { PlusX, MinusX, PlusY, MinusY };

struct Conditions {
    int32_t Scale = 64;
    int32_t DotInterval = 64;
    int32_t PlacementX = -32768;
    int32_t PlacementY = 32767;
    bool AreaJump = false;
    bool SurfaceScan = false;
    bool Anticlockwise = false;
    bool StartOutside = true;
    Direction Primary = Direction::PlusX;
    Direction Secondary = Direction::MinusY;
    bool Serpentine = true;
    int32_t InterlaceNumber = 1;
    bool InterlaceOpposite = true;
    double DensityThreshold = 0.5;
    qint64 MaxFileSize = 8 * 1024 * 1024;
    int32_t VectorFieldSize = 65536;
    bool BlankBit = true;
    int32_t BlankingDistance = 10;
    uint32_t BeamTime = 1000; // ns a point
    uint16_t BWait = 0;
    uint16_t SWait = 0;
    bool ProcessBit = true;
};

inline constexpr uint16_t kStrokeMagic = 0x4949;
inline constexpr int kStrokeHeaderBytes = 16;
inline constexpr uint16_t kStrokeBlanked = 0x0001;

// Reads "KEY = VALUE;" lines. A key missing keeps its default; an unknown
// key, a value out of its range or both directions on one axis is an error.
[[nodiscard]] bool ParseConditions(const QString& text, Conditions& out, QString& error);
// "8M", "512K", "1G" or plain bytes.
[[nodiscard]] bool ParseFileSize(const QString& text, qint64& bytes);

// The vector scan data of an 8-bit grey picture, or an error.
[[nodiscard]] bool Convert(const cv::Mat& grey, const Conditions& c, QByteArray& out, QString& error);

struct Stroke {
    uint32_t DwellNs = 0;
    uint16_t Flags = 0;
    uint16_t BlankWait = 0;
    uint16_t SettleWait = 0;
    std::vector<QPoint> Points;
};
// The strokes of vector scan data up to the first bad header.
[[nodiscard]] std::vector<Stroke> ReadStrokes(const uint8_t* data, size_t size);
[[nodiscard]] inline std::vector<Stroke> ReadStrokes(const QByteArray& data)
{
    return ReadStrokes(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
}

// The whole run on files: the vector file is replaced only when complete.
[[nodiscard]] bool ConvertFiles(const QString& bitmap, const QString& conditions, const QString& vector, QString& error);
// The program's body: arguments as the program got them.
int Main(int argc, char** argv);

} // namespace bvect
