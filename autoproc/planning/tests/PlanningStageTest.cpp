// The stepping page on the simulated stage: moving to a reference and
// registering one from where the stage and the beam shift stand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/waferinfo/tests/WaferInfoFixture.h"
#include "platform/base/Clock.h"
#include "platform/vcl/StdCtrls.h"

namespace planningstagetest
{
// Drives the stepping controls of the planning window against the simulated stage in both
// directions: reference texts become a stage move, and the stage position comes back as a
// reference text. The fixture needs the auto-process window and its recipe before the planning
// window, and removes them in reverse. Within the test the move to B has to end before the
// position is read, and registering A depends on the beam shift set just before it.
class SteppingOnTheStage : public waferinfo_fixture::WaferInfoWindows
{
protected:
    void SetUp() override
    {
        WaferInfoWindows::SetUp();
        FormAutoProc = new TFormAutoProc();
        ASSERT_TRUE(FormAutoProc->AppendNewRecipe());
        FormProcPlanning = new TFormProcPlanning();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete FormProcPlanning;
        FormProcPlanning = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        WaferInfoWindows::TearDown();
    }
    // X, Y, Z (um) and tilt (mdeg) where the simulated stage stands.
    static std::array<float, 4> position()
    {
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        KyrCom->GetStagePosition(x, y, z, t, r);
        return { x, y, z, t };
    }
};
} // namespace planningstagetest

using planningstagetest::SteppingOnTheStage;

TEST_F(SteppingOnTheStage, RefBMovesTheStageThereAndRegistAReadsItBackLessTheBeamShift)
{
    TFormProcPlanning& p = *FormProcPlanning;
    p.DBEditStepCntX->setText(QStringLiteral("3"));
    p.DBEditStepCntY->setText(QStringLiteral("1"));
    p.EditRefPosiBX->setText(QStringLiteral("1.500"));
    p.EditRefPosiBY->setText(QStringLiteral("-2.250"));
    p.EditRefPosiBZ->setText(QStringLiteral("0.400"));
    p.KyrBtnDieABC_Click(p.KyrBtnDieB);
    // Gives the move time to end while messages are still handled. The texts are in mm and the
    // stage answers in um, so 1.500 must arrive as 1500.
    WaitWithMessages(60000);
    auto s = position();
    EXPECT_NEAR(s[0], 1500.0, 2.0);
    EXPECT_NEAR(s[1], -2250.0, 2.0);
    EXPECT_NEAR(s[2], 400.0, 2.0);

    KyrCom->SetBeamShiftX(4.0);
    KyrCom->SetBeamShiftY(-2.0);
    const double full = KyrCom->GetMaxBeamShift();
    ASSERT_GT(full, 0.0);
    s = position();
    p.KyrBtnRegAClick(p.KyrBtnRegA);
    ASSERT_NEAR(s[3], 0.0, 1e-6) << "untilted: the beam shift goes in as it is";
    // The shift counts in twentieths of half the story: 4.0 stands for 4/20 of the full shift in
    // um, and dividing by 1000 gives mm. X is reduced by the shift, while Y has it added: -2.0
    // lowers the result. The tolerance leaves room for the text's three decimals.
    EXPECT_NEAR(p.DBEditRefPosiX->text().toDouble(), (s[0] - 4.0 * full / 20.0) / 1000.0, 0.0006);
    EXPECT_NEAR(p.DBEditRefPosiY->text().toDouble(), (s[1] - 2.0 * full / 20.0) / 1000.0, 0.0006);
    EXPECT_TRUE(p.RefRegistered);
    EXPECT_DOUBLE_EQ(p.RefTilt, s[3] / 1000.0);
    EXPECT_DOUBLE_EQ(
        FormAutoProc->TableAutoProcRecipe->FieldByName(QStringLiteral("RefPosiX")).AsFloat(), p.DBEditRefPosiX->text().toDouble())
        << "reference A is the recipe's";
    // With a count of 3 there are two steps between A and B, so the pitch is the distance from the
    // new A to B's 1.5, halved.
    EXPECT_NEAR(p.DBEditStepPitchX->text().toDouble(), (1.5 - p.DBEditRefPosiX->text().toDouble()) / 2.0, 0.0006)
        << "registering runs Calc. Step Pitch";
}
