/*
 * Burns a grid of spots with the ion beam, one per aperture position or stigmator setting, then
 * lets the operator pick the best one as the new centre. Two timers drive the work as state
 * machines: the spot sequence runs 1, 2, 4, 3 and returns to 2 for the next cell, while adjusting
 * runs 1, 2, 3 to image the spots and 4, 5, 3 to apply a pick. The two buttons start and stop
 * them. Both sequences share the centre and step members, and the stigma check box decides whether
 * aperture or stigmator values are read and sent.
 */
#include "columns/fib/ApPositionCheckDlg.h"

#include <cmath>
#include <cstdlib>

#include "columns/fib/AdjustControls.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

TApPositionCheckDlg* ApPositionCheckDlg = nullptr;

namespace apositioncheck
{

// Both sequences handle one state per tick, so a waiting state polls about five times a second.
constexpr int kTimerMs = 200;
// The stigmator needs this long to settle at a new value.
constexpr int kStigmaSettleMs = 500;
// Users below this level check only the aperture position.
constexpr uint8_t kStigmaLevel = 3;

// Null while there is no screen manager, so callers test the result before using it.
TScanCtrl* fib()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

} // namespace apositioncheck

// Connects the handlers last, so the selections made while building run none of them. Those
// selections therefore have to agree with the member defaults: step feed item 2 is 50, step count
// item 1 is 5, spot time item 2 is 1000, and stigma step item 1 is 0.1 %, held as 0.01.
TApPositionCheckDlg::TApPositionCheckDlg(QWidget* parent) : TForm(parent)
{
    using adjustcontrols::Label;
    using fibcheckers::List;
    setObjectName(QStringLiteral("ApPositionCheckDlg"));
    setWindowTitle(QStringLiteral("Aperture Position Check"));
    setStayOnTop(true);
    setFixedSize(300, 330);
    Label_TargetCondName = Label(this, "Label_TargetCondName", QStringLiteral("Target Beam Condition"), 8, 8);
    CbBox_TargetCondName = List(this, "CbBox_TargetCondName", QRect(8, 26, 180, 22), {}, -1);
    Label_ApNumber = Label(this, "Label_ApNumber", QStringLiteral("Ap #"), 8, 54);
    // Wide enough for the aperture number and the centre that showTarget and AdjustByDrag add to
    // the caption.
    Label_ApNumber->resize(280, 18);
    Label_StepFeed = Label(this, "Label_StepFeed", QStringLiteral("Step feed (um)"), 8, 78);
    CbBox_StepFeed = List(this, "CbBox_StepFeed", QRect(120, 76, 70, 22),
        { QStringLiteral("200"), QStringLiteral(" 100"), QStringLiteral(" 50"), QStringLiteral(" 20"),
            QStringLiteral(" 10"), QStringLiteral("  5"), QStringLiteral("  3"), QStringLiteral("  1") },
        2);
    Label_StepNr = Label(this, "Label_StepNr", QStringLiteral("Step Count"), 8, 106);
    RdGroup_StepCount = new TRadioGroup(this);
    RdGroup_StepCount->setObjectName(QStringLiteral("RdGroup_StepCount"));
    RdGroup_StepCount->setGeometry(8, 124, 180, 40);
    RdGroup_StepCount->setColumns(3);
    RdGroup_StepCount->setItems({ QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7") });
    RdGroup_StepCount->setItemIndex(1);
    Label_SpotTime = Label(this, "Label_SpotTime", QStringLiteral("Spot Time (msec)"), 8, 172);
    CbBox_SpotTime = List(this, "CbBox_SpotTime", QRect(120, 170, 70, 22),
        fibcheckers::SpotTimeItems(), 2);
    Label_CheckCondName = Label(this, "Label_CheckCondName", QStringLiteral("Check Beam Condition"), 8, 198);
    CbBox_CheckCondName = List(this, "CbBox_CheckCondName", QRect(8, 216, 180, 22), {}, -1);
    CheckBox_Stigma = new TCheckBox(QStringLiteral("Stigma Check (%)"), this);
    CheckBox_Stigma->setObjectName(QStringLiteral("CheckBox_Stigma"));
    CheckBox_Stigma->setGeometry(8, 244, 140, 22);
    CbBox_StigmaStep = List(this, "CbBox_StigmaStep", QRect(150, 244, 60, 22),
        { QStringLiteral("0.05"), QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("0.5"),
            QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5") },
        1);
    // Hidden until FormShow has checked the user level.
    CheckBox_Stigma->hide();
    CbBox_StigmaStep->hide();
    KyrBtn_StartStep = adjustcontrols::KyrButton(this, "KyrBtn_StartStep", QStringLiteral("Spot Start"),
        QRect(8, 278, 90, 36));
    // Each button has a group of its own and may be up, so it works as a toggle; the click
    // handlers read Down() to tell start from stop.
    KyrBtn_StartStep->setGroupIndex(1);
    KyrBtn_StartStep->setAllowAllUp(true);
    KyrBtn_AdjustStep = adjustcontrols::KyrButton(this, "KyrBtn_AdjustStep", QStringLiteral("Adjusting"),
        QRect(104, 278, 90, 36));
    KyrBtn_AdjustStep->setGroupIndex(2);
    KyrBtn_AdjustStep->setAllowAllUp(true);
    // Becomes available when a spot sequence stops, since there is nothing to pick before that.
    KyrBtn_AdjustStep->setEnabled(false);
    Label_Progress = Label(this, "Label_Progress", QString(), 204, 288);
    Timer_ApPositionCheck = fibcheckers::StoppedTimer(this, apositioncheck::kTimerMs);
    Timer_ApAdjusting = fibcheckers::StoppedTimer(this, apositioncheck::kTimerMs);

    KyrBtn_StartStep->OnClick = [this](QObject* s) { KyrBtn_StartClick(s); };
    KyrBtn_AdjustStep->OnClick = [this](QObject* s) { KyrBtn_AdjustStepClick(s); };
    Timer_ApPositionCheck->OnTimer = [this] { Timer_ApPositionCheckTimer(); };
    Timer_ApAdjusting->OnTimer = [this] { Timer_ApAdjustingTimer(); };
    RdGroup_StepCount->OnClick = [this](QObject* s) { RdGroup_StepCountClick(s); };
    CbBox_StepFeed->OnChange = [this](QObject* s) { CbBox_StepChange(s); };
    CbBox_SpotTime->OnChange = [this](QObject* s) { CbBox_SpotTimeChange(s); };
    CbBox_CheckCondName->OnChange = [this](QObject* s) { CbBox_CheckCondNameChange(s); };
    CbBox_TargetCondName->OnChange = [this](QObject* s) { CbBox_TargetCondNameChange(s); };
    CbBox_StigmaStep->OnChange = [this](QObject* s) { CbBox_StigmaStepChange(s); };
    for (TComboBox* c : { CbBox_StepFeed, CbBox_SpotTime })
        SetOnKeyPress(c, [this, c](char& k) { CbBox_StigmaStepKeyPress(c, k); });
}

void TApPositionCheckDlg::CbBox_StigmaStepKeyPress(QObject* Sender, char& Key)
{
    fibcheckers::EnterMovesOn(this, qobject_cast<QWidget*>(Sender), Key);
}

void TApPositionCheckDlg::FormCreate(QObject*)
{
    if (const TScanCtrl* f = apositioncheck::fib()) {
        CbBox_TargetCondName->setItems(f->GetConditionNames());
        // No target yet: FormShow takes it from the column's current condition. Item 1 of the
        // check list agrees with the default of FCheckCond.
        CbBox_TargetCondName->setItemIndex(-1);
        CbBox_CheckCondName->setItems(f->GetConditionNames());
        CbBox_CheckCondName->setItemIndex(1);
    }
    CbBox_StigmaStepChange(CbBox_StigmaStep);
}

void TApPositionCheckDlg::FormShow(QObject*)
{
    Label_Progress->setCaption(Format(QStringLiteral("%d/%d"), { 0, FStepCount * FStepCount }));
    const bool engineer = KyrSysInfo && KyrSysInfo->GetUserLevel() >= apositioncheck::kStigmaLevel;
    CbBox_TargetCondName->setEnabled(engineer);
    // A box left checked would keep stigmaMode() on for a user who can no longer see it.
    if (!engineer)
        CheckBox_Stigma->setChecked(false);
    CheckBox_Stigma->setVisible(engineer);
    CbBox_StigmaStep->setVisible(engineer);
    FAdjusting = false;
    // 7 is the mouse action of picking itself. EndPick turns it into 0, so this value never puts
    // an image back into pick mode.
    pick_.SavedMouseAction = 7;
    KyrBtn_AdjustStep->setEnabled(false);
    if (const TScanCtrl* f = apositioncheck::fib()) {
        FTargetCond = f->CurrentIndex;
        CbBox_TargetCondName->setItemIndex(f->ToListIndex(FTargetCond));
    }
    // Called directly to read the aperture number and the centre. The condition is selected again
    // only if the list index differs from FTargetCond.
    CbBox_TargetCondNameChange(CbBox_TargetCondName);
    // Informative only: a Start is refused while the wide view lasts.
    fibcheckers::WarnWideView();
}

void TApPositionCheckDlg::FormClose(QObject*, TCloseAction&)
{
    // Cleared first, so no pick is accepted while the dialog closes. The buttons are then released
    // through OnClick, because the stop branches there restore the grid, cursors and mouse action
    // and stop the beam and spot timer; setDown alone does none of this.
    FAdjusting = false;
    for (TKyrBtn* b : { KyrBtn_AdjustStep, KyrBtn_StartStep }) {
        if (b->Down()) {
            b->setDown(false);
            b->OnClick(b);
        }
    }
}

// Read from the check box at each call, not stored when a sequence starts.
bool TApPositionCheckDlg::stigmaMode() const
{
    return CheckBox_Stigma->Checked();
}

int32_t TApPositionCheckDlg::GetApPositionX() const
{
    return KyrCom ? KyrCom->GetApPositionX() : 0;
}

int32_t TApPositionCheckDlg::GetApPositionY() const
{
    return KyrCom ? KyrCom->GetApPositionY() : 0;
}

// A failed send is shown to the user and does not leave the timer handler, so the state machine
// carries on. During a spot sequence arrived() then sees that the position is not reached and
// sends the move again.
void TApPositionCheckDlg::SetApPositionX(int32_t x) const
{
    if (KyrCom)
        adjustcontrols::Guarded([x] { KyrCom->SetApPositionX(x); });
}

void TApPositionCheckDlg::SetApPositionY(int32_t y) const
{
    if (KyrCom)
        adjustcontrols::Guarded([y] { KyrCom->SetApPositionY(y); });
}

double TApPositionCheckDlg::GetOpticsStigmaX() const
{
    return KyrCom ? KyrCom->GetStigmaXSet() : 0.0;
}

double TApPositionCheckDlg::GetOpticsStigmaY() const
{
    return KyrCom ? KyrCom->GetStigmaYSet() : 0.0;
}

void TApPositionCheckDlg::SetOpticsStigmaX(double v) const
{
    if (KyrCom)
        adjustcontrols::Guarded([v] { KyrCom->SetStigmaX(v); });
}

void TApPositionCheckDlg::SetOpticsStigmaY(double v) const
{
    if (KyrCom)
        adjustcontrols::Guarded([v] { KyrCom->SetStigmaY(v); });
}

// The result is dropped: the adjusting states that depend on the change wait for the aperture
// number instead.
void TApPositionCheckDlg::selectOnIon(uint8_t index)
{
    if (TScanCtrl* f = apositioncheck::fib())
        (void)f->SelectCondition(index);
}

// Sends whatever centre was stored last: read from the drive by showTarget or the first spot
// state, or shifted by AdjustByDrag.
void TApPositionCheckDlg::sendCentre()
{
    if (stigmaMode()) {
        SetOpticsStigmaX(FCenterStigmaX);
        SetOpticsStigmaY(FCenterStigmaY);
    } else {
        SetApPositionX(FCenterX);
        SetApPositionY(FCenterY);
    }
}

// Cells count row by row: with n = 5, cell 7 is column 2, row 1. spotAtCell gets the same k and n,
// which ties the place of a spot on the image to the position that made it.
void TApPositionCheckDlg::moveToCell(int k)
{
    using fibcheckers::Offset;
    const int n = FStepCount;
    if (stigmaMode()) {
        SetOpticsStigmaX(Offset(k % n, n) * FStigmaStep + FCenterStigmaX);
        SetOpticsStigmaY(Offset(k / n, n) * FStigmaStep + FCenterStigmaY);
        return;
    }
    // Kept in members because arrived() compares the drive's readings with them on later ticks.
    FTargetX = Offset(k % n, n) * FStepFeed + FCenterX;
    FTargetY = Offset(k / n, n) * FStepFeed + FCenterY;
    SetApPositionX(FTargetX);
    SetApPositionY(FTargetY);
}

// The stigmator gives no position to compare, so its branch blocks for the settling time and
// reports success. The aperture is polled once per tick, and a deviation of 1 unit on either axis
// counts as arrived.
bool TApPositionCheckDlg::arrived()
{
    if (stigmaMode()) {
        Sleep(apositioncheck::kStigmaSettleMs);
        return true;
    }
    ++FTries;
    if (std::abs(FTargetX - GetApPositionX()) <= 1 && std::abs(FTargetY - GetApPositionY()) <= 1)
        return true;
    // The 101st unsuccessful check gives up, after roughly 20 s at 200 ms a tick.
    if (FTries > kMaxTries) {
        MessageDlgPos(QStringLiteral("Can not Aperture Move. "), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        // The drive is given up: the sequence stops as the Start button
        // stops it, so the aperture goes back to the centre and the progress
        // keeps the cell that was not reached.
        KyrBtn_StartStep->setDown(false);
        KyrBtn_StartClick(KyrBtn_StartStep);
        return false;
    }
    // Sends the move again at tries 25, 50, 75 and 100, about every 5 s. FTries is not reset by
    // this, so resending does not extend the limit.
    if (FTries % kResendEvery == 0)
        moveToCell(FSpotIndex);
    return false;
}

// The place is passed as a function because the frame size and DAC steps are known only inside
// SpotAtDac.
void TApPositionCheckDlg::spotAtCell(int k)
{
    const int n = FStepCount;
    fibcheckers::SpotAtDac([k, n](const fibcheckers::ScanFrame& f) { return fibcheckers::GridSpot(f, k, n); },
        FSpotTime);
}

// Also called from code after setDown(false), so the state of the button, not the caller, chooses
// the branch.
void TApPositionCheckDlg::KyrBtn_StartClick(QObject*)
{
    if (KyrBtn_StartStep->Down()) {
        if (!ScreenManager || !ScreenManager->GetScanControlOfForm(ScreenManager->GetActiveImageForm())) {
            // A refused start only lets the button up. Nothing has been started, so the release
            // branch is not run.
            KyrBtn_StartStep->setDown(false);
            return;
        }
        if (fibcheckers::WarnWideView()) {
            KyrBtn_StartStep->setDown(false);
            return;
        }
        KyrBtn_StartStep->StartBlink();
        KyrBtn_AdjustStep->setEnabled(false);
        // Adjusting may have left the check condition selected, while the spots have to be burnt
        // with the target one.
        selectOnIon(FTargetCond);
        FSpotState = 1;
        Timer_ApPositionCheck->setInterval(apositioncheck::kTimerMs);
        Timer_ApPositionCheck->setEnabled(true);
        return;
    }
    // Cells are still open, so the run was cut short. After the last cell FSpotIndex equals
    // FSpotTotal, and the timer sends the centre itself.
    if (FSpotIndex < FSpotTotal)
        sendCentre();
    if (ScreenManager)
        ScreenManager->StopBeamScanOfForm(ScreenManager->GetActiveImageForm());
    KyrBtn_AdjustStep->setEnabled(true);
    Timer_ApPositionCheck->setEnabled(false);
    KyrBtn_StartStep->StopBlink();
}

// The timer is off while a state is handled and comes on again at the end, so a message box or a
// slow move cannot let a second tick in. Paths that end the sequence return early and leave it
// off.
void TApPositionCheckDlg::Timer_ApPositionCheckTimer()
{
    Timer_ApPositionCheck->setEnabled(false);
    const bool virtualGrabber = GetGenesis() != 0;
    switch (FSpotState) {
    case 1:
        FSpotIndex = 0;
        FSpotTotal = FStepCount * FStepCount;
        // Takes the step from the list once more, so the run uses the value shown.
        CbBox_StepChange(CbBox_StepFeed);
        // The centre has to be read before the first move; afterwards the drive would report the
        // position of a cell.
        if (stigmaMode()) {
            FCenterStigmaX = GetOpticsStigmaX();
            FCenterStigmaY = GetOpticsStigmaY();
        } else {
            FCenterX = GetApPositionX();
            FCenterY = GetApPositionY();
        }
        FSpotState = 2;
        break;
    case 2:
        // Each cell gets its own count of tries. The arrival check waits for the next tick, which
        // gives the drive time to start.
        FTries = 0;
        Label_Progress->setCaption(Format(QStringLiteral("%d/%d"), { FSpotIndex + 1, FSpotTotal }));
        moveToCell(FSpotIndex);
        FSpotState = 4;
        break;
    case 4:
        // False means either still moving or given up, and the released button marks the second. A
        // break in that case would reach the end of the method and start the timer again.
        if (!arrived()) {
            // A drive given up has ended the sequence.
            if (!KyrBtn_StartStep->Down())
                return;
            break;
        }
        spotAtCell(FSpotIndex);
        // Advanced as soon as the spot starts, so state 3 already sees the next cell. In a 5 x 5
        // grid it is 25 while the last spot burns.
        ++FSpotIndex;
        FSpotState = 3;
        break;
    case 3: {
        // With a virtual grabber SpotAtDac starts no spot, so there is no scan to wait for and the
        // cell counts as finished.
        const bool stopped
            = virtualGrabber || !ScreenManager || !ScreenManager->IsScanningOfForm(ScreenManager->GetActiveImageForm());
        if (FSpotIndex < FSpotTotal) {
            if (stopped)
                FSpotState = 2;
            break;
        }
        if (!stopped)
            break;
        // Every cell is done. The release branch stops the beam but skips the centre because no
        // cell is left, hence the sendCentre() below.
        KyrBtn_StartStep->setDown(false);
        KyrBtn_StartClick(KyrBtn_StartStep);
        Timer_ApPositionCheck->setEnabled(false);
        sendCentre();
        if (!virtualGrabber && ScreenManager)
            ScreenManager->StopBeamScanOfForm(ScreenManager->GetActiveImageForm());
        return;
    }
    default:
        break;
    }
    Timer_ApPositionCheck->setEnabled(true);
}

void TApPositionCheckDlg::KyrBtn_AdjustStepClick(QObject*)
{
    if (KyrBtn_AdjustStep->Down()) {
        if (ScreenManager) {
            if (TKYRDispInfo* info = ScreenManager->GetDispInfoOfForm(ScreenManager->GetActiveImageForm())) {
                pick_.SavedGridShown = info->DispGrid();
                pick_.SavedGridSize = info->GridSize();
                // The displayed grid gets as many cells a side as the spot grid, so each spot can
                // be told by its cell.
                info->SetGridSize(FStepCount == 3       ? TGridSizeType::G3Equal
                        : FStepCount == 7 ? TGridSizeType::G7Equal
                                          : TGridSizeType::G5Equal);
                info->SetDispGrid(true);
            }
        }
        // A pick left from an earlier round would make the release move the centre without a new
        // pick.
        FDragApplied = false;
        fibcheckers::BeginPick(pick_);
        if (ScreenManager) {
            QWidget* form = ScreenManager->GetActiveImageForm();
            if (ScreenManager->GetScanSpeedOfForm(form) == 0)
                ScreenManager->SetScanSpeedOfForm(form, 2);
        }
        FAdjusting = true;
        FAdjustState = 1;
        Timer_ApAdjusting->setEnabled(true);
        return;
    }
    Label_Progress->setCaption(Format(QStringLiteral("%d/%d"), { 0, FStepCount * FStepCount }));
    if (ScreenManager) {
        if (TKYRDispInfo* info = ScreenManager->GetDispInfoOfForm(ScreenManager->GetActiveImageForm())) {
            info->SetDispGrid(pick_.SavedGridShown);
            info->SetGridSize(pick_.SavedGridSize);
        }
    }
    // Cursors and mouse action are restored in either case. On false, while the process view or a
    // measurement is being edited, the condition and the timer stay as they are.
    if (fibcheckers::EndPick(pick_)) {
        // With a pick, states 4 and 5 return to the target condition and send the new centre.
        // Without one the target condition is enough, and the timer can stop.
        if (FDragApplied) {
            FAdjustState = 4;
            Timer_ApAdjusting->setEnabled(true);
            FDragApplied = false;
        } else {
            selectOnIon(FTargetCond);
            FAdjustState = 3;
            Timer_ApAdjusting->setEnabled(false);
        }
    }
    FAdjusting = false;
}

// Like the spot timer, it is off while a state is handled. State 3 falls through to the default
// and does nothing.
void TApPositionCheckDlg::Timer_ApAdjustingTimer()
{
    Timer_ApAdjusting->setEnabled(false);
    TScanCtrl* f = apositioncheck::fib();
    switch (FAdjustState) {
    case 1:
        selectOnIon(FCheckCond);
        FAdjustState = 2;
        break;
    case 2: {
        const TScanData* current = f ? f->GetCurrentCondition() : nullptr;
        // The image is started only when the aperture in place is the one the check condition asks
        // for; until then the state repeats on each tick.
        if (current && KyrCom && KyrCom->GetApNo() == current->GetApTableNo()) {
            TScanData* c = f->GetCurrentCondition();
            // The flag is set for this one start and cleared right after, so it does not stay on
            // the condition.
            c->SetSkipCheck(true);
            ScreenManager->StartScanOfForm(ScreenManager->GetActiveImageForm(), 1);
            c->SetSkipCheck(false);
            FAdjustState = 3;
        }
        break;
    }
    case 4:
        selectOnIon(FTargetCond);
        FAdjustState = 5;
        break;
    case 5:
        // The centre belongs to the target aperture, so it is sent only once that aperture is back
        // in place.
        if (KyrCom && KyrCom->GetApNo() == FTargetAp) {
            sendCentre();
            FAdjustState = 3;
        }
        break;
    default:
        break;
    }
    Timer_ApAdjusting->setEnabled(true);
}

// Converts the pick into grid steps: the share of the frame times n gives cells, times the step
// gives units. With a frame 1000 wide, n = 5 and a step of 50, DX = 200 is one cell and moves the
// centre by 50. The shift adds to the stored centre, and DY counts upward, so it is negated.
void TApPositionCheckDlg::AdjustByDrag(int DX, int DY)
{
    fibcheckers::ScanFrame f;
    // A scan control of no size has no place to pick in.
    if (!fibcheckers::ActiveFrame(f))
        return;
    const double w = f.W;
    const double h = f.H;
    const double n = FStepCount;
    QString text = QStringLiteral("Ap # ") + QString::number(FTargetAp);
    if (stigmaMode()) {
        FCenterStigmaX += DX / w * n * FStigmaStep;
        FCenterStigmaY += -DY / h * n * FStigmaStep;
        text += Format(QStringLiteral("(%5.2f,%5.2f)"), { FCenterStigmaX * 10.0, FCenterStigmaY * 10.0 });
    } else {
        FCenterX += static_cast<int32_t>(Round(DX / w * (FStepFeed * n)));
        FCenterY += static_cast<int32_t>(Round(-DY / h * (FStepFeed * n)));
        text += Format(QStringLiteral("(%d,%d)"), { FCenterX, FCenterY });
    }
    Label_ApNumber->setCaption(text);
    // Has to be set before the button is released below, because the release branch tests it to
    // choose between moving to the new centre and only going back to the target condition.
    FDragApplied = true;
    if (KyrBtn_AdjustStep->Down()) {
        KyrBtn_AdjustStep->setDown(false);
        KyrBtn_AdjustStepClick(KyrBtn_AdjustStep);
    }
}

void TApPositionCheckDlg::RdGroup_StepCountClick(QObject*)
{
    const int i = RdGroup_StepCount->ItemIndex();
    // Index 0 and no selection (-1) both give 3.
    FStepCount = i == 2 ? 7 : i == 1 ? 5 : 3;
}

void TApPositionCheckDlg::CbBox_StepChange(QObject*)
{
    FStepFeed = fibcheckers::ListInt(CbBox_StepFeed, FStepFeed);
}

void TApPositionCheckDlg::CbBox_SpotTimeChange(QObject*)
{
    FSpotTime = fibcheckers::ListInt(CbBox_SpotTime, FSpotTime);
}

void TApPositionCheckDlg::CbBox_CheckCondNameChange(QObject*)
{
    FCheckCond = fibcheckers::ListCondition(CbBox_CheckCondName, FCheckCond);
}

void TApPositionCheckDlg::CbBox_StigmaStepChange(QObject*)
{
    // The list is in percent and the member in optics units, a tenth of that: 0.1 becomes 0.01.
    // The fallback is scaled by 10 first, so text that is not a number leaves the step unchanged.
    // Captions multiply by 10 for the same reason.
    FStigmaStep = StrToCheckedFloatDef(CbBox_StigmaStep->Text().trimmed(), FStigmaStep * 10.0) * 10.0 / 100.0;
}

// Overwrites the stored centre of the current mode with the live values, so a centre not yet sent
// is lost.
void TApPositionCheckDlg::showTarget()
{
    QString text = QStringLiteral("Ap # ") + QString::number(FTargetAp);
    if (stigmaMode()) {
        FCenterStigmaX = GetOpticsStigmaX();
        FCenterStigmaY = GetOpticsStigmaY();
        text += Format(QStringLiteral("(%5.2f,%5.2f)"), { FCenterStigmaX * 10.0, FCenterStigmaY * 10.0 });
    } else {
        FCenterX = GetApPositionX();
        FCenterY = GetApPositionY();
        text += Format(QStringLiteral("(%d,%d)"), { FCenterX, FCenterY });
    }
    Label_ApNumber->setCaption(text);
}

void TApPositionCheckDlg::CbBox_TargetCondNameChange(QObject*)
{
    const int i = CbBox_TargetCondName->ItemIndex();
    if (i >= 0) {
        const uint8_t index = static_cast<uint8_t>(i);
        // Selecting the condition again is avoided when nothing changed, as when FormShow calls
        // this to refresh the display. No selection (-1) keeps the previous target.
        if (index != FTargetCond) {
            FTargetCond = index;
            selectOnIon(index);
        }
    }
    FTargetAp = KyrCom ? KyrCom->GetApNo() : 0;
    showTarget();
}
