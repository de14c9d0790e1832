// Saves a picture of the whole screen of the display it runs on, after an
// optional delay, so that a script can catch another program's windows (the
// splash of kyr while it starts) on a virtual X display.
//   screen_grab FILE [DELAY_MS]

#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include "tools/harness/ToolPrograms.h"

namespace screen_grab
{
int Main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_grab FILE [DELAY_MS]\n");
        return 2;
    }
    if (argc > 2)
        QThread::msleep(QByteArray(argv[2]).toULong());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "screen_grab: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "screen_grab: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("screen_grab: saved %s (%dx%d)\n", argv[1], shot.width(), shot.height());
    return 0;
}

KYR_TOOL_PROGRAM(Main);
} // namespace screen_grab
