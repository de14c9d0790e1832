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
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace maintesettingsload
{
IniFile initData()
{
    const QString home = KyrHomeFolder();
    return IniFile(JoinPath(home, QStringLiteral("KYRInitData.INI")));
}

// The adjustment steps whose last date "OPT_ADJUST" keeps, each with the
// label that shows it.
struct DateKey {
    const char* key;
    const char* label;
};
const DateKey kDateKeys[] = { { "DAILY_FOCUS", "Label_DailyFocusDate" }, { "DAILY_BEAM_POS", "Label_DailyBeamPosDate" },
    { "DAILY_PROBE", "Label_DailyProbeDate" }, { "DAILY_AP_POS", "Label_DailyApPosDate" },
    { "DAILY_DEGAS", "Label_DailyDegasDate" }, { "CL_ADJUST", "Label_CLAdjustDate" },
    { "ALIGNER_SET", "Label_AlignerSetDate" }, { "OL_COARSE_SET", "Label_OLSettingDate" },
    { "AP_EXCHANGE", "Label_ApExchangeDate" }, { "USER_SET", "Label_UserSetDate" },
    { "ION_POS", "Label_IonPosDate" }, { "CL_SET", "Label_CLSetDate" } };
} // namespace maintesettingsload

void TMainteForm::CreateSettingLabels()
{
    using namespace maintesettingsload;
    // Beside the page's rows of controls, below the checker's panel, clear
    // of the image the page shows.
    int top = 500;
    for (const DateKey& d : kDateKeys) {
        if (Control(QLatin1String(d.label)))
            continue;
        auto* caption = new TLabel(QLatin1String(d.key), TabOpticsAdjust);
        caption->setGeometry(650, top, 180, 20);
        auto* date = new TLabel(TabOpticsAdjust);
        date->setObjectName(QLatin1String(d.label));
        date->setGeometry(832, top, 150, 20);
        registerControl(date);
        top += 22;
    }
    const auto label = [this](QWidget* page, const char* name, QRect r) {
        auto* l = new TLabel(page);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        registerControl(l);
    };
    const char* const stageLabels[] = { "Label_RotCenterX", "Label_RotCenterY", "Label_OriFlat", "Label_Eucentric",
        "Label_TiltDirec", "Label_ZWarningHeight", "Label_ZSpeedFast", "Label_ZSpeedSlow" };
    top = 8;
    for (const char* name : stageLabels) {
        label(TabStgInit, name, QRect(600, top, 200, 22));
        top += 26;
    }
    label(TabSheet_TFEStart, "KyrLabel_TFESerial", QRect(520, 8, 240, 22));
    label(TabSheet_TFEStart, "KyrLabel_TFEExchange", QRect(520, 34, 240, 22));
}

void TMainteForm::LoadStageSettings()
{
    const IniFile ini = maintesettingsload::initData();
    const QString section = QStringLiteral("STAGE");
    const bool warn = ini.ReadInteger(section, QStringLiteral("Z_WARNING_ON"), 0) != 0;
    const double height
        = StrToFloatDef(ini.ReadString(section, QStringLiteral("Z_WARNING_HEIGHT"), QStringLiteral("5.0")), 5.0);
    const int fast = ini.ReadInteger(section, QStringLiteral("Z_SPEED_FAST"), 800);
    const int slow = ini.ReadInteger(section, QStringLiteral("Z_SPEED_SLOW"), 8);
    if (!KyrCom)
        return;
    try {
        KyrCom->SetUpConfirm(warn);
        KyrCom->SetUpConfirmPosiMemo(warn);
        KyrCom->SetZWarningHeight(height);
        KyrCom->SetZSpeed(fast);
        KyrCom->SetZSlowSpeed(slow);
        // What the link then reports is what the stage uses.
        SetCaption(Control(QStringLiteral("Label_ZWarningHeight")),
            Format(QStringLiteral("Z Warning %6.3fmm"), { KyrCom->GetZWarningHeight() }));
        SetCaption(Control(QStringLiteral("Label_ZSpeedFast")), QStringLiteral("Z Fast %1").arg(KyrCom->GetZSpeed()));
        SetCaption(
            Control(QStringLiteral("Label_ZSpeedSlow")), QStringLiteral("Z Slow %1").arg(KyrCom->GetZSlowSpeed()));
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the stage Z settings were not handed over:" << e.Message();
    }
}

void TMainteForm::ShowStageInitData()
{
    if (!KyrCom)
        return;
    try {
        SetCaption(Control(QStringLiteral("Label_RotCenterX")), Format(QStringLiteral("%7.3fmm"), { KyrCom->GetRotCenterX() }));
        SetCaption(Control(QStringLiteral("Label_RotCenterY")), Format(QStringLiteral("%7.3fmm"), { KyrCom->GetRotCenterY() }));
        SetCaption(Control(QStringLiteral("Label_OriFlat")), Format(QStringLiteral("%7.3f"), { KyrCom->GetOriFlat() }));
        SetCaption(Control(QStringLiteral("Label_Eucentric")), Format(QStringLiteral("%4.0fum"), { KyrCom->GetEucentric() }));
        SetCaption(Control(QStringLiteral("Label_TiltDirec")), QString::number(KyrCom->GetTiltDirec()));
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the stage's initial data cannot be shown:" << e.Message();
    }
}

void TMainteForm::LoadAdjustSettings()
{
    const IniFile ini = maintesettingsload::initData();
    const QString section = QStringLiteral("OPT_ADJUST");
    ViewAdjust = ini.ReadInteger(section, QStringLiteral("VIEW_ADJUST"), 0) != 0;
    UserAdjust = ini.ReadInteger(section, QStringLiteral("USER_ADJUST"), 0) != 0;
    MarkSpotTime = StrToFloatDef(ini.ReadString(section, QStringLiteral("MARK_SPOTTIME"), QStringLiteral("0")), 0.0);
    const QString cond = ini.ReadString(section, QStringLiteral("MARK_CONDNAME"), QString());
    if (auto* box = ControlAs<TComboBox>("CbBox_MarkCondName"); box && !cond.isEmpty())
        box->setItemIndex(box->findText(cond));
    // Aperture numbers beyond the spin edits' range are taken to their bound.
    for (const auto& [key, name] : { std::pair { "IONPOS_APNO", "SpinEdit_IonPosApNo" },
             std::pair { "CLSET_APNO", "SpinEdit_CLSetApNo" } })
        if (auto* spin = ControlAs<TSpinEdit>(name))
            spin->setValue(ini.ReadInteger(section, QLatin1String(key), spin->Value()));
}

void TMainteForm::LoadDailyAdjustDates()
{
    const IniFile ini = maintesettingsload::initData();
    for (const maintesettingsload::DateKey& d : maintesettingsload::kDateKeys)
        SetCaption(Control(QLatin1String(d.label)),
            ini.ReadString(QStringLiteral("OPT_ADJUST"), QLatin1String(d.key), QString()));
}

void TMainteForm::LoadExtractorHistory()
{
    const IniFile ini = maintesettingsload::initData();
    const QString section = QStringLiteral("OPT_CL_EXT");
    ExtPreviousDate = ini.ReadString(section, QStringLiteral("EXT_PREVIOUS_DATE"), QString());
    ExtPrevious = StrToFloatDef(ini.ReadString(section, QStringLiteral("EXT_PREVIOUS"), QStringLiteral("0")), 0.0);
    ExtDifference = StrToFloatDef(ini.ReadString(section, QStringLiteral("EXT_DIFFERENCE"), QStringLiteral("0")), 0.0);
    SetCaption(Control(QStringLiteral("Label_ExtOffset")), Format(QStringLiteral("%8.3f"), { ExtDifference }));
}

void TMainteForm::LoadSEMAdjustSettings()
{
    const IniFile ini = maintesettingsload::initData();
    int count = ini.ReadInteger(QStringLiteral("SEM_ADJUST"), QStringLiteral("SEM_HOWMANY_BUTTON"), 5);
    if (count < 1 || count > 6) {
        qCWarning(lcMainte) << "SEM_HOWMANY_BUTTON" << count << "is not 1 to 6; 5 is used";
        count = 5;
    }
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->SetSEMButtonCount(count);
}

void TMainteForm::ShowTFEValues()
{
    ShowTFEData();
    auto* monitor = ControlAs<TStringGrid>("StringGrid_TFEMonitor");
    if (!monitor)
        return;
    const QString none = QStringLiteral("----------");
    const auto cell = [](double v) { return Format(QStringLiteral("%8.3f"), { v }); };
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 2; ++r)
            monitor->setCells(c, r, none);
    if (!KyrCom)
        return;
    try {
        // Currents in row 1 (filament, emission), voltages in row 2.
        monitor->setCells(2, 1, cell(KyrCom->GetMSemFilA()));
        monitor->setCells(5, 1, cell(KyrCom->GetMSemEmiA()));
        monitor->setCells(1, 2, cell(std::abs(KyrCom->GetMSemAccV())));
        // The suppressor reads in volts; the row is in kilovolts.
        monitor->setCells(3, 2, cell(std::abs(KyrCom->GetMSemSupV()) / 1000.0));
        monitor->setCells(4, 2, cell(KyrCom->GetMSemExtV()));
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the source's read-backs cannot be shown:" << e.Message();
    }
}

void TMainteForm::ShowTFEInfo()
{
    if (!TFEData)
        return;
    SetCaption(Control(QStringLiteral("KyrLabel_TFESerial")), QStringLiteral("S/N : %1").arg(TFEData->TfeNumber));
    SetCaption(
        Control(QStringLiteral("KyrLabel_TFEExchange")), QStringLiteral("Exchange : %1").arg(TFEData->TfeExchange));
}
