// The measure view's pattern search (800 x 800 picture, 200 x 200 model)
// beside matchTemplate alone, and one measurement run of 20 lines and 10
// procedures on a picture of ten bars.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QApplication>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include "bench/harness/MatchTemplateLoop.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"

namespace measure_run_bench
{
namespace
{

// Ten bright bars of 30 pixels, 70 apart, with soft edges on a textured ground.
QImage BarsPicture()
{
    QImage img(800, 800, QImage::Format_Grayscale8);
    for (int y = 0; y < 800; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < 800; ++x) {
            // fmod keeps the sign of its left operand, so ten whole periods are added to keep it
            // positive. At x = 0, 655 mod 70 is 25 and d is -10; d stays within -35 up to, but not
            // including, 35.
            const double d = std::fmod(x - 45.0 + 700.0, 70.0) - 35.0;
            // Close to 1 where |d| is well under 15, one half at 15 and near 0 beyond. The grey
            // value therefore runs from about 50 to 190, and the texture of 0 to 8 still leaves it
            // inside a byte.
            const double bar = 0.5 * (std::tanh((d + 15) / 1.5) - std::tanh((d - 15) / 1.5));
            row[x] = static_cast<uchar>(std::lround(50 + 140 * bar + (x * 7 + y * 13) % 9));
        }
    }
    return img;
}

void BM_FindPattern_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    TAxScanForm scan;
    scan.SetImage(BarsPicture());
    const QString model = dir.path() + QStringLiteral("/model.bmp");
    // The model passes through a file: the cut is saved, then loaded under number 1, which the
    // search below names. A failed save skips the load, and either failure ends the benchmark
    // before timing.
    if (!scan.SaveAreaImage(model, 310, 260, 200, 200) || !scan.LoadSearchModel(1, model)) {
        state.SkipWithError("no model");
        return;
    }
    double x = 0, y = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.SearchModel(0, 0, 800, 800, 1, x, y));
}
KYR_BENCHMARK(BM_FindPattern_Kyr)->Unit(benchmark::kMillisecond);

void BM_FindPattern_Lib(benchmark::State& state)
{
    const QImage picture = BarsPicture();
    // The Mat shares the picture's pixels, so the picture must outlive it; the cast is needed
    // because Mat has no constructor for const data. The clone below gives the model memory of its
    // own, cut from the same rectangle the Kyr side saves.
    const cv::Mat img(
        800, 800, CV_8U, const_cast<uchar*>(picture.constBits()), static_cast<size_t>(picture.bytesPerLine()));
    kyrbench::MatchTemplateLoop(state, img, img(cv::Rect(310, 260, 200, 200)).clone());
}
KYR_BENCHMARK(BM_FindPattern_Lib)->Unit(benchmark::kMillisecond);

// Two lines on each side of ten bars, one width a bar.
void BM_MeasureRun(benchmark::State& state)
{
    QTemporaryDir dir;
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    // Set before the form is built and deleted after the inner block has destroyed it. That block
    // also ends the form before scan, to which it holds a pointer.
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = dir.path();
    TAxScanForm scan;
    scan.SetImage(BarsPicture());
    {
        TMeasureForm view;
        view.AxGen_Measure = &scan;
        view.CkBox_CSVFile->setChecked(false);
        view.ImageInfo->Pitch = 0.01;
        view.MeasureRecipe.Pitch = 0.01;
        for (int bar = 0; bar < 10; ++bar)
            for (const int side : { -15, 15 }) {
                // Bar 0 gives x = -370 and -340, bar 9 gives 260 and 290; the 400 taken off is
                // half the picture's width.
                const int x = 45 + 70 * bar + side - 400;
                TMLineData* l = view.MeasureArea->LineCtrl->Add();
                l->SetStartPoint({ x, -150 });
                l->SetEndPoint({ x, 150 });
                l->Param = TStdSegment::DefaultSettings();
                l->Param.EdgeSearchType = 0;
                l->Param.ProjHeight = 20;
            }
        for (int bar = 0; bar < 10; ++bar)
            (void)view.MeasureArea->ProcedureCtrl->AddProcedure(
                mkLineToLine, { 2 * bar, 0, 2 * bar + 1, 0, 0, 0, 0, 0 });
        int status = 0;
        for (auto _ : state) {
            // The handler is called directly rather than by a click, so the button's down state is
            // set by hand before each run.
            view.KyrBtn_MeasureStart->setDown(true);
            view.KyrBtn_MeasureStartClick(view.KyrBtn_MeasureStart);
            status = view.Status;
        }
        state.counters["status"] = status;
    }
    delete KyrSysInfo;
    // The library may call this function several times while it settles the iteration count; each
    // call makes its own object and leaves no stale pointer behind.
    KyrSysInfo = nullptr;
}
KYR_BENCHMARK(BM_MeasureRun)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace measure_run_bench
