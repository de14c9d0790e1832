/*
 * Builds the main window's tool controls and owns the installed options and access switches. The
 * constructor only fills the lists; FormCreate then makes the system information if needed and
 * reads everything that depends on its home path, so it has to run before Option or AccessCtrl is
 * used. Later, server events and the start-up button bring up other windows, provided those exist.
 */
#include "shell/KyrMainForm.h"

#include <QDir>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ViewTables.h"
#include "shell/StartupMainForm.h"

TForm_KyrMain* Form_KyrMain = nullptr;

namespace
{
constexpr int kHardwareErrorEvent = 1145;
}

TForm_KyrMain::TForm_KyrMain(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_KyrMain"));
    setWindowTitle(QStringLiteral("KYR"));
    SPB_StartupSp = new TKYRSpeedButton(this);
    SPB_StartupSp->setObjectName(QStringLiteral("SPB_StartupSp"));
    SPB_StartupSp->setGroupIndex(1);
    SPB_StartupSp->OnClick = [this](QObject* s) { SPB_StartupSpClick(s); };

    CreateScreenTools(this);
    // The window is not the main window yet, so the set is chosen here.
    for (int mode = 1; mode <= 3; ++mode) {
        QStringList& list = mode == 1 ? MagList1 : mode == 2 ? MagList2 : MagList3;
        if (ModelTableB)
            MakeMagListB(list, mode);
        else
            MakeMagListA(list, mode);
    }
    MagListMode = 1;
    CbBox_Mag->setItems(MagList1);
    CbBox_Mag->setItemIndex(5);
    RdGroup_MouseAction->setItems(MakeMouseActionItems());
    SPB_Speed1->setDown(true);
    QStringList angles = CbBox_ScanRotAngle->Items();
    // Works on a copy of the items, pads it with blank entries to at least ten and hands it back.
    while (angles.size() < 10)
        angles << QString();
    CbBox_ScanRotAngle->setItems(angles);
}

const QStringList& TForm_KyrMain::MagListOf(int mode) const
{
    return mode == 1 ? MagList1 : mode == 2 ? MagList2 : MagList3;
}

TForm_KyrMain::~TForm_KyrMain()
{
    // Covers a window destroyed without FormDestroy; after FormDestroy both pointers are null and
    // deleting them does nothing.
    delete Option;
    delete AccessCtrl;
}

void TForm_KyrMain::FormCreate(QObject*)
{
    // An object made earlier is kept, so its login state survives. The steps below all ask it for
    // the home path, so it comes first.
    if (!KyrSysInfo) {
        KyrSysInfo = new TKyrSysInfo();
        InstallSysInfoPaths();
    }
    LoadDebugSettings(KyrSysInfo->GetHomePath());
    Option = new TOption(KyrSysInfo->GetHomePath());
    AccessCtrl = new TAccessCtrl(KyrSysInfo->GetHomePath());
    RegisterDatabaseAlias();
}

void TForm_KyrMain::FormDestroy(QObject*)
{
    delete Option;
    Option = nullptr;
    delete AccessCtrl;
    AccessCtrl = nullptr;
}

void TForm_KyrMain::RegisterDatabaseAlias()
{
    if (!KyrSysInfo)
        return;
    const QString folder = JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("DBase"));
    // An existing folder is left as it is, so this can run at every start.
    QDir().mkpath(folder);
    SetKyrDataBaseFolder(folder);
}

void TForm_KyrMain::DeleteDatabaseAlias()
{
    SetKyrDataBaseFolder(QString());
}

void TForm_KyrMain::HandleServerEvent(int code)
{
    // Error events that arrive before the start-up has finished are dropped, not shown later.
    if (code == kHardwareErrorEvent && StartupFinished && FormErrMsg)
        FormErrMsg->Show();
}

void TForm_KyrMain::SPB_StartupSpClick(QObject*)
{
    if (!StartupForm)
        return;
    StartupForm->Show();
    StartupForm->raise();
}
