// The scan control's wafer-edge search on a 1024 x 1024 frame beside the
// library calls it stands on: the band along the line taken out of the
// picture (an affine warp) and averaged across (a reduction). The frame
// shows a wafer's rim on the holder with noise, the edge off the centre.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/imaging/CvImage.h"

namespace wafer_edge_bench
{
namespace
{

constexpr int kSide = 1024;
constexpr double kDirectionDeg = 33.0;

cv::Mat RimFrame()
{
    cv::Mat m(kSide, kSide, CV_8U);
    cv::RNG rng(11);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool wafer = std::hypot(x - 200.0, y - 900.0) < 900.0;
            m.at<uchar>(y, x) = cv::saturate_cast<uchar>((wafer ? 77.0 : 16.0) + rng.gaussian(6.0));
        }
    return m;
}

void BM_WaferEdge_Kyr(benchmark::State& state)
{
    TAxScanForm scan;
    scan.SetImage(imaging::PictureOfGrey(RimFrame()));
    double x = 0.0;
    double y = 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.SearchWaferEdge(0, 0, kSide, kSide, kDirectionDeg, x, y));
    if (scan.SearchWaferEdge(0, 0, kSide, kSide, kDirectionDeg, x, y) != 1)
        state.SkipWithError("no edge found");
}
KYR_BENCHMARK(BM_WaferEdge_Kyr)->Unit(benchmark::kMicrosecond);

// The same band and profile as the search takes: the line through the
// centre from border to border, nine pixels wide.
void BM_WaferEdge_Lib(benchmark::State& state)
{
    const cv::Mat frame = RimFrame();
    const double a = kDirectionDeg * 3.14159265358979323846 / 180.0;
    const cv::Point2d d(std::cos(a), -std::sin(a));
    const cv::Point2d n(-d.y, d.x);
    const cv::Point2d c(kSide / 2.0 - 0.5, kSide / 2.0 - 0.5);
    const int reach = static_cast<int>(std::floor((kSide / 2.0 - 0.5) / std::max(std::fabs(d.x), std::fabs(d.y))));
    const cv::Point2d start = c - d * reach - n * 4.0;
    const cv::Matx23d toPicture(d.x, n.x, start.x, d.y, n.y, start.y);
    cv::Mat band;
    cv::Mat profile;
    for (auto _ : state) {
        cv::warpAffine(frame, band, cv::Mat(toPicture), cv::Size(2 * reach + 1, 9),
            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        cv::reduce(band, profile, 0, cv::REDUCE_AVG, CV_32F);
        benchmark::DoNotOptimize(profile.data);
    }
}
KYR_BENCHMARK(BM_WaferEdge_Lib)->Unit(benchmark::kMicrosecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace wafer_edge_bench
