// The J-type SEM's operations against the simulated instrument: codes,
// limits, switch bits, voltage linking, server-run wobblers and the gun's
// status.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"
#include "foundation/link/tests/SemRegisterRecord.h"
#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"

using semrec::HardCalls;
using semrec::Writes;

namespace {

// Checks how the J-type SEM operations turn physical values into register codes, bit changes and
// stored constants, and how read-backs turn codes into values. A test calls the link and compares
// the register traffic as short texts from HardCalls() or Writes(), the simulator's state, or the
// value a getter returns. Much of the behaviour hangs on two ratios in the SEM constant table, Ue
// in item 0 and Ub in item 1, which scale gains and auto-focus codes. Tests therefore fix the
// ratios first, usually through ratios(), and clear the call log before the operation they
// measure.
class JSem : public KyrComTest {
protected:
    // Ratios set straight in the table, without the outputs they drive.
    void ratios(double ue, double ub)
    {
        com().SetSemConst(0, ue);
        com().SetSemConst(1, ub);
        sim().clearCalls();
    }
    // Reduces entries such as "W A04=65535" to "A04", for tests where the order of the writes
    // matters more than their codes.
    static QStringList addresses(const QStringList& writes)
    {
        QStringList out;
        for (const QString& w : writes)
            out << w.mid(2, w.indexOf('=') - 2);
        return out;
    }
};

// Type 7 is not accepted and is stored as 0. Types 1 and 2 bring their own maxima; for the other
// types the maxima come from the table just loaded.
TEST_F(JSem, SemTypeReloadsTheTableStoresTheTypeAndSetsTheMaximaOfTypesOneAndTwo)
{
    struct Case {
        int type, stored;
        double ueMax, ubMax;
    };
    const Case cases[] = {{7, 0, 0.0001, 0.0001}, {0, 0, 0.0001, 0.0001}, {3, 3, 0.0001, 0.0001},
                          {1, 1, 15.0, 25.0},     {2, 2, 30.0, 40.0}};
    for (const Case& c : cases) {
        // Items 35 and 36 are the Ub and Ue maxima. Zeroing them in the instrument, behind the
        // link's back, makes the reload visible: types without their own maxima then report the
        // lower limit of 0.0001.
        SimInstrument::instance().setRealConstant(10, 35, 0.0);
        SimInstrument::instance().setRealConstant(10, 36, 0.0);
        sim().clearCalls();
        com().SetSemType(static_cast<uint8_t>(c.type));
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 35).size(), 64u) << "the table is loaded first";
        EXPECT_EQ(*sim().intConstant(10, 37), c.stored);
        EXPECT_EQ(com().GetSemType(), c.stored);
        EXPECT_DOUBLE_EQ(com().GetSemUeMax(), c.ueMax) << c.type;
        EXPECT_DOUBLE_EQ(com().GetSemUbMax(), c.ubMax) << c.type;
    }
}

// Codes are a fraction of full scale, cut to the highest code. CL1 uses the magnitude over 15, so
// -15 gives 65536, limited to 65535, and reads back as a positive number just under 15. CL2 reads
// back negative over 6. OL does not take the magnitude: -5 becomes 0. The stigmators are centred
// on 32768, so 25 % gives 32768 + 8192 = 40960.
TEST_F(JSem, SupplyAndLensSettersWriteTheirCodesAndTheGettersReadThemBack)
{
    struct Case {
        const char* name;
        std::function<void(TKyrCom&, double)> set;
        std::function<double(TKyrCom&)> get;
        double value;
        // OL also clears bits 1 and 2 of A02, the bits its wobbler and ClearJSemOL set, so a new
        // lens value ends both of those states.
        QStringList calls;
        double readBack;
    };
    const Case cases[] = {
        {"CL1 -15", &TKyrCom::SetJSemCL1, &TKyrCom::GetJSemCL1, -15.0, {"W A04=65535"}, 15.0 * 65535 / 65536},
        {"CL1 7.5", &TKyrCom::SetJSemCL1, &TKyrCom::GetJSemCL1, 7.5, {"W A04=32768"}, 7.5},
        {"CL2 -3", &TKyrCom::SetJSemCL2, &TKyrCom::GetJSemCL2, -3.0, {"W A05=32768"}, -3.0},
        {"CL2 9", &TKyrCom::SetJSemCL2, &TKyrCom::GetJSemCL2, 9.0, {"W A05=65535"}, -6.0 * 65535 / 65536},
        {"ACL 3", &TKyrCom::SetJSemACL, &TKyrCom::GetJSemACL, 3.0, {"W A01=2048"}, 3.0},
        {"ACL -7", &TKyrCom::SetJSemACL, &TKyrCom::GetJSemACL, -7.0, {"W A01=4095"}, 4095 * 6.0 / 4096},
        {"OL 50", &TKyrCom::SetJSemOL, &TKyrCom::GetJSemOL, 50.0, {"W A18=32768", "C A02:1", "C A02:2"}, 50.0},
        {"OL -5", &TKyrCom::SetJSemOL, &TKyrCom::GetJSemOL, -5.0, {"W A18=0", "C A02:1", "C A02:2"}, 0.0},
        {"CL3 100", &TKyrCom::SetJSemCL3, &TKyrCom::GetJSemCL3, 100.0, {"W A19=65535"}, 100.0 * 65535 / 65536},
        {"StigX -100", &TKyrCom::SetJSemStigmaX, &TKyrCom::GetJSemStigmaX, -100.0, {"W A1B=0"}, -100.0},
        {"StigX 100", &TKyrCom::SetJSemStigmaX, &TKyrCom::GetJSemStigmaX, 100.0, {"W A1B=65535"}, 100.0 * 32767 / 32768},
        {"StigY 0", &TKyrCom::SetJSemStigmaY, &TKyrCom::GetJSemStigmaY, 0.0, {"W A1C=32768"}, 0.0},
        {"StigY 25", &TKyrCom::SetJSemStigmaY, &TKyrCom::GetJSemStigmaY, 25.0, {"W A1C=40960"}, 25.0},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.set(com(), c.value);
        // Compared before the getter runs, so that the getter's own register reads stay out of the
        // list.
        EXPECT_EQ(HardCalls(), c.calls) << c.name;
        EXPECT_DOUBLE_EQ(c.get(com()), c.readBack) << c.name;
    }
}

// VS spans -48..48 around 2048: 12 gives 2048 + 512 = 2560. Bit 4 of A00 is set for a positive
// value and cleared for zero or a negative one, before the code is written. The AFC stigmator
// coefficients are limited to -1..1 around 8192, so -2 ends at code 0.
TEST_F(JSem, PlainCodeSettersWriteTheirChannels)
{
    struct Case {
        const char* name;
        std::function<void(TKyrCom&, double)> set;
        double value;
        QStringList calls;
    };
    const Case cases[] = {
        {"VS -48", &TKyrCom::SetJSemVS, -48.0, {"C A00:4", "W A03=0"}},
        {"VS 48", &TKyrCom::SetJSemVS, 48.0, {"S A00:4", "W A03=4095"}},
        {"VS 0", &TKyrCom::SetJSemVS, 0.0, {"C A00:4", "W A03=2048"}},
        {"VS 12", &TKyrCom::SetJSemVS, 12.0, {"S A00:4", "W A03=2560"}},
        {"AFC stig X 0.5", &TKyrCom::SetJSemAfcStigXK, 0.5, {"W A21=12288"}},
        {"AFC stig Y -2", &TKyrCom::SetJSemAfcStigYK, -2.0, {"W A22=0"}},
        {"wobbler 2.5", &TKyrCom::SetJSemWobblerAmplitude, 2.5, {"W A1A=2"}},
        {"wobbler 70000", &TKyrCom::SetJSemWobblerAmplitude, 70000.0, {"W A1A=70000"}},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.set(com(), c.value);
        EXPECT_EQ(HardCalls(), c.calls) << c.name;
    }
}

// With the root at 0.5, an AFC of 100 gives 2048 + 2048 x 0.5 = 3072, and the getter divides by
// the same root to return 100. The offset setter does not limit its input to 100: 300 would need
// 5120, so the code stops at 4095, and the getter limits the 199.9 it finds there to 100. The
// deflection coefficients use the same root around 8192.
TEST_F(JSem, AutoFocusCodesScaleWithTheRootOfTheUbRatio)
{
    ratios(1.0, 0.25);  // root 0.5
    struct Case {
        const char* name;
        std::function<void(TKyrCom&, double)> set;
        std::function<double(TKyrCom&)> get;
        double value;
        const char* write;
        double readBack;
    };
    const Case cases[] = {
        {"AFC 100", &TKyrCom::SetJSemAFC, &TKyrCom::GetJSemAFC, 100.0, "W A23=3072", 100.0},
        {"AFC -50", &TKyrCom::SetJSemAFC, &TKyrCom::GetJSemAFC, -50.0, "W A23=1536", -50.0},
        {"AFC offset 300", &TKyrCom::SetJSemAFCOffset, &TKyrCom::GetJSemAFC, 300.0, "W A23=4095", 100.0},
        {"def X 1", &TKyrCom::SetJSemAfcDefXK, &TKyrCom::GetJSemAfcDefXK, 1.0, "W A25=12288", 1.0},
        {"def X 2", &TKyrCom::SetJSemAfcDefXK, &TKyrCom::GetJSemAfcDefXK, 2.0, "W A25=12288", 1.0},
        {"def Y -0.5", &TKyrCom::SetJSemAfcDefYK, &TKyrCom::GetJSemAfcDefYK, -0.5, "W A26=6144", -0.5},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.set(com(), c.value);
        EXPECT_EQ(Writes(), QStringList{QString::fromLatin1(c.write)}) << c.name;
        EXPECT_DOUBLE_EQ(c.get(com()), c.readBack) << c.name;
    }
}

// Codes are 12 bits wide and centred on 2048. The getter scales the distance from the centre and
// then limits it to the range of the supply. For the ACL current, 3072 is half of 1000 mA and
// gives 500, 4095 is cut to 650, and a code below the centre gives 0.
TEST_F(JSem, AnalogReadBacksAreScaledAndLimited)
{
    struct Case {
        const char* name;
        std::function<double(TKyrCom&)> get;
        int channel, code;
        double value;
    };
    const Case cases[] = {
        {"CL1 V", &TKyrCom::GetJSemCL1Voltage, 0xA0F, 1024, -15.0},  // -50 limited
        {"CL1 V", &TKyrCom::GetJSemCL1Voltage, 0xA0F, 2048 - 205, -205.0 / 2048 * 100},
        {"CL1 V", &TKyrCom::GetJSemCL1Voltage, 0xA0F, 4095, 0.0},
        {"CL2 V", &TKyrCom::GetJSemCL2Voltage, 0xA10, 1024, -5.0},
        {"ACL V", &TKyrCom::GetJSemACLVoltage, 0xA11, 0, -6.0},
        {"ACL mA", &TKyrCom::GetJSemACLCurrent, 0xA0B, 3072, 500.0},
        {"ACL mA", &TKyrCom::GetJSemACLCurrent, 0xA0B, 4095, 650.0},
        {"ACL mA", &TKyrCom::GetJSemACLCurrent, 0xA0B, 1000, 0.0},
        {"OL A", &TKyrCom::GetJSemOLCurrent, 0xA0A, 2867, 819.0 / 2048 * 2.5},
        {"OL A", &TKyrCom::GetJSemOLCurrent, 0xA0A, 4000, 1.1},
        {"Al4 UX", &TKyrCom::GetJSemAlign4UpperXCurrent, 0xA06, 3072, 500.0},
        {"Al4 UY", &TKyrCom::GetJSemAlign4UpperYCurrent, 0xA07, 0, -500.0},
        {"Al4 LX", &TKyrCom::GetJSemAlign4LowerXCurrent, 0xA08, 2560, 250.0},
        {"Al4 LY", &TKyrCom::GetJSemAlign4LowerYCurrent, 0xA09, 1536, -250.0},
        {"AFC def X", &TKyrCom::GetJSemAfcDefXCurrent, 0xA0C, 3072, 200.0},
        {"AFC def Y", &TKyrCom::GetJSemAfcDefYCurrent, 0xA0D, 1792, -50.0},
        {"AFC", &TKyrCom::GetJSemAfcCurrent, 0xA0E, 0, -200.0},
        {"stig X", &TKyrCom::GetJSemStigmaXCurrent, 0xA15, 2560, 100.0},
        {"stig Y", &TKyrCom::GetJSemStigmaYCurrent, 0xA16, 2048, 0.0},
    };
    for (const Case& c : cases) {
        sim().setAnalogInput(c.channel, c.code);
        sim().clearCalls();
        EXPECT_DOUBLE_EQ(c.get(com()), c.value) << c.name << " " << c.code;
        // Exactly one input is read for a value, so a reading is never put together from two
        // moments.
        EXPECT_EQ(HardCalls(), QStringList{QStringLiteral("I %1").arg(c.channel, 0, 16).toUpper()}) << c.name;
    }
}

// CL1 and ACL read 0 until their power bit is set, although their outputs already carry a code. OL
// and the stigmator are read without a power switch.
TEST_F(JSem, SupplyReadBacksFollowTheOutputsWhileTheSupplyIsOn)
{
    com().SetJSemCL1(-10.0);
    com().SetJSemACL(-3.0);
    com().SetJSemOL(50.0);
    com().SetJSemStigmaX(50.0);
    EXPECT_DOUBLE_EQ(com().GetJSemCL1Voltage(), 0.0);
    EXPECT_DOUBLE_EQ(com().GetJSemACLCurrent(), 0.0);
    com().SetJSemCL1Power(true);
    com().SetJSemACLPower(true);
    // The tolerance is about one step of the input: 100 / 2048 is 0.049 for CL1. The current
    // checks below follow the same idea, with 1000 / 2048 = 0.49 for ACL.
    EXPECT_NEAR(com().GetJSemCL1Voltage(), -10.0, 0.05);
    EXPECT_NEAR(com().GetJSemACLVoltage(), -3.0, 0.005);
    EXPECT_NEAR(com().GetJSemACLCurrent(), 300.0, 0.5);
    EXPECT_NEAR(com().GetJSemOLCurrent(), 0.55, 0.002);
    EXPECT_NEAR(com().GetJSemStigmaXCurrent(), 100.0, 0.2);
    EXPECT_DOUBLE_EQ(com().GetJSemAfcCurrent(), 0.0) << "an unwritten bipolar drive is centred";
}

TEST_F(JSem, TheAclCurrentInputCarriesTheCl3CoilWhenNoAclIsDriven)
{
    // A column with CL3 in the ACL's place has its coil current on 0xA0B.
    com().SetJSemCL3(50.0);
    // Half excitation of CL3 reads as 300 mA, the same as 3 V on the ACL, which gives 100 mA per
    // volt.
    EXPECT_NEAR(com().GetJSemACLCurrent(), 300.0, 0.5);
    com().SetJSemACL(-1.5);
    com().SetJSemACLPower(true);
    EXPECT_NEAR(com().GetJSemACLCurrent(), 150.0, 0.5) << "an ACL that is driven is read instead";
}

// Wobblers that share a register exclude each other: switching CL1 on first clears the bit of CL2,
// and the stigmators do the same with X and Y. Switching one of these off touches its own bit
// alone. OL and CL3 clear their second bit in both directions. CL1 uses bit 2 and CL2 bit 1, so
// the bits do not follow the numbers of the lenses.
TEST_F(JSem, SwitchesSetAndClearTheirBitsInOrder)
{
    struct Case {
        const char* name;
        std::function<void(TKyrCom&, bool)> set;
        QStringList on, off;
    };
    const Case cases[] = {
        {"CL1 power", &TKyrCom::SetJSemCL1Power, {"S A00:80"}, {"C A00:80"}},
        {"CL2 power", &TKyrCom::SetJSemCL2Power, {"S A00:40"}, {"C A00:40"}},
        {"ACL power", &TKyrCom::SetJSemACLPower, {"S A00:20"}, {"C A00:20"}},
        {"VInt power", &TKyrCom::SetJSemVIntPower, {"S A00:10"}, {"C A00:10"}},
        {"bias power", &TKyrCom::SetJSemSampleBiasPower, {"S A00:8"}, {"C A00:8"}},
        {"CL1 wobbler", &TKyrCom::SetJSemWobblerCL1, {"C A00:1", "S A00:2"}, {"C A00:2"}},
        {"CL2 wobbler", &TKyrCom::SetJSemWobblerCL2, {"C A00:2", "S A00:1"}, {"C A00:1"}},
        {"OL wobbler", &TKyrCom::SetJSemWobblerOL, {"S A02:1", "C A02:2"}, {"C A02:1", "C A02:2"}},
        {"CL3 wobbler", &TKyrCom::SetJSemWobblerCL3, {"S A03:4", "C A03:8"}, {"C A03:4", "C A03:8"}},
        {"stig X wobbler", &TKyrCom::SetJSemWobblerStigX, {"C A04:2", "S A04:1"}, {"C A04:1"}},
        {"stig Y wobbler", &TKyrCom::SetJSemWobblerStigY, {"C A04:1", "S A04:2"}, {"C A04:2"}},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.set(com(), true);
        EXPECT_EQ(HardCalls(), c.on) << c.name;
        sim().clearCalls();
        c.set(com(), false);
        EXPECT_EQ(HardCalls(), c.off) << c.name;
    }
}

// The queries test one bit each in A00, while GetJSemStatus reads the whole port and masks it.
TEST_F(JSem, PowerQueriesTestTheirBitAndTheStatusWordShowsTheSuppliesUnderItsMask)
{
    com().SetJSemCL2Power(true);
    com().SetJSemSampleBiasPower(true);
    sim().clearCalls();
    EXPECT_FALSE(com().IsJSemCL1PowerOn());
    EXPECT_TRUE(com().IsJSemCL2PowerOn());
    EXPECT_FALSE(com().IsJSemACLPowerOn());
    EXPECT_FALSE(com().IsJSemVIntPowerOn());
    EXPECT_TRUE(com().IsJSemSampleBiasPowerOn());
    EXPECT_EQ(HardCalls(), (QStringList{"T A00:80", "T A00:40", "T A00:20", "T A00:10", "T A00:8"}));

    sim().clearCalls();
    EXPECT_EQ(com().GetJSemStatus(), 0x40) << "bias power is outside the status mask";
    EXPECT_EQ(HardCalls(), QStringList{"P A00"});
    // With every input bit set, the result is the mask itself: 0xC1F7 has no 0x8, the bit of the
    // bias supply.
    sim().setInputPort(0xA00, 0xFFFF);
    EXPECT_EQ(com().GetJSemStatus(), 0xC1F7);
}

// The wobbler bit goes first, then the clear bit is set, held and released. The exact comparison
// with 2000 is possible because the wait and GetTickCount share one clock.
TEST_F(JSem, ClearingTheObjectiveLensHoldsTheClearBitForTwoSecondsOnTheProgramClock)
{
    const int64_t start = GetTickCount();
    com().ClearJSemOL();
    EXPECT_EQ(GetTickCount() - start, 2000);
    EXPECT_EQ(HardCalls(), (QStringList{"C A02:1", "S A02:2", "C A02:2"}));
}

// The working distance is limited to 0..10 before it is stored as item 6 of group 7. The focus
// rate is stored as given, sign included.
TEST_F(JSem, OtherSettingsGoToTheirConstants)
{
    const std::pair<double, double> wd[] = {{12.0, 10.0}, {-1.0, 0.0}, {4.5, 4.5}};
    for (const auto& [v, stored] : wd) {
        com().SetJSemWD(v);
        EXPECT_DOUBLE_EQ(*sim().realConstant(7, 6), stored);
    }
    com().SetSemAfcOLRate(-123.5);
    EXPECT_DOUBLE_EQ(com().GetSemAfcOLRate(), -123.5);
    EXPECT_DOUBLE_EQ(*sim().realConstant(10, 41), -123.5);
}

// SetSemConst stores without a limit, so it is the getters that hold a ratio within 0.0001..1 and
// a maximum at 0.0001 or more. The lower limit keeps the divisors that use these values away from
// zero.
TEST_F(JSem, RatiosAndMaximaAreReadWithinTheirLimits)
{
    const std::pair<double, double> cases[] = {{5.0, 1.0}, {0.0, 0.0001}, {-1.0, 0.0001}, {0.36, 0.36}};
    for (const auto& [stored, ratio] : cases) {
        com().SetSemConst(0, stored);
        com().SetSemConst(1, stored);
        EXPECT_DOUBLE_EQ(com().GetSemUeRatio(), ratio);
        EXPECT_DOUBLE_EQ(com().GetSemUbRatio(), ratio);
    }
    com().SetSemConst(36, 0.0);
    com().SetSemConst(35, 40.0);
    EXPECT_DOUBLE_EQ(com().GetSemUeMax(), 0.0001);
    EXPECT_DOUBLE_EQ(com().GetSemUbMax(), 40.0);
}

// Type 1 has maxima of 15 and 25. The voltage is taken as a magnitude and cut from 20 to 15, so Ue
// is 15 / 15 = 1 and Ub is 15 / 25 = 0.6, with no intermediate voltage set.
TEST_F(JSem, AccelerationVoltageSetsBothRatiosAndEveryGainTheyScale)
{
    com().SetSemType(1);
    // Puts a known code into A04, which the Ue update rewrites along with the gains.
    com().SetJSemCL1(-7.5);
    sim().clearCalls();
    com().SetJSemVAcc(-20.0);
    EXPECT_DOUBLE_EQ(com().GetSemConst(58), 15.0);
    EXPECT_DOUBLE_EQ(com().GetSemUeRatio(), 1.0);
    EXPECT_DOUBLE_EQ(com().GetSemUbRatio(), 0.6);
    // The Ue ratio first: its gains, the dynamic scan, the Ub gain and aligners 2/3;
    // then the Ub ratio: aligner 4, the dynamic scan and the Ub gain.
    EXPECT_EQ(addresses(Writes()), (QStringList{"A00", "A04", "A0A", "A12", "A24", "A25", "A26", "A17", "A0B",  //
                                               "A12", "A24", "A25", "A26", "A17", "A0B"}));
    const int rootUb = static_cast<int>(std::nearbyint(std::sqrt(0.6) * 4096));  // 3173
    // A ratio of 1 would be 4096, one more than the 12-bit output takes.
    EXPECT_EQ(sim().analogOutput(0xA00), 4095);
    EXPECT_EQ(sim().analogOutput(0xA04), 32768) << "CL1 is rewritten with its own value";
    EXPECT_EQ(sim().analogOutput(0xA0A), 4095);
    EXPECT_EQ(sim().analogOutput(0xA12), rootUb);
    EXPECT_EQ(sim().analogOutput(0xA17), rootUb);
    EXPECT_EQ(sim().analogOutput(0xA0B), rootUb) << "aligners 2/3 follow the new Ub ratio, not the one before";
}

// Types 1 and 2 store the magnitude, limited to 15 and 30. Types 0 and 3 keep both sign and size,
// so -3 and 50 stay as they are.
TEST_F(JSem, AccelerationVoltageOfOtherTypesIsTakenAsGiven)
{
    struct Case {
        int type;
        double value, stored;
    };
    const Case cases[] = {{1, -20.0, 15.0}, {1, 5.0, 5.0}, {2, -40.0, 30.0}, {2, -12.0, 12.0}, {0, -3.0, -3.0}, {3, 50.0, 50.0}};
    for (const Case& c : cases) {
        // Changes the stored type alone. SetSemType would also reload the table and replace the
        // maxima.
        com().SetSemConstInt(37, c.type);
        com().SetJSemVAcc(c.value);
        EXPECT_DOUBLE_EQ(com().GetSemConst(58), c.stored) << c.type << " " << c.value;
    }
}

// Zero is raised to 0.0001 both as a maximum and as a ratio, so dividing by the maximum stays
// possible. The gain at that ratio is 0.0001 x 4096 = 0.41, which rounds to code 0.
TEST_F(JSem, ZeroMaximaAndZeroVoltageBottomOutAtTheSmallestRatio)
{
    com().SetSemUeMax(0.0);
    com().SetSemUbMax(0.0);
    EXPECT_DOUBLE_EQ(com().GetSemConst(36), 0.0001);
    EXPECT_DOUBLE_EQ(com().GetSemConst(35), 0.0001);
    com().SetSemUeMax(15.0);
    com().SetJSemVAcc(0.0);
    EXPECT_DOUBLE_EQ(com().GetSemConst(0), 0.0001);
    EXPECT_EQ(sim().analogOutput(0xA00), 0);

    com().SetSemUeMax(-45.0);  // magnitude, at most 30
    EXPECT_DOUBLE_EQ(com().GetSemConst(36), 30.0);
    com().SetSemUbMax(55.0);
    EXPECT_DOUBLE_EQ(com().GetSemConst(35), 40.0);
}

TEST_F(JSem, IntermediateVoltageRelinksOnlyTheUbRatio)
{
    com().SetSemType(1);
    com().SetJSemVAcc(10.0);
    sim().clearCalls();
    com().SetJSemVInt(-5.0);
    EXPECT_DOUBLE_EQ(com().GetSemConst(57), 5.0);
    EXPECT_DOUBLE_EQ(com().GetSemUbRatio(), 15.0 / 25.0);
    EXPECT_EQ(addresses(Writes()), (QStringList{"A02", "A12", "A24", "A25", "A26", "A17", "A0B"}));
    // Half of the 10 V range gives 2048.
    EXPECT_EQ(sim().analogOutput(0xA02), 2048);

    com().SetJSemVInt(30.0);  // at most 10: 4096 -> 4095
    EXPECT_EQ(sim().analogOutput(0xA02), 4095);
    EXPECT_DOUBLE_EQ(com().GetSemUbRatio(), 20.0 / 25.0);
}

// Linked gains follow the ratios. Aligner 1 uses Ue directly, 0.25 x 4096 = 1024, while the other
// two use a root, 0.5 x 4096 = 2048.
TEST_F(JSem, UnlinkedAlignersGetFullGainAndOnlyAChangeRewritesIt)
{
    ratios(0.25, 0.25);
    struct Case {
        std::function<void(TKyrCom&, bool)> set;
        const char* address;
        int linked;
    };
    const Case cases[] = {
        {&TKyrCom::SetJSemAlign1Unlink, "A0A", 1024},
        {&TKyrCom::SetJSemAlign23Unlink, "A0B", 2048},
        {&TKyrCom::SetJSemAlign4Unlink, "A12", 2048},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.set(com(), true);
        // Repeats the same state on purpose: the single write expected below proves that the
        // second call does nothing.
        c.set(com(), true);
        EXPECT_EQ(Writes(), QStringList{QStringLiteral("W %1=4095").arg(c.address)});
        sim().clearCalls();
        c.set(com(), false);
        c.set(com(), false);
        EXPECT_EQ(Writes(), QStringList{QStringLiteral("W %1=%2").arg(c.address).arg(c.linked)});
    }
    EXPECT_FALSE(com().IsJSemAlign1Unlink());
}

// In unipolar mode the coefficient runs from 0 to 100 over 0..16383, so 50 gives 8192. In bipolar
// mode it runs from -100 to 100 around 8192, so 50 gives 12288 and -50 gives 4096. Switched off,
// the output rests at 0 or at the centre.
TEST_F(JSem, DynamicScanOutputFollowsTheSwitchTheCoefficientAndTheBipolarFlag)
{
    ratios(1.0, 1.0);
    struct Case {
        bool bipolar, on;
        double k, stored;
        int code;
    };
    const Case cases[] = {
        {false, false, 50.0, 50.0, 0},     {true, false, 50.0, 50.0, 8192},
        {false, true, 50.0, 50.0, 8192},   {true, true, 50.0, 50.0, 12288},
        {false, true, -50.0, 0.0, 0},      {true, true, -50.0, -50.0, 4096},
        {false, true, 150.0, 100.0, 16383}, {true, true, -150.0, -100.0, 0},
    };
    for (const Case& c : cases) {
        // The flag has to be set before the coefficient, whose lower limit depends on it: -50 is
        // stored as 0 in unipolar mode. In the rows that are switched off, the coefficient setter
        // writes no output, so the code comes from the first two setters.
        com().SetSemAfcBipolar(c.bipolar);
        com().SetSemDynamicScan(c.on);
        com().SetSemAfcScanK(c.k);
        EXPECT_EQ(com().IsSemDynamicScan(), c.on);
        EXPECT_EQ(*sim().intConstant(10, 40), c.on ? 1 : 0);
        EXPECT_DOUBLE_EQ(com().GetSemConst(39), c.stored);
        EXPECT_EQ(sim().analogOutput(0xA24), c.code) << c.bipolar << c.on << " " << c.k;
    }
    com().SetSemDynamicScan(false);
    sim().clearCalls();
    com().SetSemAfcScanK(10.0);
    EXPECT_TRUE(Writes().isEmpty()) << "the coefficient is only written while dynamic scan is on";
}

// The code is coefficient x root, so when the root drops from 1 to 0.5 the coefficient is doubled
// to hold the code. X goes from 0.5 to 1.0 and stays at 12288. Y would need -1.2, which is outside
// the range.
TEST_F(JSem, AChangeOfTheUbRatioKeepsTheAfcDeflectionCodesUnlessTheCoefficientPassesOne)
{
    ratios(1.0, 1.0);
    com().SetJSemAfcDefXK(0.5);   // 12288
    com().SetJSemAfcDefYK(-0.6);  // 3276.8 -> 3277
    com().SetSemUbRatio(0.25);
    EXPECT_EQ(sim().analogOutput(0xA25), 12288);
    // -0.6 / 0.5 passes -1: limited, so the code moves to -1 * 0.5
    EXPECT_EQ(sim().analogOutput(0xA26), 4096);
    EXPECT_DOUBLE_EQ(com().GetJSemAfcDefXK(), 1.0);
}

TEST_F(JSem, FocusMovesFromTheAfcCoilIntoTheObjectiveLensOnlyOnTheJTypeOfMachineKindOne)
{
    // With Ub at 1 the root does not scale the AFC code, which keeps the sums below simple.
    ratios(1.0, 1.0);
    com().SetSemAfcOLRate(0.5);
    SimConfig cfg = sim().config();
    cfg.machineKind = 1;
    sim().setConfig(cfg);
    struct Case {
        int type, kind;
        bool moves;
    };
    const Case cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {3, 1, false}};
    for (const Case& c : cases) {
        com().SetSemConstInt(37, c.type);
        cfg.machineKind = c.kind;
        sim().setConfig(cfg);
        com().SetJSemOL(40.0);    // 26214.4 -> 26214
        com().SetJSemAFC(25.0);   // 2560
        sim().clearCalls();
        com().TransferJSemAfcToOL();
        // The machine kind is asked only once the type has matched, so other types cost no call to
        // the system server.
        EXPECT_EQ(sim().callsTo(SockServer::System, 40).size(), c.type == 1 ? 1u : 0u);
        if (c.moves) {
            // 40 % (read back from 26214) + 25 % * 0.5
            const int ol = static_cast<int>(std::nearbyint((26214 * 100.0 / 65536 + 12.5) / 100 * 65536));
            EXPECT_EQ(sim().analogOutput(0xA18), ol);
            // 2048 is zero AFC: the focus has moved over and is not counted twice.
            EXPECT_EQ(sim().analogOutput(0xA23), 2048);
        } else {
            EXPECT_TRUE(Writes().isEmpty()) << c.type << " " << c.kind;
        }
    }
}

// A start is logged as target, upper code, lower code, steps and milliseconds per step. The two
// codes lie on either side of the present one and are limited to the range of the output: VInt at
// 4000 with 256 either side gives 4095 and 3744. VInt, ACL and AFC read their centre from the DAC,
// VExt reads it from constant 7,10, and VAcc takes it from the link's own table. VAcc and VExt are
// named as targets 0 and 1 rather than by address.
TEST_F(JSem, ServerRunWobblersSwingAroundTheirCentreByRangeAndSpeed)
{
    com().SetSemConst(58, 7.68);                      // VAcc: centre 32768 of 0..15.36
    sim().setRealConstant(7, 10, 5.12);               // extractor: full scale
    com().WriteReg(0xA02, 4000);
    com().WriteReg(0xA01, 100);
    com().WriteReg(0xA23, 2048);
    struct Case {
        const char* name;
        std::function<void(TKyrCom&)> run;
        QStringList calls;
    };
    // A range of 5 and a speed of 9 act like 2. An unknown channel starts nothing, though
    // RunJSemWobbler still sends the stop when switched off. SetSemHardWobbler takes its swing
    // directly, multiplied by 16 on channel 0 and by 4 on channel 1, so 10 gives 32768 plus and
    // minus 160. It raises both timing values to at least 5.
    const Case cases[] = {
        {"VInt H", [](TKyrCom& k) { k.SetJSemWobblerVInt(2, 2, true); }, {"O A02", "+ A02,4095,3744,20,10"}},
        {"VInt range 5", [](TKyrCom& k) { k.SetJSemWobblerVInt(5, 2, true); }, {"O A02", "+ A02,4095,3744,20,10"}},
        {"ACL L", [](TKyrCom& k) { k.SetJSemWobblerACL(0, 0, true); }, {"O A01", "+ A01,116,84,10,20"}},
        {"ACL M", [](TKyrCom& k) { k.SetJSemWobblerACL(1, 1, true); }, {"O A01", "+ A01,180,20,15,20"}},
        {"AFC H", [](TKyrCom& k) { k.SetJSemWobblerAFC(2, 3, true); }, {"O A23", "+ A23,2304,1792,25,5"}},
        {"VAcc L", [](TKyrCom& k) { k.SetJSemWobblerVAcc(0, 4, true); }, {"+ 0,32848,32688,30,5"}},
        {"VAcc H", [](TKyrCom& k) { k.SetJSemWobblerVAcc(2, 9, true); }, {"+ 0,34048,31488,20,10"}},
        {"VExt M", [](TKyrCom& k) { k.SetJSemWobblerVExt(1, 2, true); }, {"K 7,10", "+ 1,65535,65407,20,10"}},
        {"off", [](TKyrCom& k) { k.SetJSemWobblerAFC(2, 2, false); }, {"-"}},
        {"channel 5", [](TKyrCom& k) { k.RunJSemWobbler(5, 2, 2, true); }, {}},
        {"channel 5 off", [](TKyrCom& k) { k.RunJSemWobbler(5, 2, 2, false); }, {"-"}},
        {"hard ch0", [](TKyrCom& k) { k.SetSemHardWobbler(0, 10, 3, 25, true); }, {"+ 0,32928,32608,5,25"}},
        {"hard ch1", [](TKyrCom& k) { k.SetSemHardWobbler(1, 3, 8, 2, true); }, {"K 7,10", "+ 1,65535,65523,8,5"}},
        {"hard ch2", [](TKyrCom& k) { k.SetSemHardWobbler(2, 50, 3, 3, true); }, {"O A02", "+ A02,4050,3950,5,5"}},
        {"hard ch7", [](TKyrCom& k) { k.SetSemHardWobbler(7, 50, 3, 3, true); }, {}},
        {"hard off", [](TKyrCom& k) { k.SetSemHardWobbler(2, 50, 3, 3, false); }, {"-"}},
    };
    for (const Case& c : cases) {
        com().RunJSemWobbler(0, 0, 0, false);  // the swing moves its DAC: start each case from rest
        sim().clearCalls();
        c.run(com());
        EXPECT_EQ(HardCalls(), c.calls) << c.name;
    }
}

// Follows one swing over ten samples, 30 ms apart on the program clock. It has to stay within
// 1920..2080 and leave 2000 at least once.
TEST_F(JSem, TheSimulatedServerSwingsTheTargetUntilStopped)
{
    com().WriteReg(0xA02, 2000);
    com().SetJSemWobblerVInt(1, 2, true);  // 80 either side, 20 steps of 10 ms
    EXPECT_TRUE(sim().hardWobblerRunning());
    EXPECT_EQ(sim().hardWobblerTarget(), 0xA02);
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        WaitWithMessages(30);
        sim().refresh();
        const int code = sim().analogOutput(0xA02);
        EXPECT_GE(code, 1920);
        EXPECT_LE(code, 2080);
        moved = moved || code != 2000;
    }
    EXPECT_TRUE(moved);
    com().SetJSemWobblerVInt(1, 2, false);
    EXPECT_FALSE(sim().hardWobblerRunning());
    // Stopping puts the target back on its centre, so the supply is not left at a random point of
    // the swing.
    EXPECT_EQ(sim().analogOutput(0xA02), 2000);
}

// Six status bits are gathered into a code of 0..63. 0x0100, 0x0200, 0x0400 and 0x0004 give 2, 4,
// 8 and 32, and 0x0820 gives 17. 0x10DB holds none of the six bits and gives 0, so the other
// status bits do not count as errors.
TEST_F(JSem, GunErrorCodeComesFromOneReadingOfTheStatus)
{
    const std::pair<int, int> cases[] = {{0x0820, 17}, {0x0001, 0}, {0x0004, 32}, {0x0F24, 63},
                                         {0x0100, 2},  {0x0200, 4}, {0x0400, 8},  {0x10DB, 0}};
    for (const auto& [status, code] : cases) {
        sim().setGunStatus(status);
        sim().clearCalls();
        EXPECT_EQ(com().GetJSemGunError(), code) << status;
        // A single call means the bits come from the same moment; separate reads could mix two
        // states of the gun.
        EXPECT_EQ(record(), QStringList{"ISockMonitoringSEM.18()"});
    }
}

// The getters map one to one onto slots 11 to 17 in the order they are called. Values are checked
// for the filament current and the extractor voltage, which have set-points here; for the others
// the call itself is the point.
TEST_F(JSem, GunReadBacksAskTheMonitoringSemSlots)
{
    com().SetMSemFilA(2.0);
    com().SetMSemExtV(4.0);
    WaitWithMessages(30000); // the gun supplies reach their set-points
    // Drops the set-point calls from the log, so that the read-backs stand alone in it.
    sim().clearCalls();
    EXPECT_DOUBLE_EQ(com().GetJSemFilA(), 2.0);
    (void)com().GetJSemEmiA();
    (void)com().GetJSemAccA();
    (void)com().GetJSemSupV();
    EXPECT_DOUBLE_EQ(com().GetJSemExtV(), 4.0);
    (void)com().GetJSemAccV();
    (void)com().GetJSemFilV();
    EXPECT_EQ(record(), (QStringList{"ISockMonitoringSEM.11()", "ISockMonitoringSEM.12()", "ISockMonitoringSEM.13()",
                                     "ISockMonitoringSEM.14()", "ISockMonitoringSEM.15()", "ISockMonitoringSEM.16()",
                                     "ISockMonitoringSEM.17()"}));
}

// The ratio is stored before the outputs that depend on it are written. When the first DAC write
// fails, the exception reaches the caller, while both the link's table and the instrument's
// constant already hold 0.5.
TEST_F(JSem, AFailingCallInTheMiddleOfARatioUpdateKeepsWhatWasStored)
{
    sim().failCall(SockServer::Hard3, 8, E_FAIL, 1);
    EXPECT_THROW(com().SetSemUeRatio(0.5), EOleError);
    EXPECT_DOUBLE_EQ(com().GetSemConst(0), 0.5);
    EXPECT_DOUBLE_EQ(*sim().realConstant(10, 0), 0.5);
}

}  // namespace
