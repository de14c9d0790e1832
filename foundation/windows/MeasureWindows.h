#pragma once
// Owned by the measurement window (measure/MeasureMainForm) and its line
// engine (measure/engine/LineCalc); implemented beside them in
// measure/MeasureWindowsCalls.cpp. Each answers nothing or false, and does
// nothing, while the window or engine does not exist.

#include <optional>

#include <QCursor>
#include <QString>

// The measurement window's area-edit button ("SPB_EditOnOff") is down.
[[nodiscard]] bool MeasureEditing();
// The mouse cursor over the measurement window's image panel.
[[nodiscard]] std::optional<QCursor> MeasureImageCursor();
void MeasureSetImageCursor(const QCursor& cursor);
// The line profile shown (the engine made first when there is none), as the
// window's "Profile" button does.
void MeasureShowProfile();
// The line engine (made by the measurement window on its first need):
// whether it exists, a picture file loaded into it, its length window
// cleared, every line (or every cross line) of its recipe measured; each
// false, or nothing done, without the engine.
[[nodiscard]] bool MeasureEngineExists();
[[nodiscard]] bool MeasureEngineLoadImageFile(const QString& fileName);
void MeasureClearLengthForm();
[[nodiscard]] bool MeasureEngineMeasureAll(bool cross);
