/*
 * Supplies the link through which hardware errors are read and cleared: what the installed factory
 * makes, or otherwise one that forwards to its own accessor of the monitor block.
 */
#include "foundation/HardwareErrorLink.h"

#include "foundation/KyrBlockData.h"
#include "platform/shm/BlockLayout.h"

namespace
{

class MonitorBlockErrorLink : public THardwareErrorLink
{
public:
    MonitorBlockErrorLink()
        : monitor_(kyrshm::kMonitorBlock, false)
    {
    }
    int32_t GetFirstHardwareError() override { return monitor_.FirstError(); }
    int32_t GetNextHardwareError() override { return monitor_.NextError(); }
    void RequestHardwareErrorClear() override { (void)monitor_.AcknowledgeErrors(); }

private:
    TKyrMonitData monitor_;
};

THardwareErrorLinkFactory& factory()
{
    // Built at the first call, so a factory can be set even during static initialisation; empty
    // selects the default.
    static THardwareErrorLinkFactory f;
    return f;
}

} // namespace

void SetHardwareErrorLinkFactory(THardwareErrorLinkFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<THardwareErrorLink> MakeHardwareErrorLink()
{
    if (factory())
        return factory()();
    return std::make_unique<MonitorBlockErrorLink>();
}
