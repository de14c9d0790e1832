// The sample loader view: its monitor, the re-initialisation after a
// cancelled move, and the picture during a load.
#include "platform/base/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "transfer/wafer/tests/WaferFixture.h"

namespace
{

// Each test gets the base fixture's simulated instrument and robot peers plus the three windows.
// Nothing is connected yet: a test does that itself, through show() or ConnectAll().
class SampleLoader : public WaferTest
{
protected:
    void SetUp() override
    {
        WaferTest::SetUp();
        createWindows();
    }
    TFormSampleLoader& view() { return *FormSampleLoader; }
    // Calls the timer's handler directly, so a test gets one monitor pass at a chosen moment,
    // whether or not the timer is enabled and without moving the clock.
    void tick() { view().TimerVacMonitTimer(); }
};

TEST_F(SampleLoader, ShowingConnectsHomesTheRobotsAndStartsTheMonitor)
{
    view().show();
    EXPECT_TRUE(link().IsConnected());
    EXPECT_TRUE(cassette_->Commands().contains(QStringLiteral("MOV:HOME/ROB;")));
    EXPECT_TRUE(holder_->Commands().contains(QStringLiteral("MOV:HOME/ROBOT2;")));
    EXPECT_TRUE(view().TimerVacMonit->enabled());
    view().hide();
    EXPECT_FALSE(view().TimerVacMonit->enabled());
}

TEST_F(SampleLoader, ACancelWithReasonNorReinitialisesTheTransferUnitOnce)
{
    view().show();
    // The condition is constantly false, so this simply lets 3000 ms of simulated time pass in 15
    // steps of 200 ms, and the false result is ignored.
    runUntil([] { return false; }, 3000);
    // The fault is tied to this one command text, so the Open Pod press below is answered with a
    // cancel while other commands go through as usual.
    cassette_->AddFault(QStringLiteral("can"), QStringLiteral("MOV:OPEN/P1;"), QStringLiteral("NOR"));
    TFormRobotCommander::Press(FormRobotCommander->BtnOpenPod);
    EXPECT_FALSE(view().Initialised);
    runUntil([] { return false; }, 30000);
    EXPECT_TRUE(view().Initialised);
    // Thirty simulated seconds have passed since the cancel, so a count of exactly 1 also shows
    // that the monitor did not repeat the initialisation on later ticks.
    EXPECT_EQ(cassette_->Commands().count(QStringLiteral("MOV:INIT/ALL;")), 1);
    EXPECT_EQ(holder_->Commands().count(QStringLiteral("MOV:ORGSH/ALL;")), 1);
    EXPECT_FALSE(FormRobotCommander->BtnInitialize->Down());
}

TEST_F(SampleLoader, TheMonitorSendsNoRobotCommandWhileATransferRuns)
{
    view().show();
    runUntil([] { return false; }, 3000);
    // Clearing both flags gives the monitor something to do. Without that, an unchanged command
    // count would prove nothing about the running transfer.
    view().Initialised = false;
    view().SizeMatched = false;
    const int sent = cassette_->Commands().size();
    FormRobotCommander->Sequence->Running = true;
    tick();
    EXPECT_FALSE(view().Initialised);
    EXPECT_FALSE(view().SizeMatched);
    EXPECT_EQ(cassette_->Commands().size(), sent) << "a transfer's own commands would find the channel busy";
    // The second tick is the counter-check: the same flags now turn true, so it was Running that
    // held the monitor back before.
    FormRobotCommander->Sequence->Running = false;
    tick();
    EXPECT_TRUE(view().Initialised);
    EXPECT_TRUE(view().SizeMatched);
}

TEST_F(SampleLoader, AnEvacuatingSubChamberFlashesSilverAndAqua)
{
    sim().setVacuumStatus(27, 0);
    sim().setVacuumStatus(1, 2);
    // The view is not shown in this test, so the timer is switched on by hand. The ticks still
    // come from the loop, since the clock is not advanced.
    view().TimerVacMonit->setEnabled(true);
    std::vector<std::pair<TColor, int>> seen;
    for (int i = 0; i < 4; ++i) {
        tick();
        // Colour and interval are recorded as a pair because the handler changes both: aqua goes
        // with 200 ms and silver with 1000 ms.
        seen.emplace_back(view().ShapeSubChamber->BrushColor(), view().TimerVacMonit->interval());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<TColor, int>>{ { clAqua, 200 }, { clSilver, 1000 }, { clAqua, 200 }, { clSilver, 1000 } }));
    sim().setVacuumStatus(1, 3);
    tick();
    EXPECT_EQ(view().ShapeSubChamber->BrushColor(), clAqua);
}

TEST_F(SampleLoader, TheHolderPortLightsWhenItsHolderIsTheChosenSource)
{
    world_->Data().holderAtPort = 1;
    link().ConnectAll();
    TFormRobotCommander::Press(FormRobotCommander->BtnCheckSamplePosition);
    tick();
    // The view itself is not shown, so isVisible() would be false here. isVisibleTo() tells
    // whether the shape would appear once the view does.
    EXPECT_TRUE(view().ShapeHolderOnHolderPort->isVisibleTo(&view()));
    EXPECT_EQ(view().PanelHolderPort->Color(), clBtnFace);
    view().SourceClick(2);
    EXPECT_EQ(FormRobotCommander->GetSamplePosition(), 2);
    EXPECT_TRUE(view().SelectedHolderBase->isVisibleTo(&view()));
    tick();
    EXPECT_EQ(view().PanelHolderPort->Color(), clLime);
}

TEST_F(SampleLoader, WhileUnloadRunsTheHolderControlAndSourcesAreLocked)
{
    view().BtnUnload->setDown(true);
    tick();
    EXPECT_FALSE(view().RadioHolderCtrl->isEnabled());
    EXPECT_FALSE(view().BtnLoad->isEnabled());
    EXPECT_FALSE(view().PanelOpenCassette->isEnabled());
    view().BtnUnload->setDown(false);
    view().BtnLoad->setDown(true);
    tick();
    // Load and Unload lock different things: the holder control is disabled during an unload but
    // stays usable during a load, while the opposite transfer button is locked in both cases.
    EXPECT_TRUE(view().RadioHolderCtrl->isEnabled());
    EXPECT_FALSE(view().BtnUnload->isEnabled());
    view().BtnLoad->setDown(false);
    tick();
    EXPECT_TRUE(view().BtnUnload->isEnabled());
    EXPECT_TRUE(view().BtnSlotScan->isEnabled());
}

TEST_F(SampleLoader, TheViewsLoadRunsTheCommandersLoadAndShowsItsSteps)
{
    podWithHolderInSub({ 2 });
    view().show();
    FormRobotCommander->SetSamplePosition(0);
    view().SlotScan();
    EXPECT_EQ(link().GetSlotState(0, 1), 1);
    // Slot numbers count from 1 in podWithHolderInSub() and from 0 here, so slot 2 is index 1.
    link().SetSelectedSlot(0, 1);
    TFormRobotCommander::Press(view().BtnLoad);
    EXPECT_TRUE(FormRobotCommander->BtnLoad->Down());
    bool lit = false;
    ASSERT_TRUE(runUntil(
        [&] {
            // The route is lit for part of the load only, so the flag latches the colour whenever
            // a poll sees it. Checking after the end would come too late.
            if (view().RouteAirRobo->BrushColor() == clLime)
                lit = true;
            return !view().BtnLoad->Down() && !FormRobotCommander->Sequence->Running;
        },
        3600000));
    EXPECT_TRUE(lit);
    EXPECT_EQ(view().EditSeqState->Text(), QStringLiteral("----------------- Sequence Finished -----------------"));
    EXPECT_EQ(world_->Data().holderLocation.load(), 3);
    tick();
    EXPECT_EQ(view().PanelMainChamber->Color(), clLime);
}

}  // namespace
