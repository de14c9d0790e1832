// The time from starting kyr to its login door: every window created, the
// splash gone, the start-up screen up and the message loop running ("kyr:
// login door open" on its output), on the simulated instrument in its
// real-hardware configuration. That time is the figure; beside it the time to
// the end of the splash ("kyr: start-up finished", which also gives the time
// the GUI thread slept in the start-up's waits) and a bare process start
// (starting and ending /bin/true) as counters.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/shm/RunNames.h"

namespace startup_bench
{
namespace
{

constexpr int kTimeoutMs = 60000;
constexpr char kFinishedLine[] = "kyr: start-up finished";
constexpr char kLoginDoorLine[] = "kyr: login door open";

QString KyrProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../root/bin/kyr"));
}

// The shipped default data of the source folder the build was configured
// from (the build folder may lie anywhere).
QString DefaultData()
{
    return QDir(QStringLiteral(KYR_SOURCE_DIR)).filePath(QStringLiteral("data"));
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
    double ms = -1.0; // to the login door; negative when kyr did not get there
    double splashEndMs = -1.0; // to the end of the splash
    double sleptMs = -1.0; // negative when its finishing line did not give it
};

// Starts kyr and times it until it reports its login door open, taking the
// end of its splash and the time it slept from its finishing line; kyr is
// then asked to end.
KyrStartup TimeKyrStartup(const QString& root)
{
    QProcess kyr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYR_ROOT"), root);
    env.insert(QStringLiteral("KYR_SHM_PREFIX"), QString::fromLatin1(kyrshm::RunPrefix("kyrbench")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kyr.setProcessEnvironment(env);
    kyr.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    kyr.start(KyrProgram(), {});
    KyrStartup result;
    QByteArray out;
    qsizetype finished = -1;
    while (result.ms < 0 && kyr.waitForReadyRead(kTimeoutMs)) {
        out += kyr.readAllStandardOutput();
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (finished < 0) {
            finished = out.indexOf(kFinishedLine);
            if (finished >= 0)
                result.splashEndMs = now;
        }
        // The line is written at once, but a pipe may still hand it over in parts.
        const qsizetype end = finished < 0 ? -1 : out.indexOf('\n', finished);
        if (end >= 0 && result.sleptMs < 0) {
            static const QRegularExpression slept(QStringLiteral("; slept ([0-9.]+) ms"));
            const QRegularExpressionMatch m = slept.match(QString::fromUtf8(out.mid(finished, end - finished)));
            if (m.hasMatch())
                result.sleptMs = m.captured(1).toDouble();
        }
        if (out.contains(kLoginDoorLine))
            result.ms = now;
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

static void BM_KyrStartToLoginDoor(benchmark::State& state)
{
    QTemporaryDir root;
    CopyTree(DefaultData(), root.path());
    // The first start makes the settings files and tables; later starts find
    // them. A smoke run only shows that kyr starts, so it times the first.
    if (!kyrbench::SmokeRun() && TimeKyrStartup(root.path()).ms < 0) {
        state.SkipWithError("kyr did not open its login door");
        return;
    }
    double splashTotal = 0.0;
    double sleptTotal = 0.0;
    double spawnTotal = 0.0;
    for (auto _ : state) {
        const double spawn = TimeTrivialProcess();
        const KyrStartup kyr = TimeKyrStartup(root.path());
        if (kyr.ms < 0) {
            state.SkipWithError("kyr did not open its login door");
            return;
        }
        if (kyr.sleptMs < 0) {
            state.SkipWithError("kyr's finishing line did not give the time it slept");
            return;
        }
        state.SetIterationTime(kyr.ms / 1000.0);
        splashTotal += kyr.splashEndMs;
        sleptTotal += kyr.sleptMs;
        spawnTotal += spawn;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["splash_end_ms"] = splashTotal / n;
    state.counters["slept_ms"] = sleptTotal / n;
    state.counters["process_start_ms"] = spawnTotal / n;
}
KYR_BENCHMARK(BM_KyrStartToLoginDoor)->UseManualTime()->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunPlainBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace startup_bench
