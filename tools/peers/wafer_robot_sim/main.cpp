// One wafer-robot controller for trying the program without the robots:
// listens on an address (loopback by default) and speaks the controllers'
// line protocol; what it carries is in the transfer world shared with the
// simulated instrument of a program started with the same KYR_SHM_PREFIX.
//
//   wafer_robot_sim --controller cassette|holder [--address 127.0.0.1]
//                   [--port 13000|13001] [--motion-ms 500]
//                   [--samples P1:1,2,5] [--samples P2:3] [--pod-size P2:C]
//                   [--holder-at-port 8|C] [--holder-in-sub] [--reset]
//                   [--fault KIND[@MATCH[@ARG]]]... [--record]
// Faults are those of WaferRobotPeer.h ("can@MOV:ALIGN;@BUSY", "noready").
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include "platform/instrument/TransferWorld.h"
#include "tools/peers/wafer_robot_sim/WaferRobotPeer.h"
#include "tools/harness/ToolPrograms.h"

namespace wafer_robot_sim
{
namespace
{

// The reverse of sizeChar in the peer: 8 is 0 and C is 1. Any other text gives 2, which the pod
// option below treats as no pod.
int sizeCode(const QString& c)
{
    return c == QLatin1String("C") ? 1 : c == QLatin1String("8") ? 0 : 2;
}

}  // namespace

// Writes the starting state into the transfer world, sets up the peer and serves until the event
// loop ends. Returns 1 when the world or the port cannot be had and 2 for a bad fault or port
// argument.
int Main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({ QStringLiteral("controller"), QStringLiteral("cassette or holder."), QStringLiteral("kind"),
                  QStringLiteral("cassette") });
    p.addOption({ QStringLiteral("address"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                  QStringLiteral("127.0.0.1") });
    p.addOption({ QStringLiteral("port"), QStringLiteral("TCP port (default 13000 or 13001)."), QStringLiteral("port") });
    p.addOption({ QStringLiteral("motion-ms"), QStringLiteral("Time of each move."), QStringLiteral("ms"),
                  QStringLiteral("500") });
    p.addOption({ QStringLiteral("samples"), QStringLiteral("Pod slots holding a sample, as P1:1,2,5."),
                  QStringLiteral("list") });
    p.addOption({ QStringLiteral("pod-size"), QStringLiteral("Sample size of a pod, as P2:C (8 200 mm, C 300 mm, 0 none)."),
                  QStringLiteral("pod") });
    p.addOption({ QStringLiteral("holder-at-port"), QStringLiteral("A holder of size 8 or C stands at the holder port."),
                  QStringLiteral("size") });
    p.addOption({ QStringLiteral("holder-in-sub"), QStringLiteral("The holder stands in the sub chamber.") });
    p.addOption({ QStringLiteral("reset"), QStringLiteral("Start the wafer system afresh (both pods, 200 mm, empty).") });
    p.addOption({ QStringLiteral("fault"), QStringLiteral("A fault, as KIND[@MATCH[@ARG]]."), QStringLiteral("fault") });
    p.addOption({ QStringLiteral("record"), QStringLiteral("Print every received line.") });
    p.process(app);

    // Only the exact word holder picks the Holder Loader; any other value runs as the cassette
    // controller.
    const bool holder = p.value(QStringLiteral("controller")) == QLatin1String("holder");
    TransferWorld world;
    if (!world.IsOpen()) {
        QTextStream(stderr) << "wafer_robot_sim: cannot attach the transfer world\n";
        return 1;
    }
    // The reset must come before the options that fill the world, or it would wipe them. Without
    // it they add to what the shared world already holds: --samples sets slots but never clears
    // one.
    if (p.isSet(QStringLiteral("reset")))
        world.ResetWafer();
    for (const QString& spec : p.values(QStringLiteral("samples"))) {
        const int pod = spec.startsWith(QLatin1String("P2")) ? 1 : 0;
        // "P1:1,2,5" sets indexes 0, 1 and 4 of the first pod. toInt gives 0 for text that is not
        // a number, so the range test drops such entries as well as slots beyond 25.
        for (const QString& n : spec.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (n.toInt() >= 1 && n.toInt() <= 25)
                world->podSlot[pod][n.toInt() - 1] = 1;
    }
    for (const QString& spec : p.values(QStringLiteral("pod-size"))) {
        const int pod = spec.startsWith(QLatin1String("P2")) ? 1 : 0;
        const int size = sizeCode(spec.section(QLatin1Char(':'), 1));
        world->podSize[pod] = size;
        // The size also decides presence: "P2:C" makes pod P2 present with size 1, while "P2:0"
        // stores size 2 and takes the pod away.
        world->podPresent[pod] = size != 2;
    }
    if (p.isSet(QStringLiteral("holder-at-port"))) {
        world->holderAtPort = 1;
        world->holderSize = sizeCode(p.value(QStringLiteral("holder-at-port")));
    }
    if (p.isSet(QStringLiteral("holder-in-sub")))
        world.PeerSetHolder(1);

    // Declared after world, so it is destroyed first and its server stops while the world it
    // points to still exists.
    WaferRobotPeer peer(holder ? WaferRobotPeer::Controller::Holder : WaferRobotPeer::Controller::Cassette, &world);
    peer.SetMotionMs(p.value(QStringLiteral("motion-ms")).toInt());
    // Faults are queued before Listen, so noready already holds for the first host that connects.
    for (const QString& f : p.values(QStringLiteral("fault"))) {
        if (!peer.AddFaultSpec(f)) {
            QTextStream(stderr) << "wafer_robot_sim: unknown fault " << f << "\n";
            return 2;
        }
    }
    // Stays true when the default port is used and turns false for text that is not a number. Port
    // 0 is let through and takes a free port, which is why the line printed below asks the peer
    // for the real one.
    bool portOk = true;
    const uint port = p.isSet(QStringLiteral("port")) ? p.value(QStringLiteral("port")).toUInt(&portOk)
                                                      : (holder ? 13001u : 13000u);
    if (!portOk || port > 65535) {
        QTextStream(stderr) << "wafer_robot_sim: bad port\n";
        return 2;
    }
    if (!peer.Listen(p.value(QStringLiteral("address")), static_cast<quint16>(port))) {
        QTextStream(stderr) << "wafer_robot_sim: cannot listen\n";
        return 1;
    }
    QTextStream(stdout) << "wafer_robot_sim (" << (holder ? "Holder Loader" : "Cassette Loader") << ") listening on port "
                        << peer.Port() << Qt::endl;
    if (p.isSet(QStringLiteral("record"))) {
        auto* timer = new QTimer(&app);
        // Counts the lines already printed. The lambda keeps its own pointer to it, so the count
        // lives on between ticks.
        auto shown = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, &app, [&peer, shown] {
            // Lines arrive on the server's thread, so the timer polls a copy taken under the
            // peer's lock and prints from the main thread.
            const QStringList r = peer.Record();
            for (int i = *shown; i < r.size(); ++i)
                QTextStream(stdout) << "<< " << r[i] << Qt::endl;
            *shown = static_cast<int>(r.size());
        });
        timer->start(100);
    }
    return app.exec();
}

KYR_TOOL_PROGRAM(Main);
} // namespace wafer_robot_sim
