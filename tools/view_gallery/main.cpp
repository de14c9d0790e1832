// The large view on the simulated instrument, for a look at it without the
// rest of the program: the live image of the specimen with the information
// overlay, two annotations and a measured line. With a file name argument it
// saves a picture of the window there and ends; without one it stays open.

#include <cstdio>

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Graphics.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/view/ImageMainForm.h"
#include "tools/harness/ToolPrograms.h"

namespace view_gallery
{
int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));
    SimInstrument::instance().reset();
    // A place of the specimen with a mark in view.
    SimInstrument::instance().setAxisPosition(0, 10.0);
    SimInstrument::instance().setAxisPosition(1, 5.0);
    SimInstrument::instance().setImageSignal(0, 50.0, 0.0);
    SimInstrument::instance().setObjectiveFocus(0, SimInstrument::instance().bestFocus(0));

    auto* view = CreateForm(ViewForm);
    TImageInfo& info = *view->ImageInfo;
    info.Title = QStringLiteral("Die 3-4 mark");
    info.UserName = QStringLiteral("Operator");
    info.DateTime = QStringLiteral("2026/12/12 23:45:00");
    info.Acc = 30.0;
    info.ProbeCur = 10.0;
    info.BeamSrc = 0;
    info.Width = info.Height = 100.0;
    info.Pitch = 0.1;
    info.PosiX = 10.0;
    info.PosiY = 5.0;
    TKYRDispInfo* d = view->DispInfo;
    for (auto set : { &TKYRDispInfo::SetDispCrossMark, &TKYRDispInfo::SetDispMicronBar,
             &TKYRDispInfo::SetDispCoordinate, &TKYRDispInfo::SetDispOptics, &TKYRDispInfo::SetDispDateTime,
             &TKYRDispInfo::SetDispUserName, &TKYRDispInfo::SetDispTitle, &TKYRDispInfo::SetDispMemo })
        (d->*set)(true);
    d->SetMicronBarColor(ColorToQColor(clLime));

    TScratchData* arrow = view->ScratchPad->Items->Add();
    arrow->SetScratchType(0);
    arrow->SetStartPoint(QPoint(-300, 250));
    arrow->SetEndPoint(QPoint(-120, 90));
    arrow->SetArrows(2);
    arrow->SetColor(clYellow);
    arrow->Selected = 0;
    TScratchData* note = view->ScratchPad->Items->Add();
    note->SetScratchType(2);
    note->SetStartPoint(QPoint(-330, 290));
    note->SetColor(clYellow);
    note->SetStrings(QStringLiteral("check this mark"));
    note->Selected = 0;

    TKYRDragLine* line = view->DragLine;
    line->SetActionStyle(TActionStyle::maDrag);
    line->MouseDown(Qt::LeftButton, {}, 560, 620);
    line->MouseMove({}, 760, 700);
    line->MouseUp(Qt::LeftButton, {}, 760, 700);

    view->AxGenA1_org->StartFastScan(0, 0, 0, 1000, 1000, 4, 4, 0, 0, 1000, 1000, 0, 0, 0, 0, 0);
    view->show();
    if (argc < 2)
        return app.exec();

    // Let the frames come in and the window server paint the window.
    for (int i = 0; i < 60; ++i) {
        WaitWithMessages(50);
        view->AxGenA1_org->Timer_ScanTimer();
    }
    view->AxGenA1_org->StopScanning();
    WaitWithMessages(100);
    QPixmap shot;
    if (QScreen* screen = view->screen(); screen && view->windowHandle() && view->windowHandle()->isExposed())
        shot = screen->grabWindow(view->winId());
    if (shot.isNull() || shot.size() != view->size() * view->devicePixelRatio())
        shot = view->grab();
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!shot.save(path)) {
        std::fprintf(stderr, "view_gallery: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("view_gallery: saved %s (%dx%d)\n", argv[1], shot.width(), shot.height());
    view->Free();
    return 0;
}

KYR_TOOL_PROGRAM(Main);
} // namespace view_gallery
