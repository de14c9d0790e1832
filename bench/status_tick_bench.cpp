// The start-up screen's status tick (once a second while the start-up screen
// shows): the lens values, lamps and pressures read from the simulated
// instrument and written where they changed, the power, beam and chamber
// buttons brought into agreement. Target: well under 2 ms a tick. Beside it,
// the library calls a tick that wrote everything would stand on: the same
// number of label texts set to new values every time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <unistd.h>

#include "bench/RatioReporter.h"
#include "bench/StartupWorld.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/KyrMainForm.h"
#include "shell/StartupMainForm.h"

namespace
{

// The labels and lamps one tick looks at.
constexpr int kTickLabels = 15;

struct World : StartupWorld {
    World()
    {
        StartupForm->show();
        StartupForm->TimerMonitorTimer();
    }
};

} // namespace

static void BM_StatusTick_Kyr(benchmark::State& state)
{
    World world;
    for (auto _ : state) {
        StartupForm->TimerMonitorTimer();
        StartupForm->TimerMonitor->setEnabled(false);
    }
}
BENCHMARK(BM_StatusTick_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_StatusTick_Lib(benchmark::State& state)
{
    QWidget host;
    std::vector<std::unique_ptr<TLabel>> labels;
    for (int i = 0; i < kTickLabels; ++i)
        labels.push_back(std::make_unique<TLabel>(&host));
    host.show();
    int n = 0;
    for (auto _ : state) {
        ++n;
        for (auto& l : labels)
            l->setText(QString::number(n % 2 ? 1.5 : 2.5, 'f', 2) + QStringLiteral("kV"));
    }
}
BENCHMARK(BM_StatusTick_Lib)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KYR_SHM_PREFIX", QByteArray("kyrt") + QByteArray::number(getpid()) + "_");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
