#pragma once
// "Test Stage & Cassette Transfer": a service window that repeats a cassette
// load, a stage move and an unload (or an X/Y stage initialisation) for a
// number of cycles, times them and keeps a process and an error log, saved
// to text files when the test stops. The cassette sequences write their step
// texts into its process log at any time.

#include <array>
#include <cstdint>

#include <QDateTime>
#include <QString>

#include "platform/vcl/Forms.h"

class TEdit;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TMemo;
class TRadioGroup;
class TTimer;

class TFormTestStage : public TForm
{
    Q_OBJECT
public:
    explicit TFormTestStage(QWidget* parent = nullptr);

    int32_t FTestState = 0;
    QDateTime FTestStart;
    QDateTime FStepDeadline;
    QDateTime FNextCheck;
    int32_t FCyclesDone = 0;
    std::array<float, 5> FTarget{};
    std::array<float, 5> FCurrent{};
    QString FStepMessage;

    TLabel* LblCycle2;
    TLabel* LblStart2;
    TLabel* LblNow1;
    TLabel* LblNow2;
    TLabel* LblRemain2;
    TLabel* LblStop2;
    TKyrBtn* BtnStart;
    TEdit* EditCycle;
    TRadioGroup* RdoTest;
    TGroupBox* GroupTarget;
    std::array<TEdit*, 5> EditTarget{}; // EditX, EditY, EditZ, EditT, EditR
    TKyrBtn* KyrBtnReadDefaultPosition;
    TMemo* MemoProcs;
    TMemo* MemoErr;
    TTimer* TimerMonit;

    void FormShow(QObject* Sender) override;
    void KyrBtnReadDefaultPositionClick();
    void EditCoordinatesKeyPress(TEdit* edit, char& Key);
    void BtnStartClick();
    void TimerMonitTimer();
    void AddProcessLine(const QString& text);
    void AddErrorLine(const QString& text);

    [[nodiscard]] static QDateTime DeadlineAfter(double seconds);
    [[nodiscard]] static bool DeadlinePassed(const QDateTime& time);

private:
    bool startTest();
    void stopTest();
    void releaseButton();
    void cassetteStep();
    void stageStep();
    void endCycle();
    void stepLine();
    void report(const QString& message);
    void moveStageToTarget();
    [[nodiscard]] bool isStageAtTarget();
    int32_t cycles_ = 0;
    std::array<double, 5> targetEdits_{};  // the five target edits in thousandths
};

extern TFormTestStage* FormTestStage;
