/*
 * Checks how calls on the server objects reach the one simulated instrument and how failures come
 * back. Server objects made by Create act on shared state in the simulator, which records a call's
 * server, slot, arguments, client, thread and result. Failures are set up in the simulator
 * beforehand, come back as result codes, and become EOleError when OleCheck sees them. The last
 * tests cover a replaced back end, the error texts and the class identifiers, which need no
 * recorded calls.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/instrument/tests/SimFixture.h"

namespace {

using CallRecord = SimInstrumentTest;

TEST_F(CallRecord, EveryCallIsRecordedWithItsServerSlotAndArguments)
{
    auto optics = CoSockOptics::Create();
    auto stage = CoSockStage::Create();
    auto system = CoSockSystem::Create();
    OleCheck(optics->SetCL(1.25));
    // The five axis values are doubles and the five after them integers. The recorded list keeps
    // these types, as the expected list further down shows.
    OleCheck(stage->MoveAxes(1, 2, 3, 4, 5, 0, 2, 2, 2, 2));
    QString path;
    OleCheck(system->GetDataPath(path));
    EXPECT_EQ(path, "C:\\KYR\\Data");

    const std::vector<SimCall> calls = sim().calls();
    // An ASSERT, because the lines below index the record and must not run on a shorter one.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].server, SockServer::Optics);
    EXPECT_EQ(calls[0].slot, 7);
    EXPECT_EQ(calls[0].method, "SetCL");
    EXPECT_EQ(calls[0].args, QVariantList{1.25});
    EXPECT_EQ(calls[1].slot, 20);
    EXPECT_EQ(calls[1].args, (QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 0, 2, 2, 2, 2}));
    EXPECT_EQ(calls[2].server, SockServer::System);
    EXPECT_EQ(calls[2].slot, 14);
    // The path is an output of the call, and outputs are not recorded as arguments.
    EXPECT_TRUE(calls[2].args.isEmpty());
    EXPECT_NE(calls[0].client, calls[1].client) << "each created server object is its own client";
    EXPECT_EQ(sim().callsTo(SockServer::Stage).size(), 1u);
    // The slot filter is exact: SetCL was recorded under slot 7, so asking for slot 8 finds
    // nothing.
    EXPECT_EQ(sim().callsTo(SockServer::Optics, 8).size(), 0u);
}

TEST_F(CallRecord, ALongRunKeepsOnlyTheLatestCalls)
{
    // A program on the simulated instrument for a shift makes millions of
    // calls: the record keeps the latest ones in their order and no more.
    auto optics = CoSockOptics::Create();
    // A thousand calls more than the record can hold, so the oldest ones have to be dropped.
    const int total = static_cast<int>(SimInstrument::kMaxRecordedCalls) + 1000;
    for (int i = 0; i < total; ++i)
        OleCheck(optics->SetCL(i));
    const std::vector<SimCall> calls = sim().calls();
    ASSERT_LE(calls.size(), SimInstrument::kMaxRecordedCalls);
    // The record may hold fewer calls than its limit after dropping old ones, but at least half of
    // it must remain.
    ASSERT_GE(calls.size(), SimInstrument::kMaxRecordedCalls / 2);
    // The arguments count up from 0, so a record without gaps ends at total - 1. With 5000 calls
    // made and 4000 kept, entry 0 would hold 1000 and the last entry 4999.
    for (std::size_t k = 0; k < calls.size(); ++k)
        ASSERT_EQ(calls[k].args, QVariantList{static_cast<double>(total - calls.size() + k)}) << k;
}

TEST_F(CallRecord, CallsFromEveryThreadReachTheOneInstrument)
{
    std::thread worker([] {
        auto hard = CoSockHard3::Create();
        OleCheck(hard->WriteAnalogOutput(0x900, 42));
    });
    // Joining first puts the worker's write before the read below and makes the order of the two
    // recorded calls certain.
    worker.join();
    auto hard = CoSockHard3::Create();
    std::uint16_t code = 0;
    OleCheck(hard->ReadAnalogOutput(0x900, code));
    // The value was written through another server object on another thread, so it is kept by the
    // instrument and not by the object.
    EXPECT_EQ(code, 42);
    const auto calls = sim().callsTo(SockServer::Hard3);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].thread, calls[1].thread);
}

TEST_F(CallRecord, AFailingCallRaisesTheOleErrorInTheCallerAndHasNoEffect)
{
    auto hard = CoSockHard3::Create();
    sim().failCall(SockServer::Hard3, 36, E_FAIL, -1, "Controller not answering");
    try {
        OleCheck(hard->SetRealConstant(6, 12, 3.0));
        // Reached only if OleCheck did not raise. FAIL also leaves the test, so the checks below
        // do not run after it.
        FAIL() << "no exception";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.errorCode(), E_FAIL);
        EXPECT_EQ(e.message(), "Controller not answering");
    }
    // The refused call is still recorded, with its failing result, but the constant was never
    // stored: the optional is empty and not merely zero.
    EXPECT_FALSE(sim().realConstant(6, 12).has_value());
    const auto calls = sim().callsTo(SockServer::Hard3, 36);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result, E_FAIL);
    // Other slots of the same server still work.
    OleCheck(hard->SetIntConstant(6, 12, 3));
}

TEST_F(CallRecord, AFailureForACountOfCallsEndsByItself)
{
    auto scan = CoSockScan::Create();
    // Two calls fail and the third goes through. No text is given here, so the exception carries
    // the system's text for the code.
    sim().failCall(SockServer::Scan, 17, RPC_E_TIMEOUT, 2);
    EXPECT_THROW(OleCheck(scan->SetScanRotation(10.0)), EOleError);
    try {
        OleCheck(scan->SetScanRotation(10.0));
    } catch (const EOleError& e) {
        EXPECT_EQ(e.errorCode(), RPC_E_TIMEOUT);
        EXPECT_EQ(e.message(), OleErrorText(RPC_E_TIMEOUT));
    }
    OleCheck(scan->SetScanRotation(10.0));
    double rotation = 0.0;
    OleCheck(scan->GetScanRotation(rotation));
    EXPECT_EQ(rotation, 10.0);
}

TEST_F(CallRecord, AServerThatCannotBeCreatedRaisesFromCreate)
{
    // The failure belongs to the one server: System can still be created while Vacuum cannot,
    // until the failures are cleared.
    sim().failCreation(SockServer::Vacuum);
    EXPECT_NO_THROW((void)CoSockSystem::Create());
    try {
        (void)CoSockVacuum::Create();
        FAIL() << "no exception";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.errorCode(), REGDB_E_CLASSNOTREG);
    }
    sim().clearFailures();
    EXPECT_NO_THROW((void)CoSockVacuum::Create());
}

TEST_F(CallRecord, AnInstalledBackEndReplacesTheSimulatedInstrument)
{
    // A back end that hands out no server at all. Create must turn the null pointer into an
    // EOleError and not return it.
    struct NoServers : HardwareServerBackend {
        std::shared_ptr<ISockUnknown> createServer(SockServer) override { return nullptr; }
    } none;
    InstallHardwareServerBackend(&none);
    EXPECT_THROW((void)CoSockStage::Create(), EOleError);
    // Null brings the simulated instrument back. The back end is a local of this test, so its
    // pointer must be withdrawn before the test ends.
    InstallHardwareServerBackend(nullptr);
    EXPECT_NO_THROW((void)CoSockStage::Create());
}

TEST(OleCheck, PassesSuccessCodesAndRaisesFailuresWithTheSystemText)
{
    EXPECT_EQ(OleCheck(S_OK), S_OK);
    // S_FALSE is a success code too. OleCheck hands it back unchanged, so a caller can still tell
    // it from S_OK.
    EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
    try {
        OleCheck(E_FAIL);
        FAIL();
    } catch (const EOleError& e) {
        EXPECT_EQ(e.errorCode(), E_FAIL);
        EXPECT_EQ(e.message(), "Unspecified error");
    }
    // A code without a system text falls back to its eight hexadecimal digits.
    EXPECT_EQ(OleErrorText(static_cast<HRESULT>(0x80041234u)), "OLE error 80041234");
}

TEST(SockServerIds, CoClassesCarryTheirClassIdentifiers)
{
    EXPECT_EQ(CoSockSystem::clsid(), QUuid::fromString(QLatin1String("{ABA90EED-900A-11D2-8608-00C04FCB7FA4}")));
    EXPECT_EQ(SockServerIid(SockServer::MonitoringSEM),
              QUuid::fromString(QLatin1String("{68029DF0-2D59-11D5-88E7-00C04FCB7FA4}")));
    EXPECT_EQ(SockServerName(SockServer::Hard3), "ISockHard3");
}

}  // namespace
