// The processing view's gas panel against the simulated injector: the
// movement watch and its time limit, the refusals of a downward move, the
// multi-gas line and the degas menu.
#include <memory>

#include <QAction>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/vcl/CaptionLines.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"

namespace
{

// Hangs one Pt gas on the etch list and leaves the deposition list empty, so a test that wants
// multi-gas entries adds them itself. The gun controllers and the gas system belong to the
// fixture; the maintenance form only borrows them, which is why TearDown takes them away again
// before deleting it.
class GasPanelTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        saved_ = debugsettings::Live();
        MainteForm = new TMainteForm();
        MainteForm->EtchGasGun = &etch_;
        MainteForm->DepoGasGun = &depo_;
        mgs_ = std::make_unique<TMGSCtrl>(mgsState_);
        MainteForm->MGSCtrl = mgs_.get();
        pt = etch_.AddGas();
        pt->GasName = QStringLiteral("Pt");
        // Port 0 keeps this gas on a nozzle of its own; the tests use ports 3 and 4 for gases of
        // the multi-gas system.
        pt->SetGunPort(0);
    }
    void TearDown() override
    {
        // The view still points at a gas inside etch_, so the pointer goes first, before either
        // form is taken down.
        view().CurrentGas = nullptr;
        MainteForm->EtchGasGun = nullptr;
        MainteForm->DepoGasGun = nullptr;
        MainteForm->MGSCtrl = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        debugsettings::SetLive(saved_);
        FactoryViewFixture::TearDown();
    }
    // State 0 stands for the real hardware and 1 for the virtual one. The whole record is read,
    // changed and written back so that the other settings keep their values.
    static void setHardState(uint8_t state)
    {
        debugsettings::Values v = debugsettings::Live();
        v.hardState = state;
        debugsettings::SetLive(v);
    }
    static void press(TKyrBtn* b)
    {
        b->setDown(true);
        b->OnClick(b);
    }

    TGasGunCtrl etch_;
    TGasGunCtrl depo_;
    TMGSMainteState mgsState_;
    // Declared after mgsState_, so it is destroyed before the state it was built on.
    std::unique_ptr<TMGSCtrl> mgs_;
    TGasGunData* pt = nullptr;
    debugsettings::Values saved_;
};

// GasGunMonitorTag tells which move is watched: 1 down, 2 up, 0 none. The test drives one arrival
// inside the limit and then two moves that never finish.
TEST_F(GasPanelTest, TheWatchLetsANozzleArriveWithinTwentySecondsAndReportsOneThatDoesNot)
{
    setHardState(1);
    view().RefreshGasSelection();
    ASSERT_EQ(view().CurrentGas, pt);
    EXPECT_EQ(view().SPB_GGUp->Caption(), QStringLiteral("U       P"));
    EXPECT_EQ(view().SPB_GGDown->Caption(), QStringLiteral("DO  WN"));
    // The blanks break the captions into two lines on the face.
    EXPECT_EQ(ShownCaption(view().SPB_GGUp), QStringLiteral("U\nP"));
    EXPECT_EQ(ShownCaption(view().SPB_GGDown), QStringLiteral("DO\nWN"));

    // A slow nozzle down after 19 s ends the watch without a word.
    sim().setGasDriveDelay(19000 - SimInstrument::kGasGunTravelMs);
    // The simulator adds the delay to the normal travel time, hence the subtraction above: the
    // arrival falls 19000 ms after this press.
    press(view().SPB_GGDown);
    testenv::clock().advance(18500);
    EXPECT_EQ(view().GasGunMonitorTag, 1);
    EXPECT_FALSE(view().SPB_GGUp->isEnabled());
    testenv::clock().advance(1500);
    EXPECT_TRUE(KyrCom->IsGasGunDown());
    EXPECT_EQ(view().GasGunMonitorTag, 0);
    EXPECT_FALSE(view().CbBox_GasSelect->isEnabled()) << "the selector is locked while the nozzle is down";
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    // A stuck nozzle still down after 21 s is trouble, not told in automatic processing.
    sim().setGasDriveDelay(-1);
    // Both rounds start with the nozzle down: it arrived above, and the delay of -1 keeps it from
    // ever leaving. Mode 2 is the automatic processing.
    for (uint8_t mode : { 0, 2 }) {
        testenv::dialogs().clear();
        view().FStartMode = mode;
        press(view().SPB_GGUp);
        // The watch starts on the monitor's next poll.
        view().Timer_GasGunMonit->fire();
        testenv::clock().advance(20000);
        EXPECT_EQ(view().GasGunMonitorTag, 2) << int(mode);
        // At 20000 ms the watch is still open; 1400 ms more take it past the limit, with room for
        // the polling step.
        testenv::clock().advance(1400);
        EXPECT_EQ(view().GasGunMonitorTag, 0) << int(mode);
        EXPECT_EQ(testenv::dialogs().texts(),
            mode == 2 ? QStringList() : QStringList { QStringLiteral("Gas Injector Trouble") });
    }
    view().FStartMode = 0;
    sim().setGasDriveDelay(0);
}

TEST_F(GasPanelTest, OtherUnitsMoveTheInjectorAsItsButtonsDo)
{
    setHardState(1);
    view().RefreshGasSelection();
    // The selector is emptied first, so the Pt read below can only come from
    // ProcessViewSetCurrentGas.
    view().CbBox_GasSelect->setItemIndex(-1);
    ProcessViewSetCurrentGas(pt);
    EXPECT_EQ(view().CurrentGas, pt);
    EXPECT_EQ(view().CbBox_GasSelect->Text(), QStringLiteral("Pt"));

    struct Case {
        bool down;
        TKyrBtn* button;
        int tag;
    };
    for (const Case& c : { Case { true, view().SPB_GGDown, 1 }, Case { false, view().SPB_GGUp, 2 } }) {
        ASSERT_TRUE(ProcessViewMoveGasGun(c.down));
        EXPECT_TRUE(c.button->Down()) << c.down;
        EXPECT_EQ(view().GasGunMonitorTag, c.tag) << c.down;
        // These two answer with the requested direction before the clock has moved on; the
        // instrument itself is asked only after the 21 s.
        EXPECT_EQ(ProcessViewGasGunDown(), c.down);
        EXPECT_EQ(ProcessViewGasGunUp(), !c.down);
        view().Timer_GasGunMonit->fire();
        testenv::clock().advance(21000);
        EXPECT_EQ(KyrCom->IsGasGunDown(), c.down);
        EXPECT_EQ(view().GasGunMonitorTag, 0) << c.down;
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    // The down button's refusal holds for them too.
    ScreenManager->HRModeState = true;
    // The call returns true even though the move is refused, so the refusal shows only in the
    // dialog, the buttons and the nozzle.
    ASSERT_TRUE(ProcessViewMoveGasGun(true));
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Cannot move Gas Injector downward while SEM HR MODE.") });
    EXPECT_TRUE(view().SPB_GGUp->Down());
    EXPECT_FALSE(KyrCom->IsGasGunDown());
    ScreenManager->HRModeState = false;
}

// The two checks weigh differently: high-resolution mode stops the move and puts the up button
// back, while a cold heater only brings a message and the watch starts anyway.
TEST_F(GasPanelTest, ADownwardMoveIsRefusedInHighResolutionModeAndWarnedOfACoolHeater)
{
    view().RefreshGasSelection();
    ScreenManager->HRModeState = true;
    press(view().SPB_GGDown);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Cannot move Gas Injector downward while SEM HR MODE.") });
    EXPECT_TRUE(view().SPB_GGUp->Down());
    EXPECT_EQ(view().GasGunMonitorTag, 0);
    ScreenManager->HRModeState = false;

    // Real hardware with the heater off: told, and the nozzle still goes down.
    // The virtual hardware has no heater to ask.
    KyrCom->GasTempPowerOff();
    for (uint8_t state : { 0, 1 }) {
        setHardState(state);
        testenv::dialogs().clear();
        // The clock does not advance in this loop, so the watch of the first round would still
        // read 1 and satisfy the check of the second.
        view().GasGunMonitorTag = 0;
        press(view().SPB_GGDown);
        EXPECT_EQ(view().GasGunMonitorTag, 1) << int(state);
        EXPECT_EQ(testenv::dialogs().texts(),
            state == 0 ? QStringList { QStringLiteral("Gas Injector Temperature Error") } : QStringList())
            << int(state);
    }
}

TEST_F(GasPanelTest, NothingMovesWithoutAGasAndAMultiGasNozzleTakesTheGasOfTheActiveLine)
{
    // The lists are empty: no current gas.
    MainteForm->EtchGasGun = nullptr;
    // With the etch list taken away and the deposition list still empty, the refresh finds nothing
    // to select.
    view().RefreshGasSelection();
    ASSERT_EQ(view().CurrentGas, nullptr);
    press(view().SPB_GGDown);
    press(view().SPB_GGUp);
    view().Timer_GasGunMonit->fire();
    EXPECT_EQ(view().GasGunMonitorTag, 0);
    view().PopupMenu_DegasPopup(nullptr);
    EXPECT_FALSE(view().Menu_Degas->isEnabled());
    EXPECT_EQ(view().Menu_Degas->text(), QStringLiteral("Degas"));

    setHardState(1);
    MainteForm->EtchGasGun = &etch_;
    TGasGunData* line1 = depo_.AddGas();
    line1->GasName = QStringLiteral("C1");
    line1->SetGunPort(3);
    line1->MGSLine = 1;
    TGasGunData* line2 = depo_.AddGas();
    line2->GasName = QStringLiteral("C2");
    line2->SetGunPort(3);
    line2->MGSLine = 2;
    mgs_->AssignLineGas(1, line1, &depo_);
    mgs_->AssignLineGas(2, line2, &depo_);
    mgs_->SetActiveLine(2);
    view().RefreshGasSelection();
    view().CbBox_GasSelect->setItemIndex(1);
    view().CbBox_GasSelectChange(nullptr);
    ASSERT_EQ(view().CurrentGas, line1);
    press(view().SPB_GGDown);
    // Down takes the gas from the active line, not from the selector, and the selector is moved to
    // match.
    EXPECT_EQ(view().CurrentGas, line2);
    EXPECT_EQ(view().CbBox_GasSelect->Text(), QStringLiteral("C2"));
    EXPECT_EQ(view().GasGunMonitorTag, 1);
}

TEST_F(GasPanelTest, TheDegasItemNamesTheGasAsksAndStartsItsDegassing)
{
    view().RefreshGasSelection();
    view().PopupMenu_DegasPopup(nullptr);
    EXPECT_TRUE(view().Menu_Degas->isEnabled());
    EXPECT_EQ(view().Menu_Degas->text(), QStringLiteral("Pt Degas"));

    testenv::dialogs().answer(mrCancel);
    view().Menu_DegasClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Pt Gas Injector Degas O.K.?") });
    EXPECT_FALSE(KyrCom->IsGasDegassing());
    testenv::dialogs().answer(mrOk);
    view().Menu_DegasClick(nullptr);
    testenv::clock().advance(1000);
    EXPECT_TRUE(KyrCom->IsGasDegassing());

    // A gas of the multi-gas system is not degassed from here.
    pt->SetGunPort(4);
    // The popup handler decides anew at each opening, so the changed port counts without a refresh
    // of the gas list.
    view().PopupMenu_DegasPopup(nullptr);
    EXPECT_FALSE(view().Menu_Degas->isEnabled());
    pt->SetGunPort(0);
}

} // namespace
