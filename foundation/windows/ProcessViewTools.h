#pragma once
// Owned by the processing view's tool windows (process_view/): the drift
// correction window, the thickness analyser, the ACB area editor, the
// end-point monitor, the monitor review and its property window.
// Implemented beside them in process_view/ProcessViewToolsCalls.cpp. Each
// does nothing while its window does not exist.

#include <cstdint>
#include <optional>

#include <QString>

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

// --- the drift correction window's sequence and settings (nothing, or no
// value, without the window) ---
// The window's sequence timer ("Timer_DriftCorrect") set running or halted,
// at a step of the sequence when one is given (the timer's tag).
void DriftCorrectRunSequence(bool run, std::optional<int> step = std::nullopt);
// The step the sequence is at (the timer's tag); -1 without the window.
[[nodiscard]] std::intptr_t DriftCorrectSequenceStep();
// The sequence put at a step (the timer's tag), running or halted as it was.
void DriftCorrectSetSequenceStep(int step);
// The contrast settling wait (ms, "SpinEditl_CotrastSetWaitTime").
[[nodiscard]] std::optional<int> DriftCorrectContrastWaitTime();

// The thickness analyser's "adjust position" choice
// ("CheckBoxEnableAdjustPosi"); false without the window.
[[nodiscard]] bool ThicknessAnalyserAdjustsPosition();

// --- the end-point monitor's reference curve and monitoring area, as its
// buttons do them (nothing, or false, without the window) ---
// The reference curve shown or hidden in turn ("BtnDispRef" toggled and its
// click handler run); true when it is now shown.
bool EndPointToggleReference();
// The sampled curve saved as the reference ("BtnSaveRef").
void EndPointSaveReference();
// The monitoring area edited ("KyrBtnChangeMonitoringArea").
void EndPointChangeMonitoringArea();

// --- the monitor review window (process_view/monitor/MSEMImageForm) ---
// A record started as its record button ("KyrBtn_Rec") starts one, unless
// one is going on already (which keeps its folder and its count).
void MonitorReviewStartRecord();
// The record button put down without starting a new record: the images of
// the coming processing are recorded to the record's folder as it stands.
void MonitorReviewKeepRecording();
// The review page ("TabSheet_Review") brought to the front and the window
// shown.
void MonitorReviewShow();
// The cut-and-see utility window shown; nothing without it.
void CutSeeUtilityShow();
// The monitoring property window shows the record's image folder
// ("Label_Path").
void MonitoringPropertyShowPath(const QString& path);
// The step the monitor review's sequence ("Timer_MSEMSeq") is at; nothing
// without the window.
[[nodiscard]] std::optional<std::intptr_t> MonitorReviewSequenceStep();
// The monitoring property window's magnification ("CbBox_Mag") moved one
// step (+1 up, -1 down) while it stays within lowest..highest and the list;
// the index and text it then shows, nothing when it did not move or without
// the window.
struct MonitoringPropertyMag {
    int index = 0;
    QString text;
};
[[nodiscard]] std::optional<MonitoringPropertyMag> MonitoringPropertyStepMag(int step, int lowest, int highest);
