/*
 * Builds a table of named scenes and turns live windows into PNG files. An entry pairs a machine
 * setup, which is plain data here, with a function that takes a SceneCamera; that function logs
 * users in, opens windows through the global form pointers or SceneWindow(), lets the clock run,
 * and hands the windows to the camera. The forms must therefore exist before a scene is taken. The
 * camera does not stop at a missing window or an unwritable file: it notes the failure and goes
 * on, so the caller reads saved() and failures() afterwards. Logins and page changes act on the
 * shared global forms and stay in force after a scene ends.
 */
#include "shell/startup/tests/PictureScenes.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>

#include "autoproc/window/FormAutoProc.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "process_view/FactoryForm.h"
#include "screens/KyrSubCtrl.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/login/PasswordForm.h"

namespace
{

// Called after a change to a window and before its picture, so that work the forms put on timers
// has been done by the time the window is drawn.
void settle()
{
    // The simulated clock runs the timers of these seconds at once.
    WaitWithMessages(1500);
    // One more pass delivers the events still queued when the wait ends.
    QApplication::processEvents();
}

// Accepts nullptr, so the result of SceneWindow() can be passed on unchecked; the camera call that
// follows then records the missing window as a failure. The window stays open afterwards, because
// nothing here hides it again.
void show(QWidget* w)
{
    if (!w)
        return;
    w->show();
    w->raise();
    settle();
}

// Windows by name, each shown and drawn with its pages.
std::function<void(SceneCamera&)> windowsAndPages(std::vector<const char*> names)
{
    // The list is captured by value because the function is kept in the scene table long after
    // this call returns. Only the pointers are copied, so the names must be string literals or
    // live as long as the table.
    return [names](SceneCamera& camera) {
        for (const char* name : names) {
            QWidget* w = SceneWindow(QLatin1String(name));
            show(w);
            camera.windowAndPages(w, QLatin1String(name));
        }
    };
}

// The strips after an operator's login, with the beam given on both screens.
void stripsWithBeam(SceneCamera& camera, bool electron, const QString& name)
{
    // The login comes first, and the beam is then chosen on each strip by calling its click
    // handler with the button of that beam as sender. Both strips are switched before the single
    // settle(), so the two pictures show the same state.
    SceneLogin(1);
    Form_KyrMain->KyrBtn_FIBEBClick(electron ? Form_KyrMain->KyrBtn_EB : Form_KyrMain->KyrBtn_FIB);
    Form_KyrMainSub->KyrBtn_FIBEBClick(electron ? Form_KyrMainSub->KyrBtn_EB : Form_KyrMainSub->KyrBtn_FIB);
    settle();
    camera.window(Form_KyrMain, name + QStringLiteral("-main"));
    camera.window(Form_KyrMainSub, name + QStringLiteral("-side"));
}

// The usual setup: the shipped options plus a scene's own, with both ion-column flags off. A scene
// that needs one of the flags fills in SceneMachine itself, as "startup-tilted" does.
SceneMachine machine(int type = 0, QByteArray extraOptions = {})
{
    // The extra text goes on the end unchanged, so it must consist of whole lines. For example,
    // "JSEM=1\r\n" after the four shipped lines gives five option lines.
    return SceneMachine { type, false, false, ShippedOptions() + extraOptions };
}

} // namespace

QByteArray ShippedOptions()
{
    // The last line needs its line break too: without it an appended "JSEM=1" would run into the
    // value before it and neither option would read correctly.
    return "Monitoring SEM=1\r\nAdvanced Measure=1\r\nAuto Process App=1\r\nAuto Process App(Wafer Map)=1\r\n";
}

// Creates the folder with any missing parents. The result is not looked at here; if the folder
// cannot be made, the later saves into it fail and show up in failures().
SceneCamera::SceneCamera(QString folder)
    : folder_(std::move(folder))
{
    QDir().mkpath(folder_);
}

// Writes one window and keeps the tally: a success adds to saved_, anything else adds a line to
// failures_. The return value lets windowAndPages() skip the pages of a window that could not be
// drawn.
bool SceneCamera::save(QWidget* window, const QString& name)
{
    // A page switched just before this call may still have layout and paint events waiting; they
    // are handled before the window is grabbed.
    QApplication::processEvents();
    const QString file = QDir(folder_).filePath(name + QStringLiteral(".png"));
    // The null test must stand first, as it keeps grab() from being called on a missing window.
    if (window && window->grab().save(file)) {
        ++saved_;
        return true;
    }
    // The two causes can be told apart in the list: a file path means that drawing or writing
    // failed, while "backup: no such window" means that the lookup gave nullptr.
    failures_ << (window ? file : name + QStringLiteral(": no such window"));
    return false;
}

void SceneCamera::window(QWidget* window, const QString& name)
{
    save(window, name);
}

// Walks the tab controls recursively, selecting each visible page in turn and drawing the whole
// window each time. File names grow with the depth: page P1 holding a control with page Q1 gives
// <name>-P1 and <name>-P1-Q1. Page object names must differ under one prefix, since a second
// picture of the same name replaces the first file.
void SceneCamera::windowAndPages(QWidget* window, const QString& name)
{
    // A null or failed window ends here with its one failure entry, so the code below can rely on
    // a valid window.
    if (!save(window, name))
        return;
    // Each page once; a nested control's pages with its own page shown.
    std::function<void(QWidget*, const QString&)> pages = [&](QWidget* root, const QString& prefix) {
        // findChildren() returns descendants of every depth, so inner controls turn up here as
        // well as outer ones and have to be sorted out below.
        for (QTabWidget* tw : root->findChildren<QTabWidget*>()) {
            bool nested = false;
            // Looks for another tab control between this one and root. If there is one, this
            // control is left to the recursive call for the page that holds it; there the walk
            // stops at that page, so the outer control no longer counts. Without this, inner pages
            // would be drawn a second time under the shorter prefix.
            for (QWidget* p = tw->parentWidget(); p && p != root; p = p->parentWidget())
                if (qobject_cast<QTabWidget*>(p))
                    nested = true;
            // isVisibleTo() asks whether the control would show if the window did, which leaves
            // out controls on hidden panels.
            if (nested || !tw->isVisibleTo(window))
                continue;
            const int before = tw->currentIndex();
            for (int i = 0; i < tw->count(); ++i) {
                if (!tw->isTabVisible(i))
                    continue;
                // The page must be current before the recursion: controls on an unselected page
                // are hidden, and the visibility test above would drop them.
                tw->setCurrentIndex(i);
                const QString tag = prefix + QLatin1Char('-') + tw->widget(i)->objectName();
                save(window, tag);
                pages(tw->widget(i), tag);
            }
            // Puts back the page found at the start, so that pictures of the remaining controls,
            // and later ones of this window, do not show the last page by accident.
            tw->setCurrentIndex(before);
        }
    };
    pages(window, name);
}

// Paints the windows in list order, so a later one covers an earlier one where they overlap. Null
// and hidden windows are left out without a failure entry, and whatever lies beyond the screen's
// size is cut off. Unlike save(), this does not process events first, so callers settle
// beforehand.
void SceneCamera::screen(const std::vector<QWidget*>& windows, const QString& name)
{
    QPixmap shot(kSceneScreenWidth, kSceneScreenHeight);
    shot.fill(Qt::black);
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter painter(&shot);
        for (QWidget* w : windows)
            if (w && w->isVisible())
                painter.drawPixmap(w->frameGeometry().topLeft(), w->grab());
    }
    const QString file = QDir(folder_).filePath(name + QStringLiteral(".png"));
    if (shot.save(file))
        ++saved_;
    else
        failures_ << file;
}

// Works as screen() does, with positions shifted so that the corner of the part becomes (0, 0).
// With a part starting at (500, 200), a window standing there is drawn at (0, 0) and a menu at
// (800, 500) is drawn at (300, 300).
void SceneCamera::screenPart(const std::vector<QWidget*>& windows, const QRect& part, const QString& name)
{
    QPixmap shot(part.size());
    shot.fill(Qt::black);
    {
        QPainter painter(&shot);
        for (QWidget* w : windows)
            if (w && w->isVisible())
                painter.drawPixmap(w->frameGeometry().topLeft() - part.topLeft(), w->grab());
    }
    const QString file = QDir(folder_).filePath(name + QStringLiteral(".png"));
    if (shot.save(file))
        ++saved_;
    else
        failures_ << file;
}

// Makes two passes, so an object name found anywhere wins over a class name. Hidden windows are
// found too, but a widget placed inside another window is not, since only top-level widgets are
// searched. If several windows share the class, the first one in Qt's list is returned, and that
// order should not be relied on.
QWidget* SceneWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QLatin1String(w->metaObject()->className()) == name)
            return w;
    return nullptr;
}

// Adds a new user record on each call and logs that user in, logging out whoever is there first. A
// scene can therefore call it several times to show one window under different rights. The scenes
// use 1 for an operator, 2 for a user with editing rights and 3 for an engineer. StartupForm and
// MainteForm must already exist.
void SceneLogin(int level)
{
    // A user of that level, logged in through the login dialog as the
    // start-up screen's Login button opens it.
    static int next = 100;
    // The counter is static, so the ids run 101, 102 and so on across calls and no two of these
    // users share one.
    const int32_t id = ++next;
    const QString password = QStringLiteral("pictures");
    MainteForm->TableUser->AppendRecord({ id, QStringLiteral("Level%1").arg(level), HashPassword(password), level, 0,
        QString(), QString(), QString(), QString(), QString() });
    // Read right after the append, so the count serves as the record number of the new user.
    const int recNo = MainteForm->TableUser->RecordCount();
    // Answers modal dialogs while the login runs, in place of a person at the keyboard. It is
    // installed before the logout below, so a dialog raised there is answered as well; any dialog
    // other than the login one gets mrOk.
    testenv::dialogs().onModal = [password, recNo](QWidget* w) {
        auto* dlg = qobject_cast<TFormPassDlg*>(w);
        if (!dlg)
            return static_cast<int>(mrOk);
        dlg->FormShow(dlg);
        // Selected after FormShow(), so that nothing the dialog does to the table's position while
        // opening can displace the new user before OK is pressed.
        MainteForm->TableUser->SetRecNo(recNo);
        dlg->Password->setText(password);
        dlg->OKBtnClick(dlg);
        return dlg->ModalResult();
    };
    if (StartupForm->LoggedIn) {
        // The handler is called directly, without a mouse click that would change the button, so
        // the button's state is set by hand first: up to log out, down to log in.
        StartupForm->BtnLogin->setDown(false);
        StartupForm->BtnLoginClick(StartupForm->BtnLogin);
        settle();
    }
    StartupForm->BtnLogin->setDown(true);
    StartupForm->BtnLoginClick(StartupForm->BtnLogin);
    settle();
    // Takes the handler away again, so that dialogs opened later in the scene are not answered by
    // this login's code.
    testenv::dialogs().onModal = nullptr;
}

// The entries hold name, description, machine and function, in that order. Names must be unique,
// because FindPictureScene() stops at the first match. The name does not fix the file names:
// "proc-areas" and "process-layouts" run the function of "process-view" and write that scene's
// files.
const std::vector<PictureScene>& PictureScenes()
{
    // Built once, on the first call, and constant from then on. Functions that look up another
    // scene do so only when taken, when the table is complete; a lookup while it is being built
    // would enter this initialisation again.
    static const std::vector<PictureScene> scenes {
        // The start-up and the strips.
        { "startup", "the start-up screen beside the main window's strip, before a login", machine(),
            [](SceneCamera& c) {
                show(StartupForm);
                // The main strip is not shown by this scene, so it appears in the picture only if
                // it is visible already.
                c.screen({ StartupForm, Form_KyrMain }, QStringLiteral("startup"));
                c.window(StartupForm, QStringLiteral("startup-window"));
            } },
        { "startup-login", "the start-up screen after an operator's login", machine(),
            [](SceneCamera& c) {
                show(StartupForm);
                SceneLogin(1);
                c.screen({ StartupForm, Form_KyrMain, Form_KyrMainSub }, QStringLiteral("startup-login"));
                c.window(StartupForm, QStringLiteral("startup-login-window"));
            } },
        { "startup-type5", "the start-up screen of a KYR-DE (machine type 5) with its equipment-state view", machine(5),
            [](SceneCamera& c) {
                show(StartupForm);
                SceneLogin(1);
                c.window(StartupForm, QStringLiteral("startup-type5"));
            } },
        { "startup-tilted", "the start-up screen with the tilted second ion column",
            SceneMachine { 0, false, true, ShippedOptions() },
            [](SceneCamera& c) {
                show(StartupForm);
                c.window(StartupForm, QStringLiteral("startup-tilted"));
            } },
        { "strips", "both strips after an operator's login, where they stand on the screen", machine(),
            [](SceneCamera& c) {
                SceneLogin(1);
                c.screen({ Form_KyrMain, Form_KyrMainSub, Form_KyrSubCtrl }, QStringLiteral("strips"));
                c.windowAndPages(Form_KyrMain, QStringLiteral("strip-main"));
                c.windowAndPages(Form_KyrMainSub, QStringLiteral("strip-side"));
            } },
        { "strips-ion", "both strips with the ion beam on their screens", machine(),
            [](SceneCamera& c) { stripsWithBeam(c, false, QStringLiteral("strips-ion")); } },
        { "strips-electron", "both strips with the electron beam on their screens", machine(),
            [](SceneCamera& c) { stripsWithBeam(c, true, QStringLiteral("strips-electron")); } },
        { "strips-jsem", "both strips of a machine with the J-type SEM, electron beam", machine(0, "JSEM=1\r\n"),
            [](SceneCamera& c) { stripsWithBeam(c, true, QStringLiteral("strips-jsem")); } },
        { "strips-asem", "both strips of a machine with the A-type SEM, electron beam", machine(0, "ASEM=1\r\n"),
            [](SceneCamera& c) { stripsWithBeam(c, true, QStringLiteral("strips-asem")); } },
        { "dial-selector", "the Dial Selector by the side panel", machine(),
            [](SceneCamera& c) {
                SceneLogin(1);
                show(Form_KyrSubCtrl);
                c.screen({ Form_KyrMainSub, Form_KyrSubCtrl }, QStringLiteral("dial-selector"));
            } },
        { "menus", "both strips' pages (Image, Status, Map, Dual Scan) and the image-save row", machine(),
            [](SceneCamera& c) {
                SceneLogin(1);
                c.windowAndPages(Form_KyrMain, QStringLiteral("menus-main"));
                c.windowAndPages(Form_KyrMainSub, QStringLiteral("menus-side"));
            } },
        { "sidepanel", "the side panel and its pages", machine(),
            [](SceneCamera& c) {
                SceneLogin(1);
                c.windowAndPages(Form_KyrMainSub, QStringLiteral("sidepanel"));
            } },

        // The maintenance and service windows.
        { "mainte", "the maintenance window of an engineer (etch/depo page) and of an operator (optics page)",
            machine(0, "MGS=1\r\n"),
            [](SceneCamera& c) {
                SceneLogin(3);
                MainteForm->PageMainte->setActivePage(MainteForm->TabGusGunDepoEtch);
                show(MainteForm);
                c.window(MainteForm, QStringLiteral("mainte_engineer"));
                // The second login replaces the engineer with an operator, so one scene can draw
                // the same window under both sets of rights.
                SceneLogin(1);
                MainteForm->PageMainte->setActivePage(MainteForm->TabOptics);
                show(MainteForm);
                c.window(MainteForm, QStringLiteral("mainte_operator"));
            } },
        { "mainte-pages", "every page of the maintenance window (the multi-gas page among them), for an engineer",
            machine(0, "MGS=1\r\n"),
            [](SceneCamera& c) {
                SceneLogin(3);
                show(MainteForm);
                c.windowAndPages(MainteForm, QStringLiteral("mainte"));
            } },
        { "ion-beam", "the maintenance window's Ion Beam page and the BackUp window", machine(),
            [](SceneCamera& c) {
                SceneLogin(3);
                MainteForm->PageMainte->setActivePage(MainteForm->TabIon);
                show(MainteForm);
                // Without a TabIon the camera is given nullptr, which yields the entry "ion-beam:
                // no such window" instead of pictures of some other page under this name.
                c.windowAndPages(
                    MainteForm->TabIon ? static_cast<QWidget*>(MainteForm) : nullptr, QStringLiteral("ion-beam"));
                show(SceneWindow(QStringLiteral("TFormBkup")));
                c.window(SceneWindow(QStringLiteral("TFormBkup")), QStringLiteral("backup"));
            } },
        { "mgs", "the multi-gas panel (the window of a machine with \"MGS3\" alone)", machine(0, "MGS3=1\r\n"),
            windowsAndPages({ "FormMGSCtrl" }) },
        { "tfe-monitor", "the field-emission monitor", machine(), windowsAndPages({ "FormTFEMonitor" }) },
        { "stage-service", "the service window's pages (the stage pages among them), for an engineer", machine(),
            [](SceneCamera& c) {
                SceneLogin(3);
                // windowsAndPages() only builds a function; the trailing (c) runs it here, after
                // the login.
                windowsAndPages({ "TForm_Service" })(c);
            } },
        { "vacuum-log", "the vacuum log window", machine(), windowsAndPages({ "TFormVacuumLog" }) },

        // The columns.
        { "fib-adjust", "the FIB Adjust window's pages and the Optics Adjust window", machine(),
            windowsAndPages({ "TFormFibAdj", "TFormOptAdj" }) },
        { "sem-adjust", "the SEM Adjust windows' pages and the SEM optics table", machine(0, "JSEM=1\r\n"),
            [](SceneCamera& c) {
                windowsAndPages({ "TFormSemAdj", "TFormJSemAdj" })(c);
                FormJSemAdj->PageControl_SEMAdjust->setActivePage(FormJSemAdj->TabSheet_HREU);
                // The change handler is called explicitly, so the picture does not depend on
                // setActivePage() raising it.
                FormJSemAdj->PageControl_SEMAdjustChange(FormJSemAdj->PageControl_SEMAdjust);
                show(FormJSemAdj);
                c.window(FormJSemAdj, QStringLiteral("jsem_adjust_eu_hr"));
                FormJSemAdj->hide();
                show(FormSEMOpTable);
                FormSEMOpTable->PageControl_SEMTable->setActivePage(FormSEMOpTable->TabSheet_OpticsTable);
                FormSEMOpTable->PageControl_SEMTableChange(nullptr);
                settle();
                c.window(FormSEMOpTable, QStringLiteral("sem_optics_table"));
            } },
        { "asem", "the A-type column's adjustment window", machine(0, "ASEM=1\r\n"),
            windowsAndPages({ "FormZSemAdj" }) },
        { "ar-adjust", "the Ar Gun Adjust and Ar angle windows", machine(0, "Ar Ion Gun=1\r\n"),
            windowsAndPages({ "TFormArAdj", "TFormArAngle" }) },

        // The processing view and its windows.
        { "process-view", "the processing view (\"Process View\") with its panels and the template image", machine(),
            [](SceneCamera& c) {
                SceneLogin(1);
                // The button is put down before its handler runs, as a real click would leave it.
                // The handler may be unset, hence the test before the call.
                Form_KyrMain->SPB_Factory->setDown(true);
                if (Form_KyrMain->SPB_Factory->OnClick)
                    Form_KyrMain->SPB_Factory->OnClick(Form_KyrMain->SPB_Factory);
                show(FactoryForm);
                c.windowAndPages(FactoryForm, QStringLiteral("process-view"));
                // The image's menu open over the view.
                const QPoint at = FactoryForm->mapToGlobal(QPoint(300, 300));
                // popup() returns at once, where exec() would wait for a choice, so the scene can
                // go on to draw the open menu.
                FactoryForm->PopupMenu_ImageArea->popup(at);
                settle();
                // The menu is a window of its own and would be missing from a grab of the form, so
                // both are painted onto one picture cut to the form's frame.
                c.screenPart({ FactoryForm, FactoryForm->PopupMenu_ImageArea }, FactoryForm->frameGeometry(),
                    QStringLiteral("process_view_menu"));
                FactoryForm->PopupMenu_ImageArea->hide();
                // The SEM monitoring panel in its area.
                FactoryForm->ShowSubPanel(FactoryForm->Panel_MSEMCtrl);
                settle();
                c.window(FactoryForm, QStringLiteral("process_view_monitoring"));
                QWidget* templ = SceneWindow(QStringLiteral("TFormImgTemplate"));
                show(templ);
                c.window(templ, QStringLiteral("template_image"));
            } },
        { "proc-areas", "the processing view (as \"process-view\")", machine(),
            [](SceneCamera& c) { FindPictureScene(QStringLiteral("process-view"))->take(c); } },
        { "process-layouts", "the processing view (as \"process-view\")", machine(),
            [](SceneCamera& c) { FindPictureScene(QStringLiteral("process-view"))->take(c); } },
        { "sub-panels", "the processing view's sub-panels in their areas", machine(),
            [](SceneCamera& c) {
                show(FactoryForm);
                int n = 0;
                for (QWidget* panel : FactoryForm->SubPanels()) {
                    // The panels take turns, each settled and drawn before the next one is asked
                    // for. The pictures are numbered from 1 by position in SubPanels(), so a new
                    // order there changes which panel a file shows.
                    FactoryForm->ShowSubPanel(panel);
                    settle();
                    c.window(FactoryForm, QStringLiteral("sub-panel-%1").arg(++n));
                }
            } },
        { "array-preview", "the processing view beside the array window", machine(),
            windowsAndPages({ "TFactoryForm", "TFormTestArray" }) },
        { "monitors", "the thickness monitor and the brightness monitor", machine(),
            windowsAndPages({ "TFormThicknessAnalizer", "TFormEndPoint" }) },
        { "slice-imaging", "the monitoring properties and the Rad & Idu utility", machine(),
            windowsAndPages({ "TFormMonitoringProperty", "TFormCutSeeUtility" }) },
        { "skeleton-histogram", "the skeleton process manager (auto bitmap generator)", machine(),
            windowsAndPages({ "TFormSkeletonProcManager" }) },
        { "drift", "the beam manager (drift correction) of an engineer", machine(),
            [](SceneCamera& c) {
                SceneLogin(3);
                QWidget* drift = SceneWindow(QStringLiteral("TFormDriftCorrect"));
                show(drift);
                c.windowAndPages(drift, QStringLiteral("drift_window_service"));
            } },
        { "program-editor", "the program property editor for a user with editing rights and for an operator", machine(),
            [](SceneCamera& c) {
                for (const int level : { 2, 1 }) {
                    SceneLogin(level);
                    QWidget* editor = SceneWindow(QStringLiteral("TKYRPropertyDlg_ProgProperty"));
                    show(editor);
                    c.windowAndPages(editor, QStringLiteral("program-editor-level%1").arg(level));
                    // Hidden so that the next round's show() really opens the window for the new
                    // user; on a window still visible it would do nothing.
                    editor->hide();
                }
            } },
        { "bvect", "the bitmap conversion window and the scan-mode and scan-condition dialogs", machine(),
            windowsAndPages(
                { "TBmp2Vec", "TScanModeSetDlg", "TKYRPropertyDlg_ScanCond", "TKYRPropertyDlg_ProcessData" }) },

        // Automatic processing, linkage, measurement.
        { "autoproc", "the auto execution window's pages, and its Exe. page docked into the processing view", machine(),
            [](SceneCamera& c) {
                // The pages are drawn before docking, while the window is still top-level and
                // SceneWindow() can find it. After docking, the picture is taken of FactoryForm
                // instead.
                windowsAndPages({ "TFormAutoProc" })(c);
                FormAutoProc->PageControlFace->setActivePage(FormAutoProc->TabSheetExe);
                FormAutoProc->DockToProcessView();
                show(FactoryForm);
                c.window(FactoryForm, QStringLiteral("autoproc_docked_exe"));
            } },
        { "point-popup", "the auto execution window and its information window", machine(),
            windowsAndPages({ "TFormAutoProc", "TFormAutoProcInfo" }) },
        { "recipe-planning", "the recipe planning window and the recipe dialogs", machine(),
            windowsAndPages({ "TFormProcPlanning", "TFormRecipeOperation", "TFormBranchOperation" }) },
        { "multislots", "the multi-slot manager of a KYR-DE", machine(5),
            windowsAndPages({ "TFormMultiSlotsManager" }) },
        { "linkage", "the linkage window's data, coarse-alignment and fine-alignment pages", machine(),
            [](SceneCamera& c) {
                show(FormLinkageApp);
                c.window(FormLinkageApp, QStringLiteral("linkage-data-page"));
                // The later pages are reached through the Next buttons, so the work tied to each
                // step runs as well. The order matters: the coarse page has to be reached and
                // settled before its own button is pressed.
                FormLinkageApp->BtnDataProcNext->Click();
                settle();
                c.window(FormLinkageApp, QStringLiteral("linkage-coarse-page"));
                FormLinkageApp->BtnCoaseNext->Click();
                settle();
                c.window(FormLinkageApp, QStringLiteral("linkage-fine-page"));
            } },
        { "map", "the wafer maps: the strip's Map page and the linkage window's map", machine(),
            [](SceneCamera& c) {
                SceneLogin(1);
                c.windowAndPages(Form_KyrMain, QStringLiteral("map-strip"));
                windowsAndPages({ "TFormLinkageApp", "TFormStageControl" })(c);
            } },
        { "waferinfo", "the wafer information dialogs and the active die map", machine(),
            windowsAndPages({ "TFormSetWaferInfo", "TFormWaferInfo", "TFormActiveDieMap" }) },
        { "measure", "the measure window and its dialogs", machine(),
            windowsAndPages({ "TMeasureForm", "TKYRPropertyDlg_MeasureRule", "TKYRPropertyDlg_MeasureLine",
                "TKYRPropertyDlg_MeasureParameter", "TFormMeasGuide" }) },

        // Images, stage, transfer, tools.
        { "view", "the large view", machine(), windowsAndPages({ "TViewForm" }) },
        { "subview", "the secondary view and the chamber camera view", machine(),
            windowsAndPages({ "TViewFormSub", "TFormPopView" }) },
        { "store", "the image store and its folder list", machine(),
            windowsAndPages({ "TFormImageIndex", "TFormImageFolderList" }) },
        { "extraview", "the image store's extra view and folder list", machine(),
            windowsAndPages({ "TFormImageIndexExtraView", "TFormImageFolderList" }) },
        { "stage", "the stage controller, the stage search and the stage limits", machine(),
            windowsAndPages({ "TFormStageControl", "TForm_Search", "TStageLimit" }) },
        { "toolwin", "the tool windows: FOV table, Fine Shift, ACB Target, brightness chart", machine(),
            windowsAndPages({ "TMagSelectDlg", "TFormBeamShiftCtrl", "TFormACBTaget", "TFormBrightnessChart" }) },
        { "prescan", "the Photo Scan Properties window", machine(), windowsAndPages({ "TFormPreScanProperty" }) },
        { "print", "the Printing Target and Select Holder Type dialogs", machine(),
            windowsAndPages({ "TFormPrintTarget", "TFormSelectHolderType" }) },
        { "wafer", "the sample loader view", machine(), windowsAndPages({ "TFormSampleLoader" }) },
        { "robot", "the robot loader's windows of a KYR-DE", machine(5),
            windowsAndPages({ "TFormSamplePositionView", "TRobotLoaderControl", "TFormRobotCommander" }) },
    };
    return scenes;
}

// Compares the whole name, case included. The pointer leads into the static table, which never
// changes, so it stays valid and must not be deleted.
const PictureScene* FindPictureScene(const QString& name)
{
    for (const PictureScene& s : PictureScenes())
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}
