// The pad's mouse: placing and drawing new items, picking, moving and
// reshaping existing ones.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QMouseEvent>

#include "platform/vcl/Cursors.h"
#include "screens/annotation/KYRScratchPad.h"

namespace
{

// Pick reach in screen pixels, so it does not change with the picture's scale. NearPoint compares
// with less than, so a corner is caught up to 7 pixels away.
constexpr int kPickDistance = 8;
constexpr int kClipMargin = 5;

} // namespace

bool TScratchPad::NearPoint(int n, QPoint a, QPoint b)
{
    return std::abs(a.x() - b.x()) < n && std::abs(a.y() - b.y()) < n;
}

// All positions are screen pixels. A text answers kGripBody at most, so the mouse can move it but
// not resize it.
uint8_t TScratchPad::HitTest(uint8_t type, QPoint s, QPoint e, int x, int y)
{
    const QPoint p(x, y);
    const int minX = std::min(s.x(), e.x());
    const int maxX = std::max(s.x(), e.x());
    const int minY = std::min(s.y(), e.y());
    const int maxY = std::max(s.y(), e.y());
    constexpr int d = kPickDistance;

    if (type == kScratchText)
        return (x > minX - d && x < maxX + d && y > minY - d && y < maxY + d) ? kGripBody : kGripNone;

    if (type == kScratchEllipse) {
        // The corners are tried in turn and the last match wins, so on an ellipse too small to
        // tell them apart the grip is kGripEndXStartY.
        uint8_t grip = kGripNone;
        if (NearPoint(d, s, p))
            grip = kGripStart;
        if (NearPoint(d, e, p))
            grip = kGripEnd;
        if (NearPoint(d, QPoint(s.x(), e.y()), p))
            grip = kGripStartXEndY;
        if (NearPoint(d, QPoint(e.x(), s.y()), p))
            grip = kGripEndXStartY;
        if (grip != kGripNone)
            return grip;
        // An ellipse is picked on the edges of its box, not inside it.
        const bool onSide = (std::abs(x - s.x()) < d || std::abs(x - e.x()) < d) && y > minY + d && y < maxY - d;
        const bool onTopOrBottom = (std::abs(y - s.y()) < d || std::abs(y - e.y()) < d) && x > minX + d && x < maxX - d;
        return onSide || onTopOrBottom ? kGripBody : kGripNone;
    }

    // A line without length would make the division below 0 / 0.
    if (s == e)
        return kGripNone;
    // Coefficients of a*x + b*y + c = 0 through both ends; dividing by the length gives the
    // distance. For (20, 50) to (120, 50) they are 0, -100 and 5000, so point (60, 55) is 500 /
    // 100 = 5 pixels away and near enough.
    const double a = static_cast<double>(e.y()) - s.y();
    const double b = -(static_cast<double>(e.x()) - s.x());
    const double c = (static_cast<double>(e.x()) - s.x()) * s.y() - (static_cast<double>(e.y()) - s.y()) * s.x();
    if (std::fabs(a * x + b * y + c) / std::sqrt(a * a + b * b) > d)
        return kGripNone;
    // The distance is to the endless line, so the box around the ends cuts off its continuation.
    if (x < minX - d || x > maxX + d || y < minY - d || y > maxY + d)
        return kGripNone;
    uint8_t grip = kGripBody;
    if (NearPoint(d, s, p))
        grip = kGripStart;
    if (NearPoint(d, e, p))
        grip = kGripEnd;
    return grip;
}

// Gives the range the pointer may take so that the selected items stay kClipMargin inside the pad.
// On a 200 × 200 pad, a line from (20, 50) to (120, 50) taken at x = 60 has left 60 - 20 + 5 = 45
// and right 200 - 120 + 60 - 5 = 135. With nothing selected it is the whole pad. A selection too
// wide or too high gives an invalid rectangle, which MouseMove tests for.
QRect TScratchPad::MoveClipRect(int x, int y) const
{
    int minX = width(), maxX = 0, minY = height(), maxY = 0;
    bool any = false;
    for (int i = 0; i < Items->Count(); ++i) {
        const TScratchData* item = Items->Item(i);
        if (!item->Selected)
            continue;
        for (const QPoint& p : { ItemToScreen(item->StartPoint()), ItemToScreen(item->EndPoint()) }) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        any = true;
    }
    if (!any)
        return rect();
    const int left = x - minX + kClipMargin;
    const int top = y - minY + kClipMargin;
    const int right = width() - maxX + x - kClipMargin;
    const int bottom = height() - maxY + y - kClipMargin;
    // Right and bottom lie just outside, as for any rectangle of the platform.
    return QRect(left, top, right - left, bottom - top);
}

void TScratchPad::StartEditDrag(int x, int y)
{
    if (Items->Count() == 0)
        return;
    ActiveIndex = -1;
    int taken = -1;
    uint8_t grip = kGripNone;
    // The first hit wins, so where items overlap the one with the lower index is taken, although
    // it is drawn underneath.
    for (int i = 0; i < Items->Count() && taken < 0; ++i) {
        const TScratchData* item = Items->Item(i);
        grip = HitTest(item->ScratchType(), ItemToScreen(item->StartPoint()), ItemToScreen(item->EndPoint()), x, y);
        if (grip != kGripNone)
            taken = i;
    }
    if (taken < 0) {
        DeselectAll();
        return;
    }
    TScratchData* item = Items->Item(taken);
    Grip = grip;
    // An item that is already selected leaves the others alone at this point, so that a fully
    // selected group can still move.
    if (!item->Selected) {
        item->Selected = 1;
        DeselectAllExcept(taken);
    }
    item->Dragging = 1;
    Dragging = true;
    DragLast = DragPos = QPoint(x, y);
    ActiveIndex = SelectedIndex = taken;
    // A group moves together only when every item is selected.
    for (int i = 0; i < Items->Count(); ++i) {
        if (!Items->Item(i)->Selected) {
            DeselectAllExcept(taken);
            break;
        }
    }
    if (grip == kGripBody) {
        // The pointer is held inside the pad's own limits rather than by
        // clipping the cursor on the whole desktop.
        clip_ = MoveClipRect(x, y);
        confined_ = true;
        // Qt gives the mouse only to a visible widget; on a hidden pad clip_ alone does the
        // holding.
        if (isVisible())
            grabMouse();
    }
    Repaint();
}

void TScratchPad::EndConfinement()
{
    if (!confined_)
        return;
    confined_ = false;
    // A pad that was hidden at the press is confined without having grabbed the mouse, so there
    // may be nothing to release.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

// d is the step in pixels since the last call, not since the press. The Grip found on the picked
// item applies to all selected ones, so pulling one line's end in a full selection pulls the other
// lines' ends too.
void TScratchPad::MoveSelected(QPoint d)
{
    for (int i = 0; i < Items->Count(); ++i) {
        TScratchData* item = Items->Item(i);
        if (!item->Selected)
            continue;
        QPoint s = ItemToScreen(item->StartPoint());
        QPoint e = ItemToScreen(item->EndPoint());
        const bool box = item->ScratchType() == kScratchEllipse || item->ScratchType() == kScratchText;
        const bool line = item->ScratchType() == kScratchLine;
        // A locked line's end moves only along its lock.
        const QPoint endStep(line && item->LineLockType() == kLockVertical ? 0 : d.x(),
            line && item->LineLockType() == kLockHorizontal ? 0 : d.y());
        switch (Grip) {
        case kGripStart:
            s += endStep;
            break;
        case kGripEnd:
            e += endStep;
            break;
        case kGripEndXStartY:
            if (box) {
                s.ry() += d.y();
                e.rx() += d.x();
            }
            break;
        case kGripStartXEndY:
            if (box) {
                s.rx() += d.x();
                e.ry() += d.y();
            }
            break;
        case kGripBody:
            s += d;
            e += d;
            break;
        default:
            break;
        }
        item->SetStartPoint(ScreenToItem(s));
        item->SetEndPoint(ScreenToItem(e));
    }
}

void TScratchPad::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // The handler runs before the count and AddMode are read, so an item it appends is the one
    // placed or drawn below.
    if (OnMouseDown)
        OnMouseDown(button, shift, x, y);
    if (button != Qt::LeftButton)
        return;
    const int last = Items->Count() - 1;
    if (AddMode != 0 && last < 0) {
        // Nothing was appended to draw: back to editing.
        AddMode = 0;
        return;
    }
    if (AddMode == 2) {
        TScratchData* item = Items->Item(last);
        item->SetStartPoint(ScreenToItem(QPoint(x, y)));
        // A first size of 50 × 30 pixels; for a text, DrawItem replaces it with the measured one.
        item->SetEndPoint(ScreenToItem(QPoint(x + 50, y + 30)));
        SelectItem(last);
    } else if (AddMode == 1) {
        Dragging = true;
        DragLast = DragPos = QPoint(x, y);
        ActiveIndex = last;
        TScratchData* item = Items->Item(last);
        item->SetStartPoint(ScreenToItem(QPoint(x, y)));
        item->SetEndPoint(ScreenToItem(QPoint(x + 1, y + 1)));
        item->Dragging = 1;
        // Selected as the item being drawn, so that its owner shows it.
        SelectItem(last);
    } else {
        StartEditDrag(x, y);
    }
}

void TScratchPad::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    DragPos = QPoint(x, y);
    if (AddMode == 1) {
        setCursor(screencursors::Get(screencursors::kPen));
        if (Dragging) {
            if (TScratchData* item = Items->Item(ActiveIndex)) {
                // In add mode DragLast stays at the press point, so each move sets the figure anew
                // from there instead of adding steps.
                const QPoint s = ScreenToItem(DragLast);
                QPoint e = ScreenToItem(DragPos);
                // A locked line is drawn along its lock.
                if (item->ScratchType() == kScratchLine && item->LineLockType() == kLockHorizontal)
                    e.setY(s.y());
                else if (item->ScratchType() == kScratchLine && item->LineLockType() == kLockVertical)
                    e.setX(s.x());
                item->SetStartPoint(s);
                item->SetEndPoint(e);
            }
            Repaint();
        }
    } else if (!Dragging) {
        QCursor shape(Qt::ArrowCursor);
        // Same order and test as in StartEditDrag, so the cursor tells what a press would take.
        for (int i = 0; i < Items->Count(); ++i) {
            const TScratchData* item = Items->Item(i);
            const uint8_t grip
                = HitTest(item->ScratchType(), ItemToScreen(item->StartPoint()), ItemToScreen(item->EndPoint()), x, y);
            if (grip == kGripNone)
                continue;
            shape = grip == kGripBody ? screencursors::Get(screencursors::kHandNwse) : QCursor(Qt::SizeAllCursor);
            break;
        }
        setCursor(shape);
    } else {
        // An invalid clip_ leaves the pointer free; std::clamp must not be given a lower limit
        // above the upper one.
        if (confined_ && clip_.isValid())
            DragPos = QPoint(std::clamp(x, clip_.left(), clip_.right()), std::clamp(y, clip_.top(), clip_.bottom()));
        if (DragPos != DragLast && Items->Count() > 0) {
            MoveSelected(DragPos - DragLast);
            // The clamped position is the new base, so while the pointer stays beyond the limits
            // no further step is left to apply.
            DragLast = DragPos;
            Repaint();
        }
    }
    if (OnMouseMove)
        OnMouseMove(shift, x, y);
}

void TScratchPad::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == Qt::LeftButton) {
        // Item y grows upwards, so the larger y is the top: the start becomes the upper left
        // corner and the end the lower right. Start (10, 5) and end (-20, 30) become (-20, 30) and
        // (10, 5).
        if (TScratchData* item = Items->Item(ActiveIndex); item && item->ScratchType() == kScratchEllipse) {
            const QPoint s = item->StartPoint();
            const QPoint e = item->EndPoint();
            item->SetStartPoint(QPoint(std::min(s.x(), e.x()), std::max(s.y(), e.y())));
            item->SetEndPoint(QPoint(std::max(s.x(), e.x()), std::min(s.y(), e.y())));
        }
        if (AddMode == 2) {
            Dragging = false;
            Repaint();
            AddMode = 0;
        } else if (AddMode == 1) {
            if (Dragging) {
                Dragging = false;
                TScratchData* item = Items->Item(ActiveIndex);
                // Measured in item points, not screen pixels. A drawing of 5 or less both ways,
                // such as a plain click, keeps AddMode at 1 and the item's Dragging set, so the
                // next press draws the last item anew.
                if (item
                    && (std::abs(item->EndPoint().x() - item->StartPoint().x()) > 5
                        || std::abs(item->EndPoint().y() - item->StartPoint().y()) > 5)) {
                    Repaint();
                    AddMode = 0;
                    item->Dragging = 0;
                }
            }
        } else if (Dragging) {
            Dragging = false;
            EndConfinement();
            if (TScratchData* item = Items->Item(ActiveIndex))
                item->Dragging = 0;
            Repaint();
        }
    }
    // Called last, so the handler finds the drag ended, an ellipse's corners in order and AddMode
    // back at 0 after a finished drawing.
    if (OnMouseUp)
        OnMouseUp(button, shift, x, y);
}

// The Qt handlers only round the position and pass it on. The work is in MouseDown, MouseMove and
// MouseUp, which can also be called without any event.
void TScratchPad::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    MouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
}

void TScratchPad::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    MouseMove(e->modifiers(), pos.x(), pos.y());
}

void TScratchPad::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    MouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
}

void TScratchPad::mouseDoubleClickEvent(QMouseEvent*)
{
    if (OnDblClick)
        OnDblClick();
}
