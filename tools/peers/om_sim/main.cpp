// The optical microscope for trying the program without one: opens a
// pseudo-terminal, prints its device path and answers "AD\r\n" with the
// points given (by default three). Put the path into "SerialPort.ini"
// [SERIAL_PORT] COM1= of the data folder, or into $KYR_SERIAL_COM1.
//
//   om_sim [--points "x,y,z;x,y,z;..."] [--count N]
//          [--fault none|error|split|slow|flood|silent|malformed|misplaced-e]
//          [--piece BYTES] [--pause MS]
#include <algorithm>
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "tools/peers/om_sim/OmSimPeer.h"
#include "tools/harness/ToolPrograms.h"

namespace om_sim
{
namespace
{
// Empty items are skipped, so a trailing ';' does no harm. On false, out may already hold points,
// the refused one included, and the caller must not use it.
bool omSimParsePoints(const QString& text, std::vector<OmSimPeer::Point>& out)
{
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList xyz = item.split(QLatin1Char(','));
        if (xyz.size() != 3)
            return false;
        bool ok[3] = {};
        out.push_back({ xyz[0].toDouble(&ok[0]), xyz[1].toDouble(&ok[1]), xyz[2].toDouble(&ok[2]) });
        if (!ok[0] || !ok[1] || !ok[2])
            return false;
    }
    return true;
}
} // namespace

// Returns 2 for arguments it refuses and 1 when no pseudo-terminal can be opened; otherwise it
// stays in Serve until that gives up on an error.
int Main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({ QStringLiteral("points"), QStringLiteral("Points as x,y,z (mm) separated by ';'."),
        QStringLiteral("list") });
    p.addOption({ QStringLiteral("count"), QStringLiteral("Number of generated points."), QStringLiteral("n"),
        QStringLiteral("3") });
    p.addOption({ QStringLiteral("fault"), QStringLiteral("Fault of the replies."), QStringLiteral("name"),
        QStringLiteral("none") });
    p.addOption({ QStringLiteral("piece"), QStringLiteral("Bytes per piece of a split or slow reply."),
        QStringLiteral("bytes"), QStringLiteral("10") });
    p.addOption({ QStringLiteral("pause"), QStringLiteral("Pause between slow pieces (ms)."), QStringLiteral("ms"),
        QStringLiteral("50") });
    p.process(app);

    QTextStream err(stderr);
    OmSimPeer peer;
    std::vector<OmSimPeer::Point> points;
    if (p.isSet(QStringLiteral("points"))) {
        if (!omSimParsePoints(p.value(QStringLiteral("points")), points)) {
            err << "om_sim: --points wants x,y,z;x,y,z;...\n";
            return 2;
        }
    } else {
        // Text that is no number counts as 0 and gives a reply without points. The default of 3
        // makes (10, -5, 0), (20, -10, 0.1) and (30, -15, 0.2), just enough records for the
        // misplaced-e fault to show.
        const int n = std::clamp(p.value(QStringLiteral("count")).toInt(), 0, 99);
        for (int i = 0; i < n; ++i)
            points.push_back({ 10.0 * (i + 1), -5.0 * (i + 1), 0.1 * i });
    }
    OmSimPeer::Fault fault {};
    if (!OmSimPeer::FaultByName(p.value(QStringLiteral("fault")), fault)) {
        err << "om_sim: unknown fault " << p.value(QStringLiteral("fault")) << "\n";
        return 2;
    }
    peer.SetPoints(std::move(points));
    peer.SetFault(fault);
    // Text that is no number becomes 0, which SetPieceSize raises to 1, so cutting a reply always
    // moves forward.
    peer.SetPieceSize(p.value(QStringLiteral("piece")).toInt());
    peer.SetPauseMs(p.value(QStringLiteral("pause")).toInt());
    QString why;
    if (!peer.Open(why)) {
        err << "om_sim: no pseudo-terminal: " << why << "\n";
        return 1;
    }
    std::printf("%s\n", peer.DevicePath().toLocal8Bit().constData());
    // Output to a pipe is buffered and Serve does not return in normal use, so without the flush a
    // script waiting for the path would not get it.
    std::fflush(stdout);
    peer.Serve();
    return 0;
}

// Runs during static initialisation, before main looks the tool up under its folder's name,
// om_sim.
KYR_TOOL_PROGRAM(Main);
} // namespace om_sim
