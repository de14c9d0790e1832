/*
 * Watches the vacuum pressure on a timer and, when it stays at or above a threshold for the
 * decision time, stops the running process, switches the power off and shows a message page. The
 * watch takes its threshold and time from the edits at each step, so a valid entry counts before
 * it is saved; the fields carry the values between the edits and the settings file. Each edit also
 * remembers its last accepted text, which stands in while the typed one is refused. The
 * constructor leaves the timer off, and FormCreate starts it once the edits are filled.
 */
#include "transfer/vacuum/FormVacuumAlert.h"

#include <cmath>
#include <type_traits>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTabBar>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/TransferPaths.h"

Q_LOGGING_CATEGORY(lcVacuumAlert, "kyr.transfer.vacuumalert")

TFormVacuumAlert* FormVacuumAlert = nullptr;

namespace
{

// The same section name stands in kVacAlertFile below; reading and writing use this constant, so
// the two must agree.
const QString kFormVacuumAlertSection = QStringLiteral("ALERT_PARA");
// Timer periods: 10 s with a sample inside, 2 s without one, and 1 s while high pressure is being
// timed. The last one replaces the others, so the decision time is checked about once a second.
constexpr int kIdleSampleMs = 10000;
constexpr int kIdleMs = 2000;
constexpr int kPendingMs = 1000;

// Machine kinds: 0 KYR-C, 3 KYR-D, 5 KYR-DE.
bool lowLoadingRatio(uint8_t machine)
{
    return machine == 0 || machine == 3 || machine == 5;
}

TEdit* edit(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 24);
    return e;
}

void label(QWidget* parent, const char* text, int x, int y)
{
    auto* l = new TLabel(QLatin1String(text), parent);
    l->move(x, y);
}

// Releases a down toggle and runs its click handler, as the operator would.
bool release(TSpeedButton* button)
{
    if (!button || !button->Down())
        return false;
    // The button is up before its handler runs, so the handler sees the state that a release by
    // hand would leave.
    button->setDown(false);
    button->Click();
    return true;
}

// What an alert edit takes. The decision time is kept in int32
// milliseconds; a threshold is a mantissa of one decimal ("%3.1f") times a
// power of ten of at most two digits ("%3d"), in Pa.
struct AlertField {
    const char* name;
    double lo, hi;
    // Set for the exponents, which are cast to int32 when read; a fraction would be lost there.
    bool whole;
};
// The upper bound keeps the milliseconds within int32: 2147483 s gives 2147483000, below the limit
// of 2147483647, while one second more would pass it.
constexpr AlertField kDecisionTimeField { "Alert Dicision Time (Sec.)", 0, 2147483, false };
constexpr AlertField kLoadValueField { "Alert Threshold for Loading (Pa)", 0.1, 9.9, false };
constexpr AlertField kLoadRatioField { "Alert Threshold for Loading x 10^", -99, 99, true };
constexpr AlertField kProcValueField { "Alert Threshold for Processing (Pa)", 0.1, 9.9, false };
constexpr AlertField kProcRatioField { "Alert Threshold for Processing x 10^", -99, 99, true };
// Name of the property in which each edit keeps its last accepted text; TakeAlertEdit and
// alertValue fall back on it.
const char* const kTakenText = "takenText";

// The alert's decision time and its two thresholds (mantissa x 10^exponent
// Pa), with the editors' ranges. A key missing or refused keeps the
// window's value; the exponent for loading starts at -2 on some machines.
const settings::File kVacAlertFile {
    "VacAlertParaFile.ini",
    "TFormVacuumAlert",
    false,
    {
        { "ALERT_PARA", "DecisionTime", settings::Type::Integer, "10000", 0, 2147483000, "ms", false, "" },
        { "ALERT_PARA", "LoadVacParaVal", settings::Type::Float, "1.0", 0.1, 9.9, "Pa", false, "" },
        { "ALERT_PARA", "LoadVacParaRatio", settings::Type::Integer, "-3", -99, 99, "", false, "" },
        { "ALERT_PARA", "ProcVacParaVal", settings::Type::Float, "1.0", 0.1, 9.9, "Pa", false, "" },
        { "ALERT_PARA", "ProcVacParaRatio", settings::Type::Integer, "-3", -99, 99, "", false, "" },
    },
};
const settings::Declare kDeclareVacAlertFile(kVacAlertFile);

} // namespace

TFormVacuumAlert::TFormVacuumAlert(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormVacuumAlert"));
    setWindowTitle(QStringLiteral("Vacuum Alert"));
    resize(420, 250);
    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 420, 250);
    TabSheetOption = new TTabSheet(PageControl1, QStringLiteral("Option"));
    TabSheetOption->setObjectName(QStringLiteral("TabSheetOption"));
    TabSheetMessage = new TTabSheet(PageControl1, QStringLiteral("Message"));
    TabSheetMessage->setObjectName(QStringLiteral("TabSheetMessage"));
    // The pages are chosen by the program; their tabs are not shown.
    if (QTabBar* bar = PageControl1->findChild<QTabBar*>())
        bar->hide();

    PanelAlertOption = new TPanel(TabSheetOption);
    PanelAlertOption->setObjectName(QStringLiteral("PanelAlertOption"));
    PanelAlertOption->setGeometry(4, 4, 404, 232);
    label(PanelAlertOption, "Alert Threshold for Loading", 12, 10);
    EditLoadVacParaValue = edit(PanelAlertOption, "EditLoadVacParaValue", 24, 32, 60);
    label(PanelAlertOption, "x 10^", 92, 36);
    EditLoadVacParaRatio = edit(PanelAlertOption, "EditLoadVacParaRatio", 136, 32, 44);
    label(PanelAlertOption, "Pa", 188, 36);
    label(PanelAlertOption, "Alert Dicision Time", 12, 70);
    EditDecisionTime = edit(PanelAlertOption, "EditDecisionTime", 24, 92, 60);
    label(PanelAlertOption, "Sec.", 92, 96);
    label(PanelAlertOption, "Alert Threshold for Processing", 12, 130);
    EditProcVacParaValue = edit(PanelAlertOption, "EditProcVacParaValue", 24, 152, 60);
    label(PanelAlertOption, "x 10^", 92, 156);
    EditProcVacParaRatio = edit(PanelAlertOption, "EditProcVacParaRatio", 136, 152, 44);
    label(PanelAlertOption, "Pa", 188, 156);
    BtnSave = new TButton(QStringLiteral("Save"), PanelAlertOption);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(300, 190, 90, 30);
    BtnSave->OnClick = [this](QObject*) { SaveAlertParams(); };
    for (TEdit* e : { EditLoadVacParaValue, EditLoadVacParaRatio, EditDecisionTime, EditProcVacParaValue,
                      EditProcVacParaRatio }) {
        // Leaving an edit the operator typed in checks it as Enter does.
        e->OnExit = [this, e](QObject*) {
            // Text that was only shown is not checked on leaving. Clearing the flag after an
            // accepted entry keeps a later pass through the edit from checking it again.
            if (e->Modified() && TakeAlertEdit(e))
                e->setModified(false);
        };
        SetOnKeyPress(e, [this, e](char& key) {
            // Key 13 is Enter; setting it to zero marks the key as used.
            if (key == 13) {
                TakeAlertEdit(e);
                key = 0;
            }
        });
    }

    auto* messages = new TPanel(TabSheetMessage);
    messages->setObjectName(QStringLiteral("PanelAlertMessage"));
    messages->setGeometry(4, 4, 404, 232);
    label(messages, "Vacuum Pressure Alert !", 20, 20);
    label(messages, "Optics Power turned into OFF !", 20, 60);
    label(messages, "Current Sample may Not be Available.", 20, 100);
    label(messages, "Please Check the OUT GAS from Sample.", 20, 140);

    TimerVacAlert = new TTimer(this);
    TimerVacAlert->setObjectName(QStringLiteral("TimerVacAlert"));
    // A step reads the edits, so the timer must not run before FormCreate has filled them.
    TimerVacAlert->setEnabled(false);
    TimerVacAlert->setInterval(kIdleMs);
    TimerVacAlert->OnTimer = [this] { VacAlertTimer(); };
}

QString TFormVacuumAlert::FilePath()
{
    return QDir(TransferHomePath()).filePath(QStringLiteral("VacAlertParaFile.ini"));
}

void TFormVacuumAlert::FormCreate(QObject*)
{
    Alerting = false;
    DecisionTime = 10000;
    LoadVacParaVal = 1.0;
    // Together with the mantissa of 1.0 this starts loading at 0.001 Pa on the machine kinds of
    // lowLoadingRatio and at 0.01 Pa on the others.
    LoadVacParaRatio = lowLoadingRatio(GetMachineType()) ? -3 : -2;
    ProcVacParaVal = 1.0;
    ProcVacParaRatio = -3;
    // Stands until GetThreshold first works out a value from the edits.
    Threshold = 1.0;
    // The defaults must be in the edits before loading: without a settings file LoadAlertParams
    // saves at once, and saving reads the edits, which would still be empty.
    ShowAlertParams();
    LoadAlertParams();
    TimerVacAlert->setEnabled(true);
}

void TFormVacuumAlert::FormDestroy(QObject*)
{
    TimerVacAlert->setEnabled(false);
}

void TFormVacuumAlert::ShowAlertParams()
{
    // The format pads to three places, so 10000 ms appears as 10 with a leading space; the code
    // that reads the edits trims it.
    EditDecisionTime->setText(Format(QStringLiteral("%3d"), { DecisionTime / 1000 }));
    EditLoadVacParaValue->setText(Format(QStringLiteral("%3.1f"), { LoadVacParaVal }));
    EditLoadVacParaRatio->setText(Format(QStringLiteral("%3d"), { LoadVacParaRatio }));
    EditProcVacParaValue->setText(Format(QStringLiteral("%3.1f"), { ProcVacParaVal }));
    EditProcVacParaRatio->setText(Format(QStringLiteral("%3d"), { ProcVacParaRatio }));
    // Whatever is shown here counts as accepted, so a refused entry has a text to go back to.
    for (TEdit* e : { EditLoadVacParaValue, EditLoadVacParaRatio, EditDecisionTime, EditProcVacParaValue,
                      EditProcVacParaRatio })
        e->setProperty(kTakenText, e->Text());
}

void TFormVacuumAlert::LoadAlertParams()
{
    // On a first start the file is created from the defaults now in the edits, and there is
    // nothing left to read.
    if (!QFileInfo::exists(FilePath())) {
        SaveAlertParams();
        return;
    }
    const IniFile ini(FilePath());
    const auto read = [&ini](const char* key, auto& field) {
        const SettingValue v = ReadSetting(ini, kVacAlertFile, kFormVacuumAlertSection, QLatin1String(key));
        if (!v.present || v.refused)
            return;
        // The field's own type picks the member of the setting, so one lambda fills both the
        // floating mantissas and the integer fields.
        if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(field)>>)
            field = v.number;
        else
            field = v.integer;
    };
    read("DecisionTime", DecisionTime);
    read("LoadVacParaVal", LoadVacParaVal);
    read("LoadVacParaRatio", LoadVacParaRatio);
    read("ProcVacParaVal", ProcVacParaVal);
    read("ProcVacParaRatio", ProcVacParaRatio);
    // Loaded values take effect only through the edits, because the watch reads those and not the
    // fields.
    ShowAlertParams();
}

bool TFormVacuumAlert::SaveAlertParams()
{
    // One refused edit stops the save: the file is not written and the fields keep their former
    // values.
    if (!ReadAlertEdits())
        return false;
    const bool ok = IniFile(FilePath()).WriteStrings(kFormVacuumAlertSection,
        { { QStringLiteral("DecisionTime"), QString::number(DecisionTime) },
            { QStringLiteral("LoadVacParaVal"), FloatToStr(LoadVacParaVal) },
            { QStringLiteral("LoadVacParaRatio"), QString::number(LoadVacParaRatio) },
            { QStringLiteral("ProcVacParaVal"), FloatToStr(ProcVacParaVal) },
            { QStringLiteral("ProcVacParaRatio"), QString::number(ProcVacParaRatio) } });
    if (!ok)
        qCWarning(lcVacuumAlert) << "cannot write" << FilePath();
    return ok;
}

namespace
{
// Finds the limits by comparing pointers. The edit must be one of the window's five; any other
// would get the limits of the processing exponent.
const AlertField& alertField(const TFormVacuumAlert& w, const TEdit* edit)
{
    if (edit == w.EditDecisionTime)
        return kDecisionTimeField;
    if (edit == w.EditLoadVacParaValue)
        return kLoadValueField;
    if (edit == w.EditLoadVacParaRatio)
        return kLoadRatioField;
    if (edit == w.EditProcVacParaValue)
        return kProcValueField;
    return kProcRatioField;
}
} // namespace

// The check for the operator's own actions: an accepted text becomes the one to fall back on, a
// refused one is replaced and explained in a dialog. The timer goes through alertValue instead,
// which opens no dialog.
bool TFormVacuumAlert::TakeAlertEdit(TEdit* edit)
{
    const AlertField& f = alertField(*this, edit);
    double typed = 0;
    QString refused;
    if (TryFieldValue(QLatin1String(f.name), edit->Text().trimmed(), f.lo, f.hi, typed, refused, f.whole)) {
        edit->setProperty(kTakenText, edit->Text());
        return true;
    }
    // The old text goes back before the dialog opens, so whatever reads the edit while the message
    // is up finds the last accepted value.
    edit->setText(edit->property(kTakenText).toString());
    MessageDlg(refused, TMsgDlgType::mtError, mbOK);
    return false;
}

// Reads an edit without changing it or showing a message, as the timer needs while the operator is
// typing. With 12 typed as a mantissa, above the limit of 9.9, and 1.0 accepted before, it returns
// 1.0.
double TFormVacuumAlert::alertValue(TEdit* edit) const
{
    const AlertField& f = alertField(*this, edit);
    double v = 0;
    QString refused;
    if (TryFieldValue(QLatin1String(f.name), edit->Text().trimmed(), f.lo, f.hi, v, refused, f.whole))
        return v;
    // The text last taken was shown from the fields, read from the file.
    if (!TryStrToCheckedFloat(edit->property(kTakenText).toString().trimmed(), v))
        v = 0;
    return v;
}

// Checks all five edits before it assigns a field, so the fields never hold a mix of new and old
// values. It stops at the first refusal and puts the focus there.
bool TFormVacuumAlert::ReadAlertEdits()
{
    for (TEdit* e : { EditLoadVacParaValue, EditLoadVacParaRatio, EditDecisionTime, EditProcVacParaValue,
                      EditProcVacParaRatio })
        if (!TakeAlertEdit(e)) {
            e->setFocus();
            return false;
        }
    // Seconds become milliseconds, so 2.5 gives 2500. Rounding keeps a product that falls just
    // short of a whole number from being cut to the one below.
    DecisionTime = static_cast<int32_t>(std::lround(alertValue(EditDecisionTime) * 1000));
    LoadVacParaVal = alertValue(EditLoadVacParaValue);
    LoadVacParaRatio = static_cast<int32_t>(alertValue(EditLoadVacParaRatio));
    ProcVacParaVal = alertValue(EditProcVacParaValue);
    ProcVacParaRatio = static_cast<int32_t>(alertValue(EditProcVacParaRatio));
    return true;
}

// VacAlertTimer chooses its period by this. The evidence depends on the machine kind: a detected
// sample, the chuck being on, or any sub chamber state other than 3. KyrCom must not be null.
bool TFormVacuumAlert::IsSampleInside()
{
    switch (GetMachineType()) {
    case 0:
    case 3:
        return KyrCom->IsSampleDetected();
    case 5:
        return KyrCom->IsEChuckOn();
    default:
        return KyrCom->GetSubChamberState() != 3;
    }
}

// True while the process view's start button is down and no gas valve of the current gas is open.
// Gas let in raises the pressure by itself, so the processing threshold is not applied then. No
// current gas counts as no open valve.
bool TFormVacuumAlert::ProcessingQuiet()
{
    TSpeedButton* start = ProcessViewStartButton();
    if (!start || !start->Down())
        return false;
    TGasGunData* gas = ProcessViewCurrentGas();
    return !gas || !gas->IsValveOpen();
}

// An open sub valve selects the loading pair, even during processing; otherwise a quiet process
// selects the processing pair. A mantissa of 1.0 with exponent -3 gives 0.001 Pa. When neither
// applies, the last threshold is returned unchanged.
double TFormVacuumAlert::GetThreshold()
{
    TEdit* value = nullptr;
    TEdit* ratio = nullptr;
    if (KyrCom->IsSubValveOpen()) {
        value = EditLoadVacParaValue;
        ratio = EditLoadVacParaRatio;
    } else if (ProcessingQuiet()) {
        value = EditProcVacParaValue;
        ratio = EditProcVacParaRatio;
    } else {
        return Threshold;
    }
    // A text being typed that its field does not take is not used: the
    // watch goes on with the last one taken.
    Threshold = std::pow(10.0, alertValue(ratio)) * alertValue(value);
    return Threshold;
}

// Taken from the edit at each call, so a changed time applies even to an alert already being
// timed.
int64_t TFormVacuumAlert::GetDecisionTimeMs()
{
    return std::llround(alertValue(EditDecisionTime) * 1000);
}

void TFormVacuumAlert::VacAlertTimer()
{
    // Off for the length of the step: raising an alert runs click handlers, and if one of them let
    // events through, a second step could start inside the first. Both ways out below switch it on
    // again.
    TimerVacAlert->setEnabled(false);
    if (!KyrCom) {
        // Without the instrument link there is no pressure to watch yet.
        TimerVacAlert->setEnabled(true);
        return;
    }
    try {
        TimerVacAlert->setInterval(IsSampleInside() ? kIdleSampleMs : kIdleMs);
        const bool watched = KyrCom->IsSubValveOpen() || ProcessingQuiet();
        if (watched) {
            // GetThreshold also stores its result in Threshold, which the branch for an ended
            // watch compares with later.
            const double threshold = GetThreshold();
            const double p = KyrCom->GetVacuumPressure();
            // A pressure equal to the threshold already counts as too high, and so does a NaN
            // reading, for which the comparison is false.
            if (threshold > p) {
                Alerting = false;
            } else if (!Alerting) {
                // The first high reading only starts the clock, so the alert comes at a later step
                // at the earliest, even with a decision time of 0. One reading below the threshold
                // stops the count, and the next high one starts it afresh.
                Alerting = true;
                AlertStart = TScreenManager::GetTickMSec();
                PanelAlertOption->setColor(clYellow);
            } else if (TScreenManager::GetElapsedMSec(AlertStart) >= GetDecisionTimeMs()) {
                RaiseAlert();
            }
        } else if (Alerting) {
            // The watch ended while high pressure was being timed, for instance because the sub
            // valve closed. The count goes on against the last threshold until the pressure falls
            // below it or the time is up.
            const double p = KyrCom->GetVacuumPressure();
            if (Threshold > p) {
                Alerting = false;
            } else if (TScreenManager::GetElapsedMSec(AlertStart) >= GetDecisionTimeMs()) {
                RaiseAlert();
                // Ends the count, so outside the watch the alert is raised once; a new one needs a
                // high reading while the watch is on.
                Alerting = false;
            }
        }
    } catch (const Exception& e) {
        // A failed step is logged and the timer still restarts below, so one bad reading does not
        // end the watch.
        qCWarning(lcVacuumAlert) << "vacuum watch step failed:" << e.Message();
    }
    // Replaces the period set at the start of the step, so that a count begun with a sample inside
    // does not wait 10 s for its next check.
    if (Alerting)
        TimerVacAlert->setInterval(kPendingMs);
    else
        PanelAlertOption->setColor(clBtnFace);
    TimerVacAlert->setEnabled(true);
}

void TFormVacuumAlert::RaiseAlert()
{
    // On real hardware with the power already off there is nothing to switch off, and no message
    // appears. In the other hard states the alert goes on regardless of the power.
    const bool powerOn = StartupPowerOn();
    if (GetHardState() == kHardReal && !powerOn)
        return;
    qCWarning(lcVacuumAlert) << "vacuum alert: pressure above the threshold for the decision time";
    // The automatic run is stopped first; the process view's own start button is released only
    // when the automatic one was not down.
    if (!release(AutoProcStartButton()))
        release(ProcessViewStartButton());
    // Asked again and not taken from powerOn, because the click handler just run may have switched
    // the power off already.
    if (StartupPowerOn())
        SwitchStartupPower(false);
    KyrCom->OpenIGValve(false);
    KyrCom->OpenSEFEValve(false);
    PageControl1->setActivePage(TabSheetMessage);
    Show();
    // The log window may not exist; the alert then takes effect without a log entry.
    if (FormVacuumLog)
        FormVacuumLog->AddAlarm(QStringLiteral("Vacuum Alert!"), QStringLiteral("Fall of Vacuum Pressure"));
}
