// The column controller's detector channels, scan constants, system lines,
// alarm inputs and reset pulses as the simulated instrument keeps them.
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/tests/SimFixture.h"

namespace
{

// Writes go through the Hard3 server and are checked from the simulator's side or in the memory
// blocks.
class ControllerLines : public SimInstrumentTest
{
protected:
    std::shared_ptr<ISockHard3> hard = CoSockHard3::Create();
};

TEST_F(ControllerLines, DetectorChannelsReadAsTheVoltsTheirCodesMean)
{
    // detector, brightness channel, contrast channel
    const std::tuple<int, int, int> channels[]
        = { { 0, 0x61B, 0x61A }, { 1, 0x63A, 0x61D }, { 2, 0x619, 0x618 }, { 3, 0x63B, 0x61E }, { 4, 0x63C, 0x61E } };
    // The two codes pin the scale at different places. A plain 20 V over 4096 codes from -10 V
    // would give -5 V for 1024 but only 9.995 V for 4095, which has to read as the full 10 V.
    for (auto [detector, brightness, contrast] : channels) {
        OleCheck(hard->WriteAnalogOutput(brightness, 1024));
        OleCheck(hard->WriteAnalogOutput(contrast, 4095));
        EXPECT_DOUBLE_EQ(sim().detectorBrightness(detector), -5.0) << detector;
        EXPECT_DOUBLE_EQ(sim().detectorContrast(detector), 10.0) << detector;
    }
    // The loop left this channel at 1024, or -5 V, so the 10 V read for detector 7 can only come
    // from this write.
    OleCheck(hard->WriteAnalogOutput(0x63B, 4095));
    EXPECT_DOUBLE_EQ(sim().detectorBrightness(7), 10.0) << "any other detector is the fourth channel";
}

TEST_F(ControllerLines, BeamAndStigmatorOutputsAreKeptAsBeamConstants)
{
    const std::pair<int, int> outputs[]
        = { { 0x30D, 4 }, { 0x30E, 5 }, { 0x30F, 6 }, { 0x310, 7 }, { 0x315, 8 }, { 0x316, 9 } };
    // Each output gets its own code, 11 to 16, so two outputs kept under each other's item would
    // show.
    int code = 10;
    for (auto [address, item] : outputs) {
        OleCheck(hard->WriteAnalogOutput(address, ++code));
        EXPECT_EQ(sim().realConstant(3, item), code) << address;
    }
    // The address right after 0x310 is not one of the kept outputs, and no item 10 may appear for
    // it.
    OleCheck(hard->WriteAnalogOutput(0x311, 5));
    EXPECT_FALSE(sim().realConstant(3, 10).has_value());
}

TEST_F(ControllerLines, MagnificationFactorsArePublishedAndKeptAsConstantsOnIos2)
{
    OleCheck(hard->SetMagFactorX(2.0));
    EXPECT_EQ(item(15, 0, BlockItemKind::Double).toDouble(), 2.0);
    EXPECT_FALSE(sim().realConstant(6, 0).has_value());

    // The configuration is copied, changed in one field and set again, so the other settings stay.
    // With iosType 1 a factor is stored in group 6, X as item 0 and Y as item 1, besides being
    // published in block 15.
    SimConfig c = sim().config();
    c.iosType = 1;
    sim().setConfig(c);
    OleCheck(hard->SetMagFactorX(3.0));
    OleCheck(hard->SetMagFactorY(4.0));
    EXPECT_EQ(sim().realConstant(6, 0), 3.0);
    EXPECT_EQ(sim().realConstant(6, 1), 4.0);
    EXPECT_EQ(item(15, 1, BlockItemKind::Double).toDouble(), 4.0);
}

TEST_F(ControllerLines, ScanShiftsArePublishedIn15_3And15_4)
{
    OleCheck(hard->SetShiftX(0.25));
    OleCheck(hard->SetShiftY(-0.5));
    EXPECT_EQ(item(15, 3, BlockItemKind::Double).toDouble(), 0.25);
    EXPECT_EQ(item(15, 4, BlockItemKind::Double).toDouble(), -0.5);
}

TEST_F(ControllerLines, AResetPulseCountsWhenItsLineFallsAndKeepsItsWidth)
{
    // The line goes high here and 250 ms pass before the masked write of 0 lets it fall. The pulse
    // is counted at the fall, with the time between as its width.
    OleCheck(hard->SetPortBits(0x001, 0x1));
    WaitWithMessages(250);
    EXPECT_EQ(sim().interlockResetPulses(false), 0) << "still high";
    OleCheck(hard->WritePortBits(0x001, 0, 0x1));
    EXPECT_EQ(sim().interlockResetPulses(false), 1);
    EXPECT_EQ(sim().lastInterlockPulseMs(false), 250);

    // This bit was never set, so clearing it is no fall and nothing is counted.
    OleCheck(hard->ClearPortBits(0x001, 0x2));
    EXPECT_EQ(sim().interlockResetPulses(true), 0) << "clearing a low line is no pulse";
    OleCheck(hard->SetPortBits(0xB00, 0x1));
    OleCheck(hard->ClearPortBits(0xB00, 0x1));
    EXPECT_EQ(sim().interlockResetPulses(true), 1);
    // Set and cleared with no wait between, the pulse still counts, with a width of 0.
    EXPECT_EQ(sim().lastInterlockPulseMs(true), 0);
}

TEST_F(ControllerLines, SystemLinesAndAlarmInputsAreNamedBits)
{
    // The mask covers all eight low bits, so those missing from 0x15 are driven low. Bits 0x1 and
    // 0x4 light lamps 1 and 3, and the EDS line counts as active because it is low.
    OleCheck(hard->WritePortBits(0x002, 0x1 | 0x4 | 0x10, 0xFF));
    EXPECT_TRUE(sim().towerLamp(1));
    EXPECT_FALSE(sim().towerLamp(2));
    EXPECT_TRUE(sim().towerLamp(3));
    EXPECT_FALSE(sim().towerLamp(4));
    EXPECT_TRUE(sim().edsLineActive()) << "active low";
    EXPECT_TRUE(sim().infraredLight());

    // This bit is set directly and has to survive the named inputs set after it: the word read at
    // the end is 0x8000 + 0x0100 + 0x0040 = 0x8140.
    sim().setInputPort(0, 0x0100);
    sim().setProbeContact(true);
    sim().setAlarmInput(1, true);
    sim().setAlarmInput(3, true);
    WordBool any = 0;
    OleCheck(hard->TestInputPort(0, 0x8000 | 0x40, any));
    EXPECT_EQ(any, kWordTrue);
    OleCheck(hard->TestInputPort(0, 0x10, any));
    EXPECT_EQ(any, kWordFalse);
    std::uint16_t word = 0;
    OleCheck(hard->ReadInputPort(0, word));
    EXPECT_EQ(word, 0x8140) << "the other input bits stay";
}

} // namespace
