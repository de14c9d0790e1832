#pragma once
// The ion source as its controller runs it: emission, high voltage and beam
// come on through timed stages (warming up, conditioning), go off through a
// cool-down, the acceleration voltage changes over a few seconds while the
// beam is on, and a pending flow-check warning can be cleared by heating.
// Time is given by the caller in milliseconds; nothing here waits.

#include <cstdint>

enum class IonSourceError : int {
    None = 0,
    ChamberNotReady = 30, // the ion-gun chamber is not evacuated
    SupplyOff = 31, // the ion-gun supply is off
};

class IonSource
{
public:
    static constexpr std::int64_t kEmissionStartMs = 3000;
    static constexpr std::int64_t kHighVoltageStartMs = 2000;
    static constexpr std::int64_t kBeamStartMs = 3000;
    static constexpr std::int64_t kBeamStopMs = 2000;
    static constexpr std::int64_t kHeatingMs = 5000;
    static constexpr std::int64_t kAccChangeMs = 2000;

    // Status codes.
    static constexpr int kWarmingUp = 1000;
    static constexpr int kHeating = 1001;
    static constexpr int kCoolDown = 1007;
    static constexpr int kConditioningHv = 1009;
    static constexpr int kBeamOn = 1010;
    static constexpr int kBeamOff = 1011;
    static constexpr int kError = 1020;
    static constexpr int kChangingAcc = 1022;

    // Status word bits.
    static constexpr int kWordEmission = 0x1;
    static constexpr int kWordHighVoltage = 0x2;
    static constexpr int kWordBeam = 0x4;
    static constexpr int kWordBusy = 0x8;
    static constexpr int kWordSecondGroup = 0x10000; // a controller with its own emission and HV buttons
    static constexpr int kWordFlowWarning = 0x80000; // heating is advised before the next start

    // Brings the timed stages up to now.
    void advance(std::int64_t now);

    // Emission on (warming up) or off (everything off).
    void toggleEmission(std::int64_t now);
    // High voltage on (conditioning; needs emission) or off (beam off too).
    void toggleHighVoltage(std::int64_t now);
    // Beam on: every stage not yet on comes on, ending with the beam.
    void startBeam(std::int64_t now);
    // Beam off, through the cool-down; wholeSource also ends emission and HV.
    void stopBeam(std::int64_t now, bool wholeSource);
    // Heating clears the flow-check warning, then the beam starts.
    void heatThenStart(std::int64_t now);
    // A new acceleration voltage: at once with the beam off, else after a change.
    void selectAcc(double kV, std::int64_t now);

    // Flushing: the controller cleans the emitter now and then on its own;
    // processing waits while it does, and locks the automatic flush while it
    // runs. A controller may refuse the lock.
    void setFlushing(bool on) { flushing_ = on; }
    [[nodiscard]] bool flushing() const { return flushing_; }
    void setFlushLockRefused(bool refused) { flushLockRefused_ = refused; }
    // Locks (true) or frees (false) the automatic flush; false when refused.
    bool lockAutoFlush(bool lock)
    {
        if (lock && flushLockRefused_)
            return false;
        autoFlushLocked_ = lock;
        return true;
    }
    [[nodiscard]] bool autoFlushLocked() const { return autoFlushLocked_; }
    // The automatic flush's schedule: whether it is on and how many hours
    // remain until it next runs.
    void setAutoFlushSchedule(bool on, double hoursToNext)
    {
        autoFlushOn_ = on;
        hoursToFlush_ = hoursToNext;
    }
    [[nodiscard]] bool autoFlushOn() const { return autoFlushOn_; }
    [[nodiscard]] double hoursToFlush() const { return hoursToFlush_; }
    void setFlowWarning(bool on) { flowWarning_ = on; }
    void setSecondGroup(bool on) { secondGroup_ = on; }
    void setError(IonSourceError error) { error_ = error; }

    [[nodiscard]] IonSourceError error() const { return error_; }
    [[nodiscard]] bool emissionOn() const { return emission_ == Stage::On; }
    [[nodiscard]] bool emissionStarting() const { return emission_ == Stage::Starting; }
    [[nodiscard]] bool highVoltageOn() const { return hv_ == Stage::On; }
    [[nodiscard]] bool highVoltageStarting() const { return hv_ == Stage::Starting; }
    [[nodiscard]] bool beamOn() const { return beam_ == Stage::On; }
    [[nodiscard]] bool beamStarting() const { return beam_ == Stage::Starting; }
    [[nodiscard]] bool beamStopping() const { return beam_ == Stage::Stopping; }
    [[nodiscard]] bool heating() const { return heatingUntil_ >= 0; }
    [[nodiscard]] bool accChanging() const { return accUntil_ >= 0; }
    [[nodiscard]] bool flowWarning() const { return flowWarning_; }
    // Something is on its way on or off.
    [[nodiscard]] bool busy() const;
    [[nodiscard]] double accKV() const { return accKV_; }
    // Emission current in microamperes.
    [[nodiscard]] double emissionMicroAmps() const;

    [[nodiscard]] int statusCode() const;
    [[nodiscard]] int statusWord() const;

private:
    enum class Stage { Off, Starting, On, Stopping };
    void stageUp(std::int64_t now);
    Stage emission_ = Stage::Off;
    Stage hv_ = Stage::Off;
    Stage beam_ = Stage::Off;
    std::int64_t stageUntil_ = -1; // end of the stage now running
    bool stopAll_ = false;
    std::int64_t heatingUntil_ = -1;
    std::int64_t accUntil_ = -1;
    double accKV_ = 30.0;
    double pendingAcc_ = 30.0;
    bool flowWarning_ = false;
    bool secondGroup_ = true;
    bool startAfterHeating_ = false;
    IonSourceError error_ = IonSourceError::None;
    bool flushing_ = false;
    bool flushLockRefused_ = false;
    bool autoFlushLocked_ = false;
    bool autoFlushOn_ = false;
    double hoursToFlush_ = 24.0;
};
