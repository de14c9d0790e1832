/*
 * Exercises the screen manager's magnification, scan area and scan rotation calls, and compares
 * the simulated column's own values with the manager's cached index, the DAC steps and the window
 * controls. A beam kind picks the column channel and a window's position picks the screen, so the
 * setup fixes both before any test acts. A Fib index normally goes straight to the column; once a
 * reduced area is switched on in debug mode, the column holds its index and the DAC step shrinks
 * instead.
 */
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class ScreenMagnification : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        Form_KyrMain->ModelTableB = false;
        Form_KyrMain->setGeometry(1280, 0, 256, 1024); // on monitor 1: screen 1
        // A new manager has no beam on either screen. With this pairing screen 1 leads to
        // GetMagIndex1 and screen 0 to GetMagIndex2.
        sm().Screen1->BeamKind = beamkind::Fib;
        sm().Screen0->BeamKind = beamkind::Eb;
    }
};

TEST_F(ScreenMagnification, IndexesGoToTheColumnsChannelsAndReadBack)
{
    sm().SetFibMagIndex(12);
    sm().SetEbMagIndex(7);
    EXPECT_EQ(KyrCom->GetMagIndex1(), 12);
    EXPECT_EQ(KyrCom->GetMagIndex2(), 7);
    EXPECT_EQ(sm().GetMagIndex(1), 12);
    EXPECT_EQ(sm().GetMagIndex(0), 7);
    EXPECT_EQ(sm().GetMagIndexOfForm(Form_KyrMain), 12);
    // Zero is the answer both for no window and for the Om kind; a null form does not fall back to
    // screen 1's index 12.
    EXPECT_EQ(sm().GetMagIndexOfForm(nullptr), 0);
    EXPECT_EQ(sm().GetMagIndexOfKind(beamkind::Om), 0);
    sm().SetMagIndex(0, 9);
    EXPECT_EQ(KyrCom->GetMagIndex2(), 9);
}

TEST_F(ScreenMagnification, ReducedAreaScanEmulatesHigherStepsWithSmallerDacSteps)
{
    sm().SetDac16Bit(true);
    sm().SetFibMagIndex(10); // factor 0.075
    // Debug mode has to be on before the area is switched on. The index in force at that moment,
    // 10, becomes the reference: its ratio is 1 and its step the full 64.
    setDebugMode(1);
    sm().SetReducedScan(1, true);
    ASSERT_TRUE(sm().FibReducedScan);

    const struct {
        int32_t index;
        int32_t step;
        int32_t cache;
    } steps[] = {
        { 12, 26, 12 }, // 0.03 / 0.075 x 64 = 25.6
        { 20, 26, 12 }, // 1.28: below 3, ignored
        { 9, 26, 12 }, // above the full step, ignored
        { 10, 64, 10 },
    };
    // The rows share state and depend on their order: the second and third expect 26 and 12
    // because an ignored index leaves the first row's result in place.
    for (const auto& s : steps) {
        sm().SetFibMagIndex(s.index);
        EXPECT_EQ(sm().Screen1->DacStepX, s.step) << s.index;
        EXPECT_EQ(sm().Screen1->DacStepY, s.step) << s.index;
        EXPECT_EQ(sm().GetFibMagIndex(), s.cache) << s.index;
        EXPECT_EQ(KyrCom->GetMagIndex1(), 10) << "the column keeps its step";
    }
    // Index 12 is emulated again first, so that the column, still at 10, has something to take
    // over when the area is switched off.
    sm().SetFibMagIndex(12);
    sm().SetReducedScan(1, false);
    EXPECT_FALSE(sm().FibReducedScan);
    EXPECT_EQ(KyrCom->GetMagIndex1(), 12) << "leaving makes the emulated step the real one";
}

TEST_F(ScreenMagnification, WithTheTwelveBitDacOnlyStepsThreeAndFourExist)
{
    sm().SetFibMagIndex(10);
    setDebugMode(1);
    sm().SetReducedScan(1, true);
    sm().SetFibMagIndex(11); // 0.05 / 0.075 x 4 = 2.67: step 3
    EXPECT_EQ(sm().GetFibMagIndex(), 11);
    EXPECT_EQ(sm().Screen1->DacStepX, 3);
    // 1.6 rounds to 2, under the lowest step of 3, so the request is dropped and both the cache
    // and the step stay as index 11 left them.
    sm().SetFibMagIndex(12); // 0.03 / 0.075 x 4 = 1.6
    EXPECT_EQ(sm().GetFibMagIndex(), 11);
    EXPECT_EQ(sm().Screen1->DacStepX, 3);
}

TEST_F(ScreenMagnification, WithoutDebugModeTheReducedAreaLeavesMagnificationToTheColumn)
{
    // Debug mode is off here, so only the screen's area flag is set and the next index reaches the
    // column unchanged.
    sm().SetReducedScan(1, true);
    EXPECT_TRUE(sm().Screen1->AreaScan);
    EXPECT_FALSE(sm().FibReducedScan);
    sm().SetFibMagIndex(14);
    EXPECT_EQ(KyrCom->GetMagIndex1(), 14);
}

TEST_F(ScreenMagnification, ElectronIndexByKindGoesStraightToTheColumnWhileTheCacheStays)
{
    sm().SetEbMagIndex(10);
    setDebugMode(1);
    sm().SetReducedScan(0, true);
    ASSERT_TRUE(sm().EbReducedScan);
    // The call by kind bypasses the emulation even while the reduced scan is on, so the column
    // moves to 15 and the cached index no longer matches it.
    sm().SetMagIndexOfKind(beamkind::Eb, 15);
    EXPECT_EQ(KyrCom->GetMagIndex2(), 15);
    EXPECT_EQ(sm().GetEbMagIndex(), 10);
}

TEST_F(ScreenMagnification, ScanAreaGivesTheDacStartAndTheFrameOverTheImage)
{
    sm().SetDac16Bit(true);
    TAxScanForm control;
    control.resize(1024, 1024);
    sm().Screen1->ScanCtrl = &control;
    QWidget frame;
    sm().ReduceAreaFrame1 = &frame;
    // QRect corners are inclusive, so this area is 100 x 80. The DAC start is the centre plus the
    // corner times the step: 32768 - 50 x 64 = 29568 and 32768 - 40 x 64 = 30208. The frame lies
    // one pixel outside the area on the 1024 image: 512 - 50 - 1 = 461, and 100 + 2 = 102 wide.
    sm().ApplyScanArea(1, QRect(QPoint(-50, -40), QPoint(49, 39)), false);
    EXPECT_EQ(sm().Screen1->DacStartX, 29568);
    EXPECT_EQ(sm().Screen1->DacStartY, 30208);
    EXPECT_EQ(frame.geometry(), QRect(461, 471, 102, 82));
    EXPECT_EQ(sm().GetScanAreaRect(1), QRect(QPoint(-50, -40), QPoint(49, 39)));

    sm().Screen1->ScanCtrl = nullptr;
    // Half of 500 is 250, so the frame starts at 250 - 10 - 1 = 239 and is 20 + 2 = 22 wide.
    sm().ApplyScanArea(1, QRect(QPoint(-10, -10), QPoint(9, 9)), false);
    EXPECT_EQ(frame.geometry(), QRect(239, 239, 22, 22)) << "a screen without a scan control counts 500 x 500";
    // The frame is a local and the manager lives until TearDown, so the pointer is taken back
    // before the frame is destroyed.
    sm().ReduceAreaFrame1 = nullptr;
}

TEST_F(ScreenMagnification, ScanRotationWrapsOnceIntoAFullTurn)
{
    // At most one turn is added or removed: 370 becomes 10 and -5 becomes 355, but 800 becomes
    // 440, not 80.
    const struct {
        double current;
        double delta;
        double result;
    } cases[] = { { 350.0, 20.0, 10.0 }, { 5.0, -10.0, 355.0 }, { 0.0, 800.0, 440.0 }, { 90.0, 0.0, 90.0 } };
    for (const auto& c : cases) {
        KyrCom->SetFibScanRotation(c.current);
        sm().AddScanRotAngleOfForm(Form_KyrMain, c.delta);
        EXPECT_NEAR(KyrCom->GetFibScanRotation(), c.result, 1e-6) << c.current << " + " << c.delta;
        EXPECT_TRUE(Form_KyrMain->BtnScanRot->Down());
        EXPECT_EQ(Form_KyrMain->CbBox_ScanRotAngle->Text(), Format(QStringLiteral("%-.2f"), { c.result }));
        EXPECT_TRUE(Form_KyrMain->UpDown_ScanRot->isEnabled());
    }
}

TEST_F(ScreenMagnification, ATinyRotationShowsOnlyWhileTheRotationButtonIsDown)
{
    // Both screens now show Eb, which is why the last check finds the side panel's button down as
    // well.
    sm().Screen1->BeamKind = beamkind::Eb;
    Form_KyrMain->CbBox_ScanRotAngle->setText(QStringLiteral("12.00"));
    sm().SetScanRotAngle(beamkind::Eb, 0.0005);
    EXPECT_FALSE(Form_KyrMain->BtnScanRot->Down());
    EXPECT_EQ(Form_KyrMain->CbBox_ScanRotAngle->Text(), QStringLiteral("12.00"));
    Form_KyrMain->BtnScanRot->setDown(true);
    sm().SetScanRotAngle(beamkind::Eb, 0.0005);
    EXPECT_EQ(Form_KyrMain->CbBox_ScanRotAngle->Text(), QStringLiteral("0.00"));
    sm().SetScanRotAngle(beamkind::Eb, 12.345);
    EXPECT_NEAR(KyrCom->GetSemScanRotation(), 12.345, 1e-6);
    EXPECT_TRUE(Form_KyrMainSub->BtnScanRot->Down()) << "screen 0 shows the electron beam too";
}

TEST_F(ScreenMagnification, MagnificationListsFollowTheTableSetAndTheWindowsScale)
{
    sm().SetFibMagIndex(6);
    Form_KyrMain->MagListMode = 2;
    sm().ReloadMagLists(1, beamkind::Fib);
    EXPECT_EQ(Form_KyrMain->MagList1.size(), 24);
    EXPECT_EQ(Form_KyrMain->CbBox_Mag->Items(), Form_KyrMain->MagList2);
    EXPECT_EQ(Form_KyrMain->CbBox_Mag->ItemIndex(), 6);
    // The other table set fills MagList3 with 50 entries. Screen number 7 is taken as screen 1, as
    // is any number but 0 in GetScreenCtrl.
    Form_KyrMain->ModelTableB = true;
    sm().ReloadMagLists(7, beamkind::Fib);
    EXPECT_EQ(Form_KyrMain->MagList3.size(), 50);
}

TEST_F(ScreenMagnification, ATypeColumnsScanRotationGoesOverItsLinkInTenthsOfADegree)
{
    IniFile(JoinPath(home, QStringLiteral("Option.ini"))).WriteBool("KYR OPTION", "ASEM", true);
    // The options object is built again so that it takes in the setting just written to the file.
    delete KyrOption;
    KyrOption = new TOption(home);
    auto driver = std::make_unique<SimCanDriver>();
    SimCanDriver* column = driver.get();
    // The driver is moved into the binding, so column is only a borrowed pointer and must not be
    // used after UnloadCanDriver.
    ASSERT_TRUE(LoadCanDriver(std::move(driver)));
    CANCom = new TCANCom(KyrCom);
    column->column().clearReceived();

    sm().SetScanRotAngle(beamkind::Eb, 12.34);
    const std::vector<TCanObject> sent = column->column().received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().Id, 0x50B);
    // The angle travels low byte first in whole tenths: 12.34 becomes 123, which is why 12.3 is
    // read back.
    EXPECT_EQ(sent.back().Data[0] | (sent.back().Data[1] << 8), 123);
    EXPECT_DOUBLE_EQ(sm().GetScanRotAngleOfKind(beamkind::Eb), 12.3);

    sm().SetScanRotAngle(beamkind::Eb, -45.0);
    EXPECT_DOUBLE_EQ(sm().GetScanRotAngleOfKind(beamkind::Eb), -45.0)
        << "the column's unsigned word is read back with its sign";
    EXPECT_DOUBLE_EQ(KyrCom->GetSemScanRotation(), 0.0) << "the J-type rotation is left alone";

    // The link goes before the driver it talks through, and the null pointer is what the last
    // check relies on.
    delete CANCom;
    CANCom = nullptr;
    UnloadCanDriver();
    EXPECT_DOUBLE_EQ(sm().GetScanRotAngleOfKind(beamkind::Eb), 0.0) << "no link: nothing to read";
}
