// The application's message filter sees every event of the program before
// its window does, so what it costs on an event it passes on is added to
// every delivery: a key the function-key table does not know (judged by the
// main window and passed on) and an event the filter does not look at. Target:
// under 1 us. Beside each, the library's delivery of the same event to the
// same widget without the filter.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <unistd.h>

#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/base/Clock.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/menus/AppMessageFilter.h"

namespace key_filter_bench
{
namespace
{

struct World : StartupWorld {
    World() { Form_KyrMain->StartupFinished = true; }
};

} // namespace

namespace
{
void Deliver(benchmark::State& state, QEvent& event, bool filtered)
{
    World world;
    // The main window installs the application's filter when it is made; the
    // run decides here whether it is in the way.
    for (TAppMessageFilter* installed : QCoreApplication::instance()->findChildren<TAppMessageFilter*>())
        QCoreApplication::instance()->removeEventFilter(installed);
    TEdit edit;
    edit.show();
    TAppMessageFilter filter;
    if (filtered)
        QCoreApplication::instance()->installEventFilter(&filter);
    for (auto _ : state) {
        event.setAccepted(false);
        benchmark::DoNotOptimize(QCoreApplication::sendEvent(&edit, &event));
    }
    QCoreApplication::instance()->removeEventFilter(&filter);
}

QKeyEvent PlainKey()
{
    return QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
}
QMouseEvent Move()
{
    return QMouseEvent(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}
} // namespace

static void BM_FilterKeyPassedOn_Kyr(benchmark::State& state)
{
    QKeyEvent e = PlainKey();
    Deliver(state, e, true);
}
KYR_BENCHMARK(BM_FilterKeyPassedOn_Kyr);

static void BM_FilterKeyPassedOn_Lib(benchmark::State& state)
{
    QKeyEvent e = PlainKey();
    Deliver(state, e, false);
}
KYR_BENCHMARK(BM_FilterKeyPassedOn_Lib);

static void BM_FilterOtherEvent_Kyr(benchmark::State& state)
{
    QMouseEvent e = Move();
    Deliver(state, e, true);
}
KYR_BENCHMARK(BM_FilterOtherEvent_Kyr);

static void BM_FilterOtherEvent_Lib(benchmark::State& state)
{
    QMouseEvent e = Move();
    Deliver(state, e, false);
}
KYR_BENCHMARK(BM_FilterOtherEvent_Lib);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace key_filter_bench
