#pragma once
// What a processing run of the process view has done so far. A waiter that
// sees it change knows the run still advances; the same mark for a long time
// means the run stalled.

#include <cstdint>

struct TProcessingProgress {
    int32_t Area = -1; // the area being processed
    uint8_t State = 0; // the state of the run's machine
    double Done = 0.0; // the processing time done, microseconds
    int32_t AreaDone = 0; // the scans the area has done
    int32_t Frame = 0; // the frame counter of the view's scan control
    bool operator==(const TProcessingProgress&) const = default;
};
