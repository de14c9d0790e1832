/*
 * Drives the processing-area editor with made-up mouse events and checks both forms of an area:
 * its record in micrometres and its rectangle in pixels. The fixture opens an 800 x 800 editor at
 * 0.1 micrometres per pixel. The record's origin lies at the centre, pixel (400, 400), and its Y
 * axis points up, so a record at (-30, 30) starts at pixel (100, 100). Tests that replace the
 * global processing-view callbacks reset them in their own body, as the fixture does not.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "platform/axscan/AxScanForm.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "processing/KYRProcArea.h"
#include "processing/tests/AreaTestHelpers.h"
#include "screens/FormZoomArea.h"
#include "screens/ProcBitmap.h"

namespace
{

// Sends a mouse event to the editor at a point of its own.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    // Qt reports the buttons still down after the event, so a release carries none. Presses and
    // moves carry the left button, hover moves included.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    // sendEvent delivers at once, so the editor has handled the event when this returns and the
    // checks can follow directly.
    QApplication::sendEvent(w, &e);
}

struct EditorFixture : ::testing::Test {
    TKYRProcArea editor;
    EditorFixture()
    {
        editor.resize(800, 800);
        editor.SetImageScale(0.1);
        editor.show();
        // Messages recorded by an earlier test would otherwise count in this one.
        testenv::dialogs().clear();
    }
    ~EditorFixture() override { editor.hide(); }

    // A rectangle area from a record in micrometres.
    int addArea(double left, double top, double width, double height, uint8_t kind = pkEtch)
    {
        // The new area is left selected, which some tests use to drag it at once; tests about
        // selection call DeselectAll first.
        return AddRectArea(editor, left, top, width, height, kind);
    }
    TKYRProcData* area(int i) const { return editor.KYRProc()->GetItem(i); }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        SendMouse(&editor, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        // The halfway move makes the editor handle more than one step. The result must still be
        // the distance from start to end, not a sum of the steps.
        SendMouse(&editor, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, mods);
        SendMouse(&editor, QEvent::MouseMove, to, Qt::NoButton, mods);
        SendMouse(&editor, QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
    }
    void click(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        SendMouse(&editor, QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
        SendMouse(&editor, QEvent::MouseButtonRelease, at, Qt::LeftButton, mods);
    }
};

} // namespace

TEST_F(EditorFixture, DrawingANewAreaWritesItsRecordInMicrometres)
{
    editor.SetImageScale(0.1);
    editor.KYRProc()->Add()->SetStatus(procstatus::New);
    // Drawing needs both: an area with status New in the list and this mode. The press then starts
    // the rectangle instead of looking for an area to grab.
    editor.NewAreaMode = true;
    drag(QPoint(100, 100), QPoint(200, 150));
    const TKYRProcData* d = area(0);
    // (100 - 400) * 0.1 = -30 across and (400 - 100) * 0.1 = 30 up.
    EXPECT_DOUBLE_EQ(d->Param.Left, -30.0);
    EXPECT_DOUBLE_EQ(d->Param.Top, 30.0);
    // As wide and high as the drag: 100 and 50 pixels.
    EXPECT_NEAR(d->Param.Width, 10.0, 1e-12);
    EXPECT_NEAR(d->Param.Height, 5.0, 1e-12);
    // The release finishes the drawing: the area becomes enabled and the mode ends, so the next
    // press selects again.
    EXPECT_EQ(d->Status(), procstatus::Enable);
    EXPECT_FALSE(editor.NewAreaMode);
    EXPECT_EQ(QRect(QPoint(d->Left, d->Top), QPoint(d->Right, d->Bottom)), QRect(QPoint(100, 100), QPoint(200, 150)));
}

TEST_F(EditorFixture, AClickUnderFourPixelsPlacesTheDefaultSizeAtTheClick)
{
    editor.SetImageScale(0.1);
    TKYRProcData* d = editor.KYRProc()->Add();
    // The size set beforehand is the default that a mere click falls back to.
    d->Param.Width = 5.0;
    d->Param.Height = 3.0;
    d->SetStatus(procstatus::New);
    editor.NewAreaMode = true;
    drag(QPoint(300, 300), QPoint(302, 302)); // diagonal 2.8 pixels
    EXPECT_DOUBLE_EQ(d->Param.Width, 5.0);
    EXPECT_DOUBLE_EQ(d->Param.Height, 3.0);
    // The corner is the press point, not the release point; 5.0 and 3.0 micrometres at 0.1 per
    // pixel add 50 and 30 pixels.
    EXPECT_EQ(d->Left, 300);
    EXPECT_EQ(d->Top, 300);
    EXPECT_EQ(d->Right, 350);
    EXPECT_EQ(d->Bottom, 330);
}

// The reach of an edge is under 5 pixels on both sides: x 104 is still on the left outline and x
// 105 is inside. Handles go before the outline, so (96, 130) is the left middle handle although it
// also lies within reach of the edge. The function is static and needs no editor.
TEST(ProcAreaHitTest, InsideOutlineAndHandles)
{
    struct Case {
        QPoint at;
        uint8_t code;
    };
    // Area (100, 100) - (200, 160): middles at x 150 and y 130.
    const Case cases[] = {
        { { 95, 130 }, prochandle::None }, // exactly 5 outside counts as outside
        { { 96, 130 }, prochandle::LeftMiddle },
        { { 150, 130 }, prochandle::Inside },
        { { 105, 105 }, prochandle::Inside },
        { { 104, 120 }, prochandle::Outline },
        { { 101, 101 }, prochandle::TopLeft },
        { { 199, 99 }, prochandle::TopRight },
        { { 100, 160 }, prochandle::BottomLeft },
        { { 203, 163 }, prochandle::BottomRight },
        { { 204, 130 }, prochandle::RightMiddle },
        { { 150, 97 }, prochandle::TopMiddle },
        { { 152, 161 }, prochandle::BottomMiddle },
        { { 150, 165 }, prochandle::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKYRProcArea::HitTestArea(100, 100, 200, 160, c.at.x(), c.at.y()), c.code)
            << c.at.x() << "," << c.at.y();
    // On a tiny area the last matching handle wins.
    EXPECT_EQ(TKYRProcArea::HitTestArea(100, 100, 102, 102, 101, 101), prochandle::BottomMiddle);
}

TEST_F(EditorFixture, ClicksSelectByOutlineNotByInsideAndCtrlKeepsTheOthers)
{
    const int a = addArea(-30, 30, 10, 10); // pixels (100,100)-(200,200)
    const int b = addArea(10, 30, 10, 10);  // pixels (500,100)-(600,200)
    // A press inside a selected area would grab it, so the test starts with nothing selected.
    editor.DeselectAll();
    click(QPoint(150, 150)); // inside
    EXPECT_FALSE(area(a)->Select());
    // This point is also the left middle handle; for selecting, a handle counts as part of the
    // outline. Press and release at one point leave the size alone.
    click(QPoint(100, 150)); // outline
    EXPECT_TRUE(area(a)->Select());
    EXPECT_EQ(editor.CurrentIndex, a);
    click(QPoint(600, 150)); // another outline: only that one
    EXPECT_FALSE(area(a)->Select());
    EXPECT_TRUE(area(b)->Select());
    // Where the plain click replaced the selection, Ctrl adds to it.
    click(QPoint(100, 150), Qt::ControlModifier);
    EXPECT_TRUE(area(a)->Select());
    EXPECT_TRUE(area(b)->Select());
    click(QPoint(400, 700)); // empty space
    EXPECT_FALSE(area(a)->Select());
    EXPECT_FALSE(area(b)->Select());
    EXPECT_EQ(editor.CurrentIndex, -1);
}

TEST_F(EditorFixture, MovingASelectedAreaWritesItsPositionOnly)
{
    const int a = addArea(-30, 30, 10, 10);
    drag(QPoint(150, 150), QPoint(170, 140));
    // 20 pixels right are +2 micrometres, and 10 pixels up are +1 because the record's Y axis
    // points up.
    EXPECT_DOUBLE_EQ(area(a)->Param.Left, -28.0);
    EXPECT_DOUBLE_EQ(area(a)->Param.Top, 31.0);
    EXPECT_DOUBLE_EQ(area(a)->Param.Width, 10.0);
    EXPECT_DOUBLE_EQ(area(a)->Param.Height, 10.0);
    // The release must end the drag everywhere: in the area, in the editor and in the confinement
    // of the mouse.
    EXPECT_FALSE(area(a)->Dragging());
    EXPECT_FALSE(editor.DragActive);
    EXPECT_FALSE(editor.Confined());
}

TEST_F(EditorFixture, ResizingFromTheTopLeftReachesTheOppositeEdgeButNotPastIt)
{
    const int a = addArea(-30, 30, 10, 10); // (100,100)-(200,200)
    // The top left handle is pulled 500 pixels beyond the opposite corner.
    drag(QPoint(100, 100), QPoint(700, 700));
    const TKYRProcData* d = area(a);
    // The moving edges stop at the fixed ones instead of crossing them. They may meet, so a width
    // of zero is allowed, but a negative one is not.
    EXPECT_LE(d->Left, d->Right);
    EXPECT_LE(d->Top, d->Bottom);
    EXPECT_EQ(d->Right, 200);
    EXPECT_EQ(d->Bottom, 200);
    EXPECT_GE(d->Param.Width, 0.0);
}

TEST_F(EditorFixture, AMovedAreaStaysFivePixelsInsideTheControl)
{
    const int a = addArea(-30, 30, 10, 10); // (100,100)-(200,200)
    drag(QPoint(150, 150), QPoint(2000, 150));
    // The mouse ends far outside the 800 pixel control, but the area stops at 795. That is just
    // far enough from the edge for it to stay enabled instead of becoming OutArea.
    EXPECT_EQ(area(a)->Right, 800 - 5);
    EXPECT_EQ(area(a)->Status(), procstatus::Enable);
}

TEST_F(EditorFixture, AnAreaWithinFivePixelsOfAnEdgeIsOutAreaAndComesBack)
{
    struct Case {
        uint8_t before;
        int done;
        uint8_t out;
        uint8_t back;
    };
    // Only enabled and aborted areas turn into OutArea; finished and disabled ones keep their
    // status. On the way back the done count decides and not the earlier status: with 0 done the
    // area is enabled, with 4 of 10 it is aborted, even if it was enabled before.
    const Case cases[] = {
        { procstatus::Enable, 0, procstatus::OutArea, procstatus::Enable },
        { procstatus::Aborted, 4, procstatus::OutArea, procstatus::Aborted },
        { procstatus::Enable, 4, procstatus::OutArea, procstatus::Aborted },
        { procstatus::Finished, 0, procstatus::Finished, procstatus::Finished },
        { procstatus::Disable, 0, procstatus::Disable, procstatus::Disable },
    };
    for (const Case& c : cases) {
        editor.Clear();
        const int a = addArea(-30, 30, 10, 10);
        TKYRProcData* d = area(a);
        d->SetStatus(c.before);
        d->SetTotalCount(10);
        d->SetDoneCount(c.done);
        d->Param.Left = -39.7; // left edge at pixel 3
        // Writing to Param alone moves nothing on the screen; this call derives the pixels and the
        // status from the record.
        editor.UpdateRectGeometry(a);
        EXPECT_EQ(d->Status(), c.out) << int(c.before);
        d->Param.Left = -39.0; // left edge at pixel 10
        editor.UpdateRectGeometry(a);
        EXPECT_EQ(d->Status(), c.back) << int(c.before);
    }
}

TEST_F(EditorFixture, ALockedAreaMovesOnlyByItsDragHandle)
{
    const int a = addArea(-30, 30, 10, 10); // (100,100)-(200,200)
    area(a)->SetLocked(true);
    click(QPoint(100, 150)); // its left edge: not selectable without a drag handle
    EXPECT_FALSE(area(a)->Select());
    // From here on the right middle handle is the one part of the locked area that answers the
    // mouse.
    area(a)->DragHandle = prochandle::RightMiddle;
    click(QPoint(200, 150)); // the handle selects it
    ASSERT_TRUE(area(a)->Select());
    drag(QPoint(150, 150), QPoint(180, 150)); // its inside does not move it
    EXPECT_EQ(area(a)->Left, 100);
    EXPECT_EQ(area(a)->Right, 200);
    // Selected afresh, so the widening does not depend on what the drag from the inside did to the
    // selection.
    click(QPoint(200, 150));
    drag(QPoint(200, 150), QPoint(230, 150)); // the handle widens it
    EXPECT_EQ(area(a)->Left, 100);
    EXPECT_EQ(area(a)->Right, 230);
    // 30 pixels add 3 micrometres to the 10.
    EXPECT_DOUBLE_EQ(area(a)->Param.Width, 13.0);
}

TEST_F(EditorFixture, AThreeDimensionalGroupMovesAsOne)
{
    const int a = addArea(-30, 30, 10, 10);
    // Lies exactly on the first area, as the layers of a group may, so both must end at the same
    // place.
    const int b = addArea(-30, 30, 10, 10);
    const int c = addArea(0, 0, 5, 5);
    area(a)->GroupId = 1;
    area(b)->GroupId = 1;
    editor.DeselectAll();
    // Only one member is selected; the other has to follow through its GroupId.
    editor.SelectArea(a);
    drag(QPoint(150, 150), QPoint(250, 180));
    for (int i : { a, b }) {
        // 100 pixels right are +10 micrometres and 30 pixels down are -3.
        EXPECT_DOUBLE_EQ(area(i)->Param.Left, -20.0) << i;
        EXPECT_DOUBLE_EQ(area(i)->Param.Top, 27.0) << i;
        EXPECT_EQ(area(i)->Left, 200) << i;
        EXPECT_EQ(area(i)->Top, 130) << i;
    }
    // An area outside the group stays where it was.
    EXPECT_DOUBLE_EQ(area(c)->Param.Left, 0.0);
}

TEST_F(EditorFixture, FinishLineRightKeepsTheRightEdgeWhenTheScaleChanges)
{
    editor.KYRProc()->Add();
    TProcParam p;
    p.Left = -10.0;
    p.Top = 5.0;
    p.Width = 7.3;
    p.Height = 2.0;
    // With this value the right edge is the fixed one, and the left edge is derived from it.
    p.FinishLine = 2;
    p.Enable = true;
    editor.SetProcParam(0, p);
    for (double s : { 1.0, 0.1, 0.05, 0.03 }) {
        editor.SetImageScale(s);
        const TKYRProcData* d = area(0);
        // The right edge lies at -10 + 7.3 = -2.7 micrometres and is rounded first; the left edge
        // is that pixel minus the rounded width. At scale 1.0 this gives -3 + 400 = 397 and 397 -
        // 7 = 390.
        EXPECT_EQ(d->Right, static_cast<int>(std::nearbyint(-2.7 / s)) + 400) << s;
        EXPECT_EQ(d->Left, d->Right - static_cast<int>(std::nearbyint(7.3 / s))) << s;
    }
}

TEST_F(EditorFixture, AScaleOfZeroOrLessIsIgnored)
{
    const int a = addArea(-30, 30, 10, 10);
    // Pixels are micrometres divided by the scale, so zero has no result and a negative scale
    // would mirror the layout. The old scale and the old pixels both have to stay.
    editor.SetImageScale(0.0);
    editor.SetImageScale(-1.0);
    EXPECT_DOUBLE_EQ(editor.ImageScale(), 0.1);
    EXPECT_EQ(area(a)->Left, 100);
}

TEST_F(EditorFixture, PatternFilesThatCannotBeReadLeaveARectangleAndSaySo)
{
    struct Case {
        uint8_t style;
        QString message;
    };
    ProcessViewAccess access;
    access.PixelsToUm = [](double steps) { return steps / 64.0; };
    SetProcessViewAccess(access);
    const Case cases[] = { { procstyle::Vector, "Vector File Error" }, { procstyle::Bitmap, "Bitmap File Error" } };
    for (const Case& c : cases) {
        // The whole list of messages is compared below, so each case starts with an empty one.
        testenv::dialogs().clear();
        editor.KYRProc()->Add();
        const int i = editor.KYRProc()->Count() - 1;
        TProcParam p;
        p.Left = -10;
        p.Top = 10;
        p.Width = 4;
        p.Height = 2;
        p.Style = c.style;
        p.Enable = true;
        // Never created, so reading fails for both styles.
        p.BitmapFile = testenv::root() + "/missing.vec";
        editor.SetProcParam(i, p);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { c.message });
        // The style falls back both in the area and in its record, so that the two agree and no
        // later step looks for a pattern.
        EXPECT_EQ(area(i)->AreaStyle, procstyle::Rectangle);
        EXPECT_EQ(area(i)->Param.Style, procstyle::Rectangle);
        EXPECT_FALSE(area(i)->Pattern);
        // The size from the record still holds: 4 micrometres at 0.1 per pixel are 40 pixels.
        EXPECT_EQ(area(i)->Right - area(i)->Left, 40);
    }
    SetProcessViewAccess({});
}

TEST_F(EditorFixture, ABitmapAreaTakesThePatternsSizeInPixels)
{
    const QString file = testenv::root() + "/mark.bmp";
    ASSERT_TRUE(SavePicture(file, 40, 20, Qt::black));
    editor.SetImageScale(1.0);
    editor.KYRProc()->Add();
    TProcParam p;
    p.Left = -10;
    p.Top = 10;
    p.Enable = true;
    // A shrink of -2 halves the 40 x 20 picture to 20 x 10 pixels, which at scale 1.0 are as many
    // micrometres.
    p.BitmapShrink = -2;
    editor.SetProcParam(0, p);
    editor.SetBitmapFile(0, file);
    const TKYRProcData* d = area(0);
    ASSERT_TRUE(d->Pattern);
    // The record named no style; setting the file is what makes this a bitmap area.
    EXPECT_EQ(d->AreaStyle, procstyle::Bitmap);
    EXPECT_TRUE(d->PatternReady());
    EXPECT_DOUBLE_EQ(d->Param.Width, 20.0);
    EXPECT_DOUBLE_EQ(d->Param.Height, 10.0);
    EXPECT_EQ(d->Left, 390);
    EXPECT_EQ(d->Top, 390);
    // Right and Bottom name the last pixel the pattern covers, 390 + 20 - 1 = 409. A rectangle
    // area instead ends at its left edge plus its width.
    EXPECT_EQ(d->Right, 409);
    EXPECT_EQ(d->Bottom, 399);
}

TEST_F(EditorFixture, DraggingTheLineMarkerCarriesTheLockedLayout)
{
    editor.SetImageScale(1.0);
    const int a = addArea(-5, 10, 10, 20);
    area(a)->SetLocked(true);
    // Not locked, so the marker must leave it behind.
    const int free = addArea(20, 20, 5, 5);
    editor.SetMarkerMode(0);
    editor.SetMarkerX(0.0);
    editor.SetMarkerY(0.0);
    editor.SetMarkerLength(40.0);
    editor.SetMarkerShown(true);
    // Both ends are included: 398 to 402 is a strip 5 pixels thick, and 380 to 419 are the 40
    // pixels of its length, around the centre (400, 400).
    EXPECT_EQ(editor.MarkerRect(), QRect(QPoint(398, 380), QPoint(402, 419)));
    // The strip's left column goes from 398 to 418, and 418 + 2.5 - 400 gives the marker's X of
    // 20.5. Ten pixels up make its Y 10.
    drag(QPoint(400, 400), QPoint(420, 390));
    EXPECT_TRUE(editor.MarkerDragging);
    // The strip's centre from its left column plus half its thickness.
    EXPECT_DOUBLE_EQ(editor.MarkerX(), 20.5);
    EXPECT_DOUBLE_EQ(editor.MarkerY(), 10.0);
    EXPECT_DOUBLE_EQ(editor.MarkerLength(), 40.0);
    // The locked area moves by the mouse distance, 20 right and 10 up, without the half pixel of
    // the strip's centre.
    EXPECT_DOUBLE_EQ(area(a)->Param.Left, 15.0);
    EXPECT_DOUBLE_EQ(area(a)->Param.Top, 20.0);
    EXPECT_DOUBLE_EQ(area(free)->Param.Left, 20.0);
}

TEST_F(EditorFixture, DeletingKeepsTheCurrentAreaOnItsArea)
{
    addArea(-30, 30, 5, 5);
    addArea(0, 0, 5, 5);
    const int c = addArea(10, 10, 5, 5);
    editor.SelectArea(c);
    editor.DeleteArea(0);
    // The areas after the deleted one move down by one index, so the current index has to follow
    // to stay on the same area.
    EXPECT_EQ(editor.CurrentIndex, c - 1);
    editor.SelectAll();
    editor.DeleteSelected();
    EXPECT_EQ(editor.KYRProc()->Count(), 0);
    EXPECT_EQ(editor.CurrentIndex, -1);
}

TEST_F(EditorFixture, AVectorAreaIsDrawnReducedByFourAtTheOriginOfItsDrawing)
{
    const QString file = testenv::writeFile("Bitmap/cut.vec", TwoPointVectorBytes());
    ProcessViewAccess access;
    // 64 scan units make one micrometre here; the positions below follow from it.
    access.PixelsToUm = [](double steps) { return steps / 64.0; };
    SetProcessViewAccess(access);
    editor.SetImageScale(1.0);
    editor.KYRProc()->Add();
    TProcParam p;
    p.Style = procstyle::Vector;
    p.BitmapFile = file;
    p.BitmapShrink = -16; // not used for a vector area
    p.Enable = true;
    editor.SetProcParam(0, p);
    // Reset before the first ASSERT, so that a failure there cannot leave the callback set for
    // other tests.
    SetProcessViewAccess({});
    const TKYRProcData* a = area(0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(a->Pattern);
    // Vector drawings have a fixed reduction of 4; the -16 in the record does not replace it.
    EXPECT_EQ(a->Pattern->Zoom(), -4);
    EXPECT_TRUE(QFile::exists(testenv::root() + "/Bitmap/VectorTemp.bmp"));
    // The record gave no position. The left edge comes from the drawing's smallest x, -640 / 64 =
    // -10, and the top from one unit above its largest y, 320 + 1.
    EXPECT_DOUBLE_EQ(a->Param.Left, -10.0);
    EXPECT_DOUBLE_EQ(a->Param.Top, 321.0 / 64.0);
    EXPECT_EQ(a->Left, 390);
    EXPECT_GT(a->Pattern->GetZoomWidth(), 0);
    // At scale 1.0 the pattern's width in pixels is also its width in micrometres.
    EXPECT_DOUBLE_EQ(a->Param.Width, a->Pattern->GetZoomWidth());
    EXPECT_EQ(a->Right, a->Left + a->Pattern->GetZoomWidth() - 1);
    EXPECT_TRUE(a->PatternReady());
}

TEST_F(EditorFixture, ClearingEveryAreaClearsTheThicknessMonitoring)
{
    TFormThicknessAnalizer monitor;
    // Clear reaches the monitor through this global pointer. It refers to a local object, so it is
    // set back to null before the test ends.
    FormThicknessAnalizer = &monitor;
    monitor.ProcessEnd = true;
    // Any value other than 1000 will do: the check below then proves that Clear wrote it.
    monitor.ForecastSliceCount = 3.0;
    addArea(0, 0, 5, 5);
    editor.SetMarkerShown(true);
    editor.Clear();
    FormThicknessAnalizer = nullptr;
    EXPECT_EQ(editor.KYRProc()->Count(), 0);
    EXPECT_FALSE(editor.MarkerShown());
    EXPECT_EQ(editor.CurrentIndex, -1);
    EXPECT_FALSE(monitor.ProcessEnd);
    EXPECT_DOUBLE_EQ(monitor.ForecastSliceCount, 1000.0);
}

TEST_F(EditorFixture, APaintedFrameShowsKindStatusSelectionAndTheCursor)
{
    const int a = addArea(-30, 30, 10, 10, pkEtch);   // (100,100)-(200,200)
    const int b = addArea(-10, 30, 10, 10, pkEtch);   // (300,100)-(400,200)
    const int c = addArea(10, 30, 10, 10, pkDepo);    // (500,100)-(600,200)
    area(b)->SetStatus(procstatus::Disable);
    editor.DeselectAll();
    editor.SelectArea(c);
    editor.SetCursorShown(true);
    editor.SetCursorX(50);
    editor.SetCursorY(700);
    // Paints onto a transparent canvas, so a pixel the editor did not touch keeps alpha 0.
    const auto frame = [this] {
        QImage canvas(800, 800, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        editor.Paint(p);
        return canvas;
    };
    struct Case {
        QPoint at;
        QColor colour;
    };
    // The outline points are taken at y 125, between the corner handle at 100 and the middle
    // handle at 150, so that no handle covers them.
    const Case cases[] = {
        { { 100, 125 }, QColor(0, 0, 128) },    // etch outline
        { { 100, 100 }, QColor(0, 0, 128) },    // an unselected area's handle
        { { 300, 125 }, QColor(255, 255, 255) }, // disabled
        { { 500, 125 }, QColor(255, 0, 255) },  // deposition
        { { 500, 100 }, QColor(255, 255, 0) },  // a selected area's handle
        { { 50, 650 }, QColor(255, 255, 0) },   // cursor, vertical line
        { { 700, 700 }, QColor(255, 255, 0) },  // cursor, horizontal line
    };
    const QImage still = frame();
    for (const Case& k : cases)
        EXPECT_EQ(still.pixelColor(k.at), k.colour) << k.at.x() << "," << k.at.y();
    EXPECT_EQ(still.pixelColor(150, 150).alpha(), 0); // the image shows through the inside

    // During a drag the moved area is drawn as its red outline, the rest as before.
    SendMouse(&editor, QEvent::MouseButtonPress, QPoint(550, 150), Qt::LeftButton, {});
    SendMouse(&editor, QEvent::MouseMove, QPoint(560, 160), Qt::NoButton, {});
    const QImage dragging = frame();
    // The left edge has moved from 500 to 510. Row 185 lies between the handles at 160 and 210, so
    // the pixel shows the outline alone.
    EXPECT_EQ(dragging.pixelColor(510, 185), QColor(255, 0, 0));
    EXPECT_EQ(dragging.pixelColor(100, 125), QColor(0, 0, 128));
    EXPECT_EQ(dragging.pixelColor(300, 125), QColor(255, 255, 255));
    SendMouse(&editor, QEvent::MouseButtonRelease, QPoint(560, 160), Qt::LeftButton, {});
    // The release makes the move final, and the area goes back to its deposition colour.
    EXPECT_EQ(area(c)->Left, 510);
    EXPECT_EQ(frame().pixelColor(510, 185), QColor(255, 0, 255));
    (void)a;
}

TEST_F(EditorFixture, ShiftOverAPatternShowsTheZoomWindowWhichMovesThePattern)
{
    const QString file = testenv::root() + "/zoom.bmp";
    ASSERT_TRUE(SavePicture(file, 40, 20, Qt::black));
    editor.KYRProc()->Add();
    TProcParam p;
    p.Left = -10;
    p.Top = 10;
    p.Enable = true;
    // This shrink keeps the picture at 40 x 20 pixels, so the mouse point (310, 305) lies on the
    // pattern.
    p.BitmapShrink = 1;
    editor.SetProcParam(0, p);
    editor.SetBitmapFile(0, file); // at pixels (300, 300)
    SendMouse(&editor, QEvent::MouseMove, QPoint(310, 305), Qt::NoButton, {});
    EXPECT_EQ(FormZoomArea, nullptr); // not without Shift
    // Without the processing view's image there is nothing to show the pattern on.
    SendMouse(&editor, QEvent::MouseMove, QPoint(310, 305), Qt::NoButton, Qt::ShiftModifier);
    // The window has been created but stays hidden.
    ASSERT_NE(FormZoomArea, nullptr);
    EXPECT_FALSE(FormZoomArea->isVisible());

    // The view's live image: a grey ramp along X.
    TAxScanForm scan;
    QImage live(800, 800, QImage::Format_RGB32);
    // The grey value tells which column a pixel came from: x 310 has 310 - 256 = 54 and its
    // neighbour 55.
    for (int x = 0; x < 800; ++x)
        for (int y = 0; y < 800; ++y)
            live.setPixel(x, y, qRgb(x % 256, x % 256, x % 256));
    scan.SetImage(live);
    const ProcessViewAccess before = GetProcessViewAccess();
    ProcessViewAccess access = before;
    access.ScanControl = [&scan] { return &scan; };
    SetProcessViewAccess(access);
    SendMouse(&editor, QEvent::MouseMove, QPoint(310, 305), Qt::NoButton, Qt::ShiftModifier);
    // Put back right after the event, because the callback refers to the local scan form.
    SetProcessViewAccess(before);
    EXPECT_TRUE(FormZoomArea->isVisible());
    const TKYRProcData* d = area(0);
    // The background is the region from the mouse point, enlarged as the pattern is.
    const int z = d->Pattern->Step();
    ASSERT_FALSE(FormZoomArea->Background.isNull());
    // One step more than fits, in whole steps, so the enlarged image also covers a partly visible
    // column at the right.
    EXPECT_EQ(FormZoomArea->Background.width(), (FormZoomArea->width() / z + 1) * z);
    EXPECT_EQ(FormZoomArea->Background.pixelColor(0, 0), QColor(54, 54, 54)); // x 310
    // One step further right the next image column begins, 311.
    EXPECT_EQ(FormZoomArea->Background.pixelColor(z, 0), QColor(55, 55, 55));
    EXPECT_EQ(FormZoomArea->Bitmap, d->Pattern.get());
    EXPECT_GE(d->Pattern->Step(), 2);
    EXPECT_EQ(d->Pattern->AreaRect().Left, 310);
    EXPECT_EQ(d->Pattern->AreaRect().Top, 305);
    // The window moves the pattern one pixel right and two down.
    const QPoint dac = d->Pattern->DacPos();
    // 64 units are one pixel, or 0.1 micrometres at this scale. Positive y moves down here, so Top
    // falls from 10 to 9.8 while the pixel row rises from 300 to 302.
    FormZoomArea->OnMove(dac + QPoint(64, 128), false);
    EXPECT_NEAR(d->Param.Left, -9.9, 1e-9);
    EXPECT_NEAR(d->Param.Top, 9.8, 1e-9);
    EXPECT_EQ(d->Left, 301);
    EXPECT_EQ(d->Top, 302);
    EXPECT_EQ(d->Right, 340);
    // The hover created this window. It goes here while the pattern it points to still exists,
    // since the editor is destroyed after the test body.
    delete FormZoomArea;
}

TEST_F(EditorFixture, HoveringShowsTheCursorOfWhatAPressWouldGrab)
{
    const int a = addArea(-30, 30, 10, 10); // (100,100)-(200,200), selected
    const int b = addArea(10, 30, 10, 10);  // (500,100)-(600,200)
    area(b)->SetLocked(true);
    area(b)->DragHandle = prochandle::BottomMiddle;
    // Selected as well, so the arrow over its inside comes from the lock and not from a missing
    // selection.
    area(b)->SetSelect(true);
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        { { 100, 100 }, Qt::SizeFDiagCursor }, { { 200, 100 }, Qt::SizeBDiagCursor },
        { { 150, 200 }, Qt::SizeVerCursor }, { { 200, 150 }, Qt::SizeHorCursor },
        { { 150, 150 }, Qt::SizeAllCursor }, { { 400, 400 }, Qt::ArrowCursor },
        { { 550, 200 }, Qt::SizeVerCursor }, // the locked area's own handle
        { { 550, 150 }, Qt::ArrowCursor },   // its inside grabs nothing
    };
    for (const Case& c : cases) {
        // Back to the default first; otherwise a case could pass on the cursor left by the one
        // before.
        editor.unsetCursor();
        SendMouse(&editor, QEvent::MouseMove, c.at, Qt::NoButton, {});
        EXPECT_EQ(editor.cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    (void)a;
}

TEST(ProcAreaProgramLayout, GroupHeadsAreSelectedAndTheLayoutTakesItsOwnAreasAway)
{
    TKYRProcArea editor;
    editor.resize(400, 400);
    AddRectArea(editor, 0, 0, 1, 1, pkEtch);
    const int builtA = AddRectArea(editor, 1, 1, 1, 1, pkEtch);
    const int builtB = AddRectArea(editor, 2, 2, 1, 1, pkDepo);
    const int grouped = AddRectArea(editor, 3, 3, 1, 1, pkEtch);
    const int other = AddRectArea(editor, 4, 4, 1, 1, pkEtch);
    // Two areas are marked as built by the program. The first shares group 7 with an area that is
    // not marked, to show that the group decides too.
    editor.KYRProc()->GetItem(builtA)->FromProgram = true;
    editor.KYRProc()->GetItem(builtA)->GroupId = 7;
    editor.KYRProc()->GetItem(builtB)->FromProgram = true;
    editor.KYRProc()->GetItem(grouped)->GroupId = 7;
    editor.KYRProc()->GetItem(other)->GroupId = 9;
    editor.DeselectAll();
    editor.SelectGroupHeads();
    // The first area of a group stands for the whole group, and an area without a group stands for
    // itself. Only the second member of group 7 stays unselected.
    const bool selected[] = { true, true, true, false, true };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(editor.KYRProc()->GetItem(i)->Select(), selected[i]) << i;

    editor.ProgramLayout = true;
    // Points at an area that survives, yet clearing resets the current index to -1 all the same.
    editor.CurrentIndex = other;
    editor.ClearProgramAreas();
    EXPECT_FALSE(editor.ProgramLayout);
    EXPECT_EQ(editor.CurrentIndex, -1);
    // The built areas go with the rest of their group; the others stay.
    ASSERT_EQ(editor.KYRProc()->Count(), 2);
    EXPECT_DOUBLE_EQ(editor.KYRProc()->GetItem(0)->Param.Left, 0.0);
    EXPECT_EQ(editor.KYRProc()->GetItem(1)->GroupId, 9);
}
