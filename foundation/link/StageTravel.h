#pragma once
// The travel of each stage axis, against which every move the link sends to
// the stage controller is checked: a target outside it, or one that is not a
// number, is refused before it goes out, with a message naming the axis, the
// value and the travel. The controller takes thousandths in whole numbers, so
// a value past the travel would otherwise reach it wrapped or clipped.
//
// Axes 0..4: X, Y, Z, T, R. The travel is in millimetres and degrees; the
// link's moves are in thousandths (micrometres and millidegrees), as the
// controller takes them.
//
// Why one travel for every machine, and not the machine range of the
// machine in use ("StageLimit.ini", rows OrgMin/OrgMax of the limit table):
// that range is counted from an origin at one end of each axis (X 0 to
// 205 mm on a 200 mm stage), while where the controller counts from is its
// own setting (the stage origin adjustment): the simulated controller, and
// every caller and test with it, counts X and Y from the centre of the
// travel (a 150 mm stage runs -75 to 75 mm). Checked against the machine
// range, half of every machine's real travel would be refused. The travel
// here holds both ways of counting for every built-in stage: each axis
// reaches as far either way as the longest stroke does, X and Y 327 mm (the
// KYR-DE stage), Z 21.5 mm, T 90 and R 720 degrees (rotation turns either
// way). The window that keeps the stage inside the machine's own range and
// the operator's limits is the one the stage limits program into the
// controller, which refuses a move past it and reports the violation.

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
