/*
 * Checks how LoadMeasureRecipe brings a recipe folder on disk into the shared MeasureForm. SetUp
 * saves lines and procedures from a separate TMeasureArea, so the tests load files written by the
 * same controls that read them back. One test follows a load that succeeds, the other two loads
 * that are refused.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "autoproc/MeasureRecipeFile.h"
#include "foundation/config/KyrSysInfo.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"

namespace
{

class AutoProcMeasureRecipe : public ::testing::Test
{
protected:
    // Constructed before SetUp runs, so at that moment neither KyrSysInfo nor MeasureForm has been
    // made for the test.
    TKYRPropertyDlg_MeasureFile dialog;
    QString folder;

    void SetUp() override
    {
        // Made before MeasureForm and deleted after it, so the form can rely on it for its whole
        // life.
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        MeasureForm = new TMeasureForm();
        folder = testenv::root() + "/Measure_Recipe/Gate A";
        ASSERT_TRUE(QDir().mkpath(folder));
        testenv::writeFile("Measure_Recipe/Gate A/MesureRecipe.mri", "[MEASURE_RECIPE]\r\n");
        // A recipe of three lines and two procedures saved from a view.
        TMeasureArea area;
        // Three upright lines at x = 0, 10 and 20, each from y = -50 to 50.
        for (int i = 0; i < 3; ++i) {
            TMLineData* l = area.LineCtrl->Add();
            l->SetStartPoint({ 10 * i, -50 });
            l->SetEndPoint({ 10 * i, 50 });
        }
        area.ProcedureCtrl->AddProcedure(mkLineToLine, { 0, 0, 1, 0, 0, 0, 0, 0 });
        area.ProcedureCtrl->AddProcedure(mkAngle, { 1, 0, 2, 0, 0, 0, 0, 0 });
        ASSERT_TRUE(area.LineCtrl->SaveToFile(folder + "/MesureLine.mli"));
        ASSERT_TRUE(area.ProcedureCtrl->SaveToFile(folder + "/MesureProcedure.mpi"));
    }
    void TearDown() override
    {
        delete MeasureForm;
        MeasureForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
};

} // namespace

TEST_F(AutoProcMeasureRecipe, ARecipeFolderFillsTheViewAndAMissingReferenceImageGivesStatusOne)
{
    // A line already in the view shows that loading replaces the content: the count must become 3,
    // not 4.
    MeasureForm->MeasureArea->LineCtrl->Add();
    MeasureForm->Replay = true;
    // The pass without the image has to come first, as the second pass leaves the file in the
    // folder.
    for (const bool reference : { false, true }) {
        SCOPED_TRACE(reference);
        if (reference)
            testenv::writeFile("Measure_Recipe/Gate A/MesureRefImage.bmp", "BM");
        MeasureForm->Status = 0;
        ASSERT_TRUE(dialog.LoadMeasureRecipe(folder));
        EXPECT_EQ(MeasureForm->MeasureRecipe.RecipeName, "Gate A");
        EXPECT_EQ(MeasureForm->MeasureArea->LineCtrl->Count(), 3);
        EXPECT_EQ(MeasureForm->MeasureArea->ProcedureCtrl->Count(), 2);
        EXPECT_EQ(MeasureForm->MeasureArea->ProcedureCtrl->GetItem(1)->MeasureType, mkAngle);
        EXPECT_EQ(MeasureForm->Status, reference ? 0 : 1);
        EXPECT_FALSE(MeasureForm->Replay);
    }
}

TEST_F(AutoProcMeasureRecipe, AFolderThatIsNoRecipeOrARefusedFileLeavesTheViewAlone)
{
    EXPECT_FALSE(dialog.LoadMeasureRecipe(testenv::root() + "/Measure_Recipe"));
    EXPECT_EQ(MeasureForm->MeasureRecipe.RecipeName, QString());
    // Overwrites the good line file from SetUp; the folder is otherwise still complete.
    testenv::writeFile("Measure_Recipe/Gate A/MesureLine.mli", "[GENERAL]\r\nLINECOUNT=99999\r\n");
    EXPECT_FALSE(dialog.LoadMeasureRecipe(folder));
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}
