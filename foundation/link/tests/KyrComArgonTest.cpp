// The argon gun's registers, the multi-gas flow set-points and read-backs, the
// SEID collector voltage, reported system errors and the active-error list,
// the dial tune tables and the version record, against the simulated instrument.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "foundation/link/tests/KyrComFixture.h"
#include "foundation/config/VersionInfo.h"
#include "platform/base/Clock.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"

namespace {

// Drives the link through com() and checks what the caller gets against the calls the simulated
// instrument recorded and the state it ends in. Case tables pair a physical value with its
// converter code, so ranges, rounding and clamping are pinned by numbers. The call record is
// cleared just before the step under test, because earlier steps leave calls in it. useIos2 sets
// the controller type in the simulator and GisCtrlMode on the link selects direct gas control;
// together they decide which gas registers are used. Results that take time need the test clock or
// the message loop to run first.
class KyrComArgon : public KyrComTest {
protected:
    // Starts from a copy of the present configuration, so settings other than the controller type
    // are kept. Type 1 stands for IOS2 and 0 for the older controller.
    void useIos2(bool on)
    {
        SimConfig c = sim().config();
        c.iosType = on ? 1 : 0;
        sim().setConfig(c);
    }
    // The DAC writes (slot 8) of the record, as "address:code" in hexadecimal address.
    static QStringList dacWrites()
    {
        QStringList out;
        for (const SimCall& c : sim().callsTo(SockServer::Hard3, 8))
            out << QStringLiteral("%1:%2").arg(c.args[0].toInt(), 0, 16).arg(c.args[1].toInt());
        return out;
    }
};

// Pairs a requested value with the 12-bit code it must be written as and the value that code reads
// back as. The read-back follows from the code, not from the request, so rounding and clamping
// show in it.
struct SetPointCase {
    const char* name;
    std::function<void(TKyrCom&, double)> set;
    std::function<double(TKyrCom&)> get;
    int address;
    double value;
    int code;
    double readBack;
};

// A one-sided range maps its full scale to code 4095: CL 5 of 10 gives 2047.5, written as 2048.
// Halves go to the even code, which is why a gain of 1000.5 becomes 1000. Requests outside the
// range stop at its nearer end, so a discharge of +0.5 on the negative range writes 0.
TEST_F(KyrComArgon, SetPointsWriteTheirCodeAndReadItBackThroughTheOutput)
{
    // The deflections run from -40 to +40, with 0 at code 2048. Code 4095 reads back as a full
    // 40.0, so the top code counts as 4096 there, while the one-sided outputs divide by 4095.
    const std::vector<SetPointCase> cases{
        {"discharge -0.5", &TKyrCom::SetArDischarge, &TKyrCom::GetArDischarge, 0x900, -0.5, 2048, -2048.0 / 4095},
        {"discharge +0.5 (wrong sign clamps)", &TKyrCom::SetArDischarge, &TKyrCom::GetArDischarge, 0x900, 0.5, 0, 0.0},
        {"acc 1", &TKyrCom::SetArAcc, &TKyrCom::GetArAcc, 0x901, 1.0, 4095, 1.0},
        {"acc 2 clamps", &TKyrCom::SetArAcc, &TKyrCom::GetArAcc, 0x901, 2.0, 4095, 1.0},
        {"extractor -1", &TKyrCom::SetArVExt, &TKyrCom::GetArVExt, 0x902, -1.0, 4095, -1.0},
        {"intermediate -0.25", &TKyrCom::SetArVInt, &TKyrCom::GetArVInt, 0x903, -0.25, 1024, -1024.0 / 4095},
        {"CL 5", &TKyrCom::SetArCL, &TKyrCom::GetArCL, 0x904, 5.0, 2048, 10.0 * 2048 / 4095},
        {"CLF 10", &TKyrCom::SetArCLF, &TKyrCom::GetArCLF, 0x905, 10.0, 4095, 10.0},
        {"OL -1 clamps", &TKyrCom::SetArOL, &TKyrCom::GetArOL, 0x906, -1.0, 0, 0.0},
        {"OLF 2.5", &TKyrCom::SetArOLF, &TKyrCom::GetArOLF, 0x907, 2.5, 1024, 10.0 * 1024 / 4095},
        {"deflection X 0", &TKyrCom::SetArDefX, &TKyrCom::GetArDefX, 0x908, 0.0, 2048, 0.0},
        {"deflection X 50 clamps", &TKyrCom::SetArDefX, &TKyrCom::GetArDefX, 0x908, 50.0, 4095, 40.0},
        {"deflection Y -40", &TKyrCom::SetArDefY, &TKyrCom::GetArDefY, 0x909, -40.0, 0, -40.0},
        {"flow 100", &TKyrCom::SetArFlow, &TKyrCom::GetArFlow, 0x90A, 100.0, 4095, 100.0},
        {"gain X 1000.5 rounds to even", &TKyrCom::SetArMagGainX, &TKyrCom::GetArMagGainX, 0x90B, 1000.5, 1000, 1000},
        {"gain X 5000 limited", &TKyrCom::SetArMagGainX, &TKyrCom::GetArMagGainX, 0x90B, 5000.0, 4095, 4095},
        {"gain Y -3 limited", &TKyrCom::SetArMagGainY, &TKyrCom::GetArMagGainY, 0x90C, -3.0, 0, 0},
        {"gain Y 1e30 limited", &TKyrCom::SetArMagGainY, &TKyrCom::GetArMagGainY, 0x90C, 1e30, 4095, 4095},
    };
    for (const SetPointCase& k : cases) {
        sim().clearCalls();
        k.set(com(), k.value);
        // The whole record is compared, so an additional call would fail the case too. Addresses
        // appear in decimal here: 0x900 is 2304.
        EXPECT_EQ(record(), QStringList{QStringLiteral("ISockHard3.8(%1,%2)").arg(k.address).arg(k.code)}) << k.name;
        EXPECT_EQ(sim().analogOutput(k.address), k.code) << k.name;
        sim().clearCalls();
        // The getter asks the instrument for the output through slot 9 instead of returning a
        // remembered request, which is why the expected value is the quantised one.
        EXPECT_NEAR(k.get(com()), k.readBack, 1e-9) << k.name;
        EXPECT_EQ(record(), QStringList{QStringLiteral("ISockHard3.9(%1)").arg(k.address)}) << k.name;
    }
    com().SetArDischarge(-0.5);
    // Spells out the rounding as a plain number: -0.5 is held as code 2048, and -2048 / 4095 is
    // -0.50012.
    EXPECT_NEAR(com().GetArDischarge(), -0.50012, 1e-5);
}

// Gives the raw code put on an analog input and the physical value the getter must make of it.
struct MonitorCase {
    const char* name;
    std::function<double(TKyrCom&)> get;
    int address;
    int code;
    double value;
};

// The inputs are bipolar around code 2048: for V4, (3072 - 2048) / 2048 x 40 gives 20.0. Code 4095
// yields exact full scale, as if it were 4096. The discharge voltage changes sign, so 3072 reads
// -0.5 where the acc voltage reads +0.5.
TEST_F(KyrComArgon, MonitorsConvertTheirInputOverTheirRange)
{
    const std::vector<MonitorCase> cases{
        {"discharge current", &TKyrCom::GetArDischargeCurrent, 0x900, 4095, 2.5},
        {"acc current", &TKyrCom::GetArAccCurrent, 0x901, 0, -2.5},
        {"discharge voltage is inverted", &TKyrCom::GetArDischargeVoltage, 0x902, 3072, -0.5},
        {"V1", &TKyrCom::GetArMonitorV1, 0x903, 2048, 0.0},
        {"V2", &TKyrCom::GetArMonitorV2, 0x904, 1024, -20.0},
        {"V3", &TKyrCom::GetArMonitorV3, 0x905, 4095, 40.0},
        {"V4", &TKyrCom::GetArMonitorV4, 0x906, 3072, 20.0},
        {"acc voltage", &TKyrCom::GetArAccVoltage, 0x907, 3072, 0.5},
        {"CL voltage", &TKyrCom::GetArCLVoltage, 0x908, 1024, -1.0},
        {"OL voltage", &TKyrCom::GetArOLVoltage, 0x909, 4095, 2.0},
        {"kV A", &TKyrCom::GetArMonitorKVA, 0x90A, 3072, 5.0},
        {"kV B", &TKyrCom::GetArMonitorKVB, 0x90B, 0, -10.0},
        {"flow monitor", &TKyrCom::GetArFlowMonitor, 0x90C, 2560, 50.0},
    };
    for (const MonitorCase& k : cases) {
        // Inputs are read through slot 7 and outputs through slot 9, so input 0x900 and set-point
        // 0x900 are different registers despite the shared number.
        sim().setAnalogInput(k.address, k.code);
        sim().clearCalls();
        EXPECT_NEAR(k.get(com()), k.value, 1e-9) << k.name;
        EXPECT_EQ(record(), QStringList{QStringLiteral("ISockHard3.7(%1)").arg(k.address)}) << k.name;
    }
}

// Set-points alone leave both current and flow at zero. Opening the two valves starts the flow,
// the discharge needs time after that, and closing one valve is enough to end it.
TEST_F(KyrComArgon, TheDischargeBurnsOnlyWhileArgonFlowsThroughBothValves)
{
    com().SetArDischarge(-0.5);
    com().SetArFlow(40.0);
    // One input count is 5 / 4096, about 0.0012, on the current and 200 / 2048, about 0.1, on the
    // flow, so the tolerances cover one count.
    EXPECT_NEAR(com().GetArDischargeCurrent(), 0.0, 0.002);
    EXPECT_NEAR(com().GetArFlowMonitor(), 0.0, 0.1);

    com().SetArStopValve(true);
    com().SetArMassFlowValve(true);
    EXPECT_TRUE(com().IsArStopValveOpen());
    EXPECT_TRUE(com().IsArMassFlowValveOpen());
    EXPECT_NEAR(com().GetArDischargeCurrent(), 0.0, 0.002) << "not yet ignited";
    // Ignition depends on the test clock. Without this step the current would still read zero, as
    // the check just above shows.
    testenv::clock().advance(2'000);
    EXPECT_NEAR(com().GetArDischargeCurrent(), 1.0, 0.002);
    EXPECT_NEAR(com().GetArFlowMonitor(), 40.0, 0.1);
    EXPECT_NEAR(com().GetArDischargeVoltage(), -0.5, 0.001);  // shown with the set-point's sign

    com().SetArMassFlowValve(false);
    EXPECT_FALSE(com().IsArMassFlowValveOpen());
    EXPECT_TRUE(com().IsArStopValveOpen());
    // No clock step comes before this check: the current drops as soon as the mass flow valve
    // shuts, although the stop valve is still open.
    EXPECT_NEAR(com().GetArDischargeCurrent(), 0.0, 0.002);
}

// The scan is bit 0x1, the stop valve 0x4 and the mass flow valve 0x8. Clearing the first two must
// leave 0x8 standing, so the operations may not overwrite the port as a whole.
TEST_F(KyrComArgon, PortOperationsSetClearAndTestTheirBitsOfPort0x900)
{
    com().SetArScanOn();
    com().SetArStopValve(true);
    com().SetArMassFlowValve(true);
    EXPECT_EQ(sim().outputPort(0x900), 0x1 | 0x4 | 0x8);
    com().SetArScanOff();
    com().SetArStopValve(false);
    EXPECT_EQ(sim().outputPort(0x900), 0x8);
    sim().clearCalls();
    (void)com().IsArStopValveOpen();
    com().SetArBlankingOn();
    com().SetArBlankingOff();
    // 2304 is port 0x900 and 4 the stop valve's bit. The two blanking calls add no entry to the
    // record.
    EXPECT_EQ(record(), QStringList{"ISockHard3.17(2304,4)"});
}

// Combines the controller type and the control mode with a set-point call and the DAC writes it
// must cause.
struct GasFlowCase {
    const char* name;
    bool ios2;
    bool direct;
    std::function<void(TKyrCom&)> set;
    QStringList writes;
};

TEST_F(KyrComArgon, GasFlowSetPointsGoToTheRegisterOfTheControllerAndMode)
{
    const std::vector<GasFlowCase> cases{
        {"line 3 150% on IOS2", true, false, [](TKyrCom& c) { c.SetMgsGasFlow3(150); }, {"62b:4095"}},
        {"line 3 150% on IOS", false, false, [](TKyrCom& c) { c.SetMgsGasFlow3(150); }, {"323:4095"}},
        {"line 3 direct on IOS2", true, true, [](TKyrCom& c) { c.SetMgsGasFlow3(150); }, {"b02:4095"}},
        // The older register numbers reach the gas controller too.
        {"line 3 direct on IOS", false, true, [](TKyrCom& c) { c.SetMgsGasFlow3(150); }, {"b02:4095"}},
        {"line 1 50%", true, false, [](TKyrCom& c) { c.SetMgsGasFlow1(50); }, {"629:2048"}},
        {"line 2 -5% is 0", false, false, [](TKyrCom& c) { c.SetMgsGasFlow2(-5); }, {"322:0"}},
        {"line 4 direct 25%", false, true, [](TKyrCom& c) { c.SetMgsGasFlow4(25); }, {"b03:1024"}},
        {"line 5 direct 100%", true, true, [](TKyrCom& c) { c.SetMgsGasFlow5(100); }, {"b04:4095"}},
        {"any register in normal mode", true, false, [](TKyrCom& c) { c.WriteGasFlowReg(0x777, 12.5); }, {"777:512"}},
    };
    for (const GasFlowCase& k : cases) {
        useIos2(k.ios2);
        com().GisCtrlMode = k.direct;
        sim().clearCalls();
        k.set(com());
        EXPECT_EQ(dacWrites(), k.writes) << k.name;
    }
}

// Direct mode takes 2048 as 0% and 3072 as 100% and limits the result, so 2560 gives 512 / 1024 =
// 50% and 1024, which would be -100%, gives 0. Normal mode scales code / 4096 to 200%, with 4095
// again counted as full scale.
TEST_F(KyrComArgon, GasFlowReadBacksScaleTheirInputByMode)
{
    struct Case {
        const char* name;
        bool direct;
        int address;
        int code;
        std::function<double(TKyrCom&)> get;
        double percent;
    };
    useIos2(true);
    const std::vector<Case> cases{
        {"direct 1024 limited to 0", true, 0xB00, 1024, &TKyrCom::GetMgsGasFlow1, 0.0},
        {"direct 3072 is 100", true, 0xB00, 3072, &TKyrCom::GetMgsGasFlow1, 100.0},
        {"direct 2560 is 50", true, 0xB02, 2560, &TKyrCom::GetMgsGasFlow3, 50.0},
        {"direct 4095 limited to 100", true, 0xB04, 4095, &TKyrCom::GetMgsGasFlow5, 100.0},
        {"normal full scale is 200", false, 0x620, 4095, &TKyrCom::GetMgsGasFlow1, 200.0},
        {"normal 2048 is 100", false, 0x621, 2048, &TKyrCom::GetMgsGasFlow2, 100.0},
        {"normal 1024 is 50", false, 0x624, 1024, &TKyrCom::GetMgsGasFlow5, 50.0},
        {"normal 4094", false, 0x623, 4094, &TKyrCom::GetMgsGasFlow4, 4094.0 / 4096 * 200},
    };
    for (const Case& k : cases) {
        com().GisCtrlMode = k.direct;
        sim().setAnalogInput(k.address, k.code);
        sim().clearCalls();
        EXPECT_NEAR(k.get(com()), k.percent, 1e-9) << k.name;
        // A getter must make do with one conversion. The size check also comes before the element
        // is taken from the list below.
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 7).size(), 1u) << k.name;
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 7).at(0).args[0].toInt(), k.address) << k.name;
    }
}

TEST_F(KyrComArgon, DirectGasControlOnTheOlderControllerReadsTheGasControllerToo)
{
    useIos2(false);
    com().GisCtrlMode = true;
    sim().setAnalogInput(0xB01, 3072);
    EXPECT_NEAR(com().GetMgsGasFlow2(), 100.0, 1e-9);
}

// Direct mode has to translate the register number to a channel, and a number it can't translate
// is refused with an exception before the instrument is touched. Normal mode would pass such a
// number through, as the 0x777 case shows.
TEST_F(KyrComArgon, DirectGasControlReportsARegisterItHasNoChannelFor)
{
    com().GisCtrlMode = true;
    for (int reg : {0x628, 0x62E, 0x900, 0x326}) {
        sim().clearCalls();
        try {
            com().WriteGasFlowReg(reg, 50.0);
            // Reached when no exception came. Without it a write that went through would pass
            // unnoticed, since the catch block would not run.
            ADD_FAILURE() << "write of " << reg << " was not reported";
        } catch (const EOleError& e) {
            EXPECT_EQ(e.errorCode(), E_INVALIDARG);
            EXPECT_TRUE(e.message().contains(QString::number(reg, 16).toUpper())) << e.message().toStdString();
        }
        EXPECT_TRUE(dacWrites().isEmpty());
    }
    for (int reg : {0x61F, 0x625, 0x325}) {
        sim().clearCalls();
        EXPECT_THROW((void)com().ReadGasFlowReg(reg), EOleError) << reg;
        EXPECT_TRUE(sim().callsTo(SockServer::Hard3, 7).empty());
    }
}

// The set flow is held while the line is shut and the read-back stays at 0 until it opens.
TEST_F(KyrComArgon, AGasLineDeliversItsSetFlowOnlyWhileOpen)
{
    // Text control: the line's status word opens it.
    useIos2(true);
    com().SetMgsGasFlow2(30.0);
    EXPECT_NEAR(com().GetMgsGasFlow2(), 0.0, 1e-9);
    com().OpenMGSLine2(true);
    // In text control the opening takes effect while messages are processed, so the read-back
    // needs this wait. The direct valve bit further down works without one.
    WaitWithMessages(200);
    // One read-back count is 200 / 4096, about 0.049%, so the tolerance admits a single count.
    EXPECT_NEAR(com().GetMgsGasFlow2(), 30.0, 0.05);

    // Direct control: the line's valve bit opens it.
    com().GisCtrlMode = true;
    com().SetMgsGasFlow4(60.0);
    EXPECT_NEAR(com().GetMgsGasFlow4(), 0.0, 1e-9);
    com().OpenMGSLine4(true);
    EXPECT_NEAR(com().GetMgsGasFlow4(), 60.0, 0.05);
}

// The digit in the method name is sent as the first argument and also keeps the stored voltages
// apart. Slot 34 occurs on two servers with different meanings, so the server name in the record
// matters.
TEST_F(KyrComArgon, SeidCollectorVoltageGoesToItsModeAndSystemErrorsToTheirSlots)
{
    com().SetSeidCollectorVoltage0(150.0);
    com().SetSeidCollectorVoltage1(-20.5);
    com().RaiseSystemError(12);
    com().ClearSystemError(12);
    EXPECT_EQ(record(), (QStringList{"ISockOptics.34(0,150)", "ISockOptics.34(1,-20.5)", "ISockSystem.34(12)",
                                     "ISockSystem.35(12)"}));
    EXPECT_EQ(sim().storedValue("Optics.SeidCollectorVoltage1").toDouble(), -20.5);
}

TEST_F(KyrComArgon, ReportedErrorsJoinTheActiveListUntilWithdrawnOrCleared)
{
    std::vector<int> events;
    com().OnSystemEvent = [&](int32_t code) { events.push_back(code); };
    EXPECT_EQ(com().GetFirstHardwareError(), -1);

    com().RaiseSystemError(150);
    com().RaiseSystemError(7);
    com().RaiseSystemError(40);
    com().RaiseSystemError(9999);  // no flag of its own, remembered by the server
    // The events arrive through the message loop, so the list would be incomplete without this
    // call.
    QCoreApplication::processEvents();
    // Four errors were raised but three events came, because 9999 has no flag. It still stands in
    // the server's own list, which is in ascending order and not in the order of reporting.
    EXPECT_EQ(events, (std::vector<int>{1145, 1145, 1145}));
    EXPECT_EQ(sim().reportedSystemErrors(), (std::vector<int32_t>{7, 40, 150, 9999}));

    EXPECT_EQ(com().GetFirstHardwareError(), 7);
    EXPECT_EQ(com().GetNextHardwareError(), 40);
    EXPECT_EQ(com().GetNextHardwareError(), 150);
    EXPECT_EQ(com().GetNextHardwareError(), -1);  // the cursor stands on 150
    EXPECT_EQ(item(18, 1, BlockItemKind::Int32).toInt(), 150);

    // Withdrawing 40 takes it out of the walk, so 150 follows 7 directly.
    com().ClearSystemError(40);
    EXPECT_EQ(com().GetFirstHardwareError(), 7);
    EXPECT_EQ(com().GetNextHardwareError(), 150);

    com().RequestHardwareErrorClear();
    // The request is just a 2 left in item 18.0. The server empties the list and sets the item
    // back to 0 once messages have run.
    EXPECT_EQ(item(18, 0, BlockItemKind::Int32).toInt(), 2);
    WaitWithMessages(200);  // the server serves the request
    EXPECT_EQ(com().GetFirstHardwareError(), -1);
    EXPECT_EQ(item(18, 0, BlockItemKind::Int32).toInt(), 0);
}

TEST_F(KyrComArgon, DialTuneTablesGoToTheServerAndComeBackWhole)
{
    std::vector<int32_t> table(32);
    // Squares differ at each index, so a shifted or swapped entry can't go unnoticed.
    for (int i = 0; i < 32; ++i)
        table[i] = i * i;
    com().SetDialTuneTable(3, table);
    // The buffer has its full size before the call, and -1 is not a square, so an entry that was
    // not filled in would show.
    std::vector<int32_t> back(32, -1);
    com().GetDialTuneTable(3, back);
    EXPECT_EQ(back, table);
    ASSERT_EQ(sim().callsTo(SockServer::Hard3, 42).size(), 1u);
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 42)[0].args[0].toInt(), 3);
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 43).size(), 1u);

    // A failing server call must reach the caller as an exception instead of being swallowed.
    sim().failCall(SockServer::Hard3, 42, E_FAIL, 1);
    EXPECT_THROW(com().SetDialTuneTable(3, std::vector<int32_t>(32, 0)), EOleError);
}

TEST_F(KyrComArgon, TheVersionRecordIsLoadedOnceFromTheTableOfTheMachineKind)
{
    const QString exe = QCoreApplication::applicationFilePath();
    com().LoadVersionRecord(exe);
    EXPECT_TRUE(com().VersionRecord().Loaded);
    EXPECT_EQ(com().VersionRecord().FileVersion, QString(KYR_VERSION) + ".0");
    EXPECT_EQ(com().VersionInfo().MachineKind, 0);  // the server's kind, low byte
    EXPECT_EQ(sim().callsTo(SockServer::System, 40).size(), 1u);

    com().LoadVersionRecord(exe);
    // The count is still 1 after a second load: the record already held is kept and the server is
    // not asked for the machine kind again.
    EXPECT_EQ(sim().callsTo(SockServer::System, 40).size(), 1u);

    Table t("KyrDataBase", "VersionInfo");
    t.Open();
    EXPECT_TRUE(t.Locate("FileName", exe));
}

// 0x1202 has the low byte 2, which selects PyxDataBase; the high byte must not disturb the choice.
// With kind 0 the record goes to KyrDataBase.
TEST_F(KyrComArgon, TheMachineKindsLowByteSelectsTheVersionDatabase)
{
    SimConfig c = sim().config();
    c.machineKind = 0x1202;
    sim().setConfig(c);
    const QString folder = testenv::root() + "/Pyx";
    QDir().mkpath(folder);
    // The alias has to exist before the load, which opens the database by that name.
    RegisterDatabaseAlias("PyxDataBase", folder);
    com().LoadVersionRecord(QCoreApplication::applicationFilePath());
    DeleteDatabaseAlias("PyxDataBase");
    EXPECT_EQ(com().VersionInfo().MachineKind, 2);
    EXPECT_TRUE(com().VersionRecord().Loaded);
    EXPECT_TRUE(QFileInfo::exists(TableFilePath(folder, "VersionInfo")));
}

}  // namespace
