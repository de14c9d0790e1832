#pragma once
// The J-type SEM column's condition record: one stored value for every optics,
// detector and correction element of the column. A setter stores its value and
// sends it through the GUI thread's instrument link; a failing link call is
// raised to the caller after the field has changed. Getters come in three
// kinds: stored (the field), link (what the instrument link keeps) and
// read-back (the field on virtual hardware, otherwise the column's read-back,
// which is not stored). A factor setter also marks FactorChanged, which the
// SEM optics tables watch.
//
// The record's files (JSEMDataFiles.cpp): the optics file ".sem", the factor
// file ".sof", the SED factor file and the two sections of "KyrMSem.ini".
// Every load reads and checks the whole file before the first value goes to
// the column, so a refused file changes nothing.

#include <QDateTime>
#include <QString>

class TJSEMData
{
public:
    static constexpr double kShiftLimit = 20.0;
    // Below this ion acceleration voltage (kV) the column's intermediate
    // voltage deflects the ion beam, which the ion column's second alignment
    // then corrects.
    static constexpr double kIonAlign2BelowKV = 27.5;

    TJSEMData();

    // Header and file names.
    QString FileName;
    QString Author;
    QDateTime CreateTime;
    QString Comment;
    QString FactorFileName;

    double WD = 4.0; // mm
    double Acc = 0.0; // kV, a magnitude
    double VExt = 0.0; // kV, stored only
    double Ip = 0.0; // pA, the condition's probe current: stored, never sent
    double BeamSize = 0.0; // nm: stored, never sent
    double CL1 = 0.0; // kV, a magnitude
    double CL2 = 0.0; // kV, referred to the acceleration unit's maximum
    double CL3 = 0.0; // %
    double ACL = 0.0; // kV
    double VInt = 0.0; // kV
    double StigmaX = 0.0, StigmaY = 0.0; // %
    double AFC = 0.0; // %
    double OL = 0.0; // %
    double VS = 0.0; // V
    double Align1ShiftX = 0.0, Align1ShiftY = 0.0, Align1TiltX = 0.0, Align1TiltY = 0.0;
    double Align1ShiftXUK = 1.0, Align1ShiftYUK = 1.0, Align1TiltXUK = 1.0, Align1TiltYUK = 1.0;
    double Align1ShiftXLK = 1.0, Align1ShiftYLK = 1.0, Align1TiltXLK = 1.0, Align1TiltYLK = 1.0;
    double Align2X = 0.0, Align2Y = 0.0;
    double Align3ShiftX = 0.0, Align3ShiftY = 0.0, Align3TiltX = 0.0, Align3TiltY = 0.0;
    double Align3ShiftXUK = 1.0, Align3ShiftYUK = 1.0, Align3TiltXUK = 1.0, Align3TiltYUK = 1.0;
    double Align3ShiftXLK = 1.0, Align3ShiftYLK = 1.0, Align3TiltXLK = 1.0, Align3TiltYLK = 1.0;
    double Align4ShiftX = 0.0, Align4ShiftY = 0.0, Align4TiltX = 0.0, Align4TiltY = 0.0;
    double Align4ShiftXUK = 1.0, Align4ShiftYUK = 1.0, Align4TiltXUK = 1.0, Align4TiltYUK = 1.0;
    double Align4ShiftXLK = 1.0, Align4ShiftYLK = 1.0, Align4TiltXLK = 1.0, Align4TiltYLK = 1.0;
    double MagXK = 1.0, MagYK = 1.0, MagRatioXK = 1.0, MagRatioYK = 1.0;
    double Vax = 1.0, Vay = 1.0, Vbx = 1.0, Vby = 1.0;
    double Cax = 1.0, Cay = 1.0, Cbx = 1.0, Cby = 1.0;
    double FSXXK = 1.0, FSXYK = 0.0, FSYXK = 1.0, FSYYK = 1.0;
    double VBLK = 0.0; // stored, loaded and saved only
    double BeamShiftX = 0.0, BeamShiftY = 0.0;
    double Contrast = 0.0, Brightness = 0.0;
    double ContrastL = 0.0, BrightnessL = 0.0, ContrastR = 0.0, BrightnessR = 0.0;
    double ContrastW = 0.0, BrightnessW = 0.0;
    double ShiftOffsetX = 0.0, ShiftOffsetY = 0.0; // carried by the optics file, never sent
    double ScanRotOffset = 0.0; // degrees, within -360..360
    double PanShiftX = 0.0, PanShiftY = 0.0;
    double AfcDefXK = 0.0, AfcDefYK = 0.0, AfcStigXK = 0.0, AfcStigYK = 0.0;
    double AfcOffset = 0.0; // %
    double AfcScanK = 0.0; // the dynamic-focus amount
    double AfcOLRate = 0.0;
    double AfcTiltK = 0.0; // dynamic focus per micrometre of field at 55 degrees; stored only
    bool AfcBipolar = false;
    double HRDeltaZ = 2.0; // mm, the high-resolution offset length
    double HRTiltDeltaY = 0.0;
    double HRMinTilt = 15.0, HRMaxTilt = 55.0; // degrees
    double SedK1 = 1.0, SedK2 = 1.0, SedK3 = 1.0, SedK4 = 1.0; // K1 detector W, K2 detector R
    double SedA1 = 0.0, SedA2 = 0.0, SedA3 = 0.0, SedA4 = 0.0;
    double SedRatio = 50.0; // %, the lower detector's share of the mix
    double SedRatioLoaded = 0.0; // the ratio as last read from the SED factor file
    bool FactorChanged = false;

    // Copies the condition (not the AFC and high-resolution values, VExt, the
    // file names or FactorChanged) and sends nothing; the copy is authored by
    // the logged-in user now.
    void Assign(const TJSEMData& source);

    // -- Lenses, voltages and detectors --
    void SetWD(double mm);
    [[nodiscard]] double GetWD() const { return WD; }
    // Only stores.
    void SetAccValue(double kV);
    // Stores and sends the acceleration; with the field-emission source data
    // of the maintenance window it also makes the value that data's targets
    // and lets the acceleration button run (acceleration on) or stop (off).
    void SetAcc(double kV);
    // As SetAcc, with CL1 as the CL1 target; CL1 itself reaches the column
    // when the acceleration run ends.
    void SetAccAndCL1(double accKV, double cl1KV);
    [[nodiscard]] double GetAcc() const { return Acc; }
    void SetVExt(double kV) { VExt = kV; }
    [[nodiscard]] double GetVExt() const { return VExt; }
    // Held within the acceleration + 1 kV.
    void SetCL1(double kV);
    [[nodiscard]] double GetCL1() const;
    // Sent referred to the acceleration unit's maximum (0 without acceleration).
    void SetCL2(double kV);
    [[nodiscard]] double GetCL2() const;
    void SetCL3(double percent);
    [[nodiscard]] double GetCL3() const;
    void SetACL(double kV);
    [[nodiscard]] double GetACL() const;
    // Below 1 kV the side panel's SEM and FIB detector selections go to
    // "Lower", with a 2 s notice.
    void SetVInt(double kV);
    [[nodiscard]] double GetVInt() const { return VInt; }
    void SetStigmaX(double percent);
    void SetStigmaY(double percent);
    [[nodiscard]] double GetStigmaX() const;
    [[nodiscard]] double GetStigmaY() const;
    void SetAFC(double percent);
    [[nodiscard]] double GetAFC() const;
    void SetOL(double percent);
    [[nodiscard]] double GetOL() const;
    void SetVS(double volts);
    [[nodiscard]] double GetVS() const { return VS; }
    void SetContrast(double value);
    void SetBrightness(double value);
    [[nodiscard]] double GetContrast() const;
    [[nodiscard]] double GetBrightness() const;
    void SetContrastL(double volts);
    void SetContrastR(double volts);
    void SetContrastW(double volts);
    void SetBrightnessL(double volts);
    void SetBrightnessR(double volts);
    void SetBrightnessW(double volts);
    [[nodiscard]] double GetContrastL() const;
    [[nodiscard]] double GetContrastR() const;
    [[nodiscard]] double GetContrastW() const;
    [[nodiscard]] double GetBrightnessL() const;
    [[nodiscard]] double GetBrightnessR() const;
    [[nodiscard]] double GetBrightnessW() const;
    void SetVBLK(double value) { VBLK = value; }
    [[nodiscard]] double GetVBLK() const { return VBLK; }
    // Brought within -360..360 (725 is 5, -400 is -40; 360 stays 360).
    void SetScanRotOffset(double degrees);
    [[nodiscard]] double GetScanRotOffset() const { return ScanRotOffset; }

    // -- Aligners (link getters) --
    void SetAlign1ShiftX(double v);
    void SetAlign1ShiftY(double v);
    void SetAlign1TiltX(double v);
    void SetAlign1TiltY(double v);
    [[nodiscard]] double GetAlign1ShiftX() const;
    [[nodiscard]] double GetAlign1ShiftY() const;
    [[nodiscard]] double GetAlign1TiltX() const;
    [[nodiscard]] double GetAlign1TiltY() const;
    void SetAlign1ShiftXUK(double v);
    void SetAlign1ShiftYUK(double v);
    void SetAlign1TiltXUK(double v);
    void SetAlign1TiltYUK(double v);
    void SetAlign1ShiftXLK(double v);
    void SetAlign1ShiftYLK(double v);
    void SetAlign1TiltXLK(double v);
    void SetAlign1TiltYLK(double v);
    [[nodiscard]] double GetAlign1ShiftXUK() const;
    [[nodiscard]] double GetAlign1ShiftYUK() const;
    [[nodiscard]] double GetAlign1TiltXUK() const;
    [[nodiscard]] double GetAlign1TiltYUK() const;
    [[nodiscard]] double GetAlign1ShiftXLK() const;
    [[nodiscard]] double GetAlign1ShiftYLK() const;
    [[nodiscard]] double GetAlign1TiltXLK() const;
    [[nodiscard]] double GetAlign1TiltYLK() const;
    void SetAlign2X(double v);
    void SetAlign2Y(double v);
    [[nodiscard]] double GetAlign2X() const;
    [[nodiscard]] double GetAlign2Y() const;
    void SetAlign3ShiftX(double v);
    void SetAlign3ShiftY(double v);
    void SetAlign3TiltX(double v);
    void SetAlign3TiltY(double v);
    [[nodiscard]] double GetAlign3ShiftX() const;
    [[nodiscard]] double GetAlign3ShiftY() const;
    [[nodiscard]] double GetAlign3TiltX() const;
    [[nodiscard]] double GetAlign3TiltY() const;
    void SetAlign3ShiftXUK(double v);
    void SetAlign3ShiftYUK(double v);
    void SetAlign3TiltXUK(double v);
    void SetAlign3TiltYUK(double v);
    void SetAlign3ShiftXLK(double v);
    void SetAlign3ShiftYLK(double v);
    void SetAlign3TiltXLK(double v);
    void SetAlign3TiltYLK(double v);
    [[nodiscard]] double GetAlign3ShiftXUK() const;
    [[nodiscard]] double GetAlign3ShiftYUK() const;
    [[nodiscard]] double GetAlign3TiltXUK() const;
    [[nodiscard]] double GetAlign3TiltYUK() const;
    [[nodiscard]] double GetAlign3ShiftXLK() const;
    [[nodiscard]] double GetAlign3ShiftYLK() const;
    [[nodiscard]] double GetAlign3TiltXLK() const;
    [[nodiscard]] double GetAlign3TiltYLK() const;
    void SetAlign4ShiftX(double v);
    void SetAlign4ShiftY(double v);
    void SetAlign4TiltX(double v);
    void SetAlign4TiltY(double v);
    [[nodiscard]] double GetAlign4ShiftX() const;
    [[nodiscard]] double GetAlign4ShiftY() const;
    [[nodiscard]] double GetAlign4TiltX() const;
    [[nodiscard]] double GetAlign4TiltY() const;
    void SetAlign4ShiftXUK(double v);
    void SetAlign4ShiftYUK(double v);
    void SetAlign4TiltXUK(double v);
    void SetAlign4TiltYUK(double v);
    void SetAlign4ShiftXLK(double v);
    void SetAlign4ShiftYLK(double v);
    void SetAlign4TiltXLK(double v);
    void SetAlign4TiltYLK(double v);
    [[nodiscard]] double GetAlign4ShiftXUK() const;
    [[nodiscard]] double GetAlign4ShiftYUK() const;
    [[nodiscard]] double GetAlign4TiltXUK() const;
    [[nodiscard]] double GetAlign4TiltYUK() const;
    [[nodiscard]] double GetAlign4ShiftXLK() const;
    [[nodiscard]] double GetAlign4ShiftYLK() const;
    [[nodiscard]] double GetAlign4TiltXLK() const;
    [[nodiscard]] double GetAlign4TiltYLK() const;

    // -- Scan factors --
    void SetFSXXK(double v);
    void SetFSXYK(double v);
    void SetFSYXK(double v);
    void SetFSYYK(double v);
    [[nodiscard]] double GetFSXXK() const;
    [[nodiscard]] double GetFSXYK() const;
    [[nodiscard]] double GetFSYXK() const;
    [[nodiscard]] double GetFSYYK() const;
    void SetMagXK(double v);
    void SetMagYK(double v);
    void SetMagRatioXK(double v);
    void SetMagRatioYK(double v);
    [[nodiscard]] double GetMagXK() const;
    [[nodiscard]] double GetMagYK() const;
    [[nodiscard]] double GetMagRatioXK() const;
    [[nodiscard]] double GetMagRatioYK() const;
    void SetVax(double v);
    void SetVay(double v);
    void SetVbx(double v);
    void SetVby(double v);
    void SetCax(double v);
    void SetCay(double v);
    void SetCbx(double v);
    void SetCby(double v);
    [[nodiscard]] double GetVax() const { return Vax; }
    [[nodiscard]] double GetVay() const { return Vay; }
    [[nodiscard]] double GetVbx() const { return Vbx; }
    [[nodiscard]] double GetVby() const { return Vby; }
    [[nodiscard]] double GetCax() const { return Cax; }
    [[nodiscard]] double GetCay() const { return Cay; }
    [[nodiscard]] double GetCbx() const { return Cbx; }
    [[nodiscard]] double GetCby() const { return Cby; }

    // -- AFC --
    void SetAfcDefXK(double v);
    void SetAfcDefYK(double v);
    void SetAfcStigXK(double v);
    void SetAfcStigYK(double v);
    [[nodiscard]] double GetAfcDefXK() const { return AfcDefXK; }
    [[nodiscard]] double GetAfcDefYK() const { return AfcDefYK; }
    [[nodiscard]] double GetAfcStigXK() const { return AfcStigXK; }
    [[nodiscard]] double GetAfcStigYK() const { return AfcStigYK; }
    void SetAfcOffset(double percent);
    // The tilt correction's dynamic-focus amount.
    void SetAfcScanK(double value);
    [[nodiscard]] double GetAfcScanK() const { return AfcScanK; }
    void SetAfcOLRate(double value);
    [[nodiscard]] double GetAfcOLRate() const { return AfcOLRate; }
    // Whether the link treats the AFC scan value as -100..100 or 0..100.
    void SetAfcBipolar(bool bipolar);

    // -- SED factors and mixing --
    void SetSedK1(double v);
    void SetSedK2(double v);
    void SetSedK3(double v);
    void SetSedK4(double v);
    void SetSedA1(double v);
    void SetSedA2(double v);
    void SetSedA3(double v);
    void SetSedA4(double v);
    [[nodiscard]] double GetSedK1() const { return SedK1; }
    [[nodiscard]] double GetSedK2() const { return SedK2; }
    [[nodiscard]] double GetSedK3() const { return SedK3; }
    [[nodiscard]] double GetSedK4() const { return SedK4; }
    [[nodiscard]] double GetSedA1() const { return SedA1; }
    [[nodiscard]] double GetSedA2() const { return SedA2; }
    [[nodiscard]] double GetSedA3() const { return SedA3; }
    [[nodiscard]] double GetSedA4() const { return SedA4; }
    // Sends the two weights of the add image, then the contrast read before,
    // so that the image contrast is applied again with the new mixing.
    void SetSedRatio(double percent);
    [[nodiscard]] double GetSedRatio() const { return SedRatio; }

    // -- Beam shift and pan shift: the column receives the negated sum, held
    // within +-20 per axis; a pan-shift setter gives way so that the stored
    // sum stays within that range.
    void SetBeamShiftX(double value);
    void SetBeamShiftY(double value);
    void SetBeamShiftXY(double x, double y);
    void SetPanShiftX(double value);
    void SetPanShiftY(double value);
    void SetPanShiftXY(double x, double y);
    [[nodiscard]] double GetBeamShiftX() const { return BeamShiftX; }
    [[nodiscard]] double GetBeamShiftY() const { return BeamShiftY; }
    [[nodiscard]] double GetPanShiftX() const { return PanShiftX; }
    [[nodiscard]] double GetPanShiftY() const { return PanShiftY; }

    // -- Files (full paths). A load raises EColumnFileError when it refuses
    // the file: nothing is applied and the file name is not remembered.
    void LoadOpticsFile(const QString& path);
    void SaveOpticsFile(const QString& path);
    void LoadFactorFile(const QString& path);
    void SaveFactorFile(const QString& path);
    void LoadSedFactorFile(const QString& path);
    void SaveSedFactorFile(const QString& path);
    // Writes the ratio alone into "SED_FACTOR.ssf" when it moved by 0.1 or
    // more from the one last loaded.
    void SaveSedRatio();
    void LoadAfcParameters();
    void SaveAfcParameters();
    void LoadHighResoParameters();
    void SaveHighResoParameters();

    // The fixed files of the column's folder "SEM" and "KyrMSem.ini".
    [[nodiscard]] static QString SedFactorPath();
    [[nodiscard]] static QString LastOpticsPath();
    [[nodiscard]] static QString LastFactorPath();
    [[nodiscard]] static QString SettingsPath();

private:
    [[nodiscard]] static double limitedSum(double a, double b);
    void markFactor() { FactorChanged = true; }
    void runAcceleration(double cl1Target);
};
