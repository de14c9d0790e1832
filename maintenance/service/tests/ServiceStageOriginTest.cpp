// The "Adjust  Origin" sub-page: limit offsets calculated from measured
// positions and written to the simulated controller, the stored Z positions
// with their lens values, and the centring mode every button resets.
#include <cmath>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "foundation/link/KyrCom.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/KYRDragLine.h"
#include "stage/StageUpConfirm2.h"

// Drives the origin sub-page of the service window against the simulated controller and checks the
// calls that controller records. A test seeds limit offsets or stage positions, opens a sheet with
// showOrigin, then clicks Calc, which works out a new offset for that sheet's axis, and Set, which
// writes it. offsetWrites picks those writes out of the call log. The forms are reached through
// global pointers, so SetUp creates them for each test and TearDown deletes them. Offsets are
// seeded before the clicks under test, because setLimitOffset empties the log.
class ServiceStageOrigin : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        makeService();
        // The go-to-Z button leaves its target height in this form when the operator refuses, so
        // the form is created together with the window.
        Form_StageUpConfirm2 = new TForm_StageUpConfirm2();
        s().PageStageCtrl->setActivePage(s().TabStgOrigin);
        // Dialogs and calls from creating the window are dropped here, so that the tests count
        // only what their own clicks cause.
        testenv::dialogs().clear();
        sim().clearCalls();
    }
    void TearDown() override
    {
        delete Form_StageUpConfirm2;
        Form_StageUpConfirm2 = nullptr;
        ServiceWindowTest::TearDown();
    }
    static TForm_Service& s() { return *Form_Service; }
    void showOrigin(TTabSheet* sheet) { s().PageStgOrigin->setActivePage(sheet); }
    static void setLimitOffset(int axis, double value)
    {
        // The closing 8, 0 selects the limit offset, the same pair offsetWrites looks for.
        // Clearing the log afterwards keeps this seeding write from being counted as one made by
        // Set.
        KyrCom->StageParam(5, static_cast<uint8_t>(axis), value, 8, 0);
        sim().clearCalls();
    }
    static QStringList offsetWrites()
    {
        // The number may be negative, so "5,0,-1490,8,0" matches, while the travel ends written
        // with 4 or 5 in place of the 8 are left out.
        return callsOf("Param").filter(QRegularExpression(QStringLiteral("^5,\\d,-?\\d+,8,0$")));
    }
    static void placeStage(double x, double y, double z)
    {
        sim().setAxisPosition(0, x);
        sim().setAxisPosition(1, y);
        sim().setAxisPosition(2, z);
        // The wait lets messages run before a button reads the new position.
        WaitWithMessages(50);
    }
};

// A drift of 0.100 over a height of 20 is 0.005 rad, or about 0.286 degrees. The offset counts
// thousandths of a degree, so 286 is added to the 100 already in the controller and Set writes
// 386.
TEST_F(ServiceStageOrigin, TheTiltOffsetComesFromTheXDriftBetweenLowAndHighZ)
{
    putItem(1, 6, SimValue::extended(2.0)); // tilt direction TOP
    setLimitOffset(3, 100);
    showOrigin(s().ShtOrgT);
    s().LblXPos2->setCaption(QStringLiteral("   10.000"));
    s().LblHXPos2->setCaption(QStringLiteral("   10.100"));
    s().LblHZPos2->setCaption(QStringLiteral("    20"));
    s().BtnOrgCalc->Click();
    EXPECT_EQ(s().NewOffsetT, 100 + 286);
    EXPECT_EQ(s().LblTZeroPos->Caption(), QStringLiteral("Result: 0.286"));
    EXPECT_EQ(s().LblTLmtOffset->Caption(), QStringLiteral("Limit Offset Now:100  New:386"));
    ASSERT_TRUE(s().BtnOrgSet->Enabled());
    s().BtnOrgSet->Click();
    EXPECT_EQ(offsetWrites(), QStringList { QStringLiteral("5,3,386,8,0") });
    // Set switches itself off after writing, so the same correction cannot be sent again without
    // another Calc.
    EXPECT_FALSE(s().BtnOrgSet->Enabled());
}

TEST_F(ServiceStageOrigin, TheTiltCalculationStopsSilentlyWithoutAHeightOrBeyondAQuarterTurn)
{
    showOrigin(s().ShtOrgT);
    // The first pair has no height to divide by; the second drifts 30 over a height of only 20.
    // The tilt direction is valid in both, so the geometry alone stops the calculation.
    for (const auto& [high, dx] : { std::pair { "0", "0.100" }, std::pair { "20", "30.000" } }) {
        s().LblXPos2->setCaption(QStringLiteral("0"));
        s().LblHXPos2->setCaption(QLatin1String(dx));
        s().LblHZPos2->setCaption(QLatin1String(high));
        putItem(1, 6, SimValue::extended(2.0));
        s().BtnOrgCalc->Click();
        EXPECT_FALSE(s().BtnOrgSet->Enabled()) << high;
        EXPECT_TRUE(s().LblTZeroPos->Caption().isEmpty()) << high;
    }
}

// The captions the sheet starts with are used as they are. They give a correction of zero, so the
// stored 1234 must come back unchanged.
TEST_F(ServiceStageOrigin, RPositionsAtTheDesignMarksGiveNoCorrection)
{
    setLimitOffset(4, 1234);
    showOrigin(s().ShtOrgR);
    s().BtnOrgCalc->Click();
    EXPECT_EQ(s().LblTZeroPos->Caption(), QStringLiteral("Result: 0.000"));
    EXPECT_EQ(s().NewOffsetR, 1234);
}

TEST_F(ServiceStageOrigin, TwoRPositionsWithTheSameXAreRefusedAndNothingIsWritten)
{
    showOrigin(s().ShtOrgR);
    // Copying the first X caption into the second leaves no X distance between the two marks.
    s().LblOrgR2XPos->setCaption(s().LblOrgRXPos->Caption());
    s().BtnOrgCalc->Click();
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_FALSE(s().BtnOrgSet->Enabled());
    // The button is disabled by now, so this click must have no effect.
    s().BtnOrgSet->Click();
    EXPECT_TRUE(offsetWrites().isEmpty());
}

TEST_F(ServiceStageOrigin, ZAndXYOffsetsFollowTheMeasuredPositions)
{
    setLimitOffset(2, 50);
    setLimitOffset(0, 10);
    setLimitOffset(1, 20);
    // Z is compared with 21000, so 21300 lowers the offset of 50 by 300. With the centre still at
    // (0, 0), X becomes 10 - 1500 = -1490 and Y becomes 20 + 700 = 720.
    placeStage(1500.0, -700.0, 21300.0);
    showOrigin(s().ShtOrgZ);
    s().BtnOrgCalc->Click();
    EXPECT_EQ(s().NewOffsetZ, 50 - 300);
    showOrigin(s().ShtOrgXY);
    s().BtnOrgCalc->Click(); // before any "Go to Center": against (0, 0)
    EXPECT_EQ(s().NewOffsetX, 10 - 1500);
    EXPECT_EQ(s().NewOffsetY, 20 + 700);
    EXPECT_EQ(s().LblTLmtOffset->Caption(), QStringLiteral("Limit Offset Now:10,20  New:-1490,720"));
    s().BtnOrgSet->Click();
    EXPECT_EQ(offsetWrites(), (QStringList { QStringLiteral("5,0,-1490,8,0"), QStringLiteral("5,1,720,8,0") }));
}

TEST_F(ServiceStageOrigin, SetRefusesAnAxisWithoutACalculationAndKeepsEachAxisOwnOffset)
{
    setLimitOffset(2, 50);
    placeStage(0.0, 0.0, 21000.0);
    showOrigin(s().ShtOrgT);
    // Enabling the button by hand gets past the first barrier, to show that Set itself also
    // refuses an axis that has no calculated offset.
    s().BtnOrgSet->setEnabled(true);
    s().BtnOrgSet->Click();
    EXPECT_TRUE(offsetWrites().isEmpty()) << "no tilt offset was calculated";
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    showOrigin(s().ShtOrgZ);
    s().BtnOrgCalc->Click();
    showOrigin(s().ShtOrgR);
    // The R calculation comes between the Z calculation and the Z write. If the axes shared one
    // stored result, Set would send the R value here.
    s().BtnOrgCalc->Click();
    showOrigin(s().ShtOrgZ);
    s().BtnOrgSet->Click();
    EXPECT_EQ(offsetWrites(), QStringList { QStringLiteral("5,2,50,8,0") }) << "the Z offset kept from its own Calc.";
}

// The parameters 4 and 5 hold the low and high end of the travel. The centre is their mean: (1000
// + 101000) / 2 = 51000 for X and (-2000 + 8000) / 2 = 3000 for Y.
TEST_F(ServiceStageOrigin, GoToCenterMovesToTheMiddleOfEachAxisTravel)
{
    for (const auto& [axis, low, high] : { std::tuple { 0, 1000.0, 101000.0 }, std::tuple { 1, -2000.0, 8000.0 } }) {
        double v = low;
        KyrCom->StageParam(5, static_cast<uint8_t>(axis), v, 4, 0);
        v = high;
        KyrCom->StageParam(5, static_cast<uint8_t>(axis), v, 5, 0);
    }
    sim().clearCalls();
    s().BtnXYStg->Click();
    EXPECT_EQ(s().CenterX, 51000.0);
    EXPECT_EQ(s().CenterY, 3000.0);
    EXPECT_EQ(callsOf("MoveXY"), QStringList { QStringLiteral("51000,3000") });
}

TEST_F(ServiceStageOrigin, GoingAboveTheWarningHeightAsksFirstAndARefusalSendsNothing)
{
    KyrCom->SetZWarningHeight(15.0);
    struct GoCase {
        const char* target;
        bool asked;
        int answer;
        bool moves;
    };
    // With the limit at 15, a target of 20 asks and moves only on OK. A target of 10 moves without
    // asking, so the prepared Cancel is never used.
    for (const GoCase& c : { GoCase { "20", true, mrCancel, false }, GoCase { "20", true, mrOk, true },
             GoCase { "10", false, mrCancel, true } }) {
        sim().clearCalls();
        testenv::dialogs().clear();
        testenv::dialogs().answer(c.answer);
        s().EditTarHZ->setText(QLatin1String(c.target));
        s().BtnZPosHGo->Click();
        const bool asked = testenv::dialogs().requests.size() == 1;
        EXPECT_EQ(asked, c.asked) << c.target;
        EXPECT_EQ(!callsOf("MoveAxis").isEmpty(), c.moves) << c.target << " " << c.answer;
        if (c.moves) {
            // The target is typed in millimetres and sent in micrometres, so "20" goes out as
            // "2,20000", with 2 being the Z axis.
            EXPECT_EQ(callsOf("MoveAxis").value(0), QStringLiteral("2,") + QString::number(atoi(c.target) * 1000));
        } else {
            EXPECT_EQ(Form_StageUpConfirm2->TargetZ, 20000);
        }
    }
}

// X and Y keep three decimals, but Z is rounded to a whole millimetre, so 7600 micrometres is
// stored as 8. The same text goes into the target field, so a later Go aims at 8 and not 7.6.
TEST_F(ServiceStageOrigin, SaveKeepsTheLensValuesAndThePositionInWholeMillimetres)
{
    placeStage(12345.0, 6789.0, 7600.0);
    s().BtnZPosLSave->Click();
    EXPECT_EQ(s().LblXPos2->Caption(), QStringLiteral("   12.345"));
    EXPECT_EQ(s().LblYPos2->Caption(), QStringLiteral("    6.789"));
    EXPECT_EQ(s().LblZPos2->Caption(), QStringLiteral("     8"));
    EXPECT_EQ(s().EditTarLZ->Text(), QStringLiteral("     8"));
    EXPECT_EQ(s().LblOLLow[2]->Caption(), Format(QStringLiteral("%6.3f"), { KyrCom->GetOLCSet() }));
}

TEST_F(ServiceStageOrigin, EveryButtonOfThePageSetsTheCentringBackToStage)
{
    TForm_Service& w = s();
    for (TKyrBtn* b : { w.BtnZPosLSave, w.BtnOrgRSave1, w.BtnOrgRGo2, w.BtnXYStg, w.BtnOrgCalc, w.BtnEUCalc }) {
        // Passing through -1 makes the choice of 2 a real change, whatever index was selected
        // before.
        w.RdoCentering->setItemIndex(-1);
        w.RdoCentering->setItemIndex(2);
        EXPECT_EQ(w.DragLine->CenteringType, TCenteringType::ctStageBeamBoth);
        b->Click();
        EXPECT_EQ(w.RdoCentering->ItemIndex(), 0) << b->objectName().toStdString();
        EXPECT_EQ(w.DragLine->CenteringType, TCenteringType::ctStageOnly) << b->objectName().toStdString();
    }
}

// A tag of 1 marks a drag in progress. Position 2048 of 4096 on a 10 V scale sends 5 V, and until
// the drag ends the timer must not move the bar to the value read back.
TEST_F(ServiceStageOrigin, TheMonitorLeavesTheLensBarAloneWhileItIsDragged)
{
    TForm_Service& w = s();
    w.PageControlService->setActivePage(w.TabSheetStage);
    w.ScrollOL->Scroll(TScrollCode::scTrack, 2048);
    EXPECT_EQ(w.ScrollOL->Tag(), 1);
    EXPECT_EQ(callsOf("SetOLCoarse"), QStringList { QStringLiteral("5") });
    KyrCom->SetOLCoarse(2.5);
    WaitWithMessages(50);
    w.TimerMonitorTimer();
    EXPECT_EQ(w.ScrollOL->Position(), 2048) << "the operator's drag wins";
    w.ScrollOL->Scroll(TScrollCode::scEndScroll, 2048);
    EXPECT_EQ(w.ScrollOL->Tag(), 0);
    // The value is set once more now that the drag is over, and this time the timer must follow
    // it: 2.5 V belongs at about 2.5 * 4096 / 10 = 1024. The expected position is worked out from
    // the value read back.
    KyrCom->SetOLCoarse(2.5);
    WaitWithMessages(50);
    w.TimerMonitorTimer();
    const double coarse = KyrCom->GetOLCSet();
    EXPECT_EQ(w.ScrollOL->Position(), static_cast<int>(std::floor(coarse * 4096.0 / 10.0)));
    EXPECT_EQ(w.LblOL->Caption(), Format(QStringLiteral("%6.3fV "), { coarse }));
}

TEST_F(ServiceStageOrigin, GoToFaradayCupSendsOneMoveToTheCupPosition)
{
    // The link keeps the cup position in the instrument's data folder.
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
    MainteForm = new TMainteForm();
    placeStage(2000.0, 3000.0, 4000.0);
    KyrCom->RegisterFCupPosition();
    // The stage is moved 500 micrometres away from the registered cup, so that the click has a
    // distance to cover.
    placeStage(2000.0, 3500.0, 4000.0);
    sim().clearCalls();
    s().BtnFCup->Click();
    const QStringList moves = callsOf("MoveAll");
    ASSERT_EQ(moves.size(), 1);
    // The cup is kept in millimetres; the stage moves in micrometres.
    const QStringList cup { QString::number(KyrCom->GetFCupPositionX() * 1000.0),
        QString::number(KyrCom->GetFCupPositionY() * 1000.0), QString::number(KyrCom->GetFCupPositionZ() * 1000.0) };
    // Only the first three fields, X, Y and Z, are compared; the rest of the call is not checked
    // here.
    EXPECT_EQ(moves[0].split(',').mid(0, 3), cup);
    EXPECT_EQ(moves[0].split(',').mid(0, 3), (QStringList { "2000", "3000", "4000" }));
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(ServiceStageOrigin, TheMaintenanceFCupButtonMovesToTheCupUnlessTheStageIsWithinTwoThousandthsOfAMillimetre)
{
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
    MainteForm = new TMainteForm();
    auto* button = MainteForm->ControlAs<TKyrBtn>("KyrBtn_GoFCup");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->toolTip().isEmpty());
    placeStage(2000.0, 3000.0, 4000.0);
    KyrCom->RegisterFCupPosition();
    // The cup lies at Y = 3000, so 3001.5 is 1.5 micrometres off and sends nothing, while 3002.5
    // is 2.5 off and sends a move. The last case returns to the exact position, to show that
    // earlier moves do not change the outcome.
    const struct {
        double yUm;
        int moves;
    } cases[] = { { 3001.5, 0 }, { 3002.5, 1 }, { 3500.0, 1 }, { 3000.0, 0 } };
    for (const auto& c : cases) {
        placeStage(2000.0, c.yUm, 4000.0);
        sim().clearCalls();
        button->Click();
        const QStringList moves = callsOf("MoveAll");
        ASSERT_EQ(moves.size(), c.moves) << c.yUm;
        if (c.moves) {
            EXPECT_EQ(moves[0].split(',').mid(0, 3), (QStringList { "2000", "3000", "4000" })) << c.yUm;
        }
    }
    delete MainteForm;
    MainteForm = nullptr;
}
