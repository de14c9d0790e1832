/*
 * Exercises the tilt part of a run: stepping the stage to an offset, bringing the axes back,
 * scaling the drift reference and returning to the start. The fixture sets a start tilt of 0, a
 * step of 5 degrees and an existing reference, and takes the stage for the process view. The tests
 * then call the view directly and compare the MoveAxis calls recorded by the simulated instrument.
 * Offsets are in degrees and stage positions in thousandths, so 12.0 becomes 12000.
 */
#include <gtest/gtest.h>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/tests/DriftSimFixture.h"

namespace factoryformtilttest
{

using driftsim::DriftSimTest;

class DriftTilt : public DriftSimTest
{
protected:
    void SetUp() override
    {
        DriftSimTest::SetUp();
        view().FStartTilt = 0.0;
        view().RunParam.TiltOn = true;
        view().RunParam.DriftOnOff = true;
        drift().FRefExists = true;
        drift().Param.TiltStep = 5;
        own();
    }
    // The result is dropped on purpose, as a failed claim shows up as missing moves in the tests.
    // It is called again ahead of further tilts so that each starts with the stage held.
    static void own() { (void)KyrCom->AcquireStageOwner(QStringLiteral("PROCESS_VIEW")); }
    // A recorded call reads "axis,position" and axis 3 is the tilt, so "3,5000" is returned as
    // "5000" and moves of other axes are skipped.
    static QStringList tiltMoves()
    {
        QStringList out;
        for (const QString& c : callsOf("MoveAxis"))
            if (c.startsWith(QStringLiteral("3,")))
                out << c.mid(2);
        return out;
    }
};

TEST_F(DriftTilt, AfterATiltTheChosenAxesGoBackTheRotationWhateverTheTilt)
{
    CreateForm(Form_Service);
    // X and Y go back after a tilt of 10 degrees or more.
    Form_Service->EditTiltRecoveryRequirement->setText(QStringLiteral("10"));
    view().FStartX = 100.0f;
    view().FStartY = 200.0f;
    view().FStartR = 3000.0f;
    struct Case {
        double tiltBefore, target;
        bool x, r;
        QStringList moves;
    };
    // A small tilt away from the start moves only the rotation back; a
    // return to the start tilt (or a large move) also X and Y as ticked.
    const Case cases[] = {
        { 0.0, 5000.0, true, true, { "4,3000" } },
        { 5000.0, 0.0, true, true, { "0,100", "1,200", "4,3000" } },
        { 5000.0, 0.0, false, false, { "1,200" } },
    };
    // The first two cases both tilt by 5 degrees, below the 10 required, yet the second moves X
    // and Y because its target equals the start tilt of 0. In the third case only Y is ticked, so
    // it moves alone. The lists also fix the order: X, Y, then rotation.
    for (const Case& c : cases) {
        Form_Service->CheckBox_XRecoverAfterTilt->setChecked(c.x);
        Form_Service->CheckBox_YRecoverAfterTilt->setChecked(true);
        Form_Service->CheckBox_RRecoverAfterTilt->setChecked(c.r);
        view().TiltBeforeMove = c.tiltBefore;
        view().TargetTilt = c.target;
        sim().clearCalls();
        view().RecoverAxesAfterTilt();
        EXPECT_EQ(callsOf("MoveAxis"), c.moves) << c.target;
    }
    delete Form_Service;
    Form_Service = nullptr;
}

TEST_F(DriftTilt, StepsReachTheOffsetWithoutLeavingARemainderBelowAFifthOfAStep)
{
    struct Case {
        double offset;
        QStringList moves;
    };
    // A fifth of the 5 degree step is 1 degree. For 12.0, stopping at 10 leaves 2, enough for a
    // move of its own; for 10.5 it would leave 0.5, so the second move goes straight to the end.
    const Case cases[] = {
        { 12.0, { "5000", "10000", "12000" } },
        { 10.5, { "5000", "10500" } },
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        view().RunParam.TiltOffset = c.offset;
        view().TiltOffsetDone = 0.0;
        view().SaveTiltStart();
        for (int i = 0; i < c.moves.size(); ++i) {
            own();
            ASSERT_TRUE(view().TiltStage());
        }
        EXPECT_EQ(tiltMoves(), c.moves) << c.offset;
        EXPECT_DOUBLE_EQ(view().TiltOffsetDone, c.offset);
        EXPECT_DOUBLE_EQ(view().TargetTilt, c.offset * 1000.0);
    }
}

TEST_F(DriftTilt, WithoutDriftCorrectionTheTiltIsOneMoveAndATinyOffsetNone)
{
    view().RunParam.DriftOnOff = false;
    view().RunParam.TiltOffset = 12.0;
    ASSERT_TRUE(view().TiltStage());
    EXPECT_EQ(tiltMoves(), QStringList { QStringLiteral("12000") });

    sim().clearCalls();
    view().RunParam.DriftOnOff = true;
    // 0.0005 degrees is half a stage unit, too little to move. The call still succeeds and the
    // target stays at the start tilt of 250.
    view().RunParam.TiltOffset = 0.0005;
    view().FStartTilt = 250.0;
    view().TiltOffsetDone = 0.0;
    own();
    ASSERT_TRUE(view().TiltStage());
    EXPECT_TRUE(tiltMoves().isEmpty());
    EXPECT_DOUBLE_EQ(view().TargetTilt, 250.0);
    EXPECT_DOUBLE_EQ(view().TiltOffsetDone, 0.0);
}

TEST_F(DriftTilt, AStageHeldByAnotherProgramStopsTheRunNamingIt)
{
    // SetUp took the stage for the process view, so that claim must be released before another
    // name can hold it.
    KyrCom->ReleaseStageOwner(KyrCom->GetStageOwnerKey());
    (void)KyrCom->AcquireStageOwner(QStringLiteral("NAVIGATION"));
    view().RunParam.TiltOffset = 12.0;
    EXPECT_EQ(view().TiltRunState(7), 41);
    EXPECT_TRUE(tiltMoves().isEmpty());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("NAVIGATION")));
}

TEST_F(DriftTilt, TheReferenceIsForeshortenedAlongYAtTheTilt)
{
    drift().SetDriftState({ 0.1, 40, 60, 2.0, 4.0, 5.0, 10.0 });
    view().SaveTiltStart();
    view().RunParam.TiltOffset = 60.0;
    drift().Param.TiltStep = 15;
    // With 45 degrees done, the 15 degree step reaches 60. The reference shrinks by the cosine of
    // the whole tilt, not of the last step: 60 x 0.5 = 30 and 4.0 x 0.5 = 2.0, while the X values
    // stay.
    view().TiltOffsetDone = 45.0;
    ASSERT_TRUE(view().TiltStage());
    TDriftState s;
    drift().GetDriftState(s);
    EXPECT_TRUE(view().TiltCorrected);
    EXPECT_EQ(s.CenterX, 40);
    EXPECT_EQ(s.CenterY, 30);
    EXPECT_NEAR(s.OriginY, 2.0, 1e-9);
    EXPECT_NEAR(s.OriginX, 2.0, 1e-9);
}

TEST_F(DriftTilt, ScalingTheReferenceKeepsADarkShareAboveItsFloor)
{
    const TDriftState s { 0.01, 41, -20, 3.0, -1.0, 5.0, 6.0 };
    const TDriftState half = TFactoryForm::ScaledDriftReference(s, 0.5, true);
    // The ratio shrinks with the square of the factor, 0.01 x 0.25 = 0.0025, and the centre 20.5
    // becomes 20.
    EXPECT_EQ(half, (TDriftState { 0.0025, 20, -10, 1.5, -0.5, 5.0, 7.0 }));
    const TDriftState tiny = TFactoryForm::ScaledDriftReference(s, 0.1, false);
    // The square gives 0.01 x 0.01 = 0.0001, which is below the floor and comes out as 0.0005.
    // With the last argument false, centre and origin keep their values.
    EXPECT_DOUBLE_EQ(tiny.BestRatio, 0.0005);
    EXPECT_DOUBLE_EQ(tiny.LineWide, 4.6);
    EXPECT_EQ(tiny.CenterX, 41);
    EXPECT_DOUBLE_EQ(tiny.OriginY, -1.0);
}

TEST_F(DriftTilt, TiltBackRestoresTiltAndMagnification)
{
    view().FStartTilt = 1500.0;
    view().FStartMagIndex = 12;
    view().MagLoweredForTilt = true;
    view().FDriftLimitExtra = 80;
    // The reference was taken at the lowered index 10; going back must move it to 12 together with
    // the magnification.
    drift().FRefMagIndex = 10;
    sim().clearCalls();
    view().TiltBack();
    EXPECT_EQ(tiltMoves(), QStringList { QStringLiteral("1500") });
    EXPECT_DOUBLE_EQ(view().TargetTilt, 1500.0);
    EXPECT_TRUE(callsOf("SetSignalInput").contains(QStringLiteral("0,12")));
    EXPECT_EQ(drift().FRefMagIndex, 12);
    EXPECT_EQ(view().FDriftLimitExtra, 0);
    EXPECT_FALSE(view().MagLoweredForTilt);
}

TEST_F(DriftTilt, AMarkNotFoundStopsOrGoesOnWithoutPeriodicCorrection)
{
    struct Row {
        uint8_t startMode;
        int answer;
        bool stop;
    };
    // Start mode 2 stops without asking, even with a Yes waiting. In mode 0 the answer decides,
    // and going on is what switches the drift correction off.
    for (const Row r : { Row { 0, mrNo, true }, Row { 0, mrYes, false }, Row { 2, mrYes, true } }) {
        testenv::dialogs().clear();
        view().FStartMode = r.startMode;
        view().FAbortCode = 0;
        view().DriftActive = true;
        view().RunParam.DriftOnOff = true;
        testenv::dialogs().answer(r.answer);
        EXPECT_EQ(view().AskReferenceNotFound(), r.stop) << int(r.startMode) << r.answer;
        EXPECT_EQ(view().FAbortCode, r.stop ? 2 : 0);
        EXPECT_EQ(view().RunParam.DriftOnOff, r.stop);
        EXPECT_EQ(view().DriftActive, r.stop);
        EXPECT_EQ(testenv::dialogs().texts().size(), r.startMode == 2 ? 0 : 1);
    }
}

} // namespace factoryformtilttest
