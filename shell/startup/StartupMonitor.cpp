// The start-up screen's status timer: once a second it shows the lens values
// and the columns' lamps and pressures, brings the power, beam and chamber
// buttons into agreement with the hardware after a command, completes the
// gate-valve work, follows a running sample transfer and re-arms the server
// connection. Lamps and pressures are written only when they change.
#include <tuple>

#include <QLoggingCategory>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasService.h"

// Polls the instrument link and turns its readings into labels, lamps and button states, so the
// screen shows what the hardware reports and not merely what was clicked. The tick runs its steps
// in a fixed order that matters: one vacuum reading is shared by the valve, power and chamber
// steps, and step 10 settles whether the power button is enabled after steps 8 and 9 have touched
// it. Click handlers elsewhere in the form send commands and leave a button blinking or disabled;
// the tick takes it from there and ends the wait once the reported state fits.
Q_LOGGING_CATEGORY(lcStartupMonitor, "kyr.shell.monitor")

namespace
{
// The parent widget owns the new label by Qt's parent-child rule, so the caller keeps a plain
// pointer and does not delete it.
TKYRStatusLabel* makeLamp(QWidget* parent, const char* name, const QRect& r)
{
    auto* l = new TKYRStatusLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

TPowerLabel* makePressure(QWidget* parent, const char* name, const QRect& r)
{
    auto* l = new TPowerLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    l->setUnitTitle(QStringLiteral("Pa"));
    return l;
}

void captionLabel(QWidget* parent, const QRect& r, const QString& caption)
{
    auto* l = new TLabel(parent);
    l->setGeometry(r);
    l->setCaption(caption);
}

void setTextIfChanged(TLabel* label, const QString& text)
{
    if (label && label->Caption() != text)
        label->setCaption(text);
}

// The comparison is exact, so the smallest difference is written. A NaN reading is unequal to
// itself and is therefore written again on each call.
void setPressureIfChanged(TPowerLabel* label, double value)
{
    if (label && label->VacData() != value)
        label->setVacData(value);
}

// State and hint are compared separately, so a change of one does not rewrite the other.
void setLampIfChanged(TKYRStatusLabel* lamp, TKYRStatus state, const QString& hint)
{
    if (!lamp)
        return;
    if (lamp->State() != state)
        lamp->setState(state);
    if (lamp->toolTip() != hint)
        lamp->setToolTip(hint);
}

// A valve lamp: " OPEN" green or " CLOSE" blue, rewritten only on a change.
void showValve(TKYRStatusLabel* lamp, bool open, const QString& openHint, const QString& closeHint)
{
    if (!lamp)
        return;
    // The caption doubles as the memory of the last state shown. A lamp with neither text yet is
    // written on its first call; later calls with the same state do nothing. The leading space
    // belongs to the comparison, so the text tested and the text set must stay identical.
    if (open && lamp->Caption() != QLatin1String(" OPEN")) {
        lamp->setCaption(QStringLiteral(" OPEN"));
        lamp->setState(TKYRStatus::ssGREEN);
        lamp->setToolTip(openHint);
    } else if (!open && lamp->Caption() != QLatin1String(" CLOSE")) {
        lamp->setCaption(QStringLiteral(" CLOSE"));
        lamp->setState(TKYRStatus::ssBLUE);
        lamp->setToolTip(closeHint);
    }
}

void vacuumEvent(const QString& item, const QString& detail)
{
    // Without a vacuum log window the event is dropped.
    if (FormVacuumLog)
        (void)FormVacuumLog->AddEvent(item, detail);
}

// The four rules of a chamber's Evac / Vent pair against its state
// (0 vented, 1 venting, 2 evacuating, 3 evacuated). Returns true when the
// Evac button's blinking stopped on this tick.
bool followChamber(TKyrBtn* evac, TKyrBtn* vent, int32_t state, bool vacuumReady)
{
    bool evacDone = false;
    // A blinking button is waiting for its result, so the vacuum test applies here and not the
    // state number. After StopBlink this branch is closed, which is why the function returns true
    // for one tick per evacuation. A button that is up and not blinking while the state is 3
    // belongs to a chamber evacuated without a click here, and it goes down without blinking.
    if (evac->Blinking()) {
        if (vacuumReady) {
            evac->StopBlink();
            evacDone = true;
        }
    } else if (state == 3 && !evac->Down()) {
        evac->setDown(true);
    }
    if (vent->Blinking()) {
        if (state == 0)
            vent->StopBlink();
    } else if (state == 0 && !vent->Down()) {
        vent->setDown(true);
    }
    // States 2 and 1 with the button still up mean a run begun elsewhere. Example: state 2 and
    // Evac up puts Evac down and blinking; the blink test above has already passed, so the
    // earliest stop is the next tick, if the vacuum is ready by then.
    if (state == 2 && !evac->Down()) {
        evac->setDown(true);
        evac->StartBlink();
    }
    if (state == 1 && !vent->Down()) {
        vent->setDown(true);
        vent->StartBlink();
    }
    return evacDone;
}
} // namespace

void TStartupForm::CreateMonitorLabels()
{
    // Each reading has its name at its left, as the stage address and
    // optics groups have.
    for (const auto& [group, top, caption] : { std::tuple { GroupBox_SEM, 20, "Emission" },
             std::tuple { GroupBox_SEM, 44, "Gate Valve" }, std::tuple { GroupBox_SEM, 68, "Vacuum" },
             std::tuple { GroupBox_2ndFIB, 20, "Gate Valve" }, std::tuple { GroupBox_2ndFIB, 44, "Vacuum" } })
        captionLabel(group, QRect(12, top, 74, 20), QLatin1String(caption));
    // The tops repeat those of the name table above: rows 24 apart for labels 20 high. The names
    // end at 12 + 74 = 86 and the readings start at 90, so a moved row must be changed in both
    // places.
    SLabel_EmissionNow = makeLamp(GroupBox_SEM, "SLabel_EmissionNow", QRect(90, 20, 80, 20));
    SLabel_SEMValveNow = makeLamp(GroupBox_SEM, "SLabel_SEMValveNow", QRect(90, 44, 80, 20));
    VacValSEM = makePressure(GroupBox_SEM, "VacValSEM", QRect(90, 68, 110, 20));
    SLabel_2ndFIBValveNow = makeLamp(GroupBox_2ndFIB, "SLabel_2ndFIBValveNow", QRect(90, 20, 80, 20));
    VacVal2ndFIB = makePressure(GroupBox_2ndFIB, "VacVal2ndFIB", QRect(90, 44, 110, 20));
}

void TStartupForm::SetStatusText(const QString& Text)
{
    // Without a panel the text is dropped; no panel is created here.
    if (StsBarStartup->Panels().empty())
        return;
    StsBarStartup->Panels()[0].Text = Text;
    StsBarStartup->update();
}

void TStartupForm::TimerMonitorTimer()
{
    // 1. Neither main window shows the start-up application: this tick is
    // the last until the screen is activated again.
    const bool mainHere = Form_KyrMain && Form_KyrMain->AppIndex == 0;
    const bool subHere = Form_KyrMainSub && Form_KyrMainSub->AppIndex == 0;
    if (!mainHere && !subHere) {
        // There is no return here: the rest of this tick still runs and leaves the screen with
        // current values.
        TimerMonitor->setEnabled(false);
        TimerLogCnt->setEnabled(false);
    }
    // The timer is left running, so the readings start by themselves once a link exists.
    if (!KyrCom)
        return;
    TKyrCom& k = *KyrCom;
    // One handler covers steps 2 to 13. A link call that throws ends the tick at that point: what
    // was already shown stays, and the steps after it are left to the next tick.
    try {
        // 2. Optics.
        setTextIfChanged(CLHV, Format("%5.2fkV", { k.GetCLValue() }));
        setTextIfChanged(OLHV, Format("%5.2fkV", { k.GetOLValue() }));
        const std::pair<TLabel*, double> sets[] = { { CLSet, k.GetCLSet() }, { OLCSet, k.GetOLCSet() },
            { OLFSet, k.GetOLFSet() }, { OLSFSet, k.GetOLSFSet() }, { StigmaXSet, k.GetStigmaXSet() },
            { StigmaYSet, k.GetStigmaYSet() }, { FineXSet, k.GetFineXSet() }, { FineYSet, k.GetFineYSet() } };
        // The eight settings were read before the first of these labels is written. The factor 10
        // turns a setting of 7.25 into " 72.5%", so 10 stands for 100 percent.
        for (const auto& [label, value] : sets)
            setTextIfChanged(label, Format("%5.1f%%", { value * 10.0 }));

        // 3. Door group.
        if (GroupBoxDoor->isVisible()) {
            // Both conditions must hold. While the group is hidden, its three buttons keep the
            // enabled state they had last.
            const bool doorFree = k.GetVacuumStatus(27) <= 1 && k.GetValveState(18) == 1;
            BtnDoorOpen->setEnabled(doorFree);
            BtnDoorClose->setEnabled(doorFree);
            BtnSubEvac->setEnabled(!k.IsSubDoorOpen());
        }

        // 4. SEM group.
        if (GroupBox_SEM->isVisible()) {
            // The CAN column is read only when the option is set and CANCom exists; the option
            // alone falls to the other branch and its link readings.
            if (TransferOption(QStringLiteral("ASEM")) && CANCom) {
                // SEM Start follows the maintenance window's EHT button.
                if (const auto down = maintewindow::EHTOnShown())
                    KyrBtn_SEMStart->setDown(*down);
                // Both limits must be passed, and they are strict: a current of 25 with a voltage
                // of 150 leaves the lamp off, as does a current of exactly 20.
                const bool beam = CANCom->ExtIActual > 20 && CANCom->EHTActual > 200;
                setLampIfChanged(SLabel_EmissionNow, beam ? TKYRStatus::ssGood : TKYRStatus::ssOff,
                    beam ? QStringLiteral("SEM Beam On") : QStringLiteral("SEM Beam Off"));
                showValve(SLabel_SEMValveNow, CANCom->V3Open, QStringLiteral("SEM Gate Valve Open"),
                    QStringLiteral("SEM Gate Valve Close"));
                // The label's unit is Pa, so this source is scaled by 100: a reading of 2e-9 is
                // shown as 2e-7. The link's gun vacuum in the other branch is shown unscaled.
                setPressureIfChanged(VacValSEM, CANCom->GetIPSVacuum() * 100.0);
            } else {
                // SEM Start follows the maintenance window's acceleration button.
                if (const auto down = maintewindow::TFEAccOnShown())
                    KyrBtn_SEMStart->setDown(*down);
                // The acceleration counts as on below -0.3, so it reads negative: 0.8 with -5.0
                // lights the lamp, 0.8 with -0.1 does not.
                const bool beam = k.GetMSemEmiA() > 0.5 && k.GetMSemAccV() < -0.3;
                setLampIfChanged(SLabel_EmissionNow, beam ? TKYRStatus::ssGood : TKYRStatus::ssOff,
                    beam ? QStringLiteral("SEM Beam On") : QStringLiteral("SEM Beam Off"));
                showValve(SLabel_SEMValveNow, k.IsSEFEValveOpen(), QStringLiteral("SEM Gate Valve Open"),
                    QStringLiteral("SEM Gate Valve Close"));
                setPressureIfChanged(VacValSEM, k.GetGunVacuum());
            }
        }

        // 5. Tilt FIB group.
        if (GroupBox_2ndFIB->isVisible()) {
            showValve(SLabel_2ndFIBValveNow, k.IsIGValveOpen(), QStringLiteral("Gate Valve Open"),
                QStringLiteral("Gate Valve Close"));
            setPressureIfChanged(VacVal2ndFIB, k.GetFibColumnVacuum());
        }

        // Read once, so that steps 6, 8, 9 and 10 decide on the same value within a tick.
        const bool vacuumReady = !k.IsVacuumNotReady();
        // 6. Valve work: three interlock pulses once the vacuum is ready.
        if (ValveWorkPending && vacuumReady) {
            // BtnValveCloseClick zeroes the counter and sends one pulse of its own. Ticks with a
            // ready vacuum then count 1, 2, 3, and the third ends the valve work. A tick without
            // it neither pulses nor counts, so the three need not be consecutive.
            k.PulseInterlockReset();
            if (++InterlockResetCount >= 3) {
                SetStatusText(QString());
                k.SetValveWork(false);
                ValveWorkPending = false;
            }
        }

        // 7. Beam button against the control's beam.
        const bool beamOn = ActiveIonCtrlX1->BeamON();
        // An enabled button follows the beam. A disabled one is taken as waiting: it keeps its
        // position and is enabled once the beam matches it, so down and disabled with the beam
        // still off changes nothing.
        if (BtnBeamOn->Down()) {
            if (BtnBeamOn->isEnabled()) {
                if (!beamOn)
                    BtnBeamOn->setDown(false);
            } else if (beamOn) {
                BtnBeamOn->setEnabled(true);
            }
        } else {
            if (BtnBeamOn->isEnabled()) {
                if (beamOn)
                    BtnBeamOn->setDown(true);
            } else if (!beamOn) {
                BtnBeamOn->setEnabled(true);
            }
        }
        if (ActiveIonCtrlX1->IsBeamChanging())
            BtnBeamOn->StartBlink();
        else
            BtnBeamOn->StopBlink();

        // 8. Power button against the I.A.U supply.
        const bool iau = k.GetIAUPower();
        if (BtnPowerOn->Down()) {
            if (BtnPowerOn->isEnabled()) {
                // The supply went off without a click here: the button comes up and the event is
                // logged once, since the next tick finds both in agreement.
                if (!iau) {
                    BtnPowerOn->setEnabled(false);
                    BtnPowerOn->setDown(false);
                    BtnPowerOn->StopBlink();
                    BtnPowerOn->setEnabled(true);
                    vacuumEvent(QStringLiteral("Optics Power"), QStringLiteral("OFF"));
                }
            } else if (iau) {
                BtnPowerOn->setEnabled(true);
                BtnPowerOn->StopBlink();
                vacuumEvent(QStringLiteral("Optics Power"), QStringLiteral("ON"));
            }
        } else {
            if (BtnPowerOn->isEnabled()) {
                if (iau) {
                    BtnPowerOn->setEnabled(false);
                    BtnPowerOn->setDown(true);
                    BtnPowerOn->StopBlink();
                    BtnPowerOn->setEnabled(true);
                    vacuumEvent(QStringLiteral("Optics Power"), QStringLiteral("ON"));
                }
            } else if (!iau) {
                // The blink stops as soon as the supply is off, but the button and the OFF event
                // wait for a ready vacuum, for instance after a vent.
                BtnPowerOn->StopBlink();
                if (vacuumReady) {
                    BtnPowerOn->setEnabled(true);
                    vacuumEvent(QStringLiteral("Optics Power"), QStringLiteral("OFF"));
                }
            }
        }

        // 9. Main chamber.
        if (followChamber(BtnMainEvac, BtnMainVent, k.GetMainChamberState(), vacuumReady))
            BtnPowerOn->setEnabled(true);

        // 10. Power and SEM Start follow the vacuum.
        // A power command still waited for (blinking) keeps its button
        // disabled until the supply answers.
        BtnPowerOn->setEnabled(vacuumReady && (BtnPowerOn->isEnabled() || !BtnPowerOn->Blinking()));
        // This button has no waiting state to respect, so the vacuum alone decides.
        KyrBtn_SEMStart->setEnabled(vacuumReady);

        // 11. Sub chamber.
        const int32_t sub = k.GetSubChamberState();
        (void)followChamber(BtnSubEvac, BtnSubVent, sub, sub == 3);
        (void)followChamber(BtnSubEvacB, BtnSubVentB, sub, sub == 3);
        // The second pair's Evac button comes up again when the chamber is vented or venting. The
        // first pair has no such release.
        if (BtnSubEvacB->Down() && sub != 3 && sub != 2)
            BtnSubEvacB->setDown(false);

        // 12. A running transfer.
        TransferFollowUp();

        // 13. Connection.
        if (!WatchConnection && !k.GetOffline())
            Reconnect();
    } catch (const Exception& e) {
        qCWarning(lcStartupMonitor) << "status tick:" << e.Message();
    }
}
