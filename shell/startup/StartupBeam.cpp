// The start-up screen's beam commands: the first beam group's Beam ON, the
// second group driven through the ion-column control (emission, high
// voltage, start, acceleration), the heating question, and the control's
// events coming back.
#include <cstdlib>

#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/FormHeatYesNo.h"

Q_LOGGING_CATEGORY(lcStartupBeam, "kyr.shell.beam")

namespace
{
// Status word bit: a flow-check warning waits for the heating answer.
constexpr int kFlowCheckWarning = 0x80000;
} // namespace

// Connects buttons, ion-column events and timers to this form's methods. The constructor calls it
// last but one, because the assignments go through those pointers at once. The lambdas hold a bare
// this, so the form must outlive the callbacks.
void TStartupForm::WireEquipmentCommands()
{
    BtnBeamOn->OnClick = [this](QObject* s) { BtnBeamOnClick(s); };
    KyrBtnEmi->OnClick = [this](QObject* s) { KyrBtnEmiClick(s); };
    KyrBtnHvOn->OnClick = [this](QObject* s) { KyrBtnHvOnClick(s); };
    KyrBtnBeamOn->OnClick = [this](QObject* s) { KyrBtnBeamOnClick(s); };
    KyrBtn_SEMStart->OnClick = [this](QObject* s) { KyrBtn_SEMStartClick(s); };
    Cb30k->OnChange = [this](QObject* s) { Cb30kChange(s); };
    TActiveIonCtrlX* c = ActiveIonCtrlX1;
    c->OnChangeBtn = [this](int id, bool down, bool blink, bool enable) {
        ActiveIonCtrlX1ChangeBtn(id, down, blink, enable);
    };
    c->OnKyrComboChg = [this](int item, bool enable) { ActiveIonCtrlX1KyrComboChg(item, enable); };
    c->OnChamberReq = [this](int type, int param) { ActiveIonCtrlX1ChamberReq(type, param); };
    c->OnError = [this](int type) { ActiveIonCtrlX1Error(type); };
    c->OnWarning = [this](int type) { ActiveIonCtrlX1Warning(type); };
    c->OnPowerOffReq = [this] { ActiveIonCtrlX1PowerOffReq(); };
    c->OnSetOS9Req = [this](int type, double value) { ActiveIonCtrlX1SetOS9Req(type, value); };
    TimerMonitor->OnTimer = [this] { TimerMonitorTimer(); };
    CreateMonitorLabels();
    BtnSampLoad->OnClick = [this](QObject* s) { BtnSampLoadClick(s); };
    // Load and Unload share one handler, as do the sub-chamber and door pairs below; the button
    // itself is passed on as the sender.
    BtnSampUnload->OnClick = [this](QObject* s) { BtnSampLoadClick(s); };
    BtnSubEvac->OnClick = [this](QObject* s) { BtnSubChamberClick(s); };
    BtnSubVent->OnClick = [this](QObject* s) { BtnSubChamberClick(s); };
    BtnSubEvacB->OnClick = [this](QObject* s) { BtnSubChamberBClick(s); };
    BtnSubVentB->OnClick = [this](QObject* s) { BtnSubChamberBClick(s); };
    BtnSampleExchange->OnClick = [this](QObject* s) { BtnSampleExchangeClick(s); };
    BtnMainEvac->OnClick = [this](QObject* s) { BtnMainChamberClick(s); };
    BtnMainVent->OnClick = [this](QObject* s) { BtnMainVentClick(s); };
    BtnExchangeWithSubChamber->OnClick = [this](QObject* s) { BtnExchangeWithSubChamberClick(s); };
    BtnValveOpen->OnClick = [this](QObject* s) { BtnValveOpenClick(s); };
    BtnValveClose->OnClick = [this](QObject* s) { BtnValveCloseClick(s); };
    BtnDoorOpen->OnClick = [this](QObject* s) { BtnDoorClick(s); };
    BtnDoorClose->OnClick = [this](QObject* s) { BtnDoorClick(s); };
    KyrBtnRobotLoader->OnClick = [this](QObject* s) { KyrBtnRobotLoaderClick(s); };
    TimerCassetteMonitor->OnTimer = [this] { TimerCassetteMonitorTimer(); };
}

// Passes the latched state of the first group's beam button to the ion-column control, bringing
// the power on first if needed. Calls from another sender, or without a link, are ignored.
void TStartupForm::BtnBeamOnClick(QObject* Sender)
{
    if (Sender != BtnBeamOn || !KyrCom)
        return;
    // The power button is latched before its handler is called, since no real click has done so.
    if (!BtnPowerOn->Down()) {
        BtnPowerOn->setDown(true);
        BtnPowerOnClick(BtnBeamOn);
    }
    // The monitor timer rests while the command runs; the catch lets a failed command still reach
    // the restart below. On return the button is left blinking and disabled.
    TimerMonitor->setEnabled(false);
    BtnBeamOn->StartBlink();
    BtnBeamOn->setEnabled(false);
    try {
        if (BtnBeamOn->Down()) {
            // The ion gun needs power before the beam is asked for; a gun already powered is not
            // switched again.
            if (!KyrCom->GetIonGunPower())
                KyrCom->IonGunPowerOn();
            ActiveIonCtrlX1->setBeamON(true);
        } else {
            ActiveIonCtrlX1->setBeamON(false);
        }
    } catch (const Exception& e) {
        qCWarning(lcStartupBeam) << "beam not switched:" << e.Message();
    }
    TimerMonitor->setEnabled(true);
}

void TStartupForm::KyrBtnEmiClick(QObject*)
{
    // Pressing Emission with the flow-check bit set sends nothing yet: the question window takes
    // over and HeatAnswer sends the command. A release goes straight to the control.
    if (KyrBtnEmi->Down() && (ActiveIonCtrlX1->StatusWord() & kFlowCheckWarning)) {
        if (FormHeatYesNo)
            FormHeatYesNo->Show();
        return;
    }
    ActiveIonCtrlX1->ButtonCommand(0);
}

void TStartupForm::KyrBtnHvOnClick(QObject*) { ActiveIonCtrlX1->ButtonCommand(2); }

// Start button of the second group. A release sends command 3 at once, without the heating
// question or a look at the power button; a press may have to wait for the answer.
void TStartupForm::KyrBtnBeamOnClick(QObject*)
{
    if (!KyrBtnBeamOn->Down()) {
        ActiveIonCtrlX1->ButtonCommand(3);
        return;
    }
    if (ActiveIonCtrlX1->StatusWord() & kFlowCheckWarning) {
        if (FormHeatYesNo)
            FormHeatYesNo->Show();
    } else {
        ActiveIonCtrlX1->ButtonCommand(3);
    }
    if (!BtnPowerOn->Down()) {
        BtnPowerOn->setDown(true);
        BtnPowerOnClick(KyrBtnBeamOn);
    }
}

void TStartupForm::Cb30kChange(QObject*) { ActiveIonCtrlX1->SelectAcc(Cb30k->ItemIndex()); }

void TStartupForm::SendAccVoltage()
{
    if (!KyrCom)
        return;
    const int item = Cb30k->ItemIndex();
    // List indexes 0 to 4 become 1 to 5 for the link, so 10KV at index 0 is sent as 1 and 30KV as
    // 5. With nothing selected (-1) or an index past the list, 5 is sent too.
    KyrCom->SetAccIndex(static_cast<uint8_t>(item >= 0 && item <= 4 ? item + 1 : 5));
}

// Answer is used unchanged as the control's button command, so the question window has to hand in
// a command number, not a yes or no.
void TStartupForm::HeatAnswer(int Answer)
{
    ActiveIonCtrlX1->ButtonCommand(Answer);
    if (FormHeatYesNo)
        FormHeatYesNo->Hide();
}

// Mirrors a button state reported by the control: id 2 is HV, 3 and 4 are the Start button, and
// other ids fall to Emission.
void TStartupForm::ActiveIonCtrlX1ChangeBtn(int BtnId, bool Down, bool Blink, bool Enable)
{
    TKyrBtn* button = KyrBtnEmi;
    if (BtnId == 2)
        button = KyrBtnHvOn;
    else if (BtnId == 3 || BtnId == 4)
        button = KyrBtnBeamOn;
    // The voltage goes out when HV is reported down. A failure is logged here so that the button
    // below is still updated.
    try {
        if (BtnId == 2 && Down)
            SendAccVoltage();
    } catch (const Exception& e) {
        qCWarning(lcStartupBeam) << "acceleration voltage not sent:" << e.Message();
    }
    auto blink = [&] {
        if (Blink)
            button->StartBlink();
        else
            button->StopBlink();
    };
    if (!button->isEnabled())
        button->setEnabled(Enable);
    // Blinking is set on both sides of setDown, each time just for a button that is down: the
    // first covers one about to be released, the second one that has just been pressed.
    if (button->Down())
        blink();
    button->setDown(Down);
    if (button->Down())
        blink();
    button->setEnabled(Enable);
}

// Both arguments are ignored and the list goes back to 30KV. It is found by its text, which must
// stay spelled as in the constructor's item list.
void TStartupForm::ActiveIonCtrlX1KyrComboChg(int, bool) { Cb30k->setItemIndex(Cb30k->Items().indexOf(QStringLiteral("30KV"))); }

void TStartupForm::ActiveIonCtrlX1ChamberReq(int reqType, int)
{
    if (!KyrCom)
        return;
    try {
        switch (reqType) {
        case 0:
            ActiveIonCtrlX1->ChamberState = KyrCom->GetIonGunChamberState() == 0 ? 3 : 0;
            break;
        case 1:
            KyrCom->EvacIonChamber(false);
            ActiveIonCtrlX1->ChamberState = 0;
            break;
        case 2:
            KyrCom->EvacIonChamber(true);
            break;
        default:
            break;
        }
    } catch (const Exception& e) {
        qCWarning(lcStartupBeam) << "ion-gun chamber request" << reqType << "failed:" << e.Message();
    }
}

// The sign is dropped, so an error and its clearing meet in the same code: 31 and -31 both give
// 106. Unlisted types share 110.
int TStartupForm::IonErrorCode(int ErrorType)
{
    switch (std::abs(ErrorType)) {
    case 30:
        return 105;
    case 31:
        return 106;
    case 32:
        return 107;
    case 20:
        return 108;
    case 21:
        return 109;
    default:
        return 110;
    }
}

namespace
{
void showStatusPage()
{
    if (!Form_KyrMain || !Form_KyrMain->PageCtrl_MultiOp || !Form_KyrMain->Sheet_Status)
        return;
    Form_KyrMain->PageCtrl_MultiOp->setActivePage(Form_KyrMain->Sheet_Status);
    Form_KyrMain->PageCtrl_MultiOpChange(Form_KyrMain->PageCtrl_MultiOp);
}
} // namespace

void TStartupForm::ActiveIonCtrlX1Error(int ErrorType)
{
    if (!KyrCom)
        return;
    const int code = IonErrorCode(ErrorType);
    try {
        // A negative type takes its error back, zero or more raises it. Type 0 raises 110 but does
        // not turn the page below.
        if (ErrorType >= 0)
            KyrCom->RaiseSystemError(code);
        else
            KyrCom->ClearSystemError(code);
    } catch (const Exception& e) {
        qCWarning(lcStartupBeam) << "system error" << code << "not passed on:" << e.Message();
    }
    if (ErrorType > 0)
        showStatusPage();
}

void TStartupForm::ActiveIonCtrlX1Warning(int) { showStatusPage(); }

void TStartupForm::ActiveIonCtrlX1PowerOffReq()
{
    if (!BtnPowerOn->Down())
        return;
    BtnPowerOn->setDown(false);
    BtnPowerOnClick(ActiveIonCtrlX1);
}

void TStartupForm::ActiveIonCtrlX1SetOS9Req(int requestType, double Value)
{
    try {
        switch (requestType) {
        case 111:
            if (!BtnPowerOn->Down()) {
                BtnPowerOn->setDown(true);
                BtnPowerOnClick(ActiveIonCtrlX1);
            }
            break;
        case 120:
            if (KyrCom)
                KyrCom->SetCLVoltage(Value);
            break;
        case 121:
            // Value is a percentage of the range on its side of zero: with a maximum of 30, 50
            // gives 15; with a minimum of -20, -50 gives 20 * -50 / 100 = -10. Request 120 passes
            // its value on unscaled.
            if (KyrCom)
                KyrCom->SetCLVoltage(Value < 0.0 ? -KyrCom->GetCLMinKV() * Value / 100.0
                                                 : KyrCom->GetCLMaxKV() * Value / 100.0);
            break;
        default:
            break;
        }
    } catch (const Exception& e) {
        qCWarning(lcStartupBeam) << "request" << requestType << "failed:" << e.Message();
    }
}
