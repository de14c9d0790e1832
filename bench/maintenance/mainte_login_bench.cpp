// The maintenance window's login gating (every login of every user) for a
// staff member on a machine with the monitoring SEM: the pages, sub-pages
// and some hundred controls shown, hidden, enabled or disabled, the
// moving-limit grid's fixed rows, the aperture table of the ion beam's
// voltage opened and its acc index sent. Target: under 20 ms. Beside it,
// the same controls' states set directly, and the table opened and the
// index sent once, without any rule.
#include <benchmark/benchmark.h>

#include <QWidget>

#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/PageControl.h"

namespace mainte_login_bench
{
namespace
{

struct MainteWorld : StartupWorld {
    MainteWorld()
    {
        CreateForm(MainteForm);
        if (KyrSysInfo)
            KyrSysInfo->UserLevel = 2;
    }
    ~MainteWorld()
    {
        if (MainteForm)
            MainteForm->Free();
        MainteForm = nullptr;
    }
};

} // namespace

static void BM_MainteLogin_Kyr(benchmark::State& state)
{
    MainteWorld world;
    for (auto _ : state)
        MainteForm->ApplyLoginSettings();
}
KYR_BENCHMARK(BM_MainteLogin_Kyr)->Unit(benchmark::kMillisecond);

static void BM_MainteLogin_Lib(benchmark::State& state)
{
    MainteWorld world;
    const QStringList names = MainteForm->ControlNames();
    std::vector<QWidget*> controls;
    for (const QString& n : names)
        if (QWidget* w = MainteForm->Control(n); w && !qobject_cast<TTabSheet*>(w))
            controls.push_back(w);
    // About as many controls as the rules name.
    if (controls.size() > 200)
        controls.resize(200);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (QWidget* w : controls)
            w->setEnabled(on);
        MainteForm->SelectApTable(5);
        if (KyrCom)
            KyrCom->SetAccIndex(5);
    }
}
KYR_BENCHMARK(BM_MainteLogin_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace mainte_login_bench
