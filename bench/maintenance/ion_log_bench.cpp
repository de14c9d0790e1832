// An "IONData3" history of 1,000,000 records (a beam-on period every 1,000
// samples): read from its file and parsed into its periods and the samples
// of each, beside the library reading the file's bytes at once and decoding
// the same records with its big-endian data stream. Target: within 2 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "maintenance/utility/IonGunLog.h"

namespace ion_log_bench
{
namespace
{
constexpr int kRecords = 1000000;

struct IonWorld {
    QTemporaryDir dir;
    QString file;
    IonWorld()
    {
        file = QDir(dir.path()).filePath(QStringLiteral("IONData3.003"));
        QByteArray bytes;
        bytes.reserve(4 + kRecords * iongunlog::kBeamRecordSize);
        const auto put = [&bytes](uint64_t v, int size) {
            for (int s = (size - 1) * 8; s >= 0; s -= 8)
                bytes.append(static_cast<char>((v >> s) & 0xFF));
        };
        put(kRecords, 4);
        for (int i = 0; i < kRecords; ++i) {
            if (i % 1000 == 0) {
                bytes.append("S ", 2);
                put(2026u * 65536 + 1 * 256 + 5, 4);
                put(9u * 65536 + static_cast<uint32_t>(i % 60) * 256, 4);
                double v = i / 1000.0;
                uint64_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                put(bits, 8);
            } else {
                bytes.append("C ", 2);
                put(0, 4);
                for (int k = 0; k < 6; ++k)
                    put(static_cast<uint64_t>((i * 7 + k * 1111) % 40000), 2);
            }
        }
        QFile f(file);
        (void)f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

IonWorld& world()
{
    // An object, not a leaked pointer: its temporary folder (hundreds of MB)
    // must go when the program ends.
    static IonWorld w;
    return w;
}
} // namespace

static void BM_IonData3_Kyr(benchmark::State& state)
{
    const QString file = world().file;
    for (auto _ : state) {
        QFile f(file);
        (void)f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        double sum = 0.0;
        for (const auto& p : iongunlog::ReadBeamOnPeriods(bytes))
            for (const auto& s : iongunlog::ReadBeamSamples(bytes, p.offset))
                sum += s.AccV + s.FilW;
        benchmark::DoNotOptimize(sum);
    }
}
KYR_BENCHMARK(BM_IonData3_Kyr)->Unit(benchmark::kMillisecond);

// The pairing decodes what the parse decodes: a bare read never looks at the
// 18 MB it was handed, so the ratio measured the parse against nothing, and
// on a busy machine memory traffic swung it far more than our own work did.
// Here every record's kind, each period's date, time and value and each
// sample's six readings are taken with the library's big-endian loads in one
// plain pass, and the samples converted by the same formula.
static void BM_IonData3_Lib(benchmark::State& state)
{
    const QString file = world().file;
    const auto value = [](quint16 reading, double fullScale) {
        const int c = reading <= 32768 ? 32768 - reading : 0;
        return c * fullScale / 32768.0;
    };
    for (auto _ : state) {
        QFile f(file);
        (void)f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const auto* base = reinterpret_cast<const uchar*>(bytes.constData());
        const qsizetype records = std::min<qsizetype>(qFromBigEndian<quint32>(base), (bytes.size() - 4) / 18);
        double sum = 0.0;
        int periods = 0;
        for (qsizetype k = 0; k < records; ++k) {
            const uchar* r = base + 4 + k * 18;
            if (r[0] == 'S' && r[1] == ' ') {
                const quint64 bits = qFromBigEndian<quint64>(r + 10);
                double v = 0.0;
                std::memcpy(&v, &bits, sizeof v);
                periods += qFromBigEndian<quint32>(r + 2) != 0 && qFromBigEndian<quint32>(r + 6) != 0 && v >= 0.0;
            } else {
                quint16 reading[6];
                for (int i = 0; i < 6; ++i)
                    reading[i] = qFromBigEndian<quint16>(r + 6 + 2 * i);
                double all = 0.0;
                for (int i = 1; i < 4; ++i)
                    all += value(reading[i], 10.0);
                benchmark::DoNotOptimize(all);
                sum += value(reading[0], 100.0) + value(reading[4], 10.0) * value(reading[5], 10.0);
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(periods);
    }
}
KYR_BENCHMARK(BM_IonData3_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv) { return RunBenchmarksWithRatios(argc, argv); }

KYR_BENCH_PROGRAM(BenchMain);

} // namespace ion_log_bench
