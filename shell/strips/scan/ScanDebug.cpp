/*
 * Reads the stretch settings from the scan-mode dialog and hands it debug lines; without the
 * dialog, stretch counts as off, the increments stay untouched and the line is dropped.
 */
#include "shell/strips/scan/ScanDebug.h"

#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/scanmode/ScanModeSetDlg.h"

namespace screenscan
{

bool ScanStretchSettings(int& incX, int& incY)
{
    if (!ScanModeSetDlg || !ScanModeSetDlg->CheckBox_StretchDo->Checked())
        return false;
    incX = ScanModeSetDlg->SpinEdit_ScanIncXStretch->value();
    incY = ScanModeSetDlg->SpinEdit_ScanIncYStretch->value();
    return true;
}

void AddScanDebugLine(const QString& line)
{
    if (ScanModeSetDlg)
        ScanModeSetDlg->AddScanDebugText(line);
}

} // namespace screenscan
