/*
 * Builds the start-up window and starts its two instrument panels. The constructor only creates
 * and places the controls; FormCreate then gives the ion-column control its address and paths and
 * starts it and the vacuum panel. The button handlers pass their work on to the system information
 * and the debug dialog, and Reconnect to the main link.
 */
#include "shell/StartupMainForm.h"

#include "foundation/config/DebugDialog.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/MainLink.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/ExtCtrls.h"

TStartupForm* StartupForm = nullptr;
TKyrCom* KyrCom = nullptr;

TStartupForm::TStartupForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("StartupForm"));
    setWindowTitle(QStringLiteral("Startup"));
    BtnLogin = new TKyrBtn(this);
    BtnLogin->setObjectName(QStringLiteral("BtnLogin"));
    BtnLogin->setCaption(QStringLiteral("Login"));
    BtnLogin->setGroupIndex(1);
    // Lets the button come up on a second click; that released state is what BtnLoginClick takes
    // as the wish to log out.
    BtnLogin->setAllowAllUp(true);
    BtnLogin->OnClick = [this](QObject* s) { BtnLoginClick(s); };
    BtnExit = new TKyrBtn(this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    BtnExit->setCaption(QStringLiteral("Exit"));
    BtnExit->OnClick = [this](QObject* s) { BtnExitClick(s); };
    createPowerButton();
    Startupper = new TPanel(this);
    Startupper->setObjectName(QStringLiteral("Startupper"));
    Startupper->setGeometry(0, 0, 840, 482);
    ActiveIonCtrlX1 = new TActiveIonCtrlX(Startupper);
    ActiveIonCtrlX1->MoveToHost(Startupper, true);
    PnlVacBase = new TPanel(this);
    PnlVacBase->setObjectName(QStringLiteral("PnlVacBase"));
    PnlVacBase->setGeometry(0, 482, 840, 220);
    VacuumFormX1 = new TVacuumFormX(PnlVacBase);
    VacuumFormX1->setGeometry(8, 8, 520, 200);
    BtnLogin->move(856, 16);
    BtnExit->move(856, 960);
}

void TStartupForm::FormCreate(QObject*)
{
    // With virtual hardware the link is not asked for an address and RemoteDataPath keeps the
    // value it had.
    if (GetHardState() == kHardVirtual) {
        ActiveIonCtrlX1->ipAddress = QStringLiteral("0.0.0.0");
    } else {
        // Until the start-up screen builds its instrument link, the ion-column
        // controller is the simulated one inside this process, on loopback.
        TMainLinkCalls* link = MainLink();
        ActiveIonCtrlX1->ipAddress = link ? link->GetIpAddress() : QStringLiteral("127.0.0.1");
        ActiveIonCtrlX1->RemoteDataPath = QStringLiteral("/h0/kyr_v4");
    }
    if (KyrSysInfo)
        ActiveIonCtrlX1->LocalDataPath = KyrSysInfo->GetHomePath();
    // Address and paths are set before this call, so the control has them when it starts.
    ActiveIonCtrlX1->StartControl();
    VacuumFormX1->StartControl();
    ActiveIonCtrlX1->SetDisplayFlag(false);
}

void TStartupForm::BtnLoginClick(QObject*)
{
    // The handler reads the state after the click, so a button that is now up was just released.
    if (!BtnLogin->Down() && KyrSysInfo)
        KyrSysInfo->Logout();
}

void TStartupForm::BtnExitClick(QObject* Sender)
{
    if (DebugDialog)
        DebugDialog->BitBtn_ExitClick(Sender);
}

void TStartupForm::Reconnect()
{
    RequireMainLink().SetConnect(true);
    // Set after SetConnect has returned: if that call throws, no attempt is marked as under way.
    ConnectPending = true;
}
