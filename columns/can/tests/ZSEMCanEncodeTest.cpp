/*
 * Exercises the sending half of the column link: each operation is run once and the frames it puts
 * on the bus are compared with a table of identifiers and data bytes. The same table runs twice,
 * against the simulated column and, where the machine has a vcan0 interface, through a real
 * SocketCAN driver with a second socket listening. Both runs create a new link per entry and
 * discard its start-up requests before acting. A last test looks at just those start-up requests.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <linux/can.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "columns/can/tests/ZSEMCanFixture.h"
#include "platform/can/SocketCanDriver.h"

namespace
{
// The comparable form of a frame, shared by both buses. The defaulted comparison covers the
// identifier, the length and the bytes, and lets whole vectors of frames be compared at once.
struct Frame {
    uint16_t id;
    std::vector<uint8_t> data;
    bool operator==(const Frame&) const = default;
};

// GoogleTest finds this overload through the namespace of Frame and uses it when a comparison
// fails, so a mismatch prints as hex bytes and not as a raw memory dump.
void PrintTo(const Frame& f, std::ostream* os)
{
    *os << std::hex << "0x" << f.id << " [";
    // The cast to int matters: a uint8_t would be written to the stream as a character.
    for (const uint8_t b : f.data)
        *os << ' ' << int(b);
    *os << " ]";
}

// Copies just the bytes that the frame's length covers, so leftovers in the rest of the data array
// can't make two equal frames differ.
Frame toFrame(const TCanObject& obj)
{
    return { obj.Id, std::vector<uint8_t>(obj.Data, obj.Data + CanDataLength(obj)) };
}

using Act = std::function<void(TCANCom&, TKyrCanDialData&)>;
// One row of the table: act prepares the link and calls the operation, and frames lists what must
// then be on the bus, in sending order.
struct EncodeCase {
    const char* name;
    Act act;
    std::vector<Frame> frames;
};

// Each operation's frames, with its preconditions set on the fields and the
// dial block beforehand (nothing of the preparation reaches the bus).
std::vector<EncodeCase> encodeCases()
{
    using C = TCANCom;
    using D = TKyrCanDialData;
    // Values go out low byte first, so 0x12345 becomes 45 23 01 00. An empty list of frames means
    // that nothing may be sent, whereas an identifier with empty data stands for a frame of length
    // 0.
    return {
        { "SetMag", [](C& c, D&) { c.SetMag(0x12345); }, { { 0x509, { 0x45, 0x23, 0x01, 0x00 } } } },
        { "SetWD", [](C& c, D&) { c.SetWD(6200000); }, { { 0x554, { 0xC0, 0x9A, 0x5E, 0x00 } } } },
        { "SetScanRotation", [](C& c, D&) { c.SetScanRotation(900); }, { { 0x50B, { 0x84, 0x03 } } } },
        { "SetRotateMode", [](C& c, D&) { c.SetRotateMode(2); }, { { 0x539, { 0x02 } } } },
        { "SetCLMode", [](C& c, D&) { c.SetCLMode(2); }, { { 0x50C, { 0x02, 0x00 } } } },
        { "SetOL takes OL fine from the block",
            [](C& c, D& d) {
                (void)d.SetDialValue(5, -16);
                // OL fills the first four bytes; the last two are the -16 from cell 5, sent as F0
                // FF.
                c.SetOL(100000);
            },
            { { 0x505, { 0xA0, 0x86, 0x01, 0x00, 0xF0, 0xFF } } } },
        { "SetStigmaX takes Y from the block",
            [](C& c, D& d) {
                // A decoy: the field says 55 but cell 7 says 20, and the expected 0x14 shows that
                // the block wins over the link's own field.
                c.StigmaY = 55;
                (void)d.SetDialValue(7, 20);
                c.SetStigmaX(100);
            },
            { { 0x50A, { 0x64, 0x00, 0x14, 0x00 } } } },
        { "SetApAlignX takes Y and the aperture from the block",
            [](C& c, D& d) {
                (void)d.SetDialValue(3, 5);
                (void)d.SetDialValue(10, 3);
                // The frame always holds X, Y and the aperture together, so changing one means
                // resending the other two from cells 3 and 10.
                c.SetApAlignX(-2);
            },
            { { 0x502, { 0xFE, 0xFF, 0x05, 0x00, 0x03, 0x00 } } } },
        { "SetApNo",
            [](C& c, D& d) {
                (void)d.SetDialValue(2, 1);
                (void)d.SetDialValue(3, 2);
                // The same frame seen from the aperture's side: X and Y come from cells 2 and 3,
                // and the argument supplies the third word.
                c.SetApNo(4);
            },
            { { 0x502, { 0x01, 0x00, 0x02, 0x00, 0x04, 0x00 } } } },
        { "SetGunAlignXY goes out negated", [](C& c, D&) { c.SetGunAlignXY(10, -20); },
            { { 0x501, { 0xF6, 0xFF, 0x14, 0x00 } } } },
        { "BeamBlankOn sends the blanking position negated",
            [](C& c, D&) {
                // The blanking position is set on the fields, which sends nothing. On the bus 100
                // turns into -100, or 9C FF, and -50 into 50, or 32 00.
                c.BlankX = 100;
                c.BlankY = -50;
                c.BeamBlankOn();
            },
            { { 0x501, { 0x9C, 0xFF, 0x32, 0x00 } } } },
        { "SetBeamShiftXY", [](C& c, D&) { c.SetBeamShiftXY(1, 2); }, { { 0x50F, { 0x01, 0x00, 0x02, 0x00 } } } },
        { "SetEmiScanOn keeps the amplitude", [](C& c, D&) { c.SetEmiScanOn(true); },
            { { 0x503, { 0x01, 0x00, 0xFF, 0x0F } } } },
        { "SetDynFocusAmp", [](C& c, D&) { c.SetDynFocusAmp(300); }, { { 0x506, { 0x00, 0x00, 0x2C, 0x01 } } } },
        { "SetWobbler", [](C& c, D&) { c.SetWobbler(true, 2, 10, 20, 30); },
            { { 0x507, { 0x02, 0x01, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00 } } } },
        { "SetStigBalance orders XP XM YP YM", [](C& c, D&) { c.SetStigBalance(1, 2, 3, 4); },
            { { 0x52E, { 0x01, 0x00, 0x03, 0x00, 0x02, 0x00, 0x04, 0x00 } } } },
        { "SetOrthogonal", [](C& c, D&) { c.SetOrthogonal(3590); }, { { 0x517, { 0x06, 0x0E, 0x00, 0x00 } } } },
        { "SetOrthogonalFine keeps the others", [](C& c, D&) { c.SetOrthogonalFine(999); },
            { { 0x544, { 0xE8, 0x03, 0xE8, 0x03, 0xE7, 0x03, 0x00, 0x00 } } } },
        { "SetXYRatio", [](C& c, D&) { c.SetXYRatio(1010); }, { { 0x518, { 0xF2, 0x03, 0x00, 0x00 } } } },
        { "SetMagAdjustMediumY", [](C& c, D&) { c.SetMagAdjustMediumY(1234); },
            { { 0x533, { 0xE8, 0x03, 0xD2, 0x04 } } } },
        { "SetMagOffsetFineX", [](C& c, D&) { c.SetMagOffsetFineX(-1); }, { { 0x51C, { 0xFF, 0xFF, 0x00, 0x00 } } } },
        { "SetMagGainCoarseY", [](C& c, D&) { c.SetMagGainCoarseY(800); }, { { 0x521, { 0xEE, 0x02, 0x20, 0x03 } } } },
        { "SendInitWord", [](C& c, D&) { c.SendInitWord(0); }, { { 0x530, { 0x00, 0x00 } } } },
        { "SetCLReverse", [](C& c, D&) { c.SetCLReverse(1); }, { { 0x547, { 0x01, 0x00 } } } },
        { "SetWaterFlowState", [](C& c, D&) { c.SetWaterFlowState(false); }, { { 0x53D, { 0x00 } } } },
        { "SetPowerState", [](C& c, D&) { c.SetPowerState(true); }, { { 0x53E, { 0x01 } } } },
        { "RequestAllUpdate", [](C& c, D&) { c.RequestAllUpdate(); }, { { 0x524, {} } } },
        { "RequestEOUpdateAll", [](C& c, D&) { c.RequestEOUpdateAll(); }, { { 0x52B, { 0x03, 0x00 } } } },
        { "RequestEOUpdateInit", [](C& c, D&) { c.RequestEOUpdateInit(); }, { { 0x52B, { 0x01, 0x00 } } } },
        { "RequestEOVersion2", [](C& c, D&) { c.RequestEOVersion2(); }, { { 0x543, { 0x02, 0x00 } } } },
        { "RequestEHTAllUpdate", [](C& c, D&) { c.RequestEHTAllUpdate(); }, { { 0x602, { 'T' } } } },
        { "RequestEHTHardVersion", [](C& c, D&) { c.RequestEHTHardVersion(); }, { { 0x60A, { 'G' } } } },
        { "RequestVACVersion", [](C& c, D&) { c.RequestVACVersion(); }, { { 0x407, { 0x03, 0x00 } } } },
        { "RequestVacStatus", [](C& c, D&) { c.RequestVacStatus(); }, { { 0x402, { 0x00 } } } },
        { "RequestParameter", [](C& c, D&) { c.RequestParameter(1, 2, 3); },
            { { 0x60C, { 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00 } } } },
        { "SendInitBlockA", [](C& c, D&) { c.SendInitBlockA(); },
            { { 0x53C, { 0xEE, 0x02, 0xEE, 0x02, 0x00, 0x00, 0x00, 0x00 } } } },
        { "SendInitBlockB", [](C& c, D&) { c.SendInitBlockB(); },
            { { 0x531, { 0xE8, 0x03, 0xE8, 0x03, 0xE8, 0x03 } } } },
        { "SendVacInit", [](C& c, D&) { c.SendVacInit(); }, { { 0x404, { 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00 } } } },
        { "SendEOInit", [](C& c, D&) { c.SendEOInit(); },
            { { 0x408, { 0x06, 0x00, 0x00, 0x00, 0xB4, 0xF0, 0x12, 0x00 } } } },
        { "SendInitFlag", [](C& c, D&) { c.SendInitFlag(1); }, { { 0x546, { 0x01, 0x00 } } } },
        { "SetEHTOn", [](C& c, D&) { c.SetEHTOn(true); }, { { 0x609, { 'E', 0x01 } } } },
        { "SetSupressorOn", [](C& c, D&) { c.SetSupressorOn(false); }, { { 0x609, { 'U', 0x00 } } } },
        { "SetEHTVoltage while EHT is off", [](C& c, D&) { c.SetEHTVoltage(5000); },
            { { 0x608, { 'E', 0x03, 0x88, 0x13 } } } },
        { "SetEHTVoltage while EHT is on also tells the EO node",
            [](C& c, D&) {
                // Set on the field and not through SetEHTOn, whose own 0x609 frame would otherwise
                // appear in the result. The second expected frame carries the same 5000, or
                // 0x1388, as a four-byte value.
                c.EHTOn = true;
                c.SetEHTVoltage(5000);
            },
            { { 0x608, { 'E', 0x03, 0x88, 0x13 } }, { 0x52C, { 0x88, 0x13, 0x00, 0x00 } } } },
        { "SetExtVoltage while the extractor is off only stores", [](C& c, D&) { c.SetExtVoltage(3000); }, {} },
        { "SetFilamentCurrent while the filament is on",
            [](C& c, D&) {
                // The filament has to count as on for this frame to be expected; 2000 is 0x07D0,
                // sent as D0 07.
                c.FilamentOn = true;
                c.SetFilamentCurrent(2000);
            },
            { { 0x608, { 'H', 0x03, 0xD0, 0x07 } } } },
        { "SendFilamentMax", [](C& c, D&) { c.SendFilamentMax(); },
            { { 0x60B, { 'H', 0x02, 0x00, 0x00, 0x10, 0x09, 0x00, 0x00 } } } },
        { "SetEHTWobblerOn resends amplitude and period",
            [](C& c, D&) {
                // Both values are put into the fields first, so the two frames after the switch-on
                // can be told apart: 0x32 is the amplitude 50 and 0x07 the period.
                c.EHTWobblerAmp = 50;
                c.EHTWobblerPeriod = 7;
                c.SetEHTWobblerOn(true);
            },
            { { 0x609, { 'W', 0x01 } }, { 0x608, { 'W', 0x01, 0x32, 0x00 } }, { 0x608, { 'F', 0x01, 0x07, 0x00 } } } },
        { "ResetEHT", [](C& c, D&) { c.ResetEHT(); }, { { 0x600, {} } } },
        { "SetValveV3", [](C& c, D&) { c.SetValveV3(true); }, { { 0x404, { 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00 } } } },
        { "VentSEM", [](C& c, D&) { c.VentSEM(); }, { { 0x404, { 0x02, 0x00, 0x00, 0x00, 0x00, 0x00 } } } },
        { "SetBake", [](C& c, D&) { c.SetBake(2); }, { { 0x404, { 0x04, 0x02 } } } },
        { "SetGridVoltage with the grid on sends level 5 then enable 10",
            [](C& c, D&) {
                // The last four bytes are a float, low byte first: 00 00 A0 40 is 5.0 and 00 00 20
                // 41 is 10.0. The level of 5 stands for 1500 V, half of the permitted 3000 V, and
                // it goes out before the enable frame.
                c.GridOn = true;
                c.SetGridVoltage(1500);
            },
            { { 0x408, { 0x3A, 0x04, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x40 } },
                { 0x408, { 0x3A, 0x03, 0x00, 0x00, 0x00, 0x00, 0x20, 0x41 } } } },
        { "SetGridVoltage with the grid off sends zeros", [](C& c, D&) { c.SetGridVoltage(1500); },
            { { 0x408, { 0x3A, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
                { 0x408, { 0x3A, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } } } },
        { "SetGridVoltage outside 0 to 3000 V is refused and sends nothing",
            [](C& c, D&) {
                // The grid is on and the two voltages lie one volt outside either end of the
                // range, so an off-by-one in the limits would show up as frames.
                c.GridOn = true;
                c.SetGridVoltage(3001);
                c.SetGridVoltage(-1);
            },
            {} },
    };
}

// A second socket on a SocketCAN interface that sees what the link sends.
class BusListener
{
public:
    // Opens a raw, non-blocking socket of its own; frames sent by other sockets on the same
    // interface are delivered to it. The interface must exist: for an unknown name if_nametoindex
    // gives 0, which SocketCAN takes as all CAN interfaces. Failure is reported through ok() and
    // doesn't throw.
    explicit BusListener(const char* name)
    {
        fd_ = ::socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK, CAN_RAW);
        sockaddr_can address {};
        address.can_family = AF_CAN;
        address.can_ifindex = static_cast<int>(if_nametoindex(name));
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~BusListener()
    {
        // The descriptor stays -1 if the socket could not be created. It is closed even when just
        // the bind failed, which is why ok_ is not the test here.
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] bool ok() const { return ok_; }
    // Returns the frames waiting since the last call and empties the queue, so calling it and
    // ignoring the result discards old traffic.
    std::vector<Frame> drain()
    {
        std::vector<Frame> out;
        can_frame f {};
        // With nothing left, recv returns -1 at once instead of waiting, and that ends the loop.
        // The mask strips the flag bits that SocketCAN keeps in the same word as the 11-bit
        // identifier.
        while (::recv(fd_, &f, sizeof(f), MSG_DONTWAIT) == static_cast<ssize_t>(sizeof(f)))
            out.push_back(
                { static_cast<uint16_t>(f.can_id & CAN_SFF_MASK), std::vector<uint8_t>(f.data, f.data + f.can_dlc) });
        return out;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};
} // namespace

// The link is new for each row but the dial block is not: cells written by one row are still there
// in the next, so a row must set the cells its frame depends on.
TEST_F(ZSEMCanTest, EveryOperationSendsItsFrameOnTheSimulatedBus)
{
    for (const EncodeCase& c : encodeCases()) {
        SCOPED_TRACE(c.name);
        can_ = std::make_unique<TCANCom>(&com());
        // Has to follow the creation of the link, whose constructor sends requests that would
        // otherwise lead the list.
        column().clearReceived();
        c.act(can(), com().CanDialData());
        std::vector<Frame> got;
        for (const TCanObject& obj : sent())
            got.push_back(toFrame(obj));
        EXPECT_EQ(got, c.frames);
    }
}

// Needs a virtual CAN interface and is skipped where there is none, so a pass on such a machine
// says nothing about the real driver.
TEST_F(ZSEMCanTest, EveryOperationSendsTheSameFramesOverVcan0)
{
    if (!SocketCanDriver::InterfaceExists(QStringLiteral("vcan0")))
        GTEST_SKIP() << "no vcan0 interface on this machine (modprobe vcan; ip link add vcan0 type vcan; ip link set "
                        "vcan0 up)";
    BusListener listener("vcan0");
    ASSERT_TRUE(listener.ok());
    // Takes the place of the simulated driver that the fixture loaded. The fixture's sent() looks
    // at the simulated column, so the listener has to supply the frames from here on.
    ASSERT_TRUE(LoadCanDriver(std::make_unique<SocketCanDriver>(QStringLiteral("vcan0"))));
    for (const EncodeCase& c : encodeCases()) {
        SCOPED_TRACE(c.name);
        can_ = std::make_unique<TCANCom>(&com());
        // Throws away the new link's start-up requests, as clearReceived does on the simulated
        // bus.
        listener.drain();
        c.act(can(), com().CanDialData());
        EXPECT_EQ(listener.drain(), c.frames);
    }
}

TEST_F(ZSEMCanTest, CreatingTheLinkAsksForAllValuesAndVersionsAndSelectsApertureOne)
{
    // Starts from a different aperture, so the 1 found in the cell afterwards must have been
    // written by the new link.
    putCell(10, 5);
    can_ = std::make_unique<TCANCom>(&com());
    std::vector<Frame> got;
    for (const TCanObject& obj : sent())
        got.push_back(toFrame(obj));
    // The order counts as well as the content. No 0x502 frame is in the list: aperture 1 is
    // entered in the field and the cell without being sent to the column.
    const std::vector<Frame> expected = { { 0x524, {} }, { 0x60A, { 'G' } }, { 0x60A, { 'V' } },
        { 0x407, { 0x03, 0x00 } }, { 0x543, { 0x02, 0x00 } }, { 0x543, { 0x01, 0x00 } } };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(cell(10), 1);
    EXPECT_EQ(can().ApNo, 1);
    EXPECT_EQ(can().CLMode, 1);
    // The same 2320, or 0x0910, that SendFilamentMax puts on the bus as 10 09.
    EXPECT_EQ(can().FilamentMax, 2320);
}
