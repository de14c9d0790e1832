// A stop from outside ends a program that waits in a modal dialog: the modal
// closes with the answer that starts nothing, later ones are not shown, the
// orderly stop runs; a second signal or the bound ends a stuck one at once.
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/StopSignals.h"
#include "platform/testing/TestEnv.h"

namespace
{

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

void tellForcedEnd()
{
    const char text[] = "forced end cleanup ran\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text, sizeof(text) - 1);
}

// args[0]: "orderly" (the stop quits the loop), "stuck" (the stop returns and
// the program then spins without events), "slow" (the stop takes three waits
// of 700 ms each, more than the bound all together), with args[1] the bound
// in seconds.
KYR_TEST_HELPER(stop_with_modal)
{
    const bool stuck = args.value(0) == QLatin1String("stuck");
    const bool slow = args.value(0) == QLatin1String("slow");
    SetForcedEndCleanup(tellForcedEnd);
    InstallStopSignals(
        [stuck, slow] {
            say(stuck ? "stop asked" : "stopped in order");
            for (int i = 0; slow && i < 3; ++i)
                Sleep(700);
            if (!stuck)
                QCoreApplication::quit();
        },
        args.value(1, QStringLiteral("5")).toInt());
    QTimer::singleShot(0, [stuck] {
        say("ready");
        const int first = MessageDlg(QStringLiteral("Waiting for the operator"), TMsgDlgType::mtConfirmation, mbYes | mbNo);
        std::printf("answer %d\n", first);
        const int second = MessageDlg(QStringLiteral("Another question"), TMsgDlgType::mtConfirmation, mbOK | mbCancel);
        std::printf("second %d\n", second);
        std::fflush(stdout);
        // A program that never comes back to its events.
        volatile unsigned spin = 0;
        while (stuck)
            spin = spin + 1;
    });
    return QCoreApplication::exec();
}

namespace
{

struct Stopped {
    bool ended = false;
    int exitCode = -1;
    QString output;
};

// Starts the helper, waits until its modal is up, sends the signals (a real
// wait: the helper is another process) and waits at most boundMs for its end.
Stopped stopWithModal(const QStringList& args, int signalCount, int boundMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(testenv::programPath(), testenv::helperArguments(QStringLiteral("stop_with_modal"), args));
    Stopped s;
    QByteArray out;
    const QDeadlineTimer up(20000);
    while (!out.contains("ready") && !up.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        out += p.readAll();
    }
    if (!out.contains("ready")) {
        p.kill();
        p.waitForFinished();
        return s;
    }
    // The modal's loop runs once "ready" is out; a short settle lets it start.
    p.waitForFinished(200);
    for (int i = 0; i < signalCount; ++i) {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        if (i + 1 == signalCount) {
            p.waitForFinished(100);
            continue;
        }
        // The next signal once the helper has taken this one: a slow build
        // (the sanitizers) may need more than a moment.
        const QDeadlineTimer taken(10000);
        while (!out.contains("stop asked") && !taken.hasExpired() && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(50);
            out += p.readAll();
        }
    }
    s.ended = p.waitForFinished(boundMs) || p.state() == QProcess::NotRunning;
    if (!s.ended) {
        p.kill();
        p.waitForFinished();
    }
    s.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.output = QString::fromLatin1(out + p.readAll());
    return s;
}

} // namespace

TEST(StopSignals, ATermSignalClosesTheOpenModalAndEndsTheProgramInOrder)
{
    const Stopped s = stopWithModal({ QStringLiteral("orderly") }, 1, 5000);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("stopped in order"))) << s.output.toStdString();
    // The question answered "No", the next one "Cancel" without being shown.
    EXPECT_TRUE(s.output.contains(QStringLiteral("answer %1").arg(mrNo))) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("second %1").arg(mrCancel))) << s.output.toStdString();
}

TEST(StopSignals, ASecondSignalEndsAStuckProgramAtOnce)
{
    const Stopped s = stopWithModal({ QStringLiteral("stuck"), QStringLiteral("60") }, 2, 5000);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 128 + SIGTERM) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("stop asked"))) << s.output.toStdString();
}

TEST(StopSignals, AProgramStuckAfterTheStopEndsByItselfAtTheBound)
{
    const Stopped s = stopWithModal({ QStringLiteral("stuck"), QStringLiteral("1") }, 1, 5000);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 128 + SIGTERM) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("did not end in time"))) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("forced end cleanup ran"))) << s.output.toStdString();
}

TEST(StopSignals, AStopThatKeepsMakingProgressIsNotCutOffByTheBound)
{
    const Stopped s = stopWithModal({ QStringLiteral("slow"), QStringLiteral("1") }, 1, 10000);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    EXPECT_FALSE(s.output.contains(QStringLiteral("forced end cleanup ran"))) << s.output.toStdString();
}

TEST(StopSignals, TheStopAnswerStartsNothing)
{
    EXPECT_EQ(StopAnswer(mbYes | mbNo), mrNo);
    EXPECT_EQ(StopAnswer(mbOK | mbCancel), mrCancel);
    EXPECT_EQ(StopAnswer(mbOK), mrOk);
    EXPECT_EQ(StopAnswer(mbAbortRetryIgnore), mrAbort);
}
