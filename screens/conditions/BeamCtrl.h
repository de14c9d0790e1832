#pragma once
// Beam conditions: named sets of column settings (aperture, acceleration
// voltage, lens offsets, default scan speed) that the operator picks with one
// button. `TScanData` is one condition, `TScanCtrl` the conditions, scan
// speeds and scan-timing parameters of one beam, kept in a file of its own in
// the common data location, and `TBeamCtrl` the four beams of the instrument
// with a few beam-geometry values.
//
// The scan board counts dwells and waits on a 12.5 ns clock; the timing
// conversions of `TScanCtrl` turn the operator's microseconds into the
// board's codes and back.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class QObject;
class IniFile;
class TScanCtrl;

Q_DECLARE_LOGGING_CATEGORY(lcBeamConditions)

// Beam kinds: the same byte the screens use for the beam they show.
namespace beamkind
{
inline constexpr uint8_t Fib = 0;
inline constexpr uint8_t Eb = 1;
inline constexpr uint8_t Om = 2;
inline constexpr uint8_t Ar = 3;
} // namespace beamkind

// Condition indexes: 0..8 the view conditions, 9 the wide view, 10..15 the
// SEM conditions, 16 none.
inline constexpr uint8_t kWideViewIndex = 9;
inline constexpr uint8_t kFirstSemIndex = 10;
inline constexpr uint8_t kNoCondition = 16;
inline constexpr int kConditionItems = 10;
inline constexpr int kSpeedButtons = 7; // 0..4 "Speed 1".."Speed 5", 5 photo, 6 SEM photo
inline constexpr int kDwellChoices = 21;
inline constexpr int kMaxScanCount = 16383; // counts of the board are 14 bits

// The column's nine voltages by acceleration-voltage index (5, 10, 15, 20,
// 25, 30, 1, 2, 3 kV); any other index counts as 30 kV.
[[nodiscard]] int AccIndexToKV(int index);

class TScanData
{
public:
    explicit TScanData(TScanCtrl* collection);

    TScanCtrl* Collection;
    QString Name = QStringLiteral("NewData");
    QString Author;
    QDateTime CreateTime;
    QString Comment;
    // Set by callers around a scan restart so that the side panel's scan
    // start skips its slow-scan check; loading and Assign clear it.
    bool SkipCheck = false;
    int32_t Aperture = 0;
    int32_t AccVolt = 30; // kV
    double CLVolt = 0.0;
    double OLDeltaVolt = 0.0;
    bool OLShifted = false; // the high-current objective shift is applied
    uint8_t DefaultSpeed = 0; // 0..4 a speed button, 7 keep the present speed
    uint8_t DefaultCPD = 0;
    uint8_t DefaultNeutra = 0;
    QString NeutralizeFile;

    // Copies the column settings, not Name and Comment; stamps CreateTime
    // with the present time and clears SkipCheck.
    void Assign(const TScanData& source);

    void SetComment(const QString& value);
    void SetSkipCheck(bool value);
    void SetAperture(int32_t value);
    void SetOLDeltaVolt(double value);
    void SetDefaultSpeed(uint8_t value);
    void SetDefaultNeutra(uint8_t value);
    void SetAccIndex(int index) { AccVolt = AccIndexToKV(index); }

    // The acc index of AccVolt; a voltage not in the table gives 5 (30 kV).
    [[nodiscard]] uint8_t GetAccIndex() const;
    // The aperture-table row that keeps this condition's optics: 18 for the
    // wide view; 15..17 for "User1".."User3" at 30 kV; else Aperture.
    [[nodiscard]] int32_t GetApTableNo() const;
    // "ProbeCurrent" (pA) and "Beam Size" of that row in the aperture table
    // of the condition's own voltage; 1.0 when the row is missing.
    [[nodiscard]] double GetProbeCurrent() const;
    [[nodiscard]] double GetBeamSize() const;
    void SetBeamSize(double value);
    // The objective-lens shift of a high-current condition (above 10 nA).
    [[nodiscard]] double GetHighCurrentOLShift() const;
};

class TScanCtrl
{
public:
    // Ends by loading the beam's file (or seeding it from the common file).
    TScanCtrl(QObject* owner, uint8_t kind);
    ~TScanCtrl();
    TScanCtrl(const TScanCtrl&) = delete;
    TScanCtrl& operator=(const TScanCtrl&) = delete;

    QObject* Owner; // receives the condition-changed message
    uint8_t Kind;
    QStringList ViewConditionNames;
    QStringList SemConditionNames;
    uint8_t CurrentIndex = kNoCondition;
    uint8_t AppliedSemIndex = 0;
    std::array<int32_t, kSpeedButtons> SpeedRange {};
    std::array<int32_t, kSpeedButtons> SpeedCount {};
    std::array<double, kSpeedButtons> SpeedDwell {}; // us
    uint8_t CurrentSpeed = 5;
    int32_t CurrentRange = 0;
    int32_t CurrentCount = 0;
    double CurrentDwell = 0.0;
    bool FastScan = false;
    int32_t AppliedApNo = 0;
    int32_t FastSynch = 100;
    int32_t FastSWait = 100;
    int32_t FastDummyRead = 0;
    double FastBWaitAccK = 0.0;
    bool FastFrameSync = false;
    bool FastBlankCtrl = false;
    bool FastBlankMain = false;
    int32_t IncX = 4; // pixel increments; edited by the scan-condition dialog, not stored
    int32_t IncY = 4;
    double AddBWaitAccK = 0.0;
    int32_t AddSWait = 100;
    int32_t AddFWait = 1;
    double AddDummyTime = 5.0; // us
    bool AddFrameSync = false;
    bool AddLineSync = false;
    bool AddBlankCtrl = false;
    bool AddBlankMain = false;
    double FpBWaitAccK = 0.0;
    int32_t FpSWait = 100;
    int32_t FpFWait = 1;
    double FpDummyTime = 5.0; // us
    bool FpFrameSync = false;
    bool FpLineSync = false;
    bool FpBlankCtrl = false;
    bool FpBlankMain = false;
    bool PhotoLineSync = true;
    bool PhotoFrameSync = true;
    uint8_t PhotoAccumuType = 0;
    uint8_t PhotoScanDensity = 0;
    uint8_t PhotoScanAddNum = 0;
    bool PhotoPreScan = false;
    bool WideViewOn = false;
    double ConstantDifference = 0.0; // kept for the service window
    bool DefocusProc = false;
    bool ChangeFailed = false;
    double AsemBpOffsetX = 0.0;
    double AsemBpOffsetY = 0.0;
    int32_t AccWaitTime20kV = 90; // s
    int32_t AccWaitTime10kV = 30;
    int32_t AccWaitTime05kV = 10;
    int32_t MagIndexMin = 0;
    int32_t MagIndexMax = 0;
    std::array<double, kDwellChoices> ScanDwellChoices {};
    QStringList ScanDwellChoiceTexts;
    std::array<double, kDwellChoices> ProcessDwellChoices {};
    QStringList ProcessDwellChoiceTexts;
    int32_t AddLimitSync = 1000; // us
    int32_t ExtraDot0375 = 3;
    int32_t ExtraDot0500 = 2;
    int32_t ExtraDot1000 = 1;
    std::array<int32_t, 32> DialTableNormal {};
    std::array<int32_t, 32> DialTableWide {};
    bool JSemExtraDone = false;
    int32_t FastBWait = 4;
    int32_t AddBWait = 4;
    int32_t FpBWait = 4;

    // --- Conditions ---
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    // Item i for 0..9 (a larger i only when it is the last item); nullptr
    // otherwise, so a SEM condition or none has no item.
    [[nodiscard]] TScanData* GetCondition(int index) const;
    [[nodiscard]] TScanData* GetCurrentCondition() const { return GetCondition(CurrentIndex); }
    [[nodiscard]] TScanData* GetConditionByName(const QString& name) const;
    // The SEM names for the electron beam, the view names for the others.
    [[nodiscard]] const QStringList& GetConditionNames() const;
    // Position in the view list, or in the SEM list plus 10 for the electron
    // beam; -1 when the name is in neither ("Wide View" is in no list).
    [[nodiscard]] int IndexOfCondition(const QString& name) const;
    [[nodiscard]] int IndexOfConditionName(const QString& name) const { return IndexOfCondition(name); }
    // A name not in the list gives 0 (ion), 10 (electron) or 16 (others).
    [[nodiscard]] uint8_t GetConditionIndexByName(const QString& name) const;
    [[nodiscard]] int ToListIndex(int index) const;
    [[nodiscard]] uint8_t ToConditionIndex(int position) const;
    [[nodiscard]] static QStringList GetSpeedNames();
    // The last scan choice equal to the dwell; 0 when none is.
    [[nodiscard]] int IndexOfDwellChoice(double dwell) const;

    [[nodiscard]] double GetSpeedDwell(int i) const;
    void SetSpeedDwell(int i, double dwell);
    [[nodiscard]] int32_t GetDwellRange(int i) const;
    void SetDwellRange(int i, int32_t range);
    [[nodiscard]] int32_t GetDwellCount(int i) const;
    void SetDwellCount(int i, int32_t count);

    // --- Files ---
    [[nodiscard]] QString GetFileName() const;
    [[nodiscard]] QString GetBackupFileName() const;
    // The beam's file when it exists; otherwise the common seed file, after
    // copying it to the beam's name for the next access.
    [[nodiscard]] QString GetLoadFileName() const;
    void LoadFromFile();
    // Copies the file to its backup, then writes speeds, conditions and
    // timing parameters. False when a value could not be written.
    [[nodiscard]] bool SaveToFile();
    [[nodiscard]] bool SaveAsemBpOffset();
    // The common seed file in the common data location.
    [[nodiscard]] static QString CommonFileName();

    // --- Scan timing codes ---
    // Range and count of a pixel dwell; returns the dwell the board makes.
    static double DwellToScanCode(double dwell, int32_t& range, int32_t& count);
    // The dwell (us) of a range and count.
    [[nodiscard]] static double ScanCodeToDwell(int32_t range, int32_t count);
    static double TimeToCount22(double time, int32_t& count);
    static double TimeToCount37(double time, int32_t& count);
    static double TimeToCount47(double time, int32_t& count);
    static double TimeToRangeCount25(double time, int32_t& range, int32_t& count);
    static void TimeToCounts375(int32_t a, int32_t b, double time, int32_t& p, int32_t& q);
    [[nodiscard]] static int32_t TimeToWaitCode(double time);
    void SetScanSpeed(uint8_t i);
    [[nodiscard]] int32_t GetAddDummyCount(double dwell) const;
    [[nodiscard]] int32_t GetCurrentAddDummyCount() const { return GetAddDummyCount(CurrentDwell); }
    [[nodiscard]] int32_t GetFpDummyCount(double dwell) const;
    [[nodiscard]] int32_t GetCurrentFpDummyCount() const { return GetFpDummyCount(CurrentDwell); }
    [[nodiscard]] bool UseAddLineSync(uint8_t i) const;
    [[nodiscard]] int32_t GetPhotoAddCount() const;
    // Blanking waits; the ion beam's are corrected for the main window's
    // acceleration voltage. At least 1.
    [[nodiscard]] int32_t GetFastBWait() const;
    [[nodiscard]] int32_t GetAddBWait() const;
    [[nodiscard]] int32_t GetFpBWait() const;
    [[nodiscard]] static double CalcDose(double p1, double p2, double p3);

    // --- Condition selection, wide view and beam preparation (screens/ioncondition/) ---
    // The electron control runs SelectSemCondition, every other kind
    // SelectIonCondition. True when the column took the condition (or had it
    // already; for the SEM: when the change was started); false when the wait
    // for it was cancelled or gave up, or the change was refused.
    bool SelectCondition(uint8_t index);
    // SEM conditions (screens/semcond/SemCondition.cpp): the change is
    // started and the condition-change overlay, shown without waiting,
    // finishes it; AppliedSemIndex stays 16 until then. The option "ASEM"
    // takes the A-type path, every other SEM column the J-type path.
    bool SelectSemCondition(uint8_t index);
    bool SelectASemCondition(uint8_t index);
    bool SelectJSemCondition(uint8_t index);
    // False when a change of the J-type intermediate voltage must not happen
    // now (processing with the ion beam; the operator was told).
    [[nodiscard]] bool CheckSemAccChange(uint8_t index);
    bool SelectIonCondition(uint8_t index);
    // Switches the column to the condition and waits for it under the
    // condition-change overlay. True only when the column arrived; false on
    // Cancel or when the wait gave up (ChangeFailed then set).
    [[nodiscard]] bool ApplyCondition(uint8_t index);
    void SetAccIndex(uint8_t accIndex);
    // Seconds the column needs to settle after a rise of the acceleration
    // voltage; a fall never waits.
    [[nodiscard]] int32_t GetAccWaitTime(uint8_t fromIndex, uint8_t toIndex) const;
    // Ion control only: the first condition from the column's aperture.
    void InitFromColumn();
    void SetWideView(bool on);
    void ApplyHighCurrentOLShift();
    void RemoveHighCurrentOLShift();
    void SetMagIndexMin(int32_t value);
    void SetMagIndexMax(int32_t value);
    // Beam 2 (optical) nothing; others PrepareColumn.
    void PrepareBeam(uint8_t beam);
    // 0 ion, 1 SEM, 3 argon: tells the operator what is missing and opens
    // the column valve. False when the column is not ready for a beam (a
    // message said so) or nothing is checked (virtual hardware, sample exchange).
    bool PrepareColumn(uint8_t beam);
    void OpenSemValve();

private:
    void readSpeeds(const IniFile& ini);
    void readCondition(const IniFile& ini, int index);
    void readParameters(const IniFile& ini);
    [[nodiscard]] bool writeCondition(IniFile& ini, int index) const;
    [[nodiscard]] bool writeParameters(IniFile& ini) const;
    [[nodiscard]] int32_t correctedBWait(int32_t wait, double accK) const;
    [[nodiscard]] static bool validIndex(int i) { return i >= 0 && i < kSpeedButtons; }

    std::vector<std::unique_ptr<TScanData>> items_;
};

class TBeamCtrl
{
public:
    // Creates the ion, electron, argon and optical controls in that order,
    // each loading its file, with the main window as owner.
    explicit TBeamCtrl(QObject* owner);
    ~TBeamCtrl();
    TBeamCtrl(const TBeamCtrl&) = delete;
    TBeamCtrl& operator=(const TBeamCtrl&) = delete;

    std::unique_ptr<TScanCtrl> FibScanCtrl;
    std::unique_ptr<TScanCtrl> EbScanCtrl;
    std::unique_ptr<TScanCtrl> ArScanCtrl;
    std::unique_ptr<TScanCtrl> OmScanCtrl;
    double RotationOffset = 0.0; // degrees
    double ColumnAngle = 55.0; // degrees, SEM column against the ion column
    double TiltedFibAngle = 0.0; // degrees, the second, tilted ion column
    // TiltedFibAngle when the second, tilted ion column is fitted.
    static constexpr double kTiltedFibColumnAngle = 55.0;
    double ArShiftBaseX = 0.0;
    double ArShiftBaseY = 0.0;
    double SemPanBaseX = 0.0;
    double SemPanBaseY = 0.0;
    int32_t SemButtonCount = 0;

    // 0 the ion control's PrepareColumn (0), 1 the electron control's
    // OpenSemValve; other beams nothing.
    void PrepareBeam(uint8_t beam);

    // --- Beam-shift geometry and SEM buttons (screens/semcond/BeamShift.cpp) ---
    // Image displacements of the active image to beam shifts and back, with
    // the image's tilt foreshortening; each image-to-beam conversion is
    // undone by its beam-to-image partner.
    void ImageToBeamXY(double x, double y, double& outX, double& outY);
    void BeamToImageXY(double x, double y, double& outX, double& outY);
    void ImageToArBeamXY(double x, double y, double& outX, double& outY);
    void ArBeamToImageXY(double x, double y, double& outX, double& outY);
    // SEM beam shift <-> ion beam displacement.
    void SemShiftToIonXY(double x, double y, double& outX, double& outY);
    void IonToSemShiftXY(double x, double y, double& outX, double& outY);
    // The ion beam shift less (plus) the alignment shift of the aperture in
    // use against the "UFine" condition's aperture.
    void RemoveApertureShift(double x, double y, double& outX, double& outY);
    void AddApertureShift(double x, double y, double& outX, double& outY);
    // With "Monitoring SEM" the SEM watches the ion beam's spot: one beam's
    // shift moves the other along.
    void FollowIonShiftWithSem();
    void FollowSemShiftWithIon();
    [[nodiscard]] double GetDisplayRotation();
    void SetDisplayRotation(double angle);
    // Shows buttons 1..count-1 and "Extra" (6) of the SEM conditions on every
    // window that carries them.
    void SetSEMButtonCount(int32_t count);

    // Saves the ion, electron, argon and optical controls in that order; false
    // when one of them could not be written (the others are still saved).
    [[nodiscard]] bool SaveScanData();
};

// A gas injector is active that must not flow with the SEM valve open.
[[nodiscard]] bool IsGasInjectorActive();
