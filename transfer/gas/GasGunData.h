#pragma once
// One gas the instrument can inject at the sample: its identity, the injector
// port and multi-gas line it is connected to, process defaults, life-time
// accounting, degas parameters, up to 20 named deposition settings and its
// processing rates. Each gas lives in "<home>/Program/<name>.ggd" and in one
// gas list (TGasGunCtrl), which loads and saves it. The operations that act
// on the instrument (nozzle, valve, heater, flow, degas) are in
// GasGunDrive.cpp.

#include <array>
#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QString>
#include <QStringList>

class TGasGunCtrl;

// One deposition setting of a gas.
struct TGasSetting {
    QString SetName;
    uint8_t BeamType = 0; // 0 ion-beam deposition, 1 electron-beam deposition
    double MinFrameTime = 0;
    double DefaultDwell = 0;
    double LowCurrentOverlapX = 0;
    double LowCurrentOverlapY = 0;
    double HighCurrentOverlapX = 0;
    double HighCurrentOverlapY = 0;
    double ThickRate = 0;
    double SheetRRate = 0;
};

inline constexpr int kMaxGasSettings = 20;

class TGasGunData
{
public:
    // A new gas ("New Gas Data", manual port, 100 hours of life) in a list
    // (nullptr: a gas of no list).
    explicit TGasGunData(TGasGunCtrl* collection = nullptr);
    ~TGasGunData();
    TGasGunData(const TGasGunData&) = delete;
    TGasGunData& operator=(const TGasGunData&) = delete;

    // Copies only the name and the enable flag.
    void Assign(const TGasGunData& source);
    [[nodiscard]] TGasGunCtrl* Collection() const { return collection_; }

    // Whether a name can be a gas's file name and a key of its list's
    // section: not empty, no path separator or drive colon, no "..", no '=',
    // '[' or ']', no control character.
    [[nodiscard]] static bool IsValidGasName(const QString& name);
    // "<home>/Program/<name>.ggd".
    [[nodiscard]] static QString GasFilePath(const QString& name);

    // Renames a gas of a list whose old name stands in the list's name index
    // (case ignored), replacing that entry; anything else changes nothing.
    // A name that cannot be a file name is refused with a message. Returns
    // whether the name changed.
    bool SetGasName(const QString& name);
    // Reads the gas's file; a missing file or key gives the defaults. A file
    // holding a value that is no number (or no date) is refused all or
    // nothing: one message names the file and every such key, the gas keeps
    // the values it had (under the name asked for) and its file is left as it
    // is. A name that cannot be a file name is refused with a message and
    // nothing is read. False in both cases.
    bool LoadFromFile(const QString& name);
    // Writes the file of GasName; false (with a message) when the name cannot
    // be a file name, the file cannot be written, or the file was refused
    // when read (the operator's text is never replaced by values it did not give).
    bool SaveToFile();

    void SetGunPort(int32_t port) { GunPort = port; }
    void SetValveNo(int32_t no) { MGSValveNo = no; }
    void SetMGSLine(uint8_t line) { MGSLine = line; }
    // Starts the life-time count afresh.
    void ResetElapsedTime();
    // The ProcRates value of the name (case ignored), 0.0 when there is no
    // such line or its value is empty; a value that is no number raises
    // EConvertError.
    [[nodiscard]] double GetProcRate(const QString& name) const;
    // The rate for processing with a setting (the setting's sheet-resistance
    // or thickness rate), or the gas's own "Sheet R" / "Thickness" rate when
    // the setting is not found.
    [[nodiscard]] double GetRate(const QString& settingName) const;

    // Settings.
    int32_t AddSetting(const QString& name, uint8_t beamType);
    void DeleteSetting(int32_t index);
    // Index at or past the end gives the last; a gas without settings first
    // gets one named "NewData".
    void GetSetting(int32_t index, TGasSetting& setting);
    void SetSetting(int32_t index, const TGasSetting& setting);
    void GetSettingName(int32_t index, QString& name) const;
    [[nodiscard]] int32_t IndexOfSetting(const QString& name) const;
    // The names of the settings (a gas without settings first gets "NewData").
    [[nodiscard]] QStringList GetSettingNames();

    // --- Instrument operations (GasGunDrive.cpp) ---
    // Waits until 3 s have passed since the list's last injector command.
    void WaitValveInterval();
    void StampValveTime();
    [[nodiscard]] bool IsGunDown();
    // At the up position: an injector still travelling (or stuck on its way)
    // is neither down nor up.
    [[nodiscard]] bool IsGunUp();
    [[nodiscard]] bool IsValveOpen();
    [[nodiscard]] bool IsHeaterOn();
    void SetGunDown(bool down);
    void SetValveOpen(bool open);
    void SetHeaterOn(bool on);
    void CloseFlow();
    void FullFlow();
    void ApplyFlow();
    [[nodiscard]] double GetFlow();
    void SetFlowValue(double value);
    [[nodiscard]] bool IsMGSPort() const { return GunPort >= 3 && GunPort <= 5; }
    // A gas of the multi-gas system (its injector on port 3, 4 or 5).
    [[nodiscard]] bool IsMultiGas() const { return IsMGSPort(); }
    void MarkActiveValve();
    // Starts degassing the injector and warns when the gas's life is used up.
    void StartDegas();

    // Fields, in the order of the gas file.
    QString GasName;
    bool GunEnable = false;
    bool GunDown = false;
    bool ValveOpen = false;
    bool HeaterOn = false;
    int32_t GunPort = -1;
    uint8_t MGSLine = 0;
    int32_t MGSValveNo = 0;
    QDateTime StartTime;
    double ElapseTime = 0; // days
    QDateTime LastOpenTime;
    double LifeTime = 100.0; // hours
    double DeltaX = 0;
    double DeltaY = 0;
    QStringList ProcRates; // "name=value"
    bool SheetRSelect = false;
    double FlowValue = 0;
    double OpenWaitTime = 0;
    double CloseWaitTime = 0;
    double MinFrameTime = 0;
    double DefaultDwell = 0;
    double LowCurrentOverlapX = 0;
    double LowCurrentOverlapY = 0;
    double HighCurrentOverlapX = 0;
    double HighCurrentOverlapY = 0;
    double DegasFlow1Time = 0;
    double DegasFlow1Rate = 0;
    double DegasEvac1Time = 0;
    double DegasFlow2Time = 0;
    bool NewDegasType = false;
    bool SEMEnable = false;
    bool WithEvac1 = false;
    bool WithEvac2 = false;
    int32_t SettingCount = 0;
    std::array<TGasSetting, kMaxGasSettings> Settings {};

private:
    friend class TGasGunCtrl;
    void setFirstSetting(TGasSetting& setting, const QString& name) const;
    // Every file value into the fields; what is no number goes to `problems`.
    void readFile(const QString& path, QStringList& problems);
    // The renaming rule without the check of the name.
    bool rename(const QString& name);
    void setValveCommand(bool open);
    void shiftBeamForNozzle(bool down);
    TGasGunCtrl* collection_ = nullptr;
    // The file this gas refused when reading it, which it must not write over.
    QString refusedFile_;
};

// Reads the date-time texts of the platform's general conversion:
// "yyyy/m/d h:n[:s]" with '/', '-' or '.' between the date parts, a
// two-digit year (98 is 1998, 26 is 2026) and an optional time.
[[nodiscard]] bool TryStrToDateTime(const QString& text, QDateTime& value);

// The value of a "name=value" line of a list (case ignored); `found` tells
// whether there is one.
[[nodiscard]] QString ValueOfName(const QStringList& lines, const QString& name, bool* found = nullptr);
// Sets the value of a line, appending the line when there is none.
void SetValueOfName(QStringList& lines, const QString& name, const QString& value);
