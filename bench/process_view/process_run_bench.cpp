// The processing view's run on the simulated instrument: one scanning tick of
// its state machine (its 99th percentile as a counter), and 100 passes of a
// processing scan over an 800 x 800 area milled in simulated time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/harness/Screen1Fixture.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/vcl/Controls.h"
#include "process_view/run/AreaScanTime.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/AreaScanCalc.h"
#include "processing/KYRProcArea.h"

namespace process_run_bench
{
namespace
{

// The tick benchmark waits for this tag on Timer_ProcessMonit before it measures, and reports the
// tag again at the end as the "state" counter, so a run that left the scan midway shows.
constexpr int kScanningState = 17;

// The 99th percentile of the times, milliseconds.
double Percentile99(std::vector<double> ms)
{
    if (ms.empty())
        return 0.0;
    std::sort(ms.begin(), ms.end());
    // The vector is a sorted copy, so the caller's order stays. With 300 times the index is 297,
    // which leaves two slower ticks above the reported one.
    return ms[std::min(ms.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(ms.size())))];
}

void BM_ProcessScanningTick(benchmark::State& state)
{
    SimClock clock;
    // The simulated clock goes in before the fixture and the view are built. The inner block makes
    // sure the fixture is destroyed before the clock is taken out again.
    InstallClock(&clock);
    {
        Screen1Fixture f;
        f.scan.resize(800, 800);
        f.scan.DAC16bit = true;
        ScreenManager->DacStepX = ScreenManager->DacStepY = 64;
        ScreenManager->DacSizeMiddle = 7168;
        ScreenManager->DacCentreX = ScreenManager->DacCentreY = 32768;
        ScreenManager->TimeSharingEnabled = false;
        KyrSysInfo = new TKyrSysInfo();
        FormDriftCorrect = new TFormDriftCorrect();
        auto* view = new TFactoryForm();
        FactoryForm = view;
        // A 200 x 100 etch of many passes.
        TKYRProcData& a = *view->ProcArea->KYRProc()->Add();
        // The edges are inclusive: 300 to 499 is 200 wide, 350 to 449 is 100 high.
        a.Left = 300;
        a.Top = 350;
        a.Right = 499;
        a.Bottom = 449;
        a.Param.Dwell = 1.0;
        a.Param.ScanCondName = ScreenManager->GetFibScanCtrl()->GetConditionNames().value(0);
        CalcProcAreaScan(a);
        // The dose rate is taken from the area itself, so the geometry, dwell and condition must
        // be set and CalcProcAreaScan run first. The huge factor keeps the etch from ending within
        // the measured ticks.
        a.Param.Dose = 1e6 * areatime::DoseRate(a, view->AreaTimeInputs(a), view->ProcArea->ImageScale(), 1.0);
        view->FStartMode = 2;
        // The click handler is called directly, so the button's down state has to be set by hand
        // beforehand, here and at the stop below.
        view->SPB_Start->setDown(true);
        view->SPB_StartClick(view->SPB_Start);
        // At most 200 steps of 200 ms, 40 s of simulated time, so a run that never starts scanning
        // ends in an error and not in a hang.
        for (int i = 0; i < 200 && GetTag(view->Timer_ProcessMonit) != kScanningState; ++i)
            clock.advance(200);
        if (GetTag(view->Timer_ProcessMonit) != kScanningState) {
            state.SkipWithError("the run did not reach its scan");
        } else {
            std::vector<double> times;
            for (auto _ : state) {
                // The scan runs on between ticks, as it does under the 200 ms timer.
                state.PauseTiming();
                // With the timer off, advancing the clock does not run the tick by itself; the
                // direct call below is the one measured.
                view->Timer_ProcessMonit->setEnabled(false);
                clock.advance(200);
                state.ResumeTiming();
                // Each tick is also timed by hand, because the percentile needs the single times
                // and the benchmark library gives only their mean.
                const auto t0 = std::chrono::steady_clock::now();
                view->Timer_ProcessMonitTimer(view->Timer_ProcessMonit);
                times.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            state.counters["p99_ms"] = Percentile99(times);
            state.counters["state"] = static_cast<double>(GetTag(view->Timer_ProcessMonit));
        }
        view->SPB_Start->setDown(false);
        view->SPB_StartClick(view->SPB_Start);
        delete view;
        FactoryForm = nullptr;
        delete FormDriftCorrect;
        FormDriftCorrect = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    InstallClock(nullptr);
}
// A fixed count gives the percentile the same number of samples in each run.
KYR_BENCHMARK(BM_ProcessScanningTick)->Unit(benchmark::kMillisecond)->Iterations(300);

// A processing raster of the whole 800 x 800 field, 100 passes at the
// board's shortest accumulating dwell, run out in simulated time.
void BM_MillHundredFrames(benchmark::State& state)
{
    SimClock clock;
    InstallClock(&clock);
    {
        // The instrument and the scan chain are shared by the whole process, so they are reset
        // here, and the boards again at the end.
        SimInstrument::instance().reset();
        ScanChain::instance().SetSource(nullptr);
        ScanChain::instance().ResetBoards();
        TAxScanForm scan;
        scan.resize(800, 800);
        scan.DAC16bit = true;
        SimInstrument::instance().setIonProbeCurrent(1000.0);
        int frames = 0;
        for (auto _ : state) {
            scan.AddScanD_wait = 1;
            scan.StartAddScan(-1, 7168, 7168, 800, 800, 0, 100, 64, 64, 0, 0, 0, 0, 0, 0, 0, 800, 800);
            for (int i = 0; i < 100000 && scan.IsScanning() != 0; ++i)
                clock.advance(20);
            frames = scan.FrameCount();
        }
        state.counters["frames"] = frames;
        // The depth at the field's centre.
        const specimen::ViewGeometry g(
            SimInstrument::instance().specimenView(specimen::Beam::Ion, 1.0, 800), cv::Size(800, 800));
        state.counters["milled_um"]
            = specimen::kFilmThickness - SimInstrument::instance().specimen()->HeightAt(g.ToSpecimen({ 400.0, 400.0 }));
        scan.StopScanning();
        ScanChain::instance().ResetBoards();
    }
    InstallClock(nullptr);
}
// One iteration only: the specimen is reset outside the loop, so a second would mill deeper into
// the same hole and raise milled_um.
KYR_BENCHMARK(BM_MillHundredFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace process_run_bench
