/*
 * Operates the measure view's line, offset, rule and parameter dialogs as a user would and
 * compares the results with the line and procedure data behind them. The fixture builds a
 * TMeasureForm with a pitch of 0.1, and its helpers add lines, switch editing and open dialogs
 * through the view's own handlers. Edits travel from a dialog's controls to the selected line or
 * procedure, at once or on Apply, and from there to the view's selectors and grid. The forms are
 * globals, so they have to be freed between tests.
 */
#include <functional>

#include <gtest/gtest.h>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/controls/RZNEdit.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureLineDlg.h"
#include "measure/MeasureMainForm.h"
#include "measure/tests/MeasureDialogsCleanup.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"

namespace
{

class MeasureLineDialogs : public ::testing::Test
{
protected:
    // The system information must exist before the form is created. FormCreate is called by hand,
    // as constructing the form does not stand in for it here. With a pitch of 0.1, ten pixels make
    // one micrometre, which is the base for the numbers in the tests below.
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        MeasureForm = new TMeasureForm();
        MeasureForm->FormCreate(MeasureForm);
        MeasureForm->ImageInfo->Pitch = 0.1;
        testenv::dialogs().clear();
    }
    // The modal handler goes first, because a test's lambda may refer to locals that no longer
    // exist. The dialogs are freed while the form they work on is still there, and the system
    // information goes last.
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        measuredialogscleanup::FreeMeasureDialogs();
        delete MeasureForm;
        MeasureForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    TMeasureForm& view() { return *MeasureForm; }
    TMeasureArea& area() { return *MeasureForm->MeasureArea; }
    // The line control keeps the line; the pointer is for looking at it and must not be deleted.
    TMLineData* addLine(QPoint a, QPoint b)
    {
        TMLineData* l = area().LineCtrl->Add();
        l->SetStartPoint(a);
        l->SetEndPoint(b);
        return l;
    }
    // Setting the button down does not replace the click, so the handler is called as well. It
    // serves both ways, on and off.
    void edit(bool on)
    {
        view().KyrBtn_EditRecipe->setDown(on);
        view().KyrBtn_EditRecipeClick(view().KyrBtn_EditRecipe);
    }
    // The reference stays good until TearDown. Tests hide the dialog, open it again and go on
    // using the first reference, so they rely on the same object being shown once more.
    TKYRPropertyDlg_MeasureLine& openLineDialog()
    {
        view().Panel_LineInfoClick();
        EXPECT_TRUE(KYRPropertyDlg_MeasureLine && KYRPropertyDlg_MeasureLine->isVisible());
        return *KYRPropertyDlg_MeasureLine;
    }
    TKYRPropertyDlg_MeasureRule& openRuleDialog()
    {
        view().StringGrid_MeasureInfoDblClick();
        EXPECT_TRUE(KYRPropertyDlg_MeasureRule && KYRPropertyDlg_MeasureRule->isVisible());
        return *KYRPropertyDlg_MeasureRule;
    }
    // Chooses an entry of a list as the operator does.
    static void choose(TComboBox* list, int index, const std::function<void(QObject*)>& handler)
    {
        // The index is set first because the handler reads the new choice from the list.
        list->setItemIndex(index);
        handler(list);
    }
};

} // namespace

// The quarters include their upper limit but not their lower one: above -45 up to 45 starts with
// Top to Bottom, above 45 up to 135 with Left to Right. So -45 still belongs to the quarter below,
// while -135 joins the one around 180.
TEST(MeasureLineDialogDirections, EachQuarterListsTheLinesOwnSearchDirectionFirst)
{
    const struct {
        double angle;
        const char* first;
        const char* second;
    } cases[] = {
        { -45, "Right to Left", "Left to Right" },
        { -134.9, "Right to Left", "Left to Right" },
        { -44.9, "Top to Bottom", "Bottom to Top" },
        { 45, "Top to Bottom", "Bottom to Top" },
        { 135, "Left to Right", "Right to Left" },
        { 135.1, "Bottom to Top", "Top to Bottom" },
        { 180, "Bottom to Top", "Top to Bottom" },
        { -180, "Bottom to Top", "Top to Bottom" },
        { -135, "Bottom to Top", "Top to Bottom" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const auto d = TKYRPropertyDlg_MeasureLine::SearchDirections(c.angle);
        EXPECT_EQ(d[0], QString::fromLatin1(c.first));
        EXPECT_EQ(d[1], QString::fromLatin1(c.second));
    }
}

TEST_F(MeasureLineDialogs, TheSecondSearchDirectionReversesTheLineAndChoosingItAgainRestoresItExactly)
{
    TMLineData* line = addLine({ 0, 0 }, { 10, 0 });
    TKYRPropertyDlg_MeasureLine& dialog = openLineDialog();
    EXPECT_EQ(area().SelectedIndex, 0);
    EXPECT_EQ(dialog.ComboBox_EdgeSearch->Items(), (QStringList { "Top to Bottom", "Bottom to Top" }));
    const auto change = [&dialog](QObject* s) { dialog.ComboBox_EdgeSearchChange(s); };
    // Entry 1 is the direction the line does not have. Choosing it swaps the end points, which
    // turns the angle from 0 to 180; the list is then filled anew with Bottom to Top in front, so
    // the chosen direction now stands at index 0.
    choose(dialog.ComboBox_EdgeSearch, 1, change);
    EXPECT_EQ(line->GetStartPoint(), QPoint(10, 0));
    EXPECT_EQ(line->GetEndPoint(), QPoint(0, 0));
    EXPECT_EQ(dialog.ComboBox_EdgeSearch->ItemIndex(), 0);
    EXPECT_EQ(dialog.ComboBox_EdgeSearch->Text(), "Bottom to Top");
    choose(dialog.ComboBox_EdgeSearch, 1, change);
    EXPECT_EQ(line->GetStartPoint(), QPoint(0, 0));
    EXPECT_EQ(line->GetEndPoint(), QPoint(10, 0));
    // Lengths count both end pixels: from 0 to 10 there are 11, and a level line is 1 high. Two
    // reversals must not lose or gain a pixel.
    EXPECT_EQ(line->LengthX, 11);
    EXPECT_EQ(line->LengthY, 1);
}

TEST_F(MeasureLineDialogs, ApplyTakesMicrometresToPixelsHalvesToEvenAndTheButtonsToTheLine)
{
    TMLineData* line = addLine({ 0, 0 }, { 10, 0 });
    edit(true);
    TKYRPropertyDlg_MeasureLine& dialog = openLineDialog();
    EXPECT_TRUE(dialog.Panel_LinePInfo->isEnabled());
    // 11 pixels at a pitch of 0.1 are 1.1 micrometres, shown with three decimals and padded to
    // eight characters.
    EXPECT_EQ(dialog.NumEdit_LengthX->text(), "   1.100");
    // Divided by the pitch, the entries give 12.5, -13.5, 20.5 and -5 pixels. Halves go to the
    // even neighbour, hence 12, -14 and 20 below.
    dialog.NumEdit_X->setText(QStringLiteral("1.25"));
    dialog.NumEdit_Y->setText(QStringLiteral("-1.35"));
    dialog.NumEdit_LengthX->setText(QStringLiteral("2.05"));
    dialog.NumEdit_LengthY->setText(QStringLiteral("-0.5"));
    dialog.RadioButton_Down->setChecked(true);
    // The control counts edges from 1 and the line from 0, so 3 is stored as 2.
    dialog.SpinEdit_EdgePosition->setValue(3);
    dialog.RadioButton_LockV->setChecked(true);
    dialog.Button_Apply->Click();
    EXPECT_EQ(line->StartX, 12);
    EXPECT_EQ(line->StartY, -14);
    EXPECT_EQ(line->LengthX, 20);
    EXPECT_EQ(line->LengthY, -5);
    EXPECT_EQ(line->EdgeType, 1);
    EXPECT_EQ(line->EdgePosition, 2);
    EXPECT_EQ(line->LockType, 2);
    EXPECT_EQ(dialog.Edit_Angle->Text(), QString::number(line->GetAngle(), 'g', 15));

    // Without the edit button down the line's fields cannot be changed.
    edit(false);
    dialog.hide();
    openLineDialog();
    EXPECT_FALSE(dialog.Panel_LinePInfo->isEnabled());
}

TEST_F(MeasureLineDialogs, APositionPastAnyPictureFallsBackToTheEditsLastValueAsTextThatIsNoNumberDoes)
{
    TMLineData* line = addLine({ 0, 0 }, { 10, 0 });
    edit(true);
    TKYRPropertyDlg_MeasureLine& dialog = openLineDialog();
    // The cases share one line and run in order, each falling back to the value left by the one
    // before: after 1.25 the line starts at 12 and the edit holds 1.2, which gives 12 again. The
    // number -1e7 is finite but would be -1e8 pixels, so it is turned down too. A decimal comma is
    // accepted: -2,5 gives -25.
    const struct {
        const char* text;
        int32_t startX; // the line's start after Apply
    } cases[] = {
        { "1.25", 12 }, { "1e39", 12 }, { "1e308", 12 }, { "-1e7", 12 }, { "inf", 12 }, { "nan", 12 },
        { "x", 12 }, { "-2,5", -25 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dialog.NumEdit_X->setText(QLatin1String(c.text));
        dialog.Button_Apply->Click();
        EXPECT_EQ(line->StartX, c.startX);
        // The edit's last value is what the dialog showed of the line.
        dialog.NumEdit_X->setDoubleValue(line->StartX / 10.0);
    }
}

TEST_F(MeasureLineDialogs, TheChoicesOfTheDialogChangeTheLineAtOnce)
{
    TMLineData* line = addLine({ 0, 0 }, { 10, 0 });
    // Distinct values are put into the shared variance parameters before the mode is switched, so
    // their arrival in the line shows that it took its copy from there.
    area().LineCtrl->VarianceParam.VarianceSum = 33;
    area().LineCtrl->VarianceParam.EdgeThresholdAutoLevel = 61;
    edit(true);
    TKYRPropertyDlg_MeasureLine& dialog = openLineDialog();
    EXPECT_FALSE(dialog.GroupBox_BasePosition->isEnabled());
    // No Apply follows in this test; the controls write to the line from their change events.
    dialog.RadioGroup_Mode->setItemIndex(1);
    EXPECT_EQ(line->VarianceMode, 1);
    EXPECT_EQ(line->Param.VarianceSum, 33);
    EXPECT_EQ(line->Param.EdgeThresholdAutoLevel, 61);
    dialog.CkBox_Repositioning->setChecked(true);
    EXPECT_TRUE(line->RePosUse);
    EXPECT_TRUE(dialog.GroupBox_BasePosition->isEnabled());
    // Base lines are shown counting from 1 and stored from 0, so 3 becomes 2.
    dialog.IntegerEdit_Base1->setValue(3);
    dialog.IntegerEdit_Base2->setValue(0); // not a line number: kept as it was
    dialog.RealEdit_OffsetX->setValue(1.5);
    dialog.RealEdit_OffsetY->setValue(-0.25);
    EXPECT_EQ(line->RePosLine1, 2);
    EXPECT_EQ(line->RePosLine2, 0);
    EXPECT_EQ(line->RePosOffsetX, 1.5);
    EXPECT_EQ(line->RePosOffsetY, -0.25);
    dialog.SpinEdit_EdgePosition->setValue(4);
    EXPECT_EQ(line->EdgePosition, 3);
}

TEST_F(MeasureLineDialogs, OneLineDisablesTheSelectorAndChangingLinesAppliesTheFieldsToTheLineLeft)
{
    TMLineData* first = addLine({ 0, 0 }, { 10, 0 });
    edit(true);
    TKYRPropertyDlg_MeasureLine& dialog = openLineDialog();
    EXPECT_FALSE(dialog.SpinEdit_LineID->isEnabled());
    dialog.hide();
    // The second line is added while the dialog is hidden; opening it again has to raise the
    // selector's limit to 2, or the line could not be chosen.
    TMLineData* second = addLine({ 0, 0 }, { 0, 30 });
    openLineDialog();
    EXPECT_TRUE(dialog.SpinEdit_LineID->isEnabled());
    EXPECT_EQ(dialog.SpinEdit_LineID->MaxValue(), 2);
    dialog.NumEdit_X->setText(QStringLiteral("2.0"));
    // Leaving a line writes its pending fields before the next one is shown. The typed 2.0 becomes
    // 20 pixels in the first line, while the second keeps its start at 0.
    dialog.SpinEdit_LineID->setValue(2);
    EXPECT_EQ(first->StartX, 20);
    EXPECT_EQ(second->StartX, 0);
    EXPECT_EQ(area().SelectedIndex, 1);
    EXPECT_EQ(view().SpinEdit_LineID->Value(), 2);
    // From 0 to 30 there are 31 pixels counting both ends, shown as 3.1 micrometres.
    EXPECT_EQ(dialog.NumEdit_LengthY->text(), "   3.100");
}

TEST_F(MeasureLineDialogs, TheParameterDialogOfALineKeepsItsEditsWhicheverButtonClosesIt)
{
    TMLineData* line = addLine({ 0, 0 }, { 10, 0 });
    edit(true);
    TKYRPropertyDlg_MeasureLine& dialog = openLineDialog();
    // The handler runs in place of the user while the modal dialog is up, and its return value is
    // the dialog's result. A modal window of another kind is simply cancelled.
    testenv::dialogs().onModal = [](QWidget* w) {
        auto* p = qobject_cast<TKYRPropertyDlg_MeasureParameter*>(w);
        if (!p)
            return static_cast<int>(mrCancel);
        // Opened for a single line, the dialog has its mode fixed, and the variance field stays
        // hidden because this line is in normal mode.
        EXPECT_FALSE(p->RadioGroup_Mode->isEnabled());
        EXPECT_FALSE(p->EditOf("Variance Sum")->isVisibleTo(p));
        p->EditOf("Peak Threshold(%)")->setValue(42.5);
        // Whole numbers are rounded differently here than in the line dialog: 12.5 becomes 13, not
        // 12, and -0.7 becomes 0. Both fit adding a half and cutting off the fraction: 13.0 gives
        // 13 and -0.2 gives 0.
        p->EditOf("Projection  Size(dot)")->setValue(12.5);
        p->EditOf("Slope Region(dot)")->setValue(-0.7);
        p->Button_Cancel->Click();
        return static_cast<int>(mrCancel);
    };
    dialog.Button_Parameter->Click();
    EXPECT_EQ(line->Param.EdgeThresholdAutoLevel, 42.5);
    EXPECT_EQ(line->Param.ProjWidth, 13);
    EXPECT_EQ(line->Param.SlopeRegion, 0);
}

TEST_F(MeasureLineDialogs, TheDefaultParametersAreSavedUnderTheSectionOfTheirMode)
{
    const double normalBefore = area().LineCtrl->NormalParam.EdgeThresholdAutoLevel;
    // The order matters: the second case expects the 17.5 saved by the first to be untouched by a
    // change to the variance set. The value -1 marks the one that a case does not use.
    const struct {
        bool editVariance;
        double normal, variance;
    } cases[] = { { false, 17.5, -1 }, { true, -1, 23.25 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editVariance);
        testenv::dialogs().onModal = [&c](QWidget* w) {
            auto* p = qobject_cast<TKYRPropertyDlg_MeasureParameter*>(w);
            if (!p)
                return static_cast<int>(mrCancel);
            EXPECT_TRUE(p->RadioGroup_Mode->isEnabled());
            // The mode is chosen before the value is typed, because the field belongs to the set
            // of the mode now showing.
            p->RadioGroup_Mode->setItemIndex(c.editVariance ? 1 : 0);
            p->EditOf("Peak Threshold(%)")->setValue(c.editVariance ? c.variance : c.normal);
            // The edit survives a switch to the other mode and back.
            p->RadioGroup_Mode->setItemIndex(0);
            p->Button_OK->Click();
            return static_cast<int>(mrOk);
        };
        view().MenuParameterClick();
        // A new control has only the stored parameters to start from, so what it holds proves that
        // they were written and not just changed in memory.
        TMLineCtrl reread(nullptr);
        if (c.editVariance) {
            EXPECT_EQ(reread.VarianceParam.EdgeThresholdAutoLevel, c.variance);
            EXPECT_EQ(reread.NormalParam.EdgeThresholdAutoLevel, 17.5);
        } else {
            EXPECT_EQ(reread.NormalParam.EdgeThresholdAutoLevel, c.normal);
            EXPECT_NE(reread.NormalParam.EdgeThresholdAutoLevel, normalBefore);
        }
        EXPECT_EQ(area().LineCtrl->NormalParam, reread.NormalParam);
    }
    // Cancel changes nothing.
    testenv::dialogs().onModal = [](QWidget* w) {
        auto* p = qobject_cast<TKYRPropertyDlg_MeasureParameter*>(w);
        p->EditOf("Peak Threshold(%)")->setValue(99);
        p->Button_Cancel->Click();
        return static_cast<int>(mrCancel);
    };
    view().MenuParameterClick();
    // Here Cancel drops the edit, unlike in the dialog opened for a single line: the 99 is gone
    // and the stored 17.5 remains.
    EXPECT_EQ(TMLineCtrl(nullptr).NormalParam.EdgeThresholdAutoLevel, 17.5);
}

TEST_F(MeasureLineDialogs, EachMeasureTypeShowsItsLineSelectorsAsLinesOrPoints)
{
    // The slots work in pairs. A point needs both lines of its pair, since it is where they cross,
    // while a line needs only the first. Point to line therefore shows slots 0 and 1 for the point
    // and slot 2 for the line.
    const struct {
        uint8_t type;
        std::array<bool, 8> visible;
        const char* firstCaption;
    } cases[] = {
        { mkMidToMid, { true, false, true, false, false, false, false, false }, "Line #" },
        { mkPointToPoint, { true, true, true, true, false, false, false, false }, "Point" },
        { mkPointToLine, { true, true, true, false, false, false, false, false }, "Point" },
        { mkLineToLine, { true, false, true, false, false, false, false, false }, "Line #" },
        { mkAngle, { true, false, true, false, false, false, false, false }, "Line #" },
        { mkOffset, { true, true, true, true, true, true, true, true }, "Point" },
    };
    addLine({ 0, 0 }, { 10, 0 });
    addLine({ 0, 0 }, { 0, 10 });
    for (const auto& c : cases) {
        // The type is a byte and would be printed as a character, so it is converted to show as a
        // number.
        SCOPED_TRACE(int(c.type));
        // One procedure at a time is kept, which is also what leaves the procedure selector
        // disabled below.
        area().ProcedureCtrl->Clear();
        area().ProcedureCtrl->AddProcedure(c.type, { 0, 1, 1, 0, 0, 1, 1, 0 });
        area().ProcedureCtrl->ItemIndex = 0;
        TKYRPropertyDlg_MeasureRule& dialog = openRuleDialog();
        EXPECT_EQ(TKYRPropertyDlg_MeasureRule::VisibleSlots(c.type), c.visible);
        // isVisibleTo asks whether the control would show along with the dialog, so the answer
        // does not depend on the window itself being on screen.
        for (int slot = 0; slot < 8; ++slot)
            EXPECT_EQ(dialog.SpinEdit_Line[slot]->isVisibleTo(&dialog), c.visible[slot]) << slot;
        EXPECT_EQ(dialog.Label_Operand[0]->Caption(), QString::fromLatin1(c.firstCaption));
        EXPECT_EQ(dialog.Label_Dash[1]->isVisibleTo(&dialog), c.type == mkOffset);
        // A single procedure: nothing to choose.
        EXPECT_FALSE(dialog.SpinEdit_ProcedureID->isEnabled());
        dialog.hide();
    }
}

TEST_F(MeasureLineDialogs, OffsetsAreRebuiltFromTheLinesOfTheTypeKeepingThoseThatStay)
{
    for (int i = 0; i < 5; ++i)
        addLine({ 10 * i, 0 }, { 10 * i, 50 });
    edit(true);
    TMProcedureData* p = area().ProcedureCtrl->AddProcedure(mkPointToLine, { 1, 1, 3, 0, 0, 0, 0, 0 });
    area().ProcedureCtrl->ItemIndex = 0;
    TKYRPropertyDlg_MeasureRule& dialog = openRuleDialog();
    TFormLineOffset& offsets = *FormLineOffset;
    // A2 equal to A1: that line once, then A3.
    ASSERT_EQ(offsets.Offsets.OffsetNum, 2);
    EXPECT_EQ(offsets.Offsets.OffsetLine[0], 1);
    EXPECT_EQ(offsets.Offsets.OffsetLine[1], 3);
    EXPECT_TRUE(offsets.RealEdit_Offset[1]->isVisibleTo(&offsets));
    EXPECT_FALSE(offsets.RealEdit_Offset[2]->isVisibleTo(&offsets));
    EXPECT_EQ(offsets.IntegerEdit_Line[1]->Value(), 4);

    // Type 1 with four lines, offsets typed for each; then back to type 0.
    choose(dialog.ComboBox_Type, mkPointToPoint, [&dialog](QObject* s) { dialog.ComboBox_TypeChange(s); });
    dialog.SpinEdit_Line[1]->setValue(3); // A2 = line 3
    dialog.SpinEdit_Line[3]->setValue(5); // A4 = line 5
    ASSERT_EQ(offsets.Offsets.OffsetNum, 4);
    // The view's line selector follows the operand changed last.
    EXPECT_EQ(view().SpinEdit_LineID->Value(), 5);
    for (int k = 0; k < 4; ++k)
        offsets.RealEdit_Offset[k]->setValue(0.5 * (k + 1));
    EXPECT_EQ(offsets.Offsets.OffsetLine[1], 2);
    EXPECT_EQ(offsets.Offsets.OffsetEd[1], 1.0);
    choose(dialog.ComboBox_Type, mkMidToMid, [&dialog](QObject* s) { dialog.ComboBox_TypeChange(s); });
    ASSERT_EQ(offsets.Offsets.OffsetNum, 2);
    EXPECT_EQ(offsets.Offsets.OffsetLine[0], 1);
    EXPECT_EQ(offsets.Offsets.OffsetSt[0], 0.5);
    EXPECT_EQ(offsets.Offsets.OffsetLine[1], 3);
    EXPECT_EQ(offsets.Offsets.OffsetSt[1], 1.5);
    EXPECT_FALSE(offsets.RealEdit_Offset[2]->isVisibleTo(&offsets));

    // Apply hands all of it to the procedure and the view's grid.
    dialog.Edit_Name->setText(QStringLiteral("Gap"));
    dialog.RadioGroup_Component->setItemIndex(2);
    dialog.Edit_CalibFile->setText(QStringLiteral("cal.ini"));
    dialog.Button_Apply->Click();
    EXPECT_EQ(p->ProcedureName, "Gap");
    EXPECT_EQ(p->MeasureType, mkMidToMid);
    EXPECT_EQ(p->Lines, (std::array<int32_t, 8> { 1, 2, 3, 4, 0, 0, 0, 0 }));
    EXPECT_EQ(p->Component, 2);
    EXPECT_EQ(p->CalibrationFile, "cal.ini");
    EXPECT_EQ(p->OffsetNum, 2);
    EXPECT_EQ(p->OffsetEd[1], 1.5);
    // Row 0 of the grid is the heading, so the first procedure is in row 1. Component 2 appears
    // there as Y.
    EXPECT_EQ(view().StringGrid_MeasureInfo->Cells(1, 1), "Gap");
    EXPECT_EQ(view().StringGrid_MeasureInfo->Cells(5, 1), "Y");

    // "Offset" shows the window at the dialog's upper right; hiding the dialog hides it.
    dialog.Button_Offset->Click();
    EXPECT_TRUE(offsets.isVisible());
    dialog.Button_OK->Click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(offsets.isVisible());
}

TEST_F(MeasureLineDialogs, ChangingTheProcedureAppliesTheOneLeftAndShowsTheNext)
{
    addLine({ 0, 0 }, { 10, 0 });
    addLine({ 0, 0 }, { 0, 10 });
    edit(true);
    TMProcedureData* a = area().ProcedureCtrl->AddProcedure(mkLineToLine, { 0, 0, 1, 0, 0, 0, 0, 0 });
    TMProcedureData* b = area().ProcedureCtrl->AddProcedure(mkAngle, { 1, 0, 0, 0, 0, 0, 0, 0 });
    b->ProcedureName = QStringLiteral("B");
    area().ProcedureCtrl->ItemIndex = 0;
    TKYRPropertyDlg_MeasureRule& dialog = openRuleDialog();
    EXPECT_TRUE(dialog.SpinEdit_ProcedureID->isEnabled());
    dialog.Edit_Name->setText(QStringLiteral("A"));
    // The selector counts from 1, so 2 is index 1. The name typed for the first procedure must be
    // stored before the fields are filled from the second, or it would be lost.
    dialog.SpinEdit_ProcedureID->setValue(2);
    EXPECT_EQ(a->ProcedureName, "A");
    EXPECT_EQ(area().ProcedureCtrl->ItemIndex, 1);
    EXPECT_EQ(dialog.Edit_Name->Text(), "B");
    EXPECT_EQ(dialog.ComboBox_Type->ItemIndex(), mkAngle);
    EXPECT_EQ(view().StringGrid_MeasureInfo->Row(), 2);
    // While the dialog shows, the grid keeps its current procedure.
    view().StringGrid_MeasureInfoClick(1);
    EXPECT_EQ(area().ProcedureCtrl->ItemIndex, 1);
}
