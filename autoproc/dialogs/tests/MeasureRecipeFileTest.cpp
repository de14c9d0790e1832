/*
 * Tests that load a measure recipe folder into the measure view, and that choose or delete such a
 * folder through the modal dialog. The base fixture writes a small recipe to disk and creates the
 * global view and system info that the dialog code works on. The first tests call
 * LoadMeasureRecipe directly. The later ones press the view's buttons, with a hook standing in for
 * the user while the dialog is modal, and then compare the view, the disk and the recorded message
 * texts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTreeView>
#include <QImage>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace
{

class AutoProcMeasureRecipe : public ::testing::Test
{
protected:
    // Constructed before SetUp and destroyed after TearDown, so it exists while this fixture's
    // MeasureForm and KyrSysInfo do not.
    TKYRPropertyDlg_MeasureFile dialog;
    QString folder;

    void SetUp() override
    {
        // The system info and its home path are set before the view is created, and TearDown
        // deletes the two in reverse order.
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        MeasureForm = new TMeasureForm();
        folder = testenv::root() + "/Measure_Recipe/Gate A";
        ASSERT_TRUE(QDir().mkpath(folder));
        testenv::writeFile("Measure_Recipe/Gate A/MesureRecipe.mri", "[MEASURE_RECIPE]\r\n");
        // A recipe of three lines and two procedures saved from a view.
        TMeasureArea area;
        // Vertical lines at x = 0, 10 and 20, each from y = -50 to 50. They belong to a local
        // area, so the view has none of them until a test loads the folder.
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
    // One line already in the view shows that loading replaces the lines: appending would give 4
    // instead of 3.
    MeasureForm->MeasureArea->LineCtrl->Add();
    MeasureForm->Replay = true;
    // The pass without the image has to come first, because the second pass creates the file and
    // nothing here removes it.
    for (const bool reference : { false, true }) {
        SCOPED_TRACE(reference);
        if (reference)
            testenv::writeFile("Measure_Recipe/Gate A/MesureRefImage.bmp", "BM");
        // Cleared before each load, otherwise the 1 from the first pass would still be there when
        // the second expects 0.
        MeasureForm->Status = 0;
        ASSERT_TRUE(dialog.LoadMeasureRecipe(folder));
        // The recipe's header file holds only a section line, so the expected name can only come
        // from the folder.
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
    // The parent folder exists but has no recipe files of its own, only the Gate A folder.
    EXPECT_FALSE(dialog.LoadMeasureRecipe(testenv::root() + "/Measure_Recipe"));
    EXPECT_EQ(MeasureForm->MeasureRecipe.RecipeName, QString());
    testenv::writeFile("Measure_Recipe/Gate A/MesureLine.mli", "[GENERAL]\r\nLINECOUNT=99999\r\n");
    EXPECT_FALSE(dialog.LoadMeasureRecipe(folder));
    // One message in total for the two refused loads.
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(AutoProcMeasureRecipe, TheViewShowsTheLoadedRecipeItsGridsAndItsReferenceFrameOrNone)
{
    MeasureForm->MeasureArea->LineCtrl->Add();
    MeasureForm->SpinEdit_LineID->setMaxValue(5);
    // Moved off 0 so that the 0 expected after the first load shows a reset.
    MeasureForm->SpinEdit_LineID->setValue(1);
    QImage reference(60, 40, QImage::Format_Grayscale8);
    reference.fill(70);
    // With the image first, so that the second pass also proves that the frame, the check mark and
    // the bitmap of the earlier load are dropped.
    for (const bool withReference : { true, false }) {
        SCOPED_TRACE(withReference);
        QFile::remove(folder + "/MesureRefImage.bmp");
        if (withReference) {
            ASSERT_TRUE(reference.save(folder + "/MesureRefImage.bmp"));
        }
        ASSERT_TRUE(dialog.LoadMeasureRecipe(folder));
        EXPECT_EQ(MeasureForm->KyrLabel_RecipeName->Caption(), QStringLiteral("Gate A"));
        EXPECT_TRUE(MeasureForm->KyrLabel_FOV->Caption().startsWith(QStringLiteral("FOV: ")));
        EXPECT_EQ(MeasureForm->SpinEdit_LineID->Value(), 0);
        EXPECT_EQ(MeasureForm->Label_TotalLine->Caption(), QStringLiteral("(  3)"));
        EXPECT_EQ(MeasureForm->StringGrid_MeasureInfo->Cells(2, 2), QStringLiteral("A(L-L)"));
        EXPECT_EQ(MeasureForm->CkBox_RefImage->Checked(), withReference);
        EXPECT_EQ(MeasureForm->KyrBtn_Matching->Enabled(), withReference);
        EXPECT_EQ(MeasureForm->Shape_RefImage->isHidden(), !withReference);
        EXPECT_EQ(MeasureForm->RefBitmap.size(), withReference ? QSize(60, 40) : QSize(0, 0));
    }
    // The frame is centred on the pattern position the header gives (0, 0 until the header is read).
    ASSERT_TRUE(reference.save(folder + "/MesureRefImage.bmp"));
    ASSERT_TRUE(dialog.LoadMeasureRecipe(folder));
    // Centred on (0, 0), a 60 x 40 image starts at -60/2 = -30 and -40/2 = -20.
    EXPECT_EQ(MeasureForm->Shape_RefImage->geometry(), QRect(-30, -20, 60, 40));
}

namespace
{
// The dialog as the measure view's buttons make it; freed with the view.
class MeasureRecipeSelect : public AutoProcMeasureRecipe
{
protected:
    void TearDown() override
    {
        // The dialog goes before the base class deletes the view. If no test step created it the
        // pointer is null, and delete does nothing.
        delete KYRPropertyDlg_MeasureFile;
        KYRPropertyDlg_MeasureFile = nullptr;
        AutoProcMeasureRecipe::TearDown();
    }
    // Valid only once a button of the view has created the dialog; before that the global is null.
    static TKYRPropertyDlg_MeasureFile& dlg() { return *KYRPropertyDlg_MeasureFile; }
    static QString root() { return testenv::root() + "/Measure_Recipe"; }
    // While the dialog is shown modally: opens the folder, then presses Close.
    static void openThenClose(const QString& folder)
    {
        // The folder is captured by value because the hook runs after this function has returned.
        testenv::dialogs().onModal = [folder](QWidget*) {
            // Clears the result of an earlier showing. When Close is refused nothing sets a new
            // one, and the hook must then return mrNone.
            dlg().setModalResult(mrNone);
            dlg().SetDirectory(folder);
            // The shown tree starts at the recipes' home and has the folder opened.
            EXPECT_EQ(QDir(dlg().DirectoryModel->filePath(dlg().DirectoryListBox_Recipe->rootIndex())).absolutePath(),
                QDir(testenv::root()).absolutePath());
            EXPECT_EQ(QDir(dlg().DirectoryModel->filePath(dlg().DirectoryListBox_Recipe->currentIndex())).absolutePath(),
                QDir(folder).absolutePath());
            dlg().Btn_OK->Click();
            return dlg().ModalResult();
        };
    }
    // While the dialog is shown for deleting: opens the folder and presses Delete.
    static void openThenDelete(const QString& folder)
    {
        testenv::dialogs().onModal = [folder](QWidget*) {
            dlg().SetDirectory(folder);
            EXPECT_TRUE(dlg().Btn_Delete->isEnabled());
            // Put down by hand first, so that finding it up after the click shows that the handler
            // released it.
            dlg().Btn_Delete->setDown(true);
            dlg().Btn_Delete->Click();
            EXPECT_FALSE(dlg().Btn_Delete->Down());
            return int(mrCancel);
        };
    }
};
} // namespace

TEST_F(MeasureRecipeSelect, ARecipeFolderIsChosenAndItsParentClearsTheChoiceSoCloseEndsWithCancel)
{
    MeasureForm->Replay = true;
    openThenClose(folder);
    MeasureForm->KyrBtn_RecipeSelectClick(nullptr);
    EXPECT_EQ(dlg().ModalResult(), mrOk);
    EXPECT_FALSE(MeasureForm->Replay);
    EXPECT_EQ(dlg().Label_SelectRecipeName->Caption(), QStringLiteral("Gate A"));
    EXPECT_EQ(QDir(MeasureForm->MeasureRecipe.RecipePath), QDir(folder));
    EXPECT_EQ(MeasureForm->MeasureArea->LineCtrl->Count(), 3);
    EXPECT_FALSE(dlg().Btn_Select->isHidden());
    EXPECT_TRUE(dlg().Btn_Delete->isHidden());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    // The parent: nothing chosen; "No Recipe OK?" answered Cancel keeps the
    // dialog open, OK ends it with Cancel.
    MeasureForm->Replay = true;
    // Cancel leaves the modal result at mrNone, OK turns it into mrCancel. The texts are cleared
    // on each pass because the whole list is compared with a single question.
    for (const int answer : { int(mrCancel), int(mrOk) }) {
        SCOPED_TRACE(answer);
        testenv::dialogs().clear();
        testenv::dialogs().answer(answer);
        openThenClose(root());
        const int result = dlg().Execute(true);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("No Recipe OK?") });
        EXPECT_EQ(result, answer == mrOk ? mrCancel : mrNone);
    }
    MeasureForm->KyrBtn_RecipeSelectClick(nullptr);
    // Nothing was loaded this time, so Replay stays set, whereas the successful choice above
    // cleared it.
    EXPECT_TRUE(MeasureForm->Replay);
    EXPECT_EQ(MeasureForm->MeasureRecipe.RecipeName, QString());
    EXPECT_EQ(MeasureForm->MeasureRecipe.RecipePath, QString());
    EXPECT_EQ(dlg().Label_SelectRecipeName->Caption(), QString());
    EXPECT_FALSE(dlg().Btn_Delete->isEnabled());
}

TEST_F(MeasureRecipeSelect, DeleteRemovesEveryFileAndTheFolderAfterOkOnlyInsideTheRecipeRoot)
{
    // A hidden file that lists first and a plain one beside the recipe's own.
    testenv::writeFile("Measure_Recipe/Gate A/.aaa", "x");
    testenv::writeFile("Measure_Recipe/Gate A/MesureRefImage.bmp", "BM");
    // Cancel leaves it.
    testenv::dialogs().answer(mrCancel);
    // The cancelled delete runs first because the confirmed one removes the folder that both need.
    openThenDelete(folder);
    MeasureForm->KyrBtn_DeleteRecipeClick(nullptr);
    EXPECT_TRUE(dlg().Btn_Select->isHidden());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Gate A  Delete OK?") });
    EXPECT_TRUE(QFileInfo::exists(folder + "/.aaa"));

    // OK removes it all, and the list goes back to the root.
    testenv::dialogs().clear();
    // No answer is queued after the clear, so this step relies on the test dialogs answering OK by
    // themselves.
    openThenDelete(folder);
    MeasureForm->KyrBtn_DeleteRecipeClick(nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(dlg().Directory), QDir(root()));
    EXPECT_EQ(MeasureForm->MeasureRecipe.RecipePath, QString());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Gate A  Delete OK?") });

    // A recipe folder outside the root, and one holding a sub-folder, stay
    // with the error.
    const QString outside = testenv::root() + "/Elsewhere";
    testenv::writeFile("Elsewhere/MesureRecipe.mri", "[MEASURE_RECIPE]\r\n");
    testenv::writeFile("Measure_Recipe/Deep/MesureRecipe.mri", "[MEASURE_RECIPE]\r\n");
    testenv::writeFile("Measure_Recipe/Deep/Sub/keep.txt", "x");
    // Both folders hold a recipe header, and the hook expects Delete to be enabled for them. The
    // refusal therefore comes after the button is pressed, not from a disabled button.
    for (const QString& f : { outside, root() + "/Deep" }) {
        SCOPED_TRACE(f.toStdString());
        testenv::dialogs().clear();
        openThenDelete(f);
        MeasureForm->KyrBtn_DeleteRecipeClick(nullptr);
        EXPECT_TRUE(QFileInfo::exists(f));
        // The error is the second message. value(1) gives an empty string when the list is
        // shorter, so a missing error fails the comparison instead of reading past the end.
        EXPECT_EQ(testenv::dialogs().texts().value(1), QStringLiteral("Recipe Delete Error"));
        EXPECT_EQ(QDir(dlg().Directory), QDir(root()));
    }
    // The folders still existing would not show that their contents survived, so a file in each is
    // checked as well.
    EXPECT_TRUE(QFileInfo::exists(outside + "/MesureRecipe.mri"));
    EXPECT_TRUE(QFileInfo::exists(root() + "/Deep/Sub/keep.txt"));
}
