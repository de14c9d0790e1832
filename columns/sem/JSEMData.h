#pragma once
// The J-type SEM column's condition record, with the members the beam
// conditions and the screen manager use so far: the beam shift and the pan
// shift (their sum reaches the column negated and held within +-20), the
// intermediate voltage, and the dynamic-focus amount of the tilt correction.
// Every setter stores its value and sends it through the GUI thread's
// instrument link; a failing link call is raised to the caller after the
// field has changed.

#include <QString>

class TJSEMData
{
public:
    static constexpr double kShiftLimit = 20.0;

    double VInt = 0.0; // kV
    double Acc = 0.0; // kV
    double CL1 = 0.0; // kV
    double BeamShiftX = 0.0;
    double BeamShiftY = 0.0;
    double PanShiftX = 0.0;
    double PanShiftY = 0.0;
    double AfcScanK = 0.0; // the dynamic-focus amount
    double AfcTiltK = 0.0; // dynamic focus per micrometre of field at 55 degrees
    // The probe current (pA) the image information records; the column
    // adjustment window keeps it up to date.
    double ProbeCurrent = 0.0;
    double UpperLowerRatio = 0.0; // percent

    void SetBeamShiftX(double value);
    void SetBeamShiftY(double value);
    void SetBeamShiftXY(double x, double y);
    // The stored pan shift is cut back so that beam shift plus pan stays within +-20.
    void SetPanShiftX(double value);
    void SetPanShiftY(double value);
    void SetPanShiftXY(double x, double y);
    [[nodiscard]] double GetBeamShiftX() const { return BeamShiftX; }
    [[nodiscard]] double GetBeamShiftY() const { return BeamShiftY; }
    [[nodiscard]] double GetPanShiftX() const { return PanShiftX; }
    [[nodiscard]] double GetPanShiftY() const { return PanShiftY; }

    // Stores and sends the intermediate voltage; below 1 kV the side panel's
    // SEM and FIB detector selections go to "Lower", with a 2 s notice.
    void SetVInt(double kV);
    [[nodiscard]] double GetVInt() const { return VInt; }
    [[nodiscard]] double GetAcc() const { return Acc; }
    // The column's CL1 (kV) on real hardware, the stored one otherwise.
    [[nodiscard]] double GetCL1() const;
    // Runs the acceleration up to Acc with CL1 following, through the
    // maintenance window's acceleration button, whose source data take the
    // two values as their targets.
    void StartAcceleration(double acc, double cl1);

    // The SE detectors' mixing ratio in percent (the lower detector's
    // share); setting it sends the two weights of the add image.
    void SetUpperLowerRatio(double percent);
    [[nodiscard]] double GetUpperLowerRatio() const { return UpperLowerRatio; }

    void SetAfcScanK(double value);
    [[nodiscard]] double GetAfcScanK() const { return AfcScanK; }
    // The tilt correction's amplitude is the AFC scan value.
    void SetDynFocusAmplitude(double value) { SetAfcScanK(value); }
    [[nodiscard]] double GetDynFocusFactor() const { return AfcTiltK; }

private:
    [[nodiscard]] static double limitedSum(double a, double b);
};
