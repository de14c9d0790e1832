// The map page's Next over a defect list of 10,000 records: the search for the
// selected defect, the step and the selection in both windows, beside the
// table layer's own Locate of the same ID. Target: under 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "platform/db/Table.h"
#include "shell/main/KyrMainForm.h"

namespace defect_next_bench
{
namespace
{
constexpr int kDefects = 10000;
// The selected defect lies in the second half, the cursor at the start:
// the walk runs from the front over most of the list.
constexpr int kSelected = 9000;

struct Page {
    QTemporaryDir dir;
    Page()
    {
        Form_KyrMain = new TForm_KyrMain();
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenDefectTable(QDir(dir.path()).filePath(QStringLiteral("Defects.db")));
        Table& t = *FormLinkageApp->TableDefectData;
        t.StartTransaction();
        for (int i = 1; i <= kDefects; ++i)
            t.AppendRecord({ i, i * 0.01, -i * 0.01, 0.5, 1.0, 1.0, QStringLiteral("    1") });
        t.Commit();
        Form_KyrMain->ConnectDefectData();
    }
    ~Page()
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        delete Form_KyrMain;
        Form_KyrMain = nullptr;
    }
};

Page* g_page = nullptr;

// Made once, after the application, and freed before it.
Page& page()
{
    if (!g_page)
        g_page = new Page();
    return *g_page;
}
} // namespace

static void BM_DefectNext_Kyr(benchmark::State& state)
{
    Page& p = page();
    Table& t = *FormLinkageApp->TableDefectData;
    for (auto _ : state) {
        t.First();
        Form_KyrMain->DefectMap->SelectedID = kSelected;
        Form_KyrMain->SPB_NextIDClick(nullptr);
        benchmark::DoNotOptimize(Form_KyrMain->DefectMap->SelectedID);
    }
    (void)p;
}
KYR_BENCHMARK(BM_DefectNext_Kyr)->Unit(benchmark::kMillisecond);

static void BM_DefectNext_Lib(benchmark::State& state)
{
    Page& p = page();
    Table& t = *FormLinkageApp->TableDefectData;
    for (auto _ : state) {
        t.First();
        benchmark::DoNotOptimize(t.Locate(QStringLiteral("ID"), kSelected));
        t.Next();
    }
    (void)p;
}
KYR_BENCHMARK(BM_DefectNext_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    const int result = RunBenchmarksWithRatios(argc, argv);
    delete g_page;
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace defect_next_bench
