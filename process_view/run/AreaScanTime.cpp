/*
 * Works out how many passes an area needs for its dose and how long a given number of passes
 * takes. AreaScanCount derives the count from DoseRate and StepCount and stores it in the area
 * before AreaTime and ScanTime add up the time, because both read it from there. ScanTime cuts the
 * area into strips or growing rectangles and charges each through FrameTime, or measures a bitmap
 * through ScanMask and BitmapFrameTime. Timing also writes to the area, for instance its frame
 * wait.
 */
#include "process_view/run/AreaScanTime.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <QtEndian>

#include "platform/base/AtomicFile.h"
#include "platform/base/Paths.h"
#include "processing/KYRProcArea.h"
#include "processing/VectorScanTime.h"
#include "screens/ProcBitmap.h"
#include "screens/conditions/BeamCtrl.h"

namespace areatime
{

namespace
{

int32_t roundHalfEven(double v)
{
    return static_cast<int32_t>(std::nearbyint(v));
}

bool slopeLike(const TKYRProcData& a)
{
    return a.Kind() == pkSlope || a.Param.SlopeDepo;
}

bool stepsAlongX(uint8_t finishLine)
{
    return finishLine == 0 || finishLine == 2;
}

double tanDeg(double deg)
{
    return std::tan(deg * std::numbers::pi / 180.0);
}

// Widens a step across its direction of travel by d pixels on each side.
void spreadStep(TStepRect& r, bool alongX, int32_t d, const TKYRProcData& a, const TDacScale& dac)
{
    // Start and points follow from the moved edge and the widened size: a height of 10 with d = 3
    // becomes 16, which at 8 DAC steps per pixel and a pitch of 4 is 32 points.
    if (alongX) {
        r.Top -= d;
        r.Y0 = dac.Origin + dac.StepY * r.Top;
        r.Height += 2 * d;
        r.NY = a.ScanPitchY > 0 ? roundHalfEven(double(r.Height) * dac.StepY / a.ScanPitchY) : r.Height;
    } else {
        r.Left -= d;
        r.X0 = dac.Origin + dac.StepX * r.Left;
        r.Width += 2 * d;
        r.NX = a.ScanPitchX > 0 ? roundHalfEven(double(r.Width) * dac.StepX / a.ScanPitchX) : r.Width;
    }
}

TStepRect startRect(const TKYRProcData& a, bool scanWindow, const TDacScale& dac)
{
    TStepRect r;
    r.Left = a.Left;
    r.Top = a.Top;
    r.Width = a.Right - a.Left + 1;
    r.Height = a.Bottom - a.Top + 1;
    if (scanWindow) {
        r.NX = ScanPointsX(a);
        r.NY = ScanPointsY(a);
        r.X0 = a.ScanLeft;
        r.Y0 = a.ScanTop;
    } else {
        r.NX = r.Width;
        r.NY = r.Height;
        r.X0 = dac.Origin + dac.StepX * a.Left;
        r.Y0 = dac.Origin + dac.StepY * a.Top;
    }
    return r;
}

TDacScale timingScale(const TAreaTimeInputs& in)
{
    return TDacScale { 0, in.DacPerPixelX, in.DacPerPixelY };
}

// The time of the raster frames of steps 1..k whose step ends at the
// targets c(i), and the step sizes.
template <typename Target, typename Rect>
double steppedTime(int32_t k, Target target, Rect rect, const TAreaTimeInputs& in, bool fast, int32_t dummy,
    double d, double extraPerStep, int32_t& lastTarget, TStepRect& lastRect)
{
    // Targets are running totals, so a step costs the scans since the previous target: 25 and 50
    // charge 25 frames each. The last target and rectangle let the caller take off scans beyond
    // the number asked for.
    double time = 0.0;
    int32_t previous = 0;
    for (int32_t i = 1; i <= k; ++i) {
        const int32_t c = target(i);
        const TStepRect r = rect(i);
        time += (c - previous) * FrameTime(in, fast, r.NX + dummy, r.NY, d) + kStepOverheadUs + extraPerStep;
        previous = c;
        lastRect = r;
    }
    lastTarget = previous;
    return time;
}

QByteArray monoBmpBytes(const QImage& mask)
{
    const int w = mask.width();
    const int h = mask.height();
    const int rowBytes = ((w + 31) / 32) * 4;
    const quint32 imageBytes = static_cast<quint32>(rowBytes) * static_cast<quint32>(h);
    const quint32 offset = 14 + 40 + 8;
    QByteArray out(static_cast<qsizetype>(offset + imageBytes), '\0');
    auto* p = reinterpret_cast<uchar*>(out.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(offset + imageBytes, p + 2);
    qToLittleEndian<quint32>(offset, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(w, p + 18);
    qToLittleEndian<qint32>(h, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(1, p + 28);
    qToLittleEndian<quint32>(0, p + 30);
    qToLittleEndian<quint32>(imageBytes, p + 34);
    qToLittleEndian<qint32>(2835, p + 38);
    qToLittleEndian<qint32>(2835, p + 42);
    qToLittleEndian<quint32>(2, p + 46);
    qToLittleEndian<quint32>(0, p + 50);
    // Palette: index 0 black, index 1 white (blue, green, red, reserved).
    p[54 + 4] = p[54 + 5] = p[54 + 6] = 0xFF;
    const int copy = std::min<int>(rowBytes, static_cast<int>(mask.bytesPerLine()));
    // A positive height in the header means the bottom row comes first, so the rows go in
    // reversed.
    for (int y = 0; y < h; ++y)
        std::memcpy(p + offset + static_cast<size_t>(h - 1 - y) * rowBytes, mask.constScanLine(y), copy);
    return out;
}

} // namespace

int64_t TriangularSum(int64_t n)
{
    return n <= 0 ? 0 : n * (n + 1) / 2;
}

// A divisor of 0 gives 0, so a pitch or section height of 0 yields a zero result instead of
// spreading infinity through the sums.
double SafeDiv(double a, double b)
{
    if (b == 0.0 || !std::isfinite(b))
        return 0.0;
    const double v = a / b;
    return std::isfinite(v) ? v : 0.0;
}

double AddDwell(double dwell)
{
    int32_t r = 0;
    int32_t c = 0;
    return TScanCtrl::DwellToScanCode(dwell, r, c);
}

double FastDwell(double dwell)
{
    int32_t c = 0;
    return TScanCtrl::TimeToCount22(dwell, c);
}

double Method3Dwell(double dwell)
{
    int32_t c = 0;
    return TScanCtrl::TimeToCount47(dwell, c);
}

double BitmapDwell(double dwell, int32_t& range, int32_t& count)
{
    return TScanCtrl::TimeToRangeCount25(dwell, range, count);
}

double VectorDwell(double dwell)
{
    int32_t c = 0;
    return TScanCtrl::TimeToCount37(dwell, c);
}

void LineBlankingToWaits(double timeUs, int32_t bWait, int32_t sWait, int32_t& b, int32_t& s)
{
    TScanCtrl::TimeToCounts375(bWait, sWait, timeUs, b, s);
}

int32_t FrameBlankingToWait(double timeUs)
{
    return TScanCtrl::TimeToWaitCode(timeUs);
}

// ScanTime puts in its own fixed count for a dwell below 1. A dummy time of 10 at a dwell of 4
// gives 2.5, rounded to 2.
int32_t AddDummyCount(const TAreaTimeInputs& in, double dwell)
{
    return dwell >= 1.0 ? roundHalfEven(in.AddDummyTime / dwell) : 0;
}

// Only a fast image multiplies by frames, and its dwell of 0.1 leads to the 160000 branch: density
// 0 and 4 frames give (160000 + 20000) * 4 = 720000.
double MonitorImageTime(uint8_t density, bool fast, double speedDwell, int32_t frames)
{
    const double factor = density == 1 ? 4.0 : density == 2 ? 16.0 : 1.0;
    const double dwell = fast ? 0.1 : speedDwell;
    double time = dwell < 1.0 ? 160000.0 * factor : dwell * 1000.0 * 1000.0 * factor;
    if (fast)
        time = (time + 20000.0) * frames;
    return time;
}

// Sums ticks: each of the ny lines costs its wait, a fixed overhead and nx dwells, and the frame
// adds its own wait and overhead once. A dwell of 1 makes q = 80.
double FrameTime(const TAreaTimeInputs& in, bool fast, double nx, double ny, double d)
{
    const double q = d * 1000.0 / 12.5;
    const double ticks = fast ? ((3.0 * in.FpSWait + 404.0) + nx * q + 45.0) * ny + 3.0 * in.FpFWait + 790.0 + 53.0
                              : ((3.0 * in.AddSWait + 394.0) + nx * q + 37.0) * ny + 3.0 * in.AddFWait + 790.0 + 53.0;
    return ticks * kTickUs;
}

// Both ends count: 0 to 100 at pitch 10 gives 11 points, and so does 0 to 105, because the
// division drops the rest.
int32_t ScanPointsX(const TKYRProcData& a)
{
    return a.ScanPitchX > 0 ? (a.ScanRight - a.ScanLeft) / a.ScanPitchX + 1 : 1;
}

int32_t ScanPointsY(const TKYRProcData& a)
{
    return a.ScanPitchY > 0 ? (a.ScanBottom - a.ScanTop) / a.ScanPitchY + 1 : 1;
}

// The rate is proportional to dwell, so a caller can pass 1.0 and divide the dose by the result to
// get the dwell for a single pass.
double DoseRate(const TKYRProcData& area, const TAreaTimeInputs& in, double pitch, double dwell)
{
    double px = area.ScanPitchX;
    double py = area.ScanPitchY;
    if (area.AreaStyle == procstyle::Bitmap) {
        const int32_t shrink = std::abs(area.Param.BitmapShrink);
        px = py = 64 / std::max(1, shrink);
    }
    const double perArea = SafeDiv(kChargesPerPaUsUm2 * dwell * in.ProbeCurrent, pitch * pitch) / 1.0e15;
    return perArea * SafeDiv(in.DacPerPixelX, px) * SafeDiv(in.DacPerPixelY, py);
}

// The total count must be set first, since an area without scans has one step. Method 2 makes each
// pixel a step, method 6 each scan point.
int32_t StepCount(const TKYRProcData& a)
{
    const TProcParam& p = a.Param;
    if ((a.Kind() == pkEtch && p.ScanMethod == 0) || (a.Kind() == pkDepo && !p.SlopeDepo) || a.TotalCount() <= 0)
        return 1;
    int32_t n = 1;
    if (stepsAlongX(p.FinishLine)) {
        n = p.ScanMethod == 2 ? a.Right - a.Left + 1 : p.ScanMethod == 6 ? ScanPointsX(a) : p.StepCount;
    } else if (p.FinishLine == 1 || p.FinishLine == 3) {
        n = p.ScanMethod == 2 ? a.Bottom - a.Top + 1 : p.ScanMethod == 6 ? ScanPointsY(a) : p.StepCount;
    }
    return std::max(1, n);
}

// Step k covers k of n parts, or n - k + 1 when the finish type is not 0: width 100 in 4 steps
// starts at 25 and grows, or starts at 100 and shrinks.
TStepRect GrowRect(const TKYRProcData& a, int32_t k, int32_t n, double spreadDeg, const TDacScale& dac)
{
    const TProcParam& p = a.Param;
    TStepRect r = startRect(a, p.ScanMode == 1, dac);
    n = std::max(1, n);
    const double m = p.FinishType == 0 ? k : n - k + 1;
    const bool spread = spreadDeg > 0.001;
    if (stepsAlongX(p.FinishLine)) {
        r.Width = roundHalfEven(r.Width * m / n);
        r.NX = roundHalfEven(r.NX * m / n);
        // The spread uses the step's scaled width, so the scaling has to come first.
        if (spread)
            spreadStep(r, true, roundHalfEven(tanDeg(spreadDeg) * r.Width), a, dac);
        if (p.FinishLine == 2) {
            r.Left = a.Right - r.Width + 1;
            r.X0 = a.ScanRight - (r.NX - 1) * a.ScanPitchX;
        }
    } else if (p.FinishLine == 1 || p.FinishLine == 3) {
        r.Height = roundHalfEven(r.Height * m / n);
        r.NY = roundHalfEven(r.NY * m / n);
        if (spread)
            spreadStep(r, false, roundHalfEven(tanDeg(spreadDeg) * r.Height), a, dac);
        if (p.FinishLine == 3) {
            r.Top = a.Bottom - r.Height + 1;
            r.Y0 = a.ScanBottom - (r.NY - 1) * a.ScanPitchY;
        }
    }
    return r;
}

namespace
{

// One axis of a slice: strip m of n of the area along it (pixel start and
// size, scan points and DAC start).
struct SliceAxis {
    int32_t& pos;
    int32_t& size;
    int32_t& points;
    int32_t& start;
    int32_t areaFrom;
    int32_t scanFrom;
    int32_t pitch;
    int32_t dacOrigin;
    int32_t dacStep;
};

// Both borders are cut from the full size, so strips meet without a gap: 10 pixels in 3 strips
// give 0 to 2, 3 to 5 and 6 to 9. With more strips than pixels some repeat a pixel, as each keeps
// at least one.
void sliceAlong(const SliceAxis& x, bool scanWindow, int32_t m, int32_t n)
{
    const int32_t full = x.size;
    const int32_t lo = static_cast<int32_t>(std::trunc(double(full) * (m - 1) / n)) + x.areaFrom;
    const int32_t hi = std::max(lo, static_cast<int32_t>(std::trunc(double(full) * m / n)) + x.areaFrom - 1);
    x.pos = lo;
    x.size = hi - lo + 1;
    if (scanWindow) {
        const int32_t inc = std::max(1, x.pitch);
        x.start = roundHalfEven(double(x.points) * inc * (m - 1) / n) + x.scanFrom;
        // points must hold the whole area's count until both ends are known; the next line
        // overwrites it through the reference.
        const int32_t end = roundHalfEven(double(x.points) * inc * m / n) + x.scanFrom - 1;
        x.points = (end - x.start) / inc + 1;
    } else {
        x.start = x.dacOrigin + x.dacStep * x.pos;
        x.points = x.size;
    }
    x.size = std::max(1, x.size);
    x.points = std::max(1, x.points);
}

} // namespace

TStepRect SliceRect(const TKYRProcData& a, int32_t k, int32_t n, double spreadDeg, const TDacScale& dac)
{
    const TProcParam& p = a.Param;
    const bool scanWindow = p.ScanMode == 1 || p.ScanMethod == 6;
    TStepRect r = startRect(a, scanWindow, dac);
    n = std::max(1, n);
    const bool spread = spreadDeg > 0.001;
    if (stepsAlongX(p.FinishLine)) {
        const int32_t m = p.FinishLine == 0 ? n - k + 1 : k;
        sliceAlong({ r.Left, r.Width, r.NX, r.X0, a.Left, a.ScanLeft, a.ScanPitchX, dac.Origin, dac.StepX },
            scanWindow, m, n);
        // The widening falls to nothing at the last step: 4 steps use 3/4, 2/4, 1/4 and 0 of it.
        if (spread)
            spreadStep(r, true, roundHalfEven(tanDeg(spreadDeg) * (a.Right - a.Left + 1) * (n - k) / n), a, dac);
    } else if (p.FinishLine == 1 || p.FinishLine == 3) {
        const int32_t m = p.FinishLine == 1 ? n - k + 1 : k;
        sliceAlong({ r.Top, r.Height, r.NY, r.Y0, a.Top, a.ScanTop, a.ScanPitchY, dac.Origin, dac.StepY },
            scanWindow, m, n);
        if (spread)
            spreadStep(r, false, roundHalfEven(tanDeg(spreadDeg) * (a.Bottom - a.Top + 1) * (n - k) / n), a, dac);
    }
    return r;
}

QImage ScanMask(const TKYRProcData& area)
{
    if (!area.Pattern)
        return QImage();
    const QImage& zoom = area.Pattern->ZoomMask();
    if (zoom.isNull())
        return QImage();
    // The pattern's own mask marks pattern pixels with bit 0; the scan takes them as 1.
    QImage mask = zoom.format() == QImage::Format_Mono ? zoom.copy() : zoom.convertToFormat(QImage::Format_Mono);
    mask.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    const int w = mask.width();
    const int fullBytes = w / 8;
    const int rest = w % 8;
    // Keeps the used high bits of the last byte: a width of 13 leaves 5, so the mask is 0xF8.
    const auto restMask = static_cast<uchar>(rest == 0 ? 0 : 0xFF << (8 - rest));
    for (int y = 0; y < mask.height(); ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < fullBytes; ++x)
            line[x] = static_cast<uchar>(~line[x]);
        if (rest != 0)
            line[fullBytes] = static_cast<uchar>(~line[fullBytes] & restMask);
        // Padding past the width stays 0, so it is never scanned.
        std::memset(line + fullBytes + (rest ? 1 : 0), 0, mask.bytesPerLine() - fullBytes - (rest ? 1 : 0));
    }
    return mask;
}

namespace
{

// Set bits of n bytes: per 8 bytes the bit counts of each byte side by side,
// added up for 31 words at a time (a byte holds at most 248) before the
// bytes are summed, so the loop keeps to shifts, masks and additions.
int64_t countBits(const uchar* p, size_t n)
{
    constexpr uint64_t m1 = 0x5555555555555555ULL;
    constexpr uint64_t m2 = 0x3333333333333333ULL;
    constexpr uint64_t m4 = 0x0F0F0F0F0F0F0F0FULL;
    constexpr uint64_t m8 = 0x00FF00FF00FF00FFULL;
    int64_t total = 0;
    size_t i = 0;
    while (i + 8 <= n) {
        uint64_t acc = 0;
        for (int k = 0; k < 31 && i + 8 <= n; ++k, i += 8) {
            uint64_t v = 0;
            std::memcpy(&v, p + i, 8);
            v -= (v >> 1) & m1;
            v = (v & m2) + ((v >> 2) & m2);
            acc += (v + (v >> 4)) & m4;
        }
        // The bytes are first paired into 16-bit lanes, since the sum can pass 255; the
        // multiplication then gathers the lanes in the top one. 31 words of set bits give 1984.
        acc = (acc & m8) + ((acc >> 8) & m8);
        total += static_cast<int64_t>((acc * 0x0001000100010001ULL) >> 48);
    }
    for (; i < n; ++i)
        total += std::popcount(static_cast<unsigned>(p[i]));
    return total;
}

} // namespace

// Padding bits are counted too, so they must be 0, as ScanMask leaves them.
int64_t MaskBitCount(const QImage& mask)
{
    if (mask.isNull() || mask.depth() != 1)
        return 0;
    const auto lineBytes = static_cast<size_t>(((mask.width() - 1) / 32 + 1) * 4);
    // Lines of whole words lie one after the other: one pass over all of them.
    if (static_cast<size_t>(mask.bytesPerLine()) == lineBytes)
        return countBits(mask.constBits(), lineBytes * static_cast<size_t>(mask.height()));
    int64_t ones = 0;
    for (int y = 0; y < mask.height(); ++y)
        ones += countBits(mask.constScanLine(y), lineBytes);
    return ones;
}

double BitmapFrameTime(const QImage& mask, const TAreaTimeInputs& in, double dwell)
{
    if (mask.isNull() || mask.depth() != 1)
        return 0.0;
    int32_t range = 0;
    int32_t count = 0;
    const double q = BitmapDwell(dwell, range, count) * 1000.0 / 12.5;
    const int64_t w = (mask.width() - 1) / 32 + 1;
    const int64_t h = mask.height();
    const double ones = static_cast<double>(MaskBitCount(mask));
    const double zeros = static_cast<double>(w * 32 * h) - ones;
    // Per line: its blanking and fixed overhead, a dwell per pattern point and a skip per other point.
    double ticks = h * (3.0 * in.AddBWait + 370.0 + 31.0) + (25.0 + q) * ones + 34.0 * zeros;
    ticks += 3.0 * in.AddFWait + 771.0 + 49.0;
    // Fills the data up to a multiple of 16 bytes: 40 bytes are 8 short, so pad is 4 and costs 16
    // ticks. A full block gives 8, which is reset to 0.
    int64_t pad = (16 - ((w * 4 * h) % 16)) / 2;
    if (pad >= 8)
        pad = 0;
    ticks += 4.0 * static_cast<double>(pad);
    return ticks * kTickUs;
}

bool WriteScanMask(const QImage& mask, const QString& path)
{
    if (mask.isNull() || mask.depth() != 1)
        return false;
    return WriteFileAtomically(path, monoBmpBytes(mask));
}

namespace
{

// s passes of the area's vector scan data with the converter's waits; the
// pass is kept as the area's vector frame time. A file that cannot be read
// or is too large for the board takes no time.
double vectorPatternTime(TKYRProcData& a, int32_t s)
{
    double firstDwell = 0.0;
    const double time = GetVectorAreaTime(&a, firstDwell, s);
    return time > 0.0 ? time : 0.0;
}

// A frame, or the minimum frame time the record asks for with the wait it takes.
double framesWithMinimum(TKYRProcData& a, int32_t s, double frame)
{
    // A frame of 300 against a minimum of 500 stores a wait of 200, and 10 frames take 5000.
    // Otherwise only the flag changes and FrameWait keeps its old value.
    if (a.Param.FrameTimeCtrl && frame < a.Param.MinFrameTime) {
        a.FrameWaitOn = true;
        a.FrameWait = a.Param.MinFrameTime - frame;
        return s * a.Param.MinFrameTime;
    }
    a.FrameWaitOn = false;
    return s * frame;
}

} // namespace

double ScanTime(TKYRProcData& a, int32_t s, bool compute, const TAreaTimeInputs& in, bool* dwellOver)
{
    const TProcParam& p = a.Param;
    const int32_t t = a.TotalCount();
    if (t <= 0 || s <= 0)
        return 0.0;
    const int32_t dummy = p.ScanMethod == 2 ? (p.Dwell >= 1.0 ? AddDummyCount(in, p.Dwell) : 10) : 0;
    const double d = p.Dwell >= 1.0 ? AddDwell(p.Dwell) : FastDwell(p.Dwell);
    const bool fast = p.Dwell < 1.0 && p.ScanMethod != 2;
    const int32_t n = StepCount(a);
    const TDacScale dac = timingScale(in);
    // s can exceed the step count, for instance when section mode raises the total; the clamp then
    // repeats the last strip.
    const auto slice = [&](int32_t i) { return SliceRect(a, std::clamp(i, 1, n), n, p.SpreadAngle, dac); };
    const auto grow = [&](int32_t i) { return GrowRect(a, std::clamp(i, 1, n), n, p.SpreadAngle, dac); };
    // Dwell that delivers the dose in one pass: a dose of 30 at a rate of 0.5 needs 60. Beyond the
    // limit the flag is set but the dwell is not cut, and the flag is never cleared here, so the
    // caller must reset it.
    const auto wholeDwell = [&] {
        const double whole = SafeDiv(p.Dose, DoseRate(a, in, in.DispPitch, 1.0));
        if (whole > kDwellLimitUs && dwellOver)
            *dwellOver = true;
        return whole;
    };
    const auto evenTarget = [&](int32_t i) { return roundHalfEven(double(t) * i / n); };
    // Steps reached by s passes: t = 100, n = 4 and s = 30 give trunc(1.16) + 1 = 2, ending at
    // target 50; the 20 surplus scans are taken back after the sum.
    const int32_t evenSteps = static_cast<int32_t>(std::trunc(double(s - 1) * n / t)) + 1;

    double time = 0.0;
    int32_t ck = 0;
    TStepRect last;
    if (slopeLike(a) && p.ScanMethod == 1) {
        const double triN = static_cast<double>(TriangularSum(n));
        // Step i gets i shares, so n = 4 and t = 100 end at 10, 30, 60 and 100. For s = 40 the
        // search stops at step 3; k stays n when no target exceeds s.
        const auto target = [&](int32_t i) { return roundHalfEven(SafeDiv(TriangularSum(i) * double(t), triN)); };
        int32_t k = n;
        for (int32_t i = 1; i <= n; ++i)
            if (target(i) > s) {
                k = i;
                break;
            }
        time = steppedTime(k, target, slice, in, fast, dummy, d, 0.0, ck, last);
        // The scans past s of the last step are taken back point by point.
        time -= double(ck - s) * last.NX * last.NY * p.Dwell;
    } else if (slopeLike(a) && p.ScanMethod == 2) {
        // Each step is scanned once and the slope comes from the dwell: 80 in 4 steps gives 20,
        // 40, 60 and 80 before conversion.
        const double whole = wholeDwell();
        for (int32_t i = 1; i <= s; ++i) {
            const TStepRect r = slice(i);
            time += FrameTime(in, false, r.NX + dummy, r.NY, AddDwell(whole * i / n)) + kStepOverheadUs;
        }
    } else if (slopeLike(a)) {
        time = steppedTime(evenSteps, evenTarget, grow, in, fast, dummy, d, 0.0, ck, last);
        time -= double(ck - s) * last.NX * last.NY * d;
    } else if (p.ScanMethod == 1 || p.ScanMethod == 6) {
        const double monitor = p.ScanMethod == 6 && p.MonitorSemOn ? in.MonitorImageTime : 0.0;
        time = steppedTime(evenSteps, evenTarget, slice, in, fast, dummy, d, monitor, ck, last);
        time -= double(ck - s) * last.NX * last.NY * p.Dwell;
    } else if (p.ScanMethod == 2) {
        const double dd = AddDwell(wholeDwell());
        for (int32_t i = 1; i <= s; ++i) {
            const TStepRect r = slice(i);
            time += FrameTime(in, false, r.NX + dummy, r.NY, dd) + kStepOverheadUs;
        }
    } else if (a.AreaStyle == procstyle::Bitmap) {
        // Without compute the stored estimate is scaled by s / t, so it must already hold the time
        // of all t passes.
        time = compute ? framesWithMinimum(a, s, BitmapFrameTime(ScanMask(a), in, p.Dwell))
                       : SafeDiv(s, t) * a.EstimatedTime;
    } else if (a.AreaStyle == procstyle::Vector) {
        if (compute) {
            time = vectorPatternTime(a, s);
            // p refers to a.Param, so this also changes the dwell the section part below reads; it
            // follows the timing call, which still gets the dwell as it was.
            a.Param.Dwell = VectorDwell(p.Dwell);
        } else {
            time = SafeDiv(s, t) * a.EstimatedTime;
        }
    } else if (p.ScanMethod == 3) {
        time = double(s) * ScanPointsX(a) * ScanPointsY(a) * Method3Dwell(p.Dwell);
    } else {
        time = framesWithMinimum(a, s, FrameTime(in, fast, ScanPointsX(a) + dummy, ScanPointsY(a), d));
    }

    // Section mode adds a band to every pass. The band is one point wide along the stepping
    // direction, and the dose dwell is divided by SectionHeight because AreaScanCount plans that
    // many passes for each pixel along the steps.
    if (in.SectionMode) {
        const double whole = SafeDiv(SafeDiv(p.Dose, DoseRate(a, in, in.DispPitch, 1.0)), in.SectionHeight);
        const double dd = p.Dwell >= 1.0 ? AddDwell(whole) : FastDwell(whole);
        const bool alongX = stepsAlongX(p.FinishLine);
        const double nx = alongX ? 1.0 : a.Right - a.Left + 1.0;
        const double ny = alongX ? a.Bottom - a.Top + 1.0 : 1.0;
        const double band = (nx + dummy) * ny * dd + ny * 0.03125 * (in.AddBWait + in.AddSWait + 4) + kSectionOverheadUs;
        time += s * band;
    }
    return time;
}

// A main area carries its sub areas too, each for the same fraction of its own count: 50 of 200
// passes is a quarter, so a sub area with 80 gets 20. Sub areas need their counts beforehand,
// since a count of 0 adds nothing.
double AreaTime(TKYRProcData& a, int32_t s, bool compute, const TAreaTimeInputs& in, bool* dwellOver)
{
    if (a.Param.PvecMarge != procmarge::Main || !a.Collection())
        return ScanTime(a, s, compute, in, dwellOver);
    const double ratio = a.TotalCount() > 0 ? double(s) / a.TotalCount() : 0.0;
    double time = ScanTime(a, s, compute, in, dwellOver);
    const TKYRProc& all = *a.Collection();
    for (int i = 0; i < all.Count(); ++i) {
        TKYRProcData& m = *all.GetItem(i);
        if (&m != &a && m.Param.PvecMarge == procmarge::Sub && m.Param.PvecMargeId == a.Param.PvecMargeId)
            time += ScanTime(m, roundHalfEven(m.TotalCount() * ratio), compute, in, dwellOver);
    }
    return time;
}

void AreaScanCount(TKYRProcData& a, const TAreaTimeInputs& in, bool* dwellOver)
{
    const TProcParam& p = a.Param;
    const double r = DoseRate(a, in, in.DispPitch, p.Dwell);
    if (p.Dose > 0.0 && r > 0.0) {
        int32_t t = a.AreaStyle == procstyle::Vector ? roundHalfEven(p.Depth) : roundHalfEven(p.Dose / r);
        // StepCount returns 1 for an area without scans, so a count of at least 1 is stored before
        // it runs.
        a.SetTotalCount(t);
        if (t < 1)
            a.SetTotalCount(t = 1);
        const int32_t n = StepCount(a);
        // Method 1 gives the last step the full t and earlier steps their share: t = 10 and n = 4
        // make 10 * 10 / 4 = 25. Method 2 needs one pass per step.
        if (a.Kind() == pkSlope) {
            if (p.ScanMethod == 1)
                t = roundHalfEven(double(TriangularSum(n)) * t / n);
            else if (p.ScanMethod == 2)
                t = n;
        } else if (p.ScanMethod == 1 || p.ScanMethod == 6) {
            t = n * t;
        } else if (p.ScanMethod == 2) {
            t = n;
        }
        a.SetTotalCount(t);
        if (in.SectionMode) {
            t = in.SectionHeight * (stepsAlongX(p.FinishLine) ? a.Right - a.Left + 1 : a.Bottom - a.Top + 1);
            a.SetTotalCount(t);
        }
        a.EstimatedTime = AreaTime(a, t, true, in, dwellOver);
    } else {
        a.SetTotalCount(0);
        a.EstimatedTime = 0.0;
    }
    // Count and time grow together, so the time per pass derived from the estimate stays the same:
    // 2 by 3 cells turn 10 passes into 60 and multiply the time by six.
    if ((a.AreaStyle == procstyle::Bitmap || a.AreaStyle == procstyle::Vector) && p.ArrayProcFlag) {
        const int32_t cells = p.ArrayNumX * p.ArrayNumY;
        a.SetTotalCount(a.TotalCount() * cells);
        a.EstimatedTime *= cells;
    }
}

} // namespace areatime
