// The image-condition tools of a screen: photo scan with its pre-scan and
// three accumulation types, auto focus with the save and restore of the
// screen's state, ACB on the whole image, the charge neutraliser with its
// filament, and the moving average. Members of the screens' shared tools;
// the screens' differences are imagetools::TraitsOf.
#include "foundation/config/InstalledOptions.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "shell/strips/scan/ImageTools.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QWidget>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/Buttons.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ScanOperation.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/ioncondition/PowerRefusal.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "foundation/windows/ScreenTools.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "transfer/gas/GasGunData.h"

// Turns clicks on a screen's tool buttons into scan-condition changes on ScreenManager and then
// starts or stops the scan. CreateImageTools has to run first, since it makes the toggles, the
// menu and the timer that the handlers rely on. A photo changes the shared conditions just around
// its StartScreenScan call, while auto focus keeps the former state in AfSaved until EndAutoFocus
// puts it back, whether the operator or TimerAFMonit ends the run. The keep-once flag links the
// photo click to EndPhotoScanAtStop, which raises the button when the scan stops.
Q_LOGGING_CATEGORY(lcImageTools, "kyr.shell.imagetools")

namespace imagetools
{

namespace
{
// Indexed by screen. One installed option out of a row's names is enough for auto focus to ask for
// its parameters with useWindows set. Only screen 1 chooses its unblanking command by SEM type and
// may switch the MSEM2 neutraliser.
const Traits kTraits[2] = {
    { 0, { QStringLiteral("JSEM") }, false, false },
    { 1, { QStringLiteral("JSEM"), QStringLiteral("ASEM") }, true, true },
};
// These hold the keep-once flag while the form that owns it does not exist, so that
// PhotoScanKeepOnceOf has something to refer to.
bool subPhotoScanKeepOnce = false;
bool mainPhotoScanKeepOnceFallback = false;
} // namespace

// Every number other than 0 is taken as screen 1, so the table index cannot run out of range.
const Traits& TraitsOf(int screen)
{
    return kTraits[screen == 0 ? 0 : 1];
}

// Returns a reference because the photo click sets the flag and EndPhotoScanAtStop clears it. The
// storage is chosen at the moment of the call, so fetch it anew each time rather than keeping it
// while a form may come or go.
bool& PhotoScanKeepOnceOf(int screen)
{
    if (screen == 0)
        return Form_KyrMainSub ? Form_KyrMainSub->PhotoScanKeepOnce : subPhotoScanKeepOnce;
    return Form_KyrMain ? Form_KyrMain->PhotoScanKeepOnce : mainPhotoScanKeepOnceFallback;
}

// The speed index for photos of every accumulation type but 1, which runs at speed 0 instead.
int PhotoSpeedOf(int beamKind)
{
    return beamKind == beamkind::Eb ? 6 : 5;
}

// Only exact widths match: 500 gives 1, but 512 gives -1, and the photo click then returns without
// starting a scan.
int PhotoListModeOfWidth(int width)
{
    switch (width) {
    case 250:
        return 0;
    case 500:
        return 1;
    case 800:
        return 2;
    case 1000:
        return 3;
    default:
        return -1;
    }
}

// Scan controls are looked up by this result, while the conditions on ScreenManager are set by
// ScreenNumber; keep the two apart when adding calls.
int ScreenOfTools(const TScreenTools& tools)
{
    return ScreenOfStripWindow(tools.ScreenNumber, tools.AppForm);
}

// Null without an application form or a screen manager, so callers have to test the result before
// using it.
TAxScanForm* ControlOfTools(const TScreenTools& tools)
{
    return tools.AppForm && ScreenManager ? ScreenManager->GetScanControl(ScreenOfTools(tools)) : nullptr;
}

} // namespace imagetools

using imagetools::ControlOfTools;
using imagetools::ScreenOfTools;
using imagetools::TraitsOf;

namespace
{
constexpr int kPreScanPollMs = 100;
// A pre-scan wait gives up after the pre-scan's own bounds; this is the
// outer bound of the photo button's poll, far beyond any of them.
constexpr int kPreScanPollsMax = 36000;

// As with VCL speed buttons, a non-zero group keeps the button down after a click and all-up lets
// a second click raise it. Each caller passes a different group, so the toggles do not raise one
// another. The parent window owns the button.
TKyrBtn* makeToggle(QWidget* parent, const char* name, int group)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QStringLiteral("ON"));
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}

// False when there is no debug dialog. Auto focus switches the mode off for its run and afterwards
// sets it from this tick, not from a saved value.
bool ddrawTicked()
{
    return DebugDialog && DebugDialog->CheckBoxDDraw && DebugDialog->CheckBoxDDraw->Checked();
}

// The screen's auto focus on its own record and control.
void startAutoFocus(int screen, const TAutoFocusParams& P)
{
    TAxScanForm* control = ScreenManager->GetScanControl(screen);
    if (!control)
        return;
    // Marked only once a control is known to exist, so a screen without one is not recorded as
    // focusing.
    ScreenManager->RecordOf(screen)->AutoFocus = true;
    control->StartAutoFocus(P.Interval(), P.FrameAccumTimes, P.CalcType, P.PreSmooth, P.DotAddSize, P.Shrink, P.OLdelay,
        P.SearchRange, P.SearchStep);
}

void stopAutoFocus(int screen)
{
    TAxScanForm* control = ScreenManager->GetScanControl(screen);
    if (!control)
        return;
    ScreenManager->RecordOf(screen)->AutoFocus = false;
    control->StopAutoFocus();
}

// A missing control counts as not busy, which lets the monitor end the run instead of waiting for
// ever.
bool autoFocusBusy(int screen)
{
    TAxScanForm* control = ScreenManager->GetScanControl(screen);
    return control && control->IsAutoFocusBusy();
}
} // namespace

// The made objects are children of the window, and their handlers capture this, so the tools
// object must live as long as the window can still deliver clicks or timer ticks.
void TScreenTools::CreateImageTools(QWidget* window)
{
    SPB_PhotoScanA = makeToggle(window, "SPB_PhotoScanA", 12);
    SPB_PhotoScanA->OnClick = [this](QObject* s) { SPB_PhotoScanAClick(s); };
    SPB_AF = makeToggle(window, "SPB_AF", 14);
    SPB_AF->OnClick = [this](QObject* s) { SPB_AFClick(s); };
    SPB_EShower = makeToggle(window, "SPB_EShower", 17);
    SPB_EShower->OnClick = [this](QObject* s) { SPB_EShowerClick(s); };
    PopupMenuEGun = new QMenu(window);
    PopupMenuEGun->setObjectName(QStringLiteral("PopupMenuEGun"));
    MenuEGunFilamentOnOff = PopupMenuEGun->addAction(QStringLiteral("E-Gun Filament On/Off"));
    MenuEGunFilamentOnOff->setObjectName(QStringLiteral("MenuEGunFilamentOnOff"));
    MenuEGunFilamentOnOff->setCheckable(true);
    QObject::connect(MenuEGunFilamentOnOff, &QAction::triggered, window, [this](bool) {
        // The item's own toggle is undone: the handler toggles it, as a
        // call from code does.
        MenuEGunFilamentOnOff->setChecked(!MenuEGunFilamentOnOff->isChecked());
        // For an unchecked item, Qt checks it on the click, the line above unchecks it, and this
        // handler checks it again, so one click gives one change.
        MenuEGunFilamentOnOffClick(MenuEGunFilamentOnOff);
    });
    // With this policy Qt reports the right click as a signal instead of handling it itself. The
    // position arrives in the button's own coordinates, while popup needs global ones, hence the
    // mapping.
    SPB_EShower->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(SPB_EShower, &QWidget::customContextMenuRequested, window,
        [this](const QPoint& at) { PopupMenuEGun->popup(SPB_EShower->mapToGlobal(at)); });
    TimerAFMonit = new TTimer(window);
    TimerAFMonit->setObjectName(QStringLiteral("TimerAFMonit"));
    // Stays off until SPB_AFClick has started a run; the end of a run is then noticed within about
    // a second.
    TimerAFMonit->setEnabled(false);
    TimerAFMonit->setInterval(1000);
    TimerAFMonit->OnTimer = [this] { MonitAFStatus(); };
    // These two buttons are not made here, so they get their handlers only if they already exist
    // when this method runs.
    if (SPB_ACB)
        SPB_ACB->OnClick = [this](QObject* s) { SPB_ACBClick(s); };
    if (SPB_MovingAVG)
        SPB_MovingAVG->OnClick = [this](QObject* s) { SPB_MovingAVGClick(s); };
}

// A missing form counts as not started, so clicks that arrive while the screen is still being
// built do not reach the scan.
bool TScreenTools::ToolsStarted() const
{
    if (ScreenNumber == 0)
        return Form_KyrMainSub && Form_KyrMainSub->StartupFinished;
    return Form_KyrMain && Form_KyrMain->StartupFinished;
}

// ---------------------------------------------------------------- photo scan

void TScreenTools::SPB_PhotoScanAClick(QObject*)
{
    // The button's state on entry is the request: down asks for a photo, up ends one.
    if (!ToolsStarted() || !ScreenManager || !SPB_PhotoScanA)
        return;
    const int screen = ScreenNumber;
    const imagetools::Traits& traits = TraitsOf(screen);
    // Only a start can be refused; releasing the button has to work with the power off too.
    if (SPB_PhotoScanA->Down() && RefusedForPowerOff(ScreenManager->GetBeamKind(screen))) {
        SPB_PhotoScanA->setDown(false);
        return;
    }
    ScreenManager->SetPhotoScan(screen, SPB_PhotoScanA->Down());
    if (!SPB_PhotoScanA->Down()) {
        StopScreenScan();
        if (TGasGunData* gas = ProcessViewCurrentGas())
            gas->SetValveOpen(false);
        if (FormPreScanProperty)
            FormPreScanProperty->ReleaseScanButtons();
        return;
    }
    // A photo is always of the whole field: the reduced-scan button goes up
    // and its own click ends the reduced scan.
    if (SPB_ReduceScan && SPB_ReduceScan->Down()) {
        SPB_ReduceScan->setDown(false);
        SPB_ReduceScanClick(SPB_ReduceScan);
    }
    SPB_PhotoScanA->StartBlink();

    const uint8_t kind = ScreenManager->GetBeamKind(screen);
    TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    TScanCtrl* eb = ScreenManager->GetEbScanCtrl();
    // Each beam reads the pre-scan setting from its own scan control; beam kinds other than Eb and
    // Fib have no pre-scan.
    const bool preScan = (kind == beamkind::Eb && eb && eb->PhotoPreScan)
        || (kind == beamkind::Fib && fib && fib->PhotoPreScan);
    if (preScan && FormPreScanProperty) {
        FormPreScanProperty->StartPreScan();
        // ProcessMessages lets the operator's click raise the button while this loop waits;
        // without it the window would freeze and the cancel below could not be seen. A raised
        // button or the outer bound stops the pre-scan and no photo follows.
        for (int poll = 0; FormPreScanProperty->IsPreScanRunning(); ++poll) {
            ProcessMessages();
            if (!SPB_PhotoScanA->Down() || poll >= kPreScanPollsMax) {
                FormPreScanProperty->StopPreScan();
                return;
            }
            Sleep(kPreScanPollMs);
        }
    }
    // With the eye button down, the first stop leaves the photo button down; with it up, the first
    // stop already ends the photo. Set before the scan is started, so that a stop met on the way
    // finds it.
    imagetools::PhotoScanKeepOnceOf(screen) = EyeDown();
    TAxScanForm* control = ControlOfTools(*this);
    if (GetGenesis() == 1 || !control)
        return;
    // The photo's field of view is read from the list of its image size.
    const int listMode = imagetools::PhotoListModeOfWidth(control->width());
    if (listMode < 0)
        return;
    if (screen == 1 && Form_KyrMain)
        Form_KyrMain->SetMagListMode(static_cast<uint8_t>(listMode));
    else
        MagListMode = static_cast<uint8_t>(listMode);

    // c supplies the photo settings: the Eb control for that beam, the Fib control for every other
    // kind. The Fib control is needed in either case, because the current condition and
    // FastFrameSync are taken from it.
    TScanCtrl* c = fib;
    if (kind == beamkind::Eb) {
        c = eb;
        TKyrCom* link = KyrCom;
        try {
            // The order of the tests matters. An installed ASEM option rules out all the link
            // commands, even without CANCom; after that SEM type 1 comes before the second
            // monitoring SEM, and the plain unblanking is what remains.
            if (traits.unblankBySemType) {
                const bool aType = MainHasOption("ASEM");
                if (aType && CANCom)
                    CANCom->BeamBlankOff();
                else if (!aType && link && link->GetSemType() == 1)
                    link->SetSemBeamMode(0);
                else if (!aType && link && MainHasOption("Monitoring SEM 2"))
                    link->SetMSem2BeamMode(2);
                else if (!aType && link)
                    link->SetMSemBlankingOff();
            } else if (link && link->GetSemType() != 1) {
                link->SetMSemBlankingOff();
            }
        } catch (const EOleError& e) {
            // A failed unblanking is only logged, and the photo goes on.
            qCWarning(lcImageTools) << "the SEM could not be unblanked for the photo:" << e.Message();
        }
    }
    if (!c || !fib)
        return;
    const auto dialogLineSync = [] {
        return KYRPropertyDlg_ScanCond && KYRPropertyDlg_ScanCond->CkBox_AddLineSync->Checked();
    };
    TScanData* current = fib->GetCurrentCondition();
    // Type 1 integrates at speed 0. Moving average and frame sync go back as soon as
    // StartScreenScan returns, so the start has to have taken them by then.
    if (c->PhotoAccumuType == 1) {
        const bool movingAverage = ScreenManager->IsMovingAverage(screen);
        const bool fastFrameSync = fib->FastFrameSync;
        ScreenManager->SetMovingAverage(screen, false);
        fib->FastFrameSync = c->PhotoFrameSync;
        ScreenManager->SetIntegration(screen, true);
        ScreenManager->SetScanSpeed(screen, 0);
        StartScreenScan(true);
        ScreenManager->SetIntegration(screen, false);
        ScreenManager->SetMovingAverage(screen, movingAverage);
        fib->FastFrameSync = fastFrameSync;
        return;
    }
    // Read before the photo speed overwrites it. An Eb screen at speed 3, for example, goes to 6
    // for the start and back to 3 afterwards.
    const uint8_t speed = ScreenManager->GetScanSpeed(screen);
    // Without a current condition this is false and is not written anywhere; with one, the check
    // setting returns to this value once the scan has started.
    const bool skipCheck = current && current->SkipCheck;
    ScreenManager->SetScanSpeed(screen, static_cast<uint8_t>(imagetools::PhotoSpeedOf(kind)));
    c->AddLineSync = c->PhotoLineSync;
    if (current)
        current->SetSkipCheck(true);
    // Types 2 and above have photo mode 1 only around the start; type 0 takes the same path
    // without it.
    const bool photoMode = c->PhotoAccumuType >= 2;
    if (photoMode)
        ScreenManager->SetPhotoMode(screen, 1);
    StartScreenScan(true);
    if (photoMode)
        ScreenManager->SetPhotoMode(screen, 0);
    ScreenManager->SetScanSpeed(screen, speed);
    if (current)
        current->SetSkipCheck(skipCheck);
    fib->AddLineSync = dialogLineSync();
}

// ---------------------------------------------------------------- auto focus

void TScreenTools::EndPhotoScanAtStop()
{
    // A stop during the pre-scan is not the end of the photo. Raising the button here would also
    // look like a cancel to the polling loop in SPB_PhotoScanAClick.
    if (!SPB_PhotoScanA || !SPB_PhotoScanA->Down() || (FormPreScanProperty && FormPreScanProperty->IsPreScanRunning()))
        return;
    // Taken by reference so that clearing it reaches the shared flag. If the eye was down at the
    // photo click, the first stop clears the flag and returns, and the second raises the button.
    bool& keepOnce = imagetools::PhotoScanKeepOnceOf(ScreenNumber == 0 ? 0 : 1);
    if (keepOnce) {
        keepOnce = false;
        return;
    }
    SPB_PhotoScanA->setDown(false);
    if (ScreenManager)
        ScreenManager->SetPhotoScan(ScreenNumber == 0 ? 0 : 1, false);
    if (FormPreScanProperty) {
        FormPreScanProperty->CloseGasValve();
        FormPreScanProperty->ReleaseScanButtons();
    }
}

void TScreenTools::SPB_AFClick(QObject*)
{
    if (!ToolsStarted() || !ScreenManager || !SPB_AF || GetGenesis() == 1)
        return;
    const int screen = ScreenNumber;
    if (!ControlOfTools(*this))
        return;
    // Auto focus does not run for this beam kind, so both the button and the running flag are
    // reset to agree.
    if (ScreenManager->GetBeamKind(screen) == beamkind::Ar) {
        SPB_AF->setDown(false);
        ScreenManager->SetAfRunning(screen, false);
        return;
    }
    if (SPB_AF->Down() && RefusedForPowerOff(ScreenManager->GetBeamKind(screen))) {
        SPB_AF->setDown(false);
        ScreenManager->SetAfRunning(screen, false);
        return;
    }
    // The window takes no further clicks while a run is being started or ended. The early returns
    // all come before this point; one added below would have to enable the window again.
    auto* window = dynamic_cast<QWidget*>(this);
    if (window)
        window->setEnabled(false);
    ScreenManager->SetAfRunning(screen, SPB_AF->Down());
    if (!SPB_AF->Down()) {
        ScreenManager->SetDdrawMode(ddrawTicked());
        TimerAFMonit->setEnabled(false);
        EndAutoFocus();
    } else {
        // One installed option from the screen's list is enough: with only ASEM installed, screen
        // 1 gets true and screen 0 false.
        bool useWindows = false;
        for (const QString& option : TraitsOf(screen).afWindowOptions)
            useWindows = useWindows || MainHasOption(option.toLatin1().constData());
        const bool electron = ScreenManager->GetBeamKind(screen) == beamkind::Eb;
        StartAutoFocus(AutoFocusParamsFor(electron, useWindows));
        // Enabled after the start, since a tick before it would find auto focus not busy and end
        // the run at once.
        TimerAFMonit->setEnabled(true);
    }
    if (window)
        window->setEnabled(true);
}

void TScreenTools::StartAutoFocus(const TAutoFocusParams& P)
{
    const int screen = ScreenNumber;
    ScreenManager->SetDdrawMode(false);
    AutoFocusRunning = true;
    // Each saved value has to be read before the setter that overwrites it. The moving average,
    // integration and scanning states are saved further down, also ahead of the calls that change
    // them.
    AfSaved.Reduce = ScreenManager->RecordOf(screen)->AreaScan;
    AfSaved.Rect = ScreenManager->GetScanAreaRect(screen);
    AfSaved.Speed = ScreenManager->GetScanSpeed(screen);
    ScreenManager->SetReducedScanFlag(screen, P.Reduce != 0);
    // A QRect built from two points includes both corners, hence the -1: a ReduceX of 100 and a
    // ReduceW of 200 give a right edge of 299 and a width of 200.
    const QRect area(QPoint(P.ReduceX, P.ReduceY), QPoint(P.ReduceX + P.ReduceW - 1, P.ReduceY + P.ReduceH - 1));
    if (TAxScanForm* control = ControlOfTools(*this))
        control->SetMovingAverageWeight(P.MovingAvgWeight);
    AfSaved.MovingAverage = ScreenManager->IsMovingAverage(screen);
    AfSaved.Integration = ScreenManager->IsIntegration(screen);
    // Mode 1 selects the moving average and any other mode integration, so exactly one of the two
    // is asked for.
    const bool movingAverage = P.MovingAvgMode == 1;
    ScreenManager->SetMovingAverage(screen, movingAverage);
    ScreenManager->SetIntegration(screen, !movingAverage);
    ScreenManager->SetScanSpeed(screen, P.Speed);
    AfSaved.Scanning = AppForm && ScreenManager->IsScanning(ScreenOfTools(*this));
    ScreenManager->SetScanAreaRect(screen, area);
    // Set once AfSaved is complete, as EndAutoFocus restores only when this is true.
    AfRestorePending = true;
    // Auto focus needs live frames, so an idle screen gets its scan through the eye button. The
    // handler is called explicitly after the button is put down.
    if (!AfSaved.Scanning && SPB_Eye) {
        SPB_Eye->setDown(true);
        SPB_EyeClick(SPB_Eye);
    }
    startAutoFocus(ScreenOfTools(*this), P);
}

void TScreenTools::MonitAFStatus()
{
    if (!ScreenManager)
        return;
    // Waits only while the screen is scanning and the control is busy. If either ends, for example
    // because the scan was stopped by hand, the run is closed and the saved state goes back.
    if (const int screen = ScreenOfTools(*this); AppForm && ScreenManager->IsScanning(screen) && autoFocusBusy(screen))
        return;
    ScreenManager->SetDdrawMode(ddrawTicked());
    TimerAFMonit->setEnabled(false);
    EndAutoFocus();
    // The button is raised without calling its click handler, because the run has already been
    // ended above.
    if (SPB_AF)
        SPB_AF->setDown(false);
    ScreenManager->SetAfRunning(ScreenNumber, false);
}

void TScreenTools::EndAutoFocus()
{
    // The operator's release and the monitor's end may meet: the saved state
    // goes back once.
    if (!AfRestorePending || !ScreenManager)
        return;
    // Cleared before the work begins, so a nested call returns at the test above.
    AfRestorePending = false;
    const int screen = ScreenNumber;
    if (SPB_Eye)
        SPB_Eye->setDown(false);
    if (AppForm)
        stopAutoFocus(ScreenOfTools(*this));
    ScreenManager->SetReducedScanFlag(screen, AfSaved.Reduce);
    // StartAutoFocus replaced the weight without saving it, so the dialog's field is what it goes
    // back to.
    if (AppScanControl && KYRPropertyDlg_ScanCond)
        AppScanControl->SetMovingAverageWeight(KYRPropertyDlg_ScanCond->NumEdMaWeight->DoubleValue());
    ScreenManager->SetMovingAverage(screen, AfSaved.MovingAverage);
    ScreenManager->SetIntegration(screen, AfSaved.Integration);
    AutoFocusRunning = false;
    ScreenManager->ApplyScanArea(screen, AfSaved.Rect, false);
    // A screen that was scanning gets its speed first and then a new eye click, so the live scan
    // resumes at the saved speed. Otherwise the eye click with the button up ends the scan that
    // auto focus had started, and the speed follows after that.
    if (AfSaved.Scanning) {
        ScreenManager->SetScanSpeed(screen, AfSaved.Speed);
        if (SPB_Eye) {
            SPB_Eye->setDown(true);
            SPB_EyeClick(SPB_Eye);
        }
    } else {
        if (SPB_Eye) {
            SPB_Eye->setDown(false);
            SPB_EyeClick(SPB_Eye);
        }
        // The live view the pages share waits for the scan to end before it
        // may move, whichever strip's run stopped it.
        if (Form_KyrMain && Form_KyrMain->ScanOperation)
            (void)Form_KyrMain->ScanOperation->LeaveView();
        ScreenManager->SetScanSpeed(screen, AfSaved.Speed);
    }
}

// ---------------------------------------------------------------- ACB

void TScreenTools::SPB_ACBClick(QObject*)
{
    if (!ToolsStarted() || !ScreenManager || !SPB_ACB || GetGenesis() == 1)
        return;
    TAxScanForm* control = ControlOfTools(*this);
    if (!control)
        return;
    auto* window = dynamic_cast<QWidget*>(this);
    if (window)
        window->setEnabled(false);
    // The flag follows the button before the control is asked, so a failed start has to take back
    // both.
    ScreenManager->SetAcbRunning(ScreenNumber, SPB_ACB->Down());
    if (SPB_ACB->Down()) {
        // The run starts from the board's present contrast and brightness;
        // when the board does not give them nothing runs, so the button
        // and the screen's flag must not say otherwise.
        if (control->StartAcb(0, 0, control->width(), control->height()) != 0) {
            qCWarning(lcImageTools) << "screen" << ScreenNumber
                                    << "ACB did not start: the board gave no contrast or brightness";
            SPB_ACB->setDown(false);
            ScreenManager->SetAcbRunning(ScreenNumber, false);
        }
    } else {
        control->StopAcb();
    }
    if (window)
        window->setEnabled(true);
}

// ---------------------------------------------------------------- moving average

void TScreenTools::SPB_MovingAVGClick(QObject*)
{
    if (!ScreenManager || !SPB_MovingAVG)
        return;
    const int screen = ScreenNumber;
    // Recorded even before startup has finished; only the restart of a running scan below depends
    // on the started screen.
    ScreenManager->SetMovingAverage(screen, SPB_MovingAVG->Down());
    if (SPB_MovingAVG->Down())
        ScreenManager->SetScanSpeed(screen, 0); // puts SPB_Speed1 down
    // A running scan is stopped and started again to take up the new averaging. With the eye up,
    // the setting simply waits for the next start.
    if (ToolsStarted() && ControlOfTools(*this) && EyeDown()) {
        StopScreenScan();
        StartScreenScan(true);
    }
}

// ---------------------------------------------------------------- charge neutraliser

void TScreenTools::SPB_EShowerClick(QObject*)
{
    if (!ToolsStarted() || !ScreenManager || !SPB_EShower)
        return;
    const int screen = ScreenNumber;
    const bool on = SPB_EShower->Down();
    TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    // This option is tested first, so the MSEM2 neutraliser is not switched on a machine that has
    // both. Without a current condition the shower is started for a probe current of 0.0.
    if (MainHasOption("Charge Neutralizer")) {
        if (MainteForm) {
            TScanData* current = fib ? fib->GetCurrentCondition() : nullptr;
            if (on)
                MainteForm->EShowerOn(current ? current->GetProbeCurrent() : 0.0);
            else
                MainteForm->EShowerOff();
        }
    } else if (TraitsOf(screen).msem2Neutralizer && MainHasOption("MSEM2 Neutralizer")) {
        // If the condition cannot be loaded, the button goes up and no command is sent. Otherwise
        // beam mode 0 stands for on and 1 for off.
        if (on && !Form_KyrMain->LoadNeutralizeCondition()) {
            SPB_EShower->setDown(false);
        } else if (KyrCom) {
            try {
                KyrCom->SetMSem2BeamMode(SPB_EShower->Down() ? 0 : 1);
            } catch (const EOleError& e) {
                qCWarning(lcImageTools) << "the neutraliser could not be switched:" << e.Message();
            }
        }
    }
    // The button is read again instead of using the value from entry, because a refused start may
    // have raised it in between.
    ScreenManager->SetEShowerOn(screen, SPB_EShower->Down());
}

void TScreenTools::MenuEGunFilamentOnOffClick(QObject*)
{
    if (!MenuEGunFilamentOnOff)
        return;
    // The item's check mark is the state and the call inverts it, so a caller must not have
    // toggled the item beforehand.
    const bool on = !MenuEGunFilamentOnOff->isChecked();
    MenuEGunFilamentOnOff->setChecked(on);
    maintewindow::SetFilamentSupply(on);
    if (on && SPB_EShower && !SPB_EShower->Down())
        SPB_EShowerClick(SPB_EShower);
}
