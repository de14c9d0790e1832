#pragma once
// The set-points of the thermal field-emission source of the SEM driven
// through the monitoring-SEM interface (option "Monitoring SEM" without
// "ASEM"), and the bookkeeping of its emission time. Parameters live in
// "KYRTFEData.INI" [__PARAMETER], times in "KYRTFETime.INI"
// [__TIME_INFOMATION], both in the common data location. Times are the
// platform's date-time numbers: days since 30 December 1899.
//
// The maintenance window owns the one instance; the field-emission workers
// copy what they need when they are made. GUI thread only.

#include <QString>

class TTFEData
{
public:
    explicit TTFEData(QString homePath);

    double TotalTime = 0.0; // days
    double StartTime = 0.0;
    double StopTime = 0.0;
    bool Started = false;
    // A start sequence was under way and has not ended: the program ended
    // during it. Kept as TFE_START_RUNNING beside TFE_STARTED.
    bool StartRunning = false;
    double MakerFilA = 2.4; // A
    double MakerSupV = 300.0; // V
    double MakerExtV = 3.2; // kV
    double TargetFilA = 2.4;
    double TargetSupV = 300.0;
    double TargetExtV = 3.2;
    double TargetAccV = 5.0; // kV, a magnitude
    // The J-type column's CL1 at the end of an acceleration run; not stored.
    double TargetCL1 = 0.0;
    // Below VacuumGood a set-point may be stepped; a vacuum wait ends at or
    // below VacuumReady (Pa). Fixed, never read from a file.
    double VacuumGood = 1.0e-6;
    double VacuumReady = 5.0e-7;
    QString TfeNumber;
    QString TfeExchange;

    // Reads both files; a missing file or key gives the defaults. A start or
    // stop time below 0.1 becomes the present time in memory only. A value
    // that is not a number raises EConvertError naming the file and the key,
    // and every value in use stays.
    void Load();
    // Writes the seven parameters.
    void SaveParameter();
    // Marks the source started or stopped; a stop of a source that is not
    // marked started books nothing and writes nothing.
    void SetStarted(bool value);
    // Marks a start sequence begun (true) or ended, however it ended (false).
    void SetStartRunning(bool value);
    // Days of the present on-period; 0 when not started.
    [[nodiscard]] double GetEmissionTime() const;
    [[nodiscard]] double GetTotalTime() const;
    // Days since the last stop; 0 while started.
    [[nodiscard]] double GetOffTime() const;
    // A new tip: the caller has set TfeNumber and TfeExchange.
    void RecordExchange();

    // The present moment as a date-time number.
    [[nodiscard]] static double NowNumber();

private:
    [[nodiscard]] QString parameterFile() const;
    [[nodiscard]] QString timeFile() const;
    QString home_;
};
