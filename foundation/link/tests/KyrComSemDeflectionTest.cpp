// The J-type SEM's aligners, beam shift, field size, magnification and scan
// deflection against the simulated instrument: the codes in the register
// file, the SEM constants they store and the order of the register traffic.
#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "foundation/link/tests/SemRegisterRecord.h"
#include "platform/instrument/OleError.h"

using semrec::HardCalls;
using semrec::Writes;

namespace {

// Each test starts on a J-type column, which is item 37 of the SEM constants set to 1. Expected
// codes are read from the simulator rather than from the link, so they show what really reached
// the registers.
class SemDeflection : public KyrComTest {
protected:
    void SetUp() override
    {
        // The base class must run first, because semType needs the link and the simulator.
        KyrComTest::SetUp();
        semType(1);
    }
    // A new link and a powered-on instrument, for the next case of a table.
    void fresh()
    {
        // The pair is called by hand inside a running test. It stays balanced because the test
        // framework's own TearDown then ends the last set-up. SetUp puts the column back to type
        // 1, so a case for another type must call semType after fresh.
        TearDown();
        SetUp();
    }
    // Clearing the calls keeps the write of item 37 out of the traffic that a test goes on to
    // compare.
    void semType(int type)
    {
        com().SetSemConstInt(37, type);
        sim().clearCalls();
    }
    static int dac(int address) { return sim().analogOutput(address); }
    // -999.0 means the server holds no such constant. Tests compare with it to prove that a setter
    // stored nothing.
    static double semConst(int item) { return sim().realConstant(10, item).value_or(-999.0); }
};

// The aligners use 16-bit codes around a centre of 32768. A part is percentage * coefficient *
// swing, and the shift and tilt parts are added to the centre. The U coefficients feed the upper
// registers and the L coefficients the lower ones. The at-rest rows call the write method
// themselves, since no setter in them would do it.
TEST_F(SemDeflection, AlignerCodesFollowShiftTiltAndCoefficientsWithinTheirSwing)
{
    struct Case {
        const char* what;
        std::function<void(TKyrCom&)> act;
        int address, code;
    };
    const Case cases[] = {
        {"aligner 1 at rest, upper", [](TKyrCom& c) { c.WriteSemAlign1XOutputs(); }, 0xA06, 32768},
        {"aligner 1 at rest, lower", [](TKyrCom& c) { c.WriteSemAlign1XOutputs(); }, 0xA08, 32768},
        {"aligner 1 shift part limited to its swing",
         [](TKyrCom& c) {
             // 2.0 * 100 % of a 32768-code swing would lie 65536 above the centre, so the output
             // ends at 65535, the top 16-bit code.
             c.SetSemAlign1ShiftXUK(2.0);
             c.SetSemAlign1ShiftX(100.0);
         },
         0xA06, 65535},
        {"aligner 1 Y tilt on the lower coefficient",
         [](TKyrCom& c) {
             // -0.5 * 50 % of 32768 is -8192. The order matters little: both setters rewrite the
             // output, and the second one sees both values.
             c.SetSemAlign1TiltYLK(-0.5);
             c.SetSemAlign1TiltY(50.0);
         },
         0xA09, 32768 - 8192},
        {"aligner 2 at -100", [](TKyrCom& c) { c.SetSemAlign2X(-100.0); }, 0xA10, 0},
        {"aligner 2 at 0", [](TKyrCom& c) { c.SetSemAlign2Y(0.0); }, 0xA11, 32768},
        {"aligner 2 at 100 (65536 limited)", [](TKyrCom& c) { c.SetSemAlign2X(100.0); }, 0xA10, 65535},
        {"aligner 3 kept coefficients",
         [](TKyrCom& c) {
             // Here the shift comes before its coefficient. The coefficient's setter must use the
             // kept 50 %, giving 32768 - 16384.
             c.SetSemAlign3ShiftY(50.0);
             c.SetSemAlign3ShiftYLK(-1.0);
         },
         0xA0F, 16384},
        {"aligner 3 shift and tilt add",
         [](TKyrCom& c) {
             // The parts are summed before rounding, 9830.4 to 9830. Rounding each one first would
             // give 3277 + 6554 = 9831.
             c.SetSemAlign3ShiftXUK(1.0);
             c.SetSemAlign3TiltXUK(1.0);
             c.SetSemAlign3ShiftX(10.0);
             c.SetSemAlign3TiltX(20.0);
         },
         0xA0C, 32768 + 9830},  // 3276.8 + 6553.6 = 9830.4
        {"aligner 4 shift takes 12288 codes",
         [](TKyrCom& c) {
             // 100 % at coefficient 1 adds the full shift swing, 32768 + 12288 = 45056.
             c.SetSemAlign4ShiftXUK(1.0);
             c.SetSemAlign4ShiftX(100.0);
         },
         0xA13, 45056},
        {"aligner 4 tilt takes 20480 codes",
         [](TKyrCom& c) {
             // The tilt swing of 20480 and the shift swing of 12288 together make 32768, so with
             // coefficients of 1 both parts at full scale just reach the end of the range.
             c.SetSemAlign4TiltYLK(1.0);
             c.SetSemAlign4TiltY(-100.0);
         },
         0xA16, 32768 - 20480},
    };
    for (const Case& c : cases) {
        // Coefficients and shifts are kept in the link and would add to the next row's code.
        fresh();
        c.act(com());
        EXPECT_EQ(dac(c.address), c.code) << c.what;
    }
}

// Each row sets a value and expects the limited one back. The limits are 100 for shifts and tilts,
// 2 for aligner, ratio and V coefficients, 1 for the C coefficients, 20 for beam shift, 2000 for
// field size and 360 for the rotation offset, on both signs. Aligners 2 and 3 have no constant,
// hence item -1.
TEST_F(SemDeflection, SettersLimitKeepAndStoreTheirConstant)
{
    struct Case {
        const char* what;
        std::function<void(TKyrCom&, double)> set;
        std::function<double(TKyrCom&)> get;
        double value, kept;
        int item;  // -1: kept in the link only
    };
    const Case cases[] = {
        {"aligner 1 shift X", &TKyrCom::SetSemAlign1ShiftX, &TKyrCom::GetSemAlign1ShiftX, 150.0, 100.0, 6},
        {"aligner 1 tilt Y", &TKyrCom::SetSemAlign1TiltY, &TKyrCom::GetSemAlign1TiltY, -150.0, -100.0, 13},
        {"aligner 1 tilt X lower", &TKyrCom::SetSemAlign1TiltXLK, &TKyrCom::GetSemAlign1TiltXLK, 3.0, 2.0, 5},
        {"aligner 1 shift Y upper", &TKyrCom::SetSemAlign1ShiftYUK, &TKyrCom::GetSemAlign1ShiftYUK, -0.5, -0.5, 8},
        {"aligner 2 Y", &TKyrCom::SetSemAlign2Y, &TKyrCom::GetSemAlign2Y, -101.0, -100.0, -1},
        {"aligner 3 tilt Y", &TKyrCom::SetSemAlign3TiltY, &TKyrCom::GetSemAlign3TiltY, 120.0, 100.0, -1},
        {"aligner 3 tilt Y lower", &TKyrCom::SetSemAlign3TiltYLK, &TKyrCom::GetSemAlign3TiltYLK, -9.0, -2.0, -1},
        {"aligner 4 tilt X", &TKyrCom::SetSemAlign4TiltX, &TKyrCom::GetSemAlign4TiltX, 42.0, 42.0, 19},
        {"aligner 4 shift Y", &TKyrCom::SetSemAlign4ShiftY, &TKyrCom::GetSemAlign4ShiftY, -200.0, -100.0, 24},
        {"aligner 4 tilt Y lower", &TKyrCom::SetSemAlign4TiltYLK, &TKyrCom::GetSemAlign4TiltYLK, 2.5, 2.0, 23},
        {"beam shift X", &TKyrCom::SetSemBeamShiftX, &TKyrCom::GetSemBeamShiftX, 25.0, 20.0, 32},
        {"beam shift Y", &TKyrCom::SetSemBeamShiftY, &TKyrCom::GetSemBeamShiftY, -25.0, -20.0, 33},
        {"field size XX", &TKyrCom::SetSemFieldSizeXXK, &TKyrCom::GetSemFieldSizeXXK, 2500.0, 2000.0, 28},
        {"field size XY", &TKyrCom::SetSemFieldSizeXYK, &TKyrCom::GetSemFieldSizeXYK, -2500.0, -2000.0, 29},
        {"field size YX", &TKyrCom::SetSemFieldSizeYXK, &TKyrCom::GetSemFieldSizeYXK, 12.5, 12.5, 30},
        {"field size YY", &TKyrCom::SetSemFieldSizeYYK, &TKyrCom::GetSemFieldSizeYYK, 3.0, 3.0, 31},
        {"magnification ratio X", &TKyrCom::SetSemMagRatioXK, &TKyrCom::GetSemMagRatioXK, 3.0, 2.0, 44},
        {"magnification ratio Y", &TKyrCom::SetSemMagRatioYK, &TKyrCom::GetSemMagRatioYK, -0.25, -0.25, 45},
        {"Vax", &TKyrCom::SetSemDefVax, &TKyrCom::GetSemDefVax, -3.0, -2.0, 46},
        {"Vby", &TKyrCom::SetSemDefVby, &TKyrCom::GetSemDefVby, 1.5, 1.5, 49},
        {"Cax", &TKyrCom::SetSemDefCax, &TKyrCom::GetSemDefCax, 1.5, 1.0, 50},
        {"Cby", &TKyrCom::SetSemDefCby, &TKyrCom::GetSemDefCby, -1.5, -1.0, 53},
        {"scan-rotation offset", &TKyrCom::SetSemScanRotOffset, &TKyrCom::GetSemScanRotOffset, 400.0, 360.0, 54},
    };
    for (const Case& c : cases) {
        c.set(com(), c.value);
        EXPECT_DOUBLE_EQ(c.get(com()), c.kept) << c.what;
        if (c.item >= 0) {
            // The limited value must be in both places: semConst asks the simulated server,
            // GetSemConst the link's own table.
            EXPECT_DOUBLE_EQ(semConst(c.item), c.kept) << c.what;
            EXPECT_DOUBLE_EQ(com().GetSemConst(c.item), c.kept) << c.what;
        }
    }
}

// The exact address lists prove that a setter rewrites its own outputs and no others. An aligner
// coefficient rewrites both the upper and the lower register of its axis, beam shift and field
// size go out through aligner 4, and a change of rotation reaches all eight deflection registers.
TEST_F(SemDeflection, EverySetterStoresFirstAndThenRewritesTheOutputsItDrives)
{
    struct Case {
        const char* what;
        std::function<void(TKyrCom&)> act;
        QStringList writes;
    };
    const QStringList allStages{"A29", "A2A", "A2B", "A2C", "A2D", "A2E", "A2F", "A30"};
    const Case cases[] = {
        {"aligner 1 X", [](TKyrCom& c) { c.SetSemAlign1TiltX(1.0); }, {"A06", "A08"}},
        {"aligner 1 Y coefficient", [](TKyrCom& c) { c.SetSemAlign1ShiftYLK(1.0); }, {"A07", "A09"}},
        {"aligner 3 X coefficient", [](TKyrCom& c) { c.SetSemAlign3TiltXLK(1.0); }, {"A0C", "A0E"}},
        {"aligner 3 Y", [](TKyrCom& c) { c.SetSemAlign3ShiftY(1.0); }, {"A0D", "A0F"}},
        {"aligner 4 X coefficient", [](TKyrCom& c) { c.SetSemAlign4TiltXUK(1.0); }, {"A13", "A15"}},
        {"aligner 4 Y", [](TKyrCom& c) { c.SetSemAlign4ShiftY(1.0); }, {"A14", "A16"}},
        {"beam shift", [](TKyrCom& c) { c.SetSemBeamShift(1.0, 2.0); }, {"A13", "A15", "A14", "A16"}},
        {"field size", [](TKyrCom& c) { c.SetSemFieldSizeYXK(1.0); }, {"A13", "A15", "A14", "A16"}},
        {"magnification ratio X", [](TKyrCom& c) { c.SetSemMagRatioXK(1.0); }, {"A29", "A2A"}},
        {"magnification ratio Y", [](TKyrCom& c) { c.SetSemMagRatioYK(1.0); }, {"A2B", "A2C"}},
        {"Cay", [](TKyrCom& c) { c.SetSemDefCay(0.1); }, {"A2B", "A2C"}},
        {"Vbx", [](TKyrCom& c) { c.SetSemDefVbx(0.1); }, {"A2D", "A2E"}},
        {"Cby", [](TKyrCom& c) { c.SetSemDefCby(0.1); }, {"A2F", "A30"}},
        {"scan-rotation offset", [](TKyrCom& c) { c.SetSemScanRotOffset(10.0); }, allStages},
        {"scan rotation", [](TKyrCom& c) { c.SetSemScanRotation(10.0); }, allStages},
    };
    for (const Case& c : cases) {
        sim().clearCalls();
        c.act(com());
        QStringList addresses;
        // A recorded write has the form "W A06=code". Dropping the first two characters and
        // everything from the equals sign leaves the address.
        for (const QString& w : Writes())
            addresses << w.mid(2, w.indexOf('=') - 2);
        EXPECT_EQ(addresses, c.writes) << c.what;
        const QStringList calls = HardCalls();
        const auto firstConstant = std::find_if(calls.begin(), calls.end(),
                                                [](const QString& s) { return s.startsWith("K 10,"); });
        const auto firstWrite = std::find_if(calls.begin(), calls.end(),
                                             [](const QString& s) { return s.startsWith("W "); });
        // Aligner 3 and the scan rotation store no constant, so there is no order to check for
        // them. Where a constant exists it must come first, so that a failing output cannot lose
        // the new setting.
        if (firstConstant != calls.end()) {
            EXPECT_LT(firstConstant - calls.begin(), firstWrite - calls.begin()) << c.what;
        }
    }
}

// With a as the turning angle, the X term starts from bx * cos a and the Y term from bx * sin a -
// by * cos a; each is then scaled by its own field size, XX or YY. Rotation 60 plus offset 30
// gives the same quarter turn as an XY of 90. The terms are stored as items 26 and 27.
TEST_F(SemDeflection, BeamShiftTermsTurnWithTheScanAndFeedAligner4)
{
    struct Case {
        const char* what;
        double rotation, offset, xy, bx, by, kxx, kyy;
        double termX, termY;
    };
    const Case cases[] = {
        {"XY acts as an angle", 0.0, 0.0, 90.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0},
        {"no rotation", 0.0, 0.0, 0.0, 2.0, 3.0, 1.0, 1.0, 2.0, -3.0},
        {"rotation and offset add", 60.0, 30.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0},
        {"field size scales", 0.0, 0.0, 0.0, 2.0, 3.0, 0.5, -2.0, 1.0, 6.0},
    };
    for (const Case& c : cases) {
        fresh();
        com().SetSemScanRotation(c.rotation);
        com().SetSemScanRotOffset(c.offset);
        com().SetSemFieldSizeXYK(c.xy);
        com().SetSemFieldSizeXXK(c.kxx);
        com().SetSemFieldSizeYYK(c.kyy);
        com().SetSemBeamShift(c.bx, c.by);
        // The cosine of 90 degrees is not exactly 0 in floating point, so these need a tolerance.
        EXPECT_NEAR(semConst(26), c.termX, 1e-12) << c.what;
        EXPECT_NEAR(semConst(27), c.termY, 1e-12) << c.what;
    }
    // A term of 10 with SU 1 is 10 % of aligner 4's 12288 shift codes.
    fresh();
    com().SetSemAlign4ShiftXUK(1.0);
    com().SetSemFieldSizeXXK(1.0);
    com().SetSemBeamShiftX(10.0);
    EXPECT_DOUBLE_EQ(semConst(26), 10.0);
    EXPECT_EQ(dac(0xA13), 32768 + 1229);  // 1228.8
    // The code getters return the rounded code that was written, as a double. No lower coefficient
    // was set, so the lower output stays centred although it is rewritten too.
    EXPECT_EQ(com().GetSemAlign4UpperXCode(), 32768.0 + 1229.0);
    EXPECT_EQ(com().GetSemAlign4LowerXCode(), 32768.0);
}

// The same setter serves two columns and looks at the type on each call. With type 0 the value
// goes to the monitoring SEM, without the limit of 20 and without a SEM constant.
TEST_F(SemDeflection, WithoutAJTypeColumnTheBeamShiftIsTheMonitoringSems)
{
    semType(0);
    com().SetSemBeamShiftX(25.0);
    EXPECT_DOUBLE_EQ(com().GetSemBeamShiftX(), 25.0) << "the monitoring SEM takes it as given";
    EXPECT_DOUBLE_EQ(com().GetMSemBeamShiftX(), 25.0);
    EXPECT_EQ(semConst(32), -999.0) << "no SEM constant";

    // From here only the combined setter's traffic counts. Setting X and Y one after the other
    // could write the same four outputs twice.
    sim().clearCalls();
    com().SetSemBeamShift(1.5, -2.5);
    EXPECT_DOUBLE_EQ(com().MonitoringSEMData().GetValue(TMSemItem::BeamShiftRequestX), 1.5);
    EXPECT_DOUBLE_EQ(com().GetSemBeamShiftY(), -2.5);
    QStringList addresses;
    for (const QString& w : Writes())
        addresses << w.mid(2, w.indexOf('=') - 2);
    EXPECT_EQ(addresses, (QStringList{"714", "715", "716", "717"})) << "its aligner 2 written once";

    // Changing the type is enough to bring the limit back: the same 25 now becomes 20.
    semType(1);
    com().SetSemBeamShiftX(25.0);
    EXPECT_DOUBLE_EQ(com().GetSemBeamShiftX(), 20.0);
}

// The stages use 14-bit codes around 8192. In an X stage V * cos a lowers the first output and V *
// sin a the second; in a Y stage V * cos a acts on the second output. A C coefficient adds V * C
// to the other output. The upper stages are also multiplied by the magnification ratio, which
// starts at 0, so without one they stay centred.
TEST_F(SemDeflection, DeflectionStagesFollowCoefficientsRotationAndColumnType)
{
    struct Case {
        const char* what;
        int type;
        std::function<void(TKyrCom&)> act;
        int address1, address2, code1, code2;
    };
    const Case cases[] = {
        {"upper X, Vax 1 at no rotation", 1,
         [](TKyrCom& c) {
             // 8192 * (1 - 1 * 1) = 0 on the first output, while the second has no sine part at
             // angle 0.
             c.SetSemMagRatioXK(1.0);
             c.SetSemDefVax(1.0);
         },
         0xA29, 0xA2A, 0, 8192},
        {"upper X turned by rotation and offset", 1,
         [](TKyrCom& c) {
             // Rotation and offset add to 90 degrees, which moves the whole deflection from the
             // first output to the second.
             c.SetSemScanRotation(60.0);
             c.SetSemScanRotOffset(30.0);
             c.SetSemMagRatioXK(1.0);
             c.SetSemDefVax(1.0);
         },
         0xA29, 0xA2A, 8192, 0},
        {"upper X without a ratio stays at rest", 1, [](TKyrCom& c) { c.SetSemDefVax(1.0); }, 0xA29, 0xA2A, 8192,
         8192},
        {"upper Y of the J-type", 1,
         [](TKyrCom& c) {
             c.SetSemMagRatioYK(1.0);
             c.SetSemDefVay(1.0);
         },
         0xA2B, 0xA2C, 8192, 0},
        {"upper Y of the A-type turns the other way", 2,
         [](TKyrCom& c) {
             // The sign is reversed for type 2: 8192 * (1 + 1) is 16384, capped at 16383.
             c.SetSemMagRatioYK(1.0);
             c.SetSemDefVay(1.0);
         },
         0xA2B, 0xA2C, 8192, 16383},
        {"upper Y with Cay", 1,
         [](TKyrCom& c) {
             // The second output is 8192 * (1 - 0.5) = 4096 and the first is 8192 * (1 + 0.5 *
             // 0.5) = 10240.
             c.SetSemMagRatioYK(1.0);
             c.SetSemDefVay(0.5);
             c.SetSemDefCay(0.5);
         },
         0xA2B, 0xA2C, 10240, 4096},
        {"lower X has no ratio", 1, [](TKyrCom& c) { c.SetSemDefVbx(0.5); }, 0xA2D, 0xA2E, 4096, 8192},
        {"lower X with Cbx", 1,
         [](TKyrCom& c) {
             // The product 0.5 * -1.0 lowers the second output as well, 8192 * (1 - 0.5) = 4096.
             c.SetSemDefVbx(0.5);
             c.SetSemDefCbx(-1.0);
         },
         0xA2D, 0xA2E, 4096, 4096},
        {"lower Y", 1, [](TKyrCom& c) { c.SetSemDefVby(-0.25); }, 0xA2F, 0xA30, 8192, 10240},
    };
    for (const Case& c : cases) {
        fresh();
        // This must follow fresh, which sets the type back to 1.
        semType(c.type);
        c.act(com());
        EXPECT_EQ(dac(c.address1), c.code1) << c.what;
        EXPECT_EQ(dac(c.address2), c.code2) << c.what;
    }
    fresh();
    com().SetSemDefVby(-0.25);
    // Stage 3 is the lower Y pair. Its gain is the distance from the centre over 8192: (10240 -
    // 8192) / 8192 = 0.25, the opposite sign to Vby.
    const SimInstrument::FibStageGains lowerY = sim().semDeflectionStage(3);
    EXPECT_DOUBLE_EQ(lowerY.first, 0.0);
    EXPECT_DOUBLE_EQ(lowerY.second, 0.25);
}

TEST_F(SemDeflection, AtRestEveryDeflectionDacIsCentred)
{
    // Selecting the stages rewrites all eight registers, so the loop reads fresh codes. With no
    // coefficient set each one must be at the centre.
    com().SetSemDefUpperLower(0);
    for (int address = 0xA29; address <= 0xA30; ++address)
        EXPECT_EQ(dac(address), 8192) << std::hex << address;
}

// The magnification coefficients start at 1. The larger of the two is stored in both items 42 and
// 43, and the deflection of the smaller axis is scaled by its ratio to the larger. A change
// therefore rewrites the stages of the smaller axis.
TEST_F(SemDeflection, BothAxesCarryTheLargerMagnificationCoefficient)
{
    com().SetSemMagRatioYK(1.0);
    com().SetSemDefVay(1.0);
    com().SetSemDefVby(1.0);
    sim().clearCalls();
    // The limit of 1 applies to the stored constants. The ratio still uses 2, which gives 8192 *
    // (1 - 1 / 2) = 4096 on the Y output.
    com().SetSemMagXK(2.0);
    EXPECT_DOUBLE_EQ(semConst(42), 1.0) << "limited to 1";
    EXPECT_DOUBLE_EQ(semConst(43), 1.0);
    QStringList addresses;
    for (const QString& w : Writes())
        addresses << w.mid(2, w.indexOf('=') - 2);
    EXPECT_EQ(addresses, (QStringList{"A2B", "A2C", "A2F", "A30"})) << "the Y stages, now the smaller axis";
    EXPECT_EQ(dac(0xA2C), 4096) << "rY = 1 / 2";

    // The value is planted behind the link's back; a second store of item 42 would overwrite it
    // and show up here.
    sim().setRealConstant(10, 42, -5.0);
    com().SetSemMagYK(0.0);
    EXPECT_DOUBLE_EQ(*sim().realConstant(10, 42), -5.0) << "X is still the larger: not stored again";
    for (int address : {0xA2B, 0xA2C, 0xA2F, 0xA30})
        EXPECT_EQ(dac(address), 8192) << std::hex << address << " rY = 0";

    fresh();
    com().SetSemMagRatioXK(1.0);
    com().SetSemDefVax(1.0);
    com().SetSemMagXK(0.5);
    EXPECT_EQ(dac(0xA29), 4096) << "rX = 0.5 / 1";
    EXPECT_EQ(semConst(42), -999.0) << "X was not the larger before: nothing stored";
    // X was set earlier without being stored. Its 0.5 reaches the server only now that Y falls to
    // 0.25 and leaves X the larger.
    com().SetSemMagYK(0.25);
    EXPECT_DOUBLE_EQ(semConst(42), 0.5) << "Y dropped below X: X is now the larger";
    EXPECT_DOUBLE_EQ(semConst(43), 0.5);

    fresh();
    semType(3);
    com().SetSemMagXK(5.0);
    EXPECT_DOUBLE_EQ(com().GetSemMagXK(), 5.0);
    EXPECT_DOUBLE_EQ(semConst(42), 5.0) << "the A-type takes it unlimited";
    EXPECT_TRUE(Writes().isEmpty());
}

// On type 3 the field-of-view coefficient is written once, as item 42, and becomes the X
// magnification. On types 1 and 0 nothing is stored and the X magnification keeps its starting
// value of 1.0.
TEST_F(SemDeflection, OnlyTheATypeColumnTakesTheFieldOfViewCoefficientAsItsXMagnification)
{
    struct Case {
        int type;
        double stored, kept;
        size_t constantWrites;
    };
    const Case cases[] = {{3, 1700.5, 1700.5, 1}, {1, -999.0, 1.0, 0}, {0, -999.0, 1.0, 0}};
    for (const Case& c : cases) {
        fresh();
        semType(c.type);
        com().SetSemMagToFovK(1700.5);
        EXPECT_EQ(semConst(42), c.stored) << "unlimited on the A type; type " << c.type;
        EXPECT_DOUBLE_EQ(com().GetSemMagXK(), c.kept) << c.type;
        // Slot 36 is the write of a real constant. A count of one shows that Y's item 43 is not
        // written along with X.
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 36).size(), c.constantWrites) << "Y stays; type " << c.type;
        EXPECT_TRUE(Writes().isEmpty()) << "no deflection output is rewritten; type " << c.type;
    }
}

// Y is the divisor of rX, so a value nearer to 0 than 0.01 is raised to that size. The larger axis
// is found by signed comparison: -0.02 counts as smaller than -0.01, so rX is their quotient 2 and
// not 1. In the last row 0.5 is the larger and rX stays 1, giving 8192 * 0.75 = 6144.
TEST_F(SemDeflection, ASmallMagnificationCoefficientIsRaisedWithItsSignKept)
{
    struct Case {
        double mx, my;
        double myAfter;
        int code;
    };
    // Vax 0.25 and ratio 1: 0xA29 = 8192 * (1 - rX / 4).
    const Case cases[] = {
        {-0.02, -0.005, -0.01, 4096},  // rX = -0.02 / -0.01 = 2; a flipped sign would give -2 (12288)
        {-0.02, 0.0, 0.01, 12288},     // exactly 0 becomes +0.01: rX = -2
        {0.5, 0.005, 0.01, 6144},      // X is the larger: rX = 1
    };
    for (const Case& c : cases) {
        fresh();
        com().SetSemMagRatioXK(1.0);
        com().SetSemDefVax(0.25);
        com().SetSemMagYK(c.my);
        com().SetSemMagXK(c.mx);
        // The magnification setters rewrite the smaller axis. When X is the larger, its own output
        // needs this explicit write to show the current ratio.
        com().WriteSemDefUpperX(true);
        EXPECT_DOUBLE_EQ(com().GetSemMagYK(), c.myAfter) << c.mx << " " << c.my;
        EXPECT_EQ(dac(0xA29), c.code) << c.mx << " " << c.my;
    }
}

// Modes 0, 1 and 2 select both stages, the upper or the lower one; 9 is stored as 3 and switches
// both off. A stage that is off is still written, with the centre code, so that its old deflection
// does not remain.
TEST_F(SemDeflection, StageSelectionSwitchesStagesAndACoefficientSwitchesItsStageOnAgain)
{
    struct Case {
        int mode, stored;
        bool upper, lower;
    };
    const Case cases[] = {{0, 0, true, true}, {1, 1, true, false}, {2, 2, false, true}, {9, 3, false, false}};
    for (const Case& c : cases) {
        fresh();
        com().SetSemMagRatioXK(1.0);
        com().SetSemMagRatioYK(1.0);
        com().SetSemDefVax(0.5);
        com().SetSemDefVay(0.5);
        com().SetSemDefVbx(0.5);
        com().SetSemDefVby(0.5);
        sim().clearCalls();
        com().SetSemDefUpperLower(static_cast<uint8_t>(c.mode));
        EXPECT_EQ(*sim().intConstant(10, 34), c.stored);
        QStringList addresses;
        for (const QString& w : Writes())
            addresses << w.mid(2, w.indexOf('=') - 2);
        EXPECT_EQ(addresses, (QStringList{"A29", "A2A", "A2B", "A2C", "A2D", "A2E", "A2F", "A30"}));
        // The registers read are the ones V acts on at angle 0: the first output for X, the second
        // for Y. With V at 0.5 a live stage gives 4096 there.
        EXPECT_EQ(dac(0xA29) != 8192, c.upper) << c.mode;
        EXPECT_EQ(dac(0xA2C) != 8192, c.upper) << c.mode;
        EXPECT_EQ(dac(0xA2D) != 8192, c.lower) << c.mode;
        EXPECT_EQ(dac(0xA30) != 8192, c.lower) << c.mode;
    }
    // Adjusting a coefficient of a stage that is switched off shows its effect.
    com().SetSemDefCbx(0.0);
    // The last table row left both stages off with Vbx at 0.5. A Cbx of 0.0 adds no deflection, so
    // the move to 8192 * (1 - 0.5) comes from the lower X stage being switched on.
    EXPECT_EQ(dac(0xA2D), 4096);
    EXPECT_EQ(dac(0xA2F), 8192) << "the other stages stay off";
}

// S and C are a set and a clear of port A01. Bit 1 is handled before bit 2 in each mode that acts.
// Mode 3 clears both, and modes 2 and 7 cause no traffic at all.
TEST_F(SemDeflection, BeamModeSetsAndClearsItsTwoBitsInOrder)
{
    struct Case {
        int mode;
        QStringList calls;
    };
    const Case cases[] = {
        {0, {"S A01:1", "C A01:2"}}, {1, {"C A01:1", "S A01:2"}}, {3, {"C A01:1", "C A01:2"}}, {2, {}}, {7, {}}};
    for (const Case& c : cases) {
        sim().clearCalls();
        com().SetSemBeamMode(static_cast<uint8_t>(c.mode));
        EXPECT_EQ(HardCalls(), c.calls) << c.mode;
    }
    // On type 0 the mode is passed to the monitoring SEM's data and port A01 must stay untouched.
    semType(0);
    com().SetSemBeamMode(3);
    EXPECT_EQ(item(20, 23, BlockItemKind::Int32).toInt(), 3) << "the monitoring SEM's beam mode";
    EXPECT_FALSE(HardCalls().join(' ').contains("A01"));
}

// Slot 8 is the register write, so the failure strikes after the constant has been stored. The
// exception reaches the caller, but the server and the link both hold the new 40.
TEST_F(SemDeflection, AFailingOutputLeavesTheNewConstantStored)
{
    sim().failCall(SockServer::Hard3, 8, E_FAIL, 1);
    EXPECT_THROW(com().SetSemAlign1ShiftX(40.0), EOleError);
    EXPECT_DOUBLE_EQ(semConst(6), 40.0);
    EXPECT_DOUBLE_EQ(com().GetSemAlign1ShiftX(), 40.0);
    // The failure is over by now, and this setter writes the output with the kept shift: 40 % *
    // 1.0 * 32768 = 13107.2.
    com().SetSemAlign1ShiftXUK(1.0);
    EXPECT_EQ(dac(0xA06), 32768 + 13107);  // 13107.2
    EXPECT_EQ(com().GetSemAlign1UpperXCode(), 32768.0 + 13107.0);
}

}  // namespace

namespace {

using IonDeflection = KyrComTest;

// The ion column turns the other way from the SEM test above: the same rX of 2 gives 8192 * (1 + 2
// * 0.25) = 12288. The factors are assigned directly as fields, so it is the write itself that
// raises MagFactorY to -0.01 and keeps the result.
TEST_F(IonDeflection, ASmallMagnificationFactorOfTheIonColumnKeepsItsSignToo)
{
    com().SetFibMagRatioXK(1.0);
    com().SetFibDefVax(0.25);
    com().MagFactorX = -0.02;
    com().MagFactorY = -0.005;
    com().WriteFibDefUpperX(true);
    EXPECT_DOUBLE_EQ(com().MagFactorY, -0.01);
    EXPECT_EQ(sim().analogOutput(0x631), 12288) << "rX = -0.02 / -0.01 = 2; a flipped sign would give 4096";
}

}  // namespace
