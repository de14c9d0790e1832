// A CAD navigation program for trying the session without one: connects to
// the instrument's session port, sends the lines of a script (one per line
// of the file, each followed by the terminator), answers the instrument as
// the chosen kind does and prints every line it receives.
//
//   cad_nav_sim --kind 1|2 [--host 127.0.0.1] --port N [--listen-port M]
//               [--script FILE] [--pause-ms 500] [--terminator lf|cr|crlf|semicolon]
//               [--answer normal|none|late:MS|garbage|close]
// Kind 2 listens on --listen-port (default N - 1) for the instrument's commands.
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include "tools/peers/cad_nav_sim/CadNavPeer.h"
#include "tools/harness/ToolPrograms.h"

namespace cad_nav_sim
{
// Checks the arguments, starts the peer and then lets a timer send the script while the event loop
// runs. Returns 2 for arguments it refuses and 1 when the listening port cannot be opened.
int Main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({ QStringLiteral("kind"), QStringLiteral("1 Knights, 2 Advantest."), QStringLiteral("kind"), QStringLiteral("1") });
    p.addOption({ QStringLiteral("host"), QStringLiteral("Instrument host."), QStringLiteral("host"), QStringLiteral("127.0.0.1") });
    p.addOption({ QStringLiteral("port"), QStringLiteral("Instrument session port."), QStringLiteral("port") });
    p.addOption({ QStringLiteral("listen-port"), QStringLiteral("Port for the instrument's commands (kind 2)."),
                  QStringLiteral("port") });
    p.addOption({ QStringLiteral("script"), QStringLiteral("Lines to send."), QStringLiteral("file") });
    p.addOption({ QStringLiteral("pause-ms"), QStringLiteral("Pause between script lines."), QStringLiteral("ms"),
                  QStringLiteral("500") });
    p.addOption({ QStringLiteral("terminator"), QStringLiteral("lf, cr, crlf or semicolon."), QStringLiteral("end"),
                  QStringLiteral("lf") });
    p.addOption({ QStringLiteral("answer"), QStringLiteral("normal, none, late:MS, garbage or close."),
                  QStringLiteral("mode"), QStringLiteral("normal") });
    p.process(app);

    bool ok = false;
    // A missing port is an empty string, which clears ok; a kind that is no number becomes 0 and
    // is refused as well. The range check also keeps the later cast to 16 bits from cutting the
    // port.
    const uint port = p.value(QStringLiteral("port")).toUInt(&ok);
    const int kind = p.value(QStringLiteral("kind")).toInt();
    if (!ok || port < 1 || port > 65535 || (kind != 1 && kind != 2)) {
        QTextStream(stderr) << "cad_nav_sim: give --kind 1|2 and a --port from 1 to 65535\n";
        return 2;
    }
    CadNavPeer peer(kind == 1 ? CadNavPeer::Kind::Knights : CadNavPeer::Kind::Advantest);
    // "late:250" gives 250 ms, the text after the five characters of the prefix; text there that
    // is no number counts as 0.
    const QString answer = p.value(QStringLiteral("answer"));
    if (answer == QLatin1String("none"))
        peer.SetAnswer(CadNavPeer::Answer::None);
    else if (answer.startsWith(QLatin1String("late:")))
        peer.SetAnswer(CadNavPeer::Answer::Late, answer.mid(5).toInt());
    else if (answer == QLatin1String("garbage"))
        peer.SetAnswer(CadNavPeer::Answer::Garbage);
    else if (answer == QLatin1String("close"))
        peer.SetAnswer(CadNavPeer::Answer::Close);
    else if (answer != QLatin1String("normal")) {
        QTextStream(stderr) << "cad_nav_sim: unknown answer mode " << answer << "\n";
        return 2;
    }
    QStringList script;
    if (p.isSet(QStringLiteral("script"))) {
        QFile f(p.value(QStringLiteral("script")));
        if (!f.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cad_nav_sim: cannot read " << f.fileName() << "\n";
            return 2;
        }
        // Trimming removes the CR of files with CRLF line ends as well as outer blanks, so
        // "A\r\n\r\nB" gives the two lines "A" and "B". A script line therefore cannot begin or
        // end with a space.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                script << QString::fromLatin1(line.trimmed());
    }
    // Any other name falls through to LF without a message.
    const QString t = p.value(QStringLiteral("terminator"));
    const QByteArray end = t == QLatin1String("cr") ? "\r" : t == QLatin1String("crlf") ? "\r\n"
                         : t == QLatin1String("semicolon")                             ? ";"
                                                                                       : "\n";
    // Set before Start, since the peer's thread reads it without a lock as soon as lines arrive.
    // It runs on that thread, so it makes its own stream on each call and does not share one with
    // the timer below.
    peer.OnLine = [](const QString& where, const QString& line) {
        QTextStream(stdout) << "<< " << where << ": " << line << Qt::endl;
    };
    // -1 leaves the choice to Start, which takes the session port minus 1. Kind 1 opens no
    // listener and ignores the value.
    const int listenPort = p.isSet(QStringLiteral("listen-port")) ? p.value(QStringLiteral("listen-port")).toInt() : -1;
    if (!peer.Start(p.value(QStringLiteral("host")), static_cast<quint16>(port), listenPort)) {
        QTextStream(stderr) << "cad_nav_sim: cannot listen for the instrument's commands\n";
        return 1;
    }
    if (kind == 2)
        QTextStream(stdout) << "cad_nav_sim listening on port " << peer.ListenPort() << Qt::endl;
    // Shared so that the timer's lambda, whose own captures are const, can still move the position
    // on.
    auto next = std::make_shared<int>(0);
    auto* timer = new QTimer(&app);
    // A tick sends at most one line. While there is no connection the position stays where it is,
    // so no line is skipped, and after a reconnect by neither side the ticks simply do nothing.
    // Once the script is out the program keeps running to answer and print.
    QObject::connect(timer, &QTimer::timeout, &app, [&peer, script, end, next] {
        if (*next >= script.size() || !peer.Connected())
            return;
        QTextStream(stdout) << ">> " << script[*next] << Qt::endl;
        peer.Send(script[*next].toLatin1() + end);
        ++*next;
    });
    timer->start(p.value(QStringLiteral("pause-ms")).toInt());
    return app.exec();
}

// The name the tool is started by comes from the folder in __FILE__, so renaming the folder
// renames the tool.
KYR_TOOL_PROGRAM(Main);
} // namespace cad_nav_sim
