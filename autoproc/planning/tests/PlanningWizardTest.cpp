// The recipe planning window: its pages in order, the recipe fields its
// controls write, the stepping arithmetic and the estimate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTableView>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/RecipeGridColours.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "process_view/endpoint/ThicknessRecipeForm.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MeasureWindows.h"
#include "measure/MeasureMainForm.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

using autoprocfixture::AutoProcWindow;

namespace planningwizardtest
{
// Drives the planning window page by page and compares what it shows with the recipe its controls
// write. showNew opens it over a freshly appended recipe and showEdit over a working copy; field
// reads whichever of the two the auto-process window currently names as its data set, so one check
// serves both modes. The navigation tests compare page after Next and Prev. Tests that set up
// global forms or KyrSysInfo themselves clear or restore them at their end, because later tests
// see the same globals.
QString field(const char* name)
{
    return FormAutoProc->RecipeDataSet()->FieldByName(QLatin1String(name)).AsString();
}

QString page()
{
    return FormProcPlanning->PageControlPlanning->ActivePage()->objectName();
}

// The wizard in new mode over a freshly appended recipe, as New Recipe shows it.
void showNew(const QString& name = QStringLiteral("W1"))
{
    // The record must exist and the button must be down before FormShow, which opens the wizard in
    // the mode they give. The name is typed last, into the window already shown.
    TFormAutoProc& w = *FormAutoProc;
    ASSERT_TRUE(w.AppendNewRecipe());
    w.KyrBtnNewRecipe->setDown(true);
    FormProcPlanning->FormShow(FormProcPlanning);
    FormProcPlanning->DBEditRecipeName->setText(name);
}

// The wizard in edit mode over the working copy of the current recipe.
void showEdit()
{
    // The snapshot is taken while the recipe table still stands on the wanted record; after the
    // switch of the data set, field and the bound controls see the copy.
    TFormAutoProc& w = *FormAutoProc;
    w.SnapshotRecipe(*w.TableAutoProcRecipe);
    w.SetRecipeDataSet(w.TableTempRecipeData.get());
    w.KyrBtnEditRecipe->setDown(true);
    FormProcPlanning->FormShow(FormProcPlanning);
}
} // namespace planningwizardtest

using namespace planningwizardtest;

TEST_F(AutoProcWindow, EditingAnEachPositionRecipeOfThreeByOneTurnsItIntoStepRepeat)
{
    newRecipe(QStringLiteral("E"));
    // Stores counts that give three positions, which does not fit a recipe of the type Each
    // Position.
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("StepCntX")).SetAsInteger(3);
    recipes().FieldByName(QStringLiteral("StepCntY")).SetAsInteger(1);
    recipes().Post();
    showEdit();
    plan().RadioButtonTem->setChecked(true);
    EXPECT_EQ(plan().DBEditStepCntX->text(), "3") << "the edit shows the working copy";
    // Leaving the first page settles the contradiction in favour of the counts: 3 x 1 is more than
    // one step, so the type becomes Step Repeat.
    plan().NextClick(nullptr);
    EXPECT_TRUE(plan().RadioButtonRowBar->isChecked());
    EXPECT_EQ(page(), "TabSheetOption");
    plan().PrevClick(nullptr);
    EXPECT_EQ(page(), "TabSheetRecipeName") << "edit mode has no planning-type page";
}

TEST_F(AutoProcWindow, ThicknessControlSkipsMeasurementBothWaysAndMeasurementSkipsThicknessOnlyForward)
{
    showNew();
    plan().RadioButtonRowBar->setChecked(true);
    // The start page is a pointer to member, so the table can name a page without a window at
    // hand; next picks the Next or the Prev button.
    struct Case {
        bool thickness, measurement;
        TTabSheet* TFormProcPlanning::*from;
        bool next;
        const char* to;
    };
    // The pages stand in the order stepping, measurement, thickness control, confirmation. With
    // thickness control on, Next from stepping goes past measurement and Prev comes back the same
    // way. With measurement on, Next goes past thickness control to the confirmation, yet Prev
    // from there stops at thickness control. With both off, no page is passed over.
    const Case cases[] = {
        { true, false, &TFormProcPlanning::TabSheetStepping, true, "TabSheetThickCtrl" },
        { true, false, &TFormProcPlanning::TabSheetThickCtrl, false, "TabSheetStepping" },
        { false, false, &TFormProcPlanning::TabSheetStepping, true, "TabSheetMeasurement" },
        { false, false, &TFormProcPlanning::TabSheetThickCtrl, false, "TabSheetMeasurement" },
        { false, true, &TFormProcPlanning::TabSheetMeasurement, true, "TabSheetConfirm" },
        { false, true, &TFormProcPlanning::TabSheetConfirm, false, "TabSheetThickCtrl" },
        { false, false, &TFormProcPlanning::TabSheetMeasurement, true, "TabSheetThickCtrl" },
        { false, false, &TFormProcPlanning::TabSheetMeasurement, false, "TabSheetStepping" },
    };
    for (const Case& c : cases) {
        plan().DBCheckBoxThickCtrl->setChecked(c.thickness);
        plan().DBCheckBoxAutoMeasure->setChecked(c.measurement);
        // Sets the page directly, so that each case starts from its own page and not from where
        // the case before ended.
        plan().PageControlPlanning->setActivePage(plan().*(c.from));
        c.next ? plan().NextClick(nullptr) : plan().PrevClick(nullptr);
        EXPECT_EQ(page(), c.to) << "thickness " << c.thickness << " measurement " << c.measurement;
    }
    // The last case has both boxes off after earlier cases had them on, so "False" shows that
    // unchecking is written too.
    EXPECT_EQ(field("ThickCtrlEnabled"), "False");
    EXPECT_EQ(field("AutoMeasureEnabled"), "False") << "the check boxes write the recipe";
}

TEST_F(AutoProcWindow, ProcessSelectionIsSingleForStepRepeatAndSeveralForEachPosition)
{
    for (int id : { 1, 2, 3 })
        addProcRecord(id, id, 0, 0);
    showNew();
    plan().PageControlPlanning->setActivePage(plan().TabSheetBranch);
    plan().NextClick(nullptr);
    ASSERT_EQ(page(), "TabSheetOption");
    plan().NextClick(nullptr);
    ASSERT_EQ(page(), "TabSheetProcSelection");
    // Arriving on the selection page gives one flag for each processing record, and the clicks
    // below rely on that size.
    ASSERT_EQ(plan().ProcSelected.size(), 3u);

    // In Each Position a click changes the flag of its own record alone, so the first and third
    // end up chosen together.
    plan().ProcRecordClick(0, false);
    plan().ProcRecordClick(2, false);
    EXPECT_EQ(plan().ProcSelected, (std::vector<bool> { true, false, true })) << "Each Position";
    // The references follow the record clicked last: its X of 3 less a scan offset of 0.012 gives
    // 2.988, shown eight characters wide.
    EXPECT_EQ(plan().DBEditRefPosiX->text(), "   2.988") << "the record's stage less its scan offset";
    EXPECT_EQ(plan().EditRefPosiCX->text(), "   2.988");
    // The same click under Step Repeat drops the earlier choices, since the grid is stepped from
    // one record.
    plan().RadioButtonRowBar->setChecked(true);
    plan().ProcRecordClick(1, true);
    EXPECT_EQ(plan().ProcSelected, (std::vector<bool> { false, true, false })) << "Step Repeat";
    // Record numbers count from 1, so this puts the cursor on row 0 while row 1 is the chosen one.
    // The colours have to follow the choice and not the cursor.
    w().processingDataTable()->SetRecNo(1);
    EXPECT_EQ(plan().ProcColours()->ColoursOf(1).back, QColor(Qt::green)) << "chosen: black on lime";
    EXPECT_FALSE(plan().ProcColours()->ColoursOf(0).back.isValid()) << "the grid's current row is not chosen";
    EXPECT_FALSE(plan().ProcColours()->ColoursOf(2).back.isValid());
    EXPECT_EQ(plan().PanelProc[1]->Color(), clLime);
    EXPECT_EQ(plan().PanelProc[0]->Color(), clSilver);

    plan().NextClick(nullptr);
    EXPECT_EQ(page(), "TabSheetDieSelection");
    EXPECT_EQ(field("StepCntX"), "4");
    // A count of 4 over the map's span of 100 gives a die pitch of 25.
    EXPECT_DOUBLE_EQ(plan().DieMap->DiePitchX(), 25.0);
}

TEST_F(AutoProcWindow, NoProcessDataChosenAsksAndNoGoesToTheConfirmationWithOneByOne)
{
    addProcRecord(1, 0, 0, 0);
    showNew();
    plan().GoPage(plan().TabSheetProcSelection);
    // Yes means trying again and keeps the page. No goes on without process data, and the counts
    // are then set to 1 x 1.
    testenv::dialogs().answer(mrYes);
    plan().NextClick(nullptr);
    EXPECT_EQ(page(), "TabSheetProcSelection");
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "None Selecting Process Data. Try Again ?" });
    testenv::dialogs().answer(mrNo);
    plan().NextClick(nullptr);
    EXPECT_EQ(page(), "TabSheetConfirm");
    EXPECT_EQ(field("StepCntX"), "1");
    EXPECT_EQ(field("StepCntY"), "1");
}

// The operator on the "Text Data" page of the process selection: the only
// record is not shown selected until it is clicked, Next then goes on
// without asking, and a second click shows it unselected again.
TEST_F(AutoProcWindow, OnTheTextPageARecordLooksSelectedExactlyWhenItIsChosen)
{
    addProcRecord(1, 0, 0, 0);
    showNew();
    plan().RadioButtonTem->setChecked(true);
    plan().show();
    plan().GoPage(plan().TabSheetProcSelection);
    ASSERT_TRUE(userinput::ClickTab(plan().PageControlProcView, QStringLiteral("Text Data")));
    QTableView& grid = *plan().DBGridProcTemplate;
    const QPoint cell = grid.visualRect(grid.model()->index(0, 1)).center();
    // Looks at the colour really painted: pending events are handled first so the grid is up to
    // date, then one pixel to the right of the cell's middle is taken from a picture of the
    // viewport.
    const auto shown = [&] {
        QApplication::processEvents();
        return grid.viewport()->grab().toImage().pixelColor(cell.x() + 20, cell.y());
    };
    const QColor navy = ColorToQColor(clNavy);
    const QColor lime = ColorToQColor(clLime);
    // Checked before any click: the only record is also the grid's current row, and neither the
    // navy of a selected row nor the lime of a choice may show on it.
    EXPECT_NE(shown(), navy) << "the grid's current row looks like a choice";
    EXPECT_NE(shown(), lime);

    ASSERT_TRUE(userinput::ClickAt(grid.viewport(), cell));
    EXPECT_EQ(plan().ProcSelected, std::vector<bool> { true });
    EXPECT_EQ(shown(), lime) << "the record chosen shows it";
    ASSERT_TRUE(userinput::ClickAt(grid.viewport(), cell));
    EXPECT_EQ(plan().ProcSelected, std::vector<bool> { false });
    EXPECT_NE(shown(), lime);
    EXPECT_NE(shown(), navy);

    // The second click took the choice away, so a third is needed before Next; without it the
    // question about missing process data would come up.
    ASSERT_TRUE(userinput::ClickAt(grid.viewport(), cell));
    ASSERT_TRUE(userinput::Click(plan().findChild<QWidget*>(QStringLiteral("KyrBtnNext4"))));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_NE(page(), "TabSheetProcSelection");
    plan().hide();
}

// The process selection's text page with a registered record: every column
// title ("ImageSize(um)" last) and value shows whole.
TEST_F(AutoProcWindow, TheTextPagesColumnsShowTheirTitlesAndValuesWhole)
{
    // Many digits and a negative sign make long texts, which is what shows whether a column is
    // wide enough.
    addProcRecord(1, 12.345678, -98.765432, 3.25, { { QStringLiteral("ImgSize"), 1234.5 } });
    showNew();
    plan().show();
    plan().GoPage(plan().TabSheetProcSelection);
    ASSERT_TRUE(userinput::ClickTab(plan().PageControlProcView, QStringLiteral("Text Data")));
    QApplication::processEvents();
    // An empty grid would have no values to cut off, so the row has to be there before the layout
    // is judged.
    ASSERT_EQ(plan().DBGridProcTemplate->model()->rowCount(), 1);
    // The check goes over the whole window, but findings count here only when they lie in this
    // grid.
    for (const LayoutFinding& f : CheckWindowLayout(&plan()))
        EXPECT_FALSE(f.where.contains(QLatin1String("DBGridProcTemplate"))) << qPrintable(f.key()) << ": "
                                                                            << qPrintable(f.detail);
    plan().hide();
}

TEST_F(AutoProcWindow, TheRecipePropertyPageForcesFibBelowLevelThreeAndRepairsTheMatchingType)
{
    showNew();
    // Stores three values that the page has to put right on entry: a matching type it replaces by
    // "Pattern", the electron beam as beam type, and an adjust value that is null and becomes 0.
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("MatchingType")).SetAsString(QStringLiteral("Template"));
    recipes().FieldByName(QStringLiteral("MatchCondBeamType")).SetAsInteger(1);
    recipes().FieldByName(QStringLiteral("AdjustValXForMatch")).Clear();
    recipes().Post();
    KyrSysInfo = new TKyrSysInfo();
    // Below level 3 the beam-type choice is hidden, so a stored 1 could not be changed by the
    // operator; the page therefore writes 0 itself.
    KyrSysInfo->UserLevel = 2;
    plan().GoPage(plan().TabSheetOption);
    EXPECT_EQ(field("MatchingType"), "Pattern");
    EXPECT_EQ(plan().DBComboBoxMatchType->ItemIndex(), 0);
    EXPECT_FALSE(plan().RadioGroupMatchBeamType->isVisibleTo(&plan()));
    EXPECT_EQ(field("MatchCondBeamType"), "0");
    EXPECT_EQ(field("AdjustValXForMatch"), "0");
    // The test made this global itself, so it is deleted and nulled here to leave the next test
    // without it.
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}

// A refused text stops Next on its page with one message that names the caption, the text and the
// range. "3x" fails as a number, while "0" is a whole number but lies below the lowest count of 1.
TEST_F(AutoProcWindow, CountAndAdjustTextsThatAreNoNumbersAreRefusedAndThePageStays)
{
    newRecipe(QStringLiteral("E"));
    showEdit();
    const struct {
        TEdit* edit;
        const char* typed;
        const char* message;
    } counts[] = {
        { plan().DBEditStepCntX, "3x", "Cnt X: '3x' is not a whole number from 1 to 1000." },
        { plan().DBEditStepCntY, "0", "Cnt Y: '0' is not a whole number from 1 to 1000." },
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.typed);
        testenv::dialogs().clear();
        const QString kept = c.edit->text();
        c.edit->setText(QLatin1String(c.typed));
        plan().NextClick(nullptr);
        EXPECT_EQ(page(), "TabSheetRecipeName");
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
        // Puts the good text back, so that the next case is refused for its own edit and not for
        // this one.
        c.edit->setText(kept);
    }
    testenv::dialogs().clear();
    plan().DBEditStepCntX->setText(QStringLiteral("1"));
    // With both counts good the same button now leaves the page, which shows that it was the text
    // that held it.
    plan().NextClick(nullptr);
    ASSERT_EQ(page(), "TabSheetOption");
    plan().DBEditAdjustValY->setText(QStringLiteral("0.5um"));
    plan().NextClick(nullptr);
    EXPECT_EQ(page(), "TabSheetOption");
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        "Adjust Value for Matching Y (um): '0.5um' is not a number from -1000 to 1000.");
}

TEST_F(AutoProcWindow, NumberBoxesKeepTheirFieldsAndNameFieldValueAndRangeOnceWhenTheTextIsRefused)
{
    // Three ways to be refused: a whole number below its range, a number far above its range, and
    // a text that is no number. The last column is a text the same edit takes.
    const struct {
        TEdit* TFormProcPlanning::*edit;
        const char* field;
        const char* text;
        const char* message;
        const char* good;
    } cases[] = {
        { &TFormProcPlanning::DBEditMagDownStep, "MagDownStep", "-5", "Down Step: '-5' is not a whole number from 0 to 23.",
            "3" },
        { &TFormProcPlanning::DBEditAdjustValX, "AdjustValXForMatch", "1e308",
            "Adjust Value for Matching X (um): '1e308' is not a number from -1000 to 1000.", "-2.5" },
        { &TFormProcPlanning::DBEditScanCntMin, "ScanCntMin", "abc", "MIN Count: 'abc' is not a whole number from 1 to 99.",
            "4" },
    };
    showNew();
    plan().NextClick(nullptr);
    plan().NextClick(nullptr);
    ASSERT_EQ(page(), "TabSheetOption");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testenv::dialogs().clear();
        TEdit* e = plan().*c.edit;
        // Read before the typing, as the edit writes its field while it is being changed; the
        // refused text must leave this value in place.
        const QString before = field(c.field);
        e->setText(QLatin1String(c.text));
        EXPECT_EQ(field(c.field), before) << "the refused text is never stored";
        plan().NextClick(nullptr);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) }) << "said once";
        EXPECT_EQ(page(), "TabSheetOption");
        EXPECT_EQ(e->text(), QLatin1String(c.text)) << "shown as typed, to be put right";
        plan().PrevClick(nullptr);
        EXPECT_EQ(page(), "TabSheetOption") << "nor does Prev leave it";
        // A good text is stored as soon as it is set, with no Next needed. It also clears the way
        // for the next case, which would otherwise be stopped by this edit.
        e->setText(QLatin1String(c.good));
        EXPECT_DOUBLE_EQ(field(c.field).toDouble(), QString::fromLatin1(c.good).toDouble());
    }
    testenv::dialogs().clear();
    // With the three edits put right nothing holds the page any longer, and Next goes on without a
    // message.
    plan().NextClick(nullptr);
    EXPECT_EQ(page(), "TabSheetProcSelection");
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(AutoProcWindow, CalcRefPosiAfterCalcStepPitchGivesTheReferencesBackAndACountOfOneGivesZeros)
{
    newRecipe(QStringLiteral("S"));
    // Between A and B lie 4 - 1 = 3 steps, so the X pitch is (7 - 1) / 3 = 2 and the Y pitch (2.6
    // - 2) / 3 = 0.2. Between B and C lie 3 - 1 = 2 steps, so the Y delta is (-3.4 - 2.6) / 2 =
    // -3.
    stepping("4", "3", { "1.000", "2.000", "0.100", "7.000", "2.600", "0.400", "7.500", "-3.400", "0.200" });
    plan().KyrBtnCalcDieInfoClick(plan().KyrBtnCalcDieInfo);
    EXPECT_EQ(plan().DBEditStepPitchX->text(), "   2.000");
    EXPECT_EQ(plan().DBEditStepDeltaY->text(), "  -3.000");
    EXPECT_DOUBLE_EQ(recipes().FieldByName(QStringLiteral("StepPitchY")).AsFloat(), 0.2);
    // Wipes B and C, so that the texts compared below must have been worked out anew and are not
    // left over.
    for (TEdit* e : { plan().EditRefPosiBX, plan().EditRefPosiBY, plan().EditRefPosiBZ, plan().EditRefPosiCX,
             plan().EditRefPosiCY, plan().EditRefPosiCZ })
        e->setText(QStringLiteral("0"));
    // The way back: B is A plus three pitches, X 1 + 3 * 2 = 7, and C is B plus two deltas, Y 2.6
    // - 2 * 3 = -3.4.
    plan().KyrBtnCalcRefPosiClick(plan().KyrBtnCalcRefPosi);
    const QStringList back { plan().EditRefPosiBX->text(), plan().EditRefPosiBY->text(), plan().EditRefPosiBZ->text(),
        plan().EditRefPosiCX->text(), plan().EditRefPosiCY->text(), plan().EditRefPosiCZ->text() };
    EXPECT_EQ(back, (QStringList { "   7.000", "   2.600", "   0.400", "   7.500", "  -3.400", "   0.200" }));

    // A count of 1 has no step between the references, and a division by 1 - 1 must not happen.
    // The increments become 0 although A, B and C differ.
    stepping("1", "1", { "1", "2", "0", "9", "9", "9", "8", "8", "8" });
    plan().KyrBtnCalcDieInfoClick(plan().KyrBtnCalcDieInfo);
    for (TEdit* e : { plan().DBEditStepPitchX, plan().DBEditStepPitchY, plan().DBEditDeltaZX, plan().DBEditStepDeltaX,
             plan().DBEditStepDeltaY, plan().DBEditDeltaZY })
        EXPECT_EQ(e->text(), "   0.000") << e->objectName().toStdString();
}

TEST_F(AutoProcWindow, AStepPitchFromATextThatIsNoNumberOrNoCountNamesItsFieldAndChangesNothing)
{
    newRecipe(QStringLiteral("S"));
    // Each case has one bad text among good ones, so the message can be tied to it. 1e308 is a
    // valid double and is still refused, as is a count of 0, which has no steps to divide by.
    const struct {
        const char *x, *y, *refBY;
        const char* message;
    } cases[] = {
        { "4", "3", "abc", "Ref B: Y(mm): 'abc' is not a number." },
        { "4", "3", "1e308", "Ref B: Y(mm): '1e308' is not a number." },
        { "0", "3", "2.600", "Cnt X: '0' is not a whole number from 1 to 1000." },
        { "4", "2x", "2.600", "Cnt Y: '2x' is not a whole number from 1 to 1000." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        stepping(c.x, c.y,
            { "1.000", "2.000", "0.100", "7.000", c.refBY, "0.400", "7.500", "-3.400", "0.200" });
        // Taken after the references are typed and before the button, so a difference afterwards
        // can come only from the calculation.
        const QString shown = plan().DBEditStepPitchX->text();
        const QVariant stored = recipes().FieldByName(QStringLiteral("StepPitchX")).Value();
        QString said;
        // The handler reports a bad text by throwing. If nothing is thrown, the message stays
        // empty and the comparison below fails.
        try {
            plan().KyrBtnCalcDieInfoClick(plan().KyrBtnCalcDieInfo);
        } catch (const EConvertError& e) {
            said = e.Message();
        }
        EXPECT_EQ(said, QLatin1String(c.message));
        EXPECT_EQ(plan().DBEditStepPitchX->text(), shown);
        EXPECT_EQ(recipes().FieldByName(QStringLiteral("StepPitchX")).Value(), stored);
    }
}

TEST_F(AutoProcWindow, TheStepMapSpansHalfTheWaferWhateverTheCounts)
{
    struct Case {
        const char *x, *y;
        double pitchX, pitchY;
    };
    // The map spans 100 in each direction, divided by the count: 4 gives 25, 2 gives 50 and 3
    // gives 33.3. An empty text, 0 and -2 count as 1 and give 100.
    const Case cases[] = {
        { "4", "2", 25.0, 50.0 },
        { "", "3", 100.0, 200.0 / 6.0 },
        { "0", "-2", 100.0, 100.0 },
        { "x", "5", 100.0, 100.0 }, // a text that is no integer makes both counts 1
    };
    for (const Case& c : cases) {
        plan().DBEditStepCntX->setText(QLatin1String(c.x));
        plan().DBEditStepCntY->setText(QLatin1String(c.y));
        // 13 is the Enter key, which rebuilds the map from the two texts.
        plan().EditCntKeyPress(13);
        EXPECT_DOUBLE_EQ(plan().DieMap->DiePitchX(), c.pitchX) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(plan().DieMap->DiePitchY(), c.pitchY) << c.x << "," << c.y;
        const double h = 50.0;
        // The offset is what remains of half the span after whole dies: a pitch of 25 leaves 50 -
        // 2 * 25 = 0, a pitch of 100 leaves 50.
        EXPECT_DOUBLE_EQ(plan().DieMap->OrgOffsetX(), h - std::trunc(h / c.pitchX) * c.pitchX);
    }
    // A count of 2 would make the pitch 50, so the 100 left by the last case shows that the letter
    // key rebuilt nothing.
    plan().DBEditStepCntX->setText(QStringLiteral("2"));
    plan().EditCntKeyPress('a');
    EXPECT_DOUBLE_EQ(plan().DieMap->DiePitchX(), 100.0) << "only Enter and Line Feed rebuild";
}

TEST_F(AutoProcWindow, TheEstimateIsPaddedAndCappedAsTheProcessViewShowsTimes)
{
    struct Case {
        double microseconds;
        const char* text;
    };
    // The times are in microseconds. 3723 s is 1 h, 2 min and 3 s, and an hour of one digit gets a
    // leading space. Exactly 100 hours is still written out, while 101 hours gives the capped
    // text.
    const Case cases[] = {
        { 5000000.0, " 0:00:05" },
        { 101.0 * 3600e6, "99:99:99" },
        { 100.0 * 3600e6, "100:00:00" },
        { 3723.0 * 1e6, " 1:02:03" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormProcPlanning::EstimateText(c.microseconds), c.text);

    // With a processing time of 0 and fine matching off, the record itself adds nothing, so the 5
    // seconds shown come from the steps around the processing.
    addProcRecord(1, 0, 0, 0, { { "ProcTime", 0.0 } });
    showNew();
    plan().GoPage(plan().TabSheetProcSelection);
    plan().ProcRecordClick(0, false);
    plan().DBCheckBoxCoarseAcb->setChecked(true);
    plan().DBCheckBoxFineMatch->setChecked(false);
    plan().GoPage(plan().TabSheetConfirm);
    EXPECT_EQ(plan().KyrLabelEstTime->Caption(), " 0:00:05");
    EXPECT_EQ(plan().KyrBtnConfirmMake->Caption(), "Make");
    // In new mode there is no stored original to copy from, so just Make is offered.
    EXPECT_FALSE(plan().KyrBtnConfirmSaveAs->isVisibleTo(&plan()));
    ASSERT_GE(plan().ListBoxOption->count(), 3);
    EXPECT_EQ(plan().ListBoxOption->item(0)->text(), "Recipe Name: W1");
    EXPECT_EQ(plan().ListBoxOption->item(1)->text(), "Recipe Type is Each Position.");
    EXPECT_EQ(plan().ListBoxOption->item(2)->text(), "ACB for Coarse Adjust Enabled.");
}

// "Select" chooses in the recipe dialog's selecting form; the recipe keeps
// the chosen folder as its name in the data location, so a long root never
// cuts it, and a name too long for the field is refused whole.
TEST_F(AutoProcWindow, TheMeasurementRecipeChosenInTheDialogIsKeptAsItsNameInTheDataLocation)
{
    // The location alone is long, so a recipe stored with its full path would not fit; the short
    // name has to be kept relative to it.
    const QString home = testenv::root() + QStringLiteral("/a-data-location-whose-path-alone-takes-most-of-the-sixty-four");
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = home;
    MeasureForm = new TMeasureForm();
    CreateForm(KYRPropertyDlg_MeasureFile);
    struct Case {
        QString name;
        bool kept;
    };
    // "Gate A" is stored with its parent folder in front, 21 characters in all. Sixty letters come
    // to 75 the same way, which the field does not take.
    for (const Case& c : { Case { QStringLiteral("Gate A"), true }, Case { QString(60, QLatin1Char('g')), false } }) {
        SCOPED_TRACE(c.name.toStdString());
        const QString folder = home + QStringLiteral("/Measure_Recipe/") + c.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        // writeFile takes its path from the test root, so the root and the slash after it are cut
        // off the front.
        testenv::writeFile(folder.mid(testenv::root().size() + 1) + QStringLiteral("/MesureRecipe.mri"), "[MEASURE_RECIPE]\r\n");
        showNew();
        testenv::dialogs().clear();
        // Runs in place of the dialog's modal loop: it chooses the folder, presses OK and hands
        // back the result. The result is reset first, because the form is used again in the second
        // pass and would still hold the earlier one.
        testenv::dialogs().onModal = [folder](QWidget*) {
            KYRPropertyDlg_MeasureFile->setModalResult(mrNone);
            EXPECT_FALSE(KYRPropertyDlg_MeasureFile->Btn_Select->isHidden());
            EXPECT_TRUE(KYRPropertyDlg_MeasureFile->Btn_Delete->isHidden());
            KYRPropertyDlg_MeasureFile->SetDirectory(folder);
            KYRPropertyDlg_MeasureFile->Btn_OK->Click();
            return KYRPropertyDlg_MeasureFile->ModalResult();
        };
        plan().KyrBtnSelectMeasureRecipeClick(nullptr);
        // The hook belongs to this pass's folder and must not answer a later dialog.
        testenv::dialogs().onModal = nullptr;
        if (c.kept) {
            EXPECT_EQ(planningwizardtest::field("MeasureRecipeName"), QStringLiteral("Measure_Recipe\\Gate A"));
            EXPECT_EQ(QDir(MeasureRecipeFolder(planningwizardtest::field("MeasureRecipeName"))), QDir(folder));
            EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        } else {
            // showNew appended a fresh recipe for this pass, so a name refused as a whole leaves
            // the field empty, with no shortened text in it.
            EXPECT_EQ(planningwizardtest::field("MeasureRecipeName"), QString());
            ASSERT_EQ(testenv::dialogs().texts().size(), 1);
            EXPECT_TRUE(testenv::dialogs().texts().front().startsWith(QStringLiteral("Measurement Recipe: the folder")));
        }
    }
    // The forms and KyrSysInfo were made by this test, so they are removed and their globals
    // nulled before the fixture goes down.
    KYRPropertyDlg_MeasureFile->Free();
    KYRPropertyDlg_MeasureFile = nullptr;
    delete MeasureForm;
    MeasureForm = nullptr;
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}

// The thickness-control recipe chosen in its dialog is kept as its name in
// the data location, so a long root never cuts it; a name too long for the
// field is refused whole and the recipe keeps what it had.
TEST_F(AutoProcWindow, TheThicknessRecipeChosenInTheDialogIsKeptAsItsNameInTheDataLocation)
{
    const QString home = testenv::root() + QLatin1Char('/') + QString(100, QLatin1Char('d'));
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = home;
    // Sets the existing form aside and nulls the global, so that CreateForm makes a new one under
    // the long home path. The old pointer is put back at the end.
    TFormThicknessRecipe* const kept = FormThicknessRecipe;
    FormThicknessRecipe = nullptr;
    CreateForm(FormThicknessRecipe);
    struct Case {
        QString name;
        bool kept;
    };
    for (const Case& c : { Case { QStringLiteral("Film A"), true }, Case { QString(120, QLatin1Char('f')), false } }) {
        SCOPED_TRACE(c.name.toStdString());
        const QString folder = home + QStringLiteral("/ThicknessRecipe/") + c.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        showNew();
        testenv::dialogs().clear();
        // Answers the modal dialog from inside: the full folder is typed and OK pressed, after the
        // result of the pass before is cleared. The window then has to turn the full path into a
        // name relative to the home folder.
        testenv::dialogs().onModal = [folder](QWidget*) {
            FormThicknessRecipe->setModalResult(mrNone);
            FormThicknessRecipe->EditRecipeName->setText(folder);
            FormThicknessRecipe->BitBtnOK->Click();
            return FormThicknessRecipe->ModalResult();
        };
        plan().KyrBtnSelectThickCtrlRecipeClick(nullptr);
        testenv::dialogs().onModal = nullptr;
        if (c.kept) {
            EXPECT_EQ(planningwizardtest::field("ThickCtrlRecipeName"), QStringLiteral("ThicknessRecipe\\Film A"));
            EXPECT_EQ(QDir(HomeFilePath(planningwizardtest::field("ThickCtrlRecipeName"))), QDir(folder));
            EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        } else {
            // The recipe is new in this pass and had no thickness recipe, so keeping what it had
            // means an empty field.
            EXPECT_EQ(planningwizardtest::field("ThickCtrlRecipeName"), QString());
            ASSERT_EQ(testenv::dialogs().texts().size(), 1);
            EXPECT_TRUE(
                testenv::dialogs().texts().front().startsWith(QStringLiteral("Thickness Control Recipe: the folder")));
        }
    }
    // The test's own form goes first, then the one set aside returns to the global, so that
    // whoever made it finds it there again.
    FormThicknessRecipe->Free();
    FormThicknessRecipe = kept;
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}
