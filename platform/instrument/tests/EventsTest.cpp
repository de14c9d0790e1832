/*
 * Checks how events raised in the simulator reach a program. A sink is connected with Advise,
 * which gives a cookie for Unadvise, and events are queued to the thread that connected it, so a
 * test must run the event loop before it looks at what arrived. System and ion sinks are separate,
 * and system events are also posted to an OLE message receiver. Hardware errors additionally set
 * flags in the memory blocks. Sinks are locals, so the tests disconnect them before they go out of
 * scope.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include "platform/base/Clock.h"
#include "platform/instrument/tests/SimFixture.h"

namespace {

class ServerEvents : public SimInstrumentTest {
protected:
    std::shared_ptr<ISockSystem> system = CoSockSystem::Create();
};

TEST_F(ServerEvents, ARaisedEventReachesEveryConnectedSinkThroughTheEventLoop)
{
    RecordingSink a, b;
    std::uint32_t ca = 0, cb = 0;
    OleCheck(system->Advise(&a, ca));
    auto second = CoSockSystem::Create();
    OleCheck(second->Advise(&b, cb));
    EXPECT_EQ(sim().connectedSinks(SockServer::System), 2);

    sim().raiseEvent(1130);
    // The raise only queues the event. A handler therefore never runs inside the code that raised
    // it.
    EXPECT_TRUE(a.codes().empty()) << "delivered by the event loop, not inside the raise";
    ProcessMessages();
    EXPECT_EQ(a.codes(), std::vector<int>{1130});
    // raiseEvent dispatches under identifier 1 and carries the event code as the argument.
    EXPECT_EQ(a.ids, std::vector<std::int32_t>{1});
    EXPECT_EQ(b.codes(), std::vector<int>{1130});
    EXPECT_EQ(a.threads.front(), QThread::currentThread());

    OleCheck(system->Unadvise(ca));
    OleCheck(second->Unadvise(cb));
}

TEST_F(ServerEvents, ASinkDisconnectedBeforeDeliveryHearsNothing)
{
    RecordingSink sink;
    std::uint32_t cookie = 0;
    OleCheck(system->Advise(&sink, cookie));
    sim().raiseEvent(1138);
    // The event is already queued when the sink goes. Delivery must notice this, or it would call
    // a sink that may no longer exist.
    OleCheck(system->Unadvise(cookie));
    ProcessMessages();
    EXPECT_TRUE(sink.codes().empty());
    // The cookie was used up by the first Unadvise, so a second one is refused.
    EXPECT_EQ(system->Unadvise(cookie), E_INVALIDARG);
}

TEST_F(ServerEvents, IonEventsGoOnlyToIonSinks)
{
    RecordingSink systemSink;
    RecordingIonSink ionSink;
    auto ion = CoSockIon::Create();
    std::uint32_t cs = 0, ci = 0;
    OleCheck(system->Advise(&systemSink, cs));
    OleCheck(ion->Advise(&ionSink, ci));
    // One event of each kind is raised with both sinks connected, so a leak in either direction
    // would show as an extra code.
    sim().raiseIonEvent(1200);
    sim().raiseEvent(1128);
    ProcessMessages();
    EXPECT_EQ(ionSink.codes, std::vector<int>{1200});
    EXPECT_EQ(systemSink.codes(), std::vector<int>{1128});
    OleCheck(system->Unadvise(cs));
    OleCheck(ion->Unadvise(ci));
}

TEST_F(ServerEvents, EveryEventIsAlsoPostedAsOleMessage)
{
    QObject window;
    std::vector<int> received;
    // No sink is connected in this test: the messages arrive without one. The handler writes to a
    // local by reference and is cleared below before that local goes.
    SetOleMessageReceiver(&window, [&](std::int32_t code) { received.push_back(code); });
    sim().raiseEvent(1134);
    sim().raiseHardwareError(12);
    ProcessMessages();
    // A hardware error arrives as code 1145, whatever its number; the 12 is not part of the
    // message.
    EXPECT_EQ(received, (std::vector<int>{1134, 1145}));
    ClearOleMessageReceiver(&window);
    sim().raiseEvent(1135);
    ProcessMessages();
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(ServerEvents, ARawDispatchKeepsItsIdentifierAndArgument)
{
    RecordingSink sink;
    std::uint32_t cookie = 0;
    OleCheck(system->Advise(&sink, cookie));
    // A raw dispatch may carry any identifier and argument. Text that is no event code has to
    // reach the sink unchanged.
    sim().dispatchSystemEvent(2, QVariant(QStringLiteral("not a number")));
    ProcessMessages();
    ASSERT_EQ(sink.ids.size(), 1u);
    EXPECT_EQ(sink.ids[0], 2);
    EXPECT_EQ(sink.arguments[0].toString(), "not a number");
    OleCheck(system->Unadvise(cookie));
}

TEST_F(ServerEvents, ASinkConnectedOnAWorkerThreadHearsOnThatThread)
{
    QThread worker;
    worker.start();
    QObject anchor;
    // Gives the anchor the worker's event loop, so the functions invoked on it below run on that
    // thread.
    anchor.moveToThread(&worker);
    RecordingSink sink;
    std::shared_ptr<ISockSystem> workerSystem;
    std::uint32_t cookie = 0;
    // Advise has to run on the worker, since the connecting thread is the one that hears the
    // events. The blocking call returns only once the sink is connected, so the event raised next
    // cannot miss it.
    QMetaObject::invokeMethod(&anchor, [&] {
        workerSystem = CoSockSystem::Create();
        OleCheck(workerSystem->Advise(&sink, cookie));
    }, Qt::BlockingQueuedConnection);

    sim().raiseEvent(1139);
    // Queued behind the event: once this has run on the worker, the event has too.
    QMetaObject::invokeMethod(&anchor, [] {}, Qt::BlockingQueuedConnection);
    EXPECT_EQ(sink.codes(), std::vector<int>{1139});
    ASSERT_EQ(sink.threads.size(), 1u);
    EXPECT_EQ(sink.threads[0], &worker);

    // Disconnected on the thread that connected it, while its event loop still runs.
    QMetaObject::invokeMethod(&anchor, [&] { OleCheck(workerSystem->Unadvise(cookie)); },
                              Qt::BlockingQueuedConnection);
    anchor.moveToThread(QThread::currentThread());
    // The event loop is ended and the thread waited for, because a QThread must not be destroyed
    // while it is running.
    worker.quit();
    worker.wait();
}

TEST_F(ServerEvents, AHardwareErrorSetsItsFlagUntilTheOperatorClearsTheList)
{
    RecordingSink sink;
    std::uint32_t cookie = 0;
    OleCheck(system->Advise(&sink, cookie));
    sim().raiseHardwareError(3);
    sim().raiseHardwareError(7);
    ProcessMessages();
    EXPECT_EQ(sink.codes(), (std::vector<int>{1145, 1145}));
    // Block 19 has one flag per error number: 3 and 7 are set, and 4 between them stays clear. The
    // event itself does not say which error it was.
    EXPECT_EQ(item(19, 3, BlockItemKind::Word).toInt(), 1);
    EXPECT_EQ(item(19, 7, BlockItemKind::Word).toInt(), 1);
    EXPECT_EQ(item(19, 4, BlockItemKind::Word).toInt(), 0);

    // The program's clear request.
    blocks().writeItem(18, 0, SimValue::int32(2));
    // The instrument needs time to take up the request. It then clears the flags and sets the
    // request item back to 0, which shows the program that it was handled.
    WaitWithMessages(200);
    EXPECT_EQ(item(19, 3, BlockItemKind::Word).toInt(), 0);
    EXPECT_EQ(item(19, 7, BlockItemKind::Word).toInt(), 0);
    EXPECT_EQ(item(18, 0, BlockItemKind::Int32).toInt(), 0);
    OleCheck(system->Unadvise(cookie));
}

}  // namespace
