// The monitoring SEM's operations against the simulated instrument: codes,
// limits, masks, machine constants and block items.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include <QDir>

#include "foundation/link/tests/KyrComFixture.h"
#include "foundation/link/tests/SemRegisterRecord.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/OleError.h"
#include "platform/testing/TestEnv.h"

using semrec::HardCalls;
using semrec::Writes;

namespace {

// Block table with the monitoring SEM's settings as doubles. The monitor readings, beam mode and
// blanking flag sit in table 20, which the tests name directly.
constexpr int kTable = 21;

// Gives direct access to block items and the saved coefficients, so a test can check what a setter
// stored without its getter. In the expected lists, addresses, bits and masks are hexadecimal: S
// sets bits, C clears them, W writes an analog output and K with a value stores a machine
// constant.
class MonitoringSem : public KyrComTest {
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        // The coefficient file lives in "DATA" beside the server's data folder.
        QDir().mkpath(testenv::root() + QStringLiteral("/KYR/DATA"));
    }
    double value(int index) { return item(kTable, index, BlockItemKind::Double).toDouble(); }
    void put(int index, double v) { putItem(kTable, index, SimValue::real(v)); }
    // Opens the file anew on each call, so it sees what the last setter saved. A missing key gives
    // "(none)", which cannot match a formatted number.
    QString savedCoefficient(const QString& key)
    {
        IniFile ini(testenv::root() + QStringLiteral("/KYR/DATA/MonitoringSEMData.INI"));
        return ini.ReadString(QStringLiteral("Coefficient"), key, QStringLiteral("(none)"));
    }
};

TEST_F(MonitoringSem, AccelerationVoltageIsLimitedByTheSemTypeAndWrittenOnBothLaws)
{
    struct Case {
        int type;
        double value;
        int linear, root;
        double sent;
    };
    // The codes come from the limited magnitude over the type's limit: 5 for types 0 and 3, 15 for
    // type 1, 30 for type 2. For -3.75 of 5 the ratio is 0.75, giving 0.75 * 4096 = 3072 on the
    // linear output and sqrt(0.75) * 4096 = 3547 on the root output. A ratio of 1 is held at 4095.
    const Case cases[] = {
        {1, -20.0, 4095, 4095, -15.0},  // limited to -15
        {1, 3.0, 0, 0, 0.0},            // positive: 0
        {0, -3.75, 3072, 3547, -3.75},  // limit -5
        {3, -3.75, 3072, 3547, -3.75},
        {2, -15.0, 2048, 2896, -15.0},  // limit -30
        {2, -40.0, 4095, 4095, -30.0},
    };
    for (const Case& c : cases) {
        com().SetSemConstInt(37, c.type);
        sim().clearCalls();
        com().SetMSemAccV(c.value);
        EXPECT_EQ(HardCalls(), (QStringList{QStringLiteral("W 700=%1").arg(c.linear),
                                            QStringLiteral("W 701=%1").arg(c.root), QStringLiteral("K 7,7=%1").arg(c.sent),
                                            QStringLiteral("C 700:4")}))
            << c.type << " " << c.value;
        const auto sent = sim().callsTo(SockServer::MonitoringSEM, 7);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_DOUBLE_EQ(sent[0].args[0].toDouble(), c.sent);
        EXPECT_DOUBLE_EQ(value(30), c.sent);
        EXPECT_DOUBLE_EQ(*sim().realConstant(7, 7), c.sent);
    }
}

TEST_F(MonitoringSem, GunSuppliesAreStoredAsMachineConstantsBeforeTheyAreSent)
{
    struct Case {
        std::function<void(TKyrCom&, double)> set;
        int constant, slot;
    };
    const Case cases[] = {
        {&TKyrCom::SetMSemExtV, 10, 8},
        {&TKyrCom::SetMSemSupV, 11, 9},
        {&TKyrCom::SetMSemFilA, 12, 10},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.set(com(), 2.25);
        // record() keeps the calls of different servers in one list, which is what proves the
        // order; HardCalls() would show only the constant.
        EXPECT_EQ(record(), (QStringList{QStringLiteral("ISockHard3.36(7,%1,2.25)").arg(c.constant),
                                         QStringLiteral("ISockMonitoringSEM.%1(2.25)").arg(c.slot)}));
    }
}

TEST_F(MonitoringSem, GunReadBacksAskTheirSlots)
{
    com().SetMSemFilA(2.0);
    com().SetMSemExtV(4.0);
    com().SetMSemSupV(-0.3);
    com().SetMSemAccV(-2.0);
    // The read-backs follow the supplies as they ramp, so they can be compared exactly with the
    // set-points only after this wait.
    WaitWithMessages(30000); // the gun supplies reach their set-points
    sim().clearCalls();
    EXPECT_DOUBLE_EQ(com().GetMSemFilA(), 2.0);
    EXPECT_GT(com().GetMSemEmiA(), 0.0);
    EXPECT_GT(com().GetMSemAccA(), 0.0);
    EXPECT_DOUBLE_EQ(com().GetMSemSupV(), -0.3);
    EXPECT_DOUBLE_EQ(com().GetMSemExtV(), 4.0);
    EXPECT_DOUBLE_EQ(com().GetMSemAccV(), -2.0);
    EXPECT_GT(com().GetMSemFilV(), 0.0);
    com().PrepareMSemTfeStart();
    QStringList asked;
    for (const SimCall& c : sim().callsTo(SockServer::MonitoringSEM))
        asked << QString::number(c.slot);
    EXPECT_EQ(asked.join(','), QStringLiteral("11,12,13,14,15,16,17,21"));
    EXPECT_TRUE(sim().storedValue(QStringLiteral("MSem.TfeStartPrepared")).toBool());
}

TEST_F(MonitoringSem, MonitorReadingsComeFromTheBlockAndTheVoltageMonitorInputs)
{
    putItem(20, 0, SimValue::real(-4.5));
    putItem(20, 1, SimValue::real(3.25));
    putItem(20, 2, SimValue::real(0.125));
    EXPECT_DOUBLE_EQ(com().GetMSemMonitor0(), -4.5);
    EXPECT_DOUBLE_EQ(com().GetMSemMonitor1(), 3.25);
    EXPECT_DOUBLE_EQ(com().GetMSemMonitor2(), 0.125);

    // Inputs are centred on 2048, with 2048 steps for 10 V: 3072 gives 1024 / 2048 * 10 = 5 V. The
    // top code 4095 has to read as exactly 10 V, not as the 9.995 V the same sum would give.
    sim().setAnalogInput(0x70D, 3072);
    sim().setAnalogInput(0x70B, 4095);
    EXPECT_DOUBLE_EQ(com().GetMSemMonitorVoltageA(), 5.0);
    EXPECT_DOUBLE_EQ(com().GetMSemMonitorVoltageB(), 10.0);
}

TEST_F(MonitoringSem, TheCondenserLensReadingFollowsItsSupplyAndTheVoltageMonitorsTheCoils)
{
    // A set-point alone gives no reading: monitor 0 stays at zero until the supply is on, and
    // drops back to zero once bit 0x2 of port 0x701 is cleared.
    com().SetMSemCL(-2.5);
    EXPECT_DOUBLE_EQ(com().GetMSemMonitor0(), 0.0);
    com().SetMSemCLPowerOn();
    EXPECT_NEAR(com().GetMSemMonitor0(), -2.5, 0.01);
    com().SetMSemCLPowerOff();
    EXPECT_EQ(sim().outputPort(0x701) & 0x2, 0);
    EXPECT_DOUBLE_EQ(com().GetMSemMonitor0(), 0.0);

    // The coils' 40 ohms: 0.125 A shows as 5 V.
    com().SetMSemCoilX(0.125);
    com().SetMSemCoilY(-0.125);
    EXPECT_NEAR(com().GetMSemMonitorVoltageA(), 5.0, 0.01);
    EXPECT_NEAR(com().GetMSemMonitorVoltageB(), -5.0, 0.01);
}

TEST_F(MonitoringSem, CondenserLensCodeIsTheMagnitudeOverFiveVolts)
{
    // Only negative voltages drive the lens. The code is |v| / 5 * 4096, so -1.25 gives 1024 and
    // -2.5 gives 2048; -5 and beyond are held at 4095, and a positive value gives 0.
    const std::pair<double, int> cases[] = {{2.0, 0}, {-5.0, 4095}, {-2.5, 2048}, {-9.0, 4095}, {-1.25, 1024}};
    for (const auto& [v, code] : cases) {
        sim().clearCalls();
        com().SetMSemCL(v);
        EXPECT_EQ(HardCalls(), QStringList{QStringLiteral("W 708=%1").arg(code)}) << v;
    }
}

TEST_F(MonitoringSem, ObjectiveLensCoarsePairReadsBackQuantised)
{
    struct Case {
        double value;
        int coarse, fine;
        double readBack;
    };
    // The codes run backwards, from 0, 0 at the largest value 0.5 to 4095, 4095 at zero. For
    // 0.0005 the coarse code stays at 4095 and only the fine one moves, to 3044. The getter
    // returns the quantised value, such as 0.2501216 for 0.25, so each row states its own
    // read-back.
    const Case cases[] = {
        {0.5, 0, 0, 0.5},
        {0.25, 2047, 2048, 0.2501216},  // 0.25012
        {0.499, 0, 0, 0.5},        // from 0.4989 up: zero codes
        {0.6, 0, 0, 0.5},          // limited
        {0.0, 4095, 4095, 0.0},    // below one coarse step the fine code carries it
        {-1.0, 4095, 4095, 0.0},
        {0.0005, 4095, 3044, 0.00049971},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        com().SetMSemOLCoarse(c.value);
        EXPECT_EQ(Writes(), (QStringList{QStringLiteral("W 70A=%1").arg(c.coarse), QStringLiteral("W 70B=%1").arg(c.fine)}))
            << c.value;
        EXPECT_NEAR(com().GetMSemOLCoarse(), c.readBack, 1e-7) << c.value;
    }
    sim().clearCalls();
    com().ResetMSemOverLoad();
    EXPECT_EQ(Writes(), (QStringList{"W 70A=4095", "W 70B=4095"}));
}

TEST_F(MonitoringSem, ClearPulsesHoldTheirBitForTheirTimeOnTheProgramClock)
{
    struct Case {
        std::function<void(TKyrCom&)> pulse;
        const char* set;
        const char* clear;
        int64_t ms;
    };
    const Case cases[] = {
        {&TKyrCom::PulseMSemOLClear, "S 701:10", "C 701:10", 3000},
        {&TKyrCom::PulseMSemCoilClear, "S 703:1", "C 703:1", 1000},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        const int64_t start = GetTickCount();
        c.pulse(com());
        // The exact comparison holds only on a clock that advances by the time waited; a wall
        // clock would add the run time of the calls.
        EXPECT_EQ(GetTickCount() - start, c.ms);
        EXPECT_EQ(HardCalls(), (QStringList{c.set, c.clear}));
    }
}

TEST_F(MonitoringSem, FieldWidthGoesToTheServerOrBecomesAMagnificationStep)
{
    com().SetMSemFieldWidth(0.15);
    EXPECT_DOUBLE_EQ(value(28), 0.15);
    EXPECT_DOUBLE_EQ(value(29), 0.15);
    EXPECT_EQ(record(), (QStringList{"ISockHard3.28()", "ISockMonitoringSEM.20(0.15)"}));

    // The setter asks slot 28 of ISockHard3 first and picks its path by the answer. With beam
    // control mode 1 the width becomes a magnification index for the optics server, and the
    // monitoring SEM server is not called at all.
    OleCheck(com().SockHard3().SetBeamCtrlMode(1));
    sim().clearCalls();
    com().SetMSemFieldWidth(0.15);
    const auto mag = sim().callsTo(SockServer::Optics);
    ASSERT_EQ(mag.size(), 1u);
    EXPECT_EQ(mag[0].args[0].toInt(), FovToMagIndex(0.15));
    EXPECT_TRUE(sim().callsTo(SockServer::MonitoringSEM).empty());
}

TEST_F(MonitoringSem, AlignmentOneOutputsFloorOnTheTenVoltScaleAndBlankingDoublesIt)
{
    // The first two outputs are plain sums of shift and tilt: X is 1 + 0.5 = 1.5 V, Y is -1 - 20 =
    // -21 V and is held at code 0. The other two weight each term by its coefficient: X is 2 * 1 +
    // 0.5 * 0.5 = 2.25 V, Y is 1 * -1 + 0 * -20 = -1 V. The code is 2048 + V / 10 * 2048.
    put(0, 1.0);   // VA1SX
    put(1, 0.5);   // VA1TX
    put(2, -1.0);  // VA1SY
    put(3, -20.0); // VA1TY: the sum is below the channel
    put(4, 2.0);   // A1SXk
    put(5, 0.5);   // A1TXk
    put(6, 1.0);   // A1SYk
    put(7, 0.0);   // A1TYk
    com().WriteMSemAlign1Outputs();
    // 1.5 V -> 2355.2; 2.25 V -> 2508.8 (floor, not rounded); -1 V -> 1843.2
    EXPECT_EQ(Writes(), (QStringList{"W 704=2355", "W 705=0", "W 706=2508", "W 707=1843"}));

    // Blanking drives the two pairs in opposite directions with twice VBLK: 2 * 2.5 = 5 V gives
    // 2048 + 1024 = 3072 on the first pair and 2048 - 1024 = 1024 on the second. Switching it off
    // has to bring back the alignment codes from before.
    put(8, 2.5);  // VBLK
    sim().clearCalls();
    com().SetMSemBlankingOn();
    EXPECT_EQ(Writes(), (QStringList{"W 704=3072", "W 705=3072", "W 706=1024", "W 707=1024"}));
    EXPECT_EQ(item(20, 25, BlockItemKind::Word).toSignedWord(), -1);

    sim().clearCalls();
    com().SetMSemBlankingOff();
    EXPECT_EQ(Writes(), (QStringList{"W 704=2355", "W 705=0", "W 706=2508", "W 707=1843"}));
    EXPECT_EQ(item(20, 25, BlockItemKind::Word).toSignedWord(), 0);
}

TEST_F(MonitoringSem, ScanModesSetTheirBitsThenTheAlignmentTwoSumPairOnTheTwelveVoltScale)
{
    put(0, 1.2);    // VA1SX
    put(1, 0.6);    // VA1TX
    put(4, 1.0);    // A1SXk
    put(5, 1.0);    // A1TXk
    put(17, 1.2);   // VA2SX
    put(33, 1.0);   // Sx
    put(34, 2.0);   // Sy
    put(13, 0.5);   // DRXk
    // The align mode takes the weighted alignment 1 terms with reversed sign and leaves out VA2SX,
    // Sx and Sy. Its codes are rounded to the nearest, so 1740.8 becomes 1741, whereas the
    // alignment 1 outputs drop the fraction.
    com().SetMSemScanModeCLAlign();
    // -(1.2) - 0.6 = -1.8 V -> 1740.8; Y all zero -> 2048
    EXPECT_EQ(HardCalls(), (QStringList{"S 700:2", "C 700:1", "C 700:4", "W 714=1741", "W 715=2048"}));

    sim().clearCalls();
    com().SetMSemScanModeNormal();
    // X: 1.2 + 1 + 0.5 * 2 = 3.2 V -> 2594.1; Y: 2 V -> 2389.3
    EXPECT_EQ(HardCalls(), (QStringList{"C 700:2", "S 700:1", "S 700:4", "W 714=2594", "W 715=2389"}));

    sim().clearCalls();
    // Here VA2SX is taken over 12 V and the beam shift sum over 10 V before they are added: 1.2 /
    // 12 + (1 + 0.5 * 2) / 10 = 0.3, and 2048 + 0.3 * 2048 = 2662.4.
    com().WriteMSemAlign2Outputs();
    // The same values on the mixed scale: 0.1 + 0.2 -> 2662.4; 0.2 -> 2457.6; DG* 0 -> 2048
    EXPECT_EQ(Writes(), (QStringList{"W 714=2662", "W 715=2458", "W 716=2048", "W 717=2048"}));

    put(21, 1.0);  // A2SXk
    put(11, 0.5);  // DGXk
    sim().clearCalls();
    com().WriteMSemAlign2Outputs();
    // 0.1 + 0.5 * 0.2 = 0.2 -> 2457.6
    EXPECT_EQ(Writes()[2], QStringLiteral("W 716=2458"));
}

TEST_F(MonitoringSem, CondenserAlignModeIsDecidedByTheFirstBitThatDecides)
{
    struct Case {
        int word;
        bool mode;
        QStringList tests;
    };
    // The mode is on when bit 2 is set and bits 1 and 4 are clear, tested in that order. The first
    // test that fails settles the answer, so word 0x0 needs one test, 0x3 needs two and 0x6 runs
    // through all three.
    const Case cases[] = {
        {0x2, true, {"T 700:2", "T 700:1", "T 700:4"}},
        {0x0, false, {"T 700:2"}},
        {0x3, false, {"T 700:2", "T 700:1"}},
        {0x6, false, {"T 700:2", "T 700:1", "T 700:4"}},
    };
    for (const Case& c : cases) {
        com().WritePortBits(0x700, c.word, 0x7);
        sim().clearCalls();
        EXPECT_EQ(com().IsMSemCLAlignMode(), c.mode) << c.word;
        EXPECT_EQ(HardCalls(), c.tests) << c.word;
    }
}

TEST_F(MonitoringSem, AlignmentOneSettersRerunTheAlignModeOnlyWhileItIsOn)
{
    // With the align mode off the setter stores the value and writes no output. Once the mode is
    // on, changing a coefficient writes the pair again: -1.5 / 12 * 2048 is 256 below the centre,
    // hence 1792.
    com().SetMSemAlign1ShiftX(1.5);
    EXPECT_DOUBLE_EQ(value(0), 1.5);
    EXPECT_TRUE(Writes().isEmpty());

    com().SetMSemScanModeCLAlign();
    sim().clearCalls();
    com().SetMSemAlign1ShiftXK(1.0);
    EXPECT_DOUBLE_EQ(com().GetMSemAlign1ShiftXK(), 1.0);
    // -(1 * 1.5) V -> 1792
    EXPECT_EQ(Writes(), (QStringList{"W 714=1792", "W 715=2048"}));

    sim().clearCalls();
    com().SetMSemAlign2ShiftX(3.0);
    EXPECT_DOUBLE_EQ(com().GetMSemAlign2ShiftX(), 3.0);
    EXPECT_TRUE(HardCalls().isEmpty()) << "alignment 2 only stores";
}

TEST_F(MonitoringSem, AlignmentValuesRoundTripThroughTheirItemsAndTheCoefficientFile)
{
    struct Case {
        std::function<void(TKyrCom&, double)> set;
        std::function<double(TKyrCom&)> get;
        int index;
        const char* key;
    };
    const Case cases[] = {
        {&TKyrCom::SetMSemAlign1ShiftX, &TKyrCom::GetMSemAlign1ShiftX, 0, "VA1SX"},
        {&TKyrCom::SetMSemAlign1TiltX, &TKyrCom::GetMSemAlign1TiltX, 1, "VA1TX"},
        {&TKyrCom::SetMSemAlign1ShiftY, &TKyrCom::GetMSemAlign1ShiftY, 2, "VA1SY"},
        {&TKyrCom::SetMSemAlign1TiltY, &TKyrCom::GetMSemAlign1TiltY, 3, "VA1TY"},
        {&TKyrCom::SetMSemAlign1ShiftXK, &TKyrCom::GetMSemAlign1ShiftXK, 4, "A1SXk"},
        {&TKyrCom::SetMSemAlign1TiltXK, &TKyrCom::GetMSemAlign1TiltXK, 5, "A1TXk"},
        {&TKyrCom::SetMSemAlign1ShiftYK, &TKyrCom::GetMSemAlign1ShiftYK, 6, "A1SYk"},
        {&TKyrCom::SetMSemAlign1TiltYK, &TKyrCom::GetMSemAlign1TiltYK, 7, "A1TYk"},
        {&TKyrCom::SetMSemVblk, &TKyrCom::GetMSemVblk, 8, "VBLK"},
        {&TKyrCom::SetMSemAlign2ShiftX, &TKyrCom::GetMSemAlign2ShiftX, 17, "VA2SX"},
        {&TKyrCom::SetMSemAlign2TiltX, &TKyrCom::GetMSemAlign2TiltX, 18, "VA2TX"},
        {&TKyrCom::SetMSemAlign2ShiftY, &TKyrCom::GetMSemAlign2ShiftY, 19, "VA2SY"},
        {&TKyrCom::SetMSemAlign2TiltY, &TKyrCom::GetMSemAlign2TiltY, 20, "VA2TY"},
        {&TKyrCom::SetMSemAlign2ShiftXK, &TKyrCom::GetMSemAlign2ShiftXK, 21, "A2SXk"},
        {&TKyrCom::SetMSemAlign2TiltXK, &TKyrCom::GetMSemAlign2TiltXK, 22, "A2TXk"},
        {&TKyrCom::SetMSemAlign2ShiftYK, &TKyrCom::GetMSemAlign2ShiftYK, 23, "A2SYk"},
        {&TKyrCom::SetMSemAlign2TiltYK, &TKyrCom::GetMSemAlign2TiltYK, 24, "A2TYk"},
    };
    double v = 0.125;
    for (const Case& c : cases) {
        // Each row gets its own value, from 0.375 up to 4.375, so a setter wired to another row's
        // item or key is caught. The values are multiples of 0.125 and fit the file's three
        // decimals exactly.
        v += 0.25;
        c.set(com(), v);
        EXPECT_DOUBLE_EQ(value(c.index), v) << c.key;
        EXPECT_DOUBLE_EQ(c.get(com()), v) << c.key;
        EXPECT_EQ(savedCoefficient(QString::fromLatin1(c.key)).trimmed(), QString::number(v, 'f', 3)) << c.key;
    }
}

TEST_F(MonitoringSem, DeflectionCoefficientsAreLimitedStoredSavedAndWritten)
{
    struct Case {
        std::function<void(TKyrCom&, double)> set;
        std::function<double(TKyrCom&)> get;
        double value, kept;
        const char* write;
        const char* key;
    };
    // The kept column is the value after limiting, and the getter, the file and the output all
    // have to reflect it rather than the request. DGXk runs up to 2.5: 1.25 gives 1.25 / 2.5 *
    // 4096 = 2048, while 3.0 is kept as 2.5 with code 4095.
    const Case cases[] = {
        {&TKyrCom::SetMSemDgxK, &TKyrCom::GetMSemDgxK, 1.25, 1.25, "W 70E=2048", "DGXk"},
        {&TKyrCom::SetMSemDgxK, &TKyrCom::GetMSemDgxK, 3.0, 2.5, "W 70E=4095", "DGXk"},
        {&TKyrCom::SetMSemDgyK, &TKyrCom::GetMSemDgyK, -1.0, 0.0, "W 70F=0", "DGYk"},
        {&TKyrCom::SetMSemDrxK, &TKyrCom::GetMSemDrxK, 0.03, 0.03, "W 710=3072", "DRXk"},
        {&TKyrCom::SetMSemDrxK, &TKyrCom::GetMSemDrxK, 0.9, 0.6, "W 710=4095", "DRXk"},
        {&TKyrCom::SetMSemDryK, &TKyrCom::GetMSemDryK, -0.6, -0.6, "W 711=0", "DRYk"},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.set(com(), c.value);
        EXPECT_DOUBLE_EQ(c.get(com()), c.kept) << c.key << " " << c.value;
        EXPECT_EQ(Writes(), QStringList{QString::fromLatin1(c.write)}) << c.key << " " << c.value;
        EXPECT_EQ(savedCoefficient(QString::fromLatin1(c.key)).trimmed(), QString::number(c.kept, 'f', 3));
    }
}

TEST_F(MonitoringSem, StigmatorAndDvCoefficientsAreMachineConstantsOfGroupSeven)
{
    struct Case {
        std::function<void(TKyrCom&, double)> set;
        std::function<double(TKyrCom&)> get;
        int constant;
    };
    // Each getter reads its constant from the server again, as the second K entry shows. In the
    // same group, constant 7 holds the acceleration voltage and 10 to 12 the gun supplies, so
    // those numbers are taken.
    const Case cases[] = {
        {&TKyrCom::SetMSemStigmaX, &TKyrCom::GetMSemStigmaX, 0},   {&TKyrCom::SetMSemStigmaY, &TKyrCom::GetMSemStigmaY, 1},
        {&TKyrCom::SetMSemStigmaK1, &TKyrCom::GetMSemStigmaK1, 2}, {&TKyrCom::SetMSemStigmaK2, &TKyrCom::GetMSemStigmaK2, 3},
        {&TKyrCom::SetMSemStigmaK3, &TKyrCom::GetMSemStigmaK3, 4}, {&TKyrCom::SetMSemStigmaK4, &TKyrCom::GetMSemStigmaK4, 5},
        {&TKyrCom::SetMSemDvxK, &TKyrCom::GetMSemDvxK, 8},         {&TKyrCom::SetMSemDvyK, &TKyrCom::GetMSemDvyK, 9},
    };
    double v = 0.0;
    for (const Case& c : cases) {
        v += 1.5;
        sim().clearCalls();
        c.set(com(), v);
        EXPECT_DOUBLE_EQ(*sim().realConstant(7, c.constant), v);
        EXPECT_DOUBLE_EQ(c.get(com()), v);
        EXPECT_EQ(HardCalls(), (QStringList{QStringLiteral("K 7,%1=%2").arg(c.constant).arg(v),
                                            QStringLiteral("K 7,%1").arg(c.constant)}));
    }
    sim().clearCalls();
    com().ResetMSemStigma();
    EXPECT_EQ(Writes(), (QStringList{"W 712=0", "W 713=0"}));
}

TEST_F(MonitoringSem, BeamShiftOutputDependsOnTheWorkingDistanceBandAndStopsAtTenVolts)
{
    struct Case {
        double wd, fs, request, output;
    };
    // The working distance picks the divisor; 5.5 and 7.0 already belong to the next band, giving
    // 19.72, 3.235 and 31.18 in turn. The output is request * fs / divisor * 1.11, so 10 at 5.4
    // gives about 0.563. The last two rows reach about 56.3 in size and are cut to 10 with their
    // sign kept.
    const Case cases[] = {
        {5.4, 1.0, 10.0, 10.0 / 19.72 * 1.11},
        {5.5, 1.0, 10.0, 10.0 / 3.235 * 1.11},
        {6.99, 1.0, 2.0, 2.0 / 3.235 * 1.11},
        {7.0, 1.0, 10.0, 10.0 / 31.18 * 1.11},
        {5.4, 10.0, 100.0, 10.0},
        {5.4, 10.0, -100.0, -10.0},
    };
    for (const Case& c : cases) {
        // The items are written directly, since the setters would also write to the hardware. The
        // update methods only store their results in items 33 and 34, as the empty hardware record
        // confirms.
        put(25, c.wd);
        put(15, c.fs);   // FSXk
        put(26, c.request);
        put(16, c.fs);   // FSYk
        put(27, c.request);
        sim().clearCalls();
        com().UpdateMSemBeamShiftX();
        com().UpdateMSemBeamShiftY();
        EXPECT_DOUBLE_EQ(value(33), c.output) << c.wd << " " << c.request;
        EXPECT_DOUBLE_EQ(value(34), c.output) << c.wd << " " << c.request;
        EXPECT_TRUE(HardCalls().isEmpty());
    }
}

TEST_F(MonitoringSem, BeamShiftAndWorkingDistanceSettersRecomputeTheOutput)
{
    com().SetMSemFsxK(1.0);
    com().SetMSemFsyK(1.0);
    com().SetMSemWD(7.0);
    EXPECT_DOUBLE_EQ(value(25), 7.0);
    EXPECT_DOUBLE_EQ(com().GetMSemWD(), 7.0);
    EXPECT_DOUBLE_EQ(com().GetMSemFsxK(), 1.0);
    EXPECT_EQ(savedCoefficient(QStringLiteral("FSYk")).trimmed(), QStringLiteral("1.000"));

    sim().clearCalls();
    com().SetMSemBeamShiftX(31.18);
    EXPECT_DOUBLE_EQ(com().GetMSemBeamShiftX(), 31.18);
    EXPECT_DOUBLE_EQ(value(33), 1.11);
    // 1.11 / 10 V on the alignment-2 scale: 0.111 * 2048 + 2048 -> 2275.3
    EXPECT_EQ(Writes(), (QStringList{"W 714=2275", "W 715=2048", "W 716=2048", "W 717=2048"}));

    com().SetMSemBeamShiftY(-31.18);
    EXPECT_DOUBLE_EQ(com().GetMSemBeamShiftY(), -31.18);
    EXPECT_DOUBLE_EQ(value(34), -1.11);

    com().SetMSemWD(5.0);  // a new band: both outputs follow
    // The divisor has changed from 31.18 to 19.72, so the output grows from 1.11 to about 1.755
    // with no new shift request.
    EXPECT_DOUBLE_EQ(value(33), 31.18 / 19.72 * 1.11);
    EXPECT_DOUBLE_EQ(value(34), -31.18 / 19.72 * 1.11);
}

TEST_F(MonitoringSem, BeamModeGoesToTheBlockAndToPort704OnlyWhenThePortIsFitted)
{
    // Each pair is a mode and its two bits on port 0x704. Mode 7 gives bits 0, yet the block item
    // still receives 7. The setter asks for hardware info 7,7 on each call, so the change between
    // passes takes effect at once.
    const std::pair<int, int> modes[] = {{0, 0}, {1, 3}, {2, 2}, {3, 1}, {7, 0}};
    for (int fitted : {0, 1}) {
        sim().setHardwareInfo(7, 7, fitted);
        for (const auto& [mode, bits] : modes) {
            sim().clearCalls();
            com().SetMSem2BeamMode(static_cast<uint8_t>(mode));
            EXPECT_EQ(item(20, 23, BlockItemKind::Int32).toInt(), mode);
            QStringList expected{"H 7,7"};
            if (fitted == 1)
                expected << QStringLiteral("M 704:%1/3").arg(bits);
            EXPECT_EQ(HardCalls(), expected) << fitted << " " << mode;
        }
    }
}

TEST_F(MonitoringSem, FilterAndModeBitsUseTheirMasks)
{
    com().SetMSemDefFilterOn();
    com().SetMSemDefFilterOff();
    com().ClearMSemModeBit4();
    // Both filter operations write through mask 0x18: on sets bit 0x8 and clears 0x10, off clears
    // both.
    EXPECT_EQ(HardCalls(), (QStringList{"M 700:8/18", "M 700:0/18", "C 700:4"}));
}

TEST_F(MonitoringSem, WobblersWriteTheirEightBitAmplitudeAndSetTheirBits)
{
    struct Case {
        std::function<void(TKyrCom&, double)> on;
        double amplitude;
        int code;
        const char* select;
    };
    // The code is amplitude / full scale * 256, rounded and held within 0 to 255. Ext has a full
    // scale of 0.5, so 0.25 gives 128; the others have 1.0, with OL limited to 0.05. The amplitude
    // is written before the on bit and the selection, so the wobbler does not start with the
    // previous amplitude.
    const Case cases[] = {
        {&TKyrCom::SetMSemWobblerExt, 0.25, 128, "S 701:4"},
        {&TKyrCom::SetMSemWobblerExt, 1.0, 255, "S 701:4"},  // limited to 0.5: 256 -> 255
        {&TKyrCom::SetMSemWobblerCL, 0.5, 128, "S 700:200"},
        {&TKyrCom::SetMSemWobblerCL, -1.0, 0, "S 700:200"},
        {&TKyrCom::SetMSemWobblerOL, 1.0, 13, "S 701:8"},   // 0.05 * 256 = 12.8
        {&TKyrCom::SetMSemWobblerOL, 0.02, 5, "S 701:8"},
        {&TKyrCom::SetMSemWobblerStigX1, 1.0, 255, "S 703:2"},
        {&TKyrCom::SetMSemWobblerStigY1, 0.5, 128, "S 703:4"},
        {&TKyrCom::SetMSemWobblerStigX2, 0.25, 64, "S 703:8"},
        {&TKyrCom::SetMSemWobblerStigY2, 0.75, 192, "S 703:10"},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.on(com(), c.amplitude);
        EXPECT_EQ(HardCalls(), (QStringList{QStringLiteral("W 709=%1").arg(c.code), "S 701:1", c.select}))
            << c.select << " " << c.amplitude;
    }
}

TEST_F(MonitoringSem, WobblerOffOperationsClearTheOnBitAndTheirSelection)
{
    struct Case {
        std::function<void(TKyrCom&)> off;
        const char* select;
    };
    // These four clear the common on bit without reading the other selections, unlike the stigma
    // channels below.
    const Case cases[] = {
        {&TKyrCom::ClearMSemWobblerExt, "C 701:4"},
        {&TKyrCom::ClearMSemWobblerCL, "C 700:200"},
        {&TKyrCom::ClearMSemWobblerOL, "C 701:8"},
        {&TKyrCom::ClearMSemWobblerAux, "C 700:8"},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.off(com());
        EXPECT_EQ(HardCalls(), (QStringList{"C 701:1", c.select}));
    }
}

// The stigma channels share the on bit 0x1 of port 0x701. An off operation clears its own bit in
// port 0x703 first and then reads the port, so its own channel no longer counts; the on bit goes
// only when no stigma bit is left.
TEST_F(MonitoringSem, AStigmaWobblerOffLeavesTheWobblerOnWhileAnotherStigmaChannelRuns)
{
    com().SetMSemWobblerStigX1(0.5);
    com().SetMSemWobblerStigY2(0.5);
    sim().clearCalls();
    com().ClearMSemWobblerStigX1();
    EXPECT_EQ(HardCalls(), (QStringList{"C 703:2", "R 703"}));
    EXPECT_EQ(sim().outputPort(0x701) & 0x1, 0x1);

    sim().clearCalls();
    com().ClearMSemWobblerStigY2();
    EXPECT_EQ(HardCalls(), (QStringList{"C 703:10", "R 703", "C 701:1"}));
    EXPECT_EQ(sim().outputPort(0x701) & 0x1, 0);

    com().ClearMSemWobblerStigY1();
    com().ClearMSemWobblerStigX2();
    EXPECT_EQ(sim().outputPort(0x703), 0);
}

TEST_F(MonitoringSem, CoilDrivesReadBackThroughTheirInputs)
{
    com().CenterMSemCoil();
    EXPECT_EQ(Writes(), (QStringList{"W 718=2048", "W 719=2048"}));
    EXPECT_DOUBLE_EQ(com().GetMSemCoilX(), 0.0);

    sim().clearCalls();
    com().SetMSemCoilX(0.125);
    com().SetMSemCoilY(-0.3);
    // Full scale is 0.25 either way from 2048: 0.125 gives 2048 + 1024 = 3072, and -0.3 is limited
    // to -0.25, code 0, which the getter then reports.
    EXPECT_EQ(Writes(), (QStringList{"W 718=3072", "W 719=0"}));
    EXPECT_DOUBLE_EQ(com().GetMSemCoilX(), 0.125);
    EXPECT_DOUBLE_EQ(com().GetMSemCoilY(), -0.25);
    EXPECT_EQ(HardCalls().mid(2), (QStringList{"I 70E", "I 70C"}));
}

TEST_F(MonitoringSem, AFailingCallRaisesAndKeepsWhatWasAlreadyWritten)
{
    // Slot 7 of the monitoring SEM server fails once, after the outputs are written: 2.5 / 5 *
    // 4096 = 2048 stays on 0x700, while item 30 keeps the -1.0 put there as a marker.
    sim().failCall(SockServer::MonitoringSEM, 7, E_FAIL, 1);
    put(30, -1.0);
    EXPECT_THROW(com().SetMSemAccV(-2.5), EOleError);
    EXPECT_EQ(sim().analogOutput(0x700), 2048);
    EXPECT_DOUBLE_EQ(value(30), -1.0) << "the item is written after the server took the value";
}

}  // namespace
