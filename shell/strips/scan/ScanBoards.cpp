// The scan controls the application windows host, the scan boards'
// initialisation, and the boards' requests for optics and signal values.

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "screens/FormScanInfo.h"
#include "screens/ScanOperation.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"

namespace
{
// The one log category of the functions below; kyr.shell.boards is the name to use in a logging
// rule that filters their messages.
Q_LOGGING_CATEGORY(lcScanBoards, "kyr.shell.boards")

constexpr int kElectronBoard = 1;
// ScanBoardInitFlags ORs these three values together, so each must stay a bit of its own: debug
// mode with correlation gives 0x0100 + 0x4000 = 0x4100.
constexpr int kFlagDebug = 0x0100;
constexpr int kFlagBlueKey = 0x0080;
constexpr int kFlagCorrelation = 0x4000;
// Mask for ScanBoardDspIrq: a DIO word of 0x007F has none of these bits and, without an error, is
// dropped, while 0x0080 is reported.
constexpr int kIrqLoggedBits = 0xFF80;
constexpr double kOLFineScale = 10.0;
// Together with kOLFineScale this maps a fine value to a CAN code and back: 4.0 becomes 4.0 / 10 *
// 4095 = 1638, and 1638 reads back as 4.0.
constexpr double kCanCodeMax = 4095.0;

bool isOption(const TForm_KyrMain& w, const char* name)
{
    return w.Option && w.Option->IsOption(QLatin1String(name));
}

// The "DDrawBlue" switch of the system configuration, read as the
// platform reads a Boolean: any whole number but 0 is on.
bool blueKeyOn()
{
    if (!KyrSysInfo)
        return false;
    const IniFile ini(DebugSettingsFile(KyrSysInfo->GetHomePath()));
    // Text that is not a whole number falls back to 0, which leaves the blue key off.
    return StrToIntDef(ReadTextSetting(ini, QString::fromLatin1(kDebugSection), QStringLiteral("DDrawBlue")), 0) != 0;
}

// Hosts a scan control in place of a placeholder a window carries by name;
// the control takes the placeholder's name without "_org".
TAxScanForm* hostByName(TForm_KyrMain& main, QWidget* window, const char* placeholder)
{
    if (!window)
        return nullptr;
    auto* ph = window->findChild<QWidget*>(QLatin1String(placeholder));
    if (!ph) {
        qCInfo(lcScanBoards) << window->objectName() << "has no" << placeholder << "yet; no scan control hosted";
        return nullptr;
    }
    TAxScanForm* control = nullptr;
    main.HostScanControl(ph, control);
    // The name loses exactly its last four characters, so a placeholder has to end in "_org" for
    // this to work: AxGen_Mainte_org becomes AxGen_Mainte.
    if (control)
        control->setObjectName(QString::fromLatin1(placeholder).chopped(4));
    return control;
}
} // namespace

int TForm_KyrMain::ScanBoardInitFlags()
{
    int flags = 0;
    if (GetDebugMode() != 0)
        flags |= kFlagDebug;
    if (blueKeyOn())
        flags |= kFlagBlueKey;
    if (GetPatternMatch() == 1)
        flags |= kFlagCorrelation;
    return flags;
}

// Works in a fixed order: the report window and the scan operation first, then each window's
// control with its display id and board, then the linkage handlers, and InitBoard last, so that
// ids and handlers are in place before the boards are initialised. A window that does not exist
// yet is skipped.
void TForm_KyrMain::SetupScanBoards()
{
    if (!FormScanInfo)
        CreateForm(FormScanInfo);
    FormScanInfo->hide();
    if (!ScanOperation)
        ScanOperation = new TScanOperation();
    ScanOperation->SetKyrCom(KyrCom);

    if (TAxScanForm* mainte = hostByName(*this, MainteForm, "AxGen_Mainte_org")) {
        mainte->SetDisplayId(0x100);
        // With the monitoring SEM installed this control scans on the electron board; the other
        // controls set up here start on board 0.
        mainte->SetBoardId(isOption(*this, "Monitoring SEM") ? kElectronBoard : 0);
    }
    if (ViewForm && ViewForm->AxGenA1_org) {
        ViewForm->AxGenA1_org->SetDisplayId(0x101);
        ViewForm->AxGenA1_org->SetBoardId(0);
        ViewForm->AxGenA1_org->DdrawMode = false;
    }
    if (ViewFormSub && ViewFormSub->AxGenA1_org) {
        ViewFormSub->AxGenA1_org->SetDisplayId(0x102);
        ViewFormSub->AxGenA1_org->SetBoardId(0);
        ViewFormSub->AxGenA1_org->DdrawMode = true;
    }
    if (FormLinkageApp) {
        HostScanControl(FormLinkageApp->AxGen_org, FormLinkageApp->AxGen);
        if (TAxScanForm* linkage = FormLinkageApp->AxGen) {
            linkage->setObjectName(QStringLiteral("AxGen"));
            linkage->SetDisplayId(0x104);
            linkage->SetBoardId(0);
            // The linkage window's control hears the boards for every window.
            linkage->OnDspIrq = [this, linkage](int board, int dio, int error) {
                ScanBoardDspIrq(linkage, board, dio, error);
            };
            linkage->OnScanStartStop = [this, linkage](int board, int trigger, int scanType, int displayId) {
                ScanBoardStartStop(linkage, board, trigger, scanType, displayId);
            };
            linkage->OnSetExternal = [this, linkage](int board, int infoType, double value) {
                ScanBoardSetExternal(linkage, board, infoType, value);
            };
            linkage->OnGetExternalReq = [this, linkage](int board, int infoType1, int infoType2) {
                ScanBoardGetExternalReq(linkage, board, infoType1, infoType2);
            };
        }
    }
    if (TAxScanForm* service = hostByName(*this, Form_Service, "AxGen_Service_org")) {
        service->SetDisplayId(0x106);
        service->SetBoardId(0);
    }

    const QString file = JoinPath(KyrSysInfo ? KyrSysInfo->GetExecPath() : ExeFolder(), QStringLiteral("scan.idm"));
    const int flags = ScanBoardInitFlags();
    if (MainteForm)
        MainteForm->ApplyMatchingSetting();
    // One InitBoard call through the large view's control stands for all boards, so without that
    // view the other controls are hosted but no board is initialised.
    if (ViewForm && ViewForm->AxGenA1_org) {
        const int result = ViewForm->AxGenA1_org->InitBoard(flags, file, file);
        qCInfo(lcScanBoards) << "scan boards initialised from" << file << "flags" << Qt::hex << flags << "result"
                             << Qt::dec << result;
    } else {
        qCWarning(lcScanBoards) << "no large view: the scan boards are not initialised";
    }
}

// Reports a board interrupt in FormScanInfo, for user level 3 alone. An interrupt with neither an
// error nor a logged bit is dropped, but a nonzero Error is reported whatever the DIO word holds.
void TForm_KyrMain::ScanBoardDspIrq(QObject*, int BoardId, int DIO, int Error)
{
    if (!KyrSysInfo || KyrSysInfo->GetUserLevel() != 3)
        return;
    if (Error == 0 && (DIO & kIrqLoggedBits) == 0)
        return;
    if (!FormScanInfo)
        return;
    FormScanInfo->show();
    FormScanInfo->AddReport(BoardId, DIO, Error);
}

bool TForm_KyrMain::BoardOLFineInRange(double value)
{
    // Both ends belong to the range, so 0.0 and 10.0 pass. A NaN fails both comparisons and is
    // refused just like 10.1.
    if (value >= 0.0 && value <= kOLFineScale)
        return true;
    // Outside the boards' scale the lens would get a code the column does not
    // have: the request is refused, never held to the scale.
    MessageDlg(Format(QStringLiteral("Objective lens fine value %g from the scan board is outside its range 0 to %g."),
                   { value, kOLFineScale }),
        TMsgDlgType::mtError, mbOK);
    return false;
}

// Carries a value set at the boards to the column. InfoType picks the quantity and Board the
// column, 1 being the electron one; codes 2, 18 and 20 act the same for every board, and a code
// not listed is ignored.
void TForm_KyrMain::ScanBoardSetExternal(QObject*, int Board, int InfoType, double Value)
{
    if (!KyrCom)
        return;
    const bool electron = Board == kElectronBoard;
    switch (InfoType) {
    case 2: {
        // The value arrives as a double and is rounded before the check: 2.4 selects mode 2, while
        // 3.6 rounds to 4 and is ignored.
        const long mode = std::lround(Value);
        if (mode >= 1 && mode <= 3)
            KyrCom->SetDetectorMode(static_cast<int32_t>(mode));
        break;
    }
    case 12:
        electron ? KyrCom->SetSemBrightness(Value) : KyrCom->SetFibBrightness(Value);
        break;
    case 13:
        electron ? KyrCom->SetSemContrast(Value) : KyrCom->SetFibContrast(Value);
        break;
    case 18:
        KyrCom->SetOLCoarse(Value);
        break;
    case 19:
        if (electron) {
            if (!BoardOLFineInRange(Value))
                break;
            const double fine = Value;
            if (KyrCom->GetSemType() == TKyrCom::kSemTypeA) {
                if (CANCom)
                    CANCom->SetOLFine(static_cast<int16_t>(Round(fine / kOLFineScale * kCanCodeMax)));
            } else {
                KyrCom->SetJSemOL(fine * 10.0);
            }
        } else {
            KyrCom->SetOLFine(Value);
        }
        break;
    case 20:
        KyrCom->SetOLSuperFine(Value);
        break;
    default:
        break;
    }
}

// Answers a board's request for a value. The answer goes through the large view's control,
// whichever control heard the request, so without that view nothing is sent. The codes are those
// of ScanBoardSetExternal, with 1 and 21 added for reading.
void TForm_KyrMain::ScanBoardGetExternalReq(QObject*, int Board, int InfoType1, int)
{
    if (!KyrCom || !ViewForm || !ViewForm->AxGenA1_org)
        return;
    const bool electron = Board == kElectronBoard;
    double value = 0.0;
    switch (InfoType1) {
    case 1:
        value = KyrCom->GetGunState() != 0 && KyrCom->GetBeamCtrlMode() == 0 ? 1.0 : 0.0;
        break;
    case 2:
        value = KyrCom->GetDetectorMode();
        break;
    case 12:
        value = electron ? KyrCom->GetBrightnessSel() : KyrCom->GetBrightnessHw();
        break;
    case 13:
        value = electron ? KyrCom->GetContrastSel() : KyrCom->GetContrastHw();
        break;
    case 18:
        value = KyrCom->GetOLCSet();
        break;
    case 19:
        // Undoes the scaling of ScanBoardSetExternal, so that a value set there reads back on the
        // boards' scale of 0 to 10; type A without a CAN link answers 0.
        if (electron && KyrCom->GetSemType() == TKyrCom::kSemTypeA)
            value = CANCom ? CANCom->GetOLFine() / kCanCodeMax * kOLFineScale : 0.0;
        else if (electron)
            value = KyrCom->GetJSemOL() / 10.0;
        else
            value = KyrCom->GetOLFSet();
        break;
    case 20:
        value = KyrCom->GetOLSFSet();
        break;
    case 21:
        value = KyrCom->GetOLValue();
        break;
    // An unknown code leaves before SetRequestedValue, so it gets no answer instead of a
    // misleading 0.
    default:
        return;
    }
    ViewForm->AxGenA1_org->SetRequestedValue(value);
}
