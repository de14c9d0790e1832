// The operator plans a three-point recipe with the Recipe Planning wizard,
// runs it to its end from the auto execution window and finds its results
// there: an etch box drawn in the processing view and registered as
// processing data, a step repeat of three dies from it, Start, and every
// point finished, logged and milled; then Exit with "Beam OFF and Exit".
#include <cmath>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QListWidget>
#include <QTableView>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "shell/tests/OperatorDayFixture.h"

class OperatorRecipe : public OperatorDay
{
protected:
    static int logCount(const QString& text)
    {
        int n = 0;
        for (const QStringList& l : FormAutoProc->TableAutoProcLog->ReadRecords())
            n += l.size() > 4 && l[4] == text;
        return n;
    }
};

// The wizard, the registration and the run are reached through the windows
// (super fine matching is left off: with it the run stops at "Process Frame
// is Out of Area").
TEST_F(OperatorRecipe, AThreePointRecipePlannedInTheWizardRunsToItsEndAndEveryPointIsFinished)
{
    loggedInWithBothBeamsLive();
    SimInstrument& sim = SimInstrument::instance();
    stopLive(0);
    stopLive(1);

    // The processing view over the ion picture, an etch box drawn on it.
    ASSERT_TRUE(userinput::Click(Form_KyrMain->KyrBtn_FIB));
    click(Form_KyrMain, "SPB_Factory");
    ASSERT_TRUE(FactoryForm && FactoryForm->isVisible());
    TFactoryForm& view = *FactoryForm;
    TKYRProcArea& editor = *view.ProcArea;
    TAxScanForm* shown = ScreenManager->GetScanControlOfForm(&view);
    ASSERT_NE(shown, nullptr);
    const int screen = shown == &scanControl(0) ? 0 : 1;
    startLive(screen);
    // A field of some 50 um: the die's cross fills the middle, a box of a
    // few micrometres mills in minutes.
    for (int i = 0; i < 20 && sim.pixelPitchUm(specimen::Beam::Ion) * freshFrame(screen).cols > 60.0; ++i)
        zoom(screen, true, 1);
    const cv::Size size = freshFrame(screen).size();
    click(&view, "SPB_EditOnOff");
    click(&view, "SPB_ETCH");
    // A small box just beside the picture's centre: inside the fine
    // template's frame, where the run's last matching looks for it.
    const QPoint from(editor.width() * 53 / 100, editor.height() * 53 / 100);
    const QPoint to(from + QPoint(editor.width() / 25, editor.height() / 25));
    ASSERT_TRUE(userinput::Drag(&editor, from, to));
    ASSERT_EQ(editor.KYRProc()->Count(), 1);
    const TKYRProcData& box = *editor.KYRProc()->GetItem(0);
    const double scale = static_cast<double>(size.width) / editor.width();
    const cv::Point2d boxCentre((box.Left + box.Right) / 2.0 * scale, (box.Top + box.Bottom) / 2.0 * scale);
    stopLive(screen);
    shot(QStringLiteral("r01-etch-box-drawn"), { &view });
    // The box's site on the specimen, relative to the stage.
    const specimen::ViewGeometry g(sim.specimenView(specimen::Beam::Ion, 1.0, size.width), size);
    const cv::Point2d boxOnSpecimen = g.ToSpecimen(boxCentre);
    const double heightBefore = sim.specimen()->HeightAt(boxOnSpecimen);

    // The auto execution window, and New for a recipe.
    click(Form_KyrMain, "SPB_AutoProc");
    ASSERT_TRUE(FormAutoProc && FormAutoProc->isVisible());
    TFormAutoProc& autoExec = *FormAutoProc;
    // Name, Step Repeat, the recipe's options as they come.
    newRecipeInWizard(QStringLiteral("ThreeDies"));
    TFormProcPlanning& plan = *FormProcPlanning;
    shot(QStringLiteral("r02-wizard-recipe-name"), { &plan });
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetBranch);
    // On its circle: the button takes clicks on its circle and caption.
    ASSERT_TRUE(userinput::ClickAt(plan.RadioButtonRowBar, QPoint(8, plan.RadioButtonRowBar->height() / 2)));
    ASSERT_TRUE(plan.RadioButtonRowBar->isChecked());
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetOption);
    // Coarse and fine matching find each die; the super fine matching is left out.
    if (plan.DBCheckBoxSuperFineMatch->isChecked()) {
        ASSERT_TRUE(userinput::ClickAt(plan.DBCheckBoxSuperFineMatch, QPoint(8, plan.DBCheckBoxSuperFineMatch->height() / 2)));
    }
    ASSERT_FALSE(plan.DBCheckBoxSuperFineMatch->isChecked());
    shot(QStringLiteral("r03-wizard-recipe-property"), { &plan });
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetProcSelection);

    // New registers the processing view's box with its template images.
    registerProcDataInWizard();
    shot(QStringLiteral("r04-wizard-process-chosen"), { &plan });
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetDieSelection)
        << plan.PageControlPlanning->ActivePage()->objectName().toStdString() << " "
        << testenv::dialogs().texts().join('|').toStdString();

    // Three dies in a row.
    ASSERT_TRUE(userinput::Retype(plan.DBEditStepCntX, QStringLiteral("3"), true));
    ASSERT_TRUE(userinput::Retype(plan.DBEditStepCntY, QStringLiteral("1"), true));
    shot(QStringLiteral("r05-wizard-three-dies"), { &plan });
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetStepping);

    // Reference A is where the box was registered; B two dies to the right.
    bool ok = false;
    const double ax = plan.DBEditRefPosiX->text().trimmed().toDouble(&ok);
    ASSERT_TRUE(ok) << plan.DBEditRefPosiX->text().toStdString();
    const double dieMm = specimen::kDiePitch / 1000.0;
    const QString bx = QString::number(ax + 2.0 * dieMm, 'f', 3);
    ASSERT_TRUE(userinput::Retype(plan.EditRefPosiBX, bx));
    ASSERT_TRUE(userinput::Retype(plan.EditRefPosiCX, bx));
    click(&plan, "KyrBtnCalcDieInfo");
    shot(QStringLiteral("r06-wizard-stepping"), { &plan });
    for (int i = 0; i < 4 && plan.PageControlPlanning->ActivePage() != plan.TabSheetConfirm; ++i)
        wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetConfirm);
    shot(QStringLiteral("r07-wizard-confirmation"), { &plan });
    click(&plan, "KyrBtnConfirmMake");
    EXPECT_FALSE(plan.isVisible());
    Table& points = *autoExec.TableAutoProcData;
    ASSERT_EQ(points.RecordCount(), 3);
    ASSERT_EQ(autoExec.ListBoxExecRecipe->count(), 1);
    EXPECT_EQ(autoExec.ListBoxExecRecipe->item(0)->text().trimmed(), QStringLiteral("ThreeDies"));

    // Start on the execution page, and the run goes to its end.
    ASSERT_TRUE(userinput::ClickTab(autoExec.PageControlFace, QStringLiteral("Exe.")));
    shot(QStringLiteral("r08-auto-execution-ready"), { &autoExec });
    ASSERT_TRUE(userinput::Click(autoExec.KyrBtnStart));
    ASSERT_TRUE(waitUntil([&] { return !autoExec.KyrBtnStart->Down(); }, 3 * 3600 * 1000, 1000))
        << "the run did not end";
    shot(QStringLiteral("r09-auto-execution-ended"), { &autoExec });

    // The results: each point finished in the point table behind the grid,
    // the log, and a hole at each die's box.
    EXPECT_EQ(autoExec.DBGridExeSeq->model()->rowCount(), 3);
    int finished = 0;
    for (points.First(); !points.Eof(); points.Next())
        finished += points.FieldByName(QStringLiteral("Status")).AsInteger() == 1;
    QStringList log;
    for (const QStringList& l : autoExec.TableAutoProcLog->ReadRecords())
        log << l.join(QLatin1Char(' '));
    EXPECT_EQ(finished, 3) << testenv::dialogs().texts().join('|').toStdString() << "\n"
                           << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logCount(QStringLiteral("Start Sample Processing")), 3);
    // Each point's result is recorded after its processing and again at the
    // end of its processing sequence.
    EXPECT_GE(logCount(QStringLiteral("Completed Sample Processing")), 3);
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("Sample Processing Failure")));
    // The stage's X runs along the specimen's x one way or the other: the
    // three dies lie in a row from the first.
    const auto milled = [&](const cv::Point2d& p) { return sim.specimen()->HeightAt(p) < heightBefore - 1e-3; };
    EXPECT_TRUE(milled(boxOnSpecimen)) << "the first die";
    for (int die : { 1, 2 }) {
        const cv::Point2d step(die * specimen::kDiePitch, 0.0);
        EXPECT_TRUE(milled(boxOnSpecimen + step) || milled(boxOnSpecimen - step)) << "die " << die;
    }
    EXPECT_TRUE(noMessageShown());

    // The end of the day: Exit with the ion beam still on, "Beam OFF and
    // Exit", and the program ends after the run whole.
    EXPECT_TRUE(exitWithBeamOff());
}
