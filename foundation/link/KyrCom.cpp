// The instrument link: construction, events and configuration queries.
#include "foundation/link/KyrCom.h"

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/VersionInfo.h"
#include "foundation/link/OleEventSink.h"
#include "foundation/link/ServerCall.h"
#include "platform/shm/BlockLayout.h"

namespace {

// The server's data folder as the accessors keep it: single-byte characters.
QString SingleByte(const QString& text)
{
    return QString::fromLatin1(text.toLatin1());
}

}  // namespace

TKyrCom::TKyrCom(QObject* owner) : owner_(owner)
{
    sockSystem_ = CoSockSystem::Create();
    systemEventSink_ = std::make_unique<TOLEEventSink>(this, SockSystemEventsIid(), SockSystemEventsIid(), sockSystem_);
    systemEventSink_->Handler1 = [this](int32_t code) { SystemEventReceived(code); };

    sockOptics_ = CoSockOptics::Create();
    sockOpticsMonitor_ = CoSockOpticsMonitor::Create();
    sockIon_ = CoSockIon::Create();
    ionEventSink_ = std::make_unique<TOLEEventSink>(this, SockIonEventsIid(), SockIonEventsIid(), sockIon_);
    ionEventSink_->Handler1 = [this](int32_t code) { IonEventReceived(code); };

    sockScan_ = CoSockScan::Create();
    sockVacuum_ = CoSockVacuum::Create();
    sockStage_ = CoSockStage::Create();
    sockAperture_ = CoSockAperture::Create();
    sockEShower98_ = CoSockEShower98::Create();
    sockCPD98_ = CoSockCPD98::Create();
    sockHard3_ = CoSockHard3::Create();
    sockMonitoringSEM_ = CoSockMonitoringSEM::Create();

    monitData_ = std::make_unique<TKyrMonitData>(kyrshm::kMonitorBlock, false);
    QString path;
    OleCheck(sockSystem_->GetDataPath(path));
    monitData_->SetDataFolder(SingleByte(path));

    ionData_ = std::make_unique<TKyrIonData>(kyrshm::kIonBlock, false);
    stageData_ = std::make_unique<TKyrStageData>(kyrshm::kStageBlock, false);
    monitoringSEMData_ = std::make_unique<TMonitoringSEMData>(kyrshm::kMonitoringSEMBlock, false);
    OleCheck(sockSystem_->GetDataPath(path));
    monitoringSEMData_->SetDataFolder(SingleByte(path));

    canDialData_ = std::make_unique<TKyrCanDialData>(kyrshm::kCanDialBlock, false);

    versionInfo_ = std::make_unique<TVersionInfo>();
    versionRec_.Loaded = false;

    // The rest of the kept values start as their declarations give them.
    ContrastDifferenceSedW = 0.0;
    axisBusy_.fill(false);
    MagFactorX = 1.0;
    MagFactorY = 1.0;
    semMagCoefX_ = 1.0;
    semMagCoefY_ = 1.0;
    SedK1 = 1.0;
    SedK2 = 1.0;
    SedAddK1 = 0.75;
    SedAddK2 = 0.75;
    GisCtrlMode = false;
    TiltFibColumn = false;
}

// The sinks go first (they disconnect from the servers); the block views and
// the version object are released with the link, so that a worker thread's
// link does not leave its views open for the rest of the run.
TKyrCom::~TKyrCom()
{
    systemEventSink_.reset();
    ionEventSink_.reset();
    if (monitData_)
        monitData_->SetApTable(nullptr);
}

void TKyrCom::SystemEventReceived(int32_t code)
{
    if (OnSystemEvent)
        OnSystemEvent(code);
}

void TKyrCom::IonEventReceived(int32_t code)
{
    if (OnIonEvent)
        OnIonEvent(code);
}

QString TKyrCom::GetHardName()
{
    QString name;
    OleCheck(sockSystem_->GetHardName(name));
    return name;
}

int32_t TKyrCom::GetMachineKind()
{
    return AskServer(*sockSystem_, &ISockSystem::GetMachineKind);
}

int32_t TKyrCom::GetIosType()
{
    return AskServer(*sockSystem_, &ISockSystem::GetIosType);
}

int32_t TKyrCom::GetSourceKind()
{
    if (GetDebugMode() == 98)
        return 2;
    return AskServer(*sockSystem_, &ISockSystem::GetSourceKind);
}
