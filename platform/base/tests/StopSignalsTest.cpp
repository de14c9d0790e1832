// A stop from outside ends a program that waits in a modal dialog: the modal
// closes with the answer that starts nothing, later ones are not shown, the
// orderly stop runs; a second signal or the bound ends a stuck one at once.
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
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
// the program then spins without events), "slow" (the stop waits in short
// steps for longer than the bound all together), with args[1] the bound in
// seconds. A program that ends tells the stop so, as the program does once
// its end is done.
KYR_TEST_HELPER(stop_with_modal)
{
    const bool stuck = args.value(0) == QLatin1String("stuck");
    const bool slow = args.value(0) == QLatin1String("slow");
    const int boundSeconds = args.value(1, QStringLiteral("5")).toInt();
    SetForcedEndCleanup(tellForcedEnd);
    InstallStopSignals(
        [stuck, slow, boundSeconds] {
            say(stuck ? "stop asked" : "stopped in order");
            // Steps a few hundred times shorter than the bound, for longer
            // than the bound: however busy the machine, no step comes near
            // the bound, while the whole certainly passes it.
            QElapsedTimer work;
            work.start();
            int steps = 0;
            while (slow && work.elapsed() < boundSeconds * 1000 + 1000) {
                Sleep(10);
                ++steps;
            }
            if (slow)
                std::printf("slow stop: %d steps in %lld ms\n", steps, static_cast<long long>(work.elapsed()));
            if (!stuck)
                QCoreApplication::quit();
        },
        boundSeconds);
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
    const int result = QCoreApplication::exec();
    StopBoundDone();
    say("loop ended");
    return result;
}

namespace
{

struct Stopped {
    bool ended = false;
    int exitCode = -1;
    QString output;
};

// How long the test waits, in real time, for the helper's answers: far
// above what they take even on a busy machine running sanitized builds. A
// helper that answers sooner is not waited for.
constexpr int kAnswerWaitMs = 120000;

// Starts the helper, waits until its modal is up, sends the signals (a real
// wait: the helper is another process) and waits for its end.
Stopped stopWithModal(const QStringList& args, int signalCount)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(testenv::programPath(), testenv::helperArguments(QStringLiteral("stop_with_modal"), args));
    Stopped s;
    QByteArray out;
    const QDeadlineTimer up(kAnswerWaitMs);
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
        if (i + 1 == signalCount)
            continue;
        // The next signal once the helper has taken this one.
        const QDeadlineTimer taken(kAnswerWaitMs);
        while (!out.contains("stop asked") && !taken.hasExpired() && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(50);
            out += p.readAll();
        }
    }
    s.ended = p.waitForFinished(kAnswerWaitMs) || p.state() == QProcess::NotRunning;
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
    const Stopped s = stopWithModal({ QStringLiteral("orderly"), QStringLiteral("600") }, 1);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("stopped in order"))) << s.output.toStdString();
    // The question answered "No", the next one "Cancel" without being shown.
    EXPECT_TRUE(s.output.contains(QStringLiteral("answer %1").arg(mrNo))) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("second %1").arg(mrCancel))) << s.output.toStdString();
}

TEST(StopSignals, ASecondSignalEndsAStuckProgramAtOnce)
{
    const Stopped s = stopWithModal({ QStringLiteral("stuck"), QStringLiteral("600") }, 2);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 128 + SIGTERM) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("stop asked"))) << s.output.toStdString();
}

TEST(StopSignals, AProgramStuckAfterTheStopEndsByItselfAtTheBound)
{
    const Stopped s = stopWithModal({ QStringLiteral("stuck"), QStringLiteral("1") }, 1);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 128 + SIGTERM) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("did not end in time"))) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("forced end cleanup ran"))) << s.output.toStdString();
}

TEST(StopSignals, AStopThatKeepsMakingProgressIsNotCutOffByTheBound)
{
    const Stopped s = stopWithModal({ QStringLiteral("slow"), QStringLiteral("3") }, 1);
    ASSERT_TRUE(s.ended) << s.output.toStdString();
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("slow stop:"))) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("loop ended"))) << s.output.toStdString();
    EXPECT_FALSE(s.output.contains(QStringLiteral("forced end cleanup ran"))) << s.output.toStdString();
}

TEST(StopSignals, TheStopAnswerStartsNothing)
{
    EXPECT_EQ(StopAnswer(mbYes | mbNo), mrNo);
    EXPECT_EQ(StopAnswer(mbOK | mbCancel), mrCancel);
    EXPECT_EQ(StopAnswer(mbOK), mrOk);
    EXPECT_EQ(StopAnswer(mbAbortRetryIgnore), mrAbort);
}
