#pragma once
// The two SEM condition groups of a strip (J-type and monitoring SEM; A-type
// column), which both strips carry on the same place: six condition buttons
// in two rows of three, and a third row of the column's own tools.

class QWidget;

namespace striplayout
{
// Places the controls of both groups of a window that holds them; a control
// the window does not have is left out.
void LayOutSemConditionGroups(QWidget* window);
} // namespace striplayout
