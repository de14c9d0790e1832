// A stop from outside while the operator works: both beams live on both
// screens and a question open (an operator's question, or the Exit's own
// beam warning). The program answers the warning as is safe, "Beam OFF and
// Exit": both beams go off and the operation log says a stop signal turned
// them off; then the Exit's orderly close runs, each valve wait once, and the
// program ends by itself, leaving no instance lock and no shared-memory name.
#include <cmath>
#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "foundation/controls/OperationLog.h"
#include "platform/base/StopSignals.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/shm/RunNames.h"
#include "platform/shm/SharedMemory.h"
#include "shell/startup/MainBlock.h"
#include "shell/startup/SingleInstance.h"
#include "shell/startup/StartupMainForm.h"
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

// The rest of the helper's line that begins with `key`.
QString lineAfter(const QByteArray& out, const QByteArray& key)
{
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith(key))
            return QFile::decodeName(line.mid(key.size()).trimmed());
    return {};
}

// The electron beam's acceleration as the field-emission source was last
// told (machine constant 7.7, in kV; 0 is off).
double SemAccelerationKv()
{
    return std::abs(SimInstrument::instance().realConstant(7, 7).value_or(0.0));
}

} // namespace

// The day on simulated time up to both beams live, then the program's stop
// installed as the program installs it, with its instance lock, and a
// question left open: args[0] "question" an operator's question, "exit" the
// Exit's beam warning.
KYR_TEST_HELPER(operator_day_stopped)
{
    SimClock clock;
    InstallClock(&clock);
    InstallDialogService(&testenv::dialogs());
    const bool exitWarning = args.value(0) == QLatin1String("exit");
    int result = 0;
    {
        TInstanceLock instance(ExecutableFileName());
        if (instance.Acquire([] { }) != TInstanceCheck::FirstInstance)
            return 3;
        say("lock " + QFile::encodeName(instance.LockFileName()));
        StoppedDay day;
        if (!day.Begin())
            return 2;
        // The program's stop with a bound far above what a sanitized build on
        // a busy machine takes to close and free everything: this test is
        // about what the stop does; the bound has tests of its own.
        InstallStopSignals(StopProgramInOrder, 600);
        SetForcedEndCleanup(kyrshm::RemoveOwnedNamesNow);
        SimInstrument::instance().clearCalls();
        say("beams on: ion " + QByteArray::number(StartupForm->ActiveIonCtrlX1->BeamON()) + ", electron "
            + QByteArray::number(SemAccelerationKv() > 0.0));
        // From here the questions are the program's own modal windows.
        InstallDialogService(nullptr);
        QTimer::singleShot(0, [exitWarning] {
            say("ready");
            if (exitWarning)
                StartupForm->BtnExitClick(StartupForm->BtnExit);
            else
                (void)MessageDlg(QStringLiteral("An operator's question"), TMsgDlgType::mtConfirmation, mbYes | mbNo);
        });
        result = QCoreApplication::exec();
        say("ion-gun valve closed " + QByteArray::number(ValveCloses()) + " time(s)");
        say("beams at the end: ion " + QByteArray::number(StartupForm->ActiveIonCtrlX1->BeamON()) + ", electron "
            + QByteArray::number(SemAccelerationKv() > 0.0));
        say("log " + QFile::encodeName(OperationLogPath()));
        day.End();
        instance.Release();
        StopBoundDone();
    }
    InstallClock(nullptr);
    say("ended in order");
    return result;
}

class OperatorStop : public testing::TestWithParam<const char*>
{
};

TEST_P(OperatorStop, ATermSignalWithBothBeamsLiveTurnsThemOffEndsInOrderAndLeavesNothingOfTheRun)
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
    p.start(testenv::programPath(),
        testenv::helperArguments(QStringLiteral("operator_day_stopped"), { QString::fromLatin1(GetParam()) }));
    QByteArray out;
    const QDeadlineTimer up(600000);
    while (!out.contains("ready") && !up.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        out += p.readAll();
    }
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();
    ASSERT_TRUE(out.contains("beams on: ion 1, electron 1")) << out.toStdString();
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
    // Both beams off in the instrument, and the log says why.
    EXPECT_TRUE(out.contains("beams at the end: ion 0, electron 0")) << out.toStdString();
    QFile log(lineAfter(out, "log "));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains(QStringLiteral("Exit : the ion beam and the electron beam turned OFF by a stop signal")))
        << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("Enforced Exit"))) << lines.toStdString();
    // The Exit's close waits for the ion-gun valve once.
    EXPECT_TRUE(out.contains("ion-gun valve closed 1 time(s)")) << out.toStdString();
    // Nothing of the run is left: no lock, no shared-memory name.
    const QString lockFile = lineAfter(out, "lock ");
    ASSERT_FALSE(lockFile.isEmpty()) << out.toStdString();
    EXPECT_FALSE(QFile::exists(lockFile)) << lockFile.toStdString();
    const QStringList left = QDir(QStringLiteral("/dev/shm")).entryList({ QString::fromLatin1(prefix) + "*" },
        QDir::Files | QDir::System | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(WhatIsOpen, OperatorStop, testing::Values("question", "exit"));
