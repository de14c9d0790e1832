// The measure area over a picture of the simulated specimen, with a few
// measurement lines, their handles, numbers, direction markers, one shown
// result and the cross points of their extensions, for a look at it without
// the rest of the program. With a file name argument it saves a picture of the
// window there and ends; without one it stays open for trying the mouse.

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <opencv2/core.hpp>

#include "measure/MeasureArea.h"
#include "platform/base/Clock.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "tools/harness/ToolPrograms.h"

namespace measure_gallery
{
namespace
{

constexpr int kSide = 800;

QImage SpecimenPicture()
{
    using namespace specimen;
    SpecimenRenderer renderer(std::make_shared<SpecimenModel>());
    SpecimenView view;
    view.beam = Beam::Electron;
    view.fieldOfViewUm = 40;
    const cv::Mat m = renderer.Render(view, cv::Size(kSide, kSide), 4321);
    cv::Mat grey;
    if (m.type() == CV_8U)
        grey = m;
    else
        m.convertTo(grey, CV_8U, m.depth() == CV_8U ? 1.0 : 255.0);
    QImage out(grey.cols, grey.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.rows; ++y)
        std::copy_n(grey.ptr<uchar>(y), grey.cols, out.scanLine(y));
    return out;
}

void AddLine(TMeasureArea& area, QPoint start, QPoint end)
{
    TMLineData* line = area.LineCtrl->Add();
    line->SetStartPoint(start);
    line->SetEndPoint(end);
}

} // namespace

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Measure area"));
    window.setFixedSize(kSide, kSide);
    auto* image = new QLabel(&window);
    image->setGeometry(0, 0, kSide, kSide);
    image->setPixmap(QPixmap::fromImage(SpecimenPicture()));

    auto* area = new TMeasureArea(&window);
    area->setGeometry(0, 0, kSide, kSide);
    area->SetShowNumber(true);
    area->SetShowDirection(true);
    area->SetShowCrossPoint(true);
    area->EditEnabled = true;
    // Two vertical edges of a feature, a horizontal pair across them and a
    // slanted line whose extension crosses the others.
    AddLine(*area, { -150, 120 }, { -150, -120 });
    AddLine(*area, { 150, -120 }, { 150, 120 });
    AddLine(*area, { -260, 200 }, { -40, 200 });
    AddLine(*area, { 40, -200 }, { 260, -200 });
    AddLine(*area, { -300, -300 }, { -200, -150 });
    area->SelectLine(1);
    TMLineData* measured = area->LineCtrl->GetItem(0);
    measured->ResultPoint1 = { -150, 0 };
    measured->ResultPoint2 = { 150, 0 };
    measured->SetShowResult(true);

    window.show();
    if (argc < 2)
        return app.exec();
    WaitWithMessages(300);
    QPixmap shot;
    if (QScreen* screen = window.screen(); screen && window.windowHandle() && window.windowHandle()->isExposed())
        shot = screen->grabWindow(window.winId());
    if (shot.isNull() || shot.size() != window.size() * window.devicePixelRatio())
        shot = window.grab();
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "measure_gallery: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("measure_gallery: saved %s (%dx%d)\n", argv[1], shot.width(), shot.height());
    return 0;
}

KYR_TOOL_PROGRAM(Main);
} // namespace measure_gallery
