// Beam-control mode, the process-wide SEM constant table and the shared
// column values.
#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"

namespace {

using KyrComShared = KyrComTest;

// Each constant costs one call of slot 35. The size is asserted, not just expected, because the
// loop below indexes the calls.
TEST_F(KyrComShared, LoadingCopiesTheSixtyFourRealConstantsOfTheSemGroupInOrder)
{
    for (int i = 0; i < 64; ++i)
        sim().setRealConstant(10, i, 100.0 + i);
    sim().setRealConstant(6, 3, -1.0);  // another group stays out
    com().LoadSemConstants();

    const auto calls = sim().calls();
    ASSERT_EQ(calls.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(calls[i].slot, 35);
        EXPECT_EQ(argsOf(calls[i]), QStringLiteral("10,%1").arg(i));
        EXPECT_DOUBLE_EQ(com().GetSemConst(i), 100.0 + i);
    }
}

// Valid items are 0 to 63. An item outside is dropped before the server is called, for FIB
// constants as well.
TEST_F(KyrComShared, ItemsOutsideTheTableReadAsZeroAndAreNeverWritten)
{
    com().SetSemConst(64, 5.0);
    com().SetSemConst(-1, 5.0);
    com().SetSemConstInt(64, 5);
    com().SetFibConst(64, 5.0);
    EXPECT_TRUE(sim().calls().empty());
    EXPECT_EQ(com().GetSemConst(-1), 0.0);
    EXPECT_EQ(com().GetSemConst(64), 0.0);
    EXPECT_EQ(com().GetSemConstInt(64), 0);
}

// Integers and reals share the table but use different slots, 34 and 36. The group is 10 for the
// SEM and 6 for the FIB.
TEST_F(KyrComShared, WritersStoreInTheTableAndWriteThroughToTheServer)
{
    com().SetSemConst(41, 0.125);
    com().SetSemConstInt(34, 2);
    com().SetFibConst(56, -12.5);
    EXPECT_EQ(record(), (QStringList{"ISockHard3.36(10,41,0.125)", "ISockHard3.34(10,34,2)",
                                     "ISockHard3.36(6,56,-12.5)"}));
    EXPECT_DOUBLE_EQ(com().GetSemConst(41), 0.125);
    EXPECT_EQ(com().GetSemConstInt(34), 2);
    EXPECT_EQ(sim().realConstant(10, 41), 0.125);
    EXPECT_EQ(sim().intConstant(10, 34), 2);
    EXPECT_EQ(sim().realConstant(6, 56), -12.5);
    EXPECT_EQ(com().GetSemConst(56), 0.0) << "FIB constants are not kept in the SEM table";
}

// Ties round to even, so 0.5 is type 0 while 1.5 and 2.5 are both 2. Whatever rounds to something
// other than 0, 1 or 2 reads as 3, including -1.
TEST_F(KyrComShared, SemTypeIsTheRoundedItem37WithEveryUnknownValueReadAsAType)
{
    // The table is shared by the whole process, so this needs one without values from an earlier
    // test.
    EXPECT_EQ(com().GetSemType(), 0) << "before any load";
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.5, 0}, {1.0, 1}, {1.5, 2}, {2.0, 2},
                                            {2.5, 2}, {3.0, 3}, {5.0, 3}, {-1.0, 3}};
    for (auto [stored, type] : cases) {
        com().SetSemConst(37, stored);
        EXPECT_EQ(com().GetSemType(), type) << stored;
    }
}

TEST_F(KyrComShared, BeamControlModeIsAskedEveryTime)
{
    EXPECT_EQ(com().GetBeamCtrlMode(), 0);
    // The mode is changed on the server directly, past the link; a remembered answer would still
    // be 0.
    OleCheck(com().SockHard3().SetBeamCtrlMode(1));
    EXPECT_EQ(com().GetBeamCtrlMode(), 1);
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 28).size(), 2u);
}

// An answer of up to 20 gives a fixed 10.0, even for 0. Above 20 the server is asked again and its
// answer is returned.
TEST_F(KyrComShared, MaxBeamShiftAsksTwiceOnlyAboveTwenty)
{
    const std::tuple<int, double, size_t> cases[] = {{20, 10.0, 1u}, {0, 10.0, 1u}, {21, 21.0, 2u}, {40, 40.0, 2u}};
    for (auto [answer, shift, calls] : cases) {
        SimConfig config = sim().config();
        config.maxBeamShift = answer;
        sim().setConfig(config);
        sim().clearCalls();
        EXPECT_DOUBLE_EQ(com().GetMaxBeamShift(), shift) << answer;
        EXPECT_EQ(sim().callsTo(SockServer::System, 47).size(), calls) << answer;
    }
}

// The ratios multiply the deflection, so a new link must be given them before its coefficients
// show.
TEST_F(KyrComShared, FibMagnificationRatioCoefficientsStartAtZeroInEachLink)
{
    EXPECT_EQ(com().GetFibMagRatioXK(), 0.0);
    EXPECT_EQ(com().GetFibMagRatioYK(), 0.0);
}

}  // namespace
