/*
 * Tests the rotation input dialog: the address it proposes from a measured angle, the checks on
 * typed text, and the move sent on OK. Tests fill the combo box, press OK through its handler and
 * read the MoveAxes call recorded by the simulator. Addresses are in degrees and the call carries
 * thousandths.
 */
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageRotInputDlg.h"
#include "stage/tests/StageWindowFixture.h"

namespace
{

class StageRotInputTest : public StageWindowTest
{
protected:
    void SetUp() override
    {
        StageWindowTest::SetUp();
        dlg = new TStageRotInputDlg();
        dlg->DoCreate();
    }
    void TearDown() override
    {
        delete dlg;
        StageWindowTest::TearDown();
    }
    // The angle and the check box are set before ShowProposal, which computes the text from both.
    QString proposal(float angle, bool vertical)
    {
        dlg->RotationValue = angle;
        dlg->CheckBox_Vertical->setChecked(vertical);
        dlg->ShowProposal();
        return dlg->CbBox_Raddr->Text();
    }
    void confirm(const QString& text)
    {
        dlg->CbBox_Raddr->setEditText(text);
        dlg->OKBtnClick(dlg->OKBtn);
    }
    TStageRotInputDlg* dlg = nullptr;
};

TEST_F(StageRotInputTest, TheProposalIsARelativeAddressLeftJustifiedInEightCharacters)
{
    // The number is padded to eight characters and a plus sign is put in front of a positive one,
    // which makes nine. For vertical the dialog takes a quarter turn off or adds it, here
    // whichever leaves the smaller turn: 30.5 - 90 = -59.5 and -10 + 90 = 80.
    EXPECT_EQ(proposal(30.5f, false), QStringLiteral("+30.500  "));
    EXPECT_EQ(proposal(30.5f, true), QStringLiteral("-59.500 "));
    EXPECT_EQ(proposal(-10.0f, true), QStringLiteral("+80.000  "));
    EXPECT_TRUE(dlg->OKBtn->isEnabled());
}

TEST_F(StageRotInputTest, AnUnparsableAddressDisablesOKWithABeep)
{
    dlg->CbBox_Raddr->setEditText(QStringLiteral("x"));
    EXPECT_FALSE(dlg->OKBtn->isEnabled());
    EXPECT_GE(testenv::dialogs().beeps, 1);
    // No click is needed; changing the text checks it again, and a doubled minus is a valid
    // address.
    dlg->CbBox_Raddr->setEditText(QStringLiteral("--5"));
    EXPECT_TRUE(dlg->OKBtn->isEnabled());
}

TEST_F(StageRotInputTest, AnAbsoluteThreeHundredSeventyTurnsToTenLeavingTiltAlone)
{
    com().SetRotCenterX(0.0);
    com().SetRotCenterY(0.0);
    placeStage(0, 0, 0, 1000, 0);
    sim().clearCalls();
    confirm(QStringLiteral("370"));
    const QStringList moves = callsOf("MoveAxes");
    ASSERT_EQ(moves.size(), 1);
    const QStringList a = moves.first().split(',');
    // 370 is reduced by a full turn to 10 before it is sent.
    EXPECT_DOUBLE_EQ(a[4].toDouble(), 10000.0);
    EXPECT_EQ(a.mid(5), (QStringList { "0", "0", "0", "2", "0" }));
    EXPECT_EQ(dlg->ModalResult(), mrOk);
}

TEST_F(StageRotInputTest, ARelativeQuarterTurnTurnsXYAboutTheRotationCentre)
{
    com().SetRotCenterX(100.0);
    com().SetRotCenterY(100.0);
    // The centre is at 100000, so dx is -90000 and dy is -80000. A quarter turn gives X = 100000 -
    // 80000 and Y = 100000 + 90000.
    placeStage(10000, 20000, 5000, 0, 0);
    sim().clearCalls();
    confirm(QStringLiteral("+90"));
    const QStringList a = callsOf("MoveAxes").value(0).split(',');
    // Without a recorded call, value(0) is an empty string that splits into one field, so the size
    // check protects the indexing below.
    ASSERT_EQ(a.size(), 10);
    EXPECT_NEAR(a[0].toDouble(), 20000.0, 1e-6);  // cx + dy
    EXPECT_NEAR(a[1].toDouble(), 190000.0, 1e-6); // cy - dx
    EXPECT_NEAR(a[2].toDouble(), 5000.0, 1e-6);
    EXPECT_NEAR(a[4].toDouble(), 90000.0, 1e-6);
}

TEST_F(StageRotInputTest, TheUpMoveConfirmationComesBackWhateverTheMoveDoes)
{
    // Both starting values are needed: a dialog that left the confirmation at one fixed setting
    // would pass with just one.
    for (bool before : { true, false }) {
        com().SetUpConfirm(before);
        sim().failCall(SockServer::Stage, 20, E_FAIL, 1, QStringLiteral("refused"));
        confirm(QStringLiteral("+10"));
        EXPECT_EQ(com().GetUpConfirm(), before);
        EXPECT_FALSE(testenv::dialogs().requests.empty()); // the failure was reported
        // Removes the reported failure before the second confirm in the same pass.
        testenv::dialogs().clear();
        confirm(QStringLiteral("+10"));
        EXPECT_EQ(com().GetUpConfirm(), before);
    }
}

} // namespace
