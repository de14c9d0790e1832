// The way out of the program from the start-up screen: the SEM acceleration
// off, the ion-beam warning, the gas lines closed, the running alignment and
// automatic processing stopped, the A-type column shut down, and the main
// form closed through the system-configuration window.
#include <QLoggingCategory>
#include <QStringList>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/LinkageWindow.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/StopSignals.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/FormExitMessage.h"
#include "transfer/gas/GasService.h"

Q_LOGGING_CATEGORY(lcStartupExit, "kyr.shell.exit")

namespace
{
// The A-type column's high voltage counts as on above this read-back.
constexpr int32_t kEhtOnReadback = 200;
constexpr int64_t kShutdownLimitSeconds = 10;
constexpr int kShutdownPollMs = 500;

bool asemFitted() { return TransferOption(QStringLiteral("ASEM")); }
} // namespace

void TStartupForm::BtnExitClick(QObject* Sender)
{
    if (asemFitted() && CANCom && CANCom->EHTActual > kEhtOnReadback) {
        KyrBtn_SEMStart->setDown(false);
        KyrBtn_SEMStartClick(KyrBtn_SEMStart);
    }
    if (StopRequested()) {
        // Nobody is there to answer the beam warning: a stop takes its safe
        // answer, "Beam OFF and Exit", for both beams.
        BtnExit->setEnabled(false);
        SwitchBeamsOffForStop();
    } else if (ActiveIonCtrlX1->BeamON()) {
        int answer = mrCancel;
        if (FormExitMessage) {
            // The beam buttons are hidden while nobody is logged in: the
            // dialog itself offers to switch the beam off.
            answer = FormExitMessage->Warn(QStringLiteral("Current Status is Beam ON !"),
                QStringLiteral("Please Turn OFF the Beam Before Exit."), QStringLiteral("Enforced Exit"), true);
            // A stop signal that came while the warning was open ran the
            // stop's own exit from inside it, with the beams off: this one
            // has nothing left to do.
            if (StopRequested())
                return;
            if (answer == mrOk) {
                BtnExit->setDown(false);
                return;
            }
        }
        // From here the exit is under way: a stop signal meanwhile lets it
        // finish instead of starting another.
        BtnExit->setEnabled(false);
        if (answer == mrYes) {
            if (!SwitchIonBeamOff()) {
                (void)MessageDlg(QStringLiteral("The ion beam did not turn OFF. The program stays."),
                    TMsgDlgType::mtError, mbOK);
                BtnExit->setEnabled(true);
                BtnExit->setDown(false);
                return;
            }
            AppendOperationLog(QStringLiteral("Exit : the ion beam turned OFF before the exit"));
        } else {
            // Leaving a running ion beam behind is worth a line in the log.
            AppendOperationLog(QStringLiteral("Enforced Exit : the program ends with the ion beam ON"));
        }
    }
    CloseGasLines();
    BtnExit->setEnabled(false);
    // No alignment or automatic processing goes on behind the closing.
    LinkageStopAlignment();
    AutoProcAbortSequence();
    if (asemFitted()) {
        AsemShutdownStart = GetTickCount();
        WaitAsemShutdown();
    }
    if (DebugDialog)
        DebugDialog->BitBtn_ExitClick(Sender);
}

bool TStartupForm::ElectronBeamOn() const
{
    if (KyrBtn_SEMStart->Down())
        return true;
    if (asemFitted() && CANCom && CANCom->EHTActual > kEhtOnReadback)
        return true;
    // The maintenance window's own acceleration button starts it too.
    return MainteForm && MainteForm->KyrBtn_TFEAccOn && MainteForm->KyrBtn_TFEAccOn->Down();
}

void TStartupForm::SwitchBeamsOffForStop()
{
    QStringList turnedOff;
    QString stayedOn;
    // A beam still coming up counts as on: its start is stopped, or it would
    // come on behind the exit.
    if (ActiveIonCtrlX1->BeamON() || ActiveIonCtrlX1->Source().beamStarting()) {
        if (SwitchIonBeamOff())
            turnedOff << QStringLiteral("the ion beam");
        else
            stayedOn = QStringLiteral("the ion beam");
    }
    if (ElectronBeamOn()) {
        // As the SEM Start button's release: the column's own switch-off.
        KyrBtn_SEMStart->setDown(false);
        KyrBtn_SEMStartClick(KyrBtn_SEMStart);
        turnedOff << QStringLiteral("the electron beam");
    }
    if (!turnedOff.isEmpty())
        AppendOperationLog(QStringLiteral("Exit : %1 turned OFF by a stop signal").arg(turnedOff.join(QStringLiteral(" and "))));
    else if (stayedOn.isEmpty())
        AppendOperationLog(QStringLiteral("Exit : a stop signal ends the program with the beams OFF"));
    if (!stayedOn.isEmpty()) {
        // A stop still ends the program: the log keeps what it could not do.
        qCWarning(lcStartupExit) << "a stop signal could not switch the ion beam off";
        AppendOperationLog(QStringLiteral("Exit : %1 did not turn OFF after a stop signal; the program ends with it ON")
                               .arg(stayedOn));
    }
}

bool TStartupForm::SwitchIonBeamOff()
{
    constexpr int64_t kBeamOffWaitMs = 30000;
    constexpr int kBeamOffPollMs = 200;
    if (!ActiveIonCtrlX1->BeamON() && !ActiveIonCtrlX1->Source().beamStarting())
        return true;
    KyrBtnBeamOn->setDown(false);
    KyrBtnBeamOnClick(KyrBtnBeamOn);
    const int64_t start = GetTickCount();
    while (ActiveIonCtrlX1->BeamON()) {
        if (GetTickCount() - start > kBeamOffWaitMs) {
            qCWarning(lcStartupExit) << "the ion beam is still on after" << kBeamOffWaitMs << "ms";
            return false;
        }
        WaitWithMessages(kBeamOffPollMs);
    }
    return true;
}

void TStartupForm::CloseGasLines()
{
    if (!KyrCom)
        return;
    TKyrCom& k = *KyrCom;
    // The waits block without processing messages: nothing else may move a
    // valve while the lines are being closed.
    auto step = [](bool needed, auto&& command, int64_t waitMs) {
        if (!needed)
            return;
        command();
        Sleep(waitMs);
    };
    try {
        step(k.IsGasValveOpen(), [&] { k.OpenGasValve(false); }, 1000);
        step(k.IsGas2ValveOpen(), [&] { k.OpenGas2Valve(false); }, 1000);
        step(k.IsMGSWGasOpen(), [&] { k.OpenMGSWGas(false); }, 1000);
        step(k.IsMGSGasOpen(), [&] { k.OpenMGSGas(false); }, 1000);
        step(k.IsMGS4chGas1Open(), [&] { k.OpenMGS4chGas1(false); }, 2000);
        step(k.IsMGS4chGas2Open(), [&] { k.OpenMGS4chGas2(false); }, 2000);
        step(k.IsMGS4chGas3Open(), [&] { k.OpenMGS4chGas3(false); }, 2000);
        step(k.IsMGS4chGas4Open(), [&] { k.OpenMGS4chGas4(false); }, 2000);
        step(k.IsGasGunDown(), [&] { k.LowerGasGun(false); }, 1000);
        step(k.IsGas2GunDown(), [&] { k.LowerGas2Gun(false); }, 1000);
        step(k.IsMGSNozzleDown(), [&] { k.LowerMGSNozzle(false); }, 2000);
    } catch (const Exception& e) {
        qCWarning(lcStartupExit) << "gas lines not all closed:" << e.Message();
    }
}

void TStartupForm::WaitAsemShutdown()
{
    if (!CANCom)
        return;
    auto seconds = [this] { return (GetTickCount() - AsemShutdownStart) / 1000; };
    while (CANCom->EHTOn) {
        if (seconds() > kShutdownLimitSeconds) {
            Beep();
            (void)MessageDlg(QStringLiteral("EHT Shutdown Failure !!"), TMsgDlgType::mtError, mbOK);
            return;
        }
        WaitWithMessages(kShutdownPollMs);
    }
    CANCom->SetValveV3(false);
    AsemShutdownStart = GetTickCount();
    WaitWithMessages(kShutdownPollMs);
    while (CANCom->V3Open) {
        if (seconds() > kShutdownLimitSeconds) {
            Beep();
            (void)MessageDlg(QStringLiteral("Separation Valve Close Failure !!"), TMsgDlgType::mtError, mbOK);
            return;
        }
        CANCom->SetValveV3(false);
        WaitWithMessages(kShutdownPollMs);
    }
}
