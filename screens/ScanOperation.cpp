/*
 * Runs the chamber camera's image on a scan control and moves one shared live view between pages.
 * StartCameraView lights the chamber, starts the camera and polls until the control reports a
 * scan; StopCameraView undoes this. For the live view, LeaveView waits for the scan to end,
 * DetachView comes before a move and AttachView after it. The waits process messages, so other
 * handlers can run in the middle of a call.
 */
#include "screens/ScanOperation.h"

#include <QLoggingCategory>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcScanOperation, "kyr.screens.scanoperation")

namespace
{
// The maintenance window's chamber-light button, off while the camera view runs.
void enableLightOff(bool enabled)
{
    maintewindow::EnableLightOff(enabled);
}

bool cameraRuns(TAxScanForm* c)
{
    return (c->StatusWord() & kAxStatusCamera) != 0;
}
} // namespace

bool TScanOperation::StartCameraView(TAxScanForm* c)
{
    if (!c)
        return false;
    // The button is disabled before the waits below, because messages are processed there and a
    // click could switch the light off while the camera is starting.
    enableLightOff(false);
    const bool lightOn = Link && Link->IsLightOn();
    // A lit chamber with the camera already running needs no settling, so a restart skips the
    // wait. With no link, lightOn is false and this branch is taken.
    if (!lightOn || !cameraRuns(c)) {
        if (Link)
            Link->SetLight(true);
        else
            qCWarning(lcScanOperation) << "no instrument link: the chamber light was not switched on";
        const bool infrared
            = MainHasOption("IR CCD");
        if (!infrared)
            WaitWithMessages(kLightSettleMs);
    }
    c->StartCamera(480, 480, c->width(), c->height());
    const int64_t start = GetTickCount();
    while (c->IsScanning() == 0) {
        if (GetTickCount() - start >= kCameraStartMs) {
            qCWarning(lcScanOperation) << "the camera image did not start";
            MessageDlgPos(QStringLiteral("The chamber camera's image did not start."), TMsgDlgType::mtError, mbOK, 0,
                kMessageX, kMessageY);
            return false;
        }
        ProcessMessages();
        Sleep(kPollMs);
    }
    return true;
}

void TScanOperation::StopCameraView(TAxScanForm* c)
{
    if (!c)
        return;
    // Board 0 is selected even when nothing is running. The test below then leaves a scan that is
    // not the camera's untouched.
    c->SetActiveBoardId(0);
    if (c->IsScanning() == 0 || !cameraRuns(c))
        return;
    c->StopScanning();
    if (Link)
        Link->SetLight(false);
    else
        qCWarning(lcScanOperation) << "no instrument link: the chamber light was not switched off";
    enableLightOff(true);
}

void TScanOperation::AttachView()
{
    if (!LiveView || !DisplayControl)
        return;
    const QRect client = LiveView->rect();
    for (QObject* o : LiveView->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Only child widgets that exactly cover the view are resized; smaller ones and separate
        // windows keep their geometry.
        if (w && !w->isWindow() && w->geometry() == client)
            w->resize(DisplayControl->width(), DisplayControl->height());
    }
    DisplayControl->Attach();
}

void TScanOperation::DetachView()
{
    if (LiveView)
        LiveView->WindowMove = true;
    if (DisplayControl)
        DisplayControl->Detach();
}

bool TScanOperation::IsViewScanning() const
{
    return LiveView && ScreenManager && ScreenManager->IsScanningOfForm(ScreenManager->GetActiveImageForm());
}

bool TScanOperation::LeaveView()
{
    if (!LiveView)
        return true;
    EnableMainStrip(false);
    bool ended = true;
    if (IsViewScanning()) {
        const int64_t start = GetTickCount();
        // The condition looks up the view and the active form again on each pass, so the wait also
        // ends when the live view is destroyed meanwhile.
        while (IsViewScanning()) {
            if (GetTickCount() - start >= kLeaveScanMs) {
                ended = false;
                break;
            }
            ProcessMessages();
            Sleep(kPollMs);
        }
        if (!ended) {
            qCWarning(lcScanOperation) << "the live scan did not end on leaving its page; halted";
            if (ScreenManager)
                ScreenManager->StopScanControlOfForm(ScreenManager->GetActiveImageForm());
            MessageDlgPos(QStringLiteral("The live scan did not end and was halted."), TMsgDlgType::mtWarning, mbOK, 0,
                kMessageX, kMessageY);
        }
        // A halted scan gets this pause too; a view that was not scanning on entry skips it.
        WaitWithMessages(kLeaveSettleMs);
    }
    // LiveView is tested again because the message processing above may have destroyed it.
    if (LiveView)
        LiveView->WindowMove = true;
    EnableMainStrip(true);
    return ended;
}
