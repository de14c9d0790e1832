// The robot loader device for trying the program without the robot: listens
// on an address (loopback by default) and serves the robot loader's text
// operations; its cassette folder starts with samples in the slots given.
//
//   robotloader_sim [--address 127.0.0.1] [--port 14003] [--slots 25]
//                   [--samples 1,2,5] [--fault OP:CODE]
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "platform/robotloader/RobotLoaderDevice.h"
#include "tools/harness/ToolPrograms.h"

namespace robotloader_sim
{
int Main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({ QStringLiteral("address"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                  QStringLiteral("127.0.0.1") });
    p.addOption({ QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("port"), QStringLiteral("14003") });
    p.addOption({ QStringLiteral("slots"), QStringLiteral("Slots of the cassette folder."), QStringLiteral("n"),
                  QStringLiteral("25") });
    p.addOption({ QStringLiteral("samples"), QStringLiteral("Slot numbers holding a sample."), QStringLiteral("list") });
    p.addOption({ QStringLiteral("fault"), QStringLiteral("Fail the next OP with robot error CODE."),
                  QStringLiteral("OP:CODE") });
    p.process(app);

    auto device = std::make_shared<RobotLoaderDevice>();
    device->SetSlotCount(p.value(QStringLiteral("slots")).toInt());
    for (const QString& n : p.value(QStringLiteral("samples")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        device->SetSample(n.toInt() - 1, true);
    const QStringList fault = p.value(QStringLiteral("fault")).split(QLatin1Char(':'));
    if (fault.size() == 2)
        device->Fault(fault[0], fault[1].toInt());
    RobotLoaderDeviceServer server(device);
    if (!server.Listen(p.value(QStringLiteral("address")), static_cast<quint16>(p.value(QStringLiteral("port")).toUInt()))) {
        QTextStream(stderr) << "robotloader_sim: cannot listen\n";
        return 1;
    }
    QTextStream(stdout) << "robotloader_sim listening on port " << server.Port() << "\n";
    return app.exec();
}

KYR_TOOL_PROGRAM(Main);
} // namespace robotloader_sim
