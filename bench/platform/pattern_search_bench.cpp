// The pattern search over a whole 800 x 800 frame, as the automatic recipe
// makes it at every point: the coarse model (321 x 321) and the fine one
// (241 x 241), each cut from the frame of the first point and searched in a
// noisy later frame. Ours (imaging::FindTemplate: the model's transform kept
// from one search to the next, as a recipe's points search the same models
// again and again) beside the library's normalised correlation and the place
// of its best score.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/BenchPrograms.h"
#include "bench/harness/MatchTemplateLoop.h"
#include "bench/harness/RatioReporter.h"
#include "platform/imaging/PatternMatch.h"

namespace pattern_search_bench
{
namespace
{

constexpr int kSide = 800;

// A textured frame and a later one with its own noise and a small shift.
struct Frames {
    cv::Mat first;
    cv::Mat later;
};

const Frames& TheFrames()
{
    static const Frames f = [] {
        Frames r;
        cv::Mat texture(kSide + 8, kSide + 8, CV_8U);
        cv::RNG(11).fill(texture, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(texture, texture, cv::Size(0, 0), 3.0);
        cv::normalize(texture, texture, 20, 235, cv::NORM_MINMAX);
        r.first = texture(cv::Rect(0, 0, kSide, kSide)).clone();
        cv::Mat noise(kSide, kSide, CV_8U);
        cv::RNG(12).fill(noise, cv::RNG::UNIFORM, 0, 20);
        r.later = texture(cv::Rect(5, 3, kSide, kSide)) + noise;
        return r;
    }();
    return f;
}

cv::Mat Model(int side)
{
    const int at = (kSide - side) / 2;
    return TheFrames().first(cv::Rect(at, at, side, side)).clone();
}

void Ours(benchmark::State& state, int side)
{
    const cv::Mat model = Model(side);
    for (auto _ : state) {
        const imaging::TemplateMatch m = imaging::FindTemplate(TheFrames().later, model);
        benchmark::DoNotOptimize(m.Score);
    }
}

void BM_PatternSearchCoarse_Kyr(benchmark::State& state)
{
    Ours(state, 321);
}
KYR_BENCHMARK(BM_PatternSearchCoarse_Kyr)->Unit(benchmark::kMillisecond);

void BM_PatternSearchCoarse_Lib(benchmark::State& state)
{
    kyrbench::MatchTemplateLoop(state, TheFrames().later, Model(321));
}
KYR_BENCHMARK(BM_PatternSearchCoarse_Lib)->Unit(benchmark::kMillisecond);

void BM_PatternSearchFine_Kyr(benchmark::State& state)
{
    Ours(state, 241);
}
KYR_BENCHMARK(BM_PatternSearchFine_Kyr)->Unit(benchmark::kMillisecond);

void BM_PatternSearchFine_Lib(benchmark::State& state)
{
    kyrbench::MatchTemplateLoop(state, TheFrames().later, Model(241));
}
KYR_BENCHMARK(BM_PatternSearchFine_Lib)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace pattern_search_bench
