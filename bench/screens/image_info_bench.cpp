// Screen 1's image information refreshed from the simulated instrument (it
// runs on every zoom step and every image-condition event) beside the calls
// the same refresh cannot do without: the instrument reads of what it records
// (tilt direction, stage position, aperture, lens settings, beam shift and its
// limit, scan rotation) and the date-time text. (The pairing was once the
// stage position alone, one read of the ten.) Both report the instrument
// calls one pass makes, so the pairing shows it reads no more and no less.
// Target: well under 1 ms a refresh.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/harness/Screen1Fixture.h"
#include "bench/harness/SimCallCount.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "screens/ImageInfo.h"

namespace image_info_bench
{
namespace
{

struct Screen1 : Screen1Fixture {
    Screen1()
    {
        Form_KyrMain->AppImageInfo = &info;
        SimInstrument::instance().clearCalls();
    }
    ~Screen1() { Form_KyrMain->AppImageInfo = nullptr; }
    TImageInfo info;
};

} // namespace

static void BM_ImageInfo_Kyr(benchmark::State& state)
{
    Screen1 screen;
    const auto pass = [] { Form_KyrMain->UpdateImageInfo(); };
    for (auto _ : state) {
        pass();
        // The call record of the simulated instrument would grow without end.
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, pass);
    benchmark::DoNotOptimize(screen.info.PosiX);
}
KYR_BENCHMARK(BM_ImageInfo_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_ImageInfo_Lib(benchmark::State& state)
{
    Screen1 screen;
    TImageInfo& info = screen.info;
    const auto pass = [&info] {
        TKyrCom& k = *KyrCom;
        info.TiltDirec = k.GetTiltDirec();
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        k.GetStagePosition(x, y, z, t, r);
        info.PosiX = x;
        info.ApNo = k.GetApNo();
        info.CL = k.GetCLSet();
        info.OL = k.GetOLCSet();
        info.ScanX = k.GetBeamShiftX() / k.GetMaxBeamShift();
        info.ScanY = k.GetBeamShiftY() / k.GetMaxBeamShift();
        info.ScanR = k.GetFibScanRotation();
        info.DateTime = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now());
    };
    for (auto _ : state) {
        pass();
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, pass);
    benchmark::DoNotOptimize(info.PosiX);
}
KYR_BENCHMARK(BM_ImageInfo_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace image_info_bench
