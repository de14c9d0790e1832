#pragma once
// The monitoring SEM's optics condition: acceleration, working distance,
// lenses, stigmator, the two aligners, the deflection factors, blanking,
// beam and pan shift, image contrast and brightness, offsets, aperture and
// correction coil. A setter stores its value and sends it to the column; most
// getters ask the column on every call and store nothing, so the window and
// the ".sem" files show what the column holds. The one record belongs to the
// SEM adjust window (FormSemAdj->SEMData).

#include <cstdint>

#include <QDateTime>
#include <QString>

class TSEMData
{
public:
    TSEMData();

    static constexpr double kShiftLimit = 20.0;

    // The last ".sem" file loaded or saved; empty until then.
    QString FileName;
    QString Author;
    QDateTime CreateTime;
    QString Comment;

    // Noted with a condition, neither sent nor read back.
    double Ip = 0.0;        // probe current, pA
    double BeamSize = 0.0;  // nm
    double ShiftOffsetX = 0.0;
    double ShiftOffsetY = 0.0;
    double ScanRotOffset = 0.0;  // degrees, set by the adjust window
    int32_t ApNumber = 0;
    int32_t ApPositionX = 0;
    int32_t ApPositionY = 0;

    // 0 sends 5 mm, 1 10 mm, any other 6.5 mm.
    void SetWD(uint8_t index);
    // From the column's working distance: 1 above 9.0 mm, else 2 above
    // 6.0 mm, else 0.
    [[nodiscard]] uint8_t GetWD();
    // kV, negative; the column is left in its normal scan mode.
    void SetAcc(double value);
    [[nodiscard]] double GetAcc() const { return acc_; }
    void SetCL(double value);
    [[nodiscard]] double GetCL() const { return cl_; }
    void SetOLCoarse(double value);
    [[nodiscard]] double GetOLCoarse();
    // Stored only, and only when the value differs.
    void SetOLFine(double value);
    [[nodiscard]] double GetOLFine() const { return olFine_; }
    void SetOLSuperFine(double value);
    [[nodiscard]] double GetOLSuperFine() const { return olSuperFine_; }

    void SetStigmaX(double value);
    void SetStigmaY(double value);
    [[nodiscard]] double GetStigmaX();
    [[nodiscard]] double GetStigmaY();
    void SetStigmaK1(double value);
    void SetStigmaK2(double value);
    void SetStigmaK3(double value);
    void SetStigmaK4(double value);
    [[nodiscard]] double GetStigmaK1();
    [[nodiscard]] double GetStigmaK2();
    [[nodiscard]] double GetStigmaK3();
    [[nodiscard]] double GetStigmaK4();

    // Each aligner setter rewrites its aligner's outputs after sending.
    void SetAlign1ShiftX(double value);
    void SetAlign1ShiftY(double value);
    void SetAlign1TiltX(double value);
    void SetAlign1TiltY(double value);
    void SetAlign1ShiftXK(double value);
    void SetAlign1ShiftYK(double value);
    void SetAlign1TiltXK(double value);
    void SetAlign1TiltYK(double value);
    [[nodiscard]] double GetAlign1ShiftX();
    [[nodiscard]] double GetAlign1ShiftY();
    [[nodiscard]] double GetAlign1TiltX();
    [[nodiscard]] double GetAlign1TiltY();
    [[nodiscard]] double GetAlign1ShiftXK();
    [[nodiscard]] double GetAlign1ShiftYK();
    [[nodiscard]] double GetAlign1TiltXK();
    [[nodiscard]] double GetAlign1TiltYK();
    void SetAlign2ShiftX(double value);
    void SetAlign2ShiftY(double value);
    void SetAlign2TiltX(double value);
    void SetAlign2TiltY(double value);
    void SetAlign2ShiftXK(double value);
    void SetAlign2ShiftYK(double value);
    void SetAlign2TiltXK(double value);
    void SetAlign2TiltYK(double value);
    [[nodiscard]] double GetAlign2ShiftX();
    [[nodiscard]] double GetAlign2ShiftY();
    [[nodiscard]] double GetAlign2TiltX();
    [[nodiscard]] double GetAlign2TiltY();
    [[nodiscard]] double GetAlign2ShiftXK();
    [[nodiscard]] double GetAlign2ShiftYK();
    [[nodiscard]] double GetAlign2TiltXK();
    [[nodiscard]] double GetAlign2TiltYK();

    // The deflection factors rewrite the aligner-2 outputs after sending.
    void SetDVXK(double value);
    void SetDVYK(double value);
    void SetDGXK(double value);
    void SetDGYK(double value);
    void SetDRXK(double value);
    void SetDRYK(double value);
    void SetFSXK(double value);
    void SetFSYK(double value);
    [[nodiscard]] double GetDVXK();
    [[nodiscard]] double GetDVYK();
    [[nodiscard]] double GetDGXK();
    [[nodiscard]] double GetDGYK();
    [[nodiscard]] double GetDRXK();
    [[nodiscard]] double GetDRYK();
    [[nodiscard]] double GetFSXK();
    [[nodiscard]] double GetFSYK();
    // Takes effect when blanking is next switched on.
    void SetVBLK(double value);
    [[nodiscard]] double GetVBLK();

    // The column receives the negated sum of beam and pan shift, held within
    // +-20 um; a pan shift that would pass the limit is cut back to it.
    void SetBeamShiftX(double value);
    void SetBeamShiftY(double value);
    [[nodiscard]] double GetBeamShiftX() const { return beamShiftX_; }
    [[nodiscard]] double GetBeamShiftY() const { return beamShiftY_; }
    void SetPanShiftX(double value);
    void SetPanShiftY(double value);
    [[nodiscard]] double GetPanShiftX() const { return panShiftX_; }
    [[nodiscard]] double GetPanShiftY() const { return panShiftY_; }

    void SetContrast(double value);
    void SetBrightness(double value);
    [[nodiscard]] double GetContrast();
    [[nodiscard]] double GetBrightness();

    // On: the stored coil X and Y go out; off: the coil is centred.
    void SetCoilOn(bool on);
    [[nodiscard]] bool CoilOn() const { return coilOn_; }
    // Sets the coil-on flag without sending anything.
    void MarkCoilOn() { coilOn_ = true; }
    // Sent only while the coil is on.
    void SetCoilX(double value);
    void SetCoilY(double value);
    // The coil currents the column measures.
    [[nodiscard]] double GetCoilX();
    [[nodiscard]] double GetCoilY();
    [[nodiscard]] double StoredCoilX() const { return coilX_; }
    [[nodiscard]] double StoredCoilY() const { return coilY_; }
    // Stores the coil values without sending (a file's coil before its
    // coil-on switch).
    void StoreCoil(double x, double y);

    // Reads a ".sem" file whole and, only when every value is good, hands
    // the values to their setters in file order. A refused file
    // (EColumnFileError, naming file and key) sends nothing and changes
    // nothing. KeepImageSettings: contrast, brightness and the scan-rotation
    // offset stay as they are.
    void LoadFromFile(const QString& name, bool KeepImageSettings);
    // Writes the present condition, as the column reports it; the aperture
    // and coil keys of an existing file stay as they are.
    void SaveToFile(const QString& name);
    // Copies the stored values without sending; the author becomes the
    // logged-in user and the creation time now. FileName and the coil stay.
    void Assign(const TSEMData& source);

private:
    void sendShiftX();
    void sendShiftY();

    uint8_t wd_ = 0;
    double acc_ = 0.0;
    double cl_ = 0.0;
    double olCoarse_ = 0.0;
    double olFine_ = 0.0;
    double olSuperFine_ = 0.0;
    double stigmaX_ = 0.0, stigmaY_ = 0.0;
    double stigmaK_[4] {};
    double align1_[4] {};   // shift X, shift Y, tilt X, tilt Y
    double align1K_[4] {};
    double align2_[4] {};
    double align2K_[4] {};
    double dvx_ = 0.0, dvy_ = 0.0, dgx_ = 0.0, dgy_ = 0.0, drx_ = 0.0, dry_ = 0.0, fsx_ = 0.0, fsy_ = 0.0;
    double vblk_ = 0.0;
    double beamShiftX_ = 0.0, beamShiftY_ = 0.0;
    double panShiftX_ = 0.0, panShiftY_ = 0.0;
    double contrast_ = 0.0, brightness_ = 0.0;
    bool coilOn_ = false;
    double coilX_ = 0.0, coilY_ = 0.0;
};
