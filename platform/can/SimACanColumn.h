#pragma once
// The simulated A-type SEM column on its CAN bus: the EO, EHT and VAC nodes
// answer the frames the program sends (values set are reported back on the
// reply identifiers, "all update" requests report everything, the link test
// is echoed, versions and parameters are answered) and, on each status round,
// report the vacuum, supply and gauge states and, in turn, the interlocks and
// the bake state, the supplies'
// actual values moving toward their set values. A supply reports itself off
// (0), ramping (3) or on target (2) by its actual value; a new set value or
// switch is reported at once. The separation valve V3 takes a while to open;
// a bake-out break (7) settles to ready (3) at the next bake report. The
// column's temperature climbs while it is powered without cooling water and
// falls back toward the room's otherwise. Faults can be injected: no
// link-test echo, a touch, interlock and supply states, the EHT controller's
// status, a separation valve V3 that does not open, the gun ion pump's state,
// the cooling water, a bake state (12: bake-out disabled), a dead bus on
// which nothing arrives and nothing answers.
//
// Every frame the column received is recorded for tests. Safe for several
// threads; replies go to the output given at construction.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>

#include "platform/can/CanTypes.h"

class TTimer;

class SimACanColumn
{
public:
    using Output = std::function<void(const TCanObject&)>;
    explicit SimACanColumn(Output output);
    ~SimACanColumn();
    SimACanColumn(const SimACanColumn&) = delete;
    SimACanColumn& operator=(const SimACanColumn&) = delete;

    // A frame from the program.
    void receive(const TCanObject& frame);
    // One round of the periodic status frames.
    void sendStatusFrames();
    // Sends the status frames every intervalMs of clock time (0 stops).
    void setStatusInterval(int intervalMs);

    // Faults.
    void setLinkTestEcho(bool on);
    void setTouch(bool on);
    void setLockStates(uint8_t sci, uint8_t filament, uint8_t eht);
    // Supply 0..5 reports code whatever it does; released, it reports its
    // own state again (0 EHT, 1 filament, 2 extractor, 3 liner).
    void setSupplyState(int supply, uint8_t code);
    void releaseSupplyState(int supply);
    void setEhtStatus(uint8_t status);
    void setV3Stuck(bool stuck);
    void setIpsState(uint8_t state);
    void setWaterFlow(bool flowing);
    // How long V3 takes to open after its command (0: at once).
    void setV3OpeningDelay(int ms);
    void setBakeState(uint8_t state);
    // 0.1 degree.
    void setTemperature(uint16_t tenths);
    void setBusDead(bool dead);
    [[nodiscard]] bool busDead() const;

    // What arrived, oldest first.
    [[nodiscard]] std::vector<TCanObject> received() const;
    // The clock's tick count at which each of them arrived.
    [[nodiscard]] std::vector<int64_t> receivedAt() const;
    void clearReceived();

    // The column's state, for tests.
    struct Supply {
        bool on = false;
        int32_t set = 0;
        int32_t actual = 0;
    };
    struct State {
        // EO node (values as the column holds them; gun alignment negated).
        int32_t wd = 6200000;
        int32_t magnification = 0;
        uint16_t scanRotation = 0;
        int32_t ol = 30000;
        int16_t olFine = 0;
        int16_t stigmaX = 0, stigmaY = 0;
        int16_t apAlignX = 0, apAlignY = 0;
        uint8_t apNo = 1;
        int16_t beamShiftX = 0, beamShiftY = 0;
        int16_t gunAlignX = 0, gunAlignY = 0; // as received
        uint16_t alphaX = 0, alphaY = 0;
        // Scan calibration, as received: orthogonality and stage angle
        // (0x517), X/Y ratio (0x518), mag adjust, range offset and range
        // gain by range and axis (CX, CY, MX, MY, FX, FY), the four values
        // of 0x544, the rotate mode (0x539) and the word of 0x530.
        int32_t orthogonal = 0, stageAngle = 0;
        int32_t xyRatio = 1000;
        std::array<int16_t, 6> magAdjust { 1000, 1000, 1000, 1000, 1000, 1000 };
        std::array<int16_t, 6> magOffset {};
        std::array<int16_t, 6> magGain { 750, 750, 750, 750, 1000, 1000 };
        std::array<int16_t, 4> orthogonalSet { 1000, 1000, 1000, 0 };
        uint8_t rotateMode = 0;
        int16_t scanCalibWord = 0;
        uint16_t temperature = kRoomTemperature; // 0.1 degree
        bool powerOn = false;
        // EHT node, by letter.
        std::map<char, Supply> supplies;
        int32_t filamentMax = 0;
        // As last reported; -1 in supplyStateFaults: the supply's own state.
        std::array<uint8_t, 6> supplyStates {};
        std::array<int16_t, 6> supplyStateFaults { -1, -1, -1, -1, -1, -1 };
        uint8_t ehtStatus = 0;
        // VAC node.
        uint8_t waterFlow = 1;
        uint8_t v3State = 0;
        bool v3Stuck = false;
        // Clock tick at which an ordered opening completes; -1: none pending.
        int64_t v3OpensAt = -1;
        int v3OpeningDelayMs = kV3OpeningDelayMs;
        uint8_t ipsState = 0;
        uint8_t touchState = 0;
        uint8_t bakeState = 3;
        uint8_t sciLock = 3, filamentLock = 3, ehtLock = 3;
        float pvg = 2.5e-8f, hvg = 3.0e-8f, ips = 1.5e-8f, sca = 1.0e-9f;
        float gridLevel = 0.0f, gridEnable = 0.0f;
        bool linkTestEcho = true;
        bool busDead = false;
    };
    [[nodiscard]] State state() const;

    // The SEM scan's stretch at a magnification step: the mag adjust of the
    // range the step lies in (coarse up to step 5, fine past 14, medium
    // between), 1000 being none. The simulated specimen's SEM picture spans
    // x times its nominal field across and y times down.
    struct ScanStretch {
        double x = 1.0;
        double y = 1.0;
    };
    [[nodiscard]] ScanStretch scanStretch(int magIndex) const;
    // The stretch of the column made last and still alive; none without one.
    [[nodiscard]] static ScanStretch LiveScanStretch(int magIndex);
    static constexpr int kCoarseLastMagIndex = 5;
    static constexpr int kMediumLastMagIndex = 14;
    static constexpr double kNominalMagAdjust = 1000.0;

    static constexpr uint16_t kRoomTemperature = 235;
    // Per status round: heating while powered without water, cooling otherwise.
    static constexpr uint16_t kHeatPerRound = 5;
    static constexpr uint16_t kCoolPerRound = 2;
    static constexpr int kV3OpeningDelayMs = 1000;

    // The version answers.
    static constexpr uint8_t kEOHard[2] = { 1, 2 };
    static constexpr uint8_t kEOFirm[3] = { 3, 1, 4 };
    static constexpr const char* kEHTHard = "HVA-01";
    static constexpr const char* kEHTFirm = "2.05";
    static constexpr uint16_t kVACFirm = 300;

private:
    // Node handlers; each runs with the mutex held.
    void handleEO(const TCanObject& f);
    void handleEHT(const TCanObject& f);
    void handleVAC(const TCanObject& f);
    void reportEO(uint16_t replyId);
    void reportAllEO();
    void reportEHTStatus();
    void reportSupply(char letter);
    void reportVacStatus();
    // Kind 1 the bake state, kind 2 the interlocks.
    void reportLocks(int kind);
    void reportGauges();
    void emitFrame(const TCanObject& f);
    [[nodiscard]] uint8_t supplyBits() const;
    [[nodiscard]] uint8_t supplyStateOf(int supply) const;
    void stepSupplies();
    void stepValve();
    void stepTemperature();

    mutable std::mutex mutex_;
    Output output_;
    State s_;
    std::vector<TCanObject> received_;
    std::vector<int64_t> receivedAt_;
    int round_ = 0;
    std::unique_ptr<TTimer> timer_;
};
