// The CAN link's frame transport, dial-block cache, register mirrors, system
// errors and the lifecycle and request frames.

#include "columns/can/ZSEMCanIF.h"

#include <QRandomGenerator>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/can/CanBinding.h"
#include "platform/can/CanFrame.h"

TCANCom* CANCom = nullptr;

// The requests below only queue questions to the column: nothing waits here, and the answers are
// picked up by later polls.
TCANCom::TCANCom(TKyrCom* guiLink)
    : guiLink_(guiLink)
{
    // The three results are the driver's business; a missing driver answers 3.
    (void)CanOpen();
    (void)CanInit(2);
    (void)CanSetBaud(3);
    RequestAllUpdate();
    // Must come before the WriteCell call at the end, which does nothing while DialData is null.
    // The block is borrowed from the link, so the link has to outlive its use here.
    if (guiLink_)
        DialData = &guiLink_->CanDialData();
    RequestEHTHardVersion();
    RequestEHTFirmVersion();
    RequestVACVersion();
    RequestEOVersion2();
    RequestEOVersion1();
    // Puts the cell in step with the ApNo field's starting value of 1. Only the cache is written;
    // no frame goes out and no register is touched.
    WriteCell(Cell::ApNo, 1);
}

TCANCom::~TCANCom()
{
    (void)CanClose();
}

bool TCANCom::IsConnected() const
{
    return CanConnected();
}

// ---------------------------------------------------------------- transport

void TCANCom::Send(const TCanObject& obj)
{
    // A frame is handed over whole: the GUI thread and a degassing worker
    // never interleave inside the driver.
    std::lock_guard lock(sendMutex_);
    (void)CanSendObj(obj);
}

// False covers a failed status query, a clear bit 0 in the flag and a failed receive alike, so a
// caller cannot tell them apart and simply keeps its last value.
bool TCANCom::Poll(uint16_t id, TCanObject& obj)
{
    TCanStatus status;
    if (CanGetIDStatus(id, status) != kCanOk || (status.Flag & 0x01) == 0)
        return false;
    return CanGetIDRcv(id, obj) == kCanOk;
}

// Without a block the result is 0, which looks the same as a stored 0.
int32_t TCANCom::ReadCell(Cell cell)
{
    if (!DialData)
        return 0;
    return DialData->GetDialValue(static_cast<int32_t>(cell));
}

void TCANCom::WriteCell(Cell cell, int32_t value)
{
    if (DialData)
        (void)DialData->SetDialValue(static_cast<int32_t>(cell), value);
}

// The cell is written first because it is the truth for these items; a mirror that fails
// afterwards leaves the new value in place.
void TCANCom::CacheAndMirror(Cell cell, int32_t value)
{
    WriteCell(cell, value);
    Mirror(cell, value);
}

// Turns a signed column value into the unsigned form its register holds. The hardware type picks
// both the address and, for OL and OL fine, the scale.
void TCANCom::Mirror(Cell cell, int32_t value)
{
    if (!guiLink_)
        return;
    const bool tron = IsHard3Tron();
    int32_t address = 0;
    int32_t written = 0;
    switch (cell) {
    case Cell::OL:
        address = tron ? 0xA03 : 0xA18;
        // Doubled in 64 bits: a full-range value wraps as the register would.
        written = tron ? static_cast<int32_t>(static_cast<int64_t>(value) * 2) : value;
        break;
    case Cell::OLFine:
        address = tron ? 0xA04 : 0xA23;
        // Shifts a signed 12-bit range to start at zero. On the tron hardware it is also spread
        // over 16 bits: -2048 gives 0 and 2047 gives 65520; otherwise the same inputs give 0 and
        // 4095.
        written = tron ? static_cast<int16_t>(value) * 16 + 32768 : static_cast<int16_t>(value) + 2048;
        break;
    case Cell::StigmaX:
        address = tron ? 0xA05 : 0xA1B;
        break;
    case Cell::StigmaY:
        address = tron ? 0xA06 : 0xA1C;
        break;
    case Cell::ApAlignX:
        address = tron ? 0xA07 : 0xA13;
        break;
    case Cell::ApAlignY:
        address = tron ? 0xA08 : 0xA14;
        break;
    // The aperture number has no register, so it leaves before the write; falling through would
    // write to address 0.
    case Cell::ApNo:
        return;
    }
    // The remaining items share one offset: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
    // The cast keeps only the low 16 bits, so the result stays within a 16-bit register.
    if (cell != Cell::OL && cell != Cell::OLFine)
        written = static_cast<int16_t>(value) + 32768;
    try {
        guiLink_->WriteReg(address, written);
    } catch (const Exception& e) {
        // The column already has the value; a register server that cannot
        // take the mirror must not fail the column read or write.
        qCWarning(lcCan) << "column register" << Qt::hex << address << "not mirrored:" << e.what();
    }
}

// An exception from the link is logged and stops here, because the polls call this halfway through
// decoding a frame and must still store the remaining bytes.
void TCANCom::RaiseError(int32_t code)
{
    if (!guiLink_)
        return;
    try {
        guiLink_->RaiseSystemError(code);
    } catch (const Exception& e) {
        qCWarning(lcCan) << "system error" << code << "could not be raised:" << e.what();
    }
}

// Shares RaiseError's rule: without a link nothing happens, and a failure is logged instead of
// reaching the poll.
void TCANCom::ClearError(int32_t code)
{
    if (!guiLink_)
        return;
    try {
        guiLink_->ClearSystemError(code);
    } catch (const Exception& e) {
        qCWarning(lcCan) << "system error" << code << "could not be withdrawn:" << e.what();
    }
}

// The two words fill the 4-byte frame exactly, x in bytes 0 and 1, y in bytes 2 and 3.
void TCANCom::SendPair(uint16_t id, int32_t x, int32_t y)
{
    TCanObject f = CanFrame(id, 4);
    CanPut16(f, 0, x);
    CanPut16(f, 2, y);
    Send(f);
}

// ---------------------------------------------------------------- requests

void TCANCom::RequestAllUpdate()
{
    Send(CanFrame(0x524, 0));
}
void TCANCom::RequestEOUpdateAll()
{
    Send(CanFrame(0x52B, 2, { 3, 0 }));
}
void TCANCom::RequestEOUpdateInit()
{
    Send(CanFrame(0x52B, 2, { 1, 0 }));
}
void TCANCom::RequestEOVersion1()
{
    Send(CanFrame(0x543, 2, { 1, 0 }));
}
void TCANCom::RequestEOVersion2()
{
    Send(CanFrame(0x543, 2, { 2, 0 }));
}
void TCANCom::RequestEHTAllUpdate()
{
    Send(CanFrame(0x602, 1, { 'T' }));
}
void TCANCom::RequestEHTHardVersion()
{
    Send(CanFrame(0x60A, 1, { 'G' }));
}
void TCANCom::RequestEHTFirmVersion()
{
    Send(CanFrame(0x60A, 1, { 'V' }));
}
void TCANCom::RequestVACVersion()
{
    Send(CanFrame(0x407, 2, { 3, 0 }));
}
void TCANCom::RequestVacStatus()
{
    Send(CanFrame(0x402, 1, { 0 }));
}

void TCANCom::RequestParameter(uint8_t supply, uint8_t member, uint8_t index)
{
    Send(CanFrame(0x60C, 8, { supply, member, index }));
}

// The value is stored before the frame goes out because CheckLinkTest compares the reply with it.
// It lies in 0 to 32766, so it fits the signed 16-bit field, and a new test replaces the value an
// earlier reply would have matched.
void TCANCom::SendLinkTest()
{
    LinkTestValue = static_cast<int16_t>(QRandomGenerator::global()->bounded(32767));
    TCanObject f = CanFrame(0x401, 2);
    CanPut16(f, 0, LinkTestValue);
    Send(f);
}

void TCANCom::SendInitBlockA()
{
    TCanObject f = CanFrame(0x53C, 8);
    CanPut16(f, 0, 750);
    CanPut16(f, 2, 750);
    Send(f);
}

void TCANCom::SendInitBlockB()
{
    TCanObject f = CanFrame(0x531, 6);
    CanPut16(f, 0, 1000);
    CanPut16(f, 2, 1000);
    CanPut16(f, 4, 1000);
    Send(f);
}

void TCANCom::SendVacInit()
{
    Send(CanFrame(0x404, 6, { 13 }));
}
void TCANCom::SendEOInit()
{
    Send(CanFrame(0x408, 8, { 6, 0, 0, 0, 0xB4, 0xF0, 0x12, 0 }));
}
void TCANCom::SendInitFlag(uint8_t value)
{
    Send(CanFrame(0x546, 2, { value, 0 }));
}
