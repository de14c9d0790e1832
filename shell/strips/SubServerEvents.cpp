// The hardware events for screen 0, which the main window's dispatcher
// passes on to the side panel.

#include <QLoggingCategory>

#include "columns/ar/ArAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/strips/scan/ImageTools.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureMainForm.h"
#include "screens/ImageInfo.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "shell/events/ServerEventCodes.h"
#include "shell/strips/BeamSwitch.h"

namespace
{
// Carries out the instrument's hardware events on screen 0. HandleServerEvent picks out the codes
// meant for this screen and turns them into beam control, button states, the magnification box and
// fresh image information, and passes scan starts and stops on to the panel's scan control.
// Blanking the electron beam also depends on the other screen, which IsBeamKindScanning looks at.
// An Exception thrown on the way is logged and goes no further, so the caller can carry on with
// the next event.
Q_LOGGING_CATEGORY(lcSubEvents, "kyr.shell.screen0.events")

constexpr int kFirstScreenCode = 1128;
// Both ends belong to the range: 1128 and 1139 pass, 1127 and 1140 are dropped. A code inside it
// without a case of its own does nothing.
constexpr int kLastScreenCode = 1139;

bool subEventButtonDown(const TSpeedButton* b)
{
    return b && b->Down();
}

bool aTypeSem()
{
    // Without an instrument link the answer is no, so the A-type branches are skipped.
    return KyrCom && KyrCom->GetSemType() == TKyrCom::kSemTypeA;
}

// Raises the current beam's index to the lowest one its scan control allows: with a minimum of 3,
// index 1 becomes 3 and index 5 stays. Kinds other than Eb and Ar take the ion beam's limit.
void enforceLowestMagnification()
{
    if (!ScreenManager || !ScreenManager->BeamCtrl)
        return;
    TBeamCtrl& beams = *ScreenManager->BeamCtrl;
    switch (ScreenManager->GetBeamKind(0)) {
    case beamkind::Eb:
        if (beams.EbScanCtrl && ScreenManager->GetEbMagIndex() < beams.EbScanCtrl->MagIndexMin)
            ScreenManager->SetEbMagIndex(beams.EbScanCtrl->MagIndexMin);
        break;
    case beamkind::Ar:
        if (beams.ArScanCtrl && ScreenManager->GetArMagIndex() < beams.ArScanCtrl->MagIndexMin)
            ScreenManager->SetArMagIndex(beams.ArScanCtrl->MagIndexMin);
        break;
    default:
        if (beams.FibScanCtrl && ScreenManager->GetFibMagIndex() < beams.FibScanCtrl->MagIndexMin)
            ScreenManager->SetFibMagIndex(beams.FibScanCtrl->MagIndexMin);
        break;
    }
}
} // namespace

bool TForm_KyrMainSub::IsBeamKindScanning(uint8_t Kind) const
{
    if (!ScreenManager)
        return false;
    // The order matters: entry 0 is this panel and entry 1 the main window, matching the screen
    // numbers of the loop.
    const TScreenTools* strips[2] = { this, Form_KyrMain };
    for (int screen : { 0, 1 }) {
        const TScreenTools* tools = strips[screen];
        // The beam kind is asked by strip number, but the scan state by the screen that
        // ScreenOfTools gives for the strip. A strip without an AppForm does not count as
        // scanning.
        if (ScreenManager->GetBeamKind(screen) == Kind && tools && tools->AppForm
            && ScreenManager->IsScanning(imagetools::ScreenOfTools(*tools)))
            return true;
    }
    return false;
}

void TForm_KyrMainSub::HandleServerEvent(int Code)
{
    if (!StartupFinished || Code < kFirstScreenCode || Code > kLastScreenCode)
        return;
    // Read once, before the event changes anything. Without a screen manager the ion beam is
    // assumed.
    const uint8_t kind = ScreenManager ? ScreenManager->GetBeamKind(0) : beamkind::Fib;
    // Passes the code on only when GetGenesis() is 0 and the panel has a scan control.
    const auto notifyScan = [this](int code) {
        if (GetGenesis() == 0 && ScreenManager)
            if (TAxScanForm* scan = imagetools::ControlOfTools(*this))
                scan->NotifyEvent(code);
    };
    try {
        switch (Code) {
        case servereventcodes::kStagePositionChanged:
            if (subEventButtonDown(SPB_Eye) || subEventButtonDown(BtnDetecCam))
                UpdateImageInfo();
            break;
        case servereventcodes::kScanStarted:
            if (kind == beamkind::Eb && aTypeSem() && CANCom)
                CANCom->BeamBlankOff();
            else if (kind == beamkind::Ar && FormArAdj)
                FormArAdj->ArBeamOn();
            UpdateImageInfo();
            // The eye button follows the scan, so it also goes down when the scan was not started
            // from this button.
            if (SPB_Eye && !EyeDown())
                SPB_Eye->setDown(true);
            notifyScan(Code);
            break;
        case servereventcodes::kScanStopped: {
            // The sub view's display marks itself not live with the scan core's live flag.
            if (kind == beamkind::Eb && aTypeSem()) {
                // The other screen may still scan the electron beam.
                if (CANCom && !IsBeamKindScanning(beamkind::Eb))
                    CANCom->BeamBlankOn();
            } else if (kind == beamkind::Ar) {
                if (KyrCom)
                    KyrCom->SetArStopValve(false);
            } else if (kind == beamkind::Fib) {
                if (KyrCom)
                    KyrCom->SetBeamBlankBit(kWordFalse);
            }
            // The result is dropped: a raw image that could not be saved does not stop the steps
            // below.
            if (ScreenManager && ScreenManager->CanSaveRawImage(0))
                (void)ScreenManager->SaveRawImage(0);
            EndPhotoScanAtStop();
            if (EyeDown())
                SPB_Eye->setDown(false);
            // The scale is passed to the process view or the measuring window only while that
            // application is selected on this screen.
            if (AppIndex == appsel::kProcessView && FactoryForm)
                FactoryForm->FollowImageScale();
            if (AppIndex == appsel::kMeasure && MeasureForm)
                MeasureForm->MeasureArea->SetScale(MeasureForm->ImageInfo->GetDispPitch());
            UpdateImageInfo();
            notifyScan(Code);
            break;
        }
        case servereventcodes::kMagnificationChanged:
            // Comes first, so that the index read below has already been raised to the minimum.
            enforceLowestMagnification();
            // While the user has the list open, the selection is not moved under the mouse.
            if (ScreenManager && !MagListDropped && CbBox_Mag) {
                const int32_t index
                    = kind == beamkind::Eb ? ScreenManager->GetEbMagIndex() : ScreenManager->GetFibMagIndex();
                // With 10 items, 0 to 9 are accepted, while -1 or 10 leaves the box as it was.
                if (index >= 0 && index < CbBox_Mag->Items().size())
                    CbBox_Mag->setItemIndex(index);
                if (subEventButtonDown(SPB_Eye))
                    UpdateImageInfo();
            }
            // Stands outside the test above, so it also runs while the list is open.
            if (ScreenManager)
                ScreenManager->ResyncReducedScan(0);
            break;
        case servereventcodes::kImageConditionChanged:
            if (subEventButtonDown(SPB_Eye))
                UpdateImageInfo();
            break;
        default:
            break;
        }
    } catch (const Exception& e) {
        qCWarning(lcSubEvents) << "event" << Code << "could not be handled on screen 0:" << e.Message();
    }
}
