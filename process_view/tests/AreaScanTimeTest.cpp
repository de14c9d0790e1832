#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "process_view/run/AreaScanTime.h"
#include "processing/KYRProcArea.h"
#include "screens/ProcBitmap.h"

namespace areascantimetest
{

// The 16-bit board: 64 DAC units a pixel from 7168.
constexpr int kStep = 64;
constexpr int kOrigin = 7168;

TAreaTimeInputs boardInputs()
{
    TAreaTimeInputs in;
    in.DacPerPixelX = in.DacPerPixelY = kStep;
    in.FpSWait = 100;
    in.FpFWait = 1;
    in.ProbeCurrent = 100.0;
    in.DispPitch = 0.01;
    return in;
}

// An area of w x h pixels at (left, top), its scan window one point a pixel.
TKYRProcData& placeArea(TKYRProc& proc, int left, int top, int w, int h)
{
    TKYRProcData& a = *proc.Add();
    a.Left = left;
    a.Top = top;
    a.Right = left + w - 1;
    a.Bottom = top + h - 1;
    a.ScanPitchX = a.ScanPitchY = kStep;
    a.ScanLeft = kOrigin + kStep * a.Left;
    a.ScanRight = kOrigin + kStep * a.Right;
    a.ScanTop = kOrigin + kStep * a.Top;
    a.ScanBottom = kOrigin + kStep * a.Bottom;
    a.SetKind(pkEtch);
    a.Param.Kind = pkEtch;
    return a;
}

} // namespace areascantimetest

using namespace areascantimetest;

// 100 x 50 pixels etched at 0.5 us and dose 10 with 100 pA on a 0.01 um pitch.
TEST(AreaScanTime, AFastEtchGetsItsScansFramesAndTimeFromItsDose)
{
    TKYRProc proc;
    TKYRProcData& a = placeArea(proc, 0, 0, 100, 50);
    a.Param.Dwell = 0.5;
    a.Param.Dose = 10.0;
    const TAreaTimeInputs in = boardInputs();
    EXPECT_NEAR(areatime::DoseRate(a, in, in.DispPitch, a.Param.Dwell), 0.3121, 1e-12);
    areatime::AreaScanCount(a, in);
    EXPECT_EQ(a.TotalCount(), 32);
    EXPECT_NEAR(areatime::FrameTime(in, true, 100, 50, areatime::FastDwell(0.5)), 238296 * 0.0125, 1e-6);
    EXPECT_NEAR(a.EstimatedTime, 95318.4, 1e-6);
    EXPECT_FALSE(a.FrameWaitOn);
}

TEST(AreaScanTime, ScanCountsFollowTheRulesOfEachKind)
{
    struct Case {
        const char* what;
        uint8_t kind;
        uint8_t method;
        double dose; // per-scan dose is 0.3121 at these inputs
        int32_t stepCount;
        int32_t expected;
    };
    const Case cases[] = {
        { "0.4 scans still scan once", pkEtch, 0, 0.4 * 0.3121, 0, 1 },
        { "a slope slicing cut spreads T over the triangle", pkSlope, 1, 10 * 0.3121, 4, 25 },
        { "a slicing etch repeats T in every step", pkEtch, 1, 10 * 0.3121, 4, 40 },
        { "an S.S. cut scans each pixel column once", pkEtch, 2, 10 * 0.3121, 0, 100 },
        { "no dose, no scans", pkEtch, 0, 0.0, 0, 0 },
    };
    for (const Case& c : cases) {
        TKYRProc proc;
        TKYRProcData& a = placeArea(proc, 0, 0, 100, 50);
        a.SetKind(c.kind);
        a.Param.Kind = c.kind;
        a.Param.ScanMethod = c.method;
        a.Param.StepCount = c.stepCount;
        a.Param.Dwell = 1.0;
        a.Param.Dose = c.dose;
        TAreaTimeInputs in = boardInputs();
        in.ProbeCurrent = 50.0; // dose per scan at 1 us equals the 0.5 us one at 100 pA
        areatime::AreaScanCount(a, in);
        EXPECT_EQ(a.TotalCount(), c.expected) << c.what;
        EXPECT_EQ(a.EstimatedTime > 0.0, c.expected > 0) << c.what;
    }
}

TEST(AreaScanTime, AShrunkBitmapScansAtSixtyFourOverTheShrink)
{
    TKYRProc proc;
    TKYRProcData& a = placeArea(proc, 0, 0, 10, 10);
    const TAreaTimeInputs in = boardInputs();
    const double plain = areatime::DoseRate(a, in, 0.01, 1.0);
    a.AreaStyle = procstyle::Bitmap;
    a.Param.BitmapShrink = -4;
    // Pitch 16 instead of 64 in both directions: 16 times the dose.
    EXPECT_NEAR(areatime::DoseRate(a, in, 0.01, 1.0), plain * 16.0, 1e-12);
}

TEST(AreaScanTime, AFrameFasterThanTheMinimumCountsTheMinimumAndKeepsTheWait)
{
    TKYRProc proc;
    TKYRProcData& a = placeArea(proc, 0, 0, 10, 10);
    a.Param.Dwell = 0.5;
    a.SetTotalCount(3);
    a.Param.FrameTimeCtrl = true;
    a.Param.MinFrameTime = 100000.0;
    const TAreaTimeInputs in = boardInputs();
    const double frame = areatime::FrameTime(in, true, 10, 10, 0.5);
    EXPECT_DOUBLE_EQ(areatime::ScanTime(a, 3, true, in), 300000.0);
    EXPECT_TRUE(a.FrameWaitOn);
    EXPECT_DOUBLE_EQ(a.FrameWait, 100000.0 - frame);
    a.Param.MinFrameTime = frame / 2;
    EXPECT_DOUBLE_EQ(areatime::ScanTime(a, 3, true, in), 3 * frame);
    EXPECT_FALSE(a.FrameWaitOn);
}

TEST(AreaScanTime, AnSSCutBeyondTheDwellLimitIsToldButStillTimed)
{
    TKYRProc proc;
    TKYRProcData& a = placeArea(proc, 0, 0, 4, 4);
    a.Param.ScanMethod = 2;
    a.Param.Dwell = 1.0;
    a.Param.Dose = 0.6242 * 2097701.0; // a whole-dose dwell just above the limit
    TAreaTimeInputs in = boardInputs();
    bool over = false;
    areatime::AreaScanCount(a, in, &over);
    EXPECT_TRUE(over);
    EXPECT_GT(a.EstimatedTime, 0.0);
    a.Param.Dose /= 2.0;
    over = false;
    areatime::AreaScanCount(a, in, &over);
    EXPECT_FALSE(over);
}

TEST(AreaScanTime, StepRectanglesSliceAndGrowFromTheFinishLine)
{
    TKYRProc proc;
    TKYRProcData& a = placeArea(proc, 100, 200, 40, 20);
    const areatime::TDacScale dac { kOrigin, kStep, kStep };
    // Finishing at the left, slice 1 of 4 is the rightmost quarter, slice 4 the leftmost.
    areatime::TStepRect r = areatime::SliceRect(a, 1, 4, 0.0, dac);
    EXPECT_EQ(r.Left, 130);
    EXPECT_EQ(r.Width, 10);
    EXPECT_EQ(r.X0, kOrigin + kStep * 130);
    r = areatime::SliceRect(a, 4, 4, 0.0, dac);
    EXPECT_EQ(r.Left, 100);
    // A narrowing cut grows from a quarter to the whole width, or shrinks from it.
    a.Param.FinishLine = 0;
    EXPECT_EQ(areatime::GrowRect(a, 1, 4, 0.0, dac).Width, 10);
    EXPECT_EQ(areatime::GrowRect(a, 4, 4, 0.0, dac).Width, 40);
    a.Param.FinishType = 1;
    EXPECT_EQ(areatime::GrowRect(a, 1, 4, 0.0, dac).Width, 40);
    // Finishing at the right, the strip stays against the right edge.
    a.Param.FinishType = 0;
    a.Param.FinishLine = 2;
    r = areatime::GrowRect(a, 1, 4, 0.0, dac);
    EXPECT_EQ(r.Left, 130);
    EXPECT_EQ(r.X0, a.ScanRight - (r.NX - 1) * kStep);
    // A spread of 0.001 degrees or less adds nothing; 45 degrees widens by the strip.
    a.Param.FinishLine = 0;
    EXPECT_EQ(areatime::GrowRect(a, 2, 4, 0.001, dac).Height, 20);
    r = areatime::GrowRect(a, 2, 4, 45.0, dac);
    EXPECT_EQ(r.Height, 20 + 2 * 20);
    EXPECT_EQ(r.Top, 200 - 20);
}

TEST(AreaScanTime, TheMaskMarksPatternPixelsAndIsWrittenAsAOneBitBitmap)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.bmp"));
    QImage src(33, 3, QImage::Format_RGB32);
    src.fill(Qt::white);
    src.setPixel(0, 0, qRgb(0, 0, 0));
    src.setPixel(32, 2, qRgb(0, 0, 0));
    ASSERT_TRUE(src.save(picture));
    TKYRProc proc;
    TKYRProcData& a = placeArea(proc, 0, 0, 33, 3);
    a.Pattern = std::make_unique<TProcBitmap>();
    a.Pattern->LoadFromFile(picture);
    a.Pattern->SetZoom(1);
    const QImage mask = areatime::ScanMask(a);
    ASSERT_EQ(mask.width(), 33);
    EXPECT_EQ(areatime::MaskBitCount(mask), 2);

    const QString out = dir.filePath(QStringLiteral("BmpScanData.bmp"));
    ASSERT_TRUE(areatime::WriteScanMask(mask, out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // 62 header bytes, then 3 rows of 8 bytes, bottom row first.
    ASSERT_EQ(b.size(), 62 + 3 * 8);
    EXPECT_EQ(b[28], 1); // bits per pixel
    EXPECT_EQ(static_cast<uchar>(b[58]), 0xFF); // palette 1 is white
    EXPECT_EQ(static_cast<uchar>(b[54]), 0x00); // palette 0 black
    EXPECT_EQ(static_cast<uchar>(b[62 + 4]), 0x80); // bottom row: pixel 32
    EXPECT_EQ(static_cast<uchar>(b[62 + 16]), 0x80); // top row: pixel 0
    // A folder in the file's place: the write fails and the folder stays.
    const QString blocked = dir.filePath(QStringLiteral("blocked.bmp"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(areatime::WriteScanMask(mask, blocked));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST(AreaScanTime, AMergedGroupTakesEachMembersShareAtTheLeadersRatio)
{
    TKYRProc proc;
    TKYRProcData& lead = placeArea(proc, 0, 0, 10, 10);
    TKYRProcData& member = placeArea(proc, 20, 0, 10, 10);
    TKYRProcData& other = placeArea(proc, 40, 0, 10, 10);
    for (TKYRProcData* a : { &lead, &member, &other }) {
        a->Param.Dwell = 0.5;
        a->Param.PvecMargeId = 7;
    }
    lead.Param.PvecMarge = procmarge::Main;
    member.Param.PvecMarge = procmarge::Sub;
    other.Param.PvecMargeId = 8;
    other.Param.PvecMarge = procmarge::Sub;
    lead.SetTotalCount(10);
    member.SetTotalCount(4);
    other.SetTotalCount(4);
    const TAreaTimeInputs in = boardInputs();
    const double frame = areatime::FrameTime(in, true, 10, 10, 0.5);
    // Half the leader's scans: 5 of its frames and round(4 x 0.5) = 2 of the member's.
    EXPECT_NEAR(areatime::AreaTime(lead, 5, true, in), 7 * frame, 1e-9);
}

// A slicing cut over its scan window, two pixels a point: the scans past
// s in the last step are taken back at the step's points, not its pixels.
TEST(AreaScanTime, TheScansPastTheAskedOnesComeOffAtTheLastStepsPoints)
{
    TKYRProc proc;
    TKYRProcData& a = placeArea(proc, 100, 200, 40, 20);
    a.ScanPitchX = a.ScanPitchY = 2 * kStep;
    a.Param.ScanMode = 1;
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 4;
    a.Param.Dwell = 1.0;
    a.SetTotalCount(10);
    const TAreaTimeInputs in = boardInputs();
    const areatime::TDacScale dac { 0, in.DacPerPixelX, in.DacPerPixelY };
    const areatime::TStepRect r1 = areatime::SliceRect(a, 1, 4, 0.0, dac);
    const areatime::TStepRect r2 = areatime::SliceRect(a, 2, 4, 0.0, dac);
    ASSERT_NE(r2.NX * r2.NY, r2.Width * r2.Height);
    const double d = areatime::AddDwell(1.0);
    // Four scans: step 1 ends at round(2.5) = 2 scans, step 2 at 5, one too many.
    const double expected = 2 * areatime::FrameTime(in, false, r1.NX, r1.NY, d) + 550000.0
        + 3 * areatime::FrameTime(in, false, r2.NX, r2.NY, d) + 550000.0 - 1.0 * r2.NX * r2.NY * 1.0;
    EXPECT_NEAR(areatime::ScanTime(a, 4, true, in), expected, 1e-6);
}
