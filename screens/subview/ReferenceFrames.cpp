// The three reference frames of the secondary view: taking a frame by its
// outline, moving and resizing it by its corners and edge middles, and
// keeping it inside the image.
#include <QMouseEvent>
#include <QPainter>

#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/FrameHandles.h"
#include "platform/vcl/Graphics.h"
#include "screens/subview/ImageMainFormSub.h"

// --- TReferenceFrame ---

TReferenceFrame::TReferenceFrame(QWidget* owner)
    : TShape(owner)
{
    // Without mouse tracking Qt sends move events only while a button is held; the cursor hints
    // that TrackFrame gives during hovering need them at other times too.
    setMouseTracking(true);
}

void TReferenceFrame::Paint(QPainter& p)
{
    const int w = width();
    const int h = height();
    const int hw = w / 2;
    const QColor pen = ColorToQColor(PenColor());
    if (Selected) {
        p.setPen(QPen(pen, 2));
        p.setBrush(pen);
        PaintFrameHandles(p, w, h);
        if (ShowCross)
            PaintFrameCross(p, w, h, pen);
    }
    if (!Caption.isEmpty()) {
        QFont f(QStringLiteral("Arial"));
        SetFontSize(f, 9);
        p.setFont(f);
        const QFontMetrics m(f);
        const int tw = m.horizontalAdvance(Caption);
        const int th = m.height();
        // The caption is dropped unless it fits: it must be narrower than the frame and leave more
        // than 4 pixels of height. A 30 pixel text in a 40 pixel wide frame starts at 20 - 15 = 5.
        if (tw < w && th + 4 < h) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawText(QRect(hw - tw / 2, h - th - 2, tw + 1, th), Qt::AlignLeft | Qt::AlignTop, Caption);
        }
    }
}

// The inner block destroys the painter before the base class gets the event, because Qt allows one
// active painter per widget at a time. The base class draws last, so its shape lies over the
// handles, cross and caption.
void TReferenceFrame::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        Paint(p);
    }
    TShape::paintEvent(event);
}

void TReferenceFrame::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint().x(), event->position().toPoint().y());
}

void TReferenceFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void TReferenceFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        OnMouseUp(event->button(), event->position().toPoint().x(), event->position().toPoint().y());
}

// --- The view's frame handling ---

QPoint TViewFormSub::toFrame(const QWidget* from, QPoint at, const TReferenceFrame* to) const
{
    // The drag line and the frames share the image as parent.
    return at + from->pos() - to->pos();
}

// Accepts a band of kBorderReach pixels on both sides of the outline. For a 100 by 100 frame, (50,
// 15) and (50, -20) hit while (50, 50) is too deep inside. A frame 40 pixels or less in either
// direction has no deep interior, so a press anywhere in it hits.
bool TViewFormSub::IsOnFrameBorder(const TReferenceFrame* frame, int x, int y)
{
    const int w = frame->width();
    const int h = frame->height();
    const int r = kBorderReach;
    const bool nearBox = x >= -r && x <= w + r && y >= -r && y <= h + r;
    const bool deepInside = x > r && x < w - r && y > r && y < h - r;
    return nearBox && !deepInside;
}

// Offers the press first to the frame that received it, then to the other two, so an outline lying
// under another frame's interior can still be taken. If no outline is near, the selection and the
// drag state stay as they were.
void TViewFormSub::framePress(TReferenceFrame* received, int x, int y)
{
    TReferenceFrame* order[3];
    if (received == FMonitFrame)
        order[0] = FMonitFrame, order[1] = FRefFrame, order[2] = FTemplateFrame;
    else if (received == FRefFrame)
        order[0] = FRefFrame, order[1] = FMonitFrame, order[2] = FTemplateFrame;
    else
        order[0] = FTemplateFrame, order[1] = FMonitFrame, order[2] = FRefFrame;
    const QPoint at(x, y);
    for (TReferenceFrame* f : order) {
        // Each frame has its own origin, so the point is converted anew. A press at (60, 25) in a
        // frame at (100, 100) becomes (10, 5) for a frame at (150, 120).
        const QPoint p = toFrame(received, at, f);
        if (!IsOnFrameBorder(f, p.x(), p.y()))
            continue;
        f->raise();
        for (TReferenceFrame* g : { FMonitFrame, FRefFrame, FTemplateFrame }) {
            g->Selected = g == f;
            g->update();
        }
        // This snapshot stays the base for the whole drag. The down point is kept in global pixels
        // because the frame moves under the pointer, which would make frame pixels useless for
        // measuring distance.
        FFrameDragging = true;
        FGrabPoint = p;
        FDownScreenPoint = f->mapToGlobal(p);
        FDownBounds = f->geometry();
        return;
    }
}

// Qt keeps sending moves to the widget that got the press, even when framePress took another
// frame. Such moves are converted and passed on to the selected frame, which can then be moved but
// not resized.
void TViewFormSub::frameMove(TReferenceFrame* received, int x, int y)
{
    received->unsetCursor();
    if (received->Selected) {
        TrackFrame(received, x, y, true);
        return;
    }
    TReferenceFrame* others[2];
    if (received == FMonitFrame)
        others[0] = FRefFrame, others[1] = FTemplateFrame;
    else if (received == FRefFrame)
        others[0] = FMonitFrame, others[1] = FTemplateFrame;
    else
        others[0] = FMonitFrame, others[1] = FRefFrame;
    for (TReferenceFrame* f : others) {
        if (f->Selected) {
            const QPoint p = toFrame(received, QPoint(x, y), f);
            TrackFrame(f, p.x(), p.y(), false);
            return;
        }
    }
}

void TViewFormSub::MonitFrameMouseDown(Qt::MouseButton, int x, int y) { framePress(FMonitFrame, x, y); }
void TViewFormSub::RefFrameMouseDown(Qt::MouseButton, int x, int y) { framePress(FRefFrame, x, y); }
void TViewFormSub::TemplateFrameMouseDown(Qt::MouseButton, int x, int y) { framePress(FTemplateFrame, x, y); }
void TViewFormSub::MonitFrameMouseMove(int x, int y) { frameMove(FMonitFrame, x, y); }
void TViewFormSub::RefFrameMouseMove(int x, int y) { frameMove(FRefFrame, x, y); }
void TViewFormSub::TemplateFrameMouseMove(int x, int y) { frameMove(FTemplateFrame, x, y); }
// Releasing ends the drag but leaves the frame selected, so its handles stay visible and later
// hover moves still go to it.
void TViewFormSub::MonitFrameMouseUp(Qt::MouseButton, int, int) { FFrameDragging = false; }
void TViewFormSub::RefFrameMouseUp(Qt::MouseButton, int, int) { FFrameDragging = false; }
void TViewFormSub::TemplateFrameMouseUp(Qt::MouseButton, int, int) { FFrameDragging = false; }

void TViewFormSub::TrackFrame(TReferenceFrame* frame, int x, int y, bool resizeZones)
{
    const QPoint P = frame->mapToGlobal(QPoint(x, y));
    const QPoint Q = AxGenA1_org->mapFromGlobal(P);
    const int dx = P.x() - FDownScreenPoint.x();
    const int dy = P.y() - FDownScreenPoint.y();
    // While hovering, the grab point follows the pointer so that the zone tests below can choose a
    // cursor. During a drag it keeps the pressed spot, so the chosen zone holds even when the
    // pointer runs ahead of the edge.
    if (!FFrameDragging) {
        FGrabPoint = QPoint(x, y);
        FDownBounds = frame->geometry();
    }
    // A reference, so the changes to g below are stored in FGrabPoint for the next move.
    QPoint& g = FGrabPoint;
    const int W = frame->width();
    const int H = frame->height();
    const int L0 = FDownBounds.left();
    const int T0 = FDownBounds.top();
    const int W0 = FDownBounds.width();
    const int H0 = FDownBounds.height();
    const int m = kMinFrame;
    const auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    const auto apply = [&](int l, int t, int w, int h) {
        frame->setGeometry(l, t, w, h);
        KeepFrameInImage(frame);
    };

    // A zone takes the pointer even when no drag runs; the frame changes
    // only while one does.
    bool zone = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (resizeZones) {
        zone = true;
        if (in(g.x(), -5, 5) && in(g.y(), -5, 5)) {
            shape = Qt::SizeFDiagCursor;
            // The limits keep the new size at kMinFrame or more: from a width of 100, dx = 80
            // gives 20, while dx = 81 is skipped and the frame keeps its last geometry.
            if (FFrameDragging && dx <= W0 - m && dy <= H0 - m)
                apply(L0 + dx, T0 + dy, W0 - dx, H0 - dy);
        } else if (in(g.x(), W - 5, W + 5) && in(g.y(), H - 5, H + 5)) {
            shape = Qt::SizeFDiagCursor;
            if (FFrameDragging && dx >= m - W0 && dy >= m - H0) {
                apply(frame->x(), frame->y(), W0 + dx, H0 + dy);
                // The right and bottom zones are tested against the current size, so the grab
                // point must follow it. If a width of 100 grows to 130, the zone becomes 125 to
                // 135 and a grab point left at 100 would fall out of it, turning the resize into a
                // move. The size is read back after apply because KeepFrameInImage may have
                // reduced it.
                g = QPoint(frame->width(), frame->height());
            }
        } else if (in(g.x(), W - 5, W + 5) && in(g.y(), -5, 5)) {
            shape = Qt::SizeBDiagCursor;
            if (FFrameDragging && dx >= m - W0 && dy <= H0 - m) {
                apply(frame->x(), T0 + dy, W0 + dx, H0 - dy);
                g.setX(frame->width());
            }
        } else if (in(g.x(), -5, 5) && in(g.y(), H - 5, H + 5)) {
            shape = Qt::SizeBDiagCursor;
            if (FFrameDragging && dx <= W0 - m && dy >= m - H0) {
                apply(L0 + dx, frame->y(), W0 - dx, H0 + dy);
                g.setY(frame->height());
            }
        } else if (in(g.x(), W0 / 2 - 2, W0 / 2 + 2) && in(g.y(), -5, 5)) {
            // The middle zones are centred on half the size at the press, giving 48 to 52 for a
            // width of 100.
            shape = Qt::SizeVerCursor;
            if (FFrameDragging && dy <= H0 - m)
                apply(frame->x(), T0 + dy, frame->width(), H0 - dy);
        } else if (in(g.x(), W0 / 2 - 2, W0 / 2 + 2) && in(g.y(), H - 5, H + 5)) {
            shape = Qt::SizeVerCursor;
            if (FFrameDragging && dy >= m - H0) {
                apply(frame->x(), frame->y(), frame->width(), H0 + dy);
                g.setY(frame->height());
            }
        } else if (in(g.y(), H0 / 2 - 2, H0 / 2 + 2) && in(g.x(), -5, 5)) {
            shape = Qt::SizeHorCursor;
            if (FFrameDragging && dx <= W0 - m)
                apply(L0 + dx, frame->y(), W0 - dx, frame->height());
        } else if (in(g.y(), H0 / 2 - 2, H0 / 2 + 2) && in(g.x(), W - 5, W + 5)) {
            shape = Qt::SizeHorCursor;
            if (FFrameDragging && dx >= m - W0) {
                apply(frame->x(), frame->y(), W0 + dx, frame->height());
                g.setX(frame->width());
            }
        } else {
            zone = false;
        }
    }
    if (!zone) {
        if (FFrameDragging) {
            shape = Qt::DragMoveCursor;
            // Subtracting the grab point keeps the pressed spot under the pointer: pointer (300,
            // 200) with grab point (40, 8) puts the corner at (260, 192).
            apply(Q.x() - g.x(), Q.y() - g.y(), frame->width(), frame->height());
        } else {
            // Uses the same test as framePress, so the move cursor appears where a press would
            // take this frame.
            shape = IsOnFrameBorder(frame, x, y) ? Qt::DragMoveCursor : Qt::ArrowCursor;
        }
    }
    frame->setCursor(shape);
}

void TViewFormSub::KeepFrameInImage(TReferenceFrame* frame)
{
    QRect r = frame->geometry();
    const int imageW = AxGenA1_org->width();
    const int imageH = AxGenA1_org->height();
    if (r.left() < AxGenA1_org->x())
        r.moveLeft(AxGenA1_org->x());
    if (r.top() < AxGenA1_org->y())
        r.moveTop(AxGenA1_org->y());
    // The size is cut before the right and bottom checks, so the positions computed there cannot
    // become negative. With an image width of 1000, a frame at 50 that is 1200 wide becomes 1000
    // wide and then moves to 0.
    if (r.width() > imageW)
        r.setWidth(imageW);
    if (r.height() > imageH)
        r.setHeight(imageH);
    // Adds left and width because QRect::right() is one less than that sum. Moving keeps the size:
    // a 100 wide frame at 950 goes to 900 in a 1000 wide image.
    if (r.left() + r.width() > imageW)
        r.moveLeft(imageW - r.width());
    if (r.top() + r.height() > imageH)
        r.moveTop(imageH - r.height());
    frame->setGeometry(r);
}
