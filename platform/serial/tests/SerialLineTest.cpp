/*
 * Checks the device line over a pseudo-terminal, the choice between device and simulation, and the
 * simulated microscope itself. The pseudo-terminal tests run on real time with bounded waits,
 * since the bytes pass through the kernel. The microscope tests move the test clock by hand, so
 * they can look at a reply that is only partly there.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/base/Clock.h"
#include "platform/serial/SerialLine.h"
#include "platform/serial/SimOpticalMicroscope.h"
#include "platform/testing/TestEnv.h"

namespace serialline_test
{
// A pseudo-terminal: the test holds the master end, the line opens the other.
struct Pty {
    int master = -1;
    QString slave;
    Pty()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The other end can be opened only after both calls have succeeded. If a step fails, the
        // name stays empty and the test stops at its first assertion.
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    // What the line sent, as far as it arrives within the bound.
    QByteArray readMaster(int bytes)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < bytes && t.elapsed() < 5000) {
            pollfd p { master, POLLIN, 0 };
            // The short poll brings the loop back to its five-second bound even when nothing
            // arrives.
            if (::poll(&p, 1, 100) == 1) {
                char buf[256];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    out.append(buf, n);
            }
        }
        return out;
    }
};

// Waits (bounded, on real time: the bytes cross the kernel) until the line has count bytes waiting.
int64_t waitBytes(SerialLine& line, int64_t count)
{
    QElapsedTimer t;
    t.start();
    while (line.BytesWaiting() < count && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Returns what is really there, so a wait that ran out shows up as a wrong count in the
    // caller's assertion.
    return line.BytesWaiting();
}
} // namespace serialline_test

TEST(SerialLineDevice, APseudoTerminalCarriesBytesBothWays)
{
    serialline_test::Pty pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    std::shared_ptr<SerialLine> line = MakeDeviceSerialLine(pty.slave);
    QString why;
    ASSERT_TRUE(line->Open(SerialSettings {}, why)) << why.toStdString();
    ASSERT_TRUE(line->Write("AD\r\n", 4, why));
    EXPECT_EQ(pty.readMaster(4), QByteArray("AD\r\n"));

    // One point makes 3 + 27 + 3 = 33 bytes. The reply ends in a carriage return and a line feed,
    // which must cross unchanged; a terminal in its usual line mode could translate them.
    const QByteArray reply = SimOpticalMicroscope::ReplyFor({ { 1.0, 2.0, 3.0 } });
    ASSERT_EQ(::write(pty.master, reply.constData(), static_cast<size_t>(reply.size())), reply.size());
    ASSERT_EQ(serialline_test::waitBytes(*line, reply.size()), reply.size());
    QByteArray got(reply.size(), '\0');
    EXPECT_EQ(line->Read(got.data(), got.size()), reply.size());
    EXPECT_EQ(got, reply);
    EXPECT_EQ(line->BytesWaiting(), 0);
    line->Close();
    EXPECT_FALSE(line->IsOpen());
}

TEST(SerialLineDevice, AMissingDeviceDoesNotOpenAndSaysWhy)
{
    std::shared_ptr<SerialLine> line = MakeDeviceSerialLine(QStringLiteral("/dev/no-such-serial-device"));
    QString why;
    EXPECT_FALSE(line->Open(SerialSettings {}, why));
    EXPECT_FALSE(why.isEmpty());
    // A line that failed to open refuses to write as well.
    EXPECT_FALSE(line->Write("x", 1, why));
}

TEST(SerialLineFactory, APortWithoutDeviceIsTheSimulatedMicroscopeAndANamedOneTheDevice)
{
    // Clears what the surrounding environment may have set, which would otherwise decide the
    // outcome.
    qunsetenv("KYR_SERIAL_COM7");
    EXPECT_NE(dynamic_cast<SimOpticalMicroscope*>(OpenSerialLine(7).get()), nullptr);
    qputenv("KYR_SERIAL_COM7", "/dev/no-such-serial-device");
    std::shared_ptr<SerialLine> line = OpenSerialLine(7);
    // The line took its device name when it was made, so the variable can go at once and does not
    // reach later tests.
    qunsetenv("KYR_SERIAL_COM7");
    EXPECT_EQ(dynamic_cast<SimOpticalMicroscope*>(line.get()), nullptr);
    QString why;
    EXPECT_FALSE(line->Open(SerialSettings {}, why));
}

TEST(SimOpticalMicroscope, TheReplyComesAtTheLinesSpeedAndHoldsThePointsInThousandths)
{
    SimOpticalMicroscope om;
    // The values cover the edges of a field: 1000 mm is too large and is held at +999999, and
    // -0.0004 mm rounds to zero and is written with a plus sign.
    om.SetPoints({ { 0.5, -12.25, 300.0 }, { 1000.0, 0.0, -0.0004 } });
    QString why;
    ASSERT_TRUE(om.Open(SerialSettings {}, why));
    // The request comes in two pieces, and only the second one holds the line end that completes
    // it.
    ASSERT_TRUE(om.Write("AD\r", 3, why));
    ASSERT_TRUE(om.Write("\n", 1, why));
    EXPECT_EQ(om.Requests(), QStringList { QStringLiteral("AD") });
    // The clock has not moved yet, so the reply is still within its 50 ms delay.
    EXPECT_EQ(om.BytesWaiting(), 0);
    const QByteArray expected("AD:P00+000500 -012250 +300000;P01+999999 +000000 +000000;E\r\n");
    // 9600 baud: about one byte a millisecond once the microscope has looked its points up.
    testenv::clock().advance(70);
    // After 70 ms, 20 ms of sending have passed: 20 * 9600 / 10000 + 1 = 20 of the 60 bytes.
    const int64_t early = om.BytesWaiting();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, expected.size());
    testenv::clock().advance(200);
    // The ten spare bytes would reveal a reply longer than expected.
    QByteArray got(expected.size() + 10, '\0');
    got.resize(om.Read(got.data(), got.size()));
    EXPECT_EQ(got, expected);
}

TEST(SimOpticalMicroscope, ScriptedFaultsReachTheProgram)
{
    SimOpticalMicroscope om;
    QString why;
    om.SetOpenFails(true);
    EXPECT_FALSE(om.Open(SerialSettings {}, why));
    om.SetOpenFails(false);
    ASSERT_TRUE(om.Open(SerialSettings {}, why));
    om.SetSilent(true);
    ASSERT_TRUE(om.Write("AD\r\n", 4, why));
    testenv::clock().advance(1000);
    // The request was accepted, but even a full second brings no byte.
    EXPECT_EQ(om.BytesWaiting(), 0);
    om.SetSilent(false);
    om.SetReply(QByteArray("\x7f\r\n"));
    ASSERT_TRUE(om.Write("AD\r\n", 4, why));
    testenv::clock().advance(1000);
    char c = 0;
    ASSERT_EQ(om.Read(&c, 1), 1);
    // The scripted bytes take the place of the points and still arrive by the clock.
    EXPECT_EQ(c, 127);
    om.SetWriteFails(true);
    EXPECT_FALSE(om.Write("AD\r\n", 4, why));
}
