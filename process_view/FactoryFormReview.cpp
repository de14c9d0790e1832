// The processing view's review panel: "Tilt View" tilts the stage to the
// program's angle and "Flat View" brings it back, the watch of
// Timer_ReviewCheck waits for the tilt axis and moves X and Y back to where
// they were, and it starts the scan a program start asked for once the gas
// nozzle is down.
#include <cmath>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasGunData.h"

namespace factoryformreview
{
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisT = 3;
// Stage units (thousandths of a degree) within which the tilt counts as arrived.
constexpr double kArrivedWithin = 2.0;
} // namespace factoryformreview

bool TFactoryForm::TiltArrived(double position, double target)
{
    return std::fabs(position - target) < factoryformreview::kArrivedWithin;
}

void TFactoryForm::createReviewTools()
{
    SPB_Review->OnClick = [this](QObject* s) { SPB_ReviewClick(s); };
    SPB_Back->OnClick = [this](QObject* s) { SPB_BackClick(s); };
    SPB_Back->setToolTip(QStringLiteral("Flat View"));
    Timer_ReviewCheck->OnTimer = [this] { Timer_ReviewCheckTimer(); };
}

double TFactoryForm::ReviewTiltTarget() const
{
    // A section program laid out on the image tilts to its own angle.
    if (FProgramFile->ProgType == progtype::Cross && ProcArea->KYRProc()->Count() > 0)
        return FProgramData->Angle * 1000.0;
    return FProgramFile->TiltAngle * 1000.0;
}

bool TFactoryForm::startReviewMove(double target, int state)
{
    if (!KyrCom)
        return false;
    try {
        KyrCom->ClearStageBusy();
        FReviewX = KyrCom->GetStageAxisPosition(factoryformreview::kAxisX);
        FReviewY = KyrCom->GetStageAxisPosition(factoryformreview::kAxisY);
        KyrCom->MoveStageAxis(factoryformreview::kAxisT, static_cast<float>(target));
    } catch (const Exception& e) {
        // The tilt did not start: the operator learns why and nothing waits.
        (state == 1 ? SPB_Review : SPB_Back)->setDown(false);
        HandleException(e);
        return false;
    }
    FReviewTarget = target;
    FReviewStart = GetTickCount();
    SetTag(Timer_ReviewCheck, state);
    return true;
}

void TFactoryForm::selectReviewCondition(const QString& name, int32_t speedNo)
{
    if (!ScreenManager)
        return;
    if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl(); fib && fib->IndexOfConditionName(name) >= 0)
        fib->SelectCondition(fib->GetConditionIndexByName(name));
    ScreenManager->SetScanSpeedOfForm(this, static_cast<uint8_t>(speedNo));
}

void TFactoryForm::SPB_ReviewClick(QObject*)
{
    switch (GetTag(Timer_ReviewCheck)) {
    case 2:
        SPB_Review->setDown(false);
        return;
    case 1:
        stopReviewWatch();
        return;
    default:
        break;
    }
    if (!startReviewMove(ReviewTiltTarget(), 1))
        return;
    if (FProgramFile->PostScanOn)
        selectReviewCondition(FProgramFile->PostScanCondName, FProgramFile->PostSpeedNo);
    Timer_ReviewCheck->setEnabled(true);
}

void TFactoryForm::SPB_BackClick(QObject*)
{
    switch (GetTag(Timer_ReviewCheck)) {
    case 1:
        SPB_Back->setDown(false);
        return;
    case 2:
        stopReviewWatch();
        return;
    default:
        break;
    }
    if (!startReviewMove(0.0, 2))
        return;
    if (FProgramFile->PreScanOn)
        selectReviewCondition(FProgramFile->PreScanCondName, FProgramFile->PreSpeedNo);
    Timer_ReviewCheck->setEnabled(true);
}

void TFactoryForm::stopReviewWatch()
{
    Timer_ReviewCheck->setEnabled(false);
    SetTag(Timer_ReviewCheck, 0);
}

void TFactoryForm::RestartReviewScan()
{
    if (!ScreenManager)
        return;
    TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    TScanData* condition = fib ? fib->GetCurrentCondition() : nullptr;
    if (!condition || condition->SkipCheck) {
        ScreenManager->StartScanOfForm(this, 1);
    } else {
        condition->SetSkipCheck(true);
        ScreenManager->StartScanOfForm(this, 1);
        condition->SetSkipCheck(false);
    }
    if (GetGenesis() != 0)
        ScreenManager->SetEyeDownOfForm(this, false);
}

void TFactoryForm::Timer_ReviewCheckTimer()
{
    const int state = static_cast<int>(GetTag(Timer_ReviewCheck));
    if (state == 3) {
        if (FProgramFile->AutoGunOn && CurrentGas && !CurrentGas->IsGunDown())
            return;
        RestartReviewScan();
        stopReviewWatch();
        return;
    }
    if ((state != 1 && state != 2) || !KyrCom) {
        if (state != 4)
            stopReviewWatch();
        return;
    }
    TKyrBtn* button = state == 1 ? SPB_Review : SPB_Back;
    const double target = state == 1 ? FReviewTarget : 0.0;
    double tilt = 0.0;
    try {
        tilt = KyrCom->GetStageAxisPosition(factoryformreview::kAxisT);
    } catch (const Exception& e) {
        button->setDown(false);
        stopReviewWatch();
        HandleException(e);
        return;
    }
    if (!TiltArrived(tilt, target)) {
        // A tilt that never arrives is given up with a word, X and Y where they are.
        if (GetTickCount() - FReviewStart >= kReviewLimitMs) {
            button->setDown(false);
            stopReviewWatch();
            MessageDlg(state == 1 ? QStringLiteral("Tilt View: the stage did not reach the tilt angle.")
                                  : QStringLiteral("Flat View: the stage did not return flat."),
                TMsgDlgType::mtError, mbOK);
        }
        return;
    }
    button->setDown(false);
    try {
        // An X or Y move the operator made meanwhile wins over the way back.
        if (!KyrCom->IsStageAxisBusy(factoryformreview::kAxisX) && !KyrCom->IsStageAxisBusy(factoryformreview::kAxisY))
            KyrCom->MoveStageXY(FReviewX, FReviewY);
    } catch (const Exception& e) {
        stopReviewWatch();
        HandleException(e);
        return;
    }
    if (FProgramFile->PreScanOn)
        RestartReviewScan();
    stopReviewWatch();
}
