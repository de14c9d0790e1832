/*
 * Checks the constants, hardware information, dial tune tables and beam control mode that the
 * Hard3 server keeps. Values go in through the server or directly through the simulator and are
 * read back on the other side, which shows that both work on the same store. A constant that was
 * never set reads as zero through the server, while the simulator gives an empty optional.
 */
#include <gtest/gtest.h>

#include "platform/instrument/tests/SimFixture.h"

namespace {

class MachineConstants : public SimInstrumentTest {
protected:
    std::shared_ptr<ISockHard3> hard = CoSockHard3::Create();

    // Starts from -1, so a zero result proves that the call wrote its output and did not leave it
    // untouched.
    double real(int group, int item)
    {
        double v = -1.0;
        OleCheck(hard->GetRealConstant(group, item, v));
        return v;
    }
    std::int32_t integer(int group, int item)
    {
        std::int32_t v = -1;
        OleCheck(hard->GetIntConstant(group, item, v));
        return v;
    }
};

TEST_F(MachineConstants, RealAndIntegerConstantsAreTwoSeparateTables)
{
    OleCheck(hard->SetIntConstant(10, 37, 1));
    OleCheck(hard->SetRealConstant(10, 38, 12.5));
    EXPECT_EQ(integer(10, 37), 1);
    EXPECT_EQ(real(10, 37), 0.0) << "an integer item is not in the real table";
    EXPECT_EQ(real(10, 38), 12.5);
    EXPECT_EQ(integer(10, 38), 0);
    EXPECT_EQ(sim().intConstant(10, 37), 1);
    EXPECT_EQ(sim().realConstant(10, 38), 12.5);
}

TEST_F(MachineConstants, GroupsKeepTheirOwnItems)
{
    OleCheck(hard->SetRealConstant(6, 12, 1.5));
    OleCheck(hard->SetRealConstant(7, 12, 2.5));
    EXPECT_EQ(real(6, 12), 1.5);
    EXPECT_EQ(real(7, 12), 2.5);
    EXPECT_EQ(real(10, 12), 0.0);
}

TEST_F(MachineConstants, TheSemTableSourceAnswersEachItemOfGroupTen)
{
    // Set through the simulator, so the record holds the reads alone: 64 calls of slot 35, one for
    // each item. Halves are exact in binary, which allows the plain comparison.
    for (int i = 0; i < 64; ++i)
        sim().setRealConstant(10, i, i * 0.5);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(real(10, i), i * 0.5) << i;
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 35).size(), 64u);
}

TEST_F(MachineConstants, HardwareInformationIsReadOnlyAndSaysWhatIsFitted)
{
    std::int32_t v = -1;
    OleCheck(hard->GetHardwareInfo(6, 5, v));
    EXPECT_EQ(v, 0) << "no IOS2 deflection hardware by default";
    // The value can be changed here only from the simulator's side; the server is used just to
    // read it.
    sim().setHardwareInfo(6, 5, 2);
    OleCheck(hard->GetHardwareInfo(6, 5, v));
    EXPECT_EQ(v, 2);
    OleCheck(hard->GetHardwareInfo(7, 7, v));
    EXPECT_EQ(v, 0);
}

TEST_F(MachineConstants, ADialTuneTableHoldsThirtyTwoEntries)
{
    std::vector<std::int32_t> table(32);
    for (int i = 0; i < 32; ++i)
        table[i] = 100 + i;
    OleCheck(hard->SetDialTuneTable(3, table));
    std::vector<std::int32_t> back;
    OleCheck(hard->GetDialTuneTable(3, back));
    EXPECT_EQ(back, table);
    // The vector still holds table 3. Reading a table that was never written must replace it with
    // 32 zeros.
    OleCheck(hard->GetDialTuneTable(4, back));
    EXPECT_EQ(back, std::vector<std::int32_t>(32, 0));
    // A table of 31 entries is refused. The code is compared directly because OleCheck would raise
    // it.
    EXPECT_EQ(hard->SetDialTuneTable(3, std::vector<std::int32_t>(31, 1)), E_INVALIDARG);
}

TEST_F(MachineConstants, BeamControlModeLivesInTheServer)
{
    // A second client reads the mode that the first one set, so the mode cannot be held in the
    // client object.
    auto other = CoSockHard3::Create();
    OleCheck(hard->SetBeamCtrlMode(1));
    std::int32_t mode = 0;
    OleCheck(other->GetBeamCtrlMode(mode));
    EXPECT_EQ(mode, 1);
}

}  // namespace
