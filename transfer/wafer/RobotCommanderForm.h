#pragma once
// "Robot Commander": manual and automatic control of the wafer-robot
// transfer system. Each button is one transfer action with its interlocks,
// sending robot commands through the robot controller link and instrument
// commands through the GUI thread's link. Load and Unload build a step list
// (TTransferSequence) that the timer SeqEventer runs one step per tick; its
// robot steps press the same buttons. Everything runs on the GUI thread:
// robot commands wait with message processing.
//
// Every wait step gives up after ten of its retry intervals (600 s for a
// step without retries) with an Error line, and the transfer is aborted.

#include <cstdint>
#include <functional>
#include <memory>

#include <QHash>
#include <QString>

#include "platform/vcl/Forms.h"

class TEdit;
class TKyrBtn;
class TLabel;
class TRadioGroup;
class TSequencer;
class TStringGrid;
class TTimer;
class TextTable;
class TFormRobotCommander;

class TTransferSequence
{
public:
    explicit TTransferSequence(TFormRobotCommander* owner);

    enum LogKind { kAction = 0, kError = 1, kStatus = 2 };
    static constexpr int64_t kNoRetryBoundMs = 600000;
    static constexpr int kBoundIntervals = 10;

    bool Running = false;
    bool Aborted = false;
    double DoorTimer = 0;
    double ChuckOffTimer = 0;
    double SubChamberTimer = 0;

    void Log(int kind, const QString& text);
    void ShowStep(const QString& text);
    void Abort();

    // Step operations: 0 done, 1 not done yet.
    int StageLock();
    int StageUnlock();
    int StopStage();
    int WaitStageStop();
    int MoveStageInitial();
    int WaitStageInitialised();
    int MoveStageTransfer();
    int WaitStageTransfer();
    int FrameLock();
    int WaitFrameLock();
    int FrameUnlock();
    int WaitFrameUnlock();
    int ChuckOn();
    int WaitChuckOn();
    int ChuckOff();
    int WaitChuckOff();
    int OpenMainDoor();
    int WaitMainDoorOpen();
    int CloseMainDoor();
    int WaitMainDoorClosed();
    int OpenSubDoor();
    int WaitSubDoorOpen();
    int CloseSubDoor();
    int WaitSubDoorClosed();
    int OpenIODoor();
    int WaitIODoorOpen();
    int CloseIODoor();
    int WaitIODoorClosed();
    int ElevatorUp();
    int WaitElevatorUp();
    int ElevatorDown();
    int WaitElevatorDown();
    int EvacSubChamber();
    int WaitSubChamberEvacuated();
    int VentSubChamber();
    int WaitSubChamberVented();
    // Logs the text and presses the button (down and its click handler).
    int RobotStep(const QString& text, TKyrBtn* button, int kind = kAction);
    int SubToMain();
    int MainToSub();

private:
    friend class TFormRobotCommander;
    void forgetWaits() { waitSince_.clear(); }
    // A wait step: shows text; when test holds logs done and is done. Else
    // after retryMs since *timer (0: no retry) runs retry and restarts it;
    // past its bound it logs the give-up and aborts.
    int waitStep(const QString& text, const std::function<bool()>& test, const QString& doneText, double* timer,
                 int64_t retryMs, const std::function<void()>& retry);
    int action(const QString& text, const std::function<void()>& work);
    bool stageStopped();
    bool stageInitialised();
    int stageAtTransfer(bool manual);
    [[nodiscard]] static double now();
    TFormRobotCommander* owner_;
    // When each wait step still waiting began; a step's entry goes when it is done.
    QHash<QString, int64_t> waitSince_;
};

class TFormRobotCommander : public TForm
{
    Q_OBJECT
public:
    explicit TFormRobotCommander(QWidget* parent = nullptr);
    ~TFormRobotCommander() override;

    // -- robot buttons --
    TKyrBtn* BtnInitialize;
    TKyrBtn* BtnOpenPod;
    TKyrBtn* BtnMakeSlotMap;
    TKyrBtn* BtnPodToAligner;
    TKyrBtn* BtnAlignerToARobo;
    TKyrBtn* BtnARoboToSub;
    TKyrBtn* BtnSubToARobo;
    TKyrBtn* BtnARoboToAligner;
    TKyrBtn* BtnAlignerToPod;
    TKyrBtn* BtnClosePod;
    TKyrBtn* BtnCheckSamplePosition;
    TKyrBtn* BtnHandChuckOn;
    TKyrBtn* BtnHandChuckOff;
    TKyrBtn* BtnUnloadArmUpper;
    TKyrBtn* BtnUnloadArmLower;
    TKyrBtn* BtnAlignLoading;
    TKyrBtn* BtnAlignUnloading;
    TKyrBtn* BtnLoadHolder;
    TKyrBtn* BtnUnloadHolder;
    TKyrBtn* BtnSubToMain;
    TKyrBtn* BtnMainToSub;
    // -- instrument buttons --
    TKyrBtn* BtnFrameLock;
    TKyrBtn* BtnFrameUnlock;
    TKyrBtn* BtnMoveStage;
    TKyrBtn* BtnOpenSubDoor;
    TKyrBtn* BtnCloseSubDoor;
    TKyrBtn* BtnSubVent;
    TKyrBtn* BtnSubEvac;
    TKyrBtn* BtnOpenMainDoor;
    TKyrBtn* BtnCloseMainDoor;
    TKyrBtn* BtnChuckOn;
    TKyrBtn* BtnChuckOff;
    TKyrBtn* BtnElvUp;
    TKyrBtn* BtnElvDown;
    TKyrBtn* BtnOpenIODoor;
    TKyrBtn* BtnCloseIODoor;
    // -- transfer --
    TKyrBtn* BtnLoad;
    TKyrBtn* BtnUnload;
    TKyrBtn* BtnLoopTest;
    TKyrBtn* BtnSizeSet;
    TRadioGroup* RadioSamplePosition;  // "Open Cassette", "Foup Cassette", "On Holder"
    TRadioGroup* RadioSampleSize;      // "200 (mm)", "300 (mm)"
    TStringGrid* SlotMap;
    TEdit* EditSeqState;
    TLabel* LabelLoopCount;
    TLabel* LabelLoopMax;
    TTimer* LoopLoader;
    TTimer* SeqEventer;

    std::unique_ptr<TTransferSequence> Sequence;
    std::unique_ptr<TSequencer> Sequencer;
    bool LogPrepared = false;
    int LoopCounter = -1;

    void FormCreate(QObject* Sender) override;

    // -- operations --
    void SendRobotCommand(int channel, const QString& text);
    void HomeRobots();
    [[nodiscard]] int GetSamplePosition() const;
    void SetSamplePosition(int source);
    [[nodiscard]] bool IsSampleInIOChamber();
    [[nodiscard]] bool IsHolderInIOChamber();
    [[nodiscard]] bool IsSampleInMainChamber();
    // A sample on the stage: the sample sensor while the stage stands idle
    // at the load position, the chuck anywhere else.
    [[nodiscard]] bool IsStageAtTransferPosition();
    [[nodiscard]] bool CheckSampleSize();
    void CloseOtherPods();
    void BuildLoadSequence();
    void BuildUnloadSequence();
    void AbortSequence();
    void AddLog(int kind, const QString& text);
    void PrepareLogTable();
    void DrawSlotMap();
    // Presses a button: down and its click handler.
    static void Press(TKyrBtn* button);
    [[nodiscard]] static QString LogTablePath();
    [[nodiscard]] TextTable* LogTable() const { return log_.get(); }

    // -- handlers --
    void BtnInitializeClick();
    void BtnOpenPodClick();
    void BtnClosePodClick();
    void BtnMakeSlotMapClick();
    void BtnPodToAlignerClick();
    void BtnAlignerToARoboClick();
    void BtnARoboToSubClick();
    void BtnSubToARoboClick();
    void BtnARoboToAlignerClick();
    void BtnAlignerToPodClick();
    void BtnCheckSamplePositionClick();
    void BtnHandChuckOnClick();
    void BtnHandChuckOffClick();
    void BtnUnloadArmUpperClick();
    void BtnUnloadArmLowerClick();
    void BtnAlignLoadingClick();
    void BtnAlignUnloadingClick();
    void BtnLoadHolderClick();
    void BtnUnloadHolderClick();
    void BtnSubToMainClick();
    void BtnMainToSubClick();
    void BtnSizeSetClick();
    void BtnLoadClick();
    void BtnUnloadClick();
    void BtnLoopTestClick();
    void LabelLoopMaxDblClick();
    void RadioSamplePositionClick();
    void SlotMapSelectCell(int row);
    void SeqEventerTimer();
    void LoopLoaderTimer();
    // A click on the window's background shows the robot controller link window.
    void FormClick(QObject* Sender);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Runs a robot action: when down, the interlocks in order (a failing one
    // refuses), busy, the commands, up.
    void robotAction(TKyrBtn* button, const std::function<QString()>& interlock, const std::function<void()>& work);
    // An instrument button: the action once, then the wait while down.
    void instrumentAction(TKyrBtn* button, int (TTransferSequence::*act)(), int (TTransferSequence::*wait)());
    void refuse(const QString& text, bool error = false);
    void loadOrUnload(bool load);
    void releaseTransferButtons();
    std::unique_ptr<TextTable> log_;
};

extern TFormRobotCommander* FormRobotCommander;
