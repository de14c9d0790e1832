// A stop from outside while the operator works: both beams live on both
// screens and a question open. The program runs the Exit's orderly close,
// each valve wait once, ends by itself, and leaves no shared-memory name.
#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "platform/base/StopSignals.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/shm/RunNames.h"
#include "platform/shm/SharedMemory.h"
#include "shell/startup/MainBlock.h"
#include "shell/tests/OperatorDayFixture.h"

namespace
{

void say(const QByteArray& text)
{
    std::printf("%s\n", text.constData());
    std::fflush(stdout);
}

// The operator's day as a plain object, for a process of its own.
class StoppedDay : public OperatorDay
{
public:
    void TestBody() override { }
    bool Begin()
    {
        SetUp();
        if (HasFailure())
            return false;
        login();
        powerOnAndStartBothBeams();
        liveImagesOnBothScreens();
        return !HasFailure();
    }
    void End() { TearDown(); }
};

int ValveCloses()
{
    int n = 0;
    for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Vacuum, 7))
        n += c.args.value(0).toString() == QLatin1String("VCLOSE_IG") ? 1 : 0;
    return n;
}

} // namespace

// The day on simulated time up to both beams live, then the program's stop
// installed as the program installs it and a question left open.
KYR_TEST_HELPER(operator_day_stopped)
{
    SimClock clock;
    InstallClock(&clock);
    InstallDialogService(&testenv::dialogs());
    int result = 0;
    {
        StoppedDay day;
        if (!day.Begin())
            return 2;
        InstallStopSignals(StopProgramInOrder, 15);
        SetForcedEndCleanup(kyrshm::RemoveOwnedNamesNow);
        SimInstrument::instance().clearCalls();
        // From here the questions are the program's own modal windows.
        InstallDialogService(nullptr);
        QTimer::singleShot(0, [] {
            say("ready");
            (void)MessageDlg(QStringLiteral("An operator's question"), TMsgDlgType::mtConfirmation, mbYes | mbNo);
        });
        result = QCoreApplication::exec();
        say("ion-gun valve closed " + QByteArray::number(ValveCloses()) + " time(s)");
        day.End();
    }
    InstallClock(nullptr);
    say("ended in order");
    return result;
}

TEST(OperatorStop, ATermSignalWithBothBeamsLiveAndAQuestionOpenEndsInOrderAndLeavesNoSharedMemory)
{
    const QByteArray prefix = kyrshm::RunPrefix("kyrstop");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYR_SHM_PREFIX"), QString::fromLatin1(prefix));
    const QString root = QDir(testenv::root()).filePath(QStringLiteral("stopped"));
    ASSERT_TRUE(QDir().mkpath(root));
    env.insert(QStringLiteral("KYR_ROOT"), root);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(testenv::programPath(), testenv::helperArguments(QStringLiteral("operator_day_stopped"), {}));
    QByteArray out;
    const QDeadlineTimer up(600000);
    while (!out.contains("ready") && !up.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        out += p.readAll();
    }
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();
    // The question's loop runs once "ready" is out; a short settle lets it start.
    p.waitForFinished(300);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const bool ended = p.waitForFinished(120000);
    if (!ended)
        p.kill();
    out += p.readAll();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("ended in order")) << out.toStdString();
    // The Exit's close waits for the ion-gun valve once.
    EXPECT_TRUE(out.contains("ion-gun valve closed 1 time(s)")) << out.toStdString();
    const QStringList left = QDir(QStringLiteral("/dev/shm")).entryList({ QString::fromLatin1(prefix) + "*" },
        QDir::Files | QDir::System | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}
