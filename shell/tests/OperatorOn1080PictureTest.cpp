// The operator on one 1920 x 1080 monitor sees each live picture whole,
// scaled to its strip's room: a feature at the picture's edge is on the
// screen, and a box drawn near the edge of the processing picture is milled
// there at its drawn size.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPixmap>
#include <QScreen>

#include <opencv2/imgproc.hpp>

#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/PictureScale.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/ScreenManager.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "shell/tests/OperatorDayFixture.h"

namespace
{
const QRect kScreen(0, 0, 1920, 1080);

cv::Mat greyOf(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.bits()),
        static_cast<size_t>(grey.bytesPerLine()))
        .clone();
}

// What the operator sees of a window's part, in global coordinates: the
// screen itself on a display; offscreen, the window as it paints itself.
cv::Mat seenOnScreen(QWidget* window, const QRect& global)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QGuiApplication::sync();
        ProcessMessages();
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return greyOf(screen.copy(global));
    }
    const QImage painted = window->grab().toImage();
    return greyOf(painted.copy(global.translated(-window->geometry().topLeft())));
}

// How alike two pictures of the same size are: normalised correlation of
// their structure (the pixel noise smoothed away, since the screen scales by
// its own rule), 1 for the same.
double likeness(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat quietA;
    cv::Mat quietB;
    cv::GaussianBlur(a, quietA, cv::Size(), 2.0);
    cv::GaussianBlur(b, quietB, cv::Size(), 2.0);
    cv::Mat score;
    cv::matchTemplate(quietA, quietB, score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0);
}

// How alike the last 100 columns of the picture and what the screen shows
// where the scan control shows them.
double rightEdgeLikeness(TAxScanForm& scan, const cv::Mat& picture)
{
    const QRect shown(scan.mapToGlobal(QPoint(0, 0)), scan.size());
    const int band = 100;
    const double k = static_cast<double>(scan.width()) / picture.cols;
    const QRect edge(shown.left() + static_cast<int>(std::lround((picture.cols - band) * k)), shown.top(),
        static_cast<int>(std::lround(band * k)), shown.height());
    const cv::Mat seen = seenOnScreen(scan.window(), edge & shown);
    cv::Mat expected;
    cv::resize(picture(cv::Rect(picture.cols - band, 0, band, picture.rows)), expected, cv::Size(seen.cols, seen.rows),
        0, 0, cv::INTER_AREA);
    return likeness(seen, expected);
}

// The optics lines and the micron bar of an overlay lie wholly inside it,
// in a font an operator reads.
void expectOverlayWhole(TKYRDispInfo& overlay)
{
    const TKYRDispInfo::Layout& l = overlay.LastLayout();
    EXPECT_GT(l.barWidth, 0);
    EXPECT_GE(l.barLeft, 0);
    EXPECT_LE(l.barLeft + l.barWidth, overlay.width());
    const QFont font = TKYRDispInfo::InfoFont(overlay.rect());
    EXPECT_GE(font.pixelSize(), 12);
    const QFontMetrics fm(font);
    ASSERT_EQ(l.opticsLines.size(), 4);
    for (const QString& line : l.opticsLines) {
        EXPECT_GE(l.opticsOrigin.x(), 0) << line.toStdString();
        EXPECT_LE(l.opticsOrigin.x() + fm.horizontalAdvance(line), overlay.width()) << line.toStdString();
    }
}
} // namespace

TEST_F(OperatorDayOn1080, EachPictureIsShownWholeAndAFeatureAtItsEdgeIsSeenOnTheScreen)
{
    loggedInWithBothBeamsLive();
    for (int s : { 0, 1 }) {
        SCOPED_TRACE(testing::Message() << "screen " << s);
        TAxScanForm& scan = scanControl(s);
        QWidget* window = scan.window();
        (void)freshFrame(s);
        stopLive(s);
        const cv::Mat picture = shownFrame(s);
        ASSERT_GE(picture.cols, 1000);
        // The whole scan control, and so the whole picture, lies in its
        // window, on the screen and beside both strips.
        const QRect shown(scan.mapToGlobal(QPoint(0, 0)), scan.size());
        EXPECT_TRUE(window->geometry().contains(shown)) << "the picture reaches past its window";
        EXPECT_TRUE(kScreen.contains(shown));
        EXPECT_FALSE(shown.intersects(Form_KyrMain->geometry()));
        EXPECT_FALSE(shown.intersects(Form_KyrMainSub->geometry()));
        EXPECT_LE(window->width(), 704);

        // The last 100 columns of the picture, as they are shown.
        EXPECT_GT(rightEdgeLikeness(scan, picture), 0.6) << "the picture's edge is not what the screen shows there";
        startLive(s);
    }
    shot(QStringLiteral("pic-1-both-pictures-whole"));

    // The left strip's micron bar and optics over its picture: each
    // laid out for the size the picture is shown at, wholly inside it.
    ASSERT_TRUE(userinput::ClickTab(Form_KyrMain->PageCtrl_MultiOp, QStringLiteral("Status")));
    for (const char* box : { "CkBox_MicronBar", "CkBox_Optics" })
        click(Form_KyrMain, box);
    (void)freshFrame(1);
    TKYRDispInfo* overlay = strip(1).AppDispInfo;
    ASSERT_NE(overlay, nullptr);
    const QImage drawn = overlay->grab().toImage();
    const TKYRDispInfo::Layout& l = overlay->LastLayout();
    expectOverlayWhole(*overlay);
    for (const QPoint& row : l.topLeftRows)
        EXPECT_GE(row.x(), 0);
    // The bar measures the picture: its micrometres over its shown pixels
    // are the picture's width over the width it is shown at.
    const TImageInfo* info = overlay->ImageInfo;
    ASSERT_NE(info, nullptr);
    // The field of view ("F.O.V.") is the picture's, not the shown width's.
    EXPECT_EQ(info->PixelV, PictureSizeOf(&scanControl(1)).width());
    EXPECT_NEAR(info->GetDispWidth(), info->GetDispPitch() * scanControl(1).Image().width(), 1e-6);
    const double umPerShownPixel = info->GetDispWidth() / overlay->width();
    EXPECT_NEAR(l.barWidth * umPerShownPixel, l.barLengthUm, 2 * umPerShownPixel);
    EXPECT_FALSE(drawn.isNull());
    shot(QStringLiteral("pic-1b-micron-bar-and-optics"));
}

TEST_F(OperatorDayOn1080, ABoxDrawnNearTheProcessingPicturesEdgeIsMilledThereAtItsDrawnSize)
{
    loggedInWithBothBeamsLive();
    stopLive(0);
    stopLive(1);
    ASSERT_TRUE(userinput::Click(Form_KyrMain->KyrBtn_FIB));
    click(Form_KyrMain, "SPB_Factory");
    ASSERT_TRUE(FactoryForm && FactoryForm->isVisible());
    TFactoryForm& view = *FactoryForm;
    // The processing view keeps to the left strip's room: the right strip's
    // picture stays whole beside it.
    EXPECT_FALSE(view.frameGeometry().intersects(ViewFormSub->frameGeometry()));
    EXPECT_TRUE(kScreen.contains(view.frameGeometry()));
    TKYRProcArea& editor = *view.ProcArea;
    TAxScanForm* shownScan = ScreenManager->GetScanControlOfForm(&view);
    ASSERT_NE(shownScan, nullptr);
    TAxScanForm& scan = *shownScan;
    ASSERT_EQ(&scan, &scanControl(1));
    // Its whole picture and the operation panels beside it lie in the view,
    // on the screen, clear of both strips: nothing of them behind a scroll bar.
    const QRect pictureShown(scan.mapToGlobal(QPoint(0, 0)), scan.size());
    EXPECT_TRUE(view.geometry().contains(pictureShown)) << "the picture reaches past its window";
    EXPECT_FALSE(pictureShown.intersects(Form_KyrMain->geometry()));
    EXPECT_FALSE(pictureShown.intersects(Form_KyrMainSub->geometry()));
    EXPECT_EQ(QRect(editor.mapToGlobal(QPoint(0, 0)), editor.size()), pictureShown);
    for (const char* name : { "CbBox_ProgramFile", "SPB_PROGRAM", "SPB_ETCH", "SPB_Start", "CkBox_Pause", "SPB_Review",
             "SPB_GGDown", "SPB_EditOnOff", "KyrBtn_DeleteAll", "BtnEditProcData", "CkBox_Drift", "NumEditDriftInt" }) {
        QWidget* control = userinput::Find(&view, QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(view.geometry().contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()))) << name;
    }
    startLive(1);
    zoom(1, true, 4);
    const cv::Mat before = freshFrame(1);
    ASSERT_FALSE(before.empty());
    // A feature at the picture's right edge is on the screen.
    stopLive(1);
    EXPECT_GT(rightEdgeLikeness(scan, shownFrame(1)), 0.6) << "the picture's edge is not what the screen shows there";
    // Its optics and micron bar are laid out for the size it is shown at.
    ASSERT_TRUE(userinput::ClickTab(Form_KyrMain->PageCtrl_MultiOp, QStringLiteral("Status")));
    for (const char* box : { "CkBox_MicronBar", "CkBox_Optics" })
        click(Form_KyrMain, box);
    startLive(1);
    (void)freshFrame(1);
    TKYRDispInfo* overlay = strip(1).AppDispInfo;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->window(), &view);
    (void)overlay->grab();
    expectOverlayWhole(*overlay);

    click(&view, "SPB_EditOnOff");
    click(&view, "SPB_ETCH");
    const double umPerPixel = editor.ImageScale();
    ASSERT_GT(umPerPixel, 0.0);
    // 10 um in the picture's pixels, and as the editor shows them.
    const PictureScale scale = PictureScaleOf(&editor);
    const int side = static_cast<int>(std::lround(10.0 / umPerPixel));
    ASSERT_GT(side, 20);
    const int sideShown = scale.lengthToShown(side);
    // Near the picture's right edge, where the operator reaches it on the screen.
    const QPoint from(editor.width() - 16 - sideShown, editor.height() / 2 - sideShown / 2);
    ASSERT_TRUE(userinput::Drag(&editor, from, from + QPoint(sideShown, sideShown)));
    ASSERT_EQ(editor.KYRProc()->Count(), 1);
    TKYRProcData& area = *editor.KYRProc()->GetItem(0);
    // Its size in micrometres is the one drawn, and it lies where it was drawn.
    EXPECT_NEAR((area.Right - area.Left) * umPerPixel, 10.0, 2 * umPerPixel / scale.factorX());
    EXPECT_NEAR(scale.toShown(QPoint(area.Left, area.Top)).x(), from.x(), 1);
    EXPECT_NEAR(scale.toShown(QPoint(area.Left, area.Top)).y(), from.y(), 1);
    shot(QStringLiteral("pic-2-box-drawn-near-the-edge"), { &view });

    bool dialogSeen = false;
    const auto setDepth = [&](QWidget* dlg) {
        QWidget* depth = userinput::Find(dlg, QStringLiteral("NumEdit_DepthEtch"));
        if (!depth)
            return false;
        dialogSeen = true;
        userinput::Retype(depth, QStringLiteral("1"));
        userinput::Key(depth, Qt::Key_Tab);
        userinput::Click(userinput::Get(dlg, QStringLiteral("Btn_OK")));
        return true;
    };
    userinput::OnModal(setDepth);
    ASSERT_TRUE(userinput::ContextMenuAt(&editor, from + QPoint(side / 2, side / 2)));
    QMenu* menu = userinput::ShownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(userinput::ClickMenuItem(menu, QStringLiteral("Properties")));
    if (!dialogSeen)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && setDepth(w))
                break;
    userinput::ClearModal();
    ASSERT_TRUE(dialogSeen);

    click(&view, "SPB_Start");
    ASSERT_TRUE(view.SPB_Start->Down()) << testenv::dialogs().texts().join('|').toStdString();
    const double shownUs = view.TotalTime;
    ASSERT_TRUE(waitUntil([&] { return !view.SPB_Start->Down(); }, static_cast<int64_t>(2 * shownUs / 1000.0) + 300000,
        500));
    EXPECT_EQ(area.Status(), procstatus::Finished);

    // The fresh picture differs from the one before where the box was drawn,
    // and only there: the changed part is the drawn box, at its drawn size.
    startLive(1);
    const cv::Mat after = freshFrame(1);
    shot(QStringLiteral("pic-3-box-milled-near-the-edge"), { &view });
    const double toPicture = static_cast<double>(after.cols) / PictureSizeOf(&editor).width();
    cv::Mat quietBefore;
    cv::Mat quietAfter;
    cv::GaussianBlur(before, quietBefore, cv::Size(), 1.5);
    cv::GaussianBlur(after, quietAfter, cv::Size(), 1.5);
    cv::Mat diff;
    cv::absdiff(quietBefore, quietAfter, diff);
    cv::Mat changed = diff >= 12;
    cv::morphologyEx(changed, changed, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    ASSERT_GT(cv::countNonZero(changed), 0) << "nothing milled";
    const cv::Rect milled = cv::boundingRect(changed);
    const cv::Rect drawn(cv::Point(static_cast<int>(area.Left * toPicture), static_cast<int>(area.Top * toPicture)),
        cv::Point(static_cast<int>(area.Right * toPicture), static_cast<int>(area.Bottom * toPicture)));
    const double tolerance = 4 * toPicture + 0.1 * drawn.width;
    SCOPED_TRACE(testing::Message() << "milled " << milled.x << "," << milled.y << " " << milled.width << " x "
                                    << milled.height << "; drawn " << drawn.x << "," << drawn.y << " " << drawn.width
                                    << " x " << drawn.height);
    EXPECT_NEAR(milled.x, drawn.x, tolerance);
    EXPECT_NEAR(milled.y, drawn.y, tolerance);
    EXPECT_NEAR(milled.width, drawn.width, 2 * tolerance);
    EXPECT_NEAR(milled.height, drawn.height, 2 * tolerance);

    // The left strip's large view shows the milled box at the edge of the
    // whole picture.
    stopLive(1);
    click(Form_KyrMain, "SPB_Image");
    startLive(1);
    (void)freshFrame(1);
    shot(QStringLiteral("pic-4-milled-box-in-the-whole-picture"));
}
