// The link's construction, its events and its configuration queries.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/OleEventSink.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"

namespace {

using KyrComLink = KyrComTest;

// Makes one call through each accessor so that the simulator records which client object made it.
// The client numbers have to rise from call to call, which shows that the link created its server
// objects in this order. Moving a call here means moving its entry in the order array too.
TEST_F(KyrComLink, HoldsOneObjectOfEachServerCreatedInTheOrderOfItsRecord)
{
    TKyrCom& c = com();
    QString text;
    double value = 0.0;
    uint16_t code = 0;
    OleCheck(c.SockSystem().GetHardName(text));
    OleCheck(c.SockOptics().SetCL(1.0));
    OleCheck(c.SockIon().SetServerEventFlag(0));
    OleCheck(c.SockScan().GetScanRotation(value));
    OleCheck(c.SockVacuum().SendCommand("LIFT_DOWN"));
    OleCheck(c.SockStage().Stop(0));
    OleCheck(c.SockAperture().SetPositionX(0));
    OleCheck(c.SockEShower98().SetMode(2));
    OleCheck(c.SockCPD98().SetSwitch(0));
    OleCheck(c.SockHard3().ReadAnalogOutput(0x300, code));
    OleCheck(c.SockMonitoringSEM().GetFilamentCurrent(value));

    const std::vector<SimCall> calls = sim().calls();
    // A wrong count ends the test here, because the loop indexes the eleven entries of the order
    // array by the length of calls, and a longer record would read past its end.
    ASSERT_EQ(calls.size(), 11u);
    const SockServer order[] = {SockServer::System, SockServer::Optics, SockServer::Ion, SockServer::Scan,
                                SockServer::Vacuum, SockServer::Stage, SockServer::Aperture, SockServer::EShower98,
                                SockServer::CPD98, SockServer::Hard3, SockServer::MonitoringSEM};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].server, order[i]);
        if (i > 0) {
            EXPECT_GT(calls[i].client, calls[i - 1].client) << SockServerName(calls[i].server).toStdString();
        }
    }
    // The optics monitor sits between optics and ion, so the ion server's serial skips one.
    EXPECT_EQ(calls[2].client, calls[1].client + 2);
}

// The new path is set before the second link is built, since that link reads it during
// construction. Its two slot 14 calls serve the two accessors compared below, and the path carries
// a non-ASCII letter that must come through unchanged.
TEST_F(KyrComLink, AsksTheDataFolderOnceForEachAccessorThatKeepsSettings)
{
    SimConfig config = sim().config();
    config.dataPath = QStringLiteral("D:\\Kyr\\Data\\Caf\u00e9");
    sim().setConfig(config);

    TKyrCom link;
    EXPECT_EQ(sim().callsTo(SockServer::System, 14).size(), 2u);
    EXPECT_EQ(link.MonitData().DataFolder(), config.dataPath);
    EXPECT_EQ(link.MonitoringSEMData().DataFolder(), config.dataPath);
    EXPECT_EQ(sim().connectedSinks(SockServer::System), 2);  // the fixture's link and this one
    EXPECT_EQ(sim().connectedSinks(SockServer::Ion), 2);
}

// The fixture's own link goes first, because its connected sinks would keep the counts below above
// zero. A constructor that throws partway then has to leave nothing connected, whether the missing
// server is first, third or last in creation order.
TEST_F(KyrComLink, ALinkWithoutAServerIsNotBuiltAndLeavesNoSinkConnected)
{
    link_.reset();
    for (SockServer missing : {SockServer::System, SockServer::Ion, SockServer::MonitoringSEM}) {
        sim().clearFailures();
        sim().failCreation(missing);
        try {
            TKyrCom link;
            ADD_FAILURE() << "built without " << SockServerName(missing).toStdString();
        } catch (const EOleError& e) {
            EXPECT_EQ(e.errorCode(), REGDB_E_CLASSNOTREG);
        }
        EXPECT_EQ(sim().connectedSinks(SockServer::System), 0);
        EXPECT_EQ(sim().connectedSinks(SockServer::Ion), 0);
    }
}

TEST_F(KyrComLink, ARaisedEventReachesOnSystemEventOnTheGuiThreadAndTheOleMessagePath)
{
    std::vector<int> events;
    std::vector<QThread*> threads;
    com().OnSystemEvent = [&](int32_t code) {
        events.push_back(code);
        threads.push_back(QThread::currentThread());
    };
    QObject window;
    std::vector<int> messages;
    SetOleMessageReceiver(&window, [&](int32_t code) { messages.push_back(code); });

    // Both events are raised before the message loop runs, and each has to reach the handler and
    // the receiver in the order raised. Hardware error 4 arrives as event code 1145.
    sim().raiseEvent(1130);
    sim().raiseHardwareError(4);
    ProcessMessages();

    EXPECT_EQ(events, (std::vector<int>{1130, 1145}));
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());
    EXPECT_EQ(messages, (std::vector<int>{1130, 1145}));
    ClearOleMessageReceiver(&window);
}

TEST_F(KyrComLink, EventsWithoutHandlerOrOtherIdentifiersOrNonIntegerArgumentsAreDropped)
{
    sim().raiseEvent(1131);  // no handler set: nothing happens
    // Empties the queue while there is still no handler. Were 1131 left waiting, it would reach
    // the handler set next and spoil the expected list.
    ProcessMessages();

    std::vector<int> events;
    com().OnSystemEvent = [&](int32_t code) { events.push_back(code); };
    // Identifiers 2 and 7 are ignored even with integer arguments. Identifier 1 gets through only
    // when its argument converts to an integer, so the text "1134" is delivered as 1134.
    sim().dispatchSystemEvent(2, 1132);
    sim().dispatchSystemEvent(7, 1133);
    sim().dispatchSystemEvent(1, QStringLiteral("not a number"));
    sim().dispatchSystemEvent(1, QStringLiteral("1134"));
    ProcessMessages();
    EXPECT_EQ(events, std::vector<int>{1134});
}

TEST_F(KyrComLink, IonEventsGoToOnIonEvent)
{
    std::vector<int> system, ion;
    com().OnSystemEvent = [&](int32_t code) { system.push_back(code); };
    com().OnIonEvent = [&](int32_t code) { ion.push_back(code); };
    sim().raiseIonEvent(1200);
    ProcessMessages();
    EXPECT_EQ(ion, std::vector<int>{1200});
    EXPECT_TRUE(system.empty());
}

TEST_F(KyrComLink, ADestroyedLinkHearsNoMoreEvents)
{
    EXPECT_EQ(sim().connectedSinks(SockServer::System), 1);
    sim().raiseEvent(1136);  // queued for the link about to go
    link_.reset();
    EXPECT_EQ(sim().connectedSinks(SockServer::System), 0);
    EXPECT_EQ(sim().connectedSinks(SockServer::Ion), 0);
    ProcessMessages();  // must not reach the freed link
}

// Each link has its own accessor objects, as the address comparison at the end shows, yet both
// work on the same block item, word 1 of table 10. A write by one is therefore read by the other
// with no refresh in between.
TEST_F(KyrComLink, TwoLinksSeeEachOthersBlockWritesThroughTheirOwnViews)
{
    TKyrCom other;
    com().SetMoveFlag(5);
    EXPECT_EQ(other.GetMoveFlag(), 5);
    other.SetMoveFlag(0);
    EXPECT_EQ(com().GetMoveFlag(), 0);
    EXPECT_EQ(item(10, 1, BlockItemKind::Word).toInt(), 0);
    EXPECT_NE(&com().MonitData(), &other.MonitData());
}

TEST_F(KyrComLink, AFailingServerCallRaisesTheOleErrorInTheCaller)
{
    struct Case {
        const char* name;
        SockServer server;
        int slot;
        std::function<void(TKyrCom&)> call;
    };
    // Each row names the server and slot that will fail, so it has to match a call the operation
    // really makes; otherwise nothing is thrown and ADD_FAILURE reports the row.
    const Case cases[] = {
        {"SetCL", SockServer::Optics, 7, [](TKyrCom& c) { c.SetCL(1.0); }},
        {"GetIpAddress", SockServer::System, 9, [](TKyrCom& c) { (void)c.GetIpAddress(); }},
        {"ReadInputReg", SockServer::Hard3, 7, [](TKyrCom& c) { (void)c.ReadInputReg(0x601); }},
        {"SelectAperture", SockServer::Aperture, 12, [](TKyrCom& c) { c.SelectAperture(2); }},
        {"GetSemType path", SockServer::Scan, 16, [](TKyrCom& c) { (void)c.GetSemScanRotation(); }},
        {"SetSemConst", SockServer::Hard3, 36, [](TKyrCom& c) { c.SetSemConst(3, 1.0); }},
    };
    for (const Case& k : cases) {
        sim().failCall(k.server, k.slot, RPC_E_SERVERFAULT, 1, QStringLiteral("server fault"));
        try {
            k.call(com());
            ADD_FAILURE() << k.name << " did not raise";
        } catch (const EOleError& e) {
            EXPECT_EQ(e.errorCode(), RPC_E_SERVERFAULT) << k.name;
            EXPECT_EQ(e.message(), "server fault") << k.name;
        }
        EXPECT_NO_THROW(k.call(com())) << k.name << ": the failure was for one call only";
    }
}

TEST_F(KyrComLink, ConfigurationQueriesAskTheServerEveryTime)
{
    SimConfig config = sim().config();
    config.hardName = "HARD2";
    config.machineKind = 1;
    config.iosType = 1;
    sim().setConfig(config);
    EXPECT_EQ(com().GetHardName(), "HARD2");
    EXPECT_EQ(com().GetMachineKind(), 1);
    EXPECT_EQ(com().GetIosType(), 1);
    EXPECT_EQ(com().RegisterBlockAddress(0x41), 0x641);
    // Only the simulated configuration changes here; the link stays as it is. Register 0x41 moves
    // from 0x641 to 0x341, so the base is 0x600 for type 1 and 0x300 for type 0, looked up on each
    // query.
    config.iosType = 0;
    sim().setConfig(config);
    EXPECT_EQ(com().RegisterBlockAddress(0x41), 0x341);
    EXPECT_EQ(record(), (QStringList{"ISockSystem.24()", "ISockSystem.40()", "ISockSystem.46()",
                                     "ISockSystem.46()", "ISockSystem.46()"}));
}

TEST_F(KyrComLink, ALinkBuiltOnAWorkerThreadSharesTheSemTableAndHearsEventsOnItsThread)
{
    sim().setRealConstant(10, 37, 1.0);
    com().LoadSemConstants();

    QThread worker;
    worker.start();
    QObject anchor;
    anchor.moveToThread(&worker);
    std::unique_ptr<TKyrCom> workerLink;
    int semType = -1;
    std::vector<QThread*> eventThreads;
    // BlockingQueuedConnection runs the lambda on the worker's event loop and holds this thread
    // until it returns, so the locals captured by reference stay valid and can be read straight
    // afterwards.
    QMetaObject::invokeMethod(&anchor, [&] {
        workerLink = std::make_unique<TKyrCom>();
        workerLink->OnSystemEvent = [&](int32_t) { eventThreads.push_back(QThread::currentThread()); };
        semType = workerLink->GetSemType();
    }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(semType, 1);

    sim().raiseEvent(1139);
    // An empty blocking call serves as a barrier: it is queued behind the event raised above, so
    // the handler has already run when it returns.
    QMetaObject::invokeMethod(&anchor, [] {}, Qt::BlockingQueuedConnection);
    ASSERT_EQ(eventThreads.size(), 1u);
    EXPECT_EQ(eventThreads[0], &worker);

    // A value the worker writes is what the GUI thread's link reads.
    QMetaObject::invokeMethod(&anchor, [&] { workerLink->SetSemConst(41, 0.25); }, Qt::BlockingQueuedConnection);
    EXPECT_DOUBLE_EQ(com().GetSemConst(41), 0.25);

    QMetaObject::invokeMethod(&anchor, [&] { workerLink.reset(); }, Qt::BlockingQueuedConnection);
    anchor.moveToThread(QThread::currentThread());
    // quit only asks the event loop to end; wait then blocks until the thread has finished, which
    // Qt requires before the QThread object is destroyed.
    worker.quit();
    worker.wait();
}

}  // namespace
