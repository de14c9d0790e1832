// The image-store window with a folder of a few stored pictures of the
// simulated specimen, one of them selected with its information overlay, for
// a look at it without the rest of the program. With a file name argument it
// saves a picture of the window there and ends; without one it stays open.

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <opencv2/core.hpp>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Clock.h"
#include "platform/db/Table.h"
#include "platform/vcl/Graphics.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/store/FormDeleteDB.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/store/ImageThumbGrid.h"
#include "tools/harness/ToolPrograms.h"

namespace store_gallery
{
namespace
{

using namespace specimen;

// The seed is handed on to the renderer; the caller gives each picture its own.
QImage Picture(SpecimenRenderer& renderer, const SpecimenView& view, std::uint64_t seed)
{
    const cv::Mat m = renderer.Render(view, cv::Size(500, 500), seed);
    cv::Mat grey;
    // Single-channel 8-bit output is used as it is, sharing the pixels. Other depths are
    // multiplied by 255, so a floating-point 1.0 becomes white.
    if (m.type() == CV_8U)
        grey = m;
    else
        m.convertTo(grey, CV_8U, m.depth() == CV_8U ? 1.0 : 255.0);
    QImage out(grey.cols, grey.rows, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads its lines to a multiple of four bytes, while the
    // matrix has a row step of its own.
    for (int y = 0; y < grey.rows; ++y)
        std::copy_n(grey.ptr<uchar>(y), grey.cols, out.scanLine(y));
    return out;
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
    auto* store = CreateForm(FormImageIndex);

    store->OpenStore();
    // Pictures are registered only into an open, empty table, so a later run on the same store
    // shows what is already there and does not add the set again.
    if (store->TableImageIndex->Active() && store->TableImageIndex->IsEmpty()) {
        SpecimenRenderer renderer(std::make_shared<SpecimenModel>());
        struct Shot {
            const char* title;
            double x, y, fov;
            Beam beam;
        };
        // The first two entries show the same place and field with different beams.
        const Shot shots[] = {
            { "Die 3-4 mark", 0, 0, 60, Beam::Ion },
            { "Die 3-4 mark SEM", 0, 0, 60, Beam::Electron },
            { "Grating A", 40, 25, 30, Beam::Electron },
            { "Pad overview", -60, 30, 250, Beam::Ion },
            { "Square B", 25, -35, 40, Beam::Ion },
            { "Cross-section 1", 5, 5, 15, Beam::Electron },
            { "Cross-section 2", 5, 8, 15, Beam::Electron },
        };
        // Despite its name this is the running index of the picture. It sets the minute in the
        // time text, the seed, and which picture gets a note.
        int minute = 0;
        for (const Shot& s : shots) {
            SpecimenView view;
            view.beam = s.beam;
            view.stageX = s.x;
            view.stageY = s.y;
            view.fieldOfViewUm = s.fov;
            // Picks the values that must agree with the beam: the "SEM" or "SIM" label, the signal
            // name and 5.0 or 30.0.
            const bool sem = s.beam == Beam::Electron;
            // A new pad for each turn keeps the note from carrying over to another picture.
            TScratchPad pad;
            pad.setGeometry(0, 0, 500, 500);
            // Tested before the increment, so 6 means the seventh and last entry, "Cross-section
            // 2".
            if (minute == 6) {
                TScratchData* note = pad.Items->Add();
                note->SetScratchType(2);
                note->SetStartPoint(QPoint(-200, 200));
                note->SetColor(clYellow);
                note->SetStrings(QStringLiteral("void here"));
                note->Selected = 0;
            }
            // For the third entry, at is 2, which gives minute 12 and seed 1237. The result of
            // RegisterImage is dropped, so one refused picture does not stop the others.
            const int at = minute++;
            (void)store->RegisterImage(QString::fromLatin1(s.title),
                QStringLiteral("2026/12/12 23:%1:00").arg(10 + at, 2, 10, QLatin1Char('0')),
                QStringLiteral("Operator"), Picture(renderer, view, 1234 + at + 1), sem ? "SEM" : "SIM",
                sem ? "Secondary Electron" : "Secondary Ion", 500, 3, s.fov, sem ? 5.0 : 30.0, 1.5, 2.5, 10.0,
                s.x / 1000, s.y / 1000, 3.0, 0.0, 0.0, "LOT", "W1", "L1", 0, 0, QString(), &pad, false);
        }
    }
    // The fields are set between Edit and Post, on every run, so a store filled earlier gets the
    // same overlay switches.
    Table& folder = *store->TableImageFolder;
    folder.Edit();
    for (const char* f : { "DispMicronBar", "DispTitle", "DispUserName", "DispDateTime", "DispMemo" })
        folder.FieldByName(QLatin1String(f)).SetAsBoolean(true);
    folder.Post();

    store->Show();
    // Calls the click handler directly, first plain and then with Control held, so no mouse events
    // are needed.
    store->DBCtrlGridImgIndexClick(4, {});
    store->DBCtrlGridImgIndexClick(6, Qt::ControlModifier);
    if (argc < 2)
        return app.exec();

    // Gives the window time to be exposed and painted before the grab.
    WaitWithMessages(300);
    QPixmap shot;
    if (QScreen* screen = store->screen(); screen && store->windowHandle() && store->windowHandle()->isExposed())
        shot = screen->grabWindow(store->winId());
    // Falls back to letting the widget render itself when the screen gave nothing or a picture of
    // another size. Sizes are compared in device pixels: at a ratio of 2, an 800 by 600 window
    // must give 1600 by 1200.
    if (shot.isNull() || shot.size() != store->size() * store->devicePixelRatio())
        shot = store->grab();
    const QString path = QString::fromLocal8Bit(argv[1]);
    // No format is passed, so the ending of the file name decides it, and an unknown ending counts
    // as a failed write.
    if (!shot.save(path)) {
        std::fprintf(stderr, "store_gallery: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("store_gallery: saved %s (%dx%d)\n", argv[1], shot.width(), shot.height());
    // Done while app still exists, because widgets must not outlive the QApplication.
    FreeForms();
    return 0;
}

KYR_TOOL_PROGRAM(Main);
} // namespace store_gallery
