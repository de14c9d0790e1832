#pragma once
// The automatic-processing parameters ("AutoProcPara.ini" in the common data
// location). So far only what the screens read of them: whether images are
// smoothed before matching and measurement. Each value is read from the file
// when it is asked for.

// "Pre-Smoothing" of section "Auto Exec Option"; true when the key, the file
// or the system information is missing.
[[nodiscard]] bool IsPreSmoothingOn();
