#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include "foundation/link/InstrumentLink.h"
#include "platform/vcl/StdCtrls.h"

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/tests/MainteParameters.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "foundation/config/KyrSysInfo.h"
#include "process_view/drift/tests/DriftSimFixture.h"

namespace driftspottest
{

using driftsim::DriftSimTest;

class DriftSpot : public DriftSimTest
{
protected:
    // Mills the mark and makes it the reference.
    void makeReference()
    {
        runFrom(2);
        ASSERT_EQ(step(), 16) << memo().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(drift().FRefExists);
    }
    // One measurement and correction.
    void measure() { runFrom(17); }
};

TEST_F(DriftSpot, ABurntSpotBecomesTheReferenceAtItsCentre)
{
    makeReference();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(memo().join(QLatin1Char('|')).contains(QStringLiteral("Spot Time = 1sec")));
    // The spot was burnt where the mark was placed: its centre lies within
    // a pixel of the middle of the calculation window.
    EXPECT_NEAR(drift().FOriginX, 0.0, 1.0);
    EXPECT_NEAR(drift().FOriginY, 0.0, 1.0);
    EXPECT_GT(drift().FBestRatio, 0.0);
    EXPECT_LT(drift().FBestRatio, 0.2);
    EXPECT_TRUE(drift().FDriftCsv.startsWith("Time,X(um),Y(um)\r\n"));
}

TEST_F(DriftSpot, AReferenceMadeAfterAnAreaScansItsPictureAtTheStepTheMainWindowGave)
{
    // The window as the program makes it, on the 12-bit board's scan steps;
    // the main window then switches to the 16-bit board and hands it its step.
    delete FormDriftCorrect;
    FormDriftCorrect = nullptr;
    sm().SetDac16Bit(false);
    CreateForm(FormDriftCorrect);
    sm().SetDac16Bit(true);
    drift().SetDacStepX(sm().DacStepX);
    placeMark();
    // The mark milled, then its reference made past the window's own first
    // step, as after a reference area of a processing run.
    runFrom(8);
    ASSERT_EQ(step(), 16) << memo().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(drift().FRefExists);
    // The reference picture spans the window's 100 image pixels about the
    // mark, one DAC step of the board a pixel (at the 12-bit step it would
    // see a sixteenth of them, inside a mark of a few pixels).
    ASSERT_STREQ(scan->LastStart.name, "StartAddScan");
    const std::vector<int>& a = scan->LastStart.args;
    EXPECT_EQ(a[1], 32768 - 50 * 64);
    EXPECT_EQ(a[2], 32768 - 50 * 64);
    EXPECT_EQ(a[7], 64);
    EXPECT_EQ(a[8], 64);
    EXPECT_NEAR(drift().FOriginX, 0.0, 1.0);
    EXPECT_NEAR(drift().FOriginY, 0.0, 1.0);
}

TEST_F(DriftSpot, ASmallDriftIsCorrectedInOnePassWithItsLogLineAndDataRow)
{
    makeReference();
    view().Memo_DriftInfo->clear();
    // Twelve and a half minutes after the reference.
    drift().FStartTime = Now().addSecs(-750);
    moveSpecimen(3.0, -2.0);
    measure();
    ASSERT_EQ(step(), 16);
    EXPECT_TRUE(drift().FLastOk);
    EXPECT_NEAR(view().GetDriftDotX(), 3.0, 0.3);
    EXPECT_NEAR(view().GetDriftDotY(), -2.0, 0.3);
    EXPECT_NEAR(drift().FLastDriftX, 3.0, 0.3);
    const QStringList lines = memo();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    // "  1  :(x,y)": the count, a blank prefix and the drift in micrometres.
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("^  1  :\\((-?\\d+\\.\\d{3}),(-?\\d+\\.\\d{3})\\)$")).match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 3.0 * pitch(), 0.3 * pitch());
    EXPECT_NEAR(m.captured(2).toDouble(), -2.0 * pitch(), 0.3 * pitch());
    const QList<QByteArray> rows = drift().FDriftCsv.split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith("0:12:3")) << rows[1].toStdString();
    // The next image sees the mark back where the reference saw it.
    measure();
    EXPECT_NEAR(drift().FLastDriftX, 0.0, 0.3);
    EXPECT_NEAR(drift().FLastDriftY, 0.0, 0.3);
}


TEST_F(DriftSpot, AJumpBeyondTheLimitIsAppliedOnlyAfterASecondMeasurementAgrees)
{
    makeReference();
    view().Memo_DriftInfo->clear();
    ASSERT_LT(drift().GetDriftLimitDots(), 8.0);
    moveSpecimen(8.0, 0.0);
    measure();
    ASSERT_EQ(step(), 16);
    EXPECT_TRUE(drift().FLastOk);
    const QStringList lines = memo();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  1  :(")) && lines[0].endsWith(QStringLiteral(":Retry")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  1a :("))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("  1b :("))) << lines[2].toStdString();
    EXPECT_NEAR(view().GetDriftDotX(), 8.0, 0.3);
    EXPECT_NEAR(view().GetDriftDotY(), 0.0, 0.3);
    EXPECT_NEAR(drift().FLastDriftX, 8.0, 0.3);
}

TEST_F(DriftSpot, AMagnificationThatNeverComesEndsTheMeasurementAtTheTwentySecondTick)
{
    makeReference();
    view().Memo_DriftInfo->clear();
    // An index the column cannot take: the view never shows it.
    drift().FRefMagIndex = 60;
    EXPECT_EQ(runFrom(17), 22);
    EXPECT_EQ(step(), 16);
    EXPECT_FALSE(drift().FLastOk);
    EXPECT_TRUE(memo().last().endsWith(QStringLiteral(":Mag Set Error21"))) << memo().last().toStdString();
    EXPECT_DOUBLE_EQ(view().GetDriftDotX(), 0.0);
}

// A measurement images the reference only once the side panel's screen has
// stopped scanning: it ends that scan itself. Its "ACB off" leaves an ACB
// that the main window runs, and stops the control's own otherwise.
TEST_F(DriftSpot, AMeasurementEndsTheSidePanelsScanAndLeavesTheMainWindowsAcb)
{
    makeReference();
    QWidget sideWindow;
    const bool viewOnFirst = sm().GetScreenCtrlOfForm(FactoryForm)->ScreenNo == 0;
    sideWindow.setGeometry(viewOnFirst ? QRect(1400, 100, 400, 400) : QRect(100, 100, 400, 400));
    TScreenCtrl* sideScreen = sm().GetScreenCtrlOfForm(&sideWindow);
    ASSERT_NE(sideScreen, sm().GetScreenCtrlOfForm(FactoryForm));
    TAxScanForm side;
    side.DAC16bit = true;
    side.resize(400, 400);
    sideScreen->ScanCtrl = &side;
    Form_KyrMainSub->AppForm = &sideWindow;
    Form_KyrMainSub->AppScanControl = &side;
    scan->OnGetExternalReq = [this](int, int, int) { scan->SetRequestedValue(1.0); };

    for (const bool mainAcb : { true, false }) {
        SCOPED_TRACE(mainAcb ? "the main window runs an ACB" : "no ACB on the main window");
        ASSERT_EQ(side.StartSpotExposure(32768, 32768, 36000), 0);
        ASSERT_TRUE(sm().IsScanningOfForm(&sideWindow));
        Form_KyrMain->SPB_ACB->setDown(mainAcb);
        SetTag(drift().Timer_DriftCorrect, 17);
        drift().Timer_DriftCorrect->setEnabled(true);
        for (int ticks = 0; step() != 22 && ticks < 200; ++ticks)
            testenv::clock().advance(100);
        ASSERT_EQ(step(), 22);
        EXPECT_FALSE(sm().IsScanningOfForm(&sideWindow));
        ASSERT_EQ(scan->StartAcb(0, 0, 100, 100), 0);
        testenv::clock().advance(100);
        EXPECT_NE(step(), 22);
        EXPECT_EQ(scan->IsAcbRunning(), mainAcb);
        runFrom(step());
        EXPECT_TRUE(drift().FLastOk);
    }
    Form_KyrMain->SPB_ACB->setDown(false);
    Form_KyrMainSub->AppForm = nullptr;
    Form_KyrMainSub->AppScanControl = nullptr;
    sideScreen->ScanCtrl = scan.get();
}

TEST_F(DriftSpot, AfterTheMagnificationIsLoweredThePatternMatchFindsTheMark)
{
    makeReference();
    // A measurement at the reference magnification keeps its picture as the template.
    measure();
    ASSERT_TRUE(drift().FLastOk);
    ASSERT_TRUE(QFileInfo::exists(drift().GetTemplateFileName()));
    // The magnification lowered from 0.01 to 0.01875 um a pixel: the mark is
    // about half its size now, and the specimen moved meanwhile.
    KyrCom->SetSignalInput0(13);
    sm().FibMagIndexCache = 13;
    drift().FMagChanged = true;
    drift().FMagRatio = 0.01 / 0.01875;
    moveSpecimen(4.0, -3.0);
    view().Memo_DriftInfo->clear();
    const double x0 = view().GetDriftDotX();
    const double y0 = view().GetDriftDotY();
    measure();
    ASSERT_EQ(step(), 16);
    EXPECT_TRUE(drift().FLastOk) << memo().join(QLatin1Char('|')).toStdString();
    // The mark's offset from the window's centre shrank with the picture;
    // the match is good to a pixel of the lowered picture.
    const double ratio = drift().FMagRatio;
    EXPECT_NEAR(view().GetDriftDotX() - x0, 4.0 - drift().FOriginX * (1.0 - ratio), 1.0);
    EXPECT_NEAR(view().GetDriftDotY() - y0, -3.0 - drift().FOriginY * (1.0 - ratio), 1.0);
    ASSERT_EQ(memo().size(), 1);
    EXPECT_TRUE(memo()[0].startsWith(QStringLiteral("  2PM  :("))) << memo()[0].toStdString();
    EXPECT_FALSE(drift().FMagChanged);
    EXPECT_EQ(drift().FRefImageSize, 100);
    // Without pattern matching the spot filter takes the smaller mark.
    drift().CheckBox_MagDownPattern->setChecked(false);
    drift().FMagChanged = true;
    measure();
    EXPECT_EQ(step(), 16);
    EXPECT_FALSE(memo().last().contains(QStringLiteral("PM"))) << memo().last().toStdString();
    // The spot filter flattens the window's background to the grey of 200
    // and keeps the filtered window as "spotFilterSrc.bmp".
    QImage filtered(QDir(MapWindowsPath(KyrSysInfo->GetHomePath())).filePath(QStringLiteral("spotFilterSrc.bmp")));
    ASSERT_FALSE(filtered.isNull());
    filtered = filtered.convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(filtered.size(), QSize(drift().FRefW, drift().FRefH));
    double sum = 0.0;
    for (int y = 0; y < filtered.height(); ++y)
        for (int x = 0; x < filtered.width(); ++x)
            sum += filtered.constScanLine(y)[x];
    EXPECT_NEAR(sum / (filtered.width() * filtered.height()), 200.0, 3.0) << "the mean grey of the flattened window";
}

TEST_F(DriftSpot, ThePatternMatchCountsOnlyAtTheMaintenanceWindowsMatchingScore)
{
    MainteParameters mainte;
    makeReference();
    measure();
    ASSERT_TRUE(drift().FLastOk);
    KyrCom->SetSignalInput0(13);
    sm().FibMagIndexCache = 13;
    moveSpecimen(4.0, -3.0);
    // A score no shrunk template reaches, then the page's usual one.
    for (const auto& [score, found] : { std::pair { 100.0, false }, std::pair { 30.0, true } }) {
        mainte.para().SetMatchingEvaluationScore(score);
        drift().FMagChanged = true;
        drift().FMagRatio = 0.01 / 0.01875;
        view().Memo_DriftInfo->clear();
        measure();
        ASSERT_EQ(step(), 16) << score;
        EXPECT_DOUBLE_EQ(scan->MatchingPassLevel, score);
        EXPECT_EQ(drift().FLastOk, found) << memo().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(memo().last().contains(QStringLiteral("No Ref. Error(PM)")), !found) << memo().last().toStdString();
    }
}

TEST_F(DriftSpot, TheMarkIsKeptInsideTheImageAndTheLimitFollowsThePixel)
{
    drift().SetCenterX(400);
    drift().SetCenterY(-400);
    EXPECT_EQ(drift().FCenterX, 348);
    EXPECT_EQ(drift().FCenterY, -348);
    EXPECT_EQ(drift().FRefLeft, 400 + 348 - 50);
    EXPECT_EQ(drift().FRefTop, 400 + 348 - 50);
    // A reference image larger than 100 pixels shrinks instead.
    drift().SetCenterX(0);
    drift().SetCenterY(0);
    drift().SetRefImageSize(150);
    drift().SetCenterX(380);
    EXPECT_EQ(drift().FCenterX, 380);
    EXPECT_EQ(drift().FRefImageSize, 36);

    drift().Param.MaxDiffUm = 0.1;
    drift().Param.MaxDiffDot = 5.0;
    struct Row {
        int magIndex;
        double limit;
    };
    for (const Row r : { Row { 28, 10.0 }, Row { 18, 5.0 } }) {
        sm().FibMagIndexCache = r.magIndex;
        KyrCom->SetSignalInput0(r.magIndex);
        EXPECT_NEAR(drift().GetDriftLimitDots(), r.limit, 1e-9) << pitch();
    }
}

TEST_F(DriftSpot, AThresholdOfZeroIsReportedAndOneIsTriedInstead)
{
    makeReference();
    view().Memo_DriftInfo->clear();
    // A window whose darkest level alone holds far more than the reference's share.
    drift().FBestRatio = 0.0001;
    drift().FAccumHist.fill(80 * 80);
    double x = 0.0;
    double y = 0.0;
    (void)drift().MeasureSpot(80, x, y);
    EXPECT_EQ(memo().first(), QStringLiteral("Threshold Zero Error"));
}

TEST_F(DriftSpot, AContrastStepFollowsTheTableWithinItsRange)
{
    TFormDriftCorrect& w = drift();
    w.FAdjustCount = 1;
    w.FAdjustBrightness[0] = -100.0f;
    w.FAdjustFactor[0] = 1.0f;
    w.FSlowlyK = 0.5f;
    w.FContrastTable[255 + 40] = 0.2f;
    w.FContrastTable[255 - 40] = -0.2f;
    // Target 100: an average of 60 steps the contrast up by 0.2 x 1.0 x 0.5,
    // one of 140 down by as much, never past 10 or below 0.
    struct Row {
        double contrast;
        double average;
        double step;
    };
    for (const Row r : { Row { 5.0, 60.0, 0.1 }, Row { 9.95, 60.0, 0.1 }, Row { 0.05, 140.0, -0.1 } }) {
        KyrCom->SetFibContrast(r.contrast);
        const double before = KyrCom->GetContrastHw();
        w.AdjustContrast(100, r.average);
        const double expected = std::clamp(before + r.step, 0.0, 10.0);
        EXPECT_NEAR(w.FSavedContrast, expected, 1e-6) << r.contrast;
        EXPECT_NEAR(KyrCom->GetContrastHw(), expected, 0.01) << r.contrast;
    }
}

} // namespace driftspottest
