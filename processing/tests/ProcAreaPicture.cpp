// A picture of the area editor over a simulated ion image, with areas of
// every kind and status, a bitmap pattern, a locked layout area with its drag
// handle, the line marker and the position cursor:
//   xvfb-run -a -s "-screen 0 1280x900x24" build/processing_tests
//       --kyr-helper=proc_area_picture out.png -platform xcb
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/testing/TestEnv.h"
#include "processing/KYRProcArea.h"
#include "processing/tests/AreaTestHelpers.h"

namespace procareapicture
{
QImage IonImage()
{
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    specimen::SpecimenView view;
    view.beam = specimen::Beam::Ion;
    view.fieldOfViewUm = 80.0;
    const cv::Mat m = renderer.Render(view, cv::Size(800, 800), 7);
    cv::Mat grey;
    m.convertTo(grey, CV_8U, m.depth() == CV_8U ? 1.0 : 255.0);
    QImage out(grey.cols, grey.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.rows; ++y)
        std::copy_n(grey.ptr<uchar>(y), grey.cols, out.scanLine(y));
    return out;
}

int Add(TKYRProcArea& editor, double left, double top, double width, double height, uint8_t kind, uint8_t status)
{
    const int i = AddRectArea(editor, left, top, width, height, kind);
    // An area at an edge keeps the status the editor gave it.
    if (status != procstatus::Enable)
        editor.KYRProc()->GetItem(i)->SetStatus(status);
    return i;
}
} // namespace procareapicture

KYR_TEST_HELPER(proc_area_picture)
{
    using namespace procareapicture;
    if (args.isEmpty())
        return 2;
    QTemporaryDir dir;
    QWidget view;
    view.setWindowTitle(QStringLiteral("Process View areas"));
    view.resize(800, 800);
    auto* image = new QLabel(&view);
    image->setGeometry(0, 0, 800, 800);
    image->setPixmap(QPixmap::fromImage(IonImage()));
    auto* editor = new TKYRProcArea(&view);
    editor->setGeometry(0, 0, 800, 800);
    editor->SetImageScale(0.1);

    // Rows of etch, deposition, trim and slope areas, each in every status shown.
    const uint8_t statuses[] = { procstatus::Enable, procstatus::Aborted, procstatus::Finished, procstatus::Disable };
    for (int kind = 0; kind < 4; ++kind)
        for (int s = 0; s < 4; ++s)
            Add(*editor, -34.0 + s * 9.0, 34.0 - kind * 9.0, 6.0, 5.0, static_cast<uint8_t>(kind), statuses[s]);
    // Out of the area at the right edge.
    Add(*editor, 35.0, 30.0, 5.0, 5.0, pkEtch, procstatus::Enable);
    // A bitmap pattern.
    QImage pattern(60, 40, QImage::Format_RGB32);
    pattern.fill(Qt::white);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if ((x / 6 + y / 6) % 2 == 0)
                pattern.setPixel(x, y, qRgb(0, 0, 0));
    const QString patternFile = dir.path() + QStringLiteral("/pattern.bmp");
    pattern.save(patternFile, "BMP");
    const int bitmap = Add(*editor, 5.0, -5.0, 0, 0, pkEtch, procstatus::Enable);
    editor->SetBitmapFile(bitmap, patternFile);
    // A locked layout area dragged by its right edge, beside the line marker.
    const int locked = Add(*editor, -30.0, -12.0, 12.0, 20.0, pkSlope, procstatus::Enable);
    editor->KYRProc()->GetItem(locked)->SetLocked(true);
    editor->KYRProc()->GetItem(locked)->DragHandle = prochandle::RightMiddle;
    editor->SetMarkerMode(0);
    editor->SetMarkerX(-35.0);
    editor->SetMarkerY(-22.0);
    editor->SetMarkerLength(20.0);
    editor->SetMarkerShown(true);
    // Selection: one etch area and the pattern.
    editor->DeselectAll();
    editor->SelectArea(0);
    editor->SelectArea(bitmap);
    editor->SetCursorShown(true);
    editor->SetCursorX(620);
    editor->SetCursorY(620);

    view.show();
    QApplication::processEvents();
    return view.grab().save(args[0]) ? 0 : 1;
}
