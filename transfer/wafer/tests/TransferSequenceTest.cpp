// The transfer sequence and the robot commander: full loads and unloads
// against both peers and the simulated instrument, the lists by source,
// the interlocks and the robot commands of each button.
#include <QTcpSocket>

#include "foundation/numeric/Sequencer.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "transfer/wafer/tests/WaferFixture.h"

namespace
{

// Unlike the loader view's fixture, this one connects both robot links during set-up, so a test
// can press commander buttons at once without showing a window.
class TransferSequence : public WaferTest
{
protected:
    void SetUp() override
    {
        WaferTest::SetUp();
        createWindows();
        link().ConnectAll();
        ASSERT_TRUE(link().IsConnected());
    }
    // Presses Load or Unload and runs the sequence to its end.
    bool run(TKyrBtn* button, int64_t boundMs = 3600000)
    {
        TFormRobotCommander::Press(button);
        // True means the button is up and no list is running, which also holds at once when the
        // press was refused. Callers therefore check the log and the world as well. False means
        // the bound, one simulated hour by default, ran out.
        return runUntil([&] { return !button->Down() && !commander().Sequence->Running; }, boundMs);
    }
    // A slot chosen on the open cassette after a map read.
    void chooseSlot(int slot)
    {
        // The source comes first, because the map button reads the pod of the current source. The
        // slot argument counts from 1, so chooseSlot(3) selects index 2.
        commander().SetSamplePosition(0);
        TFormRobotCommander::Press(commander().BtnMakeSlotMap);
        link().SetSelectedSlot(0, slot - 1);
    }
    // Compares whole lines, not parts of them, so an expected text must match the log to the last
    // full stop.
    static bool has(const QStringList& lines, const char* text) { return lines.contains(QLatin1String(text)); }
};

TEST_F(TransferSequence, ASampleTravelsFromAPodSlotIntoTheMainChamberAndBack)
{
    podWithHolderInSub({ 3 });
    chooseSlot(3);
    ASSERT_TRUE(run(commander().BtnLoad));
    QStringList lines = logLines();
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("******** Start Sample Loading ! ********")));
    EXPECT_EQ(lines.last(), QStringLiteral("----------------- Sequence Finished -----------------"));
    // The world: the holder with its sample on the stage, the slot empty.
    EXPECT_EQ(world_->Data().holderLocation.load(), 3);
    EXPECT_EQ(world_->Data().holderSample.load(), 1);
    // Slot 3 is index 2 in the world and in the link's slot map. Both are checked, since the map
    // is the program's own copy and could differ from the world.
    EXPECT_EQ(world_->Data().podSlot[0][2].load(), 0);
    EXPECT_EQ(sim().vacuumStatus(3), 3);
    EXPECT_TRUE(KyrCom->IsEChuckOn());
    EXPECT_FALSE(KyrCom->IsSubValveOpen());
    EXPECT_TRUE(commander().IsSampleInMainChamber());
    EXPECT_EQ(link().GetSlotState(0, 2), 0);
    EXPECT_TRUE(holder_->Commands().contains(QStringLiteral("MOV:TRANS/ROBOT2/SCHB/MCHB;")));

    // No slot is chosen again before the unload, so the sample must find its way back to slot 3
    // from what the load left behind.
    ASSERT_TRUE(run(commander().BtnUnload));
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logLines().last(), QStringLiteral("----------------- Sequence Finished -----------------"));
    EXPECT_EQ(world_->Data().podSlot[0][2].load(), 1);
    EXPECT_EQ(world_->Data().holderSample.load(), 0);
    // "Back Home": the holder went on to the holder port.
    EXPECT_EQ(world_->Data().holderAtPort.load(), 1);
    EXPECT_FALSE(KyrCom->IsEChuckOn());
    EXPECT_EQ(link().GetSlotState(0, 2), 1);
    EXPECT_FALSE(FormSampleLoader->BtnUnload->Down());
}

// One row of the load list test: the starting situation, then log lines that must appear and lines
// that must not. Steps named in neither list are not checked.
struct ListCase {
    int source;
    bool holderAtPort;
    bool loop;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

TEST_F(TransferSequence, TheLoadListFollowsSourceHolderAndLoopTest)
{
    // All rows use source 2, so pod and IO door steps must be missing throughout. The second row
    // starts with the holder at the port and needs the vent and holder loading steps; the third
    // shows which steps the loop test leaves out.
    const ListCase cases[] = {
        { 2, false, false, { "Move Stage Initial Position.", "Evac Sub Chamber", "Move Sample from Sub to Main", "Close Main Door" },
          { "Vent Sub Chamber", "Open Pod", "Open IO Door", "Load Holder", "Open Sub Door" } },
        { 2, true, false, { "Vent Sub Chamber", "Open Sub Door", "Load Holder" }, { "Open Pod", "Open IO Door" } },
        { 2, false, true, { "Move Sample from Sub to Main" },
          { "Move Stage Initial Position.", "Move Stage Transfer Position.", "Close Main Door", "Frame Unlock" } },
    };
    for (const ListCase& c : cases) {
        // Packs the row into one number for failure messages: source 2 with the holder at the port
        // and no loop gives 2 * 100 + 1 * 10 + 0 = 210. The other rows give 200 and 201.
        SCOPED_TRACE(c.source * 100 + c.holderAtPort * 10 + c.loop);
        // The holder (with a sample) in the sub chamber, or at the port.
        world_->Data().holderSample = 1;
        // The holder must be in one place only. With the port occupied it is taken out of the
        // chambers, otherwise it is put into the sub chamber.
        if (c.holderAtPort) {
            world_->Data().holderAtPort = 1;
            world_->PeerSetHolder(0);
        } else {
            world_->PeerSetHolder(1);
        }
        // The world was changed directly, behind the instrument's back, so the instrument is
        // refreshed before the commander looks at it.
        sim().refresh();
        commander().SetSamplePosition(c.source);
        commander().BtnLoopTest->setDown(c.loop);
        // Every row appends to the same log file. Without the removal, "Close Main Door" from the
        // first row would still be there when the third row demands its absence.
        QFile::remove(TFormRobotCommander::LogTablePath());
        // The commander learns the holder and sample positions from this query. It has to come
        // after the world is set up and before Load builds its list.
        TFormRobotCommander::Press(commander().BtnCheckSamplePosition);
        ASSERT_TRUE(run(commander().BtnLoad));
        const QStringList lines = logLines();
        EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(QLatin1Char('\n')).toStdString();
        for (const char* p : c.present)
            EXPECT_TRUE(has(lines, p)) << p;
        for (const char* a : c.absent)
            EXPECT_FALSE(has(lines, a)) << a;
        EXPECT_EQ(world_->Data().holderLocation.load(), 3);
        // Back out for the next case.
        commander().BtnLoopTest->setDown(false);
        // The load ended with the holder in the main chamber. Chuck, valve and holder are put back
        // by hand, and two simulated seconds pass before the next row starts.
        KyrCom->SetEChuck(false);
        KyrCom->OpenSubValve(false);
        world_->Data().holderAtPort = 0;
        world_->PeerSetHolder(0);
        sim().refresh();
        runUntil([] { return false; }, 2000);
    }
}

TEST_F(TransferSequence, LoadRefusesWithoutASlotAnEmptySlotOrMismatchedSizes)
{
    podWithHolderInSub({ 3 });
    commander().SetSamplePosition(0);
    // Dialog texts accumulate, and the checks compare the complete list, so it is emptied before
    // each press.
    testenv::dialogs().clear();
    TFormRobotCommander::Press(commander().BtnLoad);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList{ QStringLiteral("Please select a slot for loading.") });
    EXPECT_FALSE(commander().BtnLoad->Down());
    // The view's Slot Scan has read the map.
    EXPECT_EQ(link().GetSlotState(0, 2), 1);
    // Only slot 3 holds a sample, so index 0 is a valid choice that must be refused as empty.
    link().SetSelectedSlot(0, 0);
    testenv::dialogs().clear();
    TFormRobotCommander::Press(commander().BtnLoad);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList{ QStringLiteral("The selected slot is empty.") });

    // A 300 mm holder at the port, 200 mm samples in the pod.
    world_->Data().holderAtPort = 1;
    world_->Data().holderSize = 1;
    // Index 2 is the filled slot. With the two earlier refusals out of the way, the size
    // comparison is what stops this load.
    link().SetSelectedSlot(0, 2);
    cassette_->ClearRecord();
    testenv::dialogs().clear();
    TFormRobotCommander::Press(commander().BtnLoad);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList{ QStringLiteral("Sample size and Holder size are different !") });
    EXPECT_FALSE(commander().BtnLoad->Down());
    EXPECT_FALSE(FormSampleLoader->BtnLoad->Down());
    // A mismatch must be found before any size is sent to the cassette controller. Other commands,
    // such as queries, are allowed here.
    for (const QString& c : cassette_->Commands())
        EXPECT_FALSE(c.startsWith(QStringLiteral("SET:SIZE"))) << c.toStdString();
    EXPECT_FALSE(commander().Sequence->Running);
}

TEST_F(TransferSequence, MatchingSizesSetTheSampleSize)
{
    // Source 1 belongs to pod index 1, so that pod's size is set, and the holder at the port gets
    // the same value. The radio index then follows this common size.
    world_->Data().podSize[1] = 1;
    world_->Data().holderAtPort = 1;
    world_->Data().holderSize = 1;
    commander().SetSamplePosition(1);
    EXPECT_TRUE(commander().CheckSampleSize());
    EXPECT_TRUE(cassette_->Commands().contains(QStringLiteral("SET:SIZE/C;")));
    EXPECT_EQ(commander().RadioSampleSize->ItemIndex(), 1);
}

// One row of the button test: the object name, the source to set first, and the full command list
// expected at each controller. An empty list means that nothing may be sent there.
struct ButtonCase {
    const char* button;
    int source;
    std::vector<const char*> cassette;
    std::vector<const char*> holder;
};

TEST_F(TransferSequence, EachRobotButtonSendsItsCommands)
{
    // The source matters as much as the button: Open Pod addresses P2 for source 1 and sends
    // nothing for source 2. No slot is selected in this test, so Pod to Aligner only reads the
    // map; the next test covers its transfer command.
    const ButtonCase cases[] = {
        { "BtnOpenPod", 1, { "MOV:OPEN/P2;", "GET:MAPDT/P2;" }, {} },
        { "BtnOpenPod", 2, {}, {} },
        { "BtnClosePod", 0, { "MOV:UNLOCK/P1;" }, {} },
        { "BtnMakeSlotMap", 1, { "GET:MAPDT/P2;" }, {} },
        { "BtnPodToAligner", 0, { "GET:MAPDT/P1;" }, {} },
        { "BtnAlignerToARobo", 0, { "MOV:LOAD/ALIGN/ARM1;", "MOV:GOTO/SCHB/ARM1/UP;" }, {} },
        { "BtnARoboToAligner", 0, { "MOV:UNLOAD/ALIGN/ARM2;" }, {} },
        { "BtnHandChuckOn", 0, { "MOV:CLAMP/ON/ARM2;" }, {} },
        { "BtnHandChuckOff", 0, { "MOV:CLAMP/OFF/ARM1;" }, {} },
        { "BtnAlignLoading", 0, { "SET:ALIGN/SCHB;", "MOV:ALIGN;" }, {} },
        { "BtnAlignUnloading", 1, { "SET:ALIGN/P2;", "MOV:ALIGN;" }, {} },
        { "BtnAlignUnloading", 2, {}, {} },
        { "BtnSizeSet", 0, { "SET:SIZE/8;" }, {} },
        { "BtnCheckSamplePosition", 0,
          { "GET:CLAMP/ARM1;", "GET:CLAMP/ARM2;", "GET:CLAMP/ALIGN;", "GET:STATE/P1;", "GET:STATE/P2;" },
          { "GET:STATE/LP1;", "GET:STATE/ROB1;" } },
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.source));
        commander().SetSamplePosition(c.source);
        // The records are cleared after the source is set, so only what the press itself causes is
        // compared.
        cassette_->ClearRecord();
        holder_->ClearRecord();
        // Buttons are looked up by object name, so renaming one breaks its row. The assertion
        // reports that before the null pointer is used.
        auto* b = commander().findChild<TKyrBtn*>(QLatin1String(c.button));
        ASSERT_NE(b, nullptr);
        TFormRobotCommander::Press(b);
        QStringList cassette, holder;
        for (const char* t : c.cassette)
            cassette << QLatin1String(t);
        for (const char* t : c.holder)
            holder << QLatin1String(t);
        // The peers record commands on their own threads, hence the wait in real time. The
        // comparison is exact in content and order, and it is repeated below so that a failure
        // prints both lists.
        EXPECT_TRUE(waitReal([&] { return cassette_->Commands() == cassette; }, 500));
        EXPECT_EQ(cassette_->Commands(), cassette);
        EXPECT_EQ(holder_->Commands(), holder);
        EXPECT_FALSE(b->Down());
    }
}

TEST_F(TransferSequence, PodToAlignerUsesTheSelectedSlotAndAlignerToPodWaitsForOne)
{
    world_->Data().podSlot[0][4] = 1;
    chooseSlot(5);
    // Open Pod is not pressed here; the pod is opened in the world directly, so that no opening
    // command enters the record.
    world_->Data().podOpen[0] = 1;
    cassette_->ClearRecord();
    TFormRobotCommander::Press(commander().BtnPodToAligner);
    // The transfer names pod and slot together: pod 1 and slot 5 become P105. A map read follows,
    // since the move has emptied the slot.
    EXPECT_EQ(cassette_->Commands(),
              (QStringList{ QStringLiteral("MOV:TRANS/P105>ARM1/ARM1>ALIGN;"), QStringLiteral("GET:MAPDT/P1;") }));
    EXPECT_EQ(world_->Data().waferAligner.load(), 1);
    // With -1 no slot is selected, so the button has no target. It stays down and sends nothing
    // while it waits for a choice.
    link().SetSelectedSlot(0, -1);
    cassette_->ClearRecord();
    TFormRobotCommander::Press(commander().BtnAlignerToPod);
    EXPECT_TRUE(cassette_->Commands().isEmpty());
    EXPECT_TRUE(commander().BtnAlignerToPod->Down());
}

// One row of the interlock test: state() prepares the machine just before the press, and refusal
// is the exact dialog text, including its irregular spacing and capitals.
struct InterlockCase {
    const char* button;
    std::function<void()> state;
    const char* refusal;
};

TEST_F(TransferSequence, InterlocksRefuseWithTheirWarningAndAbort)
{
    // A lift move takes simulated time, so both helpers wait up to 30 seconds for the end position
    // before the button is pressed.
    auto liftDown = [] {
        KyrCom->MoveLift(0);
        runUntil([] { return KyrCom->IsLiftDown(); }, 30000);
    };
    auto liftUp = [] {
        KyrCom->MoveLift(1);
        runUntil([] { return KyrCom->IsLiftUp(); }, 30000);
    };
    // The rows build on each other and cannot be reordered freely. The third lowers the lift and
    // the fifth and sixth rely on it still being down; the seventh raises it again. Rows with an
    // empty state use what earlier rows left.
    const InterlockCase cases[] = {
        { "BtnARoboToSub", [] { KyrCom->SetIODoorState(false); }, "IO door is closed!" },
        { "BtnARoboToSub", [&] { KyrCom->SetIODoorState(true); liftUp(); }, "Elevator position is not lower!" },
        { "BtnARoboToSub", [&] { liftDown(); world_->PeerSetHolder(0); sim().refresh(); }, "Sample holder is not ready!" },
        { "BtnSubToARobo", [] { KyrCom->SetIODoorState(false); }, "IO Door is closed!" },
        { "BtnSubToARobo", [] { KyrCom->SetIODoorState(true); }, "Elevator position is not upper !" },
        { "BtnUnloadArmUpper", [] {}, "Elevator position is not upper!" },
        { "BtnUnloadArmLower", [&] { liftUp(); }, "Elevator position is not lower !" },
        { "BtnLoadHolder", [] {}, "Sub Door is closed !" },
        { "BtnUnloadHolder", [] {}, "Sub Door is Closed!" },
        { "BtnSubToMain", [] {}, "Main Chamber Gate is Closed !" },
        { "BtnMainToSub", [] {}, "Main Chamber Gate is closed!" },
    };
    for (const InterlockCase& c : cases) {
        SCOPED_TRACE(c.refusal);
        c.state();
        // The previous row has set Aborted, so it is cleared here. Otherwise the check below would
        // pass without this press doing anything.
        commander().Sequence->Aborted = false;
        cassette_->ClearRecord();
        holder_->ClearRecord();
        testenv::dialogs().clear();
        auto* b = commander().findChild<TKyrBtn*>(QLatin1String(c.button));
        TFormRobotCommander::Press(b);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList{ QLatin1String(c.refusal) });
        EXPECT_TRUE(commander().Sequence->Aborted);
        EXPECT_TRUE(b->Down());
        EXPECT_TRUE(cassette_->Commands().isEmpty());
        EXPECT_TRUE(holder_->Commands().isEmpty());
        // A refused button stays down, as checked above, so it is raised by hand before the next
        // row, which may use the same button.
        b->setDown(false);
    }
}

TEST_F(TransferSequence, TheMainGateIsTheSubChamberGateValve)
{
    EXPECT_FALSE(KyrCom->MainGateOpen());
    KyrCom->OpenSubValve(true);
    // The valve needs time to open. Its state is polled for up to five simulated seconds before
    // the main gate is read.
    runUntil([] { return KyrCom->IsSubValveOpen(); }, 5000);
    EXPECT_TRUE(KyrCom->MainGateOpen());
}

TEST_F(TransferSequence, AWaitStepGivesUpAfterTenRetryIntervals)
{
    // A sub door that never opens: the vented chamber is missing.
    commander().Sequence->Running = true;
    commander().Sequence->Aborted = false;
    commander().Sequence->OpenSubDoor();
    const int64_t start = GetTickCount();
    int result = 1;
    // The step returns 1 while it is still waiting. The second condition ends the loop after 400
    // simulated seconds should it never give up.
    while (result == 1 && GetTickCount() - start < 400000) {
        result = commander().Sequence->WaitSubDoorOpen();
        testenv::clock().advance(500);
    }
    EXPECT_EQ(result, 0);
    // Ten intervals of 15 s make 150 s. Polling every 500 ms can notice the end slightly late, so
    // the upper limit leaves 2 s of room.
    EXPECT_GE(GetTickCount() - start, 150000);
    EXPECT_LT(GetTickCount() - start, 152000);
    // The first nine intervals each end in a retry; the tenth ends in the time-over error instead,
    // so there are nine retry lines and not ten.
    EXPECT_EQ(logLines(TTransferSequence::kAction).count(QStringLiteral("Retry to Open Sub Door")), 9);
    EXPECT_EQ(errorLines(), QStringList{ QStringLiteral("Time Over ! (Openning... Sub Door)") });
    EXPECT_TRUE(commander().Sequence->Aborted);
}

TEST_F(TransferSequence, WaitChuckOffTakesTwentySecondsEvenWhenTheChuckIsOffAtOnce)
{
    commander().Sequence->ChuckOff();
    const int64_t start = GetTickCount();
    // Each pass moves the clock by 500 ms, so the fixed wait takes at least 40 passes. The upper
    // check leaves room for one more second.
    while (commander().Sequence->WaitChuckOff() != 0)
        testenv::clock().advance(500);
    EXPECT_GE(GetTickCount() - start, 20000);
    EXPECT_LT(GetTickCount() - start, 21000);
}

TEST_F(TransferSequence, PressingLoadWhileAListRunsBuildsNothing)
{
    // Setting the flag stands in for a list in progress. Both builders must respect it, since
    // adding steps to a running list would change the transfer under way.
    commander().Sequence->Running = true;
    const uint32_t before = commander().Sequencer->Count();
    commander().BuildLoadSequence();
    commander().BuildUnloadSequence();
    EXPECT_EQ(commander().Sequencer->Count(), before);
}

TEST_F(TransferSequence, ALogOverTenThousandRecordsIsMovedAsideAtTheFirstLineOfTheRun)
{
    const QString path = TFormRobotCommander::LogTablePath();
    commander().AddLog(0, QStringLiteral("first"));
    // The file holding one record serves as a template: repeated 10001 times, it passes the limit
    // without as many AddLog() calls.
    QByteArray body = testenv::readFile(path);
    QByteArray big;
    for (int i = 0; i < 10001; ++i)
        big += body;
    // The size check belongs to the first line of a run, and this commander has already logged
    // one. Both windows are deleted, in the order TearDown() uses, and a new commander starts a
    // new run.
    delete FormRobotControllerForRorze;
    delete FormRobotCommander;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    CreateForm(FormRobotCommander);
    commander().AddLog(0, QStringLiteral("second"));
    // The large log must now be in the .bak file next to it, leaving the new line as the sole
    // record.
    EXPECT_EQ(logLines(), QStringList{ QStringLiteral("second") });
    EXPECT_TRUE(QFile::exists(QFileInfo(path).absolutePath() + QStringLiteral("/SampleLoaderLog.bak")));
}

}  // namespace
