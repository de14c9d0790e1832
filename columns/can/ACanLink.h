#pragma once
// Opening the A-type column's CAN link the way the column's owner does:
// choose the back end from the system configuration, load it (a missing or
// failing one is reported once and the link then keeps its cached values),
// create the program's link CANCom on the GUI thread's instrument link and
// the communication log, whose memo receives the trace.
//
// The back end: none without the A-type column (installed option "ASEM");
// the simulated column while the hardware is virtual; otherwise SocketCAN on
// the interface named by key "Interface" of section "CAN" in "KYRDebug.INI"
// ("can0" by default; "vcan0" for trials on a virtual bus).

#include <cstdint>
#include <memory>

#include <QString>

class CanDriver;
class TCANCom;
class TKyrCom;

enum class TCanBackend { None, Simulated, SocketCan };

inline constexpr const char* kCanSection = "CAN";
inline constexpr const char* kCanInterfaceKey = "Interface";
inline constexpr const char* kCanDefaultInterface = "can0";

[[nodiscard]] TCanBackend CanBackendFor(bool aTypeColumn, uint8_t hardState);
// The SocketCAN interface named in the common data location's configuration.
[[nodiscard]] QString ConfiguredCanInterface(const QString& homePath);
// The driver of a back end; the simulated column reports its status every
// 500 ms of clock time. nullptr for None.
[[nodiscard]] std::unique_ptr<CanDriver> MakeCanDriver(TCanBackend backend, const QString& interfaceName);

// Loads the driver, creates CANCom and the communication log (trace display
// on, as its Disp button starts down). Returns whether a driver is in use.
bool OpenACanLink(TKyrCom* guiLink, std::unique_ptr<CanDriver> driver);
// Gives up the link (CANCom becomes null; the link itself goes with its last
// holder), frees the communication log and releases the driver.
void CloseACanLink();
// The link CANCom points to, as its owner holds it; empty when the link was
// not opened here. A worker that uses the link keeps this copy for its whole
// run, so the link outlives it even when the GUI thread closes it first.
[[nodiscard]] std::shared_ptr<TCANCom> SharedACanLink();
