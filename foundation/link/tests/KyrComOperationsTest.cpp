// The system, optics, scan, vacuum, aperture, E-shower and CPD operations and
// the monitor-block read-backs.
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace {

// Drives the link object of the shared fixture against a simulated instrument and checks both
// directions of traffic. In the outgoing direction, a table pairs a link call with the exact
// server interface, slot number and arguments that the simulator must record. In the incoming
// direction, a test either plants a value in the monitor block with putItem and reads it through a
// getter, or sends a command, waits for the instrument to publish it and reads it back. Several
// getters choose between two sources by mode or hardware, so those tests give the sources
// different values and switch the mode between reads.
class KyrComOperations : public KyrComTest {
};

TEST_F(KyrComOperations, SystemOperationsSendTheirSlotWithTheArgumentsAsGiven)
{
    // A row holds a label, the link call and the calls expected from it, in order; an empty list
    // means that nothing may go out. kWordTrue travels as -1 and kWordFalse as 0.
    // SetServerEventFlag picks its server by the first argument, which is not sent: 0 goes to
    // ISockSystem slot 33, 1 goes to ISockIon slot 29, and 2 sends nothing.
    expectCalls({
        {"SetConnect", [](TKyrCom& c) { c.SetConnect(kWordTrue); }, {"ISockSystem.8(-1)"}},
        {"GetIpAddress", [](TKyrCom& c) { (void)c.GetIpAddress(); }, {"ISockSystem.9()"}},
        {"SetIpAddress", [](TKyrCom& c) { c.SetIpAddress("10.0.0.2"); }, {"ISockSystem.10(10.0.0.2)"}},
        {"SetClientTitle", [](TKyrCom& c) { c.SetClientTitle("KYR Controller"); }, {"ISockSystem.11(KYR Controller)"}},
        {"ShowServerWindow", [](TKyrCom& c) { c.ShowServerWindow(kWordFalse); }, {"ISockSystem.13(0)"}},
        {"GetDataPath", [](TKyrCom& c) { (void)c.GetDataPath(); }, {"ISockSystem.14()"}},
        {"SetDataPath", [](TKyrCom& c) { c.SetDataPath("C:\\KYR\\Data2"); }, {"ISockSystem.15(C:\\KYR\\Data2)"}},
        {"IsServerConnected", [](TKyrCom& c) { (void)c.IsServerConnected(); }, {"ISockSystem.16()"}},
        {"SetVirtualHardware", [](TKyrCom& c) { c.SetVirtualHardware(kWordTrue); }, {"ISockSystem.17(-1)"}},
        {"SetSystemSwitch", [](TKyrCom& c) { c.SetSystemSwitch(18, kWordTrue); }, {"ISockSystem.18(18,-1)"}},
        {"GetServerVersion", [](TKyrCom& c) { (void)c.GetServerVersion(); }, {"ISockSystem.22()"}},
        {"GetControllerVersion", [](TKyrCom& c) { (void)c.GetControllerVersion(); }, {"ISockSystem.23()"}},
        {"GetStageType", [](TKyrCom& c) { (void)c.GetStageType(); }, {"ISockSystem.30()"}},
        {"QuitServer", [](TKyrCom& c) { c.QuitServer(); }, {"ISockSystem.32()"}},
        {"SetServerEventFlag 0", [](TKyrCom& c) { c.SetServerEventFlag(0, -1); }, {"ISockSystem.33(-1)"}},
        {"SetServerEventFlag 1", [](TKyrCom& c) { c.SetServerEventFlag(1, 5); }, {"ISockIon.29(5)"}},
        {"SetServerEventFlag 2", [](TKyrCom& c) { c.SetServerEventFlag(2, 5); }, {}},
        {"SetClientKind", [](TKyrCom& c) { c.SetClientKind(1); }, {"ISockSystem.41(1)"}},
        {"SetValveWork", [](TKyrCom& c) { c.SetValveWork(kWordTrue); }, {"ISockSystem.43(-1)"}},
        {"GetV1CloseTimer", [](TKyrCom& c) { (void)c.GetV1CloseTimer(); }, {"ISockSystem.49()"}},
        {"SetV1CloseTimer", [](TKyrCom& c) { c.SetV1CloseTimer(kWordFalse); }, {"ISockSystem.50(0)"}},
        {"NotifyScanStopped", [](TKyrCom& c) { c.NotifyScanStopped(); }, {"ISockSystem.51()"}},
        {"NotifyScanStarted", [](TKyrCom& c) { c.NotifyScanStarted(); }, {"ISockSystem.52()"}},
    });
}

TEST_F(KyrComOperations, SystemQueriesAnswerWhatTheServerHolds)
{
    com().SetConnect(kWordTrue);
    EXPECT_EQ(com().IsServerConnected(), kWordTrue);
    com().SetIpAddress("10.1.2.3");
    EXPECT_EQ(com().GetIpAddress(), "10.1.2.3");
    // This has to run before the sleep below: the simulated controller gives a placeholder version
    // until its boot time has passed, and the real one afterwards.
    EXPECT_EQ(com().GetControllerVersion(), sim().config().bootingControllerVersion) << "the controller still boots";
    Sleep(sim().config().controllerBootMs);
    EXPECT_EQ(com().GetControllerVersion(), "V4.2");
    EXPECT_EQ(com().GetServerVersion(), sim().config().serverVersion);
    com().SetDataPath("C:\\KYR\\Other");
    EXPECT_EQ(com().GetDataPath(), "C:\\KYR\\Other");
    // One SetDataPath has to reach both data objects the link hands out, the ion side's and the
    // monitoring SEM's, as well as the server's own path.
    EXPECT_EQ(com().MonitData().DataFolder(), "C:\\KYR\\Other");
    EXPECT_EQ(com().MonitoringSEMData().DataFolder(), "C:\\KYR\\Other");
}

TEST_F(KyrComOperations, OpticsSetPointsGoToTheirSlots)
{
    // SetOpticsSelect and SetSignalSelect share slot 21 and differ here only in the value passed.
    // SetFineX and SetFineY are the rows with two calls: they query ISockSystem slot 46 first and
    // then send the value, and the order of the list is part of the expectation.
    expectCalls({
        {"SetCL", [](TKyrCom& c) { c.SetCL(1.5); }, {"ISockOptics.7(1.5)"}},
        {"SetOLCoarse", [](TKyrCom& c) { c.SetOLCoarse(2.5); }, {"ISockOptics.8(2.5)"}},
        {"SetOLFine", [](TKyrCom& c) { c.SetOLFine(-0.25); }, {"ISockOptics.9(-0.25)"}},
        {"SetOLSuperFine", [](TKyrCom& c) { c.SetOLSuperFine(0.125); }, {"ISockOptics.10(0.125)"}},
        {"SetStigmaX", [](TKyrCom& c) { c.SetStigmaX(3); }, {"ISockOptics.11(3)"}},
        {"SetStigmaY", [](TKyrCom& c) { c.SetStigmaY(-3); }, {"ISockOptics.12(-3)"}},
        {"SetMagIndex", [](TKyrCom& c) { c.SetMagIndex(15); }, {"ISockOptics.17(15)"}},
        {"SetContrast", [](TKyrCom& c) { c.SetContrast(40); }, {"ISockOptics.19(40)"}},
        {"SetSpotMode", [](TKyrCom& c) { c.SetSpotMode(kWordTrue); }, {"ISockOptics.20(-1)"}},
        {"SetOpticsSelect", [](TKyrCom& c) { c.SetOpticsSelect(-1); }, {"ISockOptics.21(-1)"}},
        {"SetSignalSelect", [](TKyrCom& c) { c.SetSignalSelect(7); }, {"ISockOptics.21(7)"}},
        {"SetFineX", [](TKyrCom& c) { c.SetFineX(1.5); }, {"ISockSystem.46()", "ISockOptics.13(1.5)"}},
        {"SetFineY", [](TKyrCom& c) { c.SetFineY(-2.25); }, {"ISockSystem.46()", "ISockOptics.14(-2.25)"}},
        {"SetWobbler", [](TKyrCom& c) { c.SetWobbler(2, 30, 4); }, {"ISockOptics.24(2,30,4)"}},
        {"SetOpticsMode", [](TKyrCom& c) { c.SetOpticsMode(0); }, {"ISockOptics.25(0)"}},
        {"SetGammaValue", [](TKyrCom& c) { c.SetGammaValue(0.75); }, {"ISockOptics.26(0.75)"}},
        {"SetGammaOn", [](TKyrCom& c) { c.SetGammaOn(kWordFalse); }, {"ISockOptics.27(0)"}},
        {"SetCLDirect", [](TKyrCom& c) { c.SetCLDirect(12.5); }, {"ISockOptics.29(12.5)"}},
        {"GetBrightnessOffset", [](TKyrCom& c) { (void)c.GetBrightnessOffset(); }, {"ISockOptics.32()"}},
        {"SetBrightnessOffset", [](TKyrCom& c) { c.SetBrightnessOffset(0.5); }, {"ISockOptics.33(0.5)"}},
        {"SendVacuumCommand", [](TKyrCom& c) { c.SendVacuumCommand("LIFT_UP"); }, {"ISockVacuum.7(LIFT_UP)"}},
    });
    // These checks rest on the table above having run: its SetBrightnessOffset row left 0.5 both
    // in the link's own field and on the server, and its last row left the vacuum command.
    // Changing those rows means changing these values.
    EXPECT_EQ(com().BrightnessOffset, 0.5);
    EXPECT_EQ(com().GetBrightnessOffset(), 0.5);
    EXPECT_EQ(sim().lastVacuumCommand(), "LIFT_UP");
}

TEST_F(KyrComOperations, ApertureEShowerAndCpdOperationsGoToTheirSlots)
{
    // Two rows do not pass their arguments straight through. InitAperture takes none but sends two
    // zeros, and SetCPDSwitch given 0xFF, which is 255, sends 127.
    expectCalls({
        {"SetApPosition", [](TKyrCom& c) { c.SetApPosition(100, -200); }, {"ISockAperture.7(100,-200)"}},
        {"SetApPositionX", [](TKyrCom& c) { c.SetApPositionX(5); }, {"ISockAperture.8(5)"}},
        {"SetApPositionY", [](TKyrCom& c) { c.SetApPositionY(6); }, {"ISockAperture.9(6)"}},
        {"MoveApertureAxis", [](TKyrCom& c) { c.MoveApertureAxis(300, 1); }, {"ISockAperture.10(300,1)"}},
        {"InitAperture", [](TKyrCom& c) { c.InitAperture(); }, {"ISockAperture.11(0,0)"}},
        {"SelectAperture", [](TKyrCom& c) { c.SelectAperture(4); }, {"ISockAperture.12(4)"}},
        {"MoveApertureBy", [](TKyrCom& c) { c.MoveApertureBy(-300, 20); }, {"ISockAperture.13(-300,20)"}},
        {"SetEShowerParam1", [](TKyrCom& c) { c.SetEShowerParam1(0.01); }, {"ISockEShower98.7(0.01)"}},
        {"SetEShowerParam2", [](TKyrCom& c) { c.SetEShowerParam2(0.02); }, {"ISockEShower98.8(0.02)"}},
        {"SetEShowerParam3", [](TKyrCom& c) { c.SetEShowerParam3(3); }, {"ISockEShower98.9(3)"}},
        {"SetEShowerParam4", [](TKyrCom& c) { c.SetEShowerParam4(4); }, {"ISockEShower98.10(4)"}},
        {"SetEGunCLValue", [](TKyrCom& c) { c.SetEGunCLValue(-1.5); }, {"ISockEShower98.11(-1.5)"}},
        {"SetEShowerSetValue", [](TKyrCom& c) { c.SetEShowerSetValue(2.25); }, {"ISockEShower98.12(2.25)"}},
        {"SetEShowerMode", [](TKyrCom& c) { c.SetEShowerMode(2); }, {"ISockEShower98.13(2)"}},
        {"SetCPDValueA", [](TKyrCom& c) { c.SetCPDValueA(1.25); }, {"ISockCPD98.7(1.25)"}},
        {"SetCPDValueB", [](TKyrCom& c) { c.SetCPDValueB(-1.25); }, {"ISockCPD98.8(-1.25)"}},
        {"SetCPDSwitch", [](TKyrCom& c) { c.SetCPDSwitch(0xFF); }, {"ISockCPD98.9(127)"}},
    });
}

TEST_F(KyrComOperations, ColumnBitOperationsUseTheirPortsAndTakeTrueOnlyWhenExactlyTrue)
{
    // True goes to slot 13 and everything else tried here to slot 14, with the port and the bit
    // mask as arguments: 770 is port 0x302, 1540 is port 0x604 and 4096 is bit 0x1000. The plain 1
    // takes the false path because it is not -1. Both process signals share slot 48 and are told
    // apart by its first argument. An unknown detector mode and GetIOPressure cause no server
    // call.
    expectCalls({
        {"SetBeamBlankBit true", [](TKyrCom& c) { c.SetBeamBlankBit(kWordTrue); }, {"ISockHard3.13(770,1)"}},
        {"SetBeamBlankBit false", [](TKyrCom& c) { c.SetBeamBlankBit(kWordFalse); }, {"ISockHard3.14(770,1)"}},
        {"SetBeamBlankBit 1", [](TKyrCom& c) { c.SetBeamBlankBit(1); }, {"ISockHard3.14(770,1)"}},
        {"SetSedSlow true", [](TKyrCom& c) { c.SetSedSlow(kWordTrue); }, {"ISockHard3.13(1540,4096)"}},
        {"SetSedSlow false", [](TKyrCom& c) { c.SetSedSlow(kWordFalse); }, {"ISockHard3.14(1540,4096)"}},
        {"SetProcessSignal0", [](TKyrCom& c) { c.SetProcessSignal0(kWordTrue); }, {"ISockHard3.48(0,-1)"}},
        {"SetProcessSignal1", [](TKyrCom& c) { c.SetProcessSignal1(kWordFalse); }, {"ISockHard3.48(1,0)"}},
        {"GetGunVacuum", [](TKyrCom& c) { (void)c.GetGunVacuum(); }, {"ISockHard3.30(3)"}},
        {"SetDetectorMode 7", [](TKyrCom& c) { c.SetDetectorMode(7); }, {}},
        {"GetIOPressure", [](TKyrCom& c) { EXPECT_EQ(c.GetIOPressure(), 0.0); }, {}},
    });
}

TEST_F(KyrComOperations, DetectorModeIsTwoBitsOfPort304)
{
    // Each pair is a mode and the bits it must leave in the port. The order matters, because
    // moving from 2 to 3, from 3 to 1 and from 3 to 2 passes only if the bit of the mode before is
    // cleared.
    const std::tuple<int, int> modes[] = {{2, 0x001}, {3, 0x800}, {1, 0x000}, {3, 0x800}, {2, 0x001}};
    com().SetPortBits(0x304, 0x100);  // a neighbour bit that must stay
    for (auto [mode, bits] : modes) {
        com().SetDetectorMode(mode);
        // The whole port is compared, so a leftover bit shows up as well as a lost neighbour:
        // after mode 2, mode 3 must give 0x900 and not 0x901.
        EXPECT_EQ(sim().outputPort(0x304), 0x100 | bits) << mode;
        EXPECT_EQ(com().GetDetectorMode(), mode);
    }
    // The loop ends in mode 2, so this leaves both mode bits set, a state SetDetectorMode did not
    // produce in any step above. The getter still has to settle on one mode.
    com().SetPortBits(0x304, 0x801);
    EXPECT_EQ(com().GetDetectorMode(), 3) << "bit 0x800 wins";
}

TEST_F(KyrComOperations, SecondFibVacuumComesFromTheGaugeInputOnlyWithTheTiltedColumn)
{
    // Both sources are filled with different values before the first read, so the result alone
    // tells which one answered.
    sim().setAnalogInput(0x601, 2048);
    putItem(9, 16, SimValue::extended(3.5e-5));
    EXPECT_DOUBLE_EQ(com().GetSecondFibVacuum(), 3.5e-5);
    EXPECT_TRUE(sim().callsTo(SockServer::Hard3, 7).empty());

    com().TiltFibColumn = true;
    // The reading follows 549.44 * 10^(0.516624 * V - 10). Count 2048 is the middle of the
    // converter's range, 0 V, which leaves 549.44e-10.
    EXPECT_NEAR(com().GetSecondFibVacuum(), 549.44e-10, 1e-22);
    // The count is 3072, which is 1024 above the middle; with 2048 counts to 10 V that makes 5 V.
    // The exponent is then 2.58312 - 10, and the pressure about 2.1e-5.
    sim().setAnalogInput(0x601, 4096 * 3 / 4);  // +5 V
    EXPECT_NEAR(com().GetSecondFibVacuum(), 549.44 * std::pow(10.0, 0.516624 * 5.0 - 10.0), 1e-18);
    // One analog read for each of the two calls with the tilted column: the value is fetched
    // afresh and not kept from the first call.
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 7).size(), 2u);
}

TEST_F(KyrComOperations, CondenserLensRangeFollowsTheTypeInTheBlock)
{
    // Each entry gives the type number, the lower limit and the upper limit in kV.
    const std::tuple<int, double, double> cases[] = {
        {0, 0.0, 35.0}, {1, -4.0, 27.5}, {2, -4.4, 27.5}, {3, 0.0, 35.0}, {4, -8.0, 28.0}, {5, 0.0, 30.0},
        // Types beyond the table read as the instrument's start-up type.
        {6, -4.0, 27.5}, {-1, -4.0, 27.5}, {1000, -4.0, 27.5},
    };
    for (auto [type, low, high] : cases) {
        putItem(10, 4, SimValue::int32(type));
        // The type itself comes back unchanged even when it is outside the table; only the two
        // limits fall back. A caller that indexes by GetCLType therefore has to check the range
        // itself.
        EXPECT_EQ(com().GetCLType(), type);
        EXPECT_DOUBLE_EQ(com().GetCLMinKV(), low) << type;
        EXPECT_DOUBLE_EQ(com().GetCLMaxKV(), high) << type;
    }
}

TEST_F(KyrComOperations, ACondenserVoltageGoesOutAsTenthsOfItsTypesRangeAndOneOutsideItIsRefused)
{
    // Type 1: -4 to 27.5 kV, 31.5 kV over the set values 0 to 10. The
    // start-up screen shows ten times the set value in percent.
    putItem(10, 4, SimValue::int32(1));
    // The set value is (kV + 4) / 31.5 * 10. For 21 kV that is 25 / 3.15, about 7.94, and for 0 kV
    // it is 4 / 3.15, about 1.27. Both limits are accepted and map to 0 and 10, while 0.1 kV
    // beyond either is refused. 35 kV would suit type 0, so refusing it shows that the limits of
    // the current type apply.
    const struct {
        double kV;
        double set; // NaN: refused
    } cases[] = { { 21.0, 25.0 / 3.15 }, { 27.5, 10.0 }, { 0.0, 4.0 / 3.15 }, { -4.0, 0.0 }, { 27.6, NAN },
        { -4.1, NAN }, { 35.0, NAN } };
    for (const auto& c : cases) {
        // The log is emptied for each voltage; otherwise the call of an earlier accepted voltage
        // would break the check that a refused one sends nothing.
        sim().clearCalls();
        // NaN compares unequal even to itself, so the marker has to be found with isnan and not
        // with ==.
        if (std::isnan(c.set)) {
            EXPECT_THROW(com().SetCLVoltage(c.kV), Exception) << c.kV;
            // Slot 7 of the optics server is where SetCL sends its value. The range check must
            // come before the send, so that a refused voltage leaves the lens alone.
            EXPECT_TRUE(sim().callsTo(SockServer::Optics, 7).empty()) << c.kV;
            continue;
        }
        com().SetCLVoltage(c.kV);
        // The getter reads what the instrument reports back, so the new value needs time to
        // arrive.
        WaitWithMessages(200);
        EXPECT_NEAR(com().GetCLSet(), c.set, 1e-9) << c.kV;
    }
    try {
        com().SetCLVoltage(30.0);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Condenser lens voltage 30 kV is outside its range -4 to 27.5 kV."));
    }
}

TEST_F(KyrComOperations, MonitorReadBacksReadTheirItemsOfTheSharedBlock)
{
    // The reader returns double so that word, integer and floating-point getters fit one table;
    // the integers used here convert to double without loss.
    struct Case {
        const char* name;
        int table, index;
        SimValue value;
        std::function<double(TKyrCom&)> read;
        double expected;
    };
    // The word, int32, extended or real given for an item is the type it is stored as in the
    // block. The two real values, 1.75 and 2.5, are exact in binary and so survive storage in a
    // narrower format. GetDetectorKind turns 0x0100 into 0, so that high bit must not reach its
    // result.
    const Case cases[] = {
        {"GetGammaOn", 9, 20, SimValue::word(-1), [](TKyrCom& c) { return c.GetGammaOn(); }, -1},
        {"GetGammaValue", 9, 21, SimValue::extended(0.8), [](TKyrCom& c) { return c.GetGammaValue(); }, 0.8},
        {"GetNeutraliserFlag", 9, 13, SimValue::word(1), [](TKyrCom& c) { return c.GetNeutraliserFlag(); }, 1},
        {"IsGasTempReady", 9, 22, SimValue::word(0), [](TKyrCom& c) { return c.IsGasTempReady(); }, 0},
        {"GetMoveFlag", 10, 1, SimValue::word(3), [](TKyrCom& c) { return c.GetMoveFlag(); }, 3},
        {"GetGunState", 10, 0, SimValue::word(2), [](TKyrCom& c) { return c.GetGunState(); }, 2},
        {"GetSpotMode", 10, 3, SimValue::word(-1), [](TKyrCom& c) { return c.GetSpotMode(); }, -1},
        {"GetVacuumPressure", 9, 17, SimValue::extended(2.5e-4), [](TKyrCom& c) { return c.GetVacuumPressure(); }, 2.5e-4},
        {"GetCLValue", 9, 14, SimValue::extended(11.5), [](TKyrCom& c) { return c.GetCLValue(); }, 11.5},
        {"GetOLValue", 9, 15, SimValue::extended(17.25), [](TKyrCom& c) { return c.GetOLValue(); }, 17.25},
        {"GetProbeCurrent", 9, 18, SimValue::extended(95.0), [](TKyrCom& c) { return c.GetProbeCurrent(); }, 95.0},
        {"GetApNo", 3, 0, SimValue::int32(7), [](TKyrCom& c) { return c.GetApNo(); }, 7},
        {"GetApPositionX", 3, 1, SimValue::int32(-1200), [](TKyrCom& c) { return c.GetApPositionX(); }, -1200},
        {"GetApPositionY", 3, 2, SimValue::int32(340), [](TKyrCom& c) { return c.GetApPositionY(); }, 340},
        {"GetEShowerReadback", 12, 2, SimValue::real(1.75), [](TKyrCom& c) { return c.GetEShowerReadback(); }, 1.75},
        {"GetEShowerSetReadback", 12, 5, SimValue::real(2.5), [](TKyrCom& c) { return c.GetEShowerSetReadback(); }, 2.5},
        {"GetDetectorKind", 13, 2, SimValue::int32(0x0100), [](TKyrCom& c) { return c.GetDetectorKind(); }, 0},
        {"GetScanMode", 14, 2, SimValue::int32(3), [](TKyrCom& c) { return c.GetScanMode(); }, 3},
    };
    for (const Case& k : cases) {
        // Two rows also depend on the fixture's starting state: GetGunState reads item 10/0 only
        // while the SEM does not have the scan, and IsGasTempReady reads item 9/22 only while
        // GisCtrlMode is off.
        putItem(k.table, k.index, k.value);
        EXPECT_DOUBLE_EQ(k.read(com()), k.expected) << k.name;
    }
}

TEST_F(KyrComOperations, PublishedInstrumentStateReadsBackThroughTheLink)
{
    // Nothing is planted in the block here: the values have to travel out as commands and return
    // through what the simulated instrument publishes.
    com().SetGammaValue(0.6);
    com().SetGammaOn(kWordTrue);
    // Gamma needs this pause before the published values are read. Spot mode further down is read
    // straight after it is set, with no pause, so its read-back must already be current by then.
    WaitWithMessages(200);
    EXPECT_DOUBLE_EQ(com().GetGammaValue(), 0.6);
    EXPECT_NE(com().GetGammaOn(), 0);
    // Type 1 is the start-up lens type, the one whose limits also stand in for types beyond the
    // table.
    EXPECT_EQ(com().GetCLType(), 1);
    EXPECT_EQ(com().GetDetectorKind(), 1);
    EXPECT_EQ(com().GetMoveFlag(), -1);
    EXPECT_EQ(com().GetSpotMode(), 0) << "off until switched";
    com().SetSpotMode(kWordTrue);
    EXPECT_NE(com().GetSpotMode(), 0);
    com().SetSpotMode(0);
    EXPECT_EQ(com().GetSpotMode(), 0);
}

TEST_F(KyrComOperations, GasTemperatureIsReadyWhileTheGasIsControlledDirectly)
{
    putItem(9, 22, SimValue::word(0));
    EXPECT_EQ(com().IsGasTempReady(), 0);
    // The item in the block still says 0; the flag alone turns the answer into -1.
    com().GisCtrlMode = true;
    EXPECT_EQ(com().IsGasTempReady(), -1);
}

TEST_F(KyrComOperations, GunStateIsTheMonitoringSemsWhileTheSemHasTheScan)
{
    // The two gun states differ, 1 for the ion column and 4 for the monitoring SEM, so the answer
    // shows which item was read.
    putItem(10, 0, SimValue::word(1));
    putItem(20, 25, SimValue::word(4));
    EXPECT_EQ(com().GetGunState(), 1);
    // The mode is switched on the server interface itself, past the link's own setters, so the
    // getter has to notice a change the link did not make. OleCheck raises an exception on a
    // failing result code, which ends the test here.
    OleCheck(com().SockHard3().SetBeamCtrlMode(1));
    EXPECT_EQ(com().GetGunState(), 4);
}

TEST_F(KyrComOperations, ScanRotationComesFromTheServerOrTheKeptValueByHardware)
{
    // Setting the angle directly on the server leaves the link's kept rotation at 0, so 12.5
    // always means the server answered and 0 means the kept value did.
    OleCheck(com().SockScan().SetScanRotation(12.5));
    // Ion beam, no IOS2 deflection hardware: the scan server answers.
    EXPECT_DOUBLE_EQ(com().GetScanRotation(), 12.5);
    EXPECT_EQ(sim().callsTo(SockServer::Scan, 16).size(), 1u);

    // With it, the kept rotation (nothing set yet) answers.
    sim().setHardwareInfo(6, 5, 2);
    EXPECT_DOUBLE_EQ(com().GetFibScanRotation(), 0.0);
    // The count is still 1: the kept value was returned without asking the server.
    EXPECT_EQ(sim().callsTo(SockServer::Scan, 16).size(), 1u);

    // The SEM has the scan: a monitoring SEM asks the server, a J-type answers the kept value.
    OleCheck(com().SockHard3().SetBeamCtrlMode(1));
    // This read does ask the server and brings the count to 2, although the hardware that made the
    // ion beam use its kept value is still in place.
    EXPECT_DOUBLE_EQ(com().GetScanRotation(), 12.5);
    com().SetSemConstInt(37, 1);
    EXPECT_DOUBLE_EQ(com().GetScanRotation(), 0.0);
    // The total is one read for the ion beam and one for the monitoring SEM; the J-type read added
    // none.
    EXPECT_EQ(sim().callsTo(SockServer::Scan, 16).size(), 2u);
}

TEST_F(KyrComOperations, ASelectedApertureIsBusyThenArrivesInTheBlock)
{
    // The number is read at once, while the move is under way, and must be -1 rather than the old
    // or the requested aperture. The wait afterwards has to outlast the simulated travel.
    com().SelectAperture(3);
    EXPECT_EQ(com().GetApNo(), -1) << "busy while the drive travels";
    WaitWithMessages(1500);
    EXPECT_EQ(com().GetApNo(), 3);
    EXPECT_EQ(com().GetApPositionX(), 3000);
}

TEST_F(KyrComOperations, ProbeCurrentOfAnApertureComesFromTheApertureTable)
{
    // The table is built in the program's database folder with the two columns the lookup needs.
    // The field definitions must be complete before CreateTable.
    Table table(KyrDataBaseFolder() + "/ApTable.db");
    table.FieldDefs().Add("AP-No", TFieldType::ftInteger);
    table.FieldDefs().Add("ProbeCurrent", TFieldType::ftFloat);
    table.CreateTable();
    table.Open();
    for (auto [no, current] : {std::pair{1, 10.5}, std::pair{2, 48.0}}) {
        table.Append();
        table.FieldByName("AP-No").SetAsInteger(no);
        table.FieldByName("ProbeCurrent").SetAsFloat(current);
        table.Post();
    }
    // Closed on purpose: the link then has to open the table for its lookup, and the Active check
    // below can show that it restores the closed state.
    table.Close();

    EXPECT_EQ(com().GetApProbeCurrent(2), 0.0) << "no table handed over yet";
    com().SetApTable(&table);
    EXPECT_DOUBLE_EQ(com().GetApProbeCurrent(2), 48.0);
    // Aperture 1 is looked up after aperture 2 although its row comes first, so the search cannot
    // depend on where the last one stopped.
    EXPECT_DOUBLE_EQ(com().GetApProbeCurrent(1), 10.5);
    // An aperture without a row gives 0, the same answer as having no table, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(com().GetApProbeCurrent(9), 0.0);
    EXPECT_FALSE(table.Active()) << "a table opened for the lookup is closed again";
    // The link was given a pointer to a local table. It is taken back before the table goes out of
    // scope, as the link belongs to the fixture and would otherwise keep a dangling pointer.
    com().SetApTable(nullptr);
    EXPECT_EQ(com().GetApProbeCurrent(2), 0.0);
}

}  // namespace
