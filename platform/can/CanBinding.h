#pragma once
// The binding of the CAN interface driver: one driver for the process, loaded
// by the A-type column's owner and released at the end of the run, seven
// wrapped calls that answer 3 when no driver is loaded, and the text trace of
// sends, receives and status queries into the communication log's memo.
//
// Trace lines: "ID:0x00000534 DLC:2 Data:  E8 03" for a frame sent or
// received, "ID:0x00000111 Flag:01" for a status query, and the entry's name
// followed by " = Invalid" when no driver is loaded. A line reaches the memo
// only while CanTraceDisplay is on and a memo is set; the memo keeps the
// newest kCanLogMaxLines lines. Any thread may trace: a worker's line is
// handed to the GUI thread (the memo's), and only that thread touches the
// memo or its pointer.

#include <atomic>
#include <cstdint>
#include <memory>

#include <QLoggingCategory>
#include <QString>

#include "platform/can/CanDriver.h"
#include "platform/can/CanTypes.h"

class QPlainTextEdit;

Q_DECLARE_LOGGING_CATEGORY(lcCan)

inline constexpr int kCanLogMaxLines = 2000;

extern std::atomic<bool> CanTraceSend;
extern std::atomic<bool> CanTraceReceive;
extern std::atomic<bool> CanTraceStatus;
extern std::atomic<bool> CanTraceDisplay;

// The memo that receives trace lines (nullptr: lines are dropped). Setting it
// bounds its number of lines. GUI thread only.
void SetCanTraceMemo(QPlainTextEdit* memo);
[[nodiscard]] QPlainTextEdit* CanTraceMemo();

// Takes the driver and loads it. A missing driver, or one that cannot be
// loaded, is reported once ("Unable to load CAN32.DLL", with the reason in the
// log) and every call then answers kCanNotLoaded. Returns whether a driver is
// now in use. A driver loaded before is unloaded first.
bool LoadCanDriver(std::unique_ptr<CanDriver> driver);
// Closes the driver's channel and releases it.
void UnloadCanDriver();
[[nodiscard]] bool CanDriverLoaded();
// A driver is loaded and its last send or status query did not fail. The
// column's windows show "not connected" otherwise, and do not present cached
// read-backs as live values.
[[nodiscard]] bool CanConnected();
// The loaded driver's name, empty when none.
[[nodiscard]] QString CanDriverName();
// The loaded driver, for whoever set it up (tests, the simulated column).
[[nodiscard]] std::shared_ptr<CanDriver> CanLoadedDriver();

int32_t CanOpen();
int32_t CanClose();
uint8_t CanSetBaud(uint16_t code);
uint8_t CanInit(uint8_t code);
uint8_t CanSendObj(const TCanObject& obj);
uint8_t CanGetIDRcv(uint32_t id, TCanObject& obj);
uint8_t CanGetIDStatus(uint32_t id, TCanStatus& status);
// Appends one line to the memo when display is on and a memo is set.
void CanLogLine(const QString& line);

[[nodiscard]] QString CanFrameTraceLine(const TCanObject& obj);
[[nodiscard]] QString CanStatusTraceLine(const TCanStatus& status);
