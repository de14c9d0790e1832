#pragma once
// The screen manager: the one object through which every window asks and
// changes what an image screen shows. Screen 1 is the main window's, screen 0
// the side panel's (a screen of its own only with more than one monitor). It
// owns the two screen records and the beam conditions, keeps magnification,
// scan rotation and the scan area of the screens, the scan DAC description,
// writes the operation log, and is a small stay-on-top tool window
// ("ScreenManager") with a few service functions.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QImage>
#include <QRect>
#include <QStringList>

#include "platform/vcl/Forms.h"
#include "screens/ScreenCtrl.h"

class QPainter;
class QWidget;
class TBeamCtrl;
struct TAutoFocusParams;
class TButton;
class TComboBox;
class TDirectoryOutline;
class TEdit;
class TGroupBox;
class TLabel;
class TScanCtrl;
class TScratchPad;
class TScreenTools;
class TSpeedButton;
class TTimer;

class TScreenManager : public TForm
{
    Q_OBJECT
public:
    explicit TScreenManager(QWidget* parent = nullptr);
    ~TScreenManager() override;

    // --- State ---
    uint8_t ActiveScreen = 1;
    std::unique_ptr<TScreenCtrl> Screen1;
    std::unique_ptr<TScreenCtrl> Screen0;
    std::unique_ptr<TBeamCtrl> BeamCtrl;
    bool TimeSharingEnabled = false;
    bool RapidScanEnabled = false;
    double SharedTimeEb = 130.0; // ms
    double SharedTimeFib = 180.0; // ms
    uint8_t SemCenteringMode = 0;
    int32_t AcbTarget1 = -1;
    int32_t AcbTarget0 = -1;
    uint8_t AfcMode = 0;
    double SavedFibContrast = -100.0;
    double SavedEbContrast = -100.0;
    bool HRModeState = false;
    bool LastPhotoScan = false;
    int32_t DacStepX = 4;
    int32_t DacStepY = 4;
    int32_t DacMaxX = 4095;
    int32_t DacMaxY = 4095;
    int32_t DacCentreX = 2048;
    int32_t DacCentreY = 2048;
    int32_t DacSizeSmall = 48;
    int32_t DacSizeMiddle = 448;
    int32_t DacSizeLarge = 1048;
    uint8_t PrintTarget = 0;
    int32_t FibMagIndexCache = 0;
    int32_t EbMagIndexCache = 0;
    bool FibReducedScan = false;
    bool EbReducedScan = false;
    bool HrStageLimitOn = false;
    std::array<int32_t, 3> IntegrationFrames {};
    double TiltSafetyLimit = 0.0; // degrees
    int64_t CaptureTick = 0;
    int32_t TiltCheckCount = 0;
    double UpperLowerRatio = 0.0;
    double PreviousUpperLowerRatio = -1.0;

    // --- Components of the tool window ---
    TButton* BtnPopView;
    TSpeedButton* SpeedButtonMPS;
    TButton* BtnCutSeeUtility;
    TLabel* LabelAdjustHeight;
    TGroupBox* GroupBoxImageCapture;
    TSpeedButton* BtnStart; // "Capturing Start", a toggle
    TComboBox* ComboBoxCycleTime;
    TLabel* LabelCycleTime;
    TEdit* EditStoringPath;
    TLabel* LabelStoringPath;
    TButton* BtnImageCapture;
    TSpeedButton* BtnShowFolderList;
    TGroupBox* GroupBoxMinusTiltChecker;
    TSpeedButton* BtnMinusTiltChecker;
    TLabel* LabelCycleCount;
    TGroupBox* GroupBoxVacuumLog;
    TButton* BtnVacuumLog;
    TButton* BtnVacuumAlert;
    TTimer* TimerImageCapturing;
    TDirectoryOutline* DirectoryOutline;
    TTimer* TimerMinusTiltChecker;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    void BtnVacuumLogClick(QObject* Sender);
    // The service buttons: the chamber camera's view, the micro-probing
    // window, the cut-and-see utility and the vacuum alert's option page.
    void BtnPopViewClick(QObject* Sender);
    void SpeedButtonMPSClick(QObject* Sender);
    void BtnCutSeeUtilityClick(QObject* Sender);
    void BtnVacuumAlertClick(QObject* Sender);

    // --- Screens ---
    // 1 for no window or a window off monitor 0; 0 for monitor 0 with more
    // than one monitor, else 1.
    [[nodiscard]] uint8_t GetScreenNo(const QWidget* window) const;
    // Screen0 for 0 only with more than one monitor; Screen1 otherwise.
    [[nodiscard]] TScreenCtrl* GetScreenCtrl(int screen) const;
    [[nodiscard]] TScreenCtrl* GetScreenCtrlOfForm(const QWidget* window) const;
    void SetActiveScreen(int screen);
    [[nodiscard]] TScreenCtrl* GetActiveScreenCtrl() const;
    [[nodiscard]] TScreenCtrl* GetMainScreenCtrl() const { return Screen1.get(); }
    [[nodiscard]] TScreenCtrl* GetSubScreenCtrl() const { return Screen0.get(); }
    [[nodiscard]] QWidget* GetActiveImageForm() const;
    [[nodiscard]] TAxScanForm* GetActiveScanControl() const;
    // The record a plain screen number addresses: Screen0 for 0, Screen1 for any other.
    [[nodiscard]] TScreenCtrl* RecordOf(int screen) const;

    // --- Per-screen state ---
    [[nodiscard]] uint8_t GetBeamKind(int screen) const;
    [[nodiscard]] uint8_t GetBeamKindOfForm(const QWidget* window) const;
    [[nodiscard]] uint8_t GetScanSpeed(int screen) const;
    [[nodiscard]] uint8_t GetScanSpeedOfForm(const QWidget* window) const;
    // Screens 0 and 1 only: puts the speed button down for 0..4 and stores the value.
    void SetScanSpeed(int screen, uint8_t speed);
    void SetScanSpeedOfForm(const QWidget* window, uint8_t speed);
    [[nodiscard]] bool IsIntegration(int screen) const;
    void SetIntegration(int screen, bool on);
    [[nodiscard]] bool IsMovingAverage(int screen) const;
    void SetMovingAverage(int screen, bool on);
    [[nodiscard]] bool GetPhotoMode(int screen) const;
    // A non-zero mode also ends frame accumulation.
    void SetPhotoMode(int screen, int mode);
    [[nodiscard]] bool IsPhotoScan(int screen) const;
    void SetPhotoScan(int screen, bool on);
    void SetReducedScanFlag(int screen, bool on);
    void SetAfRunning(int screen, bool on);
    void SetAcbRunning(int screen, bool on);
    void SetEShowerOn(int screen, bool on);
    void SetSpotOn(int screen, bool on);
    // Kind 1 EB, 3 Ar, any other kind the FIB/OM slot; a negative count is 0.
    [[nodiscard]] int32_t GetIntegrationFrames(int kind) const;
    void SetIntegrationFrames(int kind, int32_t count);

    // --- Window-side tools (screen 0 the side panel, 1 the main window) ---
    [[nodiscard]] TScreenTools* ToolsOf(int screen) const;
    [[nodiscard]] TScreenTools* ToolsOfForm(const QWidget* window) const;
    [[nodiscard]] TKYRDispInfo* GetDispInfo(int screen) const;
    [[nodiscard]] TKYRDispInfo* GetDispInfoOfForm(const QWidget* window) const;
    [[nodiscard]] TKYRDragLine* GetDragLineOfForm(const QWidget* window) const;
    [[nodiscard]] TImageInfo* GetImageInfo(int screen) const;
    [[nodiscard]] TImageInfo* GetImageInfoOfForm(const QWidget* window) const;
    [[nodiscard]] TScratchPad* GetActiveScratchPad() const;
    [[nodiscard]] uint8_t GetMouseActionOfForm(const QWidget* window) const;
    void SetMouseActionOfForm(const QWidget* window, uint8_t mode);
    [[nodiscard]] bool IsEyeDown(int screen) const;
    [[nodiscard]] bool IsEyeDownOfForm(const QWidget* window) const;
    void SetEyeDown(int screen, bool down);
    void SetEyeDownOfForm(const QWidget* window, bool down);
    [[nodiscard]] bool IsEyeEnabled(int screen) const;
    [[nodiscard]] bool IsEyeEnabledOfForm(const QWidget* window) const;
    void SetEyeEnabled(int screen, bool enabled);
    void SetEyeEnabledOfForm(const QWidget* window, bool enabled);
    void ClickEye(int screen);
    void ClickEyeOfForm(const QWidget* window);
    [[nodiscard]] bool IsScanRotDown(int screen) const;
    [[nodiscard]] bool IsScanRotDownOfForm(const QWidget* window) const;
    // Whether the scan-rotation button of the window's screen is down (false for no window).
    [[nodiscard]] bool IsScanRotOnForForm(const QWidget* window) const;
    void SetSpotButton(int screen, bool down);
    void SetSpotButtonOfForm(const QWidget* window, bool down);
    void ClickSpotButton(int screen);
    void ClickSpotButtonOfForm(const QWidget* window);

    // --- Beam conditions ---
    [[nodiscard]] TScanCtrl* GetFibScanCtrl() const;
    [[nodiscard]] TScanCtrl* GetEbScanCtrl() const;
    [[nodiscard]] TScanCtrl* GetArScanCtrl() const;
    [[nodiscard]] TScanCtrl* GetOmScanCtrl() const;
    // 0 FIB, 1 EB, 2 OM, 3 Ar; any other kind FIB.
    [[nodiscard]] TScanCtrl* GetScanCtrlOfKind(int kind) const;
    [[nodiscard]] TScanCtrl* GetScreenScanCtrl(int screen) const;
    [[nodiscard]] uint8_t GetEbScanDensity() const;
    void SetEbScanDensity(uint8_t density);
    [[nodiscard]] uint8_t GetFibScanDensity() const;
    void SetFibScanDensity(uint8_t density);
    // Dose of a scan with the screen manager's smallest DAC steps.
    [[nodiscard]] double GetDose(int32_t nx, int32_t ny, double p1, double p2, double p3) const;
    [[nodiscard]] double GetConditionDose(const QString& name, int32_t nx, double p2, double p3, int32_t ny) const;

    // --- Scan DAC ---
    // 16-bit description for true, 12-bit otherwise; both screens take the steps.
    void SetDac16Bit(bool on);

    // --- Direct drawing of the large view (the system configuration's choices) ---
    // Hands the system configuration window the calls that reach the large
    // view; run at creation and again once every window exists.
    void InstallDisplayHook();
    // Direct drawing of the image viewer's scan control on or off, and its
    // colour key; nothing with the virtual frame grabber or without the control.
    void SetDdrawMode(bool on);
    // The image viewer's scan control's display mode (direct drawing, colour
    // key, overlay opacity); skipped with the virtual frame grabber.
    void SetViewerDisplayOption(int directDraw, int colorKey, int overlayOpacity);
    void SetDdrawColorKey(uint8_t red, uint8_t green, uint8_t blue);
    // The frame grabber became real (true) or virtual: the large view's scan
    // control re-initialises its grabber; the requests are counted.
    void ReinitGrabber(bool real);
    int32_t GrabberReinitRequests = 0;

    // --- Utilities ---
    [[nodiscard]] static int64_t GetTickMSec();
    [[nodiscard]] static int64_t GetElapsedMSec(int64_t start);
    [[nodiscard]] static bool GetScanTimingFlag() { return true; }
    // Every visible child gets the state; containers are walked too, except
    // the start-up window's PnlLoginInfo and Cb30k.
    static void SetChildControlsEnabled(QWidget* container, bool enabled);

    // --- Magnification ---
    [[nodiscard]] int32_t GetFibMagIndex();
    [[nodiscard]] int32_t GetEbMagIndex();
    [[nodiscard]] int32_t GetArMagIndex() { return GetFibMagIndex(); }
    void SetFibMagIndex(int32_t index);
    void SetEbMagIndex(int32_t index);
    void SetArMagIndex(int32_t index);
    [[nodiscard]] int32_t GetMagIndexOfKind(int kind);
    [[nodiscard]] int32_t GetMagIndex(int screen);
    [[nodiscard]] int32_t GetMagIndexOfForm(const QWidget* window);
    void SetMagIndex(int screen, int32_t index);
    void SetMagIndexOfForm(const QWidget* window, int32_t index);
    // As SetMagIndex, but the electron beam's index goes straight to the column.
    void SetMagIndexOfKind(int kind, int32_t index);
    [[nodiscard]] int32_t GetScreenMagIndex(int screen);
    void ReloadMagLists(int screen, int kind);

    // --- Scan rotation (degrees) ---
    [[nodiscard]] double GetScanRotAngleOfKind(int kind);
    [[nodiscard]] double GetScreenScanRotAngle(int screen);
    [[nodiscard]] double GetScanRotAngleOfForm(const QWidget* window);
    void SetScanRotAngle(int kind, double angle);
    void SetScreenScanRotAngle(int screen, double angle);
    void SetScanRotAngleOfForm(const QWidget* window, double angle);
    // Adds to the angle of the window's screen, wrapped once into 0..360.
    void AddScanRotAngleOfForm(const QWidget* window, double delta);
    void SetScanRotButton(int screen, bool down);
    void SetScanRotButtonOfForm(const QWidget* window, bool down);

    // --- Scan area and reduced-area scan ---
    [[nodiscard]] QRect GetScanAreaRect(int screen) const;
    void SetScanAreaRect(int screen, const QRect& area);
    void ApplyScanArea(int screen, const QRect& area, bool restart);
    void SetReducedScan(int screen, bool on);
    void SetFibReducedScan(bool on);
    void SetEbReducedScan(bool on);
    void ResyncReducedScan(int screen);
    // The DAC step that shows the new index with the hardware at its index;
    // false (and the full steps) when the step would be below 3 or above full.
    [[nodiscard]] bool GetReducedStep(int32_t hardwareIndex, int32_t newIndex, int32_t& stepX, int32_t& stepY) const;
    void RescaleReducedScan(int32_t stepX, int32_t stepY, int kind);
    void SetReducedScanStep(int32_t stepX, int32_t stepY, int kind);
    // Where the image viewers show the reduced area; the viewers set it.
    // The viewers' reduce-area frames; held weakly since a viewer may go first.
    QPointer<QWidget> ReduceAreaFrame1;
    QPointer<QWidget> ReduceAreaFrame0;

    // --- Beams of the screens, activation and scan controls (ScreenBeams.cpp) ---
    void SetTimeSharingEnabled(bool on) { TimeSharingEnabled = on; }
    void SetRapidScanEnabled(bool on) { RapidScanEnabled = on; }
    // Switches the screen (0 or 1) to a beam kind: buttons, condition groups,
    // scan rotation and magnification lists follow; FIB and Ar never show
    // together, so the other screen's ion beam takes the same kind. Then the
    // screen is activated. False when the activation failed.
    bool SetBeamKind(int screen, uint8_t kind);
    // Switches the one scan and signal chain to the beam of a kind (0 and 3
    // the ion beam, 1 the electron beam, 2 nothing to switch), keeping each
    // beam's contrast across the switch. False, after a message, when the
    // chain did not take the mode in time; false after the same polling,
    // without a message, for kinds above 3.
    [[nodiscard]] bool SelectScanBeam(uint8_t kind);
    static constexpr int kModePolls = 200;
    static constexpr int kModePollMs = 10;
    // Makes the screen (or, when it may not be, the other one) the active
    // screen, switching the chain to its beam while it scans. False when
    // neither may be activated.
    bool ActivateScreen(int screen);
    bool ActivateScreenOfForm(const QWidget* window);
    [[nodiscard]] bool CanActivate(const TScreenCtrl* screen);
    // Every window hosting a live image shows its frame as inactive.
    void RefreshAppWindows();

    // Windows that host a live image in turn (they derive from
    // TScreenFrameHost) register here, so the screen manager marks the frame
    // of the active one.
    enum class FrameHost { Linkage, ProcessView, ImageViewer, ImageViewer2, Maintenance, Service, Measure, Count };
    void RegisterFrameHost(FrameHost slot, QWidget* window);
    [[nodiscard]] QWidget* FrameHostWindow(FrameHost slot) const;

    // Scan controls of the screens. Every operation selects the board first
    // and does nothing (or gives its default) without a control or with the
    // virtual frame grabber. Numbers: 0 Screen0, any other Screen1.
    [[nodiscard]] TAxScanForm* GetScanControl(int screen);
    [[nodiscard]] TAxScanForm* GetScanControlOfForm(const QWidget* window);
    // The control once its scan has stopped and its display is selected;
    // nullptr, after a message, when the scan did not stop in time.
    [[nodiscard]] TAxScanForm* GetStoppedScanControl(int screen);
    [[nodiscard]] TAxScanForm* GetStoppedScanControlOfForm(const QWidget* window);
    void StopScanControl(int screen);
    void StopScanControlOfForm(const QWidget* window);
    void StopAllScanControls();
    [[nodiscard]] bool IsScanning(int screen);
    [[nodiscard]] bool IsScanningOfForm(const QWidget* window);
    [[nodiscard]] int GetScanFrameCount(int screen);
    [[nodiscard]] int GetScanFrameCountOfForm(const QWidget* window);
    [[nodiscard]] bool HasScanControl(int screen) const;
    int16_t StartAcbOfForm(const QWidget* window, int left, int top, int width, int height);
    void StopAcbOfForm(const QWidget* window);
    [[nodiscard]] int GetAcbTargetIntensity(int screen);
    [[nodiscard]] int GetAcbTargetIntensityOfForm(const QWidget* window);
    void SetAcbTargetIntensity(int screen, int value);
    void SetAcbTargetIntensityOfForm(const QWidget* window, int value);
    int16_t StartAutoFocusOfForm(const QWidget* window, int interval, int frameAccumTimes, int calcType, int preSmooth,
        int dotAddSize, int shrink, int olDelay, double searchRange, double searchStep);
    void StopAutoFocusOfForm(const QWidget* window);
    [[nodiscard]] bool IsAutoFocusBusyOfForm(const QWidget* window);

    // Routines of the window of a screen, run for other windows. The window
    // is found by its monitor: 0 the side panel, 1 the main window, any
    // other monitor nothing.
    void StartScanOfForm(QWidget* window, int restart);
    void StopBeamScanOfForm(const QWidget* window);
    void StopImageScanOfForm(const QWidget* window);
    void LockScreenOfForm(const QWidget* window);
    void UnlockScreenOfForm(const QWidget* window);
    void SpotBeamOfForm(const QWidget* window, int x, int y, int mode);
    void SpotBeam(int screen, int x, int y, int mode);
    // Refuses (with a timed message) a spot of the J-type SEM at the lowest
    // magnifications unless a probe-current measurement runs.
    [[nodiscard]] bool CanSpot(int screen);
    // These find the window by its screen number.
    void CaptureCameraImageOfForm(const QWidget* window);
    void SaveImageOfForm(const QWidget* window);
    void AppendImageToKrfOfForm(const QWidget* window, const QString& file);
    void ImportImageOfForm(const QWidget* window, const QString& file);
    // Beam 0 presses KyrBtn_FIB, 1 KyrBtn_EB of the screen's window and runs its handler.
    void PressBeamButton(int screen, int beam);
    void PressBeamButtonOfForm(const QWidget* window, int beam);
    // Back to the program's folder after a window's export or import.
    void RestoreCurrentDir();

    // Time-shared scanning of both beams on the window's board.
    void SetTimeSharingScanOfForm(const QWidget* window, int width, int height, double dwellUs);
    [[nodiscard]] static bool IsFastDwell(double dwellUs) { return dwellUs < 0.3; }
    [[nodiscard]] int32_t GetFramesPerSwitch(uint8_t kind, int width, int height) const;
    [[nodiscard]] int32_t GetLinesPerSwitch(uint8_t kind, int width, double dwellUs) const;
    [[nodiscard]] bool IsFastScan(int screen) const;
    // The same question as the relay-point steps ask it: a pixel dwell below 0.3 us.
    [[nodiscard]] bool IsShortDwell(int screen) const { return IsFastScan(screen); }

    // --- Signal levels (ScreenSignals.cpp) ---
    [[nodiscard]] double GetContrastOfKind(int kind);
    [[nodiscard]] double GetBrightnessOfKind(int kind);
    // A contrast below -99 (the "none saved" value) is not written.
    void SetContrastOfKind(int kind, double value);
    void SetBrightnessOfKind(int kind, double value);
    [[nodiscard]] double GetActiveContrast();
    void SetActiveContrast(double value);
    // The monitoring SEM's image runs on the SED signal of the beam: its
    // contrast and brightness are then neither saved nor restored.
    [[nodiscard]] bool IsSedSharedWithMonitoringSem(int beam);
    // The image viewer's scan control (the large view's), which the
    // monitoring SEM shows on and direct drawing applies to; taken from the
    // large view once every window exists (`InstallDisplayHook`).
    QPointer<TAxScanForm> ImageViewerScanCtrl;
    // Contrast and brightness of a SEM condition slot, kept with the SEM's
    // condition data, and of an aperture-table row of the ion beam.
    void SaveSemSignalLevels(int slot);
    void RestoreSemSignalLevels(int slot);
    void SaveFibSignalLevels(int32_t apNo);
    void RestoreFibSignalLevels(int32_t apNo, uint8_t accIndex);
    // The ACB target files "KYRACBData0.ini" and "KYRACBData1.ini" in the
    // common data location; empty for other screens.
    [[nodiscard]] QString GetAcbFileName(int screen) const;
    void LoadAcbTargets();
    // -1 while the screen's file does not exist (then read again next time).
    [[nodiscard]] int32_t GetStoredAcbTarget(int screen);
    void SetStoredAcbTarget(int screen, int32_t value);
    // Mixing of the upper and lower SEM detectors in the Add image, percent
    // of the upper one; the active screen keeps its contrast.
    void SetUpperLowerRatio(double percent);
    [[nodiscard]] double GetUpperLowerRatio() const { return UpperLowerRatio; }
    // "SED_FACTOR.ssf" in the SEM folder gets the ratio when it changed by 0.1 or more.
    void SaveSedFactor();

    // --- Operation log ---
    // Kind 0 "Operation: ", 1 "Message: ", 2 "Alarm: " (also entered in the
    // vacuum log), any other kind no kind text. False when the line could not
    // be written.
    bool WriteOperationLog(uint8_t kind, const QString& text);

    // --- Image capture and export (screens/capture/ScreenCapture.cpp) ---
    // <common data location>/RawImage + "FIB", "EB" or "xxx" + DisplayId + ".bmp";
    // screens other than 0 and 1 count as kind 4 and display 0.
    [[nodiscard]] QString GetRawImageFileName(int screen) const;
    [[nodiscard]] bool CanSaveRawImage(int screen) const;
    // Replaces the raw image file with the screen's current image; false
    // when it could not be written or the screen has no scan control.
    bool SaveRawImage(int screen);
    // The raw image file, or the "None Image !" placeholder when it is missing.
    void LoadRawImage(int screen, QImage& bitmap);
    // The scan control's current image (screen 0 Screen0, others Screen1) as a bitmap file.
    bool SaveScanImage(int screen, const QString& file);
    static void DrawNoImage(QImage& bitmap);
    // The file's folder and base name with the extension (".sif").
    [[nodiscard]] static QString MakeSideFileName(const QString& file, const QString& extension);
    // Raw image data beside its 48-byte description in the ".sif" side file.
    bool SaveScanImageSif(int screen, const QString& file);
    bool LoadScanImageSif(int screen, const QString& file);
    // Colour-map conversions in place; a failure is told only in debug mode.
    void ConvertBitmapTo24Bit(QImage& bitmap);
    void ConvertBitmapToGray8(QImage& bitmap);
    // The whole image of the window's scan control as an 8-bit grey bitmap file.
    bool CaptureImageToFile(const QWidget* window, const QString& file);
    // The overlays of the screen's window (information parts that are on,
    // then the annotations when the memo is on) drawn within the rectangle.
    void DrawOverlaysOnBitmap(int screen, QPainter& canvas, const QRect& rect);
    void ShowDispInfoSwitches();
    void HideDispInfoSwitches();
    // Cyclic capture: the start toggle, the timer, one capture, the folder list.
    void BtnStartClick(QObject* Sender);
    void TimerImageCapturingTimer();
    void BtnImageCaptureClick(QObject* Sender);
    void BtnShowFolderListClick(QObject* Sender);
    // Wires the capture group's handlers; the constructor calls it.
    void InstallCaptureControls();
    // The service staff's hidden clicks: one on LabelAdjustHeight saves screen
    // 0's raw image data with its description as "C:\TempRawImageData.raw",
    // one on the window's background loads them back onto screen 0.
    void LabelAdjustHeightClick(QObject* Sender);
    void FormClick(QObject* Sender);

    // --- Beam-shift geometry and SEM dynamic focus (screens/semcond/SemGeometry.cpp) ---
    // The electron magnification index of the last dynamic-focus application.
    int32_t LastDynFocusMagIndex = 0;
    // The beam shift of a beam kind in one unit: the ion beam's displacement,
    // the SEM's beam shift plus pan shift; 0 for other kinds.
    [[nodiscard]] double GetBeamShiftXOfKind(int kind);
    [[nodiscard]] double GetBeamShiftYOfKind(int kind);
    [[nodiscard]] double GetScreenBeamShiftX(int screen);
    [[nodiscard]] double GetScreenBeamShiftY(int screen);
    static void RotateAndTiltCorrect(double& x, double& y, double angle, uint8_t direction, double tilt);
    // The stage point under the ion beam, mm.
    void GetBeamStagePosition(double& x, double& y);
    // The ion beam's displacement in the stage frame.
    void GetRotatedBeamShift(double& x, double& y);
    // 0 Surface, 1 Cross, 2 None.
    void SetTiltCorrectionMode(uint8_t mode);
    void ApplyTiltCorrection(bool onlyOnMagChange);
    [[nodiscard]] double GetDynFocusAmplitude(double tilt);
    void SetSemCenteringMode(uint8_t mode);
    void ResetBeamShift();
    void ResetSemPanning();

    // --- Chamber infrared light (ScreenInfrared.cpp) ---
    // Puts the maintenance window's light-off button down and runs its click
    // when it is up.
    void SwitchInfraredLightOff();
    // Likewise the light-on button, only while the ion condition is not
    // "View" (0) and the EDS notice is not shown.
    void SwitchInfraredLightOn();

    // --- High-resolution SEM mode and tilt safety (screens/hires/) ---
    // Enters or leaves the SEM's high-resolution working position: the
    // refusals, the confirmed stage move, the limits narrowed around the
    // position and the state stored in "KYRInitData.INI". A refused switch
    // leaves the state (and the limits) as they are; a move that does not
    // arrive is reported and leaves the state the stage is really in.
    void SetHRMode(bool on);
    // The state and KyrBtnSemHR of both windows.
    void SetHRModeState(bool on);
    void LoadHRModeState();
    void SaveHRModeState();
    // Y and Z by the offsets (mm), up for on, back for off, clamped to the
    // machine range, re-sent every 50 passes; false, with the two axes
    // stopped, when they have not arrived after 300 passes of 200 ms.
    [[nodiscard]] bool MoveForHRMode(bool on, double dY, double dZ);
    static constexpr int kHrMovePasses = 300;
    static constexpr int kHrMovePassMs = 200;
    static constexpr int kHrResendPasses = 50;
    // The stage limits' source 2 around the present position (the tilt
    // restriction the main window's stage monitor switches).
    void SetHrStageLimit(bool on);
    // Each window's stage-limit label; the stage limits call it.
    void RefreshStageLimitViews();
    [[nodiscard]] double GetTiltSafetyLimit() const { return TiltSafetyLimit; }
    // "TiltSafetyPara.ini" [SAFETY_PARA] "SafetyLimit(deg)", -0.2 written when missing.
    [[nodiscard]] double LoadTiltSafetyLimit();
    // The high-resolution offset length L (mm) of the J-type SEM column
    // data: the source when one is installed, else the column data's stored
    // value in "KyrMSem.ini" [SEM_HIGHRESO_PARAMETER] "SEM_HR_deltaZ"
    // (2.0 when missing, at most 2.0).
    [[nodiscard]] double GetHrOffsetLength() const;
    std::function<double()> HrOffsetLengthSource;
    // The SEM optics table's switch to or from its high-resolution settings
    // (electron condition index, on); logged while no table is installed.
    std::function<void(int, bool)> SwitchSemOpticsHR;
    // Tells the stage limits whether HR mode and the tilt restriction are on
    // and how to refresh the windows' limit labels.
    void InstallStageLimitHooks();
    // Minus-tilt checker: a service function for level 3 and above.
    void BtnMinusTiltCheckerClick(QObject* Sender);
    void TimerMinusTiltCheckerTimer();

    // --- Auto focus with one parameter record (screens/autofocus/AutoFocusStart.cpp) ---
    // Starts the run of the window's scan control with the record's values:
    // the interval of its mode (SearchInterval for moving average, else
    // SearchIntervalAvg), then FrameAccumTimes, CalcType, PreSmooth,
    // DotAddSize, Shrink, OLdelay, SearchRange and SearchStep. -1 without a
    // control.
    int16_t StartAutoFocusOfForm(const QWidget* window, const TAutoFocusParams& params);

    // The next scan start of either screen scans once at the photo density
    // of its beam (x1, x2 or x4 the pixels), then this clears.
    bool DensityScanOnce = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool captureScreen(TAxScanForm* scan, const QString& file);
    [[nodiscard]] double shareTimeOf(uint8_t kind) const;
    [[nodiscard]] TScreenTools* toolsOfMonitor(const QWidget* window) const;
    std::array<QPointer<QWidget>, static_cast<size_t>(FrameHost::Count)> frameHosts_;
    [[nodiscard]] int32_t readChannel(int channel) const;
    void sendChannel(int channel, int32_t index) const;
    void showScanRotation(TScreenTools* tools, double angle, bool pressButton);
    void setReducedChannel(bool on, int channel);
    void setMagIndexOfKind(int kind, int32_t index, bool ebDirect);
};

extern TScreenManager* ScreenManager;
