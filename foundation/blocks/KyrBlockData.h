#pragma once
// The accessor of each shared block: item addresses turned into named, typed
// operations. The monitor block's accessor also keeps the stage memory in
// "KYRInitData.INI", walks the list of active hardware errors and rolls the
// hardware-error log over; the stage block's accessor carries the stage
// ownership token; the monitoring-SEM accessor keeps its coefficients in
// "MonitoringSEMData.INI".
//
// Every reader takes an optional TBlockAccess* that receives how the access
// went; a reader whose access did not happen returns 0 (false, empty).
// Writers return how the write went.

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>

#include "foundation/blocks/KyrSharedData.h"
#include "platform/base/Exceptions.h"

// The aperture table as the monitor accessor uses it: the probe current
// recorded for an aperture number ("AP-No" -> "ProbeCurrent").
class TApertureTable {
public:
    virtual ~TApertureTable() = default;
    // Empty when no row has that number.
    [[nodiscard]] virtual std::optional<double> ProbeCurrent(int32_t apertureNumber) = 0;
};

// Items of the stage memory (table 1 of the monitor block); linear values in
// millimetres, angles in degrees.
enum class TStageMemory : int32_t {
    RotCenterX = 0,
    RotCenterY = 1,
    ZSafetyLimit = 2,
    OriFlat = 3,  // only read
    Eucentric = 4,
    EuOffset = 5,
    TiltDirec = 6,  // only read
    APositionX = 7,
    APositionY,
    APositionZ,
    APositionT,
    APositionR,
    BPositionX = 12,
    BPositionY,
    BPositionZ,
    BPositionT,
    BPositionR,
    FCupPositionX = 17,
    FCupPositionY,
    FCupPositionZ,
    FCupPositionT,
    FCupPositionR,
    ZSafetyFlag = 22,
};

// The key of a stage-memory item in section "STAGE" of "KYRInitData.INI"
// (empty outside 0..22).
[[nodiscard]] QString StageMemoryKey(int32_t item);

class TKyrMonitData : public TKyrSharedData {
public:
    static constexpr int kStageSection = 4;

    // A master sets the block up as its owner does; the hardware-error log is
    // rolled over in either case.
    TKyrMonitData(const QString& blockName, bool master);

    // The folder of the settings files, as the hardware server reports it.
    void SetDataFolder(const QString& folder) { dataFolder_ = folder; }
    [[nodiscard]] const QString& DataFolder() const { return dataFolder_; }

    // Stage memory. The writer refuses the read-only items 3 and 6 and the
    // flag 22 (SetZSafety); it writes the block and then saves the value.
    double GetStageMemory(TStageMemory item, TBlockAccess* result = nullptr);
    TBlockAccess SetStageMemory(TStageMemory item, double value);
    // Item 1.22 := 1.0 or 0.0; the first without saving, the second with.
    TBlockAccess SetZSafetyValue(bool on);
    TBlockAccess SetZSafety(bool on);
    bool GetZSafety(TBlockAccess* result = nullptr);
    // Items 1.17 to 1.21 := X/1000 ... R/1000 (stage units), each saved.
    TBlockAccess SetFCupPosition(float x, float y, float z, float t, float r);
    // Saves the value just written (in the value buffer) under the item's key;
    // only section code 4 ("STAGE") exists. Raises EInOutError when the data
    // folder is not set or the file cannot be written.
    void SaveToInitFile(int sectionCode, int32_t item);

    // Aperture (table 3). GetApNo: -1 while the flag 3.5 is set.
    int32_t GetApNo(TBlockAccess* result = nullptr);
    int32_t GetApPositionX(TBlockAccess* result = nullptr);
    int32_t GetApPositionY(TBlockAccess* result = nullptr);
    void SetApTable(TApertureTable* table) { apTable_ = table; }
    // 0 when no table is set or no row has that number.
    double GetApProbeCurrent(int32_t apertureNumber);

    // Vacuum (tables 5, 6, 7).
    int32_t GetVacuumErrorCode(TBlockAccess* result = nullptr);
    int32_t GetVacuumIOWord(TBlockAccess* result = nullptr);
    // Word items, zero-extended.
    int32_t GetVacuumStatus(int32_t index, TBlockAccess* result = nullptr);
    int32_t GetValveState(int32_t index, TBlockAccess* result = nullptr);

    // Ion column (table 9), extended unless stated.
    double GetCLSet(TBlockAccess* result = nullptr);
    double GetOLCSet(TBlockAccess* result = nullptr);
    double GetOLFSet(TBlockAccess* result = nullptr);
    double GetOLSFSet(TBlockAccess* result = nullptr);
    double GetStigmaXSet(TBlockAccess* result = nullptr);
    double GetStigmaYSet(TBlockAccess* result = nullptr);
    double GetFineXSet(TBlockAccess* result = nullptr);
    double GetFineYSet(TBlockAccess* result = nullptr);
    double GetBeamShiftX(TBlockAccess* result = nullptr);
    double GetBeamShiftY(TBlockAccess* result = nullptr);
    int32_t GetMagWord(TBlockAccess* result = nullptr);  // 9.10, packed
    uint8_t GetMagStep(TBlockAccess* result = nullptr);    // byte 0 of 9.10
    uint8_t GetMagIndex1(TBlockAccess* result = nullptr);  // byte 1
    uint8_t GetMagIndex2(TBlockAccess* result = nullptr);  // byte 2
    double GetContrast(TBlockAccess* result = nullptr);
    int16_t GetNeutraliserFlag(TBlockAccess* result = nullptr);  // word
    double GetCLValue(TBlockAccess* result = nullptr);
    double GetOLValue(TBlockAccess* result = nullptr);
    double GetSecondFibVacuum(TBlockAccess* result = nullptr);
    double GetVacuumPressure(TBlockAccess* result = nullptr);
    double GetProbeCurrent(TBlockAccess* result = nullptr);
    int16_t GetGammaOn(TBlockAccess* result = nullptr);  // word
    double GetGammaValue(TBlockAccess* result = nullptr);
    int16_t GetGasTempReady(TBlockAccess* result = nullptr);  // word

    // Table 10.
    int16_t GetGunState(TBlockAccess* result = nullptr);
    int16_t GetMoveFlag(TBlockAccess* result = nullptr);
    TBlockAccess SetMoveFlag(int16_t flag);
    int16_t GetSpotMode(TBlockAccess* result = nullptr);  // 10.3, non-zero = on
    int32_t GetCLType(TBlockAccess* result = nullptr);

    // Tables 12 to 15 (doubles unless stated).
    double GetEShowerReadback(TBlockAccess* result = nullptr);     // 12.2
    double GetEShowerSetReadback(TBlockAccess* result = nullptr);  // 12.5, as stored
    uint8_t GetDetectorKind(TBlockAccess* result = nullptr);       // low byte of 13.2
    int32_t GetScanMode(TBlockAccess* result = nullptr);           // 14.2
    double GetMagFactorX(TBlockAccess* result = nullptr);
    double GetMagFactorY(TBlockAccess* result = nullptr);
    double GetAccVoltage(TBlockAccess* result = nullptr);
    double GetShiftX(TBlockAccess* result = nullptr);  // 15.3
    double GetShiftY(TBlockAccess* result = nullptr);  // 15.4

    // Hardware error list (table 19 flags, 18.0 request, 18.1 cursor).
    int16_t GetErrorFlag(int32_t index, TBlockAccess* result = nullptr);
    int32_t GetErrorCursor(TBlockAccess* result = nullptr);
    // The first / next active error number, recorded as the cursor; -1 when none.
    int32_t FirstError();
    int32_t NextError();
    TBlockAccess AcknowledgeErrors();

    // Moves "KyrHardwareError.Log" to "BackKyrHardwareError.Log" once it has
    // grown past 8192 units of 128 bytes.
    void RollHardwareErrorLog();

private:
    QString dataFolder_;
    TApertureTable* apTable_ = nullptr;
};

class TKyrIonData : public TKyrSharedData {
public:
    TKyrIonData(const QString& blockName, bool master) : TKyrSharedData(blockName, master) {}
};

class TKyrStageData : public TKyrSharedData {
public:
    static constexpr int32_t kReleasedKey = -2;
    static constexpr int32_t kTokenTaken = -1;
    static constexpr int kOwnerNameBytes = 100;

    // A master marks the ownership token free (key -2).
    TKyrStageData(const QString& blockName, bool master);

    // Items 4.12 to 4.21 in that order; the first failure is returned.
    TBlockAccess SetStatusWords(const std::array<int32_t, 10>& words);
    // X, Y extended; Z, T, R 32-bit.
    TBlockAccess GetPosition(float& x, float& y, float& z, float& t, float& r);
    // Axis 0 X .. 4 R; any other axis reads Z.
    float GetAxisPosition(int axis, TBlockAccess* result = nullptr);
    // Status words; an axis outside 0..4 counts as axis 0.
    bool IsAxisInitialized(int axis, TBlockAccess* result = nullptr);
    bool IsAxisMoving(int axis, TBlockAccess* result = nullptr);
    bool IsAxisLocked(int axis, TBlockAccess* result = nullptr);
    TBlockAccess GetAxisStatus(int axis, bool& moving, bool& initialized, bool& signal0, bool& signal1);
    TBlockAccess SetJogFast(bool fast);

    // Takes a free token (key 0 or less) under the name and returns the new
    // key 1..999; -1 when the token is held or the block could not be
    // reached. The check and both writes happen under one hold of the block
    // mutex, so of two processes racing for a free token exactly one wins.
    // Names keep at most 99 single-byte characters.
    int32_t AcquireOwner(const QString& name, TBlockAccess* result = nullptr);
    // Frees the token when `key` is the holder's key (name emptied, key -2);
    // returns whether it did.
    bool ReleaseOwner(int32_t key, TBlockAccess* result = nullptr);
    QString GetOwnerName(TBlockAccess* result = nullptr);
    int32_t GetOwnerKey(TBlockAccess* result = nullptr);

private:
    std::mt19937 random_;
};

// Items of table 21 of the monitoring-SEM block by their role; 0..24 are
// saved under the key of the same name (CoefficientKey).
enum class TMSemItem : int32_t {
    VA1SX = 0, VA1TX, VA1SY, VA1TY,
    A1SXk = 4, A1TXk, A1SYk, A1TYk,
    VBLK = 8,
    DGXk = 11, DGYk, DRXk, DRYk, FSXk, FSYk,
    VA2SX = 17, VA2TX, VA2SY, VA2TY,
    A2SXk = 21, A2TXk, A2SYk, A2TYk,
    WorkingDistance = 25,
    BeamShiftRequestX = 26, BeamShiftRequestY = 27,
    FieldWidthX = 28, FieldWidthY = 29,
    AccVoltage = 30,
    BeamShiftOutputX = 33, BeamShiftOutputY = 34,
};

class TMonitoringSEMData : public TKyrSharedData {
public:
    TMonitoringSEMData(const QString& blockName, bool master) : TKyrSharedData(blockName, master) {}

    void SetDataFolder(const QString& folder) { dataFolder_ = folder; }
    [[nodiscard]] const QString& DataFolder() const { return dataFolder_; }

    // Items 20.0, 20.1, 20.2 (index 0..2).
    double GetMonitor(int index, TBlockAccess* result = nullptr);
    TBlockAccess SetBeamMode(int32_t mode);  // 20.23
    int16_t GetGunBlankState(TBlockAccess* result = nullptr);  // 20.25
    TBlockAccess SetGunBlankState(int16_t state);

    double GetValue(TMSemItem item, TBlockAccess* result = nullptr);
    // Writes the item; items with a key (0..8, 11..24) are then saved.
    TBlockAccess SetValue(TMSemItem item, double value);
    // Writes "%6.3f" of the value under the item's key in section
    // "Coefficient" of "MonitoringSEMData.INI" in the folder "DATA" beside the
    // data folder. Raises EInOutError when the data folder is not set or the
    // file cannot be written.
    void SaveCoefficient(int32_t item, double value);
    // "VA1SX" .. "A2TYk" for items 0..24 (9, 10: "DVXk", "DVYk"); else empty.
    [[nodiscard]] static QString CoefficientKey(int32_t item);

    // While one lives, the coefficients set are written not one rewrite of the
    // file each but all together, in one rewrite, by Commit: a condition that
    // sets some twenty of them writes the file once. The file ends as the
    // single saves would leave it. Commit raises EInOutError as
    // SaveCoefficient does; a batch left by an exception writes what it holds
    // as it ends and only logs a failure. Batches nest; the outermost writes.
    class TCoefficientBatch {
    public:
        explicit TCoefficientBatch(TMonitoringSEMData& data);
        ~TCoefficientBatch();
        TCoefficientBatch(const TCoefficientBatch&) = delete;
        TCoefficientBatch& operator=(const TCoefficientBatch&) = delete;
        void Commit();

    private:
        TMonitoringSEMData& data_;
        bool open_ = true;
    };

private:
    // Writes the keys with their values in one rewrite; throws EInOutError.
    void writeCoefficients(const std::vector<std::pair<QString, QString>>& values);

    QString dataFolder_;
    int batchDepth_ = 0;
    std::vector<std::pair<QString, QString>> pending_; // keys in the order first set
};

class TKyrCanDialData : public TKyrSharedData {
public:
    TKyrCanDialData(const QString& blockName, bool master) : TKyrSharedData(blockName, master) {}
    // Items 26.2 to 26.7 and 26.10; other items are refused.
    int32_t GetDialValue(int32_t item, TBlockAccess* result = nullptr);
    TBlockAccess SetDialValue(int32_t item, int32_t value);
};

// Reads the stage position and stores it as the Faraday-cup position.
TBlockAccess RegisterFCupPosition(TKyrStageData& stage, TKyrMonitData& monitor);
