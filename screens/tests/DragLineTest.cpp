/*
 * Checks the measuring line drawn over a picture: the lengths, angle, label and start offset that
 * a mouse drag yields, and how the record's beam, tilt and pitch correct them. A drag goes through
 * mouse down, move and up, after which the results are read from the line. The geometry is also
 * called directly on TCalSection, and one case sends Qt mouse events so that the mapping from
 * shown pixels to picture pixels takes part. Without a record the pitch is 1 and no tilt is
 * corrected.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "platform/vcl/PictureScale.h"
#include "screens/CalSection.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"

namespace
{

struct DragLineFixture : ::testing::Test {
    DragLineFixture()
    {
        line.resize(1000, 1000);
        info.Pitch = 1.0;
    }
    // Calls the three handlers directly, in the order a real drag brings them, and so bypasses the
    // delivery of Qt events.
    void Drag(QPoint from, QPoint to)
    {
        line.MouseDown(Qt::LeftButton, {}, from.x(), from.y());
        line.MouseMove({}, to.x(), to.y());
        line.MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }
    // Whether any pixel of the rendered overlay is not transparent.
    bool DrawsAnything()
    {
        QImage img(1000, 1000, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        line.Paint(p);
        p.end();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) != 0)
                    return true;
        return false;
    }
    TKYRDragLine line;
    TImageInfo info;
};

} // namespace

// A vertical drag of 100 pixels is divided by cos 52° for the surface, giving 162.4, and by sin
// 52° for the section, giving 126.9. A horizontal drag runs along the tilt axis and keeps 100 for
// both.
TEST_F(DragLineFixture, TiltedIonImageCorrectsTheVerticalAxis)
{
    info.BeamSrc = 0;
    info.TiltDirec = 0;
    info.PosiT = 52.0;
    line.ImageInfo = &info;

    Drag({ 500, 500 }, { 500, 400 });
    EXPECT_NEAR(line.SurfaceLength, 100.0 / std::cos(52.0 * M_PI / 180.0), 1e-9);
    EXPECT_NEAR(line.SurfaceLength, 162.4, 0.05);
    EXPECT_NEAR(line.SectionLength, 126.9, 0.05);
    EXPECT_NEAR(line.LengthX, 0.0, 1e-9);
    EXPECT_NEAR(line.LengthY, line.SurfaceLength, 1e-9);
    // Up on the screen counts as positive, although y falls from 500 to 400.
    EXPECT_DOUBLE_EQ(line.Angle, 90.0);

    Drag({ 500, 500 }, { 600, 500 });
    EXPECT_NEAR(line.SurfaceLength, 100.0, 1e-9);
    EXPECT_NEAR(line.SectionLength, 100.0, 1e-9);
    EXPECT_NEAR(line.LengthX, 100.0, 1e-9);
}

// At 55° the electron image needs no correction, so the drag of 30 by 40 keeps its plain length of
// 50 and the section length is 0.
TEST_F(DragLineFixture, ElectronImageAtItsOwnTiltIsUncorrected)
{
    info.BeamSrc = 1;
    info.PosiT = 55.0;
    line.ImageInfo = &info;
    Drag({ 500, 500 }, { 530, 460 });
    EXPECT_DOUBLE_EQ(line.TiltForCorrection(), 0.0);
    EXPECT_NEAR(line.SurfaceLength, 50.0, 1e-9);
    EXPECT_DOUBLE_EQ(line.SectionLength, 0.0);
}

// TiltDirec is 0 as in the ion case above, which corrects the vertical axis, yet here the
// horizontal one is corrected. The sign of -55 does not reach the length, since the cosine is
// even: 100 / cos 55° is about 174.3, while the vertical drag stays at 100.
TEST_F(DragLineFixture, ArgonImageCorrectsTheHorizontalAxisWhateverTheDirection)
{
    info.BeamSrc = 4;
    info.TiltDirec = 0;
    info.PosiT = 10.0;
    line.ImageInfo = &info;
    EXPECT_DOUBLE_EQ(line.TiltForCorrection(), -55.0);
    EXPECT_FALSE(line.VerticalForCorrection());
    Drag({ 500, 500 }, { 600, 500 });
    EXPECT_NEAR(line.SurfaceLength, 100.0 / std::cos(55.0 * M_PI / 180.0), 1e-9);
    Drag({ 500, 500 }, { 500, 600 });
    EXPECT_NEAR(line.SurfaceLength, 100.0, 1e-9);
}

TEST_F(DragLineFixture, WithoutARecordLengthsArePixels)
{
    Drag({ 100, 100 }, { 130, 140 });
    EXPECT_DOUBLE_EQ(line.GetPitch(), 1.0);
    EXPECT_NEAR(line.SurfaceLength, 50.0, 1e-9);
    EXPECT_DOUBLE_EQ(line.SectionLength, 0.0);
}

// The angle is that of the line's slope with up as positive, not a full direction: up and to the
// left gives -45 and not 135.
TEST_F(DragLineFixture, AngleFollowsTheDragDirection)
{
    const struct {
        QPoint to;
        double angle;
    } cases[] = { { { 500, 600 }, -90.0 }, { { 500, 400 }, 90.0 }, { { 550, 450 }, 45.0 }, { { 450, 450 }, -45.0 } };
    for (const auto& c : cases) {
        Drag({ 500, 500 }, c.to);
        EXPECT_NEAR(line.Angle, c.angle, 1e-9) << c.to.x() << "," << c.to.y();
    }
}

// Two pixels each way are too little to draw, though LineShown still answers true; three pixels
// along one axis are enough. Whether a line is shown and whether it leaves pixels are thus two
// questions.
TEST_F(DragLineFixture, TinyDragDrawsNoLineAndNoText)
{
    line.SetLengthDisp(true);
    Drag({ 500, 500 }, { 502, 498 });
    EXPECT_TRUE(line.LineShown());
    EXPECT_FALSE(DrawsAnything());
    Drag({ 500, 500 }, { 503, 500 });
    EXPECT_TRUE(DrawsAnything());
}

// L is the hypotenuse of X 30 and Y 40. The section length is printed even when it is 0, as it is
// here without a record.
TEST_F(DragLineFixture, LengthTextShowsFourLengthsWithThreeDecimals)
{
    Drag({ 500, 500 }, { 530, 540 });
    EXPECT_EQ(line.LengthText(), "(L:50.000 X:30.000 Y:40.000) Sect.L:0.000 (um)");
}

TEST_F(DragLineFixture, TheLengthLabelSitsBesideTheLineEndClearOfTheOverlayCorner)
{
    const QSize label(400, 30);
    // The label starts 12 pixels to the right of the end and 12 below it: 300 + 12 and 200 + 12.
    Drag({ 100, 100 }, { 300, 200 });
    EXPECT_EQ(line.LengthLabelRect(label), QRect(QPoint(312, 212), label));
    // Near the right and bottom edges it turns to the other side of the end.
    Drag({ 500, 500 }, { 900, 990 });
    // To the right the label would reach 900 + 12 + 400 = 1312, so it starts at 900 - 12 - 400 =
    // 488. Below it would reach 990 + 12 + 30 = 1032, so it starts at 990 - 12 - 30 = 948.
    EXPECT_EQ(line.LengthLabelRect(label), QRect(QPoint(488, 948), label));
    // A line ending in the top-left corner pushes it out of the corner's rows.
    Drag({ 500, 500 }, { 20, 20 });
    EXPECT_GE(line.LengthLabelRect(label).top(), 32);
}

// Switching on adds no repaint request, so the text comes with whatever paints next. Switching off
// asks for one at once, as the old text would otherwise stay on the screen until then.
TEST_F(DragLineFixture, TurningLengthDisplayOnWaitsForTheNextRepaint)
{
    const int before = line.RepaintRequests;
    line.SetLengthDisp(true);
    EXPECT_EQ(line.RepaintRequests, before);
    line.SetLengthDisp(false);
    EXPECT_EQ(line.RepaintRequests, before + 1);
}

TEST_F(DragLineFixture, AtMostFourAlignmentMarks)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(line.AddAlignMark(i * 10.0, i * 20.0));
    EXPECT_FALSE(line.AddAlignMark(1.0, 1.0));
    EXPECT_TRUE(line.ClearAlignMarks());
    ASSERT_TRUE(line.AddAlignMark(5.0, 6.0));
    ASSERT_TRUE(line.AddAlignMark(7.0, 8.0));
    double x = -1, y = -1;
    // Slot 3 held 30, 60 before the clear and has not been filled since. Its index is still valid,
    // so the call succeeds and gives zeros, which shows that the old values are gone and not just
    // uncounted. Starting x and y at -1 exposes outputs that were not written.
    EXPECT_TRUE(line.GetAlignMark(3, x, y));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_FALSE(line.GetAlignMark(4, x, y));
    EXPECT_TRUE(line.RemoveLastAlignMark());
    EXPECT_TRUE(line.RemoveLastAlignMark());
    EXPECT_FALSE(line.RemoveLastAlignMark());
}

// In the single point style a press sets the start point but begins no drag. The offsets count
// from the centre with up as positive: 200 - 500 = -300 and 500 - 300 = 200.
TEST_F(DragLineFixture, ChangingTheStyleHidesTheLine)
{
    Drag({ 500, 500 }, { 600, 600 });
    line.SetActionStyle(TActionStyle::maSinglePoint);
    EXPECT_FALSE(line.LineShown());
    line.MouseDown(Qt::LeftButton, {}, 200, 300);
    EXPECT_FALSE(line.Dragging());
    EXPECT_EQ(line.StartPoint(), QPoint(200, 300));
    EXPECT_EQ(line.GetStartDX(), -300);
    EXPECT_EQ(line.GetStartDY(), 200);
}

TEST_F(DragLineFixture, StartOffsetIsTiltCorrected)
{
    info.PosiT = 60.0;
    info.Pitch = 2.0;
    line.ImageInfo = &info;
    line.SetActionStyle(TActionStyle::maSinglePoint);
    line.MouseDown(Qt::LeftButton, {}, 600, 450);
    double x = 0, y = 0;
    line.GetStartOffsetUm(x, y);
    // Across the picture only the pitch counts, 100 pixels × 2 µm; the tilt is applied to y alone.
    EXPECT_NEAR(x, 200.0, 1e-9);
    EXPECT_NEAR(y, 200.0, 1e-9); // 50 px × 2 µm ÷ cos 60°
}

// The cosine nears zero here, so dividing by it has to be avoided. SurfaceLength answers 0 at
// 89.5°, where 100 / cos 89.5° would be about 11459, while PointOffsetUm leaves the 100 as it is.
// For the section length the sine is the divisor, and at 90° that is 1.
TEST(CalSection, TiltNearNinetyGivesZeroOrUncorrectedValues)
{
    const TCalSection cal;
    EXPECT_DOUBLE_EQ(cal.SurfaceLength({ 0, 0 }, { 0, 100 }, 1000, 1000, 0.0, 89.5, 1.0, true), 0.0);
    EXPECT_NEAR(cal.SectionLength({ 0, 0 }, { 0, 100 }, 1000, 1000, 0.0, 90.0, 1.0, true), 100.0, 1e-9);
    double x = 0, y = 0;
    cal.PointOffsetUm({ 500, 400 }, 1000, 1000, 0.0, 90.0, 1.0, true, x, y);
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_NEAR(y, 100.0, 1e-9);
}

// The point lies 100 to the right of the centre, and a quarter turn takes it 100 upwards, the
// direction that counts as positive y.
TEST(CalSection, RotationTurnsTheOffsetAboutTheCentre)
{
    const TCalSection cal;
    double x = 0, y = 0;
    cal.PointOffsetUm({ 600, 500 }, 1000, 1000, 90.0, 0.0, 1.0, true, x, y);
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(y, 100.0, 1e-9);
}

namespace
{
// As in Qt's own events, a move names no button and only tells which are held, while a release
// names the left button with held already empty. sendEvent handles the event before it returns, so
// the caller can read the results at once.
void sendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}
} // namespace

// A picture of 1000 pixels shown at 688 (the large view on a screen of
// 1920 x 1080): the mouse's pixels are mapped to the picture's, so a drag
// measures the picture, not the screen.
TEST_F(DragLineFixture, ADragOnAPictureShownScaledMeasuresThePicturesOwnPixels)
{
    line.resize(688, 688);
    SetShownPictureSize(&line, QSize(1000, 1000));
    // The expected positions fit a pixel taken at its centre, scaled and cut to a whole number:
    // 100.5 × 1000 / 688 = 146.07 gives 146, where scaling 100 alone gives 145.3. The last shown
    // pixel, 687, becomes 999 and so stays inside the picture.
    const struct {
        QPoint from, to;
        QPoint pictureFrom, pictureTo;
    } cases[] = {
        { { 172, 344 }, { 516, 344 }, { 250, 500 }, { 750, 500 } },
        { { 0, 0 }, { 687, 687 }, { 0, 0 }, { 999, 999 } },
        { { 344, 100 }, { 344, 600 }, { 500, 146 }, { 500, 872 } },
    };
    for (const auto& c : cases) {
        sendMouse(line, QEvent::MouseButtonPress, c.from, Qt::LeftButton);
        sendMouse(line, QEvent::MouseMove, c.to, Qt::LeftButton);
        sendMouse(line, QEvent::MouseButtonRelease, c.to, Qt::NoButton);
        EXPECT_EQ(line.StartPoint(), c.pictureFrom);
        EXPECT_EQ(line.EndPoint(), c.pictureTo);
        EXPECT_DOUBLE_EQ(line.SurfaceLength,
            std::hypot(c.pictureTo.x() - c.pictureFrom.x(), c.pictureTo.y() - c.pictureFrom.y()));
        // Offsets count from the picture's centre at 500, not from the shown centre at 344.
        EXPECT_EQ(line.GetStartDX(), c.pictureFrom.x() - 500);
        EXPECT_EQ(line.GetStartDY(), 500 - c.pictureFrom.y());
    }
    // The line's end is labelled where it is shown, inside the overlay.
    EXPECT_TRUE(line.rect().contains(line.LengthLabelRect(QSize(100, 20))));
}
