/*
 * Drives a robot loader link over the loopback address against a simulated device and checks what
 * each exchange leaves behind: the returned value, the robot error and the messages. One fixture
 * connects the link straight to the device's server; the other puts a peer in between that
 * damages, delays or floods the reply to a named request. A fault is scripted before the call that
 * meets it, and a later call then shows whether the link has recovered. The reply classifier is
 * also checked on its own, without a connection.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/base/IniFile.h"
#include "platform/robotloader/RobotLoaderDevice.h"
#include "platform/net/tests/ScriptedPeer.h"
#include "platform/robotloader/RobotLoaderLink.h"
#include "platform/testing/TestEnv.h"

namespace
{
// The server is built from the device, so the device must stay declared before it. The test keeps
// its own share of the device to set states and faults while the link talks to the server.
struct Bench {
    std::shared_ptr<RobotLoaderDevice> device = std::make_shared<RobotLoaderDevice>();
    RobotLoaderDeviceServer server{ device };
    RobotLoaderLink link{ 300 };
    Bench()
    {
        // Fatal assertions cannot be used in a constructor, so a failed set-up is reported here
        // and the test body still runs. Listening comes first because the link needs the server's
        // port.
        EXPECT_TRUE(server.Listen());
        EXPECT_TRUE(link.Connect(QStringLiteral("127.0.0.1"), server.Port()));
    }
};
} // namespace

TEST(RobotLoaderLink, OperationsMoveASampleFromTheCassetteToTheAlignerAndBack)
{
    Bench b;
    // The device and SlotOccupied count slots from 0, Pick and Place from 1: slot 4 here is slot 5
    // in the calls below.
    b.device->SetSample(4, true);
    EXPECT_FALSE(b.link.Pick(1, 5));  // not initialised yet
    EXPECT_EQ(b.link.RobotError(), 1);
    ASSERT_TRUE(b.link.Initialize1());
    ASSERT_TRUE(b.link.Initialize2());
    EXPECT_EQ(b.link.RobotError(), 0);
    EXPECT_EQ(b.link.SlotOccupied(4), 1);
    EXPECT_TRUE(b.link.Pick(1, 5));
    EXPECT_TRUE(b.link.HandHolding());
    // Station 2 is the aligner, as the next check shows, and station 1 the cassette the sample
    // came from.
    EXPECT_TRUE(b.link.Place(2, 1));
    EXPECT_TRUE(b.link.AlignerHolding());
    EXPECT_TRUE(b.link.Align());
    EXPECT_TRUE(b.link.PickFromAligner(2));
    EXPECT_TRUE(b.link.Place(1, 5));
    EXPECT_EQ(b.link.SlotOccupied(4), 1);
    EXPECT_EQ(b.link.SlotCount(), 25);
}

TEST(RobotLoaderLink, InjectedFaultsAndSilenceBecomeRobotErrors)
{
    Bench b;
    ASSERT_TRUE(b.link.Initialize1());
    b.device->Fault(QStringLiteral("MAP"), 12);
    EXPECT_FALSE(b.link.Map(1));
    // 12 is the device's own code, passed on as it is; the link's own failures use kLinkError
    // instead.
    EXPECT_EQ(b.link.RobotError(), 12);
    b.device->Stall(QStringLiteral("HAND?"));
    EXPECT_FALSE(b.link.HandHolding());  // no answer within the bound
    EXPECT_EQ(b.link.RobotError(), RobotLoaderLink::kLinkError);
    // The error was that exchange's: the link stays, and the next good one clears it.
    EXPECT_TRUE(b.link.Connected());
    // False now means an empty hand, where above it meant that no answer came. Only RobotError
    // tells the two apart.
    EXPECT_FALSE(b.link.HandHolding());
    // Clearing the link error uncovers the device's 12 again, since nothing has reset the device
    // after the failed MAP.
    EXPECT_EQ(b.link.RobotError(), 12);
}

TEST(RobotLoaderLink, TheAddressOfAPortComesFromItsSettingLoopbackByDefault)
{
    const QString ini = testenv::root() + QStringLiteral("/RobotPara.ini");
    QString host;
    quint16 port = 0;
    // COM3 has no entry yet, so the address is the loopback with port 14000 + 3 = 14003. The call
    // also writes that default into the file, where the read below finds it.
    RobotLoaderLink::AddressOf(ini, 3, host, port);
    EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, RobotLoaderLink::kBasePort + 3);
    EXPECT_EQ(IniFile(ini).ReadString(QStringLiteral("ROBOT_ADDRESS"), QStringLiteral("COM3"), {}),
              QStringLiteral("127.0.0.1:14003"));
    ASSERT_TRUE(IniFile(ini).WriteString(QStringLiteral("ROBOT_ADDRESS"), QStringLiteral("COM4"),
                                         QStringLiteral("10.1.2.3:5000")));
    // A stored setting wins over the computed default: the port is 5000, not 14004.
    RobotLoaderLink::AddressOf(ini, 4, host, port);
    EXPECT_EQ(host, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(port, 5000);
}

TEST(RobotLoaderLink, AnUnreachableDeviceIsALinkError)
{
    // Listening and closing again yields a real port number that this server no longer serves, so
    // the connection attempt has nobody to answer it.
    RobotLoaderDeviceServer server(std::make_shared<RobotLoaderDevice>());
    ASSERT_TRUE(server.Listen());
    const quint16 port = server.Port();
    server.Close();
    RobotLoaderLink link(300);
    EXPECT_FALSE(link.Connect(QStringLiteral("127.0.0.1"), port));
    EXPECT_EQ(link.RobotError(), RobotLoaderLink::kLinkError);
}

namespace
{
// The device behind a peer that mangles the replies a test names; every
// message of the link is kept.
struct HostileBench {
    std::shared_ptr<RobotLoaderDevice> device = std::make_shared<RobotLoaderDevice>();
    // The device's own handler answers through the peer, so a request without scripted mangling
    // still gets its true reply.
    ScriptedPeer peer{ LineServer::LineEnd::LF, RobotLoaderDevice::Serve(device) };
    RobotLoaderLink link;
    QStringList messages;
    explicit HostileBench(int timeoutMs = 300)
        : link(timeoutMs)
    {
        EXPECT_TRUE(peer.Listen());
        // Set before Connect so that messages from the connection onwards are kept. It captures
        // this, so the bench must stay where it was built while the link lives.
        link.OnMessage = [this](const QString& m) { messages << m; };
        EXPECT_TRUE(link.Connect(QStringLiteral("127.0.0.1"), peer.Port()));
        EXPECT_TRUE(link.Initialize1());
    }
};

struct HostileCase {
    const char* name;
    ScriptedPeer::Mangle how;
    // Left empty where the mangling works on the device's own reply, as in the doubled and
    // fragment cases.
    QByteArray bytes;
    int delayMs;
    bool firstAnswered;     // the mangled exchange still gives its answer
    const char* message;    // part of the message the case must leave
};
} // namespace

TEST(RobotLoaderLink, RepliesThatDoNotAnswerTheRequestAreDiscardedAndTheNextRequestReadsItsOwn)
{
    // The cases that still give an answer are those where a good reply reaches the link as well.
    // In "stray before", the ALIGNER? line is discarded because it names another request, and the
    // true HAND? reply behind it is read. In "garbled", the name fits but "1x" is no number and
    // nothing better follows.
    const HostileCase cases[] = {
        { "garbled", ScriptedPeer::Mangle::Replace, "OK HAND? 1x\n", 0, false, "garbled" },
        { "noise", ScriptedPeer::Mangle::Replace, "\x01\xffOK?\n", 0, false, "does not answer" },
        { "doubled", ScriptedPeer::Mangle::Double, {}, 0, true, "discarded" },
        { "fragment", ScriptedPeer::Mangle::Fragment, {}, 0, false, "part of a line" },
        { "stray before", ScriptedPeer::Mangle::Before, "OK ALIGNER? 0\n", 0, true, "does not answer" },
        { "flood", ScriptedPeer::Mangle::Before, ScriptedPeer::LongLine(1024 * 1024, '\n'), 0, true, "longer than" },
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose answer comes waits for it however loaded the machine
        // is (the megabyte flood takes a while under the sanitizers); one
        // without an answer waits the short time out.
        HostileBench b(c.firstAnswered ? 5000 : 300);
        // A full hand makes the true answer 1, which cannot be confused with the false that a
        // failed exchange returns.
        b.device->SetHand(true);
        b.peer.Next(QStringLiteral("HAND?"), c.how, c.bytes, c.delayMs);
        EXPECT_EQ(b.link.HandHolding(), c.firstAnswered);
        EXPECT_EQ(b.link.RobotError() == RobotLoaderLink::kLinkError, !c.firstAnswered);
        // With the aligner empty and the hand full, a reply left over from the mangled exchange
        // would show up as a wrong value in one of the next two calls.
        b.device->SetAligner(false);
        EXPECT_FALSE(b.link.AlignerHolding());
        EXPECT_TRUE(b.link.HandHolding());
        EXPECT_EQ(b.link.RobotError(), 0);
        EXPECT_TRUE(b.link.Connected());
        EXPECT_FALSE(b.messages.filter(QLatin1String(c.message)).isEmpty()) << b.messages.join(QLatin1Char('|')).toStdString();
    }
}

TEST(RobotLoaderLink, AReplyThatComesAfterItsTimeOutIsNotTakenForTheNextRequests)
{
    HostileBench b(1000);
    b.device->SetHand(true);
    // With a time-out of 1000 ms, HAND? gives up at 1000 and ALIGNER? goes out. The late HAND?
    // reply comes at about 1300 and ALIGNER?'s own at about 1600, before its limit of 2000.
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Late, {}, 1300);
    b.peer.Next(QStringLiteral("ALIGNER?"), ScriptedPeer::Mangle::Late, {}, 600);
    EXPECT_FALSE(b.link.HandHolding());
    EXPECT_EQ(b.link.RobotError(), RobotLoaderLink::kLinkError);
    // HAND?'s "1" arrives while ALIGNER? waits for its own "0".
    EXPECT_FALSE(b.link.AlignerHolding());
    EXPECT_EQ(b.link.RobotError(), 0);
    EXPECT_FALSE(b.messages.filter(QStringLiteral("OK HAND? 1")).isEmpty()) << b.messages.join(QLatin1Char('|')).toStdString();
}

TEST(RobotLoaderLink, ALateAnswerIsNeverTakenForTheNextRequestOfTheSameOperation)
{
    HostileBench b(1000);
    b.device->SetHand(true);
    // The timing is that of the test above, but both replies now name HAND?, so the name alone
    // cannot tell the late one from the right one.
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Late, {}, 1300);
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Late, {}, 600);
    EXPECT_FALSE(b.link.HandHolding());
    EXPECT_EQ(b.link.RobotError(), RobotLoaderLink::kLinkError);
    // The first HAND?'s "1" arrives while the second waits for its own "0".
    b.device->SetHand(false);
    // The late reply was formed while the hand was still full, so true here would mean that the
    // old answer had been taken.
    EXPECT_FALSE(b.link.HandHolding());
    EXPECT_EQ(b.link.RobotError(), 0);
    EXPECT_FALSE(b.messages.filter(QStringLiteral("OK HAND? 1")).isEmpty()) << b.messages.join(QLatin1Char('|')).toStdString();
}

TEST(RobotLoaderLink, ALateAnswerWithoutItsNumberIsDiscardedAndTheNextRequestReadsItsOwn)
{
    // A device that does not repeat the request's number: HAND?'s "1" comes
    // after its time-out, before the second HAND?'s own "0".
    HostileBench b(1000);
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Replace, "OK HAND? 1\n", 1300);
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Replace, "OK HAND? 0\n", 600);
    EXPECT_FALSE(b.link.HandHolding());
    EXPECT_EQ(b.link.RobotError(), RobotLoaderLink::kLinkError);
    EXPECT_FALSE(b.link.HandHolding());
    // Error 0 shows that the false above was read from the second reply and was not another
    // time-out.
    EXPECT_EQ(b.link.RobotError(), 0);
    EXPECT_FALSE(b.messages.filter(QStringLiteral("late answer of an earlier request")).isEmpty())
        << b.messages.join(QLatin1Char('|')).toStdString();
    // An answer without its number is taken while its request is the only one waiting.
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Replace, "OK HAND? 1\n");
    EXPECT_TRUE(b.link.HandHolding());
}

TEST(RobotLoaderLink, AfterAReplyOverTheBoundWithoutALineEndTheNextAnswerIsRead)
{
    HostileBench b(300);
    b.device->SetHand(true);
    // Without a line end this reply never completes a line. Were its bytes kept, the next answer
    // would be appended to them and lost, so the link has to drop them once the bound is passed.
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Replace, QByteArray(LineFramer::kMaxLine + 100, 'x'));
    EXPECT_FALSE(b.link.HandHolding());
    EXPECT_TRUE(b.link.HandHolding());
    EXPECT_EQ(b.link.RobotError(), 0);
    EXPECT_FALSE(b.messages.filter(QStringLiteral("longer than")).isEmpty()) << b.messages.join(QLatin1Char('|')).toStdString();
}

TEST(RobotLoaderLink, ANumberedReplyAnswersOnlyTheRequestOfItsNumber)
{
    int v = -1;
    EXPECT_EQ(RobotLoaderLink::Classify("OK HAND? 1 #7", "HAND?", v, "#7"), RobotLoaderLink::Reply::Answer);
    EXPECT_EQ(v, 1);
    // Name and value fit, but #6 is not the number asked for, so the reply is stray and not an
    // answer.
    EXPECT_EQ(RobotLoaderLink::Classify("OK HAND? 1 #6", "HAND?", v, "#7"), RobotLoaderLink::Reply::Stray);
    EXPECT_EQ(RobotLoaderLink::Classify("NG PICK no #7", "PICK", v, "#7"), RobotLoaderLink::Reply::Refusal);
    // The device repeats the request's number as the last word of its reply, which is what the
    // matching above relies on.
    EXPECT_EQ(RobotLoaderDevice().Handle(QStringLiteral("COUNT? #3")).section(QLatin1Char(' '), -1), QStringLiteral("#3"));
}

TEST(RobotLoaderLink, ARefusalIsALinkErrorThatTheNextGoodExchangeClears)
{
    HostileBench b;
    b.peer.Next(QStringLiteral("COUNT?"), ScriptedPeer::Mangle::Replace, "NG COUNT? busy\n");
    // A refused count comes back as 0, so the caller has to look at RobotError to know that it is
    // no real count.
    EXPECT_EQ(b.link.SlotCount(), 0);
    EXPECT_EQ(b.link.RobotError(), RobotLoaderLink::kLinkError);
    EXPECT_EQ(b.link.SlotCount(), 25);
    EXPECT_EQ(b.link.RobotError(), 0);
}

TEST(RobotLoaderLink, RepliesNameTheirRequest)
{
    struct C {
        const char* line;
        const char* op;
        RobotLoaderLink::Reply kind;
        int value;
    };
    // The second word must equal the request's name before the rest is looked at: "OK 1" is stray
    // for HAND?, not garbled. After the name an answer needs exactly one whole number, and
    // trailing blanks do not matter.
    const C cases[] = {
        { "OK HAND? 1", "HAND?", RobotLoaderLink::Reply::Answer, 1 },
        { "OK COUNT? 25  ", "COUNT?", RobotLoaderLink::Reply::Answer, 25 },
        { "OK HAND? 1", "ALIGNER?", RobotLoaderLink::Reply::Stray, 0 },
        { "OK 1", "HAND?", RobotLoaderLink::Reply::Stray, 0 },
        { "NG PICK unknown", "PICK", RobotLoaderLink::Reply::Refusal, 0 },
        { "NG PLACE unknown", "PICK", RobotLoaderLink::Reply::Stray, 0 },
        { "OK HAND? one", "HAND?", RobotLoaderLink::Reply::Garbled, 0 },
        { "OK HAND?", "HAND?", RobotLoaderLink::Reply::Garbled, 0 },
        { "OK HAND? 1 2", "HAND?", RobotLoaderLink::Reply::Garbled, 0 },
        { "", "HAND?", RobotLoaderLink::Reply::Stray, 0 },
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.line);
        // Starting from -1 shows that Classify sets the value to 0 for the kinds that carry no
        // answer and does not leave it as it was.
        int v = -1;
        EXPECT_EQ(RobotLoaderLink::Classify(QByteArray(c.line), QByteArray(c.op), v), c.kind);
        EXPECT_EQ(v, c.value);
    }
}

TEST(RobotLoaderLink, AFloodOfStrayLinesIsToldInAFewMessagesAndTheAnswerStillRead)
{
    HostileBench b;
    b.device->SetHand(true);
    QByteArray flood;
    for (int i = 0; i < 1000; ++i)
        flood += "OK ALIGNER? 0\n";
    b.peer.Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Before, flood);
    // Drops what connecting and initialising reported, so that the bound below counts this
    // exchange alone.
    b.messages.clear();
    EXPECT_TRUE(b.link.HandHolding());
    EXPECT_EQ(b.link.RobotError(), 0);
    // A thousand stray lines may leave at most six messages; the last one sums up those not listed
    // singly.
    EXPECT_LE(b.messages.size(), 6);
    EXPECT_TRUE(b.messages.last().contains(QStringLiteral("more reply lines discarded")))
        << b.messages.join(QLatin1Char('|')).toStdString();
}
