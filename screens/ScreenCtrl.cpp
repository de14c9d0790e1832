/*
 * Keeps a screen's record in step with its scan control: the board follows from BeamKind, and
 * stopping a scan ends with the control's own display selected.
 */
#include "screens/ScreenCtrl.h"

#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"

TScreenCtrl::TScreenCtrl(uint8_t screenNo)
    : ScreenNo(screenNo)
{
}

void TScreenCtrl::SelectBoard()
{
    if (!ScanCtrl)
        return;
    ScanCtrl->SetActiveBoardId(BeamKind == 1 ? 1 : 0);
    // The record keeps what the control reports back, not what was requested.
    ActiveBoardId = static_cast<uint8_t>(ScanCtrl->ActiveBoardId() & 0xFF);
}

bool TScreenCtrl::StopScanAndSelectDisplay()
{
    if (!ScanCtrl)
        return false;
    SelectBoard();
    bool stopped = ScanCtrl->IsScanning() == 0;
    if (!stopped) {
        ScanCtrl->StopScanning();
        int counter = 0;
        for (;;) {
            if (++counter >= kStopPolls)
                break;
            ProcessMessages();
            Sleep(kStopPollMs);
            // Another handler may have switched the screen's window meanwhile.
            if (!ScanCtrl)
                return false;
            // Handlers run by ProcessMessages may have changed the beam or board, so the board is
            // selected again before the scan state is read.
            SelectBoard();
            if (ScanCtrl->IsScanning() == 0) {
                stopped = true;
                break;
            }
        }
    }
    // This is reached after a timeout too, so a false result can still come with the display
    // selected.
    ScanCtrl->SetActiveDispId(ScanCtrl->DisplayId());
    ActiveDispId = ScanCtrl->ActiveDispId();
    return stopped;
}
