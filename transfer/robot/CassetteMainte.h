#pragma once
// "Cassette Transfer": the cassette (sample holder) travels between the sub
// chamber and the stage in the main chamber. The window carries the manual
// step pages a service engineer walks through by hand, and the automatic load
// and unload sequences that run on its timers whether it is shown or not:
// the main sequence (1 s ticks), the KYR-D sequence with its elevator (500 ms
// ticks) and, on the KYR-CE, the robot loader, which it only starts and
// watches. Progress and outcome are read from FResult (0 idle or done,
// 1 running, 2 error) and FDirection (0 manual, 1 load, 2 unload).

#include <array>
#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QString>

#include "platform/vcl/Forms.h"

class TextTable;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TMemo;
class TPageControl;
class TTabSheet;
class TTimer;
class TUpDown;

class TFormCassetteMainte : public TForm
{
    Q_OBJECT
public:
    explicit TFormCassetteMainte(QWidget* parent = nullptr);
    ~TFormCassetteMainte() override;

    // -- sequence state --
    std::array<TTabSheet*, 8> FStepPages{};
    uint8_t FDirection = 0;
    uint8_t FAutoRun = 1;
    int32_t FSeqState = -1;
    int32_t FSeqCount = 0;
    int32_t FErrorState = 0;
    int32_t FRetryBudget = 5;
    QString FStepText;
    uint8_t FResult = 0;
    uint8_t FLogSizeDone = 0;
    // KYR-D sequence: start of the current step and commands re-sent in it.
    QDateTime StepStartTime;
    int32_t StepRetries = 0;

    // -- controls --
    TUpDown* UpDownSeq;
    TMemo* MemoCasSeq;
    TPageControl* PageCassette;
    TTabSheet* ShtIn;
    TTabSheet* ShtPosition;
    TTabSheet* ShtVac;
    TTabSheet* ShtArm;
    TTabSheet* ShtSeq;
    TKyrBtn* BtnVent;
    TKyrBtn* BtnEvac;
    TKyrBtn* BtnLight;
    TLabel* LblCSMain2;
    TLabel* LblCSSub2;
    TLabel* LblVac1Main2;
    TLabel* LblVac1Sub2;
    TKyrBtn* BtnStgInit;
    TKyrBtn* BtnGoLoad;
    TKyrBtn* BtnUpdatePos;
    std::array<TLabel*, 5> LblInit{};   // LblInitX2 .. LblInitR2
    std::array<TLabel*, 5> LblAdrs{};   // LblAdrsX2 .. LblAdrsR2
    std::array<TLabel*, 5> LblTar{};    // LblTarX2 .. LblTarR2
    TKyrBtn* BtnV5;
    TLabel* LblVacMain2;
    TLabel* LblVacSub2;
    TKyrBtn* BtnLoad1;
    TKyrBtn* BtnLoad2;
    TKyrBtn* BtnLoad3;
    TKyrBtn* BtnLoad4;
    TKyrBtn* BtnResetArmErr;
    TLabel* LblCS2Main2;
    TLabel* LblCS2Sub2;
    TKyrBtn* BtnNext;
    TLabel* TxtSeq;
    TLabel* LblCS3Main2;
    TLabel* LblCS3Sub2;
    TLabel* LblVac2Main2;
    TLabel* LblVac2Sub2;
    std::array<TLabel*, 5> LblInit2{};  // LblInit2X2 .. LblInit2R2
    std::array<TLabel*, 5> LblAdrs3{};  // LblAdrs3X2 .. LblAdrs3R2
    TTimer* TimerLoop;
    TTimer* TimerSeq;
    TTimer* Timer_KyrDLoadSeq;
    TTimer* TimerRobotLoading;

    // -- window handlers --
    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void UpDownSeqClick();
    void BtnVentClick(QObject* Sender);
    void BtnStgInitClick();
    void BtnGoLoadClick();
    void BtnUpdatePosClick();
    void BtnV5CloseClick(QObject* Sender);
    void BtnLoad1Click(QObject* Sender);
    void ResetArmErrClick();
    void BtnNextClick();
    void TimerLoopTimer();
    void ShowManualStep(int step);
    // Enables one arm button and disables the other three (index 0..3), or
    // leaves them all when index is -1; only changed states are written.
    void SetArmButtons(int index, bool allOff = false);

    // -- sequences --
    void StartLoad();
    void StartUnload();
    void SetRunMode(uint8_t Auto);
    void BeginSequence(uint8_t Direction);
    [[nodiscard]] bool IsAtPositionA();
    [[nodiscard]] bool IsAtPositionB();
    void GetSequenceText(QString& Text) const;
    void WriteLoadUnloadLog(uint8_t Kind, int32_t Number, const QString& Text);
    void ShowSequenceStep(const QString& Text);
    void TimerSeqTimer();
    void Timer_KyrDLoadSeqTimer();
    void TimerRobotLoadingTimer();
    void LogStagePosition();
    void FinishSequence();
    void AbortSequence();
    void FinishKyrDSequence();
    void AbortKyrDSequence();

    // The log table's file.
    [[nodiscard]] static QString LogTablePath();

private:
    void startTransfer(bool load);
    void fail();
    void lockAxes(bool lock);
    void moveToB();
    void moveToA();
    void openLog();
    void refreshSeqPage();
    [[nodiscard]] bool anyAxisMoving();
    [[nodiscard]] bool allAxesInitialized();
    [[nodiscard]] bool isAt(bool positionA);
    [[nodiscard]] int elapsedSeconds() const;
    void startStep();
    void finishCommon(TTimer* timer);
    void abortCommon(TTimer* timer, int32_t armPosition);
    void endWithError(bool kyrD);

    std::unique_ptr<TextTable> log_;
    // The main sequence calls itself for states that continue at once.
    int depth_ = 0;
    // The robot loader's transfer in progress is an unload.
    bool robotUnload_ = false;
};

extern TFormCassetteMainte* FormCassetteMainte;
