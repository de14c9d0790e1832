#pragma once
// How many scans a processing area needs for its dose, how many steps a
// stepped area takes, the rectangle of each step, and how long any number of
// its scans lasts on the scan board's 12.5 ns clock. Everything here works
// on plain inputs so that it can be checked and timed without a running
// program; the processing view gathers the inputs (TFactoryForm).

#include <cstdint>

#include <QImage>
#include <QString>

class TKYRProcData;

// What the calculations read besides the area.
struct TAreaTimeInputs {
    // Scan settings of the ion beam's scan control: line (S) and frame (F)
    // waits of the accumulating and the fast mode, the blanking (B) waits,
    // the dummy time of a line and the dummy reads of the fast mode.
    int32_t AddSWait = 100;
    int32_t AddFWait = 1;
    int32_t FpSWait = 100;
    int32_t FpFWait = 1;
    int32_t AddBWait = 4;
    int32_t FpBWait = 4;
    double AddDummyTime = 5.0; // us
    // Scan-DAC units per image pixel.
    int32_t DacPerPixelX = 4;
    int32_t DacPerPixelY = 4;
    // The area's probe current (pA) and the area control's scale (um per pixel).
    double ProbeCurrent = 1.0;
    double DispPitch = 0.0;
    // The scan-mode dialog's section mode and its band height.
    bool SectionMode = false;
    int32_t SectionHeight = 5;
    // The time of one monitoring image (us), for beam-size slices that monitor.
    double MonitorImageTime = 0.0;
};

namespace areatime
{

inline constexpr double kTickUs = 0.0125;
inline constexpr double kStepOverheadUs = 550000.0;
inline constexpr double kSectionOverheadUs = 800000.0;
inline constexpr double kDwellLimitUs = 2097700.0;
inline constexpr double kChargesPerPaUsUm2 = 624200000.0;

// 1 + 2 + ... + n; 0 for n <= 0.
[[nodiscard]] int64_t TriangularSum(int64_t n);
// Division that gives 0 instead of a fault or an infinity.
[[nodiscard]] double SafeDiv(double a, double b);

// The dwell quantisers: each returns the dwell the board makes (us).
[[nodiscard]] double AddDwell(double dwell); // range and count, 1 us and more
[[nodiscard]] double FastDwell(double dwell); // the fast mode's count
[[nodiscard]] double Method3Dwell(double dwell);
[[nodiscard]] double BitmapDwell(double dwell, int32_t& range, int32_t& count);
[[nodiscard]] double VectorDwell(double dwell);
// Blanking times as board waits: a line's B and S waits, a frame's F wait.
void LineBlankingToWaits(double timeUs, int32_t bWait, int32_t sWait, int32_t& b, int32_t& s);
[[nodiscard]] int32_t FrameBlankingToWait(double timeUs);
// Dummy points of a line in the accumulating mode (0 below 1 us).
[[nodiscard]] int32_t AddDummyCount(const TAreaTimeInputs& in, double dwell);

// One SEM monitoring image (us) at the review's scan density (0 x1, 1 x4,
// 2 x16), its speed's dwell (us) and, with frame accumulation (the fast
// mode, 0.1 us a point), its frame count.
[[nodiscard]] double MonitorImageTime(uint8_t density, bool fast, double speedDwell, int32_t frames);
// One frame of nx points and ny lines at the realised dwell d.
[[nodiscard]] double FrameTime(const TAreaTimeInputs& in, bool fast, double nx, double ny, double d);
// Scan points of the area's scan window per line and lines.
[[nodiscard]] int32_t ScanPointsX(const TKYRProcData& area);
[[nodiscard]] int32_t ScanPointsY(const TKYRProcData& area);

// The dose of one scan (units of 10^15 per cm^2) at the pitch (um) and dwell (us).
[[nodiscard]] double DoseRate(const TKYRProcData& area, const TAreaTimeInputs& in, double pitch, double dwell);
// The number of steps N of a stepped area (at least 1).
[[nodiscard]] int32_t StepCount(const TKYRProcData& area);

// The rectangle of one step: pixel left, top, width and height, scan points
// per line and lines, and the DAC start.
struct TStepRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t NX = 0;
    int32_t NY = 0;
    int32_t X0 = 0;
    int32_t Y0 = 0;
};
// The DAC scale of the image: pixel p lies at Origin + Step * p.
struct TDacScale {
    int32_t Origin = 448;
    int32_t StepX = 4;
    int32_t StepY = 4;
};
// Step k of n of a narrowing or widening cut, and of a slicing cut.
[[nodiscard]] TStepRect GrowRect(const TKYRProcData& area, int32_t k, int32_t n, double spreadDeg, const TDacScale& dac);
[[nodiscard]] TStepRect SliceRect(const TKYRProcData& area, int32_t k, int32_t n, double spreadDeg, const TDacScale& dac);

// The one-bit scan mask of a bitmap area: its pattern at the area's size,
// pattern pixels 1 (white), the rest 0 (black).
[[nodiscard]] QImage ScanMask(const TKYRProcData& area);
// Set bits of a one-bit mask, counted over whole 32-bit words of each line.
[[nodiscard]] int64_t MaskBitCount(const QImage& mask);
// One frame of a bitmap scan of the mask at the dwell.
[[nodiscard]] double BitmapFrameTime(const QImage& mask, const TAreaTimeInputs& in, double dwell);
// Writes the mask as a one-bit BMP (bottom-up, palette black then white,
// rows padded to 32 bits) through a temporary file; false when any write failed.
[[nodiscard]] bool WriteScanMask(const QImage& mask, const QString& path);

// The time (us) of s scans of the area. A bitmap or vector area answers
// from its EstimatedTime unless compute is set. dwellOver is set when an
// S.S. cut needs a dwell above the board's limit.
[[nodiscard]] double ScanTime(TKYRProcData& area, int32_t s, bool compute, const TAreaTimeInputs& in,
    bool* dwellOver = nullptr);
// The time of s scans of the area with the members of a merged vector group it leads.
[[nodiscard]] double AreaTime(TKYRProcData& area, int32_t s, bool compute, const TAreaTimeInputs& in,
    bool* dwellOver = nullptr);
// TotalCount and EstimatedTime of the area (its scan window already computed).
void AreaScanCount(TKYRProcData& area, const TAreaTimeInputs& in, bool* dwellOver = nullptr);

} // namespace areatime
