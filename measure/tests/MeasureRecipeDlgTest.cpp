/*
 * Checks the recipe header through the dialog that edits it: reading and writing the recipe file,
 * its defaults and limits, the date text, and what OK and Cancel do on the name page and the
 * identifier page. The dialog keeps no separate result for the tests to inspect; values end up in
 * the global measure form's MeasureRecipe and MeasureIDs, so the tests change or read those around
 * each dialog action. Files are written under the test folder, and messages are collected by the
 * test dialogs instead of being shown.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "measure/tests/MeasureDialogsCleanup.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"

namespace measurerecipedlgtest
{

// Opened without text translation, so the "\r\n" line ends that the tests compare stay in the
// result. A file that cannot be opened gives an empty string.
QString ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace measurerecipedlgtest

namespace
{

// Sets up the globals that the dialog works on, with the test folder as home. The order matters:
// system info first, then the measure form, then the dialog; TearDown goes the other way round.
class MeasureRecipeHeader : public ::testing::Test
{
protected:
    // Created in SetUp and not deleted directly; TearDown leaves the dialogs to
    // FreeMeasureDialogs.
    TKYRPropertyDlg_MeasureRecipe* dialog = nullptr;

    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        KyrSysInfo->UserName = QStringLiteral("operator7");
        MeasureForm = new TMeasureForm();
        MeasureForm->FormCreate(MeasureForm);
        dialog = CreateForm(KYRPropertyDlg_MeasureRecipe);
        // Drops whatever was collected during set-up, so tests can compare the full list of
        // messages.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        measuredialogscleanup::FreeMeasureDialogs();
        delete MeasureForm;
        // The pointer is global and outlives the test, so it must not keep pointing at the deleted
        // form.
        MeasureForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    TMeasureForm& view() { return *MeasureForm; }
    // "New" pressed: the header dialog opens on the name page.
    void pressNew()
    {
        // The handler is called directly rather than by a mouse press, so the button's down state
        // has to be set by hand first.
        view().KyrBtn_NewRecipe->setDown(true);
        view().KyrBtn_NewRecipeClick(view().KyrBtn_NewRecipe);
    }
};

} // namespace

// Writes a header, wipes the values in memory, and reads the file back. Two things differ on
// purpose: the creation time loses its 37 seconds, and the name written in the file is ignored in
// favour of the one already in the recipe.
TEST_F(MeasureRecipeHeader, ARoundTripKeepsEveryFieldButTheSecondsAndTheNameComesFromTheFolder)
{
    TMeasureRecipe& r = view().MeasureRecipe;
    r.RecipeName = QStringLiteral("Written name");
    r.Author = QStringLiteral("someone");
    ASSERT_TRUE(RecipeDateFromText(QStringLiteral("2026/12/14 09:41:37"), r.CreateTime));
    r.IsCrossMode = false;
    r.UsePattern = false;
    r.PatternPosX = 412.5;
    // 0.3 has no exact binary form, yet it is compared for equality below, so the text written
    // must read back to the same number.
    r.PatternPosY = 0.3;
    r.Pitch = 0.0125;
    r.TiltAngle = 52;
    r.ScanRot = -12.25;
    r.BeamSource = 1;
    r.DetectSource = 3;
    // In order: product, lot, measure, slot, comment and output folder. The comma in the comment
    // must not split it.
    view().MeasureIDs = { "P9", "L2", "M3", "25", "a, comment", "/data/out" };
    view().UsePrintout = true;
    view().UseCsvFile = false;
    view().AddPosition = true;
    view().AddImage = true;
    const QString file = testenv::root() + "/Measure_Recipe/Folder name/MesureRecipe.mri";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(dialog->WriteRecipeFile(file));
    const QString text = measurerecipedlgtest::ReadAll(file);
    EXPECT_TRUE(text.startsWith("[MEASURE_RECIPE]\r\nRECIPE_NAME=Written name\r\nAUTHOR=someone\r\nCREATE_TIME=2026/12/14 09:41\r\n"));
    EXPECT_TRUE(text.contains("PITCH=0.0125\r\n"));
    EXPECT_TRUE(text.contains("[MEASURE_OUTPUT]\r\nUSE_PRINTOUT=1\r\nUSE_CSVFILE=0\r\n"));

    const TMeasureRecipe written = r;
    const TMeasureID ids = view().MeasureIDs;
    // Puts defaults in place, and the opposite of what was written for the output switches, so the
    // values checked afterwards can only come from the file.
    r = TMeasureRecipe();
    view().MeasureIDs = TMeasureID();
    view().UsePrintout = view().AddPosition = view().AddImage = false;
    view().UseCsvFile = true;
    r.RecipeName = QStringLiteral("Folder name"); // the loader's part
    dialog->ReadRecipeFile(file);
    EXPECT_EQ(r.RecipeName, "Folder name");
    EXPECT_EQ(view().KyrLabel_RecipeName->Caption(), "Folder name");
    EXPECT_EQ(r.Author, written.Author);
    double minute = 0;
    // The expected time is built from the text without seconds, since that is all the file holds.
    ASSERT_TRUE(RecipeDateFromText(QStringLiteral("2026/12/14 09:41"), minute));
    EXPECT_DOUBLE_EQ(r.CreateTime, minute);
    EXPECT_EQ(r.IsCrossMode, written.IsCrossMode);
    EXPECT_FALSE(dialog->CkBox_CrossSection->Checked());
    EXPECT_EQ(r.UsePattern, written.UsePattern);
    EXPECT_EQ(r.PatternPosX, written.PatternPosX);
    EXPECT_EQ(r.PatternPosY, written.PatternPosY);
    EXPECT_EQ(r.Pitch, written.Pitch);
    EXPECT_EQ(r.TiltAngle, written.TiltAngle);
    EXPECT_EQ(r.ScanRot, written.ScanRot);
    EXPECT_EQ(r.BeamSource, written.BeamSource);
    EXPECT_EQ(r.DetectSource, written.DetectSource);
    EXPECT_EQ(view().MeasureIDs.ProductID, ids.ProductID);
    EXPECT_EQ(view().MeasureIDs.Comment, ids.Comment);
    EXPECT_EQ(view().MeasureIDs.Output, ids.Output);
    EXPECT_TRUE(view().UsePrintout);
    EXPECT_FALSE(view().UseCsvFile);
    EXPECT_TRUE(view().AddPosition);
    EXPECT_TRUE(view().AddImage);
}

// The default output folder is built from the product just read, so A1 gives a path ending in A1.
// The second read must start from the defaults again: its product is Product1 and its folder
// follows that, with nothing left of A1.
TEST_F(MeasureRecipeHeader, MissingKeysGiveTheDefaultsAndTheOutputFolderFollowsTheProduct)
{
    testenv::writeFile("Measure_Recipe/R/MesureRecipe.mri", "[MEASURE_ID]\r\nPRODUCT_ID=A1\r\n");
    dialog->ReadRecipeFile(testenv::root() + "/Measure_Recipe/R/MesureRecipe.mri");
    EXPECT_EQ(view().MeasureIDs.Output, testenv::root() + "\\Measure_Result\\A1");
    EXPECT_EQ(view().MeasureIDs.LotID, "Lot11");
    EXPECT_EQ(view().MeasureIDs.MeasureID, "PMeasure1");
    EXPECT_EQ(view().MeasureIDs.SlotID, "1");

    // There is no such file. It reads like a file without keys, not as an error.
    dialog->ReadRecipeFile(testenv::root() + "/Measure_Recipe/None/MesureRecipe.mri");
    const TMeasureRecipe& r = view().MeasureRecipe;
    EXPECT_EQ(view().MeasureIDs.ProductID, "Product1");
    EXPECT_EQ(view().MeasureIDs.Output, testenv::root() + "\\Measure_Result\\Product1");
    EXPECT_TRUE(r.IsCrossMode);
    EXPECT_TRUE(r.UsePattern);
    EXPECT_EQ(r.Pitch, 0.1);
    EXPECT_EQ(r.TiltAngle, 60.0);
    EXPECT_EQ(r.DetectSource, 1);
    EXPECT_EQ(RecipeDateText(r.CreateTime), "2000/01/01 00:00");
    EXPECT_TRUE(view().UseCsvFile);
    EXPECT_FALSE(view().UsePrintout);
}

// Reading goes field by field and does not roll back. Author and position come before the pitch
// and keep their new values when the pitch throws, so a caller that catches the error is left with
// a partly read recipe.
TEST_F(MeasureRecipeHeader, AValueThatDoesNotConvertIsAnErrorNamingItsKeyAfterTheFieldsBeforeIt)
{
    testenv::writeFile("Measure_Recipe/R/MesureRecipe.mri",
        "[MEASURE_RECIPE]\r\nAUTHOR=kept\r\nPATTERN_POSX=12\r\nPITCH=fine\r\n");
    try {
        dialog->ReadRecipeFile(testenv::root() + "/Measure_Recipe/R/MesureRecipe.mri");
        FAIL() << "a pitch that is no number was taken";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("PITCH"));
    }
    EXPECT_EQ(view().MeasureRecipe.Author, "kept");
    EXPECT_EQ(view().MeasureRecipe.PatternPosX, 12.0);
    testenv::writeFile("Measure_Recipe/R/MesureRecipe.mri", "[MEASURE_RECIPE]\r\nCREATE_TIME=last week\r\n");
    EXPECT_THROW(dialog->ReadRecipeFile(testenv::root() + "/Measure_Recipe/R/MesureRecipe.mri"), EConvertError);
}

// Seconds are dropped, not rounded: 09:41:59 is written as 09:41. Two-digit years count from 2000,
// single digits are accepted, dashes may replace slashes, and a date without a time means
// midnight. Months and days outside the calendar, a time before the date, and empty text are
// refused.
TEST(MeasureRecipeDate, TheHeaderDateIsReadWithOrWithoutSecondsAndWrittenToTheMinute)
{
    const struct {
        const char* text;
        const char* written; // nullptr: refused
    } cases[] = {
        { "2026/12/14 09:41", "2026/12/14 09:41" },
        { "2026/12/14 09:41:59", "2026/12/14 09:41" },
        { "26/1/2 3:04:05", "2026/01/02 03:04" },
        { "00/01/01 00:00:00", "2000/01/01 00:00" },
        { "2026-12-14", "2026/12/14 00:00" },
        { "2026/13/01 00:00", nullptr },
        { "2026/02/30 00:00", nullptr },
        { "24:00 2026/01/01", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double days = -1;
        const bool read = RecipeDateFromText(QString::fromLatin1(c.text), days);
        // Stops the test on a wrong verdict, because `days` means nothing when the text was
        // refused.
        ASSERT_EQ(read, c.written != nullptr);
        if (read) {
            EXPECT_EQ(RecipeDateText(days), QString::fromLatin1(c.written));
        }
    }
}

// Pressing "New" opens the dialog with the identifier page hidden and the current name filled in.
// An empty name brings a message and changes nothing, with "New" still down. Cancel then gives the
// old name back and returns the buttons to editing.
TEST_F(MeasureRecipeHeader, OkWithoutANameKeepsTheDialogOpenAndCancelRestoresTheName)
{
    view().MeasureRecipe.RecipeName = QStringLiteral("Before");
    view().MeasureRecipe.RecipePath = testenv::root() + "/Measure_Recipe/Before";
    pressNew();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(view().KyrBtn_EditRecipe->Down());
    EXPECT_FALSE(dialog->TabSheet_IDConfig->TabVisible());
    EXPECT_EQ(dialog->Edit_RecipeName->Text(), "Before");
    dialog->Edit_RecipeName->setText(QString());
    dialog->Btn_OK->Click();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Input Recipe Name" });
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(view().KyrBtn_NewRecipe->Down());
    // The refused OK must not have redirected the loaded recipe to another folder.
    EXPECT_EQ(view().MeasureRecipe.RecipePath, testenv::root() + "/Measure_Recipe/Before");

    dialog->Btn_Cancel->Click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(view().MeasureRecipe.RecipeName, "Before");
    EXPECT_FALSE(view().KyrBtn_NewRecipe->Down());
    // Back to editing the recipe that was loaded.
    EXPECT_TRUE(view().KyrBtn_EditRecipe->Down());
}

// The name page's OK fills in what was not typed: the author is the user name from SetUp and the
// creation time is the present. The dialog itself does not save the recipe here; the test does
// that with the save button afterwards.
TEST_F(MeasureRecipeHeader, OkWithANameStartsEditingTheNewRecipeUnderItsAuthor)
{
    pressNew();
    dialog->Edit_RecipeName->setText(QStringLiteral("Gate B"));
    dialog->CkBox_CrossSection->setChecked(false);
    // Checked before OK: the caption follows the check box at once.
    EXPECT_EQ(view().KyrLabel_CrossSurface->Caption(), "for Surface");
    dialog->Btn_OK->Click();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    const TMeasureRecipe& r = view().MeasureRecipe;
    EXPECT_EQ(r.RecipeName, "Gate B");
    EXPECT_EQ(r.Author, "operator7");
    EXPECT_FALSE(r.IsCrossMode);
    // The time is a count of days, and 40000 days is about 109 years, so a value left at zero or
    // holding only a time of day would fail.
    EXPECT_GT(r.CreateTime, 40000.0);
    EXPECT_EQ(view().KyrLabel_RecipeName->Caption(), "Gate B");
    EXPECT_FALSE(view().KyrBtn_NewRecipe->Down());
    EXPECT_TRUE(view().KyrBtn_EditRecipe->Down());

    // Saved, the new recipe is its own folder.
    view().ImageInfo->Pitch = 0.05;
    view().KyrBtn_SaveRecipeClick(view().KyrBtn_SaveRecipe);
    EXPECT_TRUE(QFileInfo::exists(testenv::root() + "/Measure_Recipe/Gate B/MesureRecipe.mri"));
    // Opened afresh from disk, so this checks the saved file and not the recipe in memory.
    EXPECT_EQ(IniFile(testenv::root() + "/Measure_Recipe/Gate B/MesureRecipe.mri").ReadString("MEASURE_RECIPE", "AUTHOR", ""), "operator7");
}

// The name becomes a folder name, so separators, a double dot even inside the name, a leading dot
// and control characters are refused. A single dot within the name, spaces, a hyphen and brackets
// are fine. Both ways in are checked, as a name can reach saving without passing the dialog.
TEST_F(MeasureRecipeHeader, NamesThatAreNoPlainFolderNameAreRefusedByTheDialogAndBySave)
{
    const struct {
        QString name;
        bool refused;
    } cases[] = {
        { "a/b", true },
        { "a\\b", true },
        { "..", true },
        { "x..y", true },
        { ".hidden", true },
        { QStringLiteral("tab\there"), true },
        { QString(QChar(0x7f)), true },
        { "Gate A-2 (v1.5)", false },
    };
    view().ImageInfo->Pitch = 0.05;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // An empty result means that the name is accepted; otherwise it holds text saying what is
        // wrong.
        EXPECT_EQ(!RecipeNameFault(c.name).isEmpty(), c.refused);
        testenv::dialogs().clear();
        pressNew();
        dialog->Edit_RecipeName->setText(c.name);
        dialog->Btn_OK->Click();
        EXPECT_EQ(dialog->isVisible(), c.refused);
        EXPECT_EQ(testenv::dialogs().texts().size(), c.refused ? 1 : 0);
        // A refused name leaves the dialog open, and the next round presses "New" again, so it has
        // to be closed first.
        if (c.refused)
            dialog->Btn_Cancel->Click();

        testenv::dialogs().clear();
        // Set directly, past the dialog, so that the save button's own check is what refuses it.
        view().MeasureRecipe.RecipeName = c.name;
        view().KyrBtn_SaveRecipeClick(view().KyrBtn_SaveRecipe);
        EXPECT_EQ(testenv::dialogs().texts().size(), c.refused ? 1 : 0);
    }
    // Nothing but the accepted recipe reached the disk.
    EXPECT_EQ(QDir(testenv::root() + "/Measure_Recipe").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList { "Gate A-2 (v1.5)" });
}

// The same dialog opens with only the identifiers to edit. Cancel must also take back fields that
// were valid, here the lot changed to L9, and not just the empty product that was refused.
TEST_F(MeasureRecipeHeader, TheIdentifierPageNeedsAProductAndCancelRestoresTheIdentifiers)
{
    view().MeasureIDs = { "P1", "L1", "M1", "1", "", "" };
    view().KyrBtn_IDConfigClick(view().KyrBtn_IDConfig);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->TabSheet_RecipeProperties->TabVisible());
    dialog->Edit_ProductID->setText(QString());
    dialog->Edit_LotID->setText(QStringLiteral("L9"));
    dialog->Btn_OK->Click();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Input Product ID" });
    EXPECT_TRUE(dialog->isVisible());
    dialog->Btn_Cancel->Click();
    EXPECT_EQ(view().MeasureIDs.ProductID, "P1");
    EXPECT_EQ(view().MeasureIDs.LotID, "L1");

    testenv::dialogs().clear();
    view().KyrBtn_IDConfigClick(view().KyrBtn_IDConfig);
    dialog->Edit_ProductID->setText(QStringLiteral("P2"));
    dialog->Edit_SlotID->setText(QStringLiteral("7"));
    dialog->Btn_OK->Click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(view().CkBox_DConfig->Checked());
    EXPECT_EQ(view().MeasureIDs.ProductID, "P2");
    // Built from lot, measure and slot: L1, M1 and the new slot 7. The product is not part of the
    // name.
    EXPECT_EQ(view().ResultFileName, "L1_M1_7.CSV");
}

// The chosen folder goes to the identifiers and the edit field straight away, without OK being
// pressed in the header dialog.
TEST_F(MeasureRecipeHeader, AClickOnTheOutputFolderTakesTheChosenFolder)
{
    const QString chosen = testenv::root() + "/Results here";
    ASSERT_TRUE(QDir().mkpath(chosen));
    view().KyrBtn_IDConfigClick(view().KyrBtn_IDConfig);
    // Plays the user while the folder dialog is modal: it picks the folder and accepts. A modal
    // window of another kind is cancelled, so an unexpected message cannot block the test.
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        if (!files)
            return static_cast<int>(mrCancel);
        files->setDirectory(chosen);
        files->selectFile(chosen);
        return static_cast<int>(mrOk);
    };
    dialog->Edit_OutputClick();
    // The handler refers to the local `chosen`, so it must be removed before this test returns.
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(view().MeasureIDs.Output, chosen);
    EXPECT_EQ(dialog->Edit_Output->Text(), chosen);
}

// Positions may lie between -8192 and 8192, the pitch between 0 and 1000, the tilt up to 90 either
// way, and the sources between 0 and 255. A value outside, a NaN, or a fraction in an integer
// field raises an error that names the key and the file.
TEST_F(MeasureRecipeHeader, NumbersPastTheirFieldsAreRefusedNamingValueLimitAndKey)
{
    const struct {
        const char* line;
        const char* key;
        const char* said; // in the message
    } cases[] = {
        { "PATTERN_POSX=1e308", "PATTERN_POSX", "8192" },
        { "PATTERN_POSY=-9000", "PATTERN_POSY", "-8192" },
        { "PITCH=-0.5", "PITCH", "1000" },
        { "PITCH=1e300", "PITCH", "1000" },
        { "TILT_ANGLE=91", "TILT_ANGLE", "90" },
        { "SCAN_ROT=1e39", "SCAN_ROT", "360" },
        { "SCAN_ROT=nan", "SCAN_ROT", "not a valid floating point value" },
        { "BEAM_SOURCE=256", "BEAM_SOURCE", "255" },
        { "DETECT_SOURCE=-1", "DETECT_SOURCE", "255" },
        { "BEAM_SOURCE=1.5", "BEAM_SOURCE", "not a valid integer value" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        testenv::writeFile("Measure_Recipe/R/MesureRecipe.mri", QByteArray("[MEASURE_RECIPE]\r\n") + c.line + "\r\n");
        try {
            dialog->ReadRecipeFile(testenv::root() + "/Measure_Recipe/R/MesureRecipe.mri");
            // Records the failure without leaving the function, so the remaining cases still run.
            ADD_FAILURE() << "taken";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(c.key)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.said)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("MesureRecipe.mri")) << e.Message().toStdString();
        }
    }
    // Values exactly on a limit are accepted: the read must not throw, and the limits themselves
    // are stored unchanged.
    testenv::writeFile("Measure_Recipe/R/MesureRecipe.mri",
        "[MEASURE_RECIPE]\r\nPATTERN_POSX=-8192\r\nPITCH=0\r\nTILT_ANGLE=-90\r\nBEAM_SOURCE=255\r\n");
    dialog->ReadRecipeFile(testenv::root() + "/Measure_Recipe/R/MesureRecipe.mri");
    EXPECT_EQ(view().MeasureRecipe.PatternPosX, -8192.0);
    EXPECT_EQ(view().MeasureRecipe.Pitch, 0.0);
    EXPECT_EQ(view().MeasureRecipe.BeamSource, 255);
}
