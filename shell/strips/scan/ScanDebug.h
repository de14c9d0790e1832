#pragma once
// What the scan start reads from and writes to the scan-mode dialog: its
// stretch of the process view's scan and its debug memo.

#include <QString>

namespace screenscan
{
// True when the dialog's "CheckBox_StretchDo" is ticked; the increments are
// then its "SpinEdit_ScanIncXStretch" and "SpinEdit_ScanIncYStretch".
[[nodiscard]] bool ScanStretchSettings(int& incX, int& incY);
// Adds the line to the dialog's memo while the dialog is visible and the
// logged-in user's level is 3; otherwise nothing.
void AddScanDebugLine(const QString& line);
} // namespace screenscan
