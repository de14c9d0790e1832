#pragma once
// The A-type SEM column's data, with the members the beam conditions and the
// screen manager use so far: one condition record per SEM condition
// (indexes 10..15), the beam and pan shift, the scan rotation and the
// dynamic focus, and the four step sequences that bring the column's high
// voltages up and down (ZSEMSequence.cpp). Values reach the column over its
// CAN link; without the link they are only stored.

#include <array>
#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QString>

class TCANCom;
class TTimer;

struct TZSemCondition {
    int32_t ApNo = 1; // 1-based
    int32_t AccVolt = 0; // V
    int32_t CLMode = 1; // 1 normal, 2 high current
    double PanX = 0.0;
    double PanY = 0.0;
    // OL, OL fine, stigmator X and Y, working distance.
    std::array<int32_t, 5> Lens {};
    double Brightness = 0.0;
    double Contrast = 0.0;
};

class TZSEMData
{
public:
    TZSEMData();
    ~TZSEMData();
    TZSEMData(const TZSEMData&) = delete;
    TZSEMData& operator=(const TZSEMData&) = delete;

    static constexpr int kFirstSlot = 10;
    static constexpr int kSlots = 6;
    static constexpr int kHighCurrentMode = 2;
    static constexpr int kRestStepMs = 500;

    std::array<TZSemCondition, kSlots> Conditions {};
    double BeamShiftX = 0.0;
    double BeamShiftY = 0.0;
    double PanShiftX = 0.0;
    double PanShiftY = 0.0;
    double ScanRotation = 0.0; // degrees
    double DynFocusFactor = 1.0;
    int32_t DynFocusAmp = 0;
    bool DynFocusOn = false;
    double AccVoltageKV = 0.0;
    // The probe current (pA) the image information records; the column
    // adjustment window keeps it up to date.
    double ProbeCurrent = 0.0;
    int32_t ApertureNo = 1;
    int32_t CLMode = 1;

    // The record of a SEM condition index; nullptr outside 10..15.
    [[nodiscard]] TZSemCondition* Condition(int index);

    [[nodiscard]] double GetBeamShiftX() const { return BeamShiftX; }
    [[nodiscard]] double GetBeamShiftY() const { return BeamShiftY; }
    // The column gets beam shift plus pan shift.
    void SetBeamShiftXY(double x, double y);
    [[nodiscard]] double GetPanShiftX() const { return PanShiftX; }
    [[nodiscard]] double GetPanShiftY() const { return PanShiftY; }
    void SetPanShiftX(double value);
    void SetPanShiftY(double value);
    void SetPanShiftXY(double x, double y);

    // The column link's rotation when the link exists (the screen manager
    // sets it there directly), else the one last set here.
    [[nodiscard]] double GetScanRotation() const;
    // Sent in tenths of a degree.
    void SetScanRotation(double degrees);

    [[nodiscard]] double GetDynFocusFactor() const { return DynFocusFactor; }
    void SetDynFocusAmp(int32_t amplitude);
    void SetDynFocus(bool on);

    // The acceleration wanted: the link's EHT target, in volts; while the EHT
    // is on, a target that differs from the voltage set runs the EHT start
    // again, so the new voltage is reached through the liner step.
    void SetAcc(double kV);
    void SetAccVoltage(double kV) { SetAcc(kV); }
    void SetApertureNo(int32_t no);
    void SetCLMode(int32_t mode);
    // The column's present lens values, as a condition record keeps them.
    [[nodiscard]] std::array<int32_t, 5> GetLensValues() const;
    void SetLensValues(const std::array<int32_t, 5>& lens);

    // A condition change starts with the acceleration voltage; the rest
    // follows once the gun has settled, one step every 500 ms.
    void ApplyConditionAcc(const TZSemCondition& r);
    void ApplyConditionRest(const TZSemCondition& r);

    // --- The EHT and emission start and stop sequences (ZSEMSequence.cpp) ---
    // Each is a chain of steps, one per tick of SequenceTimer; a step that
    // waits for the column leaves the state as it is. SequenceState: 0 never
    // run, 100 finished, -1 failed; 10-14 EHT start, 20-24 EHT stop, 30-36
    // emission start, 40-44 emission stop.
    static constexpr int kSequenceIntervalMs = 200;
    static constexpr int kSequenceDone = 100;
    static constexpr int kSequenceFailed = -1;
    // V3 and the EHT controller get this long to be ready for an EHT start.
    static constexpr int kEHTStartLimitSec = 20;
    // The liner holds on target this long before the EHT stop switches off.
    static constexpr int kEHTStopHoldSec = 5;
    // Below kLinerStepBelowVolts the liner goes to kLinerVolts first.
    static constexpr int32_t kLinerStepBelowVolts = 20000;
    static constexpr int32_t kLinerVolts = 8000;
    // Read-backs at or above / below this count as up / down.
    static constexpr int32_t kMonitLevel = 100;

    int SequenceState = 0;
    std::unique_ptr<TTimer> SequenceTimer;
    // An EHT stop asked for while the EHT start ran: it follows once the
    // start has brought the EHT up, so the EHT is not left on after its
    // button was released.
    bool EHTStopPending = false;

    // A sequence runs from its first state until 100 or -1; meanwhile these
    // four do nothing (but for the EHT stop during an EHT start, above).
    // Without a CAN link they do nothing either.
    [[nodiscard]] bool SequenceRunning() const;
    void StartEHT();
    void StopEHT();
    void StartEmission();
    void StopEmission();
    void SequenceTimerTick();

private:
    void sendShift();
    void startSequence(int state);
    // Reads the column's replies the steps look at.
    static void pollColumn(TCANCom& c);
    void stepEHTStart(TCANCom& c);
    void stepEHTStop(TCANCom& c);
    void stepEmissionStart(TCANCom& c);
    void stepEmissionStop(TCANCom& c);
    void fail(const QString& text, void (*end)());
    static void reselectSemCondition();
};

// When the last EHT start was asked for, and when the EHT stop had the liner
// on target.
extern QDateTime EHTStartTime;
extern QDateTime EHTStopTime;

// What the end of each sequence does to the buttons that started it.
void EndEHTStart();
void EndEHTStartFailed();
void EndEHTStop();
void EndEmissionStart();
void EndEmissionStartFailed();
void EndEmissionStop();
