// The edge-point steps and the image steps of the alignment runs on the
// linkage window's screen, with the screen manager on the simulated instrument.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <utility>

#include <QDir>
#include <QImage>
#include <QPointF>

#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/blocks/KyrBlockData.h"
#include "foundation/blocks/KyrSharedData.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/GrabbedDieReferences.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/view/ImageMainForm.h"
#include "stage/StageZMapDlg.h"

namespace alignleafsteps_test
{

// A picture with a bright disc (the wafer) of the radius about its centre on a dark ground.
QImage DiscPicture(int width, int height, double radius)
{
    QImage img(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0) < radius ? 120 : 20;
    }
    return img;
}

QImage PlainPicture(int grey)
{
    QImage img(64, 64, QImage::Format_Grayscale8);
    img.fill(static_cast<uint>(grey));
    return img;
}

class AlignLeafSteps : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        useMonitors(oneMonitor);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // the real frame grabber: the screen has its scan control
        debugsettings::SetLive(v);
        CreateForm(ViewForm); // the main screen's scan control
        QDir().mkpath(QDir(home).filePath(QStringLiteral("DBase")));
        app = new TFormLinkageApp();
        app->DefectMap->SetWaferSize(200.0);
        app->DefectMap->SetOrientType(TOrientType::otFlat);
        app->DefectMap->SetOrientDirec(TOrientDirec::odBottom);
        seq = std::make_unique<TAlignSequence>(app);
        ASSERT_EQ(seq->StepOpenCoarseTable(), 1);
        control = sm().GetScanControlOfForm(app);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(Form_KyrMain->SPB_ACB, nullptr);
    }
    void TearDown() override
    {
        if (control)
            control->StopScanning();
        seq.reset();
        if (FormLinkageApp == app)
            FormLinkageApp = nullptr;
        delete app;
        delete MainteForm;
        MainteForm = nullptr;
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        if (ViewForm)
            ViewForm->Free();
        ViewForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    // The stage at (x, y) mm.
    static void stageAt(double x, double y)
    {
        SimInstrument::instance().setAxisPosition(0, x * 1000.0);
        SimInstrument::instance().setAxisPosition(1, y * 1000.0);
    }
    // Record n of the coarse table: flags and the four positions.
    struct Record {
        bool regist;
        bool align;
        double stageX, stageY, linkX, linkY;
    };
    Record record(int n)
    {
        Table& t = *app->TableCoarseAlignData;
        t.SetRecNo(n);
        const auto f = [&t](const char* name) -> TField& { return t.FieldByName(QString::fromLatin1(name)); };
        return { f("RegistFlag").AsBoolean(), f("AlignFlag").AsBoolean(), f("StageAddrX").AsFloat(),
            f("StageAddrY").AsFloat(), f("LinkAddrX").AsFloat(), f("LinkAddrY").AsFloat() };
    }
    int edge(int n)
    {
        switch (n) {
        case 1:
            return seq->StepGetWaferEdge1();
        case 2:
            return seq->StepGetWaferEdge2();
        case 3:
            return seq->StepGetWaferEdge3();
        case 4:
            return seq->StepGetWaferEdge4();
        default:
            return seq->StepGetWaferEdge5();
        }
    }
    double fovFactor() { return GetFovFactor(sm().GetBeamKindOfForm(app), sm().GetMagIndexOfForm(app)); }
    QString panel(int i) const { return app->StatusCoarseLinkage->Panels()[static_cast<size_t>(i)].Text; }
    // The maintenance window's relay target (grey levels) and ACB admission score.
    static void relayAcb(double targetPercent, double level)
    {
        ASSERT_TRUE(grabbeddiereferences::MakeMaintenanceWithRelayAcb(targetPercent, level));
    }

    // The wafer of the fine runs, with its reference pictures grabbed from
    // the program's frames, then moved and turned.
    void layDieReferenceWafer()
    {
        relayAcb(39.22, 0.0);
        const QString failed = wafer.Lay(*app, *seq);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        testenv::dialogs().clear();
    }
    grabbeddiereferences::GrabbedWafer wafer;

    TFormLinkageApp* app = nullptr;
    std::unique_ptr<TAlignSequence> seq;
    TAxScanForm* control = nullptr;
};

} // namespace alignleafsteps_test

using alignleafsteps_test::AlignLeafSteps;
using alignleafsteps_test::DiscPicture;
using alignleafsteps_test::PlainPicture;

TEST_F(AlignLeafSteps, EdgePointsAreSearchedOutwardsFromTheStageCentreAndTowardsTheOrientationMark)
{
    const double c = GetStageCenterX();
    ASSERT_EQ(GetStageCenterY(), c);
    struct Case {
        double x, y, a;
    };
    for (const Case& k : { Case { c + 10.0, c, 0.0 }, Case { c, c - 10.0, 270.0 }, Case { c - 10.0, c, 180.0 },
             Case { c, c + 10.0, 90.0 }, Case { c + 10.0, c - 10.0, 315.0 } })
        EXPECT_DOUBLE_EQ(seq->EdgeSearchDirection(1, k.x, k.y), k.a) << k.x << ", " << k.y;
    struct Orient {
        TOrientDirec direc;
        double a;
    };
    for (const Orient& k : { Orient { TOrientDirec::odBottom, 270.0 }, Orient { TOrientDirec::odRight, 0.0 },
             Orient { TOrientDirec::odTop, 90.0 }, Orient { TOrientDirec::odLeft, 180.0 },
             Orient { TOrientDirec::odFree, 0.0 } }) {
        app->DefectMap->SetOrientDirec(k.direc);
        EXPECT_DOUBLE_EQ(seq->EdgeSearchDirection(4, c + 10.0, c), k.a);
        EXPECT_DOUBLE_EQ(seq->EdgeSearchDirection(5, c, c + 10.0), k.a);
    }
}

TEST_F(AlignLeafSteps, AFoundEdgePixelBecomesAStagePointOfTheRecordAndOnlyTheFirstKeepsTheAlignAngle)
{
    control->SetImage(DiscPicture(400, 300, 100.0));
    const double c = GetStageCenterX();
    const double f = fovFactor();
    ASSERT_GT(f, 0.0);
    SimInstrument::instance().setAxisPosition(4, 12345.0);
    appvalues::SetAlignAngle(0.0);

    // Point 2 right of the centre: the edge 100 pixels right of the image centre.
    stageAt(c + 10.0, c);
    EXPECT_EQ(edge(2), 1);
    Record r = record(2);
    EXPECT_TRUE(r.align);
    EXPECT_FALSE(r.regist) << "an automatic point leaves the taught position";
    EXPECT_NEAR(r.linkX, c + 10.0 + f * 100.0 / 1000.0, 1e-3 * f);
    EXPECT_NEAR(r.linkY, c, 1e-3 * f);
    EXPECT_EQ(panel(1), QStringLiteral("300.0, 150.0"));
    EXPECT_EQ(app->StatusCoarseLinkage->Panels()[5].Text, QStringLiteral("Get Wafer Edge 2"));
    EXPECT_EQ(appvalues::AlignAngle(), 0.0);

    // Point 1 below it: the edge 100 pixels down, and the rotation kept.
    stageAt(c, c - 10.0);
    EXPECT_EQ(edge(1), 1);
    r = record(1);
    EXPECT_NEAR(r.linkX, c, 1e-3 * f);
    EXPECT_NEAR(r.linkY, c - 10.0 - f * 100.0 / 1000.0, 1e-3 * f);
    EXPECT_EQ(panel(0), QStringLiteral("200.0, 250.0"));
    EXPECT_DOUBLE_EQ(appvalues::AlignAngle(), 12.345);

    // An unknown orientation is searched like a flat, in its direction (bottom).
    app->DefectMap->SetOrientType(TOrientType::otUnKnown);
    stageAt(c + 30.0, c + 40.0);
    EXPECT_EQ(edge(4), 1);
    r = record(4);
    EXPECT_NEAR(r.linkX, c + 30.0, 1e-3 * f);
    EXPECT_NEAR(r.linkY, c + 40.0 - f * 100.0 / 1000.0, 1e-3 * f);
}

TEST_F(AlignLeafSteps, InDebugModeTenThePointIsTheImagesTopLeftCorner)
{
    setDebugMode(10);
    control->SetImage(PlainPicture(60)); // nothing to find: no search is made
    const double f = fovFactor();
    stageAt(50.0, 60.0);
    EXPECT_EQ(edge(3), 1);
    const Record r = record(3);
    EXPECT_NEAR(r.linkX, 50.0 - f * 32.0 / 1000.0, 1e-9);
    EXPECT_NEAR(r.linkY, 60.0 + f * 32.0 / 1000.0, 1e-9);
    EXPECT_EQ(panel(2), QStringLiteral("  0.0,   0.0"));
}

TEST_F(AlignLeafSteps, AnEdgeSearchThatFindsNothingEndsTheRunWithThePointUnmeasured)
{
    control->SetImage(PlainPicture(60));
    stageAt(10.0, 0.0);
    EXPECT_EQ(edge(1), 0);
    EXPECT_TRUE(seq->Aborted);
    EXPECT_FALSE(record(1).align);
    EXPECT_EQ(app->StatusCoarseLinkage->Panels()[5].Text, QStringLiteral("Wafer Edge 1 Not Found"));
}

TEST_F(AlignLeafSteps, ANotchAndTheManualModeWaitForSetAndTakeTheStagePositionAsBothPositions)
{
    control->SetImage(DiscPicture(400, 300, 100.0));
    app->DefectMap->SetOrientType(TOrientType::otNotch);
    stageAt(12.5, -7.25);
    EXPECT_EQ(edge(4), 0) << "a notch waits for Set even in automatic mode";
    EXPECT_FALSE(record(4).align);
    app->BtnCoarsePosiSet->setDown(true);
    EXPECT_EQ(edge(4), 1);
    EXPECT_FALSE(app->BtnCoarsePosiSet->Down());
    const Record r = record(4);
    EXPECT_TRUE(r.regist);
    EXPECT_TRUE(r.align);
    EXPECT_DOUBLE_EQ(r.stageX, 12.5);
    EXPECT_DOUBLE_EQ(r.stageY, -7.25);
    EXPECT_DOUBLE_EQ(r.linkX, 12.5);
    EXPECT_DOUBLE_EQ(r.linkY, -7.25);
    EXPECT_EQ(panel(3), QStringLiteral("1st Orient")) << "the pixel panel keeps its text";

    // The circle's points of a notched wafer are searched unless the manual mode is on.
    EXPECT_EQ(edge(2), 1);
    app->BtnCoarseManu->setDown(true);
    EXPECT_EQ(edge(3), 0);
    app->BtnCoarsePosiSet->setDown(true);
    EXPECT_EQ(edge(3), 1);
    EXPECT_TRUE(record(3).regist);
}

TEST_F(AlignLeafSteps, TheSavedScanSpeedIsNeverTheFastestAndOperatorModeLeavesTheSpeedAlone)
{
    for (const auto& [shown, saved] : { std::pair<int, int> { 0, 2 }, { 3, 3 }, { 1, 1 } }) {
        sm().SetScanSpeedOfForm(app, static_cast<uint8_t>(shown));
        EXPECT_EQ(seq->StepSaveScanSpeed(), 1);
        EXPECT_EQ(seq->SavedScanSpeed, saved);
        EXPECT_EQ(sm().GetScanSpeedOfForm(app), 0);
        EXPECT_EQ(seq->StepRestoreScanSpeed(), 1);
        EXPECT_EQ(sm().GetScanSpeedOfForm(app), saved);
    }
    app->BtnCoarseStartManu->setDown(true);
    app->BtnCoarseManu->setDown(true);
    sm().SetScanSpeedOfForm(app, 3);
    seq->SavedScanSpeed = 1;
    EXPECT_EQ(seq->StepSaveScanSpeed(), 1);
    EXPECT_EQ(seq->SavedScanSpeed, 1);
    EXPECT_EQ(sm().GetScanSpeedOfForm(app), 3);
}

TEST_F(AlignLeafSteps, AMeanWithinFourFifthsAndSixFifthsOfTheTargetRunsNoAcbAndKeepsTheScreensTarget)
{
    relayAcb(39.22, 100.0); // a target of 100 grey levels
    ASSERT_EQ(MainteForm->GetRelayPointAcbTargetSIM(), 100);
    sm().SetScanSpeedOfForm(app, 2);
    sm().SetEyeDownOfForm(app, true); // the live image stays on: no restart while the ACB polls
    struct Case {
        int grey;
        bool adjusted;
    };
    for (const Case& k : { Case { 80, false }, Case { 120, false }, Case { 79, true }, Case { 121, true } }) {
        sm().SetAcbTargetIntensityOfForm(app, 150);
        control->SetImage(PlainPicture(k.grey));
        seq->ContrastChanged = !k.adjusted;
        app->BtnCoarsePosiSet->setDown(true);
        const int64_t start = GetTickCount();
        EXPECT_EQ(seq->StepAdjustContrast(), 1);
        EXPECT_EQ(seq->ContrastChanged, k.adjusted) << k.grey;
        EXPECT_EQ(sm().GetAcbTargetIntensityOfForm(app), 150) << k.grey;
        EXPECT_FALSE(app->BtnCoarsePosiSet->Down());
        EXPECT_FALSE(Form_KyrMain->SPB_ACB->Down());
        EXPECT_FALSE(control->IsAcbRunning());
        // Without a scan the ACB never meets its frames: it gives up after 300 polls.
        EXPECT_EQ(GetTickCount() - start >= 30000, k.adjusted) << k.grey;
    }
    // No extra frame after a good image.
    seq->ContrastChanged = false;
    EXPECT_EQ(seq->StepRescanAfterContrast(), 1);
    EXPECT_FALSE(sm().IsScanningOfForm(app));
}

TEST_F(AlignLeafSteps, AtTheFastestSpeedTheAcbAlwaysRunsAndHoldsThreeSeconds)
{
    relayAcb(39.22, 0.0); // every evaluation passes
    sm().SetScanSpeedOfForm(app, 0);
    sm().SetEyeDownOfForm(app, true);
    control->StartFastScan(0, 0, 0, 64, 64, 64, 64, 0, 0, 64, 64, 0, 0, 0, 0, 0);
    for (int i = 0; i < 200 && control->FrameCount() < 3; ++i)
        testenv::clock().advance(10);
    ASSERT_TRUE(sm().IsScanningOfForm(app));
    control->SetImage(PlainPicture(100)); // a mean right on the target
    const int64_t start = GetTickCount();
    EXPECT_EQ(seq->StepAdjustContrast(), 1);
    const int64_t took = GetTickCount() - start;
    EXPECT_TRUE(seq->ContrastChanged);
    EXPECT_GE(took, 3000);
    EXPECT_LT(took, 3300);
    EXPECT_FALSE(control->IsAcbRunning());
    EXPECT_FALSE(Form_KyrMain->SPB_ACB->Down());
}

TEST_F(AlignLeafSteps, TheClosingStepsKeepTheAngleAndClearTextsAndSetButtons)
{
    SimInstrument::instance().setAxisPosition(4, -2500.0);
    const int64_t start = GetTickCount();
    EXPECT_EQ(seq->StepComplete(), 1);
    EXPECT_GE(GetTickCount() - start, 1000);
    EXPECT_DOUBLE_EQ(appvalues::AlignAngle(), -2.5);
    EXPECT_EQ(app->StatusCoarseLinkage->Panels()[5].Text, QStringLiteral("Completed !"));
    EXPECT_EQ(app->StatusFineLinkage->Panels()[4].Text, QStringLiteral("Completed !"));

    app->BtnCoarsePosiSet->setDown(true);
    app->BtnFinePosiSet->setDown(true);
    EXPECT_EQ(seq->StepAdjustFocus(), 1);
    EXPECT_EQ(app->StatusFineLinkage->Panels()[4].Text, QStringLiteral("Adjust Focus"));
    EXPECT_FALSE(app->BtnCoarsePosiSet->Down());
    EXPECT_FALSE(app->BtnFinePosiSet->Down());

    app->BtnCoarsePosiSet->setDown(true);
    EXPECT_EQ(seq->StepFinish(), 1);
    EXPECT_TRUE(app->StatusCoarseLinkage->Panels()[5].Text.isEmpty());
    EXPECT_TRUE(app->StatusFineLinkage->Panels()[4].Text.isEmpty());
    EXPECT_FALSE(app->BtnCoarsePosiSet->Down());

    // In operator mode the contrast step clears its flag and leaves the Set buttons.
    app->BtnFineStartManu->setDown(true);
    app->BtnFineManu->setDown(true);
    app->BtnFinePosiSet->setDown(true);
    seq->ContrastChanged = true;
    EXPECT_EQ(seq->StepAdjustContrast(), 1);
    EXPECT_FALSE(seq->ContrastChanged);
    EXPECT_TRUE(app->BtnFinePosiSet->Down());
}

TEST_F(AlignLeafSteps, AnAutomaticRunFindsTheFiveEdgesOfAMovedAndTurnedWaferAndFitsItsCentreAndAngle)
{
    taughtwafer::UseProgramScanEvents(app);
    relayAcb(39.22, 0.0); // a relay target of 100 grey levels, every evaluation passing
    app->DefectMap->SetOrientDirec(TOrientDirec::odRight);
    taughtwafer::LayWaferMarkedRight(*app->TableCoarseAlignData);
    sm().SetScanSpeedOfForm(app, 2);

    app->BtnCoarseStartAuto->setDown(true);
    seq->RunCoarseAlign();
    const TAlignRunResult& r = seq->Result(TAlignRun::Coarse);
    ASSERT_EQ(r.Outcome, TAlignOutcome::Completed) << r.Step.toStdString();
    const double pixelMm = fovFactor() / 1000.0;
    ASSERT_GT(pixelMm, 0.0);
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(record(n).align) << n;
    const TStageLinkNew& link = app->StageLink;
    EXPECT_NEAR(link.CentreX, taughtwafer::kLaidShiftXmm, 2.0 * pixelMm);
    EXPECT_NEAR(link.CentreY, taughtwafer::kLaidShiftYmm, 2.0 * pixelMm);
    EXPECT_NEAR(std::fabs(std::remainder(link.Angle, 2.0 * std::numbers::pi)) * 180.0 / std::numbers::pi,
        taughtwafer::kLaidTurnDeg, 0.05);
    // The last picture was a single frame at the saved speed, its eye button
    // released at its end by the scan's own stop.
    EXPECT_STREQ(control->LastStart.name, "StartAddScan");
    ASSERT_GE(control->LastStart.args.size(), 7U);
    EXPECT_EQ(control->LastStart.args[6], 1) << "frames";
    EXPECT_FALSE(sm().IsEyeDownOfForm(app));
    EXPECT_FALSE(sm().IsScanningOfForm(app));
    EXPECT_EQ(sm().GetScanSpeedOfForm(app), 2);
}

TEST_F(AlignLeafSteps, AnAutomaticRunOnANotchedWaferFindsTheCircleAndWaitsAtBothNotchPointsForSet)
{
    taughtwafer::UseProgramScanEvents(app);
    relayAcb(39.22, 0.0);
    app->DefectMap->SetOrientType(TOrientType::otNotch);
    app->DefectMap->SetOrientDirec(TOrientDirec::odRight);
    ASSERT_EQ(seq->StepOpenCoarseTable(), 1);
    taughtwafer::LayWaferMarkedRight(*app->TableCoarseAlignData, specimen::OrientMark::Notch);
    sm().SetScanSpeedOfForm(app, 2);
    // The operator watches the step text and presses Set once a point has
    // waited five seconds; the time each point's text was shown is kept.
    std::map<QString, std::pair<int64_t, int64_t>> shown; // first and last seen
    TTimer operatorHand;
    operatorHand.setInterval(500);
    operatorHand.OnTimer = [&] {
        const QString step = app->StatusCoarseLinkage->Panels()[5].Text;
        if (!step.startsWith(QLatin1String("Get Wafer Edge")))
            return;
        auto& [first, last] = shown.try_emplace(step, GetTickCount(), GetTickCount()).first->second;
        last = GetTickCount();
        if (last - first >= 5000)
            app->BtnCoarsePosiSet->setDown(true);
    };
    testenv::dialogs().clear();

    app->BtnCoarseStartAuto->setDown(true);
    seq->RunCoarseAlign();
    const TAlignRunResult& r = seq->Result(TAlignRun::Coarse);
    ASSERT_EQ(r.Outcome, TAlignOutcome::Completed) << r.Step.toStdString();
    // The circle's points were searched in the image, off the taught places;
    // the notch's points are where the operator set them.
    const double pixelMm = fovFactor() / 1000.0;
    for (int n = 1; n <= 3; ++n) {
        const Record k = record(n);
        EXPECT_GT(std::hypot(k.linkX - k.stageX, k.linkY - k.stageY), 0.3) << n;
        EXPECT_NEAR(std::hypot(k.linkX - taughtwafer::kLaidShiftXmm, k.linkY - taughtwafer::kLaidShiftYmm), 100.0,
            2.0 * pixelMm)
            << n;
    }
    for (int n = 4; n <= 5; ++n) {
        const Record k = record(n);
        EXPECT_TRUE(k.regist && k.align) << n;
        EXPECT_DOUBLE_EQ(k.linkX, k.stageX) << n;
        EXPECT_DOUBLE_EQ(k.linkY, k.stageY) << n;
    }
    for (int n = 1; n <= 5; ++n) {
        const auto [first, last] = shown[QStringLiteral("Get Wafer Edge %1").arg(n)];
        EXPECT_EQ(last - first >= 5000, n >= 4) << n;
    }
    EXPECT_TRUE(app->BtnCoarseManu->Down()) << "the notch turned the run to manual";
    EXPECT_EQ(
        testenv::dialogs().texts().count(QStringLiteral("Would you like to move stage to the registered position ?")),
        2);
}

TEST_F(AlignLeafSteps, AnAutomaticFineRunFindsTheGrabbedDieReferencesOfAMovedAndTurnedWaferAndShowsTheTurn)
{
    ASSERT_NO_FATAL_FAILURE(layDieReferenceWafer());
    app->BtnFineAuto->setDown(true);
    app->BtnFineStartAuto->setDown(true);
    seq->RunFineAlign();
    const TAlignRunResult& r = seq->Result(TAlignRun::Fine);
    ASSERT_EQ(r.Outcome, TAlignOutcome::Completed) << r.Step.toStdString();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
    Table& fine = *app->TableFineAlignData;
    ASSERT_EQ(fine.RecordCount(), 4);
    for (int k = 0; k < 4; ++k) {
        fine.SetRecNo(k + 1);
        EXPECT_TRUE(fine.FieldByName(QStringLiteral("RegistFlag")).AsBoolean()) << k;
        EXPECT_TRUE(fine.FieldByName(QStringLiteral("AlignFlag")).AsBoolean()) << k;
        EXPECT_DOUBLE_EQ(fine.FieldByName(QStringLiteral("WaferAddrX")).AsFloat(), wafer.refs[k].x()) << k;
        EXPECT_DOUBLE_EQ(fine.FieldByName(QStringLiteral("WaferAddrY")).AsFloat(), wafer.refs[k].y()) << k;
        // Each die reference converts to where it now lies, within a pixel.
        double sx = 0.0;
        double sy = 0.0;
        ASSERT_TRUE(app->StageLink.WaferToStage(wafer.refs[k].x(), wafer.refs[k].y(), sx, sy));
        const QPointF t = wafer.truth(wafer.taught[k]);
        EXPECT_NEAR(sx, t.x(), wafer.pixelB / 1000.0) << k;
        EXPECT_NEAR(sy, t.y(), wafer.pixelB / 1000.0) << k;
    }
    EXPECT_EQ(app->KyrLabelCurrentSlantOffsetValue->text(), QStringLiteral("  0.050"));
}

TEST_F(AlignLeafSteps, WithinTheAutomaticSequenceTheFineRunAddsAZMapPointAtEachDieReferenceAtItsSurfaceHeight)
{
    ASSERT_NO_FATAL_FAILURE(layDieReferenceWafer());
    grabbeddiereferences::RelayRun relay(*app);
    ASSERT_TRUE(relay.ok);
    const double z0 = relay.z0;
    // The installation tilts the stage about X, as the simulated columns
    // stand: a height shows as a vertical shift of the electron picture.
    ASSERT_EQ(KyrCom->GetTiltDirec(), 1);

    // The window's own sequence runs: the Z map asks it for the relay offsets.
    TAlignSequence& own = *app->AlignSeq;
    app->BtnFineAuto->setDown(true);
    app->BtnFineStartAuto->setDown(true);
    own.RunFineAlign();
    const TAlignRunResult& r = own.Result(TAlignRun::Fine);
    ASSERT_EQ(r.Outcome, TAlignOutcome::Completed) << r.Step.toStdString();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
    const TFormZmap& zmap = *app->AlignZmap;
    ASSERT_EQ(zmap.GetDataNum(), 4);
    // One row of the electron picture, on the surface it sees inclined by 55
    // degrees, in the height it gives.
    const double rowHeight = wafer.pixelB / std::cos(55.0 * std::numbers::pi / 180.0) * std::tan(35.0 * std::numbers::pi / 180.0);
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<size_t>(k);
        const QPointF t = wafer.truth(wafer.taught[k]);
        const double error = SimInstrument::instance().specimen()->SurfaceHeightAt({ t.x() * 1000.0, t.y() * 1000.0 });
        // At the die reference, within the match's pixel, the pattern's own
        // middle pixel and two roundings to whole micrometres (the stage's
        // reading with its offset, and the map's) ...
        EXPECT_NEAR(zmap.X[i] * 1000.0, t.x() * 1000.0, 2.0 * wafer.pixelB + 1.0) << k;
        EXPECT_NEAR(zmap.Y[i] * 1000.0, t.y() * 1000.0, 2.0 * wafer.pixelB + 1.0) << k;
        // ... at the Z that lowers its surface onto the beams' crossing.
        EXPECT_NEAR(zmap.Z[i] * 1000.0, z0 - error, rowHeight + 0.5) << k;
    }
}
