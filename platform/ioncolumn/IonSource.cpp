/*
 * Models the source as a small state machine driven by the caller's clock. Each operation first
 * calls advance(), which finishes whatever has run out by then, and afterwards sets new stages and
 * end times. Emission, high voltage and beam share the single timer stageUntil_, and stageUp()
 * hands it from one to the next; heating and voltage changes have timers of their own. In all
 * three timers -1 means idle. The status methods only read this state, so they are as fresh as the
 * last advance().
 */
#include "platform/ioncolumn/IonSource.h"

namespace
{
constexpr double kEmissionMicroAmps = 2.0;
}

// Only the beam has a Stopping stage; emission and high voltage go off at once.
bool IonSource::busy() const
{
    return emission_ == Stage::Starting || hv_ == Stage::Starting || beam_ == Stage::Starting
        || beam_ == Stage::Stopping || heating() || accChanging();
}

double IonSource::emissionMicroAmps() const
{
    return emission_ == Stage::On ? kEmissionMicroAmps : 0.0;
}

void IonSource::advance(std::int64_t now)
{
    if (heatingUntil_ >= 0 && now >= heatingUntil_) {
        const std::int64_t done = heatingUntil_;
        // Cleared before startBeam(), which calls advance() again and would otherwise find the
        // same heating finished once more.
        heatingUntil_ = -1;
        flowWarning_ = false;
        if (startAfterHeating_) {
            startAfterHeating_ = false;
            // The beam starts from the moment heating ended, not from now, so late calls lose no
            // time: heating begun at 0 with the source off gives a beam at 5000 + 8000 = 13000,
            // even if advance() next runs at 20000.
            startBeam(done);
        }
    }
    if (accUntil_ >= 0 && now >= accUntil_) {
        accUntil_ = -1;
        accKV_ = pendingAcc_;
    }
    // Stages finish one after the other, each starting when the one before ended.
    while (stageUntil_ >= 0 && now >= stageUntil_)
        stageUp(stageUntil_);
}

// Ends one stage and sets the timer for the next waiting one, counted from the planned end.
// Emission is tested before high voltage because both may be marked Starting while the timer still
// belongs to emission.
void IonSource::stageUp(std::int64_t at)
{
    stageUntil_ = -1;
    if (beam_ == Stage::Stopping) {
        beam_ = Stage::Off;
        if (stopAll_) {
            hv_ = Stage::Off;
            emission_ = Stage::Off;
        }
        return;
    }
    if (emission_ == Stage::Starting) {
        emission_ = Stage::On;
        if (hv_ == Stage::Starting)
            stageUntil_ = at + kHighVoltageStartMs;
        else if (beam_ == Stage::Starting)
            stageUntil_ = at + kBeamStartMs;
        return;
    }
    if (hv_ == Stage::Starting) {
        hv_ = Stage::On;
        if (beam_ == Stage::Starting)
            stageUntil_ = at + kBeamStartMs;
        return;
    }
    if (beam_ == Stage::Starting)
        beam_ = Stage::On;
}

void IonSource::toggleEmission(std::int64_t now)
{
    advance(now);
    if (emission_ == Stage::Off) {
        emission_ = Stage::Starting;
        stageUntil_ = now + kEmissionStartMs;
        return;
    }
    // Switching off takes effect at once from any stage, without the cool-down that stopBeam()
    // runs.
    emission_ = hv_ = beam_ = Stage::Off;
    stageUntil_ = -1;
}

void IonSource::toggleHighVoltage(std::int64_t now)
{
    advance(now);
    if (hv_ == Stage::Off) {
        if (emission_ == Stage::Off)
            return;
        hv_ = Stage::Starting;
        // While emission is still warming up the timer is left to it; stageUp() gives high voltage
        // its 2000 ms afterwards.
        if (emission_ == Stage::On)
            stageUntil_ = now + kHighVoltageStartMs;
        return;
    }
    hv_ = beam_ = Stage::Off;
    // With emission still starting, the timer is emission's and must keep running.
    if (emission_ == Stage::On)
        stageUntil_ = -1;
}

void IonSource::startBeam(std::int64_t now)
{
    advance(now);
    if (beam_ == Stage::On || beam_ == Stage::Starting)
        return;
    beam_ = Stage::Starting;
    if (stageUntil_ >= 0 && (emission_ == Stage::Starting || hv_ == Stage::Starting))
        return; // the running stage carries on into the beam
    // From cold at 0, emission is on at 3000, high voltage at 5000 and the beam at 8000.
    if (emission_ == Stage::Off) {
        emission_ = Stage::Starting;
        hv_ = Stage::Starting;
        stageUntil_ = now + kEmissionStartMs;
    } else if (hv_ == Stage::Off) {
        hv_ = Stage::Starting;
        stageUntil_ = now + kHighVoltageStartMs;
    } else {
        stageUntil_ = now + kBeamStartMs;
    }
}

void IonSource::stopBeam(std::int64_t now, bool wholeSource)
{
    advance(now);
    if (beam_ == Stage::Off && !wholeSource)
        return;
    if (beam_ == Stage::Off && emission_ == Stage::Off)
        return;
    if (beam_ != Stage::On && beam_ != Stage::Stopping) {
        // Nothing burns yet: what was coming up for the beam stops at once;
        // emission already warming up carries on unless the source goes off.
        beam_ = Stage::Off;
        if (wholeSource) {
            emission_ = hv_ = Stage::Off;
            stageUntil_ = -1;
            return;
        }
        if (hv_ == Stage::Starting)
            hv_ = Stage::Off;
        if (emission_ != Stage::Starting)
            stageUntil_ = -1;
        return;
    }
    // Another stop during the cool-down runs it anew from now, and its wholeSource replaces the
    // earlier one.
    beam_ = Stage::Stopping;
    stopAll_ = wholeSource;
    stageUntil_ = now + kBeamStopMs;
}

void IonSource::heatThenStart(std::int64_t now)
{
    advance(now);
    heatingUntil_ = now + kHeatingMs;
    startAfterHeating_ = true;
}

void IonSource::selectAcc(double kV, std::int64_t now)
{
    advance(now);
    pendingAcc_ = kV;
    // With the beam on, accKV() keeps the old value until the change ends: 20 kV chosen at 1000
    // shows from 3000. Otherwise the new value holds at once and a change still running is
    // dropped.
    if (beam_ == Stage::On) {
        accUntil_ = now + kAccChangeMs;
    } else {
        accUntil_ = -1;
        accKV_ = kV;
    }
}

// The first match wins, so an error hides everything else. A cold start reads 1000, 1009, 1000
// again while the beam comes up, then 1010.
int IonSource::statusCode() const
{
    if (error_ != IonSourceError::None)
        return kError;
    if (heating())
        return kHeating;
    if (accChanging())
        return kChangingAcc;
    if (beam_ == Stage::Stopping)
        return kCoolDown;
    if (emission_ == Stage::Starting)
        return kWarmingUp;
    if (hv_ == Stage::Starting)
        return kConditioningHv;
    if (beam_ == Stage::Starting)
        return kWarmingUp;
    if (beam_ == Stage::On)
        return kBeamOn;
    return kBeamOff;
}

// Unlike the status code, the bits add up: beam on with the second group set and nothing else
// pending gives 0x10007. An error has no bit here.
int IonSource::statusWord() const
{
    int word = 0;
    if (emission_ == Stage::On)
        word |= kWordEmission;
    if (hv_ == Stage::On)
        word |= kWordHighVoltage;
    if (beam_ == Stage::On)
        word |= kWordBeam;
    if (busy())
        word |= kWordBusy;
    if (secondGroup_)
        word |= kWordSecondGroup;
    if (flowWarning_)
        word |= kWordFlowWarning;
    return word;
}
