// Making, updating, copying and cancelling a planned recipe, and the whole
// way from a processing position to a started run.
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>

#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/planning/RecipeFieldLinks.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/waferinfo/tests/WaferInfoFixture.h"
#include "linkage/window/LinkageForm.h"
#include "foundation/numeric/Sequencer.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

namespace planningmaketest
{
// The wizard with the recipe-group dialog that lists a made recipe.
class Planning : public autoprocfixture::AutoProcWindow
{
protected:
    // The dialog is made after the base fixture is up and deleted before the base goes down, so it
    // never outlives the windows it works with.
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        FormRecipeOperation = new TFormRecipeOperation();
    }
    void TearDown() override
    {
        delete FormRecipeOperation;
        FormRecipeOperation = nullptr;
        AutoProcWindow::TearDown();
    }
    // New mode needs this order: the record is appended first, the New Recipe button is put down
    // to mark the mode, and FormShow then opens the wizard over both. The ASSERT leaves only this
    // helper when it fails; the calling test still runs on.
    static void showNew(const QString& name)
    {
        ASSERT_TRUE(w().AppendNewRecipe());
        w().KyrBtnNewRecipe->setDown(true);
        plan().FormShow(&plan());
        plan().DBEditRecipeName->setText(name);
    }
    // Edit mode works on a copy. The current recipe goes into the temporary table, the data set is
    // switched to that table, and from then on the bound controls write the copy while the recipe
    // table keeps what is stored. The cursor must therefore stand on the wanted recipe before the
    // call.
    static void showEdit()
    {
        w().SnapshotRecipe(recipes());
        w().SetRecipeDataSet(w().TableTempRecipeData.get());
        w().KyrBtnEditRecipe->setDown(true);
        plan().FormShow(&plan());
    }
    // Goes straight to the confirmation page instead of pressing Next through the wizard, and
    // calls the handler directly. Answers to dialogs that Make may raise have to be queued before
    // this call.
    static void make()
    {
        plan().GoPage(plan().TabSheetConfirm);
        plan().KyrBtnConfirmMakeClick(plan().KyrBtnConfirmMake);
    }
    static QStringList planList()
    {
        QStringList out;
        for (int i = 0; i < w().ListBoxPlanRecipe->count(); ++i)
            out << w().ListBoxPlanRecipe->item(i)->text();
        return out;
    }
    // Names come in the order the table gives its records, and the tests compare them with ordered
    // lists, so a recipe made later is expected at the end. One field is asked for, so the name is
    // column 0.
    static QStringList names()
    {
        QStringList out;
        for (const QVariantList& r : recipes().ReadRecords({ QStringLiteral("Name") }))
            out << r[0].toString();
        return out;
    }
    // The folder under the home folder that holds a recipe's own files: "Old" gives
    // AutoProcData/Old there.
    static QString dataFolder(const QString& name)
    {
        return JoinPath(JoinPath(AutoProcHomeFolder(), QStringLiteral("AutoProcData")), name);
    }
};

// An input box answerer that also keeps the text each box proposed.
class ProposalAnswerer : public DialogAnswerer
{
public:
    bool inputQuery(const DialogRequest& request, QString& value) override
    {
        // The value is the proposal on entry and the answer on return, so it has to be kept before
        // the base class puts the queued answer in.
        proposed << value;
        return DialogAnswerer::inputQuery(request, value);
    }
    QStringList proposed;
};

// A wafer described as the linkage window's wafer page takes it.
void showWafer(int orientType, const char* size, const char* pitchX, const char* pitchY, const char* offsetX,
    const char* offsetY)
{
    // Orientation 0 is the FLAT wafer of these tests and 1 the NOTCH one. The lengths are passed
    // as texts in millimetres, as an operator would type them.
    TFormLinkageApp& l = *FormLinkageApp;
    l.ComboOrientType->setItemIndex(orientType);
    l.ComboWaferSize->setText(QLatin1String(size));
    l.EditDiePitchX->setText(QLatin1String(pitchX));
    l.EditDiePitchY->setText(QLatin1String(pitchY));
    l.EditOrgOffsetX->setText(QLatin1String(offsetX));
    l.EditOrgOffsetY->setText(QLatin1String(offsetY));
    for (TEdit* e : { l.EditSubDiePitchX, l.EditSubDiePitchY, l.EditRefOffsetX, l.EditRefOffsetY })
        e->setText(QStringLiteral("0"));
    // Applied once the edits are filled, so that the linkage window takes one whole description
    // and no mix of this wafer and the one before.
    l.ApplyWaferInfo();
}

// The wizard beside the linkage window, which holds the second wafer of an
// inspection file (NOTCH, 200 mm), while the wafer-information table's only
// record is "Default Wafer Info." (FLAT, 150 mm, 10 mm dies, no offset).
class PlanningBesideAWafer : public Planning
{
protected:
    // The order makes the two wafers differ: the 150 mm wafer is described and saved as wafer
    // information first, then the 200 mm wafer replaces it in the linkage window. Saving after the
    // second showWafer would store the same wafer twice and leave nothing to ask about.
    void SetUp() override
    {
        Planning::SetUp();
        windows = std::make_unique<waferinfo_fixture::LinkageWindowsUp>();
        showWafer(0, "150", "10", "10", "0", "0");
        ASSERT_TRUE(FormWaferInfo->NewWaferInfo(QStringLiteral("Default Wafer Info.")));
        showWafer(1, "200", "11.41012", "11.40977", "-11.45339", "-8.60807");
        // The reference copy for expectWaferAsRead, taken after the second wafer is applied. The
        // dereference counts on that wafer being loaded.
        read = *LinkageLoadedWafer();
        addProcRecord(1, 1, 2, 0.5);
        // Drops whatever the set-up raised, so that the tests can count the texts from zero.
        testenv::dialogs().clear();
    }
    // The wizard's grids show the wafer-information window's tables: the
    // wizard goes first.
    void TearDown() override
    {
        Planning::TearDown();
        windows.reset();
    }
    // The wafer the linkage window holds still the one read.
    void expectWaferAsRead() const
    {
        // Looks in two places: the loaded values as a whole against the copy, and the defect map's
        // size and offset against the numbers given in SetUp. A recipe that changed the map alone
        // would still be noticed.
        const std::optional<LinkageWaferValues> now = LinkageLoadedWafer();
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(SameWaferLayout(*now, read)) << LinkageWaferText(*now).toStdString();
        EXPECT_DOUBLE_EQ(FormLinkageApp->DefectMap->WaferSize(), 200.0);
        EXPECT_DOUBLE_EQ(FormLinkageApp->DefectMap->OrgOffsetX(), -11.45339);
    }
    std::unique_ptr<waferinfo_fixture::LinkageWindowsUp> windows;
    LinkageWaferValues read;
};
} // namespace planningmaketest

using planningmaketest::Planning;
using planningmaketest::PlanningBesideAWafer;

TEST_F(PlanningBesideAWafer, MakingAnEachPositionOrStepRepeatRecipeLeavesTheReadWaferAlone)
{
    // Both planning types run over the same wafer and the same processing record. The radio
    // button's object name serves as recipe name, which keeps the second recipe clear of the
    // question for a name already taken.
    for (TRadioButton* type : { plan().RadioButtonTem, plan().RadioButtonRowBar }) {
        SCOPED_TRACE(type->objectName().toStdString());
        showNew(type->objectName());
        type->setChecked(true);
        // One flag for each processing record; the fixture added a single record, so one true flag
        // chooses it without going through the selection page.
        plan().ProcSelected = { true };
        make();
        // The new recipe was appended, so it is the last record, and the points checked below are
        // those of this recipe.
        recipes().Last();
        EXPECT_EQ(recipes().FieldByName(QStringLiteral("Name")).AsString(), type->objectName());
        EXPECT_FALSE(points().IsEmpty());
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << "nothing to ask: the wafer is not touched";
        expectWaferAsRead();
    }
    // The linkage window's wafer table holds it too, for the next start.
    FormLinkageApp->TableWaferData->Close();
    FormLinkageApp->TableWaferData->Open();
    expectWaferAsRead();
}

TEST_F(PlanningBesideAWafer, AWaferMapRecipeAsksBeforeReplacingTheReadWaferAndNoKeepsIt)
{
    showNew(QStringLiteral("Map"));
    plan().RadioButtonWaferMap->setChecked(true);
    plan().ProcSelected = { true };
    plan().GoPage(plan().TabSheetWaferMap);
    // Queued before Next, because the question comes up and is answered inside the NextClick call.
    testenv::dialogs().answer(mrNo);
    // Leaving the wafer-map page compares the recipe's wafer information, 150 mm FLAT, with the
    // loaded wafer, 200 mm NOTCH. They differ, so the operator is asked before anything is
    // replaced.
    plan().NextClick(nullptr);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    const QString question = testenv::dialogs().texts()[0];
    EXPECT_TRUE(question.startsWith(
        "The recipe's wafer information \"Default Wafer Info.\" differs from the wafer loaded in the linkage window."));
    EXPECT_TRUE(question.contains("Loaded:  NOTCH BOTTOM, 200.000 mm, die pitch 11.41012 x 11.40977 mm, "
                                  "origin offset -11.45339 x -8.60807 mm"));
    EXPECT_TRUE(question.contains("Recipe:  FLAT BOTTOM, 150.000 mm, die pitch 10.00000 x 10.00000 mm"));
    EXPECT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetWaferMap) << "No keeps the page";
    expectWaferAsRead();
    // The list now offers the wafer information of the wafer read (saved
    // from the linkage window), so the operator goes on: Make asks nothing
    // more and the wafer read stays.
    const std::optional<LinkageWaferValues> chosen = FormWaferInfo->CurrentValues();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_DOUBLE_EQ(chosen->waferSize, 200.0);
    // Forgets the question already checked, so that the next check sees just what Make itself
    // asks.
    testenv::dialogs().clear();
    make();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    expectWaferAsRead();

    // Choosing "Default Wafer Info." again, Make asks; Yes loads it and
    // the points lie on its die grid.
    Table& info = *FormWaferInfo->TableWaferInfo;
    // In the order of WaferInfoID the record made in SetUp comes before the one saved later from
    // the linkage window, so First lands on "Default Wafer Info."; the ASSERT confirms it before
    // Make depends on it.
    info.SetIndexName(QStringLiteral("WaferInfoID"));
    info.First();
    ASSERT_EQ(FormWaferInfo->CurrentName(), QStringLiteral("Default Wafer Info."));
    testenv::dialogs().clear();
    // With Yes the recipe's wafer replaces the read one: the map goes from 200 mm to 150 mm and
    // takes the 10 mm die pitch, and the points are then built on that grid.
    testenv::dialogs().answer(mrYes);
    make();
    EXPECT_EQ(testenv::dialogs().texts().size(), 1) << "asked once";
    EXPECT_DOUBLE_EQ(FormLinkageApp->DefectMap->WaferSize(), 150.0);
    EXPECT_DOUBLE_EQ(FormLinkageApp->DefectMap->DiePitchX(), 10.0);
    const auto rows = autoprocfixture::allPoints({ "Name", "StgX", "StgY" });
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows[0][1].toDouble(), 0.0, 1e-9) << "the die at the origin of a 10 mm grid without offset";
    EXPECT_NEAR(rows[0][2].toDouble(), 0.0, 1e-9);
}

// Make repeats the name box until the name is free and fit for a folder, or the box is cancelled.
// A cancel leaves the wizard as it was: still on the confirmation page, still in new mode, with no
// points built.
TEST_F(Planning, ANameTakenOrUnfitForAFolderIsAskedAgainAndCancelKeepsTheWindow)
{
    newRecipe(QStringLiteral("Taken"));
    addProcRecord(1, 0, 0, 0);
    showNew(QStringLiteral("Taken"));
    plan().ProcSelected = { true };
    // An empty optional stands for the operator cancelling the input box.
    testenv::dialogs().answerInput(std::nullopt);
    make();
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        "The same recipe name is existing. Please enter the recipe name again.");
    EXPECT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetConfirm) << "the window stays";
    EXPECT_TRUE(w().KyrBtnNewRecipe->Down());
    EXPECT_TRUE(points().IsEmpty());

    testenv::dialogs().clear();
    // The answers are used in the order queued. "Taken" still stands in the edit and brings the
    // first box; "../up" is not a taken name but is refused as a folder name and brings the
    // second; "Fresh" is accepted.
    testenv::dialogs().answerInput(QStringLiteral("../up"));
    testenv::dialogs().answerInput(QStringLiteral("Fresh"));
    make();
    ASSERT_EQ(testenv::dialogs().texts().size(), 2);
    EXPECT_TRUE(testenv::dialogs().texts()[1].startsWith("The recipe name \"../up\" cannot be used as a folder name"));
    EXPECT_EQ(names(), (QStringList { "Taken", "Fresh" }));
    EXPECT_EQ(planList(), QStringList { "Fresh" });
    // AutoProcData/../up would come out as "up" directly in the home folder, so this is the place
    // where a folder made from the refused name would show.
    EXPECT_FALSE(QDir(JoinPath(AutoProcHomeFolder(), QStringLiteral("up"))).exists());
}

// Two chosen records in Each Position give two points, and the plan list is replaced, not
// extended. After Make the wizard is back on its first page and the New Recipe button is up again.
TEST_F(Planning, MakingANewRecipeStoresItsTypeBuildsItsPointsAndListsItAlone)
{
    addProcRecord(1, 1, 2, 0.5);
    addProcRecord(2, 3, 4, 0.5);
    // A recipe already on the plan list is needed here; without it the check for the made recipe
    // alone would pass even if Make merely added to the list.
    newRecipe(QStringLiteral("Listed"));
    w().AddRecipeToLists(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger(), QStringLiteral("Listed"));
    showNew(QStringLiteral("Two"));
    plan().GoPage(plan().TabSheetProcSelection);
    plan().ProcRecordClick(0, false);
    plan().ProcRecordClick(1, false);
    // With Each Position the die-selection and stepping pages are passed over, so one Next leads
    // from the process selection to the measurement page.
    plan().NextClick(nullptr);
    ASSERT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetMeasurement) << "Each Position: one step";
    make();
    recipes().Last();
    EXPECT_EQ(recipes().FieldByName(QStringLiteral("RecipeType")).AsInteger(), 0);
    EXPECT_EQ(recipes().FieldByName(QStringLiteral("RecipeTypeStr")).AsString(), "Each Position");
    EXPECT_TRUE(recipes().FieldByName(QStringLiteral("BrightCtrlEnabled")).AsBoolean());
    const auto rows = autoprocfixture::allPoints({ "Name", "StgX" });
    ASSERT_EQ(rows.size(), 2u);
    // The second point has X 3, the X of record 2, so each chosen record gave its own point in the
    // order of the records.
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), 3.0);
    EXPECT_EQ(planList(), QStringList { "Two" }) << "the made recipe alone";
    EXPECT_EQ(w().KyrLabelRecipeGroupName->Caption(), "None Select");
    EXPECT_FALSE(w().KyrBtnNewRecipe->Down());
    EXPECT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetRecipeName);
}

// A recipe's name is also the name of its data folder and part of the file paths its points store.
// Renaming has to change the three together, or the points would name a picture in a folder that
// is gone.
TEST_F(Planning, ARenameMovesTheDataFolderAndThePointsFilesWithIt)
{
    const QString picture = QDir(testenv::root()).filePath(QStringLiteral("ref.bmp"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM");
    }
    // The processing record names a picture outside the recipe's folder; building the points
    // copies it into AutoProcData/Old.
    addProcRecord(1, 1, 2, 0, { { "RefImgFile", picture } });
    newRecipe(QStringLiteral("Old"));
    plan().ProcSelected = { true };
    // With a count of 1 x 1 the single chosen record gives a single point, which keeps the later
    // check to one row.
    plan().DBEditStepCntX->setText(QStringLiteral("1"));
    plan().DBEditStepCntY->setText(QStringLiteral("1"));
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(0));
    recipes().Last();
    // The picture must be in the old folder first, otherwise finding it in the new one would say
    // nothing about a move.
    ASSERT_TRUE(QFile::exists(dataFolder("Old") + "/ref.bmp"));

    showEdit();
    plan().RadioButtonTem->setChecked(true);
    plan().DBEditRecipeName->setText(QStringLiteral("New"));
    make();
    EXPECT_EQ(names(), QStringList { "New" });
    // The old folder must be gone as well as the new one filled: a rename that copied would leave
    // both.
    EXPECT_FALSE(QDir(dataFolder("Old")).exists());
    EXPECT_TRUE(QFile::exists(dataFolder("New") + "/ref.bmp"));
    // The point keeps its path relative to the home folder and with backslashes. HomeFilePath
    // turns it into the full path, which has to match the file's new place.
    const auto rows = autoprocfixture::allPoints({ "RefImgFile" });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("AutoProcData\\New\\ref.bmp")) << "kept in the data location";
    EXPECT_EQ(HomeFilePath(rows[0][0].toString()), dataFolder("New") + "/ref.bmp");
}

TEST_F(Planning, UpdatingAStepRepeatRecipeMovesItsStepsAndKeepsTheirCount)
{
    addProcRecord(1, 0, 0, 0);
    newRecipe(QStringLiteral("SR"));
    plan().ProcSelected = { true };
    plan().RadioButtonRowBar->setChecked(true);
    // The texts are counts X and Y, then X, Y, Z of references A, B and C. B ends the first row
    // and C the last, so with counts of 3 a step is 2 / (3 - 1) = 1 along X and 1 along Y.
    stepping("3", "3", { "0", "0", "0", "2", "0", "0", "2", "2", "0" });
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(1));
    recipes().Last();
    ASSERT_EQ(autoprocfixture::allPoints({ "ProcID" }).size(), 9u);

    showEdit();
    // In edit mode the wizard passes over the planning-type, process-selection and die-selection
    // pages, so the second Next already reaches the stepping page.
    plan().NextClick(nullptr);
    ASSERT_TRUE(plan().RadioButtonRowBar->isChecked());
    plan().NextClick(nullptr);
    ASSERT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetStepping);
    EXPECT_EQ(plan().EditRefPosiCY->text(), "   2.000") << "B and C from the stored increments";
    // Only A is typed anew. Calc. Ref. Posi. then works out B and C from A and the stored
    // increments, which shifts the whole grid and keeps its step and its count.
    plan().DBEditRefPosiX->setText(QStringLiteral("10"));
    plan().KyrBtnCalcRefPosiClick(plan().KyrBtnCalcRefPosi);
    make();
    const auto rows = autoprocfixture::allPoints({ "StgX", "StepX" });
    ASSERT_EQ(rows.size(), 9u);
    // Every point must have moved by the same 10: with a step of 1, the points with StepX 0, 1 and
    // 2 lie at X 10, 11 and 12.
    for (const QVariantList& r : rows)
        EXPECT_DOUBLE_EQ(r[0].toDouble(), 10.0 + r[1].toInt());
    EXPECT_DOUBLE_EQ(recipes().FieldByName(QStringLiteral("RefPosiX")).AsFloat(), 10.0);
}

TEST_F(Planning, SaveAsProposesTheNameWithTwoAndLeavesTheOriginalAsStored)
{
    addProcRecord(1, 0, 0, 0);
    newRecipe(QStringLiteral("W1"));
    newRecipe(QStringLiteral("W1_2"));
    // showEdit copies the current record, so the cursor goes back to W1 from the recipe added
    // last.
    recipes().First();
    showEdit();
    plan().RadioButtonTem->setChecked(true);
    plan().DBCheckBoxFineAf->setChecked(true);
    planningmaketest::ProposalAnswerer answers;
    // Replaces the environment's answerer for this part, because the proposed text is lost once a
    // box is answered.
    InstallDialogService(&answers);
    // The proposal is the name with "_2", even though that name is taken here. Accepting it brings
    // the box again, and the cancel that follows has to leave the table with its two recipes.
    answers.answerInput(QStringLiteral("W1_2"));
    answers.answerInput(std::nullopt);
    plan().KyrBtnConfirmSaveAsClick(plan().KyrBtnConfirmSaveAs);
    EXPECT_EQ(answers.proposed.value(0), "W1_2");
    EXPECT_EQ(answers.texts(), QStringList { "The same recipe name is existing. Please enter the recipe name again." });
    EXPECT_EQ(names(), (QStringList { "W1", "W1_2" }));

    // The second try gives a free name. The copy is made from the working copy, so it carries the
    // changed check box, while W1 keeps its stored value.
    answers.answerInput(QStringLiteral("W1_3"));
    plan().KyrBtnConfirmSaveAsClick(plan().KyrBtnConfirmSaveAs);
    // The answerer lives on this test's stack, so the environment's own one has to be back before
    // the test ends.
    InstallDialogService(&testenv::dialogs());
    EXPECT_EQ(names(), (QStringList { "W1", "W1_2", "W1_3" }));
    recipes().First();
    EXPECT_FALSE(recipes().FieldByName(QStringLiteral("FineAfEnabled")).AsBoolean()) << "W1 as stored";
    recipes().Last();
    EXPECT_TRUE(recipes().FieldByName(QStringLiteral("FineAfEnabled")).AsBoolean()) << "the copy has the edit";
    EXPECT_EQ(planList(), QStringList { "W1_3" });
}

// Cancel undoes each mode in its own way: in new mode the appended record is removed, in edit mode
// the working copy is dropped and the stored recipe was never written.
TEST_F(Planning, CancelRemovesANewRecipeAndLeavesAnEditedOneAsStored)
{
    newRecipe(QStringLiteral("Kept"));
    showNew(QStringLiteral("Dropped"));
    plan().KyrBtnCancelClick(nullptr);
    EXPECT_EQ(names(), QStringList { "Kept" });
    EXPECT_FALSE(w().KyrBtnNewRecipe->Down());
    EXPECT_TRUE(w().KyrBtnStart->isEnabled());

    // Once "Dropped" is removed, "Kept" is the one record left and so the current one that the
    // snapshot takes.
    showEdit();
    plan().DBEditRecipeName->setText(QStringLiteral("Changed"));
    plan().DBCheckBoxFineAf->setChecked(true);
    plan().KyrBtnCancelClick(nullptr);
    EXPECT_EQ(names(), QStringList { "Kept" });
    EXPECT_FALSE(recipes().FieldByName(QStringLiteral("FineAfEnabled")).AsBoolean());
    // showEdit switched the data set to the working copy; Cancel has to switch it back, or the
    // controls would go on writing a copy nobody stores.
    EXPECT_EQ(w().RecipeDataSet(), &recipes()) << "the controls follow the recipe table again";
    EXPECT_EQ(plan().DBEditRecipeName->text(), "Kept");
}

// Goes through the pages with Next as an operator would, then makes the recipe and starts it. The
// ASSERTs on the active page matter, because the texts that follow belong to the page reached.
TEST_F(Planning, APlannedThreeByThreeStepRepeatIsMadeListedAndRun)
{
    addProcRecord(1, 5, 6, 0.2);
    showNew(QStringLiteral("Grid"));
    plan().NextClick(nullptr);
    plan().RadioButtonRowBar->setChecked(true);
    plan().NextClick(nullptr);
    plan().NextClick(nullptr);
    ASSERT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetProcSelection);
    plan().ProcRecordClick(0, false);
    plan().NextClick(nullptr);
    ASSERT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetDieSelection);
    plan().DBEditStepCntX->setText(QStringLiteral("3"));
    plan().DBEditStepCntY->setText(QStringLiteral("3"));
    plan().NextClick(nullptr);
    // C is the last point of the grid: X 9 and Y 10 are reached after two steps each way. B shares
    // the X of C, so the columns have no sideways offset.
    plan().EditRefPosiBX->setText(QStringLiteral("9"));
    plan().EditRefPosiCY->setText(QStringLiteral("10"));
    plan().EditRefPosiCX->setText(QStringLiteral("9"));
    plan().KyrBtnCalcDieInfoClick(plan().KyrBtnCalcDieInfo);
    // Which pages come after stepping depends on the recipe's options. The limit of three keeps
    // the loop from running on if a page refuses to be left.
    for (int i = 0; i < 3 && plan().PageControlPlanning->ActivePage() != plan().TabSheetConfirm; ++i)
        plan().NextClick(nullptr);
    ASSERT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetConfirm);
    // Nine points in 45 seconds, so 5 seconds are reckoned for each.
    EXPECT_EQ(plan().KyrLabelEstTime->Caption(), " 0:00:45");
    plan().KyrBtnConfirmMakeClick(plan().KyrBtnConfirmMake);

    const auto rows = autoprocfixture::allPoints({ "Name", "StgX", "StgY", "Status" });
    ASSERT_EQ(rows.size(), 9u);
    // Indices count from 0 and there are three points to a row, so row 4 is 1 * 3 + 1, the middle
    // point (1, 1). The numbers in the name are padded to three characters.
    EXPECT_EQ(rows[4][0].toString(), "ProcID:  1 (  1,  1)");
    EXPECT_NEAR(rows[8][1].toDouble(), 9.0, 1e-9);
    EXPECT_NEAR(rows[8][2].toDouble(), 10.0, 1e-9);
    EXPECT_EQ(planList(), QStringList { "Grid" });

    // Start runs the listed recipe over its nine points.
    QStringList ran;
    // Stands in for the real filling of the queues: the process queue gets one step that notes the
    // current point, and the other queues stay empty. The list is held by reference, so the run
    // has to take place within this test body.
    w().AutoProcSeq->FillQueue = [&ran](TSequencer& q, TAutoProcSequence::Queue kind) {
        if (kind != TAutoProcSequence::kProcQueue)
            return;
        w().AutoProcSeq->AddStep(q, QStringLiteral("visit"), [&ran] {
            ran << points().FieldByName(QStringLiteral("Name")).AsString();
            return 1;
        });
    };
    // The handler is called directly, so the down state that a press would give the button is set
    // by hand first.
    w().KyrBtnStart->setDown(true);
    w().KyrBtnStartClick(w().KyrBtnStart);
    EXPECT_EQ(ran.size(), 1) << "no processing view finishes a point here: the run stops after the first";
    EXPECT_EQ(ran.value(0), "ProcID:  1 (  0,  0)");
}

TEST_F(Planning, TheSequenceAndTheTablesReachTheWindow)
{
    newRecipe(QStringLiteral("M"));
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("MatchingType")).SetAsString(QStringLiteral("Template"));
    recipes().Post();
    // Building the queue is enough to turn the stored "Template" into "Pattern", so a run does not
    // depend on the recipe-property page having been opened.
    w().AutoProcSeq->BuildProcQueue();
    EXPECT_EQ(recipes().FieldByName(QStringLiteral("MatchingType")).AsString(), "Pattern")
        << "the queues read a matching type the window has put right";

    // Cuts the controls off from the table, so that the binding found below can only come from
    // CheckAutoProcTables.
    plan().Links().SetSource(nullptr);
    ASSERT_TRUE(w().CheckAutoProcTables());
    EXPECT_EQ(plan().Links().RecipeTable(), &recipes()) << "opening the tables binds the window's controls";
    EXPECT_EQ(plan().DBEditRecipeName->text(), "M");
}
