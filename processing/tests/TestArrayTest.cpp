/*
 * Checks that the array window and the area's parameters follow each other: showing fills the
 * edits, arrows and typed values write back, and OK hands control back. The fixture supplies a
 * real process area with one item, and access functions that record what the window asks of the
 * process view. Pitches are held between 0 and 10,000, while positions are free.
 */
#include <gtest/gtest.h>

#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/KYRProcArea.h"
#include "processing/TestArray.h"

namespace testarraytest
{
class TestArrayWindowTest : public ::testing::Test
{
protected:
    // ProcData is assigned before show(), because showing the form is what copies the item's
    // values into the edits. The pitches start half a unit from their limits, so that a single
    // step of 1 would cross them.
    void SetUp() override
    {
        area.resize(400, 400);
        item = area.KYRProc()->Add();
        item->Param.Left = 3.0;
        item->Param.Top = 4.0;
        item->Param.ArrayPitchX = 0.5;
        item->Param.ArrayPitchY = 9999.5;
        ProcessViewAccess a;
        a.ProcArea = [this] { return &area; };
        a.RepaintArrayPreview = [this] { ++repaints; };
        a.ShowArrayPreview = [this](bool on) { previewShown = on; };
        SetProcessViewAccess(std::move(a));
        CreateForm(FormTestArray);
        FormTestArray->ProcData = item;
        FormTestArray->show();
    }
    void TearDown() override
    {
        FreeForms();
        SetProcessViewAccess({});
    }
    TKYRProcArea area;
    TKYRProcData* item = nullptr;
    int repaints = 0;
    // Starts as true, so that finding it false after OK proves that the window switched the
    // preview off.
    bool previewShown = true;
};
} // namespace testarraytest

using testarraytest::TestArrayWindowTest;

TEST_F(TestArrayWindowTest, ShowingFillsTheEditsFromTheArea)
{
    TFormTestArray& w = *FormTestArray;
    EXPECT_DOUBLE_EQ(w.RePosX->Value(), 3.0);
    EXPECT_DOUBLE_EQ(w.RePosY->Value(), 4.0);
    EXPECT_DOUBLE_EQ(w.RePitchX->Value(), 0.5);
    EXPECT_DOUBLE_EQ(w.RePitchY->Value(), 9999.5);
}

// The rows build on each other: the second Y pitch step starts from the 10,000 that the first one
// was stopped at, and gives 9999.
TEST_F(TestArrayWindowTest, ArrowsStepThePositionFreelyAndThePitchWithinItsLimits)
{
    TFormTestArray& w = *FormTestArray;
    struct Case {
        TUpDown* arrow;
        TUDBtnType button;
        double TProcParam::*field;
        double expected;
    };
    const Case cases[] = {
        // 0.5 less one step stops at 0, 9999.5 plus one at 10,000.
        { w.UpDownPitchX, TUDBtnType::btPrev, &TProcParam::ArrayPitchX, 0.0 },
        { w.UpDownPitchY, TUDBtnType::btPrev, &TProcParam::ArrayPitchY, 10000.0 },
        // The up arrow of the Y pitch makes it smaller, of the Y position larger.
        { w.UpDownPitchY, TUDBtnType::btNext, &TProcParam::ArrayPitchY, 9999.0 },
        { w.UpDownPosY, TUDBtnType::btNext, &TProcParam::Top, 5.0 },
        { w.UpDownPosX, TUDBtnType::btPrev, &TProcParam::Left, 2.0 },
    };
    int expectedRepaints = 0;
    for (const Case& c : cases) {
        c.arrow->Click(c.button);
        EXPECT_DOUBLE_EQ(item->Param.*c.field, c.expected) << c.arrow->objectName().toStdString();
        // Each click repaints the preview exactly once, even when the limit shortens the step.
        EXPECT_EQ(repaints, ++expectedRepaints);
    }
    EXPECT_DOUBLE_EQ(w.RePitchY->Value(), 9999.0);
    // Positions have no limit.
    w.RePosDelta->setValue(10.0);
    // Left stands at 2 after the table, and 30 steps of 10 take it to 2 - 300 = -298.
    for (int i = 0; i < 30; ++i)
        w.UpDownPosX->Click(TUDBtnType::btPrev);
    EXPECT_DOUBLE_EQ(item->Param.Left, -298.0);
}

TEST_F(TestArrayWindowTest, TypedValuesTakeEffectWhenTheEditIsLeft)
{
    TFormTestArray& w = *FormTestArray;
    w.RePitchX->setText(QStringLiteral("12000"));
    // The exit handler is called directly instead of moving the focus. It must correct both the
    // parameter and the text: 12000 becomes 10,000 in each.
    w.RePitchXExit(w.RePitchX);
    EXPECT_DOUBLE_EQ(item->Param.ArrayPitchX, 10000.0);
    EXPECT_DOUBLE_EQ(w.RePitchX->Value(), 10000.0);
    w.RePitchY->setText(QStringLiteral("-3"));
    w.RePitchYExit(w.RePitchY);
    EXPECT_DOUBLE_EQ(item->Param.ArrayPitchY, 0.0);
    w.RePosY->setText(QStringLiteral("-12.25"));
    w.RePosYExit(w.RePosY);
    EXPECT_DOUBLE_EQ(item->Param.Top, -12.25);
}

TEST_F(TestArrayWindowTest, OkGivesTheAreaControlBackAndCloses)
{
    // Hidden first, so that the area being visible afterwards can only come from the OK click.
    area.hide();
    FormTestArray->BtnOKClick(FormTestArray->BtnOK);
    EXPECT_FALSE(area.isHidden());
    EXPECT_FALSE(previewShown);
    EXPECT_FALSE(FormTestArray->isVisible());
}
