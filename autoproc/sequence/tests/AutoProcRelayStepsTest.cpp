/*
 * Exercises the relay part of the automatic processing sequence: reaching the relay points,
 * choosing the template, waiting for conditions to settle and turning the measured image offsets
 * into a height correction. A test puts stage axes, recipe fields and offsets in place, calls one
 * step directly instead of running a queue, and reads the outcome from the sequence, the stage,
 * the label or the map. The steps answer 1 when done, and the settle wait answers -1 while it is
 * still waiting. Several tests create global windows, which have to be gone again before the next
 * test.
 */
#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QImage>

#include "autoproc/sequence/tests/AutoProcStepsFixture.h"
#include "autoproc/sequence/tests/RelayFixtures.h"
#include "foundation/link/KyrCom.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "foundation/controls/KyrBtn.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "stage/StageZMapDlg.h"

using autoprocstepsfixture::StepsWorld;

namespace autoprocrelaystepstest
{
class RelaySteps : public StepsWorld
{
protected:
    void SetUp() override
    {
        // The base fixture has to be up first, because the point is added to what it prepares.
        StepsWorld::SetUp();
        addPoint(1, 5.0, 6.0, 2.0, 0.0, 0.0);
    }
    static QString label() { return ScreenManager->LabelAdjustHeight->text(); }
};

} // namespace autoprocrelaystepstest

using autoprocrelaystepstest::RelaySteps;

TEST_F(RelaySteps, TheHeightErrorFollowsTheTiltAndIsLimitedToTheSettingWhileTheLabelShowsItUnlimited)
{
    ASSERT_TRUE(w().AutoProcPara->SetAdjustHeightLengthMax(100.0));
    // Made bare: only its height label is used.
    ScreenManager = new TScreenManager();
    struct Case {
        double tilt; // degrees
        double simY, semY; // um
        double stored;
        const char* label;
    } cases[] = {
        { 0.0, 5.0, 15.0, 7.002075, "Adjust Height =   7.002075 (um)" },
        { 30.0, 5.0, 15.0, 9.581684, "Adjust Height =   9.581684 (um)" },
        { 55.0, 5.0, 15.0, 7.002075, "Adjust Height =   7.002075 (um)" },
        { 60.0, 5.0, 15.0, 5.773503, "Adjust Height =   5.773503 (um)" },
        // 150 um either way is stored as the limit.
        { 0.0, 0.0, 214.2222010113172, 100.0, "Adjust Height = 150.000000 (um)" },
        { 0.0, 214.2222010113172, 0.0, -100.0, "Adjust Height = -150.000000 (um)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The tilt is read from the stage axis, which counts in thousandths of a degree: 30
        // degrees is 30000.
        sim().setAxisPosition(3, c.tilt * 1000.0);
        seq().RelayMatchFailed = false;
        seq().RelaySimOffsetY = c.simY;
        seq().RelaySemOffsetY = c.semY;
        EXPECT_EQ(seq().StepCalcAdjustHeight(), 1);
        EXPECT_NEAR(seq().AdjustHeight, c.stored, 1e-6);
        EXPECT_EQ(label(), QLatin1String(c.label));
    }

    // A match that found nothing leaves no correction.
    seq().RelayMatchFailed = true;
    // The offsets of the last case are still set, so the zero height can come only from the
    // failure flag. The step still reports 1: a failed match does not hold up the queue.
    EXPECT_EQ(seq().StepCalcAdjustHeight(), 1);
    EXPECT_EQ(seq().AdjustHeight, 0.0);
    EXPECT_EQ(label(), QStringLiteral("Adjust Height = Matching Error"));
    EXPECT_EQ(FormLinkageApp->AlignZmap->GetDataNum(), 0) << "one relay point adds nothing to the map";
    // The checks since the object was created are EXPECTs, which do not leave the test, so this
    // cleanup is reached even after a failed one.
    delete ScreenManager;
    ScreenManager = nullptr;
}

TEST_F(RelaySteps, MultiPointRelayAddsEachOfTheFourMeasuredPointsToTheAlignmentMap)
{
    ASSERT_TRUE(w().AutoProcPara->SetMultiPointRelay(true));
    seq().RelaySimOffsetY = 0.0;
    seq().RelaySemOffsetY = 10.0;
    const std::array<double, 2> corners[] = { { 10000.0, 20000.0 }, { 20000.0, 20000.0 }, { 20000.0, 30000.0 },
        { 10000.0, 30000.0 } };
    for (const auto& [x, y] : corners) {
        sim().setAxisPosition(0, x);
        sim().setAxisPosition(1, y);
        // The step takes the point's place from the current axes, in micrometres, so they have to
        // be set before each call.
        sim().setAxisPosition(2, 3000.0);
        EXPECT_EQ(seq().StepCalcAdjustHeight(), 1);
    }
    TFormZmap& map = *FormLinkageApp->AlignZmap;
    ASSERT_EQ(map.GetDataNum(), 4);
    for (int i = 0; i < 4; ++i) {
        // The map is in millimetres: 3000 um plus the 7.002 um correction is 3.007002, kept as
        // 3.007.
        EXPECT_NEAR(map.X[static_cast<size_t>(i)], corners[i][0] / 1000.0, 1e-9);
        // The map keeps millimetres to three places.
        EXPECT_NEAR(map.Z[static_cast<size_t>(i)], 3.007, 1e-9);
    }
}

TEST_F(RelaySteps, FourRelayPointsAtTheCornersOfAPitchAreReachedWithinTwoMicrometres)
{
    // The link has to be fitted before any move, since it supplies the shift of (10, 20) mm from
    // wafer to stage.
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    setRecipe("RecipeType", 2);
    setRecipe("RelayPoint", QStringLiteral("Sub Die"));
    setRecipe("RefPosiZ", 4.0);
    ASSERT_TRUE(w().AutoProcPara->SetMultiPointRelay(true));
    FormLinkageApp->DefectMap->SetDiePitchX(10.0);
    FormLinkageApp->DefectMap->SetDiePitchY(8.0);
    seq().Tilt = 2.0;
    seq().Rotation = 0.0;
    // Wafer (5, 6) is stage (15, 26); the corners follow one die pitch.
    const std::array<double, 2> want[] = { { 15.0, 26.0 }, { 25.0, 26.0 }, { 25.0, 34.0 }, { 15.0, 34.0 } };
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(seq().MoveToRelayPoint(n), 1);
        EXPECT_EQ(runStep([n] { return seq().WaitRelayPointMove(n); }), 1);
        EXPECT_NEAR(KyrCom->GetStageAxisPosition(0), want[n - 1][0] * 1000.0, 2.0);
        EXPECT_NEAR(KyrCom->GetStageAxisPosition(1), want[n - 1][1] * 1000.0, 2.0);
        // The height comes from the recipe's RefPosiZ of 4 mm, not from the 2.0 given to the point
        // in SetUp.
        EXPECT_NEAR(KyrCom->GetStageAxisPosition(2), 4000.0, 2.0);
        EXPECT_NEAR(KyrCom->GetStageAxisPosition(3), 2000.0, 2.0);
    }
    // The line belongs to point 3 and gives the target in millimetres and degrees, while the axes
    // count in thousandths of these.
    EXPECT_TRUE(logLines().contains(QStringLiteral("Action Move Stage=(  25.000,  34.000,   4.000,   2.000,   0.000)")));
    EXPECT_FALSE(seq().IsAborted());
}

TEST_F(RelaySteps, FromAPassTiltOfFiveDegreesTheTiltedTemplateIsTaken)
{
    ASSERT_TRUE(relayfixtures::OpenWaferInfoWithPatternB());
    // The limit itself belongs to the tilted side: 4.9 still takes the 30 pixel template, 5.0
    // already the 40 pixel one.
    struct Case {
        double tilt;
        int width, mag;
    } cases[] = { { 4.9, 30, 7 }, { 5.0, 40, 9 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tilt);
        seq().Tilt = c.tilt;
        QImage image;
        int mag = -1;
        ASSERT_TRUE(seq().RelayTemplate(image, mag));
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(mag, c.mag);
    }
    delete FormWaferInfo;
    FormWaferInfo = nullptr;
}

TEST_F(RelaySteps, WithoutAConditionChangeTheSettleWaitEndsAfterTwoSeconds)
{
    EXPECT_EQ(seq().StepSelectAfcSurfaceSem(), 1);
    // The two waits add up to the limit: at 1.9 s the step is still waiting, at 2.0 s it is done.
    seq().Wait(1.9);
    EXPECT_EQ(seq().StepWaitSettle(), -1);
    seq().Wait(0.1);
    EXPECT_EQ(seq().StepWaitSettle(), 1);
}

namespace autoprocrelaystepstest
{
using Screens = autoprocstepsfixture::Screens;
} // namespace autoprocrelaystepstest

TEST_F(RelaySteps, AnotherElectronConditionForTheMonitoringSemMakesTheSettleWaitTenSeconds)
{
    autoprocrelaystepstest::Screens screens;
    TScanCtrl& eb = *ScreenManager->GetEbScanCtrl();
    // Picks a condition that surely differs from the current one; an equal one would be no change
    // and leave the short wait.
    FormMSEMImage->Param.ScanCondition = eb.CurrentIndex == 11 ? 12 : 11;
    EXPECT_EQ(seq().StepSelectAfcSurfaceSem(), 1);
    EXPECT_EQ(seq().SettleTime, 10000);
    seq().Wait(9.9);
    EXPECT_EQ(seq().StepWaitSettle(), -1);
    seq().Wait(0.1);
    EXPECT_EQ(seq().StepWaitSettle(), 1);
}

TEST_F(RelaySteps, TheElectronImageButtonIsPressedAndWaitedForOnlyWhenItIsUp)
{
    autoprocrelaystepstest::Screens screens;
    TKyrBtn* eb = Form_KyrMain->KyrBtn_EB;
    ASSERT_NE(eb, nullptr);
    struct Case {
        bool down;
        int64_t waited;
    } cases[] = { { true, 0 }, { false, 500 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down);
        // The beam buttons are one group with one always down: the electron
        // button goes up when the ion button goes down.
        if (c.down)
            eb->setDown(true);
        else
            Form_KyrMain->KyrBtn_FIB->setDown(true);
        ASSERT_EQ(eb->Down(), c.down);
        int clicks = 0;
        // The real handler is kept and put back in every round. The counting one refers to a local
        // of this round and must not stay on the button after it.
        TNotifyEvent click = eb->OnClick;
        eb->OnClick = [&clicks](QObject*) { ++clicks; };
        const int64_t start = GetTickCount();
        EXPECT_EQ(seq().StepSelectSemImage(), 1);
        // The exact comparison holds only with a clock that the waits themselves move.
        EXPECT_EQ(GetTickCount() - start, c.waited);
        EXPECT_EQ(clicks, c.down ? 0 : 1);
        EXPECT_TRUE(eb->Down());
        eb->OnClick = std::move(click);
    }
}

TEST_F(RelaySteps, ADieRelayPointStartsFromTheCornerOfTheDieThatHoldsThePoint)
{
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    TFormLinkageApp& l = *FormLinkageApp;
    l.ComboWaferSize->setText(QStringLiteral("200"));
    for (TEdit* e : { l.EditDiePitchX, l.EditDiePitchY })
        e->setText(QStringLiteral("10"));
    // With zero offsets the die corners fall on whole multiples of the 10 mm pitch.
    for (TEdit* e : { l.EditSubDiePitchX, l.EditSubDiePitchY, l.EditOrgOffsetX, l.EditOrgOffsetY, l.EditRefOffsetX,
             l.EditRefOffsetY })
        e->setText(QStringLiteral("0"));
    l.ApplyWaferInfo();
    setRecipe("RecipeType", 2);
    setRecipe("RelayPoint", QStringLiteral("Die"));
    points().Edit();
    points().FieldByName(QStringLiteral("StgX")).SetAsFloat(13.0);
    points().FieldByName(QStringLiteral("StgY")).SetAsFloat(17.0);
    points().Post();
    seq().Rotation = 0.0;
    // The die holding (18, 22) has its corner at wafer (10, 20): stage (20, 40).
    struct Case {
        // Point 3 is the corner diagonally opposite point 1, one pitch further along both axes: 20
        // + 10 and 40 + 10.
        int n;
        double x, y;
    } cases[] = { { 1, 20.0, 40.0 }, { 3, 30.0, 50.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        double X = 0, Y = 0, Z = 0, T = 0, R = 0;
        ASSERT_TRUE(seq().CalcRelayPointPosition(c.n, X, Y, Z, T, R));
        EXPECT_NEAR(X, c.x, 1e-9);
        EXPECT_NEAR(Y, c.y, 1e-9);
    }
}
