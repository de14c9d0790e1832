/*
 * Drives the image template window, in which a coarse and a fine frame lie over a picture and can
 * be moved, resized, centred and used to cut out a part of it. The tests call the window's mouse
 * handlers directly, with positions relative to the frame or image pressed, and then check
 * geometry, selection and button state. Message boxes and the modal loop are answered through the
 * test dialogs. Every test begins with the coarse frame selected, as selection decides which frame
 * reacts.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "linkage/FormImgTemplate.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"

namespace imgtemplatetest
{
class ImgTemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateForm(FormImgTemplate);
        testenv::dialogs().clear();
        // The layout tests drag the coarse frame, and a press inside a frame that is not selected
        // is ignored.
        w().SelectFrame(w().CoarseFrame);
    }
    void TearDown() override { FreeForms(); }
    static TFormImgTemplate& w() { return *FormImgTemplate; }
    // A drag with the mouse from a point of the frame by (dx, dy).
    static void drag(imgtemplate::TReferenceFrame* f, QPoint from, int dx, int dy)
    {
        // Press, move and release have to come in this order: the press decides whether the drag
        // moves or resizes the frame, and the release ends it.
        w().FrameMouseDown(f, from.x(), from.y());
        w().FrameMouseMove(f, from.x() + dx, from.y() + dy);
        w().MouseUp();
    }
};
} // namespace imgtemplatetest

using imgtemplatetest::ImgTemplateTest;

TEST_F(ImgTemplateTest, BothFramesStartCentredAndTheCornerHandlesStopAtTwentyPixels)
{
    // Both frames share the centre (405, 405): 255 + 150 and 305 + 100.
    EXPECT_EQ(w().CoarseFrame->geometry(), QRect(255, 255, 300, 300));
    EXPECT_EQ(w().FineFrame->geometry(), QRect(305, 305, 200, 200));

    drag(w().CoarseFrame, QPoint(0, 0), 290, 290);
    // Unlimited, the drag would leave 300 - 290 = 10 pixels. The size stops at 20 and the far
    // corner stays at 555, so the near one stops at 535.
    EXPECT_EQ(w().CoarseFrame->geometry(), QRect(535, 535, 20, 20));

    // The bottom-right handle grows the frame; the top-middle one moves the top only.
    w().CoarseFrame->setGeometry(255, 255, 300, 300);
    // The axes are limited separately: the width would fall to -100 and stops at 20, while the
    // height still grows by 40.
    drag(w().CoarseFrame, QPoint(300, 300), -400, 40);
    EXPECT_EQ(w().CoarseFrame->geometry(), QRect(255, 255, 20, 340));
    w().CoarseFrame->setGeometry(255, 255, 300, 300);
    drag(w().CoarseFrame, QPoint(150, 0), 50, -30);
    // The 50 pixels sideways are dropped. The top rises from 255 to 225 and the height grows by
    // the same 30, so the bottom edge stays.
    EXPECT_EQ(w().CoarseFrame->geometry(), QRect(255, 225, 300, 330));
    EXPECT_EQ(w().FrameCursor, Qt::SizeVerCursor);
}

TEST_F(ImgTemplateTest, AFrameDraggedPastAnEdgeStaysInsideTheImageArea)
{
    // A press on the left edge away from the handles moves the frame instead of resizing it.
    // Without the limit its right edge would reach 255 + 600 + 300 = 1155.
    drag(w().CoarseFrame, QPoint(0, 100), 600, 0);
    EXPECT_EQ(w().CoarseFrame->x() + w().CoarseFrame->width(), 805);
    drag(w().CoarseFrame, QPoint(0, 100), -900, -900);
    EXPECT_EQ(w().CoarseFrame->pos(), QPoint(6, 6));
}

TEST_F(ImgTemplateTest, APressNearTheFineOutlineSelectsAndGrabsItAndItsInteriorDoesNothing)
{
    const QPoint image = w().ImageTemplate->pos();
    // 8 px left of the fine frame's left edge, half-way down.
    const QPoint outside = w().FineFrame->pos() + QPoint(-8, 100) - image;
    w().ImageMouseDown(outside.x(), outside.y());
    EXPECT_TRUE(w().FineFrame->Selected);
    EXPECT_FALSE(w().CoarseFrame->Selected);
    EXPECT_TRUE(w().SPB_FineSelect->Down());
    EXPECT_TRUE(w().Dragging);
    w().ImageMouseMove(outside.x() + 10, outside.y() + 5);
    // The frame moves by the distance dragged, (10, 5), and does not jump to the pointer.
    EXPECT_EQ(w().FineFrame->pos(), QPoint(315, 310));
    w().MouseUp();

    w().SelectFrame(w().CoarseFrame);
    // Undoes the drag, so that (50, 50) is again well inside the outline.
    w().FineFrame->setGeometry(305, 305, 200, 200);
    w().FrameMouseDown(w().FineFrame, 50, 50);
    EXPECT_FALSE(w().Dragging);
    EXPECT_TRUE(w().CoarseFrame->Selected);
}

TEST_F(ImgTemplateTest, CenteringAnUnselectedFrameAsksFirst)
{
    w().FineFrame->move(20, 30);
    // The answer must be queued before the click, since the question is asked and answered within
    // it.
    testenv::dialogs().answer(mrCancel);
    w().Btn_FineCentering->Click();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Fine frame is not selected. Continue OK ?" });
    EXPECT_EQ(w().FineFrame->pos(), QPoint(20, 30));

    testenv::dialogs().answer(mrOk);
    w().Btn_FineCentering->Click();
    EXPECT_EQ(w().FineFrame->pos(), QPoint(305, 305));

    // The selected one moves without a question.
    testenv::dialogs().clear();
    w().CoarseFrame->move(10, 10);
    w().Btn_CoarseCentering->Click();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(w().CoarseFrame->pos(), QPoint(255, 255));
}

TEST_F(ImgTemplateTest, ExecuteAnswersOkOnlyAfterRegistAndTheFramesCutThePicture)
{
    QImage picture(1200, 1200, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // One red pixel with different offsets in x and y, so a cut that is shifted or has its axes
    // swapped misses it.
    picture.setPixel(515, 525, qRgb(255, 0, 0));
    w().SetPicture(picture);
    // Plays the user inside the modal call: it presses the button and returns the result which
    // that press left in the window.
    testenv::dialogs().onModal = [](QWidget*) {
        w().Btn_RegistClick(w().Btn_Regist);
        return w().ModalResult();
    };
    EXPECT_EQ(w().Execute(), mrOk);
    EXPECT_EQ(w().ImageTemplate->pos(), QPoint(-200, -200));
    // The centre runs against the image's left edge: 406 + 200 = 606 here, and a centre of 400
    // puts the edge at 406 - 400 = 6 at the end of the test.
    EXPECT_EQ(w().GetImageCenterX(), 606);
    EXPECT_TRUE(w().CoarseFrame->Selected);
    const QImage fine = w().FrameImage(w().FineFrame);
    EXPECT_EQ(fine.size(), QSize(200, 200));
    // The fine frame at (305, 305) over the image at (-200, -200) cuts from (505, 505).
    EXPECT_EQ(fine.pixel(10, 20), qRgb(255, 0, 0));

    testenv::dialogs().onModal = [](QWidget*) {
        w().Btn_CancelClick(w().Btn_Cancel);
        return w().ModalResult();
    };
    EXPECT_EQ(w().ShowTemplate(), mrCancel);
    w().SetImageCenterX(400);
    EXPECT_EQ(w().ImageTemplate->x(), 6);
}
