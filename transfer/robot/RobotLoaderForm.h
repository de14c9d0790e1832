#pragma once
// "Robot Loader": the robot that picks samples from the cassette folder,
// aligns them and puts them into the sub chamber, from where the
// instrument's transfer arm carries them into the main chamber (and back).
// The window keeps the sample map of the folder, the station buttons, the
// endurance runs, the robot loader log, and the Load, Unload, Stop and step
// controls of the two sequence threads (one loads, one unloads; only one
// runs at a time).
//
// Threads: each run of a TRunSequenceThread builds its own instrument link
// and releases it at its end. Whatever a step does to this window, its log,
// the robot link, the position view or the GUI thread's instrument link runs
// as a blocking call on the GUI thread, so whoever waits for a thread on the
// GUI thread keeps serving those calls (JoinThread).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QString>
#include <QThread>

#include "platform/vcl/Forms.h"

class IniFile;
class QObject;
class RobotLoaderLink;
class TCheckBox;
class TComboBox;
class TEdit;
class TKyrBtn;
class TKyrCom;
class TLabel;
class TPageControl;
class TSequencer;
class TStringGrid;
class TextTable;
class TRobotLoaderControl;
class TTabSheet;
class TTimer;

// "RobotPara.ini" in the data folder.
class TRobotPara
{
public:
    TRobotPara();
    ~TRobotPara();
    [[nodiscard]] int GetComId() const;
    [[nodiscard]] int GetLoadedSlotNo() const;
    void SetLoadedSlotNo(int n);
    [[nodiscard]] static QString FilePath();

private:
    std::unique_ptr<IniFile> ini_;
};

class TRunSequenceThread;

// The step operations. Each returns 1 when done, 0 when not done yet.
class TCommonLoaderSequence
{
public:
    TCommonLoaderSequence(TRobotLoaderControl* form, TRunSequenceThread* thread);
    virtual ~TCommonLoaderSequence() = default;

    void StageLockOn();
    void StageLockOff();
    void GetLoadingPosition();

    int32_t StopStage();
    int32_t WaitStageStop();
    int32_t InitStage();
    int32_t WaitStageInit();
    int32_t CheckStageInitStatus();
    int32_t MoveToLoadingPosition();
    int32_t CheckLoadingPosition();
    int32_t EvacSub();
    int32_t WaitEvacSub();
    int32_t VentSub();
    int32_t WaitVentSub();
    int32_t OpenGate();
    int32_t WaitGateOpen();
    int32_t CloseGate();
    int32_t WaitGateClose();
    int32_t OpenDoor();
    int32_t WaitDoorOpen();
    int32_t CloseDoor();
    int32_t WaitDoorClose();
    int32_t ArmUp();
    int32_t WaitArmUp();
    int32_t ArmDown();
    int32_t WaitArmDown();
    int32_t PutSampleToMain();
    int32_t BackArmHome();
    int32_t SendArmToGet();
    int32_t GetSampleFromMain();
    int32_t CheckArmAtMain();
    int32_t CheckArmAtSub();
    int32_t GetFromCassette();
    int32_t PutToCassette();
    int32_t PutToAligner();
    int32_t GetFromAligner();
    int32_t AlignSample();
    int32_t PutToSub();
    int32_t GetFromSub();
    int32_t CheckPositionForLoading();
    int32_t CheckPositionForUnloading();
    int32_t Completed();

    std::array<double, 5> LoadingPosition{};

protected:
    // Sets the step text; when done, logs it with kind Action.
    int32_t step(const QString& text, const std::function<bool()>& work);
    TKyrCom& com();
    TRobotLoaderControl* form_;
    TRunSequenceThread* thread_;
};

class TLoadSequence : public TCommonLoaderSequence
{
public:
    using TCommonLoaderSequence::TCommonLoaderSequence;
};

class TUnloadSequence : public TCommonLoaderSequence
{
public:
    using TCommonLoaderSequence::TCommonLoaderSequence;
};

class TRunSequenceThread : public QThread
{
    Q_OBJECT
public:
    explicit TRunSequenceThread(TRobotLoaderControl* form);
    ~TRunSequenceThread() override;

    // Stores the button to release after the run and the label, and starts a run.
    void Start(TKyrBtn* button, TLabel* label);
    void Stop() { StopRequest = true; }
    void SetStepText(const QString& text);
    // Ends the thread for good (it cannot be started again).
    void Terminate();
    // Waits, at most boundMs of real time, for a run to end while the GUI
    // thread goes on serving the run's calls; true when it ended.
    bool JoinThread(int boundMs = 10000);

    std::atomic<int32_t> RetryCounter{ 0 };
    std::atomic<int32_t> State{ 0 };  // 1 running, 3 finished, 4 stopped
    // How the last start asked of this thread went: only a run that reached
    // its last step is Completed; a refused start stays None.
    enum class Outcome { None, Running, Completed, Stopped };
    std::atomic<Outcome> LastOutcome{ Outcome::None };
    std::atomic<bool> StopRequest{ false };
    std::atomic<bool> StepMode{ false };
    std::atomic<bool> NextStepRequest{ false };
    std::atomic<bool> Terminated{ false };
    TSequencer* Sequencer;  // filled once on the GUI thread, run on the worker
    // The run's own link; valid only on the worker thread during a run.
    TKyrCom* Link = nullptr;
    QString StepText() const;

    // Runs f on the GUI thread and waits for it (at once when already there).
    void OnGui(const std::function<void()>& f);

protected:
    void run() override;

private:
    void runSteps();
    // Runs the call OnGui handed over, on the GUI thread.
    Q_INVOKABLE void runGuiCall();
    // Orders with the GUI thread what the run hands over (a call of OnGui and
    // what it changed, the run's end for whoever joined it) under a lock the
    // thread sanitizer sees; Qt orders the same inside its own library.
    void handOver() const;
    TRobotLoaderControl* form_;
    TKyrBtn* button_ = nullptr;
    TLabel* label_ = nullptr;
    mutable std::mutex textMutex_;
    QString stepText_;
    mutable std::mutex handOverMutex_;
    std::function<void()> guiCall_;
};

class TRobotLoaderControl : public TForm
{
    Q_OBJECT
public:
    explicit TRobotLoaderControl(QWidget* parent = nullptr);
    ~TRobotLoaderControl() override;

    // -- state --
    TRunSequenceThread* LoadThread = nullptr;
    TRunSequenceThread* UnloadThread = nullptr;
    std::unique_ptr<TLoadSequence> LoadSequence;
    std::unique_ptr<TUnloadSequence> UnloadSequence;
    std::unique_ptr<TRobotPara> RobotPara;
    std::unique_ptr<RobotLoaderLink> Robot;
    bool FirstShow = true;
    bool CassetteSensed = false;
    bool CassetteChanged = false;
    bool EnduranceStop = false;
    std::array<bool, 25> SamplePresent{};
    std::array<bool, 25> SlotSelected{};
    bool Aligned = false;
    // A robot error 0..: the last one the robot reported (0 none).
    int16_t LastRobotError = 0;

    // -- controls --
    TPageControl* PageControl1;
    TTabSheet* TabLoading;
    TTabSheet* TabSequence;
    TTabSheet* TabRobot;
    TKyrBtn* BtnLoad;
    TKyrBtn* BtnUnload;
    TKyrBtn* BtnStop;
    TKyrBtn* BtnNextStep;
    TCheckBox* ChkStepExec;
    TLabel* LblStatus;
    TKyrBtn* BtnSlotScan;
    TStringGrid* GridSampleMap;
    TKyrBtn* BtnCassettePick;
    TKyrBtn* BtnCassettePlace;
    TComboBox* CmbSampleNo;
    TKyrBtn* BtnAlignerPick;
    TKyrBtn* BtnAlignerPlace;
    TKyrBtn* BtnAlign;
    TKyrBtn* BtnSubPick;
    TKyrBtn* BtnSubPlace;
    TKyrBtn* BtnDoorOpen;
    TKyrBtn* BtnDoorClose;
    TKyrBtn* BtnEvac;
    TKyrBtn* BtnVent;
    TKyrBtn* BtnExecAligner;
    TEdit* EditAlignerLoop;
    TLabel* LblAlignerProgress;
    TKyrBtn* BtnExecLoading;
    TEdit* EditLoadingLoop;
    TLabel* LblLoadingProgress;
    TLabel* LblStartTime;
    TLabel* LblFinishTime;
    TLabel* LblAvgTime;
    TKyrBtn* BtnInitRobot;
    TTimer* TimerCassetteMonitor;

    // -- operations --
    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    // Ends both sequence threads at the end of their step and waits for them
    // (the GUI thread serves their calls meanwhile): the destruction and the
    // program's exit run it.
    void StopSequenceThreads();
    void FirstShowInit();
    void InitRobot();
    [[nodiscard]] int GetSlotCount();
    void SelectSlot(int index);
    void StartLoad();
    void StartUnload();
    void StopLoad();
    void StopUnload();
    [[nodiscard]] bool IsHandHolding();
    [[nodiscard]] bool IsAlignerHolding();
    [[nodiscard]] bool IsCassetteChanged() const { return CassetteChanged; }
    void ClearCassetteChanged() { CassetteChanged = false; }
    [[nodiscard]] bool IsSampleInMain();
    [[nodiscard]] bool IsSampleInSub();
    [[nodiscard]] bool IsSampleInTransit();
    // The last Load (Unload) reached its end: not stopped, not refused.
    [[nodiscard]] bool LastRunCompleted(bool unload) const;
    // The robot's error state (0 none); the link's error when it is unreachable.
    [[nodiscard]] int16_t RobotErrorState();
    void AddLog(int kind, const QString& text);
    void OpenLogTable();
    [[nodiscard]] static QString LogTablePath();
    void BuildLoadSteps();
    void BuildUnloadSteps();
    void RedrawGrid();

    // -- handlers --
    void BtnLoadClick();
    void BtnUnloadClick();
    void BtnStopClick();
    void BtnNextStepClick();
    void ChkStepExecClick();
    void BtnSlotScanClick();
    void StationClick(TKyrBtn* button);
    void SubChamberClick(TKyrBtn* button);
    void BtnExecAlignerClick();
    void BtnExecLoadingClick();
    void LoopKeyPress(TEdit* edit, char& key);
    void TimerCassetteMonitorTimer();

private:
    // The load and unload buttons: down starts the sequence on its thread,
    // up stops it (or releases the stage lock when it is not running).
    void runSequenceButton(TKyrBtn* button, TRunSequenceThread* thread, TRunSequenceThread* other,
                           TCommonLoaderSequence& sequence, const QString& banner, const QString& moving,
                           bool unloading);
    void press(TKyrBtn* button);
    bool pressDown(TKyrBtn* button);
    // The count typed in a loop field, rewritten "%4d"; false, with the
    // refusal shown and the last count taken put back, for a text that is
    // no whole number of the field's range.
    bool normaliseLoop(TEdit* edit, int& count);
    void waitStoppable(int ms);
    void setGrids(bool enabled);
    std::unique_ptr<TextTable> log_;
};

extern TRobotLoaderControl* RobotLoaderControl;
