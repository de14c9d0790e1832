// The measure view's "Matching": the search of a 200 x 200 reference in the
// 800 x 800 picture, the shift of the lines and five repositioning passes
// (each finds the crossing of two edge lines for three tied lines and moves
// them; the last move is not held to a limit here). The click runs one pass (LoopCount 1) and four more follow, so that
// every iteration pays for five passes whether or not the lines settle early.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "screens/ImageInfo.h"

namespace measure_matching_bench
{
namespace
{

// A bright block below and right of (300, 500) on a dark ground, a little noise.
QImage CornerPicture()
{
    QImage image(800, 800, QImage::Format_Grayscale8);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            image.scanLine(y)[x] = static_cast<uchar>((x >= 300 && y >= 500 ? 190 : 60) + (x * 7 + y * 13) % 5);
    return image;
}

void MatchingWithPasses(benchmark::State& state, int extraPasses, bool click)
{
    QTemporaryDir dir;
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = dir.path();
    // A failure would be a message: answered at once, and counted.
    DialogAnswerer answers;
    InstallDialogService(&answers);
    IniFile(dir.path() + QStringLiteral("/RePosition.ini"))
        .WriteSections({ { QStringLiteral("Const"),
            { { QStringLiteral("LoopCount"), QStringLiteral("1") },
                { QStringLiteral("LastPositionAcculacy"), QStringLiteral("1000") } } } });
    TAxScanForm scan;
    const QImage picture = CornerPicture();
    scan.SetImage(picture);
    int passes = 0;
    {
        TMeasureForm view;
        view.HostDisplayControl(&scan);
        view.ImageInfo->Pitch = 0.1;
        view.ImageInfo->PixelH = 800;
        view.ImageInfo->PixelV = 800;
        view.MeasureRecipe.Pitch = 0.1;
        view.MeasureRecipe.PatternPosX = 299.5;
        view.MeasureRecipe.PatternPosY = 499.5;
        view.SetRefImage(picture.copy(200, 400, 200, 200));
        TMLineCtrl& lines = *view.MeasureArea->LineCtrl;
        for (const auto& [a, b] :
            { std::pair { QPoint(-100, -350), QPoint(-100, -150) }, { QPoint(-50, -100), QPoint(350, -100) } }) {
            TMLineData* l = lines.Add();
            l->SetStartPoint(a);
            l->SetEndPoint(b);
            l->Param = TStdSegment::DefaultSettings();
            l->Param.EdgeSearchType = 0;
            l->Param.ProjHeight = 40;
        }
        const QPoint tiedStart[] = { { 200, 200 }, { -300, -300 }, { 0, 300 } };
        for (const QPoint& s : tiedStart) {
            TMLineData* l = lines.Add();
            l->SetStartPoint(s);
            l->RePosUse = true;
            l->RePosLine1 = 0;
            l->RePosLine2 = 1;
        }
        for (auto _ : state) {
            state.PauseTiming();
            view.MeasureRecipe.PatternPosX = 299.5;
            view.MeasureRecipe.PatternPosY = 499.5;
            for (int i = 0; i < 3; ++i) {
                lines.GetItem(2 + i)->SetStartPoint(tiedStart[i]);
                lines.GetItem(2 + i)->SetEndPoint(tiedStart[i] + QPoint(0, 100));
            }
            state.ResumeTiming();
            if (click)
                view.KyrBtn_MatchingClick(view.KyrBtn_Matching);
            passes = click ? 1 : 0;
            for (int pass = 0; pass < extraPasses; ++pass) {
                passes += view.CalcRepositionPoints() ? 1 : 0;
                view.ApplyRepositioning();
            }
        }
        scan.setParent(nullptr);
    }
    state.counters["passes"] = passes;
    state.counters["messages"] = static_cast<double>(answers.requests.size());
    InstallDialogService(nullptr);
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}
void BM_MatchingFivePasses(benchmark::State& state)
{
    MatchingWithPasses(state, 4, true);
}
KYR_BENCHMARK(BM_MatchingFivePasses)->Unit(benchmark::kMillisecond);

// Its parts: the click with its one pass, and one pass alone.
void BM_MatchingClickOnePass(benchmark::State& state)
{
    MatchingWithPasses(state, 0, true);
}
KYR_BENCHMARK(BM_MatchingClickOnePass)->Unit(benchmark::kMillisecond);

void BM_RepositionPass(benchmark::State& state)
{
    MatchingWithPasses(state, 1, false);
}
KYR_BENCHMARK(BM_RepositionPass)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace measure_matching_bench
