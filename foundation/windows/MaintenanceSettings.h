#pragma once
// What the maintenance window owns and shows that other areas read or ask
// for: the automatic-processing settings of its pages, the stage moves and
// limits it runs, the user folders of its user table, the panels and buttons
// that mirror other windows' work (optics file, argon adjust, chamber light,
// the SEM source's buttons and data, the charge neutraliser's curves), and
// the jobs it does for them. The window implements these beside its own code
// (maintenance/mainte/MainteCalls.cpp). Without the window a value is absent
// (std::nullopt) or its stated default, and an operation does nothing.

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

class QByteArray;
class QLineSeries;
class QPixmap;
class QObject;
class QWidget;
class Table;
class TMemo;
class TableModel;
class TTFEData;

namespace maintewindow
{

// Whether the window exists.
[[nodiscard]] bool Present();

// --- Automatic processing settings ---
[[nodiscard]] std::optional<double> AcbAdmissionLevel();
[[nodiscard]] std::optional<int32_t> MatchingAdmissionLevel();
[[nodiscard]] std::optional<int32_t> AcbTarget();
[[nodiscard]] std::optional<int32_t> RelayPointAcbTargetSIM();
[[nodiscard]] std::optional<int32_t> RelayPointAcbTargetSEM();
[[nodiscard]] std::optional<bool> RelativeMoving();
// The base brightness while its use is ticked.
[[nodiscard]] std::optional<double> BaseBrightnessInUse();
// False without the window.
[[nodiscard]] bool SkipError();
[[nodiscard]] bool MatchingRecovery();
[[nodiscard]] bool OnTimeControl();
// Shows the automatic-processing parameters on their page.
void ShowAutoProcParameters();
// The scan-rotation jog of processing windows: set by the engineer's
// "in processes" box, each value when its field is there.
struct ScanRotationJog {
    std::optional<double> Step;
    std::optional<double> Interval;
};
[[nodiscard]] std::optional<ScanRotationJog> ScanRotationJogInProcess();

// --- Stage ---
// Whether the stage may move (the minus-tilt restriction); true without the window.
[[nodiscard]] bool RestoreStageTilt(bool ask);
// "Go To Faraday Cup" of the ion optics page.
void SyncStagePosition();
void MoveStageToArFCup();
void MoveStageToSemFCup();
void SetZWarningHeight(double height);
void RestoreZWarningHeight();
void CheckStageInLimits();
// False (nothing changes) without the window or the chosen holder.
bool ApplyHolderStageLimit();
// Whether the stage limits are on (their toggle is down); false without the window.
[[nodiscard]] bool StageLimitsOn();
// The stage-limit group shown or hidden (the login's choice).
void ShowStageLimitGroup(bool shown);
// The sample holders: their table's model (shared with the holder dialog,
// whose current row is the holder the operator points at), whether there
// are any, the current holder's picture, and taking the current holder as
// the one shown.
[[nodiscard]] TableModel* HolderTableModel();
[[nodiscard]] bool HasHolders();
[[nodiscard]] QByteArray CurrentHolderPicture();
void ShowCurrentHolder();

// --- Users and their folders ---
// The open user table; nullptr while closed or without the window.
[[nodiscard]] Table* UserTable();
// Each leaves path as it was without the window.
void GetUserDataPath(int32_t userId, QString& path);
void GetUserImageDataPath(int32_t userId, QString& path);
[[nodiscard]] std::optional<QString> UserProgDataPath(int32_t userId);
void SetUserImageTable(int32_t userId, int32_t folderId, const QString& table);

// --- Optics pages ---
// The file panels of the SEM-optics page and of the argon page.
void ShowOpticsFileName(const QString& path);
void ShowArFileName(const QString& path);
// The SEM optics cells chosen for the six SEM conditions.
void LoadSemBeamCondSetting();
// An operation-panel dial's tune table read from and sent to the column
// controller; the shared table number n (0..3) sent for a dial.
void ReadDialTuneTable(int32_t dial, std::array<int32_t, 32>& table);
void SendDialTuneTable(int32_t dial, const std::array<int32_t, 32>& table);
void SendSharedDialTuneTable(int32_t dial, int n);
// The argon adjust window's high voltage, its argon mode and the electron
// beam selection, mirrored on this window's buttons.
void ShowArHVOn(bool down, bool blink);
void ShowArMode(bool down);
void ShowElectronBeamSelected(bool down);
void ShowIonBeamSelected(bool down);
// The SEM probe-current measurement runs (one of its buttons is down).
[[nodiscard]] bool SemProbeMeasuring();
// The window that hosts a set of the SEM condition buttons.
[[nodiscard]] QWidget* SemConditionButtonHost();
// The option tabs of the neutraliser and the ion detectors.
void ShowEShowerTab(bool shown);
void ShowDetectorTabs(bool cpd, bool seid);
// The vacuum levels and the equipment pictures of the status panel mirrored here.
void ShowVacuumLevels(double chamber, double fibColumn, double ebColumn, bool ebShown);
void ShowEquipStatePicture(int index, const QPixmap& picture);
// Ends the SEM worker thread.
void TerminateSemWorker();

// --- Chamber light ---
// Whether "On" is down; nullopt without the window.
[[nodiscard]] std::optional<bool> InfraredLightOn();
[[nodiscard]] std::optional<bool> InfraredLightOff();
// Puts "On" or "Off" down and runs their click handler.
void SwitchInfraredLight(bool on);
// The light-off control, disabled while the camera view runs.
void EnableLightOff(bool enabled);

// --- The SEM source (field emission and A-type gun) ---
[[nodiscard]] TTFEData* TFEData();
void ShowTFEData();
[[nodiscard]] bool TFEAccelerationAsked();
void SwitchTFEAcceleration(bool on);
void ShowTFETargets(double filamentA, double extractorV);
void ShowTipType(int tipType);
// The A-type column's base condition and beam conditions (row 1..5).
void ShowASEMBaseCondition(int apNo, int acc);
void ShowASEMBeamCondition(int row, int eht, int apertureNo, bool highCurrent);
// The EHT and gun-start buttons after a sequence ends: released, blinking stopped.
void ReleaseEHTOn();
void StopEHTOnBlink();
void StopGunStartBlink();
// The gun-start button up, captioned for the next start.
void ResetGunStart();
// Whether the EHT button (A-type gun) or the acceleration button (field
// emission gun) is down; nullopt without the window or the button.
[[nodiscard]] std::optional<bool> EHTOnShown();
[[nodiscard]] std::optional<bool> TFEAccOnShown();

// --- Charge neutraliser ---
// 0 filament, 1 emission mode A, 2 mode B; nullptr without the window.
[[nodiscard]] QLineSeries* EShowerCurve(int which);
void MarkEmissionSetValue(bool show, double value);
// The neutraliser's filament supply switched through its check box.
void SetFilamentSupply(bool on);

// --- Multi-gas ---
[[nodiscard]] TMemo* MGSMemo();
void ShowGISSelected(bool down);

// --- Measuring on the window's image ---
// The column angles its drag line measures with: the SEM's and the argon
// gun's where given (else they stay), the tilted second ion column's.
void TakeColumnAngles(std::optional<double> semAngle, std::optional<double> arAngle, double tiltedFibAngle);

} // namespace maintewindow
