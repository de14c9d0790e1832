#pragma once
// The A-type SEM column's data, with the members the beam conditions and the
// screen manager use so far: one condition record per SEM condition
// (indexes 10..15), the beam and pan shift, the scan rotation and the
// dynamic focus. Values reach the column over its CAN link; without the link
// they are only stored.

#include <array>
#include <cstdint>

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

    // Sends the voltage when it differs from the last one sent.
    void SetAccVoltage(double kV);
    void SetApertureNo(int32_t no);
    void SetCLMode(int32_t mode);
    // The column's present lens values, as a condition record keeps them.
    [[nodiscard]] std::array<int32_t, 5> GetLensValues() const;
    void SetLensValues(const std::array<int32_t, 5>& lens);

    // A condition change starts with the acceleration voltage; the rest
    // follows once the gun has settled, one step every 500 ms.
    void ApplyConditionAcc(const TZSemCondition& r);
    void ApplyConditionRest(const TZSemCondition& r);

private:
    void sendShift();
};
