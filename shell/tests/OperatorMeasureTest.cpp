// The operator measures the pitch of one of the specimen's line gratings in
// the measurement view, through its own buttons, dialogs and mouse drags:
// the stage taken to the grating, a picture, two lines across the same-side
// edges of neighbouring bars, a distance procedure and a run.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "foundation/controls/KyrBtn.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "measure/MeasureLineDlg.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/tests/OperatorDayFixture.h"
#include "stage/StageControl.h"

namespace
{

// The specimen point of a point given in the coordinates of the die nearest
// to `near` (both micrometres, specimen frame).
cv::Point2d onNearestDie(const specimen::SpecimenModel& model, const cv::Point2d& near, const cv::Point2d& inDie)
{
    const std::optional<specimen::WaferOutline> outline = model.GetWaferOutline();
    const cv::Point2d centre = outline ? outline->centreUm : cv::Point2d(0.0, 0.0);
    const double turn = (outline ? outline->turnDeg : 0.0) * specimen::kDegToRad;
    const double c = std::cos(turn), s = std::sin(turn);
    const cv::Point2d d = near - centre;
    // In the wafer's frame, the dies lie on a square grid.
    const cv::Point2d w(c * d.x + s * d.y, -s * d.x + c * d.y);
    const cv::Point2d die(std::round(w.x / specimen::kDiePitch) * specimen::kDiePitch,
        std::round(w.y / specimen::kDiePitch) * specimen::kDiePitch);
    const cv::Point2d p = die + inDie;
    return centre + cv::Point2d(c * p.x - s * p.y, s * p.x + c * p.y);
}

// The centre of a die feature in die coordinates.
cv::Point2d featureCentre(const std::string& name)
{
    const cv::Rect2d& r = specimen::SpecimenModel::Feature(name).rect;
    return { r.x + r.width / 2.0, r.y + r.height / 2.0 };
}

} // namespace

class OperatorMeasure : public OperatorDay
{
protected:
    // The stage controller moves the stage by these relative distances.
    static void moveStage(double dxUm, double dyUm)
    {
        TFormStageControl& stage = *FormStageControl;
        if (!stage.isVisible())
            userinput::Key(Form_KyrMain, Qt::Key_F5);
        ASSERT_TRUE(stage.isVisible());
        const auto address = [](double um) {
            return QStringLiteral("%1%2").arg(um < 0 ? '-' : '+').arg(std::fabs(um) / 1000.0, 0, 'f', 4);
        };
        userinput::Retype(stage.CbBox_Xaddr, address(dxUm));
        userinput::Retype(stage.CbBox_Yaddr, address(dyUm));
        ASSERT_TRUE(userinput::Click(stage.Btn_StageGo));
        EXPECT_TRUE(waitUntil([&] { return !stage.Btn_StageGo->Down(); }, 60000)) << "the stage move did not end";
    }
};

TEST_F(OperatorMeasure, ThePitchOfAGratingMeasuredInTheMeasurementViewIsTheSimulatorsPitch)
{
    loggedInWithBothBeamsLive();
    SimInstrument& sim = SimInstrument::instance();
    const specimen::SpecimenModel& model = *sim.specimen();
    // The coarsest grating: bars 5 um wide, 10 um apart.
    const std::string bars[2] = { "Line50_0", "Line50_1" };
    const double pitchUm = featureCentre(bars[1]).x - featureCentre(bars[0]).x;
    ASSERT_NEAR(pitchUm, 10.0, 1e-9);
    // The ion beam looks straight down on the level stage: the picture's
    // distances are the specimen's.
    const specimen::Beam beam = specimen::Beam::Ion;
    const int screen = 1;
    stopLive(0);
    stopLive(1);
    ASSERT_TRUE(userinput::Click(strip(screen).KyrBtn_FIB));
    startLive(screen);

    // Where the grating lies from the picture's centre: the stage goes there.
    const auto geometry = [&](int pixelsAcross, cv::Size size) {
        return specimen::ViewGeometry(sim.specimenView(beam, 1.0, pixelsAcross), size);
    };
    {
        const cv::Mat here = freshFrame(screen);
        const specimen::ViewGeometry g = geometry(here.cols, here.size());
        const cv::Point2d centre = g.ToSpecimen({ here.cols / 2.0, here.rows / 2.0 });
        const cv::Point2d middle = (featureCentre(bars[0]) + featureCentre(bars[1])) / 2.0;
        const cv::Point2d target = onNearestDie(model, centre, middle);
        const cv::Point2d away = target - centre;
        // The picture's centre follows the stage; the picture's frame may be
        // turned against the stage's by the scan rotation, which the
        // shipped machine leaves at 0.
        moveStage(away.x, away.y);
    }
    shot(QStringLiteral("m01-stage-at-the-grating"), { FormStageControl });
    if (FormStageControl->isVisible())
        userinput::Key(Form_KyrMain, Qt::Key_F5);
    // A field of some 40 um: the two bars and the space between them fill
    // most of it.
    for (int i = 0; i < 20 && sim.pixelPitchUm(beam) * freshFrame(screen).cols > 45.0; ++i)
        zoom(screen, true, 1);
    shot(QStringLiteral("m02-zoomed-on-the-grating"));

    // The measurement view, on the main window's screen.
    click(Form_KyrMain, "SPB_Measure");
    ASSERT_TRUE(MeasureForm && MeasureForm->isVisible());
    TMeasureForm& view = *MeasureForm;
    TAxScanForm* shownControl = ScreenManager->GetScanControlOfForm(&view);
    ASSERT_NE(shownControl, nullptr);
    TAxScanForm& scan = *shownControl;
    startLive(screen);
    {
        const int want = scan.FrameCount() + 2;
        ASSERT_TRUE(waitUntil([&] { return scan.FrameCount() >= want; }, 20000)) << "no picture in the measurement view";
    }
    // The picture stands still for the measurement.
    stopLive(screen);
    ASSERT_TRUE(waitUntil([&] { return scan.IsScanning() == 0; }, 20000));
    shot(QStringLiteral("m03-measurement-view-picture"), { &view });

    // The bars' left edges in the picture, then in the measure area's pixels.
    const QImage picture = scan.Image();
    ASSERT_FALSE(picture.isNull());
    const specimen::ViewGeometry g = geometry(picture.width(), cv::Size(picture.width(), picture.height()));
    TMeasureArea& area = *view.MeasureArea;
    const double toArea = static_cast<double>(area.width()) / picture.width();
    const cv::Point2d centre = g.ToSpecimen({ picture.width() / 2.0, picture.height() / 2.0 });
    QPoint edges[2];
    for (int k = 0; k < 2; ++k) {
        const cv::Rect2d& r = specimen::SpecimenModel::Feature(bars[k]).rect;
        const cv::Point2d leftMiddle = onNearestDie(model, centre, { r.x, r.y + r.height / 2.0 });
        const cv::Point2d px = g.ToPixel(leftMiddle);
        edges[k] = QPoint(static_cast<int>(std::lround(px.x * toArea)), static_cast<int>(std::lround(px.y * toArea)));
        ASSERT_TRUE(area.rect().contains(edges[k])) << "bar " << k << " outside the picture at " << edges[k].x() << ", "
                                                   << edges[k].y();
    }
    // The lines reach 2 um either side of an edge: a quarter pitch, so each
    // crosses its own edge alone.
    const int reach = static_cast<int>(std::lround(2.0 / g.pixelUm * toArea));
    ASSERT_GE(reach, 8) << "too coarse a field";

    // A new recipe: its header named, for a surface.
    ASSERT_TRUE(userinput::ClickTab(view.PageControl_Measure, QStringLiteral("Plan")));
    click(&view, "KyrBtn_NewRecipe");
    ASSERT_TRUE(KYRPropertyDlg_MeasureRecipe && KYRPropertyDlg_MeasureRecipe->isVisible());
    TKYRPropertyDlg_MeasureRecipe& header = *KYRPropertyDlg_MeasureRecipe;
    ASSERT_TRUE(userinput::Retype(header.Edit_RecipeName, QStringLiteral("GratingPitch")));
    if (header.CkBox_CrossSection->Checked()) {
        ASSERT_TRUE(userinput::Click(header.CkBox_CrossSection));
    }
    shot(QStringLiteral("m04-recipe-header"), { &view, &header });
    ASSERT_TRUE(userinput::Click(header.Btn_OK));
    EXPECT_FALSE(header.isVisible());
    ASSERT_TRUE(view.KyrBtn_EditRecipe->Down()) << "editing did not start on the new recipe";

    // Two lines, each drawn left to right across a bar's left edge.
    for (int k = 0; k < 2; ++k) {
        click(&view, "KyrBtn_LineNew");
        ASSERT_TRUE(userinput::Drag(&area, edges[k] - QPoint(reach, 0), edges[k] + QPoint(reach, 0))) << k;
    }
    ASSERT_EQ(area.LineCtrl->Count(), 2);
    shot(QStringLiteral("m05-two-lines-drawn"), { &view });

    // A procedure: the distance between the two lines' edges.
    click(&view, "KyrBtn_MakeProcedure");
    ASSERT_TRUE(KYRPropertyDlg_MeasureRule && KYRPropertyDlg_MeasureRule->isVisible());
    TKYRPropertyDlg_MeasureRule& rule = *KYRPropertyDlg_MeasureRule;
    ASSERT_TRUE(userinput::Retype(rule.Edit_Name, QStringLiteral("Pitch")));
    // The list's first kind: the distance between the lines' middles.
    ASSERT_TRUE(userinput::Click(rule.ComboBox_Type));
    userinput::Key(rule.ComboBox_Type, Qt::Key_Home);
    userinput::Key(rule.ComboBox_Type, Qt::Key_Return);
    ASSERT_EQ(rule.ComboBox_Type->ItemIndex(), 0);
    ASSERT_TRUE(userinput::Retype(userinput::Get(&rule, QStringLiteral("SpinEdit_A1")), QStringLiteral("1")));
    ASSERT_TRUE(userinput::Retype(userinput::Get(&rule, QStringLiteral("SpinEdit_A3")), QStringLiteral("2")));
    shot(QStringLiteral("m06-procedure"), { &view, &rule });
    ASSERT_TRUE(userinput::Click(rule.Button_OK));
    EXPECT_FALSE(rule.isVisible());
    ASSERT_EQ(area.ProcedureCtrl->Count(), 1);
    click(&view, "KyrBtn_SaveRecipe");

    // The run, from the Measure page.
    ASSERT_TRUE(userinput::ClickTab(view.PageControl_Measure, QStringLiteral("Measure")));
    click(&view, "KyrBtn_MeasureStart");
    ASSERT_TRUE(waitUntil([&] { return !view.KyrBtn_MeasureStart->Down(); }, 60000));
    shot(QStringLiteral("m07-measured"), { &view });
    const QString shown = view.StringGrid_MeasureResult->Cells(1, 1).trimmed();
    ASSERT_TRUE(shown.endsWith(QStringLiteral(" um"))) << shown.toStdString() << " | "
                                                       << testenv::dialogs().texts().join('|').toStdString();
    bool ok = false;
    const double measured = shown.chopped(3).trimmed().toDouble(&ok);
    ASSERT_TRUE(ok) << shown.toStdString();
    EXPECT_NEAR(measured, pitchUm, 0.02 * pitchUm);
    EXPECT_TRUE(noMessageShown());
}
