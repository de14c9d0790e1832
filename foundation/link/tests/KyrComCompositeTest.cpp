// The composite operations of the link: supplies, detector power, scan and
// stigmator constants, brightness and contrast routing, system output lines,
// alarm inputs and interlock reset pulses.
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"

namespace
{

// Checks operations that turn one call on the link into an ordered series of server calls, or that
// choose their target by the state of the instrument. The helpers bring about that state: serve
// picks the beam, select the ion image and iosType the controller. The first two also clear the
// call record, so they must run before the call being examined, not after it. Tests then compare
// the recorded calls, the converter codes and the value read back. The derived fixture
// KyrComMagFactors adds the deflection hardware for the magnification tests.
class KyrComComposite : public KyrComTest
{
protected:
    // Sets the beam on the server directly. In these tests 1 serves the SEM beam and 0 the ion
    // beam.
    void serve(int mode)
    {
        OleCheck(com().SockHard3().SetBeamCtrlMode(mode));
        sim().clearCalls();
    }
    void select(int image)
    {
        // Image 2 is bit 0x800, image 1 bit 0x001 and image 0 neither. The mask 0x801 leaves the
        // other bits of the port alone.
        com().WritePortBits(0x604, image == 2 ? 0x800 : image == 1 ? 0x001 : 0, 0x801);
        sim().clearCalls();
    }
    void iosType(int type)
    {
        SimConfig c = sim().config();
        c.iosType = type;
        sim().setConfig(c);
    }
    // Offsets and gains of the two contrast channels: SED-W (0x618) 1.0 and
    // x2, SED-R (0x61A) 2.0 and x0.5.
    void contrastFactors()
    {
        // Offsets and gains are away from 0 and 1, so leaving one out changes the code. A contrast
        // of 1.5 becomes 1.5 x 2 + 1 = 4.0 V on 0x618 and 1.5 x 0.5 + 2 = 2.75 V on 0x61A.
        sim().setRealConstant(6, 44, 1.0);
        sim().setRealConstant(6, 45, 2.0);
        sim().setRealConstant(6, 48, 2.0);
        sim().setRealConstant(6, 49, 0.5);
    }
    // Returns address and code of the DAC writes. An empty list therefore proves that the contrast
    // did not go out over the channels.
    static std::vector<std::pair<int, int>> channelWrites()
    {
        std::vector<std::pair<int, int>> out;
        for (const SimCall& c : sim().callsTo(SockServer::Hard3, 8))
            out.emplace_back(c.args.value(0).toInt(), c.args.value(1).toInt());
        return out;
    }
    // The counterpart of channelWrites for contrasts sent through slot 19 of the optics server.
    static std::vector<double> opticsContrasts()
    {
        std::vector<double> out;
        for (const SimCall& c : sim().callsTo(SockServer::Optics, 19))
            out.push_back(c.args.value(0).toDouble());
        return out;
    }
};

// Slot 22 switches a unit and slot 23 asks for its state, with the unit number as first argument.
// Units 1 and 2, the lens supplies, are absent because they make further calls and have a test of
// their own.
TEST_F(KyrComComposite, EachSupplyIsOneCallOfItsUnit)
{
    struct Unit {
        const char* name;
        void (TKyrCom::*on)();
        void (TKyrCom::*off)();
        WordBool (TKyrCom::*state)();
        int unit;
    };
    const Unit units[] = {
        { "Ion Gun", &TKyrCom::IonGunPowerOn, &TKyrCom::IonGunPowerOff, &TKyrCom::GetIonGunPower, 0 },
        { "PMT1", &TKyrCom::PMT1PowerOn, &TKyrCom::PMT1PowerOff, &TKyrCom::GetPMT1Power, 3 },
        { "SED1", nullptr, &TKyrCom::SED1PowerOff, &TKyrCom::GetSED1Power, 4 },
        { "CPD", nullptr, &TKyrCom::CPDPowerOff, &TKyrCom::GetCPDPower, 5 },
        { "SED2", &TKyrCom::SED2PowerOn, &TKyrCom::SED2PowerOff, &TKyrCom::GetSED2Power, 6 },
        { "E-Gun", &TKyrCom::EGunPowerOn, &TKyrCom::EGunPowerOff, &TKyrCom::GetEGunPower, 7 },
        { "Gas Temp.", &TKyrCom::GasTempPowerOn, &TKyrCom::GasTempPowerOff, &TKyrCom::GetGasTempPower, 8 },
    };
    for (const Unit& u : units) {
        const QString unit = QString::number(u.unit);
        // SED1 and CPD have no entry for switching on, since that also assigns dials and is more
        // than one call. Their state is checked here for off.
        if (u.on) {
            sim().clearCalls();
            (com().*u.on)();
            EXPECT_EQ(record(), QStringList { "ISockOptics.22(" + unit + ",1)" }) << u.name;
            EXPECT_EQ((com().*u.state)(), kWordTrue) << u.name;
        }
        sim().clearCalls();
        (com().*u.off)();
        EXPECT_EQ(record(), QStringList { "ISockOptics.22(" + unit + ",0)" }) << u.name;
        sim().clearCalls();
        EXPECT_EQ((com().*u.state)(), kWordFalse) << u.name;
        EXPECT_EQ(record(), QStringList { "ISockOptics.23(" + unit + ")" }) << u.name;
    }
}

// The order is mirrored: the lens is set to zero before its supply comes on, but after its supply
// has gone off.
TEST_F(KyrComComposite, LensSuppliesZeroTheirLensAndSettleForATenthOfASecond)
{
    struct Case {
        const char* name;
        void (TKyrCom::*call)();
        QStringList expected;
    };
    const Case cases[] = {
        { "IAU on", &TKyrCom::IAUPowerOn, { "ISockOptics.8(0)", "ISockOptics.22(1,1)" } },
        { "IAU off", &TKyrCom::IAUPowerOff, { "ISockOptics.22(1,0)", "ISockOptics.8(0)" } },
        { "CL on", &TKyrCom::CLPowerOn, { "ISockOptics.29(0)", "ISockOptics.22(2,1)" } },
        { "CL off", &TKyrCom::CLPowerOff, { "ISockOptics.22(2,0)", "ISockOptics.29(0)" } },
    };
    for (const Case& k : cases) {
        sim().clearCalls();
        const int64_t start = GetTickCount();
        (com().*k.call)();
        // Exact equality is possible because the time passes on the test clock; a wall clock would
        // add its own jitter.
        EXPECT_EQ(GetTickCount() - start, 100) << k.name;
        EXPECT_EQ(record(), k.expected) << k.name;
    }
    // The off case ran last for both lenses, so both supplies must now report off.
    EXPECT_EQ(com().GetIAUPower(), kWordFalse);
    EXPECT_EQ(com().GetCLPower(), kWordFalse);
}

// Switching on is followed by a question for the hardware name, and the dials are assigned when
// the answer fits. For SEID, 772 is port 0x304, 706 is 0x2C2 and the mask 766 is 0x2FE, so bits
// 0x801 are left out of the write.
TEST_F(KyrComComposite, DetectorSuppliesAssignTheOperatorPanelDialsOnHard3Only)
{
    expectCalls({
        { "SED1 on", [](TKyrCom& c) { c.SED1PowerOn(); },
            { "ISockOptics.22(4,1)", "ISockSystem.24()", "ISockHard3.23(0,3,25,0,4095,-1,1,1)",
                "ISockHard3.23(1,3,24,0,4095,1,1,18)" } },
        { "CPD on", [](TKyrCom& c) { c.CPDPowerOn(); },
            { "ISockOptics.22(5,1)", "ISockSystem.24()", "ISockHard3.23(0,3,27,0,4095,-1,1,1)",
                "ISockHard3.23(1,3,26,0,4095,1,1,18)" } },
        { "SEID on", [](TKyrCom& c) { c.SEIDPowerOn(); },
            { "ISockSystem.46()", "ISockHard3.15(772,706,766)", "ISockSystem.24()",
                "ISockHard3.23(0,3,25,0,4095,-1,1,1)", "ISockHard3.23(1,3,24,0,4095,1,1,18)" } },
        { "dial", [](TKyrCom& c) { c.ConfigHard3Dac(7, 9, 0x40, 0, 4095, 1, 2, 4095); },
            { "ISockHard3.23(7,9,64,0,4095,1,2,4095)" } },
    });
    // The SEID case was the last to assign dial 1, with 24, which is 0x18, as its third argument.
    EXPECT_EQ(sim().storedValue("Hard3.Dac1").toList().value(2).toInt(), 0x18);

    SimConfig c = sim().config();
    // The trailing blank is enough for the name not to match. The supply is still switched and the
    // name still asked for, but the dials are left alone.
    c.hardName = "HARD3 ";
    sim().setConfig(c);
    expectCalls({
        { "SED1 on elsewhere", [](TKyrCom& c) { c.SED1PowerOn(); }, { "ISockOptics.22(4,1)", "ISockSystem.24()" } },
        { "CPD on elsewhere", [](TKyrCom& c) { c.CPDPowerOn(); }, { "ISockOptics.22(5,1)", "ISockSystem.24()" } },
    });
}

// The supply is switched before the dials are assigned, and the exception does not undo that. A
// caller that catches it has to reckon with a detector that is on.
TEST_F(KyrComComposite, AFailingDialAssignmentLeavesTheSupplyOn)
{
    sim().failCall(SockServer::Hard3, 23, E_FAIL, 1);
    EXPECT_THROW(com().SED1PowerOn(), EOleError);
    EXPECT_EQ(com().GetSED1Power(), kWordTrue);
}

// The unit was switched off first, so the answer under direct control comes from the mode alone.
// Leaving that mode brings the real state back.
TEST_F(KyrComComposite, GasHeaterIsOnWithoutAskingUnderDirectGasControl)
{
    com().GasTempPowerOff();
    com().GisCtrlMode = true;
    sim().clearCalls();
    EXPECT_EQ(com().GetGasTempPower(), kWordTrue);
    EXPECT_TRUE(record().isEmpty());
    com().GisCtrlMode = false;
    EXPECT_EQ(com().GetGasTempPower(), kWordFalse);
}

// On sets 0x2C2 and off leaves 0x042, so off clears just 0x200 and 0x80. The state needs 0x40,
// 0x80 and 0x200 together; 0x02 is written but plays no part in the test.
TEST_F(KyrComComposite, SeidPowerIsThreeBitsOfTheIonColumnsDetectorPort)
{
    for (int ios : { 0, 1 }) {
        iosType(ios);
        const int port = ios == 1 ? 0x604 : 0x304;
        com().SetPortBits(port, 0x801); // image selection and detector-mode bits stay
        com().SEIDPowerOn();
        EXPECT_EQ(sim().outputPort(port), 0x801 | 0x2C2) << ios;
        EXPECT_TRUE(com().GetSEIDPower()) << ios;
        com().SEIDPowerOff();
        EXPECT_EQ(sim().outputPort(port), 0x801 | 0x042) << ios;
        sim().clearCalls();
        EXPECT_FALSE(com().GetSEIDPower()) << ios;
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 17).size(), 1u) << "the test stops at the first clear bit";
        // With 0x280 set and 0x40 clear the getter makes three reads instead of one, which shows
        // that 0x40 is tested last.
        com().ClearPortBits(port, 0x40);
        com().SetPortBits(port, 0x280);
        sim().clearCalls();
        EXPECT_FALSE(com().GetSEIDPower()) << "0x40 missing";
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 17).size(), 3u);
        // Empties the port, so no bit set in this round is left behind.
        com().ClearPortBits(port, 0xFFFF);
    }
}

// The indexes do not follow the voltage: 0 to 5 run from 5 to 30 kV in steps of 5, and 6 to 8
// stand for 1 to 3 kV. A number beyond the table is sent as 30 kV and so reads back as 5.
TEST_F(KyrComComposite, AccelerationIndexSendsItsVoltageAndReadsBackTheSameIndex)
{
    // index, kV sent, index read back from the published reading
    const std::tuple<int, double, int> cases[] = {
        { 0, 5, 0 },
        { 1, 10, 1 },
        { 2, 15, 2 },
        { 3, 20, 3 },
        { 4, 25, 4 },
        { 5, 30, 5 },
        { 6, 1, 6 },
        { 7, 2, 7 },
        { 8, 3, 8 },
        { 9, 30, 5 },
        { 255, 30, 5 },
    };
    for (auto [index, kV, readBack] : cases) {
        sim().clearCalls();
        com().SetAccIndex(index);
        // Asserted instead of expected, because the next line takes element 0.
        ASSERT_EQ(sim().callsTo(SockServer::Hard3, 20).size(), 1u);
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 20)[0].args.value(0).toDouble(), kV) << index;
        EXPECT_EQ(com().GetAccIndex(), readBack) << index;
    }
}

// Boundaries lie half way between neighbouring voltages and belong to the upper one: 7.49 is still
// index 0 and 7.5 is index 1. Readings under 1.5 kV, zero and negative ones included, come out as
// index 6.
TEST_F(KyrComComposite, AccelerationIndexOfAReadingIsTheFirstThresholdBelow)
{
    const std::pair<double, int> cases[] = { { 30.0, 5 }, { 7.5, 1 }, { 1.0, 6 }, { 0.0, 6 }, { 1.5, 7 }, { 3.49, 8 },
        { 7.49, 0 }, { 27.5, 5 }, { 27.49, 4 }, { -5.0, 6 } };
    for (auto [kV, index] : cases) {
        // Places the reading straight into the block, so values that no index would send can be
        // tried.
        putItem(15, 2, SimValue::real(kV));
        EXPECT_EQ(com().GetAccIndex(), index) << kV;
    }
}

// The decimal addresses 789 and 790 are 0x315 and 0x316. Shifts have slots of their own, whereas
// the axis values are plain DAC writes.
TEST_F(KyrComComposite, ScanConstantsGoToTheirSlotsAndOutputs)
{
    expectCalls({
        { "ShiftX", [](TKyrCom& c) { c.SetShiftX(1.5); }, { "ISockHard3.21(1.5)" } },
        { "ShiftY", [](TKyrCom& c) { c.SetShiftY(-2.5); }, { "ISockHard3.22(-2.5)" } },
        { "AxisX", [](TKyrCom& c) { c.SetAxisX(1234); }, { "ISockHard3.8(789,1234)" } },
        { "AxisY", [](TKyrCom& c) { c.SetAxisY(4321); }, { "ISockHard3.8(790,4321)" } },
        { "BeamConstant", [](TKyrCom& c) { (void)c.GetBeamConstant(); }, { "ISockHard3.35(3,8)" } },
        { "AxisY read", [](TKyrCom& c) { (void)c.GetAxisY(); }, { "ISockHard3.35(3,9)" } },
        { "HVSlowup", [](TKyrCom& c) { c.SendHVSlowupParams(1, 0.5, 1.5, 2.5, 3.5); },
            { "ISockHard3.46(1,0.5,1.5,2.5,3.5)" } },
        { "SignalInput0", [](TKyrCom& c) { c.SetSignalInput0(5); }, { "ISockHard3.47(0,5)" } },
        { "SignalInput1", [](TKyrCom& c) { c.SetSignalInput1(-7); }, { "ISockHard3.47(1,-7)" } },
    });
    // These reads depend on the writes made by the cases above, so the expected numbers must
    // change along with them.
    EXPECT_EQ(com().GetShiftX(), 1.5) << "published in 15.3";
    EXPECT_EQ(com().GetShiftY(), -2.5) << "published in 15.4";
    EXPECT_EQ(com().GetBeamConstant(), 1234) << "the controller keeps the output as its beam constant";
    EXPECT_EQ(com().GetAxisY(), 4321);
}

// Rounding goes downwards and not towards zero, so -0.5 reads as -1. Values beyond 32 bits stop at
// the limits and NaN gives 0, cases in which a bare conversion to an integer would be undefined in
// C++.
TEST_F(KyrComComposite, BeamConstantsReadAsTheLargestIntegerNotAbove)
{
    const std::pair<double, int32_t> cases[]
        = { { 12.7, 12 }, { -0.5, -1 }, { -3.0, -3 }, { 1e12, std::numeric_limits<int32_t>::max() },
              { -1e12, std::numeric_limits<int32_t>::min() }, { std::numeric_limits<double>::quiet_NaN(), 0 } };
    for (auto [held, read] : cases) {
        sim().setRealConstant(3, 8, held);
        // Item 8 is the beam constant and item 6 the stigmator Y constant of a controller that is
        // not IOS2, so one loop covers both getters.
        sim().setRealConstant(3, 6, held);
        EXPECT_EQ(com().GetBeamConstant(), read) << held;
        EXPECT_EQ(com().GetStigmaYConst(), read) << held;
    }
}

// The controller type is asked for again on each access, so a change takes effect at once. Without
// IOS2 the value goes out as a DAC code and is read from constant group 3; with IOS2 both
// directions use group 6.
TEST_F(KyrComComposite, StigmatorConstantsAreMachineConstantsOnIos2AndOutputsElsewhere)
{
    struct Stigma {
        const char* name;
        void (TKyrCom::*set)(int32_t);
        int32_t (TKyrCom::*get)();
        int output, beamItem, ios2Item;
    };
    const Stigma stigmas[] = {
        { "X", &TKyrCom::SetStigmaXConst, &TKyrCom::GetStigmaXConst, 0x30D, 4, 14 },
        { "XM", &TKyrCom::SetStigmaXMConst, &TKyrCom::GetStigmaXMConst, 0x30E, 5, 15 },
        { "Y", &TKyrCom::SetStigmaYConst, &TKyrCom::GetStigmaYConst, 0x30F, 6, 16 },
        { "YM", &TKyrCom::SetStigmaYMConst, &TKyrCom::GetStigmaYMConst, 0x310, 7, 17 },
    };
    int value = 100;
    for (const Stigma& st : stigmas) {
        iosType(0);
        (com().*st.set)(++value);
        EXPECT_EQ(sim().analogOutput(st.output), value) << st.name;
        EXPECT_EQ((com().*st.get)(), value) << st.name;
        sim().clearCalls();
        (void)(com().*st.get)();
        EXPECT_EQ(record(), QStringList({ "ISockSystem.46()", QString("ISockHard3.35(3,%1)").arg(st.beamItem) }));

        iosType(1);
        sim().clearCalls();
        (com().*st.set)(-value);
        EXPECT_EQ(record(),
            QStringList({ "ISockSystem.46()", QString("ISockHard3.34(6,%1,%2)").arg(st.ios2Item).arg(-value) }));
        EXPECT_EQ((com().*st.get)(), -value) << st.name;
    }
}

// The three sources hold different numbers, which tells them apart: 2 and 3 are the published
// items, 6 and 7 the constants of group 6, 4 and 5 the values kept by the link.
TEST_F(KyrComComposite, MagnificationFactorReadBackDependsOnTheDeflectionHardware)
{
    com().MagFactorX = 4.0;
    com().MagFactorY = 5.0;
    putItem(15, 0, SimValue::real(2.0));
    putItem(15, 1, SimValue::real(3.0));
    sim().setRealConstant(6, 0, 6.0);
    sim().setRealConstant(6, 1, 7.0);
    // IOS type, IOS2 deflection revision, X, Y
    const std::tuple<int, int, double, double> cases[]
        = { { 0, 2, 2.0, 3.0 }, { 1, 0, 6.0, 7.0 }, { 1, -1, 6.0, 7.0 }, { 1, 1, 4.0, 5.0 } };
    for (auto [ios, revision, x, y] : cases) {
        iosType(ios);
        sim().setHardwareInfo(6, 5, revision);
        EXPECT_EQ(com().GetMagFactorX(), x) << ios << revision;
        EXPECT_EQ(com().GetMagFactorY(), y) << ios << revision;
    }
}

// X goes to slot 18 and Y to slot 19, with no call for the other axis. The link keeps the factor
// as well, but reading takes it from the controller.
TEST_F(KyrComComposite, WithoutTheDeflectionHardwareAFactorGoesToItsAxisAlone)
{
    com().SetMagFactorX(2.0);
    com().SetMagFactorY(0.5);
    EXPECT_EQ(
        record(), QStringList({ "ISockSystem.46()", "ISockHard3.18(2)", "ISockSystem.46()", "ISockHard3.19(0.5)" }));
    EXPECT_EQ(com().MagFactorX, 2.0);
    EXPECT_EQ(com().MagFactorY, 0.5);
    putItem(15, 0, SimValue::real(1.25));
    EXPECT_EQ(com().GetMagFactorX(), 1.25) << "item 15.0, not the kept value";
    EXPECT_EQ(com().GetMagFactorY(), 0.5) << "as published";

    iosType(1); // IOS2 without its deflection hardware
    sim().clearCalls();
    com().SetMagFactorX(3.0);
    // On IOS2 the revision is asked for first through slot 41, and the factor still goes to its
    // single axis because no deflection hardware is reported.
    EXPECT_EQ(record(), QStringList({ "ISockSystem.46()", "ISockHard3.41(6,5)", "ISockHard3.18(3)" }));
    EXPECT_EQ(com().GetMagFactorX(), 3.0) << "the controller keeps it as constant (6, 0)";
}

// Sets up IOS2 with deflection hardware of revision 1. One factor is then shared by both axes and
// the stages take up the difference.
class KyrComMagFactors : public KyrComComposite
{
protected:
    void SetUp() override
    {
        // Has to run first, before the configuration is changed through sim() and com() is used.
        KyrComComposite::SetUp();
        iosType(1);
        sim().setHardwareInfo(6, 5, 1);
        // Only the lower stages act while the magnification-ratio coefficients are 0.
        com().SetFibDefVbx(0.5);
        com().SetFibDefVby(0.5);
        // Removes the DAC writes caused by the two Vb settings, which steps() would otherwise
        // list.
        sim().clearCalls();
    }
    // The magnification slots and the deflection DACs written, in order:
    // "X 2" / "Y 2" for slots 18 / 19, "UX", "LX", "UY", "LY" for a stage's DAC pair.
    static QStringList steps()
    {
        QStringList out;
        for (const SimCall& c : sim().calls()) {
            if (c.server != SockServer::Hard3)
                continue;
            if (c.slot == 18 || c.slot == 19) {
                out << QString("%1 %2").arg(c.slot == 18 ? "X" : "Y").arg(c.args.value(0).toDouble());
            } else if (c.slot == 8) {
                static const char* names[] = { "UX", "UY", "LX", "LY" };
                const int address = c.args.value(0).toInt();
                // A stage owns two neighbouring addresses. Counting just the first, at an even
                // distance from 0x631, gives one name per pair: 0x635 is (0x635 - 0x631) / 2 = 2,
                // hence LX.
                if (address >= 0x631 && address <= 0x638 && (address - 0x631) % 2 == 0)
                    out << names[(address - 0x631) / 2];
            }
        }
        return out;
    }
    // The effective ratio of an axis's lower stage (its gain over Vb = 0.5, rotation 0).
    static double lowerRatioX() { return (sim().analogOutput(0x635) / 8192.0 - 1.0) / 0.5; }
    // Undoes code = 8192 x (1 + 0.5 x ratio): a code of 12288 gives (1.5 - 1) / 0.5 = 1. Y's gain
    // is taken from the second address of its pair, X's from the first of its own.
    static double lowerRatioY() { return (sim().analogOutput(0x638) / 8192.0 - 1.0) / 0.5; }
};

// After X 2 with Y at 1 both slots get 2 and Y's stages get 1 / 2 = 0.5. Stages are rewritten when
// their ratio changes. When both axes change, the one with the smaller factor comes first, as in X
// 4, where Y drops to 3 / 4 before X returns to 1.
TEST_F(KyrComMagFactors, TheLargerFactorGoesToBothAxesAndTheSmallerIsMadeGoodByItsStages)
{
    struct Step {
        char axis;
        double value;
        QStringList expected;
        double ratioX, ratioY;
    };
    // The steps build on one another, because the larger factor depends on what the other axis was
    // given before. Reordering them would change the expected lists.
    const Step sequence[] = {
        { 'X', 2.0, { "X 2", "Y 2", "UY", "LY" }, 1.0, 0.5 },
        { 'Y', 1.5, { "UY", "LY" }, 1.0, 0.75 },
        // Y takes the larger factor over: its stages lose their ratio as well.
        { 'Y', 3.0, { "X 3", "Y 3", "UX", "LX", "UY", "LY" }, 2.0 / 3.0, 1.0 },
        { 'X', 4.0, { "X 4", "Y 4", "UY", "LY", "UX", "LX" }, 1.0, 0.75 },
        { 'X', 1.5, { "X 3", "Y 3", "UX", "LX", "UY", "LY" }, 0.5, 1.0 },
        { 'X', 2.0, { "UX", "LX" }, 2.0 / 3.0, 1.0 },
        { 'Y', 1.0, { "X 2", "Y 2", "UY", "LY", "UX", "LX" }, 1.0, 0.5 },
    };
    for (const Step& st : sequence) {
        sim().clearCalls();
        const int64_t start = GetTickCount();
        if (st.axis == 'X')
            com().SetMagFactorX(st.value);
        else
            com().SetMagFactorY(st.value);
        EXPECT_EQ(steps(), st.expected) << st.axis << st.value;
        // A slot entry such as "X 2" has three characters and a stage name has two, so the length
        // of the first entry tells whether the slots were written. Just those steps take 200
        // ticks.
        EXPECT_EQ(GetTickCount() - start, st.expected.first().size() == 3 ? 200 : 0) << st.axis << st.value;
        EXPECT_NEAR(lowerRatioX(), st.ratioX, 1e-3) << st.axis << st.value;
        EXPECT_NEAR(lowerRatioY(), st.ratioY, 1e-3) << st.axis << st.value;
    }
    EXPECT_EQ(com().GetMagFactorX(), 2.0) << "the kept value";
    // The getter gives Y's own factor of 1, although slot 19 last received the shared factor 2.
    EXPECT_EQ(com().GetMagFactorY(), 1.0);
}

// The factor is stored before the calls go out and is not taken back. The failing call still
// appears in the record, which is why Y 2 is listed.
TEST_F(KyrComMagFactors, AFailingMagnificationCallKeepsTheNewFactor)
{
    sim().failCall(SockServer::Hard3, 19, E_FAIL, 1);
    EXPECT_THROW(com().SetMagFactorX(2.0), EOleError);
    EXPECT_EQ(com().MagFactorX, 2.0);
    EXPECT_EQ(steps(), QStringList({ "X 2", "Y 2" })) << "no stage is rewritten after the failing call";
}

// R is looked at before W, so 1 and 1 together behave like R alone. A value other than 1 does not
// count, so 2 and 2 select detector 4 like 0 and 0. Detector 2 gets 3 + 1 = 4 V, detector 0 gets 3
// - 2 = 1 V, and detector 4 has no offset.
TEST_F(KyrComComposite, SemBrightnessGoesToTheChannelOfTheSemImageWithItsOffset)
{
    com().BrightnessOffset = 1.0;
    com().BrightnessOffsetSedR = -2.0;
    // R, W, detector written, volts on it
    const std::tuple<int, int, int, double> cases[]
        = { { 1, 0, 2, 4.0 }, { 0, 1, 0, 1.0 }, { 0, 0, 4, 3.0 }, { 2, 2, 4, 3.0 }, { 1, 1, 2, 4.0 } };
    for (auto [r, w, detector, volts] : cases) {
        com().SedOperationR = r;
        com().SedOperationW = w;
        sim().clearCalls();
        com().SetSemBrightness(3.0);
        ASSERT_EQ(channelWrites().size(), 1u);
        // 20 / 4096 is one count of a 12-bit converter over a span of 20 V.
        EXPECT_NEAR(sim().detectorBrightness(detector), volts, 20.0 / 4096) << r << w;
        EXPECT_NEAR(com().GetBrightnessSel(), 3.0, 20.0 / 4096) << r << w;
    }
}

// The selected image takes the place of the SEM flags: image 0 uses detector 2, image 1 detector 0
// and image 2 detector 4, with the same offsets as for the SEM.
TEST_F(KyrComComposite, IonBrightnessGoesToTheChannelOfTheSelectedImage)
{
    com().BrightnessOffset = 1.0;
    com().BrightnessOffsetSedR = -2.0;
    const std::tuple<int, int, double> cases[] = { { 0, 2, 4.0 }, { 1, 0, 1.0 }, { 2, 4, 3.0 } };
    for (auto [image, detector, volts] : cases) {
        select(image);
        com().SetFibBrightness(3.0);
        EXPECT_NEAR(sim().detectorBrightness(detector), volts, 20.0 / 4096) << image;
        EXPECT_NEAR(com().GetBrightnessHw(), 3.0, 20.0 / 4096) << image;
    }
    select(1);
    com().SetDetectorBrightness(0, 5.0);
    // 5.0 - (-2.0) = 7.0: reading takes the offset off again, so a brightness set by other means
    // is shown in the operator's scale too.
    EXPECT_DOUBLE_EQ(com().GetBrightnessHw(), 7.0) << "the SED-R reading minus its offset";
}

// The two beams are pointed at different detectors beforehand, so a value sent by the wrong route
// would land on the wrong one.
TEST_F(KyrComComposite, BrightnessFollowsTheServedBeam)
{
    com().SedOperationR = 1; // SEM: the SED-W image, detector 2
    select(1); // ion: Image2, detector 0
    serve(1);
    com().SetBrightness(2.0);
    EXPECT_NEAR(sim().detectorBrightness(2), 2.0, 0.01);
    EXPECT_NEAR(com().GetBrightness(), 2.0, 0.01);
    serve(0);
    com().SetBrightness(-3.0);
    EXPECT_NEAR(sim().detectorBrightness(0), -3.0, 0.01);
    EXPECT_NEAR(com().GetBrightness(), -3.0, 0.01);
    EXPECT_NEAR(sim().detectorBrightness(2), 2.0, 0.01) << "the SEM channel is left as it was";
}

// With neither SED flag set the image is the Add image. 1.5 - 2.0 is held at 0, which leaves the
// bare offsets, 1.0 V as code 410 and 2.0 V as 819. 3.5 leaves 1.5, that is 4.0 V and 2.75 V. The
// channels are written while the ion beam is served, the optics server while the SEM beam is.
TEST_F(KyrComComposite, SemContrastOfTheAddImageTakesItsDifferenceOffAndNeverGoesBelowZero)
{
    contrastFactors();
    com().ContrastDifferenceSedW = 2.0;
    // value, code on 0x618 (x2 + 1.0), code on 0x61A (x0.5 + 2.0), sent to the optics server
    const std::tuple<double, int, int, double> cases[] = { { 1.5, 410, 819, 0.0 }, { 3.5, 1638, 1126, 1.5 } };
    for (auto [value, sedW, sedR, optics] : cases) {
        serve(0);
        com().SetSemContrast(value);
        EXPECT_EQ(channelWrites(), (std::vector<std::pair<int, int>> { { 0x61A, sedR }, { 0x618, sedW } })) << value;
        EXPECT_TRUE(opticsContrasts().empty());
        serve(1);
        com().SetSemContrast(value);
        EXPECT_EQ(opticsContrasts(), std::vector<double> { optics }) << value;
        EXPECT_TRUE(channelWrites().empty());
    }
}

// R set to 1 keeps the value off 0x61A and W set to 1 keeps it off 0x618, so with both set nothing
// is written.
TEST_F(KyrComComposite, SemContrastWritesOnlyTheChannelsOfDetectorsInUse)
{
    contrastFactors();
    com().ContrastDifferenceSedW = 2.0;
    serve(0);
    // R, W, channels written with the value as given (no Add difference)
    const std::tuple<int, int, std::vector<std::pair<int, int>>> cases[] = {
        { 1, 0, { { 0x618, 1638 } } }, // 1.5 x 2 + 1 = 4.0 V
        { 0, 1, { { 0x61A, 1126 } } }, // 1.5 x 0.5 + 2 = 2.75 V
        { 1, 1, {} },
    };
    for (const auto& [r, w, writes] : cases) {
        com().SedOperationR = r;
        com().SedOperationW = w;
        sim().clearCalls();
        com().SetSemContrast(1.5);
        EXPECT_EQ(channelWrites(), writes) << r << w;
        // For 1 and 1 the reading comes from 0x618, which still holds the code written by the
        // first row.
        EXPECT_NEAR(com().GetContrastSel(), 1.5, 0.01) << "the channel of the image shown: " << r << w;
    }
}

// The route is the reverse of the SEM's: the optics server while the ion beam is served, the
// channels while it is not. Image 2 writes both channels, with 3.5 - 2.0 = 1.5.
TEST_F(KyrComComposite, IonContrastGoesToTheOpticsServerOrTheSelectedChannels)
{
    contrastFactors();
    com().ContrastDifferenceSedW = 2.0;
    // select, channels written with 3.5 (Add: 1.5), optics value while the ion beam is served
    const std::tuple<int, std::vector<std::pair<int, int>>, double> cases[] = {
        { 0, { { 0x618, 3276 } }, 3.5 }, // 3.5 x 2 + 1 = 8.0 V
        { 1, { { 0x61A, 1536 } }, 3.5 }, // 3.5 x 0.5 + 2 = 3.75 V
        { 2, { { 0x61A, 1126 }, { 0x618, 1638 } }, 1.5 },
    };
    for (const auto& [image, writes, optics] : cases) {
        select(image);
        serve(1);
        com().SetFibContrast(3.5);
        EXPECT_EQ(channelWrites(), writes) << image;
        EXPECT_TRUE(opticsContrasts().empty());
        // Image 2 is recognised with three port reads, while the other images need six, so adding
        // or dropping a test of the selection changes this count.
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 17).size(), image == 2 ? 3u : 6u)
            << "the selection is read again for each test";
        // For image 2 the getter takes item 9.12 plus the difference and not a channel, so the
        // codes just written could not be checked through it.
        if (image != 2) {
            EXPECT_NEAR(com().GetContrastHw(), 3.5, 0.01) << image;
        }
        serve(0);
        com().SetFibContrast(3.5);
        EXPECT_EQ(opticsContrasts(), std::vector<double> { optics }) << image;
        EXPECT_TRUE(channelWrites().empty());
    }
}

// SEM constant 37 decides the source: at 0 the channel 0x618 is read without offset or gain, at 1
// the published item 9.12. The difference of 2.0 is added for the Add image alone.
TEST_F(KyrComComposite, ContrastReadBackFollowsTheSemTypeAndAddsTheAddDifference)
{
    com().ContrastDifferenceSedW = 2.0;
    putItem(9, 12, SimValue::extended(4.0));
    com().WriteReg(0x618, 2048);
    com().SetSemConst(37, 0);
    EXPECT_DOUBLE_EQ(com().GetContrast(), 10.0 * 2048 / 4095) << "no SEM column: the raw SED-W channel";
    com().SetSemConst(37, 1);
    for (int served : { 0, 1 }) {
        serve(served);
        EXPECT_EQ(com().GetContrast(), 4.0) << "item 9.12 whichever beam is served";
    }
    serve(1);
    EXPECT_EQ(com().GetContrastSel(), 6.0) << "Add image";
    com().SedOperationR = 1;
    EXPECT_EQ(com().GetContrastSel(), 4.0);
    serve(0);
    select(2);
    EXPECT_EQ(com().GetContrastHw(), 6.0);
    select(0);
    EXPECT_EQ(com().GetContrastHw(), 4.0);
    serve(1);
    select(2);
    // The ion beam is not served here, yet the result is still 4.0 + 2.0 from the item. The
    // channel, at code 2048, would have given about 5 before the difference.
    EXPECT_EQ(com().GetContrastHw(), 6.0);
    com().SedOperationR = 0;
    serve(0);
    EXPECT_EQ(com().GetContrastSel(), 6.0);
}

// Taken literally, a gain of 0 would write code 0 for any contrast and make the read-back divide
// by 0. As unity it gives 5 / 10 x 4095, rounded to 2048, and the same 5.0 comes back.
TEST_F(KyrComComposite, AContrastGainBelowOneThousandthCountsAsUnity)
{
    sim().setRealConstant(6, 48, 0.0);
    sim().setRealConstant(6, 44, 0.0);
    com().SedOperationR = 1;
    serve(0);
    com().SetSemContrast(5.0);
    EXPECT_EQ(sim().analogOutput(0x618), 2048);
    EXPECT_NEAR(com().GetContrastSel(), 5.0, 0.01);
}

// Setters take a nonzero argument as on and getters answer with kWordTrue or kWordFalse, so on
// given as 1 reads back as kWordTrue. The EDS line is inverted.
TEST_F(KyrComComposite, SystemLinesAreBitsOfPort002)
{
    struct Line {
        const char* name;
        void (TKyrCom::*set)(WordBool);
        WordBool (TKyrCom::*get)();
        int bit;
        std::function<bool()> seen;
    };
    const Line lines[] = {
        { "lamp 1", &TKyrCom::SetTowerLamp1, &TKyrCom::GetTowerLamp1, 0x1, [] { return sim().towerLamp(1); } },
        { "lamp 2", &TKyrCom::SetTowerLamp2, &TKyrCom::GetTowerLamp2, 0x2, [] { return sim().towerLamp(2); } },
        { "lamp 3", &TKyrCom::SetTowerLamp3, &TKyrCom::GetTowerLamp3, 0x4, [] { return sim().towerLamp(3); } },
        { "IR", &TKyrCom::SetIRLight, &TKyrCom::GetIRLight, 0x10, [] { return sim().infraredLight(); } },
    };
    for (const Line& l : lines) {
        for (WordBool on : { kWordTrue, WordBool { 0 }, WordBool { 1 }, WordBool { 0 } }) {
            (com().*l.set)(on);
            EXPECT_EQ((sim().outputPort(0x002) & l.bit) != 0, on != 0) << l.name << on;
            EXPECT_EQ((com().*l.get)(), on != 0 ? kWordTrue : kWordFalse) << l.name << on;
            EXPECT_EQ(l.seen(), on != 0) << l.name << on;
        }
    }
    com().SetTowerLamp2(kWordTrue);
    com().SetEdsSignal(kWordTrue);
    EXPECT_EQ(sim().outputPort(0x002) & 0x8, 0) << "EDS on is the bit low";
    EXPECT_EQ(com().GetEdsSignal(), kWordTrue);
    EXPECT_TRUE(sim().edsLineActive());
    com().SetEdsSignal(kWordFalse);
    // Bit 0x8 is high because EDS is off, and 0x2 is lamp 2, which the EDS calls must leave lit.
    EXPECT_EQ(sim().outputPort(0x002), 0x8 | 0x2);
    EXPECT_EQ(com().GetEdsSignal(), kWordFalse);
    EXPECT_FALSE(sim().edsLineActive());
    sim().clearCalls();
    // An odd nonzero value counts as on as well, and on is a clearing of bit 8 through slot 14.
    com().SetEdsSignal(5);
    EXPECT_EQ(record(), QStringList { "ISockHard3.14(2,8)" });
}

// The masks 32768, 64 and 16 are bits 0x8000, 0x40 and 0x10. Afterwards the inputs are raised one
// at a time, so a getter that looks at its neighbour's bit would be caught.
TEST_F(KyrComComposite, AlarmInputsAreBitsOfInputPortZero)
{
    expectCalls({
        { "probe", [](TKyrCom& c) { EXPECT_FALSE(c.IsProbeContact()); }, { "ISockHard3.11(0,32768)" } },
        { "alarm 1", [](TKyrCom& c) { EXPECT_FALSE(c.IsAlarmInput1()); }, { "ISockHard3.11(0,64)" } },
        { "alarm 2", [](TKyrCom& c) { EXPECT_FALSE(c.IsAlarmInput2()); }, { "ISockHard3.11(0,16)" } },
    });
    sim().setProbeContact(true);
    EXPECT_TRUE(com().IsProbeContact());
    EXPECT_FALSE(com().IsAlarmInput1());
    sim().setAlarmInput(2, true);
    EXPECT_TRUE(com().IsAlarmInput2());
    EXPECT_FALSE(com().IsAlarmInput1());
    sim().setProbeContact(false);
    sim().setAlarmInput(1, true);
    EXPECT_FALSE(com().IsProbeContact());
    EXPECT_TRUE(com().IsAlarmInput1());
}

// Slot 13 raises the line and slot 14 drops it 100 ms later. The ion reset is bit 2 of port 1 in
// normal mode and bit 1 of port 0xB00, decimal 2816, under direct gas control.
TEST_F(KyrComComposite, InterlockResetsAreTenthOfASecondPulsesOnTheirLines)
{
    com().PulseInterlockReset();
    EXPECT_EQ(record(), QStringList({ "ISockHard3.13(1,1)", "ISockHard3.14(1,1)" }));
    EXPECT_EQ(sim().interlockResetPulses(false), 1);
    EXPECT_EQ(sim().lastInterlockPulseMs(false), 100);
    EXPECT_EQ(sim().interlockResetPulses(true), 0);

    sim().clearCalls();
    com().PulseIonInterlockReset();
    EXPECT_EQ(record(), QStringList({ "ISockHard3.13(1,2)", "ISockHard3.14(1,2)" }));
    com().GisCtrlMode = true;
    sim().clearCalls();
    com().PulseIonInterlockReset();
    EXPECT_EQ(record(), QStringList({ "ISockHard3.13(2816,1)", "ISockHard3.14(2816,1)" }));
    // Both ion pulses are counted together, whichever port they were given on.
    EXPECT_EQ(sim().interlockResetPulses(true), 2);
    EXPECT_EQ(sim().lastInterlockPulseMs(true), 100);
    // A line left high would be a standing reset and not a pulse, so port 1 must end at 0.
    EXPECT_EQ(sim().outputPort(0x001), 0);
}

} // namespace
