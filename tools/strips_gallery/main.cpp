// Both operator strips as the program shows them after its first showing and
// a login: the start-up runs against the simulated instrument, the main
// window is shown (its first showing lays it out and writes the title), an
// operator logs in and the cover slides away, which brings the side panel up
// where the monitor has room for it. With a file name argument it saves a
// picture of the screen there and ends; without one it stays open.

#include <cstdio>

#include <QApplication>
#include <QPixmap>
#include <QScreen>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Forms.h"
#include "shell/KyrMainForm.h"
#include "tools/gallery_start/GalleryStart.h"
#include "tools/harness/ToolPrograms.h"

namespace strips_gallery
{
int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SimSharedBlocks blocks;
    if (!StartGalleryWindows("strips_gallery", blocks))
        return 1;
    WaitWithMessages(500);
    KyrSysInfo->Login(QStringLiteral("Operator"), 1, 2);
    Form_KyrMain->ApplyLogin();
    Form_KyrMain->SlideCoverPanel(false);
    if (argc < 2)
        return app.exec();

    // Let the clock tick and the window server paint the strips.
    WaitWithMessages(3000);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool saved = !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[1]));
    if (!saved)
        std::fprintf(stderr, "strips_gallery: cannot write %s\n", argv[1]);
    FreeForms();
    return saved ? 0 : 1;
}

KYR_TOOL_PROGRAM(Main);
} // namespace strips_gallery
