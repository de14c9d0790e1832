// One mouse move over the processing view's image with the double cursor on:
// the cursor position in the status bar, the view's own cross cursors and the
// cursor mirrored onto the side view's image through the alignment (target
// under 1 ms).
#include <benchmark/benchmark.h>

#include "bench/harness/Screen1Fixture.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/KYRDragLine.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/subview/ImageMainFormSub.h"

namespace image_tools_bench
{
namespace
{

void BM_ImageMouseMoveWithDoubleCursor(benchmark::State& state)
{
    SimClock clock;
    InstallClock(&clock);
    {
        Screen1Fixture f;
        KyrSysInfo = new TKyrSysInfo();
        CreateForm(FormDriftCorrect);
        CreateForm(FactoryForm);
        CreateForm(ViewFormSub);
        CreateForm(FormDoubleCursorManager);
        TFormDoubleCursorManager& dc = *FormDoubleCursorManager;
        dc.KyrBtnStartAlign->setDown(true);
        dc.KyrBtnStartAlign->Click();
        for (QPoint p : { QPoint(100, 100), QPoint(300, 100), QPoint(100, 300) })
            (void)ViewFormSub->FDragLine->AddAlignMark(p.x(), p.y());
        for (QPoint p : { QPoint(150, 120), QPoint(350, 120), QPoint(150, 320) })
            (void)FactoryForm->DragLine->AddAlignMark(p.x(), p.y());
        dc.KyrBtnCalcAlignClick(nullptr);
        if (!dc.CheckBoxDoubleCursor->Checked()) {
            state.SkipWithError("the double cursor did not come on");
        } else {
            TKYRDragLine& line = *FactoryForm->DragLine;
            int x = 100;
            for (auto _ : state) {
                // A pointer sweeping across the image, one pixel a move.
                x = x >= 700 ? 100 : x + 1;
                line.MouseMove({}, x, 400);
            }
            state.counters["mirrored_x"] = ViewFormSub->FDragLine->SecondCursorX();
        }
        FormDoubleCursorManager->Free();
        ViewFormSub->Free();
        FactoryForm->Free();
        FormDriftCorrect->Free();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    InstallClock(nullptr);
}
// One run with a fixed count: the system information names the program
// folder of the first run's temporary root for the rest of the process.
KYR_BENCHMARK(BM_ImageMouseMoveWithDoubleCursor)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace image_tools_bench
