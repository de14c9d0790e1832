/*
 * Checks how the recipe dialog settles on a folder and how a recipe travels between that folder
 * and the program's current state. ShowForSave and ShowForLoad run modally against scripted
 * answers, and pressing OK decides RecipeFolder. SaveRecipe then puts the monitoring parameters,
 * the thickness parameters and the template picture into the folder, and LoadRecipe makes them
 * current again in the forms and in their working files. The forms are globals made by the base
 * fixture, so within a test a step starts from what the step before it left in them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTreeView>

#include "platform/base/IniFile.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/endpoint/tests/MonitorWindowFixture.h"

namespace thicknessrecipetest
{

using monitorwindows::MonitorWindowTest;

// Adds shortcuts to the dialog and the template picture on top of the windows made by the base
// fixture. The helpers are static because they work only on the global forms.
class ThicknessRecipeTest : public MonitorWindowTest
{
protected:
    static TFormThicknessRecipe& dialog() { return *FormThicknessRecipe; }
    // The program names its files by Windows paths, so the name is mapped before Qt opens it.
    static QString templateFile() { return MapWindowsPath(TFormThicknessAnalizer::GetTemplateFileName()); }
    static void writeTemplate(const QColor& grey)
    {
        QImage img(8, 6, QImage::Format_Grayscale8);
        img.fill(grey);
        // A failed assertion leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(img.save(templateFile(), "BMP"));
    }
    // Shows the dialog for saving or loading with the folder typed (or
    // chosen) and OK pressed; the modal result.
    static int choose(bool save, const QString& folder)
    {
        // Stands in for the user while the dialog is modal. The result is reset first, so a
        // refused OK comes back as mrNone and not as the result of an earlier call.
        testenv::dialogs().onModal = [folder](QWidget*) {
            dialog().setModalResult(mrNone);
            dialog().EditRecipeName->setText(folder);
            dialog().BitBtnOK->Click();
            return dialog().ModalResult();
        };
        const int result = save ? dialog().ShowForSave() : dialog().ShowForLoad();
        // Removed again so that a later modal window does not type this folder a second time.
        testenv::dialogs().onModal = {};
        return result;
    }
};

TEST_F(ThicknessRecipeTest, TheRecipeFolderIsMadeAtStartAndShownFirst)
{
    // Nothing has opened the dialog yet; the folder exists because creating the form in SetUp made
    // it.
    EXPECT_EQ(dialog().RecipeFolder, JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("ThicknessRecipe")));
    EXPECT_TRUE(QFileInfo(MapWindowsPath(dialog().RecipeFolder)).isDir());
    testenv::dialogs().onModal = [](QWidget*) { return int(mrCancel); };
    EXPECT_EQ(dialog().ShowForLoad(), mrCancel);
    EXPECT_EQ(dialog().EditRecipeName->Text(), dialog().RecipeFolder);
    // The tree starts at the program root and has the recipe folder selected.
    EXPECT_EQ(QDir(dialog().DirectoryModel->filePath(dialog().DirectoryListBox->rootIndex())), QDir(KyrRoot()));
    EXPECT_EQ(QDir(dialog().DirectoryModel->filePath(dialog().DirectoryListBox->currentIndex())),
        QDir(MapWindowsPath(dialog().RecipeFolder)));
    EXPECT_TRUE(dialog().EditRecipeName->ReadOnly());
}

TEST_F(ThicknessRecipeTest, AFolderThatCannotBeMadeKeepsTheDialogOpenAndTheChosenFolder)
{
    const QString before = dialog().RecipeFolder;
    // A plain file sits where a parent folder would be needed, so creating the folder below it
    // must fail even though the user agreed to it.
    testenv::writeFile(QStringLiteral("blocker"), "a file, not a folder");
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("blocker/recipe"));
    testenv::dialogs().answer(mrYes); // create the missing folder
    EXPECT_EQ(choose(true, folder), mrNone) << "the dialog stays for another name";
    EXPECT_EQ(dialog().RecipeFolder, before);
    EXPECT_TRUE(testenv::dialogs().texts().contains(
        QStringLiteral("Cannot create new folder, please make sure folder name.")));
}

TEST_F(ThicknessRecipeTest, SavingReplacesTheTemplateCopyAndLoadingMakesTheRecipesFilesCurrent)
{
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("recipes/wall"));
    testenv::dialogs().answer(mrYes); // create the missing folder
    ASSERT_EQ(choose(true, folder), mrOk);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(dialog().RecipeFolder, folder);

    // Text that is no picture takes the name of the template copy, so reading an 8 x 6 image there
    // later proves that saving overwrote it.
    testenv::writeFile(QStringLiteral("recipes/wall/TemplateImage.bmp"), "old copy");
    writeTemplate(QColor(200, 200, 200));
    FormThicknessAnalizer->SetFittingPoints(11);
    // The base fixture does not make this form, so the test creates it here and deletes it itself
    // further down.
    CreateForm(FormMSEMImage);
    FormMSEMImage->Param.FrameAccumCount = 7;
    dialog().SaveRecipe(folder);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/MonitoringPara.ini")));
    EXPECT_EQ(QImage(folder + QStringLiteral("/TemplateImage.bmp")).size(), QSize(8, 6));
    // The default of 0 differs from 11, so a missing key could not pass for a saved one.
    EXPECT_EQ(IniFile(folder + QStringLiteral("/ThicknessCtrlPara.ini"))
                  .ReadInteger(QStringLiteral("Parameter"), QStringLiteral("FittingPoints"), 0),
        11);

    // Another state is current; loading the recipe brings it back.
    writeTemplate(QColor(10, 10, 10));
    // Each of the three parts gets a value different from the saved one (4 for 11, 2 for 7, grey
    // 10 for 200), so an equal value afterwards can only come from the recipe.
    FormThicknessAnalizer->SetFittingPoints(4);
    FormMSEMImage->Param.FrameAccumCount = 2;
    // No answer is queued this time, because the folder exists by now and OK has nothing to ask.
    ASSERT_EQ(choose(false, folder), mrOk);
    dialog().LoadRecipe(dialog().RecipeFolder);
    EXPECT_EQ(FormMSEMImage->Param.FrameAccumCount, 7);
    // Loading updates the working file as well as the form, so both are read.
    EXPECT_EQ(TFormMSEMImage::ReadParamFile(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("TempMonitoringPara.ini")))
                  .FrameAccumCount,
        7);
    delete FormMSEMImage;
    // The global is cleared along with the form so that no later code reaches the deleted object.
    FormMSEMImage = nullptr;
    EXPECT_EQ(FormThicknessAnalizer->FittingPoints, 11);
    EXPECT_EQ(qGray(QImage(templateFile()).pixel(0, 0)), 200);
    EXPECT_EQ(IniFile(TFormThicknessAnalizer::GetDefaultParameterFileName())
                  .ReadInteger(QStringLiteral("Parameter"), QStringLiteral("FittingPoints"), 0),
        11);
}

TEST_F(ThicknessRecipeTest, AFolderThatCannotBeMadeKeepsTheDialogOpen)
{
    testenv::writeFile(QStringLiteral("afile"), "x");
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("afile/recipe"));
    const QString before = dialog().RecipeFolder;
    testenv::dialogs().answer(mrYes);
    dialog().EditRecipeName->setText(folder);
    // The handler is called directly, without a modal run, so ModalResult shows what the handler
    // alone decided.
    dialog().BitBtnOKClick(dialog().BitBtnOK);
    // Only the last text is compared, since the question about creating the folder comes before
    // the error.
    EXPECT_EQ(testenv::dialogs().texts().last(),
        QStringLiteral("Cannot create new folder, please make sure folder name."));
    EXPECT_EQ(dialog().RecipeFolder, before);
    EXPECT_EQ(dialog().ModalResult(), mrNone);

    // Declining the new folder takes the name; nothing is written there.
    testenv::dialogs().answer(mrNo);
    const QString missing = QDir(testenv::root()).filePath(QStringLiteral("missing"));
    dialog().EditRecipeName->setText(missing);
    dialog().BitBtnOKClick(dialog().BitBtnOK);
    EXPECT_EQ(dialog().RecipeFolder, missing);
    // The folder was accepted by name but never created, and saving does not create it either.
    dialog().SaveRecipe(missing);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace thicknessrecipetest
