/*
 * Picks a CAN back end, builds its driver and ties the lifetime of driver, link and log window
 * together. The link is owned by a file-local shared pointer, while CANCom is a raw view of the
 * same object and has to be set and cleared with it. Opening loads the driver first, then makes
 * the link, then the window; closing withdraws the pointers before freeing what they point to.
 */
#include "columns/can/ACanLink.h"

#include "columns/can/ComLogForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"
#include "platform/can/SocketCanDriver.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TCanBackend CanBackendFor(bool aTypeColumn, uint8_t hardState)
{
    if (!aTypeColumn)
        return TCanBackend::None;
    return hardState == kHardVirtual ? TCanBackend::Simulated : TCanBackend::SocketCan;
}

QString ConfiguredCanInterface(const QString& homePath)
{
    const IniFile ini(DebugSettingsFile(homePath));
    const QString name = ReadTextSetting(ini, QString::fromLatin1(kCanSection), QString::fromLatin1(kCanInterfaceKey));
    return name.isEmpty() ? QString::fromLatin1(kCanDefaultInterface) : name;
}

std::unique_ptr<CanDriver> MakeCanDriver(TCanBackend backend, const QString& interfaceName)
{
    switch (backend) {
    case TCanBackend::Simulated:
        return std::make_unique<SimCanDriver>(500);
    case TCanBackend::SocketCan:
        return std::make_unique<SocketCanDriver>(interfaceName);
    case TCanBackend::None:
        break;
    }
    return nullptr;
}

namespace
{
// The owner of CANCom; its copies are held by the workers that use the link.
std::shared_ptr<TCANCom> g_link;
} // namespace

std::shared_ptr<TCANCom> SharedACanLink()
{
    // If CANCom has been pointed at another link, the held one no longer matches and the caller
    // gets an empty pointer.
    return g_link && g_link.get() == CANCom ? g_link : nullptr;
}

bool OpenACanLink(TKyrCom* guiLink, std::unique_ptr<CanDriver> driver)
{
    const bool loaded = LoadCanDriver(std::move(driver));
    // Cleared before the old link is released, so CANCom does not dangle.
    CANCom = nullptr;
    g_link.reset();
    g_link = std::make_shared<TCANCom>(guiLink);
    CANCom = g_link.get();
    if (!Form_ComLog)
        CreateForm(Form_ComLog);
    SetCanTraceMemo(Form_ComLog->Memo_ComLog);
    CanTraceDisplay = Form_ComLog->SpeedButton_Disp->Down();
    // A window kept from an earlier opening still shows the previous driver's state.
    Form_ComLog->RefreshConnection();
    return loaded;
}

void CloseACanLink()
{
    CANCom = nullptr;
    g_link.reset();
    // The memo belongs to the window freed below, so the trace must let go of it first.
    SetCanTraceMemo(nullptr);
    UnloadCanDriver();
    if (Form_ComLog) {
        Form_ComLog->Free();
        Form_ComLog = nullptr;
    }
}
