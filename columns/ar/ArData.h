#pragma once
// The argon gun's condition record, owned by the argon adjust window
// (`FormArAdj->ArData`): every set-point of the gun, the factors that relate
// deflector and magnification codes to beam shift and field of view, and the
// running total of emission time. A setter stores its value and sends it to
// the gun controller at once; a getter of a value the controller can report
// reads the set-point back first on real hardware. The record keeps the value
// it was given: the link limits each value to its output's range.

#include <cstdint>

#include <QDateTime>
#include <QString>

class TArData
{
public:
    TArData();

    // What another record's conditions become in this one: the header for
    // the logged-in user and now, the comment, the lens, voltage, deflector,
    // magnification, discharge-sent and flow values. Nothing is sent; file
    // name, factors, times, flags and the requested discharge stay.
    void Assign(const TArData& source);

    QString FileName;
    QString Author;
    QDateTime CreateTime;
    QString Comment;
    double Acc = 0.0;  // kV, 0..1
    double VExt = 0.0; // kV, -1..0
    double VInt = 0.0; // kV, -1..0
    double Ip = 0.0;   // probe current kept with the conditions; never sent
    double CL = 0.0;   // V, 0..10
    double OL = 0.0;
    double CLF = 0.0;
    double OLF = 0.0;
    double MagX = 0.0; // code, 0..4095
    double MagY = 0.0;
    double DefX = 0.0; // V, -40..40
    double DefY = 0.0;
    double MagKX = 0.0;
    double MagKY = 0.0;
    double DefKX = 0.0; // deflector volts per unit of beam shift
    double DefKY = 0.0;
    double DischargeSent = 0.0; // kV, the discharge last sent or read back
    double Flow = 0.0;          // percent
    double TotalTime = 0.0;     // days of emission
    QDateTime StartTime;
    bool Counting = false;
    bool DischargeOff = false;
    double Discharge = 0.0; // kV, the discharge asked for

    // An ".ar" file, section "Ar_OPTICS". The whole file is read and checked
    // first; a missing file, a missing "Ar_Acc" or a value that is no number
    // raises EColumnFileError naming file and key, and nothing is sent. A
    // good file goes to the setters in the file's order ("Ar_Ip" is only
    // stored), missing keys at their defaults.
    void LoadFromFile(const QString& name);
    // Writes the header and the values as the getters read them; raises
    // EColumnFileError when the file could not be written.
    void SaveToFile(const QString& name);

    void SetAcc(double value);
    void SetVExt(double value);
    void SetVInt(double value);
    void SetCL(double value);
    void SetCLF(double value);
    void SetOL(double value);
    void SetOLF(double value);
    void SetDefX(double value);
    void SetDefY(double value);
    void SetFlow(double value);
    // Above 4095 becomes 4095.
    void SetMagX(double value);
    void SetMagY(double value);
    // Sent only while the discharge is not held off.
    void SetDischarge(double value);

    [[nodiscard]] double GetAcc();
    [[nodiscard]] double GetVExt();
    [[nodiscard]] double GetVInt();
    [[nodiscard]] double GetCL();
    [[nodiscard]] double GetCLF();
    [[nodiscard]] double GetOL();
    [[nodiscard]] double GetOLF();
    [[nodiscard]] double GetDefX();
    [[nodiscard]] double GetDefY();
    [[nodiscard]] double GetFlow();
    [[nodiscard]] double GetMagX();
    [[nodiscard]] double GetMagY();
    [[nodiscard]] double GetDischarge();

    // Factors are only stored.
    void SetMagKX(double value) { MagKX = value; }
    void SetMagKY(double value) { MagKY = value; }
    void SetDefKX(double value) { DefKX = value; }
    void SetDefKY(double value) { DefKY = value; }

    // Off sends 0 to the discharge output, on sends the asked-for discharge
    // again; neither changes the stored values.
    void SetDischargeOff(bool off);

    // Scales the scan to a magnification step: the step's field width over
    // the widest one (at most 1) times 65536 and the factor, limited to the
    // full code.
    void SetMagIndex(int32_t index);

    // Deflector over its factor; a factor of 0 gives no shift.
    [[nodiscard]] double GetBeamShiftX() const;
    [[nodiscard]] double GetBeamShiftY() const;
    void SetBeamShiftX(double shift);
    void SetBeamShiftY(double shift);

    // Emission time in days, the running interval included.
    [[nodiscard]] double GetTotalTime() const;
    // On starts (or restarts) the running interval; off adds it to the total
    // and writes the total, and does nothing when no count runs.
    void SetTimeCount(bool on);
    // Total 0, count stopped; writes the reset date and the total.
    // A write that fails is told to the operator with the file's name.
    void ResetTotalTime();

    // "KyrArIon.ini" of the common data location.
    [[nodiscard]] static QString SettingsFile();

private:
    void writeTimes(bool withResetDate);
};
