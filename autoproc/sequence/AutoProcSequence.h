#pragma once
// The automatic sequence of the auto execution window: it runs one recipe
// unattended over all its points. It fills the window's three queues (align,
// processing, measurement) with steps chosen by the recipe's flags and runs
// them inside the Start button's handler, waiting in slices that keep the
// message loop going, so Pause and a second press of Start act on it through
// the abort and pause flags. Every step and state change goes to the
// automatic-processing log "AutoProcLog.txt".
//
// A step takes no arguments and returns an integer: above 0 done, 0 or below
// run again after 0.1 s. A step that fails for good logs an Error line, calls
// Abort and returns 0; the queue then ends without running it again.

#include <cstdint>
#include <functional>
#include <map>

#include <QString>
#include <QStringList>

#include "process_view/run/ProcessingProgress.h"

class LoggedCommitSpan;
class QImage;
class TFormAutoProc;
class TGasGunData;
class TSequencer;
namespace stagetarget
{
struct Target;
}

class TAutoProcSequence
{
public:
    // Log kinds.
    enum LogKind : uint8_t { kAction = 0, kError = 1, kStatus = 2 };
    // Which queue runs (the window's RunningQueue).
    enum Queue : uint8_t { kAlignQueue = 0, kProcQueue = 1, kMeasureQueue = 2, kNoQueue = 3 };

    explicit TAutoProcSequence(TFormAutoProc* owner = nullptr);

    // Runs the owner's current recipe; returns when it is finished or
    // aborted. Does nothing while the Start button is up.
    void Run();
    // Logs "*** Abort Sequence ***" and sets the abort flag.
    void Abort();
    void PauseOn();
    void PauseOff();
    [[nodiscard]] bool IsAborted() const { return AbortFlag; }
    [[nodiscard]] bool IsPaused() const { return PauseFlag; }
    void ClearAbort() { AbortFlag = false; }

    // Waits the given time while the program stays responsive: in 0.1 s
    // slices that process pending messages.
    void Wait(double seconds);

    // Appends one record to the log (nothing unless the window's recipe and
    // point tables are open). A record that cannot be written is dropped
    // and reported once in the operation log.
    void WriteLog(uint8_t kind, const QString& text);
    // The 7-character type text of a log kind.
    [[nodiscard]] static QString LogTypeText(uint8_t kind);

    // The queues, each emptied and filled from the owner's current recipe.
    void BuildAlignQueue();
    void BuildProcQueue();
    void BuildMeasureQueue();
    // Runs one queue from its first step until its end or an abort.
    void RunQueue(TSequencer& queue);
    // Appends a named step; a full queue drops it, which is reported once
    // per build and aborts the run.
    void AddStep(TSequencer& queue, const QString& name, std::function<int32_t()> step);
    // The names of a queue's steps in order, as last built.
    [[nodiscard]] QStringList StepNames(const TSequencer& queue) const;
    // Replaces the builders (align 0, processing 1, measurement 2) while
    // set: the run fills each queue through it instead.
    std::function<void(TSequencer& queue, Queue kind)> FillQueue;

    // Wafer position of the current point to stage X, Y (mm) at the given
    // rotation, with the Z correction from the height origin. False when
    // the wafer-to-stage link cannot convert.
    bool CalcTargetStagePosition(double& X, double& Y, double& dZ, double rotation);
    // The whole stage target of the current point's wafer position at the
    // given rotation: X and Y as CalcTargetStagePosition gives them, Z from
    // the height origin (the recipe's reference place or the base height)
    // through the correction maps, or the linkage window's alignment Z map
    // when it holds 3 points or more. False as CalcTargetStagePosition.
    bool CalcWaferTarget(double& X, double& Y, double& Z, double rotation);
    // The stage target of a wafer position (mm, die offsets already in it)
    // for the current recipe and point; false when the link cannot convert.
    bool WaferTarget(double waferX, double waferY, double rotation, stagetarget::Target& target);
    // The current point's offset of its die reference (mm), "DieRefOffsetX" or "Y".
    [[nodiscard]] double dieRefOffset(const char* name) const;

    // --- Steps ---
    int32_t StepNothing();
    // Raises the process view's current gas injector when it is down.
    int32_t StepGasGunUp();
    // 1 when the last gas step moved nothing or the injector is at its up
    // position.
    int32_t StepWaitGasGunUp();

    // Relay-point and stage-target steps
    // (AutoProcStepsRelay.cpp, AutoProcStepsStage.cpp)
    int32_t StepSetMatchBeamCondition();
    int32_t StepSetCaptureBeamCondition();
    int32_t StepSetRelayPointFov();
    int32_t StepMatchRelayPointSim();
    int32_t StepMatchRelayPointSem();
    int32_t StepSetThickCtrlCoarseRef();
    int32_t StepSetThickCtrlFineRef();
    int32_t StepSetThickCtrlSuperFineRef();
    // Turns the SIM and SEM offsets of the relay point into a height error.
    int32_t StepCalcAdjustHeight();
    int32_t StepSelectSemImage();
    int32_t StepSelectSimImage();
    int32_t StepSelectImagePage();
    int32_t StepSelectMatchBeam();
    int32_t StepSelectAfcSurfaceSem();
    int32_t StepSetThickCtrlBeamCondition();
    // 1 once the settle time of the last condition step has passed, else -1.
    int32_t StepWaitSettle();
    int32_t StepMoveRelayPoint1();
    int32_t StepMoveRelayPoint2();
    int32_t StepMoveRelayPoint3();
    int32_t StepMoveRelayPoint4();
    int32_t StepWaitRelayPoint1();
    int32_t StepWaitRelayPoint2();
    int32_t StepWaitRelayPoint3();
    int32_t StepWaitRelayPoint4();
    int32_t StepMoveStageToTarget();
    int32_t StepTiltTo20();
    int32_t StepTiltTo0();
    int32_t StepWaitStageStop();
    int32_t StepWaitTilt20();
    int32_t StepWaitTilt0();
    int32_t StepWaitStageAtTarget();
    int32_t StepAdjustStagePosition();

    // Sets the brightness the point asks for (or the base brightness).
    void ApplyPointBrightness();
    // Stage position of relay point n (1..4) of the current point: mm and
    // degrees. False when the wafer-to-stage link cannot convert.
    bool CalcRelayPointPosition(int n, double& X, double& Y, double& Z, double& T, double& R);
    int32_t MoveToRelayPoint(int n);
    int32_t WaitRelayPointMove(int n);
    // Matches the relay-point template in screen 1's image of a beam kind
    // (0 ion, 1 electron); offsets in micrometres, 0 and the failed flag
    // set when nothing matched.
    int32_t MatchRelayPoint(uint8_t kind, double& X, double& Y);
    // The wafer information's relay-point template (pattern B, the tilted
    // one from a pass tilt of 5 degrees) and its magnification step.
    bool RelayTemplate(QImage& image, int& magIndex) const;
    // The stage target of the current point in micrometres and
    // millidegrees (X, Y, Z, T, R). A Step Repeat point moved relatively
    // reads the stage when readStage is set (the move), otherwise takes the
    // last relative target (the arrival check). False when a wafer
    // position cannot be converted.
    bool CalcPointTarget(double (&target)[5], bool readStage);

    // A stage that never gets to a target must end the run: re-sent moves
    // and time spent moving are bounded.
    static constexpr int32_t kMaxResentMoves = 20;
    static constexpr int64_t kMaxStageMovingMs = 10 * 60 * 1000;
    int32_t StageResentMoves = 0;
    // The move kind of every stage move of the sequence and of the auto
    // execution window: the link moves a J-type column's AFC focus into its
    // objective lens with such a move.
    static constexpr int32_t kAutoMoveKind = 2;
    // Clock tick the present stage wait began (the last move sent); -1
    // when no wait is under way.
    int64_t StageWaitStart = -1;
    // Measurement and review-image steps (AutoProcStepsMeasure.cpp)
    int32_t StepSelectMeasureRecipe();
    int32_t StepSetBeamType();
    int32_t StepSetCaptureBeamType();
    int32_t StepPresetMeasurement();
    int32_t StepOpenMeasureForm();
    int32_t StepOpenFactoryForm();
    int32_t StepAdjustMeasureMagForCoarse();
    int32_t StepRestoreMeasureMag();
    int32_t StepMatchMeasureImage();
    int32_t StepStartAutoMeasure();
    // 0 while the measurement runs; past kMaxMeasureMs an Error line, the
    // measurement stopped and an abort.
    int32_t StepWaitAutoMeasure();
    int32_t StepCaptureReviewImage();
    int32_t StepRegisterReviewPosition();
    static constexpr int64_t kMaxMeasureMs = 10 * 60 * 1000;
    // Clock tick the present measurement started; -1 when none runs.
    int64_t MeasureStart = -1;

    // Processing, wafer alignment and stop-scan steps (AutoProcStepsProcess.cpp)
    // Stop screen 1's scan and release the auto-flush lock; a scan still
    // running after 30 s ends the run.
    int32_t StepStopScan();
    int32_t StepStopScanAndWait();
    // 0 and an abort when the process view has no enabled area.
    int32_t StepCheckEnabledProcData();
    // Press the process view's start button; the wait polls it until the
    // view releases it, and stops a processing whose progress stood still
    // for kProcessingStallMs.
    int32_t StepStartSampleProcessing();
    int32_t StepWaitSampleProcessing();
    // Z and tilt for the alignment, then the alignment of the linkage window
    // through its fine start button. An alignment that did not complete,
    // or a recipe whose wafer information is missing, ends the recipe.
    int32_t StepMoveAlignTiltAngle();
    int32_t StepWaitAlignTiltAngle();
    int32_t StepPresetWaferAlignment();
    int32_t StepStartWaferAlignment();
    int32_t StepWaitWaferAlignment();
    static constexpr int64_t kProcessingStallMs = 10LL * 60 * 1000;
    // Clock tick the present processing last advanced (-1 none) and what it
    // had done then.
    int64_t ProcessingStart = -1;
    TProcessingProgress ProcessingSeen;
    // Alignment runs the linkage window had finished before the press.
    uint32_t AlignRunsBefore = 0;
    // The monitoring-SEM window's own folder and the run's folder in it,
    // each point's folder beside the latter.
    QString MsemBaseFolder;
    QString MsemRunFolder;
    // Pattern matching steps (AutoProcStepsMatch.cpp). Coarse and fine
    // find the point's template in screen 1's image and move the stage by
    // the offset, leaving the adjust target; super fine shifts the process
    // areas and the drift mark instead; the measurement position is
    // centred through the main window. A failed match pauses the run with
    // matching recovery, else aborts it. Each returns 1.
    int32_t StepMatchCoarse();
    int32_t StepMatchFine();
    int32_t StepMatchSuperFine();
    int32_t StepMatchMeasurePosition();

    // Gas, scan, magnification, brightness and focus steps
    // (AutoProcStepsGasScan.cpp: gas, scans, magnification, one-point search;
    // AutoProcStepsBeam.cpp: brightness, focus, ACB targets, scan speeds).
    // The gas the point's first enabled area asks for (a deposition's gas
    // from the deposition list, an etch's assist gas from the etch list);
    // nullptr when no area asks for one or its list does not hold it.
    [[nodiscard]] TGasGunData* FindGasGunData();
    // Raises the injector when it is down with another gas than the point's.
    int32_t StepGasGunUpForChange();
    // Lowers the injector with the point's gas (nothing with on-time control,
    // no gas, or the same gas already down).
    int32_t StepGasGunDown();
    int32_t StepWaitGasGunDown();
    // The ion scan of screen 1 under the auto-flush lock: 0 while the
    // source flushes or the lock is refused.
    int32_t StepStartScan();
    // Whole frames (the recipe's count, one when integrating; the photo
    // button when the speed is a photo speed).
    int32_t StepStartFrameScan();
    int32_t StepAdjustMagForCoarse();
    int32_t StepAdjustMagForFine();
    // Automatic brightness and contrast; the recipe-switched ones only when
    // the recipe asks. A failure is logged; the run goes on.
    int32_t StepAdjustAcb();
    int32_t StepAdjustAcbForCoarse();
    int32_t StepAdjustAcbForFine();
    // Auto focus through the main window's button; one that does not end
    // within 60 s aborts the run.
    int32_t StepAdjustAf();
    int32_t StepAdjustAfForCoarse();
    int32_t StepAdjustAfForFine();
    // Screen 1's ACB target for the next adjustment (the present one kept).
    int32_t StepSetAcbTargetForMatching();
    int32_t StepSetAcbTargetForRelaySim();
    int32_t StepSetAcbTargetForRelaySem();
    int32_t StepSetAcbTargetForMeasure();
    int32_t StepSetAcbTargetForThickCtrl();
    int32_t StepRestoreAcbTarget();
    // Screen 1's scan speed for the next work; the photo speeds (6 and up)
    // of capture, thickness control and measurement set the slow-scan flag.
    int32_t StepSetAcbScanSpeed();
    int32_t StepSetAfScanSpeed();
    int32_t StepSetMatchScanSpeed();
    int32_t StepSetCaptureScanSpeed();
    int32_t StepSetThickCtrlScanSpeed();
    int32_t StepSetMeasureCoarseScanSpeed();
    int32_t StepSetMeasureScanSpeed();
    int32_t StepSetRelaySimScanSpeed();
    int32_t StepSetRelaySemScanSpeed();
    int32_t StepAdjustThickCtrlMagForCoarse();
    int32_t StepAdjustThickCtrlMagForFine();
    // The one-point search of the drift window at the coarse (magnification
    // lowered by the recipe's MagDownStep) or fine stage, under the flush
    // lock; the check waits for its end and releases the lock.
    int32_t StepOnePointSearchCoarse();
    int32_t StepOnePointSearchFine();
    int32_t StepCheckOnePointSearch();
    // A search whose drift-window step has not moved on for this long has
    // stalled and counts as failed; one that keeps stepping is waited for.
    static constexpr int64_t kOnePointSearchMs = 10LL * 60 * 1000;
    // The scan steps give up waiting for the flush lock after this long.
    static constexpr int64_t kFlushWaitMs = 30LL * 60 * 1000;
    // The gas wait steps give up on an injector after this long.
    static constexpr int64_t kGasGunWaitMs = 60000;

    // --- State ---
    TFormAutoProc* Owner;
    bool AbortFlag = false;
    bool PauseFlag = false;
    double TotalAdjustX = 0.0;
    double TotalAdjustY = 0.0;
    double Tilt = 0.0;
    double Rotation = 0.0;
    int32_t SavedAcbTarget = 0;
    double AdjustTargetX = 0.0;
    double AdjustTargetY = 0.0;
    int32_t AdjustPollCount = 0;
    bool AdjustStarted = false;
    uint8_t Pass = 1;
    double LastRelTargetX = 0.0;
    double LastRelTargetY = 0.0;
    double PrevPointX = 0.0;
    double PrevPointY = 0.0;
    double RelaySimOffsetX = 0.0;
    double RelaySimOffsetY = 0.0;
    double RelaySemOffsetX = 0.0;
    double RelaySemOffsetY = 0.0;
    uint8_t SlowScan = 0;
    bool RelayMatchFailed = false;
    double AdjustHeight = 0.0;
    int32_t SettleTime = 0;
    int64_t SettleStart = 0;
    // Set by a gas step that commanded the injector, so that the following
    // wait step knows whether to wait.
    bool GasGunMoved = false;
    // When the last gas step commanded the injector (clock ms).
    int64_t GasGunMoveStart = 0;
    // When the present wait for the flush lock began (clock ms; -1 none).
    int64_t FlushWaitStart = -1;
    // When the present one-point search last moved to another step (clock
    // ms), and that step (the drift window's timer Tag).
    int64_t OnePointSearchStart = 0;
    intptr_t OnePointSearchStep = -1;

private:
    // Gas, scan, magnification, brightness and focus steps' helpers.
    // True once the source is not flushing and the auto-flush lock is
    // held; a wait past kFlushWaitMs logs an Error naming the step and aborts.
    [[nodiscard]] bool flushLockTaken(const char* step);
    // True (after the Error line, the abort and the message) when the point
    // table has no record.
    [[nodiscard]] bool pointRecordMissing();
    // 1 once the injector reached the position, 0 while it travels; past
    // kGasGunWaitMs an Error line and an abort.
    int32_t waitGasGun(bool down);
    void startEye();
    int32_t adjustAcb(const QString& text, int64_t limitMs);
    int32_t adjustAf(const QString& text);
    int32_t setAcbTarget(int32_t level);
    int32_t setScanSpeed(const QString& text, int number, bool slowFlag);
    void chooseRelayAveraging(bool sem);
    int32_t adjustThickCtrlMag(const QString& text, int lowerSteps);
    int32_t startOnePointSearch(const char* step, const QString& text, int32_t magDownSteps);
    // Processing, wafer alignment and stop-scan helpers.
    // False (after the Error line and the abort) when screen 1 still scans
    // after 30 s; true when it stopped or the run was aborted meanwhile.
    bool waitScanStopped(const char* step);
    void stopEye();
    void startPointImages();
    void alignTarget(double& z, double& t) const;
    void moveAlignTilt(double z, double t);

    // The process view's current gas item (nullptr when none).
    [[nodiscard]] static TGasGunData* currentGas();
    [[nodiscard]] bool startDown() const;
    [[nodiscard]] bool skipError() const;
    void fill(TSequencer& queue, Queue kind);
    void clearQueue(TSequencer& queue);
    void runAlignment(double tilt);
    // The end of a recipe's run, also of one that ends after its alignment.
    void finishRun();
    void clearPointOffsets();
    // The point loop of a pass; body runs each point that is not disabled.
    void runPoints(const std::function<void()>& body);
    // The point table's commits while Run runs (nullptr outside).
    LoggedCommitSpan* pointCommits_ = nullptr;
    // Shared by the stage waits: the error line and the abort.
    int32_t stageGivesUp(const char* step, const QString& why);
    // The error of a step that finds no current point; 0.
    int32_t noPointData();
    // The arrival check and bounded re-send of a wait for a stage target.
    int32_t waitForStage(const char* step, const double (&target)[5], bool relay);
    // -1 while any axis moves (within the bound), 0 after giving up, else 1.
    int32_t waitStageRest(const char* step);
    void sendStageMove(const double (&target)[5]);
    int32_t waitTilt(const char* step, double tilt);
    // Sends the tilt axis there and waits 2 s.
    void tiltTo(double tilt);
    void selectBeamCondition(int beamType, const char* ionField, const char* ebField);
    void addRelayBlock(TSequencer& q, int n);
    void addAcbBlock(TSequencer& q, const char* targetStep, const char* adjustStep);
    void addThickCtrlBlock(TSequencer& q, int block, bool acb, bool af);
    void addAfBlock(TSequencer& q, const char* adjustStep);
    // The brightness and focus blocks of coarse or fine matching.
    void addFocusBlocks(TSequencer& q, bool coarse);
    void addMatchBlock(TSequencer& q, bool coarse, int matching);

    std::map<const TSequencer*, QStringList> names_;
    bool queueOverflow_ = false;
    bool logFailureReported_ = false;
};
