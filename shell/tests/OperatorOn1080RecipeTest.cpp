// On one monitor of 1920 x 1080: the operator reads a two-wafer inspection
// result, chooses the second wafer, plans a recipe in the Recipe Planning
// wizard and still finds a defect of that wafer where the stage goes; then
// a double click on Start asks before it would stop the run. A wafer-map
// recipe on two dies of that wafer, at 1920 x 1080 and at 2560 x 1440, runs
// each point where its pattern lies in its die.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/FormSelectWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/testing/SanitizerBuild.h"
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

    // The die of the linkage window's map that holds this defect of the wafer read.
    static int dieOfDefect(int id)
    {
        const TDefectMap& map = *FormLinkageApp->DefectMap;
        double x = 0.0;
        double y = 0.0;
        EXPECT_TRUE(map.GetDefectPosition(map.IndexOfDefectID(id), x, y)) << id;
        TRect rect;
        return map.FindDieAt(x, y, rect);
    }

    // The middle of the pixels of a map that show this die; (-1, -1) when none does.
    static QPoint pixelOfDie(const TDefectMap& map, int die)
    {
        qint64 sx = 0;
        qint64 sy = 0;
        qint64 n = 0;
        TRect rect;
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x)
                if (map.FindDieAtPixel(x, y, rect) == die) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        return n > 0 ? QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n)) : QPoint(-1, -1);
    }

    // The wafer-map recipe of the wafer read, planned and run as an operator
    // does it: two dies chosen on the active die map, the wafer information
    // saved with them, the etch box registered at defect 1; the run takes the
    // stage to the place of defect 1 in each chosen die.
    void runAWaferMapRecipeOnTwoDies(const QString& name);
};

// Watches the stage while it runs: each place where it came to rest after a move (mm).
class StageRests
{
public:
    StageRests()
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    [[nodiscard]] const std::vector<std::array<double, 2>>& places() const { return places_; }
    [[nodiscard]] bool restedAt(double x, double y, double within) const
    {
        for (const std::array<double, 2>& p : places_)
            if (std::fabs(p[0] - x) <= within && std::fabs(p[1] - y) <= within)
                return true;
        return false;
    }
    [[nodiscard]] std::string text() const
    {
        QStringList out;
        for (const std::array<double, 2>& p : places_)
            out << QStringLiteral("(%1, %2)").arg(p[0], 0, 'f', 4).arg(p[1], 0, 'f', 4);
        return out.join(QLatin1Char(' ')).toStdString();
    }

private:
    void look()
    {
        SimInstrument& sim = SimInstrument::instance();
        const SimInstrument::StageAxisView x = sim.stageAxis(0);
        const SimInstrument::StageAxisView y = sim.stageAxis(1);
        if (x.moving || y.moving) {
            moved_ = true;
            return;
        }
        if (!moved_)
            return;
        moved_ = false;
        places_.push_back({ x.position / 1000.0, y.position / 1000.0 });
    }
    QTimer timer_;
    bool moved_ = false;
    std::vector<std::array<double, 2>> places_;
};

// The second wafer of the file: dies of 10 mm; defect 1 lies in die (6, 12)
// at (-38.13, 28.62) mm on the stage, defect 2 in die (12, 9).
constexpr double kWaferDiePitch = 10.0;
constexpr std::array<double, 2> kDefectOne { -38.13, 28.62 };
constexpr std::array<int, 2> kDieOfDefectOne { 6, 12 };
constexpr std::array<int, 2> kDieOfDefectTwo { 12, 9 };

void OperatorRecipeOn1080::runAWaferMapRecipeOnTwoDies(const QString& name)
{
    loggedInWithBothBeamsLive();
    readTheSecondWafer();
    TFormLinkageApp& link = *FormLinkageApp;
    TDefectMap& map = *link.DefectMap;
    const int first = dieOfDefect(1);
    const int second = dieOfDefect(2);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_NE(first, second);

    // "Edit Active Die Map" from the map's menu; a click on each die chooses it.
    ASSERT_TRUE(userinput::ContextMenuAt(&map, map.rect().center()));
    QMenu* menu = userinput::ShownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(userinput::ClickMenuItem(menu, QStringLiteral("Edit Active Die Map")));
    ASSERT_TRUE(FormActiveDieMap && FormActiveDieMap->isVisible());
    TDefectMap& active = *FormActiveDieMap->DefectMap;
    for (const int die : { first, second }) {
        const QPoint at = pixelOfDie(active, die);
        ASSERT_GE(at.x(), 0) << die;
        ASSERT_TRUE(userinput::ClickAt(&active, at)) << die;
        EXPECT_TRUE(map.GetDieSelect(die)) << die;
    }
    shot(name + QStringLiteral("-1-two-dies-chosen"), { FormActiveDieMap });
    // OK, and No to writing them into the wafer information in use: the
    // operator saves the wafer read as a wafer information of its own.
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrNo);
    click(FormActiveDieMap, "BtnOK");
    EXPECT_FALSE(FormActiveDieMap->isVisible());
    Table& infos = *FormWaferInfo->TableWaferInfo;
    const int infosBefore = infos.Active() ? infos.RecordCount() : 0;
    userinput::OnModal([](QWidget* w) {
        if (w != FormWaferInfo)
            return false;
        EXPECT_TRUE(userinput::Click(FormWaferInfo->BtnNew));
        EXPECT_TRUE(userinput::Click(FormWaferInfo->BtnOK));
        return true;
    });
    ASSERT_TRUE(userinput::Click(link.BtnSaveWaferInfo));
    userinput::ClearModal();
    ASSERT_TRUE(infos.Active());
    ASSERT_EQ(infos.RecordCount(), infosBefore + 1) << testenv::dialogs().texts().join('|').toStdString();

    // The etch box drawn and registered at defect 1.
    goToDefect(1);
    const std::array<double, 2> defect = stageAtRest();
    ASSERT_NEAR(defect[0], kDefectOne[0], 0.001);
    ASSERT_NEAR(defect[1], kDefectOne[1], 0.001);
    drawAnEtchBox();

    // A Wafer Map recipe on it, made in the wizard.
    click(Form_KyrMain, "SPB_AutoProc");
    ASSERT_TRUE(FormAutoProc && FormAutoProc->isVisible());
    TFormAutoProc& autoExec = *FormAutoProc;
    newRecipeInWizard(name);
    TFormProcPlanning& plan = *FormProcPlanning;
    wizardNext();
    ASSERT_TRUE(userinput::ClickAt(plan.RadioButtonWaferMap, QPoint(8, plan.RadioButtonWaferMap->height() / 2)));
    ASSERT_TRUE(plan.RadioButtonWaferMap->isChecked());
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetOption);
    // Coarse and fine matching, no super fine one (see the step repeat run).
    if (plan.DBCheckBoxSuperFineMatch->isChecked()) {
        ASSERT_TRUE(
            userinput::ClickAt(plan.DBCheckBoxSuperFineMatch, QPoint(8, plan.DBCheckBoxSuperFineMatch->height() / 2)));
    }
    ASSERT_FALSE(plan.DBCheckBoxSuperFineMatch->isChecked());
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetProcSelection);
    registerProcDataInWizard();
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetWaferMap)
        << testenv::dialogs().texts().join('|').toStdString();
    // The wafer information just saved is the list's current one: it holds
    // the wafer read, and Next goes on without a question.
    EXPECT_EQ(plan.DBTextWaferInfo[0]->text(), QStringLiteral("200"));
    shot(name + QStringLiteral("-2-wizard-wafer-map-page"), { &plan });
    testenv::dialogs().clear();
    wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetWaferAlignProperty)
        << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_TRUE(noMessageShown());
    // The wafer lies as the file places it: no alignment.
    if (plan.DBCheckBoxAutoAlign->isChecked()) {
        ASSERT_TRUE(userinput::ClickAt(plan.DBCheckBoxAutoAlign, QPoint(8, plan.DBCheckBoxAutoAlign->height() / 2)));
    }
    ASSERT_FALSE(plan.DBCheckBoxAutoAlign->isChecked());
    for (int i = 0; i < 4 && plan.PageControlPlanning->ActivePage() != plan.TabSheetConfirm; ++i)
        wizardNext();
    ASSERT_EQ(plan.PageControlPlanning->ActivePage(), plan.TabSheetConfirm);
    click(&plan, "KyrBtnConfirmMake");
    EXPECT_FALSE(plan.isVisible());
    Table& points = *autoExec.TableAutoProcData;
    ASSERT_EQ(points.RecordCount(), 2) << testenv::dialogs().texts().join('|').toStdString();

    // Start, and the run to its end, the stage watched.
    StageRests rests;
    ASSERT_TRUE(userinput::ClickTab(autoExec.PageControlFace, QStringLiteral("Exe.")));
    ASSERT_TRUE(userinput::Click(autoExec.KyrBtnStart));
    ASSERT_TRUE(waitUntil([&] { return !autoExec.KyrBtnStart->Down(); }, 3 * 3600 * 1000, 1000))
        << "the run did not end";
    shot(name + QStringLiteral("-3-run-ended"), { &autoExec });
    QStringList log;
    for (const QStringList& l : autoExec.TableAutoProcLog->ReadRecords())
        log << l.join(QLatin1Char(' '));

    // Each point ran where defect 1 lies in its die, within the stage's
    // micrometre: the die of defect 1 at defect 1 itself.
    for (const std::array<int, 2>& die : { kDieOfDefectTwo, kDieOfDefectOne }) {
        const double x = kDefectOne[0] + (die[0] - kDieOfDefectOne[0]) * kWaferDiePitch;
        const double y = kDefectOne[1] + (die[1] - kDieOfDefectOne[1]) * kWaferDiePitch;
        EXPECT_TRUE(rests.restedAt(x, y, 0.001)) << "die (" << die[0] << ", " << die[1] << "): not at (" << x << ", "
                                                 << y << "); rested at " << rests.text() << "\n"
                                                 << log.join(QLatin1Char('\n')).toStdString();
    }
    int finished = 0;
    for (points.First(); !points.Eof(); points.Next())
        finished += points.FieldByName(QStringLiteral("Status")).AsInteger() == 1;
    EXPECT_EQ(finished, 2) << log.join(QLatin1Char('\n')).toStdString();

    // The end of the day after the run: Exit with the ion beam on, "Beam OFF
    // and Exit", and the program ends whole.
    EXPECT_TRUE(exitWithBeamOff());
}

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

// The wafer read, not aligned, given sub-dies of 1 mm: the sub-die under
// defect 1, pressed on the sub-die navigation, takes the stage to its corner
// where the linkage window's own moves put the wafer.
TEST_F(OperatorRecipeOn1080, SubDieNavigationOnTheSecondWaferGoesWhereItsDefectsLie)
{
    loggedInWithBothBeamsLive();
    readTheSecondWafer();
    TFormLinkageApp& link = *FormLinkageApp;
    TDefectMap& map = *link.DefectMap;
    ASSERT_FALSE(link.StageLink.HasFit());

    // The wafer information edited: sub-die pitches of 1 mm, not saved.
    ASSERT_TRUE(userinput::Click(link.KyrBtnEditWaferInfo));
    ASSERT_TRUE(userinput::Retype(link.EditSubDiePitchX, QStringLiteral("1")));
    ASSERT_TRUE(userinput::Retype(link.EditSubDiePitchY, QStringLiteral("1")));
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrNo);
    ASSERT_TRUE(userinput::Click(link.KyrBtnEditWaferInfo));
    ASSERT_DOUBLE_EQ(map.SubDiePitchX(), 1.0) << testenv::dialogs().texts().join('|').toStdString();

    // The die of defect 1 chosen on the active die map.
    const int die = dieOfDefect(1);
    ASSERT_GE(die, 0);
    ASSERT_TRUE(userinput::ContextMenuAt(&map, map.rect().center()));
    ASSERT_TRUE(userinput::ClickMenuItem(userinput::ShownMenu(), QStringLiteral("Edit Active Die Map")));
    ASSERT_TRUE(FormActiveDieMap && FormActiveDieMap->isVisible());
    ASSERT_TRUE(userinput::ClickAt(FormActiveDieMap->DefectMap, pixelOfDie(*FormActiveDieMap->DefectMap, die)));
    ASSERT_TRUE(map.GetDieSelect(die));
    testenv::dialogs().answer(mrNo);
    click(FormActiveDieMap, "BtnOK");

    // "Navigate Sub Die Reference", and a press on the sub-die of defect 1.
    ASSERT_TRUE(userinput::ContextMenuAt(&map, map.rect().center()));
    ASSERT_TRUE(userinput::ClickMenuItem(userinput::ShownMenu(), QStringLiteral("Navigate Sub Die Reference")));
    TFormActiveDieMap& nav = *FormActiveDieMap;
    ASSERT_TRUE(nav.isVisible());
    ASSERT_EQ(nav.CurrentDie(), die);
    double wx = 0.0;
    double wy = 0.0;
    ASSERT_TRUE(map.GetDefectPosition(map.IndexOfDefectID(1), wx, wy));
    const int sx = static_cast<int>(std::floor(wx - map.GetDieLeft(die)));
    const int sy = static_cast<int>(std::floor(wy - map.GetDieBottom(die)));
    ASSERT_TRUE(userinput::ClickAt(nav.ImageSubDie, nav.CellRect(sx, sy).center()));
    const std::array<double, 2> at = stageAtRest();
    shot(QStringLiteral("o1080-sub-die-navigation"), { &nav });
    // Defect 1 lies at (-38.13, 28.62) on the stage; the sub-die's corner
    // lies its offset in the sub-die away from it.
    EXPECT_NEAR(at[0], kDefectOne[0] - (wx - map.GetDieLeft(die) - sx), 0.001);
    EXPECT_NEAR(at[1], kDefectOne[1] - (wy - map.GetDieBottom(die) - sy), 0.001);
}

TEST_F(OperatorRecipeOn1080, AWaferMapRecipeOnTwoDiesRunsEachPointWhereDefectOneLiesInItsDie)
{
    runAWaferMapRecipeOnTwoDies(QStringLiteral("wafer-map-1080"));
}

namespace
{
// The same day on one monitor of 2560 x 1440.
class OperatorRecipeOn1440 : public OperatorRecipeOn1080
{
protected:
    [[nodiscard]] QList<QRect> monitors() const override { return { QRect(0, 0, 2560, 1440) }; }
};
} // namespace

TEST_F(OperatorRecipeOn1440, AWaferMapRecipeOnTwoDiesRunsEachPointWhereDefectOneLiesInItsDie)
{
    // Under the sanitizers the day at 1920 x 1080 walks the same paths.
    if (testenv::kSanitized)
        GTEST_SKIP() << "run at 1920 x 1080 in the sanitizer build";
    runAWaferMapRecipeOnTwoDies(QStringLiteral("wafer-map-1440"));
}
