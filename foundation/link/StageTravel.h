#pragma once
// The travel of each stage axis, against which every move the link sends to
// the stage controller is checked: a target outside it, or one that is not a
// number, is refused before it goes out, with a message naming the axis, the
// value and the travel. The controller takes thousandths in whole numbers, so
// a value past the travel would otherwise reach it wrapped or clipped.
//
// Axes 0..4: X, Y, Z, T, R. The travel is in millimetres and degrees; the
// link's moves are in thousandths (micrometres and millidegrees), as the
// controller takes them. The stage coordinates are centred as the controller
// counts them, so each travel reaches as far either way as the largest of the
// built-in stages does: X and Y 305 mm, Z 21.5 mm, T 90 and R 720 degrees
// (rotation turns either way).

#include "platform/instrument/OleError.h"

struct AxisTravel {
    double lower = 0;
    double upper = 0;
};

// The travel of the axis (0..4).
[[nodiscard]] AxisTravel StageTravelOf(int axis);

// The refusal of a target past its axis's travel: a failed link call
// (E_INVALIDARG) whose message names the axis, the value and the travel.
class EStageTravel : public EOleError
{
public:
    explicit EStageTravel(const QString& message)
        : EOleError(E_INVALIDARG, message)
    {
    }
};

// Raises EStageTravel when the target (in thousandths) is not a number or
// lies outside the axis's travel; a relative move is checked by its distance
// against the travel's length.
void CheckStageTarget(int axis, double thousandths, bool relative = false);
