// The settings the maintenance window reads at its creation from
// "KYRInitData.INI" (stage Z settings, adjustment settings, adjustment dates,
// extractor history, SEM button count) and the stage and field-emission
// values it shows.

#include <cmath>

#include <QLoggingCategory>

#include "columns/tfe/TFEData.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

// Declares the keys of the shared INI file with their types, defaults and bounds, then moves their
// values into the window's fields, its labels, the stage link and the SEM button count.
// CreateSettingLabels has to run before the loaders and the Show methods, because they find their
// labels by object name. The loaders open the file for themselves and do not depend on one
// another. Whatever needs the instrument link is skipped when there is none, and a failing link
// call is logged here, so the caller carries on.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace maintesettingsload
{
// Short local names for the shared bounds, to keep the rows of the table below readable. A row
// with these bounds limits its value no further than the shared number ranges do.
constexpr double kInitAnyWhole = settings::kAnyWholeNumber.min;
constexpr double kInitAnyWholeMax = settings::kAnyWholeNumber.max;
constexpr double kInitAnyNumber = settings::kAnyNumber.min;
constexpr double kInitAnyNumberMax = settings::kAnyNumber.max;

// A supply's power recovery at the start: "AUTO", "MANUAL" or "NONE".
constexpr settings::Key PowerKey(const char* key)
{
    // The values are positional: section, key, type, default, lower bound, upper bound, unit, a
    // flag and the reading class. A value left out or inserted shifts all that follow it. A text
    // has no range, so both bounds are 0.
    return { "POWER", key, settings::Type::Text, "NONE", 0, 0, "", true, "TForm_Service" };
}
// An SEM condition's optics cell: its acceleration and its probe-current
// code (-1: the condition's own optics file).
constexpr settings::Key CondCode(const char* key)
{
    // The default is 0, not -1, so a condition counts as having its own optics file when -1 is
    // written in the file, not when the key is absent.
    return { "BEAM_CONDSETTING", key, settings::Type::Integer, "0", kInitAnyWhole, kInitAnyWholeMax, "", true,
        "TMainteForm" };
}
// The date an adjustment step was last done, as the adjustment wrote it.
constexpr settings::Key AdjustDate(const char* key)
{
    // Declared as plain text with an empty default: the date is shown exactly as written and is
    // not parsed, so its format is left to the writer.
    return { "OPT_ADJUST", key, settings::Type::Text, "", 0, 0, "", false, "" };
}
// A stage controller's preset address of one axis, as the controller's
// address boxes take it ("12.5", "+0.5"); a text they do not take is skipped.
constexpr settings::Key StagePreset(const char* key)
{
    // Text rather than Float, so that the sign and the digits reach the address box as they were
    // stored; the empty default stands for a preset that was not set.
    return { "STAGE_PRESET", key, settings::Type::Text, "", 0, 0, "", false, "TFormStageControl" };
}

// The shared settings of the maintenance window, the service window, the
// columns' windows, the stage controller, the screens and the side panel,
// each key with the unit that reads it. The gas injectors' lists of gas
// files keep sections of free keys here that their owner reads whole.
const settings::File kInitDataFile {
    "KYRInitData.INI",
    "TMainteForm",
    false,
    {
        PowerKey("ION_GUN_CONTROLLER"),
        PowerKey("ION_ANALOG_UNIT"),
        PowerKey("CL"),
        PowerKey("PMT"),
        PowerKey("SED"),
        PowerKey("CPD"),
        PowerKey("SED2"),
        PowerKey("SEID"),
        PowerKey("E-GUN"),
        PowerKey("TEMP_CONT"),
        CondCode("SEM1_ACC_CODE"),
        CondCode("SEM1_IP_CODE"),
        CondCode("SEM2_ACC_CODE"),
        CondCode("SEM2_IP_CODE"),
        CondCode("SEM3_ACC_CODE"),
        CondCode("SEM3_IP_CODE"),
        CondCode("SEM4_ACC_CODE"),
        CondCode("SEM4_IP_CODE"),
        CondCode("SEM5_ACC_CODE"),
        CondCode("SEM5_IP_CODE"),
        CondCode("SEM6_ACC_CODE"),
        CondCode("SEM6_IP_CODE"),
        { "BEAM_CONDSETTING", "SEM6_FILENAME", settings::Type::Text, "" },
        { "STAGE", "Z_WARNING_ON", settings::Type::Bool, "0" },
        { "STAGE", "Z_WARNING_HEIGHT", settings::Type::Float, "5.0", kInitAnyNumber, kInitAnyNumberMax, "mm" },
        { "STAGE", "Z_SPEED_FAST", settings::Type::Integer, "800", kInitAnyWhole, kInitAnyWholeMax },
        { "STAGE", "Z_SPEED_SLOW", settings::Type::Integer, "8", kInitAnyWhole, kInitAnyWholeMax },
        { "OPT_ADJUST", "VIEW_ADJUST", settings::Type::Bool, "0" },
        { "OPT_ADJUST", "USER_ADJUST", settings::Type::Bool, "0" },
        { "OPT_ADJUST", "MARK_SPOTTIME", settings::Type::Float, "0", kInitAnyNumber, kInitAnyNumberMax, "s" },
        { "OPT_ADJUST", "MARK_CONDNAME", settings::Type::Text, "" },
        // Aperture numbers; the spin edits take one beyond their range to
        // their bound.
        { "OPT_ADJUST", "IONPOS_APNO", settings::Type::Integer, "0", kInitAnyWhole, kInitAnyWholeMax },
        { "OPT_ADJUST", "CLSET_APNO", settings::Type::Integer, "0", kInitAnyWhole, kInitAnyWholeMax },
        AdjustDate("DAILY_FOCUS"),
        AdjustDate("DAILY_BEAM_POS"),
        AdjustDate("DAILY_PROBE"),
        AdjustDate("DAILY_AP_POS"),
        AdjustDate("DAILY_DEGAS"),
        AdjustDate("CL_ADJUST"),
        AdjustDate("ALIGNER_SET"),
        AdjustDate("OL_COARSE_SET"),
        AdjustDate("AP_EXCHANGE"),
        AdjustDate("USER_SET"),
        AdjustDate("ION_POS"),
        AdjustDate("CL_SET"),
        { "OPT_CL_EXT", "EXT_PREVIOUS_DATE", settings::Type::Text, "" },
        { "OPT_CL_EXT", "EXT_PREVIOUS", settings::Type::Float, "0", kInitAnyNumber, kInitAnyNumberMax, "kV" },
        { "OPT_CL_EXT", "EXT_DIFFERENCE", settings::Type::Float, "0", kInitAnyNumber, kInitAnyNumberMax, "kV" },
        { "SEM_ADJUST", "SEM_HOWMANY_BUTTON", settings::Type::Integer, "5", 1, 6 },
        // The SEM scan control's list position of the condition last used.
        { "SEM_ADJUST", "SEM_LAST_BUTTON", settings::Type::Integer, "0", kInitAnyWhole, kInitAnyWholeMax, "", false,
            "TFormSEMOpTable, TZSEMData" },
        { "FIB-FIB", "SCAN_WAIT_TIME", settings::Type::Integer, "0", kInitAnyWhole, kInitAnyWholeMax, "ms", false,
            "TForm_SubFIBCtrl" },
        { "BRIGHTNESS", "BRIGHTNESS_OFFSET", settings::Type::Float, "0.0", kInitAnyNumber, kInitAnyNumberMax, "", false,
            "TForm_Service" },
        { "BRIGHTNESS", "BRIGHTNESS_OFFSET_SEDR", settings::Type::Float, "0.0", kInitAnyNumber, kInitAnyNumberMax, "",
            false, "TForm_Service" },
        { "CONTRAST", "CONTRAST_DIFFERENCE_SEDW", settings::Type::Float, "0.0", kInitAnyNumber, kInitAnyNumberMax, "",
            false, "TForm_Service" },
        { "CONTRAST", "CONTRAST_DIFFERENCE_SEDR", settings::Type::Float, "0.0", kInitAnyNumber, kInitAnyNumberMax, "",
            false, "TForm_Service" },
        // The gamma correction's presets: the gamma its bar sets, 0.0 to 10.0.
        { "GAMMA_CORRECT", "GAMMA_PRESET1", settings::Type::Float, "0.0", 0.0, 10.0, "", false, "TGammaCorrectDlg" },
        { "GAMMA_CORRECT", "GAMMA_PRESET2", settings::Type::Float, "0.0", 0.0, 10.0, "", false, "TGammaCorrectDlg" },
        { "SEM STATE", "HRModeState", settings::Type::Bool, "0", 0, 0, "", false, "TScreenManager" },
        // The beams' sharing times, as the side panel's entry takes them.
        { "SCAN_SHARED_TIME", "SharedTimeSEM", settings::Type::Float, "130", 1.0, kInitAnyWholeMax, "ms", false,
            "TForm_KyrMainSub" },
        { "SCAN_SHARED_TIME", "SharedTimeSIM", settings::Type::Float, "180", 1.0, kInitAnyWholeMax, "ms", false,
            "TForm_KyrMainSub" },
        StagePreset("X[0]"), StagePreset("X[1]"), StagePreset("X[2]"), StagePreset("X[3]"), StagePreset("X[4]"),
        StagePreset("Y[0]"), StagePreset("Y[1]"), StagePreset("Y[2]"), StagePreset("Y[3]"), StagePreset("Y[4]"),
        StagePreset("Z[0]"), StagePreset("Z[1]"), StagePreset("Z[2]"), StagePreset("Z[3]"), StagePreset("Z[4]"),
        StagePreset("T[0]"), StagePreset("T[1]"), StagePreset("T[2]"), StagePreset("T[3]"), StagePreset("T[4]"),
        StagePreset("R[0]"), StagePreset("R[1]"), StagePreset("R[2]"), StagePreset("R[3]"), StagePreset("R[4]"),
        StagePreset("SCAN_R[0]"), StagePreset("SCAN_R[1]"), StagePreset("SCAN_R[2]"), StagePreset("SCAN_R[3]"),
        StagePreset("SCAN_R[4]"),
        // The image slide per 30 degrees of tilt the eucentric calculation found.
        { "STAGE", "DEG30_SLIDE_VALUE", settings::Type::Float, "0.0", kInitAnyNumber, kInitAnyNumberMax, "um", false,
            "TFormEuCalc" },
    },
};
// Stands below kInitDataFile because objects of one source file are initialised from top to
// bottom: the table has to be complete before it is declared.
const settings::Declare kDeclareInitDataFile(kInitDataFile);

// Builds a new reader on each call and keeps none, so a loader called again does not depend on an
// object left from an earlier call.
IniFile initData()
{
    const QString home = KyrHomeFolder();
    return IniFile(JoinPath(home, QStringLiteral("KYRInitData.INI")));
}

// The adjustment steps whose last date "OPT_ADJUST" keeps, each with the
// label that shows it.
struct DateKey {
    // The key in "OPT_ADJUST"; CreateSettingLabels also shows it unchanged as the row's caption.
    const char* key;
    // The object name the date label is registered under and later found by. Both methods take it
    // from this table, so the two uses cannot drift apart.
    const char* label;
};
// Each key here also has its AdjustDate entry in kInitDataFile; a new step needs both. The label
// name cannot be derived from the key, as "OL_COARSE_SET" with "Label_OLSettingDate" shows, so
// both are spelled out. The order of the rows is their order on the page.
const DateKey kDateKeys[] = { { "DAILY_FOCUS", "Label_DailyFocusDate" }, { "DAILY_BEAM_POS", "Label_DailyBeamPosDate" },
    { "DAILY_PROBE", "Label_DailyProbeDate" }, { "DAILY_AP_POS", "Label_DailyApPosDate" },
    { "DAILY_DEGAS", "Label_DailyDegasDate" }, { "CL_ADJUST", "Label_CLAdjustDate" },
    { "ALIGNER_SET", "Label_AlignerSetDate" }, { "OL_COARSE_SET", "Label_OLSettingDate" },
    { "AP_EXCHANGE", "Label_ApExchangeDate" }, { "USER_SET", "Label_UserSetDate" },
    { "ION_POS", "Label_IonPosDate" }, { "CL_SET", "Label_CLSetDate" } };
} // namespace maintesettingsload

// Creates the labels in code and registers them under their object names, which is how the loaders
// reach them through Control. The date rows are skipped where a control of that name exists; the
// stage and source labels have no such check and are created on each call, so the method belongs
// once in a window's life.
void TMainteForm::CreateSettingLabels()
{
    using namespace maintesettingsload;
    // Beside the page's rows of controls, below the checker's panel, clear
    // of the image the page shows.
    int top = 500;
    for (const DateKey& d : kDateKeys) {
        if (Control(QLatin1String(d.label)))
            continue;
        // The caption gets no object name and is not registered, since its text is fixed; the
        // loader fills the date label beside it.
        auto* caption = new TLabel(QLatin1String(d.key), TabOpticsAdjust);
        caption->setGeometry(650, top, 180, 20);
        auto* date = new TLabel(TabOpticsAdjust);
        // The name is set before registerControl, because the label is looked up by that name
        // afterwards.
        date->setObjectName(QLatin1String(d.label));
        date->setGeometry(832, top, 150, 20);
        registerControl(date);
        // Reached only when a row was made, so a skipped date leaves no gap. With all twelve made,
        // the last row stands at 500 + 11 * 22 = 742.
        top += 22;
    }
    // The same naming and registering for labels without a caption beside them; they stay blank
    // until LoadStageSettings, ShowStageInitData or ShowTFEInfo writes their text.
    const auto label = [this](QWidget* page, const char* name, QRect r) {
        auto* l = new TLabel(page);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        registerControl(l);
    };
    const char* const stageLabels[] = { "Label_RotCenterX", "Label_RotCenterY", "Label_OriFlat", "Label_Eucentric",
        "Label_TiltDirec", "Label_ZWarningHeight", "Label_ZSpeedFast", "Label_ZSpeedSlow" };
    // The count starts again because these labels stand on another page. Eight labels at 26 pixels
    // each put the last one at 8 + 7 * 26 = 190.
    top = 8;
    for (const char* name : stageLabels) {
        label(TabStgInit, name, QRect(600, top, 200, 22));
        top += 26;
    }
    label(TabSheet_TFEStart, "KyrLabel_TFESerial", QRect(520, 8, 240, 22));
    label(TabSheet_TFEStart, "KyrLabel_TFEExchange", QRect(520, 34, 240, 22));
}

// Hands the Z settings of the file to the stage link and then shows what the link reports back,
// not what was read. Without a link the values are read and dropped, and the labels keep their
// text.
void TMainteForm::LoadStageSettings()
{
    const IniFile ini = maintesettingsload::initData();
    const QString section = QStringLiteral("STAGE");
    const bool warn = ReadBoolSetting(ini, section, QStringLiteral("Z_WARNING_ON"));
    const double height
        = ReadFloatSetting(ini, section, QStringLiteral("Z_WARNING_HEIGHT"));
    const int fast = ReadIntegerSetting(ini, section, QStringLiteral("Z_SPEED_FAST"));
    const int slow = ReadIntegerSetting(ini, section, QStringLiteral("Z_SPEED_SLOW"));
    if (!KyrCom)
        return;
    // One try covers the hand-over and the captions: if a call throws, the settings before it stay
    // handed over, and the rest, with the captions not yet reached, is left out.
    try {
        // The one switch from the file drives both confirmations, so they cannot differ after a
        // load.
        KyrCom->SetUpConfirm(warn);
        KyrCom->SetUpConfirmPosiMemo(warn);
        KyrCom->SetZWarningHeight(height);
        KyrCom->SetZSpeed(fast);
        KyrCom->SetZSlowSpeed(slow);
        // What the link then reports is what the stage uses.
        SetCaption(Control(QStringLiteral("Label_ZWarningHeight")),
            Format(QStringLiteral("Z Warning %6.3fmm"), { KyrCom->GetZWarningHeight() }));
        // Read back after the setters, so a value the link changed or limited shows as it really
        // stands.
        SetCaption(Control(QStringLiteral("Label_ZSpeedFast")), QStringLiteral("Z Fast %1").arg(KyrCom->GetZSpeed()));
        SetCaption(
            Control(QStringLiteral("Label_ZSpeedSlow")), QStringLiteral("Z Slow %1").arg(KyrCom->GetZSlowSpeed()));
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the stage Z settings were not handed over:" << e.Message();
    }
}

// Only reads from the link and changes nothing on the stage. If a read fails, the labels before it
// show new values and those after it keep their old text.
void TMainteForm::ShowStageInitData()
{
    if (!KyrCom)
        return;
    try {
        // The width of 7 pads short numbers so that the digits line up: 1.5 becomes two spaces and
        // "1.500mm".
        SetCaption(Control(QStringLiteral("Label_RotCenterX")), Format(QStringLiteral("%7.3fmm"), { KyrCom->GetRotCenterX() }));
        SetCaption(Control(QStringLiteral("Label_RotCenterY")), Format(QStringLiteral("%7.3fmm"), { KyrCom->GetRotCenterY() }));
        SetCaption(Control(QStringLiteral("Label_OriFlat")), Format(QStringLiteral("%7.3f"), { KyrCom->GetOriFlat() }));
        // Shown in whole micrometres, unlike the millimetre values above: 12.4 becomes two spaces
        // and "12um".
        SetCaption(Control(QStringLiteral("Label_Eucentric")), Format(QStringLiteral("%4.0fum"), { KyrCom->GetEucentric() }));
        SetCaption(Control(QStringLiteral("Label_TiltDirec")), QString::number(KyrCom->GetTiltDirec()));
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the stage's initial data cannot be shown:" << e.Message();
    }
}

// Takes the adjustment switches and the spot time into the window's fields, and the condition name
// and aperture numbers straight into their controls. A control that does not exist is passed over,
// so the fields are loaded even where the page lacks it.
void TMainteForm::LoadAdjustSettings()
{
    const IniFile ini = maintesettingsload::initData();
    const QString section = QStringLiteral("OPT_ADJUST");
    ViewAdjust = ReadBoolSetting(ini, section, QStringLiteral("VIEW_ADJUST"));
    UserAdjust = ReadBoolSetting(ini, section, QStringLiteral("USER_ADJUST"));
    MarkSpotTime = ReadFloatSetting(ini, section, QStringLiteral("MARK_SPOTTIME"));
    const QString cond = ReadTextSetting(ini, section, QStringLiteral("MARK_CONDNAME"));
    // An empty name leaves the box's present choice alone. A stored name is searched among the
    // box's entries, so the list has to be filled before this call.
    if (auto* box = ControlAs<TComboBox>("CbBox_MarkCondName"); box && !cond.isEmpty())
        box->setItemIndex(box->findText(cond));
    // Aperture numbers beyond the spin edits' range are taken to their bound.
    for (const auto& [key, name] : { std::pair { "IONPOS_APNO", "SpinEdit_IonPosApNo" },
             std::pair { "CLSET_APNO", "SpinEdit_CLSetApNo" } })
        if (auto* spin = ControlAs<TSpinEdit>(name))
            if (const SettingValue v = ReadSetting(ini, section, QLatin1String(key)); v.present && !v.refused)
                spin->setValue(v.integer);
}

// Fills the date labels from the same table that created them, with one reader for all the rows. A
// step without a stored date gets the empty default, which clears its label.
void TMainteForm::LoadDailyAdjustDates()
{
    const IniFile ini = maintesettingsload::initData();
    for (const maintesettingsload::DateKey& d : maintesettingsload::kDateKeys)
        SetCaption(Control(QLatin1String(d.label)),
            ReadTextSetting(ini, QStringLiteral("OPT_ADJUST"), QLatin1String(d.key)));
}

// Keeps the previous extractor date, value and difference in the window's fields; of the three,
// the difference alone is also shown.
void TMainteForm::LoadExtractorHistory()
{
    const IniFile ini = maintesettingsload::initData();
    const QString section = QStringLiteral("OPT_CL_EXT");
    ExtPreviousDate = ReadTextSetting(ini, section, QStringLiteral("EXT_PREVIOUS_DATE"));
    ExtPrevious = ReadFloatSetting(ini, section, QStringLiteral("EXT_PREVIOUS"));
    ExtDifference = ReadFloatSetting(ini, section, QStringLiteral("EXT_DIFFERENCE"));
    // Three decimals of a kilovolt are whole volts: a difference of 0.25 kV shows as "0.250",
    // padded to eight characters.
    SetCaption(Control(QStringLiteral("Label_ExtOffset")), Format(QStringLiteral("%8.3f"), { ExtDifference }));
}

void TMainteForm::LoadSEMAdjustSettings()
{
    const IniFile ini = maintesettingsload::initData();
    // A count outside 1 to 6 is refused and 5 is used.
    const int count = ReadIntegerSetting(ini, QStringLiteral("SEM_ADJUST"), QStringLiteral("SEM_HOWMANY_BUTTON"));
    // The count is not stored in this window: if the screen manager or its beam control does not
    // exist yet, it is dropped, and the load has to be repeated once they do.
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->SetSEMButtonCount(count);
}

// Clears the monitor grid to dashes and then writes the read-backs the link gives. Five of the ten
// cells have a read-back; the other five keep their dashes, which mark a quantity that does not
// apply to that column.
void TMainteForm::ShowTFEValues()
{
    ShowTFEData();
    auto* monitor = ControlAs<TStringGrid>("StringGrid_TFEMonitor");
    if (!monitor)
        return;
    const QString none = QStringLiteral("----------");
    const auto cell = [](double v) { return Format(QStringLiteral("%8.3f"), { v }); };
    // Runs before the link is checked, so a missing link or a failed read leaves dashes and not
    // numbers from an earlier call. Column 0 and row 0 are not touched.
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 2; ++r)
            monitor->setCells(c, r, none);
    if (!KyrCom)
        return;
    try {
        // Currents in row 1 (filament, emission), voltages in row 2.
        monitor->setCells(2, 1, cell(KyrCom->GetMSemFilA()));
        monitor->setCells(5, 1, cell(KyrCom->GetMSemEmiA()));
        // Shown as a magnitude, so a read-back of -5.0 appears as "5.000".
        monitor->setCells(1, 2, cell(std::abs(KyrCom->GetMSemAccV())));
        // The suppressor reads in volts; the row is in kilovolts.
        monitor->setCells(3, 2, cell(std::abs(KyrCom->GetMSemSupV()) / 1000.0));
        monitor->setCells(4, 2, cell(KyrCom->GetMSemExtV()));
    } catch (const Exception& e) {
        // Cells written before the failure keep their new values; the remaining ones still hold
        // dashes.
        qCWarning(lcMainte) << "the source's read-backs cannot be shown:" << e.Message();
    }
}

// Shows the source's serial number and exchange entry from TFEData, not from the link, so it also
// works without one. While TFEData is null, the labels keep their text.
void TMainteForm::ShowTFEInfo()
{
    if (!TFEData)
        return;
    SetCaption(Control(QStringLiteral("KyrLabel_TFESerial")), QStringLiteral("S/N : %1").arg(TFEData->TfeNumber));
    SetCaption(
        Control(QStringLiteral("KyrLabel_TFEExchange")), QStringLiteral("Exchange : %1").arg(TFEData->TfeExchange));
}
