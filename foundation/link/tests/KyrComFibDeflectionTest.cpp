// Scan deflection of the ion column on IOS2 hardware, the beam-shift outputs,
// the choice of ion column and the small services the link answers itself.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"

namespace {

class KyrComFibDeflection : public KyrComTest {
protected:
    // The ion scan rotation as the scan server reports it (no IOS2 revision).
    void setRotation(double degrees) { OleCheck(com().SockScan().SetScanRotation(degrees)); }
    static int dac(int address) { return sim().analogOutput(address); }
    // Addresses of the DAC writes in the call record, in order.
    static QList<int> dacWrites()
    {
        // Covers the time since the last clearCalls(); the first argument of slot 8 is the
        // address.
        QList<int> out;
        for (const SimCall& c : sim().callsTo(SockServer::Hard3, 8))
            out << c.args.value(0).toInt();
        return out;
    }
    // Each call writes two DACs, so together they cover 0x631 to 0x638.
    void writeAllStages()
    {
        com().WriteFibDefUpperX(true);
        com().WriteFibDefLowerX(true);
        com().WriteFibDefUpperY(true);
        com().WriteFibDefLowerY(true);
    }
};

TEST_F(KyrComFibDeflection, WithAllCoefficientsZeroEveryDeflectionDacRestsAtTheCentre)
{
    com().SetFibMagRatioXK(1.0);
    com().SetFibMagRatioYK(1.0);
    // The angle is deliberately not zero: with zero coefficients the rotation must not move any
    // output.
    setRotation(30.0);
    writeAllStages();
    for (int address = 0x631; address <= 0x638; ++address)
        EXPECT_EQ(dac(address), 8192) << std::hex << address;
}

TEST_F(KyrComFibDeflection, StageGainsFollowCoefficientsRotationFactorsAndRatios)
{
    // A stage drives two DACs, and the codes are those expected on address1 and address2.
    struct Case {
        const char* what;
        std::function<void(TKyrCom&)> setUp;
        int address1, address2;
        int code1, code2;
    };
    // A code is 8192 plus 8192 times the gain, limited to 0 to 16383. Gain 1 would give 16384 and
    // is held at 16383; gain 0.5 gives 12288.
    const Case cases[] = {
        {"upper X, Vax 1, no rotation", [](TKyrCom& c) { c.SetFibDefVax(1.0); }, 0x631, 0x632, 16383, 8192},
        {"upper X turned by 90 degrees",
         [this](TKyrCom& c) {
             // The rotation must be set first, because it is the coefficient write that recomputes
             // the outputs.
             setRotation(90.0);
             c.SetFibDefVax(1.0);
         },
         0x631, 0x632, 8192, 16383},
        {"upper X with Cax 0.5 at 30 degrees",
         [this](TKyrCom& c) {
             // The first gain is 0.5 cos 30 + 0.25 sin 30 = 0.5580, code 12763; the second is 0.5
             // sin 30 - 0.25 cos 30 = 0.0335, code 8466.
             setRotation(30.0);
             c.SetFibDefVax(0.5);
             c.SetFibDefCax(0.5);
         },
         0x631, 0x632, 12763, 8466},
        {"upper Y, Vay 1, no rotation", [](TKyrCom& c) { c.SetFibDefVay(1.0); }, 0x633, 0x634, 8192, 16383},
        {"upper Y turned by 90 degrees",
         [this](TKyrCom& c) {
             // At 90 degrees the whole Y gain moves to the first DAC with its sign reversed: 8192
             // - 8192 = 0.
             setRotation(90.0);
             c.SetFibDefVay(1.0);
         },
         0x633, 0x634, 0, 8192},
        {"lower X carries a ratio of 2 at half gain",
         [](TKyrCom& c) {
             // A ratio of 2 halves the lower stage: 0.5 / 2 = 0.25, code 10240. The next case
             // shows that the upper stage keeps its full gain.
             c.SetFibMagRatioXK(2.0);
             c.SetFibDefVbx(0.5);
         },
         0x635, 0x636, 10240, 8192},
        {"upper X carries a ratio of 2 in full",
         [](TKyrCom& c) {
             c.SetFibMagRatioXK(2.0);
             c.SetFibDefVax(0.5);
         },
         0x631, 0x632, 12288, 8192},
        {"upper X carries a ratio of 0.5",
         [](TKyrCom& c) {
             // A ratio of 0.5 works the other way: the upper stage is multiplied by it, 0.5 * 0.5
             // = 0.25, and the lower stage is left alone.
             c.SetFibMagRatioXK(0.5);
             c.SetFibDefVax(0.5);
         },
         0x631, 0x632, 10240, 8192},
        {"lower X leaves a ratio of 0.5 to the upper stage",
         [](TKyrCom& c) {
             c.SetFibMagRatioXK(0.5);
             c.SetFibDefVbx(0.5);
         },
         0x635, 0x636, 12288, 8192},
        {"X scaled down when its factor is the smaller",
         [](TKyrCom& c) {
             // The X gain is scaled by MagFactorX over MagFactorY, here 0.5. In the next case the
             // same quotient for Y would be 2, yet Y stays at full gain, so the scaling only
             // reduces.
             c.MagFactorX = 0.5;
             c.SetFibDefVax(1.0);
         },
         0x631, 0x632, 12288, 8192},
        {"Y unscaled when X has the smaller factor",
         [](TKyrCom& c) {
             c.MagFactorX = 0.5;
             c.SetFibDefVay(1.0);
         },
         0x633, 0x634, 8192, 16383},
        {"Y scaled down when its factor is the smaller",
         [](TKyrCom& c) {
             c.MagFactorY = 0.5;
             c.SetFibDefVby(1.0);
         },
         0x637, 0x638, 8192, 12288},
        {"negative gain on lower Y", [](TKyrCom& c) { c.SetFibDefVby(-0.5); }, 0x637, 0x638, 8192, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Coefficients and factors of the previous case would otherwise feed into this one.
        TearDown();
        SetUp();
        com().SetFibMagRatioXK(1.0);
        com().SetFibMagRatioYK(1.0);
        c.setUp(com());
        EXPECT_EQ(dac(c.address1), c.code1);
        EXPECT_EQ(dac(c.address2), c.code2);
    }
}

TEST_F(KyrComFibDeflection, TheSimulatedColumnReadsTheStageGainsBack)
{
    com().SetFibMagRatioXK(1.0);
    com().SetFibDefVby(-0.5);
    const auto lowerY = sim().fibDeflectionStage(3);
    // Lower Y holds codes 8192 and 4096, and (4096 - 8192) / 8192 is exactly -0.5.
    EXPECT_DOUBLE_EQ(lowerY.first, 0.0);
    EXPECT_DOUBLE_EQ(lowerY.second, -0.5);
    EXPECT_DOUBLE_EQ(sim().fibDeflectionStage(0).first, 0.0);  // never written: at rest
}

TEST_F(KyrComFibDeflection, EachCoefficientIsStoredBeforeItsStagesAreRewritten)
{
    // item is the constant's number in group 6, and dacs lists the expected writes in order.
    struct Case {
        void (TKyrCom::*setter)(double);
        int item;
        QList<int> dacs;
    };
    // The coefficients ending in ax or ay rewrite the upper stage and then the lower one of their
    // axis; those ending in bx or by rewrite the lower stage alone.
    const Case cases[] = {
        {&TKyrCom::SetFibDefVax, 36, {0x631, 0x632, 0x635, 0x636}},
        {&TKyrCom::SetFibDefVay, 37, {0x633, 0x634, 0x637, 0x638}},
        {&TKyrCom::SetFibDefVbx, 38, {0x635, 0x636}},
        {&TKyrCom::SetFibDefVby, 39, {0x637, 0x638}},
        {&TKyrCom::SetFibDefCax, 40, {0x631, 0x632, 0x635, 0x636}},
        {&TKyrCom::SetFibDefCay, 41, {0x633, 0x634, 0x637, 0x638}},
        {&TKyrCom::SetFibDefCbx, 42, {0x635, 0x636}},
        {&TKyrCom::SetFibDefCby, 43, {0x637, 0x638}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        sim().clearCalls();
        (com().*c.setter)(0.25);
        EXPECT_EQ(sim().realConstant(6, c.item), 0.25);
        EXPECT_EQ(dacWrites(), c.dacs);
        const std::vector<SimCall> calls = sim().calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().slot, 36) << "the constant goes first";
    }
    EXPECT_EQ(com().GetFibDefVax(), 0.25);
    EXPECT_EQ(com().GetFibDefCby(), 0.25);
}

TEST_F(KyrComFibDeflection, CoefficientsAreLimitedToTheirRanges)
{
    // The V coefficients are limited to -2 to 2 and the C coefficients to -1 to 1.
    com().SetFibDefCax(3.0);
    com().SetFibDefVbx(-5.0);
    com().SetFibDefVay(2.5);
    com().SetFibDefCby(-1.5);
    EXPECT_EQ(com().GetFibDefCax(), 1.0);
    EXPECT_EQ(com().GetFibDefVbx(), -2.0);
    EXPECT_EQ(com().GetFibDefVay(), 2.0);
    EXPECT_EQ(com().GetFibDefCby(), -1.0);
    // The server receives the limited value, not the one the caller passed.
    EXPECT_EQ(sim().realConstant(6, 40), 1.0);
    EXPECT_EQ(sim().realConstant(6, 38), -2.0);
}

TEST_F(KyrComFibDeflection, AFailingRegisterWriteLeavesTheNewCoefficientStored)
{
    // The constant is written before the registers, so after this failure the stored coefficient
    // is new while the outputs may still show the old gain.
    sim().failCall(SockServer::Hard3, 8, E_FAIL, 1);
    EXPECT_THROW(com().SetFibDefVax(1.5), EOleError);
    EXPECT_EQ(com().GetFibDefVax(), 1.5);
    EXPECT_EQ(sim().realConstant(6, 36), 1.5);
}

TEST_F(KyrComFibDeflection, AZeroMagnificationFactorIsRaisedBeforeItDivides)
{
    // An X stage divides by the Y factor, and a Y stage by the X factor. The raised value is
    // written back to the field, so the second write finds 0.01 and leaves it.
    com().MagFactorY = 0.0;
    com().WriteFibDefUpperX(true);
    EXPECT_EQ(com().MagFactorY, 0.01);
    com().WriteFibDefLowerX(true);
    EXPECT_EQ(com().MagFactorY, 0.01);

    com().MagFactorX = -0.005;
    com().WriteFibDefUpperY(true);
    EXPECT_EQ(com().MagFactorX, -0.01) << "raised with its sign kept";
}

TEST_F(KyrComFibDeflection, ASwitchedOffStageCentresBothDacsWithoutAskingAnything)
{
    com().SetFibMagRatioXK(1.0);
    com().SetFibDefVax(1.0);
    sim().clearCalls();
    com().WriteFibDefUpperX(false);
    // 1585 and 1586 are 0x631 and 0x632. Two writes and no query show that the off state skips the
    // gain calculation.
    EXPECT_EQ(record(), QStringList({"ISockHard3.8(1585,8192)", "ISockHard3.8(1586,8192)"}));
    // Switching on is what every coefficient write asks for.
    com().SetFibDefCax(0.0);
    // Cax was zero already, but setting it rewrites the stage as switched on, which brings back
    // the gain of the stored Vax.
    EXPECT_EQ(dac(0x631), 16383);
}

TEST_F(KyrComFibDeflection, BeamShiftOutputsCarryTheKeptShiftOnTheFieldSizeCoefficients)
{
    com().WriteFibBeamShiftOutputs();
    EXPECT_EQ(dac(0x612), 8192);
    EXPECT_EQ(dac(0x614), 8192);
    // The outputs rest at the centre anyway, so this check shows that they were really written,
    // once each and in this order.
    EXPECT_EQ(dacWrites(), QList<int>({0x612, 0x614}));
}

TEST_F(KyrComFibDeflection, TheSecondColumnIsSelectedOnlyOnTheLinkThatKnowsItIsFitted)
{
    // With TiltFibColumn false the request is dropped without a server call and the getter answers
    // 0.
    com().SetFibSelect(1);
    EXPECT_TRUE(record().isEmpty());
    EXPECT_EQ(com().GetFibSelect(), 0);
    EXPECT_EQ(sim().selectedFibColumn(), 1);

    com().TiltFibColumn = true;
    com().SetFibSelect(1);
    EXPECT_EQ(com().GetFibSelect(), 1);
    EXPECT_EQ(sim().outputPort(0x604), 0x2000);
    EXPECT_EQ(sim().selectedFibColumn(), 2);

    com().SetFibSelect(2);  // anything but 1 is the first column
    // The getter returns the number last requested, not a column decoded from the port, so 2 comes
    // back although the first column is selected.
    EXPECT_EQ(com().GetFibSelect(), 2);
    EXPECT_EQ(sim().selectedFibColumn(), 1);
    // Slot 14 clears bit 0x2000 (8192) of port 0x604 (1540).
    EXPECT_EQ(record().last(), "ISockHard3.14(1540,8192)");

    com().TiltFibColumn = false;
    EXPECT_EQ(com().GetFibSelect(), 0);
}

TEST_F(KyrComFibDeflection, TheIODoorFlagsFollowTheLastStateSet)
{
    // Until a state is set, both questions answer false, so "not open" must not be read as
    // "closed".
    EXPECT_FALSE(com().IsIODoorOpen());
    EXPECT_FALSE(com().IsIODoorClosed());
    com().SetIODoorState(false);
    EXPECT_FALSE(com().IsIODoorOpen());
    EXPECT_TRUE(com().IsIODoorClosed());
    com().SetIODoorState(true);
    EXPECT_TRUE(com().IsIODoorOpen());
    EXPECT_FALSE(com().IsIODoorClosed());
}

TEST_F(KyrComFibDeflection, PanelDialSettingsAreNotCarriedAndSaySo)
{
    // Starting from 7 shows that the outputs are zeroed even though the call reports failure.
    int32_t base = 7, minRate = 7, maxRate = 7;
    float coefficient = 7.0F;
    EXPECT_FALSE(com().GetDialRates(0, 0, base, minRate, maxRate, coefficient));
    EXPECT_EQ(base, 0);
    EXPECT_EQ(minRate, 0);
    EXPECT_EQ(maxRate, 0);
    EXPECT_EQ(coefficient, 0.0F);
    // The ratio is 1 rather than 0, also for a kind such as 9.
    for (uint8_t target : {0, 1})
        for (uint8_t kind : {0, 2, 9})
            EXPECT_EQ(com().GetDialCoarseRatio(target, kind), 1);
    // The setters and notifications accept their values without passing anything to a server.
    com().SetDialRates(0, 0, 1, 2, 3, 4.0F);
    com().SetDialCoarseRatio(1, 2, 5);
    com().NotifyScanSettingA(1, 100);
    com().NotifyScanSettingB(0, 200);
    EXPECT_TRUE(record().isEmpty());
}

}  // namespace
