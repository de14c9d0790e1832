/*
 * Keeps one process-wide link pointer in an atomic; MainLink may hand back null, whereas
 * RequireMainLink throws instead.
 */
#include "foundation/MainLink.h"

#include <atomic>

#include "platform/instrument/OleError.h"

namespace {
std::atomic<TMainLinkCalls*> installed{nullptr};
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
    // Loaded once, so the pointer tested is the one returned even if SetMainLink runs in between.
    TMainLinkCalls* link = installed.load();
    if (!link)
        throw EOleError(E_FAIL, QStringLiteral("The instrument link is not available."));
    return *link;
}
