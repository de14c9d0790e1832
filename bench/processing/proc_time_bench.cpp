// The processing view's scan counts and times: every area of a full view
// recomputed, as the view does before a run and after each edit (999 areas:
// slicing, slope and S.S. cuts of 10 to 40 steps and four 4000 x 4000 bitmap
// areas, whose masks are counted line by line; target under 50 ms); and the
// count of a 4000 x 4000 scan mask beside OpenCV's count of the same pattern
// as bytes (target within 1.2 times).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>
#include <opencv2/core.hpp>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "process_view/run/AreaScanTime.h"
#include "processing/KYRProcArea.h"
#include "screens/ProcBitmap.h"

namespace proc_time_bench
{
namespace
{

constexpr int kSide = 4000;

// A picture whose dark pixels are the pattern: a ring and a band.
QImage PatternPicture()
{
    QImage picture(kSide, kSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kSide; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2;
            const int dy = y - kSide / 2;
            const int r2 = dx * dx + dy * dy;
            const bool ring = r2 < 1500 * 1500 && r2 > 900 * 900;
            line[x] = ring || (y / 100) % 7 == 0 ? 0 : 255;
        }
    }
    return picture;
}

TAreaTimeInputs Inputs()
{
    TAreaTimeInputs in;
    in.DacPerPixelX = in.DacPerPixelY = 64;
    in.ProbeCurrent = 100.0;
    in.DispPitch = 0.01;
    return in;
}

struct Areas {
    TKYRProc proc;
    QTemporaryDir dir;
    Areas()
    {
        const QString file = dir.filePath(QStringLiteral("pattern.bmp"));
        PatternPicture().save(file);
        for (int i = 0; i < 999; ++i) {
            TKYRProcData& a = *proc.Add();
            a.Left = (i % 37) * 20;
            a.Top = (i / 37) * 28;
            a.Right = a.Left + 15;
            a.Bottom = a.Top + 20;
            a.ScanPitchX = a.ScanPitchY = 64;
            a.ScanLeft = 7168 + 64 * a.Left;
            a.ScanRight = 7168 + 64 * a.Right;
            a.ScanTop = 7168 + 64 * a.Top;
            a.ScanBottom = 7168 + 64 * a.Bottom;
            a.Param.Dose = 10.0;
            a.Param.Dwell = i % 2 ? 0.5 : 2.0;
            a.Param.StepCount = 10 + i % 31;
            a.Param.FinishLine = static_cast<uint8_t>(i % 4);
            a.Param.SpreadAngle = i % 3 ? 0.0 : 10.0;
            if (i % 250 == 0) {
                // A bitmap area the size of its pattern.
                a.AreaStyle = procstyle::Bitmap;
                a.Param.BitmapShrink = 1;
                a.Pattern = std::make_unique<TProcBitmap>();
                a.Pattern->LoadFromFile(file);
                a.Pattern->SetZoom(1);
                a.Right = a.Left + kSide - 1;
                a.Bottom = a.Top + kSide - 1;
                a.SetKind(pkEtch);
                continue;
            }
            a.SetKind(i % 5 == 0 ? pkSlope : pkEtch);
            a.Param.ScanMethod = static_cast<uint8_t>(i % 5 == 1 ? 2 : 1);
        }
    }
};

} // namespace

static void BM_CalcTotalTime999(benchmark::State& state)
{
    Areas areas;
    const TAreaTimeInputs in = Inputs();
    for (auto _ : state) {
        double total = 0.0;
        for (int i = 0; i < areas.proc.Count(); ++i) {
            TKYRProcData& a = *areas.proc.GetItem(i);
            areatime::AreaScanCount(a, in);
            total += a.EstimatedTime;
        }
        benchmark::DoNotOptimize(total);
    }
}
KYR_BENCHMARK(BM_CalcTotalTime999)->Unit(benchmark::kMillisecond);

static void BM_MaskCount_Kyr(benchmark::State& state)
{
    const QImage picture = PatternPicture();
    QImage mask(kSide, kSide, QImage::Format_Mono);
    mask.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            mask.setPixel(x, y, picture.constScanLine(y)[x] == 0 ? 1 : 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(areatime::MaskBitCount(mask));
}
KYR_BENCHMARK(BM_MaskCount_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_MaskCount_Lib(benchmark::State& state)
{
    const QImage picture = PatternPicture();
    cv::Mat bytes(kSide, kSide, CV_8U);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            bytes.at<uchar>(y, x) = picture.constScanLine(y)[x] == 0 ? 255 : 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::countNonZero(bytes));
}
KYR_BENCHMARK(BM_MaskCount_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace proc_time_bench
