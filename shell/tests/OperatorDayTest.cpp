// A new operator's first day on the shipped machine, through the program's
// own windows on the simulated instrument: start, login, both beams up, live
// pictures, zoom, focus and stage, photos stored from each screen and found
// again after a restart, logout and exit.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/dialogs/BranchOperationForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "columns/tfe/TFEData.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/ImageIndexForm.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SimKnobPanel.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/UserInput.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ViewTables.h"
#include "screens/KyrSubCtrl.h"
#include "screens/subview/ImageMainFormSub.h"
#include "shell/tests/OperatorDayFixture.h"
#include "stage/StageControl.h"

namespace
{

// The width in pixels of the bright bar through the picture's centre (the
// alignment cross's arm when the cross stands there); -1 when no bar ends
// within the picture.
double crossWidth(const cv::Mat& frame)
{
    cv::Mat quiet;
    cv::GaussianBlur(frame, quiet, cv::Size(), 1.5);
    const std::vector<double> row = picture::Profile(quiet, quiet.rows / 2, true, 1);
    // Most of the row is bare sample.
    std::vector<double> sorted = row;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return picture::RunWidth(row, quiet.cols / 2, sorted[sorted.size() / 2]).value_or(-1.0);
}

// Edge energy of the picture, its scan noise smoothed away first: it falls
// as the probe blurs.
double sharpness(const cv::Mat& frame)
{
    cv::Mat quiet;
    cv::GaussianBlur(frame, quiet, cv::Size(), 1.5);
    return picture::GradientX(quiet) + picture::GradientY(quiet);
}

// What the store holds of one picture.
struct StoredRow {
    QString beam;
    QString dateTime;
    double acc = 0.0;
    double scale = 0.0;
    cv::Mat picture;
};

cv::Mat asMat(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.bits()),
        static_cast<size_t>(grey.bytesPerLine()))
        .clone();
}

// The store's row with this title, read through the store; nullopt when it is not there.
std::optional<StoredRow> storedRow(const QString& title)
{
    Table& t = *FormImageIndex->TableImageIndex;
    if (!t.Active() || !t.Locate(QStringLiteral("Title"), title))
        return std::nullopt;
    StoredRow row;
    row.beam = t.FieldByName(QStringLiteral("Beam")).AsString();
    row.dateTime = t.FieldByName(QStringLiteral("DateTime")).AsString();
    row.acc = t.FieldByName(QStringLiteral("ACC")).AsFloat();
    row.scale = t.FieldByName(QStringLiteral("Scale")).AsFloat();
    row.picture = asMat(FormImageIndex->ReadCurrentPicture().Picture);
    return row;
}

// The store keeps its pictures as JPEG: a stored picture is the shown one
// within the coding's few grey levels.
bool samePicture(const cv::Mat& stored, const cv::Mat& shown)
{
    return stored.size() == shown.size() && cv::norm(stored, shown, cv::NORM_INF) <= 4.0
        && cv::norm(stored, shown, cv::NORM_L1) / static_cast<double>(shown.total()) <= 0.5;
}

specimen::Beam beamOf(int screen)
{
    return screen == 0 ? specimen::Beam::Ion : specimen::Beam::Electron;
}

// The surface height under a pixel of the ion picture at its present field.
double ionHeightAtPixel(const cv::Size& size, double x, double y)
{
    SimInstrument& sim = SimInstrument::instance();
    const specimen::ViewGeometry g(sim.specimenView(specimen::Beam::Ion, 1.0, size.width), size);
    return sim.specimen()->HeightAt(g.ToSpecimen({ x, y }));
}

} // namespace

TEST_F(OperatorDay, StartsLogsInBringsBothBeamsUpAndShowsEachBeamLiveOnItsOwnScreen)
{
    EXPECT_TRUE(Form_KyrMain->StartupFinished);
    EXPECT_TRUE(Form_KyrMainSub->StartupFinished);
    shot(QStringLiteral("01-started"), { StartupForm });
    login();
    ASSERT_TRUE(StartupForm->LoggedIn);
    shot(QStringLiteral("02-logged-in"), { StartupForm });

    powerOnAndStartBothBeams();
    shot(QStringLiteral("03-power-on-fib-and-sem-started"), { StartupForm });
    EXPECT_TRUE(StartupForm->BtnPowerOn->Down());
    EXPECT_TRUE(StartupForm->ActiveIonCtrlX1->BeamON());
    EXPECT_TRUE(StartupForm->KyrBtnBeamOn->Down());
    EXPECT_TRUE(StartupForm->KyrBtn_SEMStart->Down());
    EXPECT_TRUE(SimInstrument::instance().reportedSystemErrors().empty());

    liveImagesOnBothScreens();
    const std::array<cv::Mat, 2> frames = freshFrames();
    shot(QStringLiteral("04-live-ion-left-electron-right"));
    EXPECT_EQ(ScreenManager->GetBeamKind(0), beamkind::Fib);
    EXPECT_EQ(ScreenManager->GetBeamKind(1), beamkind::Eb);
    for (int screen : { 0, 1 }) {
        EXPECT_NE(scanControl(screen).IsScanning(), 0) << screen;
        ASSERT_FALSE(frames[screen].empty()) << screen;
        cv::Scalar mean, dev;
        cv::meanStdDev(frames[screen], mean, dev);
        // A picture of the sample, not a blank screen.
        EXPECT_GT(dev[0], 10.0) << screen;
    }
    // Two beams, two pictures.
    ASSERT_EQ(frames[0].size(), frames[1].size());
    EXPECT_LT(picture::Correlation(frames[0], frames[1]), 0.9);

    // SEM and Scan on the left strip show the electron picture there too:
    // the one the right strip showed, not the ion picture.
    stopLive(1);
    stopLive(0);
    ASSERT_TRUE(userinput::Click(strip(0).KyrBtn_EB));
    startLive(0);
    const cv::Mat leftElectron = freshFrame(0);
    shot(QStringLiteral("04b-electron-on-the-left-strip"));
    EXPECT_EQ(ScreenManager->GetBeamKind(0), beamkind::Eb);
    const double likeElectron = picture::Correlation(leftElectron, frames[1]);
    const double likeIon = picture::Correlation(leftElectron, frames[0]);
    EXPECT_GT(likeElectron, likeIon + 0.2) << likeElectron << " " << likeIon;
    EXPECT_TRUE(noMessageShown());
}

// Either strip, with either beam, names the beam whose picture it shows:
// its beam buttons, the beam's condition buttons, and the picture's
// information (its beam and acceleration, as drawn over the picture).
TEST_F(OperatorDay, EachStripNamesTheBeamWhosePictureItShows)
{
    loggedInWithBothBeamsLive();
    // The ion picture on the left, the electron picture on the right.
    const std::array<cv::Mat, 2> pictures = freshFrames();
    const double ionAcc = AccIndexToKV(Form_KyrMain->AccIndex);
    const double semAcc = KyrCom->GetMSemAccV();
    ASSERT_GT(std::fabs(ionAcc - std::fabs(semAcc)), 1.0) << "two beams told apart by their voltage";
    for (int screen : { 0, 1 }) {
        for (bool electron : { true, false }) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << (electron ? ", SEM" : ", FIB"));
            stopLive(1 - screen);
            stopLive(screen);
            TScreenTools& tools = strip(screen);
            ASSERT_TRUE(userinput::Click(electron ? tools.KyrBtn_EB : tools.KyrBtn_FIB));
            startLive(screen);
            const cv::Mat shown = freshFrame(screen);
            EXPECT_EQ(ScreenManager->GetBeamKind(screen), electron ? beamkind::Eb : beamkind::Fib);
            // The picture is that beam's.
            const double likeOwn = picture::Correlation(shown, pictures[electron ? 1 : 0]);
            const double likeOther = picture::Correlation(shown, pictures[electron ? 0 : 1]);
            EXPECT_GT(likeOwn, likeOther + 0.2) << likeOwn << " " << likeOther;
            // The strip's buttons.
            EXPECT_EQ(tools.KyrBtn_EB->Down(), electron);
            EXPECT_EQ(tools.KyrBtn_FIB->Down(), !electron);
            EXPECT_EQ(tools.GroupBoxBeamConditionForSEM->isVisible(), electron);
            EXPECT_EQ(tools.GroupBoxBeamConditionForSIM->isVisible(), !electron);
            // The picture's information and what is drawn of it.
            ASSERT_NE(tools.AppImageInfo, nullptr);
            const TImageInfo& info = *tools.AppImageInfo;
            EXPECT_EQ(info.BeamSrc, electron ? 1 : 0);
            EXPECT_NEAR(info.Acc, electron ? std::fabs(semAcc) : ionAcc, 0.05);
            ASSERT_NE(tools.AppDispInfo, nullptr);
            // The optics lines the overlay draws over the picture when the
            // operator shows them.
            QImage canvas(tools.AppDispInfo->size(), QImage::Format_RGB32);
            QPainter painter(&canvas);
            (void)tools.AppDispInfo->DrawOptics(painter, canvas.rect());
            painter.end();
            const QStringList lines = tools.AppDispInfo->LastLayout().opticsLines;
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.first().startsWith(QStringLiteral("SEM")), electron) << lines.first().toStdString();
            shot(QStringLiteral("04c-screen-%1-%2").arg(screen).arg(electron ? "electron" : "ion"));
        }
    }
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDay, ZoomFocusAndStageMoveChangeThePictureAsTheyChangeTheBeam)
{
    loggedInWithBothBeamsLive();
    SimInstrument& sim = SimInstrument::instance();

    // +/- on each strip: the cross's arm grows and shrinks by the ratio of
    // the fields of view. The operator watches one screen at a time.
    for (int screen : { 0, 1 }) {
        stopLive(1 - screen);
        startLive(screen);
        const uint8_t kind = ScreenManager->GetBeamKind(screen);
        zoom(screen, true, 2);
        const int from = ScreenManager->GetMagIndex(screen);
        const double before = crossWidth(freshFrame(screen));
        zoom(screen, true, 2);
        const int to = ScreenManager->GetMagIndex(screen);
        const double after = crossWidth(freshFrame(screen));
        shot(QStringLiteral("05-zoomed-in-screen-%1").arg(screen));
        ASSERT_GT(before, 0.0) << screen;
        ASSERT_GT(after, 0.0) << screen;
        ASSERT_EQ(to, from + 2) << screen;
        const double ratio = GetFovFactor(kind, from) / GetFovFactor(kind, to);
        EXPECT_NEAR(after / before, ratio, 0.05 * ratio) << "screen " << screen;
        zoom(screen, false, 1);
        const double back = crossWidth(freshFrame(screen));
        const double backRatio = GetFovFactor(kind, from) / GetFovFactor(kind, to - 1);
        EXPECT_NEAR(back / before, backRatio, 0.05 * backRatio) << "screen " << screen;
    }

    // The ion screen alone from here: focus and the stage.
    stopLive(1);
    startLive(0);
    zoom(0, true, 2);
    const double best = sim.bestFocus(0);
    sim.setObjectiveFocus(0, best);
    const double sharpest = sharpness(freshFrame(0));
    // A step of the objective lens away from the best focus blurs the picture.
    sim.setObjectiveFocus(0, best + kLensStep);
    const double blurred = sharpness(freshFrame(0));
    shot(QStringLiteral("06-ion-defocused"));
    EXPECT_LT(blurred, 0.95 * sharpest);
    // Auto focus finds the best focus again, within one of its steps.
    const double afStep = autoFocus(0);
    EXPECT_NEAR(sim.objectiveFocus(0), best, afStep);
    EXPECT_LT(afStep, kLensStep);
    const double refocused = sharpness(freshFrame(0));
    shot(QStringLiteral("07-ion-auto-focused"));
    EXPECT_GT(refocused, blurred);
    EXPECT_GT(refocused, 0.97 * sharpest);

    // The electron screen has its own lens, which the ion lens's steps above
    // left focused. A step of the SEM's objective lens blurs its picture,
    // and auto focus on the right strip finds the best focus again.
    stopLive(0);
    startLive(1);
    zoom(1, true, 2);
    const double semBest = sim.bestFocus(1);
    EXPECT_NEAR(sim.objectiveFocus(1), semBest, 1e-3) << "the SEM comes up focused";
    const double semSharpest = sharpness(freshFrame(1));
    sim.setObjectiveFocus(1, semBest + kSemLensStep);
    const double semBlurred = sharpness(freshFrame(1));
    shot(QStringLiteral("07b-electron-defocused"));
    EXPECT_LT(semBlurred, 0.95 * semSharpest);
    const double semAfStep = autoFocus(1) * kSemLensPerBoardUnit;
    EXPECT_NEAR(sim.objectiveFocus(1), semBest, semAfStep);
    EXPECT_LT(semAfStep, kSemLensStep);
    const double semRefocused = sharpness(freshFrame(1));
    shot(QStringLiteral("07c-electron-auto-focused"));
    EXPECT_GT(semRefocused, semBlurred);
    EXPECT_GT(semRefocused, 0.97 * semSharpest);
    stopLive(1);
    startLive(0);

    // A stage move shifts the picture by the distance moved.
    const double pitchUm = sim.pixelPitchUm(beamOf(0));
    const cv::Mat here = freshFrame(0);
    // Whole micrometres, as the controller's addresses take them.
    const double moveUm = std::max(1.0, std::round(60.0 * pitchUm));
    moveStageX(moveUm);
    const cv::Point2d shift = picture::Shift(here, freshFrame(0));
    shot(QStringLiteral("08-stage-moved"), { FormStageControl });
    EXPECT_NEAR(std::fabs(shift.x), moveUm / pitchUm, 0.05 * moveUm / pitchUm);
    EXPECT_NEAR(shift.y, 0.0, 1.5);
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDay, EachStripTurnsItsLivePictureToEachBeamAndTheLeftOneFocusesBesideTheLiveRight)
{
    loggedInWithBothBeamsLive();
    SimInstrument& sim = SimInstrument::instance();
    TScreenTools& left = strip(0);
    TAxScanForm& leftView = scanControl(0);
    TAxScanForm& rightView = scanControl(1);
    // SEM and back to FIB on the left strip while its picture is live: its
    // own screen goes on with the new beam on that beam's board. One beam
    // is never scanned for both screens, so the right screen's electron
    // picture stops while the left one takes the electron beam.
    for (bool electron : { true, false }) {
        SCOPED_TRACE(electron ? "to SEM" : "to FIB");
        ASSERT_TRUE(userinput::Click(electron ? left.KyrBtn_EB : left.KyrBtn_FIB));
        EXPECT_EQ(ScreenManager->GetBeamKind(0), electron ? beamkind::Eb : beamkind::Fib);
        EXPECT_TRUE(left.SPB_Eye->Down());
        EXPECT_NE(leftView.IsScanning(), 0);
        EXPECT_EQ(leftView.ActiveBoardId(), electron ? 1 : 0);
        EXPECT_EQ(ScreenManager->GetBeamKind(1), beamkind::Eb);
        if (electron)
            EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
        freshFrame(0);
    }
    startLive(1);
    freshFrames();
    // The same on the right strip: FIB and back to SEM while live.
    TScreenTools& right = strip(1);
    for (bool electron : { false, true }) {
        SCOPED_TRACE(electron ? "right to SEM" : "right to FIB");
        ASSERT_TRUE(userinput::Click(electron ? right.KyrBtn_EB : right.KyrBtn_FIB));
        EXPECT_EQ(ScreenManager->GetBeamKind(1), electron ? beamkind::Eb : beamkind::Fib);
        EXPECT_TRUE(right.SPB_Eye->Down());
        EXPECT_NE(rightView.IsScanning(), 0);
        EXPECT_EQ(rightView.ActiveBoardId(), electron ? 1 : 0);
        EXPECT_EQ(ScreenManager->GetBeamKind(0), beamkind::Fib);
        if (!electron)
            EXPECT_FALSE(left.SPB_Eye->Down());
        freshFrame(1);
    }
    startLive(0);
    freshFrames();
    // Auto focus on the left strip's ion picture ends with the ion lens at
    // its best focus; the right screen keeps coming meanwhile.
    zoom(0, true, 5);
    const double best = sim.bestFocus(0);
    sim.setObjectiveFocus(0, best + kLensStep);
    const double step = autoFocus(0);
    EXPECT_NEAR(sim.objectiveFocus(0), best, step);
    EXPECT_TRUE(left.SPB_Eye->Down());
    EXPECT_TRUE(Form_KyrMain->SPB_Eye->Down());
    EXPECT_NE(rightView.IsScanning(), 0);
    freshFrames();
    shot(QStringLiteral("08b-left-strip-auto-focused-beside-the-live-right-screen"));
    EXPECT_TRUE(noMessageShown());
}

// The program on one monitor of 2560 x 1440: the start-up screen on the
// left, the main strip beside it, the side panel's large view and its strip
// on the right.
class OperatorDayOnOneWideMonitor : public OperatorDay
{
protected:
    [[nodiscard]] QList<QRect> monitors() const override { return { QRect(0, 0, 2560, 1440) }; }
};

TEST_F(OperatorDayOnOneWideMonitor, TheRightStripZoomsItsElectronPictureAndTurnsItToTheIonBeamWhileLive)
{
    login();
    powerOnAndStartBothBeams();
    // The main strip stays on the start-up screen; the side panel shows its large view.
    EXPECT_TRUE(Form_KyrMain->SPB_StartupSp->Down());
    ASSERT_TRUE(Form_KyrMainSub->SPB_Image->Down());
    TScreenTools& right = strip(0);
    TAxScanForm& view = scanControl(0);
    ASSERT_EQ(view.window(), ViewFormSub);

    // The ion picture the strip shows first, for comparison further on.
    if (!right.KyrBtn_FIB->Down())
        ASSERT_TRUE(userinput::Click(right.KyrBtn_FIB));
    startLive(0);
    const cv::Mat ionFirst = freshFrame(0);
    EXPECT_EQ(view.ActiveBoardId(), 0);
    stopLive(0);

    // SEM and Scan: the electron picture, scanned on the electron beam's board.
    ASSERT_TRUE(userinput::Click(right.KyrBtn_EB));
    startLive(0);
    ASSERT_TRUE(right.SPB_Eye->Down());
    EXPECT_EQ(ScreenManager->GetBeamKind(0), beamkind::Eb);
    EXPECT_EQ(view.ActiveBoardId(), 1);

    // "+" and "-": the picture's field follows, the cross's arm growing and
    // shrinking by the ratio of the electron beam's fields of view.
    zoom(0, true, 2);
    const int from = ScreenManager->GetMagIndex(0);
    const double before = crossWidth(freshFrame(0));
    zoom(0, true, 2);
    const int to = ScreenManager->GetMagIndex(0);
    const double after = crossWidth(freshFrame(0));
    shot(QStringLiteral("09-wide-electron-zoomed-in"));
    ASSERT_EQ(to, from + 2);
    ASSERT_GT(before, 0.0);
    ASSERT_GT(after, 0.0);
    const double ratio = GetFovFactor(beamkind::Eb, from) / GetFovFactor(beamkind::Eb, to);
    EXPECT_NEAR(after / before, ratio, 0.05 * ratio);
    zoom(0, false, 1);
    const cv::Mat electron = freshFrame(0);
    const double back = crossWidth(electron);
    const double backRatio = GetFovFactor(beamkind::Eb, from) / GetFovFactor(beamkind::Eb, to - 1);
    EXPECT_NEAR(back / before, backRatio, 0.05 * backRatio);
    zoom(0, false, 3);
    const cv::Mat electronAtFirstField = freshFrame(0);
    EXPECT_EQ(ScreenManager->GetMagIndex(0), from - 2);

    // FIB on the same strip while the picture is live: the live scan goes on
    // with the ion beam, on its board, and the main strip stays as it was.
    ASSERT_TRUE(userinput::Click(right.KyrBtn_FIB));
    EXPECT_EQ(ScreenManager->GetBeamKind(0), beamkind::Fib);
    EXPECT_TRUE(right.SPB_Eye->Down());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    EXPECT_NE(view.IsScanning(), 0);
    EXPECT_EQ(view.ActiveBoardId(), 0);
    const cv::Mat ion = freshFrame(0);
    shot(QStringLiteral("10-wide-turned-to-the-ion-beam"));
    // The ion picture, not the electron one.
    const double likeIon = picture::Correlation(ion, ionFirst);
    const double likeElectron = picture::Correlation(ion, electronAtFirstField);
    EXPECT_GT(likeIon, likeElectron + 0.2) << likeIon << " " << likeElectron;
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDayOnOneWideMonitor, TheRightStripsAutoFocusFocusesItsOwnPictureAndEndsOnEitherBeam)
{
    login();
    powerOnAndStartBothBeams();
    ASSERT_TRUE(Form_KyrMainSub->SPB_Image->Down());
    SimInstrument& sim = SimInstrument::instance();
    TScreenTools& right = strip(0);
    TAxScanForm& view = scanControl(0);
    for (bool electron : { true, false }) {
        SCOPED_TRACE(electron ? "SEM" : "FIB");
        ASSERT_TRUE(userinput::Click(electron ? right.KyrBtn_EB : right.KyrBtn_FIB));
        const int lens = electron ? 1 : 0;
        const double lensStep = electron ? kSemLensStep : kLensStep;
        startLive(0);
        // Close enough in that one lens step blurs the picture plainly.
        zoom(0, true, 5);
        const double best = sim.bestFocus(lens);
        sim.setObjectiveFocus(lens, best);
        const double sharpest = sharpness(freshFrame(0));
        sim.setObjectiveFocus(lens, best + lensStep);
        const double blurred = sharpness(freshFrame(0));
        EXPECT_LT(blurred, 0.95 * sharpest);
        // Auto focus on the right strip runs on its own picture and ends
        // with the lens at the best focus within one of its steps.
        const double step = autoFocus(0) * (electron ? kSemLensPerBoardUnit : 1.0);
        EXPECT_NEAR(sim.objectiveFocus(lens), best, step);
        shot(QStringLiteral("11-wide-auto-focused-%1").arg(electron ? QStringLiteral("sem") : QStringLiteral("fib")));
        // The picture stays live and keeps coming, now sharp again.
        EXPECT_TRUE(right.SPB_Eye->Down());
        EXPECT_NE(view.IsScanning(), 0);
        EXPECT_EQ(view.ActiveBoardId(), electron ? 1 : 0);
        // Within one search step of the best focus the large view's picture
        // comes back to all but a few percent of its sharpest.
        const double refocused = sharpness(freshFrame(0));
        EXPECT_GT(refocused, blurred);
        EXPECT_GT(refocused, 0.93 * sharpest);
        EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
        zoom(0, false, 5);
        stopLive(0);
    }
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDay, PhotoAndSaveOnEachStripStoreThatScreensPictureFoundAgainAfterARestart)
{
    loggedInWithBothBeamsLive();
    SimInstrument& sim = SimInstrument::instance();
    struct Expected {
        QString title;
        QString beam;
        QString taken;
        cv::Mat picture;
    };
    std::vector<Expected> expected;

    // Save while screen 1 is live stores the frame it shows now, with the
    // time of now, not of the live picture's start.
    stopLive(0);
    const QString liveSince = strip(1).AppImageInfo->DateTime;
    WaitWithMessages(1500);
    const auto clockText = [] { return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now()); };
    const QString pressed = clockText();
    ASSERT_NE(pressed, liveSince);
    saveFromStrip(1, QStringLiteral("Day one live"));
    const QString stored = clockText();
    const cv::Mat live = shownFrame(1);
    {
        const std::optional<StoredRow> row = storedRow(QStringLiteral("Day one live"));
        ASSERT_TRUE(row);
        EXPECT_TRUE(samePicture(row->picture, live));
        EXPECT_EQ(row->beam, QStringLiteral("SEM"));
        EXPECT_GE(row->dateTime, pressed);
        EXPECT_LE(row->dateTime, stored);
        expected.push_back({ QStringLiteral("Day one live"), row->beam, row->dateTime, live });
    }

    for (int screen : { 0, 1 }) {
        // One screen at a time: the other one's live picture is stopped.
        stopLive(1 - screen);
        TScreenTools& tools = strip(screen);
        // Photo is pressed over the screen's live picture, as an operator does.
        startLive(screen);
        ASSERT_NE(scanControl(screen).IsScanning(), 0) << screen;
        const QString photoPressed = clockText();
        ASSERT_TRUE(userinput::Click(tools.SPB_PhotoScanA)) << screen;
        // A photo is a slow scan: most of a minute a frame.
        const bool photoDone = waitUntil([&] { return !tools.SPB_PhotoScanA->Down(); }, 600000, 500);
        ASSERT_TRUE(photoDone) << screen;
        ASSERT_EQ(scanControl(screen).IsScanning(), 0) << screen;
        // The clock is read a little after the photo's end was noticed.
        const QString photoSeen = clockText();
        const cv::Mat photo = shownFrame(screen);
        shot(QStringLiteral("09-photo-screen-%1").arg(screen));
        // The operator looks at the photo for a while before saving it.
        WaitWithMessages(65000);

        const QString title = QStringLiteral("Day one screen %1").arg(screen);
        saveFromStrip(screen, title);
        shot(QStringLiteral("10-saved-screen-%1").arg(screen), { FormImageIndexExtraView, FormImageIndex });

        const std::optional<StoredRow> row = storedRow(title);
        ASSERT_TRUE(row) << screen;
        EXPECT_TRUE(samePicture(row->picture, photo)) << "screen " << screen;
        EXPECT_EQ(row->beam, screen == 0 ? QStringLiteral("SIM") : QStringLiteral("SEM"));
        // The photo's own time, not the save's a minute later.
        EXPECT_GE(row->dateTime, photoPressed) << "screen " << screen;
        EXPECT_LE(row->dateTime, photoSeen) << "screen " << screen;
        // The voltage and field of view of the screen's own beam.
        const double acc = screen == 0 ? AccIndexToKV(Form_KyrMain->AccIndex) : MainteForm->TFEData->TargetAccV;
        EXPECT_GT(acc, 0.0);
        EXPECT_NEAR(row->acc, acc, 0.01) << screen;
        EXPECT_NEAR(row->scale, sim.pixelPitchUm(beamOf(screen)) * photo.cols, 0.01 * row->scale) << screen;
        expected.push_back({ title, row->beam, row->dateTime, photo });
    }
    // Each screen's row holds its own picture, not the other screen's.
    EXPECT_FALSE(samePicture(expected[0].picture, expected[1].picture));

    // The pictures are there after the program is started again.
    endProgram();
    startProgram();
    login();
    ASSERT_TRUE(userinput::Click(fileSaveButton(1)));
    shot(QStringLiteral("11-store-after-restart"), { FormImageIndexExtraView, FormImageIndex });
    for (const Expected& e : expected) {
        const std::optional<StoredRow> row = storedRow(e.title);
        ASSERT_TRUE(row) << e.title.toStdString();
        EXPECT_TRUE(samePicture(row->picture, e.picture)) << e.title.toStdString();
        EXPECT_EQ(row->beam, e.beam);
        EXPECT_EQ(row->dateTime, e.taken);
    }

    // End of the day.
    click(StartupForm, "KyrBtnBeamOn");
    WaitWithMessages(5000);
    shot(QStringLiteral("12-fib-stopped-before-logout"), { StartupForm });
    logout();
    EXPECT_FALSE(StartupForm->LoggedIn);
    shot(QStringLiteral("13-logged-out"), { StartupForm });
    click(StartupForm, "BtnExit");
    EXPECT_FALSE(Form_KyrMain->isVisible());
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDay, ATenMicronBoxDrawnOnTheIonPictureIsMilledOneMicronDeepAndShowsInBothBeams)
{
    loggedInWithBothBeamsLive();
    // The processing view on the main window's screen, over the ion picture.
    stopLive(0);
    stopLive(1);
    ASSERT_TRUE(userinput::Click(Form_KyrMain->KyrBtn_FIB));
    click(Form_KyrMain, "SPB_Factory");
    ASSERT_TRUE(FactoryForm && FactoryForm->isVisible());
    TFactoryForm& view = *FactoryForm;
    TKYRProcArea& editor = *view.ProcArea;
    TAxScanForm* shown = ScreenManager->GetScanControlOfForm(&view);
    ASSERT_NE(shown, nullptr);
    TAxScanForm& scan = *shown;
    const int screen = &scan == &scanControl(0) ? 0 : 1;
    ASSERT_EQ(screen, 1);
    startLive(screen);
    const cv::Size size = freshFrame(screen).size();
    ASSERT_FALSE(size.empty());
    stopLive(screen);

    // The electron picture of the same place on the left strip, before.
    ASSERT_TRUE(userinput::Click(strip(0).KyrBtn_EB));
    startLive(0);
    zoom(0, true, 4);
    const cv::Mat semBefore = freshFrame(0);
    stopLive(0);
    startLive(screen);
    const cv::Mat ionBefore = freshFrame(screen);

    // Closer in, then a 10 x 10 um etch box dragged with the mouse in the
    // middle of the picture.
    zoom(screen, true, 4);
    freshFrame(screen);
    click(&view, "SPB_EditOnOff");
    click(&view, "SPB_ETCH");
    const double umPerPixel = editor.ImageScale();
    ASSERT_GT(umPerPixel, 0.0);
    const int side = static_cast<int>(std::lround(10.0 / umPerPixel));
    ASSERT_GT(side, 20) << "zoom in: 10 um is " << side << " pixels";
    const QPoint from(editor.width() / 2 - side / 2, editor.height() / 2 - side / 2);
    ASSERT_TRUE(userinput::Drag(&editor, from, from + QPoint(side, side)));
    ASSERT_EQ(editor.KYRProc()->Count(), 1);
    TKYRProcData& area = *editor.KYRProc()->GetItem(0);
    ASSERT_EQ(area.Status(), procstatus::Enable);
    EXPECT_NEAR((area.Right - area.Left) * umPerPixel, 10.0, umPerPixel);
    shot(QStringLiteral("14-box-drawn"), { &view });

    // Its properties: 1 um deep, through the picture's menu.
    bool dialogSeen = false;
    const auto setDepth = [&](QWidget* dlg) {
        QWidget* depth = userinput::Find(dlg, QStringLiteral("NumEdit_DepthEtch"));
        if (!depth)
            return false;
        dialogSeen = true;
        userinput::Retype(depth, QStringLiteral("1"));
        userinput::Key(depth, Qt::Key_Tab);
        shot(QStringLiteral("15-depth-one-micron"), { dlg });
        userinput::Click(userinput::Get(dlg, QStringLiteral("Btn_OK")));
        return true;
    };
    userinput::OnModal(setDepth);
    const QPoint middle = from + QPoint(side / 2, side / 2);
    ASSERT_TRUE(userinput::ContextMenuAt(&editor, middle));
    QMenu* menu = userinput::ShownMenu();
    ASSERT_NE(menu, nullptr) << "no menu on the picture";
    ASSERT_TRUE(userinput::ClickMenuItem(menu, QStringLiteral("Properties")));
    if (!dialogSeen)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && setDepth(w))
                break;
    userinput::ClearModal();
    ASSERT_TRUE(dialogSeen) << "the process-data properties did not open";
    EXPECT_TRUE(noMessageShown()) << "no rate error";
    ASSERT_LT(area.EstimatedTime, 30 * 60e6) << "a run of minutes: " << area.EstimatedTime / 60e6 << " min";

    click(&view, "SPB_Start");
    ASSERT_TRUE(view.SPB_Start->Down()) << testenv::dialogs().texts().join('|').toStdString();
    const double shownUs = view.TotalTime;
    ASSERT_TRUE(waitUntil([&] { return !view.SPB_Start->Down(); }, static_cast<int64_t>(2 * shownUs / 1000.0) + 300000,
        500))
        << "the run did not end; " << shownUs / 1e6 << " s shown";
    shot(QStringLiteral("16-box-milled"), { &view });
    EXPECT_EQ(area.Status(), procstatus::Finished);

    // A fresh ion picture shows the box: its floor differs from around it.
    startLive(screen);
    const cv::Mat ionAfter = freshFrame(screen);
    shot(QStringLiteral("17-ion-picture-after-milling"), { &view });
    const double toPicture = static_cast<double>(size.width) / editor.width();
    const cv::Rect box(cv::Point(static_cast<int>((area.Left + 2) * toPicture), static_cast<int>((area.Top + 2) * toPicture)),
        cv::Point(static_cast<int>((area.Right - 2) * toPicture), static_cast<int>((area.Bottom - 2) * toPicture)));
    const int margin = static_cast<int>(6 * toPicture);
    const cv::Rect around = cv::Rect(box.x - 2 * margin - box.width / 2, box.y - 2 * margin - box.height / 2,
        2 * box.width + 4 * margin, 2 * box.height + 4 * margin) & cv::Rect(0, 0, ionAfter.cols, ionAfter.rows);
    cv::Mat ring(ionAfter.size(), CV_8U, cv::Scalar(0));
    ring(around).setTo(255);
    ring(cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin)).setTo(0);
    const double inside = cv::mean(ionAfter(box))[0];
    const double outside = cv::mean(ionAfter, ring)[0];
    EXPECT_GE(std::fabs(inside - outside), 20.0) << "inside " << inside << ", around " << outside;
    EXPECT_LT(std::fabs(cv::mean(ionBefore(box))[0] - cv::mean(ionBefore, ring)[0]), std::fabs(inside - outside));

    // The electron picture, at its tilt, shows the box's edges.
    stopLive(screen);
    startLive(0);
    const cv::Mat semAfter = freshFrame(0);
    shot(QStringLiteral("18-electron-picture-after-milling"));
    cv::Mat quietBefore;
    cv::Mat quietAfter;
    cv::GaussianBlur(semBefore, quietBefore, cv::Size(), 2.0);
    cv::Mat diff;
    cv::GaussianBlur(semAfter, quietAfter, cv::Size(), 2.0);
    cv::absdiff(quietBefore, quietAfter, diff);
    EXPECT_GT(cv::countNonZero(diff >= 20), 100);
}

TEST_F(OperatorDay, TheAutoExecutionButtonDocksItsWindowByTheProcessingImageWithTheInformationStripAndNewOpensThePlanning)
{
    loggedInWithBothBeamsLive();
    ASSERT_NE(Form_KyrMain->SPB_AutoProc, nullptr);
    click(Form_KyrMain, "SPB_AutoProc");
    ProcessMessages();
    ASSERT_TRUE(FormAutoProc && FormAutoProc->isVisible());
    EXPECT_TRUE(FormAutoProc->IsDocked());
    ASSERT_TRUE(FactoryForm && FactoryForm->isVisible());
    // The strip along the top of the screen shows with it, and goes with it;
    // it stands beside the side panel at the screen's left edge, not over
    // its title.
    ASSERT_NE(FormAutoProcInfo, nullptr);
    EXPECT_TRUE(FormAutoProcInfo->isVisible());
    EXPECT_EQ(FormAutoProcInfo->pos(), QPoint(Form_KyrMainSub->frameGeometry().right() + 1, 0));
    EXPECT_FALSE(FormAutoProcInfo->frameGeometry().intersects(Form_KyrMainSub->frameGeometry()));

    // New, for a recipe: the planning wizard opens on a recipe of its own;
    // a second press takes that recipe away again and closes the wizard.
    Table& recipes = *FormAutoProc->TableAutoProcRecipe;
    const int before = recipes.Active() ? recipes.RecordCount() : 0;
    userinput::OnModal([](QWidget* w) {
        if (w != FormBranchOperation)
            return false;
        userinput::Click(userinput::Get(w, QStringLiteral("RadioButtonRecipe")));
        userinput::Click(userinput::Get(w, QStringLiteral("BtnOK")));
        return true;
    });
    click(FormAutoProc, "KyrBtnNewRecipe");
    userinput::ClearModal();
    ASSERT_NE(FormProcPlanning, nullptr);
    EXPECT_TRUE(FormProcPlanning->isVisible());
    EXPECT_EQ(recipes.RecordCount(), before + 1);
    EXPECT_FALSE(FormAutoProc->KyrBtnStart->isEnabled()) << "no run while a recipe is being planned";
    // The button stays down while the wizard is open; the second press releases it.
    ASSERT_TRUE(FormAutoProc->KyrBtnNewRecipe->Down());
    click(FormAutoProc, "KyrBtnNewRecipe");
    EXPECT_FALSE(FormProcPlanning->isVisible());
    EXPECT_EQ(recipes.RecordCount(), before);
    EXPECT_TRUE(FormAutoProc->KyrBtnStart->isEnabled());
    EXPECT_TRUE(noMessageShown());

    FormAutoProc->hide();
    ProcessMessages();
    EXPECT_FALSE(FormAutoProcInfo->isVisible());
}

TEST_F(OperatorDayOn1080, TheKnobPanelDefocusesTheIonPictureAndAutoFocusBringsItBack)
{
    loggedInWithBothBeamsLive();
    SimInstrument& sim = SimInstrument::instance();
    stopLive(1);
    startLive(0);
    zoom(0, true, 2);
    sim.setObjectiveFocus(0, sim.bestFocus(0));
    const double sharpest = sharpness(freshFrame(0));

    // The start-up screen's "Knob Panel", there because the instrument is the
    // simulated one, and the dial selector on the ion beam.
    click(Form_KyrMain, "SPB_StartupSp");
    click(StartupForm, "BtnKnobPanel");
    auto* panel = StartupForm->findChild<SimKnobPanel*>(QStringLiteral("SimKnobPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    if (Form_KyrSubCtrl && Form_KyrSubCtrl->isVisible())
        ASSERT_TRUE(userinput::Click(Form_KyrSubCtrl->KyrBtn_FIB));
    ASSERT_TRUE(waitUntil([&] { return sim.beamCtrlMode() == 0; }, 2000));

    // Five detents of the coarse focus knob: the picture blurs.
    QWidget* coarse = userinput::Get(panel, QStringLiteral("DialFocusCoarse"));
    const double before = sim.objectiveFocus(0);
    for (int i = 0; i < 5; ++i)
        userinput::Key(coarse, Qt::Key_Up);
    EXPECT_NEAR(sim.objectiveFocus(0) - before, 0.5, 1e-9);
    const double blurred = sharpness(freshFrame(0));
    shot(QStringLiteral("day-knob-panel-defocused"), { panel });
    EXPECT_LT(blurred, 0.95 * sharpest);

    // Auto focus brings the sharpness back within ten percent.
    (void)autoFocus(0);
    const double refocused = sharpness(freshFrame(0));
    shot(QStringLiteral("day-knob-panel-auto-focused"), { panel });
    EXPECT_GT(refocused, 0.9 * sharpest);
}
