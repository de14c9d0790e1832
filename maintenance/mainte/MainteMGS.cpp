// The maintenance window's multi-gas page: the GIS Ctrl toggle, the step memo
// of the workers without the multi-gas panel, the labels the status monitor
// keeps current (it finds them by name on the window it watches), the line
// buttons, counters and degas times of the multi-gas state, and the buttons
// that start the evacuation and degassing workers.
#include "foundation/link/InstrumentLink.h"
#include "maintenance/mainte/MainteApp.h"

#include <algorithm>
#include <cmath>


#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/StartupScreen.h"
#include "foundation/windows/TransferWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGSThreads.h"


namespace
{

// The parent given to the constructor owns the widget in Qt, so the returned pointer must not be
// deleted by the caller. The object name is what later lookups by name rely on.
template <class T> T* make(QWidget* parent, const QString& name, const QRect& r)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
}

TLabel* label(QWidget* parent, const QString& name, const QString& caption, const QRect& r)
{
    auto* l = make<TLabel>(parent, name, r);
    // Automatic sizing goes off before the caption is set, so the text cannot change the rectangle
    // the label was given.
    l->setAutoSize(false);
    l->setCaption(caption);
    return l;
}

} // namespace

// Builds the controls under one panel and keeps their pointers in members, without reading any
// instrument state. The two valve columns and the line rows share a pitch of 24 pixels, so row i
// starts at 8 + i * 24.
void TMainteForm::CreateMGSPage()
{
    Panel_MGSBase = make<TPanel>(this, QStringLiteral("Panel_MGSBase"), QRect(8, 316, 628, 316));
    QWidget* p = Panel_MGSBase;
    const char* letters[] = { "A", "B", "C", "D", "E" };
    for (int i = 0; i < 5; ++i) {
        const QString x = QLatin1String(letters[i]);
        // Array index 0 belongs to line A and index 4 to line E, while MGSCtrl counts the same
        // lines from 1 to 5.
        KyrLabel_LineStatus[static_cast<size_t>(i)]
            = label(p, QStringLiteral("KyrLabel_Line%1Status").arg(x), QStringLiteral("Line ") + x, QRect(8, 8 + i * 24, 80, 20));
        KyrLabel_MGSFlow[static_cast<size_t>(i)]
            = label(p, QStringLiteral("KyrLabel_MGSFlow") + x, QStringLiteral("Flow ") + x, QRect(92, 8 + i * 24, 136, 20));
    }
    KyrLabel_MGSEvacValve = label(p, QStringLiteral("KyrLabel_MGSEvacValve"), QStringLiteral("Evac Valve"), QRect(232, 8, 160, 20));
    KyrLabel_MGSGasValve = label(p, QStringLiteral("KyrLabel_MGSGasValve"), QStringLiteral("Gas Valve"), QRect(232, 32, 160, 20));
    KyrLabel_MGSGasNozzle = label(p, QStringLiteral("KyrLabel_MGSGasNozzle"), QStringLiteral("Nozzle"), QRect(232, 56, 160, 20));
    for (int n = 1; n <= 4; ++n) {
        // The channel number in the object name starts at 1, but the arrays start at 0: CH1 is
        // element 0.
        const auto i = static_cast<size_t>(n - 1);
        KyrLabel_GasValve_CH[i] = label(p, QStringLiteral("KyrLabel_GasValve_CH%1").arg(n), QStringLiteral("Gas Valve"),
            QRect(396, 8 + (n - 1) * 24, 110, 20));
        KyrLabel_EvacValve_CH[i] = label(p, QStringLiteral("KyrLabel_EvacValve_CH%1").arg(n),
            QStringLiteral("Evac Valve"), QRect(510, 8 + (n - 1) * 24, 110, 20));
    }
    label(p, QString(), QStringLiteral("Main Chamber"), QRect(232, 84, 100, 20));
    PowerLabel_MGS_MainVac = make<TPowerLabel>(p, QStringLiteral("PowerLabel_MGS_MainVac"), QRect(338, 104, 120, 24));
    // One decimal with an exponent suits the range of a vacuum reading: 0.000012 shows as 1.2e-05.
    PowerLabel_MGS_MainVac->setUnitForm(QStringLiteral("%3.1e"));
    PowerLabel_MGS_MainVac->setUnitTitle(QStringLiteral("Pa"));
    KyrLabel_MGSTempError = label(p, QStringLiteral("KyrLabel_MGSTempError"),
        QStringLiteral("  Gas Injector Temperature Error  "), QRect(8, 132, 260, 20));
    KyrLabel_MGSTempError->setColor(clYellow);
    KyrLabel_MGSTempError->setFontColor(clRed);
    KyrLabel_MGSTempError->setVisible(false);

    KyrBtn_SelectGIS = make<TKyrBtn>(p, QStringLiteral("KyrBtn_SelectGIS"), QRect(528, 132, 90, 36));
    KyrBtn_SelectGIS->setCaption(QStringLiteral("GIS Ctrl"));
    KyrBtn_SelectGIS->setGroupIndex(kSelectGISGroup);
    // In the VCL, a button in a group releases on a second click only when all buttons of the
    // group may be up. This makes it a toggle whose Down state is read whenever a worker is
    // started.
    KyrBtn_SelectGIS->setAllowAllUp(true);
    // Service users only; the level layout shows it.
    KyrBtn_SelectGIS->setVisible(false);
    KyrBtn_SelectGIS->OnClick = [this](QObject* s) { KyrBtn_SelectGISClick(s); };

    Memo_MGS = make<TMemo>(p, QStringLiteral("Memo_MGS"), QRect(8, 176, 612, 132));
    Memo_MGS->setReadOnly(true);
    Memo_MGS->setVisible(false);
}

// Passes the toggle's state to the link and to the other panel. The workers on this page do not
// read GisCtrlMode back; their context is captured from the button itself.
void TMainteForm::KyrBtn_SelectGISClick(QObject*)
{
    const bool on = KyrBtn_SelectGIS->Down();
    if (KyrCom)
        KyrCom->GisCtrlMode = on;
    // The multi-gas panel's twin shows the same mode.
    ShowMgsGisCtrl(on);
}

// ---------------------------------------------------------------- the state on the page

namespace
{
// Ordered by line: the position plus 1 is the line number, and the same position indexes
// LineOnDown.
const char* const kLineOnButtons[] = { "KyrBtn_MGSA_LineOn", "KyrBtn_MGSB_LineOn", "KyrBtn_MGSC_LineOn",
    "KyrBtn_MGSD_LineOn", "KyrBtn_MGSE_LineOn" };

// Pairs a spin edit's name with the state field it edits, so one loop can wire all of them and
// another can show them.
struct DegasSpin {
    const char* name;
    int TMGSMainteState::*field;
};
const DegasSpin kDegasSpins[] = { { "SpinEdit_DegasTime", &TMGSMainteState::SpinEdit_DegasTime },
    { "SpinEdit_EvacTime", &TMGSMainteState::SpinEdit_EvacTime },
    { "SpinEdit_NewDegasFlow1", &TMGSMainteState::SpinEdit_NewDegasFlow1 },
    { "SpinEdit_NewDegasEvacTime", &TMGSMainteState::SpinEdit_NewDegasEvacTime },
    { "SpinEdit_NewDegasFlow2", &TMGSMainteState::SpinEdit_NewDegasFlow2 } };

// Points into GasService and is null until both the service and its MGSCtrl exist. The handlers
// ask for it again on each call instead of keeping the pointer, so they also cope with a service
// that has gone.
TMGSMainteState* mainteState()
{
    return GasService && GasService->MGSCtrl ? &GasService->Mainte : nullptr;
}

// The flow rate's up-down steps the rate in tenths.
constexpr int kFlowRateTenthsMax = 100;
} // namespace

// Ties the page and the multi-gas state together in both directions: edits are written to the
// state, and a change of the state redraws the page. Without a state nothing is wired, so the gas
// service has to exist before this call.
void TMainteForm::SetupMGSPage()
{
    TMGSMainteState* state = mainteState();
    if (!state)
        return;
    state->Changed = [this] { ShowMGSState(); };
    for (const DegasSpin& d : kDegasSpins) {
        if (auto* spin = ControlAs<TSpinEdit>(d.name)) {
            // The range is set before OnChange is attached, so a value adjusted to fit it is not
            // written to the state during the first setup.
            spin->setMinValue(0);
            spin->setMaxValue(99999);
            const auto field = d.field;
            spin->OnChange = [this, spin, field](QObject*) {
                // While ShowMGSState fills the controls, their change events are ignored;
                // otherwise showing the state would write half-updated values back into it.
                if (TMGSMainteState* st = mainteState(); st && !showingMGSState_)
                    st->*field = spin->Value();
            };
        }
    }
    auto* rate = ControlAs<TEdit>("Edit_NewDegasFlowRate");
    if (rate) {
        rate->OnChange = [this, rate](QObject*) {
            if (TMGSMainteState* st = mainteState(); st && !showingMGSState_)
                st->Edit_NewDegasFlowRate = rate->Text();
        };
    }
    if (auto* updown = ControlAs<TUpDown>("UpDown_NewDegasFlowRate"); updown && rate) {
        // The positions are tenths, so 1 to 100 stands for rates from 0.1 to 10.0.
        updown->setMin(1);
        updown->setMax(kFlowRateTenthsMax);
        updown->OnClick = [rate, updown](QObject*, TUDBtnType) {
            // Only the text is changed here, for example to 2.5 at position 25. Storing the rate
            // is left to the edit's OnChange, the same route typed text takes.
            rate->setText(Format(QStringLiteral("%3.1f"), { updown->Position() / 10.0 }));
        };
    }
    // A line button shows the active line of the state.
    if (MGSCtrl) {
        const uint8_t active = MGSCtrl->GetActiveLine();
        for (int i = 0; i < 5; ++i)
            state->LineOnDown[static_cast<size_t>(i)] = active == i + 1 && MGSCtrl->GetOpenLine() == active;
    }
    ShowMGSState();
}

// Copies the whole state into the controls and skips those the window does not have. It can be
// called at any time, and calling it twice changes nothing more.
void TMainteForm::ShowMGSState()
{
    const TMGSMainteState* state = mainteState();
    if (!state)
        return;
    // Raised before the first control is touched and lowered after the last, so the OnChange
    // handlers from SetupMGSPage stay quiet in between.
    showingMGSState_ = true;
    if (auto* l = ControlAs<TLabel>("KyrLabel_NozzleCount"))
        l->setCaption(state->KyrLabel_NozzleCount);
    for (int v = 1; v <= 4; ++v)
        if (auto* l = qobject_cast<TLabel*>(Control(QStringLiteral("KyrLabel_MGSV%1Count").arg(v))))
            l->setCaption(state->KyrLabel_MGSCount[static_cast<size_t>(v - 1)]);
    for (int i = 0; i < 5; ++i)
        if (auto* b = ControlAs<TKyrBtn>(kLineOnButtons[i]))
            b->setDown(state->LineOnDown[static_cast<size_t>(i)]);
    for (const DegasSpin& d : kDegasSpins)
        if (auto* spin = ControlAs<TSpinEdit>(d.name))
            spin->setValue(state->*d.field);
    if (auto* rate = ControlAs<TEdit>("Edit_NewDegasFlowRate"))
        rate->setText(state->Edit_NewDegasFlowRate);
    if (auto* updown = ControlAs<TUpDown>("UpDown_NewDegasFlowRate")) {
        double value = 0.0;
        // Text that is not a usable number leaves the up-down where it was. Otherwise the rate is
        // rounded to the nearest tenth, so 2.46 becomes position 25.
        if (TryStrToCheckedFloat(state->Edit_NewDegasFlowRate, value, 1.0, kFlowRateTenthsMax / 10.0))
            updown->setPosition(static_cast<int>(std::lround(value * 10.0)));
    }
    showingMGSState_ = false;
}

// ---------------------------------------------------------------- buttons

void TMainteForm::wireMGSPage()
{
    // Toggles: down starts, up stops.
    const auto toggle = [this](const char* name, int group) {
        // A group with all buttons allowed up turns a push button into a latch, which is what lets
        // the click handlers read Down as start or stop.
        if (auto* b = ControlAs<TKyrBtn>(name)) {
            b->setGroupIndex(group);
            b->setAllowAllUp(true);
        }
    };
    toggle("KyrBtn_MGSEvac", kMGSEvacGroup);
    toggle("KyrBtn_MGSDegas", kMGSDegasGroup);
    toggle("KyrBtn_StartDegas", kStartDegasGroup);
    // The five line buttons share one group, so pressing one releases the others, in keeping with
    // the rule that one line is open at a time.
    for (const char* name : kLineOnButtons)
        toggle(name, kMGSLineGroup);
    makeAvailable("KyrBtn_MGSEvac", [this](QObject* s) { KyrBtn_MGSEvacClick(s); });
    makeAvailable("KyrBtn_MGSDegas", [this](QObject* s) { KyrBtn_MGSDegasClick(s); });
    makeAvailable("KyrBtn_StartDegas", [this](QObject* s) { KyrBtn_StartDegasClick(s); });
    // All five buttons use the same handler, which finds the line from the sender's object name.
    for (const char* name : kLineOnButtons)
        makeAvailable(name, [this](QObject* s) { KyrBtn_MGSLineOnClick(s); });
    makeAvailable("KyrBtn_DegasTimeSave", [this](QObject* s) { KyrBtn_DegasTimeSaveClick(s); });
    // The counter resets: the count starts again from 0.
    makeAvailable("KyrBtn_NozzleCountReset", [this](QObject*) {
        if (MGSCtrl)
            MGSCtrl->SetNozzleCounter(0);
    });
    for (int v = 1; v <= 4; ++v) {
        // The byte array is a named local so that its characters stay valid for the whole
        // makeAvailable call.
        const QByteArray name = QStringLiteral("KyrBtn_V%1CountReset").arg(v).toLatin1();
        // The valve number is captured by value because the loop variable is gone when the button
        // is clicked.
        makeAvailable(name.constData(), [this, v](QObject*) {
            if (MGSCtrl)
                MGSCtrl->setValveCounter(v, 0);
        });
    }
    if (Timer_Degas)
        Timer_Degas->OnTimer = [this] { Timer_DegasTimer(); };
}

// Brings the instrument into the state a sequence starts from: two valves closed, the SEM source
// stopped, the supplies off. KyrCom must not be null, which startMGSWorker checks first. The
// result tells whether the supplies were on, so that they can come back afterwards.
bool TMainteForm::prepareMGSWork()
{
    TKyrCom& k = *KyrCom;
    k.OpenIGValve(false);
    k.OpenSEFEValve(false);
    if (SemSourceStarted())
        StopSemSource();
    // The power state has to be read before the switch, as it could not be recovered from the
    // instrument later.
    const bool powerWasOn = StartupPowerOn();
    if (powerWasOn)
        SwitchStartupPower(false);
    return powerWasOn;
}

bool TMainteForm::mgsWorkerRunning() const
{
    return static_cast<bool>(MGSEvacThread) || static_cast<bool>(MGSDegasThread);
}

// The common start for evacuation and degassing. It takes ownership of the prepared thread, and on
// a refusal or a failed preparation that thread is destroyed without having run. The result false
// leaves it to the caller to release the button.
bool TMainteForm::startMGSWorker(TKyrBtn* button, TMGSThreadHandle& handle, std::unique_ptr<TMGSEvacThread> thread)
{
    if (!KyrCom)
        return false;
    // Two sequences on the same valves would undo each other's steps.
    if (mgsWorkerRunning()) {
        MessageDlg(QStringLiteral("A M.G.S. sequence is running. Please wait for its end or stop it."),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    try {
        // Blinking starts before the preparation, so the button shows activity while valves and
        // supplies are switched. The catch branch stops it again if a step throws.
        if (button)
            button->StartBlink();
        mgsPowerWasOn_ = prepareMGSWork();
    } catch (const Exception& e) {
        if (button)
            button->StopBlink();
        HandleException(e);
        return false;
    }
    thread->RecoverPower = mgsPowerWasOn_;
    // The worker may outlast the button. The QPointer becomes null when the button is destroyed,
    // and mgsWorkerEnded accepts null.
    QPointer<TKyrBtn> starter(button);
    thread->OnTerminate = [this, starter] { mgsWorkerEnded(starter.data()); };
    // Set before Start, like the thread's own fields, so that the end handler clears the value of
    // this run and is not overwritten by it.
    mgsWorkerButton_ = button;
    handle.Start(std::move(thread), this);
    return true;
}

// Runs when the sequence has ended, whether by itself or after a stop request. It is the place
// where the blinking stops and the button comes up, so the stop branches of the click handlers
// only need to send their request.
void TMainteForm::mgsWorkerEnded(TKyrBtn* button)
{
    if (button) {
        button->StopBlink();
        button->setDown(false);
    }
    mgsWorkerButton_ = nullptr;
    // The worker switched the supplies on through its own link; the start-up
    // window's button shows it.
    if (mgsPowerWasOn_)
        ShowStartupPowerOn();
    // Cleared so that the next run does not inherit the power state of this one.
    mgsPowerWasOn_ = false;
    ShowMGSState();
}

void TMainteForm::StopMGSPageWorkers()
{
    // Only a sequence started from a button on this tab is stopped. One started through
    // StartReservoirDegas with a button elsewhere, or with none, keeps running.
    if (mgsWorkerButton_ && TabSheet_MGS && TabSheet_MGS->isAncestorOf(mgsWorkerButton_)) {
        MGSEvacThread.RequestStop();
        MGSDegasThread.RequestStop();
    }
}

void TMainteForm::KyrBtn_MGSEvacClick(QObject*)
{
    auto* button = ControlAs<TKyrBtn>("KyrBtn_MGSEvac");
    if (!button)
        return;
    // The button has already changed when the click arrives, so up means stop. The request does
    // not wait for the worker; mgsWorkerEnded follows when it has finished.
    if (!button->Down()) {
        MGSEvacThread.RequestStop();
        return;
    }
    const TMGSMainteState* state = mainteState();
    const int32_t evacTime = state ? state->SpinEdit_EvacTime : 120;
    // The GIS mode is captured here in the window's code, so switching the toggle later does not
    // affect a sequence already under way.
    auto thread = std::make_unique<TMGSEvacThread>(TMGSThreadContext::Capture(KyrBtn_SelectGIS->Down()), evacTime, 0);
    if (!startMGSWorker(button, MGSEvacThread, std::move(thread)))
        button->setDown(false);
}

void TMainteForm::KyrBtn_MGSDegasClick(QObject*)
{
    auto* button = ControlAs<TKyrBtn>("KyrBtn_MGSDegas");
    if (!button)
        return;
    if (!button->Down()) {
        MGSDegasThread.RequestStop();
        return;
    }
    const TMGSMainteState* state = mainteState();
    if (!MGSCtrl || !state) {
        button->setDown(false);
        return;
    }
    const uint8_t line = MGSCtrl->GetActiveLine();
    // Number 6 is the reservoir, whose gas sits in element 5 of LineGas; the other numbers go
    // through GetLineGas.
    TGasGunData* gas = line == 6 ? MGSCtrl->LineGas[5].Gas : MGSCtrl->GetLineGas(line);
    if (line >= 1 && line <= 5 && !gas) {
        MessageDlg(QStringLiteral("No gas is assigned to M.G.S. Line %1.\r\nThe line is not degassed.")
                       .arg(QChar(QLatin1Char('A').unicode() + line - 1)),
            TMsgDlgType::mtError, mbOK);
        button->setDown(false);
        return;
    }
    const int32_t channel = gas ? gas->MGSValveNo : 0;
    const TMGSThreadContext context = TMGSThreadContext::Capture(KyrBtn_SelectGIS->Down());
    std::unique_ptr<TMGSEvacThread> thread;
    if (gas && gas->NewDegasType && line >= 1 && line <= 5) {
        // The raised flow goes to the line's mass-flow controller in percent:
        // a rate that would ask more than 100 % is refused.
        double rate = 0.0;
        const QString text = state->Edit_NewDegasFlowRate.trimmed();
        // The rate multiplies the gas's normal flow, so the limit is 100 divided by FlowValue, but
        // no more than 10. A flow of 25 % allows a rate of 4.00; a flow of 5 % would allow 20 and
        // is held at 10. A flow of 0 skips the division.
        const double limit = gas->FlowValue > 0.0 ? std::min(kFlowRateTenthsMax / 10.0, 100.0 / gas->FlowValue)
                                                  : kFlowRateTenthsMax / 10.0;
        // Unreadable text, zero, negative numbers and rates over the limit are all refused before
        // a thread is made, so nothing has been switched at that point.
        if (!TryStrToCheckedFloat(text, rate, 1.0, kSingleLimit) || rate <= 0.0 || rate > limit) {
            MessageDlg(Format(QStringLiteral("Flow Rate \"%s\" is out of range: a number above 0 and at most %4.2f "
                                             "(%s flows %4.2f %%, at most 100 %%)."),
                           { text, limit, gas->GasName, gas->FlowValue }),
                TMsgDlgType::mtError, mbOK);
            button->setDown(false);
            return;
        }
        thread = std::make_unique<TMGSGasFlowDegasThread>(context, state->SpinEdit_NewDegasEvacTime,
            state->SpinEdit_NewDegasFlow2, state->SpinEdit_NewDegasFlow1, rate, line, channel);
    } else {
        thread = std::make_unique<TMGSDegasThread>(context, state->SpinEdit_EvacTime, state->SpinEdit_DegasTime, line,
            channel);
    }
    if (!startMGSWorker(button, MGSDegasThread, std::move(thread)))
        button->setDown(false);
}

// Always degasses number 6, the reservoir, whichever line is active. Without a multi-gas state it
// falls back to 120 for evacuation and 60 for degassing. The button may be null, for a caller that
// has none to blink or release.
void TMainteForm::StartReservoirDegas(TKyrBtn* button, int32_t channel)
{
    const TMGSMainteState* state = mainteState();
    const int32_t evacTime = state ? state->SpinEdit_EvacTime : 120;
    const int32_t degasTime = state ? state->SpinEdit_DegasTime : 60;
    auto thread = std::make_unique<TMGSDegasThread>(TMGSThreadContext::Capture(KyrBtn_SelectGIS->Down()), evacTime,
        degasTime, static_cast<uint8_t>(6), channel);
    if (!startMGSWorker(button, MGSDegasThread, std::move(thread)) && button)
        button->setDown(false);
}

void TMainteForm::KyrBtn_StartDegasClick(QObject*)
{
    auto* button = ControlAs<TKyrBtn>("KyrBtn_StartDegas");
    if (!button || !Timer_Degas)
        return;
    if (!button->Down()) {
        Timer_Degas->setEnabled(false);
        // The button can also be released while it is still waiting for another sequence. Only a
        // worker that this button started is stopped, so that other sequence goes on.
        if (mgsWorkerButton_ == button)
            MGSDegasThread.RequestStop();
        return;
    }
    // The degas timer starts the reservoir degassing as soon as no other
    // multi-gas sequence holds the valves.
    button->StartBlink();
    Timer_Degas->setEnabled(true);
}

// Each tick checks whether the waiting start is still wanted and possible. A button that has come
// up ends the waiting.
void TMainteForm::Timer_DegasTimer()
{
    auto* button = ControlAs<TKyrBtn>("KyrBtn_StartDegas");
    if (!button || !button->Down()) {
        Timer_Degas->setEnabled(false);
        return;
    }
    // The timer stays enabled here, so the next tick tries again until the other sequence has
    // ended.
    if (mgsWorkerRunning())
        return;
    // Switched off before the start, so that a tick arriving during the preparation or an error
    // message cannot start the sequence a second time.
    Timer_Degas->setEnabled(false);
    TGasGunData* wgas = MGSCtrl ? MGSCtrl->LineGas[5].Gas : nullptr;
    StartReservoirDegas(button, wgas ? wgas->MGSValveNo : 0);
}

// Opens or closes one gas line and then shows the result from the state, not from the click. A
// button whose line did not open therefore comes up again by itself.
void TMainteForm::KyrBtn_MGSLineOnClick(QObject* Sender)
{
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    TMGSMainteState* state = mainteState();
    if (!button || !MGSCtrl || !state)
        return;
    int line = 0;
    for (int i = 0; i < 5; ++i)
        if (button->objectName() == QLatin1String(kLineOnButtons[i]))
            line = i + 1;
    // Zero means the sender is none of the five line buttons; the index line - 1 below relies on
    // this exit.
    if (line == 0)
        return;
    try {
        if (!button->Down()) {
            // Closes only if the released button's line is still the active one, so that releasing
            // it cannot shut a different line.
            if (MGSCtrl->GetActiveLine() == line)
                MGSCtrl->CloseLine();
            state->LineOnDown[static_cast<size_t>(line - 1)] = false;
            ShowMGSState();
            return;
        }
        // One line at a time: whatever is open closes before the new line
        // opens with its gas.
        MGSCtrl->CloseAllLines();
        state->LineOnDown.fill(false);
        // OpenLine takes no line number and works on the active line, so the line has to be chosen
        // first.
        MGSCtrl->SetActiveLine(static_cast<uint8_t>(line));
        const bool opened = MGSCtrl->OpenLine();
        state->LineOnDown[static_cast<size_t>(line - 1)] = opened;
    } catch (const Exception& e) {
        // If closing, choosing or opening throws, the line counts as not open. The redraw after
        // the catch then brings its button up.
        state->LineOnDown[static_cast<size_t>(line - 1)] = false;
        HandleException(e);
    }
    ShowMGSState();
}

void TMainteForm::KyrBtn_DegasTimeSaveClick(QObject*)
{
    if (!MGSCtrl)
        return;
    // Success is silent; only a failed write is reported, with the path of the file concerned.
    if (!MGSCtrl->SaveDegasParams())
        MessageDlg(TMGSCtrl::FilePath() + QStringLiteral(": the degas times could not be written."),
            TMsgDlgType::mtError, mbOK);
}
