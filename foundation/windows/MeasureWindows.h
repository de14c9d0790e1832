#pragma once
// Owned by the measurement window (measure/MeasureMainForm) and its line
// engine (measure/engine/LineCalc); implemented beside them in
// measure/MeasureWindowsCalls.cpp. Each answers nothing or false, and does
// nothing, while the window or engine does not exist.

#include <optional>

#include <QCursor>
#include <QString>

class TKYRDispInfo;

// The measurement window's area-edit button ("SPB_EditOnOff") is down.
[[nodiscard]] bool MeasureEditing();
// The window's recipe-edit button ("KyrBtn_EditRecipe") is down.
[[nodiscard]] bool MeasureEditingRecipe();
// The window's line number box ("SpinEdit_LineID") shows a line number;
// with a count, its upper bound is set to that count first.
void MeasureShowLineNumber(int value);
void MeasureShowLineNumber(int value, int count);
// The measurement as the window's buttons run it: the reference matching and
// repositioning ("Matching"); the measurement started ("Start" put down and
// its run started); whether it still runs (that button down); the button
// released without its handler, for a run that never ended.
void MeasureRunMatching();
void MeasureStartMeasurement();
[[nodiscard]] bool MeasureRunning();
void MeasureReleaseStart();
// The window's measure page shown.
void MeasureShowMeasurePage();
// The information overlay over the window's image.
[[nodiscard]] TKYRDispInfo* MeasureDispInfo();
// A measurement-recipe folder as recipes and points keep it: relative to
// the common data location when it lies there ("Measure_Recipe\Name"), so a
// copied or moved root finds its own recipes; the folder unchanged elsewhere.
[[nodiscard]] QString MeasureRecipeStoredName(const QString& folder);
// The folder a kept name stands for: a relative name lies in the common data
// location, any other is a folder of its own (Windows paths mapped).
[[nodiscard]] QString MeasureRecipeFolder(const QString& stored);
// Loads the recipe of a folder into the window (false when the folder holds
// none or a file of it cannot be read, with a message); clears the chosen one.
// The folder may be a kept name.
[[nodiscard]] bool MeasureLoadRecipe(const QString& folder);
void MeasureClearRecipe();
// The recipe's cross-section mode set (cross) or cleared, and the window's
// caption for it ("for CrossSection" or "for Surface") shown.
void MeasureSetCrossMode(bool cross);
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
