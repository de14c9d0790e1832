// The mouse of the area editor: drawing a new area, grabbing and selecting
// areas and the line marker, moving and resizing them, and writing the
// result back into the areas' records.
#include <algorithm>
#include <cmath>

#include <QMouseEvent>

#include "platform/axscan/AxScanForm.h"
#include "foundation/windows/ProcessView.h"
#include "platform/vcl/PictureScale.h"
#include "processing/KYRProcArea.h"
#include "screens/FormZoomArea.h"
#include "screens/ProcBitmap.h"

namespace kyrprocareamouse
{
// Takes a handle code and tells whether dragging it shifts the left edge: the two left corners,
// the left middle and both whole-area moves. writeBackDragged uses these tests to rewrite just the
// record fields that the drag could have changed.
bool MovesLeft(uint8_t code)
{
    return code == 1 || code == 3 || code == 5 || code == 9 || code == 10;
}
bool MovesTop(uint8_t code)
{
    return code == 1 || code == 2 || code == 7 || code == 9 || code == 10;
}
// Codes 1 to 6 are the four corners and the two side middles. A whole move (9 or 10) is left out,
// so moving an area keeps its stored size exactly, not one recomputed from whole pixels.
bool ChangesWidth(uint8_t code)
{
    return code >= 1 && code <= 6;
}
bool ChangesHeight(uint8_t code)
{
    return (code >= 1 && code <= 4) || code == 7 || code == 8;
}
bool IsMove(uint8_t code)
{
    return code == prochandle::Inside || code == prochandle::Outline;
}
} // namespace kyrprocareamouse

// Classifies a point in three steps: outside the band around the rectangle, inside it, or on the
// band, where the eight handles are then tried. With left 100, x = 96 still counts as on the band
// and x = 95 is outside; the inside begins at x = 105.
uint8_t TKYRProcArea::HitTestArea(int left, int top, int right, int bottom, int x, int y)
{
    if (x <= left - 5 || x >= right + 5 || y <= top - 5 || y >= bottom + 5)
        return prochandle::None;
    if (left + 5 <= x && x <= right - 5 && top + 5 <= y && y <= bottom - 5)
        return prochandle::Inside;
    const int mx = left + (right - left) / 2;
    const int my = top + (bottom - top) / 2;
    // The order must follow the prochandle numbers, because the loop below turns position i into
    // code i + 1.
    const QPoint handles[8] = { QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom),
        QPoint(left, my), QPoint(right, my), QPoint(mx, top), QPoint(mx, bottom) };
    uint8_t code = prochandle::Outline;
    // The loop doesn't stop at the first match, so the later handle wins where handles overlap,
    // and the edge middles beat the corners on small areas. With left 10, right 16, top 0 and
    // bottom 100, the point (10, 0) is near both the corner at x = 10 and the middle at x = 13 and
    // yields TopMiddle.
    for (int i = 0; i < 8; ++i)
        if (std::abs(x - handles[i].x()) < 5 && std::abs(y - handles[i].y()) < 5)
            code = static_cast<uint8_t>(i + 1);
    return code;
}

// --- confinement: the pointer is held inside the control's own limits
// while a drag holds the mouse, rather than by clipping the desktop cursor.

void TKYRProcArea::startConfinement()
{
    QRect r(0, 0, PictureSizeOf(this).width(), PictureSizeOf(this).height());
    int l = 0;
    int t = 0;
    int ri = PictureSizeOf(this).width();
    int b = PictureSizeOf(this).height();
    if (kyrprocareamouse::IsMove(HitCode)) {
        bool any = false;
        int minLeft = 0;
        int minTop = 0;
        int maxRight = 0;
        int maxBottom = 0;
        // Grows one bounding box over all that will move. The first rectangle sets the box
        // outright, so the zero start values don't pull it to the top-left corner.
        const auto take = [&](int al, int at, int ar, int ab) {
            minLeft = any ? std::min(minLeft, al) : al;
            minTop = any ? std::min(minTop, at) : at;
            maxRight = any ? std::max(maxRight, ar) : ar;
            maxBottom = any ? std::max(maxBottom, ab) : ab;
            any = true;
        };
        for (int i = 0; i < proc_->Count(); ++i) {
            const TKYRProcData* d = proc_->GetItem(i);
            if (d->Select())
                take(d->Left, d->Top, d->Right, d->Bottom);
        }
        if (MarkerDragging)
            take(markerRect_.left(), markerRect_.top(), markerRect_.right(), markerRect_.bottom());
        if (!any)
            return;
        // Turns the room left around the box into pointer limits, with a 5 pixel margin. With a
        // picture 640 wide, a box from 100 to 200 and a grab at x = 150, the pointer may go from
        // 55 to 585, which puts the box's left edge at 5 or its right edge at 635.
        l = DownX - minLeft + 5;
        ri = DownX + (r.right() + 1 - maxRight) - 5;
        t = DownY - minTop + 5;
        b = DownY + (r.bottom() + 1 - maxBottom) - 5;
    } else {
        int al = 0;
        int at = 0;
        int ar = 0;
        int ab = 0;
        if (MarkerDragging) {
            al = markerRect_.left();
            at = markerRect_.top();
            ar = markerRect_.right();
            ab = markerRect_.bottom();
        } else if (DragIndex >= 0) {
            const TKYRProcData* d = proc_->GetItem(DragIndex);
            al = d->Left;
            at = d->Top;
            ar = d->Right;
            ab = d->Bottom;
        }
        // The grabbed handle may not cross the opposite edges.
        switch (HitCode) {
        case 1: ri = ar; b = ab; break;
        case 2: l = al; b = ab; break;
        case 3: ri = ar; t = at; break;
        case 4: l = al; t = at; break;
        case 5: ri = ar; break;
        case 6: l = al; break;
        case 7: b = ab; break;
        case 8: t = at; break;
        default: break;
        }
        // The same margin applies to the picture's edges and to the opposite edge of the area.
        // Handle 5 on an area from 100 to 200 may go from 5 to 195, so it stops short of the right
        // edge.
        l += 5;
        t += 5;
        ri -= 5;
        b -= 5;
    }
    // A box nearly as large as the picture, or a very small area, can leave no room at all. The
    // drag then runs without new limits, and confined() can rely on the rectangle having its left
    // and top no greater than its right and bottom, which std::clamp requires.
    if (l > ri || t > b)
        return;
    confineRect_ = QRect(QPoint(l, t), QPoint(ri, b));
    confined_ = true;
    // Qt lets only a visible widget grab the mouse. The limits hold without the grab, since
    // confined() applies them to the coordinates.
    if (isVisible())
        grabMouse();
}

void TKYRProcArea::endConfinement()
{
    if (!confined_)
        return;
    confined_ = false;
    // The grab may not have been taken, or another widget may hold it by now, so it is released
    // only if it belongs to this control.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

QPoint TKYRProcArea::confined(int x, int y) const
{
    if (!confined_)
        return QPoint(x, y);
    return QPoint(std::clamp(x, confineRect_.left(), confineRect_.right()),
        std::clamp(y, confineRect_.top(), confineRect_.bottom()));
}

// --- the drag ---

void TKYRProcArea::moveMarkerBy(int dx, int dy)
{
    int l = markerRect_.left();
    int t = markerRect_.top();
    int r = markerRect_.right();
    int b = markerRect_.bottom();
    switch (HitCode) {
    case 5: l = std::min(l + dx, r); break;
    case 6: r = std::max(r + dx, l); break;
    case 7: t = std::min(t + dy, b); break;
    case 8: b = std::max(b + dy, t); break;
    case 9:
    case 10:
        l += dx;
        r += dx;
        t += dy;
        b += dy;
        break;
    default: break;
    }
    markerRect_.setCoords(l, t, r, b);
    const double s = imageScale_;
    const int w2 = PictureSizeOf(this).width() / 2;
    const int h2 = PictureSizeOf(this).height() / 2;
    // In modes 0 and 2 the length runs down the rectangle, otherwise across it. The position is
    // the middle of the line, and the + 1 counts both inclusive corners. With a 640 by 480
    // picture, scale 2, handle size 5, left 320, top 140 and bottom 339, the length is 400, X is 5
    // and Y is 0.
    if (markerMode_ == 0 || markerMode_ == 2) {
        markerLength_ = (b - t + 1) * s;
        markerX_ = ((l - w2) + handleSize_ / 2.0) * s;
        markerY_ = ((h2 - t) - markerLength_ / s / 2) * s;
    } else {
        markerLength_ = (r - l + 1) * s;
        markerX_ = ((l - w2) + markerLength_ / s / 2) * s;
        markerY_ = ((h2 - t) - handleSize_ / 2.0) * s;
    }
}

// Applies one step of the drag to the marker, if it was grabbed, and to every selected area, all
// by the same HitCode. Only pixel rectangles of the areas change here; their records follow in
// writeBackDragged. dx and dy are the movement since the previous step, so the caller must advance
// DownX and DownY after each call.
void TKYRProcArea::applyDragMove(int dx, int dy)
{
    if (MarkerDragging)
        moveMarkerBy(dx, dy);
    for (int i = 0; i < proc_->Count(); ++i) {
        TKYRProcData* d = proc_->GetItem(i);
        if (!d->Select())
            continue;
        if (d->FixedShape) {
            // A layout's fixed outline moves whole, by its handle's direction.
            int mx = 0;
            int my = 0;
            // DownX and DownY still hold the pointer's place before this step. An edge handle
            // carries the outline along only if that place lay on the inner side of its edge: with
            // Left at 100, handle 5 moves it from x = 101 but not from x = 100. Corner handles
            // leave it where it is.
            switch (HitCode) {
            case 5: mx = DownX > d->Left ? dx : 0; break;
            case 6: mx = DownX < d->Right ? dx : 0; break;
            case 7: my = DownY > d->Top ? dy : 0; break;
            case 8: my = DownY < d->Bottom ? dy : 0; break;
            case 9:
            case 10:
                mx = dx;
                my = dy;
                break;
            default: unsetCursor(); break;
            }
            d->Left += mx;
            d->Right += mx;
            d->Top += my;
            d->Bottom += my;
            continue;
        }
        // Each edge is limited by the one opposite, so an area can shrink to zero width or height
        // but can't turn inside out. With Left 100 and Right 120, a dx of 30 on handle 5 leaves
        // both at 120.
        switch (HitCode) {
        case 1: d->Left = std::min(d->Left + dx, d->Right); d->Top = std::min(d->Top + dy, d->Bottom); break;
        case 2: d->Right = std::max(d->Right + dx, d->Left); d->Top = std::min(d->Top + dy, d->Bottom); break;
        case 3: d->Left = std::min(d->Left + dx, d->Right); d->Bottom = std::max(d->Bottom + dy, d->Top); break;
        case 4: d->Right = std::max(d->Right + dx, d->Left); d->Bottom = std::max(d->Bottom + dy, d->Top); break;
        case 5: d->Left = std::min(d->Left + dx, d->Right); break;
        case 6: d->Right = std::max(d->Right + dx, d->Left); break;
        case 7: d->Top = std::min(d->Top + dy, d->Bottom); break;
        case 8: d->Bottom = std::max(d->Bottom + dy, d->Top); break;
        case 9:
        case 10:
            d->Left += dx;
            d->Right += dx;
            d->Top += dy;
            d->Bottom += dy;
            break;
        default: break;
        }
    }
}

// Converts the dragged rectangle back to micrometres from the picture's centre, with Y turned
// upwards. At scale 2 in a 640 wide picture, Left 100 becomes (100 - 320) * 2 = -440. HitCode must
// still be that of the drag, as it decides which fields are written; the others keep their exact
// values and pick up no pixel rounding.
void TKYRProcArea::writeBackDragged(TKYRProcData* d)
{
    using namespace kyrprocareamouse;
    const double s = imageScale_;
    if (MovesLeft(HitCode))
        d->SetLeftUm((d->Left - PictureSizeOf(this).width() / 2) * s);
    if (MovesTop(HitCode))
        d->SetTopUm((PictureSizeOf(this).height() / 2 - d->Top) * s);
    if (ChangesWidth(HitCode))
        d->Param.Width = (d->Right - d->Left) * s;
    // A size is Right - Left or Bottom - Top without adding 1, unlike the marker's length. MouseUp
    // uses the same measure for a new area, so both ways of setting a size agree.
    if (ChangesHeight(HitCode))
        d->Param.Height = (d->Bottom - d->Top) * s;
    applyOutAreaRule(d);
    if (d->GroupId == 0)
        return;
    // A 3D data group moves and sizes as one.
    for (int i = 0; i < proc_->Count(); ++i) {
        TKYRProcData* o = proc_->GetItem(i);
        if (o == d || o->GroupId != d->GroupId)
            continue;
        // The other members take over the whole position and size, whichever handle was dragged,
        // and their pixel rectangles are then laid out anew from the record.
        o->Param.Left = d->Param.Left;
        o->Param.Top = d->Param.Top;
        o->Param.Width = d->Param.Width;
        o->Param.Height = d->Param.Height;
        UpdateRectGeometry(i);
    }
}

// --- mouse events ---

void TKYRProcArea::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // The owner's hook runs first and for every button, so what it changes, such as NewAreaMode or
    // the list of areas, already counts in the code below.
    if (OnMouseDown)
        OnMouseDown(button, shift, x, y);
    if (button != Qt::LeftButton)
        return;
    if (NewAreaMode) {
        if (proc_->Count() == 0)
            return;
        // The area being drawn is the last of the collection, so it must have been added before
        // the press. It starts as a single point, and DownX and DownY stay its fixed corner for
        // the whole drag.
        DragIndex = CurrentIndex = proc_->Count() - 1;
        DownX = LastX = x;
        DownY = LastY = y;
        TKYRProcData* d = proc_->GetItem(DragIndex);
        d->Left = d->Right = x;
        d->Top = d->Bottom = y;
        DragActive = true;
        repaintControl();
        return;
    }
    if (proc_->Count() == 0)
        return;
    // The marker is tried before the areas, so it wins where they overlap. SelectLocked has to
    // come before startConfinement, which limits a move by the rectangles of the selected areas.
    if (markerShown_) {
        if (const uint8_t code = HitTestMarker(x, y); code != prochandle::None) {
            MarkerDragging = true;
            SelectLocked();
            DragActive = true;
            // The picture of the resting areas belongs to one drag. It is dropped here because
            // another set of areas may stay put this time.
            dragLayer_ = QImage();
            HitCode = code;
            DownX = LastX = x;
            DownY = LastY = y;
            DragIndex = CurrentIndex = 0;
            startConfinement();
            return;
        }
    }
    MarkerDragging = false;
    DragIndex = -1;
    // The first pass looks for something to drag among the selected areas, and the lowest index
    // hit wins. A locked area responds to its one DragHandle alone. Only the area hit is marked as
    // dragging, though applyDragMove moves the whole selection.
    for (int i = 0; i < proc_->Count(); ++i) {
        TKYRProcData* d = proc_->GetItem(i);
        if (!d->Select())
            continue;
        if (d->Locked() && d->DragHandle == 0)
            continue;
        const uint8_t code = HitTestArea(d->Left, d->Top, d->Right, d->Bottom, x, y);
        if (code == prochandle::None || (d->Locked() && code != d->DragHandle))
            continue;
        d->SetDragging(true);
        DragActive = true;
        dragLayer_ = QImage();
        DownX = LastX = x;
        DownY = LastY = y;
        DragIndex = CurrentIndex = i;
        HitCode = code;
        startConfinement();
        return;
    }
    // The second pass only changes the selection and starts no drag, so an unselected area takes
    // one press to select and another to move. Within a group run just the leading area can be
    // picked.
    for (int i = 0; i < proc_->Count(); ++i) {
        if (!leadsGroupRun(i))
            continue;
        TKYRProcData* d = proc_->GetItem(i);
        const uint8_t code = HitTestArea(d->Left, d->Top, d->Right, d->Bottom, x, y);
        // An unselected area is picked by its outline or a handle, not its inside.
        if (code == prochandle::None || code == prochandle::Inside)
            continue;
        if (d->Locked()) {
            if (d->DragHandle == 0)
                continue;
            SelectArea(i);
            DeselectOthers(i);
        } else {
            SelectArea(i);
            // Ctrl adds an unlocked area to the selection. A locked one, in the branch above,
            // replaces the selection whether or not Ctrl is held.
            if (!(shift & Qt::ControlModifier))
                DeselectOthers(i);
        }
        return;
    }
    // Reached when neither pass found anything to grab or pick, which includes a press inside an
    // unselected area.
    DeselectAll();
}

void TKYRProcArea::setHoverCursor(int x, int y)
{
    if (markerShown_) {
        switch (HitTestMarker(x, y)) {
        case 5:
        case 6: setCursor(Qt::SizeHorCursor); break;
        case 7:
        case 8: setCursor(Qt::SizeVerCursor); break;
        case 10: setCursor(Qt::SizeAllCursor); break;
        default: unsetCursor(); break;
        }
    }
    for (int i = 0; i < proc_->Count(); ++i) {
        const TKYRProcData* d = proc_->GetItem(i);
        if (!d->Select())
            continue;
        const uint8_t code = HitTestArea(d->Left, d->Top, d->Right, d->Bottom, x, y);
        // The first unlocked selected area under the pointer settles the cursor and ends the
        // search. A miss restores the default cursor and goes on, so a later area can still set
        // its own.
        if (!d->Locked()) {
            switch (code) {
            case 1:
            case 4: setCursor(Qt::SizeFDiagCursor); return;
            case 2:
            case 3: setCursor(Qt::SizeBDiagCursor); return;
            case 5:
            case 6: setCursor(Qt::SizeHorCursor); return;
            case 7:
            case 8: setCursor(Qt::SizeVerCursor); return;
            case 9:
            case 10: setCursor(Qt::SizeAllCursor); return;
            default: unsetCursor(); continue;
            }
        }
        if (d->GroupId != 0) {
            if (kyrprocareamouse::IsMove(code)) {
                setCursor(Qt::SizeAllCursor);
                return;
            }
            unsetCursor();
            continue;
        }
        if (d->DragHandle != 0 && code == d->DragHandle)
            setCursor(code <= 6 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
}

void TKYRProcArea::ShowPatternZoom(Qt::KeyboardModifiers shift, int x, int y)
{
    if (!(shift & Qt::ShiftModifier) || CurrentIndex < 0 || CurrentIndex >= proc_->Count())
        return;
    TKYRProcData* d = proc_->GetItem(CurrentIndex);
    if (!d->Pattern)
        return;
    if (!FormZoomArea)
        CreateForm(FormZoomArea);
    // The window borrows the pattern; the area keeps ownership through its unique_ptr.
    FormZoomArea->Bitmap = d->Pattern.get();
    // A move without a new zoom arrives in PatternMoved as mode 1, which shows the window again;
    // mode 0 only redraws it.
    FormZoomArea->OnMove = [this](QPoint dac, bool rezoom) { PatternMoved(rezoom ? 0 : 1, dac); };
    // The enlargement is at least 2, which also keeps the divisions below away from zero. The
    // value is stored back in the pattern, so both use the same step.
    const int z = std::max(2, d->Pattern->Step());
    d->Pattern->SetStep(z);
    // The window's client size: its paint box fills it only once laid out.
    const int w = FormZoomArea->width() / z + 1;
    const int h = FormZoomArea->height() / z + 1;
    // A region running past the image shows nothing.
    if (x < 0 || y < 0 || x + w > PictureSizeOf(this).width() || y + h > PictureSizeOf(this).height())
        return;
    d->Pattern->SetAreaRect(TAreaRect { x, y, x + w - 1, y + h - 1 });
    // Under the pattern, the same region of the processing view's live
    // image at the same enlargement; a region the capture refuses shows nothing.
    TAxScanForm* scan = ProcessViewScanControl();
    QImage background(w * z, h * z, QImage::Format_RGB32);
    // The copy goes into a local image first, so a refused region leaves the window's present
    // background as it was.
    if (!scan || scan->CopyRegion(x, y, w, h, z, &background) != 0)
        return;
    FormZoomArea->Background = background;
    FormZoomArea->show();
    FormZoomArea->update();
}

void TKYRProcArea::PatternMoved(int mode, QPoint dac)
{
    if (CurrentIndex < 0 || CurrentIndex >= proc_->Count())
        return;
    TKYRProcData* d = proc_->GetItem(CurrentIndex);
    if (!d->Pattern)
        return;
    const double scale = d->Pattern->Scale();
    double xum = 0;
    double yum = 0;
    // Dividing by the pattern's scale turns the DAC point into control pixels, which PixelToUm
    // then converts: at scale 4, DAC 2048 is pixel 512.
    PixelToUm(dac.x() / scale, dac.y() / scale, xum, yum);
    d->SetLeftUm(xum);
    d->SetTopUm(yum);
    // The corners are inclusive, hence the - 1: a zoomed width of 200 from Left 100 ends at 299.
    d->Right = d->Left + d->Pattern->GetZoomWidth() - 1;
    d->Bottom = d->Top + d->Pattern->GetZoomHeight() - 1;
    if (FormZoomArea) {
        if (mode == 1)
            FormZoomArea->show();
        FormZoomArea->update();
    }
    repaintControl();
}

// Runs the owner's hook and the pattern zoom on the raw point, then uses the confined point for
// the drag. Without a drag it only updates the cursor shape.
void TKYRProcArea::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(shift, x, y);
    ShowPatternZoom(shift, x, y);
    const QPoint at = confined(x, y);
    LastX = at.x();
    LastY = at.y();
    if (NewAreaMode && DragActive) {
        if (DragIndex >= 0 && DragIndex < proc_->Count()) {
            TKYRProcData* d = proc_->GetItem(DragIndex);
            // The press point stays put and the corners are sorted, so the area can be drawn in
            // any direction: a press at 200 and a pointer at 150 give Left 150 and Right 200.
            d->Left = std::min(DownX, LastX);
            d->Right = std::max(DownX, LastX);
            d->Top = std::min(DownY, LastY);
            d->Bottom = std::max(DownY, LastY);
        }
        repaintControl();
    } else if (DragActive) {
        if (LastX != DownX || LastY != DownY) {
            applyDragMove(LastX - DownX, LastY - DownY);
            // Moving the reference point on makes the next step count from here; otherwise the
            // distance already covered would be applied again.
            DownX = LastX;
            DownY = LastY;
            repaintControl();
        }
    } else {
        setHoverCursor(x, y);
    }
    if (cursorShown_)
        repaintControl();
}

// Finishes the drag at the confined release point. This has to be taken before endConfinement, or
// the last step could carry an area past the limits.
void TKYRProcArea::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    const QPoint at = confined(x, y);
    UpX = at.x();
    UpY = at.y();
    if (NewAreaMode && DragActive) {
        DragActive = false;
        // The mode covers one area, so the owner has to set it again before the next one is drawn.
        NewAreaMode = false;
        if (DragIndex >= 0 && DragIndex < proc_->Count()) {
            TKYRProcData* d = proc_->GetItem(DragIndex);
            d->Left = std::min(DownX, UpX);
            d->Right = std::max(DownX, UpX);
            d->Top = std::min(DownY, UpY);
            d->Bottom = std::max(DownY, UpY);
            const double s = imageScale_;
            d->Param.Left = (d->Left - PictureSizeOf(this).width() / 2) * s;
            d->Param.Top = (PictureSizeOf(this).height() / 2 - d->Top) * s;
            // The diagonal decides between a click and a drag: 2 by 3 pixels is about 3.6 and
            // counts as a click, while 4 by 0 counts as a drag. The position is written to the
            // record beforehand because both cases need it.
            if (std::hypot(d->Right - d->Left, d->Bottom - d->Top) < 4.0) {
                // A click places an area of the record's size at the click.
                UpdateRectGeometry(DragIndex);
            } else {
                // The area spans the drag: Right - Left pixel steps, as
                // UpdateRectGeometry lays a width back out.
                d->Param.Width = (d->Right - d->Left) * s;
                d->Param.Height = (d->Bottom - d->Top) * s;
            }
            d->SetStatus(procstatus::Enable);
            // An area drawn up to an edge is out of the area from the start.
            applyOutAreaRule(d);
        }
        repaintControl();
    } else if (DragActive) {
        // The last movement before the release counts too.
        if (UpX != DownX || UpY != DownY) {
            applyDragMove(UpX - DownX, UpY - DownY);
            DownX = UpX;
            DownY = UpY;
        }
        // This comes after the last movement, since writeBackDragged reads the final rectangles.
        // The dragging flag is cleared on every area, selected or not.
        for (int i = 0; i < proc_->Count(); ++i) {
            TKYRProcData* d = proc_->GetItem(i);
            d->SetDragging(false);
            if (d->Select())
                writeBackDragged(d);
            repaintControl();
        }
        endConfinement();
        DragActive = false;
        dragLayer_ = QImage();
    }
    // Unlike the hooks for press and move, this one runs last, so the owner finds the records
    // written and DragActive cleared. It gets the raw point; the confined one is in UpX and UpY.
    if (OnMouseUp)
        OnMouseUp(button, shift, x, y);
}

// Every position of an area is a pixel of the picture the control lies
// over, whatever size that picture is shown at (platform/vcl/PictureScale.h):
// the mouse is mapped to the picture before it means anything.
void TKYRProcArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = PictureScaleOf(this).toPicture(event->position().toPoint());
    MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TKYRProcArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = PictureScaleOf(this).toPicture(event->position().toPoint());
    MouseMove(event->modifiers(), p.x(), p.y());
}

void TKYRProcArea::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = PictureScaleOf(this).toPicture(event->position().toPoint());
    MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TKYRProcArea::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt's own handler would pass the event on to mousePressEvent. This override doesn't, so the
    // second press of a double click neither selects nor starts a drag, though its release still
    // reaches MouseUp.
    if (OnDblClick)
        OnDblClick();
}
