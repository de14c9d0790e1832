// The time from starting kyr to the end of its splash (every window created,
// the final pause, the splash freed), on the simulated instrument in its
// real-hardware configuration, beside the time the system takes to start and
// end a trivial process: the ratio shows what the start-up adds to a bare
// process start. The start-up holds a fixed pause of one second after the
// last window, reported apart.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "bench/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace startup_bench
{
namespace
{

constexpr double kFinalPauseMs = 1000.0;
constexpr int kTimeoutMs = 60000;

QString KyrProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../root/bin/kyr"));
}

// The shipped default data, found from the build folder inside the repository.
QString DefaultData()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../data"));
}

void CopyTree(const QString& from, const QString& to)
{
    QDir src(from);
    QDir().mkpath(to);
    for (const QFileInfo& e : src.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = QDir(to).filePath(e.fileName());
        if (e.isDir())
            CopyTree(e.filePath(), target);
        else
            QFile::copy(e.filePath(), target);
    }
}

// Starts kyr and returns the milliseconds until it reports the end of its
// start-up (negative when it failed); kyr is then asked to end.
double TimeKyrStartup(const QString& root)
{
    QProcess kyr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYR_ROOT"), root);
    env.insert(QStringLiteral("KYR_SHM_PREFIX"), QStringLiteral("kyrbench%1_").arg(::getpid()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kyr.setProcessEnvironment(env);
    kyr.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    kyr.start(KyrProgram(), {});
    double elapsed = -1.0;
    QByteArray out;
    while (kyr.waitForReadyRead(kTimeoutMs)) {
        out += kyr.readAllStandardOutput();
        if (out.contains("kyr: start-up finished")) {
            elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    kyr.terminate();
    if (!kyr.waitForFinished(kTimeoutMs))
        kyr.kill();
    return elapsed;
}

double TimeTrivialProcess()
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("/bin/true"), {});
    p.waitForFinished(kTimeoutMs);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

static void BM_KyrStartToSplashEnd(benchmark::State& state)
{
    QTemporaryDir root;
    CopyTree(DefaultData(), root.path());
    // The first start makes the settings files and tables; later starts find
    // them. A smoke run only shows that kyr starts, so it times the first.
    if (!kyrbench::SmokeRun() && TimeKyrStartup(root.path()) < 0) {
        state.SkipWithError("kyr did not finish its start-up");
        return;
    }
    double kyrTotal = 0.0;
    double spawnTotal = 0.0;
    for (auto _ : state) {
        const double spawn = TimeTrivialProcess();
        const double kyr = TimeKyrStartup(root.path());
        if (kyr < 0) {
            state.SkipWithError("kyr did not finish its start-up");
            return;
        }
        state.SetIterationTime(kyr / 1000.0);
        kyrTotal += kyr;
        spawnTotal += spawn;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["kyr_ms"] = kyrTotal / n;
    state.counters["without_final_pause_ms"] = kyrTotal / n - kFinalPauseMs;
    state.counters["process_start_ms"] = spawnTotal / n;
    state.counters["ratio"] = spawnTotal > 0 ? kyrTotal / spawnTotal : 0.0;
}
KYR_BENCHMARK(BM_KyrStartToSplashEnd)->UseManualTime()->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunPlainBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace startup_bench
