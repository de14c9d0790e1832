// Refusing pictures whose headers declare 30000 × 30000 pixels over a few
// hundred bytes (JPEG, PNG, bitmap, TIFF). Target: each refused well under
// 100 ms, with nothing of the declared size allocated (before the readers
// checked the size, the JPEG took minutes and gigabytes).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/imaging/PictureFile.h"
#include "platform/imaging/tests/PictureSamples.h"

namespace picture_bomb_bench
{
namespace
{

void refuseBomb(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        QImage picture;
        QString why;
        const bool read = DecodeWholePicture(bytes, picture, &why);
        if (read)
            state.SkipWithError("the picture was not refused");
        benchmark::DoNotOptimize(why);
    }
}

void BM_RefuseJpegBomb(benchmark::State& state)
{
    refuseBomb(state, picturesamples::JpegDeclaring(30000, 30000));
}
void BM_RefusePngBomb(benchmark::State& state)
{
    refuseBomb(state, picturesamples::PngDeclaring(30000, 30000));
}
void BM_RefuseBitmapBomb(benchmark::State& state)
{
    refuseBomb(state, picturesamples::BitmapHeader(30000, 30000, 8));
}
void BM_RefuseTiffBomb(benchmark::State& state)
{
    refuseBomb(state, picturesamples::StripTiff(30000, 30000, 30000, 100));
}

} // namespace

KYR_BENCHMARK(BM_RefuseJpegBomb)->Unit(benchmark::kMicrosecond);
KYR_BENCHMARK(BM_RefusePngBomb)->Unit(benchmark::kMicrosecond);
KYR_BENCHMARK(BM_RefuseBitmapBomb)->Unit(benchmark::kMicrosecond);
KYR_BENCHMARK(BM_RefuseTiffBomb)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RunPlainBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace picture_bomb_bench
