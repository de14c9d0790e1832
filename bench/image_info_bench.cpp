// Screen 1's image information refreshed from the simulated instrument (it
// runs on every zoom step and every image-condition event) beside the one
// instrument call it cannot do without, the stage position. Target: well
// under 1 ms a refresh.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/RatioReporter.h"
#include "bench/Screen1Fixture.h"
#include "screens/ImageInfo.h"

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
    for (auto _ : state) {
        Form_KyrMain->UpdateImageInfo();
        // The call record of the simulated instrument would grow without end.
        SimInstrument::instance().clearCalls();
    }
    benchmark::DoNotOptimize(screen.info.PosiX);
}
BENCHMARK(BM_ImageInfo_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_ImageInfo_Lib(benchmark::State& state)
{
    Screen1 screen;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    for (auto _ : state) {
        KyrCom->GetStagePosition(x, y, z, t, r);
        SimInstrument::instance().clearCalls();
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_ImageInfo_Lib)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
