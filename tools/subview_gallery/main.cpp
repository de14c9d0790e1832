// The secondary view and the chamber camera view on the simulated
// instrument, for a look at them without the rest of the program.
//   subview_gallery sub FILE     the secondary view: live image, the three
//                                reference frames (one selected) and the
//                                2 x 2 SEM monitor strip in a corner
//   subview_gallery camera FILE  the chamber camera view in calibration mode
// Without FILE the window stays open.

#include <cstdio>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "foundation/config/KyrSysInfo.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/camera/ArtCam.h"
#include "platform/camera/ChamberCamera.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/KYRDragLine.h"
#include "screens/camera/PopViewForm.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/subview/SEMMonitorImage.h"
#include "tools/harness/ToolPrograms.h"

namespace subview_gallery
{
namespace
{
// The number shifts brightness, frame and line so that the pictures can be told apart. For n = 2
// the grey is 60, the frame starts at x 76 and is 120 high, and the line falls from y 176 on its
// right end at 166 to the left.
QImage semPicture(int n)
{
    QImage img(250, 250, QImage::Format_RGB32);
    img.fill(QColor(40 + n * 10, 40 + n * 10, 40 + n * 10));
    QPainter p(&img);
    p.setPen(QPen(Qt::white, 3));
    p.drawRect(60 + n * 8, 60, 120, 100 + n * 10);
    p.drawLine(0, 200 - n * 12, 250, 190 - n * 12);
    return img;
}

// Shared by both views; the result is the program's exit code. It runs the message loop before
// grabbing, so timers still active can change the window until then.
int save(QWidget* w, const char* file, const char* who)
{
    WaitWithMessages(200);
    QPixmap shot;
    if (QScreen* screen = w->screen(); screen && w->windowHandle() && w->windowHandle()->isExposed())
        shot = screen->grabWindow(w->winId());
    // An unexposed window gives no screen grab, and one of the wrong size in device pixels is
    // rejected; in both cases the widget draws itself into the pixmap.
    if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio())
        shot = w->grab();
    if (!shot.save(QString::fromLocal8Bit(file))) {
        std::fprintf(stderr, "%s: cannot write %s\n", who, file);
        return 1;
    }
    std::printf("%s: saved %s (%dx%d)\n", who, file, shot.width(), shot.height());
    return 0;
}
} // namespace

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));
    // Comes before the axis, signal and focus settings of either branch, so that they are applied
    // on top of the reset state.
    SimInstrument::instance().reset();
    // Any word other than "camera", or none at all, leads to the secondary view. A null file is
    // the sign to keep the window open.
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sub");
    const char* file = argc > 2 ? argv[2] : nullptr;

    if (what == QLatin1String("camera")) {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = QString::fromLocal8Bit(qgetenv("KYR_ROOT"));
        KyrSysInfo->Login(QStringLiteral("service"), 1, 3);
        SimInstrument::instance().setAxisPosition(2, 1500.0);
        SimInstrument::instance().setAxisPosition(3, 10000.0);
        auto* view = CreateForm(FormPopView);
        view->move(0, 0);
        view->show();
        view->MenuCalibrateModeClick();
        // Steps the preview and the scale drawing by hand, five rounds at 50 ms each, with the
        // preview tick first in each round. This also happens when the window is to stay open.
        for (int i = 0; i < 5; ++i) {
            WaitWithMessages(50);
            ArtCam_PreviewTick(view->FCamera);
            view->TimerDrawScaleTimer();
        }
        if (!file)
            return app.exec();
        const int rc = save(view, file, "subview_gallery");
        view->Free();
        return rc;
    }

    SimInstrument::instance().setAxisPosition(0, 10.0);
    SimInstrument::instance().setAxisPosition(1, 5.0);
    SimInstrument::instance().setImageSignal(0, 50.0, 0.0);
    // The best focus is asked for after the axes are placed, so it is read for the position being
    // shown.
    SimInstrument::instance().setObjectiveFocus(0, SimInstrument::instance().bestFocus(0));
    auto* view = CreateForm(ViewFormSub);
    view->ShowReferenceFrames();
    // Press and release at the same point make a plain click with no drag.
    view->MonitFrameMouseDown(Qt::LeftButton, 0, 50);
    view->MonitFrameMouseUp(Qt::LeftButton, 0, 50);
    TSEMMonitor* strip = view->FSEMMonitor;
    strip->setGeometry(500, 0, 500, 500);
    // Adds three pictures under the numbers 41, 42 and 43.
    for (int i = 0; i < 3; ++i)
        strip->AddImage(41 + i, semPicture(i));
    strip->SetDisplayMode(4);
    strip->SetWanted(true);
    view->AxGenA1_org->StartFastScan(0, 0, 0, 1000, 1000, 4, 4, 0, 0, 1000, 1000, 0, 0, 0, 0, 0);
    view->show();
    if (!file)
        return app.exec();
    // Sixty rounds of 50 ms, about three seconds, each stepping the scan timer by hand so that the
    // live image builds up.
    for (int i = 0; i < 60; ++i) {
        WaitWithMessages(50);
        view->AxGenA1_org->Timer_ScanTimer();
    }
    // Stopped before save, whose own wait would otherwise run with the scan still active.
    view->AxGenA1_org->StopScanning();
    // The code is kept so that the view is freed, while app still exists, whether or not the write
    // worked.
    const int rc = save(view, file, "subview_gallery");
    view->Free();
    return rc;
}

KYR_TOOL_PROGRAM(Main);
} // namespace subview_gallery
