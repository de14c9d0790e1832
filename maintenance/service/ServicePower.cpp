// The "Power ON/OFF" group of the "Power" tab: ten supply units switched by
// hand, and per unit the mode that decides whether the unit comes back on by
// itself after a power loss ("KYRInitData.INI", section "POWER").
#include "maintenance/service/ServiceMain.h"
#include "maintenance/utility/PlaceControl.h"

#include <QDir>

#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/TransferPaths.h"

namespace servicepower
{
struct PowerUnit {
    const char* caption;
    const char* panel;
    const char* prefix; // of the ON and mode buttons' names
    const char* key;
    void (TKyrCom::*on)();
    void (TKyrCom::*off)();
};

// The fixed unit order: record, file and power-on order.
constexpr PowerUnit kPowerUnitTable[TForm_Service::kPowerUnits] = {
    { "Ion Gun", "PnlPwr2", "BtnIonGun", "ION_GUN_CONTROLLER", &TKyrCom::IonGunPowerOn, &TKyrCom::IonGunPowerOff },
    { "I.A.U", "PnlPwr3", "BtnIAU", "ION_ANALOG_UNIT", &TKyrCom::IAUPowerOn, &TKyrCom::IAUPowerOff },
    { "CL", "PnlPwr4", "BtnCL", "CL", &TKyrCom::CLPowerOn, &TKyrCom::CLPowerOff },
    { "PMT1", "PnlPwr5", "BtnPMT", "PMT", &TKyrCom::PMT1PowerOn, &TKyrCom::PMT1PowerOff },
    { "SED1", "PnlPwr6", "BtnSED", "SED", &TKyrCom::SED1PowerOn, &TKyrCom::SED1PowerOff },
    { "CPD", "PnlPwr7", "BtnCPD", "CPD", &TKyrCom::CPDPowerOn, &TKyrCom::CPDPowerOff },
    { "SED2", "PnlPwr8", "BtnSED2", "SED2", &TKyrCom::SED2PowerOn, &TKyrCom::SED2PowerOff },
    { "SEID", "PnlPwr_SEID", "BtnSEID", "SEID", &TKyrCom::SEIDPowerOn, &TKyrCom::SEIDPowerOff },
    { "E-Gun", "PnlPwr9", "BtnEGUN", "E-GUN", &TKyrCom::EGunPowerOn, &TKyrCom::EGunPowerOff },
    { "Gas Temp.", "PnlPwr10", "BtnGasTemp", "TEMP_CONT", &TKyrCom::GasTempPowerOn, &TKyrCom::GasTempPowerOff },
};

// Mode buttons left to right with the mode each stands for.
struct ModeButton {
    const char* suffix;
    const char* caption;
    uint8_t mode;
};
constexpr ModeButton kPowerModeButtons[3] = { { "Auto", "AUTO", 2 }, { "Man", "MAN.", 1 }, { "None", "NONE", 0 } };

const QString kPowerSection = QStringLiteral("POWER");

using maintenancecontrols::Placed;
} // namespace servicepower

uint8_t TForm_Service::StrToPowerRecoverMode(const QString& text)
{
    if (text == QLatin1String("AUTO"))
        return 2;
    if (text == QLatin1String("MANUAL"))
        return 1;
    return 0;
}

QString TForm_Service::PowerRecoverModeToStr(uint8_t mode)
{
    switch (mode) {
    case 2:
        return QStringLiteral("AUTO");
    case 1:
        return QStringLiteral("MANUAL");
    default:
        return QStringLiteral("NONE");
    }
}

QString TForm_Service::PowerRecoverFile()
{
    return QDir(TransferHomePath()).filePath(QStringLiteral("KYRInitData.INI"));
}

std::array<uint8_t, TForm_Service::kPowerUnits> TForm_Service::ReadPowerRecover()
{
    using namespace servicepower;
    const IniFile ini(PowerRecoverFile());
    std::array<uint8_t, kPowerUnits> modes {};
    for (size_t i = 0; i < kPowerUnits; ++i)
        modes[i] = StrToPowerRecoverMode(ReadTextSetting(ini, kPowerSection, QLatin1String(kPowerUnitTable[i].key)));
    return modes;
}

void TForm_Service::SwitchOnAutoUnits(TKyrCom& com, const std::array<uint8_t, kPowerUnits>& modes)
{
    using namespace servicepower;
    for (size_t i = 0; i < kPowerUnits; ++i) {
        if (modes[i] != 2)
            continue;
        // Through a local: the undefined-behaviour checker misreads a member
        // call made straight through an element of a constant table.
        void (TKyrCom::*on)() = kPowerUnitTable[i].on;
        (com.*on)();
    }
}

void TForm_Service::LoadPowerRecover()
{
    PowerRecover = ReadPowerRecover();
    for (size_t i = 0; i < kPowerUnits; ++i) {
        const uint8_t mode = PowerRecover[i];
        if (mode > 2)
            continue;
        // AUTO, MAN., NONE stand left to right for modes 2, 1, 0.
        PowerModeButtons[i][static_cast<size_t>(2 - mode)]->setDown(true);
    }
}

void TForm_Service::SavePowerRecover()
{
    using namespace servicepower;
    std::vector<std::pair<QString, QString>> values;
    for (size_t i = 0; i < kPowerUnits; ++i)
        values.emplace_back(QLatin1String(kPowerUnitTable[i].key), PowerRecoverModeToStr(PowerRecover[i]));
    IniFile ini(PowerRecoverFile());
    if (!ini.WriteStrings(kPowerSection, values))
        ShowMessage(QStringLiteral("%1: the power-recover modes could not be written.").arg(PowerRecoverFile()));
}

void TForm_Service::PowerOnClick(QObject* Sender)
{
    using namespace servicepower;
    auto* button = qobject_cast<TSpeedButton*>(Sender);
    const auto it = std::find(PowerOnButtons.begin(), PowerOnButtons.end(), button);
    if (!button || it == PowerOnButtons.end())
        return;
    // The page monitor enables it again on its next tick, with the read-back.
    button->setEnabled(false);
    const PowerUnit& unit = kPowerUnitTable[static_cast<size_t>(it - PowerOnButtons.begin())];
    (link().*(button->Down() ? unit.on : unit.off))();
}

void TForm_Service::PowerChangeClick(QObject* Sender)
{
    using namespace servicepower;
    for (size_t i = 0; i < kPowerUnits; ++i) {
        for (size_t m = 0; m < 3; ++m) {
            if (PowerModeButtons[i][m] != Sender)
                continue;
            // Also when the press released the button: the unit keeps the
            // button's mode, and the file is written again.
            PowerRecover[i] = kPowerModeButtons[m].mode;
            SavePowerRecover();
            return;
        }
    }
}

void TForm_Service::buildPowerSwitches()
{
    using namespace servicepower;
    auto* group = Placed(new TGroupBox(TabPower), QStringLiteral("GroupBox_Power"), 8, 8, 400, 560);
    group->setTitle(QStringLiteral("Power ON/OFF"));
    auto heading = [group](const char* name, const char* caption, int left) {
        auto* l = new TLabel(QString::fromLatin1(caption), group);
        l->setObjectName(QString::fromLatin1(name));
        l->move(left, 20);
    };
    heading("LblPowerSwitch", "Switch", 110);
    heading("LblPowerMode", "Control Mode", 250);
    for (size_t i = 0; i < kPowerUnits; ++i) {
        const PowerUnit& unit = kPowerUnitTable[i];
        const int top = 44 + 50 * static_cast<int>(i);
        auto* panel = Placed(new TPanel(group), QString::fromLatin1(unit.panel), 8, top, 384, 46);
        auto* caption = new TLabel(QString::fromLatin1(unit.caption), panel);
        caption->setObjectName(QStringLiteral("LblPwr%1").arg(i));
        // The caption's room ends before the ON button; a caption wider
        // than that takes the same face at the size that fits.
        caption->setAutoSize(false);
        caption->setGeometry(8, 14, 86, caption->height());
        const QString prefix = QString::fromLatin1(unit.prefix);
        auto* on = Placed(new TSpeedButton(panel), prefix + QStringLiteral("On"), 96, 5, 70, 36);
        on->setCaption(QStringLiteral("ON"));
        // A toggle of its own.
        on->setGroupIndex(1);
        on->setAllowAllUp(true);
        on->OnClick = [this](QObject* s) { PowerOnClick(s); };
        PowerOnButtons[i] = on;
        for (size_t m = 0; m < 3; ++m) {
            const ModeButton& mb = kPowerModeButtons[m];
            auto* b = Placed(new TSpeedButton(panel), prefix + QLatin1String(mb.suffix),
                180 + 66 * static_cast<int>(m), 5, 64, 36);
            b->setCaption(QString::fromLatin1(mb.caption));
            b->setGroupIndex(2);
            b->setAllowAllUp(true);
            b->OnClick = [this](QObject* s) { PowerChangeClick(s); };
            PowerModeButtons[i][m] = b;
        }
        PowerModeButtons[i][2]->setDown(true);
    }
}

void TForm_Service::ApplyDetectorPowerRows(bool cpdInstalled)
{
    constexpr size_t kPmt = 3, kSed = 4, kCpd = 5, kSed2 = 6;
    constexpr size_t kAutoButton = 0, kNoneButton = 2;
    auto press = [this](size_t unit, size_t button) {
        TSpeedButton* b = PowerModeButtons[unit][button];
        b->setDown(true);
        PowerChangeClick(b);
    };
    // "None" when not down; "Auto" only over a "None" that is down, so a
    // unit set to MAN. keeps its mode.
    auto toNone = [&](size_t unit) {
        if (!PowerModeButtons[unit][kNoneButton]->Down())
            press(unit, kNoneButton);
    };
    auto toAuto = [&](size_t unit) {
        if (PowerModeButtons[unit][kNoneButton]->Down())
            press(unit, kAutoButton);
    };
    for (size_t unit : { kPmt, kSed })
        cpdInstalled ? toNone(unit) : toAuto(unit);
    for (size_t unit : { kCpd, kSed2 })
        cpdInstalled ? toAuto(unit) : toNone(unit);
}
