// The time from starting kyr to the end of its start-up (every window
// created, the final pause, the splash freed, "kyr: start-up finished" on its
// output), on the simulated instrument in its real-hardware configuration.
//
// Most of that time is pauses the start sequence must hold against the
// controller (the connect settle, the boot polls, the splash's last pause),
// which no start-up that honours them can shorten. kyr measures them itself:
// its finishing line gives the time its GUI thread slept. The fair pairing is
// then the least a start-up honouring the same pauses could take: a bare
// process start (starting and ending /bin/true) plus those measured pauses.
// `ratio` is kyr's time over that pairing (`paired_ms`), so it says what the
// start-up adds to what it must start and wait for. Since the pauses weigh on
// both sides, the ratio stays near 1 even when the work grows; `work_ms`
// (kyr's time less its pauses: its process start, windows, settings and
// tables) is the figure that shows the start-up's own cost, and `slept_ms`
// the pauses.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "bench/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace startup_bench
{
namespace
{

constexpr int kTimeoutMs = 60000;
constexpr char kFinishedLine[] = "kyr: start-up finished";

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

struct KyrStartup {
    double ms = -1.0; // negative when kyr did not finish its start-up
    double sleptMs = -1.0; // negative when its finishing line did not give it
};

// Starts kyr and times it until it reports the end of its start-up, taking
// the time it slept from that report; kyr is then asked to end.
KyrStartup TimeKyrStartup(const QString& root)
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
    KyrStartup result;
    QByteArray out;
    qsizetype finished = -1;
    while (kyr.waitForReadyRead(kTimeoutMs)) {
        out += kyr.readAllStandardOutput();
        if (finished < 0) {
            finished = out.indexOf(kFinishedLine);
            if (finished >= 0)
                result.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
        // The line is written at once, but a pipe may still hand it over in parts.
        const qsizetype end = finished < 0 ? -1 : out.indexOf('\n', finished);
        if (end >= 0) {
            static const QRegularExpression slept(QStringLiteral("; slept ([0-9.]+) ms"));
            const QRegularExpressionMatch m = slept.match(QString::fromUtf8(out.mid(finished, end - finished)));
            if (m.hasMatch())
                result.sleptMs = m.captured(1).toDouble();
            break;
        }
    }
    kyr.terminate();
    if (!kyr.waitForFinished(kTimeoutMs))
        kyr.kill();
    return result;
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
    if (!kyrbench::SmokeRun() && TimeKyrStartup(root.path()).ms < 0) {
        state.SkipWithError("kyr did not finish its start-up");
        return;
    }
    double kyrTotal = 0.0;
    double sleptTotal = 0.0;
    double spawnTotal = 0.0;
    for (auto _ : state) {
        const double spawn = TimeTrivialProcess();
        const KyrStartup kyr = TimeKyrStartup(root.path());
        if (kyr.ms < 0) {
            state.SkipWithError("kyr did not finish its start-up");
            return;
        }
        if (kyr.sleptMs < 0) {
            state.SkipWithError("kyr's finishing line did not give the time it slept");
            return;
        }
        state.SetIterationTime(kyr.ms / 1000.0);
        kyrTotal += kyr.ms;
        sleptTotal += kyr.sleptMs;
        spawnTotal += spawn;
    }
    const double n = static_cast<double>(state.iterations());
    const double paired = spawnTotal + sleptTotal;
    state.counters["kyr_ms"] = kyrTotal / n;
    state.counters["slept_ms"] = sleptTotal / n;
    state.counters["work_ms"] = (kyrTotal - sleptTotal) / n;
    state.counters["process_start_ms"] = spawnTotal / n;
    state.counters["paired_ms"] = paired / n;
    state.counters["ratio"] = paired > 0 ? kyrTotal / paired : 0.0;
}
KYR_BENCHMARK(BM_KyrStartToSplashEnd)->UseManualTime()->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunPlainBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace startup_bench
