// The J-type SEM condition record: what each setter stores and sends, the
// limits it applies, and what its getters answer on virtual and real hardware.
#include <cmath>
#include <tuple>

#include "columns/sem/tests/JSemFixture.h"
#include "columns/tfe/TFEData.h"
#include "foundation/controls/KyrBtn.h"
#include "shell/startup/tests/SemAccelerationWait.h"

// Opens the window anew for each test, after the base fixture has been set up.
class JSemData : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        createWindow();
    }
};

TEST_F(JSemData, CondenserLensOneIsHeldWithinTheAccelerationPlusOneKilovolt)
{
    // The magnitude is taken first and then held at acc + 1: with acc 5 the limit is 6, so 20
    // becomes 6, -3 becomes 3 and -7 becomes 7 and then 6. With acc 0 the limit is 1, which leaves
    // 0.5 as it is.
    const struct {
        double acc, value, stored;
    } cases[] = { { 5.0, 20.0, 6.0 }, { 5.0, -3.0, 3.0 }, { 5.0, -7.0, 6.0 }, { 0.0, 0.5, 0.5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Written to the field, not through a setter, so that only the limit changes and no
        // acceleration is sent.
        data().Acc = c.acc;
        data().SetCL1(c.value);
        EXPECT_DOUBLE_EQ(data().CL1, c.stored);
        EXPECT_NEAR(KyrCom->GetJSemCL1(), c.stored, 0.001) << "the column gets the magnitude";
    }
}

TEST_F(JSemData, CondenserLensTwoIsSentReferredToTheAccelerationUnitsMaximum)
{
    // The numbers below rest on this maximum: 2.0 at an acceleration of 5 is sent as 2.0 * 15 / 5
    // = 6.0.
    ASSERT_DOUBLE_EQ(KyrCom->GetSemUeMax(), 15.0);
    // At zero acceleration that quotient has no value. The column then gets 0, while the record
    // still keeps the 2.0 asked for.
    data().Acc = 0.0;
    data().SetCL2(2.0);
    EXPECT_DOUBLE_EQ(data().CL2, 2.0);
    // The link reads the supply back negative.
    EXPECT_NEAR(std::fabs(KyrCom->GetJSemCL2()), 0.0, 0.001) << "no acceleration: nothing to refer to";
    data().Acc = 5.0;
    data().SetCL2(2.0);
    EXPECT_NEAR(std::fabs(KyrCom->GetJSemCL2()), 6.0, 0.001);
    EXPECT_DOUBLE_EQ(data().CL2, 2.0);
    // On real hardware the read-back is referred back.
    setHardState(kHardReal);
    // The way back from the column's 6.0 is 6.0 * 5 / 15 = 2.0.
    EXPECT_NEAR(data().GetCL2(), 2.0, 0.001);
}

TEST_F(JSemData, TheColumnGetsTheNegatedSumHeldWithinTwentyAndThePanShiftGivesWay)
{
    // Beam and pan are added, held within 20 either way and sent with the sign turned. In the
    // first case 15 + 10 = 25 is over the limit, so the pan is stored as 20 - 15 = 5 and -20 is
    // sent. Setting the beam last is different: 15 with pan 10 also sends -20, but the stored pan
    // stays at 10.
    const struct {
        const char* what;
        double beam, pan; // set before, within the limit
        bool setPan; // the operation: SetPanShiftX (else SetBeamShiftX)
        double value;
        double sent, beamAfter, panAfter;
    } cases[] = {
        { "pan 10 with beam 15", 15, 0, true, 10, -20, 15, 5 },
        { "beam 0 after that", 15, 5, false, 0, -5, 0, 5 },
        { "beam 15 with pan 10", 0, 10, false, 15, -20, 15, 10 },
        { "pan -30 with beam 0", 0, 0, true, -30, 20, 0, -20 },
        { "a plain sum", 2, 3, false, 4, -7, 4, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case keeps the shifts of the case before out of the sum.
        TJSEMData d;
        d.SetBeamShiftX(c.beam);
        d.SetPanShiftX(c.pan);
        if (c.setPan)
            d.SetPanShiftX(c.value);
        else
            d.SetBeamShiftX(c.value);
        EXPECT_DOUBLE_EQ(KyrCom->GetSemBeamShiftX(), c.sent);
        EXPECT_DOUBLE_EQ(d.GetBeamShiftX(), c.beamAfter);
        EXPECT_DOUBLE_EQ(d.GetPanShiftX(), c.panAfter);
    }
    // The Y axis runs through the same limit with the signs turned: -15 - 10 = -25 is held at -20,
    // so 20 is sent and the pan is left at -5.
    data().SetBeamShiftXY(15, -15);
    data().SetPanShiftXY(10, -10);
    EXPECT_DOUBLE_EQ(KyrCom->GetSemBeamShiftX(), -20.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetSemBeamShiftY(), 20.0);
    EXPECT_DOUBLE_EQ(data().GetPanShiftX(), 5.0);
    EXPECT_DOUBLE_EQ(data().GetPanShiftY(), -5.0);
}

TEST_F(JSemData, TheSedRatioSendsTheTwoWeightsAndThenTheContrastReadBefore)
{
    // The ratio shares out a total of 1.6: the first weight is 1.6 * ratio / 100 and the second
    // takes the rest, which makes 0.8 each at 50.
    for (const auto& [ratio, k1, k2] : { std::tuple { 100.0, 1.6, 0.0 }, { 50.0, 0.8, 0.8 }, { 0.0, 0.0, 1.6 } }) {
        SCOPED_TRACE(ratio);
        // Read before the setter runs, because this is the value it must send again; the calls are
        // cleared afterwards so that only those of the setter are counted.
        const double contrast = KyrCom->GetContrast();
        sim().clearCalls();
        data().SetSedRatio(ratio);
        EXPECT_DOUBLE_EQ(data().GetSedRatio(), ratio);
        EXPECT_NEAR(KyrCom->SedAddK1, k1, 1e-12);
        EXPECT_NEAR(KyrCom->SedAddK2, k2, 1e-12);
        EXPECT_EQ(callsOf("SetContrast"), QStringList { QString::number(contrast) });
    }
}

TEST_F(JSemData, TheScanRotationOffsetIsBroughtWithinAFullTurnEitherWay)
{
    // Whole turns are taken off and the sign is kept: 725 - 720 = 5, and -400 + 360 = -40. Both
    // ends belong to the range, so 360 and -360 stay and do not become 0.
    for (const auto& [angle, stored] : { std::pair { 725.0, 5.0 }, { -725.0, -5.0 }, { -400.0, -40.0 },
             { 360.0, 360.0 }, { -360.0, -360.0 }, { 12.5, 12.5 } }) {
        data().SetScanRotOffset(angle);
        EXPECT_DOUBLE_EQ(data().GetScanRotOffset(), stored) << angle;
        EXPECT_DOUBLE_EQ(KyrCom->GetSemScanRotOffset(), stored) << angle;
    }
}

TEST_F(JSemData, AFactorSetterMarksTheFactorsChangedEvenWithTheSameValue)
{
    using Setter = void (TJSEMData::*)(double);
    const std::pair<const char*, Setter> factors[] = { { "Align1ShiftXUK", &TJSEMData::SetAlign1ShiftXUK },
        { "Align4TiltYLK", &TJSEMData::SetAlign4TiltYLK }, { "Align3ShiftYUK", &TJSEMData::SetAlign3ShiftYUK },
        { "FSXYK", &TJSEMData::SetFSXYK }, { "MagRatioYK", &TJSEMData::SetMagRatioYK }, { "Vbx", &TJSEMData::SetVbx },
        { "Cby", &TJSEMData::SetCby }, { "AfcStigXK", &TJSEMData::SetAfcStigXK } };
    for (const auto& [name, set] : factors) {
        // The first call only brings the value to 1.0. The flag is then cleared again, so the
        // second call writes an equal value, and a setter that compared old and new would leave
        // the flag down.
        data().FactorChanged = false;
        (data().*set)(1.0);
        data().FactorChanged = false;
        (data().*set)(1.0);
        EXPECT_TRUE(data().FactorChanged) << name;
    }
    // These setters belong to the condition, the SED gains and the AFC parameters, and must leave
    // the factor flag alone.
    const std::pair<const char*, Setter> plain[] = { { "Align1ShiftX", &TJSEMData::SetAlign1ShiftX },
        { "OL", &TJSEMData::SetOL }, { "SedK1", &TJSEMData::SetSedK1 }, { "AfcOLRate", &TJSEMData::SetAfcOLRate } };
    for (const auto& [name, set] : plain) {
        data().FactorChanged = false;
        (data().*set)(2.0);
        EXPECT_FALSE(data().FactorChanged) << name;
    }
}

TEST_F(JSemData, ReadBackGettersAnswerTheStoredValueOnVirtualHardwareAndTheColumnsOtherwise)
{
    // Record and link are given different values, so each answer shows which of the two it came
    // from.
    data().StigmaX = 1.0;
    data().OL = 2.0;
    data().CL3 = 3.0;
    KyrCom->SetJSemStigmaX(12.5);
    KyrCom->SetJSemOL(40.0);
    KyrCom->SetJSemCL3(25.0);
    EXPECT_DOUBLE_EQ(data().GetStigmaX(), 1.0);
    EXPECT_DOUBLE_EQ(data().GetOL(), 2.0);
    EXPECT_DOUBLE_EQ(data().GetCL3(), 3.0);
    setHardState(kHardReal);
    EXPECT_NEAR(data().GetStigmaX(), 12.5, 0.01);
    EXPECT_NEAR(data().GetOL(), 40.0, 0.01);
    EXPECT_NEAR(data().GetCL3(), 25.0, 0.01);
    EXPECT_DOUBLE_EQ(data().StigmaX, 1.0) << "a read-back is not stored";
    // A link getter answers what the link keeps, whatever the field says.
    data().Align1ShiftX = 7.0;
    KyrCom->SetSemAlign1ShiftX(33.0);
    EXPECT_DOUBLE_EQ(data().GetAlign1ShiftX(), 33.0);
}

TEST_F(JSemData, IntermediateVoltageBelowOneKilovoltPressesOnlyTheButtonsNotAtLower)
{
    QStringList notices;
    int waitMs = 0;
    // The notice is a modal window, so its text and waiting time are picked up here while it is
    // shown; the returned result lets SetVInt go on.
    testenv::dialogs().onModal = [&](QWidget* w) {
        if (w == Form_TimeWaitMessage) {
            notices << Form_TimeWaitMessage->Label_Message->Caption();
            waitMs = Form_TimeWaitMessage->Timer_WaitCheck->interval();
        }
        return mrOk;
    };
    TForm_KyrMainSub& panel = *Form_KyrMainSub;
    // One of the two buttons checked below starts up and the other down, so the call has to press
    // the first and leave the second as it is.
    panel.KyrBtn_DetecImage2SEM->setDown(true);
    panel.KyrBtn_DetecImage1SEM->setDown(false);
    panel.KyrBtn_DetecImage1->setDown(true);
    data().SetVInt(0.5);
    EXPECT_TRUE(panel.KyrBtn_DetecImage1SEM->Down());
    EXPECT_TRUE(panel.KyrBtn_DetecImage1->Down());
    EXPECT_EQ(notices, QStringList { QStringLiteral("Detector is changed to Lower") });
    EXPECT_EQ(waitMs, 2000);
    EXPECT_DOUBLE_EQ(data().GetVInt(), 0.5);
    // Both at "Lower" already: the value goes out and nothing is shown.
    data().SetVInt(0.4);
    EXPECT_EQ(notices.size(), 1);
    data().SetVInt(3.0);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(JSemData, AssignCopiesTheConditionButNotTheRecordsOwnValuesAndSendsNothing)
{
    // Filled through the fields, since setters would send values to the column.
    TJSEMData source;
    source.OL = 44.0;
    source.Align4TiltY = 61.0;
    source.SedRatio = 70.0;
    source.Comment = QStringLiteral("copied");
    source.HRDeltaZ = 1.25;
    source.AfcTiltK = 0.7;
    source.FileName = QStringLiteral("/x/other.sem");
    source.FactorChanged = true;
    // The values Assign must leave alone differ from those of the source, so a copy of them would
    // show.
    data().HRDeltaZ = 1.5;
    data().FileName = QStringLiteral("/x/mine.sem");
    data().AfcTiltK = 0.1;
    data().FactorChanged = false;
    sim().clearCalls();
    data().Assign(source);
    EXPECT_DOUBLE_EQ(data().OL, 44.0);
    EXPECT_DOUBLE_EQ(data().Align4TiltY, 61.0);
    EXPECT_DOUBLE_EQ(data().SedRatio, 70.0);
    EXPECT_EQ(data().Comment, QStringLiteral("copied"));
    EXPECT_DOUBLE_EQ(data().HRDeltaZ, 1.5);
    EXPECT_DOUBLE_EQ(data().AfcTiltK, 0.1);
    EXPECT_EQ(data().FileName, QStringLiteral("/x/mine.sem"));
    EXPECT_FALSE(data().FactorChanged);
    EXPECT_EQ(data().Author, QStringLiteral("Non Name"));
    EXPECT_EQ(data().CreateTime, Now());
    EXPECT_TRUE(sim().calls().empty());
}

TEST_F(JSemData, WithoutFieldEmissionSourceDataTheAccelerationIsStoredAndSentOnly)
{
    // Without this window there is no source data to take a target, which leaves the plain path:
    // store the magnitude and send its share of the maximum, 6 / 15 and later 3 / 15.
    ASSERT_EQ(MainteForm, nullptr);
    data().SetAccAndCL1(-6.0, -4.0);
    EXPECT_DOUBLE_EQ(data().GetAcc(), 6.0);
    EXPECT_DOUBLE_EQ(data().CL1, 4.0);
    EXPECT_NEAR(KyrCom->GetSemUeRatio(), 6.0 / 15.0, 1e-9);
    data().SetAcc(3.0);
    EXPECT_NEAR(KyrCom->GetSemUeRatio(), 3.0 / 15.0, 1e-9);
    data().SetAccValue(-9.0);
    EXPECT_DOUBLE_EQ(data().GetAcc(), 9.0);
    EXPECT_NEAR(KyrCom->GetSemUeRatio(), 3.0 / 15.0, 1e-9) << "SetAccValue only stores";
}

// Supplies what the test above lacks, a maintenance window with source data, and opens the valve,
// so that an acceleration can be run up.
class JSemAcceleration : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        install("Monitoring SEM");
        MainteForm = new TMainteForm();
        MainteForm->TFEData = std::make_unique<TTFEData>(home);
        createWindow();
        KyrCom->OpenSEFEValve(true);
    }
    static TKyrBtn* accButton() { return MainteForm->KyrBtn_TFEAccOn; }
};

TEST_F(JSemAcceleration, ANewAccelerationRunsUpWhileTheAccelerationIsOn)
{
    accButton()->setDown(true);
    data().SetAccAndCL1(3.0, 2.5);
    EXPECT_DOUBLE_EQ(MainteForm->TFEData->TargetAccV, 3.0);
    EXPECT_DOUBLE_EQ(MainteForm->TFEData->TargetCL1, 2.5);
    // The run-up has to be finished before the read-back is used, both here and as the sign of a
    // running acceleration further down.
    ASSERT_TRUE(WaitSemAccelerationDone());
    ASSERT_NEAR(KyrCom->GetMSemAccV(), -3.0, 0.01);
    // The button released by hand: the column's read-back tells that the
    // acceleration is on, so the new value is run up all the same.
    accButton()->setDown(false);
    data().SetAcc(5.0);
    EXPECT_TRUE(accButton()->Down());
    EXPECT_DOUBLE_EQ(MainteForm->TFEData->TargetAccV, 5.0);
    EXPECT_DOUBLE_EQ(MainteForm->TFEData->TargetCL1, 5.0) << "SetAcc takes the acceleration as CL1 target";
    ASSERT_TRUE(WaitSemAccelerationDone());
    EXPECT_NEAR(KyrCom->GetMSemAccV(), -5.0, 0.01);
}

TEST_F(JSemAcceleration, WhileTheAccelerationIsOffTheColumnStaysOff)
{
    ASSERT_FALSE(accButton()->Down());
    data().SetAcc(5.0);
    EXPECT_FALSE(accButton()->Down());
    EXPECT_FALSE(MainteForm->TFEAccRunning);
    EXPECT_DOUBLE_EQ(MainteForm->TFEData->TargetAccV, 5.0);
    // Messages are handled during this time, so a run-up started by mistake would have the chance
    // to show in the read-back.
    WaitWithMessages(2000);
    EXPECT_NEAR(KyrCom->GetMSemAccV(), 0.0, 0.001);
    EXPECT_FALSE(KyrCom->IsJSemCL1PowerOn());
}
