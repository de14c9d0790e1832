// The vacuum page's valve, elevator and arm-error buttons, the electron-beam
// page's gun valve pair and the SEM daily page's objective-lens clear and
// beam-condition setting: each works the instrument through its link.
#include <QLoggingCategory>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/ChamberStates.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/Controls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasService.h"

Q_LOGGING_CATEGORY(lcMainteValves, "kyr.maintenance.valves")

namespace maintevalves
{
constexpr int32_t kChamberReady = 3;
constexpr int kSEMSettingGroup = 308;

QString chamberText(int32_t state)
{
    const QString text = ChamberStateText(state);
    return text.isEmpty() ? QString::number(state) : text;
}

// Runs one link job; an error of the link is reported, not thrown on.
template <typename Job>
void onLink(const char* what, Job job)
{
    if (!KyrCom) {
        qCWarning(lcMainteValves) << "no instrument link for" << what;
        return;
    }
    try {
        job(*KyrCom);
    } catch (const Exception& e) {
        HandleException(e);
    }
}
} // namespace maintevalves

void TMainteForm::wireValveButtons()
{
    using maintevalves::onLink;
    makeAvailable("V5Open", [this](QObject*) { OpenSubValveChecked(true); });
    makeAvailable("V5Close", [this](QObject*) { OpenSubValveChecked(false); });
    for (const char* name : { "V8Open", "KyrBtn_V8Open_EBTab" })
        makeAvailable(name, [this](QObject*) { OpenSemGunValve(true); });
    for (const char* name : { "V8Close", "KyrBtn_V8Close_EBTab" })
        makeAvailable(name, [this](QObject*) { OpenSemGunValve(false); });
    makeAvailable("KyrBtn_ElevatorUpper", [](QObject*) { onLink("the elevator", [](TKyrCom& c) { c.MoveLift(1); }); });
    makeAvailable("KyrBtn_ElevatorLower", [](QObject*) { onLink("the elevator", [](TKyrCom& c) { c.MoveLift(0); }); });
    makeAvailable("ArmErrReset", [](QObject*) { onLink("the arm reset", [](TKyrCom& c) { c.ResetArm(); }); });
    makeAvailable("KyrBtn_SEMOLClear", [this](QObject* s) { KyrBtn_SEMOLClearClick(s); });
    if (auto* setting = ControlAs<TKyrBtn>("KyrBtn_SEMSetting")) {
        setting->setAllowAllUp(true);
        setting->setGroupIndex(maintevalves::kSEMSettingGroup);
        makeAvailable("KyrBtn_SEMSetting", [this](QObject* s) { KyrBtn_SEMSettingClick(s); });
    }
}

void TMainteForm::OpenSubValveChecked(bool open)
{
    using namespace maintevalves;
    onLink("the sub-chamber gate valve", [this, open](TKyrCom& c) {
        if (open) {
            // The gate between the chambers opens only when both hold their
            // vacuum, as the transfer's own valve step demands.
            const int32_t main = c.GetMainChamberState();
            const int32_t sub = c.GetSubChamberState();
            if (main != kChamberReady || sub != kChamberReady) {
                const QWidget* label = Control(QStringLiteral("LblV52"));
                QString valve = label ? GetCaption(label).trimmed() : QString();
                if (valve.isEmpty())
                    valve = QStringLiteral("V5");
                MessageDlg(QStringLiteral("%1 cannot be opened: the main chamber is \"%2\" and the sub chamber is "
                                          "\"%3\"; both must be \"Ready\".")
                               .arg(valve, chamberText(main), chamberText(sub)),
                    TMsgDlgType::mtError, mbOK);
                return;
            }
        }
        c.OpenSubValve(open);
    });
}

void TMainteForm::OpenSemGunValve(bool open)
{
    using maintevalves::onLink;
    if (TransferOption(QStringLiteral("ASEM"))) {
        // The A-type column's separation valve V3, on its own link; it stays
        // open while the EHT is on.
        if (!CANCom) {
            MessageDlg(QStringLiteral("The A-type column is not connected: V3 cannot be operated."),
                TMsgDlgType::mtError, mbOK);
            return;
        }
        if (!open && CANCom->EHTOn) {
            MessageBox(QStringLiteral("Now EHT ON, Please EHT Shutdown and try again."), QString(), MB_OK);
            return;
        }
        try {
            CANCom->SetValveV3(open);
        } catch (const Exception& e) {
            HandleException(e);
        }
        return;
    }
    if (!open) {
        onLink("the SEM gun valve", [](TKyrCom& c) { c.OpenSEFEValve(false); });
        return;
    }
    // Opening goes through the electron scan's own valve opening, which
    // refuses while a gas injector is active or the chamber is not pumped.
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    if (!eb) {
        qCWarning(lcMainteValves) << "no electron scan control: the SEM gun valve is not opened";
        return;
    }
    eb->OpenSemValve();
}

void TMainteForm::KyrBtn_SEMOLClearClick(QObject*)
{
    using maintevalves::onLink;
    // The clear pulse of the column the SEM pages are arranged for.
    const bool jType = !TransferOption(QStringLiteral("Monitoring SEM 2")) && TransferOption(QStringLiteral("JSEM"));
    onLink("the objective-lens clear", [jType](TKyrCom& c) {
        if (jType)
            c.ClearJSemOL();
        else
            c.PulseMSemOLClear();
    });
}

void TMainteForm::KyrBtn_SEMSettingClick(QObject*)
{
    if (auto* b = ControlAs<TKyrBtn>("KyrBtn_SEMSetting"))
        SEMSettingMode = b->Down();
}
