// The side panel's placement, first showing, layouts, locks and closing.

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SockServers.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KyrSubCtrl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/menus/KeyState.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/LogoutRecord.h"
#include "shell/toolwin/BrightnessChart.h"

// Used by FormClose, which logs a failure here and carries on with the closing.
Q_LOGGING_CATEGORY(lcSidePanel, "kyr.shell.sidepanel")

namespace
{
constexpr int kPanelWidth = 256;
constexpr int kPanelHeight = 1024;

bool accessEnabled(const char* name)
{
    return AccessSwitchOn(name);
}

// Searches the whole tree below the window by object name and type. A null window, a wrong name or
// a control of another type all give null, which the helpers below take as "nothing to do".
template <typename T = QWidget> T* child(const QWidget* window, const char* name)
{
    return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
}

// A button the panel does not have reads as up, so FormShow hands the screen manager false for it.
bool isDown(const QWidget* window, const char* name)
{
    auto* b = child<TSpeedButton>(window, name);
    return b && b->Down();
}

void enableNamed(const QWidget* window, const char* name, bool on)
{
    if (auto* w = child(window, name))
        w->setEnabled(on);
}

void setActionVisible(const QWidget* window, const char* name, bool on)
{
    if (auto* a = window ? window->findChild<QAction*>(QLatin1String(name)) : nullptr)
        a->setVisible(on);
}

// The panel's control of that name shows as the main strip's item does.
void showAsMain(const QWidget* window, const char* name, TMainStatusItem item)
{
    // Both must be known: if the main strip gives no answer for the item, the panel's control
    // keeps the visibility it has.
    auto* mine = child(window, name);
    const std::optional<bool> shown = MainStatusItemShown(item);
    if (mine && shown)
        mine->setVisible(*shown);
}

void enableChildren(const QWidget* window, const char* name, bool on)
{
    if (auto* w = child(window, name))
        TScreenManager::SetChildControlsEnabled(w, on);
}

// Puts a button down and runs its click handler as the click would.
void pressButton(TSpeedButton* b, QObject* sender)
{
    // The button goes down before the handler runs, so a handler that reads Down() sees the new
    // state. setDown alone is used where only the look of the button should change.
    if (!b)
        return;
    b->setDown(true);
    if (b->OnClick)
        b->OnClick(sender);
}
} // namespace

void TForm_KyrMainSub::placeAt(int left, int top)
{
    // The panel keeps its size and only its corner moves. The two lock fields passed here are the
    // ones WMWindowPosChanging turns into position flags.
    appsel::PlaceAndLock(this, QRect(left, top, width(), height()), MoveLocked, SizeLocked);
}

void TForm_KyrMainSub::FormCreate(QObject*)
{
    // The locks are cleared and the size is set before placeAt, which builds its rectangle from
    // the current width() and height().
    StartupFinished = false;
    MoveLocked = false;
    SizeLocked = false;
    resize(kPanelWidth, kPanelHeight);
    // Without a place for the panel it is hidden, but it still gets valid coordinates: the left
    // edge of the first monitor, top 0.
    const std::optional<QRect> place = SidePanelGeometry(Monitors());
    if (!place)
        setVisible(false);
    placeAt(place ? place->left() : Monitors().first().left(), 0);

    AppForm = nullptr;
    AppScanControl = nullptr;
    AppDragLine = nullptr;
    AppDispInfo = nullptr;
    AppScratchPad = nullptr;
    AppImageInfo = nullptr;
    // Taken after the resize, so it is the panel's real width. Panel_AppSelectDblClick switches it
    // between this width and 0 as the panel changes sides.
    PanelOffset = width();
    MagListDropped = false;
    MagListMode = 1;

    SPB_Speed1->setDown(true);
    // Pads the angle list with empty entries up to ten and keeps those already there: a list of
    // three gets seven more, one of ten or more stays as it is.
    QStringList angles = CbBox_ScanRotAngle->Items();
    for (int i = 0; i < 10 && angles.size() < 10; ++i)
        angles << QString();
    CbBox_ScanRotAngle->setItems(angles);

    // Covers the whole panel and starts hidden. The form is its parent, but FormClose deletes it
    // earlier.
    CoverPanel = new TPanel(this);
    CoverPanel->setObjectName(QStringLiteral("CoverPanel"));
    CoverPanel->setGeometry(0, 0, width(), height());
    CoverPanel->raise();
    CoverPanel->setVisible(false);
    LastBeamIsEB = true;
    GroupBoxBeamConditionForSIM->setVisible(false);
}

// The steps build on each other: the beam button is settled first, because step 2 passes its state
// to the screen manager, and the tool buttons are read in step 9 only after the pages, the first
// selection and the option layout have been dealt with.
void TForm_KyrMainSub::FormShow(QObject*)
{
    // 1. Without the monitoring SEM screen 0 shows only the ion beam, and
    // the two screens scan independently.
    const bool monitoringSem = MainHasOption("Monitoring SEM");
    if (monitoringSem) {
        enableNamed(this, "CheckBoxSharingDisabled", true);
        KyrBtn_EB->setEnabled(true);
    } else {
        // The ion beam is selected through its click handler before the electron button is
        // disabled below; otherwise the panel would go on with a beam that the user can no longer
        // switch.
        if (KyrBtn_EB->Down())
            pressButton(KyrBtn_FIB, KyrBtn_FIB);
        if (auto* independent = child<TCheckBox>(this, "CheckBoxSharingDisabled")) {
            // Checked runs its click handler.
            independent->setChecked(true);
            independent->setEnabled(false);
        }
        KyrBtn_EB->setEnabled(false);
    }
    for (const char* group : { "GroupBoxDetectorSelect", "GroupBox_SEMAFC", "GroupBox_SEMCenteringMode" })
        enableChildren(this, group, monitoringSem);

    // 2. Screen 0's beam as its button stands.
    if (ScreenManager) {
        // With neither button down, the manager keeps the beam kind it has.
        if (KyrBtn_FIB->Down())
            ScreenManager->SetBeamKind(0, beamkind::Fib);
        else if (KyrBtn_EB->Down())
            ScreenManager->SetBeamKind(0, beamkind::Eb);
    }

    // 3. What the main window shows of the stage and the machine.
    showAsMain(this, "GroupBoxStageLimitCtrl", TMainStatusItem::StageLimitCtrl);
    // An empty optional means that the main window has nothing to show, and the panel's own
    // caption and colour stay.
    if (const std::optional<QString> type = MainTypeCaption())
        Panel_Type->setCaption(*type);
    if (const std::optional<TMainVersionLook> version = MainVersionLook()) {
        Panel_Version->setColor(version->color);
        Panel_Version->setToolTip(version->hint);
    }
    for (const auto& [name, item] : { std::pair { "SLabel_TopNow", TMainStatusItem::TopNow },
             std::pair { "SLabel_SubChamberNow", TMainStatusItem::SubChamberNow },
             std::pair { "Label_TopPlateStatus", TMainStatusItem::TopPlateStatus },
             std::pair { "LabelSubStatus", TMainStatusItem::SubStatus } })
        showAsMain(this, name, item);

    // 4. Both pages are made once.
    PageCtrl_MultiOp->setActivePage(Sheet_SharingScan);
    // The image page is activated last, so it is the one left in front.
    PageCtrl_MultiOp->setActivePage(Sheet_ImageCtrl);

    // 5. The large view comes to screen 0; the first selection runs in full.
    AppIndex = 5;
    pressButton(SPB_Image, this);
    // Gives MouseAction a value other than 0, so that SetMouseAction(0) meets a change and not a
    // repeat.
    MouseAction = 7;
    SetMouseAction(0);

    // 6.
    RefreshStatusPage();
    ApplyOptionLayout();

    // 7.
    if (const std::optional<bool> shown = MainWideViewShown())
        KyrBtn_WideView->setVisible(*shown);

    // 8. The detector the column has selected.
    if (KyrCom)
        if (auto* detector = child<TSpeedButton>(this, KyrCom->IsElectronDetector() ? "BtnDetecElec" : "BtnDetecIon"))
            detector->setDown(true);

    // 9. Screen 0's initial state.
    if (ScreenManager) {
        // The on/off tools are passed on as their buttons stand, while integration, scan speed,
        // tilt correction and rotation start from fixed values. The angle box is set to the same
        // 0.0 afterwards, even when there is no manager.
        TScreenManager& sm = *ScreenManager;
        sm.SetIntegration(0, false);
        sm.SetMovingAverage(0, SPB_MovingAVG->Down());
        sm.SetPhotoScan(0, isDown(this, "SPB_PhotoScanA"));
        sm.SetReducedScanFlag(0, isDown(this, "SPB_ReduceScan"));
        sm.SetSpotOn(0, SPB_SpotSelect->Down());
        sm.SetAfRunning(0, isDown(this, "SPB_AF"));
        sm.SetAcbRunning(0, SPB_ACB->Down());
        sm.SetEShowerOn(0, isDown(this, "SPB_EShower"));
        sm.SetScanSpeed(0, 0);
        sm.SetTiltCorrectionMode(0);
        sm.ApplyTiltCorrection(false);
        sm.SetScreenScanRotAngle(0, 0.0);
    }
    CbBox_ScanRotAngle->setText(Format(QStringLiteral("%-.2f"), { 0.0 }));

    // 10. The Dual Scan page shows the instrument's detector selection.
    ShowDetectorSelection();
    // 11. The brightness chart's default gain.
    if (FormBrightnessChart)
        FormBrightnessChart->SetDefaultGain(1, 2.0);

    // 12. Full frame, with the reduced area ready in the middle.
    if (ScreenManager) {
        ScreenManager->SetReducedScan(0, false);
        // QRect takes both corner points as inside, so -125 to 124 is 250 wide and 250 high,
        // around the origin.
        ScreenManager->SetScanAreaRect(0, QRect(QPoint(-125, -125), QPoint(124, 124)));
        // The cast gives null if the frame is missing or is not a TShape; its pen is then left
        // alone.
        if (auto* frame = qobject_cast<TShape*>(ScreenManager->ReduceAreaFrame0.data()))
            frame->setPenColor(static_cast<TColor>(0x808000));
    }

    // 13. The dial selector serves screen 0 only with the monitoring SEM.
    if (Form_KyrSubCtrl) {
        if (monitoringSem)
            Form_KyrSubCtrl->Show();
        else
            Form_KyrSubCtrl->SelectDialBeam(0);
    }

    // 14. The shared scan times from "KYRInitData.INI".
    LoadSharedScanTimes();
}

void TForm_KyrMainSub::ApplyOptionLayout()
{
    KyrBtn_EB->setEnabled(MainHasOption("Monitoring SEM"));
    // One of the two options is enough for the button, and likewise for the ion detector below.
    enableNamed(this, "SPB_EShower", MainHasOption("Charge Neutralizer") || MainHasOption("MSEM2 Neutralizer"));
    enableNamed(this, "BtnDetecIon", MainHasOption("CPD") || MainHasOption("SEID"));
    BtnDetecCam->setEnabled(MainHasOption("OM CCD"));
    // ASEM is asked first, so it wins if both options are set. With neither, both groups keep the
    // visibility they had.
    if (MainHasOption("ASEM")) {
        KyrGrBox_BeamCondASEM->setVisible(true);
        GroupBoxBeamConditionForSEM->setVisible(false);
    } else if (MainHasOption("JSEM")) {
        KyrGrBox_BeamCondASEM->setVisible(false);
        GroupBoxBeamConditionForSEM->setVisible(true);
    }
}

void TForm_KyrMainSub::ApplyUserLevelLayout()
{
    // Without the system information the level is 0, which falls outside 1 to 4 and hides both the
    // maintenance and the service button.
    const int level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
    const bool jsem = MainHasOption("JSEM");
    if (level >= 1 && level <= 4) {
        SPB_Mainte->setVisible(true);
        // Level 2, for example, gets the maintenance button but not the service button; levels 3
        // and 4 get both.
        SPB_Service->setVisible(level >= 3);
        // These adjustment menus are hidden at all four levels, before the items that depend on
        // the level are set.
        for (const char* item : { "Menu_OptAdj", "Menu_SEMAdjust", "Menu_FIBAdjust", "Menu_ArIonAdjust", "Menu_JSEMAdjust" })
            setActionVisible(this, item, false);
        if (level == 1) {
            setActionVisible(this, "Menu_2Contrast_Setting", false);
            // At level 1 the property menus follow their access switches; from level 2 on they are
            // shown without asking them.
            setActionVisible(this, "Menu_BeamCond", accessEnabled("Beam Condition Properties Edit"));
            setActionVisible(this, "MenuPhotoScanProperties", accessEnabled("Photo Scan Properties Edit"));
            const bool af = accessEnabled("Auto Focus Properties Edit");
            setActionVisible(this, "AFsetupSIM", af);
            // The SEM's focus setup needs both the access switch and the JSEM option; from level 2
            // on the option alone decides.
            setActionVisible(this, "AFsetupSEM", af && jsem);
        } else {
            for (const char* item : { "Menu_BeamCond", "Menu_2Contrast_Setting", "MenuPhotoScanProperties", "AFsetupSIM" })
                setActionVisible(this, item, true);
            setActionVisible(this, "AFsetupSEM", jsem);
        }
    } else {
        SPB_Mainte->setVisible(false);
        SPB_Service->setVisible(false);
    }

    // The stage positions share their panel with the infrared camera's group.
    auto* stage = child(this, "GroupBoxStagePosi");
    auto* info = child(this, "Panel_StageInfo");
    auto* ir = child(this, "KyrGroupBoxIRView");
    // The level's buttons and menus are already set at this point, so a panel without these two
    // controls loses only the stage layout below.
    if (!stage || !info)
        return;
    const bool irCcd = MainHasOption("IR CCD");
    // With the camera the stage group gives up the camera group's width and 16 pixels. If the
    // panel is 240 wide and the camera group 80, the stage group gets 144; without the camera it
    // gets 228. The smaller font and the label positions below go with the narrower group.
    stage->resize(irCcd ? info->width() - (ir ? ir->width() : 0) - 16 : info->width() - 12, stage->height());
    QFont font = stage->font();
    SetFontSize(font, irCcd ? 9 : 11);
    stage->setFont(font);
    if (ir)
        ir->setVisible(irCcd);
    for (const char* axis : { "Label_StageX", "Label_StageY", "Label_StageZ", "Label_StageT", "Label_StageR" })
        if (auto* l = child(this, axis))
            l->move(irCcd ? 10 : 30, l->y());
    for (const char* value : { "Label_AdrX", "Label_AdrY", "Label_AdrZ", "Label_AdrT", "Label_AdrR" })
        if (auto* l = child(this, value))
            l->move(irCcd ? 74 : 120, l->y());
}

void TForm_KyrMainSub::ShowCurrentConditions()
{
    ShowConditionButtons();
}

void TForm_KyrMainSub::WMWindowPosChanging(unsigned& flags) const
{
    appsel::AddPositionLockFlags(flags, MoveLocked, SizeLocked);
}

void TForm_KyrMainSub::HostScanControl(QWidget* Placeholder, TAxScanForm*& Control)
{
    // The main window's twin does exactly this for its own windows.
    if (Form_KyrMain)
        Form_KyrMain->HostScanControl(Placeholder, Control);
}

void TForm_KyrMainSub::Panel_AppSelectDblClick(QObject*)
{
    // With a single monitor the panel stays where it is.
    const QList<QRect> monitors = Monitors();
    if (monitors.size() < 2)
        return;
    const QRect m0 = monitors.first();
    int left = m0.left();
    // The current position decides the direction: from the left edge the panel goes to the right
    // side of the first monitor, from anywhere else it returns to the left edge.
    if (x() == m0.left()) {
        left = m0.width() - width() - 1;
        PanelOffset = 0;
    } else {
        PanelOffset = width();
    }
    placeAt(left, m0.top());
    // The pressed application button's handler is run again after the move, so that it works with
    // the new PanelOffset. The first button found down ends the search.
    for (TKYRSpeedButton* b : { SPB_StartupSp, SPB_Linkage, SPB_Factory, SPB_Image, SPB_Mainte, SPB_Service }) {
        if (b->Down()) {
            if (b->OnClick)
                b->OnClick(b);
            break;
        }
    }
}

void TForm_KyrMainSub::Panel_TypeClick(QObject*)
{
    if (KyrSysInfo && KyrSysInfo->GetUserLevel() == 3 && DebugDialog)
        DebugDialog->Show();
}

void TForm_KyrMainSub::FormKeyPress(QObject*, char& Key)
{
    // Enter moves the focus to the next control as Tab does. Key is set to 0 so that the control
    // does not handle the Enter as well.
    if (Key != '\r')
        return;
    focusNextPrevChild(true);
    Key = 0;
}

void TForm_KyrMainSub::closeEvent(QCloseEvent* event)
{
    // Kept for FormCloseQuery, which has no access to the event. It is reset after the base class
    // call, so that a later query does not take over the answer of this one.
    closeSpontaneous_ = event->spontaneous();
    TForm::closeEvent(event);
    closeSpontaneous_ = false;
}

void TForm_KyrMainSub::FormCloseQuery(QObject*, bool& CanClose)
{
    // A refused Alt + F4 returns before the logout is recorded, because the user stays logged in.
    if (IsAltF4Close(closeSpontaneous_)) {
        CanClose = false;
        return;
    }
    if (!StartupForm || !StartupForm->LoggedIn)
        return;
    // One reading of the clock serves both texts, so the logout time and the login duration agree.
    const QDateTime now = Now();
    RecordLogoutOnce(LogoutTimeText(now), LoginDurationText(now.toMSecsSinceEpoch(), StartupForm->LoginTime));
}

// The beams and valves come first because they need the link, then the timers, and the link last.
// Each stage has its own handler, so a failure at the valves still lets the timers stop and the
// link disconnect.
void TForm_KyrMainSub::FormClose(QObject*, TCloseAction&)
{
    try {
        TScanCtrl* ion = ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->GetFibScanCtrl() : nullptr;
        if (ion && ion->WideViewOn)
            ion->SetWideView(false);
        // The main window's closing has closed the valves already; one that
        // is still open is closed here, each wait once.
        if (KyrCom && KyrCom->IsIGValveOpen())
            KyrCom->OpenIGValve(false);
        if (KyrCom && KyrCom->IsSEFEValveOpen())
            KyrCom->OpenSEFEValve(false);
        if (GetGenesis() == 0 && ScreenManager) {
            if (TAxScanForm* scan = ScreenManager->GetScanControl(0)) {
                scan->StopScanning();
                // Eleven rounds of 100 ms give the scan about 1.1 seconds to stop, with messages
                // still being processed in between.
                for (int i = 0; i < 11; ++i) {
                    ProcessMessages();
                    Sleep(100);
                }
            }
        }
    } catch (const Exception& e) {
        // The program ends all the same; the valves are left to the servers.
        qCWarning(lcSidePanel) << "closing the beams failed:" << e.Message();
    }
    Timer_MagCtrl->setEnabled(false);
    TimerAFMonit->setEnabled(false);
    TimerMonitor->setEnabled(false);
    if (KyrCom) {
        try {
            KyrCom->SetClientKind(-1);
            KyrCom->SetConnect(kWordFalse);
        } catch (const Exception& e) {
            qCWarning(lcSidePanel) << "the link could not be disconnected:" << e.Message();
        }
    }
    // The panel is a child of the form; deleting it takes it off the form's list, and the null
    // pointer makes a second pass through here do nothing.
    delete CoverPanel;
    CoverPanel = nullptr;
}

void TForm_KyrMainSub::FormDestroy(QObject*)
{
    // Repeats the stop in FormClose for a form that is destroyed without having been closed.
    Timer_MagCtrl->setEnabled(false);
    TimerAFMonit->setEnabled(false);
    TimerMonitor->setEnabled(false);
}
