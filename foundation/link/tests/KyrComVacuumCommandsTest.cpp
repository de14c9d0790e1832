// The vacuum, transfer and gas commands: the texts they send, the direct
// gas-control and tilted-column paths, the read-backs and the error texts;
// and the simulated plant's answer to every command as the monitor block shows it.
#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"

namespace {

// Drives the vacuum, transfer and gas methods of TKyrCom against a simulated instrument and checks
// both directions of the link. One group of tests compares the recorded server calls, or plants
// values in the shared block and reads them back through the accessors. The later group sends
// commands, waits on the simulator's travel and pumping times, and looks at the state words that
// result. The tests share the simulator and the link object, so a test clears the call record
// before it compares an exact list. Numbers in the block index helpers are table first, then word.
class KyrComVacuumCommands : public KyrComTest {
protected:
    // The texts sent to the vacuum server since the record was cleared.
    static QStringList sent()
    {
        // Slot 7 carries the command text as its first argument, so the list gives the texts in
        // the order sent. Calls to other servers or slots are left out: an empty list means no
        // text went out, not that the link was idle.
        QStringList out;
        for (const SimCall& c : sim().callsTo(SockServer::Vacuum, 7))
            out << c.args[0].toString();
        return out;
    }
    static int word6(int index) { return sim().vacuumStatus(index); }
    static int word7(int index) { return sim().valveState(index); }
    // The word as the program sees it in the shared block.
    int block6(int index) { return static_cast<uint16_t>(item(6, index, BlockItemKind::Word).toInt()); }
    // The cast keeps the low 16 bits as an unsigned value, so a word holding 0xFFFE comes back as
    // 65534 and not as -2. block6 does the same for table 6.
    int block7(int index) { return static_cast<uint16_t>(item(7, index, BlockItemKind::Word).toInt()); }
    int errorCode() { return item(5, 2, BlockItemKind::Int32).toInt(); }
};

// One command and the two texts it must send. A pointer to a member function converts to op with
// the link object as its first argument, so a table row can name the method directly.
struct PairCase {
    const char* name;
    std::function<void(TKyrCom&, bool)> op;
    const char* whenTrue;
    const char* whenFalse;
};

TEST_F(KyrComVacuumCommands, EachPairedCommandSendsItsTokenForTrueAndForFalse)
{
    // OpenIGValve takes a bool too but has no row here, because it also calls the optics server
    // and its close waits five seconds. It has tests of its own below.
    const std::vector<PairCase> cases{
        {"SetLight", &TKyrCom::SetLight, "LIGHT_ON", "LIGHT_OFF"},
        {"OpenSubValve", &TKyrCom::OpenSubValve, "VOPEN_SUB", "VCLOSE_SUB"},
        {"OpenSEFEValve", &TKyrCom::OpenSEFEValve, "SE_VOPEN_FE", "SE_VCLOSE_FE"},
        {"EvacMainChamber", &TKyrCom::EvacMainChamber, "EVAC_MC", "VENT_MC"},
        {"EvacSubChamber", &TKyrCom::EvacSubChamber, "EVAC_SUB", "VENT_SUB"},
        {"EvacIonChamber", &TKyrCom::EvacIonChamber, "EVAC_IG", "VENT_IG"},
        {"MoveLoadArm", &TKyrCom::MoveLoadArm, "LOAD_IN", "LOAD_OUT"},
        {"MoveUnloadArm", &TKyrCom::MoveUnloadArm, "UNLOAD_IN", "UNLOAD_OUT"},
        {"OpenSEFEBakingValve", &TKyrCom::OpenSEFEBakingValve, "SE_VOPEN_FE_BAKING", "SE_VCLOSE_FE_BAKING"},
        {"OpenSEDoor", &TKyrCom::OpenSEDoor, "SE_DOOR_OPEN", "SE_DOOR_CLOSE"},
        {"LowerGasGun", &TKyrCom::LowerGasGun, "DOWN_GAS", "UP_GAS"},
        {"OpenGasValve", &TKyrCom::OpenGasValve, "OPEN_GAS", "CLOSE_GAS"},
        {"LowerGas2Gun", &TKyrCom::LowerGas2Gun, "DOWN_GAS2", "UP_GAS2"},
        {"OpenGas2Valve", &TKyrCom::OpenGas2Valve, "OPEN_GAS2", "CLOSE_GAS2"},
        {"LowerMGSNozzle", &TKyrCom::LowerMGSNozzle, "MGS_DOWN_NOZZLE", "MGS_UP_NOZZLE"},
        {"OpenMGSGas", &TKyrCom::OpenMGSGas, "MGS_OPEN_GAS", "MGS_CLOSE_GAS"},
        {"OpenMGSLine1", &TKyrCom::OpenMGSLine1, "MGS_OPEN_LINE1", "MGS_CLOSE_LINE1"},
        {"OpenMGSLine2", &TKyrCom::OpenMGSLine2, "MGS_OPEN_LINE2", "MGS_CLOSE_LINE2"},
        {"OpenMGSLine3", &TKyrCom::OpenMGSLine3, "MGS_OPEN_LINE3", "MGS_CLOSE_LINE3"},
        {"OpenMGSLine4", &TKyrCom::OpenMGSLine4, "MGS_OPEN_LINE4", "MGS_CLOSE_LINE4"},
        {"OpenMGSLine5", &TKyrCom::OpenMGSLine5, "MGS_OPEN_LINE5", "MGS_CLOSE_LINE5"},
        {"OpenMGSLine6", &TKyrCom::OpenMGSLine6, "MGS_OPEN_LINE6", "MGS_CLOSE_LINE6"},
        {"OpenMGSLine7", &TKyrCom::OpenMGSLine7, "MGS_OPEN_LINE7", "MGS_CLOSE_LINE7"},
        {"OpenMGSWGas", &TKyrCom::OpenMGSWGas, "MGS_OPEN_WGAS", "MGS_CLOSE_WGAS"},
        {"OpenMGSVEvac", &TKyrCom::OpenMGSVEvac, "MGS_OPEN_VEVAC", "MGS_CLOSE_VEVAC"},
        {"OpenMGS4chVEvac1", &TKyrCom::OpenMGS4chVEvac1, "MGS_4CH_OPEN_VEVAC1", "MGS_4CH_CLOSE_VEVAC1"},
        {"OpenMGS4chVEvac2", &TKyrCom::OpenMGS4chVEvac2, "MGS_4CH_OPEN_VEVAC2", "MGS_4CH_CLOSE_VEVAC2"},
        {"OpenMGS4chVEvac3", &TKyrCom::OpenMGS4chVEvac3, "MGS_4CH_OPEN_VEVAC3", "MGS_4CH_CLOSE_VEVAC3"},
        {"OpenMGS4chVEvac4", &TKyrCom::OpenMGS4chVEvac4, "MGS_4CH_OPEN_VEVAC4", "MGS_4CH_CLOSE_VEVAC4"},
        {"OpenMGS4chVEvac5", &TKyrCom::OpenMGS4chVEvac5, "MGS_4CH_OPEN_VEVAC5", "MGS_4CH_CLOSE_VEVAC5"},
        {"OpenMGS4chGas1", &TKyrCom::OpenMGS4chGas1, "MGS_4CH_OPEN_GAS1", "MGS_4CH_CLOSE_GAS1"},
        {"OpenMGS4chGas2", &TKyrCom::OpenMGS4chGas2, "MGS_4CH_OPEN_GAS2", "MGS_4CH_CLOSE_GAS2"},
        {"OpenMGS4chGas3", &TKyrCom::OpenMGS4chGas3, "MGS_4CH_OPEN_GAS3", "MGS_4CH_CLOSE_GAS3"},
        {"OpenMGS4chGas4", &TKyrCom::OpenMGS4chGas4, "MGS_4CH_OPEN_GAS4", "MGS_4CH_CLOSE_GAS4"},
        {"OpenMGSGunVEvac0", &TKyrCom::OpenMGSGunVEvac0, "MGS_GUN_OPEN_VEVAC0", "MGS_GUN_CLOSE_VEVAC0"},
        {"OpenMGSGunVEvac1", &TKyrCom::OpenMGSGunVEvac1, "MGS_GUN_OPEN_VEVAC1", "MGS_GUN_CLOSE_VEVAC1"},
        {"OpenMGSGunVEvac2", &TKyrCom::OpenMGSGunVEvac2, "MGS_GUN_OPEN_VEVAC2", "MGS_GUN_CLOSE_VEVAC2"},
        {"SetFrameLock", &TKyrCom::SetFrameLock, "SE_FRAME_LOCK_ON", "SE_FRAME_LOCK_OFF"},
        {"SetEChuck", &TKyrCom::SetEChuck, "SE_ECHUCK_ON", "SE_ECHUCK_OFF"},
    };
    for (const PairCase& k : cases) {
        // Without the clear, the record would still hold the calls of the rows before and the
        // exact two-entry comparison would fail from the second row on.
        sim().clearCalls();
        k.op(com(), true);
        k.op(com(), false);
        // The comparison uses the whole record and not just the vacuum texts, so an extra call to
        // another server fails the row as well. SetLight, for example, must leave exactly
        // ISockVacuum.7(LIGHT_ON) and then ISockVacuum.7(LIGHT_OFF).
        EXPECT_EQ(record(), (QStringList{QStringLiteral("ISockVacuum.7(%1)").arg(k.whenTrue),
                                         QStringLiteral("ISockVacuum.7(%1)").arg(k.whenFalse)}))
            << k.name;
    }
}

TEST_F(KyrComVacuumCommands, OneShotCommandsSendOnlyForTheirStartingArgument)
{
    // False does not mean stop for the degas commands, and the lift knows just 1 for up and 0 for
    // down. Arguments such as 2 and 255 must be dropped without any call, which the empty record
    // proves before the valid calls follow.
    com().StartGasDegas(false);
    com().StartGas2Degas(false);
    com().MoveLift(2);
    com().MoveLift(255);
    EXPECT_TRUE(record().isEmpty());
    com().StartGasDegas(true);
    com().StartGas2Degas(true);
    com().MoveLift(1);
    com().MoveLift(0);
    EXPECT_EQ(sent(), (QStringList{"DEGAS_GAS", "DEGAS_GAS2", "LIFT_UP", "LIFT_DOWN"}));
}

TEST_F(KyrComVacuumCommands, ResetArmSendsBothCommandsTwentyMillisecondsApart)
{
    // The exact 20 ms works because the tick count here moves by the waits the code asks for. The
    // same holds for the other elapsed-time checks in these tests.
    const int64_t start = GetTickCount();
    com().ResetArm();
    EXPECT_EQ(sent(), (QStringList{"RESET_ARM", "CS_REFRESH"}));
    EXPECT_EQ(GetTickCount() - start, 20);
}

TEST_F(KyrComVacuumCommands, OpeningTheIonGunValveSelectsOpticsZeroFirstOnBothPaths)
{
    // On the normal path the optics call with 0 must come before the text that opens the valve, so
    // the record is compared in order and across both servers.
    com().OpenIGValve(true);
    EXPECT_EQ(record(), (QStringList{"ISockOptics.21(0)", "ISockVacuum.7(VOPEN_IG)"}));
    sim().clearCalls();
    // With a tilted column the valve is a port bit instead of a text: 1540 is port 0x604 and 16384
    // is bit 0x4000, set through slot 13. The optics call still comes first.
    com().TiltFibColumn = true;
    com().OpenIGValve(true);
    EXPECT_EQ(record(), (QStringList{"ISockOptics.21(0)", "ISockHard3.13(1540,16384)"}));
    // This read is served by the port bit just set, so it is true without any waiting. On the
    // normal path the valve word passes through a travelling state first.
    EXPECT_TRUE(com().IsIGValveOpen());
}

TEST_F(KyrComVacuumCommands, ClosingTheIonGunValveTellsTheOpticsServerFiveSecondsLater)
{
    // Both paths must close the valve first and tell the optics server afterwards. They differ in
    // the close itself: slot 14 clears the port bit when tilted, otherwise the vacuum server gets
    // VCLOSE_IG.
    for (bool tilt : {false, true}) {
        com().TiltFibColumn = tilt;
        sim().clearCalls();
        const int64_t start = GetTickCount();
        com().OpenIGValve(false);
        EXPECT_EQ(GetTickCount() - start, 5000) << tilt;
        const QString close = tilt ? "ISockHard3.14(1540,16384)" : "ISockVacuum.7(VCLOSE_IG)";
        // The simulated instrument's own refreshes run while the GUI waits; only the link's calls count.
        QStringList calls = record();
        EXPECT_EQ(calls, (QStringList{close, "ISockOptics.28(-1)"})) << tilt;
    }
    // The loop ends with the tilted setting in force, so this check reads the port bit and not the
    // valve word.
    EXPECT_FALSE(com().IsIGValveOpen());
}

TEST_F(KyrComVacuumCommands, ClosingTheIonGunValveBlocksItsThreadSoNoTimerUsesTheLinkMeanwhile)
{
    // A status tick of the program that reads the link, as the start-up
    // monitor's and the processing view's timers do.
    int ticks = 0;
    TTimer status;
    // At 250 ms the timer falls due about twenty times within the five seconds of the close, so a
    // wait that handled messages would be sure to show up in the tick count.
    status.setInterval(250);
    status.OnTimer = [&] {
        ++ticks;
        (void)com().IsIGValveOpen();
    };
    status.setEnabled(true);
    sim().clearCalls();
    const int64_t start = GetTickCount();
    com().OpenIGValve(false);
    EXPECT_EQ(GetTickCount() - start, 5000);
    // Zero ticks show that the wait inside OpenIGValve does not dispatch messages. Replacing it
    // with a message-handling wait would let timer code enter the link between the close and the
    // optics call.
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(record(), (QStringList { "ISockVacuum.7(VCLOSE_IG)", "ISockOptics.28(-1)" }));
    // The timer that came due runs at the thread's next wait.
    WaitWithMessages(1);
    // At least one tick is enough: how many overdue intervals are delivered together is not part
    // of what is being checked.
    EXPECT_GE(ticks, 1);
}

TEST_F(KyrComVacuumCommands, DirectGasControlDrivesThePortsInSequenceAndSendsNoText)
{
    // In this mode the multi-gas commands and read-backs work on output ports instead of sending
    // texts and reading status words.
    com().GisCtrlMode = true;
    int64_t start = GetTickCount();
    com().OpenMGSLine3(true);
    EXPECT_EQ(record(), (QStringList{"ISockHard3.13(2818,4)", "ISockHard3.13(2817,8)"}));
    EXPECT_EQ(GetTickCount() - start, 100);
    EXPECT_TRUE(com().IsMGSLine3Open());
    // The read-back must ask the port itself through slot 17 with the line's own mask, so the last
    // such call is compared with port 0xB01 and bit 0x8.
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 17).back().args, (QVariantList{0xB01, 0x8}));

    // Both valves are opened so that closing the second can be shown to leave the first one's bit
    // alone.
    com().OpenMGS4chVEvac1(true);
    com().OpenMGS4chVEvac2(true);
    sim().clearCalls();
    start = GetTickCount();
    com().OpenMGS4chVEvac2(false);
    // Closing valve 2 clears bit 0x1 before its own bit 0x80, which is 128 in the record. The
    // order matters as much as the masks.
    EXPECT_EQ(record(), (QStringList{"ISockHard3.14(2817,1)", "ISockHard3.14(2817,128)"}));
    EXPECT_EQ(GetTickCount() - start, 100);
    EXPECT_TRUE(com().IsMGS4chVEvac1Open());  // bit 0x40 as it was
    EXPECT_FALSE(com().IsMGS4chVEvac2Open());
    EXPECT_EQ(sim().outputPort(0xB01) & 0x1, 0);  // the shared valve closed with valve 2

    sim().clearCalls();
    com().OpenMGSLine3(false);
    com().OpenMGS4chGas3(true);
    com().LowerMGSNozzle(true);
    EXPECT_EQ(record(), (QStringList{"ISockHard3.14(2818,4)", "ISockHard3.14(2817,8)", "ISockHard3.13(2817,2048)",
                                     "ISockHard3.13(2817,4096)"}));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(KyrComVacuumCommands, DirectGasControlReadBacksTestTheirPortBits)
{
    struct Case {
        const char* name;
        std::function<bool(TKyrCom&)> read;
        int bit;
    };
    // The bits do not follow the numbering of the gases: gas 3 and gas 4 sit at 0x800 and 0x400,
    // below gas 1 and gas 2 at 0x2000 and 0x4000. Take the mask from this table and do not compute
    // it from the number.
    const std::vector<Case> cases{
        {"nozzle", &TKyrCom::IsMGSNozzleDown, 0x1000},
        {"line 1", &TKyrCom::IsMGSLine1Open, 0x2},
        {"line 2", &TKyrCom::IsMGSLine2Open, 0x4},
        {"line 3", &TKyrCom::IsMGSLine3Open, 0x8},
        {"line 4", &TKyrCom::IsMGSLine4Open, 0x10},
        {"line 5", &TKyrCom::IsMGSLine5Open, 0x20},
        {"evac 1", &TKyrCom::IsMGS4chVEvac1Open, 0x40},
        {"evac 2", &TKyrCom::IsMGS4chVEvac2Open, 0x80},
        {"evac 3", &TKyrCom::IsMGS4chVEvac3Open, 0x100},
        {"evac 4", &TKyrCom::IsMGS4chVEvac4Open, 0x200},
        {"gas 1", &TKyrCom::IsMGS4chGas1Open, 0x2000},
        {"gas 2", &TKyrCom::IsMGS4chGas2Open, 0x4000},
        {"gas 3", &TKyrCom::IsMGS4chGas3Open, 0x800},
        {"gas 4", &TKyrCom::IsMGS4chGas4Open, 0x400},
    };
    com().GisCtrlMode = true;
    for (const Case& k : cases) {
        com().ClearPortBits(0xB01, 0xFFFF);
        EXPECT_FALSE(k.read(com())) << k.name;
        com().SetPortBits(0xB01, 0xFFFF & ~k.bit);
        EXPECT_FALSE(k.read(com())) << k.name;
        com().SetPortBits(0xB01, k.bit);
        EXPECT_TRUE(k.read(com())) << k.name;
    }
    // The status words are not consulted in this mode.
    putItem(6, 47, SimValue::word(1));
    com().ClearPortBits(0xB01, 0xFFFF);
    EXPECT_FALSE(com().IsMGSLine1Open());
}

TEST_F(KyrComVacuumCommands, ReadBacksTestTheirWordsAsTheirTablesSay)
{
    // Names a word by table and index and lists which stored values must read true or false.
    struct Case {
        const char* name;
        std::function<bool(TKyrCom&)> read;
        int table;
        int index;
        std::vector<std::pair<int, bool>> values;
    };
    // Three rules recur in the table. eq1 accepts exactly 1, eq2 accepts exactly 2, and nz accepts
    // any of its non-zero samples including 0xFFFF. The difference matters for words with
    // in-between states: a sub valve word of 1 means travelling and must not read open.
    const auto eq1 = std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}, {3, false}};
    const auto eq2 = std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, true}, {3, false}};
    const auto nz = std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, true}, {0xFFFF, true}};
    const std::vector<Case> cases{
        {"light", &TKyrCom::IsLightOn, 6, 6, eq1},
        {"IG valve", &TKyrCom::IsIGValveOpen, 7, 20, eq2},
        {"sub valve", &TKyrCom::IsSubValveOpen, 7, 9, eq2},
        {"SEFE valve", &TKyrCom::IsSEFEValveOpen, 7, 32, eq2},
        {"SEFE baking valve", &TKyrCom::IsSEFEBakingValveOpen, 7, 44, eq2},
        {"gas valve", &TKyrCom::IsGasValveOpen, 7, 31, nz},
        {"gas 2 valve", &TKyrCom::IsGas2ValveOpen, 7, 38, nz},
        {"gas gun", &TKyrCom::IsGasGunDown, 6, 4, eq1},
        {"degassing", &TKyrCom::IsGasDegassing, 6, 5, eq1},
        {"sub door", &TKyrCom::IsSubDoorOpen, 6, 11, eq1},
        {"E-chuck", &TKyrCom::IsEChuckOn, 6, 14, eq1},
        {"sample", &TKyrCom::IsSampleDetected, 6, 25, eq1},
        {"gas 2 gun", &TKyrCom::IsGas2GunDown, 6, 42, eq1},
        {"gas 2 degassing", &TKyrCom::IsGas2Degassing, 6, 43, eq1},
        {"lift up", &TKyrCom::IsLiftUp, 6, 44, eq1},
        {"lift down", &TKyrCom::IsLiftDown, 6, 44, {{1, false}, {2, false}, {3, true}, {0, false}}},
        {"nozzle", &TKyrCom::IsMGSNozzleDown, 6, 46, eq1},
        {"line 1", &TKyrCom::IsMGSLine1Open, 6, 47, nz},
        {"line 5", &TKyrCom::IsMGSLine5Open, 6, 51, nz},
        {"W gas", &TKyrCom::IsMGSWGasOpen, 6, 52, nz},
        {"V evac", &TKyrCom::IsMGSVEvacOpen, 6, 53, nz},
        {"MGS gas", &TKyrCom::IsMGSGasOpen, 6, 59, nz},
        {"4ch evac 1", &TKyrCom::IsMGS4chVEvac1Open, 6, 61, nz},
        {"4ch evac 4", &TKyrCom::IsMGS4chVEvac4Open, 6, 64, nz},
        {"4ch gas 1", &TKyrCom::IsMGS4chGas1Open, 6, 65, nz},
        {"4ch gas 4", &TKyrCom::IsMGS4chGas4Open, 6, 68, nz},
        {"line 6", &TKyrCom::IsMGSLine6Open, 6, 100, nz},
        {"line 7", &TKyrCom::IsMGSLine7Open, 6, 101, nz},
        {"line 8", &TKyrCom::IsMGSLine8Open, 6, 102, nz},
        {"4ch evac 5", &TKyrCom::IsMGS4chVEvac5Open, 6, 106, nz},
        {"gun evac 1", &TKyrCom::IsMGSGunEvacV1Open, 6, 110, nz},
        {"gun evac 2", &TKyrCom::IsMGSGunEvacV2Open, 6, 111, nz},
        {"status 102", &TKyrCom::IsMGSStatus102On, 6, 102, nz},
        {"not ready", &TKyrCom::IsVacuumNotReady, 6, 9, {{1, false}, {0, true}, {2, true}}},
    };
    for (const Case& k : cases)
        for (const auto& [value, expected] : k.values) {
            // The value is planted in the block directly, so the accessor's rule is tested apart
            // from what the simulated plant would publish.
            putItem(k.table, k.index, SimValue::word(value));
            EXPECT_EQ(k.read(com()), expected) << k.name << " with " << value;
        }
}

TEST_F(KyrComVacuumCommands, CodeReadBacksPassTheServersCodesUnchanged)
{
    struct Case {
        std::function<int32_t(TKyrCom&)> read;
        int index;
    };
    const std::vector<Case> cases{{&TKyrCom::GetMainChamberState, 0}, {&TKyrCom::GetSubChamberState, 1},
                                  {&TKyrCom::GetIonChamberState, 2},  {&TKyrCom::GetHolderPosition, 3},
                                  {&TKyrCom::GetArmPosition, 7},      {&TKyrCom::GetFrameLockState, 70}};
    for (const Case& k : cases) {
        // Stored as a word, -2 has the bit pattern 0xFFFE. The accessors return 32-bit integers,
        // so sign extension would give -2 where 65534 is expected.
        putItem(6, k.index, SimValue::word(-2));  // 0xFFFE, zero-extended
        EXPECT_EQ(k.read(com()), 0xFFFE) << k.index;
        EXPECT_EQ(com().GetVacuumStatus(k.index), 0xFFFE);
    }
    putItem(7, 200, SimValue::word(7));
    EXPECT_EQ(com().GetValveState(200), 7);
    // The stage lock is bit 0x400 of the 32-bit item 5.7. The second value, 0xBFF, has every lower
    // bit and the next higher one set but not this one, so a plain non-zero test or a wrong mask
    // would fail.
    putItem(5, 7, SimValue::int32(0x400));
    EXPECT_TRUE(com().IsStageLockBit());
    putItem(5, 7, SimValue::int32(0x3FF | 0x800));
    EXPECT_FALSE(com().IsStageLockBit());
}

TEST_F(KyrComVacuumCommands, TheTiltedColumnsMachineIsNeverNotReadyAndReadsTheIonGunValvePort)
{
    com().TiltFibColumn = true;
    // A zero here makes the normal machine report not ready, as the read-back table shows. The
    // tilted machine must ignore the word.
    putItem(6, 9, SimValue::word(0));
    EXPECT_FALSE(com().IsVacuumNotReady());
    // The valve word says open, yet the answer must be false until bit 0x4000 of port 0x604 is
    // set.
    putItem(7, 20, SimValue::word(2));
    EXPECT_FALSE(com().IsIGValveOpen());
    com().SetPortBits(0x604, 0x4000);
    EXPECT_TRUE(com().IsIGValveOpen());
}

TEST_F(KyrComVacuumCommands, EveryErrorCodeHasItsTextAndOtherCodesLeaveTheTextAlone)
{
    // The texts are compared exactly, down to the blank at the end of the text for code 2. The
    // last two rows lie just outside the known range of 0 to 29 on either side.
    const std::vector<std::pair<int, QString>> cases{
        {0, "Error None."},
        {1, "Gas Pressure Error"},
        {2, "Can't close gate-valve(Sub-Chamber) "},
        {3, "Vacuum Error(Main) SP1"},
        {4, "Vacuum Sensor Error"},
        {5, "V5 Valve Sensor Error"},
        {6, "Cassette Arm Position Error"},
        {7, "Vacuum Error(Ion) SP1"},
        {8, "Ion Chamber Error"},
        {9, "Main Chamber Error"},
        {10, "Sub Chamber Error"},
        {11, "TMP1 Error"},
        {12, "TMP2 Error"},
        {13, "Vacuum Error(Main) SP2"},
        {14, "Vacuum Error PI2"},
        {15, "Vacuum Error PI3"},
        {16, "Sub Shamber Gate Sensor Error"},
        {17, "Cassette Position Error"},
        {18, "V8 Valve Sensor Error"},
        {19, "TFE-GUN Error"},
        {20, "Vacuum Error(SEM-Ion2) SP1"},
        {21, "Vacuum Error(SEM-Ion3) SP1"},
        {22, "Ion Pump1 Error"},
        {23, "Ion Pump2 Error"},
        {24, "Ion Pump3 Error"},
        {25, "Vacuum Error(Main) PE2"},
        {26, "Dry Pump Error"},
        {27, "V6 Valve Sensor Error"},
        {28, "Rod Sensor Error"},
        {29, "Gas Gun Operation Error"},
        {30, "as passed"},
        {-1, "as passed"},
    };
    for (const auto& [code, expected] : cases) {
        sim().setVacuumError(code);
        EXPECT_EQ(com().GetVacuumErrorCode(), code);
        // The marker text makes an untouched string visible. For codes 30 and -1 it must survive
        // the call, so a caller that passes an empty string gets an empty string back.
        QString text = "as passed";
        com().GetVacuumErrorText(text);
        EXPECT_EQ(text, expected) << code;
    }
}

// ---------------------------------------------------------------- the simulated plant

TEST_F(KyrComVacuumCommands, ThePlantStartsEvacuatedWithGatesShutAndTheHolderOnTheStage)
{
    // The chamber codes, as the pumping test walks through them, are 0 vented, 1 venting, 4
    // roughing, 2 rough vacuum and 3 high vacuum. The transfer and interlock tests build on this
    // starting state.
    EXPECT_EQ(com().GetMainChamberState(), 3);
    EXPECT_EQ(com().GetSubChamberState(), 3);
    EXPECT_EQ(com().GetIonChamberState(), 3);
    // Holder positions are 1 in the sub-chamber, 2 on the arm and 3 on the stage. Arm positions
    // are 1 withdrawn, 2 travelling and 3 fully in.
    EXPECT_EQ(com().GetHolderPosition(), 3);
    EXPECT_EQ(com().GetArmPosition(), 1);
    EXPECT_EQ(com().GetFrameLockState(), 2);
    EXPECT_FALSE(com().IsVacuumNotReady());
    EXPECT_TRUE(com().IsSampleDetected());
    EXPECT_FALSE(com().IsSubValveOpen());
    EXPECT_FALSE(com().IsIGValveOpen());
    EXPECT_TRUE(com().IsLiftDown());
    EXPECT_EQ(com().GetVacuumErrorCode(), 0);
}

TEST_F(KyrComVacuumCommands, SwitchedWordsFollowTheirCommandAtOnce)
{
    // Pairs a switching command with its accessor and its word in table 6. The accessor may be
    // null when a word has none in this table.
    struct Case {
        std::function<void(TKyrCom&, bool)> op;
        std::function<bool(TKyrCom&)> read;
        int index;
    };
    const std::vector<Case> cases{
        {&TKyrCom::SetLight, &TKyrCom::IsLightOn, 6},
        {&TKyrCom::SetEChuck, &TKyrCom::IsEChuckOn, 14},
        {&TKyrCom::OpenMGSLine1, &TKyrCom::IsMGSLine1Open, 47},
        {&TKyrCom::OpenMGSLine2, &TKyrCom::IsMGSLine2Open, 48},
        {&TKyrCom::OpenMGSLine3, &TKyrCom::IsMGSLine3Open, 49},
        {&TKyrCom::OpenMGSLine4, &TKyrCom::IsMGSLine4Open, 50},
        {&TKyrCom::OpenMGSLine5, &TKyrCom::IsMGSLine5Open, 51},
        {&TKyrCom::OpenMGSLine6, &TKyrCom::IsMGSLine6Open, 100},
        {&TKyrCom::OpenMGSLine7, &TKyrCom::IsMGSLine7Open, 101},
        {&TKyrCom::OpenMGSWGas, &TKyrCom::IsMGSWGasOpen, 52},
        {&TKyrCom::OpenMGSVEvac, &TKyrCom::IsMGSVEvacOpen, 53},
        {&TKyrCom::OpenMGS4chVEvac1, &TKyrCom::IsMGS4chVEvac1Open, 61},
        {&TKyrCom::OpenMGS4chVEvac2, &TKyrCom::IsMGS4chVEvac2Open, 62},
        {&TKyrCom::OpenMGS4chVEvac3, &TKyrCom::IsMGS4chVEvac3Open, 63},
        {&TKyrCom::OpenMGS4chVEvac4, &TKyrCom::IsMGS4chVEvac4Open, 64},
        {&TKyrCom::OpenMGS4chVEvac5, &TKyrCom::IsMGS4chVEvac5Open, 106},
        {&TKyrCom::OpenMGS4chGas1, &TKyrCom::IsMGS4chGas1Open, 65},
        {&TKyrCom::OpenMGS4chGas2, &TKyrCom::IsMGS4chGas2Open, 66},
        {&TKyrCom::OpenMGS4chGas3, &TKyrCom::IsMGS4chGas3Open, 67},
        {&TKyrCom::OpenMGS4chGas4, &TKyrCom::IsMGS4chGas4Open, 68},
        {&TKyrCom::OpenMGSGunVEvac0, nullptr, 109},
        {&TKyrCom::OpenMGSGunVEvac1, &TKyrCom::IsMGSGunEvacV1Open, 110},
        {&TKyrCom::OpenMGSGunVEvac2, &TKyrCom::IsMGSGunEvacV2Open, 111},
    };
    for (const Case& k : cases) {
        // There is no wait between command and check on purpose: these words must change within
        // the call, unlike valves, guns and chambers, which take time.
        k.op(com(), true);
        EXPECT_EQ(block6(k.index), 1) << k.index;
        // OpenMGSGunVEvac0 has a null accessor, and calling an empty std::function throws
        // std::bad_function_call. Its word 6.109 is still checked through the block.
        if (k.read) {
            EXPECT_TRUE(k.read(com())) << k.index;
        }
        k.op(com(), false);
        EXPECT_EQ(block6(k.index), 0) << k.index;
        if (k.read) {
            EXPECT_FALSE(k.read(com())) << k.index;
        }
    }
}

TEST_F(KyrComVacuumCommands, ValvesTravelBeforeTheyReportOpenOrClosed)
{
    struct Case {
        std::function<void(TKyrCom&, bool)> op;
        std::function<bool(TKyrCom&)> read;
        int index;
    };
    const std::vector<Case> cases{
        {&TKyrCom::OpenSubValve, &TKyrCom::IsSubValveOpen, 9},
        {&TKyrCom::OpenIGValve, &TKyrCom::IsIGValveOpen, 20},
        {&TKyrCom::OpenSEFEValve, &TKyrCom::IsSEFEValveOpen, 32},
        {&TKyrCom::OpenSEFEBakingValve, &TKyrCom::IsSEFEBakingValveOpen, 44},
    };
    for (const Case& k : cases) {
        // The valve word goes from 0 for shut through 1 for travelling to 2 for open. At 1 the
        // accessor must still say closed, so code that waits for the valve cannot go ahead too
        // early.
        k.op(com(), true);
        EXPECT_EQ(block7(k.index), 1) << k.index;
        EXPECT_FALSE(k.read(com())) << k.index;
        // The extra 100 ms puts the check clear of the moment the travel ends.
        WaitWithMessages(SimInstrument::kVacuumValveTravelMs + 100);
        EXPECT_EQ(block7(k.index), 2) << k.index;
        EXPECT_TRUE(k.read(com())) << k.index;
    }
    com().OpenSubValve(false);
    WaitWithMessages(SimInstrument::kVacuumValveTravelMs + 100);
    EXPECT_EQ(block7(9), 0);
    com().OpenIGValve(false);  // waits 5 s: the valve is shut by then
    EXPECT_EQ(block7(20), 0);
}

TEST_F(KyrComVacuumCommands, ChambersPumpDownThroughRoughVacuumAndVentOverTime)
{
    // The state changes to venting within the call, and the machine counts as not ready from that
    // moment, before the pressure has reached 1.0e5.
    com().EvacMainChamber(false);
    EXPECT_EQ(com().GetMainChamberState(), 1);
    EXPECT_TRUE(com().IsVacuumNotReady());
    WaitWithMessages(SimInstrument::kChamberVentMs + 100);
    EXPECT_EQ(com().GetMainChamberState(), 0);
    EXPECT_DOUBLE_EQ(com().GetVacuumPressure(), 1.0e5);

    com().EvacMainChamber(true);
    EXPECT_EQ(com().GetMainChamberState(), 4);
    WaitWithMessages(SimInstrument::kChamberRoughingMs + 100);
    EXPECT_EQ(com().GetMainChamberState(), 2);
    // Rough vacuum, state 2, is not enough for the main chamber: the not-ready flag drops when
    // state 3 is reached.
    EXPECT_TRUE(com().IsVacuumNotReady());
    // No margin is added here, because the 100 ms waited beyond the roughing time already counts
    // towards this stage.
    WaitWithMessages(SimInstrument::kChamberHighVacuumMs);
    EXPECT_EQ(com().GetMainChamberState(), 3);
    EXPECT_FALSE(com().IsVacuumNotReady());
    EXPECT_DOUBLE_EQ(com().GetVacuumPressure(), 1.0e-4);

    // The main chamber is back at high vacuum by now, so a not-ready answer after this vent comes
    // from the ion chamber alone.
    com().EvacIonChamber(false);
    WaitWithMessages(SimInstrument::kChamberVentMs + 100);
    EXPECT_EQ(com().GetIonChamberState(), 0);
    EXPECT_TRUE(com().IsVacuumNotReady());
}

TEST_F(KyrComVacuumCommands, VentingTheMainChamberShutsTheIonGunValveFirst)
{
    com().OpenIGValve(true);
    WaitWithMessages(SimInstrument::kVacuumValveTravelMs + 100);
    // Without this check the closed valve seen after the vent command could simply be one that had
    // not opened.
    ASSERT_TRUE(com().IsIGValveOpen());
    com().EvacMainChamber(false);
    // The valve reads shut right after the vent command, with no wait, and its word is already 0
    // instead of showing a travelling state.
    EXPECT_FALSE(com().IsIGValveOpen());
    EXPECT_EQ(block7(20), 0);
    // With the chamber vented the valve refuses to open.
    WaitWithMessages(SimInstrument::kChamberVentMs + 100);
    // The call itself reports nothing about the refusal. It shows up in the valve staying shut
    // after its full travel time and in error code 9, whose text is checked below.
    com().OpenIGValve(true);
    WaitWithMessages(SimInstrument::kVacuumValveTravelMs + 100);
    EXPECT_FALSE(com().IsIGValveOpen());
    QString text;
    com().GetVacuumErrorText(text);
    EXPECT_EQ(text, "Main Chamber Error");
}

TEST_F(KyrComVacuumCommands, ASampleIsUnloadedToTheSubChamberAndLoadedBack)
{
    std::vector<int> events;
    com().OnSystemEvent = [&](int32_t code) { events.push_back(code); };
    const int travel = SimInstrument::kTransferArmTravelMs + 100;

    // The gate must be fully open before the arm moves: a load with the gate shut is refused with
    // code 6, as the interlock test shows.
    com().OpenSubValve(true);
    WaitWithMessages(SimInstrument::kVacuumValveTravelMs + 100);
    // Unloading picks the holder up at the far end, so it counts as on the arm once the travel is
    // over, and sample detection drops with it. Withdrawing the arm then leaves the holder in the
    // sub-chamber.
    com().MoveUnloadArm(true);
    EXPECT_EQ(com().GetArmPosition(), 2);
    WaitWithMessages(travel);
    EXPECT_EQ(com().GetArmPosition(), 3);
    EXPECT_EQ(com().GetHolderPosition(), 2);  // on the arm
    EXPECT_FALSE(com().IsSampleDetected());
    com().MoveUnloadArm(false);
    WaitWithMessages(travel);
    EXPECT_EQ(com().GetArmPosition(), 1);
    EXPECT_EQ(com().GetHolderPosition(), 1);

    // The order of this exchange is forced by the interlocks. The gate shuts before the vent (code
    // 10 otherwise), the vent ends before the door opens (code 10), and the door closes before
    // pumping (code 16).
    com().OpenSubValve(false);
    WaitWithMessages(SimInstrument::kVacuumValveTravelMs + 100);
    com().EvacSubChamber(false);
    WaitWithMessages(SimInstrument::kChamberVentMs + 100);
    com().OpenSEDoor(true);
    EXPECT_TRUE(com().IsSubDoorOpen());
    com().OpenSEDoor(false);
    com().EvacSubChamber(true);
    WaitWithMessages(SimInstrument::kChamberRoughingMs + 100);
    EXPECT_EQ(com().GetSubChamberState(), 2);

    // The gate opens here with the sub-chamber at state 2, so the transfer does not have to wait
    // for high vacuum there.
    com().OpenSubValve(true);
    WaitWithMessages(SimInstrument::kVacuumValveTravelMs + 100);
    // Loading differs from unloading in that the holder is on the arm as soon as the command is
    // given, and reaches the stage when the travel ends.
    com().MoveLoadArm(true);
    EXPECT_EQ(com().GetHolderPosition(), 2);
    WaitWithMessages(travel);
    EXPECT_EQ(com().GetHolderPosition(), 3);
    EXPECT_TRUE(com().IsSampleDetected());
    com().MoveLoadArm(false);
    WaitWithMessages(travel);
    EXPECT_EQ(com().GetArmPosition(), 1);
    EXPECT_EQ(com().GetVacuumErrorCode(), 0);
    // Lets event handlers that are still queued run before the events are counted.
    QCoreApplication::processEvents();
    // The four changes are 3 to 2 and 2 to 1 while unloading, then 1 to 2 and 2 to 3 while
    // loading. Other event codes may be in the list and are not counted.
    EXPECT_EQ(std::count(events.begin(), events.end(), 1130), 4);  // holder position changes
}

TEST_F(KyrComVacuumCommands, InterlocksRefuseWhatThePlantCannotDoAndSayWhy)
{
    // setUp brings the plant to the state where op must be refused, and code is the vacuum error
    // that op has to leave behind.
    struct Case {
        const char* name;
        std::function<void(TKyrCom&)> setUp;
        std::function<void(TKyrCom&)> op;
        int code;
    };
    const int valveTime = SimInstrument::kVacuumValveTravelMs + 100;
    // The codes tell similar refusals apart. A load gives 6 when the gate is shut but 17 when the
    // gate is open and the sub-chamber holds no holder, which is the starting state because the
    // holder is on the stage.
    const std::vector<Case> cases{
        {"load with the gate shut", [](TKyrCom&) {}, [](TKyrCom& c) { c.MoveLoadArm(true); }, 6},
        {"load without a holder in the sub-chamber",
         [&](TKyrCom& c) {
             c.OpenSubValve(true);
             WaitWithMessages(valveTime);
         },
         [](TKyrCom& c) { c.MoveLoadArm(true); }, 17},
        {"close the gate on the arm",
         [&](TKyrCom& c) {
             c.OpenSubValve(true);
             WaitWithMessages(valveTime);
             // The arm is left fully in, through the gate, so the close that follows would strike
             // it. The plant answers with code 2 and leaves the gate alone.
             c.MoveUnloadArm(true);
             WaitWithMessages(SimInstrument::kTransferArmTravelMs + 100);
         },
         [](TKyrCom& c) { c.OpenSubValve(false); }, 2},
        {"vent the sub-chamber through the open gate",
         [&](TKyrCom& c) {
             c.OpenSubValve(true);
             WaitWithMessages(valveTime);
         },
         [](TKyrCom& c) { c.EvacSubChamber(false); }, 10},
        {"open the door under vacuum", [](TKyrCom&) {}, [](TKyrCom& c) { c.OpenSEDoor(true); }, 10},
        {"gas onto a raised gun", [](TKyrCom&) {}, [](TKyrCom& c) { c.OpenGasValve(true); }, 29},
        {"gas 2 onto a raised gun", [](TKyrCom&) {}, [](TKyrCom& c) { c.OpenGas2Valve(true); }, 29},
        {"multi-gas onto a raised nozzle", [](TKyrCom&) {}, [](TKyrCom& c) { c.OpenMGSGas(true); }, 29},
        {"ion-gun valve onto a vented ion chamber",
         [](TKyrCom& c) {
             c.EvacIonChamber(false);
             WaitWithMessages(SimInstrument::kChamberVentMs + 100);
         },
         [](TKyrCom& c) { c.OpenIGValve(true); }, 8},
        {"pump down with the door open",
         [](TKyrCom& c) {
             // Writing the sub-chamber state as vented lets the door open straight away, without a
             // vent and its waiting time.
             sim().setVacuumStatus(1, 0);
             c.OpenSEDoor(true);
         },
         [](TKyrCom& c) { c.EvacSubChamber(true); }, 16},
    };
    for (const Case& k : cases) {
        // A fresh plant, published in the same blocks.
        sim().reset();
        sim().attachBlocks(&blocks_->writer());
        k.setUp(com());
        // The setup has to pass without a fault of its own, otherwise the code found after op
        // could come from the preparation.
        ASSERT_EQ(com().GetVacuumErrorCode(), 0) << k.name;
        // A refusal must change nothing but the error code. Words 0 to 111 of table 6 are saved
        // just before op and compared after the length of a chamber vent, so that a process
        // started in spite of the refusal has time to show.
        std::vector<int> before;
        for (int i = 0; i <= 111; ++i)
            before.push_back(block6(i));
        k.op(com());
        EXPECT_EQ(com().GetVacuumErrorCode(), k.code) << k.name;
        WaitWithMessages(SimInstrument::kChamberVentMs);
        for (int i = 0; i <= 111; ++i)
            EXPECT_EQ(block6(i), before[i]) << k.name << " changed 6." << i;
        // Reset and refresh clear the fault.
        com().ResetArm();
        EXPECT_EQ(com().GetVacuumErrorCode(), 0) << k.name;
    }
}

TEST_F(KyrComVacuumCommands, GasGunsTravelAndRaisingOneShutsItsGasFirst)
{
    // Groups a gun with the gas valve that depends on it. gunIndex is the gun's word in table 6,
    // which reads 0 when raised, 2 when travelling and 1 when down.
    struct Case {
        std::function<void(TKyrCom&, bool)> lower;
        std::function<bool(TKyrCom&)> down;
        std::function<void(TKyrCom&, bool)> gas;
        std::function<bool(TKyrCom&)> gasOpen;
        int gunIndex;
    };
    const std::vector<Case> cases{
        {&TKyrCom::LowerGasGun, &TKyrCom::IsGasGunDown, &TKyrCom::OpenGasValve, &TKyrCom::IsGasValveOpen, 4},
        {&TKyrCom::LowerGas2Gun, &TKyrCom::IsGas2GunDown, &TKyrCom::OpenGas2Valve, &TKyrCom::IsGas2ValveOpen, 42},
        {&TKyrCom::LowerMGSNozzle, &TKyrCom::IsMGSNozzleDown, &TKyrCom::OpenMGSGas, &TKyrCom::IsMGSGasOpen, 46},
    };
    for (const Case& k : cases) {
        k.lower(com(), true);
        EXPECT_EQ(block6(k.gunIndex), 2) << k.gunIndex;
        EXPECT_FALSE(k.down(com()));
        WaitWithMessages(SimInstrument::kGasGunTravelMs + 100);
        EXPECT_TRUE(k.down(com())) << k.gunIndex;
        // The gas may be opened now because the gun has arrived. On a raised gun the same call is
        // refused with code 29.
        k.gas(com(), true);
        EXPECT_TRUE(k.gasOpen(com())) << k.gunIndex;
        k.lower(com(), false);
        // Checked before any wait: the gas must be shut as soon as the gun is told to rise, not
        // when it reaches the top.
        EXPECT_FALSE(k.gasOpen(com())) << k.gunIndex;
        WaitWithMessages(SimInstrument::kGasGunTravelMs + 100);
        EXPECT_EQ(block6(k.gunIndex), 0) << k.gunIndex;
    }
    EXPECT_EQ(com().GetVacuumErrorCode(), 0);
}

TEST_F(KyrComVacuumCommands, DuringAnnouncedValveWorkTheMultiGasValveOpensOntoTheRaisedNozzle)
{
    // The injector is evacuated with its nozzle up: the sequence announces
    // its valve work, and only then does the controller let the gas valve
    // open onto the raised nozzle. The single injectors keep their interlock.
    ASSERT_FALSE(com().IsMGSNozzleDown());
    com().SetValveWork(kWordTrue);
    com().OpenMGSGas(true);
    EXPECT_TRUE(com().IsMGSGasOpen());
    EXPECT_EQ(com().GetVacuumErrorCode(), 0);
    // The announcement covers the multi-gas valve alone, so a single injector with its gun raised
    // still gets code 29 while it is in force.
    com().OpenGasValve(true);
    EXPECT_FALSE(com().IsGasValveOpen());
    EXPECT_EQ(com().GetVacuumErrorCode(), 29);
    // Clears the code 29 raised on purpose above, so that the one expected at the end has to come
    // from the last refusal.
    com().ResetArm();
    com().OpenMGSGas(false);
    EXPECT_FALSE(com().IsMGSGasOpen());
    // Once the work has ended the raised nozzle refuses the gas again.
    com().SetValveWork(kWordFalse);
    com().OpenMGSGas(true);
    EXPECT_FALSE(com().IsMGSGasOpen());
    EXPECT_EQ(com().GetVacuumErrorCode(), 29);
}

TEST_F(KyrComVacuumCommands, DegassingRunsForItsTimeAndTheFrameLockSetsTheStageLockBit)
{
    // Both degas runs start together and must overlap. They end by themselves, as there is no stop
    // command: a false argument sends nothing.
    com().StartGasDegas(true);
    com().StartGas2Degas(true);
    EXPECT_TRUE(com().IsGasDegassing());
    EXPECT_TRUE(com().IsGas2Degassing());
    WaitWithMessages(SimInstrument::kGasDegasMs + 100);
    EXPECT_FALSE(com().IsGasDegassing());
    EXPECT_FALSE(com().IsGas2Degassing());

    // One command shows in two places, the frame lock word 6.70 with 1 for locked and 2 for
    // released, and the stage lock bit in item 5.7. Both must follow without delay.
    com().SetFrameLock(true);
    EXPECT_EQ(com().GetFrameLockState(), 1);
    EXPECT_TRUE(com().IsStageLockBit());
    com().SetFrameLock(false);
    EXPECT_EQ(com().GetFrameLockState(), 2);
    EXPECT_FALSE(com().IsStageLockBit());
}

TEST_F(KyrComVacuumCommands, TheLiftTravelsBetweenItsEnds)
{
    com().MoveLift(1);
    // While the lift moves neither end may be reported, so code must not take "not up" to mean
    // "down".
    EXPECT_FALSE(com().IsLiftUp());
    EXPECT_FALSE(com().IsLiftDown());
    // The wait is a plain number and not a simulator constant, so a longer lift travel in the
    // simulator means changing it here too.
    WaitWithMessages(3100);
    EXPECT_TRUE(com().IsLiftUp());
    com().MoveLift(0);
    WaitWithMessages(3100);
    EXPECT_TRUE(com().IsLiftDown());
}

TEST_F(KyrComVacuumCommands, AFailingCommandRaisesInTheCaller)
{
    // Makes the command call to the vacuum server fail with E_FAIL. The link must turn that into
    // an EOleError for the caller, as these commands return no status, and the chamber must keep
    // its starting state of 3.
    sim().failCall(SockServer::Vacuum, 7, E_FAIL, 1);
    EXPECT_THROW(com().EvacMainChamber(true), EOleError);
    EXPECT_EQ(com().GetMainChamberState(), 3);
}

}  // namespace
