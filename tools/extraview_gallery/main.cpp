// The image store's extra view and folder list with a folder of a few
// registered pictures of the simulated specimen, for a look at them without
// the rest of the program. With a file name argument it saves a picture of
// the extra view there, and one of the folder list beside it ("-folders"
// before the extension), and ends; without one it stays open.

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QWindow>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Clock.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/db/Table.h"
#include "screens/store/FormDeleteDB.h"
#include "screens/store/FormImageFolderList.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "tools/harness/ToolPrograms.h"

namespace extraview_gallery
{
using namespace specimen;

namespace
{

// Renders one view of the specimen as a grey image of 512 by 512 pixels. The returned image owns
// its pixels, so it outlives the matrix they were copied from.
QImage Specimen(SpecimenRenderer& renderer, double x, double y, double fov, Beam beam)
{
    SpecimenView v;
    v.beam = beam;
    v.stageX = x;
    v.stageY = y;
    v.fieldOfViewUm = fov;
    const cv::Mat m = renderer.Render(v, cv::Size(512, 512), 7);
    QImage p(m.cols, m.rows, QImage::Format_Grayscale8);
    // Copied row by row because the two sides may pad their rows differently: QImage aligns each
    // scan line to four bytes, so one block copy would shear the picture at other widths.
    for (int r = 0; r < m.rows; ++r)
        std::copy_n(m.ptr<uchar>(r), m.cols, p.scanLine(r));
    return p;
}

// Prefers a grab from the screen, which shows the window as it really appears, and falls back to
// letting the widget paint itself. False means that the file was not written.
bool Save(QWidget* w, const QString& path)
{
    QPixmap shot;
    if (QScreen* screen = w->screen(); screen && w->windowHandle() && w->windowHandle()->isExposed())
        shot = screen->grabWindow(w->winId());
    // A screen grab can come back empty or cut off. The size is compared in device pixels: a
    // window of 1280 by 900 at a ratio of 2 must give 2560 by 1800.
    if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio())
        shot = w->grab();
    if (!shot.save(path)) {
        std::fprintf(stderr, "extraview_gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("extraview_gallery: saved %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
    return true;
}

} // namespace

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->Login(QStringLiteral("Operator"), 7, 3);
    CreateForm(FormWaitMessage);
    CreateForm(FormSaveImage);
    CreateForm(FormDeleteDB);
    CreateForm(FormImageIndex);
    CreateForm(FormImageFolderList);
    CreateForm(FormImageIndexExtraView);
    FormImageIndex->OpenStore();
    FormImageIndex->GoToCurrentFolder();

    // Pictures are registered only into an open and empty table, so a second run on the same store
    // does not add them again.
    if (FormImageIndex->TableImageIndex->Active() && FormImageIndex->TableImageIndex->IsEmpty()) {
        SpecimenRenderer renderer(std::make_shared<SpecimenModel>());
        struct Shot {
            const char* title;
            double x, y, fov;
            Beam beam;
        };
        const Shot shots[] = {
            { "Die 3-4 mark", 10, 5, 62.5, Beam::Ion },
            { "Die 3-4 overview", 0, 0, 500, Beam::Electron },
            { "Grating A", -40, 30, 40, Beam::Electron },
            { "Pad before mill", 60, -20, 80, Beam::Ion },
            { "Square row", 120, 80, 250, Beam::Ion },
            { "Mark detail", 10, 5, 15, Beam::Electron },
            { "Die corner", -200, -150, 300, Beam::Ion },
        };
        int minute = 0;
        for (const Shot& s : shots) {
            // The minute is padded to two digits, so the seven pictures run from 10:00 to 10:06
            // and each has its own time.
            const QString when = QStringLiteral("2026/12/12 10:%1:00").arg(minute++, 2, 10, QLatin1Char('0'));
            (void)FormImageIndex->RegisterImage(QLatin1String(s.title), when, QStringLiteral("Operator"),
                Specimen(renderer, s.x, s.y, s.fov, s.beam), s.beam == Beam::Ion ? "FIB" : "SEM",
                QStringLiteral("SE"), 512, 3, s.fov, 30.0, 1.5, 2.5, 10.0, s.x, s.y, 0, 0, 0, "LOT7", "W1", "M1", 1,
                2, QString(), nullptr, false);
        }
    }
    // A second folder so that the list shows the current one among others.
    const QString second = QDir(FormImageIndex->DefaultFolderDir()).filePath(QStringLiteral("Lot7.db"));
    if (!FormImageIndex->FolderRegistered(second)) {
        Table t(second);
        // The fields have to be defined before CreateTable can make the table from them.
        imagestore::DefineImageTable(t);
        t.CreateTable();
        FormImageIndex->AppendFolderRow(QStringLiteral("Lot7.db"), QFileInfo(second).absolutePath(), 0);
        FormImageIndex->GoToCurrentFolder();
    }
    // The cursor goes to the second record, so the current picture has a neighbour before it.
    FormImageIndex->TableImageIndex->First();
    FormImageIndex->TableImageIndex->Next();

    FormImageIndexExtraView->show();
    // A maximised window would not keep a set geometry, so the normal state comes first and the
    // picture gets a fixed size.
    FormImageIndexExtraView->setWindowState(Qt::WindowNoState);
    FormImageIndexExtraView->setGeometry(0, 0, 1280, 900);
    if (argc < 2)
        return app.exec();
    // Messages are handled for 300 ms so that the window is exposed and painted; Save takes the
    // screen grab only from an exposed window.
    WaitWithMessages(300);
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!Save(FormImageIndexExtraView, path))
        return 1;
    // Shown only after the first picture is saved, so that it cannot cover the extra view in a
    // screen grab.
    FormImageFolderList->show();
    WaitWithMessages(300);
    const QFileInfo info(path);
    // Only the last extension is split off: "view.a.png" gives "view.a-folders.png" in the same
    // folder.
    if (!Save(FormImageFolderList, info.dir().filePath(info.completeBaseName() + "-folders." + info.suffix())))
        return 1;
    // The windows must go while the application object still exists, and that ends when this
    // function returns.
    FreeForms();
    return 0;
}

KYR_TOOL_PROGRAM(Main);
} // namespace extraview_gallery
