// The two image operations of the thickness and brightness monitors on an
// 800 x 800 picture, each beside the library call it stands on: the mean
// brightness of a monitoring frame (one sample), and the search of the
// thickness template over the whole picture (the position adjustment).
// Plus one whole sample of the thickness model (ratio, level, change rate,
// fit and forecast) over a long run.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/MatchTemplateLoop.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/imaging/CvImage.h"
#include "process_view/endpoint/ThicknessModel.h"

namespace thickness_monitor_bench
{
namespace
{

constexpr int kSide = 800;
// The monitoring frame, and the template's place on the picture.
const cv::Rect kFrame(300, 250, 200, 150);
const cv::Rect kTemplate(360, 330, 64, 48);

// A wall between two milled trenches with grain, and a mark beside it.
QImage WallPicture()
{
    QImage img(kSide, kSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kSide; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            const bool trench = (y > 300 && y < 360) || (y > 372 && y < 430);
            const bool mark = std::hypot(x - 392.0, y - 366.0) < 6.0;
            row[x] = static_cast<uchar>((trench ? 40 : 160) + (mark ? 60 : 0) + (x * 7 + y * 13) % 11);
        }
    }
    return img;
}

cv::Mat MatOf(QImage image)
{
    return imaging::GreyMatOf(image).clone();
}

void BM_FrameBrightness_Kyr(benchmark::State& state)
{
    TAxScanForm scan;
    scan.SetImage(WallPicture());
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.GetAreaBrightness(kFrame.x, kFrame.y, kFrame.width, kFrame.height));
}
KYR_BENCHMARK(BM_FrameBrightness_Kyr)->Unit(benchmark::kMicrosecond);

void BM_FrameBrightness_Lib(benchmark::State& state)
{
    const cv::Mat img = MatOf(WallPicture());
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::mean(img(kFrame))[0]);
}
KYR_BENCHMARK(BM_FrameBrightness_Lib)->Unit(benchmark::kMicrosecond);

void BM_TemplateSearch_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    TAxScanForm scan;
    scan.SetImage(WallPicture());
    const QString model = dir.path() + QStringLiteral("/ModelImage.bmp");
    if (!scan.SaveAreaImage(model, kTemplate.x, kTemplate.y, kTemplate.width, kTemplate.height)
        || !scan.LoadSearchModel(1, model)) {
        state.SkipWithError("no model");
        return;
    }
    double x = 0;
    double y = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.SearchModel(0, 0, kSide, kSide, 1, x, y));
}
KYR_BENCHMARK(BM_TemplateSearch_Kyr)->Unit(benchmark::kMillisecond);

void BM_TemplateSearch_Lib(benchmark::State& state)
{
    const cv::Mat img = MatOf(WallPicture());
    kyrbench::MatchTemplateLoop(state, img, img(kTemplate).clone());
}
KYR_BENCHMARK(BM_TemplateSearch_Lib)->Unit(benchmark::kMillisecond);

// The 200th sample of a run whose change rate falls slowly: the fit over
// the last fitting points and the forecast, as every slice takes them.
void BM_ThicknessSample(benchmark::State& state)
{
    thickness::ThicknessMonitor base;
    base.SetProcessEndRatio(-90.0);
    for (int k = 1; k < 200; ++k)
        base.Append(150.0 - 0.2 * k, 120.0);
    for (auto _ : state) {
        state.PauseTiming();
        thickness::ThicknessMonitor m = base;
        state.ResumeTiming();
        m.Append(110.0, 120.0);
        benchmark::DoNotOptimize(m.ForecastSliceCount);
    }
}
KYR_BENCHMARK(BM_ThicknessSample)->Unit(benchmark::kMicrosecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace thickness_monitor_bench
