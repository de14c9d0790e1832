// The hardware servers' event codes: the roads that bring them, the main
// window's handling of each, and the passing on to the start-up screen and
// the side panel.
#include "linkage/cad/SessionCtrl.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/StageWindows.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureMainForm.h"
#include "screens/ImageInfo.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/AppSelect.h"
#include "stage/StageControl.h"

#include <algorithm>

#include <QLoggingCategory>

#include "columns/ar/ArAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/events/ServerEventCodes.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "stage/StageLimit.h"

Q_LOGGING_CATEGORY(lcServerEvents, "kyr.shell.events")

namespace
{
using servereventcodes::kStagePositionChanged;
using servereventcodes::kHolderMoved;
using servereventcodes::kScanStarted;
using servereventcodes::kScanStopped;
using servereventcodes::kMagnificationChanged;
using servereventcodes::kImageConditionChanged;
using servereventcodes::kScanParameterError;
using servereventcodes::kHardwareError;
using servereventcodes::kStageLimitExceeded;
// Announcements of the link kept for pairing with the posted message.
constexpr std::size_t kPairingMemory = 64;

// The numbers GetBeamKind returns for a screen. Kind 0 also stands in where there is no screen
// manager to ask.
constexpr uint8_t kBeamFib = 0;
constexpr uint8_t kBeamEb = 1;
constexpr uint8_t kBeamCamera = 2;
constexpr uint8_t kBeamAr = 3;

// Writes five axis values in the order x, y, z, t, r with three decimals. A stage reading of
// 12345.6 is divided by 1000 by the caller and appears as 12.346.
QString Positions(const char* head, const double (&v)[5])
{
    return Format(QString::fromLatin1(head) + QStringLiteral(": (%8.3f,%8.3f,%8.3f,%8.3f,%8.3f)"),
        { v[0], v[1], v[2], v[3], v[4] });
}

// A button that does not exist counts as up, so callers need no null check of their own.
bool EventButtonDown(const TSpeedButton* b)
{
    return b && b->Down();
}

// Uses the page control unchecked; the StartupFinished gate in HandleServerEvent keeps events out
// until the windows are built.
bool StatusPageShown(const TForm_KyrMain& w)
{
    return w.PageCtrl_MultiOp->ActivePage() == w.Sheet_Status;
}
} // namespace

void TForm_KyrMain::LinkServerEvent(int code)
{
    if (!StartupFinished)
        return;
    // The code is noted before it is handled, because a handler can open a message box; if the
    // posted copy arrives while that box is up, AppWndProc already finds its partner.
    linkCodes_.push_back(code);
    // Announcements whose posted copy never comes must not pile up, so the 65th entry pushes out
    // the oldest.
    if (linkCodes_.size() > kPairingMemory)
        linkCodes_.erase(linkCodes_.begin());
    HandleServerEvent(code);
}

void TForm_KyrMain::AppWndProc(int code)
{
    if (!StartupFinished)
        return;
    // The servers announce an event on both roads; it is handled once.
    const auto seen = std::find(linkCodes_.begin(), linkCodes_.end(), code);
    if (seen != linkCodes_.end()) {
        // Takes out one entry only: after two link announcements of 1128, two posted ones are
        // swallowed and a third is handled.
        linkCodes_.erase(seen);
        return;
    }
    HandleServerEvent(code);
}

void TForm_KyrMain::HandleServerEvent(int code)
{
    // Repeats the gate of the two roads because ScanBoardStartStop calls this method directly.
    if (!StartupFinished)
        return;
    try {
        switch (code) {
        case kStagePositionChanged:
            // A stage move outside processing makes the measured drift meaningless.
            if (FactoryForm && !ProcessViewProcessing() && KyrCom
                && (KyrCom->IsStageAxisMoving(0) || KyrCom->IsStageAxisMoving(1)))
                FactoryForm->ResetDriftOffset();
            // The image's tilt correction depends on axis 3 alone, so moves of the other axes do
            // not trigger it.
            if (KyrCom && ScreenManager && KyrCom->IsStageAxisMoving(3))
                ScreenManager->ApplyTiltCorrection(true);
            // The wafer maps' stage mark follows the stage.
            UpdateLinkageWaferPosition();
            // The stage controller's read-outs follow whatever moved the stage.
            if (FormStageControl)
                FormStageControl->UpdateStage();
            // The labels are refreshed only while their page is in front.
            if (StatusPageShown(*this))
                UpdateStagePositionLabels();
            if (EventButtonDown(SPB_Eye) || EventButtonDown(BtnDetecCam))
                UpdateImageInfo();
            break;
        case kHolderMoved:
            if (StatusPageShown(*this))
                UpdateHolderLamps();
            break;
        case kScanStarted:
            // The column is chosen first, including its settling wait, and only then is the beam
            // switched on and the image information renewed.
            selectTiltedFibForScan(true);
            beamOnForScan(true);
            UpdateImageInfo();
            if (FormSessionCtrl)
                FormSessionCtrl->NotifyScanState(1);
            // A scan can start without a click on this button, so the button is made to follow the
            // event.
            if (SPB_Eye && !EyeDown())
                SPB_Eye->setDown(true);
            if (GetGenesis() == 0 && ScreenManager)
                if (TAxScanForm* scan = ScreenManager->GetScanControlOfForm(AppForm))
                    scan->NotifyEvent(code);
            break;
        case kScanStopped: {
            selectTiltedFibForScan(false);
            beamOnForScan(false);
            if (ScreenManager && ScreenManager->CanSaveRawImage(1))
                (void)ScreenManager->SaveRawImage(1);
            EndPhotoScanAtStop();
            // The pressed button serves as the record of a running scan: a second stop event finds
            // it up and does not report state 0 again, while the steps around it run at each stop.
            if (EventButtonDown(SPB_Eye)) {
                SPB_Eye->setDown(false);
                UpdateImageInfo();
                if (FormSessionCtrl)
                    FormSessionCtrl->NotifyScanState(0);
            }
            // Only the application now in front takes over the scale of the image that has just
            // stopped.
            if (AppIndex == appsel::kProcessView && FactoryForm)
                FactoryForm->FollowImageScale();
            if (AppIndex == appsel::kMeasure && MeasureForm)
                MeasureForm->MeasureArea->SetScale(MeasureForm->ImageInfo->GetDispPitch());
            if (GetGenesis() == 0 && ScreenManager)
                if (TAxScanForm* scan = ScreenManager->GetScanControlOfForm(AppForm))
                    scan->NotifyEvent(code);
            break;
        }
        case kMagnificationChanged:
            if (ScreenManager)
                ScreenManager->ApplyTiltCorrection(true);
            // Comes before the box is updated, so the index read below is already the raised one.
            enforceLowestMagnification();
            // While the operator has the list open, its selection is left alone.
            if (ScreenManager && !MagListDropped && CbBox_Mag) {
                const uint8_t kind = ScreenManager->GetBeamKind(1);
                const int32_t index = kind == kBeamEb ? ScreenManager->GetEbMagIndex() : ScreenManager->GetFibMagIndex();
                // The index may lie outside the list now in the box; then the old selection stays.
                if (index >= 0 && index < CbBox_Mag->Items().size())
                    CbBox_Mag->setItemIndex(index);
                if (EventButtonDown(SPB_Eye))
                    UpdateImageInfo();
            }
            if (ScreenManager)
                ScreenManager->ResyncReducedScan(1);
            break;
        case kImageConditionChanged:
            if (EventButtonDown(SPB_Eye))
                UpdateImageInfo();
            break;
        case kScanParameterError:
            // The message box holds this handler until the operator closes it, so the image
            // information and the passing on to the other windows wait for that.
            MessageDlg(QStringLiteral("Scan Parameter Error !!!"), TMsgDlgType::mtError, mbOK);
            if (EventButtonDown(SPB_Eye))
                UpdateImageInfo();
            break;
        case kHardwareError:
            if (FormErrMsg)
                FormErrMsg->Show();
            break;
        case kStageLimitExceeded:
            stageLimitExceeded();
            break;
        default:
            break;
        }
    } catch (const Exception& e) {
        // A server that cannot be read now does not stop the passing on.
        qCWarning(lcServerEvents) << "event" << code << "could not be handled:" << e.Message();
    }
    if (StartupForm)
        StartupForm->HandleServerEvent(code);
    // Scan start and stop are held back because the side panel gets its own from
    // ScanBoardStartStop, which knows the display the trigger belongs to.
    if (code != kScanStarted && code != kScanStopped && Form_KyrMainSub)
        Form_KyrMainSub->HandleServerEvent(code);
}

void TForm_KyrMain::selectTiltedFibForScan(bool started)
{
    // With the selection held fixed on the tilted column's panel, the
    // operator chose the column and a scan leaves it alone.
    if (!IsSecondFIB() || !KyrCom)
        return;
    // Goes on only when the setting is known and is false; an empty result is treated like a fixed
    // selection.
    if (const std::optional<bool> fixed = SubFibContrastFixed(); !fixed || *fixed)
        return;
    if (started) {
        // With the column already selected there is nothing to settle, so the wait is skipped too.
        if (KyrCom->GetFibSelect())
            return;
        KyrCom->SetFibSelect(1);
        // The second column's contrast settles before the frame starts.
        const int wait = SubFibContrastWaitMs();
        // Sleep blocks the calling thread, so the scan start is not processed further until the
        // time is over.
        if (wait > 0)
            Sleep(wait);
    } else if (!(ScreenManager && AppForm && ScreenManager->IsScanningOfForm(AppForm))) {
        // The stop may belong to another screen, so column 0 returns only when this window's form
        // is no longer scanning. Without a screen manager or form, that counts as not scanning.
        KyrCom->SetFibSelect(0);
    }
}

void TForm_KyrMain::beamOnForScan(bool started)
{
    // Without a screen manager the beam counts as FIB, so a stop still reaches the blanking call
    // at the end.
    const uint8_t kind = ScreenManager ? ScreenManager->GetBeamKind(1) : kBeamFib;
    if (kind == kBeamEb) {
        // Only SEM type 3 is blanked through CANCom; for other types this method leaves the
        // electron beam as it is.
        if (!KyrCom || KyrCom->GetSemType() != 3 || !CANCom)
            return;
        // The A-type column's beam stays on while the other screen still scans it.
        if (started)
            CANCom->BeamBlankOff();
        else if (!(ScreenManager && ScreenManager->IsScanning(0) && ScreenManager->GetBeamKind(0) == kBeamEb))
            CANCom->BeamBlankOn();
    } else if (kind == kBeamAr) {
        if (FormArAdj)
            started ? FormArAdj->ArBeamOn() : FormArAdj->ArBeamOff();
    } else if (kind == kBeamFib && !started && KyrCom) {
        // For the ion beam only the stop acts here; a start passes through without a call.
        KyrCom->SetBeamBlankBit(kWordFalse);
    }
}

// Raises the magnification index of screen 1's beam to the minimum of its scan control. With a
// minimum of 3, index 1 becomes 3 and index 5 stays. An index already at the minimum is not set
// again, so a magnification event caused by the correction finds nothing more to do.
void TForm_KyrMain::enforceLowestMagnification()
{
    if (!ScreenManager || !ScreenManager->BeamCtrl)
        return;
    TBeamCtrl& beams = *ScreenManager->BeamCtrl;
    switch (ScreenManager->GetBeamKind(1)) {
    case kBeamEb:
        if (beams.EbScanCtrl && ScreenManager->GetEbMagIndex() < beams.EbScanCtrl->MagIndexMin)
            ScreenManager->SetEbMagIndex(beams.EbScanCtrl->MagIndexMin);
        break;
    case kBeamAr:
        if (beams.ArScanCtrl && ScreenManager->GetArMagIndex() < beams.ArScanCtrl->MagIndexMin)
            ScreenManager->SetArMagIndex(beams.ArScanCtrl->MagIndexMin);
        break;
    // Takes every kind other than EB and AR, the camera included, and holds it to the ion beam's
    // minimum.
    default:
        if (beams.FibScanCtrl && ScreenManager->GetFibMagIndex() < beams.FibScanCtrl->MagIndexMin)
            ScreenManager->SetFibMagIndex(beams.FibScanCtrl->MagIndexMin);
        break;
    }
}

void TForm_KyrMain::stageLimitExceeded()
{
    // The refused move ends the stage controller's Go: its wait and its
    // boxes are reset, the stage itself is not stopped.
    StageControlReleaseGo();
    // The operator's message comes before the check for the screen manager, which is needed only
    // for the log.
    if (FormShowMessage)
        FormShowMessage->ShowText(QStringLiteral("Stage Limit Over !"));
    if (!ScreenManager)
        return;
    const bool limitOn = maintewindow::StageLimitsOn();
    ScreenManager->WriteOperationLog(2,
        limitOn ? QStringLiteral("Stage Limit Over -------- Limit State is ON  ")
                : QStringLiteral("Stage Limit Over -------- Limit State is OFF "));
    // The arrays start at zero, so the log entry keeps its full set of lines when the link or the
    // limit table does not exist; the missing values then read 0.000.
    double pos[5] = {};
    if (KyrCom) {
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        KyrCom->GetStagePosition(x, y, z, t, r);
        // Packed in the same axis order as the limits below, so the columns of the log lines can
        // be compared.
        const float v[5] = { x, y, z, t, r };
        for (int i = 0; i < 5; ++i)
            pos[i] = v[i] / 1000.0;
    }
    ScreenManager->WriteOperationLog(1, Positions("Stg Posi", pos));
    double lower[5] = {};
    double upper[5] = {};
    // These limits are logged as they come, while stage readings and StageParam values are divided
    // by 1000 first.
    if (StageLimit) {
        const double lo[5] = { StageLimit->GetLimMinX(), StageLimit->GetLimMinY(), StageLimit->GetLimMinZ(),
            StageLimit->GetLimMinT(), StageLimit->GetLimMinR() };
        const double hi[5] = { StageLimit->GetLimMaxX(), StageLimit->GetLimMaxY(), StageLimit->GetLimMaxZ(),
            StageLimit->GetLimMaxT(), StageLimit->GetLimMaxR() };
        std::copy(std::begin(lo), std::end(lo), lower);
        std::copy(std::begin(hi), std::end(hi), upper);
    }
    ScreenManager->WriteOperationLog(1, Positions("LimitMIN", lower));
    ScreenManager->WriteOperationLog(1, Positions("LimitMAX", upper));
    double oleMin[5] = {};
    double oleMax[5] = {};
    if (KyrCom) {
        for (uint8_t axis = 0; axis < 5; ++axis) {
            double v = 0;
            // The fourth argument chooses the value: 4 fetches the lower limit of the axis, 5 the
            // upper one.
            KyrCom->StageParam(4, axis, v, 4, 0);
            oleMin[axis] = v / 1000.0;
            // Cleared again so that a call which leaves v untouched logs 0 and not the lower limit
            // a second time.
            v = 0;
            KyrCom->StageParam(4, axis, v, 5, 0);
            oleMax[axis] = v / 1000.0;
        }
    }
    ScreenManager->WriteOperationLog(1, Positions("OLE  MIN", oleMin));
    ScreenManager->WriteOperationLog(1, Positions("OLE  MAX", oleMax));
}

bool TForm_KyrMain::IsBeamKindScanning(uint8_t Kind) const
{
    if (!ScreenManager)
        return false;
    // Looks at both screens, since the beam may be scanning on the side panel's screen while the
    // main one shows another kind. A screen counts only with a screen control, the wanted kind and
    // a window that is scanning.
    for (int screen : { 0, 1 }) {
        TScreenCtrl* ctrl = screen == 0 ? ScreenManager->GetSubScreenCtrl() : ScreenManager->GetMainScreenCtrl();
        if (!ctrl || ScreenManager->GetBeamKind(screen) != Kind)
            continue;
        QWidget* window = screen == 0 ? (Form_KyrMainSub ? Form_KyrMainSub->AppForm : nullptr) : AppForm;
        if (window && ScreenManager->IsScanningOfForm(window))
            return true;
    }
    return false;
}

uint8_t TForm_KyrMain::ScanBoardOfBeam(uint8_t Kind) const
{
    // The conditional covers the whole && chain: board 1 needs both the option and the electron
    // beam, and all other cases give board 0.
    return Option && Option->IsOption(QStringLiteral("Monitoring SEM")) && Kind == kBeamEb ? 1 : 0;
}

void TForm_KyrMain::ScanBoardStartStop(QObject*, int BoardId, int TriggerType, int, int DisplayId)
{
    // With the camera on either screen the triggers are dropped altogether, also for the link.
    if (ScreenManager && (ScreenManager->GetBeamKind(1) == kBeamCamera || ScreenManager->GetBeamKind(0) == kBeamCamera))
        return;
    // Only the low byte identifies the display: 0x0102 and 0x0002 both mean display 2.
    const int display = DisplayId & 0xFF;
    TAxScanForm* sideScan = Form_KyrMainSub ? Form_KyrMainSub->AppScanControl : nullptr;
    const bool main = AppScanControl && (AppScanControl->DisplayId() & 0xFF) == display;
    // If both scan forms report the same display, the main window takes the trigger and the side
    // panel gets nothing.
    const bool side = !main && sideScan && (sideScan->DisplayId() & 0xFF) == display;
    if (main || side) {
        const int screen = main ? 1 : 0;
        const auto send = [&](int code) {
            // Calls the handler directly, so these codes do not enter the pairing list of the
            // link.
            if (main)
                HandleServerEvent(code);
            else
                Form_KyrMainSub->HandleServerEvent(code);
        };
        // TriggerType is read as bits here: 1 is a start, 2 a stop, and 3 sends both, the start
        // first.
        if (TriggerType & 1)
            send(kScanStarted);
        const uint8_t kind = ScreenManager ? ScreenManager->GetBeamKind(screen) : kBeamFib;
        // A start is taken from any board, a stop only from the one that serves the beam. With the
        // monitoring option and the electron beam that is board 1, so a stop from board 0 is
        // ignored.
        if ((TriggerType & 2) && ScanBoardOfBeam(kind) == (BoardId & 0xFF))
            send(kScanStopped);
    }
    if (!KyrCom)
        return;
    // Compared as a whole number, unlike the bit tests above: a combined trigger of 3 tells the
    // link nothing.
    if (TriggerType == 1) {
        KyrCom->NotifyScanStarted();
    } else if (TriggerType == 2) {
        // The link serves both screens, so it hears of a stop only when neither is scanning any
        // more.
        const bool scanning = ScreenManager
            && ((AppForm && ScreenManager->IsScanningOfForm(AppForm))
                || (Form_KyrMainSub && Form_KyrMainSub->AppForm
                    && ScreenManager->IsScanningOfForm(Form_KyrMainSub->AppForm)));
        if (!scanning)
            KyrCom->NotifyScanStopped();
    }
}
