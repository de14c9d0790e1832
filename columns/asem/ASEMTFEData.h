#pragma once
// The A-type column's field-emission gun record: the set-points the emission
// start reads ("KYRZTFEData.INI" [__PARAMETER]) and the tip-life bookkeeping
// ("KYRZTFETime.INI" [__TIME_INFOMATION]), both in the common data location.
// Times are day numbers as the files hold them (days since 1899-12-30, local
// time), so a running emission keeps counting across a restart.

#include <cstdint>
#include <initializer_list>

#include <QDateTime>
#include <QString>

class TASEMTFEData
{
public:
    static constexpr int32_t kDefaultTargetFilA = 2300; // mA
    static constexpr int32_t kDefaultTargetExtV = 3000; // V
    static constexpr const char* kDataFile = "KYRZTFEData.INI";
    static constexpr const char* kTimeFile = "KYRZTFETime.INI";
    static constexpr const char* kTimeSection = "__TIME_INFOMATION";

    double TotalTime = 0.0; // days of emission of the present tip, without the running interval
    double StartTime = 0.0; // day number of the last emission start
    double StopTime = 0.0; // day number of the last emission stop
    bool Started = false;
    int32_t LimitFilA = 3000;
    int32_t LimitExtV = 5000;
    int32_t MakerFilA = 2000;
    int32_t MakerSupV = 300;
    int32_t MakerExtV = 3000;
    int32_t TargetFilA = kDefaultTargetFilA;
    int32_t TargetSupV = 300;
    int32_t TargetExtV = kDefaultTargetExtV;
    QString TipNumber;
    QString ExchangeDate; // "yyyy/mm/dd hh:nn"
    int32_t TipType = -1;

    // Reads both files of `homePath`; a missing file or key keeps the
    // default. A value that is no number refuses the file (EColumnFileError
    // naming file and key) and the values in use stay. A start or stop time
    // below 0.1 counts from now.
    void Load(const QString& homePath);
    // Writes the eight set-points; false (and `error`) when the file cannot
    // be written.
    bool SaveParameters(QString* error = nullptr) const;
    // A new tip (number, exchange date and type set by the caller): off, no
    // emission time yet.
    void RecordTipExchange();
    // Records an emission start (true) or stop (false).
    void SetEmission(bool On);

    // Day fractions.
    [[nodiscard]] double GetEmissionOnTime() const;
    [[nodiscard]] double GetTotalEmissionTime() const;
    [[nodiscard]] double GetEmissionOffTime() const;

    [[nodiscard]] QString TimeFilePath() const;

    static double DayNumber(const QDateTime& t);
    static QDateTime FromDayNumber(double days);

private:
    void writeTimes(std::initializer_list<const char*> keys) const;
    QString home_;
};

// The program's one gun record, made with the A-type column's data.
extern TASEMTFEData* ASEMTFEData;
