// Pictures of program layouts on the processing view, for the screenshot
// script: a cross section (line mark, marks, deposition, rough and finish
// cut) and a TEM sample (both rough, finish and second finish cuts, bottom
// and side cuts), each with the information panel of one of its areas:
//   xvfb-run -a build/process_view_tests --kyr-helper=factory_layout_pictures OUT_DIR -platform xcb
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "foundation/controls/KyrBtn.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"

namespace factorylayoutpicture
{

// A grey surface with a dark line of structures along Y, in place of the ion image.
QImage surface()
{
    QImage img(800, 800, QImage::Format_RGB32);
    img.fill(QColor(110, 110, 110));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    for (int i = 0; i < 9; ++i)
        p.drawRoundedRect(QRect(370, 40 + i * 82, 60, 50), 8, 8);
    return img;
}

// The program every step of which is off: 12 um along Y at the centre, 5 um deep, seen at 45 degrees.
TProgramData& section(TFactoryForm& view, uint8_t type)
{
    TProgramData& g = *view.FProgramFile->GetCurrentData();
    g.ProgType = type;
    g.Direc = 0;
    g.XPos = 0.0;
    g.YPos = 0.0;
    g.Size = 12.0;
    g.Depth = 5.0;
    g.Angle = 45.0;
    g.CrossType = 0;
    g.Leave = 0.6;
    g.LineMarkOn = g.MarkOn = g.DepoOn = g.RoughOn = g.FinishOn = g.Finish2On = g.Extra2On = g.Extra3On
        = g.SliceOn = g.BottomCutOn = g.SideCutOn = false;
    g.Rough.Mergin = 0.8;
    g.Rough.Widen = 1.0;
    g.Rough.DepthFact = 100.0;
    g.Finish.Width = 1.0;
    g.Finish.Widen = 1.0;
    g.Finish.DepthFact = 100.0;
    g.Depo.Width = 3.0;
    g.Depo.Widen = 1.0;
    g.Depo.Thickness = 1.0;
    g.Mark.Size = 1.0;
    g.Mark.Height = 1.0;
    g.Mark.Distance = 2.0;
    g.Mark.Depth = 0.5;
    g.LineMark.Width = 4.0;
    g.LineMark.Distance = 4.0;
    g.LineMark.Offset = 3.0;
    g.LineMark.ProcTime = 5.0;
    g.Finish2.Width = 0.5;
    g.Finish2.Widen = 1.0;
    g.Finish2.DepthFact = 100.0;
    g.LeaveFinish2 = 0.15;
    g.BottomCut.Width = 1.5;
    g.BottomCut.Widen = 1.0;
    g.BottomCut.Depth = 1.0;
    g.SideCut.Position = 0.5;
    g.SideCut.Width = 1.0;
    g.SideCut.Height = 8.0;
    g.SideCut.Depth = 2.0;
    return g;
}

bool picture(TFactoryForm& view, int shownArea, const QString& file)
{
    view.SPB_PROGRAM->Click();
    view.ProcArea->DeselectAll();
    view.SpinEdit_ProcessID->setValue(shownArea);
    view.show();
    QApplication::processEvents();
    return view.grab().save(file);
}

} // namespace factorylayoutpicture

KYR_TEST_HELPER(factory_layout_pictures)
{
    using namespace factorylayoutpicture;
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    TFactoryForm view;
    view.ProcArea->SetImageScale(0.04);
    auto* image = new QLabel(view.Panel_ImageArea);
    image->setGeometry(0, 0, 800, 800);
    image->setPixmap(QPixmap::fromImage(surface()));
    image->lower();

    TProgramData& cross = section(view, progtype::Cross);
    cross.LineMarkOn = cross.MarkOn = cross.DepoOn = cross.RoughOn = cross.FinishOn = true;
    if (!picture(view, 5, out.filePath(QStringLiteral("process-layout-cross-section.png"))))
        return 1;

    view.ProcArea->ClearProgramAreas();
    TProgramData& tem = section(view, progtype::Tem);
    tem.DepoOn = tem.RoughOn = tem.FinishOn = tem.Finish2On = tem.BottomCutOn = tem.SideCutOn = true;
    tem.Rough.Widen = 1.0;
    return picture(view, 2, out.filePath(QStringLiteral("process-layout-tem.png"))) ? 0 : 1;
}
