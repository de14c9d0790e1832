#include "shell/StartupMainForm.h"

#include "foundation/config/DebugDialog.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/MainLink.h"

TStartupForm* StartupForm = nullptr;

TStartupForm::TStartupForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("StartupForm"));
    setWindowTitle(QStringLiteral("Startup"));
    BtnLogin = new TKyrBtn(this);
    BtnLogin->setObjectName(QStringLiteral("BtnLogin"));
    BtnLogin->setCaption(QStringLiteral("Login"));
    BtnLogin->setGroupIndex(1);
    BtnLogin->setAllowAllUp(true);
    BtnLogin->OnClick = [this](QObject* s) { BtnLoginClick(s); };
    BtnExit = new TKyrBtn(this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    BtnExit->setCaption(QStringLiteral("Exit"));
    BtnExit->OnClick = [this](QObject* s) { BtnExitClick(s); };
    VacuumFormX1 = new TVacuumFormX(this);
    VacuumFormX1->setObjectName(QStringLiteral("VacuumFormX1"));
}

void TStartupForm::BtnLoginClick(QObject*)
{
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
    ConnectPending = true;
}
