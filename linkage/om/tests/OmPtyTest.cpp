/*
 * Runs the points request against a simulated microscope that answers over a real device path, so
 * the port's own reading and writing take part. The settings file maps COM1 to the peer's device,
 * TSerialCom opens it, and its arrival callback hands the bytes to TOmCvt, which fills its arrays
 * and the table. Time is simulated: the clock pumps the peer in every sleep, so how long a reply
 * takes can be checked without waiting for it. The peer and the clock must therefore be in place
 * before the port is opened.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "linkage/om/SerialCom.h"
#include "linkage/om/tests/OmRows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "tools/peers/om_sim/OmSimPeer.h"

namespace ompty_test
{


// The simulated clock, with the microscope given its turn before every wait:
// it takes the request that came and hands the next piece of its reply to
// the terminal, so each round of the program's wait sees one more piece.
class OmPtyClock : public SimClock
{
public:
    // Not owned. It stays null until SetUp has opened the peer, and a sleep before that just
    // advances the time.
    OmSimPeer* peer = nullptr;
    void sleep(int64_t ms) override
    {
        if (peer)
            peer->Pump(2000);
        SimClock::sleep(ms);
    }
};

class OmPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(KyrDataBaseFolder());
        QString why;
        ASSERT_TRUE(peer.Open(why)) << why.toStdString();
        // Must be written before the port opens, since the setting is where port 1 gets its device
        // path.
        IniFile(TSerialCom::SettingsPath()).WriteString(QStringLiteral("SERIAL_PORT"), QStringLiteral("COM1"),
            peer.DevicePath());
        clock.peer = &peer;
        InstallClock(&clock);
        com = std::make_unique<TSerialCom>();
        table = std::make_unique<Table>();
        cvt = std::make_unique<TOmCvt>(*com, *table);
        // The lambda looks cvt up when bytes arrive, not when it is set, so it has to exist before
        // any reply can come.
        com->OnArrived = [this](QObject*) { cvt->GatherReply(); };
        com->Open();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The converter was built on the port and the table, so it goes first; the port follows
        // while its clock is still installed.
        cvt.reset();
        com.reset();
        // The fixture's clock dies with the test object, so the shared one is put back before that
        // happens.
        InstallClock(&testenv::clock());
    }
    bool request()
    {
        // The peer is told to expect a request first, because RequestPoints returns after the
        // whole exchange, when it would be too late to prepare an answer.
        peer.ExpectRequest();
        testenv::dialogs().clear();
        return cvt->RequestPoints();
    }
    QStringList records() { return omrows::Records(*table); }
    static std::vector<SimOpticalMicroscope::Point> points(int n) { return omrows::Points(n); }
    OmSimPeer peer;
    OmPtyClock clock;
    std::unique_ptr<TSerialCom> com;
    std::unique_ptr<Table> table;
    std::unique_ptr<TOmCvt> cvt;
};
} // namespace ompty_test

using ompty_test::OmPty;
using OmPtyFault = OmSimPeer::Fault;

TEST_F(OmPty, ThePortSettingNamesTheDeviceAndThreePointsBecomeRowsZeroToTwo)
{
    EXPECT_EQ(TSerialCom::DevicePath(1), peer.DevicePath());
    EXPECT_TRUE(TSerialCom::DevicePath(2).isEmpty());
    // The negative values and the three decimals check the sign and the scale of thousandths in
    // both directions.
    peer.SetPoints({ { 0.5, 1.0, 0.25 }, { -100.0, 99.999, 0.0 }, { 12.345, -0.001, 1.5 } });
    ASSERT_TRUE(request()) << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(peer.Requests(), QStringList { QStringLiteral("AD") });
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // "+000500" on the line reads 0.5.
    EXPECT_EQ(records(),
        QStringList({ QStringLiteral("0 0.5 1 0.25"), QStringLiteral("1 -100 99.999 0"),
            QStringLiteral("2 12.345 -0.001 1.5") }));
}

TEST_F(OmPty, SplitAndSlowRepliesAreGatheredOverSeveralRoundsAndOfMoreThanTwentyOneTheFirstAreTaken)
{
    struct Case {
        OmPtyFault fault;
        int pieceSize;
        int points;
        int expected;
    };
    const Case cases[] = { { OmPtyFault::None, 10, 25, 21 }, { OmPtyFault::Split, 10, 3, 3 }, { OmPtyFault::Slow, 3, 4, 4 } };
    for (const Case& c : cases) {
        peer.SetFault(c.fault);
        peer.SetPieceSize(c.pieceSize);
        peer.SetPoints(points(c.points));
        // Simulated milliseconds, so the differences below count rounds of waiting and not the
        // speed of the machine.
        const int64_t start = GetTickCount();
        ASSERT_TRUE(request()) << static_cast<int>(c.fault);
        EXPECT_EQ(cvt->Count, c.expected);
        EXPECT_EQ(records().size(), c.expected);
        // Point i has X = 1 + i, so the last point taken has an X equal to the count: 21 for the
        // first case, though 25 were served.
        EXPECT_DOUBLE_EQ(cvt->X[static_cast<size_t>(c.expected - 1)], static_cast<double>(c.expected));
        // The reply is "AD:", 27 characters a point and "E\r\n", divided by the piece size and
        // rounded up. Three points make 87 characters, so 9 pieces of 10 and at least 800 ms; four
        // points make 114, so 38 pieces of 3 and at least 3700 ms.
        const int pieces = c.fault == OmPtyFault::None ? 1 : static_cast<int>((3 + 27 * c.points + 3 + c.pieceSize - 1) / c.pieceSize);
        // One piece arrives per round of 100 ms.
        EXPECT_GE(GetTickCount() - start, 100 * (pieces - 1)) << static_cast<int>(c.fault);
    }
}

TEST_F(OmPty, FaultyRepliesEndWithTheirMessageAndLeaveTheTableAsItWas)
{
    peer.SetPoints(points(3));
    ASSERT_TRUE(request());
    // The good points stored here are what every refused reply below has to leave behind.
    const QStringList before = records();
    struct Case {
        OmPtyFault fault;
        int points;
        QString message;
        int64_t atLeastMs;
    };
    const Case cases[] = {
        { OmPtyFault::None, 2, QStringLiteral("Not Enough Data."), 0 },
        { OmPtyFault::ErrorCode, 3, QStringLiteral("Recieved Error Code from OM System"), 0 },
        // Silence is given up after 100 rounds of 100 ms.
        { OmPtyFault::Silent, 3, QStringLiteral("Could not Recieve Reply."), 10000 },
        // A reply longer than the buffer is never gathered.
        { OmPtyFault::Flood, 3, QStringLiteral("Could not Recieve Reply."), 10000 },
        { OmPtyFault::Malformed, 3, QStringLiteral("'+0x0500' is not a valid floating point value"), 0 },
        // An 'E' that a piece ends just after looks like the end of the reply:
        // only the two whole records before it are read.
        { OmPtyFault::MisplacedE, 3, QStringLiteral("Not Enough Data."), 0 },
    };
    for (const Case& c : cases) {
        peer.SetFault(c.fault);
        peer.SetPoints(points(c.points));
        const int64_t start = GetTickCount();
        EXPECT_FALSE(request()) << c.message.toStdString();
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { c.message });
        EXPECT_GE(GetTickCount() - start, c.atLeastMs);
        // The upper limit leaves half a second over the 100 rounds, so a wait that runs on much
        // longer is noticed.
        EXPECT_LE(GetTickCount() - start, 10500);
        EXPECT_EQ(records(), before);
        EXPECT_EQ(cvt->Count, 3);
        // The next request drains what the fault left on the line.
        peer.SetFault(OmPtyFault::None);
        // Serving the same three points again brings the table back to the state held in before,
        // which the next case relies on.
        peer.SetPoints(points(3));
        EXPECT_TRUE(request()) << "after " << c.message.toStdString();
    }
}

TEST(OmDataTable, ADamagedTableIsMovedAsideAsBadAndAFreshOneTakesItsPlace)
{
    QDir().mkpath(KyrDataBaseFolder());
    const QString path = QDir(KyrDataBaseFolder()).filePath(QStringLiteral("OmData.db"));
    // The damaged file has to be there before the converter is built, because that is when the
    // table is opened. The helper takes a path relative to the test root.
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(path), QByteArray("not a table at all"));
    TSerialCom com;
    Table table;
    TOmCvt cvt(com, table);
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(cvt.Count, 0);
    EXPECT_EQ(testenv::readFile(path + QStringLiteral(".bad")), QByteArray("not a table at all"));
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}
