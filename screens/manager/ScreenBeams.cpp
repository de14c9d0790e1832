// Which beam each screen shows, which screen is the active one, and the
// instrument's one scan and signal chain that follows the active screen's
// beam. The scan controls of the screens are driven from here, and the
// routines of the main window and the side panel are run for other windows.

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/ScreenFrameHost.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/ImageMainForm.h"
#include "foundation/windows/ScreenTools.h"

Q_DECLARE_LOGGING_CATEGORY(lcScreenManager)

namespace
{

// While this holds, GetScanControl and GetStoppedScanControl hand out no control, and CanActivate
// no longer demands one.
bool virtualGrabber()
{
    return GetGenesis() != 0;
}

const char* beamName(int mode)
{
    return mode == 1 ? "electron" : "ion";
}
} // namespace

// --- Screen frames ---

void TScreenManager::RegisterFrameHost(FrameHost slot, QWidget* window)
{
    // Count is the number of slots, not a slot, so it and anything above it is ignored here and
    // reads back as null.
    if (slot < FrameHost::Count)
        frameHosts_[static_cast<size_t>(slot)] = window;
}

QWidget* TScreenManager::FrameHostWindow(FrameHost slot) const
{
    return slot < FrameHost::Count ? frameHosts_[static_cast<size_t>(slot)].data() : nullptr;
}

void TScreenManager::RefreshAppWindows()
{
    for (const QPointer<QWidget>& w : frameHosts_) {
        // The slots hold guarded pointers, which turn null when their window is destroyed. The
        // cast yields null for those and for windows that are no frame host, so both are skipped.
        if (auto* host = dynamic_cast<TScreenFrameHost*>(w.data()))
            host->ShowScreenInactive();
    }
}

// --- Beam of a screen ---

bool TScreenManager::SetBeamKind(int screen, uint8_t kind)
{
    // A repeated request for the same kind skips the whole switch, and so does a screen number
    // other than 0 or 1, but the activation at the end still runs.
    if ((screen == 0 || screen == 1) && RecordOf(screen)->BeamKind != kind) {
        TScreenCtrl* me = RecordOf(screen);
        TScreenCtrl* other = RecordOf(screen == 0 ? 1 : 0);
        TScreenTools* w = ToolsOf(screen);
        // Runs while the record still holds the old kind; the assignment on the next line must
        // stay behind it.
        ResyncReducedScan(screen);
        me->BeamKind = kind;
        auto showRotation = [&](uint8_t beam) {
            const double angle = GetScanRotAngleOfKind(beam);
            SetScreenScanRotAngle(screen, angle);
            // An angle that is practically zero also releases the rotation button and writes 0.00
            // in the box, so that the controls do not show a rotation that is off.
            if (std::fabs(angle) < 0.001 && w && w->BtnScanRot && w->CbBox_ScanRotAngle) {
                w->BtnScanRot->setDown(false);
                w->CbBox_ScanRotAngle->setText(Format(QStringLiteral("%-.2f"), { 0.0 }));
            }
        };
        auto show = [](QWidget* c, bool visible) {
            if (c)
                c->setVisible(visible);
        };
        if (kind == beamkind::Fib) {
            if (w) {
                if (w->KyrBtn_FIB)
                    w->KyrBtn_FIB->setDown(true);
                show(w->GroupBoxBeamConditionForSIM, true);
                show(w->GroupBoxBeamConditionForSEM, false);
                show(w->KyrGrBox_BeamCondASEM, false);
            }
            showRotation(beamkind::Fib);
            ReloadMagLists(screen, beamkind::Fib);
            // The ion side is set up only when the other screen has not already done so. This test
            // has to come before the other record is changed below: with the other screen on Ar it
            // must still see Ar, or the argon gun would not be turned off.
            if (other->BeamKind != beamkind::Fib) {
                servicewindow::RestoreDials();
                ArGunBeamOff();
                if (KyrCom)
                    KyrCom->SetOpticsSelect(0);
            }
            // Fib and Ar cannot be shown at the same time, so the other screen follows to the new
            // ion kind. Only its record changes here, not its buttons or lists.
            if (other->BeamKind == beamkind::Ar)
                other->BeamKind = beamkind::Fib;
        } else if (kind == beamkind::Eb) {
            if (w) {
                if (w->KyrBtn_EB)
                    w->KyrBtn_EB->setDown(true);
                show(w->GroupBoxBeamConditionForSIM, false);
                show(MainHasOption("ASEM") ? w->KyrGrBox_BeamCondASEM : w->GroupBoxBeamConditionForSEM, true);
            }
            showRotation(beamkind::Eb);
        } else if (kind == beamkind::Ar) {
            // Mirrors the Fib case: if the other screen already shows Ar, the optics, dial and
            // magnification lists are left as they are. The optics are deselected and the valve
            // call is made before the argon values are loaded.
            if (other->BeamKind != beamkind::Ar) {
                if (KyrCom) {
                    KyrCom->SetOpticsSelect(-1);
                    KyrCom->OpenIGValve(false);
                }
                ReloadMagLists(screen, beamkind::Ar);
                servicewindow::SetArDial();
                ArGunTakeLinkMagIndex();
                if (KyrCom)
                    KyrCom->SetOpticsSelect(-1);
            }
            if (other->BeamKind == beamkind::Fib)
                other->BeamKind = beamkind::Ar;
        }
    }
    // The result tells whether a screen could be activated, not whether the kind was taken over:
    // the record keeps the new kind even when this is false. Activation may also fall back to the
    // other screen.
    const bool activated = ActivateScreen(screen);
    // Done after the activation, which may itself have switched the signal chain, and also when
    // the screen was on Om before.
    if (kind == beamkind::Om && KyrCom) {
        KyrCom->SetSignalInput1(0);
        KyrCom->SetSignalInput0(0);
    }
    return activated;
}

// Switches the scan and signal chain to the beam of the given kind and carries each beam's
// contrast across the switch. The contrast of the beam being left is saved first, the mode is then
// requested and polled until it reads back, and only then is the contrast saved earlier for the
// new beam restored. Returns true when the chain fits the kind, including Om, which needs no chain
// and therefore no instrument link.
bool TScreenManager::SelectScanBeam(uint8_t kind)
{
    if (kind == beamkind::Om)
        return true;
    if (!KyrCom) {
        qCWarning(lcScreenManager) << "no instrument link: the scan and signal chain was not switched";
        return false;
    }
    if (kind > beamkind::Ar) {
        // A screen without a beam yet has no chain to switch to: the mode
        // is polled as for a switch and never matches, so the chain stays
        // as it is and no contrast is put back.
        for (int poll = 0; poll < kModePolls; ++poll)
            Sleep(kModePollMs);
        qCInfo(lcScreenManager) << "no scan and signal chain for beam kind" << kind;
        return false;
    }
    // The chain knows two modes, 1 for Eb and 0 for both ion kinds, so going from Fib to Ar finds
    // the mode already set and touches no contrast.
    const int target = kind == beamkind::Eb ? 1 : 0;
    if (KyrCom->GetBeamCtrlMode() == target)
        return true;
    // Must be read before the mode changes: target 0 means the electron beam is being left, so its
    // contrast is the one to keep.
    if (target == 0)
        SavedEbContrast = GetContrastOfKind(beamkind::Eb);
    else
        SavedFibContrast = GetContrastOfKind(beamkind::Fib);
    KyrCom->SetBeamCtrlMode(static_cast<uint8_t>(target));

    bool switched = false;
    // The request is not taken as done until the mode reads back. The wait is bounded by
    // kModePolls reads with kModePollMs between them, and it blocks the caller.
    for (int poll = 0; poll < kModePolls; ++poll) {
        if (KyrCom->GetBeamCtrlMode() == target) {
            switched = true;
            break;
        }
        Sleep(kModePollMs);
    }
    if (!switched) {
        // A chain stuck on the other beam is a hardware fault the operator
        // must see, so it is reported rather than passed over in silence.
        qCWarning(lcScreenManager) << "the beam-control mode did not change to" << target;
        MessageDlgPos(Format(QStringLiteral("The scan and signal chain did not switch to the %s beam."),
                          { QString::fromLatin1(beamName(target)) }),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return false;
    }
    // With the detector shared, the contrast is left as it stands, and the switch still counts as
    // successful.
    if (IsSedSharedWithMonitoringSem(kind))
        return true;
    if (target == 0)
        SetContrastOfKind(beamkind::Fib, SavedFibContrast);
    else
        SetContrastOfKind(beamkind::Eb, SavedEbContrast);
    return true;
}

// --- Active screen ---

bool TScreenManager::ActivateScreen(int screen)
{
    // Any number but 0 means screen 1, so a window on a third monitor asks for screen 1. If the
    // wanted screen cannot be activated the other one is tried, and true may therefore mean that
    // the other screen became active.
    TScreenCtrl* c = screen == 0 ? Screen0.get() : Screen1.get();
    if (!CanActivate(c)) {
        c = screen == 0 ? Screen1.get() : Screen0.get();
        if (!CanActivate(c))
            return false;
    }
    // CanActivate has just set every registered frame to inactive, so marking the hosts that are
    // this screen's image window leaves only those active. When both screens are refused, all the
    // frames stay inactive.
    for (const QPointer<QWidget>& w : frameHosts_) {
        if (w && w.data() == c->ImageForm) {
            if (auto* host = dynamic_cast<TScreenFrameHost*>(w.data()))
                host->ShowScreenActive();
        }
    }
    // The screen whose frame has just turned green becomes the active one
    // whether or not the chain followed it (a failed switch is reported).
    if (c->ScanCtrl && c->ScanCtrl->IsScanning() != 0)
        (void)SelectScanBeam(c->BeamKind);
    SetActiveScreen(c->ScreenNo);
    return true;
}

bool TScreenManager::ActivateScreenOfForm(const QWidget* window)
{
    return ActivateScreen(MonitorOfWindow(window));
}

// Decides whether a screen may become the active one, and as a side effect clears the active mark
// of all frames first. An idle screen with its eye button up must wait for both scans to end and
// match the beam the chain is on. A screen with the eye button down skips those tests. In either
// case the chain's present beam must be shown by at least one of the two screens.
bool TScreenManager::CanActivate(const TScreenCtrl* c)
{
    RefreshAppWindows();
    if (!c || (!c->ScanCtrl && !virtualGrabber()))
        return false;
    const bool scanning = IsScanningOfForm(c->ImageForm);
    const bool eyeUp = !c->EyeButton || !c->EyeButton->Down();
    // Without an instrument link the mode is -1, which matches neither chain at the end, so no
    // screen can be activated then.
    const int mode = KyrCom ? KyrCom->GetBeamCtrlMode() : -1;
    if (!scanning && eyeUp) {
        if (IsScanningOfForm(Screen0->ImageForm) || IsScanningOfForm(Screen1->ImageForm))
            return false;
        // While the process view is working, screen 1 is excused from matching the chain's beam,
        // but the final test on both screens still applies.
        const bool processViewRuns = c == Screen1.get() && ProcessViewProcessing();
        if (!processViewRuns) {
            switch (c->BeamKind) {
            case beamkind::Fib:
                if (mode != 0)
                    return false;
                break;
            case beamkind::Eb:
                if (mode != 1)
                    return false;
                break;
            case beamkind::Om:
            case beamkind::Ar:
                break;
            default:
                return false;
            }
        }
    }
    // A scan running with the eye button up was not started as a live view of this screen, so it
    // does not make the screen active.
    if (scanning && eyeUp)
        return false;
    // The argon beam runs on the ion chain too: a screen showing it counts
    // as the ion beam's, or no argon screen could ever become active.
    auto ionBeam = [](uint8_t kind) { return kind == beamkind::Fib || kind == beamkind::Ar; };
    // Either screen may supply the match. With the chain on mode 0, screen 1 on Om passes if
    // screen 0 shows Fib.
    if (mode == 0)
        return ionBeam(Screen0->BeamKind) || ionBeam(Screen1->BeamKind);
    if (mode == 1)
        return Screen0->BeamKind == beamkind::Eb || Screen1->BeamKind == beamkind::Eb;
    return false;
}

// --- Scan controls ---

TAxScanForm* TScreenManager::GetScanControl(int screen)
{
    TScreenCtrl* r = RecordOf(screen);
    if (!r->ScanCtrl || virtualGrabber())
        return nullptr;
    // The board is selected on every fetch, so callers should get the control through here rather
    // than keep the pointer, or their calls may follow a selection made for the other screen.
    r->SelectBoard();
    return r->ScanCtrl;
}

TAxScanForm* TScreenManager::GetScanControlOfForm(const QWidget* window)
{
    return window ? GetScanControl(GetScreenCtrlOfForm(window)->ScreenNo) : nullptr;
}

// Unlike GetScanControl this first stops a running scan, and it returns the control only if the
// stop succeeded. A null result means either that there is no control, which is silent, or that
// the scan would not stop, which the operator has been told.
TAxScanForm* TScreenManager::GetStoppedScanControl(int screen)
{
    TScreenCtrl* r = RecordOf(screen);
    if (!r->ScanCtrl || virtualGrabber())
        return nullptr;
    if (r->StopScanAndSelectDisplay())
        return r->ScanCtrl;
    if (r->ScanCtrl) {
        qCWarning(lcScreenManager) << "the scan of screen" << r->ScreenNo << "did not stop";
        MessageDlgPos(Format(QStringLiteral("The scan of screen %d did not stop."), { int(r->ScreenNo) }),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
    return nullptr;
}

TAxScanForm* TScreenManager::GetStoppedScanControlOfForm(const QWidget* window)
{
    return window ? GetStoppedScanControl(GetScreenCtrlOfForm(window)->ScreenNo) : nullptr;
}

void TScreenManager::StopScanControl(int screen)
{
    if (TAxScanForm* c = GetScanControl(screen))
        c->StopScanning();
}

void TScreenManager::StopScanControlOfForm(const QWidget* window)
{
    if (TAxScanForm* c = GetScanControlOfForm(window))
        c->StopScanning();
}

void TScreenManager::StopAllScanControls()
{
    // Both scans are stopped before either eye button is released, because CanActivate reads the
    // button together with the scan state.
    StopScanControl(1);
    StopScanControl(0);
    SetEyeDown(1, false);
    SetEyeDown(0, false);
}

bool TScreenManager::IsScanning(int screen)
{
    TAxScanForm* c = GetScanControl(screen);
    return c && c->IsScanning() != 0;
}

bool TScreenManager::IsScanningOfForm(const QWidget* window)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    return c && c->IsScanning() != 0;
}

int TScreenManager::GetScanFrameCount(int screen)
{
    TAxScanForm* c = GetScanControl(screen);
    return c ? c->FrameCount() : 0;
}

int TScreenManager::GetScanFrameCountOfForm(const QWidget* window)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    return c ? c->FrameCount() : 0;
}

// Looks at the record alone: no board is selected, and a virtual grabber does not turn the answer
// to false as it does in GetScanControl.
bool TScreenManager::HasScanControl(int screen) const
{
    return (screen == 0 || screen == 1) && RecordOf(screen)->ScanCtrl;
}

int16_t TScreenManager::StartAcbOfForm(const QWidget* window, int left, int top, int width, int height)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    if (!c)
        return -1;
    // The flag is set on the record before the control starts. With no control the caller gets -1
    // and the flag is untouched.
    GetScreenCtrlOfForm(window)->Acb = true;
    return c->StartAcb(left, top, width, height);
}

void TScreenManager::StopAcbOfForm(const QWidget* window)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    if (!c)
        return;
    GetScreenCtrlOfForm(window)->Acb = false;
    c->StopAcb();
}

int TScreenManager::GetAcbTargetIntensity(int screen)
{
    TAxScanForm* c = GetScanControl(screen);
    // A caller cannot tell this fallback of 128 from a control that is really set to 128.
    return c ? c->ACBTargetIntensity() : 128;
}

int TScreenManager::GetAcbTargetIntensityOfForm(const QWidget* window)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    return c ? c->ACBTargetIntensity() : 128;
}

void TScreenManager::SetAcbTargetIntensity(int screen, int value)
{
    if (TAxScanForm* c = GetScanControl(screen))
        c->SetACBTargetIntensity(value);
}

void TScreenManager::SetAcbTargetIntensityOfForm(const QWidget* window, int value)
{
    if (TAxScanForm* c = GetScanControlOfForm(window))
        c->SetACBTargetIntensity(value);
}

int16_t TScreenManager::StartAutoFocusOfForm(const QWidget* window, int interval, int frameAccumTimes, int calcType,
    int preSmooth, int dotAddSize, int shrink, int olDelay, double searchRange, double searchStep)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    if (!c)
        return -1;
    GetScreenCtrlOfForm(window)->AutoFocus = true;
    return c->StartAutoFocus(
        interval, frameAccumTimes, calcType, preSmooth, dotAddSize, shrink, olDelay, searchRange, searchStep);
}

void TScreenManager::StopAutoFocusOfForm(const QWidget* window)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    if (!c)
        return;
    GetScreenCtrlOfForm(window)->AutoFocus = false;
    c->StopAutoFocus();
}

bool TScreenManager::IsAutoFocusBusyOfForm(const QWidget* window)
{
    TAxScanForm* c = GetScanControlOfForm(window);
    return c && c->IsAutoFocusBusy();
}

// --- Routines of the screens' windows ---

TScreenTools* TScreenManager::toolsOfMonitor(const QWidget* window) const
{
    if (!window)
        return nullptr;
    const int monitor = MonitorOfWindow(window);
    // Only monitors 0 and 1 have tools, so routines called for a window on a third monitor do
    // nothing.
    return monitor == 0 || monitor == 1 ? ToolsOf(monitor) : nullptr;
}

void TScreenManager::StartScanOfForm(QWidget* window, int restart)
{
    // A window an operator strip shows on its screen runs that strip's start.
    for (int screen : { 1, 0 }) {
        TScreenTools* t = ToolsOf(screen);
        if (window && t && t->AppForm == window) {
            t->StartScreenScan(restart != 0);
            return;
        }
    }
    if (window && window == ViewForm) {
        ViewForm->StartViewScan(restart != 0);
        return;
    }
    if (TScreenTools* t = toolsOfMonitor(window))
        t->StartScreenScan(restart != 0);
}

void TScreenManager::StopBeamScanOfForm(const QWidget* window)
{
    if (TScreenTools* t = toolsOfMonitor(window))
        t->SpotOff();
}

void TScreenManager::StopImageScanOfForm(const QWidget* window)
{
    if (TScreenTools* t = toolsOfMonitor(window))
        t->StopScreenScan();
}

void TScreenManager::LockScreenOfForm(const QWidget* window)
{
    if (TScreenTools* t = toolsOfMonitor(window))
        t->DisableImageTools();
}

void TScreenManager::UnlockScreenOfForm(const QWidget* window)
{
    if (TScreenTools* t = toolsOfMonitor(window))
        t->EnableImageTools();
}

void TScreenManager::SpotBeamOfForm(const QWidget* window, int x, int y, int mode)
{
    if (!window)
        return;
    const int n = MonitorOfWindow(window);
    // The magnification check is made here and not in SpotBeam, so code that calls SpotBeam
    // directly gets no such check.
    if (CanSpot(n))
        SpotBeam(n, x, y, mode);
}

void TScreenManager::SpotBeam(int screen, int x, int y, int mode)
{
    // Screen 0's tools are used only with two monitors or more; on a single monitor each spot goes
    // to screen 1's, whatever number was passed.
    TScreenTools* t = screen == 0 && MonitorCount() > 1 ? ToolsOf(0) : ToolsOf(1);
    if (!t)
        return;
    // The position and mode are handed over through these fields, so they must be set before
    // SpotOn is called.
    t->SpotX = x;
    t->SpotY = y;
    t->SpotMode = mode;
    t->SpotOn();
    // A timed spot (tenths of a second) holds the beam at the DAC position
    // for that long; the control reports scanning while it lasts.
    if (mode > 0 && t->AppScanControl) {
        // The scan has to be stopped before the exposure starts. A mode of 25 holds the beam for
        // 2.5 seconds, while 0 leaves it to SpotOn alone.
        if (TAxScanForm* c = GetStoppedScanControl(t == ToolsOf(0) ? 0 : 1))
            (void)c->StartSpotExposure(x, y, mode);
    }
}

bool TScreenManager::CanSpot(int screen)
{
    constexpr uint8_t kJTypeSem = 1;
    constexpr int32_t kLowestSpotMag = 5;
    // The limit concerns only an Eb screen on this one SEM type. There a magnification index of 4
    // is refused and 5 is accepted, unless a probe measurement is running, which may spot at any
    // index.
    if (RecordOf(screen)->BeamKind != beamkind::Eb || !KyrCom || KyrCom->GetSemType() != kJTypeSem)
        return true;
    if (maintewindow::SemProbeMeasuring())
        return true;
    if (GetEbMagIndex() >= kLowestSpotMag)
        return true;
    const QString text = QStringLiteral("Can not SPOT !!\r\n Please Change Mag.");
    // The timed message is preferred, and the plain dialog serves when that form has not been
    // created. Either way the caller gets false after the message closes.
    if (Form_TimeWaitMessage) {
        Form_TimeWaitMessage->SetMessage(text);
        Form_TimeWaitMessage->SetWaitTime(3);
        Form_TimeWaitMessage->SetCancelVisible(false);
        (void)Form_TimeWaitMessage->ShowModal();
    } else {
        MessageDlgPos(text, TMsgDlgType::mtWarning, mbOK, 0, kMessageX, kMessageY);
    }
    return false;
}

void TScreenManager::CaptureCameraImageOfForm(const QWidget* window)
{
    if (TScreenTools* t = ToolsOf(GetScreenNo(window)))
        t->GrabCameraImage();
}

void TScreenManager::SaveImageOfForm(const QWidget* window)
{
    if (TScreenTools* t = ToolsOf(GetScreenNo(window)))
        t->ExportScreenImage();
    // Runs even when no tools were found, so the working folder is checked after each of these
    // calls.
    RestoreCurrentDir();
}

void TScreenManager::AppendImageToKrfOfForm(const QWidget* window, const QString& file)
{
    if (TScreenTools* t = ToolsOf(GetScreenNo(window)))
        t->SaveScreenImageAs(file);
    RestoreCurrentDir();
}

void TScreenManager::ImportImageOfForm(const QWidget* window, const QString& file)
{
    if (TScreenTools* t = ToolsOf(GetScreenNo(window)))
        t->ImportScreenImage(file);
    RestoreCurrentDir();
}

void TScreenManager::RestoreCurrentDir()
{
    // The file dialogs of export and import leave the working folder where
    // the operator went; back to the common data location when that was
    // another drive (on this system every path has the same root).
    const QString home = ScreensHomePath();
    const QString current = QDir::currentPath();
    // Only the first characters are compared. With the home on C: a current folder on D: is left,
    // while another folder on C: is kept.
    if (!home.isEmpty() && (current.isEmpty() || current.front() != home.front()))
        QDir::setCurrent(home);
}

void TScreenManager::PressBeamButton(int screen, int beam)
{
    if (screen != 0 && screen != 1)
        return;
    TScreenTools* t = ToolsOf(screen);
    if (!t)
        return;
    // Only 0 (FIB) and 1 (EB) have a button here; any other beam number is ignored.
    TKyrBtn* b = beam == 0 ? t->KyrBtn_FIB : beam == 1 ? t->KyrBtn_EB : nullptr;
    if (!b)
        return;
    b->setDown(true);
    // The click handler is called explicitly with the button as sender, so the beam change runs as
    // it would for the operator's own press.
    if (b->OnClick)
        b->OnClick(b);
}

void TScreenManager::PressBeamButtonOfForm(const QWidget* window, int beam)
{
    PressBeamButton(GetScreenNo(window), beam);
}

// --- Time-shared scanning ---

double TScreenManager::shareTimeOf(uint8_t kind) const
{
    // Kinds other than Fib and Eb have no share, and their 0.0 ends as the minimum of one frame or
    // one line per switch.
    return kind == beamkind::Fib ? SharedTimeFib : kind == beamkind::Eb ? SharedTimeEb : 0.0;
}

int32_t TScreenManager::GetFramesPerSwitch(uint8_t kind, int width, int height) const
{
    constexpr double kFastPixelUs = 0.2;
    const double frameUs = static_cast<double>(width) * height * kFastPixelUs;
    // The share is in milliseconds. A 512 x 512 frame at 0.2 us per pixel takes 52428.8 us, so a
    // share of 200 ms gives 3.8, rounded to 4 frames. An empty frame gives 1 instead of a division
    // by zero.
    const double n = frameUs > 0.0 ? Round(shareTimeOf(kind) * 1000.0 / frameUs) : 1.0;
    return std::max<int32_t>(1, static_cast<int32_t>(n));
}

int32_t TScreenManager::GetLinesPerSwitch(uint8_t kind, int width, double dwellUs) const
{
    const double lineUs = width * dwellUs;
    // At 1000 pixels and 3 us a line takes 3000 us, so a share of 100 ms gives 33 lines.
    const double n = lineUs > 0.0 ? Round(shareTimeOf(kind) * 1000.0 / lineUs) : 1.0;
    return std::max<int32_t>(1, static_cast<int32_t>(n));
}

void TScreenManager::SetTimeSharingScanOfForm(const QWidget* window, int width, int height, double dwellUs)
{
    TScreenCtrl* r = GetScreenCtrlOfForm(window);
    TAxScanForm* c = GetScanControlOfForm(window);
    if (!c)
        return;
    // The flag picks the unit of sharing: 0 for none, 1 for whole frames at fast dwell, 2 for
    // groups of lines at slower dwell, where a frame would hold the beam too long. Only the count
    // that belongs to the flag is written; the other keeps its former value.
    if (!TimeSharingEnabled) {
        c->Ts_dual_flag = 0;
    } else if (IsFastDwell(dwellUs)) {
        c->Ts_dual_flag = 1;
        c->Ts_frame_num = GetFramesPerSwitch(r->BeamKind, width, height);
    } else {
        c->Ts_dual_flag = 2;
        c->Ts_line_num = GetLinesPerSwitch(r->BeamKind, width, dwellUs);
    }
}

bool TScreenManager::IsFastScan(int screen) const
{
    const TScreenCtrl* r = RecordOf(screen);
    // The speed is an index, and its dwell time is looked up in the scan settings of the screen's
    // present beam, so the same index may be fast for one beam and not for another.
    return IsFastDwell(GetScanCtrlOfKind(r->BeamKind)->GetSpeedDwell(r->ScanSpeed));
}
