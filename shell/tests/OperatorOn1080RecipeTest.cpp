// On one monitor of 1920 x 1080: the operator reads a two-wafer inspection
// result, chooses the second wafer, plans a recipe in the Recipe Planning
// wizard and still finds a defect of that wafer where the stage goes; then
// a double click on Start asks before it would stop the run.
#include <array>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QTableView>
#include <QTimer>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/FormSelectWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/db/TableModel.h"
#include "platform/db/TextTable.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "shell/tests/OperatorDayFixture.h"

namespace
{

class OperatorRecipeOn1080 : public OperatorDayOn1080
{
protected:
    // The linkage window with the second wafer of the two-wafer file read.
    static void readTheSecondWafer()
    {
        click(Form_KyrMain, "SPB_Linkage");
        ASSERT_TRUE(FormLinkageApp && FormLinkageApp->isVisible());
        const QString file = QDir(testenv::root()).filePath(QStringLiteral("Data/Inspection/TwoWafers.krf"));
        userinput::OnModal([&](QWidget* w) {
            if (qobject_cast<QFileDialog*>(w))
                return typeFileName(w, file);
            auto* chooser = qobject_cast<TFormSelectWafer*>(w);
            if (!chooser || chooser->ListBoxWafer->count() < 2)
                return false;
            QListWidget& list = *chooser->ListBoxWafer;
            userinput::DoubleClickAt(list.viewport(), list.visualItemRect(list.item(1)).center());
            return true;
        });
        ASSERT_TRUE(userinput::Click(FormLinkageApp->BtnReadData));
        userinput::ClearModal();
    }

    // The processing view over the ion picture, an etch box drawn on it:
    // what the wizard's New registers as processing data.
    static void drawAnEtchBox()
    {
        stopLive(0);
        stopLive(1);
        ASSERT_TRUE(userinput::Click(Form_KyrMain->KyrBtn_FIB));
        click(Form_KyrMain, "SPB_Factory");
        ASSERT_TRUE(FactoryForm && FactoryForm->isVisible());
        TAxScanForm* shown = ScreenManager->GetScanControlOfForm(FactoryForm);
        ASSERT_NE(shown, nullptr);
        const int screen = shown == &scanControl(0) ? 0 : 1;
        startLive(screen);
        (void)freshFrame(screen);
        TKYRProcArea& editor = *FactoryForm->ProcArea;
        click(FactoryForm, "SPB_EditOnOff");
        click(FactoryForm, "SPB_ETCH");
        const QPoint from(editor.width() * 53 / 100, editor.height() * 53 / 100);
        ASSERT_TRUE(userinput::Drag(&editor, from, from + QPoint(editor.width() / 25, editor.height() / 25)));
        ASSERT_EQ(editor.KYRProc()->Count(), 1);
        stopLive(screen);
    }

    // A double click on the defect of this number in the linkage window's grid.
    static void goToDefect(int id)
    {
        click(Form_KyrMain, "SPB_Linkage");
        TFormLinkageApp& map = *FormLinkageApp;
        TableModel& model = *map.DataSourceDefectData;
        int row = -1;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.data(model.index(r, 0)).toInt() == id)
                row = r;
        ASSERT_GE(row, 0);
        QTableView& grid = *map.DBGridDefectData;
        ASSERT_TRUE(userinput::DoubleClickAt(grid.viewport(), grid.visualRect(grid.model()->index(row, 0)).center()));
    }
};

} // namespace

TEST_F(OperatorRecipeOn1080, ARecipeMadeAfterReadingTheSecondWaferLeavesItsDefectsInPlaceAndADoubleStartAsks)
{
    loggedInWithBothBeamsLive();
    readTheSecondWafer();

    drawAnEtchBox();

    // An Each Position recipe on that processing data, made in the wizard.
    click(Form_KyrMain, "SPB_AutoProc");
    ASSERT_TRUE(FormAutoProc && FormAutoProc->isVisible());
    TFormAutoProc& autoExec = *FormAutoProc;
    newRecipeInWizard(QStringLiteral("OnTheSecondWafer"));
    TFormProcPlanning& plan = *FormProcPlanning;
    wizardNext();
    ASSERT_TRUE(plan.RadioButtonTem->isChecked());
    wizardNext();
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetProcSelection);
    registerProcDataInWizard();
    // The record chosen shows chosen on the text page too, its titles whole.
    ASSERT_TRUE(userinput::ClickTab(plan.PageControlProcView, QStringLiteral("Text Data")));
    shot(QStringLiteral("small-02-wizard-text-data-chosen"), { &plan });
    ASSERT_FALSE(plan.ProcSelected.empty());
    EXPECT_TRUE(plan.ProcSelected.back());
    for (int i = 0; i < 4 && plan.PageControlPlanning->ActivePage() != plan.TabSheetConfirm; ++i)
        wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetConfirm);
    shot(QStringLiteral("o1080-r1-wizard-confirmation"), { &plan });
    click(&plan, "KyrBtnConfirmMake");
    EXPECT_FALSE(plan.isVisible());
    ASSERT_EQ(autoExec.TableAutoProcData->RecordCount(), 1);
    ASSERT_EQ(autoExec.ListBoxExecRecipe->count(), 1);

    // The wafer read stays: its first defect, at (-38.13, 28.62) mm, is
    // where the stage goes.
    EXPECT_DOUBLE_EQ(FormLinkageApp->DefectMap->WaferSize(), 200.0);
    goToDefect(1);
    const std::array<double, 2> at = stageAtRest();
    shot(QStringLiteral("o1080-r2-at-the-defect"), { FormLinkageApp });
    EXPECT_NEAR(at[0], -38.13, 0.001);
    EXPECT_NEAR(at[1], 28.62, 0.001);

    // The wizard opened a second time, after the processing view and the
    // linkage window were brought up over it: it comes to the front.
    RaiseOrder order;
    click(Form_KyrMain, "SPB_Factory");
    goToDefect(1);
    click(Form_KyrMain, "SPB_AutoProc");
    newRecipeInWizard(QStringLiteral("OpenedAgain"));
    EXPECT_EQ(order.top(), &plan);
    EXPECT_TRUE(order.inFrontOf(&plan, FactoryForm));
    EXPECT_TRUE(order.inFrontOf(&plan, FormLinkageApp));
    shot(QStringLiteral("o1080-r2b-wizard-opened-again"), { &plan });
    click(&plan, "KyrBtnCancel1");
    EXPECT_FALSE(plan.isVisible());
    ASSERT_EQ(autoExec.TableAutoProcData->RecordCount(), 1);

    // Start, and Start again at once, as a double click gives it: the run
    // asks before it stops, and the log keeps the answer.
    click(Form_KyrMain, "SPB_AutoProc");
    ASSERT_TRUE(userinput::ClickTab(autoExec.PageControlFace, QStringLiteral("Exe.")));
    testenv::dialogs().clear();
    bool secondClick = false;
    QTimer second;
    second.setInterval(0);
    QObject::connect(&second, &QTimer::timeout, [&] {
        if (!autoExec.KyrBtnStart->Down() || QApplication::activeModalWidget())
            return;
        second.stop();
        secondClick = true;
        testenv::dialogs().answer(mrYes);
        userinput::Click(autoExec.KyrBtnStart);
    });
    second.start();
    ASSERT_TRUE(userinput::Click(autoExec.KyrBtnStart));
    ASSERT_TRUE(waitUntil([&] { return !autoExec.KyrBtnStart->Down(); }, 3600 * 1000, 1000)) << "the run did not end";
    second.stop();
    shot(QStringLiteral("o1080-r3-double-start"), { &autoExec });
    EXPECT_TRUE(secondClick);
    EXPECT_TRUE(testenv::dialogs().texts().contains(
        QStringLiteral("Start was pressed again while the auto execution is running.\r\nStop the auto execution?")))
        << testenv::dialogs().texts().join('|').toStdString();
    int logged = 0;
    for (const QStringList& l : autoExec.TableAutoProcLog->ReadRecords())
        logged += l.size() > 4 && l[4].trimmed() == QLatin1String("*** Start pressed again: stopped by the operator ***");
    EXPECT_EQ(logged, 1);
}

TEST_F(OperatorRecipeOn1080, TheWizardsWaferMapPageShowsItsListAndNoKeepsTheLoadedWafer)
{
    loggedInWithBothBeamsLive();
    readTheSecondWafer();
    drawAnEtchBox();

    // A Wafer Map recipe on that processing data.
    click(Form_KyrMain, "SPB_AutoProc");
    ASSERT_TRUE(FormAutoProc && FormAutoProc->isVisible());
    newRecipeInWizard(QStringLiteral("OnTheWaferMap"));
    TFormProcPlanning& plan = *FormProcPlanning;
    wizardNext();
    // On its round button: the control is wider than its caption.
    ASSERT_TRUE(userinput::ClickAt(plan.RadioButtonWaferMap, QPoint(8, plan.RadioButtonWaferMap->height() / 2)));
    ASSERT_TRUE(plan.RadioButtonWaferMap->isChecked());
    wizardNext();
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetProcSelection);
    registerProcDataInWizard();
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetWaferMap)
        << plan.PageControlPlanning->ActivePage()->objectName().toStdString() << " "
        << testenv::dialogs().texts().join('|').toStdString();

    // The page shows its wafer-information list and the group above it,
    // nothing of the page lies over them.
    QWidget* info = plan.DBTextWaferInfo[0]->parentWidget();
    for (QWidget* shown : { info, static_cast<QWidget*>(plan.DBGridWaferInfo) }) {
        const QRect at(shown->mapTo(plan.TabSheetWaferMap, QPoint(0, 0)), shown->size());
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
        for (QWidget* other : plan.TabSheetWaferMap->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == shown || !other->isVisible())
                continue;
            EXPECT_FALSE(other->geometry().intersects(at))
                << other->objectName().toStdString() << " over " << shown->objectName().toStdString();
        }
    }
    shot(QStringLiteral("day-wizard-wafer-map-page"), { &plan });

    // The list's wafer information differs from the wafer read: Next asks,
    // "No" keeps the wafer read and the page offers the wafer information
    // that matches it, so the next Next goes on without the question.
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrNo);
    wizardNext();
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetWaferMap);
    EXPECT_EQ(plan.DBTextWaferInfo[0]->text(), QStringLiteral("200"));
    shot(QStringLiteral("day-wizard-no-keeps-the-wafer"), { &plan });
    wizardNext();
    EXPECT_EQ(testenv::dialogs().texts().size(), 1) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetWaferAlignProperty);

    // The wafer read is where it was: defect 1 of the second wafer.
    EXPECT_DOUBLE_EQ(FormLinkageApp->DefectMap->WaferSize(), 200.0);
    goToDefect(1);
    const std::array<double, 2> at = stageAtRest();
    EXPECT_NEAR(at[0], -38.13, 0.001);
    EXPECT_NEAR(at[1], 28.62, 0.001);
}
