// The aperture position check: the spot grid, the pick that moves the
// centre, a drive that never arrives, and what the dialog offers by user level.
#include <gtest/gtest.h>

#include "columns/fib/tests/CheckerFixture.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/SockServers.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "maintenance/mainte/MainteApp.h"
#include "screens/conditions/BeamCtrl.h"

namespace apositionchecktest
{

// Starts each test with the aperture at (300, -20), away from zero and different on each axis, so
// that a swapped axis or a lost sign shows in the recorded moves.
class ApPositionCheckTest : public CheckerTest
{
protected:
    void SetUp() override
    {
        CheckerTest::SetUp();
        TApPositionCheckDlg& d = dlg();
        // No condition changes: the column stays as it is.
        d.FTargetCond = 16;
        d.FCheckCond = 16;
        // The tests count on index 0 being the grid of three cells a side, nine in all.
        d.RdGroup_StepCount->setItemIndex(0);
        d.CbBox_SpotTime->setItemIndex(0);
        // The handler is called directly, so the dialog takes the spot time whether or not setting
        // the index reports a change.
        d.CbBox_SpotTimeChange(d.CbBox_SpotTime);
        OleCheck(CoSockAperture::Create()->SetPosition(300, -20));
        // The drive gets time to arrive before the calls are cleared; otherwise this positioning
        // could mix with the moves a test compares.
        WaitWithMessages(1000);
        sim().clearCalls();
    }
    static TApPositionCheckDlg& dlg() { return *ApPositionCheckDlg; }
    // The moves of a grid of n cells a side around (cx, cy), row by row.
    static QStringList gridMoves(int n, int step, int cx, int cy, int cells)
    {
        QStringList out;
        // k % n is the column and k / n the row, while n / 2 is cut to a whole number. With n = 3,
        // step 50 and the centre (300, -20), cell 0 gives x250 y-70, cell 4 the centre itself and
        // cell 8 x350 y30.
        for (int k = 0; k < cells; ++k) {
            out << QStringLiteral("x%1").arg(cx + (k % n - n / 2) * step);
            out << QStringLiteral("y%1").arg(cy + (k / n - n / 2) * step);
        }
        return out;
    }
};

} // namespace apositionchecktest

using apositionchecktest::ApPositionCheckTest;

TEST_F(ApPositionCheckTest, ThreeCellsOfFiftyVisitNinePositionsRowByRowWithASpotEachAndEndAtTheCentre)
{
    TApPositionCheckDlg& d = dlg();
    const uint64_t before = sim().specimen()->Revision();
    press(d.KyrBtn_StartStep);
    ASSERT_TRUE(d.Timer_ApPositionCheck->enabled());
    // The button coming up by itself marks the end of the sequence. The bound of 400 waits of 200
    // ms keeps a sequence that hangs from holding up the test run.
    for (int i = 0; i < 400 && d.KyrBtn_StartStep->Down(); ++i)
        WaitWithMessages(200);

    EXPECT_FALSE(d.KyrBtn_StartStep->Down());
    EXPECT_FALSE(d.Timer_ApPositionCheck->enabled());
    EXPECT_EQ(d.FCenterX, 300);
    EXPECT_EQ(d.FCenterY, -20);
    // The whole list is compared, so an extra, missing or swapped move fails as well. The closing
    // pair is the return from the last cell at x350 y30.
    EXPECT_EQ(apertureMoves(), (gridMoves(3, 50, 300, -20, 9) + QStringList { "x300", "y-20" }));
    EXPECT_EQ(d.Label_Progress->Caption(), QStringLiteral("9/9"));
    EXPECT_GE(sim().specimen()->Revision(), before + 9) << "one burnt spot a cell";
    EXPECT_TRUE(d.KyrBtn_AdjustStep->isEnabled());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(ApPositionCheckTest, StoppingBeforeTheLastCellPutsTheApertureBackAtTheCentre)
{
    TApPositionCheckDlg& d = dlg();
    press(d.KyrBtn_StartStep);
    // FSpotIndex counts from 0, so 2 means the third cell has its turn and the grid is still far
    // from complete.
    while (d.FSpotIndex < 2)
        WaitWithMessages(100);
    release(d.KyrBtn_StartStep);
    const QStringList moves = apertureMoves();
    // Two cells and the return make three pairs of x and y. The check also makes sure that the
    // last two entries exist before they are taken.
    ASSERT_GE(moves.size(), 6);
    EXPECT_EQ(moves.mid(moves.size() - 2), (QStringList { "x300", "y-20" }));
    sim().clearCalls();
    WaitWithMessages(2000);
    EXPECT_TRUE(apertureMoves().isEmpty()) << "the sequence has ended";
}

TEST_F(ApPositionCheckTest, AStuckDriveIsSentAgainEveryTwentyFifthTryAndGivenUpAfterAHundredAsAStop)
{
    TApPositionCheckDlg& d = dlg();
    press(d.KyrBtn_StartStep);
    // The centre is read, then the drive sticks where it stands.
    while (d.FSpotState == 1)
        WaitWithMessages(200);
    sim().stickAperture(true);
    for (int i = 0; i < 200 && d.KyrBtn_StartStep->Down(); ++i)
        WaitWithMessages(200);

    EXPECT_EQ(messages(), QStringList { QStringLiteral("Can not Aperture Move. ") });
    EXPECT_FALSE(d.KyrBtn_StartStep->Down());
    EXPECT_FALSE(d.Timer_ApPositionCheck->enabled());
    // The first cell's move, sent again at tries 25, 50, 75 and 100, then the centre.
    QStringList expected;
    // One first try and four repeats make five equal pairs; 300 - 50 and -20 - 50 are the first
    // cell of the grid.
    for (int i = 0; i < 5; ++i)
        expected << "x250" << "y-70";
    expected << "x300" << "y-20";
    EXPECT_EQ(apertureMoves(), expected);
    EXPECT_EQ(d.Label_Progress->Caption(), QStringLiteral("1/9")) << "the cell the drive did not reach";
    EXPECT_EQ(d.FSpotIndex, 0);
    EXPECT_TRUE(d.KyrBtn_AdjustStep->isEnabled());
}

TEST_F(ApPositionCheckTest, APickEvenAtTheCentreEndsAdjustingAndMovesTheApertureToTheNewCentre)
{
    TApPositionCheckDlg& d = dlg();
    struct Case {
        int dx, dy;
        QStringList moves;
    };
    // Three cells of 50 over the 500-pixel picture: 150 units across it.
    const Case cases[] = {
        { 0, 0, { "x300", "y-20" } },
        { 100, -50, { "x330", "y-5" } },
    };
    // A pick shifts the centre by its share of the picture, with y counted upwards: 100 / 500 *
    // 150 = 30 gives x330, and 50 pixels up, 50 / 500 * 150 = 15, gives y-5.
    for (const Case& c : cases) {
        // A pick changes the centre, so each case sets it back before adjusting starts.
        d.FCenterX = 300;
        d.FCenterY = -20;
        press(d.KyrBtn_AdjustStep);
        ASSERT_TRUE(d.FAdjusting);
        EXPECT_EQ(sm().GetMouseActionOfForm(&host), 7);
        EXPECT_FALSE(Form_KyrMain->RdGroup_MouseAction && Form_KyrMain->RdGroup_MouseAction->isEnabled());
        sim().clearCalls();
        EXPECT_TRUE(fibcheckers::TakePick(c.dx, c.dy));
        EXPECT_FALSE(d.FAdjusting);
        EXPECT_FALSE(d.KyrBtn_AdjustStep->Down());
        EXPECT_NE(sm().GetMouseActionOfForm(&host), 7);
        WaitWithMessages(1000);
        EXPECT_EQ(apertureMoves(), c.moves) << c.dx;
        EXPECT_EQ(d.FAdjustState, 3);
    }
}

TEST_F(ApPositionCheckTest, TheSpotsLieAtTheCellCentresOfThePictureInTheThousandPixelFrame)
{
    struct Case {
        int side;
        QPoint first, last;
    };
    // 1000 pixels start at the DAC origin 48; 500 pixels 250 pixels of 4 units further in.
    const Case cases[] = {
        { 1000, { 48 + 666, 48 + 666 }, { 48 + 2 * 1332 + 666, 48 + 2 * 1332 + 666 } },
        { 500, { 1048 + 332, 1048 + 332 }, { 1048 + 2 * 664 + 332, 1048 + 2 * 664 + 332 } },
    };
    // Cells are cut to whole pixels before they are scaled by 4: 1000 / 3 = 333 pixels or 1332
    // units, half of it 666, and 500 / 3 = 166 pixels or 664 units, half of it 332.
    for (const Case& c : cases) {
        scan.resize(c.side, c.side);
        fibcheckers::ScanFrame f;
        ASSERT_TRUE(fibcheckers::ActiveFrame(f));
        EXPECT_EQ(fibcheckers::GridSpot(f, 0, 3), c.first) << c.side;
        EXPECT_EQ(fibcheckers::GridSpot(f, 8, 3), c.last) << c.side;
    }
    scan.resize(0, 500);
    fibcheckers::ScanFrame f;
    EXPECT_FALSE(fibcheckers::ActiveFrame(f));
    // Adjusting is switched on directly, so that the missing width, and not an idle dialog, is
    // what turns the pick away.
    dlg().FAdjusting = true;
    dlg().FCenterX = 7;
    dlg().AdjustByDrag(10, 10);
    EXPECT_EQ(dlg().FCenterX, 7) << "a control of no width takes no pick";
}

TEST_F(ApPositionCheckTest, BelowLevelThreeTheStigmaCheckIsHiddenAndOffAndTheWideViewRefusesAStart)
{
    TApPositionCheckDlg& d = dlg();
    KyrSysInfo = new TKyrSysInfo();
    for (uint8_t level : { 3, 1 }) {
        KyrSysInfo->UserLevel = level;
        // Ticked again for each level, so that FormShow has to clear it below level 3 and leave it
        // alone at 3.
        d.CheckBox_Stigma->setChecked(true);
        d.FormShow(&d);
        EXPECT_EQ(d.CheckBox_Stigma->isVisibleTo(&d), level >= 3);
        EXPECT_EQ(d.CbBox_StigmaStep->isVisibleTo(&d), level >= 3);
        EXPECT_EQ(d.CheckBox_Stigma->Checked(), level >= 3);
        EXPECT_EQ(d.CbBox_TargetCondName->isEnabled(), level >= 3);
    }
    delete KyrSysInfo;
    KyrSysInfo = nullptr;

    sm().GetFibScanCtrl()->WideViewOn = true;
    testenv::dialogs().clear();
    press(d.KyrBtn_StartStep);
    EXPECT_FALSE(d.KyrBtn_StartStep->Down());
    EXPECT_FALSE(d.Timer_ApPositionCheck->enabled());
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Now Wide View Mode. Please Change Beam Condition") });
    sm().GetFibScanCtrl()->WideViewOn = false;
}

TEST_F(ApPositionCheckTest, TheMaintenanceWindowsApertureButtonShowsTheCheckBesideIt)
{
    // The window is created, and later deleted, only when none exists, so one that belongs to
    // others is left in place.
    const bool own = MainteForm == nullptr;
    if (own)
        MainteForm = new TMainteForm();
    auto* call = MainteForm->ControlAs<TKyrBtn>("KyrBtn_ApPosCall");
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->toolTip().isEmpty()) << "the function is there";
    EXPECT_FALSE(TMainteForm::IsUnavailable(call));
    // If the dialog were already visible, the check after the click would prove nothing.
    ASSERT_FALSE(dlg().isVisible());
    call->Click();
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_EQ(dlg().windowTitle(), QStringLiteral("Aperture Position Check"));
    // The check works as it does from anywhere: a spot start runs its grid.
    press(dlg().KyrBtn_StartStep);
    EXPECT_TRUE(dlg().Timer_ApPositionCheck->enabled());
    // Button up first, then the click handler: the handler reads the button's state, so this order
    // makes it a stop.
    dlg().KyrBtn_StartStep->setDown(false);
    dlg().KyrBtn_StartClick(dlg().KyrBtn_StartStep);
    dlg().hide();
    if (own) {
        delete MainteForm;
        MainteForm = nullptr;
    }
}
