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
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// One start of each root in turn an iteration: the grown root's start is the
// figure, the shipped one's its pair (`paired_ms`, and `ratio` of the two).
void TimeStartsInTurn(benchmark::State& state, const QString& shipped, const QString& grown)
{
    double pairedTotal = 0.0;
    double grownTotal = 0.0;
    for (auto _ : state) {
        const KyrStartup plain = TimeKyrStartup(shipped);
        const KyrStartup kyr = TimeKyrStartup(grown);
        if (kyr.ms < 0 || plain.ms < 0) {
            state.SkipWithError("kyr did not open its login door");
            return;
        }
        state.SetIterationTime(kyr.ms / 1000.0);
        pairedTotal += plain.ms;
        grownTotal += kyr.ms;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["paired_ms"] = pairedTotal / n;
    state.counters["ratio"] = pairedTotal > 0.0 ? grownTotal / pairedTotal : 0.0;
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

// The start with a field-emission gun log of 10,000, 100,000 and 1,000,000
// rows (a gun in use for years logs a row every few seconds), all within the
// days before the log is archived, beside the start on the shipped data
// measured in the same run, one start of each in turn: the counter ratio is
// the grown start over the shipped one (paired_ms), which the log must not
// move (it is read when its window shows it).
static void BM_KyrStartWithGunLog(benchmark::State& state)
{
    QTemporaryDir shipped;
    CopyTree(DefaultData(), shipped.path());
    QTemporaryDir grown;
    CopyTree(DefaultData(), grown.path());
    // A smoke run proves the case on its smallest log, with one start of each.
    if (kyrbench::SmokeRun() && state.range(0) > 10000) {
        for (auto _ : state)
            state.SetIterationTime(0.001);
        return;
    }
    const int rows = kyrbench::SmokeRun() ? 100 : static_cast<int>(state.range(0));
    {
        QFile log(QDir(grown.path()).filePath(QStringLiteral("Data/TFELog.txt")));
        if (!log.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the gun log");
            return;
        }
        // Three days of rows, the last a minute ago.
        const QDateTime last = QDateTime::currentDateTime().addSecs(-60);
        const double step = 3.0 * 24 * 3600 / rows;
        QByteArray text;
        for (int i = 0; i < rows; ++i) {
            const QDateTime when = last.addSecs(-static_cast<qint64>((rows - 1 - i) * step));
            text += when.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).toLatin1()
                + ",5.000,2.250,3.500,450.000,2.900,42.000,5.000,2.250,3.500,450.000,1.500\r\n";
            if (text.size() > (1 << 22)) {
                log.write(text);
                text.clear();
            }
        }
        log.write(text);
    }
    // The first start of each root makes its settings files and tables.
    if (!kyrbench::SmokeRun() && (TimeKyrStartup(shipped.path()).ms < 0 || TimeKyrStartup(grown.path()).ms < 0)) {
        state.SkipWithError("kyr did not open its login door");
        return;
    }
    TimeStartsInTurn(state, shipped.path(), grown.path());
}
KYR_BENCHMARK(BM_KyrStartWithGunLog)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kyrbench::SmokeRun() ? 1 : 5);

// The start with every log, table and store the start reads (and those the
// first windows read) grown to 1, 10 and 100 times the size of a machine in
// its first months of use (`scripts/grow-data.py`: the gun log, this
// month's vacuum log, the operation, automatic-processing and hardware-error
// logs, users, logins, the last wafer's defects, the automatic-processing
// points, the common position memory), beside the start on the shipped data
// measured in the same run, one start of each in turn: the counter ratio is
// the grown start over the shipped one (paired_ms), which the machine's age
// must not move.
static void BM_KyrStartWithGrownData(benchmark::State& state)
{
    // A smoke run proves the case at its smallest size, with one start of each.
    if (kyrbench::SmokeRun() && state.range(0) > 1) {
        for (auto _ : state)
            state.SetIterationTime(0.001);
        return;
    }
    QTemporaryDir shipped;
    CopyTree(DefaultData(), shipped.path());
    QTemporaryDir grown;
    CopyTree(DefaultData(), grown.path());
    // The first start of each root makes its settings files and tables; the
    // grown root's are then filled.
    if (TimeKyrStartup(shipped.path()).ms < 0 || TimeKyrStartup(grown.path()).ms < 0) {
        state.SkipWithError("kyr did not open its login door");
        return;
    }
    QProcess grow;
    grow.start(QStringLiteral("python3"),
        { QDir(QStringLiteral(KYR_SOURCE_DIR)).filePath(QStringLiteral("scripts/grow-data.py")), grown.path(),
            QString::number(state.range(0)) });
    if (!grow.waitForFinished(30 * 60 * 1000) || grow.exitStatus() != QProcess::NormalExit || grow.exitCode() != 0) {
        state.SkipWithError("scripts/grow-data.py did not grow the data");
        return;
    }
    // Once more each, so that both roots are as a later start finds them.
    if (!kyrbench::SmokeRun() && (TimeKyrStartup(shipped.path()).ms < 0 || TimeKyrStartup(grown.path()).ms < 0)) {
        state.SkipWithError("kyr did not open its login door");
        return;
    }
    TimeStartsInTurn(state, shipped.path(), grown.path());
}
KYR_BENCHMARK(BM_KyrStartWithGrownData)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kyrbench::SmokeRun() ? 1 : 9);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunPlainBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace startup_bench
