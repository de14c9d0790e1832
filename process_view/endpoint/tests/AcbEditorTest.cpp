/*
 * Drives the ACB area editor through its mouse handlers and checks where the frame ends up, when a
 * release restarts the ACB, and which loads are refused. Within a test the steps build on each
 * other: the editor keeps its frame between loads and drags, so the expected rectangles depend on
 * the order of the calls.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/vcl/Buttons.h"
#include "process_view/endpoint/tests/MonitorWindowFixture.h"

namespace acbeditortest
{

using monitorwindows::MonitorWindowTest;

class AcbEditorTest : public MonitorWindowTest
{
protected:
    static TFormEditAcbArea& editor() { return *FormEditAcbArea; }
    static QRect frame() { return editor().AcbFrame->geometry(); }
    // A drag from a frame point by the offset, in screen pixels.
    static void drag(QPoint from, QPoint by)
    {
        // The screen position is moved by the same offset as the frame point, so both describe one
        // movement.
        const QPoint screen(500, 500);
        editor().FrameMouseDown(from, screen);
        editor().FrameMouseMove(from + by, screen + by);
        editor().FrameMouseUp(from + by, screen + by);
    }
};

TEST_F(AcbEditorTest, TheFirstAreaGetsTheCentredFrameAndAnAreaOfTheSameSizeKeepsAMovedOne)
{
    // Grey 77 fills exactly the area added next, corners included (100 to 199 by 50 to 99), so the
    // two corner pixels read below would be black if the cut-out were shifted.
    paint(QColor(0, 0, 0), [](QPainter& p) { p.fillRect(100, 50, 100, 50, QColor(77, 77, 77)); });
    addArea(100, 50, 199, 99);
    ASSERT_TRUE(editor().LoadProcessAreaImage());
    EXPECT_EQ(editor().size(), QSize(100, 50));
    EXPECT_EQ(frame(), QRect(10, 5, 80, 40));
    EXPECT_TRUE(editor().AcbFrame->ShowHandles);
    // The image shows the area's part of the view's picture.
    const QImage shown = editor().ImageProcessArea->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(shown.pixel(0, 0)), 77);
    EXPECT_EQ(qGray(shown.pixel(99, 49)), 77);
    // The point (40, 20) is the middle of the 80 x 40 frame, so this moves the whole frame: (10,
    // 5) plus (-6, 3) gives (4, 8).
    drag(QPoint(40, 20), QPoint(-6, 3));
    EXPECT_EQ(frame(), QRect(4, 8, 80, 40));

    addArea(10, 200, 109, 249); // the same size elsewhere
    ASSERT_TRUE(editor().LoadProcessAreaImage());
    EXPECT_EQ(frame(), QRect(4, 8, 80, 40));
    // A 50 x 50 area differs in size from the one before, so the moved frame is dropped and the
    // centred one returns, a tenth in from the edges.
    addArea(0, 0, 49, 49);
    ASSERT_TRUE(editor().LoadProcessAreaImage());
    EXPECT_EQ(frame(), QRect(5, 5, 40, 40));
}

TEST_F(AcbEditorTest, GripsStopAtTenPixelsAndTheFrameStaysInsideTheImage)
{
    addArea(100, 50, 199, 99);
    ASSERT_TRUE(editor().LoadProcessAreaImage());
    // The top-left grip stops where ten pixels remain: the frame ends at x = 90 and y = 45, which
    // leaves its corner at (80, 35).
    drag(QPoint(0, 0), QPoint(300, 300));
    EXPECT_EQ(frame(), QRect(80, 35, 10, 10));
    // The right grip pulled far out: as wide as the image, one pixel left of it.
    drag(QPoint(10, 5), QPoint(400, 0));
    EXPECT_EQ(frame().width(), 100);
    EXPECT_EQ(frame().left(), -1);
    // A press beyond ten pixels of the frame starts nothing.
    const QRect before = frame();
    editor().FrameMouseDown(QPoint(-12, 2), QPoint(0, 0));
    EXPECT_FALSE(editor().Dragging());
    editor().FrameMouseMove(QPoint(30, 30), QPoint(42, 28));
    EXPECT_EQ(frame(), before);
}

TEST_F(AcbEditorTest, AReleaseAfterAChangeRestartsTheAcbOnlyInAcbModeWithTheMainAcbOn)
{
    addArea(100, 50, 199, 99);
    ASSERT_TRUE(editor().LoadProcessAreaImage());
    // The chain's requests for the present contrast and brightness are answered.
    scan->OnGetExternalReq = [this](int, int, int) { scan->SetRequestedValue(50.0); };
    struct Case {
        const char* name;
        uint8_t mode;
        bool mainAcb;
        QPoint move;
        bool restarted;
    };
    // The moves add up from case to case, taking the frame from (10, 5) to (13, 6), back to (10,
    // 5) and on to (5, 3). These places all lie inside the 100 x 50 image, so no clamping disturbs
    // the translated() check.
    const Case cases[] = {
        { "acb mode, acb on", 0, true, QPoint(3, 1), true },
        { "acb mode, no move", 0, true, QPoint(0, 0), false },
        { "masking mode", 1, true, QPoint(-3, -1), false },
        { "acb off", 0, false, QPoint(-5, -2), false },
    };
    for (const Case& c : cases) {
        editor().EditMode = c.mode;
        Form_KyrMain->SPB_ACB->setDown(c.mainAcb);
        const QRect before = frame();
        drag(QPoint(40, 20), c.move);
        EXPECT_EQ(frame(), before.translated(c.move)) << c.name;
        EXPECT_EQ(scan->IsAcbRunning(), c.restarted) << c.name;
        // Without this stop, a restart in one case would still be seen as running in the next.
        scan->StopAcb();
    }
}

TEST_F(AcbEditorTest, WithoutAreasOrASelectionNothingLoads)
{
    EXPECT_FALSE(editor().LoadProcessAreaImage());
    addArea(0, 0, 9, 9);
    // An area exists now but none is selected, which gives the second message instead of the
    // first.
    FactoryForm->ProcArea->CurrentIndex = -1;
    EXPECT_FALSE(editor().LoadProcessAreaImage());
    EXPECT_EQ(testenv::dialogs().texts(),
        (QStringList { QStringLiteral("Process data is not exist."), QStringLiteral("Process data is not selected.") }));
    EXPECT_EQ(editor().ImageSize(), QSize(0, 0));
}

} // namespace acbeditortest
