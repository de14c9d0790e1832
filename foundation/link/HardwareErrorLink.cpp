#include "foundation/link/HardwareErrorLink.h"

#include "foundation/link/KyrCom.h"

namespace
{

// The window's own instrument link: its polling never shares the GUI
// thread's link or its kept values.
class KyrComErrorLink : public THardwareErrorLink
{
public:
    int32_t GetFirstHardwareError() override { return com_.GetFirstHardwareError(); }
    int32_t GetNextHardwareError() override { return com_.GetNextHardwareError(); }
    void RequestHardwareErrorClear() override { com_.RequestHardwareErrorClear(); }

private:
    TKyrCom com_;
};

THardwareErrorLinkFactory& factory()
{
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
    return std::make_unique<KyrComErrorLink>();
}
