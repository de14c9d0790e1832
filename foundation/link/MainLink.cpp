/*
 * Keeps one process-wide pointer to the instrument link and forwards calls made through it to a
 * TKyrCom. SetMainLink has to run before RequireMainLink, which raises on a null pointer. The
 * atomic protects only the pointer, not the lifetime of the object behind it.
 */
#include "foundation/link/MainLink.h"

#include <atomic>

#include "foundation/link/KyrCom.h"
#include "platform/instrument/OleError.h"

namespace
{
std::atomic<TMainLinkCalls*> installed { nullptr };
}

TMainLinkCalls* MainLink()
{
    return installed.load();
}

void SetMainLink(TMainLinkCalls* link)
{
    installed.store(link);
}

TMainLinkCalls& RequireMainLink()
{
    TMainLinkCalls* link = installed.load();
    if (!link)
        throw EOleError(E_FAIL, QStringLiteral("The instrument link is not available."));
    return *link;
}

void TKyrComMainLink::SetVirtualHardware(bool on)
{
    link_.SetVirtualHardware(ToWordBool(on));
}
void TKyrComMainLink::SetConnect(bool on)
{
    link_.SetConnect(ToWordBool(on));
}
void TKyrComMainLink::QuitServer()
{
    link_.QuitServer();
}
uint8_t TKyrComMainLink::GetStageType()
{
    // Narrowing keeps the low eight bits; 0 to 255 pass unchanged.
    return static_cast<uint8_t>(link_.GetStageType());
}
QString TKyrComMainLink::GetIpAddress()
{
    return link_.GetIpAddress();
}
void TKyrComMainLink::SetIpAddress(const QString& address)
{
    link_.SetIpAddress(address);
}
