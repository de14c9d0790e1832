/*
 * Drives the session window over real loopback sockets and checks what it raises, answers, shows
 * and closes. Bytes sent by a peer are gathered into lines or Advantest commands, raised as events
 * that installRecorders() turns into text, and answered on the same connection (Knights) or on a
 * client connection to the port below (Advantest). Socket traffic is awaited in real time with
 * waitReal(), while idle times and time-outs are reached by advancing the test clock. A case
 * therefore waits for the effect of its traffic before it moves the clock or sends what must
 * arrive later.
 */
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "linkage/cad/tests/ExtSessionFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"

namespace extsessiontest
{

using extsessionfixture::ExtSessionPeers;
using extsessionfixture::waitReal;

// Every raised event as text, in order.
QStringList& installRecorders(TFormExtSession& s)
{
    // Static because the handlers stored in the session write to it after this function has
    // returned. It is shared by the cases, hence the clear() on each installation.
    static QStringList calls;
    calls.clear();
    const auto n = [](double v) { return QString::number(v); };
    s.OnKniAbsoluteMoveStage = [n](QObject*, int c, double x, double y, double z) {
        calls << QStringLiteral("MOVA %1 %2 %3 %4").arg(c).arg(n(x), n(y), n(z));
    };
    // The handler supplies the position that the answer then reports: 1.5, -2.0 and 300.0 come
    // back right-aligned in nine columns with one decimal, as in "RINQ 0,      1.5,     -2.0,
    // 300.0".
    s.OnKniGetCoordinate = [&s](QObject*, int c) {
        calls << QStringLiteral("INQ %1").arg(c);
        s.SetInqX(1.5);
        s.SetInqY(-2.0);
        s.SetInqZ(300.0);
    };
    s.OnKniSyncView = [](QObject*, int c, bool on) { calls << QStringLiteral("SYNC %1 %2").arg(c).arg(on); };
    s.OnKniSendImage = [](QObject*, int f, const QString& name) { calls << QStringLiteral("OVERLAY %1 %2").arg(f).arg(name); };
    s.OnAdtMoveStage = [n](QObject*, double x, double y) { calls << QStringLiteral("GOTO %1 %2").arg(n(x), n(y)); };
    // Setting 600 where the peer asked for 500 shows that the answer carries the size held by the
    // session, not the number in the request.
    s.OnAdtSetImageSize = [&s, n](QObject*, double size) {
        calls << QStringLiteral("IMAGE %1").arg(n(size));
        s.SetImageSize(600.0);
    };
    return calls;
}

// The writes go out as separate sends; events and answers are compared as whole lists, so an extra
// or reordered entry fails too. The answers leave out the closing RNOP.
struct FramingCase {
    const char* name;
    std::vector<QByteArray> writes;
    QStringList events;
    QStringList answers;
};

TEST_F(ExtSessionPeers, KnightsTextIsFramedDispatchedAndAnswered)
{
    listen(TFormExtSession::kKnights);
    QStringList& calls = installRecorders(session());
    connectPeer();
    // An answer is "R" plus the line as it was received. The overlay case shows the difference:
    // the event gets the name in capitals, the answer keeps /pub/a.tif. Refused arguments give
    // neither event nor answer, but an unknown word is answered without an event. 4e38 fits a
    // double and exceeds the largest Single, about 3.4e38. The explicit length of 19 carries the
    // NUL and the text after it.
    const std::vector<FramingCase> cases {
        { "move", { "MOVA 0, 100.0, 200.0, 300.0\n" }, { "MOVA 0 100 200 300" }, { "RMOVA 0, 100.0, 200.0, 300.0" } },
        { "three pieces", { "MOV", "A 0,1,2,3", "\n" }, { "MOVA 0 1 2 3" }, { "RMOVA 0,1,2,3" } },
        { "inquiry", { "inq 0\r\n" }, { "INQ 0" }, { "RINQ 0,      1.5,     -2.0,    300.0" } },
        { "semicolon spoils the number", { "INQ 0;" }, {}, {} },
        // Each line of a read is its own: the request is answered, the
        // peer's reply after it is taken as a reply.
        { "two lines in one write", { "MOVA 0,1,2,3\nR0\n" }, { "MOVA 0 1 2 3" }, { "RMOVA 0,1,2,3" } },
        { "two commands in one write", { "MOVA 0,1,2,3\ninq 0\n" }, { "MOVA 0 1 2 3", "INQ 0" },
          { "RMOVA 0,1,2,3", "RINQ 0,      1.5,     -2.0,    300.0" } },
        { "an absurd move", { "MOVA 0,1e300,2,3\n" }, {}, {} },
        { "a move past a Single", { "MOVA 0,1,2,4e38\n" }, {}, {} },
        { "unknown command", { "HELLO 1\n" }, {}, { "RHELLO 1" } },
        { "short line", { "MOVA 0,9\n" }, {}, {} },
        { "bad number", { "MOVA 0,1,x,3\n" }, {}, {} },
        { "name with NUL", { QByteArray("OVERLAY 1 /A\0B.TIF\n", 19) }, {}, {} },
        { "overlay", { "OVERLAY 1 /pub/a.tif\n" }, { "OVERLAY 1 /PUB/A.TIF" }, { "ROVERLAY 1 /pub/a.tif" } },
        { "binary bytes", { "\x01\x02\xff\xfe\n" }, {}, { QString::fromLatin1("R\x01\x02\xff\xfe") } },
        { "the peer's reply", { "R12345\n" }, {}, {} },
    };
    for (const FramingCase& c : cases) {
        calls.clear();
        peer().ClearRecord();
        // Emptied so that the wait below sees this case's text and not the NOP left by the case
        // before.
        session().EditRecvReq->setText(QString());
        for (const QByteArray& w : c.writes)
            peer().Send(w);
        // Every processed text is shown, refused or not; then an unknown word,
        // which is still answered, marks the end of the case's answers.
        ASSERT_TRUE(waitReal([] { return !session().EditRecvReq->Text().isEmpty(); })) << c.name;
        peer().Send("NOP\n");
        ASSERT_TRUE(peerGot(QStringLiteral("RNOP"))) << c.name;
        QStringList answers = peer().Received();
        answers.removeAll(QStringLiteral("RNOP"));
        EXPECT_EQ(calls, c.events) << c.name;
        EXPECT_EQ(answers, c.answers) << c.name;
    }
    EXPECT_TRUE(testenv::dialogs().requests.empty()) << "a refused line never opens a dialog";
}

TEST_F(ExtSessionPeers, NoiseWithoutALineEndIsDroppedAndTheNextLineCarriedOut)
{
    listen(TFormExtSession::kKnights);
    QStringList& calls = installRecorders(session());
    connectPeer();
    peer().Send(QByteArray("\x01\x02garbage", 9));
    // The noise must have been read before the command is sent; otherwise both could arrive in one
    // read and the case would test something else.
    ASSERT_TRUE(waitReal([] { return session().PendingBytes() > 0; }));
    peer().Send("MOVA 0,4,5,6\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RMOVA 0,4,5,6")));
    EXPECT_EQ(calls, QStringList { "MOVA 0 4 5 6" });
    // Noise that ends its own line is a line of its own, refused on its own.
    calls.clear();
    // A lone CR ends a line here, so this one write holds two lines and leaves nothing pending.
    peer().Send("zz 1\rMOVA 0,7,8,9\r");
    ASSERT_TRUE(peerGot(QStringLiteral("RMOVA 0,7,8,9")));
    EXPECT_EQ(calls, QStringList { "MOVA 0 7 8 9" });
    EXPECT_EQ(session().PendingBytes(), 0);
}

TEST_F(ExtSessionPeers, ARefusedLineIsShownWithItsReason)
{
    listen(TFormExtSession::kKnights);
    QStringList& calls = installRecorders(session());
    connectPeer();
    // A complete move comes first so that the session has old coordinates which a short line could
    // wrongly pick up.
    peer().Send("MOVA 0,1,2,3\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RMOVA 0,1,2,3")));
    peer().Send("MOVA 0,9\n");
    // "MOVA 0,9" has two of the four values a move needs, and the shown text gives that count.
    ASSERT_TRUE(waitReal([] { return session().EditRecvReq->Text().contains(QStringLiteral("2 of 4")); }));
    peer().Send("MOVA 0,1,Z,3\n");
    ASSERT_TRUE(waitReal([] { return session().EditRecvReq->Text().contains(QStringLiteral("'Z' is no number")); }));
    EXPECT_EQ(calls, QStringList { "MOVA 0 1 2 3" }) << "a short MOVA never reuses the old coordinates";
}

QStringList& loggedLines()
{
    // Reached through a function because a Qt message handler is a plain function pointer and
    // cannot capture a list.
    static QStringList lines;
    return lines;
}

void recordLogLine(QtMsgType, const QMessageLogContext&, const QString& text) { loggedLines() << text; }

TEST_F(ExtSessionPeers, APeerNotAllowedIsRefusedAndLogged)
{
    IniFile(TFormExtSession::SettingsPath()).WriteString(QStringLiteral("Session"), QStringLiteral("AllowedPeers"),
                                                         QStringLiteral("10.9.8.7"));
    listen(TFormExtSession::kKnights);
    QStringList& calls = installRecorders(session());
    loggedLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLogLine);
    // Not made with connectPeer(), which expects to see the peer connected: here the session may
    // close the connection before that wait looks.
    peer_ = std::make_unique<CadNavPeer>(CadNavPeer::Kind::Knights);
    ASSERT_TRUE(peer_->Start(QStringLiteral("127.0.0.1"), port_));
    peer().Send("MOVA 0,1,2,3\n");
    const bool refused = waitReal([] { return loggedLines().join(QLatin1Char('\n')).contains(QStringLiteral("refused")); });
    // The previous handler goes back before the first assertion that can leave the case, so a
    // failure does not keep the recorder installed for later cases.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(waitReal([&] { return !peer().Connected(); }));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(session().EditRecvReq->Text().isEmpty());
    EXPECT_TRUE(peer().Received().isEmpty());
    EXPECT_EQ(session().ServerStat->Caption(), QStringLiteral("Refused 127.0.0.1: not an allowed peer"));
}

TEST_F(ExtSessionPeers, OwnCommandGivesNoneReplyAfterSixHundredRounds)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    // SendToKnights() needs the socket of a peer that has already sent a line. Without this
    // exchange it would end at once with the dialog "Server Socket is Not Assined.".
    peer().Send("NOP\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RNOP")));
    peer().SetAnswer(CadNavPeer::Answer::None);
    const int64_t t0 = GetTickCount();
    // The call returns once the reply has come or the wait is used up. With no answer it must take
    // 60000 to 60999 ms by GetTickCount(), which over 600 rounds is 100 ms a round.
    session().SendToKnights(QStringLiteral("CHWINDOW 1, 2, 3, 4"));
    const int64_t waited = GetTickCount() - t0;
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("None Reply!"));
    EXPECT_EQ(testenv::dialogs().requests[0].caption, QStringLiteral("Command Failure"));
    EXPECT_GE(waited, 60000);
    EXPECT_LT(waited, 61000);
    EXPECT_TRUE(peer().Received().contains(QStringLiteral("CHWINDOW 1, 2, 3, 4")));
}

TEST_F(ExtSessionPeers, OwnCommandWaitsForTheReplyWhileAnsweringARequest)
{
    listen(TFormExtSession::kKnights);
    QStringList& calls = installRecorders(session());
    connectPeer();
    peer().Send("NOP\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RNOP")));
    peer().ClearRecord();
    // The delay keeps SendToKnights() waiting, so the peer's own request has to be handled inside
    // that wait.
    peer().SetAnswer(CadNavPeer::Answer::Late, 150);
    // The peer's request crosses the instrument's command.
    peer().Send("SYNC 0,1\n");
    // Two exchanges with the same text cross here. The event and the RSYNC received by the peer
    // belong to its request; the RSYNC shown in EditRecvReq is the peer's late reply to this
    // command, and its arrival ends the wait without a dialog.
    session().SendToKnights(QStringLiteral("SYNC 0,1"));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_EQ(calls, QStringList { "SYNC 0 1" });
    EXPECT_TRUE(session().EditRecvReq->Text().startsWith(QStringLiteral("RSYNC 0,1")));
    EXPECT_TRUE(peer().Received().contains(QStringLiteral("RSYNC 0,1")));
}

TEST_F(ExtSessionPeers, AClosedReplySocketIsForgotten)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    // Connected is not enough: the peer has sent no line yet, so there is no reply socket and this
    // call gives the first of the two dialogs.
    session().SendToKnights(QStringLiteral("SYNC 0,1"));
    peer().Send("NOP\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RNOP")));
    ASSERT_NE(session().ReplySocket(), nullptr);
    peer().Abort();
    // The pointer must be cleared when the socket goes, or the next command would write to a
    // connection that no longer exists. That command gives the second dialog.
    ASSERT_TRUE(waitReal([] { return session().ReplySocket() == nullptr; }));
    session().SendToKnights(QStringLiteral("SYNC 0,1"));
    EXPECT_EQ(testenv::dialogs().texts(),
              (QStringList { "Server Socket is Not Assined.", "Server Socket is Not Assined." }));
}

TEST_F(ExtSessionPeers, TextWithoutALineEndPastItsBoundClosesTheConnection)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    // Together 80000 bytes without a line end. The gathered text has to go with the connection, so
    // nothing stays pending afterwards.
    peer().Send(QByteArray(40000, 'A'));
    peer().Send(QByteArray(40000, 'B'));
    EXPECT_TRUE(waitReal([&] { return !peer().Connected(); }));
    EXPECT_EQ(session().PendingBytes(), 0);
}

TEST_F(ExtSessionPeers, TwoPeersHalvesNeverFormACommandAndEachLineIsAnsweredToItsSender)
{
    listen(TFormExtSession::kKnights);
    QStringList& calls = installRecorders(session());
    CadNavPeer& first = connectPeer();
    // The fixture holds one peer, so the second lives in the case itself and peerGot() keeps
    // looking at the first.
    CadNavPeer second(CadNavPeer::Kind::Knights);
    ASSERT_TRUE(second.Start(QStringLiteral("127.0.0.1"), port_));
    ASSERT_TRUE(waitReal([&] { return second.Connected() && session().PeerCount() == 2; }));
    first.Send("MOVA 0, 11");
    // The first half must be waiting in the session before the second peer sends. In a buffer
    // shared by both, the halves would join to "MOVA 0, 11, 22, 33", a valid move nobody sent.
    ASSERT_TRUE(waitReal([] { return session().PendingBytes() > 0; }));
    second.Send(", 22, 33\n");
    ASSERT_TRUE(waitReal([&] { return !second.Received().isEmpty(); }));
    EXPECT_TRUE(calls.isEmpty()) << calls.join('|').toStdString();
    // Taken alone, the second peer's text is a line with an unknown word, so it is answered with
    // "R" in front and raises no event.
    EXPECT_EQ(second.Received(), QStringList { "R, 22, 33" });
    // The first peer's line ends with its own text, and only it is answered.
    first.Send(", 44, 55\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RMOVA 0, 11, 44, 55")));
    EXPECT_EQ(calls, QStringList { "MOVA 0 11 44 55" });
    EXPECT_EQ(second.Received(), QStringList { "R, 22, 33" });
}

namespace
{
// Connections held at once, each connected one simulated second after the
// one before and, when `line` is given, having sent it.
std::vector<std::unique_ptr<QTcpSocket>> holdConnections(int count, quint16 port, const QByteArray& line = {})
{
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < count; ++i) {
        // The count must grow by one for each connection, so a caller needs that many free places:
        // at the bound another connection would give way and the count would stand still.
        const int before = FormExtSession->PeerCount();
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitReal([&] { return FormExtSession->PeerCount() == before + 1; })) << i;
        if (!line.isEmpty()) {
            held.back()->write(line);
            // The answer has arrived, so the session has completed this line before the clock
            // moves on. The bytes are left unread.
            EXPECT_TRUE(waitReal([&] { return held.back()->bytesAvailable() > 0; })) << i;
        }
        // The step gives the connections different ages, which makes index 0 the oldest and the
        // order of giving way predictable.
        testenv::clock().advance(1000);
    }
    return held;
}

bool closedBySession(QTcpSocket& s)
{
    // The socket learns of the close through the event loop, which waitReal() keeps running.
    return waitReal([&] { return s.state() == QAbstractSocket::UnconnectedState; });
}
} // namespace

// Eight silent connections hold every place: the CAD program still gets in,
// the oldest of them gives way, and so on for each newcomer, while the CAD
// program, once it has completed a line, keeps its place.
TEST_F(ExtSessionPeers, AtTheBoundTheOldestSilentConnectionGivesWayToANewOne)
{
    listen(TFormExtSession::kKnights);
    QStringList& calls = installRecorders(session());
    auto silent = holdConnections(TFormExtSession::kDefaultMaxConnections, port_);
    // All places are taken, so this connection gets in at the cost of silent[0] and the count
    // stays at the bound.
    CadNavPeer& cad = connectPeer();
    EXPECT_TRUE(closedBySession(*silent[0]));
    EXPECT_EQ(session().PeerCount(), TFormExtSession::kDefaultMaxConnections);
    cad.Send("MOVA 0,1,2,3\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RMOVA 0,1,2,3")));
    EXPECT_EQ(calls, QStringList { "MOVA 0 1 2 3" });

    // The CAD program's line is now a minute old, and the silent connections must still go before
    // it.
    testenv::clock().advance(60000);
    for (int i = 1; i < 3; ++i) {
        QTcpSocket newcomer;
        newcomer.connectToHost(QHostAddress::LocalHost, port_);
        EXPECT_TRUE(closedBySession(*silent[static_cast<size_t>(i)])) << i;
        EXPECT_EQ(newcomer.state(), QAbstractSocket::ConnectedState) << i;
        EXPECT_TRUE(cad.Connected()) << i;
        // The newcomer leaves and the wait confirms the free place, so that holdConnections() can
        // fill it and the next round starts at the bound again. The refill is younger than
        // silent[2], which is therefore the next to go.
        newcomer.abort();
        ASSERT_TRUE(waitReal([&] { return session().PeerCount() == TFormExtSession::kDefaultMaxConnections - 1; }));
        auto refill = holdConnections(1, port_);
        silent.push_back(std::move(refill.front()));
    }
    EXPECT_EQ(session().PeerCount(), TFormExtSession::kDefaultMaxConnections);
}

// When every connection has completed a line within the last seconds, none
// gives way: the newcomer is refused, and the window's status names it.
TEST_F(ExtSessionPeers, ANewcomerIsRefusedWhileEveryConnectionIsActiveAndTheStatusSaysSo)
{
    listen(TFormExtSession::kKnights);
    // Each connection has had its NOP answered, so all of them count as active and the next one
    // finds no place.
    auto active = holdConnections(TFormExtSession::kDefaultMaxConnections, port_, "NOP\n");
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, port_);
    EXPECT_TRUE(closedBySession(refused));
    EXPECT_EQ(session().PeerCount(), TFormExtSession::kDefaultMaxConnections);
    EXPECT_TRUE(session().ServerStat->Caption().startsWith(QStringLiteral("Refused 127.0.0.1:")))
        << session().ServerStat->Caption().toStdString();
    for (const auto& s : active)
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);

    // Once the first has been quiet long enough, it gives way.
    testenv::clock().advance(int64_t { TFormExtSession::kGiveWayIdleSeconds } * 1000 - 7000);
    QTcpSocket later;
    later.connectToHost(QHostAddress::LocalHost, port_);
    EXPECT_TRUE(closedBySession(*active[0]));
    EXPECT_EQ(later.state(), QAbstractSocket::ConnectedState);
    // One newcomer needs one place, so the second connection stays although it has been quiet
    // nearly as long.
    EXPECT_EQ(active[1]->state(), QAbstractSocket::ConnectedState);
}

// Bytes that never complete a line, one a second, keep no connection alive.
TEST_F(ExtSessionPeers, AConnectionThatNeverCompletesALineIsClosedAfterTheIdleTime)
{
    ASSERT_TRUE(IniFile(TFormExtSession::SettingsPath()).WriteString(QStringLiteral("Session"), QStringLiteral("IdleSeconds"),
                                                                     QStringLiteral("30")));
    listen(TFormExtSession::kKnights);
    auto trickle = holdConnections(1, port_);
    QTcpSocket& s = *trickle.front();
    // One byte a second would hold the connection open if bytes counted as activity. The 30 s of
    // the setting fall inside the 39 rounds, and the loop ends early when the socket closes.
    for (int second = 1; second < 40 && s.state() == QAbstractSocket::ConnectedState; ++second) {
        const qsizetype before = session().PendingBytes();
        s.write("x");
        // The second condition covers a session that closes the connection during the round, after
        // which no byte can become pending.
        EXPECT_TRUE(waitReal([&] { return session().PendingBytes() > before || session().PeerCount() == 0; }));
        testenv::clock().advance(1000);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(closedBySession(s));
    EXPECT_EQ(session().PeerCount(), 0);
}

// A connection that completes no line for the setting's time is closed; one
// that speaks stays.
TEST_F(ExtSessionPeers, AnIdleConnectionIsClosedAndOneThatSpeaksStays)
{
    listen(TFormExtSession::kKnights);
    // A connection without traffic for the setting's time is closed; one
    // that speaks stays.
    ASSERT_TRUE(IniFile(TFormExtSession::SettingsPath()).WriteString(QStringLiteral("Session"), QStringLiteral("IdleSeconds"),
                                                                     QStringLiteral("30")));
    CadNavPeer& p = connectPeer();
    ASSERT_TRUE(waitReal([] { return session().PeerCount() == 1; }));
    // Quiet for 20 s, then a line, then 20 s more: 40 s after connecting but 20 s after the line,
    // so the peer stays. Another 11 s make 31 s of silence, past the setting of 30.
    testenv::clock().advance(20000);
    p.Send("NOP\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RNOP")));
    testenv::clock().advance(20000);
    EXPECT_TRUE(p.Connected());
    EXPECT_EQ(session().PeerCount(), 1);
    testenv::clock().advance(11000);
    EXPECT_TRUE(waitReal([&] { return !p.Connected(); }));
    EXPECT_EQ(session().PeerCount(), 0);
}

TEST_F(ExtSessionPeers, NoSessionKindGathersAndShowsButNeverAnswers)
{
    listen(TFormExtSession::kNoSession);
    QStringList& calls = installRecorders(session());
    connectPeer();
    peer().Send("MOVA 0,");
    peer().Send("1,2,3\n");
    // The two writes are joined and shown with their line end, which shows that the text was
    // gathered although no event follows.
    ASSERT_TRUE(waitReal([] { return session().EditRecvReq->Text() == QStringLiteral("MOVA 0,1,2,3\n"); }));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(session().ReplySocket(), nullptr);
}

TEST_F(ExtSessionPeers, AServicePortOfZeroOpensNothingAndSaysSo)
{
    session().SetSessionKind(TFormExtSession::kKnights);
    // To a listening socket, port 0 means that the system picks a port, which no peer could know;
    // the session has to refuse it itself.
    session().EditPort->setText(QStringLiteral("0"));
    session().ActivateServer();
    EXPECT_FALSE(session().ServerActive());
    EXPECT_TRUE(session().ServerStat->Caption().contains(QStringLiteral("No service port")));
}

TEST_F(ExtSessionPeers, AdvantestGotoIsEchoedAndImageAnsweredOnTheClientPort)
{
    listen(TFormExtSession::kAdvantest);
    QStringList& calls = installRecorders(session());
    connectPeer();
    // The session sends its answers to the port below its own, where the peer has to be listening.
    ASSERT_EQ(peer().ListenPort(), port_ - 1);
    // An Advantest command ends with its semicolon; no line end is sent.
    peer().Send("GOTO(CHIP,     1.000,     2.000);");
    ASSERT_TRUE(waitReal([&] { return peer().Requests().size() == 1; }));
    EXPECT_EQ(peer().Requests()[0], QStringLiteral("GOTO(CHIP,     1.000,     2.000);"));
    // The peer's answer closes the client connection: the next text gets a fresh one.
    ASSERT_TRUE(waitReal([] { return session().Client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(session().EditReply->Text(), QStringLiteral("GOTO(CHIP,     1.000,     2.000);\r\n"));
    peer().Send("IMAGE = 500;");
    ASSERT_TRUE(waitReal([&] { return peer().Requests().size() == 2; }));
    EXPECT_EQ(peer().Requests()[1], QStringLiteral("IMAGE =    600.000;"));
    peer().Send("SET_VIEW;");
    // SET_VIEW raises no recorded event and sends no request, so the command number is the sign
    // that it was processed before the counts are checked.
    ASSERT_TRUE(waitReal([] { return session().LastAdvantestCommand() == 8; }));
    EXPECT_EQ(calls, (QStringList { "GOTO 1 2", "IMAGE 500" }));
    EXPECT_EQ(peer().Requests().size(), 2);
    EXPECT_TRUE(peer().Received().isEmpty()) << "the listening side answers nothing itself";
}

TEST_F(ExtSessionPeers, AdvantestClientConnectionWithoutAnswerIsClosedAfterThirtySeconds)
{
    listen(TFormExtSession::kAdvantest);
    connectPeer();
    peer().SetAnswer(CadNavPeer::Answer::None);
    session().SendToAdvantest(QStringLiteral("GOTO(CHIP,1,2);"));
    ASSERT_TRUE(waitReal([&] { return peer().Requests().size() == 1; }));
    // Checked before the clock moves, so that the close below can be put down to the time-out.
    ASSERT_EQ(session().Client->state(), QAbstractSocket::ConnectedState);
    // Reaching kClientWaitMs exactly is enough, and the state is read at once, without waiting for
    // the event loop.
    testenv::clock().advance(TFormExtSession::kClientWaitMs);
    EXPECT_EQ(session().Client->state(), QAbstractSocket::UnconnectedState);
    peer().SetAnswer(CadNavPeer::Answer::Normal);
    session().EditSendReq->setText(QStringLiteral("SCAN(1);"));
    // After the time-out the send button must open a fresh connection, which the second request at
    // the peer confirms.
    session().BtnSendReqClick(nullptr);
    ASSERT_TRUE(waitReal([&] { return peer().Requests().size() == 2; }));
    EXPECT_EQ(peer().Requests()[1], QStringLiteral("SCAN(1);"));
}

TEST_F(ExtSessionPeers, AClientPortOutsideTheRangeIsAConnectionFailure)
{
    session().SetSessionKind(TFormExtSession::kAdvantest);
    // The client port is the service port less one, so 1 gives 0, to which nothing can connect. No
    // server is needed, since the failure comes before any traffic.
    session().EditPort->setText(QStringLiteral("1"));
    session().SendToAdvantest(QStringLiteral("SCAN(1);"));
    EXPECT_EQ(session().ClientStat->Caption(), QStringLiteral("Connection Failure"));
    EXPECT_EQ(testenv::dialogs().texts(), (QStringList { "Connection Failure !", "Cannot Connect to the Target." }));
}

} // namespace extsessiontest
