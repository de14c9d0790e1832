// The bitmap-to-vector converter on a 4000 x 4000 pattern (discs, rings and
// bars, about half of it white). Serpentine raster beside a plain sequential
// write of the same points; surface mode beside the OpenCV mask, distance
// transform, ring pictures and contour tracing it stands on.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/bvect/Bvect.h"

namespace bvect_bench
{
namespace
{

const cv::Mat& BvectPattern()
{
    static const cv::Mat pattern = [] {
        cv::Mat m(4000, 4000, CV_8U, cv::Scalar(0));
        for (int k = 0; k < 6; ++k) {
            const cv::Point c(700 + (k % 3) * 1300, 1000 + (k / 3) * 2000);
            cv::circle(m, c, 600, cv::Scalar(255), cv::FILLED);
            cv::circle(m, c, 250 - k * 30, cv::Scalar(0), cv::FILLED);
        }
        for (int k = 0; k < 10; ++k)
            cv::rectangle(m, cv::Rect(100 + k * 390, 1900, 180, 200), cv::Scalar(200), cv::FILLED);
        return m;
    }();
    return pattern;
}

bvect::Conditions BvectBenchConditions(bool surface)
{
    bvect::Conditions c;
    c.Scale = 16;
    c.DotInterval = 16;
    c.SurfaceScan = surface;
    c.MaxFileSize = qint64(1) << 30;
    return c;
}

// Our whole conversion of the pattern.
void BvectBenchConvert(benchmark::State& state, bool surface)
{
    const bvect::Conditions c = BvectBenchConditions(surface);
    QByteArray out;
    QString error;
    for (auto _ : state) {
        if (!bvect::Convert(BvectPattern(), c, out, error))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["points"] = static_cast<double>(cv::countNonZero(BvectPattern()));
}

void BM_Serpentine_Kyr(benchmark::State& state)
{
    BvectBenchConvert(state, false);
}

// The same points, already ordered, written one after another.
void BM_Serpentine_Lib(benchmark::State& state)
{
    QByteArray ordered;
    QString error;
    if (!bvect::Convert(BvectPattern(), BvectBenchConditions(false), ordered, error)) {
        state.SkipWithError("conversion failed");
        return;
    }
    std::vector<std::pair<int16_t, int16_t>> points;
    for (const bvect::Stroke& s : bvect::ReadStrokes(ordered))
        for (const QPoint& p : s.Points)
            points.emplace_back(static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        out.reserve(points.size() * 4);
        for (const auto& [x, y] : points) {
            const uint16_t ux = static_cast<uint16_t>(x);
            const uint16_t uy = static_cast<uint16_t>(y);
            out.push_back(static_cast<uint8_t>(ux));
            out.push_back(static_cast<uint8_t>(ux >> 8));
            out.push_back(static_cast<uint8_t>(uy));
            out.push_back(static_cast<uint8_t>(uy >> 8));
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Surface_Kyr(benchmark::State& state)
{
    BvectBenchConvert(state, true);
}

// The padded mask, its distance transform, the pictures of its odd and even
// rings, their contours and the contour points written one after another:
// each a conversion must make. (The pairing once made the mask and the ring
// pictures once, outside the loop, and wrote no points.)
void BM_Surface_Lib(benchmark::State& state)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        cv::Mat mask;
        cv::threshold(BvectPattern(), mask, 127, 255, cv::THRESH_BINARY);
        cv::Mat padded;
        cv::copyMakeBorder(mask, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::Mat dist;
        cv::distanceTransform(padded, dist, cv::DIST_C, 3, CV_32F);
        cv::Mat odd(dist.size(), CV_8U);
        cv::Mat even(dist.size(), CV_8U);
        for (int y = 0; y < dist.rows; ++y) {
            const float* d = dist.ptr<float>(y);
            uint8_t* o = odd.ptr<uint8_t>(y);
            uint8_t* e = even.ptr<uint8_t>(y);
            for (int x = 0; x < dist.cols; ++x) {
                const int v = static_cast<int>(d[x]);
                o[x] = (v & 1) ? 255 : 0;
                e[x] = (v > 0 && (v & 1) == 0) ? 255 : 0;
            }
        }
        out.clear();
        out.reserve(static_cast<size_t>(padded.total()) * 4);
        for (const cv::Mat* rings : { &odd, &even }) {
            std::vector<std::vector<cv::Point>> contours;
            cv::findContours(*rings, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
            for (const std::vector<cv::Point>& c : contours) {
                for (const cv::Point& q : c) {
                    const auto ux = static_cast<uint16_t>(static_cast<int16_t>(q.x * 16));
                    const auto uy = static_cast<uint16_t>(static_cast<int16_t>(-q.y * 16));
                    out.push_back(static_cast<uint8_t>(ux));
                    out.push_back(static_cast<uint8_t>(ux >> 8));
                    out.push_back(static_cast<uint8_t>(uy));
                    out.push_back(static_cast<uint8_t>(uy >> 8));
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

KYR_BENCHMARK(BM_Serpentine_Kyr)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_Serpentine_Lib)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_Surface_Kyr)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_Surface_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace bvect_bench
