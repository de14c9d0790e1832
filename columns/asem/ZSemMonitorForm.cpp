/*
 * Shows what the column reports over CAN in a tabbed window and guards the column when its cooling
 * water stops. Rows made while building pair a value label with a function that reads the shared
 * `CANCom`. A polling timer asks the column for fresh data, then rewrites the rows of the page in
 * front. When that poll finds no water flow, it starts a second timer, which walks through power
 * off, cooling and a power-on question. `waterFlowState_` links the two timers: polling starts a
 * recovery only from idle, and the recovery returns to idle when the operator agrees to restore
 * power.
 */
#include "columns/asem/ZSemMonitorForm.h"

#include <cmath>

#include <QFont>

#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

TForm_ZSemMonitor* Form_ZSemMonitor = nullptr;

namespace zsemmonitorform
{
// The pause between two steps of the recovery, counted from the end of one step because the timer
// is off while a step runs.
constexpr int kRecoverMs = 500;
// Waited between switching the power off and reporting the lost water flow to the column. The wait
// is a `Sleep` on the GUI thread, so the window does not react meanwhile.
constexpr int kPowerOffSettleMs = 500;
// The wait window stays up at least this long; the recovery closes it.
constexpr int kWaitSeconds = 6000;
constexpr int kRowHeight = 22;
constexpr int kValueX = 96;
// Ends at the temperature caption because `showWaitMessage` appends the reading or a placeholder
// to it.
const QString kWaitText = QStringLiteral("Please Wait ...\r\n  SEM water flow has failed\r\n  Temperture : ");

// The whole-degree temperature last shown in the wait window.
int LastShownTemperature = 0;

QString monFmt(const char* format, double v)
{
    return Format(QLatin1String(format), { v });
}
// Right-aligns the number in eight columns, so 42 gets six leading spaces.
QString monInt(int32_t v)
{
    return Format(QStringLiteral("%8d"), { v });
}
// Puts the valve state into words. States 2 and 3 are errors that also name a position, and a
// value outside 0 to 3 falls to the default text instead of failing.
QString v3Text(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Close");
    case 1:
        return QStringLiteral("Open");
    case 2:
        return QStringLiteral("Error(Open)");
    case 3:
        return QStringLiteral("Error(Close)");
    default:
        return QStringLiteral("Unkown");
    }
}
// Makes a gauge label in the value column, starting at 0.0 until `fillShownPage` gives it a
// reading. The page is its Qt parent and deletes it.
TPowerLabel* monPowerLabel(QWidget* parent, const char* name, int y)
{
    auto* p = new TPowerLabel(parent);
    p->setObjectName(QLatin1String(name));
    p->move(kValueX, y);
    p->setVacData(0.0);
    return p;
}
} // namespace zsemmonitorform

// Builds the controls but leaves both timers stopped; polling begins in `FormCreate`.
TForm_ZSemMonitor::TForm_ZSemMonitor(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_ZSemMonitor"));
    setWindowTitle(QStringLiteral("H/W Monitor"));
    buildControls();
}

// Clears the global pointer only if it refers to this window, so deleting another instance leaves
// it valid.
TForm_ZSemMonitor::~TForm_ZSemMonitor()
{
    if (Form_ZSemMonitor == this)
        Form_ZSemMonitor = nullptr;
}

// Adds a caption and an empty value label, and stores the label with its page and text function in
// `rows_`. The function runs later, at each refresh while that page is in front, so it must not
// hold references to locals of the caller. The name must be unique across all pages, since
// `ValueLabel` searches by it.
void TForm_ZSemMonitor::addRow(
    TTabSheet* page, const QString& caption, const QString& name, int y, std::function<QString(TCANCom&)> text)
{
    adjustcontrols::Label(page, nullptr, caption, 8, y);
    auto* v = new TLabel(QString(), page);
    v->setObjectName(QStringLiteral("Label_") + name);
    v->setAutoSize(false);
    v->setGeometry(zsemmonitorform::kValueX, y, 96, 18);
    rows_.push_back({ page, v, std::move(text) });
}

// Finds a row's value label by the name given to `addRow`, which may contain spaces, as in "Gun Al
// X". The first match wins and an unknown name gives nullptr. Labels made outside `addRow`, such
// as `Label_PowerValue`, are not found here.
TLabel* TForm_ZSemMonitor::ValueLabel(const QString& name) const
{
    for (const Row& r : rows_)
        if (r.value->objectName() == QStringLiteral("Label_") + name)
            return r.value;
    return nullptr;
}

// Creates pages, rows and timers in one pass. Values that need colour, a gauge control or their
// own update rule are made as separate members instead of rows.
void TForm_ZSemMonitor::buildControls()
{
    namespace m = zsemmonitorform;
    setStayOnTop(true);
    setGeometry(1008, 256, 209, 684);
    setFont(QFont(QStringLiteral("MS PGothic")));

    PageControl_HWMonitor = new TPageControl(this);
    PageControl_HWMonitor->setObjectName(QStringLiteral("PageControl_HWMonitor"));
    PageControl_HWMonitor->setGeometry(0, 0, 209, 684);
    TabSheet_CANEO = new TTabSheet(PageControl_HWMonitor, QStringLiteral("CAN EO"));
    TabSheet_CANEO->setObjectName(QStringLiteral("TabSheet_CANEO"));
    TabSheet_EO2 = new TTabSheet(PageControl_HWMonitor, QStringLiteral("EO2"));
    TabSheet_EO2->setObjectName(QStringLiteral("TabSheet_EO2"));
    TabSheet_EHT = new TTabSheet(PageControl_HWMonitor, QStringLiteral("EHT"));
    TabSheet_EHT->setObjectName(QStringLiteral("TabSheet_EHT"));
    TabSheet_VAC = new TTabSheet(PageControl_HWMonitor, QStringLiteral("VAC"));
    TabSheet_VAC->setObjectName(QStringLiteral("TabSheet_VAC"));

    // "CAN EO": lens, alignment and scan values as the column reports them.
    struct EoRow {
        const char* caption;
        // Widens or converts the various column values to one integer type, so a single formatter
        // serves the whole page.
        std::function<int32_t(TCANCom&)> value;
        // The value label's name where the caption repeats on the page.
        const char* name = nullptr;
    };
    const std::vector<EoRow> eo {
        { "Mag", [](TCANCom& c) { return c.GetMag(); } },
        { "WD(nm)", [](TCANCom& c) { return c.GetWD(); } },
        { "Ap #", [](TCANCom& c) { return c.ApNo; } },
        { "CL Mode", [](TCANCom& c) { return c.CLMode; } },
        { "Focus C", [](TCANCom& c) { return c.GetOL(); } },
        { "Focus F", [](TCANCom& c) { return int32_t(c.GetOLFine()); } },
        { "Stigma X", [](TCANCom& c) { return int32_t(c.GetStigmaX()); } },
        { "Stigma Y", [](TCANCom& c) { return int32_t(c.GetStigmaY()); } },
        { "Gun Al X", [](TCANCom& c) { return int32_t(c.GetGunAlignOutX()); } },
        { "Gun Al Y", [](TCANCom& c) { return int32_t(c.GetGunAlignOutY()); } },
        { "Ap Al X", [](TCANCom& c) { return int32_t(c.GetApAlignX()); } },
        { "Ap Al Y", [](TCANCom& c) { return int32_t(c.GetApAlignY()); } },
        { "Shift X", [](TCANCom& c) { return int32_t(c.GetBeamShiftX()); } },
        { "Shift Y", [](TCANCom& c) { return int32_t(c.GetBeamShiftY()); } },
        { "Scan Rot", [](TCANCom& c) { return c.GetScanRotation(); } },
        { "Emi Scan", [](TCANCom& c) { return int32_t(c.EmiScanOn); } },
        { "Emi Amp", [](TCANCom& c) { return c.EmiScanAmp; } },
        { "Dyn Focus", [](TCANCom& c) { return int32_t(c.DynFocusOn); } },
        { "Amp", [](TCANCom& c) { return int32_t(c.DynFocusAmp); }, "DynFocusAmp" },
        { "Wobbler On", [](TCANCom& c) { return int32_t(c.WobblerOn); } },
        { "Target", [](TCANCom& c) { return int32_t(c.WobblerItem); } },
        { "Cycle", [](TCANCom& c) { return c.WobblerCycle; } },
        { "Amp", [](TCANCom& c) { return c.WobblerAmp; }, "WobblerAmp" },
        { "Step Amp", [](TCANCom& c) { return c.WobblerStepAmp; } },
    };
    int y = 8;
    for (const EoRow& r : eo) {
        // Copies the reader function into the row's lambda because `eo` is local and gone before
        // the first refresh. The name falls back to the caption; the two "Amp" rows carry names of
        // their own to stay distinct.
        addRow(TabSheet_CANEO, QLatin1String(r.caption), QLatin1String(r.name ? r.name : r.caption), y, [v = r.value](TCANCom& c) { return m::monInt(v(c)); });
        y += m::kRowHeight;
    }
    KyrBtn_AllUpdate = new TKyrBtn(TabSheet_CANEO);
    KyrBtn_AllUpdate->setObjectName(QStringLiteral("KyrBtn_AllUpdate"));
    KyrBtn_AllUpdate->setCaption(QStringLiteral("All update"));
    // Placed below the last row: 24 rows of 22 pixels from 8 leave `y` at 536, so the buttons sit
    // at 540 and the interval box at 570. A new row pushes them down.
    KyrBtn_AllUpdate->setGeometry(8, y + 4, 90, 25);
    KyrBtn_AllUpdate->OnClick = [this](QObject* s) { KyrBtn_AllUpdateClick(s); };
    KyrBtn_MonitorStart = new TKyrBtn(TabSheet_CANEO);
    KyrBtn_MonitorStart->setObjectName(QStringLiteral("KyrBtn_MonitorStart"));
    KyrBtn_MonitorStart->setCaption(QStringLiteral("Monitor Start"));
    KyrBtn_MonitorStart->setGeometry(104, y + 4, 90, 25);
    // A group of its own that may be all up makes the button a latch: one click starts the
    // monitor, the next stops it.
    KyrBtn_MonitorStart->setGroupIndex(1);
    KyrBtn_MonitorStart->setAllowAllUp(true);
    KyrBtn_MonitorStart->OnClick = [this](QObject* s) { KyrBtn_MonitorStartClick(s); };
    SpinEdit_TimerInterval = new TSpinEdit(TabSheet_CANEO);
    SpinEdit_TimerInterval->setObjectName(QStringLiteral("SpinEdit_TimerInterval"));
    SpinEdit_TimerInterval->setGeometry(104, y + 34, 90, 22);
    SpinEdit_TimerInterval->setMinValue(100);
    SpinEdit_TimerInterval->setMaxValue(5000);
    SpinEdit_TimerInterval->setSingleStep(100);
    SpinEdit_TimerInterval->setValue(500);
    // Attached after the starting value is set, because the handler uses `Timer_EOMonitor`, which
    // is created further down.
    SpinEdit_TimerInterval->OnChange = [this](QObject* s) { SpinEdit_TimerIntervalChange(s); };

    // "EO2".
    addRow(TabSheet_EO2, QStringLiteral("Var."), QStringLiteral("Var."), 8, [](TCANCom& c) { return c.GetEOFirmVersion(); });
    addRow(TabSheet_EO2, QStringLiteral("Alpha X"), QStringLiteral("Alpha X"), 30, [](TCANCom& c) { return m::monInt(c.AlphaX); });
    addRow(TabSheet_EO2, QStringLiteral("Alpha Y"), QStringLiteral("Alpha Y"), 52, [](TCANCom& c) { return m::monInt(c.AlphaY); });

    // "EHT": target, actual and monitor read-back of each supply.
    addRow(TabSheet_EHT, QStringLiteral("EHT Status"), QStringLiteral("EHT Status"), 8,
        [](TCANCom& c) { return Format(QStringLiteral("%8x"), { int32_t(c.EHTStatus) }); });
    // Describes a supply by pointers to members of `TCANCom`, so one loop can build the three rows
    // for each without naming an object yet.
    struct Supply {
        const char* name;
        int32_t TCANCom::*set;
        int32_t TCANCom::*actual;
        int32_t TCANCom::*monitor;
    };
    const Supply supplies[] = {
        { "EHT", &TCANCom::EHTSet, &TCANCom::EHTActual, &TCANCom::EHTMonit },
        { "ExtV", &TCANCom::ExtVSet, &TCANCom::ExtVActual, &TCANCom::ExtVMonit },
        { "ExtI", &TCANCom::ExtISet, &TCANCom::ExtIActual, &TCANCom::ExtIMonit },
        { "Filament", &TCANCom::FilSet, &TCANCom::FilActual, &TCANCom::FilMonit },
        { "Liner", &TCANCom::LinerSet, &TCANCom::LinerActual, &TCANCom::LinerMonit },
    };
    y = 36;
    for (const Supply& s : supplies) {
        adjustcontrols::Label(TabSheet_EHT, nullptr, QLatin1String(s.name), 8, y);
        const QString base = QLatin1String(s.name);
        // The supply name goes in front because the captions repeat for each supply; the EHT row
        // becomes `Label_EHTTarget`. The member pointer is captured by value and applied to the
        // column passed in at refresh.
        addRow(TabSheet_EHT, QStringLiteral("Target"), base + QStringLiteral("Target"), y + 18, [f = s.set](TCANCom& c) { return m::monInt(c.*f); });
        addRow(TabSheet_EHT, QStringLiteral("Actual"), base + QStringLiteral("Actual"), y + 36, [f = s.actual](TCANCom& c) { return m::monInt(c.*f); });
        addRow(TabSheet_EHT, QStringLiteral("Monitor"), base + QStringLiteral("Monitor"), y + 54,
            [f = s.monitor](TCANCom& c) { return m::monInt(c.*f); });
        // A block takes 80 pixels: heading, then rows at 18, 36 and 54. Five blocks from 36 leave
        // `y` at 436 for the power line.
        y += 80;
    }
    adjustcontrols::Label(TabSheet_EHT, nullptr, QStringLiteral("Power"), 8, y);
    // Not a row, because the polling timer writes it directly and keeps the old text when a poll
    // brings no value.
    Label_PowerValue = new TLabel(QStringLiteral("-1"), TabSheet_EHT);
    Label_PowerValue->setObjectName(QStringLiteral("Label_PowerValue"));
    Label_PowerValue->move(m::kValueX, y);

    // "VAC".
    addRow(TabSheet_VAC, QStringLiteral("IPS Status"), QStringLiteral("IPS Status"), 8, [](TCANCom& c) { return Format(QStringLiteral("%d"), { c.IPSState }); });
    addRow(TabSheet_VAC, QStringLiteral("V3"), QStringLiteral("V3"), 30, [](TCANCom& c) { return m::v3Text(c.V3State); });
    KyrBtn_GetVacStatus = new TKyrBtn(TabSheet_VAC);
    KyrBtn_GetVacStatus->setObjectName(QStringLiteral("KyrBtn_GetVacStatus"));
    KyrBtn_GetVacStatus->setCaption(QStringLiteral("Sort Status"));
    KyrBtn_GetVacStatus->setGeometry(8, 52, 90, 22);
    KyrBtn_GetVacStatus->OnClick = [this](QObject* s) { KyrBtn_GetVacStatusClick(s); };
    addRow(TabSheet_VAC, QStringLiteral("Bake Status"), QStringLiteral("Bake Status"), 80,
        [](TCANCom& c) { return Format(QStringLiteral("%d"), { int32_t(c.BakeState) }); });
    Label_BakeDetail = new TLabel(QString(), TabSheet_VAC);
    Label_BakeDetail->setObjectName(QStringLiteral("Label_BakeDetail"));
    Label_BakeDetail->move(8, 100);
    addRow(TabSheet_VAC, QStringLiteral("Fil Lock"), QStringLiteral("Fil Lock"), 122,
        [](TCANCom& c) { return Format(QStringLiteral("%d"), { int32_t(c.FilamentLock) }); });
    addRow(TabSheet_VAC, QStringLiteral("EHT Lock"), QStringLiteral("EHT Lock"), 144,
        [](TCANCom& c) { return Format(QStringLiteral("%d"), { int32_t(c.EHTLock) }); });
    addRow(TabSheet_VAC, QStringLiteral("SCI Lock"), QStringLiteral("SCI Lock"), 166,
        [](TCANCom& c) { return Format(QStringLiteral("%d"), { int32_t(c.SCILock) }); });
    adjustcontrols::Label(TabSheet_VAC, nullptr, QStringLiteral("Touch Status"), 8, 188);
    Label_TouchValue = new TLabel(QStringLiteral("NONE"), TabSheet_VAC);
    Label_TouchValue->setObjectName(QStringLiteral("Label_TouchValue"));
    Label_TouchValue->move(m::kValueX, 188);
    const char* gauges[] = { "PVG", "HVG", "IPS" };
    for (int i = 0; i < 3; ++i) {
        // Captions fall at 212, 240 and 268, two pixels below the tops of the gauge labels made
        // next. Those have fixed positions, so a change of spacing must be made in both places.
        adjustcontrols::Label(TabSheet_VAC, nullptr, QLatin1String(gauges[i]), 8, 212 + 28 * i);
    }
    PowerLabel_PVG = m::monPowerLabel(TabSheet_VAC, "PowerLabel_PVG", 210);
    PowerLabel_HVG = m::monPowerLabel(TabSheet_VAC, "PowerLabel_HVG", 238);
    PowerLabel_IPS = m::monPowerLabel(TabSheet_VAC, "PowerLabel_IPS", 266);
    addRow(TabSheet_VAC, QStringLiteral("SCA"), QStringLiteral("SCA"), 298, [](TCANCom& c) { return m::monFmt("%8.3f A", c.GetSCA()); });
    adjustcontrols::Label(TabSheet_VAC, nullptr, QStringLiteral("Water Flow"), 8, 320);
    Label_WaterFlowValue = new TLabel(QStringLiteral("Good"), TabSheet_VAC);
    Label_WaterFlowValue->setObjectName(QStringLiteral("Label_WaterFlowValue"));
    Label_WaterFlowValue->move(m::kValueX, 320);
    adjustcontrols::Label(TabSheet_VAC, nullptr, QStringLiteral("Temperature"), 8, 342);
    Label_TemperatureValue = new TLabel(QStringLiteral("-1.0"), TabSheet_VAC);
    Label_TemperatureValue->setObjectName(QStringLiteral("Label_TemperatureValue"));
    Label_TemperatureValue->move(m::kValueX, 342);

    // Brings the vacuum page to the front, so the first refresh fills that page.
    PageControl_HWMonitor->setActivePage(TabSheet_VAC);

    Timer_EOMonitor = new TTimer(this);
    // A placeholder, replaced by the value of the interval box when monitoring starts.
    Timer_EOMonitor->setInterval(500);
    Timer_EOMonitor->setEnabled(false);
    Timer_EOMonitor->OnTimer = [this] { Timer_EOMonitorTimer(); };
    // Started by a water failure and re-armed by its own handler after each unfinished step.
    Timer_WaterFlowRecover = new TTimer(this);
    Timer_WaterFlowRecover->setInterval(m::kRecoverMs);
    Timer_WaterFlowRecover->setEnabled(false);
    Timer_WaterFlowRecover->OnTimer = [this] { Timer_WaterFlowRecoverTimer(); };
}

// Starts from the idle water state, asks the column for its values and begins polling. The button
// is set down before its handler is called, because the handler reads the button's position and
// would otherwise stop the timer.
void TForm_ZSemMonitor::FormCreate(QObject*)
{
    waterFlowState_ = kWaterIdle;
    if (CANCom)
        CANCom->RequestAllUpdate();
    KyrBtn_MonitorStart->setDown(true);
    KyrBtn_MonitorStartClick(KyrBtn_MonitorStart);
}

// Starts or stops polling to match the button. The check for a water failure runs on the same
// timer and rests with it, while a recovery under way continues on its own timer and polls the
// vacuum status itself.
void TForm_ZSemMonitor::KyrBtn_MonitorStartClick(QObject*)
{
    if (KyrBtn_MonitorStart->Down()) {
        Timer_EOMonitor->setInterval(SpinEdit_TimerInterval->Value());
        Timer_EOMonitor->setEnabled(true);
    } else {
        Timer_EOMonitor->setEnabled(false);
    }
}

// Applies a new interval while the monitor runs. When it is stopped nothing needs doing, because
// starting reads the box again.
void TForm_ZSemMonitor::SpinEdit_TimerIntervalChange(QObject*)
{
    if (!Timer_EOMonitor->enabled())
        return;
    if (CANCom)
        CANCom->RequestAllUpdate();
    Timer_EOMonitor->setInterval(SpinEdit_TimerInterval->Value());
}

// Also requests the high-voltage values, which the request made at start and on an interval change
// does not ask for separately.
void TForm_ZSemMonitor::KyrBtn_AllUpdateClick(QObject*)
{
    if (!CANCom)
        return;
    CANCom->RequestAllUpdate();
    CANCom->RequestEHTAllUpdate();
}

void TForm_ZSemMonitor::KyrBtn_GetVacStatusClick(QObject*)
{
    if (CANCom)
        CANCom->RequestVacStatus();
}

// One polling round. The water check follows the vacuum poll so that it judges the latest flow
// state, and the page is filled last so that it shows what this round brought.
void TForm_ZSemMonitor::Timer_EOMonitorTimer()
{
    if (!CANCom)
        return;
    TCANCom& can = *CANCom;
    can.PollVacStatus();
    // Any flow value other than 1 counts as failed. The idle test lets a lasting failure start one
    // recovery; later rounds find the state changed and leave the recovery alone.
    if (can.WaterFlow != 1 && waterFlowState_ == kWaterIdle) {
        Timer_WaterFlowRecover->setEnabled(true);
        waterFlowState_ = kWaterFailed;
        // No reading of the cooling column yet.
        can.Temperature = -1.0;
    }
    can.PollLockStatus();
    can.PollAlpha();
    const int32_t power = can.PollEHTPowerStatus();
    // -1 means no value, so the last one stays on display. Others are padded to four hex digits:
    // 16 shows as 0010.
    if (power != -1)
        Label_PowerValue->setCaption(Format(QStringLiteral("%.4x"), { power }));
    can.PollHVReadback143();
    can.PollHVReadback145();
    can.PollHVReadback146();
    can.PollHVReadback144();
    can.PollHVReadback147();
    fillShownPage(can);
}

// Rewrites just the page in front, to spare work on hidden labels. A page turned to later keeps
// its old texts until the next round.
void TForm_ZSemMonitor::fillShownPage(TCANCom& can)
{
    namespace m = zsemmonitorform;
    // The cast relies on all pages of this control being `TTabSheet` objects, as built above.
    TTabSheet* shown = static_cast<TTabSheet*>(PageControl_HWMonitor->currentWidget());
    for (const Row& r : rows_)
        if (r.page == shown)
            r.value->setCaption(r.text(can));
    // These controls are not in `rows_`, so they are filled here, with red marking a touch or
    // missing water.
    if (shown == TabSheet_VAC) {
        Label_BakeDetail->setCaption(QStringLiteral("Bake: ") + TCANCom::BakeStatusText(can.BakeState));
        Label_TouchValue->setCaption(can.Touch ? QStringLiteral("ON") : QStringLiteral("NONE"));
        Label_TouchValue->setFontColor(can.Touch ? clRed : clBlack);
        PowerLabel_PVG->setVacData(can.GetPVG() * 100);
        PowerLabel_HVG->setVacData(can.GetHVG() * 100);
        PowerLabel_IPS->setVacData(can.GetIPSVacuum() * 100);
        const bool flow = can.WaterFlow == 1;
        Label_WaterFlowValue->setCaption(flow ? QStringLiteral("Good") : QStringLiteral("No Flow"));
        Label_WaterFlowValue->setFontColor(flow ? clBlack : clRed);
        Label_TemperatureValue->setCaption(m::monFmt("%4.1f", can.GetTemperature()));
    }
}

// Shows or updates the wait window. A negative temperature means no reading and appears as **.*,
// while 23.46 appears as 23.5. Cancel is hidden because the recovery decides when the window
// closes. Without a wait window the recovery goes on unseen.
void TForm_ZSemMonitor::showWaitMessage(double temperature)
{
    namespace m = zsemmonitorform;
    if (!Form_TimeWaitMessage)
        return;
    Form_TimeWaitMessage->SetWaitTime(m::kWaitSeconds);
    Form_TimeWaitMessage->SetMessage(
        temperature < 0 ? m::kWaitText + QStringLiteral("**.*") : m::kWaitText + m::monFmt("%4.1f", temperature));
    Form_TimeWaitMessage->SetCancelVisible(false);
    Form_TimeWaitMessage->Show();
}

// Runs one recovery step per tick: failed, cooling, ask, then idle.
void TForm_ZSemMonitor::Timer_WaterFlowRecoverTimer()
{
    namespace m = zsemmonitorform;
    // Stopped first because the question box below runs its own event loop, in which another tick
    // could enter this handler again and open a second box. The last line re-arms it.
    Timer_WaterFlowRecover->setEnabled(false);
    if (!CANCom)
        return;
    TCANCom& can = *CANCom;
    TKyrCom* link = can.GuiLink();
    switch (waterFlowState_) {
    // Nothing to recover, so the timer stays off.
    case kWaterIdle:
        return;
    case kWaterFailed: {
        // The error report needs the link, but the power goes off with or without it.
        if (link)
            link->RaiseSystemError(kErrWaterFlow);
        can.SetPowerState(false);
        Sleep(m::kPowerOffSettleMs);
        can.SetWaterFlowState(false);
        // Moves on at once, so the error and power-off are issued once per failure and later ticks
        // only watch the cooling.
        waterFlowState_ = kWaterCooling;
        const double t = can.GetTemperature();
        showWaitMessage(t);
        // Remembers the whole degrees on display, so the cooling step knows when the text is out
        // of date.
        m::LastShownTemperature = static_cast<int>(std::trunc(t));
        break;
    }
    case kWaterCooling: {
        const double t = can.GetTemperature();
        const int whole = static_cast<int>(std::trunc(t));
        // Renews the window on a change of whole degree only: 23.9 to 23.1 leaves it alone, 23.1
        // to 22.9 rewrites it.
        if (whole != m::LastShownTemperature) {
            showWaitMessage(t);
            m::LastShownTemperature = whole;
        }
        // Cooled alone is not enough: the column must report the water
        // flowing again before it is told so.
        can.PollVacStatus();
        // The lower bound rejects the -1.0 that stands for no reading, which would otherwise pass
        // as cooled.
        if (t > 0.0 && t < kCooledBelow && can.WaterFlow == 1) {
            can.SetWaterFlowState(true);
            waterFlowState_ = kWaterAskPower;
        }
        break;
    }
    // Power returns only when the operator agrees. Any other answer keeps this state, so the
    // question comes back after the next interval.
    case kWaterAskPower:
        if (MessageDlg(QStringLiteral("Water flow resumed. Power recover O.K. ?"), TMsgDlgType::mtConfirmation,
                mbOKCancel)
            == mrOk) {
            can.SetPowerState(true);
            // Back to idle, which lets the polling timer react to a new failure.
            waterFlowState_ = kWaterIdle;
            if (link) {
                link->ClearSystemError(kErrWaterFlow);
                link->ClearSystemError(kErrPowerRecover);
            }
            if (Form_TimeWaitMessage)
                Form_TimeWaitMessage->Close();
            // Leaves without re-arming, which ends the recovery.
            return;
        }
        break;
    default:
        break;
    }
    // Reached while the recovery is unfinished, to schedule the next step.
    Timer_WaterFlowRecover->setEnabled(true);
}
