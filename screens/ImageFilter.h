#pragma once
// Filters on 8-bit grey bitmaps (one byte per pixel: grey or indexed
// pictures; other formats are read as their grey level). The region
// filters take the rectangle (x0, y0, w, h) of the source, read beyond the
// bitmap's edges by replicating (convolution, box mean) or mirroring
// (surround mean) its border, and leave a w × h bitmap in dest. A null dest
// starts as a copy of the source. Source and dest may be the same bitmap.

#include <cstdint>

class QImage;
class QString;

// The rectangle convolved with an n × n kernel (row-major, n odd); a kernel
// of all ones is the box mean.
void ConvolveRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t* kernel, int n, int w, int h);
// The n × n mean, truncated. The kernel is not read.
void BoxMeanRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t* kernel, int n, int w, int h);
// The mean of the n × n window without its central 3 × 3, truncated. A
// window below 5 has no surround; it is taken as 5.
void SurroundMeanRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t* kernel, int n, int w, int h);
// The window size the flattening uses for a picture width and ratio (odd).
[[nodiscard]] int FlattenWindow(int width, double ratio);
// dest := 200 + source − surround mean over the size × size square, held
// within 0 … 255; dest may be the source itself.
void FlattenBackground(const QImage& source, QImage& dest, int size, double ratio);

// Grey opening (procMode 0x200) or binary erosion (0x1000) of a bitmap file
// in place; false when the file could not be read or written.
bool OpenImageFile(const QString& fileName, int iterations, int procMode);
bool ErodeImageFile(const QString& fileName, int iterations, int procMode);
