#pragma once
// The calls that the configuration windows and small dialogs make on the GUI
// thread's instrument link (the start-up window's link). The link installs
// itself here once it exists; until then there is no link, and each caller
// says so instead of acting as if the call had been made.

#include <cstdint>

#include <QString>

class TKyrCom;

class TMainLinkCalls
{
public:
    virtual ~TMainLinkCalls() = default;
    virtual void SetVirtualHardware(bool on) = 0;
    virtual void SetConnect(bool on) = 0;
    virtual void QuitServer() = 0;
    [[nodiscard]] virtual uint8_t GetStageType() = 0;
    [[nodiscard]] virtual QString GetIpAddress() = 0;
    virtual void SetIpAddress(const QString& address) = 0;
};

// The installed link, or nullptr (the caller keeps ownership).
[[nodiscard]] TMainLinkCalls* MainLink();
void SetMainLink(TMainLinkCalls* link);
// The installed link; raises EOleError (E_FAIL) when none is installed, as a
// failing server call would.
[[nodiscard]] TMainLinkCalls& RequireMainLink();

// The calls made on an instrument link; the start-up window installs one
// over its link when it builds it.
class TKyrComMainLink : public TMainLinkCalls
{
public:
    explicit TKyrComMainLink(TKyrCom& link)
        : link_(link)
    {
    }
    void SetVirtualHardware(bool on) override;
    void SetConnect(bool on) override;
    void QuitServer() override;
    [[nodiscard]] uint8_t GetStageType() override;
    [[nodiscard]] QString GetIpAddress() override;
    void SetIpAddress(const QString& address) override;

private:
    TKyrCom& link_;
};
