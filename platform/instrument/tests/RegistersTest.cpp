/*
 * Checks the simulated register file behind the Hard3 interface: analog channels, bit ports with
 * masks, and the wobbler that swings an output by itself. A test writes through a link and reads
 * back through the same link, a second one or the simulator itself, which must all agree because
 * the registers belong to the instrument and not to the link. The last test ties the lens and
 * stigmator registers to the focus and picture of the electron column.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/specimen/FrameSource.h"
#include "platform/instrument/tests/SimFixture.h"
#include "platform/testing/TestEnv.h"

namespace {

class RegisterFile : public SimInstrumentTest {
protected:
    std::shared_ptr<ISockHard3> hard = CoSockHard3::Create();

    std::uint16_t outputPort(int address)
    {
        std::uint16_t w = 0;
        OleCheck(hard->ReadOutputPort(address, w));
        return w;
    }
    WordBool testOutput(int address, int mask)
    {
        WordBool f = 0;
        OleCheck(hard->TestOutputPort(address, mask, f));
        return f;
    }
};

TEST_F(RegisterFile, AnAnalogOutputReadsBackTheLastCodeWritten)
{
    // Starts at 1, so that the 0 expected next must have been written by the call.
    std::uint16_t code = 1;
    OleCheck(hard->ReadAnalogOutput(0x601, code));
    EXPECT_EQ(code, 0);
    OleCheck(hard->WriteAnalogOutput(0x601, 2048));
    OleCheck(hard->WriteAnalogOutput(0x601, 4095));
    OleCheck(hard->ReadAnalogOutput(0x601, code));
    EXPECT_EQ(code, 4095);
}

TEST_F(RegisterFile, AnAnalogInputFollowsItsOutputUntilTheInstrumentIsToldOtherwise)
{
    OleCheck(hard->WriteAnalogOutput(0x7F0, 1234));
    std::uint16_t in = 0;
    // With no input value set, the channel returns the code last written to the output of the same
    // number.
    OleCheck(hard->ReadAnalogInput(0x7F0, in));
    EXPECT_EQ(in, 1234);

    sim().setAnalogInput(0x7F0, 2048);
    OleCheck(hard->ReadAnalogInput(0x7F0, in));
    EXPECT_EQ(in, 2048);
    std::uint16_t out = 0;
    OleCheck(hard->ReadAnalogOutput(0x7F0, out));
    EXPECT_EQ(out, 1234) << "input and output of one number are different channels";
}

TEST_F(RegisterFile, AnalogChannelsAndBitPortsAreSeparateAddressSpaces)
{
    OleCheck(hard->WriteAnalogOutput(0x700, 0x1234));
    // The analog code 0x1234 is held at the same address, yet the bit port there is still empty.
    EXPECT_EQ(outputPort(0x700), 0);
    OleCheck(hard->SetPortBits(0x700, 0x3));
    std::uint16_t code = 0;
    OleCheck(hard->ReadAnalogOutput(0x700, code));
    EXPECT_EQ(code, 0x1234);
    EXPECT_EQ(outputPort(0x700), 0x3);
}

TEST_F(RegisterFile, MaskedPortOperationsChangeOnlyTheBitsOfTheirMask)
{
    struct Step {
        const char* what;
        std::function<HRESULT(ISockHard3&)> op;
        std::uint16_t expected;
    };
    // The steps work on one port in turn, so each expected word builds on the one before. Writing
    // 0x00F0 under mask 0x0030 adds only 0x0030 to 0x0800, giving 0x0830; writing 0 under 0x0810
    // then clears those two bits and leaves 0x0020.
    const std::vector<Step> steps{
        {"set 0x1 and 0x800", [](ISockHard3& h) { return h.SetPortBits(0x304, 0x801); }, 0x0801},
        {"set again is idempotent", [](ISockHard3& h) { return h.SetPortBits(0x304, 0x001); }, 0x0801},
        {"clear 0x1", [](ISockHard3& h) { return h.ClearPortBits(0x304, 0x001); }, 0x0800},
        {"clear a bit not set", [](ISockHard3& h) { return h.ClearPortBits(0x304, 0x4000); }, 0x0800},
        {"write 0x00F0 under mask 0x0030", [](ISockHard3& h) { return h.WritePortBits(0x304, 0x00F0, 0x0030); },
         0x0830},
        {"write 0 under mask 0x0810", [](ISockHard3& h) { return h.WritePortBits(0x304, 0, 0x0810); }, 0x0020},
    };
    for (const Step& step : steps) {
        OleCheck(step.op(*hard));
        EXPECT_EQ(outputPort(0x304), step.expected) << step.what;
    }
    EXPECT_EQ(sim().outputPort(0x304), 0x0020);
}

TEST_F(RegisterFile, ABitTestIsTrueWhenAnyBitOfTheMaskIsSet)
{
    OleCheck(hard->SetPortBits(0x604, 0x1000));
    EXPECT_EQ(testOutput(0x604, 0x1000), kWordTrue);
    // Only 0x1000 of this mask is set, and one bit is enough.
    EXPECT_EQ(testOutput(0x604, 0x1001), kWordTrue);
    EXPECT_EQ(testOutput(0x604, 0x0001), kWordFalse);

    sim().setInputPort(0, 0x8010);
    const struct {
        int mask;
        WordBool expected;
    } cases[] = {{0x8000, kWordTrue}, {0x10, kWordTrue}, {0x40, kWordFalse}, {0x8040, kWordTrue}};
    // With 0x8010 on the lines, mask 0x8040 is true through 0x8000 alone, while 0x40 by itself is
    // false.
    for (const auto& c : cases) {
        WordBool f = 0;
        OleCheck(hard->TestInputPort(0, c.mask, f));
        EXPECT_EQ(f, c.expected) << std::hex << c.mask;
    }
    std::uint16_t word = 0;
    OleCheck(hard->ReadInputPort(0, word));
    EXPECT_EQ(word, 0x8010);
    EXPECT_EQ(outputPort(0), 0) << "input lines are not the output word";
}

TEST_F(RegisterFile, EveryLinkSeesTheSameRegisterFile)
{
    auto other = CoSockHard3::Create();
    OleCheck(hard->WriteAnalogOutput(0xA02, 777));
    OleCheck(other->SetPortBits(0xB01, 0x4));
    std::uint16_t code = 0;
    OleCheck(other->ReadAnalogOutput(0xA02, code));
    EXPECT_EQ(code, 777);
    EXPECT_EQ(outputPort(0xB01), 0x4);
}

TEST_F(RegisterFile, SingleBitOperationsFromManyThreadsDoNotLoseEachOther)
{
    std::vector<std::thread> threads;
    // Each thread owns two bits of one shared word, t and t + 8; thread 3 has 0x0008 and 0x0800.
    // Every round ends with both set, so a read-modify-write that overlapped another could leave a
    // gap in the final word.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            auto own = CoSockHard3::Create();
            for (int i = 0; i < 200; ++i) {
                OleCheck(own->SetPortBits(0xB02, 1 << t));
                OleCheck(own->ClearPortBits(0xB02, 1 << (t + 8)));
                OleCheck(own->SetPortBits(0xB02, 1 << (t + 8)));
            }
        });
    }
    // All threads must be done before the word and the call count are read.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(outputPort(0xB02), 0xFFFF);
    // Eight threads make 200 rounds of three calls, 4800 in all; the extra one is the port read in
    // the line above.
    EXPECT_EQ(sim().callsTo(SockServer::Hard3).size(), 8u * 600u + 1u);
}

TEST_F(RegisterFile, AServerRunWobblerSwingsItsDacAndRestoresItWhenStopped)
{
    OleCheck(hard->WriteAnalogOutput(0xA02, 500));
    OleCheck(hard->StartWobbler(0xA02, 1000, 0, 4, 100));  // 0, 250, 500, 750, 1000, 750 ...
    std::vector<int> seen;
    // Refreshing before the read and advancing after it puts the samples at 0, 100 and so on to
    // 500 ms. A step is 1000 / 4 = 250 codes, so the fifth sample is the top and the sixth is on
    // its way down.
    for (int i = 0; i < 6; ++i) {
        sim().refresh();
        seen.push_back(sim().analogOutput(0xA02));
        testenv::clock().advance(100);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 250, 500, 750, 1000, 750}));
    OleCheck(hard->StopWobbler());
    // Back to the code written before the start, not the one the swing had reached.
    EXPECT_EQ(sim().analogOutput(0xA02), 500);
}

TEST_F(RegisterFile, TheSemLensAndStigmatorsReadBackTheSettingTheColumnComesUpWith)
{
    // Read back before anything wrote them, the J-type SEM's objective lens
    // and stigmators give the setting the picture shows: a caller that
    // searches around the present lens value starts at the focus it sees.
    // Until written, the lens follows the working distance and so does its read-back.
    for (const double z : { 0.0, 300.0 }) {
        sim().setAxisPosition(2, z);
        std::uint16_t lens = 0;
        OleCheck(hard->ReadAnalogOutput(0xA18, lens));
        // The 16-bit code spans 100 units of focus, so 32768 would stand for 50. The tolerance is
        // one code, about 0.0015, because the read-back is rounded to a whole code.
        EXPECT_NEAR(lens * 100.0 / 65536.0, sim().objectiveFocus(1), 100.0 / 65536.0) << "stage at " << z;
        EXPECT_NEAR(sim().objectiveFocus(1), sim().bestFocus(1), 1e-9) << "stage at " << z;
    }
    // Written back as read, it keeps the focus.
    const std::uint16_t read = sim().analogOutput(0xA18);
    // From here the focus comes from a written code, so it may miss the best focus by the rounding
    // of one code; the stage is still at 300 from the loop.
    OleCheck(hard->WriteAnalogOutput(0xA18, read));
    EXPECT_NEAR(sim().objectiveFocus(1), sim().bestFocus(1), 100.0 / 65536.0);
    for (const int stigmator : { 0xA1B, 0xA1C }) {
        std::uint16_t code = 0;
        OleCheck(hard->ReadAnalogOutput(stigmator, code));
        // The middle of the 16-bit range means no correction, which the picture's astigmatism of
        // exactly zero confirms below.
        EXPECT_EQ(code, 32768) << "stigmator " << stigmator << " uncorrected";
    }
    EXPECT_EQ(sim().specimenView(specimen::Beam::Electron, 1.0, 500).astigmatismUm, 0.0);
}

}  // namespace
