// The measure area's mouse: drawing a new line, picking lines and moving or
// stretching the selected ones.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QMouseEvent>

#include "measure/MeasureArea.h"

namespace measureareamouse
{

// The distance is measured at right angles to the line, while kPickBox is a half size along each
// axis, used around the ends and around the line's bounding box.
constexpr double kPickDistance = 8.0;
constexpr int kPickBox = 8;
constexpr int kDragMargin = 5;
constexpr int kShortestNewLine = 3;
constexpr int kNewLineLength = 5;

bool WithinPick(const QPoint& a, int x, int y)
{
    return std::abs(a.x() - x) < kPickBox && std::abs(a.y() - y) < kPickBox;
}

} // namespace measureareamouse

// Tells which part of the segment p1 to p2 lies near (x, y), in widget pixels. For a line from (0,
// 0) to (100, 0), the point (50, 6) is 600 / 100 = 6 pixels away and hits the body, while (97, 5)
// hits the end.
uint8_t TMeasureArea::HitTestLine(const QPoint& p1, const QPoint& p2, int x, int y)
{
    using namespace measureareamouse;
    // Coinciding ends have no direction, and the distance below would divide by zero.
    if (p1 == p2)
        return kMeasureHitNone;
    const double a = static_cast<double>(p2.y()) - p1.y();
    const double b = -(static_cast<double>(p2.x()) - p1.x());
    const double c = a * p1.x() + b * p1.y();
    if (std::fabs(a * x + b * y - c) / std::sqrt(a * a + b * b) > kPickDistance)
        return kMeasureHitNone;
    // The distance above is to the endless line, so this box cuts the hit area off shortly after
    // the ends.
    if (x < std::min(p1.x(), p2.x()) - kPickBox || x > std::max(p1.x(), p2.x()) + kPickBox
        || y < std::min(p1.y(), p2.y()) - kPickBox || y > std::max(p1.y(), p2.y()) + kPickBox)
        return kMeasureHitNone;
    uint8_t hit = kMeasureHitBody;
    if (WithinPick(p1, x, y))
        hit = kMeasureHitStart;
    // Tested last, so on a line short enough for both ends to be in reach the end wins over the
    // start.
    if (WithinPick(p2, x, y))
        hit = kMeasureHitEnd;
    return hit;
}

// Gives the range in which the pointer may move, not the range of the lines. With width 640, a
// press at x = 100 and lines spanning 80 to 200, it runs from 25 to 535: at 25 the left edge has
// moved by -75 to 5, at 535 the right edge by 435 to 635. If the selection is too large for the
// area the rectangle is invalid, and MouseMove then does not clamp.
QRect TMeasureArea::DragLimits(int x, int y) const
{
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    for (int i = 0; i < LineCtrl->Count(); ++i) {
        const TMLineData& line = *LineCtrl->GetItem(i);
        if (!line.Selected)
            continue;
        for (const QPoint& p : { StartOnArea(line), EndOnArea(line) }) {
            minX = any ? std::min(minX, p.x()) : p.x();
            maxX = any ? std::max(maxX, p.x()) : p.x();
            minY = any ? std::min(minY, p.y()) : p.y();
            maxY = any ? std::max(maxY, p.y()) : p.y();
            any = true;
        }
    }
    if (!any)
        return rect();
    using measureareamouse::kDragMargin;
    return QRect(QPoint(x - minX + kDragMargin, y - minY + kDragMargin),
        QPoint(width() - maxX + x - kDragMargin, height() - maxY + y - kDragMargin));
}

// May be called at any time: without a confinement it does nothing, and the grab is released only
// if this widget is the one holding it.
void TMeasureArea::EndConfinement()
{
    if (!confined_)
        return;
    confined_ = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

// Picks the first line in index order that lies under the pointer and makes it the active one; a
// press on empty ground clears the selection. Pressing an unselected line selects it alone.
void TMeasureArea::StartLineDrag(int x, int y)
{
    ActiveIndex = -1;
    int hitIndex = -1;
    uint8_t hit = kMeasureHitNone;
    for (int i = 0; i < LineCtrl->Count() && hitIndex < 0; ++i) {
        const TMLineData& line = *LineCtrl->GetItem(i);
        hit = HitTestLine(StartOnArea(line), EndOnArea(line), x, y);
        if (hit != kMeasureHitNone)
            hitIndex = i;
    }
    if (hitIndex < 0) {
        DeselectAll();
        return;
    }
    TMLineData* line = LineCtrl->GetItem(hitIndex);
    HitCode = hit;
    if (!line->Selected) {
        SelectLine(hitIndex);
        DeselectOthers(hitIndex);
    }
    line->Dragging = true;
    MouseIsDown = true;
    DownPoint = CurPoint = QPoint(x, y);
    ActiveIndex = SelectedIndex = hitIndex;
    // Lines move together only when every line is selected.
    for (int i = 0; i < LineCtrl->Count(); ++i) {
        if (!LineCtrl->GetItem(i)->Selected) {
            DeselectOthers(hitIndex);
            SelectedIndex = hitIndex;
            break;
        }
    }
    if (hit == kMeasureHitBody) {
        // The pointer is held so that the moving lines stay inside the area;
        // the area grabs the mouse rather than clipping the desktop's cursor.
        clip_ = DragLimits(x, y);
        confined_ = true;
        if (isVisible())
            grabMouse();
    }
}

// Applies one step to each selected line, and HitCode decides for all of them whether the start,
// the end or the whole line follows. A pointer move of (4, 3) becomes the step (4, -3).
void TMeasureArea::MoveSelectedLines(const QPoint& d)
{
    // Area pixels have Y down, the lines' frame Y up.
    const QPoint step(d.x(), -d.y());
    for (int i = 0; i < LineCtrl->Count(); ++i) {
        TMLineData* line = LineCtrl->GetItem(i);
        if (!line->Selected)
            continue;
        // Both ends are read before either is changed, so that pulling the start can put the end
        // back where it was.
        const QPoint start = line->GetStartPoint();
        const QPoint end = line->GetEndPoint();
        switch (HitCode) {
        case kMeasureHitStart:
            line->SetStartPoint(start + step);
            line->SetEndPoint(end);
            break;
        case kMeasureHitEnd:
            line->SetEndPoint(end + step);
            break;
        case kMeasureHitBody:
            line->SetStartPoint(start + step);
            break;
        default:
            break;
        }
    }
}

// The OnMouseDown handler runs first, even when editing is off. After that a press either begins
// the new line or picks an existing one through StartLineDrag.
void TMeasureArea::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(button, shift, x, y);
    if (!EditEnabled || button != Qt::LeftButton)
        return;
    if (NewLineMode) {
        // The line to be drawn must already be the last in the list when NewLineMode is on; here
        // it only gets its position.
        const int last = LineCtrl->Count() - 1;
        TMLineData* line = LineCtrl->GetItem(last);
        if (!line) {
            // Nothing was appended to draw.
            NewLineMode = false;
            return;
        }
        MouseIsDown = true;
        DownPoint = CurPoint = QPoint(x, y);
        ActiveIndex = SelectedIndex = last;
        line->SetStartPoint(ControlToCentre(QPoint(x, y)));
        // The end is set one pixel off the start, so the line has a length from the first moment.
        line->SetEndPoint(ControlToCentre(QPoint(x + 1, y + 1)));
        line->Dragging = true;
        line->Selected = true;
        Repaint();
        return;
    }
    if (LineCtrl->Count() > 0)
        StartLineDrag(x, y);
    Repaint();
}

void TMeasureArea::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(shift, x, y);
    if (!EditEnabled)
        return;
    CurPoint = QPoint(x, y);
    if (NewLineMode) {
        if (MouseIsDown) {
            if (TMLineData* line = LineCtrl->GetItem(ActiveIndex)) {
                // While a new line is drawn DownPoint stays at the press, so the line is set
                // afresh from there on each move instead of by steps.
                line->SetStartPoint(ControlToCentre(DownPoint));
                line->SetEndPoint(ControlToCentre(CurPoint));
            }
            Repaint();
        }
        return;
    }
    if (!MouseIsDown) {
        // Searches in the same order as StartLineDrag, so the cursor announces the line and the
        // part that a press would pick.
        Qt::CursorShape shape = Qt::ArrowCursor;
        for (int i = 0; i < LineCtrl->Count(); ++i) {
            const TMLineData& line = *LineCtrl->GetItem(i);
            const uint8_t hit = HitTestLine(StartOnArea(line), EndOnArea(line), x, y);
            if (hit == kMeasureHitNone)
                continue;
            shape = hit == kMeasureHitBody ? Qt::DragMoveCursor : Qt::SizeAllCursor;
            break;
        }
        setCursor(shape);
        return;
    }
    // Clamping needs its lower bound not above its upper one, which isValid() ensures.
    if (confined_ && clip_.isValid())
        CurPoint = QPoint(std::clamp(x, clip_.left(), clip_.right()), std::clamp(y, clip_.top(), clip_.bottom()));
    if (CurPoint != DownPoint && LineCtrl->Count() > 0) {
        // Each step moves every selected line by the movement since the last.
        MoveSelectedLines(CurPoint - DownPoint);
        // Makes the next step start here. Moving from 100 to 104 and then 110 gives steps of 4 and
        // 6; with a fixed DownPoint the second step would be 10 and the lines would run ahead of
        // the pointer.
        DownPoint = CurPoint;
        Repaint();
    }
}

// Finishes a new line at the release point, or ends a drag where the last MouseMove left it.
// OnMouseUp comes last, so its handler finds the line complete, and it is not called while editing
// is off.
void TMeasureArea::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (!EditEnabled)
        return;
    if (NewLineMode) {
        if (MouseIsDown) {
            MouseIsDown = false;
            if (TMLineData* line = LineCtrl->GetItem(ActiveIndex)) {
                line->SetStartPoint(ControlToCentre(DownPoint));
                line->SetEndPoint(ControlToCentre(QPoint(x, y)));
                // A click without a drag still leaves a line that can be seen and picked.
                if (std::abs(line->LengthX) < measureareamouse::kShortestNewLine
                    && std::abs(line->LengthY) < measureareamouse::kShortestNewLine) {
                    // Only one of the lengths is replaced, chosen by the start in the centre
                    // frame: a click at (10, 40) gets LengthX 5, one at (40, 10) gets LengthY 5.
                    if (line->StartX < line->StartY)
                        line->SetLengthX(measureareamouse::kNewLineLength);
                    else
                        line->SetLengthY(measureareamouse::kNewLineLength);
                }
                line->Dragging = false;
            }
            NewLineMode = false;
            Repaint();
        }
    } else if (MouseIsDown) {
        MouseIsDown = false;
        EndConfinement();
        if (TMLineData* line = LineCtrl->GetItem(ActiveIndex))
            line->Dragging = false;
        Repaint();
    }
    if (OnMouseUp)
        OnMouseUp(button, shift, x, y);
}

// The three event handlers only round the position to whole pixels and pass it on, so MouseDown,
// MouseMove and MouseUp can also be called directly with widget coordinates.
void TMeasureArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TMeasureArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    MouseMove(event->modifiers(), p.x(), p.y());
}

void TMeasureArea::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}
