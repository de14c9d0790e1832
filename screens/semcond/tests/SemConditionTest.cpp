/*
 * Drives eb().SelectCondition on an A-type and a J-type column and reads back what reached the
 * column, the condition records, the overlay and the owner's notification count. In a change that
 * runs under the overlay, CurrentIndex takes the new index at once while AppliedSemIndex stays at
 * kNoCondition until the column has settled. Each fixture first puts the column at a known
 * condition, because the carried-over pan and the values stored on leaving depend on where the
 * change starts. Later tests reach the same selection through a button on the main strip and
 * through the last button kept in the INI file.
 */
#include <QDir>

#include "platform/base/IniFile.h"
#include "foundation/controls/KyrBtn.h"
#include "process_view/FactoryForm.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "screens/semcond/SemButtons.h"
#include "screens/semcond/tests/SemCondFixture.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/BeamSwitch.h"

// Fills the A-type records 10 to 14 with values that follow from the index, so an expected number
// can be worked out by hand. Condition 12, for example, has EHT 12000, aperture 4, pan (2, -2)
// and, alone among them, CLMode 2.
class ATypeSemConditionTest : public SemCondTest
{
protected:
    void SetUp() override
    {
        SemCondTest::SetUp();
        // This also creates CANCom, which the tests write to directly, so it must come before any
        // of them touches the column.
        useSem(3);
        // "Extra" (15) has no condition of its own, so no pan either.
        for (int i = 10; i <= 14; ++i) {
            TZSEMBeamCond& r = *zsem().Condition(i);
            r.EHT = 1000 * i;
            r.ApertureNo = i - 8;
            r.BeamShiftX = i - 10;
            r.BeamShiftY = 10 - i;
            r.CLMode = i == 12 ? 2 : 1;
        }
    }
    // The column at condition `index` with the operator's shift on top of its pan.
    void at(uint8_t index, double shiftX, double shiftY)
    {
        // Equal indexes stand for a column that has finished its last change. The pan base and the
        // column's shift are written separately, since the operator's part is the difference
        // between them: at(11, 0.5, -0.25) gives base (1, -1) and column shift (1.5, -1.25).
        eb().CurrentIndex = index;
        eb().AppliedSemIndex = index;
        const TZSEMBeamCond* r = zsem().Condition(index);
        // Condition 15 has no record, so its base is zero and the column then holds the operator's
        // shift alone.
        beams().SemPanBaseX = r ? r->BeamShiftX : 0.0;
        beams().SemPanBaseY = r ? r->BeamShiftY : 0.0;
        zsem().SetBeamShiftXY(beams().SemPanBaseX + shiftX, beams().SemPanBaseY + shiftY);
    }
};

TEST_F(ATypeSemConditionTest, ANewConditionCarriesTheOperatorsPanOverAndStartsTheGunVoltage)
{
    at(11, 0.5, -0.25);
    CANCom->EHTOn = true; // the gun runs and has not reached the new voltage
    ASSERT_TRUE(eb().SelectCondition(12));
    EXPECT_EQ(eb().CurrentIndex, 12);
    EXPECT_EQ(eb().AppliedSemIndex, kNoCondition);
    EXPECT_DOUBLE_EQ(beams().SemPanBaseX, 2.0);
    EXPECT_DOUBLE_EQ(beams().SemPanBaseY, -2.0);
    // The operator's part, 1.5 - 1 = 0.5 and -1.25 + 1 = -0.25, is added to the new base (2, -2),
    // which gives 2.5 and -2.25.
    EXPECT_DOUBLE_EQ(zsem().GetBeamShiftX(), 2.5);
    EXPECT_DOUBLE_EQ(zsem().GetBeamShiftY(), -2.25);
    // The running gun is taken to the new voltage by the EHT start sequence.
    EXPECT_EQ(CANCom->TargetEHT, 12000);
    EXPECT_TRUE(zsem().SequenceRunning());
    EXPECT_TRUE(Form_OverlayMessage->WatchSem);
    EXPECT_TRUE(Form_OverlayMessage->isVisible());
    EXPECT_EQ(owner.conditionChanged, 1);
}

TEST_F(ATypeSemConditionTest, TheOverlayFinishesTheChangeOnceTheGunHasSettled)
{
    at(11, 0.0, 0.0);
    CANCom->EHTOn = true;
    // The gun starts at condition 11's voltage, 1000 below the target of condition 12, so the
    // change cannot finish at once.
    CANCom->EHTActual = 11000;
    CANCom->EHTStatus = 2;
    ASSERT_TRUE(eb().SelectCondition(12));
    testenv::clock().advance(5000);
    EXPECT_EQ(eb().AppliedSemIndex, kNoCondition) << "the voltage has not arrived";
    // This is still 100 short of the 12000 target, yet the change completes with it, so arrival is
    // judged within a tolerance and not by equality.
    CANCom->EHTActual = 11900;
    testenv::clock().advance(1000);
    EXPECT_EQ(eb().AppliedSemIndex, kNoCondition) << "settling for two seconds";
    // Together with the second before, four seconds have passed since the voltage arrived, which
    // is beyond the settling time.
    testenv::clock().advance(3000);
    EXPECT_EQ(eb().AppliedSemIndex, 12);
    EXPECT_FALSE(Form_OverlayMessage->isVisible());
    // Both values come from record 12: it is the one with CLMode 2, and its aperture is 12 - 8 =
    // 4.
    EXPECT_EQ(CANCom->CLMode, 2);
    EXPECT_EQ(CANCom->ApNo, 4);
    EXPECT_FALSE(eb().ChangeFailed);
}

TEST_F(ATypeSemConditionTest, ExtraClearsThePanBaseKeepsTheOperatorsShiftAndShowsNoOverlay)
{
    // The column stands at (1.5, -0.5) here. Taking off base (1, -1) leaves the shift (0.5, 0.5),
    // which is all that remains once the base is zero.
    at(11, 0.5, 0.5);
    ASSERT_TRUE(eb().SelectCondition(15));
    EXPECT_DOUBLE_EQ(beams().SemPanBaseX, 0.0);
    EXPECT_DOUBLE_EQ(beams().SemPanBaseY, 0.0);
    EXPECT_DOUBLE_EQ(zsem().GetBeamShiftX(), 0.5);
    EXPECT_DOUBLE_EQ(zsem().GetBeamShiftY(), 0.5);
    EXPECT_EQ(eb().AppliedSemIndex, 15);
    EXPECT_FALSE(Form_OverlayMessage->isVisible());
    EXPECT_EQ(owner.conditionChanged, 1);
}

TEST_F(ATypeSemConditionTest, ASelectionAfterExtraMakesNoPanCarryOver)
{
    at(15, 0.0, 0.0);
    // Only the column's shift changes and the base stays zero. If the selection carried this over
    // as an operator's pan, base (1, -1) would be added and the result would be 1.7 and -0.1.
    zsem().SetBeamShiftXY(0.7, 0.9);
    ASSERT_TRUE(eb().SelectCondition(11));
    EXPECT_DOUBLE_EQ(zsem().GetBeamShiftX(), 0.7);
    EXPECT_DOUBLE_EQ(zsem().GetBeamShiftY(), 0.9);
}

TEST_F(ATypeSemConditionTest, TheLeavingConditionKeepsTheLensesOnlyWhenAnotherOneIsChosenWithTheGunOn)
{
    CANCom->EHTOn = true;
    // A lens value that the records do not hold yet, so finding it in FocusCoarse proves that it
    // was stored on leaving.
    CANCom->SetOL(1234);
    at(11, 0.0, 0.0);
    ASSERT_TRUE(eb().SelectCondition(11));
    EXPECT_EQ(zsem().Condition(11)->FocusCoarse, 0) << "the same condition again stores nothing";
    EXPECT_TRUE(Form_OverlayMessage->WatchSem) << "but restarts the change";
    // Sets both indexes to 11 again, so the second selection leaves a settled condition whatever
    // the restarted change did to them.
    at(11, 0.0, 0.0);
    ASSERT_TRUE(eb().SelectCondition(13));
    EXPECT_EQ(zsem().Condition(11)->FocusCoarse, 1234);
}

// The SEM image's contrast and brightness stay with the condition they were
// set in, in the A-type column's condition records.
TEST_F(ATypeSemConditionTest, EachConditionKeepsTheSemImagesContrastAndBrightness)
{
    CANCom->EHTOn = true;
    at(11, 0.0, 0.0);
    sm().SetContrastOfKind(beamkind::Eb, 3.5);
    sm().SetBrightnessOfKind(beamkind::Eb, -1.25);
    // The levels are read back because the signal chain need not hold exactly what was set; the
    // brightness is only expected within 0.05 of -1.25. The record is then compared with the
    // reading, not with the literals.
    const double contrast = sm().GetContrastOfKind(beamkind::Eb);
    const double brightness = sm().GetBrightnessOfKind(beamkind::Eb);
    EXPECT_NEAR(brightness, -1.25, 0.05);
    ASSERT_TRUE(eb().SelectCondition(13));
    EXPECT_DOUBLE_EQ(zsem().Condition(11)->Contrast, contrast);
    EXPECT_DOUBLE_EQ(zsem().Condition(11)->Brightness, brightness);
    // Coming back to the condition gives the image its levels again.
    at(13, 0.0, 0.0);
    // Other levels are set first, so the restore has something to change and cannot pass by
    // leaving things alone.
    sm().SetContrastOfKind(beamkind::Eb, 1.0);
    sm().SetBrightnessOfKind(beamkind::Eb, 0.0);
    sm().RestoreSemSignalLevels(11);
    EXPECT_DOUBLE_EQ(sm().GetContrastOfKind(beamkind::Eb), contrast);
    EXPECT_NEAR(sm().GetBrightnessOfKind(beamkind::Eb), brightness, 0.05);
}

// A condition chosen while the chain serves the ion beam brings its contrast
// back when the chain returns to the electron beam, not the one kept before.
TEST_F(ATypeSemConditionTest, AConditionChosenOnTheIonChainKeepsItsContrastAcrossTheSwitchBack)
{
    CANCom->EHTOn = true;
    zsem().Condition(13)->Contrast = 3.5;
    zsem().Condition(13)->Brightness = 0.0;
    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Eb));
    at(11, 0.0, 0.0);
    // This is the contrast in force when the chain leaves the electron beam, and so the stale
    // value that must not come back in place of condition 13's 3.5.
    sm().SetContrastOfKind(beamkind::Eb, 1.0);
    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Fib));
    ASSERT_TRUE(eb().SelectCondition(13));
    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Eb));
    EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Eb), 3.5, 0.05);
}

// The same with the operator's hand: the main strip's SEM condition button
// clicked while the chain serves the ion beam.
TEST_F(ATypeSemConditionTest, AConditionClickedOnTheStripWhileTheChainServesTheIonBeamKeepsItsContrast)
{
    CANCom->EHTOn = true;
    zsem().Condition(13)->Contrast = 3.5;
    zsem().Condition(13)->Brightness = 0.0;
    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Eb));
    at(11, 0.0, 0.0);
    sm().SetContrastOfKind(beamkind::Eb, 1.0);
    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Fib));
    // Positions count from 1 and conditions from 10, so button 4 stands for condition 13, as the
    // check after the click confirms.
    TKyrBtn* button = SemButton(Form_KyrMain, 4, true);
    ASSERT_NE(button, nullptr);
    // The strip's SEM group is usable once the column stands at a condition.
    beamswitch::EnableSemConditions(Form_KyrMain, *Form_KyrMain, false);
    // A disabled widget ignores mouse clicks, so without this check a locked group would only show
    // up later as a wrong index.
    ASSERT_TRUE(button->isEnabled());
    userinput::SendClick(button);
    ASSERT_EQ(eb().CurrentIndex, 13);
    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Eb));
    EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Eb), 3.5, 0.05);
}

TEST_F(ATypeSemConditionTest, NoneClearsBothIndexesWithoutAMessage)
{
    at(12, 0.0, 0.0);
    ASSERT_TRUE(eb().SelectCondition(kNoCondition));
    EXPECT_EQ(eb().CurrentIndex, kNoCondition);
    EXPECT_EQ(eb().AppliedSemIndex, kNoCondition);
    EXPECT_EQ(owner.conditionChanged, 0);
}

// Gives all six J-type rows a voltage of 5.0 except row 13 with 12.0, which makes 13 the one
// selection that changes the voltage. Every row names the same optics cell, [5][1], and has its
// own Ue_MAX of 10 plus its index.
class JTypeSemConditionTest : public SemCondTest
{
protected:
    void SetUp() override
    {
        SemCondTest::SetUp();
        useSem(1);
        for (int i = 10; i <= 15; ++i) {
            TSEMOpticsRecord& r = FormSEMOpTable->SEMCond[i];
            r.Caption = QStringLiteral("Row%1").arg(i);
            r.VINT = i == 13 ? 12.0 : 5.0;
            r.AccCode = 5;
            r.IPCode = 1;
            FormSEMOpTable->SEMCondFactor[i].SetValue(QStringLiteral("Ue_MAX"), 10.0 + i);
        }
        // The column matches row 10 in voltage and in both indexes, so a test starts from a
        // finished condition.
        jsem().VInt = 5.0;
        eb().CurrentIndex = 10;
        eb().AppliedSemIndex = 10;
    }
    void TearDown() override
    {
        // Tests that never call processing() leave the pointer null, and deleting null does
        // nothing.
        delete FactoryForm;
        FactoryForm = nullptr;
        SemCondTest::TearDown();
    }
    // The pressed Start button on the factory form is what makes the program treat processing as
    // running.
    void processing()
    {
        FactoryForm = new TFactoryForm();
        FactoryForm->SPB_Start->setDown(true);
    }
};

TEST_F(JTypeSemConditionTest, AVoltageChangeDuringProcessingIsRefusedAndChangesNothing)
{
    processing();
    EXPECT_FALSE(eb().SelectCondition(13));
    EXPECT_EQ(eb().CurrentIndex, 10);
    EXPECT_EQ(eb().AppliedSemIndex, 10) << "a refused change is not shown as running";
    EXPECT_EQ(timedMessages, QStringList { QStringLiteral("Processing !!\r\n  Keep ACC over 7KV.") });
    // The owner is notified once even though the selection was refused.
    EXPECT_EQ(owner.conditionChanged, 1);
    EXPECT_FALSE(Form_OverlayMessage->isVisible());
}

TEST_F(JTypeSemConditionTest, TheSameIntermediateVoltageIsAllowedDuringProcessing)
{
    processing();
    EXPECT_TRUE(eb().SelectCondition(12));
    EXPECT_EQ(eb().CurrentIndex, 12);
    EXPECT_TRUE(timedMessages.isEmpty());
}

TEST_F(JTypeSemConditionTest, ASelectionStoresTheLeftConditionAndAppliesTheNewOneUnderTheOverlay)
{
    // Row 10 does not hold this lens value, so it can only get there when the selection stores the
    // column's state on leaving.
    jsem().SetOL(20.0);
    FormSEMOpTable->SEMCond[13].OL = 30.0;
    FormSEMOpTable->SEMCondFactor[13].SetValue(QStringLiteral("Vax"), 1.5);
    EXPECT_TRUE(eb().SelectCondition(13));
    EXPECT_EQ(eb().CurrentIndex, 13);
    EXPECT_EQ(eb().AppliedSemIndex, kNoCondition);
    EXPECT_DOUBLE_EQ(jsem().GetVInt(), 12.0);
    EXPECT_DOUBLE_EQ(jsem().OL, 30.0) << "the new condition's objective lens";
    EXPECT_DOUBLE_EQ(jsem().GetVax(), 1.5) << "and its factors";
    // Row 13's own factor: 10 + 13 = 23.
    EXPECT_NEAR(com().GetSemUeMax(), 23.0, 1e-9);
    EXPECT_NEAR(FormSEMOpTable->SEMCond[10].OL, 20.0, 0.01) << "the left condition keeps the column's lens";
    // Row 10 has AccCode 5 and IPCode 1, which are the two subscripts of the cell that is updated
    // along with it.
    EXPECT_NEAR(FormSEMOpTable->OpticsTable[5][1].OL, 20.0, 0.01) << "and so does its cell";
    EXPECT_TRUE(Form_OverlayMessage->WatchSem);
    EXPECT_EQ(owner.conditionChanged, 1);
}

TEST_F(JTypeSemConditionTest, TheFirstExtraBoundToAFileTakesTheColumnsValuesAndSendsNoMessage)
{
    FormSEMOpTable->SEMCondSelect[15].IPCode = -1;
    // Differs from the 5.0 that the fixture put into row 15, so reading 5.2 there shows that the
    // column's value was taken over.
    jsem().VInt = 5.2;
    testenv::dialogs().answer(mrOk); // the last files are not there yet
    EXPECT_TRUE(eb().SelectCondition(15));
    EXPECT_TRUE(eb().JSemExtraDone);
    EXPECT_DOUBLE_EQ(FormSEMOpTable->SEMCond[15].VINT, 5.2);
    EXPECT_EQ(FormSEMOpTable->SEMCond[15].IPCode, -1);
    EXPECT_EQ(owner.conditionChanged, 0);
}

TEST_F(ATypeSemConditionTest, TheLastButtonSelectsItsConditionAndAPositionPastTheFiveSelectsTheFirst)
{
    // Pairs of stored position and expected condition. Positions count from 0 here, so 2 gives 12
    // and 4 gives 14, while 5 and 9 lie past the five and fall back to 10.
    const std::pair<int, int> cases[] = { { 2, 12 }, { 5, 10 }, { 9, 10 }, { 0, 10 }, { 4, 14 } };
    for (const auto& [position, index] : cases) {
        IniFile(QDir(home).filePath(QStringLiteral("KYRInitData.INI")))
            .WriteInteger(QStringLiteral("SEM_ADJUST"), QStringLiteral("SEM_LAST_BUTTON"), position);
        at(11, 0.0, 0.0);
        // The column gets aperture 1, which no case expects, while the record already holds the
        // expected one. Code that skipped the sending because the record looks up to date would
        // leave 1 here.
        CANCom->ApNo = 1;
        zsem().ApNo = index - 8;
        zsem().LoadLastButton();
        EXPECT_EQ(eb().CurrentIndex, index) << position;
        // The aperture is sent again although the record held it already.
        EXPECT_EQ(CANCom->ApNo, index - 8) << position;
    }
}

TEST_F(JTypeSemConditionTest, ASelectionStartsTheServiceWindowsSlowUpRecordingOnItsPowerTab)
{
    Form_Service = new TForm_Service();
    Form_Service->DoCreate();
    Form_KyrMain->AppIndex = appsel::kService;
    // The test sets up both conditions, the service screen as current application and the power
    // tab in front, before it makes the selection.
    Form_Service->PageControlService->setActivePage(Form_Service->TabPower);
    EXPECT_TRUE(eb().SelectCondition(13));
    EXPECT_TRUE(Form_Service->KyrBtn_HVMonitorStart->Down());
    EXPECT_EQ(Form_Service->RadioGroup_HVSelect->ItemIndex(), 1);
    // The application index is put back first, so it no longer points to the service screen once
    // the window is gone.
    Form_KyrMain->AppIndex = 0;
    delete Form_Service;
    Form_Service = nullptr;
}
