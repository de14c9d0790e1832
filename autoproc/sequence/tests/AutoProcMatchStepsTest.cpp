// The pattern-matching steps of the automatic sequence on the simulated
// instrument's stage: screen 1's picture is drawn from a textured world at
// the stage position and magnification, so that a stage move shows in the
// next match as it would on the instrument.
#include <cmath>
#include <memory>

#include <QDir>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/AutoProcStepSupport.h"
#include "autoproc/sequence/tests/ScreenStepsFixture.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/imaging/CvImage.h"
#include "platform/instrument/SimInstrument.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcParam.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ViewTables.h"
#include "shell/strips/scan/tests/ScreenToolsFixture.h"

namespace autoprocmatchstepstest
{
constexpr int kSide = 250; // screen 1's picture, pixels
constexpr int kFineMag = 12;
constexpr int kCoarseMag = 10;
constexpr double kPointX = 5000.0; // the point's stage position, um
constexpr double kPointY = 6000.0;

// A grey world of random discs, one texel per fine pixel, its centre at the
// point's stage position.
const cv::Mat& world()
{
    static const cv::Mat w = [] {
        cv::Mat m(1600, 1600, CV_8U, cv::Scalar(110));
        cv::RNG rng(7);
        for (int i = 0; i < 2500; ++i)
            cv::circle(m, cv::Point(rng.uniform(0, 1600), rng.uniform(0, 1600)), rng.uniform(3, 14),
                cv::Scalar(rng.uniform(20, 240)), cv::FILLED);
        cv::GaussianBlur(m, m, cv::Size(5, 5), 1.2);
        return m;
    }();
    return w;
}

class MatchSteps : public ScreenStepsTest
{
protected:
    void SetUp() override
    {
        ScreenStepsTest::SetUp();
        ASSERT_TRUE(MainteForm->AutoProcPara->SetMatchingRecovery(false));
        scan1.resize(kSide, kSide);
        fineF = GetFovFactor(sm().GetBeamKind(1), kFineMag);
        coarseF = GetFovFactor(sm().GetBeamKind(1), kCoarseMag);
        ASSERT_GT(coarseF, fineF * 1.2);
        sm().SetMagIndex(1, kFineMag);
        SimInstrument::instance().setAxisPosition(0, kPointX);
        SimInstrument::instance().setAxisPosition(1, kPointY);
        // The point as registered: its picture taken at the fine
        // magnification with the stage on the point, a coarse frame of 101
        // and a fine frame of 91 pixels, both off the centre.
        const QString org = JoinPath(autoprocsequence::homePath(), QStringLiteral("P1OrgImg.bmp"));
        ASSERT_TRUE(render(kPointX, kPointY, fineF).save(org, "BMP"));
        setPoint({ { "OrgImgFile", org }, { "ImgSize", fineF * kSide }, { "BeamType", 0 } });
        setFrame(true, 65, 85, 101, 101);
        setFrame(false, 100, 70, 91, 91);
        setRecipe("CoarseMatchEnabled", true);
        setRecipe("FineMatchEnabled", true);
        setRecipe("SuperFineMatchEnabled", true);
        testenv::dialogs().clear();
    }
    static void setPoint(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        points().Edit();
        for (const auto& [field, value] : values)
            points().FieldByName(QLatin1String(field)).SetValue(value);
        points().Post();
    }
    // A template frame (pixels of the stored picture) stored as the
    // registration stores it: panel pixels, with the target's offset from
    // the frame's centre.
    static void setFrame(bool coarse, int left, int top, int width, int height)
    {
        const int toPanel = (812 - kSide) / 2;
        const QString k = coarse ? QStringLiteral("Coarse") : QStringLiteral("Fine");
        points().Edit();
        points().FieldByName(k + QStringLiteral("RefLeft")).SetAsInteger(left + toPanel);
        points().FieldByName(k + QStringLiteral("RefTop")).SetAsInteger(top + toPanel);
        points().FieldByName(k + QStringLiteral("RefWidth")).SetAsInteger(width);
        points().FieldByName(k + QStringLiteral("RefHeight")).SetAsInteger(height);
        points().FieldByName(k + QStringLiteral("ImgOffsetX")).SetAsInteger(left + width / 2 - kSide / 2);
        points().FieldByName(k + QStringLiteral("ImgOffsetY")).SetAsInteger(top + height / 2 - kSide / 2);
        points().Post();
    }
    // Screen 1's picture of the world with the stage at (x, y) um, f um a
    // pixel, the world's pattern moved by the present shift; squeeze
    // shortens it vertically about its centre (a view along a tilt).
    cv::Mat renderMat(double x, double y, double f, double squeeze = 1.0) const
    {
        const double g = fineF; // um a texel
        const double cx = world().cols / 2.0;
        const double cy = world().rows / 2.0;
        const double k = f / g;
        const double ox = (x - kPointX - shiftX) / g;
        const double oy = (y - kPointY - shiftY) / g;
        const cv::Mat m = (cv::Mat_<double>(2, 3) << k, 0, cx + ox - kSide / 2.0 * k, 0, k / squeeze,
            cy - oy - kSide / 2.0 * k / squeeze);
        cv::Mat out;
        cv::warpAffine(world(), out, m, cv::Size(kSide, kSide), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
        return out;
    }
    QImage render(double x, double y, double f, double squeeze = 1.0) const
    {
        return imaging::PictureOfGrey(renderMat(x, y, f, squeeze));
    }
    // Screen 1 shows what the stage stands over at its magnification.
    void look(double squeeze = 1.0)
    {
        const double f = GetFovFactor(sm().GetBeamKind(1), sm().GetMagIndex(1));
        scan1.SetImage(render(KyrCom->GetStageAxisPosition(0), KyrCom->GetStageAxisPosition(1), f, squeeze));
    }
    // A step run as the run loop runs it, the stage waited for after it.
    static void adjust()
    {
        for (int i = 0; i < 2000 && seq().StepAdjustStagePosition() <= 0 && !seq().IsAborted(); ++i)
            seq().Wait(0.1);
    }
    static QStringList logTexts(int kind)
    {
        QStringList out;
        TextTable& log = *FormAutoProc->TableAutoProcLog;
        if (log.Exists())
            for (const QStringList& l : log.ReadRecords())
                if (l[7].toInt() == kind)
                    out << l[4];
        return out;
    }
    TKYRProcArea& areas() const { return *FactoryForm->ProcArea; }
    void addArea(double left, double top, double side, bool drift)
    {
        TKYRProcData* a = areas().KYRProc()->Add();
        TProcParam p = a->Param;
        p.Left = left;
        p.Top = top;
        p.Width = side;
        p.Height = side;
        p.Enable = true;
        p.DriftOnOff = drift;
        areas().SetProcParam(areas().KYRProc()->Count() - 1, p);
    }
    double fineF = 0.0;
    double coarseF = 0.0;
    double shiftX = 0.0; // um, the pattern moved since it was registered
    double shiftY = 0.0;
};
} // namespace autoprocmatchstepstest

using autoprocmatchstepstest::MatchSteps;
using autoprocmatchstepstest::kCoarseMag;
using autoprocmatchstepstest::kFineMag;
using autoprocmatchstepstest::kPointX;
using autoprocmatchstepstest::kPointY;
using autoprocmatchstepstest::kSide;

TEST_F(MatchSteps, CoarseThenFineMatchingBringsAMovedPatternToTheCentreWithinAPixelPlusTheAdjustValues)
{
    struct Case {
        double dx, dy; // um
        double adjX, adjY;
    } cases[] = { { 0.0, 0.0, 0.0, 0.0 }, { 37.3, -21.8, 0.0, 0.0 }, { -45.0, 30.0, 1.5, -2.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        SimInstrument::instance().setAxisPosition(0, kPointX);
        SimInstrument::instance().setAxisPosition(1, kPointY);
        shiftX = c.dx;
        shiftY = c.dy;
        setRecipe("AdjustValXForMatch", c.adjX);
        setRecipe("AdjustValYForMatch", c.adjY);
        sm().SetMagIndex(1, kCoarseMag);
        look();
        EXPECT_EQ(seq().StepMatchCoarse(), 1);
        EXPECT_TRUE(seq().AdjustStarted);
        adjust();
        sm().SetMagIndex(1, kFineMag);
        look();
        EXPECT_EQ(seq().StepMatchFine(), 1);
        adjust();
        ASSERT_FALSE(seq().IsAborted());
        const double x = KyrCom->GetStageAxisPosition(0);
        const double y = KyrCom->GetStageAxisPosition(1);
        EXPECT_NEAR(x, kPointX + c.dx + c.adjX, fineF + 0.01);
        EXPECT_NEAR(y, kPointY + c.dy + c.adjY, fineF + 0.01);
        EXPECT_NEAR(seq().AdjustTargetX, x, 3.0);
        EXPECT_NEAR(seq().AdjustTargetY, y, 3.0);
    }
    const QStringList actions = logTexts(TAutoProcSequence::kAction);
    EXPECT_EQ(actions.count(QStringLiteral("Pattern Matching Adjust Position for Coarse")), 3);
    EXPECT_EQ(actions.count(QStringLiteral("Pattern Matching Adjust Position for Fine")), 3);
    EXPECT_TRUE(actions.contains(QStringLiteral("Total   Adjust Value XY = (   0.000,   0.000)")));
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(MatchSteps, CoarseMatchingAloneTakesTheTargetOffsetAndAdjustValuesWhichItIgnoresBeforeFineMatching)
{
    shiftX = 30.0;
    shiftY = -12.0;
    setRecipe("AdjustValXForMatch", 2.0);
    setRecipe("AdjustValYForMatch", 1.0);
    sm().SetMagIndex(1, kCoarseMag);
    // The coarse frame's centre lies (-10, 10) pixels from the target.
    struct Case {
        bool fine;
        double x, y; // where the coarse step sends the stage
    } cases[] = {
        { true, kPointX + 30.0 - 10 * fineF, kPointY - 12.0 - 10 * fineF },
        { false, kPointX + 30.0 + 2.0, kPointY - 12.0 + 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fine);
        SimInstrument::instance().setAxisPosition(0, kPointX);
        SimInstrument::instance().setAxisPosition(1, kPointY);
        setRecipe("FineMatchEnabled", c.fine);
        look();
        EXPECT_EQ(seq().StepMatchCoarse(), 1);
        adjust();
        EXPECT_NEAR(KyrCom->GetStageAxisPosition(0), c.x, coarseF + 0.01);
        EXPECT_NEAR(KyrCom->GetStageAxisPosition(1), c.y, coarseF + 0.01);
    }
}

TEST_F(MatchSteps, SuperFineMatchingShiftsTheAreasAndTheDriftMarkButNotTheStage)
{
    CreateForm(FormDriftCorrect);
    // The test root holds no contrast data: its message is not what is tested.
    testenv::dialogs().clear();
    FormDriftCorrect->FRefExists = true;
    TDriftState mark;
    FormDriftCorrect->GetDriftState(mark);
    mark.CenterX = 10;
    mark.CenterY = -5;
    FormDriftCorrect->SetDriftState(mark);
    areas().resize(kSide, kSide);
    areas().SetImageScale(fineF);
    // The second area ends 4 pixels inside the field's usable right edge
    // once moved by 8 pixels.
    addArea(-20 * fineF, 20 * fineF, 10 * fineF, false);
    addArea(100 * fineF, 5 * fineF, 8 * fineF, true);
    shiftX = 8 * fineF;
    shiftY = -6 * fineF;
    look();
    EXPECT_EQ(seq().StepMatchSuperFine(), 1);
    EXPECT_FALSE(seq().IsAborted());
    EXPECT_DOUBLE_EQ(KyrCom->GetStageAxisPosition(0), kPointX);
    EXPECT_DOUBLE_EQ(KyrCom->GetStageAxisPosition(1), kPointY);
    TProcParam p;
    areas().GetProcParam(0, p);
    EXPECT_NEAR(p.Left, -20 * fineF + shiftX, fineF);
    EXPECT_NEAR(p.Top, 20 * fineF + shiftY, fineF);
    areas().GetProcParam(1, p);
    EXPECT_NEAR(p.Left, 100 * fineF + shiftX, fineF);
    FormDriftCorrect->GetDriftState(mark);
    EXPECT_EQ(mark.CenterX, 18);
    EXPECT_EQ(mark.CenterY, -11);

    // A shift that carries an area past the edge of the field ends the run.
    shiftX = 20 * fineF;
    look();
    EXPECT_EQ(seq().StepMatchSuperFine(), 1);
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_EQ(logTexts(TAutoProcSequence::kError), QStringList { QStringLiteral("Process Frame is Out of Area") });
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Process frame is out of view") });
    FormDriftCorrect->GetDriftState(mark);
    EXPECT_EQ(mark.CenterX, 18) << "the mark stays where the last good shift put it";
    EXPECT_DOUBLE_EQ(KyrCom->GetStageAxisPosition(0), kPointX);
}

TEST_F(MatchSteps, AnElectronTemplateIsMatchedTiltedOnTheIonImageAndAnIonTemplatePlainly)
{
    // Seen on the ion image, the surface the electron beam saw upright is
    // shortened by the cosine of 55 degrees (stage and point untilted).
    const double squeeze = std::cos(55.0 * 3.14159265358979323846 / 180.0);
    struct Case {
        int beamType;
        double squeeze;
        bool strong; // the model fits the picture
    } cases[] = { { 1, squeeze, true }, { 0, squeeze, false }, { 0, 1.0, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beamType);
        setPoint({ { "BeamType", c.beamType } });
        look(c.squeeze);
        double score = -1.0;
        scan1.OnSearchComplete = [&score](double s, double) { score = s; };
        EXPECT_EQ(seq().StepMatchFine(), 1);
        scan1.OnSearchComplete = nullptr;
        if (c.strong)
            EXPECT_GT(score, 90.0);
        else
            EXPECT_LT(score, 80.0);
    }
}

TEST_F(MatchSteps, AFailedMatchPausesTheRunWithRecoveryElseAbortsAndSkipErrorSilencesTheErrorMessage)
{
    // Nothing but the background in view.
    QImage plain(kSide, kSide, QImage::Format_Grayscale8);
    plain.fill(110);
    scan1.SetImage(plain);
    const QString warning = QStringLiteral("Matching Failure! Please adjust position, and turn off \"Pause\" button.");
    const QString error = QStringLiteral("Matching Failure");
    struct Case {
        bool recovery, skip;
        QStringList dialogs;
    } cases[] = {
        { true, false, { warning, error } },
        { true, true, { warning } },
        { false, false, { error } },
        { false, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("recovery %1 skip %2").arg(c.recovery).arg(c.skip).toStdString());
        ASSERT_TRUE(MainteForm->AutoProcPara->SetMatchingRecovery(c.recovery));
        ASSERT_TRUE(MainteForm->AutoProcPara->SetSkipError(c.skip));
        seq().ClearAbort();
        seq().PauseOff();
        FormAutoProc->KyrBtnPause->setDown(false);
        seq().AdjustStarted = true;
        testenv::dialogs().clear();
        EXPECT_EQ(seq().StepMatchCoarse(), 1);
        EXPECT_EQ(seq().IsPaused(), c.recovery);
        EXPECT_EQ(FormAutoProc->KyrBtnPause->Down(), c.recovery);
        EXPECT_EQ(seq().IsAborted(), !c.recovery);
        EXPECT_EQ(seq().AdjustStarted, !c.recovery);
        EXPECT_EQ(testenv::dialogs().texts(), c.dialogs);
        EXPECT_EQ(logTexts(TAutoProcSequence::kError).last(), QStringLiteral("Pattern Matching Failure"));
        // With recovery the next adjust step does not wait for a move.
        if (c.recovery) {
            EXPECT_EQ(seq().StepAdjustStagePosition(), 1);
        }
    }
    EXPECT_DOUBLE_EQ(KyrCom->GetStageAxisPosition(0), kPointX) << "nothing moved";
}

TEST_F(MatchSteps, OnePointMatchingMovesTheStageByTheSearchShiftInPixelsTimesThePixelSize)
{
    setRecipe("MatchingType", QStringLiteral("One Point"));
    CreateForm(FormDriftCorrect);
    FormDriftCorrect->FLastOk = true;
    // The drift window's shift is in display pixels of screen 1.
    FormDriftCorrect->FLastDriftX = 40.0;
    FormDriftCorrect->FLastDriftY = 25.0;
    ASSERT_LT(fineF * 40.0, 40.0 - 2.0) << "a pixel is smaller than a micrometre at the fine magnification";
    EXPECT_EQ(seq().StepMatchCoarse(), 1);
    adjust();
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(0), kPointX + 40.0 * fineF, 0.5);
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(1), kPointY - 25.0 * fineF, 0.5);
    EXPECT_EQ(logTexts(TAutoProcSequence::kAction).first(), QStringLiteral("One Point Adjust Position for Coarse"));
}

TEST_F(MatchSteps, WithoutItsSwitchAControlOrARealGrabberAStepDoesNothing)
{
    look();
    setRecipe("CoarseMatchEnabled", false);
    EXPECT_EQ(seq().StepMatchCoarse(), 1);
    setRecipe("CoarseMatchEnabled", true);
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 1;
    debugsettings::SetLive(v);
    EXPECT_EQ(seq().StepMatchCoarse(), 1);
    EXPECT_EQ(seq().StepMatchMeasurePosition(), 1);
    EXPECT_TRUE(logTexts(TAutoProcSequence::kAction).isEmpty());
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).isEmpty());
    EXPECT_FALSE(seq().IsAborted());
}

TEST_F(MatchSteps, TheMeasurePositionIsCentredByTheMatchLessThePatternsOwnPlaceAndAFailureUndocksForTheOperator)
{
    MeasureForm = new TMeasureForm();
    MeasureForm->ImageInfo->Pitch = fineF;
    MeasureForm->ImageInfo->ZoomRatio = 1.0;
    // The recipe's reference: a 101-pixel square of the registered picture
    // whose centre lay at (110, 130).
    const QString folder = QDir(autoprocsequence::homePath()).filePath(QStringLiteral("Measure_Recipe/R1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(render(kPointX, kPointY, fineF).copy(60, 80, 101, 101).save(folder + QStringLiteral("/MesureRefImage.bmp"), "BMP"));
    MeasureForm->MeasureRecipe.PatternPosX = 110;
    MeasureForm->MeasureRecipe.PatternPosY = 130;
    setRecipe("MeasureRecipeName", folder);
    shiftX = 12.0;
    shiftY = -8.0;
    look();
    EXPECT_EQ(seq().StepMatchMeasurePosition(), 1);
    adjust();
    EXPECT_FALSE(seq().IsAborted());
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(0), kPointX + 12.0, fineF + 0.01);
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(1), kPointY - 8.0, fineF + 0.01);
    EXPECT_TRUE(logTexts(TAutoProcSequence::kAction).contains(QStringLiteral("Pattern Offset XY = 110, 130")));

    // Nothing to find: with recovery the run pauses and the window leaves
    // its dock for the operator.
    ASSERT_TRUE(MainteForm->AutoProcPara->SetMatchingRecovery(true));
    QImage plain(kSide, kSide, QImage::Format_Grayscale8);
    plain.fill(110);
    scan1.SetImage(plain);
    const bool docked = FormAutoProc->IsDocked();
    EXPECT_EQ(seq().StepMatchMeasurePosition(), 1);
    EXPECT_TRUE(seq().IsPaused());
    EXPECT_FALSE(seq().AdjustStarted);
    EXPECT_NE(FormAutoProc->IsDocked(), docked);
    EXPECT_EQ(logTexts(TAutoProcSequence::kError), QStringList { QStringLiteral("Coarse Pattern Matching Failure") });
    EXPECT_EQ(testenv::dialogs().texts().size(), 2);
    delete MeasureForm;
    MeasureForm = nullptr;
}
