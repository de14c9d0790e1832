// What other areas read and ask of the measurement window through its small
// header: the recipe editing, the line number box and the automatic run.
#include <gtest/gtest.h>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MeasureWindows.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/tests/MeasureDialogsCleanup.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Spin.h"

namespace
{
// Keeps the form in the global pointer itself instead of owning it separately, so a test can
// delete it and set the pointer to null. TearDown still works then, since deleting a null pointer
// does nothing.
class MeasureWindowsCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        MeasureForm = new TMeasureForm();
        MeasureForm->FormCreate(MeasureForm);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        measuredialogscleanup::FreeMeasureDialogs();
        delete MeasureForm;
        MeasureForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    TMeasureForm& view() { return *MeasureForm; }
};
} // namespace

TEST_F(MeasureWindowsCalls, TheRunStartsAsAPressGoesWhileTheButtonIsDownAndIsCutByItsRelease)
{
    int clicks = 0;
    // Counting handlers replace the form's own, so no real run or matching starts and each call
    // can be counted.
    view().KyrBtn_MeasureStart->OnClick = [&](QObject*) { ++clicks; };
    int matchings = 0;
    view().KyrBtn_Matching->OnClick = [&](QObject*) { ++matchings; };

    StartMeasureRun();
    EXPECT_TRUE(view().KyrBtn_MeasureStart->Down());
    // Starting must both put the button down and run its click handler once, as a press by hand
    // would.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(MeasureRunGoing());
    ReleaseMeasureStart();
    EXPECT_FALSE(MeasureRunGoing());
    EXPECT_EQ(clicks, 1) << "a release runs no click";

    RunMeasureMatching();
    EXPECT_EQ(matchings, 1);
}

TEST_F(MeasureWindowsCalls, TheLineNumberBoxTakesTheLineAndItsTopWhereGiven)
{
    // Both states are tried, so a function that always gave the same answer would fail.
    for (bool down : { true, false }) {
        view().KyrBtn_EditRecipe->setDown(down);
        EXPECT_EQ(MeasureRecipeEditing(), down);
    }
    // The window's own change keeps the number within its lines.
    for (int i = 0; i < 5; ++i) {
        TMLineData* l = MeasureForm->MeasureArea->LineCtrl->Add();
        l->SetStartPoint(QPoint(10, 10 + 20 * i));
        l->SetEndPoint(QPoint(60, 10 + 20 * i));
    }
    // The top is raised to 5 together with the number 3; five lines exist, so the window's own
    // handler accepts both.
    MeasureShowLineID(3, 5);
    EXPECT_EQ(view().SpinEdit_LineID->MaxValue(), 5);
    EXPECT_EQ(view().SpinEdit_LineID->Value(), 3);
    // Leaving the top out must keep the 5 set before.
    MeasureShowLineID(4);
    EXPECT_EQ(view().SpinEdit_LineID->MaxValue(), 5);
    EXPECT_EQ(view().SpinEdit_LineID->Value(), 4);
}

TEST_F(MeasureWindowsCalls, WithoutTheWindowNothingRunsOrIsEdited)
{
    // With the pointer null, the four calls must return without doing anything and both questions
    // must answer false.
    delete MeasureForm;
    MeasureForm = nullptr;
    StartMeasureRun();
    ReleaseMeasureStart();
    RunMeasureMatching();
    MeasureShowLineID(1, 2);
    EXPECT_FALSE(MeasureRunGoing());
    EXPECT_FALSE(MeasureRecipeEditing());
}
