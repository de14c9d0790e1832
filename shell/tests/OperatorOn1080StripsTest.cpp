// The operator's day on one monitor of 1920 x 1080, narrower than the two
// strips beside their screens: each strip at an edge of the monitor with its
// picture beside it, both beams watched side by side, every button of both
// strips within reach, a second login that finds the start-up screen as
// the first one did, each application chosen on a strip putting away the one
// it replaces, and both pictures live on the screen under the stage controller.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>

#include "platform/db/Table.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/testing/UserInput.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/AppSelect.h"
#include "stage/StageControl.h"
#include "shell/tests/OperatorDayFixture.h"

namespace
{
QRect screenOf1080()
{
    return QRect(0, 0, 1920, 1080);
}

// Where the program put a window: its place and its size.
QRect placeOf(const QWidget* w)
{
    return QRect(w->pos(), w->size());
}

// The control stands on the screen, and no strip, picture or start-up
// window in front of its own lies over it.
testing::AssertionResult withinReach(QWidget* control, const RaiseOrder& raised)
{
    const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
    if (!screenOf1080().contains(at))
        return testing::AssertionFailure() << control->objectName().toStdString() << " lies off the screen";
    for (QWidget* w :
        { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub), static_cast<QWidget*>(ViewForm),
            static_cast<QWidget*>(ViewFormSub), static_cast<QWidget*>(StartupForm) }) {
        if (!w || w == control->window() || !w->isVisible() || !placeOf(w).intersects(at))
            continue;
        if (raised.inFrontOf(w, control->window()))
            return testing::AssertionFailure()
                << control->objectName().toStdString() << " lies under " << w->objectName().toStdString();
    }
    return testing::AssertionSuccess();
}
// Mean and spread of the grey levels of a part of a picture of the screen.
struct GreyLevels {
    double mean = 0;
    double spread = 0;
};
GreyLevels greyLevelsOf(const QImage& screen, const QRect& part)
{
    const QImage grey = screen.copy(part).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    double squares = 0;
    const double n = double(grey.width()) * grey.height();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            sum += row[x];
            squares += double(row[x]) * row[x];
        }
    }
    if (n <= 0)
        return {};
    const double mean = sum / n;
    return { mean, std::sqrt(std::max(0.0, squares / n - mean * mean)) };
}
} // namespace

TEST_F(OperatorDayOn1080, BothBeamsAreWatchedSideBySideAndEachStripsBeamScanZoomAndSaveWork)
{
    const RaiseOrder raised;
    loggedInWithBothBeamsLive();
    // The strips at the two edges, each screen's picture beside its strip,
    // none over another.
    const QRect left = placeOf(Form_KyrMain);
    const QRect right = placeOf(Form_KyrMainSub);
    EXPECT_EQ(left.left(), 0);
    EXPECT_EQ(right.right(), 1919);
    for (QWidget* w : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub),
             static_cast<QWidget*>(ViewForm), static_cast<QWidget*>(ViewFormSub) }) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(screenOf1080().contains(placeOf(w))) << w->objectName().toStdString();
    }
    for (QWidget* picture : { static_cast<QWidget*>(ViewForm), static_cast<QWidget*>(ViewFormSub) }) {
        EXPECT_FALSE(placeOf(picture).intersects(left)) << picture->objectName().toStdString();
        EXPECT_FALSE(placeOf(picture).intersects(right)) << picture->objectName().toStdString();
    }
    EXPECT_FALSE(placeOf(ViewForm).intersects(placeOf(ViewFormSub)));
    EXPECT_LT(ViewForm->x(), ViewFormSub->x());
    // Both pictures come live at once, the ion beam's on the right, the
    // electron beam's on the left.
    const std::array<cv::Mat, 2> live = freshFrames();
    EXPECT_FALSE(live[0].empty());
    EXPECT_FALSE(live[1].empty());
    EXPECT_EQ(ScreenManager->GetBeamKind(0), beamkind::Fib);
    EXPECT_EQ(ScreenManager->GetBeamKind(1), beamkind::Eb);
    shot(QStringLiteral("1080-01-both-beams-side-by-side"));

    for (int screen : { 0, 1 }) {
        SCOPED_TRACE(screen == 0 ? "right strip" : "left strip");
        TScreenTools& tools = strip(screen);
        for (QWidget* b : { static_cast<QWidget*>(tools.KyrBtn_FIB), static_cast<QWidget*>(tools.KyrBtn_EB),
                 static_cast<QWidget*>(tools.SPB_Eye), static_cast<QWidget*>(tools.SPB_MagUp),
                 static_cast<QWidget*>(tools.SPB_Magdown), static_cast<QWidget*>(fileSaveButton(screen)) })
            EXPECT_TRUE(withinReach(b, raised));
        // The beam: the other one (the one the other strip shows) and back.
        const uint8_t own = ScreenManager->GetBeamKind(screen);
        TKyrBtn* other = own == beamkind::Fib ? tools.KyrBtn_EB : tools.KyrBtn_FIB;
        TKyrBtn* back = own == beamkind::Fib ? tools.KyrBtn_FIB : tools.KyrBtn_EB;
        ASSERT_TRUE(userinput::Click(other));
        EXPECT_NE(ScreenManager->GetBeamKind(screen), own);
        ASSERT_TRUE(userinput::Click(back));
        EXPECT_EQ(ScreenManager->GetBeamKind(screen), own);
        // Zoom.
        const int field = ScreenManager->GetMagIndex(screen);
        zoom(screen, true, 2);
        EXPECT_EQ(ScreenManager->GetMagIndex(screen), field + 2);
        zoom(screen, false, 2);
        EXPECT_EQ(ScreenManager->GetMagIndex(screen), field);
        // Scan: off and on again.
        stopLive(screen);
        EXPECT_FALSE(tools.SPB_Eye->Down());
        startLive(screen);
        EXPECT_TRUE(tools.SPB_Eye->Down());
        EXPECT_FALSE(freshFrame(screen).empty());
        // Save: the store opens on the screen for this screen's picture and keeps it.
        const QString title = screen == 0 ? QStringLiteral("Right at 1080") : QStringLiteral("Left at 1080");
        saveFromStrip(screen, title);
        EXPECT_TRUE(screenOf1080().contains(placeOf(FormImageIndex)));
        Table& stored = *FormImageIndex->TableImageIndex;
        ASSERT_TRUE(stored.Active());
        EXPECT_TRUE(stored.Locate(QStringLiteral("Title"), title));
        EXPECT_EQ(stored.FieldByName(QStringLiteral("Beam")).AsString(),
            own == beamkind::Fib ? QStringLiteral("SIM") : QStringLiteral("SEM"));
        shot(QStringLiteral("1080-0%1-%2-strip-saved").arg(2 + screen).arg(screen == 0 ? "right" : "left"),
            { FormImageIndex });
        // F8 puts the store away again.
        userinput::Key(Form_KyrMain, Qt::Key_F8);
        EXPECT_FALSE(FormImageIndex->isVisible());
    }
    // Each picture kept its place beside its strip.
    EXPECT_FALSE(placeOf(ViewForm).intersects(placeOf(ViewFormSub)));
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDayOn1080, TheRightStripsStartupOpensOnItsSideAndASecondLoginFindsTheStartupPanelsUsable)
{
    const RaiseOrder raised;
    login();
    TStartupForm& start = *StartupForm;
    QWidget* panels[] = { start.VacuumFormX1, start.GroupBoxOptics, start.GroupBoxHV, start.GroupBoxStageAdrs };
    // The left strip turns to its large view; the right strip's Startup puts
    // the start-up screen beside the right strip, clear of the left one.
    click(Form_KyrMain, "SPB_Image");
    click(Form_KyrMainSub, "SPB_StartupSp");
    // It keeps to the right strip's room, clear of the left strip's picture.
    EXPECT_TRUE(QRect(960, 0, 704, 1080).contains(start.frameGeometry())) << start.frameGeometry().x();
    EXPECT_FALSE(start.frameGeometry().intersects(ViewForm->frameGeometry()));
    EXPECT_FALSE(placeOf(&start).intersects(placeOf(Form_KyrMain)));
    EXPECT_FALSE(placeOf(&start).intersects(placeOf(Form_KyrMainSub)));
    shot(QStringLiteral("1080-04-right-strip-startup"));
    click(Form_KyrMainSub, "SPB_Image");

    logout();
    login();
    shot(QStringLiteral("1080-05-second-login"));
    // The start-up screen stands beside the left strip, nothing over it, and
    // its panels are as usable as at the first login.
    ASSERT_TRUE(Form_KyrMain->SPB_StartupSp->Down());
    EXPECT_TRUE(QRect(256, 0, 704, 1080).contains(start.frameGeometry())) << start.frameGeometry().width();
    EXPECT_TRUE(withinReach(start.BtnLogin, raised));
    EXPECT_TRUE(withinReach(start.GroupBoxHV, raised));
    for (QWidget* w : panels) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    // The right strip's picture is back beside it, not over the start-up screen.
    EXPECT_TRUE(ViewFormSub->isVisible());
    // The whole picture, scaled to the strip's room.
    EXPECT_EQ(placeOf(ViewFormSub), QRect(960, 0, 704, 704));
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDayOn1080, EachApplicationChosenOnTheLeftStripHidesTheOneItReplaces)
{
    loggedInWithBothBeamsLive();
    const struct {
        const char* button;
        const char* picture;
    } choices[] = {
        { "SPB_StartupSp", "pic-a1-startup-chosen" },
        { "SPB_Factory", "pic-a2-process-view-chosen" },
        { "SPB_Measure", "pic-a3-measure-view-chosen" },
        { "SPB_Linkage", "pic-a4-linkage-chosen" },
        { "SPB_Mainte", "pic-a5-maintenance-chosen" },
        { "SPB_Image", "pic-a6-large-view-chosen" },
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.button);
        click(Form_KyrMain, choice.button);
        WaitWithMessages(500);
        // Of the windows the left strip can show, only its choice stays
        // mapped, besides what the right strip shows.
        for (int i = 0; i < 7; ++i) {
            QWidget* w = appsel::AppWindowOf(1, i);
            if (!w || w == strip(1).AppForm || w == strip(0).AppForm)
                continue;
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
        // The choice keeps to the left strip's room: the right strip's
        // picture stays wholly in view beside it.
        QWidget* chosen = strip(1).AppForm;
        ASSERT_NE(chosen, nullptr);
        QWidget* otherPicture = strip(0).AppForm;
        ASSERT_EQ(otherPicture, static_cast<QWidget*>(ViewFormSub));
        EXPECT_TRUE(screenOf1080().contains(chosen->frameGeometry()));
        EXPECT_TRUE(screenOf1080().contains(otherPicture->frameGeometry()));
        EXPECT_FALSE(chosen->frameGeometry().intersects(otherPicture->frameGeometry()))
            << chosen->objectName().toStdString() << " at " << chosen->frameGeometry().x() << ","
            << chosen->frameGeometry().width() << " covers the right strip's picture at "
            << otherPicture->frameGeometry().x() << "," << otherPicture->frameGeometry().width();
        EXPECT_FALSE(chosen->frameGeometry().intersects(Form_KyrMainSub->frameGeometry()));
        shot(QString::fromLatin1(choice.picture));
    }
    EXPECT_EQ(strip(1).AppForm, static_cast<QWidget*>(ViewForm));
}

TEST_F(OperatorDayOn1080, WithTheStageControllerOpenBothLivePicturesStayOnTheScreen)
{
    loggedInWithBothBeamsLive();
    TFormStageControl& stage = *FormStageControl;
    // "Stage Controller (F5)", over the foot of a picture.
    userinput::Key(Form_KyrMain, Qt::Key_F5);
    ASSERT_TRUE(stage.isVisible());
    (void)freshFrames();
    (void)freshFrames();
    shot(QStringLiteral("o1080-f1-stage-controller-over-the-pictures"), { &stage });
    // What the operator sees is only known on a display.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QGuiApplication::sync();
    ProcessMessages();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(screen.isNull());
    const QRect controller = stage.frameGeometry();
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        TAxScanForm& scan = scanControl(s);
        QRect shown = QRect(scan.mapToGlobal(QPoint(0, 0)), scan.size()) & QRect(scan.window()->geometry());
        shown &= QRect(0, 0, 1920, 1080);
        // The part the controller leaves free: above it where it covers the foot.
        if (shown.intersects(controller))
            shown.setBottom(controller.top() - 1);
        ASSERT_GT(shown.height(), 100);
        const GreyLevels levels = greyLevelsOf(screen, shown);
        EXPECT_GT(levels.mean, 8.0) << "the picture reads black on the screen";
        EXPECT_GT(levels.spread, 4.0) << "the picture reads flat on the screen";
    }
    // Put away, it leaves the live picture where it stood.
    userinput::Key(Form_KyrMain, Qt::Key_F5);
    EXPECT_FALSE(stage.isVisible());
    (void)freshFrames();
    QGuiApplication::sync();
    ProcessMessages();
    const QImage uncovered = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot(QStringLiteral("o1080-f2-stage-controller-put-away"));
    for (int s = 0; s < 2; ++s) {
        TAxScanForm& scan = scanControl(s);
        const QRect freed = QRect(scan.mapToGlobal(QPoint(0, 0)), scan.size()) & QRect(scan.window()->geometry())
            & controller & QRect(0, 0, 1920, 1080);
        if (freed.width() < 50 || freed.height() < 50)
            continue;
        SCOPED_TRACE(s);
        const GreyLevels levels = greyLevelsOf(uncovered, freed);
        EXPECT_GT(levels.mean, 8.0) << "the part the controller covered stays black";
        EXPECT_GT(levels.spread, 4.0) << "the part the controller covered stays flat";
    }
}
