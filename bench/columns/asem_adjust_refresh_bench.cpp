// One 500 ms refresh of the A-type SEM adjustment window on its "Column"
// page with the simulated column behind the CAN link: versions, monitor
// strip, column read-outs, the pages' state and the Baking button. Target:
// under 1 ms. Beside it, the least that shows the same read-outs with
// library calls: the same CAN link getters, and the monitor strip's and the
// column's eighteen values formatted with printf's formats
// (QString::asprintf) into as many labels. (This pairing once read the
// getters alone, leaving out the texts and labels any refresh makes.)
#include <benchmark/benchmark.h>

#include <array>
#include <initializer_list>

#include <QLabel>
#include <QString>
#include <QWidget>

#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"

namespace asem_adjust_refresh_bench
{
namespace
{
struct ZSemWorld : StartupWorld {
    ZSemWorld()
    {
        KyrOption->SetOption(QStringLiteral("ASEM"), true);
        CreateForm(FormZSemAdj);
    }
};
} // namespace

static void BM_ZSemAdjRefresh_Kyr(benchmark::State& state)
{
    ZSemWorld world;
    if (!CANCom) {
        state.SkipWithError("no column link");
        return;
    }
    for (auto _ : state)
        FormZSemAdj->Timer_MonitorTimer();
}
KYR_BENCHMARK(BM_ZSemAdjRefresh_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_ZSemAdjRefresh_Lib(benchmark::State& state)
{
    ZSemWorld world;
    if (!CANCom) {
        state.SkipWithError("no column link");
        return;
    }
    TCANCom& c = *CANCom;
    QWidget panel;
    std::array<QLabel*, 18> labels {};
    for (QLabel*& l : labels)
        l = new QLabel(&panel);
    for (auto _ : state) {
        int64_t sum = c.GetGunAlignX() + c.GetGunAlignY() + c.GetApAlignX() + c.GetApAlignY() + c.GetStigmaX()
            + c.GetStigmaY() + c.GetOL() + c.GetOLFine() + c.GetWD() + c.GetScanRotation();
        sum += c.GetEOFirmVersion().size() + c.GetEOHardVersion().size() + c.GetEHTFirmVersion().size()
            + c.GetEHTHardVersion().size() + c.GetVACFirmVersion().size();
        int k = 0;
        labels[k++]->setText(QString::asprintf("%6.3fkV", c.EHTMonit / 1000.0));
        labels[k++]->setText(QString::asprintf("%6.3fkV", c.ExtVMonit / 1000.0));
        labels[k++]->setText(QString::asprintf("%6.1fuA", c.ExtIMonit / 10.0));
        labels[k++]->setText(QString::asprintf("%5dmA", static_cast<int>(c.FilMonit)));
        labels[k++]->setText(QString::asprintf("%6.3fkV", c.LinerMonit / 1000.0));
        labels[k++]->setText(QString::asprintf("%3.1fmm", c.GetWD() / 1000000.0));
        for (const int32_t v : std::initializer_list<int32_t> { c.GetGunAlignX(), c.GetGunAlignY(), c.GetApAlignX(),
                 c.GetApAlignY(), c.GetStigmaX(), c.GetStigmaY(), c.GetOL(), c.GetOLFine() })
            labels[k++]->setText(QString::asprintf("%6d", static_cast<int>(v)));
        labels[k++]->setText(QString::asprintf("%6.2f", c.GetWD() / 1000000.0));
        labels[k++]->setText(QString::asprintf("%6.2f", static_cast<double>(c.GetBeamShiftX())));
        labels[k++]->setText(QString::asprintf("%6.2f", static_cast<double>(c.GetBeamShiftY())));
        labels[k++]->setText(QString::asprintf("%5.1f", c.GetScanRotation() / 10.0));
        benchmark::DoNotOptimize(sum);
    }
}
KYR_BENCHMARK(BM_ZSemAdjRefresh_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace asem_adjust_refresh_bench
