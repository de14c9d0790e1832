#pragma once
// The monitoring SEM's column data, with the members the beam conditions use
// so far: the beam shift and the pan shift, whose sum reaches the column
// held within +-20.

class TSEMData
{
public:
    static constexpr double kShiftLimit = 20.0;

    double BeamShiftX = 0.0;
    double BeamShiftY = 0.0;
    double PanShiftX = 0.0;
    double PanShiftY = 0.0;
    // Acceleration voltage (kV) and probe current (pA) the image information
    // records; the column adjustment window keeps them up to date.
    double Acc = 0.0;
    double ProbeCurrent = 0.0;

    [[nodiscard]] double GetBeamShiftX() const { return BeamShiftX; }
    [[nodiscard]] double GetBeamShiftY() const { return BeamShiftY; }
    void SetBeamShiftX(double value);
    void SetBeamShiftY(double value);
    [[nodiscard]] double GetPanShiftX() const { return PanShiftX; }
    [[nodiscard]] double GetPanShiftY() const { return PanShiftY; }
    void SetPanShiftX(double value);
    void SetPanShiftY(double value);
    // The acceleration voltage (kV, negative at the gun); the column is then
    // left in its normal scan mode.
    void SetAcc(double value);
    [[nodiscard]] double GetAcc() const { return Acc; }

private:
    void sendX();
    void sendY();
};
