// The system server: connection, client identity, data folder, versions and
// the server's switches.
#include "foundation/link/KyrCom.h"

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/ServerCall.h"

// OleCheck raises a failed result as an exception, so a setter here that returns normally had its
// call answered with success by the server. Callers get no status to test and must be ready to
// catch.
void TKyrCom::SetConnect(WordBool on) { OleCheck(sockSystem_->SetConnect(on)); }

QString TKyrCom::GetIpAddress()
{
    // Filled by reference. If the call fails, OleCheck raises before the return, so an empty
    // address is never handed back in place of an error.
    QString address;
    OleCheck(sockSystem_->GetIpAddress(address));
    return address;
}

void TKyrCom::SetIpAddress(const QString& address) { OleCheck(sockSystem_->SetIpAddress(address)); }
void TKyrCom::SetClientTitle(const QString& title) { OleCheck(sockSystem_->SetClientTitle(title)); }
void TKyrCom::ShowServerWindow(WordBool show) { OleCheck(sockSystem_->ShowServerWindow(show)); }

QString TKyrCom::GetDataPath()
{
    QString path;
    OleCheck(sockSystem_->GetDataPath(path));
    return path;
}

void TKyrCom::SetDataPath(const QString& path)
{
    // The server is told first. If it refuses the folder, the exception leaves both monitor blocks
    // on their former folder, so they do not move ahead of the server.
    OleCheck(sockSystem_->SetDataPath(path));
    monitData_->SetDataFolder(path);
    monitoringSEMData_->SetDataFolder(path);
}

WordBool TKyrCom::IsServerConnected()
{
    // A failed query raises rather than returning this starting value, so false comes from a call
    // that succeeded.
    WordBool connected = kWordFalse;
    OleCheck(sockSystem_->IsServerConnected(connected));
    return connected;
}

void TKyrCom::SetVirtualHardware(WordBool on) { OleCheck(sockSystem_->SetVirtualHardware(on)); }
void TKyrCom::SetSystemSwitch(int32_t id, WordBool on) { OleCheck(sockSystem_->SetSystemSwitch(id, on)); }

QString TKyrCom::GetServerVersion()
{
    QString version;
    OleCheck(sockSystem_->GetServerVersion(version));
    return version;
}

QString TKyrCom::GetControllerVersion()
{
    QString version;
    OleCheck(sockSystem_->GetControllerVersion(version));
    return version;
}

int32_t TKyrCom::GetStageType()
{
    // AskServer deduces int32_t from the slot's signature and does the same local, check and
    // return as the read-backs written out above.
    return AskServer(*sockSystem_, &ISockSystem::GetStageType);
}

void TKyrCom::SetServerEventFlag(int32_t server, int32_t value)
{
    // 0 addresses the system server and 1 the ion server. Any other number sends nothing and
    // raises nothing.
    if (server == 0)
        OleCheck(sockSystem_->SetServerEventFlag(value));
    else if (server == 1)
        OleCheck(sockIon_->SetServerEventFlag(value));
}

void TKyrCom::QuitServer() { OleCheck(sockSystem_->QuitServer()); }
void TKyrCom::SetClientKind(int32_t kind) { OleCheck(sockSystem_->SetClientKind(kind)); }
void TKyrCom::SetValveWork(WordBool working) { OleCheck(sockSystem_->SetValveWork(working)); }

WordBool TKyrCom::GetV1CloseTimer()
{
    WordBool on = kWordFalse;
    OleCheck(sockSystem_->GetV1CloseTimer(on));
    return on;
}

void TKyrCom::SetV1CloseTimer(WordBool on) { OleCheck(sockSystem_->SetV1CloseTimer(on)); }
void TKyrCom::NotifyScanStopped() { OleCheck(sockSystem_->NotifyScanStopped()); }
void TKyrCom::NotifyScanStarted() { OleCheck(sockSystem_->NotifyScanStarted()); }
