/*
 * Checks how the main window's CenterPoint shares an offset between stage moves and beam shifts.
 * The tests set up an image record and a drag line, make the call and compare the commands the
 * simulator logged, so the log must be emptied between preparation and the checked call. The beam
 * source, the machine's settings and a visible calibration window can overrule the line's centring
 * type for one call, and several tests check that the type is back afterwards. The last two tests
 * cover the delayed centre mark and the limits of the magnification index.
 */
#include <memory>

#include <gtest/gtest.h>

#include "columns/ar/ArAdjForm.h"
#include "columns/asem/ASEMCalibForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Exceptions.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/hires/tests/HiResFixture.h"
#include "shell/main/KyrMainForm.h"

namespace
{

using Offset = TForm_KyrMain::TCenterOffset;

// The drag line keeps a plain pointer to info_, so a test can change the image record after SetUp
// and the next centring call sees it.
class CentringTest : public HiResTest
{
protected:
    void SetUp() override
    {
        HiResTest::SetUp();
        line_ = std::make_unique<TKYRDragLine>();
        line_->resize(1000, 1000);
        line_->ImageInfo = &info_;
        // A known start for every test: zero shift leaves the beam its full range both ways, and Z
        // safety is on so that a call that fails to restore it shows up.
        KyrCom->SetBeamShift(0.0, 0.0);
        KyrCom->SetZSafety(true);
        sim().clearCalls();
    }
    void TearDown() override
    {
        // The widget goes before the base fixture takes down what it was created on.
        line_.reset();
        HiResTest::TearDown();
    }
    Offset center(TCenteringType type, Offset offset, uint8_t beamSrc = 0)
    {
        info_.BeamSrc = beamSrc;
        line_->CenteringType = type;
        // CenterPoint must overwrite this in every case: -1 is no expected result, so an output
        // left unset fails the comparison.
        Offset moved { -1.0, -1.0 };
        Form_KyrMain->CenterPoint(line_.get(), offset, moved);
        return moved;
    }
    static QStringList stageMoves() { return callsOf("MoveXYRelative"); }
    static QStringList beamShifts()
    {
        // Pairs the n-th X command with the n-th Y command. An X or Y without its partner is
        // dropped, so an empty list does not prove that no single-axis command went out.
        QStringList out;
        const QStringList x = callsOf("SetBeamShiftX");
        const QStringList y = callsOf("SetBeamShiftY");
        for (int i = 0; i < x.size() && i < y.size(); ++i)
            out << x[i] + ',' + y[i];
        return out;
    }
    TImageInfo info_;
    std::unique_ptr<TKYRDragLine> line_;
};

} // namespace

// Full-scale shift 10 um: 2 units per micrometre, the beam takes up to 5 um.
TEST_F(CentringTest, IonImageCasesShareTheOffsetBetweenBeamAndStage)
{
    struct Case {
        const char* name;
        TCenteringType type;
        Offset offset;
        // The shift already on the beam when the call starts. In the second case -2 units are 1 um
        // already made; with the 8 um asked for that is 9 um, beyond the beam's 5, so the stage
        // gets all 9.
        double presentX; // units
        QStringList beam;
        QStringList stage;
        // Only the stage's share is reported here: 3 um taken by the beam gives 0. X changes sign
        // on its way to the beam (3 um becomes -6 units) while Y keeps it (-2 um becomes -4).
        Offset moved;
    };
    const std::vector<Case> cases {
        { "both, within the beam's range: beam only, a zero stage move still goes out",
            TCenteringType::ctStageBeamBoth, { 3.0, 0.0 }, 0.0, { "-6,0" }, { "0,0" }, { 0.0, 0.0 } },
        { "both, beyond: the beam returns to zero and the stage takes the shift already made too",
            TCenteringType::ctStageBeamBoth, { 8.0, 0.0 }, -2.0, { "0,0" }, { "9,0" }, { 9.0, 0.0 } },
        { "beam only, beyond: nothing moves", TCenteringType::ctBeamOnly, { 8.0, 0.0 }, 0.0, {}, {}, { 0.0, 0.0 } },
        { "beam only, within", TCenteringType::ctBeamOnly, { 0.0, -2.0 }, 0.0, { "0,-4" }, {}, { 0.0, 0.0 } },
        { "stage only", TCenteringType::ctStageOnly, { 4.0, -7.0 }, 0.0, {}, { "4,-7" }, { 4.0, -7.0 } },
    };
    for (const Case& c : cases) {
        KyrCom->SetBeamShift(c.presentX, 0.0);
        ASSERT_DOUBLE_EQ(KyrCom->GetBeamShiftX(), c.presentX) << c.name;
        // Setting the present shift may itself be logged, and must not count as part of the
        // centring.
        sim().clearCalls();
        const Offset moved = center(c.type, c.offset);
        EXPECT_EQ(beamShifts(), c.beam) << c.name;
        EXPECT_EQ(stageMoves(), c.stage) << c.name;
        EXPECT_DOUBLE_EQ(moved.X, c.moved.X) << c.name;
        EXPECT_DOUBLE_EQ(moved.Y, c.moved.Y) << c.name;
        EXPECT_EQ(line_->CenteringType, c.type) << c.name;
        EXPECT_TRUE(KyrCom->GetZSafety()) << c.name;
    }
}

TEST_F(CentringTest, AnArgonImageWithoutTheSecondColumnIsCentredByTheStage)
{
    const Offset moved = center(TCenteringType::ctStageBeamBoth, { 2.0, 1.0 }, 4);
    EXPECT_EQ(stageMoves(), QStringList { "2,1" });
    EXPECT_TRUE(beamShifts().isEmpty());
    EXPECT_DOUBLE_EQ(moved.X, 2.0);
}

TEST_F(CentringTest, OnASecondFibMachineEveryImageIsCentredByTheBeamOnly)
{
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    // With the stage tilted the image offset still goes out as plain 2 units per micrometre, and
    // the stage-only type set on the line is overruled for this call.
    info_.PosiT = 55.0;
    const Offset moved = center(TCenteringType::ctStageOnly, { 1.0, 1.0 });
    EXPECT_TRUE(stageMoves().isEmpty());
    EXPECT_EQ(beamShifts(), QStringList { "-2,2" });
    EXPECT_DOUBLE_EQ(moved.X, 0.0);
    EXPECT_EQ(line_->CenteringType, TCenteringType::ctStageOnly);
}

TEST_F(CentringTest, OnASecondFibMachineAnArgonImageIsCentredByTheArgonDeflectorWithinItsRange)
{
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    CreateForm(FormArAdj);
    TArData& ar = *FormArAdj->ArData;
    ar.SetDefKX(2.0);
    ar.SetDefKY(2.0);
    double bx = 0.0;
    double by = 0.0;
    // The expected shift comes from the same conversion, with X negated as for the ion beam. The
    // factor of 2 set above then makes the deflector value twice the shift.
    ScreenManager->BeamCtrl->ArBeamToImageXY(-2.0, 1.0, bx, by);

    center(TCenteringType::ctStageBeamBoth, { 2.0, 1.0 }, 4);
    EXPECT_NEAR(ar.GetBeamShiftX(), bx, 1e-9);
    EXPECT_NEAR(ar.GetBeamShiftY(), by, 1e-9);
    EXPECT_NEAR(ar.DefX, 2.0 * bx, 1e-9) << "the shift goes out through the deflector";
    EXPECT_TRUE(stageMoves().isEmpty());

    // A second-column machine centres by the beam only: a larger step still
    // goes to the deflector, one beyond even that range moves nothing.
    const double before = ar.DefX;
    // The shift adds to the one already made, so the deflector is compared with its value before
    // the call.
    center(TCenteringType::ctStageBeamBoth, { 50.0, 0.0 }, 4);
    EXPECT_LT(ar.DefX, before - 50.0);
    const double kept = ar.DefX;
    center(TCenteringType::ctStageBeamBoth, { 500.0, 0.0 }, 4);
    EXPECT_DOUBLE_EQ(ar.DefX, kept);
    EXPECT_TRUE(stageMoves().isEmpty());
    FormArAdj->Free();
    FormArAdj = nullptr;
}

TEST_F(CentringTest, WhileTheSemCalibrationIsShownAnElectronImageIsCentredByTheStageOnly)
{
    TKYRDispInfo overlay;
    ProcessViewAccess access;
    // The view access refers to a local object, so it is cleared at the end of the test before
    // that object goes.
    access.DispInfo = [&overlay] { return &overlay; };
    SetProcessViewAccess(access);
    TOption* const kept = KyrOption;
    auto options = std::make_unique<TOption>(home);
    KyrOption = options.get();
    KyrOption->SetOption(QStringLiteral("ASEM"), true);
    auto wizard = std::make_unique<TFormASEMCalibration>();
    FormASEMCalibration = wizard.get();
    wizard->Show();
    ASSERT_TRUE(wizard->isVisible());
    // The type asks for the beam only, yet the visible window turns the call into a pure stage
    // move.
    const Offset moved = center(TCenteringType::ctBeamOnly, { 2.0, 1.0 }, 1);
    EXPECT_EQ(stageMoves(), QStringList { "2,1" });
    EXPECT_TRUE(beamShifts().isEmpty());
    EXPECT_DOUBLE_EQ(moved.X, 2.0);
    EXPECT_EQ(line_->CenteringType, TCenteringType::ctBeamOnly);

    // Hidden, the image's own centring type holds again: a beam-only move
    // beyond the beam's range moves nothing.
    wizard->Hide();
    sim().clearCalls();
    (void)center(TCenteringType::ctBeamOnly, { 80.0, 0.0 }, 1);
    EXPECT_TRUE(stageMoves().isEmpty());

    // Shown on a machine without the A-type column, the window is no
    // calibration of the electron image: its own centring type holds.
    KyrOption->SetOption(QStringLiteral("ASEM"), false);
    wizard->Show();
    sim().clearCalls();
    (void)center(TCenteringType::ctBeamOnly, { 80.0, 0.0 }, 1);
    EXPECT_TRUE(stageMoves().isEmpty());
    wizard.reset();
    KyrOption = kept;
    SetProcessViewAccess({});
}

TEST_F(CentringTest, AFailingStageMoveRestoresZSafetyAndTheCentringTypeBeforeTheErrorGoesOn)
{
    sim().failCall(SockServer::Stage, 11);
    info_.BeamSrc = 4; // argon: stage only for the call
    // Differs from the stage-only type used during the call, so a missing restore would be seen.
    line_->CenteringType = TCenteringType::ctBeamOnly;
    Offset moved;
    EXPECT_THROW(Form_KyrMain->CenterPoint(line_.get(), { 1.0, 1.0 }, moved), Exception);
    EXPECT_EQ(line_->CenteringType, TCenteringType::ctBeamOnly);
    EXPECT_TRUE(KyrCom->GetZSafety());
    sim().clearFailures();
}

TEST_F(CentringTest, TheCentreIsMarkedTwoHundredMillisecondsAfterTheMove)
{
    line_->SetActionStyle(TActionStyle::maSinglePoint);
    // Deliberately off centre: the line is 1000 x 1000, so the mark can reach 500, 500 only if the
    // timer sets it.
    line_->SetPoint(700, 300);
    (void)center(TCenteringType::ctStageOnly, { 1.0, 1.0 });
    ASSERT_NE(Form_KyrMain->CenterTimer, nullptr);
    EXPECT_TRUE(Form_KyrMain->CenterTimer->enabled());
    EXPECT_FALSE(line_->LineShown());
    // Messages must be handled while waiting or the timer could not fire; 250 ms leaves a margin
    // over its 200.
    WaitWithMessages(250);
    EXPECT_FALSE(Form_KyrMain->CenterTimer->enabled());
    EXPECT_EQ(line_->StartPoint(), QPoint(500, 500));
}

TEST_F(CentringTest, FewerStepsOfMagnificationAreBoundedToTheTable)
{
    const double fov = 100.0;
    const int index = GetMagIndexFromFov(2, fov);
    // The first argument is the number of steps taken off the index for this field of view: index
    // - (index + 5) is -5, held at 0. A negative count adds steps, and 40 more lands past the end,
    // held at 23.
    Form_KyrMain->SetMagIndexFromFovLess(index + 5, fov);
    EXPECT_EQ(sm().GetMagIndex(1), 0);
    Form_KyrMain->SetMagIndexFromFovLess(-40, fov);
    EXPECT_EQ(sm().GetMagIndex(1), 23);
}
