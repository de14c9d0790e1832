// The main window's signal tower.

#include <QLoggingCategory>

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/instrument/OleError.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/main/SignalTower.h"

// A one-second timer keeps the signal tower's lamps in step with the instrument. Each tick finds
// the installed kind of tower, reads the inputs which that kind depends on, lets TowerRule turn
// them into the wanted lamps and has ApplyTowerWish switch them. StartSignalTower puts the lamps
// out and starts the timer; with no tower installed, neither it nor the tick does anything.
Q_LOGGING_CATEGORY(lcTower, "kyr.shell.tower")

namespace
{
constexpr int kTowerTickMs = 1000;
// Status group 19 entries that light the Korvane tower's alarm lamp.
constexpr int kAlarmEntryA = 2;
constexpr int kAlarmEntryB = 20;
// Without the ion-column control the column counts as "Beam Off".
constexpr int kBeamOffCode = 1011;

int ionStatusCode()
{
    return StartupForm && StartupForm->ActiveIonCtrlX1 ? StartupForm->ActiveIonCtrlX1->StatusCode() : kBeamOffCode;
}
} // namespace

// May be called again: the lamps are reset and the existing timer is used once more.
void TForm_KyrMain::StartSignalTower()
{
    if (!Option || !KyrCom)
        return;
    const TowerKind kind = InstalledTower(*Option);
    if (kind == TowerKind::None)
        return;
    try {
        if (kind == TowerKind::TgNavi)
            SwitchTowerLamp(*KyrCom, TowerLamp::L4, false);
        SwitchTowerLamp(*KyrCom, TowerLamp::L1, false);
        SwitchTowerLamp(*KyrCom, TowerLamp::L2, false);
    } catch (const EOleError& e) {
        // A failed reset does not keep the timer from starting, so the ticks can still set the
        // lamps.
        qCWarning(lcTower) << "tower lamps not reset:" << e.message();
    }
    if (!TowerTimer) {
        TowerTimer = new TTimer(this);
        TowerTimer->setObjectName(QStringLiteral("TowerTimer"));
        TowerTimer->OnTimer = [this] { TowerTimerTimer(TowerTimer); };
    }
    TowerTimer->setInterval(kTowerTickMs);
    TowerTimer->setEnabled(true);
}

// Walks the list of hardware errors until a negative entry ends it, and only then asks the two
// alarm inputs. The walk keeps its place inside KyrCom, so it must begin with
// GetFirstHardwareError each time.
bool TForm_KyrMain::IsTowerAlarm()
{
    if (!KyrCom)
        return false;
    for (int i = KyrCom->GetFirstHardwareError(); i >= 0; i = KyrCom->GetNextHardwareError())
        if (i == kAlarmEntryA || i == kAlarmEntryB)
            return true;
    return KyrCom->IsAlarmInput1() || KyrCom->IsAlarmInput2();
}

void TForm_KyrMain::TowerTimerTimer(QObject*)
{
    if (!Option || !KyrCom)
        return;
    const TowerKind kind = InstalledTower(*Option);
    if (kind == TowerKind::None)
        return;
    try {
        // Inputs that the kind does not read below keep the initial values of TowerInputs.
        TowerInputs in;
        in.ionStatusCode = ionStatusCode();
        switch (kind) {
        case TowerKind::Vandis:
            in.iauPowerOn = KyrCom->GetIAUPower() != 0;
            in.holderPosition = KyrCom->GetHolderPosition();
            break;
        case TowerKind::Korvane:
            in.iauPowerOn = KyrCom->GetIAUPower() != 0;
            in.emissionCurrent = KyrCom->GetMSemEmiA();
            in.accVoltage = KyrCom->GetMSemAccV();
            in.alarm = IsTowerAlarm();
            in.vacuumNotReady = KyrCom->IsVacuumNotReady();
            break;
        case TowerKind::TgNavi:
            in.accVoltage = KyrCom->GetMSemAccV();
            break;
        case TowerKind::Patlite:
            in.vacuumNotReady = KyrCom->IsVacuumNotReady();
            in.holderPosition = KyrCom->GetHolderPosition();
            break;
        case TowerKind::None:
            break;
        }
        // Reached only when every read succeeded; an error on the way skips the switching for this
        // tick.
        ApplyTowerWish(*KyrCom, TowerRule(kind, in));
    } catch (const EOleError& e) {
        // The next tick tries again; a lamp left as it was is no danger.
        qCWarning(lcTower) << "tower tick failed:" << e.message();
    }
}
