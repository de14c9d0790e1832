#pragma once
// The steps around a scan control that several windows share: the chamber
// camera's image on a screen's scan control (light on, settled, camera
// started; camera stopped, light off), and the live view that the linkage,
// service and maintenance windows host on their pages in turn. The main
// window makes one while it sets up the scan controls and hands it the GUI
// thread's instrument link.

#include <QPointer>

#include "platform/axgen/AxGenForm.h"
#include "platform/axscan/AxScanForm.h"

class TKyrCom;

class TScanOperation
{
public:
    // The page that shows the live image sets both before the view operations.
    TKyrCom* Link = nullptr;
    QPointer<TAxGenForm> DisplayControl;
    QPointer<TAxScanForm> LiveView;

    void SetKyrCom(TKyrCom* link) { Link = link; }

    // False, after a message, when the camera image did not start within
    // kCameraStartMs; false for no control.
    bool StartCameraView(TAxScanForm* control);
    void StopCameraView(TAxScanForm* control);
    // After the live view has been placed on a page: its children filling it
    // take the display control's size, then the display control attaches.
    void AttachView();
    // Before the live view is moved.
    void DetachView();
    // When a page that shows the live image is left: the main window waits,
    // disabled, for the active screen's scan to end and 1 s more. A scan
    // still running after kLeaveScanMs is halted, with a message; false then.
    bool LeaveView();
    [[nodiscard]] bool IsViewScanning() const;

    // The visible-light camera waits this long for the chamber light.
    static constexpr int kLightSettleMs = 3000;
    static constexpr int kCameraStartMs = 10000;
    static constexpr int kLeaveScanMs = 120000;
    static constexpr int kLeaveSettleMs = 1000;
    static constexpr int kPollMs = 10;
};
