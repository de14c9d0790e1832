// A picture of the processing view with an area of each kind on it (etch,
// deposition and slope rectangles, a bitmap pattern, a group of 3D slices
// and a cross-section program's locked areas on its marker), for the
// screenshot script:
//   xvfb-run -a build/process_view_tests --kyr-helper=factory_view_picture out.png -platform xcb
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>

#include "foundation/controls/KyrBtn.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"

namespace factoryformpicture
{

// A grey specimen with a few dark features, in place of the ion image.
QImage specimen()
{
    QImage img(800, 800, QImage::Format_RGB32);
    img.fill(QColor(96, 96, 96));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    for (int i = 0; i < 6; ++i)
        p.drawRect(80 + i * 110, 80, 60, 640);
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(QPoint(400, 400), 90, 90);
    return img;
}

void addArea(TKYRProcArea& control, uint8_t kind, double left, double top, double w, double h, uint8_t status)
{
    TProcParam p;
    p.Kind = kind;
    p.Left = left;
    p.Top = top;
    p.Width = w;
    p.Height = h;
    p.Dose = 10.0;
    p.Dwell = 1.0;
    p.Enable = true;
    TKYRProcData* a = control.KYRProc()->Add();
    a->SetStatus(status);
    control.SetProcParam(control.KYRProc()->Count() - 1, p);
}

} // namespace factoryformpicture

KYR_TEST_HELPER(factory_view_picture)
{
    if (args.isEmpty())
        return 2;
    QTemporaryDir dir;
    TFactoryForm view;
    TKYRProcArea& control = *view.ProcArea;
    control.SetImageScale(0.1);
    auto* image = new QLabel(view.Panel_ImageArea);
    image->setGeometry(0, 0, 800, 800);
    image->setPixmap(QPixmap::fromImage(factoryformpicture::specimen()));
    image->lower();

    using factoryformpicture::addArea;
    addArea(control, pkEtch, -30.0, 30.0, 15.0, 10.0, procstatus::Enable);
    addArea(control, pkDepo, 5.0, 30.0, 20.0, 8.0, procstatus::Enable);
    addArea(control, pkSlope, -30.0, 5.0, 15.0, 12.0, procstatus::Finished);

    // A bitmap pattern and a stack of three slices.
    QImage pattern(160, 120, QImage::Format_RGB32);
    pattern.fill(Qt::white);
    {
        QPainter p(&pattern);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(10, 10, 140, 100));
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(50, 35, 60, 50));
    }
    const QString bitmap = QDir(dir.path()).filePath(QStringLiteral("ring.bmp"));
    pattern.save(bitmap);
    TProcParam bp;
    bp.Style = procstyle::Bitmap;
    bp.BitmapFile = bitmap;
    bp.Left = 5.0;
    bp.Top = 5.0;
    bp.BitmapShrink = 1;
    bp.Enable = true;
    control.KYRProc()->Add();
    control.SetProcParam(control.KYRProc()->Count() - 1, bp);
    for (int i = 1; i <= 3; ++i) {
        QImage slice(100, 60, QImage::Format_RGB32);
        slice.fill(Qt::white);
        QPainter p(&slice);
        p.fillRect(QRect(10 * i, 10, 40, 40), Qt::black);
        p.end();
        const QString name = QDir(dir.path()).filePath(QStringLiteral("cut-%1-3.bmp").arg(i));
        slice.save(name);
        TProcParam sp = bp;
        sp.BitmapFile = name;
        sp.Left = -30.0;
        sp.Top = -15.0;
        TKYRProcData* a = control.KYRProc()->Add();
        a->GroupId = 1;
        control.SetProcParam(control.KYRProc()->Count() - 1, sp);
    }
    // A cross-section program laid out on its line marker: deposition, rough
    // and finish cut, locked.
    TProgramData& section = *view.FProgramData;
    section.ProgType = progtype::Cross;
    section.Direc = 1;
    section.XPos = 22.0;
    section.YPos = -22.0;
    section.Size = 12.0;
    section.Depth = 4.0;
    section.Angle = 45.0;
    section.DepoOn = section.RoughOn = section.FinishOn = true;
    section.Depo.Width = 2.0;
    section.Depo.Widen = 1.0;
    section.Depo.Thickness = 1.0;
    section.Rough.Mergin = 0.5;
    section.Rough.Widen = 1.0;
    section.Rough.DepthFact = 100.0;
    section.Finish.Width = 1.0;
    section.Finish.Widen = 1.0;
    section.Finish.DepthFact = 100.0;
    view.BuildProgramAreas(nullptr);
    control.DeselectAll();
    control.CurrentIndex = 0;
    view.UpdateProcCount(true);
    view.SPB_EditOnOff->setDown(true);
    view.SPB_EditOnOffClick(view.SPB_EditOnOff);
    view.show();
    QApplication::processEvents();
    return view.grab().save(args[0]) ? 0 : 1;
}
