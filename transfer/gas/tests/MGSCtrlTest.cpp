/*
 * Checks how the multi-gas control opens and closes gas lines, and what it keeps of them. A
 * TMGSCtrl takes its state from an INI file and from the instrument's status when it is
 * constructed, so a test prepares both first. Its counters and button states go into the
 * TMGSMainteState handed to it. The last test starts the whole gas service with and without the
 * multi-gas option.
 */
#include <gtest/gtest.h>

#include "foundation/controls/MessageWindows.h"
#include "platform/base/IniFile.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

class MGSCtrlTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // Has to exist before a line is opened; the opening test checks that this window is hidden
        // again at the end.
        CreateForm(Form_TimeWaitMessage);
        CreateForm(FormVacuumLog);
    }
    void TearDown() override
    {
        FreeForms();
        TransferTest::TearDown();
    }
    static void writeMgs(const char* section, const char* key, int value)
    {
        ASSERT_TRUE(IniFile(TMGSCtrl::FilePath()).WriteInteger(QLatin1String(section), QLatin1String(key), value));
    }
    TMGSMainteState mainte;
};

TEST_F(MGSCtrlTest, ALineOpenOnTheHardwareWinsOverTheStoredActiveLine)
{
    writeMgs("MGS_HEADER", "ACTIVELINE", 5);
    sim().setVacuumStatus(49, 1); // line 3 open
    EXPECT_EQ(TMGSCtrl(mainte).ActiveLine, 3);
    sim().setVacuumStatus(49, 0);
    // The new controller finds no open line on the instrument, so the stored 5 counts again.
    EXPECT_EQ(TMGSCtrl(mainte).ActiveLine, 5);
}

// A line number past the W gas line (6) names no line: it is refused and
// read as none, not wrapped into a byte.
TEST_F(MGSCtrlTest, AStoredLinePastTheLinesIsRefusedAndReadAsNone)
{
    // 7 is the first number past the lines. As a byte, 256 would become 0 and -1 would become 255.
    for (int stored : { 7, 256, -1 }) {
        SCOPED_TRACE(stored);
        writeMgs("MGS_HEADER", "ACTIVELINE", stored);
        writeMgs("MGS_HEADER", "ACTIVE_V2_LINE", stored);
        TMGSCtrl ctrl(mainte);
        EXPECT_EQ(ctrl.ActiveLine, 0);
        // The line of valve 2 is at index 1.
        EXPECT_EQ(ctrl.ValveLine[1], 0);
    }
    // 6 is the highest number accepted.
    writeMgs("MGS_HEADER", "ACTIVELINE", 6);
    EXPECT_EQ(TMGSCtrl(mainte).ActiveLine, 6);
}

TEST_F(MGSCtrlTest, OpeningALineStoresItBeforeItsValveOpensAndSetsTheGasFlowAfter)
{
    TGasGunCtrl list;
    TGasGunData* gas = list.AddGas();
    gas->GunPort = 3;
    gas->MGSLine = 2;
    gas->FlowValue = 40.0;
    TMGSCtrl mgs(mainte);
    // The line needs its gas and has to be the active one before OpenLine can do anything.
    mgs.AssignLineGas(2, gas, &list);
    mgs.SetActiveLine(2);

    // What the file and the instrument show while the line is being opened.
    int storedWhileClosed = -1;
    TTimer watch;
    watch.setInterval(100);
    // Runs during the waits inside OpenLine. It keeps the first stored value it sees before the
    // line's open command has gone out; -1 means none was seen.
    watch.OnTimer = [&] {
        if (storedWhileClosed < 0 && !vacuumCommands().contains(QStringLiteral("MGS_OPEN_LINE2"))
            && IniFile(TMGSCtrl::FilePath()).ValueExists("MGS_HEADER", "ACTIVELINE"))
            storedWhileClosed = IniFile(TMGSCtrl::FilePath()).ReadInteger("MGS_HEADER", "ACTIVELINE", 0);
    };
    watch.setEnabled(true);
    EXPECT_TRUE(mgs.OpenLine());
    watch.setEnabled(false);

    EXPECT_EQ(storedWhileClosed, 2);
    const QStringList sent = vacuumCommands();
    // The common gas valve command goes out before the one for the line.
    EXPECT_LT(sent.indexOf(QStringLiteral("MGS_OPEN_GAS")), sent.indexOf(QStringLiteral("MGS_OPEN_LINE2")));
    EXPECT_NEAR(link_->GetMgsGasFlow2(), 40.0, 0.05);
    EXPECT_EQ(mgs.ActiveLine, 2) << "opening never changes the active line";
    EXPECT_FALSE(Form_TimeWaitMessage->isVisible());
}

TEST_F(MGSCtrlTest, ALineWithoutAGasIsNotOpenedAndLinesZeroAndSixDoNothing)
{
    TMGSCtrl mgs(mainte);
    mgs.SetActiveLine(4);
    EXPECT_FALSE(mgs.OpenLine());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("Line D")));
    for (uint8_t line : { 0, 6 }) {
        mgs.SetActiveLine(line);
        EXPECT_FALSE(mgs.OpenLine());
    }
    EXPECT_TRUE(vacuumCommands().isEmpty());
    // Choosing an active line does not write it to the file; only opening one does, and none was
    // opened here.
    EXPECT_FALSE(IniFile(TMGSCtrl::FilePath()).ValueExists("MGS_HEADER", "ACTIVELINE"));
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(MGSCtrlTest, ClosingALineReleasesItsButtonAndCountersLoadIntoTheLabels)
{
    writeMgs("MGS_VALVE_COUNTER", "V2_OPEN_COUNT", 17);
    TMGSCtrl mgs(mainte);
    EXPECT_EQ(mgs.ValveCount[1], 17);
    // The counters are shown as soon as the controller is constructed.
    EXPECT_EQ(mainte.KyrLabel_MGSCount[1], QStringLiteral("Count: 17"));
    EXPECT_EQ(mainte.KyrLabel_NozzleCount, QStringLiteral("Count: 0"));

    mgs.SetActiveLine(6);
    const int64_t before = ticks();
    mgs.CloseLine();
    EXPECT_GE(ticks() - before, 3000);
    EXPECT_TRUE(vacuumCommands().isEmpty());

    mainte.LineOnDown[2] = true;
    mgs.SetActiveLine(3);
    mgs.CloseLine();
    EXPECT_FALSE(mainte.LineOnDown[2]);
    EXPECT_EQ(vacuumCommands(), QStringList { "MGS_CLOSE_LINE3" });
    // A changed counter reaches the file when SaveCounters is called.
    mgs.SetNozzleCounter(4);
    ASSERT_TRUE(mgs.SaveCounters());
    EXPECT_EQ(IniFile(TMGSCtrl::FilePath()).ReadInteger("MGS_VALVE_COUNTER", "UP_DOWN_COUNT", 0), 4);
}

TEST_F(MGSCtrlTest, TheServiceBuildsTheListsInOrderWithTheDepositionMaterialsAndTheMultiGasStateByOption)
{
    {
        // The inner scope ends the first service before the option is set and the second one is
        // built, as CurrentMGSCtrl is shared by both.
        TGasService service(nullptr);
        service.Start();
        EXPECT_TRUE(service.EtchGasGun->Etch);
        EXPECT_FALSE(service.DepoGasGun->Etch);
        EXPECT_EQ(service.DepoGasGun->GetMaterialNames(),
            (QStringList { "Thickness", "Sheet R", "EB Thickness", "EB Sheet R" }));
        EXPECT_EQ(service.MGSCtrl, nullptr);
        EXPECT_EQ(CurrentMGSCtrl(), nullptr);
    }
    // The option has to be set before Start, which decides there whether to build the multi-gas
    // control.
    setOption("MGS2");
    TGasService service(nullptr);
    service.Start();
    ASSERT_NE(service.MGSCtrl, nullptr);
    EXPECT_EQ(CurrentMGSCtrl(), service.MGSCtrl.get());
    EXPECT_EQ(service.Mainte.SpinEdit_EvacTime, 120);
    EXPECT_EQ(service.Mainte.Edit_NewDegasFlowRate, QStringLiteral("2.0"));
}

} // namespace
