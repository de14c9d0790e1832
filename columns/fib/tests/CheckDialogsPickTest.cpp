// The focus and stigma checker and the aperture-position check take a point
// picked on an image while they wait for it.
#include <gtest/gtest.h>

#include "columns/fib/ApPositionCheckDlg.h"
#include "columns/fib/FocusStigmaChecker.h"
#include "columns/fib/tests/FibFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/StdCtrls.h"

namespace checkdialogspicktest
{

// Both dialogs over an active screen whose scan control is 800 x 600.
class FibCheckerPick : public FibTest
{
protected:
    void SetUp() override
    {
        FibTest::SetUp();
        scan_.resize(800, 600);
        // A real frame grabber and an image window: the step scan may start again.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        for (int s = 0; s < 2; ++s) {
            sm().RecordOf(s)->ScanCtrl = &scan_;
            sm().RecordOf(s)->ImageForm = &host_;
        }
        CreateForm(FocusStigCheckDlg);
        CreateForm(ApPositionCheckDlg);
    }
    void TearDown() override
    {
        FocusStigCheckDlg->Free();
        ApPositionCheckDlg->Free();
        for (int s = 0; s < 2; ++s) {
            sm().RecordOf(s)->ScanCtrl = nullptr;
            sm().RecordOf(s)->ImageForm = nullptr;
        }
        FibTest::TearDown();
    }
    static void press(TKyrBtn* b)
    {
        b->setEnabled(true);
        b->setDown(true);
        b->Click();
    }
    static QStringList messages() { return testenv::dialogs().texts(); }
    QWidget host_;
    TAxScanForm scan_;
};

} // namespace checkdialogspicktest

using checkdialogspicktest::FibCheckerPick;

TEST_F(FibCheckerPick, TheAperturePickMovesTheCentreByItsShareOfTheGridAndEndsAdjusting)
{
    TApPositionCheckDlg& d = *ApPositionCheckDlg;
    struct Case {
        bool stigma;
        int dx, dy;
        QString label;
    };
    // Five cells of 50 units: a pick 80 px right of the centre of the 800 px
    // image is a tenth of 250 units, 160 px down a quarter of 600 px.
    const Case cases[] = {
        { false, 80, -150, QStringLiteral("Ap # 7(125,82)") },
        { false, 8, 0, QStringLiteral("Ap # 7(102,20)") }, // 2.5 rounds to the even 2
        { true, 400, 300, QStringLiteral("Ap # 7( 0.28,-0.17)") },
    };
    for (const Case& c : cases) {
        d.FTargetAp = 7;
        d.FCenterX = 100;
        d.FCenterY = 20;
        d.FCenterStigmaX = 0.003;
        d.FCenterStigmaY = 0.008;
        d.CheckBox_Stigma->setChecked(c.stigma);
        press(d.KyrBtn_AdjustStep);
        ASSERT_TRUE(d.FAdjusting);
        EXPECT_TRUE(fibcheckers::TakePick(c.dx, c.dy));
        EXPECT_EQ(d.Label_ApNumber->Caption(), c.label);
        EXPECT_FALSE(d.KyrBtn_AdjustStep->Down());
        EXPECT_FALSE(d.FAdjusting) << "one pick per adjusting";
    }
    EXPECT_NEAR(d.FCenterStigmaX, 0.003 + 0.025, 1e-12);
    EXPECT_NEAR(d.FCenterStigmaY, 0.008 - 0.025, 1e-12);
    EXPECT_FALSE(fibcheckers::TakePick(1, 1)) << "nobody waits";
}

TEST_F(FibCheckerPick, TheFocusPickSetsTheFocusAtItsRowOfTheStepImageAndRefusesOneOutOfRange)
{
    TFocusStigCheckDlg& d = *FocusStigCheckDlg;
    struct Case {
        double centre;
        int dy;
        double focus; // sent; 0 none
        QString message;
    };
    // Three rows over a range of 1: the image covers 1.5, its top edge 300 px
    // up has the lowest focus, its bottom edge the highest.
    const Case cases[] = {
        { 5.0, 150, 4.625, QString() },
        { 5.0, -300, 5.75, QString() },
        { 9.5, -300, 0.0, QStringLiteral("Focus Range Over Error") },
    };
    for (const Case& c : cases) {
        KyrCom->SetOLFine(1.0);
        testenv::dialogs().clear();
        d.FStepMode = 0;
        d.FFocusRange = 1.0;
        d.FCenterFocus = c.centre;
        press(d.KyrBtn_AdjustStepScanFS);
        ASSERT_TRUE(d.FAdjusting);
        EXPECT_TRUE(fibcheckers::TakePick(0, c.dy));
        EXPECT_NEAR(KyrCom->GetOLFSet(), c.focus > 0.0 ? c.focus : 1.0, 1e-9) << c.dy;
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList { c.message });
        EXPECT_FALSE(d.KyrBtn_AdjustStepScanFS->Down());
        EXPECT_TRUE(d.KyrBtn_StartStepScanFS->Down()) << "the step scan runs again around the pick";
        d.KyrBtn_StartStepScanFS->setDown(false);
        d.KyrBtn_StartStepScanFSClick(d.KyrBtn_StartStepScanFS);
    }
}

TEST_F(FibCheckerPick, ASpotStigmaPickIsKeptPerAxisWithinItsRangeAndTheDynamicPageKeepsAdjusting)
{
    TFocusStigCheckDlg& d = *FocusStigCheckDlg;
    d.FSpotMode = 1;
    d.FSpotCount = 3;
    d.FSpotStigmaRange = 4.0; // the spots cover 6
    d.FSpotCenterStigmaX = 8.0;
    d.FSpotCenterStigmaY = 1.0;
    d.FPickedStigmaX = d.FPickedStigmaY = -1.0;
    press(d.KyrBtn_AdjustSpot);
    EXPECT_TRUE(fibcheckers::TakePick(400, 300));
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Stigma X Range Over Error") });
    EXPECT_DOUBLE_EQ(d.FPickedStigmaX, -1.0);
    EXPECT_DOUBLE_EQ(d.FPickedStigmaY, 1.0 - 3.0);
    EXPECT_FALSE(d.FAdjusting);

    // Dynamic stigma: 20.48 over the image, around the column's own values.
    KyrCom->SetStigmaX(0.5);
    KyrCom->SetStigmaY(-0.5);
    d.FDynamicMode = 1;
    press(d.KyrBtn_AdjustDynamicFS);
    EXPECT_TRUE(fibcheckers::TakePick(40, 30));
    EXPECT_NEAR(KyrCom->GetStigmaXSet(), 0.5 + 40 / 400.0 * 10.24, 1e-9);
    EXPECT_NEAR(KyrCom->GetStigmaYSet(), -0.5 - 30 / 300.0 * 10.24, 1e-9);
    EXPECT_TRUE(d.FAdjusting);
    EXPECT_TRUE(d.KyrBtn_AdjustDynamicFS->Down());
}
