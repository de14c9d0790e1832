// Live frames of the simulated specimen at 1000 × 1000: the whole picture
// (texture warp, defocus blur, detector noise, grey conversion) beside the
// single OpenCV warp it stands on. The live image needs 50 frames a second
// on one core. The first frame after a change of magnification also
// rasterises the new field: FirstFrameAfterFovChange_Kyr steps through the
// magnifications (each field new to the renderer) beside the warp. The
// electron picture of a tilted view has its own pair of each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/instrument/specimen/WarpPart.h"

namespace scan_frame_bench
{
namespace
{

const cv::Size kFrame(1000, 1000);

specimen::SpecimenView LiveView()
{
    specimen::SpecimenView v;
    v.fieldOfViewUm = 62.5;
    v.dwellUs = 0.2; // fast scan
    v.defocusUm = 300.0;
    v.scanRotationDeg = 3.0;
    return v;
}

// The library call a live frame stands on: one bilinear warp of a
// 1250 × 1250 float texture to 1000 × 1000.
struct WarpCase {
    cv::Mat texture = cv::Mat(1250, 1250, CV_32F);
    cv::Matx23d m = cv::Matx23d(1.25, 0.01, 0.0, -0.01, 1.25, 0.0);
    WarpCase() { cv::randu(texture, 0.0, 1.0); }
    void Run(cv::Mat& out) const
    {
        cv::warpAffine(texture, out, cv::Mat(m), kFrame, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    }
};

// Seconds of one such warp.
double WarpSeconds()
{
    const WarpCase warp;
    cv::Mat out;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        warp.Run(out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 20.0;
}

} // namespace

static void BM_LiveFrame1000(benchmark::State& state)
{
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    specimen::SpecimenView v = LiveView();
    uint64_t seed = 1;
    (void)renderer.Render(v, kFrame, seed); // the texture of this field
    for (auto _ : state) {
        v.driftXUm += 0.01; // a slowly drifting live image stays on its texture
        cv::Mat frame = renderer.Render(v, kFrame, ++seed);
        benchmark::DoNotOptimize(frame.data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const double warp = WarpSeconds();
    state.counters["warp_fps"] = 1.0 / warp;
}
KYR_BENCHMARK(BM_LiveFrame1000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LiveFrame1000NewField(benchmark::State& state)
{
    // Every frame at a new magnification: the texture is rasterised each time.
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    specimen::SpecimenView v = LiveView();
    uint64_t seed = 1;
    for (auto _ : state) {
        v.fieldOfViewUm = v.fieldOfViewUm > 100.0 ? 40.0 : v.fieldOfViewUm * 1.1;
        cv::Mat frame = renderer.Render(v, kFrame, ++seed);
        benchmark::DoNotOptimize(frame.data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
KYR_BENCHMARK(BM_LiveFrame1000NewField)->Unit(benchmark::kMillisecond)->UseRealTime();

static void RunWarpAffine(benchmark::State& state)
{
    const WarpCase warp;
    cv::Mat out;
    for (auto _ : state) {
        warp.Run(out);
        benchmark::DoNotOptimize(out.data);
    }
}

static void BM_OpenCvWarpAffine1000(benchmark::State& state)
{
    RunWarpAffine(state);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
KYR_BENCHMARK(BM_OpenCvWarpAffine1000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LiveFrameOverWarp(benchmark::State& state)
{
    // The ratio: time of a whole live frame over the time of its warp alone.
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    specimen::SpecimenView v = LiveView();
    uint64_t seed = 1;
    (void)renderer.Render(v, kFrame, seed);
    double frames = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        v.driftXUm += 0.01;
        cv::Mat frame = renderer.Render(v, kFrame, ++seed);
        benchmark::DoNotOptimize(frame.data);
        frames += 1.0;
    }
    const double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    state.counters["ratio"] = perFrame / WarpSeconds();
}
KYR_BENCHMARK(BM_LiveFrameOverWarp)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_FirstFrameAfterFovChange_Kyr(benchmark::State& state)
{
    // One magnification step (a factor of the square root of two) at a time
    // through the 24 steps: the renderer keeps two fields a beam, so every
    // frame here shows a field it has not seen.
    // The renderer has run a while (as the live image's has): two fields of
    // other steps seen first, so a step reuses what a running renderer keeps.
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    specimen::SpecimenView v = LiveView();
    uint64_t seed = 1;
    for (const double fov : { 3000.0, 1.0 }) {
        v.fieldOfViewUm = fov;
        (void)renderer.Render(v, kFrame, ++seed);
    }
    int step = 12;
    for (auto _ : state) {
        step = (step + 1) % 24;
        v.fieldOfViewUm = 2000.0 / std::pow(2.0, step / 2.0);
        cv::Mat frame = renderer.Render(v, kFrame, ++seed);
        benchmark::DoNotOptimize(frame.data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
KYR_BENCHMARK(BM_FirstFrameAfterFovChange_Kyr)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_FirstFrameAfterFovChange_Lib(benchmark::State& state)
{
    RunWarpAffine(state);
}
KYR_BENCHMARK(BM_FirstFrameAfterFovChange_Lib)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BackToThePreviousMagnification_Kyr(benchmark::State& state)
{
    // Two magnifications in turn, both seen once before (going back means the
    // operator was there): the renderer keeps both fields, so each frame costs
    // what a frame of an unchanged field does.
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    specimen::SpecimenView v = LiveView();
    uint64_t seed = 1;
    for (const double fov : { 88.4, 62.5 }) {
        v.fieldOfViewUm = fov;
        (void)renderer.Render(v, kFrame, ++seed);
    }
    for (auto _ : state) {
        v.fieldOfViewUm = v.fieldOfViewUm == 62.5 ? 88.4 : 62.5;
        cv::Mat frame = renderer.Render(v, kFrame, ++seed);
        benchmark::DoNotOptimize(frame.data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
KYR_BENCHMARK(BM_BackToThePreviousMagnification_Kyr)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BackToThePreviousMagnification_Lib(benchmark::State& state)
{
    RunWarpAffine(state);
}
KYR_BENCHMARK(BM_BackToThePreviousMagnification_Lib)->Unit(benchmark::kMillisecond)->UseRealTime();

// The electron picture of a tilted view, as the column beside the ion one
// sees the level stage (55 degrees), over the pad's step and the structures
// around it: the heights shift what each pixel shows. The live image needs
// 60 of these a second on one core; it is paired with the warp a level
// frame stands on. The ray march the renderer can use instead shows what a
// tilted frame cost before its heights were projected once a field.
namespace
{
specimen::SpecimenView TiltedView()
{
    specimen::SpecimenView v = LiveView();
    v.beam = specimen::Beam::Electron;
    v.tiltDeg = -55.0;
    v.defocusUm = 0.0;
    const cv::Rect2d pad = specimen::SpecimenModel::Feature("Pad").rect;
    v.stageX = pad.x;
    v.stageY = pad.y + pad.height / 2.0;
    return v;
}

void TiltedLiveFrames(benchmark::State& state, bool rayMarch)
{
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    renderer.SetRayMarch(rayMarch);
    specimen::SpecimenView v = TiltedView();
    uint64_t seed = 1;
    (void)renderer.Render(v, kFrame, seed); // the texture of this field
    for (auto _ : state) {
        v.driftXUm += 0.01; // only the scan moves
        cv::Mat frame = renderer.Render(v, kFrame, ++seed);
        benchmark::DoNotOptimize(frame.data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

static void BM_TiltedLiveFrame_Kyr(benchmark::State& state)
{
    TiltedLiveFrames(state, false);
}
KYR_BENCHMARK(BM_TiltedLiveFrame_Kyr)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_TiltedLiveFrame_Lib(benchmark::State& state)
{
    RunWarpAffine(state);
}
KYR_BENCHMARK(BM_TiltedLiveFrame_Lib)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_TiltedLiveFrameRayMarched(benchmark::State& state)
{
    TiltedLiveFrames(state, true);
}
KYR_BENCHMARK(BM_TiltedLiveFrameRayMarched)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
void FirstTiltedFrames(benchmark::State& state, bool rayMarch, bool awayFromThePad = false, bool wholeReach = false,
    bool columnByColumn = false)
{
    // As BM_FirstFrameAfterFovChange_Kyr, in the tilted electron view: every
    // frame a field the renderer has not seen, its heights projected anew;
    // all 24 steps once (a tilted field a few micrometres wide lays out
    // the heights within the pad's parallax around it, far more than it shows).
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    renderer.SetRayMarch(rayMarch);
    renderer.SetWholeParallaxReach(wholeReach);
    renderer.SetColumnByColumnProjection(columnByColumn);
    specimen::SpecimenView v = TiltedView();
    if (awayFromThePad) {
        // Over the gratings' lines, a film a fifth of a micrometre high:
        // the pad lies 100 um away.
        const cv::Rect2d line = specimen::SpecimenModel::Feature("Line20_1").rect;
        v.stageX = line.x;
        v.stageY = line.y + line.height / 2.0;
    }
    uint64_t seed = 1;
    for (const double fov : { 3000.0, 1.0 }) {
        v.fieldOfViewUm = fov;
        (void)renderer.Render(v, kFrame, ++seed);
    }
    int step = 12;
    for (auto _ : state) {
        step = (step + 1) % 24;
        v.fieldOfViewUm = 2000.0 / std::pow(2.0, step / 2.0);
        cv::Mat frame = renderer.Render(v, kFrame, ++seed);
        benchmark::DoNotOptimize(frame.data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

static void BM_FirstTiltedFrameAfterFovChange_Kyr(benchmark::State& state)
{
    FirstTiltedFrames(state, false);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAfterFovChange_Kyr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);

static void BM_FirstTiltedFrameAfterFovChangeRayMarched(benchmark::State& state)
{
    FirstTiltedFrames(state, true);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAfterFovChangeRayMarched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);

// The same with every column's rays followed down its column, as the
// projection went before runs of columns of the same heights shared theirs.
static void BM_FirstTiltedFrameAfterFovChangeColumnByColumn(benchmark::State& state)
{
    FirstTiltedFrames(state, false, false, false, true);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAfterFovChangeColumnByColumn)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(24);

static void BM_FirstTiltedFrameAfterFovChange_Lib(benchmark::State& state)
{
    RunWarpAffine(state);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAfterFovChange_Lib)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same steps over the gratings' lines, away from the pad: a field
// whose near heights are a film's shifts no further than they reach.
static void BM_FirstTiltedFrameAwayFromThePad_Kyr(benchmark::State& state)
{
    FirstTiltedFrames(state, false, true);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAwayFromThePad_Kyr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);

// The same laid out as far as the pad's parallax reaches, as a field was
// laid out before its near heights were looked at.
static void BM_FirstTiltedFrameAwayFromThePadWholeReach(benchmark::State& state)
{
    FirstTiltedFrames(state, false, true, true);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAwayFromThePadWholeReach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);

static void BM_FirstTiltedFrameAwayFromThePad_Lib(benchmark::State& state)
{
    RunWarpAffine(state);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAwayFromThePad_Lib)->Unit(benchmark::kMillisecond)->UseRealTime();

// A wide blur's small picture of a 1000-pixel frame shrunk by a factor
// that does not divide it (a thirteenth): our area shrink beside the
// library's, pixel for pixel the same picture.
struct ShrinkCase {
    cv::Mat big = cv::Mat(1000, 1000, CV_32F);
    cv::Mat small = cv::Mat(77, 77, CV_32F);
    ShrinkCase() { cv::randu(big, 0.0, 1.0); }
};

static void BM_AreaShrinkByAThirteenth_Kyr(benchmark::State& state)
{
    ShrinkCase c;
    for (auto _ : state) {
        specimen::ShrinkByArea(c.big, c.small);
        benchmark::DoNotOptimize(c.small.data);
    }
}
KYR_BENCHMARK(BM_AreaShrinkByAThirteenth_Kyr)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_AreaShrinkByAThirteenth_Lib(benchmark::State& state)
{
    ShrinkCase c;
    for (auto _ : state) {
        cv::resize(c.big, c.small, c.small.size(), 0.0, 0.0, cv::INTER_AREA);
        benchmark::DoNotOptimize(c.small.data);
    }
}
KYR_BENCHMARK(BM_AreaShrinkByAThirteenth_Lib)->Unit(benchmark::kMillisecond)->UseRealTime();

int BenchMain(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace scan_frame_bench
