#pragma once
// The aperture position check: the ion beam burns one spot per aperture
// position of an n x n grid into the sample, the operator picks the best
// spot on the image and the aperture moves to the position that made it
// (or, in stigma mode, the stigmator to the values that made it).

#include <cstdint>

#include "columns/fib/CheckerSupport.h"
#include "platform/vcl/Forms.h"

class TCheckBox;
class TComboBox;
class TKyrBtn;
class TLabel;
class TRadioGroup;
class TTimer;

class TApPositionCheckDlg : public TForm
{
    Q_OBJECT
public:
    explicit TApPositionCheckDlg(QWidget* parent = nullptr);

    TLabel* Label_TargetCondName;
    TComboBox* CbBox_TargetCondName;
    TLabel* Label_ApNumber;
    TLabel* Label_StepFeed;
    TComboBox* CbBox_StepFeed;
    TLabel* Label_StepNr;
    TRadioGroup* RdGroup_StepCount;
    TKyrBtn* KyrBtn_AdjustStep;
    TKyrBtn* KyrBtn_StartStep;
    TLabel* Label_Progress;
    TLabel* Label_SpotTime;
    TComboBox* CbBox_SpotTime;
    TLabel* Label_CheckCondName;
    TComboBox* CbBox_CheckCondName;
    TCheckBox* CheckBox_Stigma;
    TComboBox* CbBox_StigmaStep;
    TTimer* Timer_ApPositionCheck;
    TTimer* Timer_ApAdjusting;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;

    // Pressed: the spot sequence over the grid; released: it stops, and a
    // sequence stopped early puts the aperture (or stigmator) back at the centre.
    void KyrBtn_StartClick(QObject* Sender);
    // Pressed, the dialog waits for a pick on an image; released, it stops
    // waiting and moves to the picked centre (or, without a pick, goes back
    // to the target condition).
    void KyrBtn_AdjustStepClick(QObject* Sender);
    void Timer_ApPositionCheckTimer();
    void Timer_ApAdjustingTimer();
    void RdGroup_StepCountClick(QObject* Sender);
    void CbBox_StepChange(QObject* Sender);
    void CbBox_SpotTimeChange(QObject* Sender);
    void CbBox_CheckCondNameChange(QObject* Sender);
    void CbBox_TargetCondNameChange(QObject* Sender);
    void CbBox_StigmaStepChange(QObject* Sender);
    // Enter in the step-feed or spot-time list moves on to the next control
    // while this dialog is the active window.
    void CbBox_StigmaStepKeyPress(QObject* Sender, char& Key);

    // A pick at DX, DY pixels from the image centre (right and up positive)
    // moves the centre by the share of the grid the pick lies off the centre,
    // and ends adjusting.
    void AdjustByDrag(int DX, int DY);

    // The aperture drive and the stigmator of the ion column.
    [[nodiscard]] int32_t GetApPositionX() const;
    [[nodiscard]] int32_t GetApPositionY() const;
    void SetApPositionX(int32_t x) const;
    void SetApPositionY(int32_t y) const;
    [[nodiscard]] double GetOpticsStigmaX() const;
    [[nodiscard]] double GetOpticsStigmaY() const;
    void SetOpticsStigmaX(double v) const;
    void SetOpticsStigmaY(double v) const;

    // True while the operator may pick a spot; the drag-line handlers test it.
    bool FAdjusting = false;
    // The grid: n cells a side, the aperture units between two cells, and
    // the stigmator step between two cells (optics units).
    int32_t FStepCount = 5;
    int32_t FStepFeed = 50;
    double FStigmaStep = 0.01;
    int32_t FSpotTime = 1000; // ms
    // States of the spot sequence (1 start, 2 move, 4 wait for the
    // aperture, 3 spot running) and of the adjusting sequence (1..5, 3 idle).
    int32_t FSpotState = 1;
    int32_t FAdjustState = 3;
    // Indexes in the ion beam's condition list.
    uint8_t FCheckCond = 1;
    uint8_t FTargetCond = 16;
    // The aperture whose position is checked and the centre of its grid.
    int32_t FTargetAp = 0;
    int32_t FCenterX = 0;
    int32_t FCenterY = 0;
    double FCenterStigmaX = 0.0;
    double FCenterStigmaY = 0.0;
    // The spot sequence: the next cell, the cells in all, the aperture
    // position of the present cell and the tries to reach it.
    int32_t FSpotIndex = 0;
    int32_t FSpotTotal = 0;
    int32_t FTargetX = 0;
    int32_t FTargetY = 0;
    int32_t FTries = 0;
    // Set by a pick; ending adjusting then moves to the new centre.
    bool FDragApplied = false;
    // Tries after which a drive that has not arrived is given up, and the
    // interval at which the move is sent again meanwhile.
    static constexpr int32_t kMaxTries = 100;
    static constexpr int32_t kResendEvery = 25;

private:
    [[nodiscard]] bool stigmaMode() const;
    void moveToCell(int k);
    [[nodiscard]] bool arrived();
    void spotAtCell(int k);
    void sendCentre();
    void showTarget();
    void selectOnIon(uint8_t index);
    fibcheckers::PickMode pick_;
};

extern TApPositionCheckDlg* ApPositionCheckDlg;
