// Live frames of the simulated specimen at 1000 × 1000: the whole picture
// (texture warp, defocus blur, detector noise, grey conversion) beside the
// single OpenCV warp it stands on. The live image needs 50 frames a second
// on one core. The first frame after a change of magnification also
// rasterises the new field: FirstFrameAfterFovChange_Kyr steps through the
// magnifications (each field new to the renderer) beside the warp. The
// electron picture of a tilted view has its own pair of each; its first
// frame of a new field is paired with the same work in plain OpenCV: the
// field's maps cleared and its structures filled at the renderer's pitch,
// the signal the warp reads remapped along the tilt by a map made from the
// field's heights, and that projection warped to the picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/BenchPrograms.h"
#include "bench/harness/RatioReporter.h"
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

namespace
{
// Texture pitch against picture pitch under the tilt, as the renderer lays
// out a tilted field (eighth-octave steps of 1 / cos and its square root).
double TiltPitch(double tiltDeg, bool rows)
{
    const double c = std::cos(std::fabs(tiltDeg) * std::numbers::pi / 180.0);
    const double f = rows ? 1.0 / c : 1.0 / std::sqrt(c);
    return std::exp2(std::round(8.0 * std::log2(f)) / 8.0) / 1.25;
}

// The same frames in plain OpenCV: the new field's maps laid out as the
// renderer lays them out (the field, its parallax reach and a twentieth
// each side, at the same pitch), cleared and each structure filled in them
// (its edges drawn bright in the signal), the signal the warp reads
// remapped along the tilt by each pixel's height (the map computed anew:
// a new field, new heights), and that projection warped to the picture.
struct PlainTiltedField {
    const specimen::SpecimenModel& model;
    // The maps lie in flat buffers kept from field to field (a new field's
    // size differs, and fresh pages would cost more than the drawing).
    cv::Mat heightStore, signalStore, height, signal, mapX, mapY, projected, out;

    void Frame(const specimen::SpecimenView& v)
    {
        const specimen::ViewGeometry g(v, kFrame);
        const double tp = g.pixelUm * TiltPitch(v.tiltDeg, false);
        const double tpY = g.pixelUm * TiltPitch(v.tiltDeg, true);
        const double tanT = std::tan(v.tiltDeg * std::numbers::pi / 180.0);
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (const cv::Point2d c : { cv::Point2d(0, 0), cv::Point2d(kFrame.width, 0), cv::Point2d(0, kFrame.height),
                 cv::Point2d(kFrame.width, kFrame.height) }) {
            const cv::Point2d p(g.toStageFrame(0, 0) * c.x + g.toStageFrame(0, 1) * c.y + g.toStageFrame(0, 2),
                g.toStageFrame(1, 0) * c.x + g.toStageFrame(1, 1) * c.y + g.toStageFrame(1, 2));
            minX = std::min(minX, p.x - 8.0 * g.pixelUm);
            maxX = std::max(maxX, p.x + 8.0 * g.pixelUm);
            minY = std::min(minY, p.y - 8.0 * g.pixelUm);
            maxY = std::max(maxY, p.y + 8.0 * g.pixelUm);
        }
        const double fieldMidY = (minY + maxY) / 2.0;
        const double widest = (specimen::kPadHeight + 1.0) * std::fabs(tanT);
        const auto b = model.HeightBoundsIn(cv::Rect2d(minX, minY - widest, maxX - minX, maxY - minY + 2 * widest));
        minY -= std::max(-b.low, 0.0) * std::fabs(tanT) + 4.0 * tpY;
        maxY += std::max(b.high, 0.0) * std::fabs(tanT) + 4.0 * tpY;
        const double mx = (maxX - minX) * 0.05;
        const double my = (maxY - minY) * 0.05;
        const int cols = std::min(4096, static_cast<int>(std::ceil((maxX - minX + 2 * mx) / tp)) + 1);
        const int allRows = static_cast<int>(std::ceil((maxY - minY + 2 * my) / tpY)) + 1;
        const int rows = std::min(4096, allRows);
        const double midY = allRows > rows ? fieldMidY : (minY + maxY) / 2.0;
        const cv::Point2d origin(std::floor(((minX + maxX) / 2.0 - (cols - 1) * tp / 2.0) / tp) * tp,
            std::ceil((midY + (rows - 1) * tpY / 2.0) / tpY) * tpY);

        // Clear, fill, shade.
        height = specimen::ShapedIn(heightStore, rows, cols, CV_32F);
        signal = specimen::ShapedIn(signalStore, rows, cols, CV_32F);
        height.setTo(0.0);
        signal.setTo(specimen::MaterialSignal(v.beam, specimen::Material::Substrate));
        const double half = specimen::kDiePitch / 2.0;
        for (long i = std::lround(std::floor((minX + half) / specimen::kDiePitch));
             i <= std::lround(std::floor((maxX + half) / specimen::kDiePitch)); ++i)
            for (long j = std::lround(std::floor((minY - my + half) / specimen::kDiePitch));
                 j <= std::lround(std::floor((maxY + my + half) / specimen::kDiePitch)); ++j)
                for (const specimen::DieFeature& f : specimen::SpecimenModel::DieFeatures()) {
                    const double x = f.rect.x + i * specimen::kDiePitch;
                    const double y = f.rect.y + j * specimen::kDiePitch;
                    const cv::Rect r = cv::Rect(cv::Point(static_cast<int>((x - origin.x) / tp),
                                                    static_cast<int>((origin.y - y - f.rect.height) / tpY)),
                                           cv::Point(static_cast<int>((x + f.rect.width - origin.x) / tp),
                                               static_cast<int>((origin.y - y) / tpY)))
                        & cv::Rect(-2, -2, cols + 4, rows + 4);
                    if (r.empty())
                        continue;
                    height(r & cv::Rect(0, 0, cols, rows)).setTo(f.height);
                    const double s = specimen::MaterialSignal(v.beam, f.material);
                    signal(r & cv::Rect(0, 0, cols, rows)).setTo(s);
                    cv::rectangle(signal, r, std::min(1.0, s + 0.3), 2);
                }

        // What the warp reads, projected along the tilt.
        const cv::Matx23d& a = g.toStageFrame;
        const cv::Matx23d m(a(0, 0) / tp, a(0, 1) / tp, (a(0, 2) - origin.x) / tp - 0.5, -a(1, 0) / tpY, -a(1, 1) / tpY,
            (origin.y - a(1, 2)) / tpY - 0.5);
        std::vector<cv::Point2f> corners;
        for (const cv::Point2d c : { cv::Point2d(0, 0), cv::Point2d(kFrame.width, 0), cv::Point2d(0, kFrame.height),
                 cv::Point2d(kFrame.width, kFrame.height) })
            corners.emplace_back(static_cast<float>(m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2)),
                static_cast<float>(m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2)));
        const cv::Rect reads
            = (cv::boundingRect(corners) + cv::Size(2, 2) - cv::Point(1, 1)) & cv::Rect(0, 0, cols, rows);
        mapX.create(reads.size(), CV_32F);
        mapY.create(reads.size(), CV_32F);
        const float k = static_cast<float>(tanT / tpY);
        for (int y = 0; y < reads.height; ++y) {
            const float* h = height.ptr<float>(reads.y + y) + reads.x;
            float* px = mapX.ptr<float>(y);
            float* py = mapY.ptr<float>(y);
            for (int x = 0; x < reads.width; ++x) {
                px[x] = static_cast<float>(reads.x + x);
                py[x] = static_cast<float>(reads.y + y) - k * h[x];
            }
        }
        cv::remap(signal, projected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::Matx23d ms = m;
        ms(0, 2) -= reads.x;
        ms(1, 2) -= reads.y;
        cv::warpAffine(
            projected, out, cv::Mat(ms), kFrame, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    }
};

void FirstTiltedFramesPlain(benchmark::State& state, bool awayFromThePad)
{
    const auto model = std::make_shared<specimen::SpecimenModel>();
    PlainTiltedField field { *model, {}, {}, {}, {}, {}, {}, {}, {} };
    specimen::SpecimenView v = TiltedView();
    if (awayFromThePad) {
        const cv::Rect2d line = specimen::SpecimenModel::Feature("Line20_1").rect;
        v.stageX = line.x;
        v.stageY = line.y + line.height / 2.0;
    }
    // Fields of other steps seen first, as on our side.
    for (const double fov : { 3000.0, 1.0 }) {
        v.fieldOfViewUm = fov;
        field.Frame(v);
    }
    int step = 12;
    for (auto _ : state) {
        step = (step + 1) % 24;
        v.fieldOfViewUm = 2000.0 / std::pow(2.0, step / 2.0);
        field.Frame(v);
        benchmark::DoNotOptimize(field.out.data);
    }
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
KYR_BENCHMARK(BM_FirstTiltedFrameAfterFovChangeRayMarched)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(24);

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
    FirstTiltedFramesPlain(state, false);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAfterFovChange_Lib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);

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
KYR_BENCHMARK(BM_FirstTiltedFrameAwayFromThePadWholeReach)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(24);

static void BM_FirstTiltedFrameAwayFromThePad_Lib(benchmark::State& state)
{
    FirstTiltedFramesPlain(state, true);
}
KYR_BENCHMARK(BM_FirstTiltedFrameAwayFromThePad_Lib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);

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
