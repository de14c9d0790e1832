// Pictures of the recipe editing: the measure view's "Plan" page with its
// lines, reference frame and procedure grid; the "Line Properties" dialog of
// its first line; the measure guide after a profile step and a measurement:
//   xvfb-run -a -s "-screen 0 1280x1100x24" build/measure_tests
//       --kyr-helper=measure_plan_picture out.png -platform xcb
// (likewise measure_line_dialog_picture and measure_guide_picture).
#include <QApplication>

#include <opencv2/core.hpp>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "measure/MeasGuide.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureLineDlg.h"
#include "measure/MeasureMainForm.h"
#include "measure/SetStandard.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureParams.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/ImageInfo.h"

namespace measuredialogpictures
{

// A view editing a recipe of four lines round a bright square, two of them
// joined into procedures, with the square's corner as reference.
void PlanView(TMeasureForm& view, TAxScanForm* scan)
{
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    view.FormCreate(&view);
    view.HostDisplayControl(scan);
    QImage picture(800, 800, QImage::Format_Grayscale8);
    // The last term adds a fixed pattern of 0 to 8, so the ground runs from 60 to 68 and the
    // square from 180 to 188. It is computed, not random, so the picture is the same on each run.
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            picture.scanLine(y)[x] = static_cast<uchar>((x >= 250 && x < 550 && y >= 250 && y < 550 ? 180 : 60) + (x * 7 + y * 13) % 9);
    scan->SetImage(picture);
    view.ImageInfo->Pitch = 0.05;
    view.MeasureRecipe.Pitch = 0.05;
    view.MeasureRecipe.RecipeName = QStringLiteral("Square");
    view.KyrLabel_RecipeName->setCaption(view.MeasureRecipe.RecipeName);
    view.ShowFOV();
    const std::pair<QPoint, QPoint> lines[] = { { { -147, -100 }, { -147, 100 } }, { { 147, 100 }, { 147, -100 } },
        { { 100, 147 }, { -100, 147 } }, { { -100, -147 }, { 100, -147 } } };
    for (const auto& [a, b] : lines) {
        TMLineData* l = view.MeasureArea->LineCtrl->Add();
        l->SetStartPoint(a);
        l->SetEndPoint(b);
    }
    view.MeasureArea->ProcedureCtrl->AddProcedure(mkLineToLine, { 0, 0, 1, 0, 0, 0, 0, 0 })->ProcedureName = QStringLiteral("Width");
    view.MeasureArea->ProcedureCtrl->AddProcedure(mkPointToPoint, { 0, 2, 1, 3, 0, 0, 0, 0 })->ProcedureName = QStringLiteral("Diagonal");
    view.MeasureArea->ProcedureCtrl->ItemIndex = 1;
    // The reference picture below covers pixels 150 to 349 both ways, and its middle is (150 +
    // 349) / 2 = 249.5. The square's corner pixel at (250, 250) therefore lies at the middle of
    // the pattern.
    view.MeasureRecipe.PatternPosX = 249.5;
    view.MeasureRecipe.PatternPosY = 249.5;
    view.SetRefImage(picture.copy(150, 150, 200, 200));
    view.PageControl_Measure->setActivePage(view.TabSheet_Edit);
    // The click handler is called directly, so the button's down state has to be set by hand first
    // for the handler to find editing switched on.
    view.KyrBtn_EditRecipe->setDown(true);
    view.KyrBtn_EditRecipeClick(view.KyrBtn_EditRecipe);
    view.CkBox_Number->setChecked(true);
    view.CkBox_Direction->setChecked(true);
    view.CkBox_CrossPoint->setChecked(true);
    view.RefreshProcedureGrid();
    view.MeasureArea->SelectLine(0);
    // The selector counts lines from 1 while SelectLine counts from 0, so value 1 and index 0 mean
    // the same line. The upper limit is the number of lines added above.
    view.SpinEdit_LineID->setMaxValue(4);
    view.SpinEdit_LineID->setValue(1);
    view.RefreshLineInfo();
}

// The system information of a picture's run, there for as long as the picture is made.
struct HomeAtRoot {
    // Owns the global KyrSysInfo for its own lifetime. Declare it before the form, since locals
    // are destroyed in reverse order and the form then goes while the system information still
    // exists.
    HomeAtRoot()
    {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
    }
    ~HomeAtRoot()
    {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    // A copy would delete the same global a second time, so copying is ruled out.
    HomeAtRoot(const HomeAtRoot&) = delete;
    HomeAtRoot& operator=(const HomeAtRoot&) = delete;
};

// The result serves as the helper's exit code: 0 when the file was written, 1 when it was not.
// Pending events are handled before the grab so that layout and painting have had their turn.
int Save(QWidget& window, const QString& file)
{
    window.show();
    QApplication::processEvents();
    return window.grab().save(file) ? 0 : 1;
}

} // namespace measuredialogpictures

KYR_TEST_HELPER(measure_plan_picture)
{
    if (args.isEmpty())
        return 2;
    const measuredialogpictures::HomeAtRoot home;
    TMeasureForm view;
    MeasureForm = &view;
    measuredialogpictures::PlanView(view, new TAxScanForm());
    return measuredialogpictures::Save(view, args[0]);
}

KYR_TEST_HELPER(measure_line_dialog_picture)
{
    if (args.isEmpty())
        return 2;
    const measuredialogpictures::HomeAtRoot home;
    TMeasureForm view;
    MeasureForm = &view;
    measuredialogpictures::PlanView(view, new TAxScanForm());
    TMLineData* tied = view.MeasureArea->LineCtrl->GetItem(0);
    // Set before the dialog opens, because it shows the line's values as they are on opening. The
    // base lines are indices, so 2 and 3 stand for the third and fourth line, the two level ones.
    tied->RePosUse = true;
    tied->RePosLine1 = 2;
    tied->RePosLine2 = 3;
    tied->RePosOffsetY = 0.5;
    view.Panel_LineInfoClick();
    const int result = KYRPropertyDlg_MeasureLine ? measuredialogpictures::Save(*KYRPropertyDlg_MeasureLine, args[0]) : 1;
    delete KYRPropertyDlg_MeasureLine;
    return result;
}

KYR_TEST_HELPER(measure_guide_picture)
{
    if (args.isEmpty())
        return 2;
    {
        // The line set has to be on disk before the engine is built on the same folder. Its lines
        // run 3 pixels inside the square drawn below, which fills columns and rows 300 to 499.
        TMLineInfo info(testenv::root() + "/LineInfo.ini");
        for (const auto& [a, b] : { std::pair { TDoublePoint { 303, 320 }, TDoublePoint { 303, 480 } },
                 { TDoublePoint { 497, 480 }, TDoublePoint { 497, 320 } }, { TDoublePoint { 480, 303 }, TDoublePoint { 320, 303 } },
                 { TDoublePoint { 320, 497 }, TDoublePoint { 480, 497 } } }) {
            auto l = std::make_unique<TStdSegment>(a, b);
            // The defaults go in first; set afterwards, they could overwrite the two values chosen
            // below.
            l->SetSettings(TStdSegment::DefaultSettings());
            l->EdgeSearchType = 0;
            l->ProjHeight = 40;
            info.LineList->AddUnique(std::move(l));
        }
        if (!info.Save())
            return 1;
    }
    TLineCalc engine(testenv::root());
    cv::Mat img(800, 800, CV_8U, cv::Scalar(40));
    img(cv::Rect(300, 300, 200, 200)).setTo(200);
    // No row stride is passed, so the rows must follow each other without gaps. A freshly
    // allocated cv::Mat of this size is continuous: 800 rows of 800 bytes.
    ImageLibrary::instance().put(engine.ImageId, 0, 0, 800, 800, img.data);
    if (!FormMeasGuide)
        return 1;
    engine.LengthForm->Edit1Click();
    FormMeasGuide->CbErrPrint->setChecked(true);
    FormMeasGuide->BtnProfile->Click();
    FormMeasGuide->BtnCal4L->Click();
    const int result = measuredialogpictures::Save(*FormMeasGuide, args[0]);
    delete FormMeasGuide;
    return result;
}
