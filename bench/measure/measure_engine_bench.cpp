// The edge finder's image-library calls beside the OpenCV calls they stand
// on (rotation about separate centres against warpAffine, one step's
// projection against reduce over a ROI, the pattern search against
// matchTemplate), and the engine's time for one fitted edge line and for 20.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QRect>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/MatchTemplateLoop.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "measure/engine/LineCalc.h"
#include "platform/imaging/ImageLibrary.h"
#include "screens/MilManage.h"

namespace measure_engine_bench
{
namespace
{

// A bright band with soft, slightly tilted edges on a textured ground.
cv::Mat EnginePicture()
{
    cv::Mat img(800, 800, CV_8U);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x) {
            const double d = (x - 400) + 0.05 * (y - 400);
            const double band = 0.5 * (std::tanh((d + 60) / 2.0) - std::tanh((d - 60) / 2.0));
            img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(50 + 140 * band + (x * 7 + y * 13) % 9);
        }
    return img;
}

struct EngineBenchImage {
    TMilManage mil { nullptr, 1, QStringLiteral("Bench") };
    MIL_ID image = mil.AllocImageBuffer(800, 800);
    EngineBenchImage()
    {
        const cv::Mat m = EnginePicture();
        ImageLibrary::instance().put(image, 0, 0, 800, 800, m.data);
    }
};

constexpr int kRegion = 300;
constexpr int kTurned = 425;
constexpr double kAngle = 33.0;

void BM_Rotate_Kyr(benchmark::State& state)
{
    EngineBenchImage b;
    MIL_ID child = b.mil.AllocChild(b.image, 250, 250, kRegion, kRegion);
    MIL_ID turned = b.mil.AllocImageBuffer(kTurned, kTurned);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            b.mil.Rotate(child, turned, kAngle, kRegion / 2.0, kRegion / 2.0, kTurned / 2.0, kTurned / 2.0));
}
KYR_BENCHMARK(BM_Rotate_Kyr);

void BM_Rotate_Lib(benchmark::State& state)
{
    const cv::Mat src = EnginePicture()(cv::Rect(250, 250, kRegion, kRegion));
    cv::Mat dst(kTurned, kTurned, CV_8U);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kRegion / 2.0F - 0.5F, kRegion / 2.0F - 0.5F), kAngle, 1.0);
    m.at<double>(0, 2) += kTurned / 2.0 - kRegion / 2.0;
    m.at<double>(1, 2) += kTurned / 2.0 - kRegion / 2.0;
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(dst.data);
    }
}
KYR_BENCHMARK(BM_Rotate_Lib);

// One step: a 10-column window of a 61-row band summed row by row.
void BM_StepProjection_Kyr(benchmark::State& state)
{
    EngineBenchImage b;
    double values[61];
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mil.ProjectWindow(b.image, QRect(400, 300, 10, 61), 90.0, values, 61));
}
KYR_BENCHMARK(BM_StepProjection_Kyr);

void BM_StepProjection_Lib(benchmark::State& state)
{
    const cv::Mat img = EnginePicture();
    cv::Mat sums;
    for (auto _ : state) {
        cv::reduce(img(cv::Rect(400, 300, 10, 61)), sums, 1, cv::REDUCE_SUM, CV_64F);
        benchmark::DoNotOptimize(sums.data);
    }
}
KYR_BENCHMARK(BM_StepProjection_Lib);

void BM_FindModel_Kyr(benchmark::State& state)
{
    EngineBenchImage b;
    MIL_ID model = b.mil.AllocModel(b.image, 300, 300, 64, 64);
    double x = 0, y = 0, score = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mil.FindModel(model, b.image, x, y, score));
    b.mil.FreeModel(model);
}
KYR_BENCHMARK(BM_FindModel_Kyr)->Unit(benchmark::kMillisecond);

void BM_FindModel_Lib(benchmark::State& state)
{
    const cv::Mat img = EnginePicture();
    kyrbench::MatchTemplateLoop(state, img, img(cv::Rect(300, 300, 64, 64)).clone());
}
KYR_BENCHMARK(BM_FindModel_Lib)->Unit(benchmark::kMillisecond);

// Lines of length 300, projection width 10, step 3 and height 50 along the
// band's left edge; the argument is their number.
void BM_EdgeLines(benchmark::State& state)
{
    TLineCalc engine;
    const cv::Mat m = EnginePicture();
    ImageLibrary::instance().put(engine.ImageId, 0, 0, 800, 800, m.data);
    TStdSegment line({ 340 - 0.05 * -150, 250 }, { 340 - 0.05 * 150, 550 });
    line.ProjWidth = 10;
    line.ProjStep = 3;
    line.ProjHeight = 50;
    line.EdgeSearchType = 0;
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (int i = 0; i < state.range(0); ++i)
            found += engine.MeasureEdgeLine(line) != nullptr ? 1 : 0;
    }
    state.counters["found"] = found;
}
KYR_BENCHMARK(BM_EdgeLines)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace measure_engine_bench
