// One request of a CAD navigation program on loopback: the peer, on its own
// thread, sends a line and waits for the session window's answer (framing,
// tokenising, dispatch to a handler that moves nothing, and the answer),
// beside a plain echo of the same line by a bare socket on the same thread
// (target: a round trip under 2 ms).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "linkage/cad/ExtSession.h"
#include "platform/vcl/StdCtrls.h"
#include "tools/peers/cad_nav_sim/CadNavPeer.h"
// The peer is built into the benchmark, as into the tests.
#include "tools/peers/cad_nav_sim/CadNavPeer.cpp"

namespace cad_session_bench
{
namespace
{

// Waits (letting the GUI thread's events run) until the peer has n lines.
bool cadBenchWaitLines(const CadNavPeer& peer, qsizetype n)
{
    QElapsedTimer t;
    t.start();
    while (peer.Received().size() < n) {
        if (t.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Waits for the connection, then times one line and its answer per iteration.
void cadBenchRoundTrips(benchmark::State& state, CadNavPeer& peer, const std::function<bool()>& ready)
{
    QElapsedTimer t;
    t.start();
    while ((!peer.Connected() || !ready()) && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    qsizetype lines = 0;
    for (auto _ : state) {
        peer.Send("SYNC 0,1\n");
        if (!cadBenchWaitLines(peer, ++lines)) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

void BM_CadRoundTrip_Kyr(benchmark::State& state)
{
    auto session = std::make_unique<TFormExtSession>();
    session->SetSessionKind(TFormExtSession::kKnights);
    QTcpServer probe;
    (void)probe.listen(QHostAddress::LocalHost, 0);
    session->EditPort->setText(QString::number(probe.serverPort()));
    probe.close();
    session->ActivateServer();
    double sink = 0.0;
    session->OnKniSyncView = [&sink](QObject*, int c, bool on) { sink += c + on; };
    CadNavPeer peer(CadNavPeer::Kind::Knights);
    if (!session->ServerActive() || !peer.Start(QStringLiteral("127.0.0.1"), session->ServerPort())) {
        state.SkipWithError("no session");
        return;
    }
    cadBenchRoundTrips(state, peer, [] { return true; });
    benchmark::DoNotOptimize(sink);
}

void BM_CadRoundTrip_Lib(benchmark::State& state)
{
    QTcpServer server;
    (void)server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* accepted = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        accepted = server.nextPendingConnection();
        QObject::connect(accepted, &QTcpSocket::readyRead, [&] {
            const QByteArray line = accepted->readAll();
            accepted->write("R" + line);
        });
    });
    CadNavPeer peer(CadNavPeer::Kind::Advantest);
    // Only the session connection is used: an Advantest peer answers nothing there.
    if (!peer.Start(QStringLiteral("127.0.0.1"), server.serverPort(), 0)) {
        state.SkipWithError("no peer");
        return;
    }
    cadBenchRoundTrips(state, peer, [&accepted] { return accepted != nullptr; });
}

} // namespace

KYR_BENCHMARK(BM_CadRoundTrip_Kyr)->Unit(benchmark::kMicrosecond);
KYR_BENCHMARK(BM_CadRoundTrip_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace cad_session_bench
