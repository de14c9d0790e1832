#pragma once
// The ion column's optics condition: one stored value per element, sent to
// the column when it is set and read back from it when asked for on real
// hardware; the ".fib" optics files; and the two scan-deflection conditions
// of the normal and the wide view, the latter kept in "WideViewFile.fib".
// The one record belongs to the FIB adjust window (FormFibAdj->FIBData).

#include <array>
#include <cstdint>

#include <QDateTime>
#include <QString>

// One scan-deflection condition, in the order the conditions are captured.
struct TFIBViewCondition {
    double MagGainX = 0, MagGainY = 0;
    double MagRatioX = 0, MagRatioY = 0;
    int32_t AxisUpX = 0, AxisUpY = 0, AxisLoX = 0, AxisLoY = 0;
    double FieldSizeX = 0, FieldSizeY = 0;
    double ScanRotOffset = 0;
    // Vax, Vay, Vbx, Vby, Cax, Cay, Cbx, Cby.
    std::array<double, 8> Def {};

    friend bool operator==(const TFIBViewCondition&, const TFIBViewCondition&) = default;
};

class TFIBData
{
public:
    // Loads the wide view from "WideViewFile.fib"; a file that is refused
    // leaves the readers' defaults and says why.
    TFIBData();

    // The last ".fib" file loaded or saved; empty until then.
    QString FileName;
    QString Author;
    QDateTime CreateTime;
    QString Comment;

    TFIBViewCondition NormalView;
    TFIBViewCondition WideView;

    // Stored as it is: neither sent nor read back.
    double ProbeCurrent = 0;
    double ScanRotOffset = 0;

    void SetWD(int32_t value) { wd_ = value; }
    [[nodiscard]] int32_t GetWD() const { return wd_; }
    void SetAcc(double value) { acc_ = value; }
    // On real hardware the ion-column control's present AccKV.
    [[nodiscard]] double GetAcc();
    void SetCL(double value);
    [[nodiscard]] double GetCL();
    void SetOLCoarse(double value);
    [[nodiscard]] double GetOLCoarse();
    // These four send only a value that differs from the stored one.
    void SetOLFine(double value);
    [[nodiscard]] double GetOLFine();
    void SetOLSuperFine(double value);
    [[nodiscard]] double GetOLSuperFine();
    // The stigmator is stored by a load, never sent from here.
    [[nodiscard]] double GetStigmaX();
    [[nodiscard]] double GetStigmaY();

    void SetAlign1ShiftX(double value);
    void SetAlign1ShiftY(double value);
    void SetAlign1TiltX(double value);
    void SetAlign1TiltY(double value);
    [[nodiscard]] double GetAlign1ShiftX();
    [[nodiscard]] double GetAlign1ShiftY();
    [[nodiscard]] double GetAlign1TiltX();
    [[nodiscard]] double GetAlign1TiltY();
    void SetAlign1ShiftXK(double value);
    void SetAlign1ShiftYK(double value);
    void SetAlign1TiltXK(double value);
    void SetAlign1TiltYK(double value);
    [[nodiscard]] double GetAlign1ShiftXK();
    [[nodiscard]] double GetAlign1ShiftYK();
    [[nodiscard]] double GetAlign1TiltXK();
    [[nodiscard]] double GetAlign1TiltYK();
    void SetAlign2ShiftX(double value);
    void SetAlign2ShiftY(double value);
    void SetAlign2TiltX(double value);
    void SetAlign2TiltY(double value);
    [[nodiscard]] double GetAlign2ShiftX();
    [[nodiscard]] double GetAlign2ShiftY();
    [[nodiscard]] double GetAlign2TiltX();
    [[nodiscard]] double GetAlign2TiltY();
    void SetAlign2ShiftXK(double value);
    void SetAlign2ShiftYK(double value);
    void SetAlign2TiltXK(double value);
    void SetAlign2TiltYK(double value);
    [[nodiscard]] double GetAlign2ShiftXK();
    [[nodiscard]] double GetAlign2ShiftYK();
    [[nodiscard]] double GetAlign2TiltXK();
    [[nodiscard]] double GetAlign2TiltYK();

    void SetMagGainXK(double value);
    void SetMagGainYK(double value);
    [[nodiscard]] double GetMagGainXK();
    [[nodiscard]] double GetMagGainYK();
    void SetMagRatioXK(double value);
    void SetMagRatioYK(double value);
    [[nodiscard]] double GetMagRatioXK();
    [[nodiscard]] double GetMagRatioYK();
    void SetAxisUpXK(int32_t value);
    void SetAxisUpYK(int32_t value);
    void SetAxisLoXK(int32_t value);
    void SetAxisLoYK(int32_t value);
    [[nodiscard]] int32_t GetAxisUpXK();
    [[nodiscard]] int32_t GetAxisUpYK();
    [[nodiscard]] int32_t GetAxisLoXK();
    [[nodiscard]] int32_t GetAxisLoYK();
    void SetFieldSizeXK(double value);
    void SetFieldSizeYK(double value);
    [[nodiscard]] double GetFieldSizeXK();
    [[nodiscard]] double GetFieldSizeYK();

    void SetBeamShiftX(double value);
    void SetBeamShiftY(double value);
    [[nodiscard]] double GetBeamShiftX();
    [[nodiscard]] double GetBeamShiftY();
    void SetContrast(double value);
    void SetBrightness(double value);
    [[nodiscard]] double GetContrast();
    [[nodiscard]] double GetBrightness();

    // Reads a ".fib" file whole and, only when every value is good, hands the
    // values to their setters in file order. A refused file (EColumnFileError)
    // sends nothing and changes nothing.
    void LoadFromFile(const QString& name);
    // Writes the present condition (read back on real hardware).
    void SaveToFile(const QString& name);
    // "WideViewFile.fib" in the folder "FIB" of the common data location.
    [[nodiscard]] static QString WideViewFileName();
    // Reads the file into WideView only; sends nothing. A refused file
    // leaves WideView as it was (EColumnFileError).
    void LoadWideViewFile();
    // Writes the header and WideView, creating the folder when missing.
    void SaveWideViewFile();

    void CaptureView(TFIBViewCondition& view);
    void ApplyView(const TFIBViewCondition& view);
    // The beam control's switch into and out of the wide view.
    void EnterWideView();
    void LeaveWideView();

    // Copies the stored values (nothing is sent); the author becomes the
    // logged-in user and the creation time now. FileName and the view
    // conditions stay.
    void Assign(const TFIBData& source);

    // The wide-view readers' defaults.
    [[nodiscard]] static TFIBViewCondition WideViewDefaults();

private:
    int32_t wd_ = 0;
    double acc_ = 0;
    double cl_ = 0, olCoarse_ = 0, olFine_ = 0, olSuperFine_ = 0;
    double stigmaX_ = 0, stigmaY_ = 0;
    // Aligner 1 and 2: shift X, shift Y, tilt X, tilt Y; then their factors.
    std::array<double, 4> align1_ {}, align1K_ {}, align2_ {}, align2K_ {};
    double magGainX_ = 0, magGainY_ = 0, magRatioX_ = 0, magRatioY_ = 0;
    int32_t axisUpX_ = 0, axisUpY_ = 0, axisLoX_ = 0, axisLoY_ = 0;
    double fieldSizeX_ = 0, fieldSizeY_ = 0;
    double beamShiftX_ = 0, beamShiftY_ = 0;
    double contrast_ = 0, brightness_ = 0;
};
