#pragma once
// Fitting texts to the controls placed for them: the windows' pixel places
// were laid out for narrower fonts than ours, so a caption that does not fit
// its control gets the same face at the largest size that fits, and a grid's
// columns widen into the width the grid leaves unused. Places, order and the
// texts themselves stay as they are.

class QWidget;
class QTabWidget;
class TStringGrid;

// Whether the control's caption (label, button, radio item, check box, group
// title, radio group items) fits it whole at its present font.
[[nodiscard]] bool TextFitsControl(const QWidget* control);
// Makes the control's font a pixel smaller at a time, down to minPixels, until
// its text fits; returns whether it fits.
bool ShrinkFontToFit(QWidget* control, int minPixels = 11);
// Widens a grid's columns into the width it leaves unused, in proportion to
// what their texts lack, then makes the grid's font smaller (down to
// minPixels) while a text is still cut.
void FitGridColumns(TStringGrid* grid, int minPixels = 11);
// Makes a page control's tab font smaller (down to minPixels) until every
// tab, shown or hidden, fits its width side by side, so that no tab needs
// the scroll arrows to be reached.
void FitTabsToWidth(QTabWidget* pages, int minPixels = 11);
// All of these, for every control under root (root included).
void FitTextsToControls(QWidget* root, int minPixels = 11);
