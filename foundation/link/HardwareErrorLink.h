#pragma once
// The three calls of the instrument link that the hardware-error window makes
// on its own link: walk the active hardware errors and ask the servers to
// clear them. The window makes its link through the installed factory; the
// default builds an instrument link of the window's own. Building it raises
// EOleError when the servers cannot be reached.

#include <cstdint>
#include <functional>
#include <memory>

class THardwareErrorLink
{
public:
    virtual ~THardwareErrorLink() = default;
    // The lowest active error number 0..150, recorded as the cursor; -1 when none.
    [[nodiscard]] virtual int32_t GetFirstHardwareError() = 0;
    // The next active number after the cursor; -1 at the end.
    [[nodiscard]] virtual int32_t GetNextHardwareError() = 0;
    virtual void RequestHardwareErrorClear() = 0;
};

using THardwareErrorLinkFactory = std::function<std::unique_ptr<THardwareErrorLink>()>;
// An empty factory restores the default.
void SetHardwareErrorLinkFactory(THardwareErrorLinkFactory factory);
[[nodiscard]] std::unique_ptr<THardwareErrorLink> MakeHardwareErrorLink();
