// The drift panels' reference buttons hand the drift-correction window its
// entry and closing steps, and the image gets back the brightness it had.
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "screens/manager/ScreenManager.h"

namespace
{

// Runs the real button handlers of the factory view against a drift window made for each test. The
// live debug settings are shared by the whole process, so they are saved before a test changes
// them and put back afterwards.
class DriftButtonsTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        // Saved before setGenesis, or TearDown would restore the changed value.
        saved_ = debugsettings::Live();
        setGenesis(0);
        CreateForm(FormDriftCorrect);
    }
    void TearDown() override
    {
        debugsettings::SetLive(saved_);
        FactoryViewFixture::TearDown();
    }
    static void setGenesis(uint8_t g)
    {
        // Changes one field of the current values and sets them all again, so the other settings
        // stay as they are.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = g;
        debugsettings::SetLive(v);
    }
    static void click(TKyrBtn* b, bool down)
    {
        // The state is set before the handler is called, because the handler reads Down() to
        // choose between press and release.
        b->setDown(down);
        b->OnClick(b);
    }
    // The sequence keeps its current step in the tag of its timer, and the timer is enabled while
    // the sequence runs.
    static std::intptr_t step() { return GetTag(FormDriftCorrect->Timer_DriftCorrect); }
    static bool running() { return FormDriftCorrect->Timer_DriftCorrect->enabled(); }
    debugsettings::Values saved_;
};

TEST_F(DriftButtonsTest, EachButtonStartsAndEndsItsStepsAndTheMakersSayWhatToDo)
{
    const struct {
        // A pointer to member lets the table name the button, and the loop looks it up in the
        // current view.
        TKyrBtn* TFactoryForm::*button;
        int pressed;
        int released;
        bool create;
        uint8_t markKind;
    } cases[] = {
        { &TFactoryForm::SPB_DriftSpot, 1, 30, true, 0 },
        { &TFactoryForm::SPB_DriftLine, 100, 30, true, 1 },
        { &TFactoryForm::SPB_DriftScan, 17, 16, false, 0 },
        { &TFactoryForm::SPB_DriftScanLine, 115, 16, false, 0 },
    };
    for (const auto& c : cases) {
        TKyrBtn* b = view().*c.button;
        // Neither create button writes 7, and -1 stands for an index not yet taken, so a press
        // that forgot to set its field would show.
        FormDriftCorrect->FMarkKind = 7;
        FormDriftCorrect->FRefMagIndex = -1;
        click(b, true);
        EXPECT_EQ(step(), c.pressed) << c.pressed;
        EXPECT_TRUE(running()) << c.pressed;
        EXPECT_EQ(view().KYRStatusBar_Factory->Panels()[2].Text,
            c.create ? QStringLiteral("Enter Reference Point") : QString())
            << c.pressed;
        // A create is checked for its mark kind and a check for its magnification index, since a
        // press sets one or the other. The markKind of the check rows is therefore not used.
        if (c.create)
            EXPECT_EQ(FormDriftCorrect->FMarkKind, c.markKind) << c.pressed;
        else
            EXPECT_EQ(FormDriftCorrect->FRefMagIndex, ScreenManager->GetMagIndexOfForm(&view())) << c.pressed;
        if (TAxScanForm* scan = ScreenManager->GetScanControlOfForm(&view())) {
            EXPECT_EQ(scan->AddScanFrameAvgMax, 1);
        }
        click(b, false);
        EXPECT_EQ(step(), c.released) << c.pressed;
        EXPECT_FALSE(running()) << c.pressed;
        EXPECT_TRUE(view().KYRStatusBar_Factory->Panels()[2].Text.isEmpty()) << c.pressed;
    }
}

TEST_F(DriftButtonsTest, ReleasingTheReferenceRestoresTheBrightnessOfItsPressAlsoAfterACheck)
{
    KyrCom->SetBrightness(12.5);
    // Read back instead of taken as 12.5, so the test compares readings with readings and does not
    // depend on how the value is stored.
    const double before = KyrCom->GetBrightness();
    KyrCom->SetBrightness(0.0);
    const double zero = KyrCom->GetBrightness();
    // If both settings read the same, the comparisons below would hold without any restoring.
    ASSERT_NE(zero, before);
    KyrCom->SetBrightness(12.5);
    click(view().SPB_DriftSpot, true);
    EXPECT_DOUBLE_EQ(KyrCom->GetBrightness(), zero);
    // A check pressed while the reference button is still down must not replace the kept
    // brightness with the zero now in force. Otherwise the last release would bring back zero and
    // not the first value.
    click(view().SPB_DriftScan, true);
    click(view().SPB_DriftScan, false);
    click(view().SPB_DriftSpot, false);
    EXPECT_DOUBLE_EQ(KyrCom->GetBrightness(), before);
}

TEST_F(DriftButtonsTest, TheLineCheckOnlyDrawsTheStoredMarkWithTheVirtualFrameGrabber)
{
    setGenesis(1);
    FormDriftCorrect->Param.LineLeft = 300;
    FormDriftCorrect->Param.LineRight = 399;
    FormDriftCorrect->Param.LineTop = 200;
    FormDriftCorrect->Param.LineHeight = 3;
    // A known step that none of the drift buttons starts with, so it shows at once if the press
    // hands the sequence a step after all.
    SetTag(FormDriftCorrect->Timer_DriftCorrect, 0);
    click(view().SPB_DriftScanLine, true);
    EXPECT_EQ(step(), 0);
    EXPECT_FALSE(running());
    EXPECT_TRUE(view().FLineEdgeShown);
    EXPECT_EQ(view().FLineEdge1.X1, 300);
    EXPECT_EQ(view().FLineEdge1.X2, 399);
    // The second edge lies at top + height, 200 + 3 = 203. The line runs from 300 to 399 with both
    // ends included.
    EXPECT_EQ(view().FLineEdge2.Y1, 203);
    EXPECT_FALSE(view().PaintBox_LineRef1->isHidden());
}

// The drift window writes the view's information of the mark it runs and
// releases the mark's buttons through the view's operations; each touches
// only its own memo or button.
TEST_F(DriftButtonsTest, TheDriftWindowWritesTheMemoAndReleasesTheButtonOfItsOwnMark)
{
    using M = ProcessViewDriftMark;
    const struct {
        M mark;
        TMemo* memo;
        TMemo* other;
    } memos[] = {
        { M::Spot, view().Memo_DriftInfo, view().Memo_DriftInfoLine },
        { M::Line, view().Memo_DriftInfoLine, view().Memo_DriftInfo },
    };
    for (const auto& c : memos) {
        // Both memos hold text beforehand: the old text must be gone from the one addressed, and
        // the other must keep its own.
        c.memo->setPlainText(QStringLiteral("old"));
        c.other->setPlainText(QStringLiteral("other"));
        ProcessViewClearDriftText(c.mark);
        ProcessViewShowDriftText(c.mark, QStringLiteral("  1 :(0.000,0.000)"));
        EXPECT_EQ(c.memo->toPlainText(), QStringLiteral("  1 :(0.000,0.000)"));
        EXPECT_EQ(c.other->toPlainText(), QStringLiteral("other"));
    }
    const struct {
        M mark;
        bool scan;
        TKyrBtn* button;
    } buttons[] = {
        { M::Spot, false, view().SPB_DriftSpot },
        { M::Spot, true, view().SPB_DriftScan },
        { M::Line, false, view().SPB_DriftLine },
        { M::Line, true, view().SPB_DriftScanLine },
    };
    for (const auto& c : buttons) {
        // All four buttons go down again before each release, so the loop below sees exactly one
        // come up and catches a release that reaches too far.
        for (const auto& b : buttons)
            b.button->setDown(true);
        ProcessViewReleaseDriftButton(c.mark, c.scan);
        for (const auto& b : buttons)
            EXPECT_EQ(b.button->Down(), b.button != c.button) << b.button->objectName().toStdString();
    }
}

// The view puts the drift sequence at a step without starting or halting it.
TEST_F(DriftButtonsTest, TheViewSetsTheDriftStepAndLeavesTheSequenceAsItRuns)
{
    // Tried with the sequence halted and running, as setting the step must not change either
    // state.
    for (bool run : { false, true }) {
        DriftCorrectRunSequence(run, 1);
        DriftCorrectSetSequenceStep(2);
        EXPECT_EQ(DriftCorrectSequenceStep(), 2);
        EXPECT_EQ(running(), run);
    }
    // The last round leaves the timer running, so it is stopped before the fixture takes the view
    // down.
    DriftCorrectRunSequence(false);
}

} // namespace
