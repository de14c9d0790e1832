#pragma once
// The slot grid of the commander and the sample loader view: one column of
// 25 rows, slot 1 at the bottom, coloured by the chosen pod's slot map
// (-1 not reported, 0 empty, 1 a sample, 2 to 8 abnormal), the selected
// slot ringed in lime. Selecting a cell selects that slot.

#include <functional>

#include "platform/vcl/Graphics.h"

class TStringGrid;

namespace slotmap
{

constexpr int kRows = 25;

// Sets the grid up; onSelect gets the slot index (0 is slot 1).
void Setup(TStringGrid* grid, TColor unreportedText, const std::function<void(int slot)>& onSelect);
// Fills the grid from the robot controller's map of the source (0 or 1;
// any other source shows every slot unreported).
void Draw(TStringGrid* grid, int source);
// The slot index a row shows, and back.
[[nodiscard]] constexpr int SlotOfRow(int row) { return kRows - 1 - row; }
// Colours of a map value: text and background.
[[nodiscard]] std::pair<TColor, TColor> Colours(int value, TColor unreportedText);

}  // namespace slotmap
