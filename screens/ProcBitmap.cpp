/*
 * Turns pictures and vector scan files into one-bit masks and draws a loaded pattern as it lies in
 * a chosen area. LoadFromFile builds an inverted grey source, in which 0 is background, and from
 * it the pattern; SetZoom then rebuilds the zoomed mask and the area view, while a move or a new
 * area rebuilds the view alone. Vector files are read in two passes, bounds first and drawing
 * second, because the bounds fix the size of the mask. Masks from MakeThresholdMask at threshold 0
 * carry bit 0 for pattern, whereas the stored pattern is flipped to bit 1.
 */
#include "screens/ProcBitmap.h"

#include <cmath>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/imaging/PictureFile.h"

namespace
{

QVector<QRgb> MonoPalette()
{
    return { qRgb(0, 0, 0), qRgb(255, 255, 255) };
}

QVector<QRgb> InvertedPalette()
{
    QVector<QRgb> p(256);
    for (int i = 0; i < 256; ++i)
        p[i] = qRgb(255 - i, 255 - i, 255 - i);
    return p;
}

// A picture of the size and format asked, or an error that says so: a size
// the memory cannot hold (a very large area rectangle, a huge vector frame)
// gives a null picture, and every write through it would fault.
QImage Allocated(int w, int h, QImage::Format format)
{
    QImage img(w, h, format);
    // A picture with a zero or negative side is null too, but that is returned without an error.
    if (img.isNull() && w > 0 && h > 0)
        throw EProcBitmapError(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels").arg(w).arg(h));
    return img;
}

// An 8-bit picture of zeros (white in inverted grey).
QImage Grey8(int w, int h)
{
    QImage img = Allocated(w, h, QImage::Format_Indexed8);
    img.setColorTable(InvertedPalette());
    img.fill(0);
    return img;
}

// Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
int Trunc(double x)
{
    return static_cast<int>(std::trunc(x));
}

uint16_t U16(const QByteArray& d, qsizetype at);

// Whether the bytes are blocks of a vector scan file end to end: each header
// whole, each block's points inside the file, nothing left over.
bool IsVectorScanData(const QByteArray& d)
{
    // Empty data never enters the loop and counts as valid.
    qsizetype at = 0;
    while (at < d.size()) {
        if (d.size() - at < 16)
            return false;
        // The high word of the count comes first: words 1 and 2 make 65538. The 64-bit type keeps
        // count * 4 from overflowing in the test below.
        const qint64 count = (static_cast<qint64>(U16(d, at + 2)) << 16) | U16(d, at + 4);
        at += 16;
        if (count * 4 > d.size() - at)
            return false;
        at += static_cast<qsizetype>(count * 4);
    }
    return true;
}

// The whole file, or nothing when it is missing, too large or no vector scan
// file (reported).
bool ReadVectorFile(const QString& fileName, QByteArray& data)
{
    const QString path = ResolvePath(fileName);
    QFile f(path);
    if (!QFileInfo::exists(path) || !f.open(QIODevice::ReadOnly))
        return false;
    // Checked before readAll, so an oversized file is never taken into memory.
    if (f.size() > kMaxVectorFileSize) {
        // Reading on would build a picture far beyond what any pattern needs.
        MessageDlg(QStringLiteral("File size over !!"), TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    data = f.readAll();
    if (!IsVectorScanData(data)) {
        // Drawn anyway, any other file would become a pattern of noise.
        MessageDlg(QStringLiteral("\"%1\" is not a vector scan file.").arg(fileName), TMsgDlgType::mtError, mbOK);
        data.clear();
        return false;
    }
    return true;
}

// Low byte first: bytes 34 12 (hex) give 0x1234. The casts to uint8_t prevent sign extension of
// bytes above 0x7F. There is no bounds check, so callers must make sure that two bytes remain.
uint16_t U16(const QByteArray& d, qsizetype at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}

// Calls onPoint(x, y) for each point of each block; a block without points
// is skipped or, when stopAtEmpty, ends the reading.
template <typename OnPoint> void ForEachPoint(const QByteArray& d, bool stopAtEmpty, OnPoint onPoint)
{
    qsizetype at = 0;
    while (d.size() - at >= 16) {
        const uint32_t count = (static_cast<uint32_t>(U16(d, at + 2)) << 16) | U16(d, at + 4);
        at += 16;
        if (count == 0) {
            if (stopAtEmpty)
                return;
            continue;
        }
        // A point is two signed 16-bit words, x then y, so bytes FF FF read as -1.
        for (uint32_t i = 0; i < count && d.size() - at >= 4; ++i, at += 4)
            onPoint(static_cast<int16_t>(U16(d, at)), static_cast<int16_t>(U16(d, at + 2)));
    }
}

// The pattern bits of a mask read as 8-bit values 0 and 1.
std::vector<uint8_t> PatternBytes(const QImage& pattern)
{
    std::vector<uint8_t> c(static_cast<size_t>(pattern.width()) * static_cast<size_t>(pattern.height()));
    for (int y = 0; y < pattern.height(); ++y) {
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
        const uchar* line = pattern.constScanLine(y);
        for (int x = 0; x < pattern.width(); ++x)
            c[static_cast<size_t>(y) * static_cast<size_t>(pattern.width()) + static_cast<size_t>(x)]
                = (line[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return c;
}

} // namespace

// Reads one byte per pixel, so the picture must be 8-bit. Values up to and including the threshold
// get bit 1, shown white; with threshold 0 on inverted grey that is the background, and the
// pattern stays at bit 0.
QImage MakeThresholdMask(const QImage& picture, int threshold)
{
    QImage mask = Allocated(picture.width(), picture.height(), QImage::Format_Mono);
    mask.setColorTable(MonoPalette());
    mask.fill(0);
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* src = picture.constScanLine(y);
        uchar* dst = mask.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            if (src[x] <= threshold)
                dst[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
    }
    return mask;
}

QImage MakeInvertedGrey(QImage& picture)
{
    // The caller's picture is itself converted, so that a pixel is three bytes in the order red,
    // green, blue.
    picture = picture.convertToFormat(QImage::Format_RGB888);
    QImage out = Grey8(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* s = picture.constScanLine(y);
        uchar* d = out.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            // Pure red gives 255 - 76.2, rounded to 179. The weights add up to 1.000001, so white
            // comes out a hair below 0 and rounds to 0. A near-white such as (254, 255, 255) gives
            // 0.3 and also becomes 0, hence background.
            const double v = 255.0 - 0.298912 * s[3 * x] - 0.586611 * s[3 * x + 1] - 0.114478 * s[3 * x + 2];
            d[x] = static_cast<uchar>(std::clamp<int64_t>(Round(v), 0, 255));
        }
    }
    return out;
}

// Bits of 0 take the colour and bits of 1 stay transparent, which suits masks from
// MakeThresholdMask. QColor::rgb() is opaque, so any transparency in the colour is dropped.
QImage MaskToColour(const QImage& mask, const QColor& colour)
{
    QImage out = Allocated(mask.width(), mask.height(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QRgb c = colour.rgb();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* line = mask.constScanLine(y);
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            if (((line[x >> 3] >> (7 - (x & 7))) & 1) == 0)
                d[x] = c;
    }
    return out;
}

bool ScanVectorBounds(const QString& fileName, TVectorFrame& frame)
{
    QByteArray data;
    if (!ReadVectorFile(fileName, data))
        return false;
    // Working on a copy leaves the caller's frame as it was when the file cannot be read.
    TVectorFrame f = frame;
    // The starting values lie outside the 16-bit range, so the first point replaces all four.
    // Without any point they remain, with each minimum above its maximum.
    f.MinX = 65535;
    f.MaxY = -65535;
    f.MaxX = -65535;
    f.MinY = 65535;
    ForEachPoint(data, false, [&](int x, int y) {
        f.MinX = std::min(f.MinX, x);
        f.MaxX = std::max(f.MaxX, x);
        f.MinY = std::min(f.MinY, y);
        f.MaxY = std::max(f.MaxY, y);
    });
    // X counts up from -32768 and Y down from 32767, both less 7168: a MinX of -25600 and a MaxY
    // of 25599 each give offset 0.
    f.OffsetX = f.MinX + 32768 - 7168;
    f.OffsetY = 32767 - f.MaxY - 7168;
    frame = f;
    return true;
}

QImage DrawVectorMask(const QString& fileName, const TVectorFrame& frame)
{
    QByteArray data;
    if (!ReadVectorFile(fileName, data))
        return QImage();
    // One pixel covers 16 units: MinX -100 and MaxX 60 give 160 / 16 + 1 = 11 columns, and x = 60
    // falls in the last, column 10.
    const int w = std::abs(frame.MaxX - frame.MinX) / 16 + 1;
    const int h = std::abs(frame.MaxY - frame.MinY) / 16 + 1;
    QImage picture = Grey8(w, h);
    // Y is flipped so that MaxY is the top row. Drawing ends at the first block without points,
    // whereas the bounds pass skips such a block and reads on.
    ForEachPoint(data, true, [&](int x, int y) {
        const int px = (x - frame.MinX) / 16;
        const int py = (frame.MaxY - y) / 16;
        // The frame comes from the caller and may not match the file; points beyond the picture
        // are dropped.
        if (px >= 0 && px < w && py >= 0 && py < h)
            picture.scanLine(py)[px] = 255;
    });
    return MakeThresholdMask(picture, 0);
}

QImage RenderVectorFile(const QString& fileName, TVectorFrame& frame)
{
    if (!ScanVectorBounds(fileName, frame))
        return QImage();
    return DrawVectorMask(fileName, frame);
}

TProcBitmap::TProcBitmap() = default;

// An unreadable file throws before any member changes, so the previous picture stays in place.
void TProcBitmap::LoadFromFile(const QString& fileName)
{
    QImage picture;
    if (!ReadWholePicture(ResolvePath(fileName), picture))
        throw EProcBitmapError(QStringLiteral("Cannot load picture ") + fileName);
    source_ = MakeInvertedGrey(picture);
    QImage pattern = MakeThresholdMask(source_, 0);
    // Inverted so that bit 1 marks every pixel that is not pure white; the
    // padding bits beyond the width keep their value.
    const int w = pattern.width();
    const int fullBytes = w / 8;
    const int rest = w % 8;
    // For a width of 13, rest is 5 and the mask 0xF8, which flips the five used bits of the last
    // byte.
    const uchar restMask = static_cast<uchar>(0xFF << (8 - rest));
    for (int y = 0; y < pattern.height(); ++y) {
        uchar* line = pattern.scanLine(y);
        for (int i = 0; i < fullBytes; ++i)
            line[i] = static_cast<uchar>(~line[i]);
        if (rest)
            line[fullBytes] ^= restMask;
    }
    pattern_ = pattern;
    SetZoom(1);
}

// Positive n enlarges n times, negative n shrinks by -n, and 0 counts as 1. Both derived pictures
// depend on the zoom and are rebuilt.
void TProcBitmap::SetZoom(int n)
{
    zoom_ = n == 0 ? 1 : n;
    RebuildZoomMask();
    RebuildAreaView();
}

void TProcBitmap::RebuildZoomMask()
{
    if (source_.isNull()) {
        zoomMask_ = QImage();
        return;
    }
    const int sw = source_.width();
    const int sh = source_.height();
    QImage zoomed;
    if (zoom_ >= 1) {
        const int n = zoom_;
        // The enlarged side is held to 4000 pixels by cropping at the right and bottom: 1500
        // columns at zoom 3 would need 4500, so 1333 are kept and fill 3999.
        const int cols = sw * n > 4000 ? 4000 / n : sw;
        const int rows = sh * n > 4000 ? 4000 / n : sh;
        zoomed = Grey8(std::max(1, cols * n), std::max(1, rows * n));
        for (int y = 0; y < rows * n; ++y) {
            const uchar* s = source_.constScanLine(y / n);
            uchar* d = zoomed.scanLine(y);
            for (int x = 0; x < cols * n; ++x)
                d[x] = s[x / n];
        }
    } else {
        const int k = -zoom_;
        // Rounds up so that a partial block at the edge still gets a pixel: 10 columns at k = 4
        // give 3, the last one covering columns 8 and 9.
        const int w = std::max(1, sw / k + (sw % k ? 1 : 0));
        const int h = std::max(1, sh / k + (sh % k ? 1 : 0));
        zoomed = Grey8(w, h);
        for (int by = 0; by < h; ++by) {
            const int y0 = by * k;
            const int y1 = std::min(y0 + k, sh);
            for (int bx = 0; bx < w; ++bx) {
                const int x0 = bx * k;
                const int x1 = std::min(x0 + k, sw);
                int sum = 0;
                for (int y = y0; y < y1; ++y) {
                    const uchar* s = source_.constScanLine(y);
                    for (int x = x0; x < x1; ++x)
                        sum += s[x];
                }
                const int count = (y1 - y0) * (x1 - x0);
                // Averages over the pixels really present in the block, dropping the fraction. In
                // a 4 x 4 block a single 255 gives 15 and stays pattern, while a single 10 gives 0
                // and turns into background.
                zoomed.scanLine(by)[bx] = static_cast<uchar>(count > 0 ? sum / count : 0);
            }
        }
    }
    zoomMask_ = MakeThresholdMask(zoomed, 0);
}

void TProcBitmap::RebuildAreaView()
{
    // An area pixel takes step_ view pixels, plus 32 extra in all: columns 0 to 99 at step 2 make
    // 232.
    const int vw = (area_.Right - area_.Left + 1) * step_ + 32;
    const int vh = (area_.Bottom - area_.Top + 1) * step_ + 32;
    if (vw <= 0 || vh <= 0) {
        areaView_ = QImage();
        return;
    }
    QImage v = Grey8(vw, vh);
    if (area_.Right < pixelPos_.x() || area_.Bottom < pixelPos_.y() || pattern_.isNull()) {
        // The pattern lies wholly outside the shown part: a view without
        // pattern pixels, so the window shows nothing of it.
        QImage empty = Allocated(vw, vh, QImage::Format_Mono);
        empty.setColorTable(MonoPalette());
        empty.fill(1);
        areaView_ = empty;
        return;
    }
    const std::vector<uint8_t> c = PatternBytes(pattern_);
    const int cw = pattern_.width();
    const int ch = pattern_.height();
    // View pixels per pattern pixel: zoom -4 at step 2 gives 0.5, zoom 3 at step 2 gives 6. Below
    // 1 several pattern pixels share a view pixel, otherwise a pattern pixel is repeated.
    const double z = (zoom_ >= 0 ? static_cast<double>(zoom_) : 1.0 / std::abs(zoom_)) * step_;
    const double s = GetStepDac();
    // Distance from the area's corner to the pattern's corner in the units of dacPos_; negative
    // when the pattern begins left of or above the area.
    const double dX = dacPos_.x() - static_cast<double>(area_.Left) * scale_;
    const double dY = dacPos_.y() - static_cast<double>(area_.Top) * scale_;
    auto C = [&](int x, int y) { return c[static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x)]; };

    if (z < 1.0) {
        const int k = Trunc(1.0 / z + 0.5);
        int vx0 = 0, sx0 = 0, vy0 = 0, sy0 = 0;
        // A pattern starting inside the area is shifted into the view by vx0; one starting before
        // it has its first sx0 columns skipped instead. At most one of the two is non-zero, and
        // rows work the same way.
        if (dX > 0)
            vx0 = Trunc(dX / s + 0.5);
        else
            sx0 = Trunc(std::fabs(dX / s * k + 0.5));
        if (dY > 0)
            vy0 = Trunc(dY / s + 0.5);
        else
            sy0 = Trunc(std::fabs(dY / s * k + 0.5));
        // The last pixel a block reads must lie inside the pattern, because C does no range check;
        // an incomplete block at the edge is not drawn.
        for (int r = 0; r + vy0 < vh && r * k + sy0 + k - 1 < ch; ++r) {
            uchar* d = v.scanLine(r + vy0);
            for (int col = 0; vx0 + col < vw && col * k + sx0 + k - 1 < cw; ++col) {
                int sum = 0;
                for (int yy = 0; yy < k; ++yy)
                    for (int xx = 0; xx < k; ++xx)
                        sum += C(col * k + sx0 + xx, r * k + sy0 + yy);
                // The values are 0 or 1, so the integer quotient is 1 just when the whole block is
                // pattern: three of four set gives 3 / 4 = 0.
                d[vx0 + col] = static_cast<uchar>(sum / (k * k));
            }
        }
    } else {
        // The factor is rounded to a whole number, so zoom -2 at step 3, which is 1.5, draws at 2.
        const int m = Trunc(z + 0.5);
        int vx0 = 0, sx0 = 0, vy0 = 0, sy0 = 0;
        if (dX >= 0)
            vx0 = Trunc(dX / s + 0.5);
        else
            sx0 = Trunc(std::fabs(dX / s + 0.5));
        if (dY >= 0)
            vy0 = Trunc(dY / s + 0.5);
        else
            sy0 = Trunc(std::fabs(dY / s + 0.5));
        const int ew = cw * m;
        const int eh = ch * m;
        // x and y run over the enlarged pattern: at m = 6, x from 0 to 5 reads pattern column 0.
        for (int y = sy0; y < eh && vy0 + y - sy0 < vh; ++y) {
            uchar* d = v.scanLine(vy0 + y - sy0);
            for (int x = sx0; x < ew && vx0 + x - sx0 < vw; ++x)
                d[vx0 + x - sx0] = C(x / m, y / m);
        }
    }
    areaView_ = MakeThresholdMask(v, 0);
}

void TProcBitmap::SetAreaRect(const TAreaRect& r)
{
    area_ = r;
    RebuildAreaView();
}

void TProcBitmap::MoveTo(QPoint dac)
{
    // dacPos_ is the position the drawing uses; pixelPos_ is derived from it for the test whether
    // the pattern lies beyond the area. With a scale_ of 10, dac 47 becomes pixel 5.
    dacPos_ = dac;
    pixelPos_ = QPoint(
        Trunc(static_cast<double>(dac.x()) / scale_ + 0.5), Trunc(static_cast<double>(dac.y()) / scale_ + 0.5));
    RebuildAreaView();
}

void TProcBitmap::SetPosX(double x)
{
    // The position is rounded to a whole dac unit, so GetPos may return a slightly different
    // value: with a scale_ of 10, 4.72 is stored as 47 and read back as 4.7.
    MoveTo(QPoint(Trunc(scale_ * x + 0.5), dacPos_.y()));
}

void TProcBitmap::SetPosY(double y)
{
    MoveTo(QPoint(dacPos_.x(), Trunc(scale_ * y + 0.5)));
}

void TProcBitmap::GetPos(double& x, double& y) const
{
    x = static_cast<double>(dacPos_.x()) / scale_;
    y = static_cast<double>(dacPos_.y()) / scale_;
}

// From 1 to scale_ - 1, n is the new step itself; a negative n halves the step, and 0 or anything
// from scale_ up doubles it. The result stays within 1 and scale_. The area view is not redrawn
// here and shows the new step at its next rebuild.
void TProcBitmap::ChangeStep(int n)
{
    if (n > 0 && n < scale_)
        step_ = n;
    else if (n < 0)
        step_ = step_ / 2;
    else
        step_ = step_ * 2;
    step_ = std::clamp(step_, 1, scale_);
}

// Leaves the loaded picture and pattern untouched: the mask goes to the caller, and VectorFrame
// keeps the bounds found.
QImage TProcBitmap::LoadVectorFile(const QString& fileName)
{
    return RenderVectorFile(fileName, VectorFrame);
}
