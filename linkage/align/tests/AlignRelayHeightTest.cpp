/*
 * Drives the relay-height steps of the alignment sequence one at a time on simulated hardware and
 * checks the resulting heights and Z-map points. An ion match leaves its offset in HeightMatchX1
 * and HeightMatchY1, an electron match leaves HeightMatchY2, and StepAdjustHeight turns the
 * difference of the two Y values and the stage tilt into AdjustHeight and a map point. The steps
 * pass these values through public fields of the sequence, so a test can either write them
 * directly or have real matches fill them. The remaining tests cover what surrounds the matches:
 * magnification, ACB target, beam choice and template scaling. Screens have to be opened before a
 * step or a scan control uses them.
 */
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/FrameSource.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "shell/main/KyrMainForm.h"
#include "foundation/windows/ScreenTools.h"
#include "stage/StageZMapDlg.h"

namespace alignrelayheight_test
{
// Holds the simulated link world, the linkage window and the automatic-process window for one
// test. Screens and scan control are left to the tests, because some behaviour depends on there
// being no scan control.
class RelayHeight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The world comes first because the stage and the windows below are set up on top of it;
        // TearDown removes it last for the same reason.
        world.emplace();
        sysInfo = std::make_unique<TKyrSysInfo>();
        KyrSysInfo = sysInfo.get();
        taughtwafer::PrepareStage();
        taughtwafer::CreateWindow();
        FormAutoProc = new TFormAutoProc();
        // Cleared last, so that no dialog raised during the set-up is still recorded when the test
        // body starts.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The screen holds only a raw pointer to the control, so it is detached while the screens
        // still exist and before the control is destroyed.
        if (scan)
            ScreenManager->GetScreenCtrlOfForm(FormLinkageApp)->ScanCtrl = nullptr;
        screens.reset();
        scan.reset();
        // Stays null in tests that never open this window, and deleting null does nothing.
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        // The global is a borrowed pointer, so it is cleared before its owner lets the object go.
        KyrSysInfo = nullptr;
        sysInfo.reset();
        world.reset();
    }
    static TAlignSequence& seq() { return *FormLinkageApp->AlignSeq; }
    static TFormZmap& zmap() { return *FormLinkageApp->AlignZmap; }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    // Positions are in micrometres and the tilt in millidegrees, so 55 degrees is passed as 55000.
    // The fifth axis is put to zero each time, which keeps rotation out of the results.
    static void stageAt(double x, double y, double z, double tilt)
    {
        sim().setAxisPosition(0, x);
        sim().setAxisPosition(1, y);
        sim().setAxisPosition(2, z);
        sim().setAxisPosition(3, tilt);
        sim().setAxisPosition(4, 0.0);
    }
    // The program's screens, made on first use.
    void openScreens() { screens.emplace(); }
    // The window's screen given a scan control, on the real frame grabber;
    // taken off again at the end of the test.
    TAxScanForm& attachScan()
    {
        // The fixture keeps ownership and the screen only borrows the control. Call openScreens
        // first, as the control is hung on the screen that the manager holds for the window.
        scan = std::make_unique<TAxScanForm>();
        ScreenManager->GetScreenCtrlOfForm(FormLinkageApp)->ScanCtrl = scan.get();
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        return *scan;
    }
    // These are empty until SetUp or a test fills them, and TearDown empties them explicitly
    // because their order matters against the global windows deleted in between.
    std::optional<linkagestagefixture::SimLinkWorld> world;
    std::unique_ptr<TKyrSysInfo> sysInfo;
    std::optional<relayfixtures::ProgramScreens> screens;
    std::unique_ptr<TAxScanForm> scan;
};
} // namespace alignrelayheight_test

using alignrelayheight_test::RelayHeight;

// Writes the match results by hand, so only the arithmetic of StepAdjustHeight is under test. For
// a difference of 10 um the expected heights equal 10 tan 35 = 7.002075 at tilts 0 and 55, 10 cos
// 20 = 9.396926 at 20, and 10 tan 30 = 5.773503 at 60.
TEST_F(RelayHeight, TheHeightFollowsTheTiltIsLimitedToTwiceTheSettingAndBecomesAZMapPointAtTheIonOffset)
{
    openScreens();
    // A setting of 100 allows heights up to 200 um either way. The 250 um cases are stored as 200
    // with their sign kept, while the label still shows the unlimited 250; exactly 200 passes
    // unchanged.
    ASSERT_TRUE(FormAutoProc->AutoProcPara->SetAdjustHeightLengthMax(100.0));
    const double tan35 = std::tan(35.0 * std::numbers::pi / 180.0);
    struct Case {
        double tilt; // degrees
        double d; // um, electron less ion
        double stored;
        const char* label;
    } cases[] = {
        { 0.0, 10.0, 7.002075, "Adjust Height =   7.002075 (um)" },
        { 55.0, 10.0, 7.002075, "Adjust Height =   7.002075 (um)" },
        { 20.0, 10.0, 9.396926, "Adjust Height =   9.396926 (um)" },
        { 60.0, 10.0, 5.773503, "Adjust Height =   5.773503 (um)" },
        { 0.0, 250.0 / tan35, 200.0, "Adjust Height = 250.000000 (um)" },
        { 0.0, -250.0 / tan35, -200.0, "Adjust Height = -250.000000 (um)" },
        { 0.0, 200.0 / tan35, 200.0, "Adjust Height = 200.000000 (um)" },
    };
    int points = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case stands 1 mm further along X, so that every map point has its own place and can
        // be told from the one before.
        stageAt(10000.0 + 1000.0 * points, 20000.0, 3000.0, c.tilt * 1000.0);
        seq().HeightMatchError = false;
        seq().HeightMatchX1 = 4.0;
        seq().HeightMatchY1 = -6.0;
        seq().HeightMatchY2 = -6.0 + c.d;
        EXPECT_EQ(seq().StepAdjustHeight(), 1);
        EXPECT_NEAR(seq().AdjustHeight, c.stored, 1e-6);
        EXPECT_EQ(ScreenManager->LabelAdjustHeight->text(), QLatin1String(c.label));
        // The count rises by one per case, which also shows that a limited height still adds its
        // point.
        ASSERT_EQ(zmap().GetDataNum(), ++points);
        const auto i = static_cast<size_t>(points - 1);
        // The map is in millimetres: stage 10000 um plus the ion offset of 4 um gives 10.004, and
        // 20000 less 6 gives 19.994. The height is rounded to whole micrometres before it is
        // added, so 7.002075 on 3000 gives 3.007.
        EXPECT_NEAR(zmap().X[i], 10.004 + points - 1, 1e-9);
        EXPECT_NEAR(zmap().Y[i], 19.994, 1e-9);
        EXPECT_NEAR(zmap().Z[i], (3000.0 + std::round(c.stored)) / 1000.0, 1e-9);
    }
    // Outside the block the map reads where the stage stands.
    EXPECT_FALSE(seq().IsRegisteringRelayPoint());
    // The last of the seven cases stood at 10000 + 6 x 1000 = 16000, and the ion offset of 4 and
    // -6 um must no longer be included.
    int32_t x = 0, y = 0, z = 0, t = 0, r = 0;
    FormLinkageApp->ZmapGetStagePosition(x, y, z, t, r);
    EXPECT_EQ(x, 16000);
    EXPECT_EQ(y, 20000);
    EXPECT_EQ(z, 3000);
}

// A failed match still returns 1, so the sequence goes on and the failure travels only in
// HeightMatchError.
TEST_F(RelayHeight, AFailedFirstMatchCountsEvenWhenTheSecondSucceedsAndAddsNoPoint)
{
    openScreens();
    stageAt(10000.0, 20000.0, 3000.0, 0.0);
    // A height left over from an earlier point, which the failure has to replace with zero.
    seq().AdjustHeight = 12.0;
    // No pattern to look for: the ion match fails.
    EXPECT_EQ(seq().StepMatchHeightFirst(), 1);
    EXPECT_TRUE(seq().HeightMatchError);
    EXPECT_EQ(seq().HeightMatchX1, 0.0);
    EXPECT_EQ(seq().HeightMatchY1, 0.0);
    // Whatever the electron match finds does not clear the failure.
    seq().HeightMatchY2 = 30.0;
    // Without the flag, the Y values 0 and 30 would give a believable height of about 21 um, so
    // the step has to look at the flag before it computes anything.
    EXPECT_EQ(seq().StepAdjustHeight(), 1);
    EXPECT_EQ(seq().AdjustHeight, 0.0);
    EXPECT_EQ(ScreenManager->LabelAdjustHeight->text(), QStringLiteral("Adjust Height = Matching Error"));
    EXPECT_EQ(zmap().GetDataNum(), 0);
}

// The limit is inclusive: 4999 millidegrees still takes index 7 and 5000 takes index 9. The
// closing case at zero shows that the choice is made afresh on each call and goes back from 9 to
// 7.
TEST_F(RelayHeight, FromAStageTiltOfFiveDegreesTheTiltedPatternSetsBothMagnifications)
{
    openScreens();
    ASSERT_TRUE(relayfixtures::OpenWaferInfoWithPatternB());
    struct Case {
        double tilt; // millidegrees
        int mag;
    } cases[] = { { 4999.0, 7 }, { 5000.0, 9 }, { 0.0, 7 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tilt);
        sim().setAxisPosition(3, c.tilt);
        EXPECT_EQ(seq().StepSetMagB(), 1);
        EXPECT_EQ(ScreenManager->GetMagIndexOfKind(0), c.mag);
        EXPECT_EQ(ScreenManager->GetMagIndexOfKind(1), c.mag);
    }
}

// A saved level is put back only when it is above 1. Levels 0 and 1 are still saved, but the
// restoring step then leaves the present target as it is.
TEST_F(RelayHeight, TheRelayAcbTargetReplacesTheOperatorsAndOnlyATrueLevelIsPutBack)
{
    openScreens();
    // Without a scan control on the window's screen nothing is saved or set.
    seq().SavedAcbTarget = 5;
    EXPECT_EQ(seq().StepSetRelayAcbTarget(), 1);
    EXPECT_EQ(seq().SavedAcbTarget, 5);
    ASSERT_EQ(ScreenManager->GetScanControlOfForm(FormLinkageApp), &attachScan());
    struct Case {
        int before;
        bool restored;
    } cases[] = { { 100, true }, { 2, true }, { 1, false }, { 0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ScreenManager->SetAcbTargetIntensityOfForm(FormLinkageApp, c.before);
        EXPECT_EQ(seq().StepSetRelayAcbTarget(), 1);
        EXPECT_EQ(seq().SavedAcbTarget, c.before);
        // 77 differs from each saved level, so it shows whether the restoring step wrote anything.
        ScreenManager->SetAcbTargetIntensityOfForm(FormLinkageApp, 77);
        EXPECT_EQ(seq().StepRestoreAcbTarget(), 1);
        EXPECT_EQ(ScreenManager->GetAcbTargetIntensityOfForm(FormLinkageApp), c.restored ? c.before : 77);
    }
}

// The steps are called through member pointers, so one body checks both beams against their own
// buttons.
TEST_F(RelayHeight, TheBeamStepsPressTheScreensBeamButtonAndWaitOneSecond)
{
    openScreens();
    struct Case {
        int (TAlignSequence::*step)();
        bool eb;
    } cases[] = { { &TAlignSequence::StepSelectSemBeam, true }, { &TAlignSequence::StepSelectFibBeam, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eb);
        TScreenTools* tools = ScreenManager->ToolsOfForm(FormLinkageApp);
        ASSERT_NE(tools, nullptr);
        TKyrBtn* button = c.eb ? tools->KyrBtn_EB : tools->KyrBtn_FIB;
        ASSERT_NE(button, nullptr);
        // Released beforehand, so that a pressed button afterwards can only be the work of the
        // step.
        button->setDown(false);
        const int64_t start = GetTickCount();
        EXPECT_EQ((seq().*c.step)(), 1);
        EXPECT_GE(GetTickCount() - start, 1000);
        EXPECT_TRUE(button->Down());
    }
}

// MatchAlignTemplate writes the template it is about to search with to a file in the home folder,
// and the test reads the size back from there. Whether the pattern is found plays no part.
TEST_F(RelayHeight, TheTemplateIsScaledToThePresentFieldOfViewOnlyWhenItDiffers)
{
    openScreens();
    ASSERT_TRUE(relayfixtures::OpenWaferInfoWithPatternB());
    (void)attachScan();
    const QString file = QDir(TFormLinkageApp::HomePath()).filePath(QStringLiteral("AlignTemplateImg.bmp"));
    sim().setAxisPosition(3, 0.0);
    // Pattern B (30 x 20) was taken at index 7.
    for (const int now : { 7, 9 }) {
        SCOPED_TRACE(now);
        ScreenManager->SetMagIndexOfKind(0, now);
        // A template covers a fixed piece of the wafer, so its pixel size grows as the field
        // shrinks: a ratio of 2 would turn 30 x 20 into 60 x 40.
        const double ratio = GetFovFactor(0, 7) / GetFovFactor(0, now);
        const bool scaled = std::fabs(GetFovFactor(0, 7) - GetFovFactor(0, now)) >= 0.1;
        double x = 1.0;
        double y = 1.0;
        EXPECT_EQ(seq().MatchAlignTemplate(0, x, y), 1);
        const QImage written(file);
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.width(), scaled ? static_cast<int>(std::lround(30 * ratio)) : 30);
        EXPECT_EQ(written.height(), scaled ? static_cast<int>(std::lround(20 * ratio)) : 20);
        // Makes sure that index 9 really lies beyond the 0.1 threshold; otherwise both rounds
        // would test the unscaled path.
        EXPECT_EQ(scaled, now != 7);
    }
}

// Runs the whole chain on rendered pictures: both matches, the height and the map point, on a
// sloping surface whose true height is known at each cross.
TEST_F(RelayHeight, OnTheSimulatedSampleFourBlocksRegisterEachCrossAtTheZThatBringsItsSurfaceToTheBeamsCrossing)
{
    openScreens();
    TAxScanForm& control = attachScan();
    ASSERT_TRUE(FormAutoProc->AutoProcPara->SetAdjustHeightLengthMax(100.0));
    // A field of about 100 um on 500 pixels for both beams.
    int mag = 0;
    // Takes the first index with a pixel of 0.25 um or less, and the bound of 40 ends the search
    // if none qualifies. The checks below accept 0.05 to 0.25 um, a field of 25 to 125 um on 500
    // pixels.
    while (mag < 40 && GetFovFactor(0, mag) > 0.25)
        ++mag;
    const double pixel = GetFovFactor(0, mag);
    ASSERT_LE(pixel, 0.25);
    ASSERT_GT(pixel, 0.05);
    ASSERT_NEAR(GetFovFactor(1, mag), pixel, 1e-9);
    for (uint8_t kind : { 0, 1 })
        ScreenManager->SetMagIndexOfKind(kind, mag);
    // What a frame records of itself: the stage flat, the tilt foreshortening
    // the picture's vertical axis.
    TScreenTools* tools = ScreenManager->ToolsOfForm(FormLinkageApp);
    ASSERT_NE(tools, nullptr);
    TImageInfo shot;
    // The tools work on a local record for the length of this test, and the original pointer is
    // kept to be put back at the end.
    TImageInfo* const kept = std::exchange(tools->AppImageInfo, &shot);
    ScreenManager->SetMagIndexOfForm(FormLinkageApp, mag);
    // The picture each beam takes now, at the program's pixel size.
    const auto frame = [&](specimen::Beam beam) {
        const std::shared_ptr<specimen::IFrameSource> source = sim().frameSource(beam);
        specimen::SpecimenView v = source->View(20.0, 500);
        // The view's own field and pixel aspect are overridden, so that a match offset in pixels
        // converts to micrometres with the same factor the program uses.
        v.fieldOfViewUm = pixel * 500.0;
        v.pixelAspect = 1.0;
        const cv::Mat m = source->Render(v, cv::Size(500, 500), 3);
        // The QImage only wraps the matrix's memory, which is gone once the lambda returns, so a
        // deep copy is needed. The row step is passed because rows need not be packed.
        return QImage(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_Grayscale8).copy();
    };
    // Pattern B: the alignment cross of die (0, 0), taken on a flat sample.
    const cv::Rect2d cross = specimen::SpecimenModel::Feature("CrossH").rect;
    const double cx = cross.x + cross.width / 2.0;
    const double cy = cross.y + cross.height / 2.0;
    stageAt(cx, cy, 3000.0, 0.0);
    FormWaferInfo = new TFormWaferInfo();
    Table& info = *FormWaferInfo->TableWaferInfo;
    ASSERT_TRUE(info.Active());
    info.Append();
    info.FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(0);
    info.FieldByName(QStringLiteral("Pattern Name")).SetAsString(QStringLiteral("w"));
    // The crop runs from pixel 190 to 310, so its middle pixel is 250, where the cross lies with
    // the stage on its centre. An off-centre crop would shift every point found.
    info.FieldByName(QStringLiteral("ImgB")).SetAsBytes(relayfixtures::BmpBytes(frame(specimen::Beam::Ion).copy(190, 190, 121, 121)));
    info.FieldByName(QStringLiteral("MagB")).SetAsInteger(mag);
    info.Post();
    // The wafer's surface then rises along x and falls along y.
    sim().specimen()->SetSurfacePlane({ 6.0, 0.004, -0.006 });
    const double tan35 = std::tan(35.0 * std::numbers::pi / 180.0);
    // One row of the electron picture, on the surface it sees inclined by 55
    // degrees, in the height it gives.
    const double rowHeight = pixel / std::cos(55.0 * std::numbers::pi / 180.0) * tan35;
    // Four die references, each reached a few micrometres off its cross.
    const struct {
        int dieX, dieY;
        double offX, offY; // um
    } blocks[] = { { 0, 0, 3.0, -2.0 }, { 4, 0, -4.0, 1.5 }, { 4, 3, 2.5, 2.5 }, { 0, 3, -1.0, -3.5 } };
    int points = 0;
    for (const auto& b : blocks) {
        const double px = cx + specimen::kDiePitch * b.dieX;
        const double py = cy + specimen::kDiePitch * b.dieY;
        SCOPED_TRACE(QStringLiteral("die %1, %2").arg(b.dieX).arg(b.dieY).toStdString());
        // The stage is deliberately off the cross while the surface height is taken at the cross
        // itself, so the map point is right only if the ion offset is added back.
        stageAt(px + b.offX, py + b.offY, 3000.0, 0.0);
        const double error = sim().specimen()->SurfaceHeightAt({ px, py });
        // Each picture has to be in place before its own match, ion first and electron second,
        // since the steps search whatever image the control holds.
        control.SetImage(frame(specimen::Beam::Ion));
        EXPECT_EQ(seq().StepMatchHeightFirst(), 1);
        control.SetImage(frame(specimen::Beam::Electron));
        EXPECT_EQ(seq().StepMatchHeightSecond(), 1);
        ASSERT_FALSE(seq().HeightMatchError);
        EXPECT_EQ(seq().StepAdjustHeight(), 1);
        // The correction is opposite to the surface error: a surface 6 um high asks for -6 and a
        // map Z of 2994. The map check below allows another 0.5 um for rounding.
        EXPECT_NEAR(seq().AdjustHeight, -error, rowHeight);
        ASSERT_EQ(zmap().GetDataNum(), ++points);
        const auto i = static_cast<size_t>(points - 1);
        // At the cross, and at the Z that lowers its surface onto the crossing
        // (the map keeps whole micrometres).
        EXPECT_NEAR(zmap().X[i] * 1000.0, px, pixel + 0.5);
        EXPECT_NEAR(zmap().Y[i] * 1000.0, py, pixel + 0.5);
        EXPECT_NEAR(zmap().Z[i] * 1000.0, 3000.0 - error, rowHeight + 0.5);
    }
    // The local record ends with this test, so the tools get their own one back.
    tools->AppImageInfo = kept;
}
