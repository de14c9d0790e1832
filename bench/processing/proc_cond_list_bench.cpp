// The process-data dialog's condition list: all 16 conditions drawn, each
// after the view has timed a copy of the area with that condition to know
// whether it needs a wait per frame (target under 5 ms); beside it the same
// 16 scan counts on one area and the list drawn by Qt's plain item delegate.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/run/AreaScanTime.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"

namespace proc_cond_list_bench
{
namespace
{
constexpr int kConditions = 16;

QStringList ConditionNames()
{
    QStringList names;
    for (int i = 0; i < kConditions; ++i)
        names << QStringLiteral("Cond %1").arg(i + 1);
    return names;
}

// The inputs of the view's timing; the probe current doubles from one
// condition to the next.
TAreaTimeInputs Inputs(int condition)
{
    TAreaTimeInputs in;
    in.DacPerPixelX = in.DacPerPixelY = 64;
    in.ProbeCurrent = 1.0 * (1 << (condition % 12));
    in.DispPitch = 0.01;
    return in;
}

// The scan window the view gives an area of control pixels.
void PlaceScan(TKYRProcData& a)
{
    a.ScanPitchX = a.ScanPitchY = 64;
    a.ScanLeft = 7168 + 64 * a.Left;
    a.ScanRight = 7168 + 64 * a.Right;
    a.ScanTop = 7168 + 64 * a.Top;
    a.ScanBottom = 7168 + 64 * a.Bottom;
}

TProcParam EtchRecord()
{
    TProcParam p;
    p.Kind = pkEtch;
    p.Width = 2.0;
    p.Height = 2.0;
    p.Dose = 10.0;
    p.Dwell = 1.0;
    p.Enable = true;
    p.GaeOnOff = true;
    p.FrameTimeCtrl = true;
    p.MinFrameTime = 5000.0;
    return p;
}

void PaintRows(QAbstractItemDelegate* delegate, QComboBox* box, QImage& canvas)
{
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.palette = box->palette();
    option.font = box->font();
    for (int row = 0; row < box->count(); ++row) {
        option.rect = QRect(0, row * 20, canvas.width(), 20);
        delegate->paint(&painter, option, box->model()->index(row, 0));
    }
}

// The view of the dialog: an area control and the timing of an area.
struct View {
    TKYRProcArea area;
    View()
    {
        area.resize(800, 800);
        area.SetImageScale(0.01);
        ProcessViewAccess a;
        a.ProcArea = [this] { return &area; };
        a.CalcAreaScanCount = [this](int i) {
            TKYRProcData& d = *area.KYRProc()->GetItem(i);
            PlaceScan(d);
            areatime::AreaScanCount(d, Inputs(ConditionNames().indexOf(d.Param.ScanCondName)));
        };
        SetProcessViewAccess(std::move(a));
        area.KYRProc()->Add();
        area.SetProcParam(0, EtchRecord());
        area.CurrentIndex = 0;
    }
    ~View() { SetProcessViewAccess({}); }
};
} // namespace

static void BM_ConditionList16_Kyr(benchmark::State& state)
{
    View view;
    TKYRPropertyDlg_ProcessData dialog;
    dialog.Param = EtchRecord();
    TComboBox* box = dialog.PageOf(TProcDataPage::Etch).CondName;
    box->setItems(ConditionNames());
    dialog.NumEdit_XSize->setText(QStringLiteral("2"));
    dialog.NumEdit_YSize->setText(QStringLiteral("2"));
    dialog.PageOf(TProcDataPage::Etch).MinFrameTimeEdit->setText(QStringLiteral("5"));
    QImage canvas(200, 20 * kConditions, QImage::Format_RGB32);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        PaintRows(box->view()->itemDelegate(), box, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
KYR_BENCHMARK(BM_ConditionList16_Kyr)->Unit(benchmark::kMillisecond);

static void BM_ConditionList16_Lib(benchmark::State& state)
{
    View view;
    QComboBox box;
    box.addItems(ConditionNames());
    QStyledItemDelegate plain;
    TKYRProcData& d = *view.area.KYRProc()->GetItem(0);
    QImage canvas(200, 20 * kConditions, QImage::Format_RGB32);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        for (int c = 0; c < kConditions; ++c) {
            PlaceScan(d);
            areatime::AreaScanCount(d, Inputs(c));
        }
        PaintRows(&plain, &box, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
KYR_BENCHMARK(BM_ConditionList16_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace proc_cond_list_bench
