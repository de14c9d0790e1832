// The start-up screen's sample and chamber commands: load and unload through
// the cassette window, exchanges through the main or the sub chamber,
// evacuating and venting both chambers, the gate valve and the door. Each
// checks the stage and the vacuum first; the status timer follows what they
// started.
#include <QLoggingCategory>

#include "columns/ar/ArAngleForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/toolwin/SelectHolderTypeII.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/FormExitMessage.h"
#include "stage/HolderData.h"
#include "stage/StageEuCalc.h"
#include "stage/StageLimit.h"
#include "stage/StageZSettings.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasService.h"
#include "transfer/robot/CassetteMainte.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"

// Turns the sample, chamber, valve and door buttons into link commands and leaves most of the
// waiting to the status timer. A typical handler checks its conditions, starts the button
// blinking, sends the command and returns; the chamber step of the tick or TransferFollowUp later
// ends the blinking. Venting the main chamber and opening the gate valve share one order: column
// valves closed, power and SEM source switched off, then the chamber or valve command.
// TiltSafetyMove is the exception to the quick return: it blocks until the tilt is reached or its
// time runs out.
Q_LOGGING_CATEGORY(lcStartupTransfer, "kyr.shell.transfer")

namespace
{
constexpr int kTiltAxis = 3;

bool option(const char* name) { return TransferOption(QLatin1String(name)); }

// Without system information the level is 0, so the user is treated like the others below level 3,
// who get the wait display and the completion messages.
uint8_t userLevel() { return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0; }

bool anyAxisMoving()
{
    // Covers the five axes 0 to 4 and stops at the first one moving. KyrCom is used unchecked, so
    // callers test it first.
    for (int a = 0; a < 5; ++a)
        if (KyrCom->IsStageAxisMoving(a))
            return true;
    return false;
}

void disableLimits()
{
    if (StageLimit && StageLimit->IsLimitEnabled(0))
        StageLimit->DisableLimit(0);
}

void transferWait(bool show)
{
    if (Form_KyrMain)
        Form_KyrMain->ShowTransferWait(show);
}

// Restarts the status timer on every way out of a handler.
struct MonitorPause {
    explicit MonitorPause(TTimer* t)
        : timer(t)
    {
        timer->setEnabled(false);
    }
    // Starts the timer whatever its state was before. If neither main window shows the start-up
    // application, the next tick switches it off again.
    ~MonitorPause() { timer->setEnabled(true); }
    TTimer* timer;
};
} // namespace

void TStartupForm::ZSafetyWarning()
{
    if (!KyrCom)
        return;
    // The maintenance window's Z-safety function is the link's Z safety.
    if (!KyrCom->GetZSafety() && stagezsettings::ZWarning())
        (void)MessageDlgPos(QStringLiteral("\r\r Z Safety Moving is OFF !     \r\r"), TMsgDlgType::mtWarning, mbOK, 0,
            400, 400);
}

// Returns true once the tilt is above the limit, and false when the time runs out, which tells the
// caller not to move the stage further or vent. The axis works in thousandths of the screen
// manager's unit: a limit of 0.5 is compared as 500.
bool TStartupForm::TiltSafetyMove()
{
    if (!ScreenManager)
        return true;
    const double limit = ScreenManager->GetTiltSafetyLimit() * 1000.0;
    if (KyrCom->GetStageAxisPosition(kTiltAxis) > limit)
        return true;
    const int64_t start = GetTickCount();
    // The move is ordered only while the axis rests, so a move already under way is left to
    // finish. An axis that stopped short is ordered again until the time is up.
    while (KyrCom->GetStageAxisPosition(kTiltAxis) <= limit) {
        if (GetTickCount() - start > kTiltSafetyMoveMs) {
            // The exchange must not go on with the stage tilted low.
            const QString text = QStringLiteral("Stage tilt did not reach the safety position. The exchange is stopped.");
            qCWarning(lcStartupTransfer) << text;
            (void)MessageDlgPos(text, TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return false;
        }
        if (!KyrCom->IsStageAxisMoving(kTiltAxis)) {
            // The target lies 0.2 above the limit because the comparison is strict: for a limit of
            // 0.5 the axis is sent to 700, clear of 500. The long pause gives the axis time to
            // report its movement; without it the next pass could send the same order again.
            KyrCom->MoveStageAxis(kTiltAxis, static_cast<float>(1000.0 * (ScreenManager->GetTiltSafetyLimit() + 0.2)));
            Sleep(1000);
        } else {
            Sleep(100);
        }
    }
    return true;
}

void TStartupForm::BtnSampLoadClick(QObject* Sender)
{
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    if (!KyrCom || !button)
        return;
    try {
        // Tested for a release of the button too, and before the timer is paused. The button comes
        // up and nothing else is changed.
        if (anyAxisMoving()) {
            button->setDown(false);
            (void)MessageDlgPos(QStringLiteral("Stage is moving now. Please retry after stage stopped."),
                TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return;
        }
        MonitorPause pause(TimerMonitor);
        // Both buttons share this handler; the sender decides between load and unload.
        const bool load = button == BtnSampLoad;
        // The position has already changed when the handler runs, so up means the operator
        // released the button. That restores the display and the two buttons; no stop is sent to
        // the cassette window.
        if (!button->Down()) {
            transferWait(false);
            BtnSampLoad->setEnabled(true);
            BtnSampUnload->setEnabled(true);
            return;
        }
        // The position checks are left out only when the link is offline and the debug mode is 3
        // or higher; one of the two is not enough.
        if (!(KyrCom->GetOffline() && GetDebugMode() >= 3)) {
            QString refusal;
            // The first reason that applies is the one shown. The holder test expects position 1
            // for a load and 3 for an unload, and machine types 4 and 5 skip it.
            if (KyrCom->GetVacuumStatus(7) != 1)
                refusal = QStringLiteral("Load/Unload Trouble. Arm in the Main Chamber !!");
            else if (KyrCom->IsSubValveOpen())
                refusal = QStringLiteral("Load/Unload Trouble. Gate Valve is Open !!");
            else if (GetMachineType() != 4 && GetMachineType() != 5
                && KyrCom->GetVacuumStatus(3) != (load ? 1 : 3))
                refusal = QStringLiteral("Holder Wrong Position!!");
            if (!refusal.isEmpty()) {
                (void)MessageDlg(refusal, TMsgDlgType::mtError, mbOK);
                button->setDown(false);
                return;
            }
        }
        disableLimits();
        if (GetMachineType() == 3 && KyrCom->IsSubDoorOpen()) {
            if (MessageDlg(QStringLiteral("Now Door Open !\r\n  Close Door And Continue Load O.K.?"),
                    TMsgDlgType::mtConfirmation, mbOKCancel) != mrOk) {
                button->setDown(false);
                return;
            }
            KyrCom->OpenSEDoor(false);
        }
        button->StartBlink();
        // Both buttons stay locked during the transfer; TransferFollowUp enables them when it
        // finds the run ended.
        BtnSampLoad->setEnabled(false);
        BtnSampUnload->setEnabled(false);
        // A new sample has no eucentric height yet.
        if (FormEuCalc)
            FormEuCalc->CalcDone = false;
        if (FormArAngle)
            FormArAngle->ClearHome();
        if (FormCassetteMainte) {
            if (load)
                FormCassetteMainte->StartLoad();
            else
                FormCassetteMainte->StartUnload();
        }
        if (userLevel() < 3)
            transferWait(true);
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "load/unload:" << e.Message();
    }
}

void TStartupForm::TransferFollowUp()
{
    if (!FormCassetteMainte)
        return;
    // A result of 1 means still running and 0 means success. Other values end the transfer on the
    // screen but skip the steps that belong to a success.
    const uint8_t state = FormCassetteMainte->FResult;
    const uint8_t kind = FormCassetteMainte->FDirection;
    if (state == 1) {
        QString text;
        FormCassetteMainte->GetSequenceText(text);
        SetStatusText(text);
        // Direction 1 is a load and 2 an unload. With another value the sequence text is still
        // shown, but no button is taken over.
        TKyrBtn* mine = kind == 1 ? BtnSampLoad : kind == 2 ? BtnSampUnload : nullptr;
        TKyrBtn* other = kind == 1 ? BtnSampUnload : BtnSampLoad;
        if (mine && !mine->Down()) {
            // A transfer started elsewhere: the buttons take it over. The
            // button is disabled only while it changes: a disabled button
            // cannot blink.
            mine->setEnabled(false);
            mine->setDown(true);
            mine->setEnabled(true);
            mine->StartBlink();
            other->setEnabled(false);
            BtnLogin->setEnabled(false);
            if (userLevel() < 3)
                transferWait(true);
        }
        return;
    }
    // Lowering the button is what makes the ending run once: the tests below look at Down(), so a
    // later tick finds nothing to finish. It therefore comes before the dialogs.
    auto finish = [this](TKyrBtn* b) {
        b->setDown(false);
        b->StopBlink();
        BtnSampLoad->setEnabled(true);
        BtnSampUnload->setEnabled(true);
        BtnLogin->setEnabled(true);
    };
    if (BtnSampLoad->Down()) {
        finish(BtnSampLoad);
        if (state == 0) {
            // Without the selection window the holder type counts as 0, which is also the type
            // that leads to the stage limit question below.
            const uint8_t holder = FormSelectHolderType ? FormSelectHolderType->GetHolderType() : 0;
            // Type 1 can only have come from an existing selection window, so its HolderData can
            // be read here without a separate test of the window.
            if (option("HR Holder") && holder == 1 && StageLimit && FormSelectHolderType->HolderData) {
                const THolderData& h = *FormSelectHolderType->HolderData;
                // The holder's own ranges must be in place before limit 4 is enabled. The order is
                // the five lower bounds X, Y, Z, T, R and then the five upper ones.
                StageLimit->SetLimits(h.GetLowerX(), h.GetLowerY(), h.GetLowerZ(), h.GetLowerT(), h.GetLowerR(),
                    h.GetUpperX(), h.GetUpperY(), h.GetUpperZ(), h.GetUpperT(), h.GetUpperR());
                StageLimit->EnableLimit(4);
            }
            // Holder type 0 with this option lets the operator choose the limit: OK enables limit
            // 5, another answer disables limiting. In the other cases the completion message and
            // the Z warning are shown instead.
            if (holder == 0 && option("Multi Stage Limit") && FormSelectHolderTypeII && StageLimit) {
                if (FormSelectHolderTypeII->ShowModal() == mrOk)
                    StageLimit->EnableLimit(5);
                else
                    StageLimit->DisableLimit(0);
            } else {
                transferWait(false);
                if (Form_KyrMain)
                    Form_KyrMain->activateWindow();
                if (userLevel() < 3)
                    (void)MessageDlgPos(QStringLiteral("\r\r\r Completed Sample Loading !     \r\r\r"),
                        TMsgDlgType::mtInformation, mbOK, 0, 700, 400);
                ZSafetyWarning();
            }
        }
        transferWait(false);
    }
    if (BtnSampUnload->Down()) {
        finish(BtnSampUnload);
        // Ion condition 1 is selected after a successful unload only; a failed one leaves the
        // present condition.
        if (state == 0 && ScreenManager && ScreenManager->GetFibScanCtrl())
            (void)ScreenManager->GetFibScanCtrl()->SelectCondition(1);
        transferWait(false);
        if (state == 0 && userLevel() < 3) {
            if (Form_KyrMain)
                Form_KyrMain->activateWindow();
            (void)MessageDlgPos(QStringLiteral("\r\r\r Completed Sample Unloading !   \r\r\r"),
                TMsgDlgType::mtInformation, mbOK, 0, 700, 400);
        }
    }
}

void TStartupForm::BtnSubChamberClick(QObject* Sender)
{
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    if (!KyrCom || !button)
        return;
    MonitorPause pause(TimerMonitor);
    button->StartBlink();
    try {
        // A sender other than the Evac button vents. The blinking begun above is ended by the
        // status tick: at state 3 for Evac, at state 0 for Vent.
        KyrCom->EvacSubChamber(button == BtnSubEvac);
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "sub chamber:" << e.Message();
    }
}

void TStartupForm::BtnSubChamberBClick(QObject* Sender)
{
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    if (!KyrCom || !button)
        return;
    MonitorPause pause(TimerMonitor);
    button->StartBlink();
    try {
        if (button == BtnSubEvacB) {
            KyrCom->EvacSubChamber(true);
            SetStatusText(QStringLiteral("Evac Sub Chamber"));
        } else if (KyrCom->IsSubValveOpen()) {
            button->StopBlink();
            button->setDown(false);
            (void)MessageDlg(QStringLiteral("Gate Valve is Open !! Please Close Gate Valve"), TMsgDlgType::mtError, mbOK);
        } else {
            KyrCom->EvacSubChamber(false);
            SetStatusText(QStringLiteral("Vent Sub Chamber"));
        }
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "sub chamber:" << e.Message();
    }
}

void TStartupForm::BtnSampleExchangeClick(QObject*)
{
    if (!KyrCom)
        return;
    try {
        // Comes first, so that a failed tilt leaves the limits, the eucentric height and the
        // vacuum as they were.
        if (!TiltSafetyMove())
            return;
        disableLimits();
        // A new sample has no eucentric height yet.
        if (FormEuCalc)
            FormEuCalc->CalcDone = false;
        if (FormArAngle)
            FormArAngle->ClearHome();
        if (Form_KyrMain)
            Form_KyrMain->StartStageInitialize();
        // Calls the chamber handler directly and not BtnMainVentClick: the stage has just been
        // sent to its initial position, so the operator is not asked about that move a second
        // time.
        BtnMainVent->setDown(true);
        BtnMainChamberClick(BtnMainVent);
        ZSafetyWarning();
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "exchange:" << e.Message();
    }
}

void TStartupForm::EvacuateMainChamber()
{
    BtnMainEvac->setDown(true);
    BtnMainChamberClick(BtnMainEvac);
}

void TStartupForm::VentMainChamber()
{
    BtnMainVent->setDown(true);
    // Takes the operator's path, so the caller waits while the question about the stage move is
    // open.
    BtnMainVentClick(BtnMainVent);
}

void TStartupForm::EvacuateSubChamber(bool evacuate)
{
    TKyrBtn* button = evacuate ? BtnSubEvac : BtnSubVent;
    button->setDown(true);
    BtnSubChamberClick(button);
}

void TStartupForm::BtnMainVentClick(QObject*)
{
    if (MessageDlgPos(QStringLiteral("Move stage to safety position. OK?"), TMsgDlgType::mtConfirmation, mbOKCancel, 0,
            600, 600)
            == mrOk
        && Form_KyrMain)
        Form_KyrMain->StartStageInitialize();
    // Runs whichever answer was given: the question decides about the stage move, not about the
    // vent.
    BtnMainChamberClick(BtnMainVent);
}

void TStartupForm::BtnMainChamberClick(QObject* Sender)
{
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    if (!KyrCom || !button)
        return;
    MonitorPause pause(TimerMonitor);
    button->StartBlink();
    try {
        // Evacuating needs none of the preparation below. The pause object still restarts the
        // timer on this return.
        if (button == BtnMainEvac) {
            KyrCom->EvacMainChamber(true);
            return;
        }
        // The column valves close before the operator can be asked, so they stay closed even if
        // the vent is then called off.
        KyrCom->OpenIGValve(false);
        KyrCom->OpenSEFEValve(false);
        if (option("JSEM") && KyrCom->GetMSemEmiA() > 0.5 && FormExitMessage) {
            // Here mrOk calls the vent off; another result goes on with it. The emission limit of
            // 0.5 is the one the status tick uses for its beam lamp.
            if (FormExitMessage->Warn(QStringLiteral("TFE Emisson ON !"), QStringLiteral("Please Shutdown TFE Before Vent."),
                    QStringLiteral("Enforced Vent"))
                == mrOk) {
                button->StopBlink();
                button->setDown(false);
                return;
            }
        }
        if (BtnPowerOn->Down()) {
            // The power handler chooses its off path by Down(), so the button must be up before
            // the call; the object passed to it is not used.
            BtnPowerOn->setDown(false);
            BtnPowerOnClick(button);
        }
        // Stays disabled while the chamber is vented. Step 10 of the status tick enables this
        // button and SEM Start again when the vacuum is ready.
        BtnPowerOn->setEnabled(false);
        if (KyrBtn_SEMStart->Down()) {
            KyrBtn_SEMStart->setDown(false);
            KyrBtn_SEMStartClick(KyrBtn_SEMStart);
        }
        KyrBtn_SEMStart->setEnabled(false);
        // Sent last, after the commands that switch off the supplies and the source.
        KyrCom->EvacMainChamber(false);
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "main chamber:" << e.Message();
    }
}

void TStartupForm::BtnExchangeWithSubChamberClick(QObject*)
{
    if (!KyrCom)
        return;
    TKyrBtn* b = BtnExchangeWithSubChamber;
    const bool multi = option("Multi Stage Limit");
    try {
        // With the multi-limit option the exchange takes two clicks: the first moves the stage and
        // leaves the button down, the second ends the exchange. Without it the first click does
        // the whole work and a release has nothing to do.
        if (!b->Down()) {
            if (!multi)
                return;
            if (anyAxisMoving()) {
                // The release came too early, so it is undone: the button goes down again and the
                // operator ends the exchange later.
                b->setDown(true);
                b->StartBlink();
                (void)MessageDlgPos(QStringLiteral("Stage is moving now. Please wait until stage stopped."),
                    TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
                return;
            }
            b->StopBlink();
            if (FormSelectHolderTypeII && StageLimit) {
                if (FormSelectHolderTypeII->ShowModal() == mrOk)
                    StageLimit->EnableLimit(5);
                else
                    StageLimit->DisableLimit(0);
            }
            transferWait(false);
            ZSafetyWarning();
            return;
        }
        // Locked while the waits below block the handler; each way out after this point enables it
        // again.
        b->setEnabled(false);
        if (FormVacuumLog)
            (void)FormVacuumLog->AddEvent(QStringLiteral("Sample Loading"), QStringLiteral("Exchange"));
        // Stays false if the tilt is not reached. The end of the handler then raises the button
        // and takes the wait display away.
        bool moved = false;
        if (multi && userLevel() < 3)
            transferWait(true);
        disableLimits();
        // A new sample has no eucentric height yet.
        if (FormEuCalc)
            FormEuCalc->CalcDone = false;
        if (FormArAngle)
            FormArAngle->ClearHome();
        if (ScreenManager && ScreenManager->HRModeState)
            ScreenManager->SetHRMode(false);
        if (KyrCom->IsGasGunDown())
            KyrCom->LowerGasGun(false);
        if (KyrCom->IsGas2GunDown())
            KyrCom->LowerGas2Gun(false);
        const int32_t sub = KyrCom->GetSubChamberState();
        // States 2 and 3 mean evacuating and evacuated, so a new command is sent only for a vented
        // or venting chamber. Its end is not waited for here; the button's blinking shows it.
        if (sub != 3 && sub != 2) {
            BtnSubEvacB->setDown(true);
            BtnSubChamberBClick(BtnSubEvacB);
        }
        // The stage tilts only once the gas nozzles are up, so a lowered
        // nozzle never meets the tilting sample.
        if (TiltSafetyMove()) {
            // The stored positions are scaled by 1000 to the link's unit, so 12.5 is sent as
            // 12500. This follows the tilt move, which must have succeeded.
            KyrCom->MoveStageAll(KyrCom->GetAPositionX() * 1000.0, KyrCom->GetAPositionY() * 1000.0,
                KyrCom->GetAPositionZ() * 1000.0, KyrCom->GetAPositionT() * 1000.0, KyrCom->GetAPositionR() * 1000.0, 1);
            KyrCom->SetLight(true);
            Sleep(2000);
            moved = true;
        }
        b->setEnabled(true);
        // With the option and a completed move the button stays down and blinks until the second
        // click, which also brings the Z warning. Without the option the warning is shown at once.
        if (multi && moved) {
            b->StartBlink();
        } else {
            b->setDown(false);
            if (!moved)
                transferWait(false);
            else
                ZSafetyWarning();
        }
    } catch (const Exception& e) {
        // Without this an exception after the lock above would leave the button disabled.
        b->setEnabled(true);
        qCWarning(lcStartupTransfer) << "exchange with the sub chamber:" << e.Message();
    }
}

void TStartupForm::BtnValveOpenClick(QObject*)
{
    if (!KyrCom)
        return;
    try {
        // State 3 is the evacuated sub chamber; venting, vented and still evacuating are all
        // refused, and nothing has been sent at that point.
        if (KyrCom->GetSubChamberState() != 3) {
            BtnValveOpen->setDown(false);
            (void)MessageDlg(QStringLiteral("Sub Chamber Not Ready!! Please Evac Sub Chamber"), TMsgDlgType::mtError,
                mbOK);
            return;
        }
        // Remains set after this handler ends. The status tick clears it after the gate valve was
        // closed and the third pulse sent.
        KyrCom->SetValveWork(true);
        KyrCom->OpenIGValve(false);
        KyrCom->OpenSEFEValve(false);
        // Same order as before a vent: the power and the SEM source go off while the gate valve is
        // still closed, and OpenSubValve comes last.
        if (BtnPowerOn->Down()) {
            BtnPowerOn->setDown(false);
            BtnPowerOnClick(BtnValveOpen);
        }
        BtnPowerOn->setEnabled(false);
        if (KyrBtn_SEMStart->Down()) {
            KyrBtn_SEMStart->setDown(false);
            KyrBtn_SEMStartClick(KyrBtn_SEMStart);
        }
        KyrBtn_SEMStart->setEnabled(false);
        SetStatusText(QStringLiteral("Open Gate Valve"));
        KyrCom->OpenSubValve(true);
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "gate valve:" << e.Message();
    }
}

void TStartupForm::BtnValveCloseClick(QObject*)
{
    if (!KyrCom)
        return;
    try {
        SetStatusText(QStringLiteral("Close Gate Valve"));
        KyrCom->OpenSubValve(false);
        // Hands the rest to the status tick. With the count at 0 it sends three more pulses once
        // the vacuum is ready, so the one below makes four in all.
        ValveWorkPending = true;
        InterlockResetCount = 0;
        if (!MainCameraDetectorDown())
            KyrCom->SetLight(false);
        KyrCom->PulseInterlockReset();
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "gate valve:" << e.Message();
    }
}

void TStartupForm::BtnDoorClick(QObject* Sender)
{
    if (!KyrCom)
        return;
    // A sender other than the open button counts as a request to close.
    const bool open = Sender == BtnDoorOpen;
    if (MessageDlg(open ? QStringLiteral("Door Open O.K.?") : QStringLiteral("Door Close O.K.?"),
            TMsgDlgType::mtConfirmation, mbOKCancel)
        != mrOk)
        return;
    try {
        KyrCom->OpenSEDoor(open);
    } catch (const Exception& e) {
        qCWarning(lcStartupTransfer) << "door:" << e.Message();
    }
}

void TStartupForm::KyrBtnRobotLoaderClick(QObject*)
{
    if (FormSampleLoader)
        ShowInFront(FormSampleLoader);
}

void TStartupForm::TimerCassetteMonitorTimer()
{
    // Stopping and starting the timer makes the next interval count from the end of the update.
    TimerCassetteMonitor->setEnabled(false);
    ShowCassetteStatus();
    TimerCassetteMonitor->setEnabled(true);
}

void TStartupForm::ShowCassetteStatus()
{
    // Without the robot window both cassettes are shown as absent.
    const TFormRobotControllerForRorze* robot = FormRobotControllerForRorze;
    const auto show = [this](TLabel* label, bool present) {
        label->setCaption(present ? QStringLiteral(" Exist ") : QStringLiteral(" ***** "));
        label->setFontColor(present ? clLime : clYellow);
        // The label takes its text's width; the group centres it.
        label->move((GroupBoxSampleForRobotLoader->width() - label->width()) / 2, label->y());
    };
    show(KyrLabelOpenCassetteStatus, robot && robot->OpenCassettePresent);
    show(KyrLabelFoupCassetteStatus, robot && robot->FoupCassettePresent);
}
