/*
 * Plays the column's side of the CAN bus. Incoming frames are recorded and sorted by identifier
 * range to a node's handler, which changes the shared state and may answer through the output
 * callback; a timer can send status frames as well. One mutex guards the state and the record, and
 * it is held while answers go out. The EO handler and its report functions take no lock themselves
 * and rely on their caller for it. The fault setters change the same state, so their effect shows
 * in later frames.
 */
#include "platform/can/SimACanColumn.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/can/CanFrame.h"

namespace simacancolumn
{
// The column the simulated instrument's SEM picture follows.
std::mutex liveMutex;
// Not owned. The newest column built replaces the one before; null when that one is gone.
SimACanColumn* live = nullptr;

// The two 16-bit values of a calibration pair into a range's X and Y.
void keepPair(std::array<int16_t, 6>& values, int range, const TCanObject& f)
{
    // Range 0 fills places 0 and 1, range 1 places 2 and 3, range 2 places 4 and 5; any other
    // range would fall outside the six values.
    values[static_cast<size_t>(range * 2)] = CanI16(f, 0);
    values[static_cast<size_t>(range * 2 + 1)] = CanI16(f, 2);
}
} // namespace simacancolumn

SimACanColumn::SimACanColumn(Output output)
    : output_(std::move(output))
{
    for (const char letter : { 'E', 'X', 'I', 'H', 'L', 'C', 'S', 'U', 'A', 'W', 'F' })
        s_.supplies[letter] = {};
    std::lock_guard lock(simacancolumn::liveMutex);
    simacancolumn::live = this;
}

SimACanColumn::~SimACanColumn()
{
    std::lock_guard lock(simacancolumn::liveMutex);
    // An older column that goes away leaves a newer one in place.
    if (simacancolumn::live == this)
        simacancolumn::live = nullptr;
}

SimACanColumn::ScanStretch SimACanColumn::scanStretch(int magIndex) const
{
    std::lock_guard lock(mutex_);
    // Range 0 ends at kCoarseLastMagIndex inclusive, range 1 at kMediumLastMagIndex inclusive, and
    // range 2 is everything above.
    const size_t range = magIndex <= kCoarseLastMagIndex ? 0 : magIndex > kMediumLastMagIndex ? 2 : 1;
    ScanStretch out;
    // A stored word equal to kNominalMagAdjust gives a stretch of 1.0.
    out.x = s_.magAdjust[range * 2] / kNominalMagAdjust;
    out.y = s_.magAdjust[range * 2 + 1] / kNominalMagAdjust;
    // A column that got nonsense still scans something.
    if (out.x <= 0.0)
        out.x = 1.0;
    if (out.y <= 0.0)
        out.y = 1.0;
    return out;
}

SimACanColumn::ScanStretch SimACanColumn::LiveScanStretch(int magIndex)
{
    // Held during the whole call, so the column's destructor has to wait until the values are
    // read. Here liveMutex is locked before the column's own mutex; code that needs both must keep
    // that order.
    std::lock_guard lock(simacancolumn::liveMutex);
    return simacancolumn::live ? simacancolumn::live->scanStretch(magIndex) : ScanStretch {};
}

void SimACanColumn::emitFrame(const TCanObject& f)
{
    if (output_)
        output_(f);
}

void SimACanColumn::receive(const TCanObject& frame)
{
    std::lock_guard lock(mutex_);
    // On a dead bus a frame is neither recorded nor answered.
    if (s_.busDead)
        return;
    received_.push_back(frame);
    // Grows in step with received_: the time at an index belongs to the frame at the same index.
    receivedAt_.push_back(GetTickCount());
    if (frame.Id >= 0x500 && frame.Id <= 0x5FF)
        handleEO(frame);
    else if (frame.Id >= 0x600 && frame.Id <= 0x6FF)
        handleEHT(frame);
    else if (frame.Id >= 0x400 && frame.Id <= 0x4FF)
        handleVAC(frame);
}

void SimACanColumn::sendStatusFrames()
{
    std::lock_guard lock(mutex_);
    if (s_.busDead)
        return;
    stepSupplies();
    stepTemperature();
    reportVacStatus();
    reportEHTStatus();
    for (const char letter : { 'E', 'X', 'I', 'H', 'L' })
        reportSupply(letter);
    // Even rounds report with 2 and odd rounds with 1, so the two take turns from one call to the
    // next.
    reportLocks(round_++ % 2 == 0 ? 2 : 1);
    reportGauges();
    reportEO(0x18B);
}

void SimACanColumn::setStatusInterval(int intervalMs)
{
    // An interval of 0 or less destroys the timer and so stops the periodic frames. A later
    // positive one builds it again.
    if (intervalMs <= 0) {
        timer_.reset();
        return;
    }
    if (!timer_) {
        timer_ = std::make_unique<TTimer>();
        timer_->OnTimer = [this] { sendStatusFrames(); };
    }
    timer_->setInterval(intervalMs);
    timer_->setEnabled(true);
}

// ---------------------------------------------------------------- faults

void SimACanColumn::setLinkTestEcho(bool on)
{
    std::lock_guard lock(mutex_);
    s_.linkTestEcho = on;
}

void SimACanColumn::setTouch(bool on)
{
    std::lock_guard lock(mutex_);
    s_.touchState = on ? 10 : 0;
}

void SimACanColumn::setLockStates(uint8_t sci, uint8_t filament, uint8_t eht)
{
    std::lock_guard lock(mutex_);
    s_.sciLock = sci;
    s_.filamentLock = filament;
    s_.ehtLock = eht;
}

void SimACanColumn::setSupplyState(int supply, uint8_t code)
{
    std::lock_guard lock(mutex_);
    // A supply number outside the table is ignored.
    if (supply >= 0 && supply < int(s_.supplyStateFaults.size()))
        s_.supplyStateFaults[supply] = code;
}

void SimACanColumn::releaseSupplyState(int supply)
{
    std::lock_guard lock(mutex_);
    // Codes come in as 0 to 255, which leaves -1 free to mark a supply without a forced state.
    if (supply >= 0 && supply < int(s_.supplyStateFaults.size()))
        s_.supplyStateFaults[supply] = -1;
}

void SimACanColumn::setEhtStatus(uint8_t status)
{
    std::lock_guard lock(mutex_);
    s_.ehtStatus = status;
}

void SimACanColumn::setV3Stuck(bool stuck)
{
    std::lock_guard lock(mutex_);
    s_.v3Stuck = stuck;
    // Sticking also sets the state to 0 and cancels an opening already timed. Ending it restores
    // neither.
    if (stuck) {
        s_.v3State = 0;
        s_.v3OpensAt = -1;
    }
}

void SimACanColumn::setIpsState(uint8_t state)
{
    std::lock_guard lock(mutex_);
    s_.ipsState = state;
}

void SimACanColumn::setWaterFlow(bool flowing)
{
    std::lock_guard lock(mutex_);
    s_.waterFlow = flowing ? 1 : 0;
}

void SimACanColumn::setV3OpeningDelay(int ms)
{
    std::lock_guard lock(mutex_);
    s_.v3OpeningDelayMs = std::max(0, ms);
}

void SimACanColumn::setBakeState(uint8_t state)
{
    std::lock_guard lock(mutex_);
    s_.bakeState = state;
}

void SimACanColumn::setTemperature(uint16_t tenths)
{
    std::lock_guard lock(mutex_);
    s_.temperature = tenths;
}

void SimACanColumn::setBusDead(bool dead)
{
    std::lock_guard lock(mutex_);
    // Silences receive() and sendStatusFrames() alike; the state and the frames recorded so far
    // are kept.
    s_.busDead = dead;
}

bool SimACanColumn::busDead() const
{
    std::lock_guard lock(mutex_);
    return s_.busDead;
}

std::vector<TCanObject> SimACanColumn::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<int64_t> SimACanColumn::receivedAt() const
{
    // A copy under its own lock: a frame arriving between received() and this call makes the two
    // lists differ in length.
    std::lock_guard lock(mutex_);
    return receivedAt_;
}

void SimACanColumn::clearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
    receivedAt_.clear();
}

SimACanColumn::State SimACanColumn::state() const
{
    std::lock_guard lock(mutex_);
    return s_;
}

// ---------------------------------------------------------------- EO node

void SimACanColumn::handleEO(const TCanObject& f)
{
    // Settings that have a reply are stored first and then reported from the state, so the answer
    // shows what was kept. 0x501, for example, is answered by 0x193. The calibration words further
    // down are stored without an answer.
    switch (f.Id) {
    case 0x501:
        s_.gunAlignX = CanI16(f, 0);
        s_.gunAlignY = CanI16(f, 2);
        reportEO(0x193);
        break;
    case 0x502:
        s_.apAlignX = CanI16(f, 0);
        s_.apAlignY = CanI16(f, 2);
        s_.apNo = CanU8(f, 4);
        reportEO(0x192);
        break;
    case 0x505:
        s_.ol = CanI32(f, 0);
        s_.olFine = CanI16(f, 4);
        reportEO(0x18D);
        break;
    case 0x509:
        s_.magnification = CanI32(f, 0);
        reportEO(0x191);
        break;
    case 0x50A:
        s_.stigmaX = CanI16(f, 0);
        s_.stigmaY = CanI16(f, 2);
        reportEO(0x18E);
        break;
    case 0x50B:
        s_.scanRotation = CanU16(f, 0);
        reportEO(0x190);
        break;
    case 0x50F:
        s_.beamShiftX = CanI16(f, 0);
        s_.beamShiftY = CanI16(f, 2);
        reportEO(0x18F);
        break;
    case 0x524:
        reportAllEO();
        break;
    case 0x52B:
        if (CanU8(f, 0) == 3 || CanU8(f, 0) == 1)
            reportAllEO();
        break;
    case 0x53E:
        s_.powerOn = CanU8(f, 0) != 0;
        break;
    case 0x543: {
        TCanObject r = CanFrame(0x19C, 8);
        // The first byte selects the version asked for and is echoed in the reply. Kind 2 puts two
        // numbers at bytes 2 and 4, kind 1 three at 2, 4 and 6; any other kind gets no reply.
        const uint8_t kind = CanU8(f, 0);
        CanPutU8(r, 0, kind);
        if (kind == 2) {
            CanPutU8(r, 2, kEOHard[0]);
            CanPutU8(r, 4, kEOHard[1]);
        } else if (kind == 1) {
            CanPutU8(r, 2, kEOFirm[0]);
            CanPutU8(r, 4, kEOFirm[1]);
            CanPutU8(r, 6, kEOFirm[2]);
        } else {
            break;
        }
        emitFrame(r);
        break;
    }
    case 0x554:
        s_.wd = CanI32(f, 0);
        reportEO(0x180);
        break;
    case 0x517:
        s_.orthogonal = CanI16(f, 0);
        s_.stageAngle = CanI16(f, 2);
        break;
    case 0x518:
        s_.xyRatio = CanI16(f, 0);
        break;
    case 0x530:
        s_.scanCalibWord = CanI16(f, 0);
        break;
    case 0x532:
    case 0x533:
    case 0x534:
        // Identifiers run against the ranges: 0x534 is range 0, 0x533 range 1 and 0x532 range 2,
        // so the pair in 0x532 lands in places 4 and 5. The offset and gain blocks below count
        // down in the same way.
        simacancolumn::keepPair(s_.magAdjust, 0x534 - f.Id, f);
        break;
    case 0x51C:
    case 0x51D:
    case 0x51E:
        simacancolumn::keepPair(s_.magOffset, 0x51E - f.Id, f);
        break;
    case 0x51F:
    case 0x520:
    case 0x521:
        simacancolumn::keepPair(s_.magGain, 0x521 - f.Id, f);
        break;
    case 0x539:
        s_.rotateMode = CanU8(f, 0);
        break;
    case 0x544:
        // Word i sits at byte 2 * i; a frame has room for four, and CanI16 gives 0 beyond them.
        for (size_t i = 0; i < s_.orthogonalSet.size(); ++i)
            s_.orthogonalSet[i] = CanI16(f, static_cast<int>(i * 2));
        break;
    default:
        // Wobbler, balance and the start-up blocks: kept by the column's
        // own firmware, nothing to report.
        break;
    }
}

void SimACanColumn::reportEO(uint16_t replyId)
{
    // Starts with eight zero bytes; each case fills its values and then cuts the length to what it
    // sends.
    TCanObject r = CanFrame(replyId, 8);
    switch (replyId) {
    case 0x180:
        CanPut32(r, 0, s_.wd);
        r.Dlc = 4;
        break;
    case 0x18B:
        // The number goes out as it was set: 235 is 0x00EB and is sent as EB 00.
        CanPut16(r, 0, s_.temperature);
        r.Dlc = 2;
        break;
    case 0x18D:
        CanPut32(r, 0, s_.ol);
        CanPut16(r, 4, s_.olFine);
        r.Dlc = 6;
        break;
    case 0x18E:
        CanPut16(r, 0, s_.stigmaX);
        CanPut16(r, 2, s_.stigmaY);
        r.Dlc = 4;
        break;
    case 0x18F:
        CanPut16(r, 0, s_.beamShiftX);
        CanPut16(r, 2, s_.beamShiftY);
        r.Dlc = 4;
        break;
    case 0x190:
        CanPut16(r, 0, s_.scanRotation);
        r.Dlc = 2;
        break;
    case 0x191:
        CanPut32(r, 0, s_.magnification);
        r.Dlc = 4;
        break;
    case 0x192:
        CanPut16(r, 0, s_.apAlignX);
        CanPut16(r, 2, s_.apAlignY);
        CanPutU8(r, 4, s_.apNo);
        // Five bytes are filled but six are sent, so the last one is 0.
        r.Dlc = 6;
        break;
    case 0x193:
        CanPut16(r, 0, s_.gunAlignX);
        CanPut16(r, 2, s_.gunAlignY);
        r.Dlc = 4;
        break;
    case 0x195:
        CanPut16(r, 0, s_.alphaX);
        CanPut16(r, 2, s_.alphaY);
        r.Dlc = 4;
        break;
    default:
        // An identifier without a case sends nothing.
        return;
    }
    emitFrame(r);
}

void SimACanColumn::reportAllEO()
{
    // One request is answered by ten separate frames in this order. A new reply needs a case in
    // reportEO as well, or its entry here has no effect.
    for (const uint16_t id : { 0x180, 0x18B, 0x18D, 0x18E, 0x18F, 0x190, 0x191, 0x192, 0x193, 0x195 })
        reportEO(id);
}
