// Registers of the ion column: aligners, axis-correction, field-size and
// magnification-ratio coefficients, scan mode and scan area.
#include <map>

#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Exceptions.h"

namespace {

// Drives the ion-column operations of the link against the simulated instrument and checks the DAC
// codes, port bits, stored constants and calls that result. A test first puts the simulator into a
// known state, usually through constants() and ios2(), then calls a link operation. It compares
// either the state the simulator holds afterwards (dac(), realConstant()) or the ordered call log
// (dacWrites(), realReads(), record()). The simulator is shared by the whole process, so rows of a
// table see what earlier rows left unless they reset it. The log must be cleared after the setup
// for the exact comparisons to hold.
class KyrComFib : public KyrComTest {
protected:
    static int dac(int address) { return sim().analogOutput(address); }
    // Several output paths branch on this revision: a value above 0 selects the IOS2 registers,
    // while 0 and -1 select the older path.
    static void ios2(int revision) { sim().setHardwareInfo(6, 5, revision); }
    // Places the values straight in the simulator. Because no link setter runs, no output is
    // rewritten until the test asks for it.
    static void constants(const std::map<int, double>& items)
    {
        for (auto [item, value] : items)
            sim().setRealConstant(6, item, value);
    }
    static QList<int> dacWrites()
    {
        QList<int> out;
        // Slot 8 is the DAC write and its first argument is the address, so this list shows both
        // which outputs were written and in what order.
        for (const SimCall& c : sim().callsTo(SockServer::Hard3, 8))
            out << c.args.value(0).toInt();
        return out;
    }
    // Items of group 6 read through slot 35, in order.
    static QList<int> realReads()
    {
        QList<int> out;
        // The second argument is the item number. The group in the first argument is not checked
        // here.
        for (const SimCall& c : sim().callsTo(SockServer::Hard3, 35))
            out << c.args.value(1).toInt();
        return out;
    }
};

// The value is 5/2048, which a double holds exactly, so the product is a true half and the test
// really exercises the rounding rule.
constexpr double kHalfCode = 0.00244140625;  // x 4096 / 20 is exactly 0.5

// One unit is 4096 / 20 = 204.8 codes around 2048. 0x627 and 0x628 take shift plus tilt as they
// are, while 0x609 and 0x60A take each value divided by its coefficient. For shift 1 on 1.0 and
// tilt 2 on 2.0, 0x609 gets 1 + 1 units, or 410 codes, and 0x627 gets 3 units, or 614. A
// coefficient is kept at least 0.001 away from zero, so 0.001 on 0.0005 counts as one unit and
// gives 2253.
TEST_F(KyrComFib, AlignmentOneCodesFromValuesAndCoefficients)
{
    struct Case {
        const char* what;
        double shiftX, shiftY, tiltX, tiltY;
        std::map<int, double> coefficients;  // items 32..35
        int c609, c60A, c627, c628;
    };
    // In the last row the lower code shows that the term is rounded before the centre is added:
    // -0.5 becomes -1 and gives 2047, whereas rounding 2047.5 away from zero would give 2048.
    const Case cases[] = {
        {"all zero", 0, 0, 0, 0, {}, 2048, 2048, 2048, 2048},
        {"full shift X on a coefficient of -1", 10, 0, 0, 0, {{32, -1.0}}, 0, 2048, 4095, 2048},
        {"shift X beyond the range", 15, 0, 0, 0, {{32, -1.0}}, 0, 2048, 4095, 2048},
        {"tilt Y on a coefficient of 2", 0, 0, 0, -2.5, {{35, 2.0}}, 2048, 1792, 2048, 1536},
        {"shift and tilt add", 1, 0, 2, 0, {{32, 1.0}, {34, 2.0}}, 2048 + 205 + 205, 2048, 2048 + 614, 2048},
        {"a small positive coefficient keeps its sign", 0.001, 0, 0, 0, {{32, 0.0005}}, 2253, 2048, 2048, 2048},
        {"a small negative coefficient keeps its sign", 0.001, 0, 0, 0, {{32, -0.0005}}, 1843, 2048, 2048, 2048},
        {"a zero coefficient counts as -0.001", 0.001, 0, 0, 0, {}, 1843, 2048, 2048, 2048},
        {"a half rounds away from zero", kHalfCode, -kHalfCode, 0, 0, {{32, 1.0}, {33, 1.0}}, 2049, 2047, 2049, 2047},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows list just the coefficients they need. Zeroing the four items first keeps the
        // previous row's values out of this one.
        for (int item = 32; item <= 35; ++item)
            sim().setRealConstant(6, item, 0.0);
        constants(c.coefficients);
        sim().clearCalls();
        com().WriteFibAlign1Outputs(c.shiftX, c.shiftY, c.tiltX, c.tiltY);
        EXPECT_EQ(dac(0x609), c.c609);
        EXPECT_EQ(dac(0x60A), c.c60A);
        EXPECT_EQ(dac(0x627), c.c627);
        EXPECT_EQ(dac(0x628), c.c628);
        EXPECT_EQ(dacWrites(), QList<int>({0x609, 0x60A, 0x627, 0x628}));
        // The four positions arrive as arguments, so just the coefficients are read from the
        // instrument.
        EXPECT_EQ(realReads(), QList<int>({32, 33, 34, 35}));
    }
}

// A single setter stores its item and then recomputes the whole aligner from the instrument's
// constants. The order matters: were the refresh to run first, the outputs would still show the
// old value.
TEST_F(KyrComFib, EachAlignerSetterStoresItsConstantAndRewritesFromTheStoredValues)
{
    struct Case {
        void (TKyrCom::*setter)(double);
        int item;
        bool alignment2;
    };
    const Case cases[] = {
        {&TKyrCom::SetFibAlign1ShiftX, 28, false},  {&TKyrCom::SetFibAlign1ShiftY, 29, false},
        {&TKyrCom::SetFibAlign1TiltX, 30, false},   {&TKyrCom::SetFibAlign1TiltY, 31, false},
        {&TKyrCom::SetFibAlign1ShiftXK, 32, false}, {&TKyrCom::SetFibAlign1ShiftYK, 33, false},
        {&TKyrCom::SetFibAlign1TiltXK, 34, false},  {&TKyrCom::SetFibAlign1TiltYK, 35, false},
        {&TKyrCom::SetFibAlign2ShiftX, 6, true},    {&TKyrCom::SetFibAlign2ShiftY, 7, true},
        {&TKyrCom::SetFibAlign2TiltX, 8, true},     {&TKyrCom::SetFibAlign2TiltY, 9, true},
        {&TKyrCom::SetFibAlign2ShiftXK, 22, true},  {&TKyrCom::SetFibAlign2ShiftYK, 23, true},
        {&TKyrCom::SetFibAlign2TiltXK, 24, true},   {&TKyrCom::SetFibAlign2TiltYK, 25, true},
    };
    // Without this revision alignment 2 would write 0x612, 0x614, 0x622 and 0x624 instead of the
    // addresses expected below.
    ios2(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        sim().clearCalls();
        (com().*c.setter)(0.75);
        EXPECT_EQ(sim().realConstant(6, c.item), 0.75);
        // Slot 36 stores a real constant. Its place at the front of the log proves that the store
        // comes before the reads and DAC writes.
        EXPECT_EQ(sim().calls().front().slot, 36);
        // Only the first four reads are compared, which are the shifts and tilts; the reads that
        // follow them are left open.
        EXPECT_EQ(realReads().mid(0, 4), c.alignment2 ? QList<int>({6, 7, 8, 9}) : QList<int>({28, 29, 30, 31}));
        EXPECT_EQ(dacWrites(), c.alignment2 ? QList<int>({0x63E, 0x63F, 0x640, 0x641})
                                            : QList<int>({0x609, 0x60A, 0x627, 0x628}));
    }
    EXPECT_EQ(com().GetFibAlign1TiltY(), 0.75);
    EXPECT_EQ(com().GetFibAlign2ShiftXK(), 0.75);
}

// The four-argument setters already have the positions in hand, so their reads cover the
// coefficients alone, unlike the single setters, which read the positions back too.
TEST_F(KyrComFib, SettingAWholeAlignerWritesItsArgumentsWithoutReadingThemBack)
{
    constants({{32, 1.0}, {22, 1.0}});
    com().SetFibAlign1(1.0, 0, 0, 0);
    EXPECT_EQ(realReads(), QList<int>({32, 33, 34, 35}));
    EXPECT_EQ(dac(0x627), 2048 + 205);
    EXPECT_EQ(sim().realConstant(6, 28), 1.0);

    ios2(1);
    sim().clearCalls();
    com().SetFibAlign2(-1.0, 0, 0, 0);
    EXPECT_EQ(realReads(), QList<int>({22, 23, 24, 25}));
    EXPECT_EQ(dac(0x63E), 2048 + 205);  // the weighted code subtracts its term
    // 0x640 carries the unweighted shift and moves with its sign, so -1.0 lowers it by 205 while
    // the weighted 0x63E rises by the same amount.
    EXPECT_EQ(dac(0x640), 2048 - 205);
    EXPECT_EQ(sim().realConstant(6, 6), -1.0);
}

TEST_F(KyrComFib, AlignmentTwoFoldsTheBeamShiftInOnlyWithoutTheIos2BeamShiftHardware)
{
    constants({{22, -1.0}, {26, 1.0}, {27, 1.0}});
    com().SetFibBeamShiftXHw(10.0);
    EXPECT_EQ(com().GetFibBeamShiftXHw(), 10.0);
    EXPECT_EQ(sim().realConstant(6, 12), 10.0);
    EXPECT_EQ(dac(0x612), 8192 + 2048);
    EXPECT_EQ(dac(0x622), 8192 + 2048);
    EXPECT_EQ(dac(0x614), 8192);
    EXPECT_EQ(dac(0x624), 8192);

    ios2(1);
    sim().clearCalls();
    com().SetFibBeamShiftYHw(4.0);
    EXPECT_EQ(com().GetFibBeamShiftYHw(), 4.0);
    EXPECT_EQ(sim().realConstant(6, 13), 4.0);
    // Item 26 is the X field-size coefficient, needed only to fold the shift in. Its absence from
    // the reads shows that the folding is skipped, not that it happened to add zero.
    EXPECT_FALSE(realReads().contains(26));
    EXPECT_EQ(dacWrites(), QList<int>({0x63E, 0x63F, 0x640, 0x641}));
    // The shifts of 10 in X and 4 in Y are both stored by now, so a centred code here means
    // neither leaked into the aligner.
    for (int address = 0x63E; address <= 0x641; ++address)
        EXPECT_EQ(dac(address), 2048) << std::hex << address;
}

TEST_F(KyrComFib, AFieldSizeCoefficientMovesTheBeamShiftOutputsOfItsPath)
{
    // Other path: alignment 2 carries the beam shift.
    constants({{22, -1.0}});
    com().SetFibBeamShiftXHw(2.5);
    sim().clearCalls();
    com().SetFibFieldSizeXK(1.0);
    EXPECT_EQ(sim().realConstant(6, 26), 1.0);
    EXPECT_EQ(dacWrites(), QList<int>({0x612, 0x614, 0x622, 0x624}));
    EXPECT_EQ(dac(0x612), 8192 + 512);

    // IOS2 beam-shift hardware: its own outputs, on the full-scale shift.
    ios2(1);
    sim().clearCalls();
    // The coefficient already has this value, yet the outputs must be written: the setter does not
    // skip an unchanged value.
    com().SetFibFieldSizeXK(1.0);
    EXPECT_EQ(dacWrites(), QList<int>({0x612, 0x614}));
    // The shift is 2.5 / 10 of 16384 codes, which is 4096 above the centre of 8192.
    EXPECT_EQ(dac(0x612), 12288);
    EXPECT_EQ(dac(0x614), 8192);
    EXPECT_EQ(sim().fibBeamShiftOutput(), std::make_pair(2.5, 0.0));
    EXPECT_EQ(com().GetFibFieldSizeXK(), 1.0);
}

// The code is 8192 plus shift x coefficient x 16384 / maxShift, turned by the scan rotation and
// limited to 0..16383. A shift of 2.5 on a full scale of 10 gives 12288. With a full scale of 100,
// a shift of 10 adds 1638.4 and gives 9830.
TEST_F(KyrComFib, BeamShiftOutputsTurnWithTheScanAndStopAtFullScale)
{
    struct Case {
        const char* what;
        double bx, by, fx, rotation;
        int maxShift;
        int c612, c614;
    };
    const Case cases[] = {
        {"zero shift", 0, 0, 1, 0, 10, 8192, 8192},
        {"a full-scale shift is limited", 10, 0, 1, 0, 10, 16383, 8192},
        {"a quarter shift", 2.5, 0, 1, 0, 10, 12288, 8192},
        {"a quarter shift turned by 90 degrees", 2.5, 0, 1, 90, 10, 8192, 12288},
        {"Y turned by 90 degrees goes to -X", 0, 2.5, 1, 90, 10, 4096, 8192},
        {"a field-size coefficient beyond 10 counts as 10", 0.25, 0, 20, 0, 10, 12288, 8192},
        {"a half code rounds away from zero", -0.5 * 10 / 16384.0, 0, 1, 0, 10, 8191, 8192},
        {"a larger full scale", 10, 0, 1, 0, 100, 9830, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shifts, rotation and configuration outlive a row, so the fixture is rebuilt by hand.
        // SetUp resets the simulator, so the row's configuration has to be applied after it.
        TearDown();
        SetUp();
        SimConfig config = sim().config();
        config.maxBeamShift = c.maxShift;
        sim().setConfig(config);
        constants({{26, c.fx}, {27, c.fx}});
        com().SetFibBeamShiftXHw(c.bx);
        com().SetFibBeamShiftYHw(c.by);
        OleCheck(com().SockScan().SetScanRotation(c.rotation));
        // Must come last. The shift setters above also write 0x612 and 0x614 on the path without
        // IOS2 hardware, and this call replaces those codes with the ones under test.
        com().WriteFibBeamShiftOutputs();
        EXPECT_EQ(dac(0x612), c.c612);
        EXPECT_EQ(dac(0x614), c.c614);
    }
}

// The ratio is limited to -10..10 before it is sent. It goes to slot 36 as a constant of group 6
// when the IOS2 revision is above 0 and the beam control mode is 0; otherwise it goes to slot 31.
TEST_F(KyrComFib, TheMagnificationRatioIsLimitedKeptAndGoesWhereTheHardwareTakesIt)
{
    struct Case {
        const char* what;
        int revision, beamCtrl;
        bool y;
        QStringList tail;
    };
    const Case cases[] = {
        {"IOS2 deflection, ion beam, X", 1, 0, false, {"ISockHard3.36(6,2,10)"}},
        {"IOS2 deflection, ion beam, Y", 1, 0, true, {"ISockHard3.36(6,3,10)"}},
        {"IOS2 deflection, SEM beam", 1, 1, false, {"ISockHard3.31(2,10)"}},
        {"no IOS2 deflection, X", 0, 0, false, {"ISockHard3.31(2,10)"}},
        {"no IOS2 deflection, Y", -1, 0, true, {"ISockHard3.31(3,10)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ios2(c.revision);
        OleCheck(com().SockHard3().SetBeamCtrlMode(c.beamCtrl));
        sim().clearCalls();
        if (c.y)
            com().SetFibMagRatioYK(12.0);
        else
            com().SetFibMagRatioXK(12.0);
        EXPECT_EQ(c.y ? com().GetFibMagRatioYK() : com().GetFibMagRatioXK(), 10.0);
        const QStringList calls = record();
        // The expected call may stand anywhere in the log. The getter has run by now, and on one
        // path stage writes are logged as well, so an exact comparison would not fit.
        EXPECT_TRUE(calls.contains(c.tail.first())) << calls.join(' ').toStdString();
        // The deflection stages are rewritten on the slot 36 path alone, and just the four
        // addresses of the axis that changed.
        const bool rewritesStages = c.revision > 0 && c.beamCtrl == 0;
        const QList<int> stages = c.y ? QList<int>({0x633, 0x634, 0x637, 0x638}) : QList<int>({0x631, 0x632, 0x635, 0x636});
        EXPECT_EQ(dacWrites(), rewritesStages ? stages : QList<int>());
    }
    com().SetFibMagRatioXK(-12.0);
    EXPECT_EQ(com().GetFibMagRatioXK(), -10.0);
}

// GetIos2Hardware asks the system server for the IOS type first. Unless that is an IOS2 system it
// answers -1 without asking for the revision, even though the simulator holds 3.
TEST_F(KyrComFib, TheIos2RevisionIsAskedOnlyOnAnIos2System)
{
    ios2(3);
    EXPECT_EQ(com().GetIos2Hardware(), -1);
    EXPECT_EQ(record(), QStringList({"ISockSystem.46()"}));

    SimConfig config = sim().config();
    config.iosType = 1;
    sim().setConfig(config);
    EXPECT_EQ(com().GetIos2Hardware(), 3);
}

// On IOS2 hardware a mode is a pattern of bits in ports 0x601 and 0x602. Mode 2, for example, adds
// 0x440 to 0x204 and gives 0x644. Modes 0 and 7 leave both ports as they were.
TEST_F(KyrComFib, ScanModesSetAndClearTheirPortBitsOnIos2Hardware)
{
    struct Case {
        int mode;
        int before601, before602;
        int after601, after602;
    };
    const Case cases[] = {
        {1, 0x80, 0x76C, 0, 0x204}, {2, 0, 0x204, 0, 0x644}, {3, 0, 0x204, 0, 0x30C}, {4, 0, 0x204, 0x80, 0x204},
        {5, 0, 0x200, 0, 0x4},      {6, 0, 0x4, 0, 0x200},   {0, 0x80, 0x76C, 0x80, 0x76C},
        {7, 0x80, 0x76C, 0x80, 0x76C},
    };
    ios2(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The ports keep the bits of the previous row, so they are emptied before the starting
        // pattern is set.
        com().ClearPortBits(0x601, 0xFFFF);
        com().ClearPortBits(0x602, 0xFFFF);
        com().SetPortBits(0x601, c.before601);
        com().SetPortBits(0x602, c.before602);
        sim().clearCalls();
        com().SetScanMode(static_cast<uint8_t>(c.mode));
        EXPECT_EQ(sim().outputPort(0x601), c.after601);
        EXPECT_EQ(sim().outputPort(0x602), c.after602);
        EXPECT_TRUE(sim().callsTo(SockServer::Scan).empty());
    }
    sim().clearCalls();
    com().SetScanMode(1);
    // Slot 14 clears bits and slot 13 sets them; 1537 and 1538 are 0x601 and 0x602. The revision
    // is asked first and the clears come before the sets, so bits of the old mode are gone before
    // the new ones appear.
    EXPECT_EQ(record(), QStringList({"ISockHard3.41(6,5)", "ISockHard3.14(1537,128)", "ISockHard3.14(1538,64)",
                                     "ISockHard3.14(1538,1024)", "ISockHard3.14(1538,256)", "ISockHard3.14(1538,32)",
                                     "ISockHard3.14(1538,8)", "ISockHard3.13(1538,4)", "ISockHard3.13(1538,512)"}));
}

// On this path the number is passed on to the scan server unchanged, including 7, for which the
// IOS2 path changes no port bit.
TEST_F(KyrComFib, WithoutIos2HardwareTheScanServerTakesTheMode)
{
    com().SetScanMode(7);
    EXPECT_EQ(sim().outputPort(0x602), 0x204);
    EXPECT_EQ(sim().storedValue("Scan.ScanMode").toInt(), 7);
    EXPECT_EQ(record().last(), "ISockScan.20(7)");
}

TEST_F(KyrComFib, TheScanAreaByteFillsBothHalvesOfItsWord)
{
    const std::pair<int, int> cases[] = {{0x12, 0x1212}, {0, 0}, {255, 0xFFFF}};
    for (auto [value, word] : cases) {
        com().SetScanAreaReg(value);
        EXPECT_EQ(dac(0x317), word) << value;
    }
}

// Cut down to a byte, 256, 382 and -4 would become 0, 126 and 252 and pass for valid areas, so the
// setter throws instead and names both the value and the range.
TEST_F(KyrComFib, AScanAreaValueOutsideOneByteIsRefusedWithItsLimitAndWritesNothing)
{
    // Gives the register a known word, so that any write by a refused call would show in the last
    // check.
    com().SetScanAreaReg(0x12);
    for (int value : {256, 382, -4}) {
        try {
            com().SetScanAreaReg(value);
            ADD_FAILURE() << value << " was accepted";
        } catch (const Exception& e) {
            const QString& text = e.Message();
            EXPECT_TRUE(text.contains(QString::number(value)) && text.contains(QLatin1String("0 to 255")))
                << text.toStdString();
        }
        EXPECT_EQ(dac(0x317), 0x1212) << value;
    }
}

// Slot 34 stores integer constants. The exact log proves that no DAC write follows, unlike the
// aligner coefficients, whose setters refresh their outputs.
TEST_F(KyrComFib, AxisCorrectionCoefficientsAreOnlyStored)
{
    com().SetFibAxisUpXK(1);
    com().SetFibAxisUpYK(2);
    com().SetFibAxisLoXK(3);
    com().SetFibAxisLoYK(-4);
    EXPECT_EQ(record(), QStringList({"ISockHard3.34(6,18,1)", "ISockHard3.34(6,19,2)", "ISockHard3.34(6,20,3)",
                                     "ISockHard3.34(6,21,-4)"}));
    EXPECT_EQ(com().GetFibAxisUpXK(), 1);
    EXPECT_EQ(com().GetFibAxisUpYK(), 2);
    EXPECT_EQ(com().GetFibAxisLoXK(), 3);
    EXPECT_EQ(com().GetFibAxisLoYK(), -4);
}

TEST_F(KyrComFib, AFailedAlignerWriteLeavesTheNewConstantForTheNextRefresh)
{
    constants({{32, -1.0}});
    // Only the next DAC write fails, so the later refresh can succeed. The constant is stored
    // before that write, which is why 10.0 survives the exception and the refresh can finish the
    // job from it.
    sim().failCall(SockServer::Hard3, 8, E_FAIL, 1);
    EXPECT_THROW(com().SetFibAlign1ShiftX(10.0), EOleError);
    EXPECT_EQ(sim().realConstant(6, 28), 10.0);
    com().RefreshFibAlign1Outputs();
    EXPECT_EQ(dac(0x609), 0);
    EXPECT_EQ(dac(0x627), 4095);
}

}  // namespace
