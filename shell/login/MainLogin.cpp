// The main window at login and logout: its buttons and menus by the user's
// level, the other windows told, the sliding cover, and every window but the
// start-up ones hidden at logout.
#include "foundation/config/ImageStoreValues.h"
#include "shell/main/KyrMainForm.h"

#include <QAction>
#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QWindow>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "maintenance/mainte/MainteApp.h"
#include "measure/MeasureMainForm.h"
#include "process_view/FactoryForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/axscan/AxScanForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/ImageMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "stage/MicroProbe.h"
#include "stage/PmemPanel.h"
#include "stage/StageControl.h"
#include "stage/StageSearch.h"
#include "stage/StageLimit.h"

Q_DECLARE_LOGGING_CATEGORY(lcLogin)

namespace
{
bool AccessEnabled(const char* name)
{
    return AccessSwitchOn(name);
}

uint8_t SemType()
{
    if (!KyrCom)
        return 0;
    try {
        return KyrCom->GetSemType();
    } catch (const Exception&) {
        return 0;
    }
}

int32_t IosType()
{
    if (!KyrCom)
        return 0;
    try {
        return KyrCom->GetIosType();
    } catch (const Exception&) {
        return 0;
    }
}

QAction* AddItem(QMenu* menu, const char* name, const char* caption, bool visible = true)
{
    auto* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QLatin1String(name));
    a->setVisible(visible);
    return a;
}

// A window's size with the frame it will have; the frame of a window never
// shown is known once it has its platform window.
QSize OuterSize(QWidget* window)
{
    if (!window)
        return {};
    (void)window->winId();
    const QWindow* handle = window->windowHandle();
    return handle ? window->size().grownBy(handle->frameMargins()) : window->frameGeometry().size();
}

// Windows that survive a logout.
bool StaysAtLogout(const QString& name)
{
    return name == QLatin1String("Form_KyrMain") || name == QLatin1String("StartupForm")
        || name == QLatin1String("FormSamplePositionView");
}

bool IsApplicationWindow(const QString& name)
{
    static const char* const names[] = { "Form_KyrMain", "StartupForm", "FormLinkageApp", "FactoryForm", "ViewForm",
        "MainteForm", "Form_Service", "FormSamplePositionView" };
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}
} // namespace

void TForm_KyrMain::createLoginControls()
{
    const auto appButton = [this](const char* name, const char* caption, int left, int top) {
        auto* b = new TKYRSpeedButton(Panel_AppSelect);
        b->setObjectName(QLatin1String(name));
        b->setGroupIndex(1);
        b->setCaption(QLatin1String(caption));
        b->setGeometry(left, top, 60, 60);
        // Nobody is logged in yet: the buttons of the levels stay hidden.
        b->setVisible(false);
        return b;
    };
    SPB_Mainte = appButton("SPB_Mainte", "Maintenance", 128, 104);
    SPB_Service = appButton("SPB_Service", "Service", 192, 104);

    PopupMenuOptAdj = new QMenu(this);
    PopupMenuOptAdj->setObjectName(QStringLiteral("PopupMenuOptAdj"));
    Menu_BeamCond = AddItem(PopupMenuOptAdj, "Menu_BeamCond", "Beam Condition Properties");
    MenuPhotoScanProperties = AddItem(PopupMenuOptAdj, "MenuPhotoScanProperties", "Photo Scan Properties");
    Menu_StageCtrl = AddItem(PopupMenuOptAdj, "Menu_StageCtrl", "Stage Controller (F5)");
    Menu_StageSearch = AddItem(PopupMenuOptAdj, "Menu_StageSearch", "Stage Search (F6)");
    Menu_EuCalc = AddItem(PopupMenuOptAdj, "Menu_EuCalc", "Eucentric Calculation");
    Menu_OptAdj = AddItem(PopupMenuOptAdj, "Menu_OptAdj", "Optics Adjust");
    Menu_SEMAdjust = AddItem(PopupMenuOptAdj, "Menu_SEMAdjust", "SEM Adjust", false);
    Menu_JSEMAdjust = AddItem(PopupMenuOptAdj, "Menu_JSEMAdjust", "SE SEM Adjust", false);
    Menu_FIBAdjust = AddItem(PopupMenuOptAdj, "Menu_FIBAdjust", "FIB Adjust", false);
    Menu_ArIonAdjust = AddItem(PopupMenuOptAdj, "Menu_ArIonAdjust", "Ar Ion Adjust", false);
    Menu_2Contrast = PopupMenuOptAdj->addMenu(QStringLiteral("2 Contrast Correction"));
    Menu_2Contrast->setObjectName(QStringLiteral("Menu_2Contrast"));
    AddItem(Menu_2Contrast, "Menu_2Contrast_Off", "Off");
    AddItem(Menu_2Contrast, "Menu_2Contrast_Preset1", "Preset 1");
    AddItem(Menu_2Contrast, "Menu_2Contrast_Preset2", "Preset 2");
    Menu_2Contrast_Setting = AddItem(Menu_2Contrast, "Menu_2Contrast_Setting", "Setting");
    AFsetupSIM = AddItem(PopupMenuOptAdj, "AFsetupSIM", "SIM Auto Focus Setup", false);
    AFsetupSEM = AddItem(PopupMenuOptAdj, "AFsetupSEM", "SEM Auto Focus Setup", false);
    Menu_2ndFIB = AddItem(PopupMenuOptAdj, "Menu_2ndFIB", "Tilt FIB Control");

    TimerStageLimitMonitor = new TTimer(this);
    TimerStageLimitMonitor->setObjectName(QStringLiteral("TimerStageLimitMonitor"));
    TimerStageLimitMonitor->setInterval(1000);
    TimerStageLimitMonitor->setEnabled(false);
}

void TForm_KyrMain::ApplyLogin()
{
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    const bool engineer = level == 3 || level == 4;
    const bool staff = level == 2;
    const bool operatorLevel = level == 1;
    const bool user = engineer || staff || operatorLevel;

    // 1. Buttons and menus by level; another level changes no menu.
    SPB_Mainte->setVisible(user);
    SPB_Service->setVisible(engineer);
    if (user) {
        const uint8_t sem = SemType();
        const bool jsem = sem == 1 || sem == 3;
        const bool afSem = MainHasOption("JSEM") || MainHasOption("ASEM");
        const bool secondFib = IsSecondFIB();
        Menu_OptAdj->setVisible(engineer);
        Menu_JSEMAdjust->setVisible(engineer && jsem);
        Menu_SEMAdjust->setVisible(engineer && !jsem && MainHasOption("Monitoring SEM"));
        Menu_FIBAdjust->setVisible(engineer && IosType() == 1);
        Menu_ArIonAdjust->setVisible(engineer && MainHasOption("Ar Ion Gun"));
        Menu_BeamCond->setVisible(!operatorLevel || AccessEnabled("Beam Condition Properties Edit"));
        Menu_2Contrast_Setting->setVisible(!operatorLevel);
        MenuPhotoScanProperties->setVisible(!operatorLevel || AccessEnabled("Photo Scan Properties Edit"));
        const bool afSwitch = !operatorLevel || AccessEnabled("Auto Focus Properties Edit");
        AFsetupSIM->setVisible(afSwitch);
        AFsetupSEM->setVisible(afSem && afSwitch);
        Menu_2ndFIB->setVisible(secondFib);
    }
    // 2. The tilted column's machine has no stage windows of this kind.
    if (IsSecondFIB()) {
        Menu_StageCtrl->setVisible(false);
        Menu_StageSearch->setVisible(false);
        Menu_EuCalc->setVisible(false);
    }
    // 3. The overlay switches.
    LoadDisplaySettings();
    // 4. The other windows follow the level, at every login: what a window
    // laid out for the last user must not stay for the next one.
    if (MainteForm)
        MainteForm->ApplyLoginSettings();
    if (FactoryForm)
        FactoryForm->ApplyUserFolder();
    if (ViewForm)
        ViewForm->ApplyUserLevel(level);
    if (Form_KyrMainSub)
        Form_KyrMainSub->ApplyUserLevelLayout();
    if (PmForm)
        PmForm->ApplyUserLevel();
    if (FormMPS)
        FormMPS->ApplyUserLevel();
    // 5. The user's image table; a user without one keeps the system's.
    if (MainteForm && KyrSysInfo) {
        QString table;
        MainteForm->GetUserImageTable(KyrSysInfo->UserId, table);
        if (!table.isEmpty())
            appvalues::SetImageTable(table);
    }
    // 6. Screen 1 starts on the ion beam.
    if (KyrBtn_FIB && KyrBtn_FIB->OnClick) {
        KyrBtn_FIB->setDown(true);
        KyrBtn_FIB->Click();
    }
    // 7.-9. The stage limits and the maintenance groups that edit them.
    if (StageLimit) {
        StageLimit->LoadLimits();
        StageLimit->LoadMachineRange();
    }
    if (MainteForm) {
        if (MainHasOption("Stage Limit") || level >= 3) {
            maintewindow::ShowStageLimitGroup(true);
        } else {
            const bool hr = ScreenManager && ScreenManager->HRModeState;
            if (StageLimit && StageLimit->IsLimitEnabled(0) && !hr)
                StageLimit->DisableLimit(1);
            maintewindow::ShowStageLimitGroup(false);
        }
        if (MainHasOption("HR Holder") || level >= 3)
            maintewindow::ShowStageLimitGroup(true);
    }
    // 10. The Status page's stage group makes room for the infrared camera.
    LayoutStagePositionGroup();
    // 11. The SEM's high-resolution button: always on a KYR-B, elsewhere
    // with the high-resolution holder or for engineers.
    const uint8_t machine = GetMachineType();
    const bool semHR = machine == 1 || machine == 2 || MainHasOption("HR Holder") || level >= 3;
    for (TScreenTools* tools : { static_cast<TScreenTools*>(this), static_cast<TScreenTools*>(Form_KyrMainSub) })
        if (tools && tools->KyrBtnSemHR)
            tools->KyrBtnSemHR->setVisible(semHR);
    // 12. The stage windows at the foot of screen 1's picture, whole on
    // the last monitor and clear of both strips.
    const StageWindowPlaces stage
        = StageWindowGeometry(Monitors(), OuterSize(FormStageControl), OuterSize(Form_Search));
    if (FormStageControl)
        FormStageControl->move(stage.controller.topLeft());
    if (Form_Search)
        Form_Search->move(stage.search.topLeft());
    // 13. The stage-limit monitor runs while somebody is logged in.
    TimerStageLimitMonitor->setEnabled(true);
}

void TForm_KyrMain::ApplyLogout()
{
    HideAllWindows();
    // Nobody is logged in after this: the buttons only users have go with
    // the user (the layout of any other level).
    SPB_Mainte->setVisible(false);
    SPB_Service->setVisible(false);
    // The processing view tells the ion-column control first; the login
    // door sets the control's level for whoever comes next.
    if (FactoryForm)
        (void)FactoryForm->UserLevelChanged();
    // The measure window gives up its engine, which the next user's first
    // measurement makes again; the automatic processing empties its recipe
    // list and closes its tables.
    if (MeasureForm)
        (void)MeasureForm->ReleaseMeasureEngine();
    if (MainteForm)
        MainteForm->ApplyLogout();
    if (FormAutoProc)
        FormAutoProc->CloseTables();
    if (GammaCorrectDlg)
        GammaCorrectDlg->SwitchOff();
    SaveDisplaySwitches();
    TimerStageLimitMonitor->setEnabled(false);
}

void TForm_KyrMain::HideAllWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (!w->isVisible() || !qobject_cast<TForm*>(w))
            continue;
        const QString name = w->objectName();
        if (IsApplicationWindow(name)) {
            for (QWidget* owned : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (owned->isWindow() && owned->isVisible())
                    owned->hide();
            if (!StaysAtLogout(name))
                w->hide();
        } else {
            w->hide();
        }
    }
}

void TForm_KyrMain::SlideCoverPanel(bool Cover)
{
    const int h = height();
    const int step = h / 100;
    if (Cover) {
        CoverPanel->move(0, h);
        CoverPanel->raise();
        CoverPanel->setVisible(true);
        for (int i = 0; i < 100; ++i) {
            CoverPanel->move(0, CoverPanel->y() - step);
            Sleep(10);
            ProcessMessages();
        }
        CoverPanel->move(0, 0);
        return;
    }
    CoverPanel->move(0, 0);
    for (int i = 0; i < 100; ++i) {
        CoverPanel->move(0, CoverPanel->y() + step);
        Sleep(10);
        ProcessMessages();
    }
    CoverPanel->move(0, h);
    CoverPanel->setVisible(false);
    const QList<QRect> monitors = Monitors();
    const bool room = monitors.size() > 1 || (!monitors.isEmpty() && monitors.first().width() >= 1281);
    if (room && Form_KyrMainSub)
        Form_KyrMainSub->Show();
    // Showing the side panel brings screen 0's window forward; on a monitor
    // too narrow for both strips it lies over part of screen 1's, and the
    // start-up screen the login was made on stays in front of it.
    if (AppForm && AppForm->isVisible())
        AppForm->raise();
}

void TForm_KyrMain::FormClose(QObject*, TCloseAction&)
{
    const auto waitTenths = [](int count) {
        for (int i = 0; i < count; ++i) {
            ProcessMessages();
            Sleep(100);
        }
    };
    try {
        TScanCtrl* ion = ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->FibScanCtrl.get() : nullptr;
        if (ion && ion->WideViewOn)
            ion->SetWideView(false);
        if (GetGenesis() == 0 && ViewForm && ViewForm->ScanControl()) {
            (void)ViewForm->ScanControl()->CloseBoard();
            waitTenths(11);
        }
        if (KyrCom && KyrCom->IsIGValveOpen()) {
            waitTenths(21);
            KyrCom->OpenIGValve(false);
        }
        if (KyrCom && KyrCom->IsSEFEValveOpen()) {
            waitTenths(21);
            KyrCom->OpenSEFEValve(false);
        }
    } catch (const Exception& e) {
        // The program ends all the same; the valves are left to the servers.
        qCWarning(lcLogin) << "closing the beams failed:" << e.Message();
    }
    for (TTimer* t : { Timer_NowTime, Timer_MagCtrl, TimerAFMonit, TimerMonitor, TimerStageLimitMonitor })
        if (t)
            t->setEnabled(false);
    if (KyrCom) {
        try {
            KyrCom->SetOffline(kWordTrue);
            KyrCom->SetConnect(kWordFalse);
        } catch (const Exception& e) {
            qCWarning(lcLogin) << "the link could not be disconnected:" << e.Message();
        }
    }
    CoverPanel->setVisible(false);
}
