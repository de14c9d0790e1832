#pragma once
// The A-type SEM column's optics record: the operator's values (acceleration,
// condenser mode, aperture, focus, stigma, gun and aperture alignment, beam
// and pan shift, magnification, scan rotation, working distance), the
// per-aperture tables, the five SEM beam conditions and the scan factors,
// with the column's files (ZSEMFiles.cpp) and the four step sequences that
// bring its high voltages up and down (ZSEMSequence.cpp).
//
// Every setter stores its value and sends it to the column over the CAN link
// `CANCom`; without the link the value is only stored. Alignment is held
// relative to the current aperture's offsets: the column always gets the
// relative value plus the offset, added as 16-bit words.

#include <array>
#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QString>

class TCANCom;
class TTimer;

// One condenser mode's aperture: its base offsets and stigma balance
// ("BaseAPData.ini") and the values last used with it ("LastAPData.ini").
struct TZSEMApData {
    int32_t GunAlignAtX = 0, GunAlignAtY = 0;
    int32_t ApAlignAtX = 0, ApAlignAtY = 0;
    int32_t StigBalXP = 2048, StigBalYP = 2048, StigBalXM = 2048, StigBalYM = 2048;
    int32_t GunAlignX = 0, GunAlignY = 0;
    int32_t ApAlignX = 0, ApAlignY = 0;
    double BeamShiftX = 0.0, BeamShiftY = 0.0;
    int32_t StigmaX = 0, StigmaY = 0;
    double Contrast = 5.0;
    double Brightness = 0.0;
};

// One SEM beam condition ("SEMBeamCond.ini").
struct TZSEMBeamCond {
    int32_t ApertureNo = 1;
    int32_t EHT = 10000; // V
    int32_t CLMode = 1;  // 1 normal, 2 high current
    double IP = 10.0;
    double BeamSize = 10.0;
    int32_t GunAlignX = 0, GunAlignY = 0;
    int32_t ApAlignX = 0, ApAlignY = 0;
    double BeamShiftX = 0.0, BeamShiftY = 0.0;
    int32_t FocusCoarse = 0, FocusFine = 0;
    int32_t WorkD = 6250000; // nm
    int32_t StigmaX = 0, StigmaY = 0;
    double Contrast = 5.0;
    double Brightness = 0.0;
};

class TZSEMData
{
public:
    // Reads "BaseAPData.ini", "LastAPData.ini" and "SEMBeamCond.ini" of the
    // common data location; a file that is refused is reported and its
    // defaults stay. Nothing is sent: the CAN link comes after this record.
    TZSEMData();
    // Saves the beam conditions.
    ~TZSEMData();
    TZSEMData(const TZSEMData&) = delete;
    TZSEMData& operator=(const TZSEMData&) = delete;

    static constexpr int kNormalMode = 1;
    static constexpr int kHighCurrentMode = 2;
    static constexpr int kApertures = 6;
    static constexpr int kFirstCondition = 10;
    static constexpr int kLastCondition = 14;
    static constexpr int kApplyStepMs = 200;
    static constexpr int kConditionStepMs = 500;
    // The working distance of a fresh record (nm).
    static constexpr int32_t kDefaultWD = 5500000;
    // The acceleration voltage the column takes (kV, as a magnitude): the
    // adjust window's edit allows no more, and files and conditions are held
    // to it before anything is sent.
    static constexpr double kMaxAccKV = 30.0;
    static constexpr double kShiftLimit = 20.0; // µm, beam plus pan shift

    // File names in the common data location.
    static const QString kBaseAPFile;
    static const QString kLastAPFile;
    static const QString kFactorFile;
    static const QString kBeamCondFile;

    QString FileName;
    QString Author;
    QDateTime CreateTime;
    QString Comment;
    QString FactorFileName;
    int32_t WD = kDefaultWD;
    double Acc = 0.0; // kV, never negative
    double Ip = 0.0;
    double BeamSize = 0.0;
    int32_t CLMode = kNormalMode;
    int32_t ApNo = 1;
    int32_t VInt = 0;
    int32_t StigmaX = 0, StigmaY = 0;
    int32_t OL = 0, OLFine = 0;
    int32_t GunAlignX = 0, GunAlignY = 0;
    int32_t ApAlignX = 0, ApAlignY = 0;
    double PanShiftX = 0.0, PanShiftY = 0.0;
    int32_t MagIndex = 0;
    double MagCoef = 85.0;
    double ShiftK = 1.0, ShiftKY = 1.0;
    int32_t EHTWobblerAmp = 0;
    int32_t EHTWobblerPeriod = 0;
    std::unique_ptr<TTimer> SequenceTimer;
    double AFCTiltK = -0.45;
    int32_t BaseApNo = 1;
    int32_t BaseAcc = 3000; // V
    int SequenceState = 0;
    // [mode 1..2][aperture 1..6], kept at index - 1.
    std::array<std::array<TZSEMApData, kApertures>, 2> ApData {};
    // Conditions 10..14, kept at index - 10.
    std::array<TZSEMBeamCond, kLastCondition - kFirstCondition + 1> BeamCond {};
    double ScanRotation = 0.0; // degrees
    int32_t GunAlignAtX = 0, GunAlignAtY = 0;
    int32_t ApAlignAtX = 0, ApAlignAtY = 0;
    double BeamShiftX = 0.0, BeamShiftY = 0.0;
    int32_t GunAlignBlkX = 22936, GunAlignBlkY = -3276;

    // The table of a mode (1..2) and aperture (1..6); nullptr for others.
    [[nodiscard]] TZSEMApData* Aperture(int mode, int ap);
    // The beam condition of a SEM condition index; nullptr outside 10..14.
    [[nodiscard]] TZSEMBeamCond* Condition(int index);
    [[nodiscard]] const TZSEMBeamCond* Condition(int index) const;
    // A value as the column's 16-bit word: sums of alignment and offset wrap
    // as the column's own arithmetic does.
    [[nodiscard]] static int16_t ColumnWord(int32_t value);
    // The field of view of a magnification step; 0.0005 past the table.
    [[nodiscard]] static double FieldOfView(int index);

    // Copies the optics values of another record; nothing is sent.
    void Assign(const TZSEMData& source);

    // --- Files (ZSEMFiles.cpp). Loads read everything before anything is
    // applied and raise EColumnFileError for a value that is no number, a
    // "CreateTime" that is no date, or an unreadable file; the values in use
    // then stay. Writers raise it when the file could not be written.
    void LoadOpticsFile(const QString& name);
    void SaveOpticsFile(const QString& name);
    void LoadLastAPData(const QString& name);
    void SaveLastAPData(const QString& name);
    void SaveLastAlignment(int mode, int ap);
    void LoadBaseAPData(const QString& name);
    void SaveBaseAPData(const QString& name);
    void SaveBaseAlignment(int mode, int ap);
    void SaveStigmaBalance(const QString& name);
    void LoadFactorFile(const QString& name);
    void SaveFactorFile(const QString& name);
    void SaveFactorGroup(int group);
    void LoadBeamConditions();
    void SaveBeamConditions();
    void SaveCurrentBeamCondition();
    void LoadLastButton();
    [[nodiscard]] QString BeamCondCaption(int index) const;
    // The column's focus, working distance and stigma into a condition.
    void StoreColumnFocus(TZSEMBeamCond& cond);

    // --- Read-backs: each reads the link and keeps the value.
    [[nodiscard]] double GetAcc() const { return Acc; }
    int32_t GetWD();
    int32_t GetOL();
    int32_t GetOLFine();
    int32_t GetStigmaX();
    int32_t GetStigmaY();
    int32_t GetGunAlignX();
    int32_t GetGunAlignY();
    int32_t GetApAlignX();
    int32_t GetApAlignY();
    [[nodiscard]] int32_t GetCLMode() const;
    [[nodiscard]] int32_t GetApertureNo() const;
    int32_t GetVInt();
    [[nodiscard]] double GetBeamShiftX() const { return BeamShiftX; }
    [[nodiscard]] double GetBeamShiftY() const { return BeamShiftY; }
    [[nodiscard]] double GetPanShiftX() const { return PanShiftX; }
    [[nodiscard]] double GetPanShiftY() const { return PanShiftY; }
    // The column link's rotation when the link exists (the screen manager
    // sets it there directly), else the one last set here.
    double GetScanRotation();
    [[nodiscard]] int32_t GetMagIndex() const { return MagIndex; }
    [[nodiscard]] bool GetDynFocusOn() const;
    // The dynamic focus per micrometre of field at the column angle.
    [[nodiscard]] double GetDynFocusFactor() const { return AFCTiltK; }

    // --- Setters (ZSEMData.cpp).
    void SetAcc(double kV);
    void SetWD(int32_t nm);
    void SetOL(int32_t v);
    void SetOLFine(int32_t v);
    void SetStigmaX(int32_t v);
    void SetStigmaY(int32_t v);
    void SetGunAlignX(int32_t v);
    void SetGunAlignY(int32_t v);
    void SetGunAlignXY(int32_t x, int32_t y);
    void SetApAlignX(int32_t v);
    void SetApAlignY(int32_t v);
    void SetApAlignXY(int32_t x, int32_t y);
    void SetGunAlignAtX(int32_t v);
    void SetGunAlignAtY(int32_t v);
    void SetGunAlignAtXY(int32_t x, int32_t y);
    void SetApAlignAtX(int32_t v);
    void SetApAlignAtY(int32_t v);
    void SetApAlignAtXY(int32_t x, int32_t y);
    int32_t AdoptGunAlignAtX();
    int32_t AdoptGunAlignAtY();
    int32_t AdoptApAlignAtX();
    int32_t AdoptApAlignAtY();
    void SetCLMode(int32_t mode);
    void SetApertureNo(int32_t n);
    void ApplyApertureData(int mode, int ap);
    void ApplyBaseCondition();
    void SetAccFromCondition(const TZSEMBeamCond& cond);
    void ApplyBeamCondition(const TZSEMBeamCond& cond);
    void SetBeamShiftX(double um);
    void SetBeamShiftY(double um);
    void SetBeamShiftXY(double x, double y);
    void SetPanShiftX(double um);
    void SetPanShiftY(double um);
    void SetPanShiftXY(double x, double y);
    void SetScanRotation(double degrees);
    void SetMagIndex(int32_t index);
    void SetMagCoef(double k);
    void SetEHTWobblerAmp(int32_t v);
    void SetEHTWobblerPeriod(int32_t v);
    void SetDynFocusOn(bool on);
    void SetDynFocusAmp(int32_t amplitude);

    // --- The EHT and emission start and stop sequences (ZSEMSequence.cpp) ---
    // Each is a chain of steps, one per tick of SequenceTimer; a step that
    // waits for the column leaves the state as it is. SequenceState: 0 never
    // run, 100 finished, -1 failed; 10-14 EHT start, 20-24 EHT stop, 30-36
    // emission start, 40-44 emission stop.
    static constexpr int kSequenceIntervalMs = 200;
    static constexpr int kSequenceDone = 100;
    static constexpr int kSequenceFailed = -1;
    // V3 and the EHT controller get this long to be ready for an EHT start.
    static constexpr int kEHTStartLimitSec = 20;
    // The liner holds on target this long before the EHT stop switches off.
    static constexpr int kEHTStopHoldSec = 5;
    // Below kLinerStepBelowVolts the liner goes to kLinerVolts first.
    static constexpr int32_t kLinerStepBelowVolts = 20000;
    static constexpr int32_t kLinerVolts = 8000;
    // Read-backs at or above / below this count as up / down.
    static constexpr int32_t kMonitLevel = 100;

    // Every step gives up after this long on its own (ms): the sequence fails
    // with a message naming it and the step, as any failure of it does.
    int64_t StepLimitMs = 5 * 60 * 1000;

    // A sequence runs from its first state until 100 or -1; meanwhile these
    // four do nothing: a button that asks for one then shows the state the
    // running sequence leads to. Without a CAN link they do nothing either.
    [[nodiscard]] bool SequenceRunning() const;
    void StartEHT();
    void StopEHT();
    void StartEmission();
    void StopEmission();
    void SequenceTimerTick();

private:
    void applyBeamShift();
    void sendBeamShift(double x, double y);
    void showHighCurrent(int mode);
    void startSequence(int state);
    // Reads the column's replies the steps look at.
    static void pollColumn(TCANCom& c);
    void stepEHTStart(TCANCom& c);
    void stepEHTStop(TCANCom& c);
    void stepEmissionStart(TCANCom& c);
    void stepEmissionStop(TCANCom& c);
    void fail(const QString& text, void (*end)());
    // Fails the running sequence when its step waited longer than StepLimitMs.
    bool stepTimedOut();
    int stepState_ = 0;
    QDateTime stepSince_;
    static void reselectSemCondition();
    void showBaseData();
    void showBeamCondition(int index);
};

// When the last EHT start was asked for, and when the EHT stop had the liner
// on target.
extern QDateTime EHTStartTime;
extern QDateTime EHTStopTime;

// What the end of each sequence does to the buttons that started it.
void EndEHTStart();
void EndEHTStartFailed();
void EndEHTStop();
void EndEmissionStart();
void EndEmissionStartFailed();
void EndEmissionStop();
