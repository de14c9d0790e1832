// A picture of the whole measure view after a run over a bar of the
// simulated specimen: the lines with their numbers and found edges, the edge
// marks, the reference frame, the recipe header, the procedure grid, the
// line panel and the values in the result grid:
//   xvfb-run -a -s "-screen 0 1280x1100x24" build/measure_tests
//       --kyr-helper=measure_view_picture out.png -platform xcb
#include <QApplication>

#include <opencv2/core.hpp>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"

namespace measureviewpicture
{

void AddLine(TMeasureArea& area, QPoint a, QPoint b)
{
    TMLineData* l = area.LineCtrl->Add();
    l->SetStartPoint(a);
    l->SetEndPoint(b);
    l->Param = TStdSegment::DefaultSettings();
    l->Param.EdgeSearchType = 0;
    l->Param.ProjHeight = 40;
}

} // namespace measureviewpicture

// Returns 2 without an output path, 1 when the picture could not be saved and 0 on success.
KYR_TEST_HELPER(measure_view_picture)
{
    if (args.isEmpty())
        return 2;
    debugsettings::Values v = debugsettings::Live();
    // With 0 the run copies the scan control's picture into the engine. With 1 the engine's image
    // would stay blank and the grid would show calculation errors instead of values.
    v.genesis = 0;
    debugsettings::SetLive(v);
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = testenv::root();
    // Made with new because HostDisplayControl puts it into the view's image panel, and Qt deletes
    // a child widget together with its parent.
    auto* scan = new TAxScanForm();
    TMeasureForm view;
    view.FormCreate(&view);
    view.HostDisplayControl(scan);
    const cv::Rect2d bar = specimen::SpecimenModel::Feature("CrossV").rect;
    specimen::SpecimenView sv;
    sv.fieldOfViewUm = 25.0;
    sv.stageX = bar.x + bar.width / 2;
    sv.stageY = bar.y + bar.height / 2;
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    cv::Mat m;
    renderer.Render(sv, cv::Size(800, 800), 7).convertTo(m, CV_8U);
    QImage picture(800, 800, QImage::Format_Grayscale8);
    for (int y = 0; y < 800; ++y)
        std::copy_n(m.ptr<uchar>(y), 800, picture.scanLine(y));
    scan->SetImage(picture);
    const specimen::ViewGeometry g(sv, cv::Size(800, 800));
    // Equal pitches keep the run from stopping to ask about a different magnification.
    view.ImageInfo->Pitch = g.pixelUm;
    view.MeasureRecipe.Pitch = g.pixelUm;
    view.MeasureIDs = { "Prod", "L1", "M1", "3", "", "" };
    // From corner-based pixels to the centre-based frame of the lines, dropping the fraction:
    // 250.8 becomes 250 and then -150.
    const int left = static_cast<int>(g.ToPixel({ bar.x, sv.stageY }).x) - 400;
    const int right = static_cast<int>(g.ToPixel({ bar.x + bar.width, sv.stageY }).x) - 400;
    measureviewpicture::AddLine(*view.MeasureArea, { left, -150 }, { left, 150 });
    // Drawn the opposite way to the first line, so the picture shows both directions once the
    // direction box is ticked.
    measureviewpicture::AddLine(*view.MeasureArea, { right, 150 }, { right, -150 });
    TMProcedureData* width = view.MeasureArea->ProcedureCtrl->AddProcedure(mkLineToLine, { 0, 0, 1, 0, 0, 0, 0, 0 });
    width->ProcedureName = QStringLiteral("Width");
    TMProcedureData* angle = view.MeasureArea->ProcedureCtrl->AddProcedure(mkAngle, { 0, 0, 1, 0, 0, 0, 0, 0 });
    angle->ProcedureName = QStringLiteral("Angle");
    view.MeasureRecipe.RecipeName = QStringLiteral("CrossV_Width");
    view.KyrLabel_RecipeName->setCaption(view.MeasureRecipe.RecipeName);
    view.ShowFOV();
    view.MeasureRecipe.PatternPosX = 400;
    view.MeasureRecipe.PatternPosY = 560;
    // The crop is centred on the pattern position set above: 300 + 100 = 400 across and 460 + 100
    // = 560 down.
    view.SetRefImage(picture.copy(300, 460, 200, 200));
    view.CkBox_Number->setChecked(true);
    view.CkBox_Direction->setChecked(true);
    // Lines and procedures were added straight to their controls, so the grid and the line panel
    // are brought up to date by hand.
    view.RefreshProcedureGrid();
    view.RefreshLineInfo();
    view.SpinEdit_LineID->setValue(1);
    view.KyrBtn_MeasureStart->setDown(true);
    view.KyrBtn_MeasureStartClick(view.KyrBtn_MeasureStart);
    view.show();
    // Pending layout and paint events are handled before the grab, so the picture shows the
    // finished window.
    QApplication::processEvents();
    // Qt picks the image format from the path's suffix, so an unknown suffix makes the save fail.
    const bool saved = view.grab().save(args[0]);
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    return saved ? 0 : 1;
}
