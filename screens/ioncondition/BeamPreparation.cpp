// Before a beam is scanned its column must be on and its valve open. The
// preparation checks the column, tells the operator in a timed message what
// is missing, and opens the ion-gun valve or the SEM gun valve. The SEM
// valve is refused while a gas injector that does not tolerate the SEM is
// active or while the chamber pressure is too high.
//
// The messages inform and wait; they do not stop the preparation: the
// ion-gun valve is opened after any of them, so that a source that was busy
// or still coming up serves the scan as soon as it is ready. The result
// still tells the caller whether a message said the beam is not ready.

#include <QLoggingCategory>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/GasGuns.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/ioncondition/IonStatus.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "screens/ioncondition/PowerRefusal.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"
#include "transfer/gas/GasGunCtrl.h"

Q_DECLARE_LOGGING_CATEGORY(lcIonCondition)

namespace
{
constexpr int kMessageS = 5;
constexpr int kValveMessageS = 2;
constexpr int kV1MessageS = 1;
constexpr int kATypeAccOffVolts = 200;
constexpr double kEmissionOffBelow = 0.5;
constexpr double kAccOffAboveKV = -0.3;
constexpr double kSemValvePressurePa = 0.01;

// The start-up window's sample-load or sample-unload button is down.
bool sampleExchangeRuns()
{
    return StartupSampleExchangeRuns();
}

// The start-up window's power button is down; a window without it counts as power off.
bool powerOn()
{
    return StartupPowerOn();
}

bool eShowerWithNeutralizer()
{
    return MainChargeNeutralizerDown() && MainHasOption("MSEM2 Neutralizer");
}

void lightOff()
{
    if (KyrCom->IsLightOn())
        KyrCom->SetLight(false);
}

bool powerChecked()
{
    if (powerOn())
        return true;
    ShowTimedMessage(QStringLiteral("Now Power Off !!\r\n Please Check Power Status"), kMessageS);
    return false;
}
} // namespace

bool RefusedForPowerOff(uint8_t beam)
{
    if (beam == beamkind::Om || GetHardState() == kHardVirtual)
        return false;
    return !powerChecked();
}

void TScanCtrl::PrepareBeam(uint8_t beam)
{
    if (beam == beamkind::Om)
        return;
    (void)PrepareColumn(beam);
}

bool TScanCtrl::PrepareColumn(uint8_t beam)
{
    if (GetHardState() == kHardVirtual || sampleExchangeRuns() || !KyrCom)
        return false;
    try {
        if (IsSecondFIB() && SubFibContrastFixed() == false) {
            const bool firstWasSelected = KyrCom->GetFibSelect() == 0;
            KyrCom->SetFibSelect(1);
            const int wait = SubFibContrastWaitMs();
            if (firstWasSelected && wait > 0)
                Sleep(wait);
        }
        lightOff();

        if (beam == beamkind::Eb) {
            if (MainHasOption("ASEM")) {
                // The A-type column's gun valve is the column's own; only tell.
                if (!CANCom || CANCom->EHTActual < kATypeAccOffVolts)
                    ShowTimedMessage(QStringLiteral("Now ACC Off !!\r\n Please Check TFE Status"), kMessageS);
                (void)powerChecked();
                return false;
            }
            bool ready = true;
            if (KyrCom->GetMSemEmiA() < kEmissionOffBelow) {
                ShowTimedMessage(QStringLiteral("Now Emission Off !!\r\n Please Check TFE Status"), kMessageS);
                ready = false;
            }
            if (KyrCom->GetMSemAccV() > kAccOffAboveKV) {
                ShowTimedMessage(QStringLiteral("Now ACC Off !!\r\n Please Check TFE Status"), kMessageS);
                ready = false;
            }
            ready = powerChecked() && ready;
            OpenSemValve();
            return ready;
        }
        if (beam == beamkind::Ar)
            return powerChecked();

        // The ion beam.
        if (eShowerWithNeutralizer())
            OpenSemValve(); // the neutraliser uses the SEM gun
        const int code = StartupIonColumn() ? StartupIonColumn()->IntProperty(TActiveIonCtrlX::kStatusCodeProperty) : 0;
        ShowMainIonStatus(code);
        bool ready = true;
        if (code == kIonStatusBeamOff) {
            ShowTimedMessage(QStringLiteral("Now Emission Off !!\r\n Please Check ION Status"), kMessageS);
            ready = false;
        } else if (IonStatusCaption(code) == QLatin1String(" BUSY")) {
            ShowTimedMessage(QStringLiteral("Now ION Status Busy !!\r\n Please Check ION Status"), kMessageS);
            ready = false;
        }
        ready = powerChecked() && ready;
        if (!KyrCom->IsIGValveOpen()) {
            KyrCom->OpenIGValve(true);
            ShowTimedMessage(QStringLiteral("Please Wait.  Now V1 Open."), kV1MessageS);
        }
        return ready;
    } catch (const Exception& e) {
        qCWarning(lcIonCondition) << "the column of beam" << beam << "could not be prepared:" << e.Message();
        return false;
    }
}

void TScanCtrl::OpenSemValve()
{
    if (GetHardState() == kHardVirtual || sampleExchangeRuns() || !KyrCom)
        return;
    try {
        lightOff();
        if (KyrCom->IsSEFEValveOpen())
            return;
        if (IsGasInjectorActive()) {
            ShowTimedMessage(QStringLiteral("Can Not Open SEM Valve.\r\n  Gas Injector is Active."), kValveMessageS);
            return;
        }
        if (KyrCom->GetVacuumPressure() < kSemValvePressurePa) {
            KyrCom->OpenSEFEValve(true);
            ShowTimedMessage(QStringLiteral("Please Wait.\r\n Now SEM Valve Open."), kValveMessageS);
        } else {
            ShowTimedMessage(QStringLiteral("Can Not Open SEM Valve.\r\n  Vacuum Not Ready"), kMessageS);
        }
    } catch (const Exception& e) {
        qCWarning(lcIonCondition) << "the SEM valve could not be opened:" << e.Message();
    }
}

bool IsGasInjectorActive()
{
    if (!KyrCom)
        return false;
    // With the SEM pumped on its own, gases marked for use with the SEM may
    // flow while its valve is open; only the others block it.
    if (MainHasOption("SEM Differential Pumping") && (gasguns::Etch() || gasguns::Depo())) {
        for (TGasGunCtrl* list : { gasguns::Depo(), gasguns::Etch() }) {
            for (int i = 0; list && i < list->Count(); ++i) {
                TGasGunData* gas = list->GetGas(i);
                if (gas && !gas->SEMEnable && gas->IsValveOpen())
                    return true;
            }
        }
        return false;
    }
    return KyrCom->IsGasValveOpen() || KyrCom->IsGas2ValveOpen() || KyrCom->IsMGSWGasOpen() || KyrCom->IsMGSGasOpen();
}

void TBeamCtrl::PrepareBeam(uint8_t beam)
{
    if (beam == beamkind::Fib)
        (void)FibScanCtrl->PrepareColumn(beamkind::Fib);
    else if (beam == beamkind::Eb)
        EbScanCtrl->OpenSemValve();
}
