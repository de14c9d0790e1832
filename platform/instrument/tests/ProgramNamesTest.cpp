// The shared-memory names of a program: a forced end gives every one back,
// and a later program of the same prefix removes those a killed one left but
// never those of a program that runs.
#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "platform/base/IniFile.h"
#include "platform/base/StopSignals.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/TransferWorld.h"
#include "platform/shm/RunNames.h"
#include "platform/shm/SharedMemory.h"
#include "platform/testing/TestEnv.h"

namespace
{

QStringList namesWithPrefix(const QByteArray& prefix)
{
    return QDir(QStringLiteral("/dev/shm"))
        .entryList({ QString::fromLatin1(prefix) + QLatin1Char('*') }, QDir::Files | QDir::System | QDir::Hidden);
}

// Starts a helper under the shared-memory prefix given and waits until it
// says "ready".
bool startUnderPrefix(QProcess& p, const QString& helper, const QByteArray& prefix, QByteArray& out)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYR_SHM_PREFIX"), QString::fromLatin1(prefix));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(testenv::programPath(),
        testenv::helperArguments(helper, { QDir(testenv::root()).filePath(QStringLiteral("program.ini")) }));
    const QDeadlineTimer up(60000);
    while (!out.contains("ready") && !up.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        out += p.readAll();
    }
    return out.contains("ready");
}

// What a program makes in shared memory: the blocks as their master, the
// transfer world, the change counter of the settings files.
struct ProgramWorld {
    SimSharedBlocks blocks;
    TransferWorld world;
    bool made(const QString& ini) const
    {
        return IniFile(ini).WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 1) && world.IsOpen();
    }
};

} // namespace

// A program's names with its stop installed as the program installs it and a
// stop that never ends, so that only a second signal ends it.
KYR_TEST_HELPER(program_names_forced_end)
{
    ProgramWorld program;
    if (!program.made(args.value(0)))
        return 2;
    InstallStopSignals([] { }, 600);
    SetForcedEndCleanup(kyrshm::RemoveOwnedNamesNow);
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

TEST(ProgramNames, AForcedEndGivesBackEveryNameOfTheRunTheChangeCounterIncluded)
{
    const QByteArray prefix = qgetenv("KYR_SHM_PREFIX") + "forced_";
    QProcess p;
    QByteArray out;
    ASSERT_TRUE(startUnderPrefix(p, QStringLiteral("program_names_forced_end"), prefix, out)) << out.constData();
    EXPECT_EQ(namesWithPrefix(prefix).size(), ProgramSharedNames().size()) << namesWithPrefix(prefix).join(' ').toStdString();
    const auto pid = static_cast<pid_t>(p.processId());
    ::kill(pid, SIGTERM);
    // Two signals sent at once may reach the process as one.
    const QDeadlineTimer heard(60000);
    while (!out.contains("stop signal") && !heard.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        out += p.readAll();
    }
    ASSERT_TRUE(out.contains("stop signal")) << out.constData();
    ::kill(pid, SIGTERM);
    const bool ended = p.waitForFinished(60000);
    if (!ended)
        p.kill();
    out += p.readAll();
    ASSERT_TRUE(ended) << out.constData();
    EXPECT_EQ(p.exitCode(), 128 + SIGTERM) << out.constData();
    EXPECT_TRUE(namesWithPrefix(prefix).isEmpty()) << namesWithPrefix(prefix).join(' ').toStdString();
}

// A program's names, held until a line arrives.
KYR_TEST_HELPER(program_names_running)
{
    ProgramWorld program;
    if (!program.made(args.value(0)))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[8];
    return std::fgets(line, sizeof line, stdin) ? 0 : 3;
}

TEST(ProgramNames, AStartRemovesWhatAKilledProgramLeftAndNothingOfARunningOne)
{
    const QByteArray ours = qgetenv("KYR_SHM_PREFIX");
    const QByteArray prefix = ours + "program_";
    QProcess p;
    QByteArray out;
    ASSERT_TRUE(startUnderPrefix(p, QStringLiteral("program_names_running"), prefix, out)) << out.constData();
    const qsizetype made = namesWithPrefix(prefix).size();
    EXPECT_EQ(made, ProgramSharedNames().size()) << namesWithPrefix(prefix).join(' ').toStdString();

    qputenv("KYR_SHM_PREFIX", prefix);
    const int whileRunning = kyrshm::RemoveUnheldNames(ProgramSharedNames());
    qputenv("KYR_SHM_PREFIX", ours);
    EXPECT_EQ(whileRunning, 0);
    EXPECT_EQ(namesWithPrefix(prefix).size(), made);

    p.kill();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(namesWithPrefix(prefix).size(), made);
    qputenv("KYR_SHM_PREFIX", prefix);
    const int afterKill = kyrshm::RemoveUnheldNames(ProgramSharedNames());
    qputenv("KYR_SHM_PREFIX", ours);
    EXPECT_EQ(afterKill, made);
    EXPECT_TRUE(namesWithPrefix(prefix).isEmpty()) << namesWithPrefix(prefix).join(' ').toStdString();
}
