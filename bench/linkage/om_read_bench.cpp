// An optical-microscope file of 100 points with three 500 x 500 pictures
// each, read into the linkage window's defect table (the table emptied and
// the pictures stored as the file holds them), beside reading the file's
// bytes and decoding the 300 bitmaps with QImage (target: within 2 times).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "linkage/om/tests/OmFileFixture.h"
#include "linkage/window/LinkageForm.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace om_read_bench
{
namespace
{
// A smoke run reads a few points: it only shows the path works.
int pointCount() { return kyrbench::SmokeRun() ? 5 : 100; }

struct OmWorld {
    QTemporaryDir dir;
    QString file;
    OmWorld()
    {
        QDir(dir.path()).mkpath(QStringLiteral("DBase"));
        SetKyrDataBaseFolder(QDir(dir.path()).filePath(QStringLiteral("DBase")));
        std::vector<omfixture::PointSpec> points;
        for (int i = 0; i < pointCount(); ++i)
            points.push_back({ i * 0.5, i * 0.25, 0.0, { 500, 500 }, { 500, 500 }, { 500, 500 } });
        const QByteArray bytes = omfixture::file(points, 3, 5);
        file = QDir(dir.path()).filePath(QStringLiteral("Big.omf"));
        QFile f(file);
        (void)f.open(QIODevice::WriteOnly);
        f.write(bytes);
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
    }
    ~OmWorld()
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        SetKyrDataBaseFolder(QString());
    }
};

OmWorld* g_world = nullptr;
OmWorld& world()
{
    if (!g_world)
        g_world = new OmWorld();
    return *g_world;
}
} // namespace

static void BM_OmRead_Kyr(benchmark::State& state)
{
    OmWorld& w = world();
    for (auto _ : state) {
        FormLinkageApp->TableDefectData->EmptyTable();
        const bool read = FormLinkageApp->ReadOmFile(w.file);
        benchmark::DoNotOptimize(read);
    }
    state.counters["rows"] = FormLinkageApp->TableDefectData->RecordCount();
}
KYR_BENCHMARK(BM_OmRead_Kyr)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bytes read at once and every bitmap ("BM" to its stated size) decoded.
static void BM_OmRead_Lib(benchmark::State& state)
{
    OmWorld& w = world();
    for (auto _ : state) {
        QFile f(w.file);
        (void)f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        int decoded = 0;
        for (qsizetype at = bytes.indexOf("TBitmap"); at >= 0; at = bytes.indexOf("TBitmap", at + 7)) {
            const qsizetype start = at + 7 + 4;
            const uint32_t size = static_cast<uint8_t>(bytes[start + 2]) | static_cast<uint8_t>(bytes[start + 3]) << 8
                | static_cast<uint8_t>(bytes[start + 4]) << 16
                | static_cast<uint32_t>(static_cast<uint8_t>(bytes[start + 5])) << 24;
            const QImage image = QImage::fromData(bytes.mid(start, size), "BMP");
            decoded += image.isNull() ? 0 : 1;
        }
        benchmark::DoNotOptimize(decoded);
    }
}
KYR_BENCHMARK(BM_OmRead_Lib)->Unit(benchmark::kMillisecond)->Iterations(3);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    const int result = RunBenchmarksWithRatios(argc, argv);
    delete g_world;
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace om_read_bench
