// The robot controller link: the reply table, the slot map, clamp and state
// reports, cancel reasons, time-outs and connection faults, against the two
// peers on loopback.
#include <QTcpSocket>

#include "platform/base/Clock.h"
#include "platform/net/LineFramer.h"
#include "platform/net/tests/ScriptedPeer.h"
#include "transfer/wafer/tests/WaferFixture.h"
#include "foundation/config/DebugSettings.h"
#include "shell/startup/StartupMainForm.h"

namespace
{

// The windows exist after SetUp but nothing is connected yet. Tests that feed lines straight into
// the link need no connection, and others add a peer fault or change the port first; the rest call
// connectBoth.
class RobotLink : public WaferTest
{
protected:
    void SetUp() override
    {
        WaferTest::SetUp();
        createWindows();
    }
    void connectBoth()
    {
        link().ConnectAll();
        ASSERT_TRUE(link().IsConnected());
    }
};

// One line fed to channel 0 as if a command were waiting: whether it ends the wait, which error
// line it writes, and whether it aborts the transfer sequence.
struct ReplyCase {
    const char* line;
    bool completes;
    const char* errorLine;  // nullptr: none
    bool aborts;
};

// A command after the acknowledgement of a report would otherwise wait for
// the controller's delayed acknowledgement of that line (tens of
// milliseconds at every step of a transfer).
TEST_F(RobotLink, BothConnectionsSendEachLineWithoutWaiting)
{
    connectBoth();
    // LowDelayOption switches off the socket's gathering of small writes, so a command goes out
    // even while the previous line is still unacknowledged.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(link().Socket(ch)->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1) << ch;
}

TEST_F(RobotLink, EachReplyLineCompletesOrNotAsTheReplyTableSays)
{
    // An ACK normally only confirms receipt and the command goes on waiting; the exceptions are
    // the listed settings, INIT and ERR. INF, NAK, ABS and CAN end the wait. CAN without a reason
    // aborts but writes no error line.
    const ReplyCase cases[] = {
        { "ACK:ALIGN/SCHB;\r", true, nullptr, false },
        { "ACK:ALIGN;\r", false, nullptr, false },
        { "ACK:SIZE/8;\r", true, nullptr, false },
        { "ACK:INIT/ALL;\r", true, nullptr, false },
        { "ACK:MAPDT/P1;\r", false, nullptr, false },
        { "ACK:ERR/OPEN/P1;\r", true, "Robot Error(ACK:ERROE) !", true },
        { "ACK:ERX/OPEN/P1;\r", false, nullptr, false },
        { "INF:OPEN/P1;\r", true, nullptr, false },
        { "NAK:OPEN/P1;\r", true, "Command Error !", true },
        { "ABS:OPEN/P1;\r", true, "Robot Error(ABS:ERROE) !", true },
        { "CAN:OPEN/P1;\r", true, nullptr, true },
        { "XYZ:OPEN/P1;\r", false, nullptr, false },
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The abort flag stays set once raised, so it is cleared for each case; otherwise a case
        // after the first error would seem to abort as well.
        commander().Sequence->Aborted = false;
        const int before = static_cast<int>(errorLines().size());
        // Cleared by hand to stand for a command in flight; the line under test may set it again.
        link().Idle[0] = false;
        link().ReceiveLine(0, QByteArray(c.line));
        EXPECT_EQ(link().Idle[0], c.completes);
        const QStringList errors = errorLines().mid(before);
        if (c.errorLine)
            EXPECT_EQ(errors, QStringList{ QLatin1String(c.errorLine) });
        else
            EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(commander().Sequence->Aborted, c.aborts);
    }
}

TEST_F(RobotLink, ASlotMapReportFillsItsPodAndClearsASelectionBeyondIt)
{
    // Slots count from 0 here, so 4 is the fifth slot. The report below has only four, and the
    // selection must fall back to -1.
    link().SetSelectedSlot(0, 4);
    link().Idle[0] = false;  // reports are taken only as a command's reply
    link().ReceiveLine(0, "INF:MAPDT/P1/0110;\r");
    // The four digits fill indexes 0 to 3. Everything after them reads -1, which means not
    // reported, as opposed to 0 for empty.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(link().GetSlotState(0, i), (i < 4 ? std::array<int, 4>{ 0, 1, 1, 0 }[i] : -1)) << i;
    EXPECT_EQ(link().GetSelectedSlot(0), -1);
    EXPECT_EQ(link().GetSlotState(1, 0), -1);
    // A garbled map stops at its first character that is no digit; the CR of a
    // map without its ";" is no slot either.
    link().Idle[0] = false;
    // "01x1" stores 0 and 1 and stops at the x; the 1 behind it must not slip into index 2.
    link().ReceiveLine(0, "INF:MAPDT/P2/01x1;\r");
    EXPECT_EQ(link().GetSlotState(1, 1), 1);
    EXPECT_EQ(link().GetSlotState(1, 2), -1);
    link().Idle[0] = false;
    link().ReceiveLine(0, "INF:MAPDT/P2/101\r");
    EXPECT_EQ(link().GetSlotState(1, 2), 1);
    EXPECT_EQ(link().GetSlotState(1, 3), -1);
    link().Idle[0] = false;
    // There is no third pod. The 1 checked below is the one left by "101", so the report has not
    // overwritten the second pod's map.
    link().ReceiveLine(0, "INF:MAPDT/P3/111;\r");
    EXPECT_EQ(link().GetSlotState(1, 0), 1);
}

TEST_F(RobotLink, ThePeersMapIsReadAndItsReportEchoedAsAck)
{
    world_->Data().podSlot[0][1] = 1;
    world_->Data().podSlot[0][2] = 1;
    connectBoth();
    // SendCommand returns once the reply has been taken in, so the slot states can be read at
    // once.
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    EXPECT_EQ(link().GetSlotState(0, 0), 0);
    EXPECT_EQ(link().GetSlotState(0, 1), 1);
    EXPECT_EQ(link().GetSlotState(0, 2), 1);
    EXPECT_EQ(link().GetSlotState(0, 24), 0);
    EXPECT_EQ(link().GetSlotState(0, 25), -1);
    // The peer fills its record on a thread of its own, so the test has to wait for the entries in
    // real time.
    EXPECT_TRUE(waitReal([&] { return cassette_->Record().size() >= 2; }));
    const QStringList record = cassette_->Record();
    EXPECT_EQ(record.value(0), QStringLiteral("ACK:READY;"));
    EXPECT_EQ(record.value(1), QStringLiteral("GET:MAPDT/P1;"));
    ASSERT_TRUE(waitReal([&] { return cassette_->Record().size() >= 3; }));
    // The link answers an INF report by sending its body back as ACK. The same happened with the
    // ready report on connecting, which is why ACK:READY comes first in the record.
    EXPECT_EQ(cassette_->Record().value(2), QStringLiteral("ACK:MAPDT/P1/0110000000000000000000000;"));
}

TEST_F(RobotLink, ClampPodAndHolderPortReportsSetTheRobotState)
{
    world_->Data().arm[0] = 1;
    world_->Data().waferAligner = 1;
    world_->Data().podSize[1] = 1;
    world_->Data().podPresent[0] = 0;
    world_->Data().holderAtPort = 1;
    world_->Data().holderSize = 0;
    connectBoth();
    // One press asks both controllers. The link's fields are filled from the replies, so the
    // values set in the peers above must show up in them afterwards.
    TFormRobotCommander::Press(commander().BtnCheckSamplePosition);
    EXPECT_TRUE(link().ClampArm1);
    EXPECT_FALSE(link().ClampArm2);
    EXPECT_TRUE(link().ClampAligner);
    EXPECT_TRUE(link().AlignerHasSample);
    EXPECT_TRUE(link().AirRobotHasSample);
    EXPECT_FALSE(link().OpenCassettePresent);
    EXPECT_EQ(link().PodSize[0], 2);
    EXPECT_TRUE(link().FoupCassettePresent);
    EXPECT_EQ(link().PodSize[1], 1);
    EXPECT_TRUE(link().HolderAtPort);
    EXPECT_EQ(link().HolderSize, 0);
    // The holder loader gets exactly two queries, its port and its robot, in this order.
    EXPECT_EQ(holder_->Commands(), (QStringList{ QStringLiteral("GET:STATE/LP1;"), QStringLiteral("GET:STATE/ROB1;") }));
    EXPECT_FALSE(commander().BtnCheckSamplePosition->Down());
}

// The reason is sent along with the CAN reply and picks the error line; nullptr means that no line
// is written.
struct CancelCase {
    const char* reason;
    const char* errorLine;
};

TEST_F(RobotLink, EachCancelReasonWritesItsLineAndAbortsTheTransfer)
{
    const CancelCase cases[] = {
        { "BUSY", "Moving Canceled: Loader system is busy !" },
        { "VACUUM", "Moving Canceled: Vacuum pressure not enough !" },
        { "AIR", "Moving Canceled: Air pressure not enough !" },
        { "XYZ", "Moving Canceled !" },
        { "NOR", nullptr },
        { "", nullptr },
    };
    connectBoth();
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // Set again for every case, because the reason NOR clears it and would spoil the cases
        // after it.
        FormSampleLoader->Initialised = true;
        commander().Sequence->Aborted = false;
        const int before = static_cast<int>(errorLines().size());
        cassette_->AddFault(QStringLiteral("can"), QStringLiteral("MOV:OPEN/P1;"), QLatin1String(c.reason));
        link().SendCommand(0, QStringLiteral("MOV:OPEN/P1;"));
        EXPECT_TRUE(link().Idle[0]);
        const QStringList errors = errorLines().mid(before);
        if (c.errorLine)
            EXPECT_EQ(errors, QStringList{ QLatin1String(c.errorLine) });
        else
            EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(commander().Sequence->Aborted);
        // NOR is the only one of these reasons that takes back the loader's initialised state. It
        // writes no error line, so this flag and the abort are its only traces here.
        EXPECT_EQ(FormSampleLoader->Initialised, QByteArray(c.reason) != "NOR");
    }
}

TEST_F(RobotLink, PeerFaultsEndTheCommandWithTheirErrorLine)
{
    const std::pair<const char*, const char*> cases[] = {
        { "nak", "Command Error !" },
        { "abs", "Robot Error(ABS:ERROE) !" },
        { "ackerr", "Robot Error(ACK:ERROE) !" },
    };
    connectBoth();
    // The abort flag is not reset between the cases: an abort left by the last command does not
    // keep SendCommand from sending the next one.
    for (const auto& [fault, line] : cases) {
        SCOPED_TRACE(fault);
        const int before = static_cast<int>(errorLines().size());
        cassette_->AddFault(QLatin1String(fault), QStringLiteral("MOV:ALIGN;"));
        link().SendCommand(0, QStringLiteral("MOV:ALIGN;"));
        EXPECT_EQ(errorLines().mid(before), QStringList{ QLatin1String(line) });
    }
}

TEST_F(RobotLink, ASilentHolderLoaderTimesOutAfter120Seconds)
{
    connectBoth();
    holder_->AddFault(QStringLiteral("silent"));
    const int64_t start = GetTickCount();
    link().SendCommand(1, QStringLiteral("GET:STATE/LP1;"));
    const int64_t waited = GetTickCount() - start;
    // The wait has to last the full 120 seconds and end soon after. The channel must be idle again
    // at the end, or every later command would be dropped as busy.
    EXPECT_GE(waited, 120000);
    EXPECT_LT(waited, 125000);
    EXPECT_EQ(errorLines(), QStringList{ QStringLiteral("Time Over ! (Command No Replay)") });
    EXPECT_TRUE(commander().Sequence->Aborted);
    EXPECT_TRUE(link().Idle[1]);
}

TEST_F(RobotLink, AnUnsolicitedInfIsDiscardedAndTheWaitingCommandTakesOnlyItsOwnReply)
{
    connectBoth();
    world_->Data().podSlot[0][0] = 1;
    // The reply is held back 300 ms and the stray report comes at 200 ms, so it falls into the
    // wait. The timer can fire there because SendCommand keeps processing events while it waits.
    cassette_->AddFault(QStringLiteral("late"), QStringLiteral("GET:MAPDT/P1;"), QStringLiteral("300"));
    TTimer later;
    later.setInterval(200);
    later.OnTimer = [&] {
        // The timer repeats by default, so it stops itself after one report.
        later.setEnabled(false);
        cassette_->SendUnsolicited(QStringLiteral("INF:STATE/P1/008;"));
    };
    later.setEnabled(true);
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    EXPECT_TRUE(errorLines().isEmpty());
    EXPECT_FALSE(link().OpenCassettePresent);  // the stray report changed nothing
    EXPECT_EQ(link().GetSlotState(0, 0), 1);
    EXPECT_FALSE(logLines().filter(QStringLiteral("Reply Discarded")).isEmpty());
}

// The controller answers in order: the answer to a command that timed out
// comes before the next command's own, and names the same command when the
// next one repeats it.
TEST_F(RobotLink, ALateAnswerToACommandThatTimedOutIsDrainedAndNeverAnswersTheNext)
{
    connectBoth();
    world_->Data().podSlot[0][1] = 1;
    cassette_->AddFault(QStringLiteral("silent"), QStringLiteral("GET:MAPDT/P1;"));
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    ASSERT_EQ(errorLines(), QStringList{ QStringLiteral("Time Over ! (Command No Replay)") });
    // Cleared after the time-out so that the check below tells whether the second command aborted.
    commander().Sequence->Aborted = false;
    const int logBefore = static_cast<int>(logLines().size());
    // The first command's answer, 300 ms into the next one; that one's own
    // answer comes after it.
    cassette_->AddFault(QStringLiteral("late"), QStringLiteral("GET:MAPDT/P1;"), QStringLiteral("600"));
    TTimer late;
    late.setInterval(300);
    late.OnTimer = [&] {
        late.setEnabled(false);
        // This late map has a sample in the first slot, while the peer's real map has one in the
        // second. Taken as the new answer it would give 1 and 0; the checks below expect 0 and 1.
        cassette_->SendUnsolicited(QStringLiteral("INF:MAPDT/P1/1000000000000000000000000;"));
    };
    late.setEnabled(true);
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    EXPECT_FALSE(late.enabled());
    EXPECT_EQ(errorLines().size(), 1) << errorLines().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(commander().Sequence->Aborted);
    EXPECT_EQ(link().GetSlotState(0, 0), 0);
    EXPECT_EQ(link().GetSlotState(0, 1), 1);
    // The late line arrived while no command was waiting: the second SendCommand lets the channel
    // drain before it sends, and the Stale mark set by the time-out is gone afterwards.
    EXPECT_FALSE(logLines().mid(logBefore).filter(QStringLiteral("no command waiting")).isEmpty())
        << logLines().mid(logBefore).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(link().Idle[0]);
    EXPECT_FALSE(link().Stale[0]);
}

TEST_F(RobotLink, AChannelThatNeverGoesQuietAfterATimeOutTakesNoCommand)
{
    connectBoth();
    cassette_->AddFault(QStringLiteral("silent"), QStringLiteral("GET:MAPDT/P1;"));
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    const int sentBefore = static_cast<int>(cassette_->Commands().size());
    TTimer noise;
    // A line every 100 ms keeps the channel from ever counting as quiet, so the second command
    // gives up before it is sent.
    noise.setInterval(100);
    // Straight into the link at every poll: the socket's own timing plays no part.
    noise.OnTimer = [&] { link().ReceiveBytes(0, "INF:STATE/P2/00C;\r"); };
    noise.setEnabled(true);
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    noise.setEnabled(false);
    // Entry 0 is the time-out of the first command; entry 1 is the refusal of the second.
    EXPECT_EQ(errorLines().value(1), QStringLiteral("Command Not Sent ! (Line Not Quiet)"));
    EXPECT_TRUE(commander().Sequence->Aborted);
    EXPECT_EQ(cassette_->Commands().size(), sentBefore);
    EXPECT_TRUE(link().Idle[0]);
}

TEST_F(RobotLink, ACommandForABusyChannelIsDroppedWithAnErrorAndAnAbort)
{
    connectBoth();
    // Stands for a command still in flight. A second one is neither queued nor sent late: it is
    // dropped, and the sequence is aborted so that later steps do not build on it.
    link().Idle[0] = false;
    link().SendCommand(0, QStringLiteral("MOV:OPEN/P1;"));
    EXPECT_EQ(errorLines(), QStringList{ QStringLiteral("Command Dropped ! (Channel Busy)") });
    EXPECT_TRUE(commander().Sequence->Aborted);
    EXPECT_TRUE(cassette_->Commands().isEmpty());
}

TEST_F(RobotLink, LineFeedsAfterTheCarriageReturnAreDropped)
{
    world_->Data().podSlot[1][0] = 1;
    // Added before connecting, so the ready report is affected too. A line feed left in the buffer
    // would become the first character of the next line, and the memo would not show a plain
    // "INF:READY;".
    cassette_->AddFault(QStringLiteral("lf"));
    connectBoth();
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P2;"));
    EXPECT_EQ(link().GetSlotState(1, 0), 1);
    EXPECT_EQ(link().GetSlotState(1, 1), 0);
    EXPECT_EQ(link().MemoSockComList1->Lines().value(0), QStringLiteral("INF:READY;"));
}

TEST_F(RobotLink, APortFieldThatIsNoPortRefusesTheConnect)
{
    // Text, zero, a number above 65535 and an empty field. Each must bring up exactly one dialog,
    // release the button and leave the socket alone.
    for (const char* port : { "abc", "0", "70000", "" }) {
        SCOPED_TRACE(port);
        testenv::dialogs().clear();
        link().EditTargetPort1->setText(QLatin1String(port));
        TFormRobotCommander::Press(link().BtnConnect1);
        EXPECT_EQ(link().ClientSocket1->state(), QAbstractSocket::UnconnectedState);
        EXPECT_FALSE(link().BtnConnect1->Down());
        ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    }
}

TEST_F(RobotLink, SettingsGiveTheAddressAndPortsAndAreNotWrittenBack)
{
    EXPECT_EQ(link().EditTargetIP1->Text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(link().EditTargetPort2->Text(), QString::number(holder_->Port()));
    const QByteArray before = testenv::readFile(TFormRobotControllerForRorze::SettingsPath());
    // Removed before the form is deleted, so that a file written by either the old form's
    // destructor or the new form's creation would be found by the check below.
    QFile::remove(TFormRobotControllerForRorze::SettingsPath());
    delete FormRobotControllerForRorze;
    CreateForm(FormRobotControllerForRorze);
    EXPECT_EQ(link().EditTargetIP1->Text(), QLatin1String(TFormRobotControllerForRorze::kDefaultAddress));
    EXPECT_EQ(link().EditTargetPort1->Text(), QStringLiteral("13000"));
    EXPECT_EQ(link().EditTargetPort2->Text(), QStringLiteral("13001"));
    EXPECT_FALSE(QFile::exists(TFormRobotControllerForRorze::SettingsPath()));
    // The file had content at the start, so the addresses checked first came from a real settings
    // file.
    EXPECT_FALSE(before.isEmpty());
}

TEST_F(RobotLink, AControllerThatNeverReportsReadyStillTakesCommands)
{
    cassette_->AddFault(QStringLiteral("noready"));
    const int64_t start = GetTickCount();
    TFormRobotCommander::Press(link().BtnConnect1);
    // Connecting waits at least ten seconds for the ready report and then goes on without it;
    // Ready stays false but does not block commands.
    EXPECT_GE(GetTickCount() - start, 10000);
    EXPECT_FALSE(link().Ready[0]);
    link().SendCommand(0, QStringLiteral("SET:SIZE/8;"));
    EXPECT_TRUE(errorLines().isEmpty());
    EXPECT_EQ(cassette_->Commands(), QStringList{ QStringLiteral("SET:SIZE/8;") });
}

TEST_F(RobotLink, AConnectionClosedByTheControllerIsASocketError)
{
    connectBoth();
    cassette_->AddFault(QStringLiteral("close"), QStringLiteral("MOV:HOME"));
    // The peer closes the connection instead of answering. The wait has to end with the socket
    // error, release the button and leave the channel idle.
    link().SendCommand(0, QStringLiteral("MOV:HOME/ROB;"));
    EXPECT_EQ(errorLines().value(0), QStringLiteral("Socket1 Error !"));
    EXPECT_FALSE(link().BtnConnect1->Down());
    EXPECT_TRUE(link().MemoSockComList1->Lines().last().startsWith(QStringLiteral("Client Error: ")));
    EXPECT_TRUE(link().Idle[0]);
}

TEST_F(RobotLink, TheMemoKeepsItsNewestLines)
{
    // Lines of an unknown kind are shown in the memo too. It holds 101 lines; the 102nd triggers a
    // cut that drops the 11 oldest, which leaves 91 with the newest at the end.
    for (int i = 0; i < 101; ++i)
        link().ReceiveLine(0, QByteArray("XYZ:") + QByteArray::number(i) + "\r");
    EXPECT_EQ(link().MemoSockComList1->Lines().size(), 101);
    link().ReceiveLine(0, "XYZ:last\r");
    EXPECT_EQ(link().MemoSockComList1->Lines().size(), 91);
    EXPECT_EQ(link().MemoSockComList1->Lines().last(), QStringLiteral("XYZ:last"));
}

TEST_F(RobotLink, InitialisingWaitsForBothControllersInitAndOriginReports)
{
    connectBoth();
    EXPECT_TRUE(link().InitializeRobots());
    // Both controllers get the initialising command first and the origin search second, each once.
    EXPECT_EQ(cassette_->Commands(), (QStringList{ QStringLiteral("MOV:INIT/ALL;"), QStringLiteral("MOV:ORGSH/ALL;") }));
    EXPECT_EQ(holder_->Commands(), (QStringList{ QStringLiteral("MOV:INIT/ALL;"), QStringLiteral("MOV:ORGSH/ALL;") }));
}

}  // namespace

namespace
{
TEST_F(RobotLink, TheStartUpScreenConnectsBothControllersWhenShownOnAWaferMachineWithRealHardware)
{
    const debugsettings::Values kept = debugsettings::Live();
    struct Case {
        uint8_t type;
        uint8_t hard;
        bool connects;
    };
    // Only the machine type and the hardware state together lead to a connect. The connecting case
    // stands last, since the link stays connected and would make the others look connected as
    // well.
    for (const Case c : { Case { 0, kHardReal, false }, Case { 5, kHardVirtual, false }, Case { 5, kHardReal, true } }) {
        debugsettings::Values v = kept;
        v.machineType = c.type;
        v.hardState = c.hard;
        debugsettings::SetLive(v);
        StartupForm = new TStartupForm();
        StartupForm->FormShow(nullptr);
        // A connect gets up to 5 seconds. Where none is expected, 300 ms without one is enough,
        // which keeps the test short.
        EXPECT_EQ(waitReal([this] { return link().IsConnected(); }, c.connects ? 5000 : 300), c.connects)
            << int(c.type) << " " << int(c.hard);
        delete StartupForm;
        StartupForm = nullptr;
    }
    // The settings are shared by the whole process, so the values found at the start are put back
    // for the tests that follow.
    debugsettings::SetLive(kept);
}
} // namespace

namespace
{
struct HostileWaferCase {
    const char* name;
    const char* command;  // the command whose replies are mangled
    ScriptedPeer::Mangle how;
    // Used by the cases that put something in front of the reply; empty for a doubled or a cut
    // reply, which is made from the real one.
    QByteArray bytes;
    const char* errorLine;  // the error line the case leaves, nullptr: none
    const char* note;       // part of the log line the case leaves
};
} // namespace

TEST_F(RobotLink, StrayDoubledCutAndFloodedRepliesAreDiscardedAndTheNextCommandReadsItsOwn)
{
    const HostileWaferCase cases[] = {
        { "doubled", "GET:MAPDT/P1;", ScriptedPeer::Mangle::Double, {}, nullptr, "Reply Discarded" },
        { "stray before", "GET:MAPDT/P1;", ScriptedPeer::Mangle::Before, "INF:STATE/P2/00C;\r",
          nullptr, "answers another command" },
        { "cut by a time-out", "GET:MAPDT/P1;", ScriptedPeer::Mangle::Fragment, {}, "Time Over ! (Command No Replay)",
          "part of a line" },
        { "flood", "GET:MAPDT/P1;", ScriptedPeer::Mangle::Before, ScriptedPeer::LongLine(1024 * 1024, '\r'),
          "Reply Line Too Long ! (over 65536 bytes, refused)", "Reply Line Too Long" },
    };
    world_->Data().podSlot[0][1] = 1;
    world_->Data().podPresent[0] = 1;
    world_->Data().podSize[0] = 0;
    for (const HostileWaferCase& c : cases) {
        SCOPED_TRACE(c.name);
        WaferRobotPeer* inner = cassette_.get();
        // The scripted peer passes each command to the ordinary cassette peer for a correct answer
        // and spoils only the reply picked with Next. It listens on its own port, so the link is
        // connected anew in every case.
        ScriptedPeer peer(
            LineServer::LineEnd::CR, [inner](const QString& line) { return inner->Handle(line); },
            [inner] { return inner->ReadyReport(); });
        ASSERT_TRUE(peer.Listen());
        link().EditTargetPort1->setText(QString::number(peer.Port()));
        TFormRobotCommander::Press(link().BtnConnect1);
        ASSERT_TRUE(link().Ready[0]);
        const int errorsBefore = static_cast<int>(errorLines().size());
        const int logBefore = static_cast<int>(logLines().size());
        commander().Sequence->Aborted = false;
        peer.Next(QLatin1String(c.command), c.how, c.bytes);
        link().SendCommand(0, QLatin1String(c.command));
        // The next command reads its own reply, whatever the last one left behind.
        link().SendCommand(0, QStringLiteral("GET:STATE/P1;"));
        link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
        EXPECT_TRUE(link().OpenCassettePresent);
        // The stray report is about the second pod. Had it been taken in, this flag could have
        // changed.
        EXPECT_FALSE(link().FoupCassettePresent);
        EXPECT_EQ(link().GetSlotState(0, 1), 1);
        EXPECT_EQ(link().GetSlotState(0, 2), 0);
        const QStringList errors = errorLines().mid(errorsBefore);
        if (c.errorLine) {
            // Exactly one line over all three commands: the spoiled reply may cost its own command
            // an error, but the two after it must add none.
            EXPECT_EQ(errors, QStringList{ QLatin1String(c.errorLine) });
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
        }
        const QStringList log = logLines().mid(logBefore);
        EXPECT_FALSE(log.filter(QLatin1String(c.note)).isEmpty()) << log.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(link().Idle[0]);
        // Disconnects, so that the next case can press Connect with the port of its new peer.
        link().BtnConnect1->setDown(false);
        link().BtnConnectClick(0);
    }
}

TEST_F(RobotLink, AfterAReplyOverTheBoundWithoutALineEndTheNextCommandReadsItsOwn)
{
    world_->Data().podSlot[0][1] = 1;
    world_->Data().podPresent[0] = 1;
    world_->Data().podSize[0] = 0;
    WaferRobotPeer* inner = cassette_.get();
    ScriptedPeer peer(
        LineServer::LineEnd::CR, [inner](const QString& line) { return inner->Handle(line); },
        [inner] { return inner->ReadyReport(); });
    ASSERT_TRUE(peer.Listen());
    link().EditTargetPort1->setText(QString::number(peer.Port()));
    TFormRobotCommander::Press(link().BtnConnect1);
    ASSERT_TRUE(link().Ready[0]);
    const int errorsBefore = static_cast<int>(errorLines().size());
    commander().Sequence->Aborted = false;
    // Replaces the reply with bytes 100 over the bound and no carriage return. The framer refuses
    // them, but no line ever completes the command, so the time-out follows as a second error.
    peer.Next(QStringLiteral("GET:MAPDT/P1;"), ScriptedPeer::Mangle::Replace, QByteArray(LineFramer::kMaxLine + 100, 'x'));
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    EXPECT_EQ(errorLines().mid(errorsBefore),
        (QStringList { QStringLiteral("Reply Line Too Long ! (over 65536 bytes, refused)"),
            QStringLiteral("Time Over ! (Command No Replay)") }));
    link().SendCommand(0, QStringLiteral("GET:MAPDT/P1;"));
    // The count has not grown: the remains of the endless line were not put in front of this
    // reply.
    EXPECT_EQ(errorLines().size(), errorsBefore + 2) << errorLines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(link().GetSlotState(0, 1), 1);
    EXPECT_TRUE(link().Idle[0]);
    link().BtnConnect1->setDown(false);
    link().BtnConnectClick(0);
}

TEST_F(RobotLink, AFloodOfStrayLinesIsNotedInAFewLogLines)
{
    connectBoth();
    QByteArray flood;
    for (int i = 0; i < 500; ++i)
        flood += "INF:STATE/P2/00C;\r";
    const int before = static_cast<int>(logLines().size());
    // All 500 lines arrive in one call with no command waiting.
    link().ReceiveBytes(0, flood);
    const QStringList log = logLines().mid(before);
    EXPECT_LE(log.size(), 6);
    // Five lines are logged one by one and the other 495 in a single summary, which makes the six
    // lines allowed above.
    EXPECT_EQ(log.last(), QStringLiteral("Reply Discarded: 495 more lines"));
    EXPECT_FALSE(link().FoupCassettePresent);
    EXPECT_LE(link().MemoSockComList1->Lines().size(), 101);
}

TEST_F(RobotLink, AReplyFitsOnlyTheCommandItNames)
{
    struct C {
        const char* command;
        const char* line;
        bool fits;
    };
    // The body after the verb has to name the same object and target. A clamp report has its state
    // in between, as in CLAMP/ON/ARM1, so a plain prefix comparison would not do. NAK and ABS fit
    // without naming anything, a bare INF does not, and an empty command accepts any line.
    const C cases[] = {
        { "GET:MAPDT/P1;", "INF:MAPDT/P1/0110;\r", true },
        { "GET:MAPDT/P1;", "INF:MAPDT/P2/0110;\r", false },
        { "GET:MAPDT/P1;", "ACK:MAPDT/P1;\r", true },
        { "GET:CLAMP/ARM1;", "INF:CLAMP/ON/ARM1;\r", true },
        { "GET:CLAMP/ARM1;", "INF:CLAMP/ON/ARM2;\r", false },
        { "MOV:ALIGN;", "ACK:ALIGN/SCHB;\r", false },
        { "SET:ALIGN/SCHB;", "ACK:ALIGN/SCHB;\r", true },
        { "MOV:OPEN/P1;", "CAN:OPEN/P1|BUSY;\r", true },
        { "MOV:OPEN/P1;", "CAN:OPEN/P2|BUSY;\r", false },
        { "MOV:OPEN/P1;", "ACK:ERR/OPEN/P1;\r", true },
        { "MOV:OPEN/P1;", "NAK:;\r", true },
        { "MOV:OPEN/P1;", "ABS\r", true },
        { "MOV:OPEN/P1;", "INF:STATE/P1/008;\r", false },
        { "MOV:OPEN/P1;", "INF:\r", false },
        { "", "INF:anything\r", true },
    };
    for (const C& c : cases) {
        // Several cases share a command or a line, so the trace needs both to identify the one
        // that failed.
        SCOPED_TRACE(std::string(c.command) + " " + c.line);
        EXPECT_EQ(TFormRobotControllerForRorze::ReplyFits(TFormRobotControllerForRorze::CommandBody(QLatin1String(c.command)),
                                                           QByteArray(c.line)),
                  c.fits);
    }
}
