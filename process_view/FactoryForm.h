#pragma once
// The processing view. So far it holds what other windows read of it: its
// Start button, down while processing runs; its area-edit button, down while
// the area editor is open; the measuring drag line over its image and the
// processing-area control, on which the double cursor draws; and the
// gas-injector down button, down while a gas injector is lowered; and the
// gas the processing uses, chosen in its gas selector from the maintenance
// window's two gas lists.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include "platform/db/Table.h"
#include "platform/vcl/Forms.h"
#include "process_view/run/AreaScanTime.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/run/ProcessingProgress.h"
#include "process_view/endpoint/MonitorChart.h"
#include "processing/ProcParam.h"
#include "screens/ScreenFrameHost.h"

class TActiveIonCtrlX;
class TAxScanForm;
class TCheckBox;
class TComboBox;
class TGasGunCtrl;
class TMemo;
class TNumEdit;
class TOpenDialog;
class TPanel;
class TRadioButton;
class TGroupBox;
class TRadioGroup;
class TSpinEdit;
class TUpDown;
enum class TUDBtnType;
class TTimer;
class TKYRStatusBar;
class TKYRGauge;
class TGasGunData;
class TKyrBtn;
class TKYRStatusLabel;
class TScratchPad;
class TKYRDragLine;
class TKYRProcArea;
class TLabel;
class TProgramData;
class TProgramFile;
class QAction;
enum class TDispSwitch : uint8_t;
class QImage;
class QMenu;
class QPainter;
class QXYSeries;
class TImageInfo;
class IniFile;
namespace cv
{
class Mat;
}
struct ProcessViewAccess;
class TKYRProcData;

class TFactoryForm : public TForm, public TScreenFrameHost
{
    Q_OBJECT
public:
    explicit TFactoryForm(QWidget* parent = nullptr);
    ~TFactoryForm() override;

    TKyrBtn* SPB_Start;
    TKyrBtn* SPB_EditOnOff;
    TKYRDragLine* DragLine;
    TKYRProcArea* ProcArea;

    // The program file whose data names the view offers, and the view's own
    // program data.
    std::unique_ptr<TProgramFile> FProgramFile;
    std::unique_ptr<TProgramData> FProgramData;

    // A length in scan-DAC steps as micrometres at the magnification and
    // beam of the view's screen (the field-of-view factor per image pixel
    // over the DAC step of one pixel).
    [[nodiscard]] double PixelsToUm(double value) const;
    // The information of the image the view's screen shows.
    [[nodiscard]] TImageInfo* ImageInfo() const;

    // The area editor follows the edit button: the areas take the mouse
    // only while it is down.
    void SPB_EditOnOffClick(QObject* Sender);
    bool AreaEditorOpen = false;
    TKyrBtn* SPB_GGDown;
    TKyrBtn* SPB_GGUp;
    // Lower or raise the processing's current gas injector. The pre-scan
    // sets the tag the injector monitor reads (1 down, 2 up).
    void SPB_GGDownClick(QObject* Sender);
    void SPB_GGUpClick(QObject* Sender);
    int GasGunMonitorTag = 0;

    // The gas of the processing (nullptr when none) and its selector: the
    // etching list's gas names, then the deposition list's.
    TComboBox* CbBox_GasSelect;
    TGasGunData* CurrentGas = nullptr;
    // Fills the selector and chooses the current gas: the gas whose nozzle
    // is down (on the multi-gas system the gas of its active line), else
    // the one already current while the selector still holds its name, else
    // the first gas of the lists.
    void RefreshGasSelection();
    // The selected name becomes the current gas, from the list its index
    // falls in.
    void CbBox_GasSelectChange(QObject* Sender);
    // The gas panel's menu: degassing of the current gas, which the
    // multi-gas system's gases do not offer.
    QMenu* PopupMenu_Degas = nullptr;
    QAction* Menu_Degas = nullptr;
    void PopupMenu_DegasPopup(QObject* Sender);
    void Menu_DegasClick(QObject* Sender);
    void createDegasMenu();

    // Hands this window's start button, edit button and its click handler
    // and whether it is shown, and its current gas (chosen on first need),
    // to the other windows' seam (ProcessViewAccess); the window installs it
    // when made and takes it back when it goes.
    void InstallAccess();

    // What the screens' scan start reads and leaves here: the scan offsets
    // (DAC units) added to every start while the view shows a screen, and the
    // ion condition the live scan ran with (16: not the ion beam).
    // --- the program lists: the open program file and its programs ---
    // The program type dialog and the program template editor disable both
    // lists while they are open.
    TComboBox* CbBox_ProgramFile;
    TComboBox* CbBox_ProgramData;
    TLabel* Label_DriftData;
    // The names of the program files of the program folder and the index of
    // the open one (-1 none).
    QStringList ProgramFileNames;
    int ProgramFileIndex = -1;
    void RefreshProgramFileNames();
    // Loads the program file chosen in its list and refills the program list.
    void CbBox_ProgramFileChange(QObject* Sender);
    // Makes the program chosen in its list the file's current program, reads
    // it from its file and shows it: the areas of an area program, the
    // layout of a section program.
    void CbBox_ProgramDataChange(QObject* Sender);
    // The tilt-view button and its hint: a section program on the image
    // tilts to its own angle, any other to the file's TILTANGLE (none below
    // 0.001 degrees).
    void UpdateReviewButton();
    // The program becomes the view's own and its stored areas replace every
    // area on the image, none selected.
    void ShowAreaProgram(const TProgramData& program);
    // Lays out the current program of the program file anew.
    void SPB_PROGRAMClick(QObject* Sender);
    void MI_CreateProgramDataClick(QObject* Sender);
    // The stored areas of the view's program added to those on the image.
    void LoadProgramAreaList();
    // The program-property editor, or "No Program Data" without a program on the image.
    void SPB_ProgramPropertyClick(QObject* Sender);
    void MI_ProgramPropertyClick(QObject* Sender);
    // The process-data editor of the current area, in edit mode.
    void MI_PropertyClick(QObject* Sender);
    void SPB_ProcPropertyClick(QObject* Sender);
    // After a login: the program folder of the user, the choice of personal
    // and common programs, and the trim button by the user's level.
    void ApplyUserFolder();
    // The ion-column control follows a new user level; the logged-in user's level.
    int UserLevelChanged();
    // Builds the areas of the current program on the area control.
    void BuildProgramAreas(QObject* Sender);

    int ScanOffsetX = 0;
    int ScanOffsetY = 0;
    uint8_t ScanConditionIndex = 16;


    // ---------------------------------------------------------------- layout
    TPanel* Panel_LeftBase = nullptr;
    TPanel* Panel_ImageAreaP = nullptr;
    TPanel* Panel_ImageArea = nullptr;
    QWidget* AxGenA_Factory_org = nullptr;
    TAxScanForm* FImageView = nullptr;
    TPanel* Panel_RightBase = nullptr;
    TPanel* Panel_ProgramFileBase = nullptr;
    TLabel* KyrLabel_ProgramFile = nullptr;
    TLabel* KyrLabel_ProgramData = nullptr;
    TKyrBtn* SPB_PROGRAM = nullptr;
    TKyrBtn* SPB_ProgramProperty = nullptr;
    TRadioButton* RadioButtonUser = nullptr;
    TRadioButton* RadioButtonCommon = nullptr;
    TPanel* Panel_EtchDepoBase = nullptr;
    TKyrBtn* SPB_ETCH = nullptr;
    TKyrBtn* SPB_DEPO = nullptr;
    TKyrBtn* SPB_SLOPE = nullptr;
    TKyrBtn* SPB_TRIM = nullptr;
    TRadioGroup* RdGroup_RectBitmap = nullptr;
    TPanel* Panel_StartBase = nullptr;
    TLabel* Label_TotalTime = nullptr;
    TLabel* Label_PastTime = nullptr;
    TKYRGauge* KYRGauge_Total = nullptr;
    TCheckBox* CkBox_Pause = nullptr;
    TPanel* Panel_Review = nullptr;
    TKyrBtn* SPB_Review = nullptr;
    TKyrBtn* SPB_Back = nullptr;
    TPanel* Panel_GasGunBase = nullptr;
    TLabel* KyrLabel_GasGun = nullptr;
    TPanel* Panel_BottomBase = nullptr;
    TPanel* Panel_ProcPos = nullptr;
    TLabel* Label_DispKind = nullptr;
    TLabel* Label_DispXSize = nullptr;
    TLabel* Label_DispYSize = nullptr;
    TLabel* Label_DispState = nullptr;
    TLabel* Label_DispTime = nullptr;
    TLabel* Label_SliceCount = nullptr;
    TKyrBtn* KyrBtn_ProcBreak = nullptr;
    TPanel* Panel_ProcStatus = nullptr;
    TLabel* Label_ProcssNo = nullptr;
    TSpinEdit* SpinEdit_ProcessID = nullptr;
    TLabel* Label_TotalData = nullptr;
    TKyrBtn* KyrBtn_Delete = nullptr;
    TKyrBtn* KyrBtn_DeleteAll = nullptr;
    TKyrBtn* BtnRegistProcData = nullptr;
    TKyrBtn* BtnEditProcData = nullptr;
    TPanel* Panel_ElseInfo = nullptr;
    TPanel* Panel_SubLeftBase = nullptr;
    TPanel* Panel_DriftInfoBase = nullptr;
    TPanel* Panel_LineDriftBase = nullptr;
    TKyrBtn* SPB_DriftSpot = nullptr;
    TKyrBtn* SPB_DriftScan = nullptr;
    TMemo* Memo_DriftInfo = nullptr;
    TCheckBox* CkBox_Drift = nullptr;
    TKyrBtn* SPB_DriftLine = nullptr;
    TKyrBtn* SPB_DriftScanLine = nullptr;
    TMemo* Memo_DriftInfoLine = nullptr;
    TLabel* Label_DriftDataLine = nullptr;
    TCheckBox* CkBox_DriftLine = nullptr;
    TSpinEdit* NumEditDriftInt = nullptr;
    TSpinEdit* NumEditDriftIntLine = nullptr;
    // Over the image: the drift window's line reference and the frame of its
    // spot reference window, both hidden until a reference is shown.
    QWidget* PaintBox_LineRef1 = nullptr;
    QWidget* Shape_RefArea = nullptr;
    TPanel* Panel_EPMBase = nullptr;
    TKYRStatusBar* KYRStatusBar_Factory = nullptr;
    TTimer* Timer_ProcessMonit = nullptr;
    TTimer* Timer_ReviewCheck = nullptr;
    TTimer* Timer_GasGunMonit = nullptr;
    std::unique_ptr<TOpenDialog> OpenPictureDialog_Bitmap;
    std::unique_ptr<TOpenDialog> OpenPictureDialog_Bitmap3D;
    std::unique_ptr<TOpenDialog> OpenDialog_Vector;
    // The image's menu.
    QMenu* PopupMenu_ImageArea = nullptr;
    QAction* MI_Property = nullptr;
    QAction* MI_ProgramProperty = nullptr;
    QAction* MI_AllDeleteProcessData = nullptr;
    QAction* MI_DeleteProcessData = nullptr;
    QAction* MI_AllSelect = nullptr;
    QAction* MI_CreateProgramData = nullptr;
    QAction* MI_CreateEtchData = nullptr;
    QAction* MI_CreateDepoData = nullptr;
    // Off while processing runs: the image then offers no menu.
    bool PopupMenuAutoPopup = true;
    // The program types offered (CbBox_ProgramFile's items): "Section",
    // "Normal", "TEM", "Rad & Idu", and "MPS" with the option "Micro Probe".
    QStringList FProgramTypeList;
    [[nodiscard]] static QStringList ProgramTypes(bool microProbe);

    // ---------------------------------------------------------------- state
    bool FLockPosition = true;
    bool FLockSize = true;
    bool FSpinUpdating = false;
    bool FAreaDragged = false;
    double FProgSizeA = -1.0;
    double FProgSizeB = -1.0;
    double FSectionAreaWidth = 0.0;
    double FSectionAreaHeight = 0.0;
    int32_t FStageOwnerKey = -1;
    uint8_t FProcState = 0;
    uint8_t FStartMode = 0;
    uint8_t FAbortCode = 0;
    int32_t FCurAreaIndex = -1;
    int32_t FCropHeight = 0;
    double FDriftX = 0.0;
    double FDriftY = 0.0;
    double FDriftStartX = 0.0;
    double FDriftStartY = 0.0;
    double FDriftTotalX = 0.0;
    double FDriftTotalY = 0.0;
    int32_t FDriftLimitExtra = 0;
    int32_t FBmpItemIndex = 1;
    int32_t FVectorItemIndex = 2;
    int32_t F3DItemIndex = 3;
    int32_t FMonitoringInterval = 30;
    int32_t FProgramTypeIndex = 0;
    bool FThicknessStopArmed = false;
    // Monitoring images are thickness samples: with thickness control on, or
    // when the current area watches the wall's thickness slice by slice.
    [[nodiscard]] bool IsThicknessMonitoring() const;
    int32_t FThicknessStopStep = 0;
    // Processing-run variables of the drift under tilt: a tilted area whose
    // drift reference was corrected for the tilt keeps the beam shift, drift
    // offset and reference of its start (TiltCorrected); a drift measured
    // under tilt that was folded into the beam shift keeps the beam shift and
    // drift parameters of the area start (TiltRecovered).
    bool TiltCorrected = false;
    double TiltStartBeamShiftX = 0.0;
    double TiltStartBeamShiftY = 0.0;
    double TiltStartDriftDotX = 0.0;
    double TiltStartDriftDotY = 0.0;
    TDriftState TiltReference;
    bool TiltRecovered = false;
    double AreaBeamShiftX = 0.0;
    double AreaBeamShiftY = 0.0;
    TDriftParam AreaDriftParams;
    // Processing-run variables of the area being scanned.
    int32_t ScanTarget = 0;
    int32_t ScanCount = 0;
    int32_t StepTotal = 0;
    int32_t StepTarget = 0;

    // ================================================================ processing run
    // Start and stop, the state machine of Timer_ProcessMonit and its checks
    // (FactoryFormRun*.cpp). Other windows read FProcState (0 idle, 1 running,
    // 2 stopped or aborted, 3 finished), FAbortCode (0..9) and the timer's
    // Tag (0..41, 40 idle).
    void SPB_StartClick(QObject* Sender);
    // The same start or stop without dialogs, stage ownership, drift buttons
    // or process lines, for the view's own tools.
    void StartStopProcessing(bool Stop);
    [[nodiscard]] bool PrepareProcessing();
    [[nodiscard]] int FindNextArea(int From) const;
    [[nodiscard]] static QString FormatProcTime(double microseconds);
    void Timer_ProcessMonitTimer(QObject* Sender);
    [[nodiscard]] int ReadScanCount();
    [[nodiscard]] bool MgsLineActive(TGasGunData* gas);
    // A "Beam Processing" event of the vacuum log ("Start", "Stop", "Error Stop").
    static void LogProcessEvent(const QString& text);
    // The start-up window's ion-column control; nullptr without it.
    [[nodiscard]] static TActiveIonCtrlX* IonColumnControl();
    // The gas an area asks for, selected in its list; nullptr when it asks
    // for none or its list does not hold it.
    [[nodiscard]] static TGasGunData* AreaGas(const TProcParam& p);
    // The magnification step whose field of view per image pixel lies nearest the pitch.
    [[nodiscard]] static int MagIndexForPitch(uint8_t beam, double pitch);
    // The checks and small steps of the ticks.
    [[nodiscard]] bool ReleaseOtherInjector(TGasGunData* gas);
    [[nodiscard]] bool GasStepTimedOut();
    // True once the drift window's measurement has run past its limit (error reported, FAbortCode 2).
    [[nodiscard]] bool DriftWaitTimedOut();
    [[nodiscard]] bool GasSettled(bool opening);
    [[nodiscard]] TGasGunData* NextAreaGas();
    [[nodiscard]] bool NextAreaNeedsSemPosition();
    [[nodiscard]] bool SemReferenceTimedOut();
    [[nodiscard]] bool ObjectiveVoltageLost();
    [[nodiscard]] bool FlushingBlocks();
    [[nodiscard]] bool ProcessConditionReady();
    void SelectDriftCondition();
    void RestoreProcessCondition();
    [[nodiscard]] bool IsLowAccCondition();
    void UpdateProcessTime();
    void UpdateMergedProgress(int index);
    [[nodiscard]] bool MonitorImageReady();
    void PauseSubScreenScan();
    void ResumeSubScreenScan();
    void PrepareSemPosition();
    // "Reference Point Not Found. Continue?": true (code 2) when the run stops.
    [[nodiscard]] bool AskReferenceNotFound();
    // Opens or closes a gas by its port and line.
    void OpenRunGas(TGasGunData* gas);
    void CloseRunGas(TGasGunData* gas, bool evacuateNext);
    TGasGunData* FCurGas = nullptr;
    bool FGunOnTime = false;
    bool FMonitorPending = false;
    double FStartTilt = 0.0;
    int32_t FStartMagIndex = 0;
    float FStartX = 0.0f;
    float FStartY = 0.0f;
    float FStartR = 0.0f;
    uint8_t FDriftRefCondition = 16;
    int32_t FOLLowCount = 0;
    // Processing-run variables.
    // What the run has done so far; it changes while the run advances.
    [[nodiscard]] TProcessingProgress ProcessingProgress() const;
    double TotalTime = 0.0;
    double PlannedDoneTime = 0.0;
    double DoneTime = 0.0;
    int32_t StepIndex = 0;
    QDateTime RunStartTime;
    QDateTime AreaStartTime;
    QDateTime GasStepTime;
    QDateTime GasValveTime;
    QDateTime SemRefTime;
    QDateTime NextDriftTime;
    // When the drift measurement the run waits for last moved to another
    // step, and that step (the drift window's timer Tag; -1 none seen).
    QDateTime DriftWaitTime;
    intptr_t DriftWaitStep = -1;
    bool GasOpenedByRun = false;
    TGasGunData* DownGas = nullptr;
    bool ConditionError = false;
    bool DriftActive = false;
    int32_t DriftFailCount = 0;
    int32_t NonStopTicks = 0;
    bool MagLoweredForTilt = false;
    double SavedContrast = 0.0;
    int32_t SavedAcbTarget = 0;
    double AreaContrast = 0.0;
    bool AreaAcbDown = false;
    bool SubScanPaused = false;
    bool DriftBeamChanged = false;
    // The tick's copy of the current area's process record.
    TProcParam RunParam;
    // The start's magnification wait gives up after this many seconds.
    static constexpr int kMagWaitLimitSeconds = 30;
    // Processing under tilt (drift/FactoryFormTilt.cpp). TiltStage and
    // the tilt back move the tilt axis only while the view owns the stage;
    // TiltStage gives false (the run stops) when another program holds it.
    void SaveTiltStart();
    [[nodiscard]] bool TiltStage();
    void CorrectReferenceForTilt();
    void TiltStepByMagnification(int step);
    void TiltStepByScanStep(int step);
    [[nodiscard]] bool BeamShiftInRange(int step);
    void LowerMagnificationForTilt(int step);
    void RescaleCurrentArea();
    void FoldDriftIntoBeamShift(int magIndex);
    void TiltBack();
    void ShowDriftPanel();
    void ScaleDriftReference(const TDriftState& state, double f);
    void ScaleDriftReferenceArea(const TDriftState& state, double f);
    // The reference seen at f times its size: the whole geometry, or only
    // the dark share and the line width.
    [[nodiscard]] static TDriftState ScaledDriftReference(TDriftState s, double f, bool geometry);
    double TiltOffsetDone = 0.0;
    double TiltStepAngle = 0.0;
    double TargetTilt = 0.0;
    double TiltBeforeMove = 0.0;
    // The run's tilt states 7 to 12 and 15: the next state (the same while waiting).
    [[nodiscard]] int TiltRunState(int state);
    TDriftState SavedDriftState;
    TDriftParam SavedDriftParams;
    // The run's drift-correction moments: brightness kept around a
    // measurement, a measurement of the mark started, or marked done unfound.
    void SaveDriftBrightness();
    void RestoreDriftBrightness();
    void StartDriftScan();
    void MarkDriftNotFound();
    bool MoveTiltAxis(double target);
    void TakeDriftIntoBeamShift();
    void ApplyTiltDriftParameters(double f);
    void StartTiltMeasurement();
    void SelectMagnificationForDrift(int magIndex);
    // The reference scaled to the lower magnification, which is selected;
    // the ratio of the fields of view.
    double LowerDriftMagnification(int magIndex);
    [[nodiscard]] int TiltReached(int state);
    void RecoverAxesAfterTilt();
    // The tilt axis at TargetTilt, the other axes recovered and the stage owned again.
    [[nodiscard]] bool TiltSettled();
    void StepDriftMeasurement();
    // ================================================================ end of processing run

    // Called after construction and on every show.
    void FormCreate();
    void FormShow();

    // ---------------------------------------------------------------- drift offset
    // Micrometres per image dot of the view's screen.
    [[nodiscard]] double DriftFovFactor() const;
    void SetDriftDotX(double dots);
    void SetDriftDotY(double dots);
    void AddDriftDotX(double dots);
    void AddDriftDotY(double dots);
    [[nodiscard]] double GetDriftDotX() const;
    [[nodiscard]] double GetDriftDotY() const;
    [[nodiscard]] int32_t GetDriftDacX() const;
    [[nodiscard]] int32_t GetDriftDacY() const;
    [[nodiscard]] int32_t GetDriftLimitDot() const { return 110 + FDriftLimitExtra; }
    [[nodiscard]] int32_t GetDriftLimitDac() const;
    void ResetDriftOffset();
    // The accumulated drift offset (um) of the last processing.
    [[nodiscard]] double GetDriftOffsetX() const { return FDriftX; }
    [[nodiscard]] double GetDriftOffsetY() const { return FDriftY; }
    // Hides the line reference; shows the drift window's spot reference
    // window framed on the image (show) or hides the frame.
    void ShowRefArea(bool show);
    // The spot and line correction switches enable their file label and interval.
    void CkBox_DriftClick(QObject* Sender);
    // Back to the beam shift, drift offset and reference of a tilted area's start.
    void RestoreSavedDrift();
    // Back to the beam shift and drift parameters of the area start.
    void RestoreStartBeamShift();
    void ResetDriftTotal();
    void StartDriftTotal();
    void StopDriftTotal();
    [[nodiscard]] double GetDriftTotalX() const { return FDriftTotalX; }
    [[nodiscard]] double GetDriftTotalY() const { return FDriftTotalY; }

    // ---------------------------------------------------------------- areas
    void UpdateProcCount(bool select);
    void SetProcEditMode(bool on);
    void EndAreaDrawing(QObject* sender);
    // The view's side of the edit lock: the drag line or the area control on
    // top, the memo's scratch pad and dialog, the area spin and the main
    // window's mouse-action choice.
    void ApplyEditMode(bool on);
    void SPB_ETCHClick(QObject* Sender);
    void SPB_DEPOClick(QObject* Sender);
    void SPB_SLOPEClick(QObject* Sender);
    void MI_CreateEtchDataClick(QObject* Sender);
    void MI_CreateDepoDataClick(QObject* Sender);
    void MI_DeleteProcessDataClick(QObject* Sender);
    void MI_AllDeleteProcessDataClick(QObject* Sender);
    void MI_AllSelectClick(QObject* Sender);
    // Around processing: the main window's application choice, the view's
    // program, kind, review, gas and area panels and the areas themselves
    // are disabled (enabled again).
    void LockOperation();
    void UnlockOperation();
    // Adds the existing slices of a stack of bitmap files as one new group.
    void Create3DSlices(QObject* button);
    // The slice-file names a chosen file of a stack stands for, in index order
    // (empty when the count after the last "-" is no number).
    [[nodiscard]] static std::optional<QStringList> SliceFileNames(const QString& chosen);
    // Micrometres as scan-DAC steps in X at the view's magnification.
    [[nodiscard]] double UmToDacX(double um) const;
    [[nodiscard]] double DacToUmX(double dac) const;
    [[nodiscard]] double UmToDacY(double um) const;

    // ---------------------------------------------------------------- scan counts and times
    // The inputs of the area time calculation from the running program.
    [[nodiscard]] TAreaTimeInputs AreaTimeInputs(const TKYRProcData& area) const;
    void CalcAreaScanCount(int index);
    [[nodiscard]] double CalcAreaTime(int index, int32_t scans, bool compute);
    [[nodiscard]] int32_t CalcStepCount(int index) const;
    // The time (us) of one SEM monitoring image of the monitor review.
    [[nodiscard]] double MonitorImageTime() const;
    // Every area again; the sum of their times (us).
    double CalcTotalTime();
    void UpdateTotalTime();
    void Label_TotalTimeClick(QObject* Sender);
    // Writes the area's scan mask as "BmpScanData.bmp" in the data folder.
    [[nodiscard]] bool SaveBmpScanMask(int index);
    [[nodiscard]] static QString BmpScanDataFile();

    // ---------------------------------------------------------------- scan builders
    // Hands the area to the view's scan control; failures set FAbortCode.
    void MakeAreaScanData(int index);
    void MakeSlopeScanData(int32_t& stepIndex, int index);
    void MakeStepScanData(int32_t& stepIndex, int index);
    void MakeSectionScanData(int32_t& stepIndex, int index);
    [[nodiscard]] areatime::TStepRect CalcGrowRect(int index, int32_t k, int32_t n, double spreadDeg) const;
    [[nodiscard]] areatime::TStepRect CalcSliceRect(int index, int32_t k, int32_t n, double spreadDeg) const;
    void AddScanDebugText(const QString& text);
    // After a scan of the view's screen stopped, outside processing: the
    // areas take the image's display pitch as their scale when it changed,
    // are placed again and their counts and times recomputed.
    void FollowImageScale();
    void UpdateAreaDisplay();
    void UpdateAreaParameters();

    // ---------------------------------------------------------------- sub-panels below the image
    // (FactoryFormSubPanels.cpp) Eight panels share the left sub-area and
    // the end-point area, one per area: the menu opens a panel in the area
    // under the cursor, and a panel that leaves an area stops what it ran.
    QMenu* Popup_SubWindow = nullptr;
    QAction* Menu_SpotCorrection = nullptr;
    QAction* Menu_LineCorrection = nullptr;
    QAction* Menu_SEMMonitor = nullptr;
    QAction* ChangeToProj = nullptr;
    QAction* Menu_Brigtnes = nullptr;
    QAction* Menu_HardMonitor = nullptr;
    QAction* Menu_ArIonController = nullptr;
    QAction* Menu_ArIonStatus = nullptr;
    QMenu* Menu_CropHeight = nullptr;
    QAction* Sep_CropHeight = nullptr;
    QAction* SubMenuDispRef = nullptr;
    QAction* SubMenuSaveRef = nullptr;
    QAction* Sep_Reference = nullptr;
    QAction* Menu_MonitorStart = nullptr;
    QAction* Menu_MonitorStop = nullptr;
    QAction* EditAcbArea = nullptr;
    // "Monitor Review" of the sub-panel menu (the image menu has its own).
    QAction* Menu_SubMonitoringSEM = nullptr;
    QAction* Sep_MonitoringSEM = nullptr;
    TPanel* Panel_HardwareMonitor = nullptr;
    TKYRStatusLabel* Label_IonStatus = nullptr;
    TKYRStatusLabel* Label_VacStatus = nullptr;
    TLabel* Label_MainChamberValue = nullptr;
    TLabel* Label_SEMChamber = nullptr;
    TLabel* Label_SEMChamberValue = nullptr;
    TTimer* Timer_HardMonitor = nullptr;
    // The profile chart: the previous and the current projection.
    monitorchart::Chart ChartProjection;
    QXYSeries* PrevProjection = nullptr;
    QXYSeries* RealProjction = nullptr;
    // The area the next opened panel goes to (the left sub-area at first);
    // a drift correction takes the area of the panel it replaces.
    QWidget* FSubPanel = nullptr;
    [[nodiscard]] std::vector<QWidget*> SubPanels() const;
    // Chooses the target from a point of the view (its own coordinates).
    void SetSubTarget(const QPoint& at);
    // Shows the panel in the target area, hiding the others there.
    void ShowSubPanel(QWidget* panel);
    void Popup_SubWindowPopup(QObject* Sender);
    void Menu_SpotCorrectionClick(QObject* Sender);
    void Menu_LineCorrectionClick(QObject* Sender);
    void Menu_SEMMonitorClick(QObject* Sender);
    void ChangeToProjClick(QObject* Sender);
    void Menu_BrigtnesClick(QObject* Sender);
    void Menu_HardMonitorClick(QObject* Sender);
    void Menu_ArIonControllerClick(QObject* Sender);
    void Menu_ArIonStatusClick(QObject* Sender);
    void CropHeightClick(int height);
    [[nodiscard]] int32_t GetCropHeight() const { return FCropHeight; }
    // Reads the projection profile of the view's image into the chart.
    void TimerProjectionTimer();
    // Takes a profile of n points whose divisor follows them at values[n];
    // a divisor of 0 or no points leave the curve as it was.
    void ShowProjection(const int32_t* values, int n);
    // The last profile stays visible as the previous one.
    void UpdateProjectionChart();
    void Timer_HardMonitorTimer();
    void MarkActiveScreen();
    void UnmarkActiveScreen();
    // The screen manager marks the frame of the active screen's window.
    void ShowScreenActive() override { MarkActiveScreen(); }
    void ShowScreenInactive() override { UnmarkActiveScreen(); }
    // Back to automatic scaling of the brightness chart's left axis.
    void DBChartEndPointUndoZoom();
    void createSubPanels();

    // ---------------------------------------------------------------- monitoring interval and thickness control
    // (FactoryFormMonitoring.cpp) On the monitoring panel: monitoring on,
    // each slice or every interval, the SEM image scale, the thumbnails and
    // thickness control, which ends the argon milling near the target.
    // Automatic processing unchecks "Monitoring" at the start of every point.
    TCheckBox* CkBox_Monitoring = nullptr;
    TRadioButton* RadioButtonOneSlice = nullptr;
    TRadioButton* RadioButtonTimeInterval = nullptr;
    TLabel* Label_MonitoringInterval = nullptr;
    TKyrBtn* BtnMonitoringInterval = nullptr;
    TKyrBtn* SPB_SEMMagdown = nullptr;
    TKyrBtn* SPB_SEMMagUp = nullptr;
    TRadioGroup* RadioGroup_SEMDivNum = nullptr;
    TGroupBox* GroupBoxThicknessCtrl = nullptr; // "Thickness Ctrl."
    TCheckBox* CheckBoxThicknessCtrl = nullptr;
    TKyrBtn* KyrBtnOpenThicknessChart = nullptr;
    TTimer* TimerMonitoring = nullptr;
    TTimer* Timer_MonitorSequence = nullptr;
    void SetMonitoringInterval(int32_t Seconds);
    void BtnMonitoringIntervalClick(QObject* Sender);
    void RadioButtonOneSliceClick(QObject* Sender);
    void RadioButtonTimeIntervalClick(QObject* Sender);
    void CkBox_MonitoringClick(QObject* Sender);
    void CheckBoxThicknessCtrlClick(QObject* Sender);
    void RdButton_SEMSelectClick(QObject* Sender);
    void RdButton_SIMSelectClick(QObject* Sender);
    void SPB_SEMMagUpDownClick(QObject* Sender);
    void KyrBtnOpenThicknessChartClick(QObject* Sender);
    // The thickness step at the end of a monitoring cycle in "Time" mode:
    // the interval shortened to the forecast share of it, then the argon
    // milling ended and the full interval back.
    void ApplyThicknessControl();
    // The monitoring cycle of "Monit. Scan"; its state is the Tag of
    // Timer_MonitorSequence: 0 idle, 1 a pause to ask, 2 waiting for the run
    // to rest, 3 waiting for the monitoring image.
    void Timer_MonitorSequenceTimer();
    // Every interval in "Time" mode: a cycle while the view's image scans and
    // "Monitoring" is checked (below level 3 only while a run goes on).
    void TimerMonitoringTimer();
    // Pauses (true) or resumes (false) a run; nothing while no run goes on.
    void PauseProcessing(bool Pause);
    // True while no run is going on or a paused run has come to rest.
    [[nodiscard]] bool ProcessingAtRest() const { return FProcState != 1; }
    // The window whose screen takes the monitoring image of the chosen beam.
    [[nodiscard]] QWidget* MonitorScanWindow() const;
    int32_t FMonitorMagIndex = 0;
    // "Thumbnail": the side view's monitor strip off, or a grid of 4 or 16.
    void RadioGroup_SEMDivNumClick(QObject* Sender);
    // The monitor review window on its review page; the menu item first
    // makes the recording's name the one reviewed.
    TKyrBtn* KyrBtn_ReviewOpen = nullptr;
    void Menu_MonitoringSEMClick(QObject* Sender);
    void KyrBtn_MSEMReviewClick(QObject* Sender);
    // With two monitors and a monitoring SEM, one screen shows the SEM.
    void SplitMonitorScreens();
    // The ion image kept as "OriginSIM.bmp" (with its image information)
    // while the SEM monitors, and put back afterwards.
    void SaveOriginImage();
    void RestoreOriginImage();
    std::unique_ptr<TImageInfo> FScanImageInfo;
    void createMonitoringControls();

    // ---------------------------------------------------------------- drift reference buttons
    // (FactoryFormDriftButtons.cpp) Create ("Spot", "Line") and check
    // ("Scan") a drift reference through the drift-correction window's steps.
    void SPB_DriftSpotClick(QObject* Sender);
    void SPB_DriftLineClick(QObject* Sender);
    void SPB_DriftScanClick(QObject* Sender);
    void SPB_DriftScanLineClick(QObject* Sender);
    void Panel_DriftInfoBaseMouseDown(QObject* Sender, Qt::MouseButton Button);
    void createDriftButtons();
    void pressDriftButton(TKyrBtn* button, int step, bool create, bool hideLineRef);
    void releaseDriftButton(int step, bool create);

    // ---------------------------------------------------------------- argon gun panels
    // (FactoryFormArgon.cpp) The controller panel switches the gun's high
    // voltage and argon mode and mills as a spot or as a timed scan; the
    // status panel loads an optics file and shows the gun's readings.
    TPanel* Panel_ArIon = nullptr;
    TPanel* Panel_ArStatus = nullptr;
    TKyrBtn* KyrBtn_ArHVOnArAdjust = nullptr;
    TKyrBtn* KyrBtn_ArSelect = nullptr;
    TKyrBtn* KyrBtn_ArAngle = nullptr;
    TKyrBtn* KyrBtn_ArSpot = nullptr;
    TKyrBtn* KyrBtn_ArScan = nullptr;
    TNumEdit* NumEdit_ArTimer = nullptr;
    TLabel* Label_ArPastTime = nullptr;
    TKYRGauge* KYRGauge_ArScan = nullptr;
    TLabel* KyrLabel_ArCtrlFileName = nullptr;
    TLabel* KyrLabel_ArFileName = nullptr;
    TKyrBtn* KyrBtn_ArFileLoad = nullptr;
    TLabel* Label_ArAcc = nullptr;
    TLabel* Label_ArDischarge = nullptr;
    TLabel* Label_ArProbe = nullptr;
    TLabel* Label_ArAccVoltValue = nullptr;
    TLabel* Label_ArAccCurValue = nullptr;
    TLabel* Label_ArCLVoltValue = nullptr;
    TLabel* Label_ArOLVoltValue = nullptr;
    TLabel* Label_ArDisVoltValue = nullptr;
    TLabel* Label_ArDisCurValue = nullptr;
    TTimer* Timer_ArScanMonit = nullptr;
    void KyrBtn_ArSpotClick(QObject* Sender);
    void KyrBtn_ArScanClick(QObject* Sender);
    void Timer_ArScanMonitTimer();
    void KyrBtn_ArHVOnArAdjustClick(QObject* Sender);
    void KyrBtn_ArSelectClick(QObject* Sender);
    void KyrBtn_ArAngleClick(QObject* Sender);
    void KyrBtn_ArFileLoadClick(QObject* Sender);
    // The Enter key commits the scan time and moves on.
    void NumEdit_ArTimerKeyPress(QChar& Key);
    // Both argon panels' file labels show the optics file's name.
    void ShowArFileName(const QString& path);
    // The status panel's acceleration, discharge and probe current of the
    // gun's record.
    void ShowArCondition();
    // The argon readings of the status panel.
    void UpdateArStatus();
    // Releases the one of "Spot" and "Scan" that is down and runs its
    // handler: the gun stops milling.
    void StopArMilling();
    [[nodiscard]] bool ArMilling() const;
    void createArgonPanels();
    // The count starts once the discharge exceeds its threshold; ticks of
    // the clock service.
    bool FArMillingStarted = false;
    int64_t FArStartMs = 0;
    int64_t FArPressMs = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createImageMenu();
    void createKindArea(TKyrBtn* button, QObject* sender, uint8_t kind);
    void addArea(const TProcParam& p, uint8_t status);
    // On the real instrument, "Gas Injector Temperature Error" while the gas
    // heater is off or not at its temperature.
    void CheckGasTemperature();
    // The gas of the first area still to be processed that uses one (a
    // deposition's gas, or an etch's gas assist), selected in its list;
    // nullptr when no such area names a gas of the lists.
    TGasGunData* selectProgramGas();
    // The program's pre-scan: the view's magnification for the program's
    // window, the ion condition and scan speed of the pre-scan, and the
    // review check that takes the picture.
    void startProgramPreScan();
    [[nodiscard]] bool deletionRefused() const;
    void afterDeletion(bool none);
    // Starts the raster of a step or an area with the view's scan control.
    // False when no scan control took the start.
    bool startStepRaster(const TKYRProcData& area, const areatime::TStepRect& r, double dwell, int32_t target);
    // The maintenance window's etching (first) and deposition gas lists;
    // nullptr without the window or the list.
    static TGasGunCtrl* gasListA();
    static TGasGunCtrl* gasListB();
    void selectGasName();
    // Chooses the gas again when there is none or its list lost it.
    void RefreshGasSelectionIfStale();

public:
    // Makes a gas of the lists the current one and shows it in the selector.
    void SetCurrentGas(TGasGunData* gas);
    // --- process templates, the auto bitmap generator and the array window ---
    // The table of process templates and its opening (made when missing).
    std::unique_ptr<Table> TableProcData;
    bool OpenProcDataTable();
    // The view's areas to and from a program file of areas.
    void SaveProgramData(const QString& fileName);
    void LoadProgramData(const QString& fileName);
    // The area and drift files of the template at record recNo, each when
    // the file exists, and its reference frames in the template image window.
    void LoadProcDataRecord(int recNo);
    void RestoreTemplateFrames(int recNo);
    // The current area's part of the image as a grey bitmap; false (after
    // "Process data is not exist.") when there is no current area.
    bool CopyAreaImage(QImage& bitmap);
    // Fills the auto bitmap generator's histogram from the grey bitmap, takes
    // its threshold (with "Auto", the one that best splits the histogram,
    // written back) and turns the bitmap into the pattern: 255 where the beam
    // works (the brighter side, the darker one reversed), else 0.
    void MakeBitmapPattern(QImage& bitmap);
    // The index of the area being processed (-1 none).
    int CurrentProcIndex = -1;
    // The array preview over the image, painted by the view (nullptr until first shown).
    QWidget* FArrayPaintBox = nullptr;
    // Hands these to the other windows' seam; InstallAccess calls it.
    void InstallTemplateAccess(ProcessViewAccess& access);

    // ---------------------------------------------------------------- program layouts and processing tools
public:
    // Lays out the view's current cross-section, TEM-sample or Rad & Idu
    // program: the line marker, then the areas of its switched-on steps in
    // processing order, each locked, with its whole record and scan count.
    void LayoutProgramAreas();
    // After the line marker was dragged: the program laid out again around
    // it, each laid-out area keeping its status and progress.
    void RelayoutProgram();
    // The template record of a kind from the process-template dialog (the
    // record's own defaults without the dialog).
    [[nodiscard]] static TProcParam KindTemplate(uint8_t kind);
    // The dose a plain raster of the area delivers in the given seconds.
    [[nodiscard]] double CalcDoseForTime(int index, double seconds);
    // Sleeps round(seconds * 10) times 100 ms without processing messages
    // (none for a time of 0.05 s or less, or a negative one).
    void WaitSeconds(double seconds);
    // A millisecond clock for the length of a step.
    void StartStepClock();
    [[nodiscard]] int64_t StepClockElapsed() const;
    int64_t FStepClockMs = 0;
    // Every member merged into the same group as the area takes the status.
    void SetAreaStatusOfGroup(int index, uint8_t status);
    // The monitor of the area being processed: the brightness end point
    // while its panel shows, else the projection profile's timer.
    void StartEndPointMonitor(int index);
    void StopEndPointMonitor();
    void PauseEndPointMonitor();
    void ResumeEndPointMonitor();
    TPanel* Panel_ProfileCtrl = nullptr;
    TPanel* Panel_EPMCtrl = nullptr;
    // The brightness monitor's small copy on the end-point panel (made at
    // its first use) and its menu; the monitor fills both series.
    monitorchart::Chart DBChartEndPoint;
    QXYSeries* SeriesBase = nullptr;
    QXYSeries* SeriesTemp = nullptr;
    QMenu* PopupMenuEndPoint = nullptr;
    QAction* MenuDispRef = nullptr;
    // The items of the monitor's own menu that control it, hidden from
    // users of levels 1 and 2 each time the menu opens.
    QAction* MenuMonitorStop = nullptr;
    QAction* MenuMonitorStart = nullptr;
    QAction* MenuChangeMonitoringArea = nullptr;
    void MakeEndPointChart();
    void PopupMenuEndPointPopup(QObject* Sender);
    // The thickness stop of a stepped area's accumulating slice k: the
    // monitor's end flag with a forecast within one slice shortens the slice
    // to the forecast fraction and arms the stop after it; a forecast within
    // one slice without the flag ends the area (false: nothing to start).
    bool thicknessSlice(const TKYRProcData& area, int32_t k, areatime::TStepRect& r);
    TTimer* TimerProjection = nullptr;
    // The array preview: shown over the image for the current area when it
    // is processed as an array, hidden again by a second click.
    void TestArrayProcClick(QObject* Sender);
    QAction* TestArrayProc = nullptr;
    // Paints the copies of the array area on the preview; false when a copy
    // leaves the image.
    bool PaintArrayPreview(QPainter& p);
    // The injector monitor: follows the move GasGunMonitorTag commands
    // (phase 0 starts the watch, 1 waits for the nozzle), then the buttons
    // follow the nozzle's position.
    void Timer_GasGunMonitTimer();
    uint8_t FGasGunPhase = 0;
    int64_t FGasGunMoveStart = 0;
    // The program file of the chosen folder (personal below level 3, else
    // common) and of the file list's name, its programs with the default
    // one selected, and its name on the drift panel.
    void RefreshProgramFile();
    void RadioButtonUserClick(QObject* Sender);
    void RadioButtonCommonClick(QObject* Sender);
    // The view's own image information, which its screen keeps up to date
    // while the view is the screen's application and its drag line reads.
    std::unique_ptr<TImageInfo> FImageInfo;
    // The annotation layer over the image: a left press hands it to the memo
    // tools, a left release makes the view's screen the active one first.
    TScratchPad* FScratchPad = nullptr;
    void ScratchPadMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ScratchPadMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void ScratchPadMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ScratchPadDblClick();
    // The matching score of a search on the view's image, in the status bar.
    void AxGenA_Factory_orgSearchComplete(double Score, double Level);

    // ---------------------------------------------------------------- registration of processing data
    // (FactoryFormRegist.cpp) "Regist" stores the set-up as a new row of the
    // process-data table with its files; "List" shows the process-template
    // browser.
    void BtnRegistProcDataClick(QObject* Sender);
    void BtnEditProcDataClick(QObject* Sender);
    // The offsets (mm) of a stage position inside its die or sub-die on the
    // wafer, both 0 when the stage does not convert to the wafer; the
    // result is the height correction of the conversion.
    double CalcDieRefOffset(double& OffsetX, double& OffsetY, double StageX, double StageY, double StageR);
    // One wafer coordinate's offset (mm) in its sub-die (a pitch of at least
    // 0.001 mm), else its die; within the threshold before the next
    // boundary it turns negative.
    [[nodiscard]] static double DieRefOffset(double coordinate, double subPitch, double diePitch, double threshold);
    // Areas to register, and a drift reference for every area that corrects
    // drift ("... is Not Ready." otherwise); sums RegistProcTime.
    [[nodiscard]] bool RegistrationReady();
    // The template picture: the displayed image of the view's scan control,
    // or a bitmap file the operator picks; false when none was taken.
    [[nodiscard]] bool TakeTemplateImage(QImage& whole);
    // The frames chosen, the files written and the row appended; true also
    // when the operator cancelled, false when the table was not there.
    bool RegistProcData();
    double RegistProcTime = 0.0;

    // ---------------------------------------------------------------- image-area menu
    // (FactoryFormImageMenu.cpp) The menu's own items, its display switches
    // (each with the name of the main window's check box it turns) and its
    // line styles (bold, fine, dot, none).
    QAction* Scan1 = nullptr;
    QMenu* ProcLineStyle = nullptr;
    QMenu* PropertyDialog1 = nullptr;
    QAction* SaveProcDatas1 = nullptr;
    QAction* M1_ExportImage = nullptr;
    QMenu* DisplayInformation = nullptr;
    QAction* StretchSeparator = nullptr;
    QAction* Menu_StretchSetOpen = nullptr;
    QAction* CadNavi = nullptr;
    QAction* Menu_MonitoringSEM = nullptr;
    QAction* MenuMPS = nullptr;
    QAction* MenuAppendImageToKRF = nullptr;
    // The display-information items with the main window's switch each mirrors.
    QList<std::pair<QAction*, TDispSwitch>> DispInfoItems;
    QList<QAction*> LineStyleItems;
    // Sets what the menu offers as it opens.
    void PopupMenu_ImageAreaPopup();
    void Scan1Click(QObject* Sender);
    void MenuLineStyleClick(QAction* item);
    void ShowProgramFileDialog();
    void ShowProgramDataDialog();
    void ShowDefaultDataDialog();
    // The process data of the current area, unless processing runs or a
    // level-1 user meets a locked area.
    void Panel_ProcPosClick();
    void ShowStretchSetting();
    void AppendImageToKrf();
    // The slope button only for rectangular areas.
    void RdGroup_RectBitmapClick(QObject* Sender);
    // A key nudges the current area's left edge one pixel right, only while
    // the areas are being edited and nothing is processed.
    void FormKeyPress(char& Key);

    // ---------------------------------------------------------------- tilt and flat view
    // (FactoryFormReview.cpp) The review watch's state is the Tag of
    // Timer_ReviewCheck: 0 idle, 1 tilting, 2 returning flat, 3 a program
    // start waits for the gas nozzle to start the scan, 4 kept by the run.
    void SPB_ReviewClick(QObject* Sender);
    void SPB_BackClick(QObject* Sender);
    void Timer_ReviewCheckTimer();
    // The tilt to review at, in stage units (thousandths of a degree).
    [[nodiscard]] double ReviewTiltTarget() const;
    // The tilt axis counts as arrived within 2 stage units of the target.
    [[nodiscard]] static bool TiltArrived(double position, double target);
    // The view's scan started again past the condition's start check.
    void RestartReviewScan();
    // X and Y read when the tilt or flat move began, the tilt aimed at and
    // the tick of that moment; a watch that sees no arrival within the limit
    // gives up with a message.
    float FReviewX = 0.0f;
    float FReviewY = 0.0f;
    double FReviewTarget = 0.0;
    int64_t FReviewStart = 0;
    static constexpr int64_t kReviewLimitMs = 120000;

    // ---------------------------------------------------------------- image-area tools
    // The press on the area control also reaches the drag line, which so
    // always knows the last press point; the move shows a dragged area's
    // size and mirrors the cursor through the double cursor; the release
    // hands the point to a waiting checker or drift reference, else ends
    // a new rectangle or a drag of areas.
    void ProcAreaMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ProcAreaMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void ProcAreaMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ProcAreaDblClick();
    // The drag line: alignment points, the cursor position and the line's
    // measurement in the status bar, and the mouse action of the screen.
    void KYRDragLine1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void KYRDragLine1MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void KYRDragLine1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Centres the clicked point, allowing for the drift gathered so far.
    void KYRImageAreaDblClick();
    // Selects the area of the spin's number and shows its data.
    void SpinEdit_ProcessIDChange(QObject* Sender);
    // Fills the area information labels from the area's record (index < 0: blanks them).
    void ShowAreaInfo(int index);
    // Pixels of the drag line from the image centre, Y upward.
    [[nodiscard]] QPoint DragCentreOffset(int x, int y) const;
    // Shows the drift window's line edges over the image when it has stored them.
    void PaintBox_LineRef1Paint();
    // The process-data dialog's status of the area last dragged, the area
    // information and the total time.
    void RefreshAreaDialog();
    TLabel* Label_Parameter = nullptr;
    TLabel* Label_DispPara = nullptr;
    // The drift window's line edges in PaintBox_LineRef1 pixels.
    struct TLineEdge {
        int32_t X1 = 0;
        int32_t Y1 = 0;
        int32_t X2 = 0;
        int32_t Y2 = 0;
    };
    bool FLineEdgeShown = false;
    bool FLineEdge2Shown = false;
    TLineEdge FLineEdge1;
    TLineEdge FLineEdge2;

    // ---------------------------------------------------------------- monitoring images and side sequences
    // (FactoryFormSideSeq.cpp) The monitoring choice (SEM slice image or ion
    // image), the pause after each monitoring image, the display-parameter
    // button and the monitoring magnification text.
    TPanel* Panel_MSEMCtrl = nullptr;
    TRadioButton* RdButton_SEMSelect = nullptr;
    TRadioButton* RdButton_SIMSelect = nullptr;
    TCheckBox* CkBox_PauseSEM = nullptr;
    TKyrBtn* KyrBtnDispPara = nullptr;
    TLabel* Label_SEMMag = nullptr;
    // "Monit. Scan": one monitoring cycle; while it runs neither the start
    // panel nor "Break" can be used.
    TKyrBtn* KyrBtn_MonitorStart = nullptr;
    void KyrBtnDispParaClick(QObject* Sender);
    void KyrBtn_MonitorStartClick(QObject* Sender);
    // Whether "Break" could be used when the cycle started.
    bool FBreakUsableBeforeMonitor = false;
    // One ion image for monitoring, on the sub screen when it exists.
    void StartIonMonitorScan();
    // One SEM image for the monitor review with its settings.
    void StartSemMonitorScan();
    // States 18 to 23 and 30 to 38 of the processing run: the tick's step;
    // the next state (the same while waiting; kSideReselectGas when a pattern
    // refresh is over and the area's gas is to be selected again).
    [[nodiscard]] int SideSequenceTick(int state);
    static constexpr int kSideReselectGas = -1;
    uint8_t SavedBeamCtrlMode = 0;
    int32_t RefreshKeptTotal = 0;
    int32_t RefreshStartFrame = 0;
    // The view's current image as an 8-bit grey bitmap; false without one.
    bool CaptureImageToBitmap(QImage& bitmap);
    // The position check: the base region (the SDC template of the image,
    // image pixels), the mask region inside it (the processed area and its
    // reference mark, which the processing changes), the base image with
    // the mask region cleared to 0, and the end of its capture.
    [[nodiscard]] QRect CalcPositionBaseRegion();
    [[nodiscard]] QRect CalcPositionMaskRegion();
    static void MaskPositionImage(QImage& bitmap, const QRect& mask);
    void EndPositionCheck();
    [[nodiscard]] static QString DataFile(const QString& name);

private:
    // Adds one locked area of a program layout with its record and scan count.
    int addProgramArea(const TProcParam& p, bool fixedShape, uint8_t dragHandle);
    void createToolPanels();
    void createImageTools();
    void paintLineEdges(QPainter& p) const;
    // The process-data dialog when it is shown with the area of the index.
    [[nodiscard]] bool areaDialogShows(int index) const;
    void createMonitorControls();
    // The sizes of a TEM sample's rough cuts from the areas of their handles.
    void takeRoughCutSizes();
    void createReviewTools();
    void createImageAreaMenu();
    // Clears the stage's busy flags, keeps X and Y and starts the tilt move;
    // false (reported, the button up) when the move failed.
    bool startReviewMove(double target, int state);
    void selectReviewCondition(const QString& name, int32_t speedNo);
    void stopReviewWatch();
    // The base folder of the logged-in user's own programs.
    [[nodiscard]] QString userProgramBase() const;

    // ================================================================ processing tools
public:
    // --- image steps of the automatic pattern (FactoryFormImageSteps.cpp);
    // bitmaps are 8-bit grey cv::Mat rows ---
    // The current area's part of the view's image (the first area when none
    // is current), at the area's size; false after "Process data is not
    // exist." without areas.
    bool CaptureAreaImage(cv::Mat& bitmap);
    // The histogram threshold (with the generator's "Auto" it is found and
    // shown there, else its manual value) and the pattern: 255 below it, 0
    // from it up (the other way round reversed); the histogram goes to the
    // generator's chart.
    void AutoBinarize(cv::Mat& bitmap);
    [[nodiscard]] static double ZeroPixelPercent(const cv::Mat& bitmap);
    // The generator's noise reduction (a grey opening of its level) and
    // outline expansion (a binary erosion of its amount), on the bitmap.
    void ReduceNoise(cv::Mat& bitmap);
    void ExpandOutline(cv::Mat& bitmap);
    // The generator's fringe width replaced by the rows and columns inside it.
    void ClipFringe(cv::Mat& bitmap);
    // The monitoring-area editor's mask rectangle filled with 255.
    void ApplyMaskArea(cv::Mat& bitmap);
    static void MarkOutsideRect(cv::Mat& bitmap, int32_t Left, int32_t Top, int32_t Width, int32_t Height);
    // The slice drift correction's template (middle of the scan image) and
    // mask (the drift mark's box widened to the current area) rectangles, and
    // their ratios from "SDC_Parameter.ini" (written with the defaults 0.8
    // and 1.5 when missing).
    void GetSDCTemplateRect(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height);
    void GetSDCMaskRect(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height);
    [[nodiscard]] double GetSDCTemplateSizeRatio();
    [[nodiscard]] double GetSDCMaskSizeRatio();
    std::unique_ptr<IniFile> FSdcIni;

    // --- bitmap, vector and array areas (FactoryFormPatterns.cpp) ---
    // The scan of a bitmap or vector area, or of one copy of an array area:
    // RepeatCount 0 starts the area (its pattern converted when the
    // converter is set to, the copy to resume at); it is the copy (from 1)
    // being scanned. False (the area is not processed) when the conversion
    // or the scan data failed.
    bool PrepareBitmapArea(int AreaIndex, int32_t& RepeatCount);
    // The merged group led by the area drawn, converted into one vector
    // pattern and started; false when no pattern came of it.
    bool PrepareRectToVector(int AreaIndex);
    // Merges the selected areas into one group led by the last of them.
    void SPB_TRIMClick(QObject* Sender);
    void SetBMPToVectorClick(QObject* Sender);
    // The conversion window's settings from the common data location, and the
    // bitmap kind's caption after its scan method.
    void LoadConversionSettings();
    void MenuSkeletonProcManagerClick(QObject* Sender);
    void Panel_StartBaseDblClick(QObject* Sender);
    [[nodiscard]] static QString RectToVecName(int32_t Number);
    QAction* SetBMPToVector = nullptr;
    QAction* MenuSkeletonProcManager = nullptr;
    // The copies of an array area and the scans each gets.
    int32_t FArrayCells = 1;
    int32_t FArrayCellScans = 0;
    // The bitmap area whose pattern the converter turned into a vector (-1
    // none), its vector file and its place (DAC steps, Y up).
    int32_t FConvertedArea = -1;
    QString FConvertedVector;
    QPoint FConvertedPos;
    // The main window's ACB button is down.
    [[nodiscard]] static bool MainAcbDown();

    // --- break and next slice (FactoryFormBreak.cpp) ---
    void KyrBtn_ProcBreakClick(QObject* Sender);
    // Up (btNext) or down one slice, within the first and the last.
    void UpDown_NextLineClick(QObject* Sender, TUDBtnType Button);
    void ShowNextSliceLine(int32_t SliceNumber);
    // After areas were loaded or edited: the group heads selected again, the
    // program values taken, locked areas keeping status and progress.
    void RebuildAreaGroups();
    TUpDown* UpDown_NextLine = nullptr;
    QWidget* Shape_NextSliceLine = nullptr;
    int32_t FSliceLine = 0;
    int32_t FSliceLineMin = 0;
    int32_t FSliceLineMax = 0;

private:
    IniFile& sdcSettings();
    double sdcRatio(const QString& key, double def);
    [[nodiscard]] QSize sdcImageSize() const;
    // The SDC mask rectangle for the area at index.
    [[nodiscard]] QRect sdcMaskRectOf(int index);
    // The bitmap or vector scan of an area moved by (offX, offY) DAC steps,
    // counting from done to target; false when its scan data failed.
    bool startPatternScan(int index, int32_t offX, int32_t offY, int32_t done, int32_t target);
    bool startBitmapScan(int index, int32_t offX, int32_t offY, int32_t done, int32_t target);
    void createBreakTools();
    // The status and progress of the locked areas, in order, and their return
    // to the locked areas in the same order.
    [[nodiscard]] std::vector<std::pair<uint8_t, double>> lockedProgress() const;
    void restoreLockedProgress(const std::vector<std::pair<uint8_t, double>>& kept);
    // Converts a white-on-black bitmap file with the area's settings; the
    // vector file, or empty after "Fail to convert Bitmap to Vector !!".
    QString convertToVector(int index, const QString& bitmap, bool areaConditions);
    void createProcessingTools();
    [[nodiscard]] bool sliceWise() const;
    void placeSliceLine();
};

extern TFactoryForm* FactoryForm;
