#pragma once
// The automatic sequence of the auto execution window: the steps that the
// queues of a run are built from. A step takes no arguments and returns an
// integer: above 0 done, 0 or below run again after 0.1 s. So far the gas
// injector steps and the wait; the run itself and its queues come with the
// sequence.

#include <cstdint>

class TGasGunData;

class TAutoProcSequence
{
public:
    TAutoProcSequence() = default;

    // Waits the given time while the program stays responsive: in 0.1 s
    // slices that process pending messages.
    void Wait(double seconds);

    // Raises the process view's current gas injector when it is down.
    int32_t StepGasGunUp();
    // 1 when the last gas step moved nothing or the injector is at its up
    // position.
    int32_t StepWaitGasGunUp();

    // Set by a gas step that commanded the injector, so that the following
    // wait step knows whether to wait.
    bool GasGunMoved = false;

private:
    // The process view's current gas item (nullptr when none).
    [[nodiscard]] static TGasGunData* currentGas();
};
