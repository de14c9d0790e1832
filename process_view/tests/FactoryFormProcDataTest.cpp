#include <gtest/gtest.h>

#include <QAction>

#include "foundation/controls/NumEdit.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"
#include "processing/TestArray.h"

namespace factoryformprocdatatest
{
class FactoryProcDataTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(KYRPropertyDlg_ProcessData);
        TProcParam p;
        p.Width = 5.0;
        p.Height = 4.0;
        p.Dose = 1.0;
        p.DoseSelect = true; // no rate tables here: the dose is what the area is given
        p.Dwell = 1.0;
        p.Enable = true;
        p.ArrayProcFlag = true;
        p.ArrayNumX = 2;
        p.ArrayNumY = 1;
        p.ScanCondName = ScreenManager->GetFibScanCtrl()->GetConditionNames().value(0);
        view().ProcArea->SetImageScale(0.1);
        for (int i = 0; i < 2; ++i) {
            view().ProcArea->KYRProc()->Add();
            view().ProcArea->SetProcParam(i, p);
        }
        view().ProcArea->CurrentIndex = 1;
        view().UpdateProcCount(true);
        testenv::dialogs().clear();
    }
};
} // namespace factoryformprocdatatest

using factoryformprocdatatest::FactoryProcDataTest;

TEST_F(FactoryProcDataTest, TheAreaMenuOpensTheProcessDataOfTheCurrentArea)
{
    view().MI_Property->trigger();
    ASSERT_TRUE(KYRPropertyDlg_ProcessData->isVisible());
    EXPECT_EQ(KYRPropertyDlg_ProcessData->AreaIndex, 1);
    EXPECT_EQ(KYRPropertyDlg_ProcessData->OrgParam, view().ProcArea->KYRProc()->GetItem(1)->Param);

    // Apply has the view count the area's scans again.
    TKYRProcData& area = *view().ProcArea->KYRProc()->GetItem(1);
    area.SetTotalCount(-1);
    KYRPropertyDlg_ProcessData->Btn_ApplyClick(KYRPropertyDlg_ProcessData->Btn_Apply);
    EXPECT_GT(area.TotalCount(), 0);
    EXPECT_FALSE(testenv::dialogs().texts().contains(QStringLiteral("Invalid Probe Current. Please Adjust Probe Current.")));
}

TEST_F(FactoryProcDataTest, TheArrayPreviewWaitsUntilTheProcessDataAreClosed)
{
    KYRPropertyDlg_ProcessData->Show();
    testenv::dialogs().clear();
    view().TestArrayProc->trigger();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Please close the Process Data Properties Window." });
    EXPECT_EQ(view().FArrayPaintBox, nullptr);
    EXPECT_FALSE(view().ProcArea->isHidden());

    KYRPropertyDlg_ProcessData->Btn_CancelClick(KYRPropertyDlg_ProcessData->Btn_Cancel);
    view().TestArrayProc->trigger();
    ASSERT_NE(view().FArrayPaintBox, nullptr);
    EXPECT_FALSE(view().FArrayPaintBox->isHidden());
}

TEST_F(FactoryProcDataTest, AnAreaRefreshShowsTheDraggedAreasStatusInTheOpenDialog)
{
    view().MI_Property->trigger();
    ASSERT_TRUE(KYRPropertyDlg_ProcessData->isVisible());
    TComboBox* status = KYRPropertyDlg_ProcessData->CbBox_ProcStatus;
    TKYRProcData& shown = *view().ProcArea->KYRProc()->GetItem(1);
    TKYRProcData& other = *view().ProcArea->KYRProc()->GetItem(0);
    view().SpinEdit_ProcessID->setValue(2);
    struct Case {
        int dragged;
        uint8_t shownStatus;
        int index; // the dialog's status afterwards
        bool enabled;
        const char* state; // the view's state label
    };
    // An area outside the scan field cannot be given another status; the
    // dialog follows only the area it shows.
    for (const Case& c : { Case { 1, procstatus::OutArea, 4, false, "OutArea " },
             Case { 1, procstatus::Aborted, 2, true, "Aborted " }, Case { 0, procstatus::Finished, 2, true, "Finished" } }) {
        view().ProcArea->DragIndex = c.dragged;
        shown.SetStatus(c.shownStatus);
        other.SetStatus(procstatus::Disable);
        // The main window's refresh after a scan reaches the same step.
        view().UpdateAreaParameters();
        SCOPED_TRACE(c.state);
        EXPECT_EQ(status->ItemIndex(), c.index);
        EXPECT_EQ(status->isEnabled(), c.enabled);
        EXPECT_EQ(view().Label_DispState->Caption(), QString::fromLatin1(c.state));
    }
}

// A refresh of the areas (after a rebuild left none current) makes the area
// the spin edit names current again, so the area menu opens its data.
TEST_F(FactoryProcDataTest, AnAreaRefreshMakesTheAreaOfTheSpinEditCurrent)
{
    for (const int value : { 1, 2, 0 }) {
        SCOPED_TRACE(value);
        view().ProcArea->CurrentIndex = -1;
        view().SpinEdit_ProcessID->setValue(value);
        view().ProcArea->CurrentIndex = -1;
        view().UpdateAreaParameters();
        EXPECT_EQ(view().ProcArea->CurrentIndex, value - 1);
    }
    view().SpinEdit_ProcessID->setValue(1);
    view().UpdateAreaParameters();
    view().MI_Property->trigger();
    ASSERT_TRUE(KYRPropertyDlg_ProcessData->isVisible());
    EXPECT_EQ(KYRPropertyDlg_ProcessData->AreaIndex, 0);
}
