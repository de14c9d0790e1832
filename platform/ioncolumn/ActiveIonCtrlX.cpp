/*
 * Links a host window to the ion source: commands, voltage changes and the poll timer act on
 * source_, then follow() brings the source up to the present time, tells the host what changed
 * through callbacks and redraws the panel. Starts go through readyToStart(), which asks the host
 * about the chamber and the controller about the gun supply. The fields shown_, raised_, warned_
 * and beamWasOn_ hold what was last seen or reported, so events go out on a change, not on every
 * poll. StartControl() must come first, because until then online_ is false and button commands
 * are ignored.
 */
#include "platform/ioncolumn/ActiveIonCtrlX.h"

#include <QComboBox>
#include <QEvent>
#include <QLoggingCategory>

#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/SockServers.h"

Q_LOGGING_CATEGORY(lcIonCtrl, "kyr.platform.ioncolumn")

namespace
{

constexpr int kChamberEvacuated = 3;
constexpr int kIonGunSupply = 0;
// Controller requests.
constexpr int kRequestPowerOn = 111;
constexpr int kRequestCLVoltage = 120;
// The condenser lens runs at this share of the acceleration voltage.
constexpr double kCLShare = 0.7;
constexpr int kFlowWarning = 1;
constexpr int kSupplyOffWarning = 2;

// A refused start for want of the gun supply is the operator's to mend with
// Power ON; only the conditions the controller cannot serve are alarms, so
// only those reach the host's hardware-error path.
bool ReportedAsAlarm(IonSourceError error)
{
    return error != IonSourceError::None && error != IonSourceError::SupplyOff;
}

// Maps button ids 0, 2 and 3 to places 0, 1 and 2 of shown_, as the ids have a gap and the array
// has none.
int ButtonSlot(int id)
{
    return id == 0 ? 0 : id == 2 ? 1 : 2;
}

} // namespace

TActiveIonCtrlX::TActiveIonCtrlX(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ActiveIonCtrlX1"));
    // The widget pointers have no value until buildPanel() has run, so it must come before
    // refreshPanel(). The timer stays off until StartControl().
    buildPanel();
    TimerPoll = new TTimer(this);
    TimerPoll->setObjectName(QStringLiteral("TimerPoll"));
    TimerPoll->setInterval(kPollMs);
    TimerPoll->setEnabled(false);
    TimerPoll->OnTimer = [this] { TimerPollTimer(); };
    refreshPanel();
}

TActiveIonCtrlX::~TActiveIonCtrlX()
{
    // host_ is a QPointer and reads null once the host is destroyed, so the filter is only taken
    // off a living host.
    if (host_)
        host_->removeEventFilter(this);
}

void TActiveIonCtrlX::StartControl()
{
    online_ = !ipAddress.trimmed().isEmpty() && ipAddress.trimmed() != QLatin1String("0.0.0.0");
    if (online_) {
        try {
            // An unreachable controller shows up as an exception; the control then carries on
            // offline instead of passing it to the caller.
            optics_ = CoSockOptics::Create();
        } catch (const EOleError& e) {
            qCWarning(lcIonCtrl) << "the ion-column controller cannot be reached:" << e.message();
            optics_.reset();
            online_ = false;
        }
    }
    qCInfo(lcIonCtrl) << "ion-column control" << (online_ ? "connected to" : "offline at") << ipAddress << Port;
    TimerPoll->setEnabled(true);
    if (online_) {
        if (OnChamberReq)
            OnChamberReq(0, 0);
        if (OnKyrComboChg)
            OnKyrComboChg(CbAcc->currentIndex(), true);
    }
    // With the source still off, shown_ is all false, so going online announces buttons 0 and 3 as
    // enabled; button 2 follows once emission starts.
    follow();
}

bool TActiveIonCtrlX::BeamON() const
{
    return source_.beamOn();
}

void TActiveIonCtrlX::setBeamON(bool on)
{
    if (!online_)
        return;
    if (on) {
        // A beam already on or coming up is left alone, which also spares the host the requests
        // that readyToStart() sends.
        if (!source_.beamOn() && !source_.beamStarting() && readyToStart())
            source_.startBeam(GetTickCount());
    } else {
        source_.stopBeam(GetTickCount(), true);
    }
    follow();
}

void TActiveIonCtrlX::setUserLevel(int level)
{
    userLevel_ = level;
    refreshPanel();
}

int TActiveIonCtrlX::StatusCode() const
{
    return online_ ? source_.statusCode() : IonSource::kBeamOff;
}

int TActiveIonCtrlX::StatusWord() const
{
    return source_.statusWord();
}

int TActiveIonCtrlX::IntProperty(int number) const
{
    switch (number) {
    case kStatusWordProperty:
        return StatusWord();
    case kStatusCodeProperty:
        return StatusCode();
    default:
        return 0;
    }
}

bool TActiveIonCtrlX::BoolProperty(int number) const
{
    return number == kAutoFlushOnProperty && source_.autoFlushOn();
}

double TActiveIonCtrlX::DoubleProperty(int number) const
{
    return number == kHoursToFlushProperty ? source_.hoursToFlush() : 0.0;
}

bool TActiveIonCtrlX::IsBeamChanging() const
{
    return online_ && source_.busy();
}

void TActiveIonCtrlX::ButtonCommand(int command)
{
    if (!online_)
        return;
    const int64_t now = GetTickCount();
    // Settles the stages that ended since the last poll, so that on or off is decided from the
    // present state.
    source_.advance(now);
    bool refused = false;
    switch (command) {
    case 0:
        // Switching off skips readyToStart(), so emission can be taken down whatever the chamber
        // or the supply reports.
        if (source_.emissionOn() || source_.emissionStarting()) {
            source_.toggleEmission(now);
            if (OnPowerOffReq)
                OnPowerOffReq();
        } else if (readyToStart()) {
            source_.toggleEmission(now);
        } else {
            refused = true;
        }
        break;
    case 2:
        if (source_.highVoltageOn() || source_.highVoltageStarting() || readyToStart())
            source_.toggleHighVoltage(now);
        else
            refused = true;
        break;
    case 3:
        // A start in progress counts as on, so a second press cancels it. During the cool-down
        // neither test holds, and a press starts the beam again.
        if (source_.beamOn() || source_.beamStarting())
            source_.stopBeam(now, false);
        else if (readyToStart())
            source_.startBeam(now);
        else
            refused = true;
        break;
    case 4:
        if (readyToStart())
            source_.heatThenStart(now);
        else
            refused = true;
        break;
    default:
        return;
    }
    follow();
    // The host put its button down with the command; a refused command
    // leaves the source as it was, so the button is told its state again.
    if (refused && OnChangeBtn) {
        // Command 4 has no button of its own; heating shows on button 3, so that one gets the
        // answer. follow() would stay silent here, because the state still equals shown_.
        const int id = command == 4 ? 3 : command;
        const ButtonState state = buttonState(id);
        OnChangeBtn(id, state.down, state.blink, state.enable);
    }
}

void TActiveIonCtrlX::SelectAcc(int item)
{
    if (item < 0 || item >= static_cast<int>(std::size(kAccItemsKV)))
        return;
    if (CbAcc->currentIndex() != item) {
        const QSignalBlocker quiet(CbAcc);
        CbAcc->setCurrentIndex(item);
    }
    if (online_)
        source_.selectAcc(kAccItemsKV[item], GetTickCount());
    // Offline the list still moves and the host hears of it with Enable false, but source_ keeps
    // its voltage.
    if (OnKyrComboChg)
        OnKyrComboChg(item, online_);
    follow();
}

// Accepts voltages outside the list too. The match is exact: 20.0 selects item 2, while 17.5 goes
// to the source and leaves the list where it was. Unlike SelectAcc(), this does not call
// OnKyrComboChg.
void TActiveIonCtrlX::setAccKV(double kV)
{
    for (int item = 0; item < static_cast<int>(std::size(kAccItemsKV)); ++item) {
        if (kAccItemsKV[item] == kV && CbAcc->currentIndex() != item) {
            const QSignalBlocker quiet(CbAcc);
            CbAcc->setCurrentIndex(item);
        }
    }
    if (online_)
        source_.selectAcc(kV, GetTickCount());
    follow();
}

void TActiveIonCtrlX::SetDisplayFlag(bool borrowed)
{
    borrowed_ = borrowed;
    layoutPanel();
}

void TActiveIonCtrlX::SetView(int view)
{
    view_ = view < 0 ? 0 : view;
    layoutPanel();
    refreshPanel();
}

void TActiveIonCtrlX::MoveToHost(QWidget* host, bool alignClient)
{
    if (host_ && host_ != host)
        host_->removeEventFilter(this);
    host_ = host;
    alignClient_ = alignClient;
    // The size is noted before the change of parent and put back when the panel is not to fill its
    // host.
    const QSize own = size();
    setParent(host);
    if (host) {
        host->installEventFilter(this);
        if (alignClient)
            setGeometry(host->rect());
        else
            setGeometry(QRect(QPoint(0, 0), own));
    }
    // Qt hides a widget when its parent changes, so it must be shown again. With a null host it
    // becomes a window of its own.
    show();
}

bool TActiveIonCtrlX::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && alignClient_ && event->type() == QEvent::Resize)
        setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

void TActiveIonCtrlX::TimerPollTimer()
{
    if (!online_)
        return;
    // While the chamber error stands, every poll asks the host again, so that follow() can
    // withdraw the error once ChamberState becomes 3.
    if (raised_ == IonSourceError::ChamberNotReady && OnChamberReq)
        OnChamberReq(0, 0);
    follow();
}

bool TActiveIonCtrlX::ionGunSupplyOn()
{
    if (!optics_)
        return false;
    WordBool on = kWordFalse;
    // A failed call counts as supply off, like a missing connection, so a start needs a definite
    // yes.
    return optics_->GetSupply(kIonGunSupply, on) == S_OK && on != kWordFalse;
}

bool TActiveIonCtrlX::readyToStart()
{
    // The callback runs before the test below, so a ChamberState set inside it already counts. The
    // chamber is checked first: if it is not evacuated, the supplies are not asked to come on.
    if (OnChamberReq)
        OnChamberReq(0, 0);
    if (ChamberState != kChamberEvacuated) {
        raiseError(IonSourceError::ChamberNotReady);
        return false;
    }
    if (!ionGunSupplyOn()) {
        if (OnSetOS9Req)
            OnSetOS9Req(kRequestPowerOn, 0.0);
        // The supply is read again right after the request. A host that has not switched it on by
        // the time the callback returns gets SupplyOff, and the command has to be given again.
        if (!ionGunSupplyOn()) {
            raiseError(IonSourceError::SupplyOff);
            return false;
        }
    }
    return true;
}

// Keeps one error standing at a time. Going from ChamberNotReady to SupplyOff sends OnError(-30),
// then OnWarning(2). The same error again only reaches source_, so repeated presses do not repeat
// the alarm.
void TActiveIonCtrlX::raiseError(IonSourceError error)
{
    source_.setError(error);
    if (raised_ == error)
        return;
    if (ReportedAsAlarm(raised_) && OnError)
        OnError(-static_cast<int>(raised_));
    raised_ = error;
    qCInfo(lcIonCtrl) << "ion source error" << static_cast<int>(error);
    if (ReportedAsAlarm(error)) {
        if (OnError)
            OnError(static_cast<int>(error));
    } else if (OnWarning) {
        OnWarning(kSupplyOffWarning);
    }
}

void TActiveIonCtrlX::follow()
{
    source_.advance(GetTickCount());
    if (online_) {
        // An error ends by itself when its cause has gone. The supply is read here only while
        // SupplyOff stands, and only the alarm is withdrawn with a negative code.
        const bool cleared = (raised_ == IonSourceError::ChamberNotReady && ChamberState == kChamberEvacuated)
            || (raised_ == IonSourceError::SupplyOff && ionGunSupplyOn());
        if (cleared) {
            const int withdrawn = static_cast<int>(raised_);
            raised_ = IonSourceError::None;
            source_.setError(IonSourceError::None);
            if (OnError && ReportedAsAlarm(static_cast<IonSourceError>(withdrawn)))
                OnError(-withdrawn);
        }
        if (source_.flowWarning() && !warned_) {
            warned_ = true;
            if (OnWarning)
                OnWarning(kFlowWarning);
        }
        if (!source_.flowWarning())
            warned_ = false;
        // Sent as the beam comes on, not on later polls: at 30 kV the value is 0.7 * 30 = 21 kV.
        if (source_.beamOn() && !beamWasOn_ && OnSetOS9Req)
            OnSetOS9Req(kRequestCLVoltage, kCLShare * source_.accKV());
        // Whoever watches the program's output (a remote run, a log) sees
        // the beam come on and go off.
        if (source_.beamOn() != beamWasOn_)
            qCInfo(lcIonCtrl) << (source_.beamOn() ? "ion beam ON" : "ion beam OFF");
        beamWasOn_ = source_.beamOn();
        for (int id : kButtonIds) {
            const ButtonState now = buttonState(id);
            ButtonState& last = shown_[ButtonSlot(id)];
            if (now == last)
                continue;
            // Stored before the callback, so a host that calls back into the control from it does
            // not get the same change twice.
            last = now;
            if (OnChangeBtn)
                OnChangeBtn(id, now.down, now.blink, now.enable);
        }
    }
    // Flips on each call: polling every 200 ms gives a blink period of 400 ms, and commands flip
    // it as well.
    blinkPhase_ = !blinkPhase_;
    refreshPanel();
}

TActiveIonCtrlX::ButtonState TActiveIonCtrlX::buttonState(int id) const
{
    ButtonState s;
    s.enable = online_;
    switch (id) {
    case 0:
        s.down = source_.emissionOn() || source_.emissionStarting();
        s.blink = source_.emissionStarting();
        break;
    case 2:
        s.down = source_.highVoltageOn() || source_.highVoltageStarting();
        s.blink = source_.highVoltageStarting();
        // High voltage cannot come on without emission, so its button opens only once emission is
        // at least starting.
        s.enable = online_ && (source_.emissionOn() || source_.emissionStarting());
        break;
    default:
        s.down = source_.beamOn() || source_.beamStarting() || source_.heating();
        // During the cool-down the beam button is already up but still reported as blinking.
        s.blink = source_.beamStarting() || source_.beamStopping() || source_.heating();
        break;
    }
    return s;
}
