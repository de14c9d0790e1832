// The alignment's pattern match at a die reference (pattern B of the wafer
// information found in the linkage screen's 512 x 512 image) beside the
// library calls it stands on: the template scaled from its magnification to
// the present one, then normalised correlation over the image and the place
// of the best score. Our path also reads the pattern from the wafer
// information, writes the scaled template as the scan control's model file
// and loads it, as the alignment does at every match.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "autoproc/sequence/tests/RelayFixtures.h"
#include "bench/harness/LinkageBenchWorld.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/DebugSettings.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/db/Table.h"
#include "platform/imaging/CvImage.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

namespace align_template_bench
{
namespace
{
constexpr int kSide = 512;
// Pattern B was taken at this magnification step; the screen now stands at the other.
constexpr int kTakenAt = 7;
constexpr int kNow = 9;
// The pattern's place and size in the present image (pixels).
const cv::Rect kPatch(300, 180, 64, 48);

cv::Mat Frame()
{
    cv::Mat m(kSide, kSide, CV_8U);
    cv::RNG rng(5);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(0, 0), 2.0);
    cv::normalize(m, m, 0, 255, cv::NORM_MINMAX);
    return m;
}

// Pattern B as it was taken: the patch at the magnification step it was taken at.
cv::Mat PatternAsTaken(const cv::Mat& frame, double ratio)
{
    cv::Mat p;
    cv::resize(frame(kPatch), p,
        cv::Size(
            static_cast<int>(std::lround(kPatch.width / ratio)), static_cast<int>(std::lround(kPatch.height / ratio))),
        0, 0, cv::INTER_AREA);
    return p;
}

// Ratio of pixel sizes, taken to present, that the alignment scales by.
double Ratio()
{
    return GetFovFactor(0, kTakenAt) / GetFovFactor(0, kNow);
}

struct World : LinkageBenchWorld {
    World()
        : LinkageBenchWorld(true)
    {
        screens = std::make_unique<relayfixtures::ProgramScreens>(QDir(dir.path()).filePath(QStringLiteral("Data")));
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->FormCreate(nullptr);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        scan = std::make_unique<TAxScanForm>();
        ScreenManager->GetScreenCtrlOfForm(FormLinkageApp)->ScanCtrl = scan.get();
        frame = Frame();
        scan->SetImage(imaging::PictureOfGrey(frame));
        ScreenManager->SetMagIndexOfKind(0, kNow);
        pattern = PatternAsTaken(frame, Ratio());
        FormWaferInfo = new TFormWaferInfo();
        Table& info = *FormWaferInfo->TableWaferInfo;
        ready = info.Active();
        if (!ready)
            return;
        const QByteArray bytes = relayfixtures::BmpBytes(imaging::PictureOfGrey(pattern));
        info.Append();
        info.FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(0);
        info.FieldByName(QStringLiteral("Pattern Name")).SetAsString(QStringLiteral("bench"));
        info.FieldByName(QStringLiteral("ImgB")).SetAsBytes(bytes);
        info.FieldByName(QStringLiteral("MagB")).SetAsInteger(kTakenAt);
        info.Post();
    }
    ~World()
    {
        ScreenManager->GetScreenCtrlOfForm(FormLinkageApp)->ScanCtrl = nullptr;
        scan.reset();
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        screens.reset();
        debugsettings::SetLive({});
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::unique_ptr<relayfixtures::ProgramScreens> screens;
    std::unique_ptr<TAxScanForm> scan;
    cv::Mat frame;
    cv::Mat pattern;
    bool ready = false;
};

void BM_AlignTemplate_Kyr(benchmark::State& state)
{
    World w;
    if (!w.ready) {
        state.SkipWithError("the wafer information cannot be opened");
        return;
    }
    TAlignSequence& seq = *FormLinkageApp->AlignSeq;
    double x = 0.0;
    double y = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seq.MatchAlignTemplate(0, x, y));
        if (seq.HeightMatchError) {
            state.SkipWithError("the pattern was not found");
            break;
        }
    }
    state.counters["x_um"] = x;
    state.counters["y_um"] = y;
}
KYR_BENCHMARK(BM_AlignTemplate_Kyr)->Unit(benchmark::kMicrosecond);

void BM_AlignTemplate_Lib(benchmark::State& state)
{
    World w;
    const double ratio = Ratio();
    const cv::Size size(
        static_cast<int>(std::lround(w.pattern.cols * ratio)), static_cast<int>(std::lround(w.pattern.rows * ratio)));
    cv::Mat scaled;
    cv::Mat res;
    double best = 0.0;
    cv::Point at;
    for (auto _ : state) {
        cv::resize(w.pattern, scaled, size, 0, 0, cv::INTER_LINEAR);
        cv::matchTemplate(w.frame, scaled, res, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(res, nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(best);
    }
    state.counters["score"] = best;
}
KYR_BENCHMARK(BM_AlignTemplate_Lib)->Unit(benchmark::kMicrosecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace align_template_bench
