#pragma once
// Owned by the processing view's tool windows (process_view/): the drift
// correction window, the thickness analyser and the ACB area editor.
// Implemented beside them in process_view/ProcessViewToolsCalls.cpp. Each
// does nothing while its window does not exist.

class QString;

// The drift correction window exists (its files below can be read and written).
[[nodiscard]] bool DriftCorrectWindowExists();
// The drift correction window's parameters (".dfp") and drift status (".dfs")
// loaded from or saved to a file.
void DriftCorrectLoadParameters(const QString& fileName);
void DriftCorrectSaveParameters(const QString& fileName);
void DriftCorrectLoadStatus(const QString& fileName);
void DriftCorrectSaveStatus(const QString& fileName);

// The thickness analyser's monitoring data cleared.
void ThicknessAnalyserClearMonitoring();

// The ACB area editor placed at the screen's corner and shown editing the
// masking area.
void EditAcbAreaShowMasking();
