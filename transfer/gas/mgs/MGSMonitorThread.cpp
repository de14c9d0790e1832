// The multi-gas status monitors: the maintenance window's MGS page and the
// multi-gas panel keep their valve, line, flow and pressure labels current
// and lock their valve controls while the gas heater is not ready.
#include <QCoreApplication>
#include <QSemaphore>

#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "transfer/gas/mgs/MGSValves.h"

namespace
{
// Polls the gas system over the worker's own link in rounds and hands the readings to the GUI
// thread as queued label updates. The constructor looks the widgets up by name once; Execute then
// opens the link and enters the virtual Monitor loop, whose Show helpers turn readings into posted
// calls. TemperatureStep keeps the panel and buttons in line with the gas temperature and
// remembers in ErrorShown what it last did. RoundDone ends a round by waiting until the GUI thread
// has run what was queued. The derived monitor reuses these helpers with its own loop and its own
// set of locked buttons.
const QStringList kTargetNames {
    "KyrLabel_LineAStatus", "KyrLabel_LineBStatus", "KyrLabel_LineCStatus", "KyrLabel_LineDStatus",
    "KyrLabel_LineEStatus", "PowerLabel_MGS_MainVac", "KyrLabel_MGSFlowA", "KyrLabel_MGSFlowB", "KyrLabel_MGSFlowC",
    "KyrLabel_MGSFlowD", "KyrLabel_MGSFlowE", "KyrBtn_MGSA_LineOn", "KyrBtn_MGSB_LineOn", "KyrBtn_MGSC_LineOn",
    "KyrBtn_MGSD_LineOn", "KyrBtn_MGSE_LineOn", "KyrBtn_MGSDegas", "Panel_MGSBase", "KyrLabel_MGSTempError",
    "KyrBtn_SelectGIS", "KyrLabel_MGSEvacValve", "KyrLabel_MGSGasValve", "KyrLabel_MGSGasNozzle",
    "KyrLabel_MGSEvacValve1", "KyrLabel_MGSEvacValve2", "KyrLabel_MGSVGValve", "KyrLabel_GasValve_CH1",
    "KyrLabel_GasValve_CH2", "KyrLabel_GasValve_CH3", "KyrLabel_GasValve_CH4", "KyrLabel_EvacValve_CH1",
    "KyrLabel_EvacValve_CH2", "KyrLabel_EvacValve_CH3", "KyrLabel_EvacValve_CH4",
};
// Each name here must also be in kTargetNames, because setTargetsEnabled looks only in Targets and
// silently passes over a name it does not find.
const QStringList kLineOnButtons { "KyrBtn_MGSA_LineOn", "KyrBtn_MGSB_LineOn", "KyrBtn_MGSC_LineOn",
    "KyrBtn_MGSD_LineOn", "KyrBtn_MGSE_LineOn" };
// A round waits at most this long at a time for the GUI thread before it
// checks for a stop again.
constexpr int kCatchUpSliceMs = 100;
} // namespace

// Must run on the GUI thread, since it walks the widget tree. Without a window Targets stays
// empty: the monitor still polls, but its updates find nothing to change.
TMGSMonitorThread::TMGSMonitorThread(const TMGSThreadContext& context, QWidget* window, int32_t interval)
    : TMGSThread(context)
    , Interval(interval)
{
    if (window) {
        for (const QString& name : kTargetNames) {
            // findChild searches descendants only, so the window itself is compared first. Names
            // the window lacks are left out, which lets one list serve different pages.
            QWidget* w = window->objectName() == name ? window : window->findChild<QWidget*>(name);
            if (w)
                Targets.insert(name, w);
        }
    }
    // Starting from the label's real state lets the first TemperatureStep act on a difference: a
    // label already visible is hidden, and the buttons enabled, once the temperature is good.
    if (QWidget* label = target(QStringLiteral("KyrLabel_MGSTempError")))
        ErrorShown = IsVclVisible(label);
}

QWidget* TMGSMonitorThread::target(const QString& name) const
{
    // Only the pointer's presence is read here; what it points at is used on
    // the GUI thread.
    auto it = Targets.find(name);
    return it == Targets.end() ? nullptr : it->data();
}

// The link has to be open before Monitor, which dereferences Link without a check. Monitor is
// virtual, so this one body serves both monitors.
void TMGSMonitorThread::Execute()
{
    OpenLink();
    Monitor();
    Sleep(100);
}

void TMGSMonitorThread::ShowText(const QString& name, const QString& text)
{
    auto it = Targets.find(name);
    if (it == Targets.end())
        return;
    // The call may run after the label was destroyed, so it carries a QPointer and tests it there.
    Post([w = it.value(), text] {
        if (w)
            SetCaption(w, text);
    });
}

void TMGSMonitorThread::ShowLines()
{
    // The stop flag is checked before each line, so a stop during one line's query skips the
    // remaining ones.
    for (int line = 1; line <= 5 && !Terminated(); ++line) {
        const QString letter = mgs::LineLetter(line);
        ShowText(QStringLiteral("KyrLabel_Line%1Status").arg(letter),
            letter + (mgs::IsLineOpen(*Link, line) ? QStringLiteral(" Open") : QStringLiteral(" Close")));
    }
}

// The format is filled in two passes: arg puts in the line letter, then Format the flow. With
// letter A and a flow of 12.34, "Flow %1  %3.1f%%" becomes "Flow A  %3.1f%%" and then "Flow A
// 12.3%". The %3 survives the first pass because arg replaces just the lowest-numbered marker.
void TMGSMonitorThread::ShowFlows(const char* format)
{
    for (int line = 1; line <= 5 && !Terminated(); ++line) {
        const QString letter = mgs::LineLetter(line);
        ShowText(QStringLiteral("KyrLabel_MGSFlow%1").arg(letter),
            Format(QString::fromLatin1(format).arg(letter), { mgs::GetLineFlow(*Link, line) }));
    }
}

bool TMGSMonitorThread::RoundDone()
{
    // Posted calls run in order, so this release comes after the label updates the round queued.
    // The semaphore is shared because a stop may end this method before the call has run, and the
    // call still needs it then.
    auto caughtUp = std::make_shared<QSemaphore>();
    Post([caughtUp] { caughtUp->release(); });
    while (!caughtUp->tryAcquire(1, kCatchUpSliceMs)) {
        if (Terminated())
            return false;
    }
    ++Rounds;
    return !Terminated();
}

void TMGSMonitorThread::Monitor()
{
    TKyrCom& k = *Link;
    while (!Terminated()) {
        ShowLines();
        if (Terminated())
            break;
        Sleep(50);
        ShowText(QStringLiteral("KyrLabel_MGSEvacValve"),
            k.IsMGSVEvacOpen() ? QStringLiteral("Evac Valve Open") : QStringLiteral("Evac Valve Close"));
        if (Terminated())
            break;
        Sleep(50);
        ShowText(QStringLiteral("KyrLabel_MGSGasValve"),
            k.IsMGSGasOpen() ? QStringLiteral("Gas Valve Open") : QStringLiteral("Gas Valve Close"));
        if (Terminated())
            break;
        Sleep(50);
        ShowText(QStringLiteral("KyrLabel_MGSGasNozzle"),
            k.IsMGSNozzleDown() ? QStringLiteral("Gas Nozzle Down") : QStringLiteral("Gas Nozzle Up"));
        if (Terminated())
            break;
        Sleep(50);
        // Stored in the member because ShowPressure takes no argument and reads it from there.
        Pressure = k.GetVacuumPressure();
        ShowPressure();
        if (Terminated())
            break;
        Sleep(50);
        ShowFlows("Flow %1  %3.1f%%");
        // Without MGS2 the channel labels are neither queried for nor written; they keep the text
        // they have.
        if (Ctx.MGS2) {
            for (int valve = 1; valve <= 4 && !Terminated(); ++valve) {
                Sleep(50);
                ShowText(QStringLiteral("KyrLabel_GasValve_CH%1").arg(valve),
                    mgs::IsGas4chOpen(k, valve) ? QStringLiteral("Gas Valve Open") : QStringLiteral("Gas Valve Close"));
            }
            for (int valve = 1; valve <= 4 && !Terminated(); ++valve) {
                Sleep(50);
                ShowText(QStringLiteral("KyrLabel_EvacValve_CH%1").arg(valve),
                    mgs::IsEvac4chOpen(k, valve) ? QStringLiteral("Evac Valve Open") : QStringLiteral("Evac Valve Close"));
            }
        }
        if (Terminated())
            break;
        Sleep(50);
        TemperatureStep();
        if (Terminated())
            break;
        Sleep(50);
        if (!RoundDone())
            break;
    }
}

void TMGSMonitorThread::ShowPressure()
{
    auto it = Targets.find(QStringLiteral("PowerLabel_MGS_MainVac"));
    if (it == Targets.end())
        return;
    // p is copied on the worker, so the GUI thread does not read Pressure while a later round
    // writes it. The cast gives null for a destroyed widget as well as for one of another type,
    // and both are skipped.
    Post([w = it.value(), p = Pressure] {
        if (auto* label = qobject_cast<TPowerLabel*>(w.data()))
            label->setVacData(p);
    });
}

void TMGSMonitorThread::setTargetsEnabled(const QStringList& names, bool on)
{
    // The pointers are collected first so that the whole group changes in a single queued call.
    QList<QPointer<QWidget>> widgets;
    for (const QString& name : names) {
        auto it = Targets.find(name);
        if (it != Targets.end())
            widgets << it.value();
    }
    Post([widgets, on] {
        for (const QPointer<QWidget>& w : widgets) {
            if (w)
                w->setEnabled(on);
        }
    });
}

void TMGSMonitorThread::DisableMainteControls()
{
    setTargetsEnabled(kLineOnButtons + QStringList { QStringLiteral("KyrBtn_MGSDegas") }, false);
}

void TMGSMonitorThread::EnableMainteControls()
{
    setTargetsEnabled(kLineOnButtons + QStringList { QStringLiteral("KyrBtn_MGSDegas") }, true);
}

void TMGSMonitorThread::TemperatureStep()
{
    if (!Ctx.RealHardware)
        return;
    // This is the value captured with the context; a later change in the window does not reach a
    // running monitor.
    Link->GisCtrlMode = Ctx.GisControl;
    // With GisControl set, neither reading is asked of the link. Otherwise both must be nonzero:
    // power 1 and ready 0 gives false.
    const bool good
        = Ctx.GisControl || (Link->GetGasTempPower() != 0 && Link->IsGasTempReady() != 0);
    auto panel = Targets.value(QStringLiteral("Panel_MGSBase"));
    auto label = Targets.value(QStringLiteral("KyrLabel_MGSTempError"));
    // Posted in each round, not just on a change, so a panel switched elsewhere in the meantime is
    // brought back in line.
    Post([panel, good] {
        if (panel && panel->isEnabled() != good)
            panel->setEnabled(good);
    });
    // Label and buttons change only when good and ErrorShown disagree. If good turns false while
    // ErrorShown is false, the label appears and the buttons are locked once; further bad rounds
    // skip both branches until good returns.
    if (good && ErrorShown) {
        ErrorShown = false;
        Post([label] {
            if (label)
                label->setVisible(false);
        });
        EnableMainteControls();
    } else if (!good && !ErrorShown) {
        ErrorShown = true;
        Post([label] {
            if (label) {
                SetCaption(label, QStringLiteral("  Gas Injector Temperature Error  "));
                label->setVisible(true);
            }
        });
        DisableMainteControls();
    }
}

// ---------------------------------------------------------------- the panel's monitor

void TMGSMonitorNewThread::Monitor()
{
    // Follows the base loop's pattern of short steps with stop checks between them, but reads two
    // gun evacuation valves, shows IsMGSVEvacOpen on the VG label, and has channel gas valves only
    // with MGS3.
    TKyrCom& k = *Link;
    while (!Terminated()) {
        ShowLines();
        if (Terminated())
            break;
        Sleep(50);
        ShowText(QStringLiteral("KyrLabel_MGSEvacValve1"),
            k.IsMGSGunEvacV1Open() ? QStringLiteral("Evac V1 Open") : QStringLiteral("Evac V1 Close"));
        ShowText(QStringLiteral("KyrLabel_MGSEvacValve2"),
            k.IsMGSGunEvacV2Open() ? QStringLiteral("Evac V2 Open") : QStringLiteral("Evac V2 Close"));
        if (Terminated())
            break;
        Sleep(50);
        ShowText(QStringLiteral("KyrLabel_MGSVGValve"),
            k.IsMGSVEvacOpen() ? QStringLiteral("VG Valve Open") : QStringLiteral("VG Valve Close"));
        if (Terminated())
            break;
        Sleep(50);
        ShowText(QStringLiteral("KyrLabel_MGSGasNozzle"),
            k.IsMGSNozzleDown() ? QStringLiteral("Nozzle Down") : QStringLiteral("Nozzle Up"));
        if (Terminated())
            break;
        Sleep(50);
        Pressure = k.GetVacuumPressure();
        ShowPressure();
        if (Terminated())
            break;
        Sleep(50);
        // ShowFlows is not used because this text has no line letter and shows two decimals: 12.34
        // gives "Flow 12.34%".
        for (int line = 1; line <= 5 && !Terminated(); ++line)
            ShowText(QStringLiteral("KyrLabel_MGSFlow%1").arg(mgs::LineLetter(line)),
                Format(QStringLiteral("Flow %4.2f%%"), { mgs::GetLineFlow(k, line) }));
        if (Ctx.MGS3) {
            for (int valve = 1; valve <= 4 && !Terminated(); ++valve) {
                Sleep(50);
                ShowText(QStringLiteral("KyrLabel_GasValve_CH%1").arg(valve),
                    mgs::IsGas4chOpen(k, valve) ? QStringLiteral("Gas Valve Open") : QStringLiteral("Gas Valve Close"));
            }
        }
        if (Terminated())
            break;
        Sleep(50);
        TemperatureStep();
        if (Terminated())
            break;
        Sleep(50);
        if (!RoundDone())
            break;
    }
}

void TMGSMonitorNewThread::ShowPressure()
{
    TMGSMonitorThread::ShowPressure();
}

// Unlike the base version, this leaves KyrBtn_MGSDegas alone; the enabling counterpart must cover
// the same buttons.
void TMGSMonitorNewThread::DisableMainteControls()
{
    setTargetsEnabled(kLineOnButtons, false);
}

void TMGSMonitorNewThread::EnableMainteControls()
{
    setTargetsEnabled(kLineOnButtons, true);
}
