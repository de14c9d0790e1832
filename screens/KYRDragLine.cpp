/*
 * Handles mouse dragging and point picking over a displayed picture, measures the dragged line,
 * and paints that line with the second cursor, alignment marks and captioned rectangles on top.
 * Mouse events arrive in overlay pixels, are converted to picture pixels and passed to MouseDown,
 * MouseMove and MouseUp. Positions are stored in picture pixels and converted back only in Paint,
 * so marks stay on the same image detail when the display scale changes. While dragging, each move
 * to a new pixel refreshes the lengths and angle before the repaint request and the caller's move
 * callback.
 */
#include "screens/KYRDragLine.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "platform/base/SysUtils.h"
#include "platform/vcl/PictureScale.h"
#include "screens/ImageInfo.h"

TKYRDragLine::TKYRDragLine(QWidget* owner)
    : QWidget(owner)
    , cal_(std::make_unique<TCalSection>())
{
    setObjectName(QStringLiteral("KYRDragLine"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt delivers moves only while a button is held; the second cursor and
    // OnMouseMove also need the moves in between.
    setMouseTracking(true);
}

TKYRDragLine::~TKYRDragLine() = default;

// update() only schedules a paint, and Qt may merge several requests into one, so RepaintRequests
// can exceed the number of paints. For the same reason, callers here may request the repaint
// before they change the state it will show.
void TKYRDragLine::Repaint()
{
    ++RepaintRequests;
    update();
}

void TKYRDragLine::SetDragColor(const QColor& c)
{
    if (c == dragColor_)
        return;
    dragColor_ = c;
    Repaint();
}

void TKYRDragLine::SetDropColor(const QColor& c)
{
    if (c == dropColor_)
        return;
    dropColor_ = c;
    Repaint();
}

void TKYRDragLine::SetPenWidth(int w)
{
    if (w == penWidth_)
        return;
    penWidth_ = w;
    Repaint();
}

// Clearing lineShown_ keeps a line or point mark made in the old style from being redrawn in the
// new one. The stored start and end points are left as they are.
void TKYRDragLine::SetActionStyle(TActionStyle s)
{
    if (s == actionStyle_)
        return;
    Repaint();
    actionStyle_ = s;
    lineShown_ = false;
}

void TKYRDragLine::SetLengthDisp(bool on)
{
    if (on == lengthDisp_)
        return;
    lengthDisp_ = on;
    // Turning the text on shows it at the next repaint; turning it off must
    // take it away now.
    if (!on)
        Repaint();
}

void TKYRDragLine::SetLineShown(bool on)
{
    if (on == lineShown_)
        return;
    lineShown_ = on;
    Repaint();
}

int TKYRDragLine::PictureWidth() const
{
    return PictureSizeOf(this).width();
}

int TKYRDragLine::PictureHeight() const
{
    return PictureSizeOf(this).height();
}

// With no image attached the pitch is 1.0, rotation and tilt are 0 and the vertical flag is false,
// so measuring still works. The 1.0 also passes the pitch test that Paint makes before writing the
// length text.
double TKYRDragLine::GetPitch() const
{
    return ImageInfo ? ImageInfo->GetDispPitch() : 1.0;
}

double TKYRDragLine::RotationForCorrection() const
{
    return ImageInfo ? ImageInfo->ScanR : 0.0;
}

// The result depends on the beam source: sources other than 4 subtract a column angle from the
// stage tilt PosiT, while source 4 ignores PosiT. For example, PosiT 52 with a SEMColumnAngle of
// 50 gives 2 for source 1.
double TKYRDragLine::TiltForCorrection() const
{
    if (!ImageInfo)
        return 0.0;
    switch (ImageInfo->BeamSrc) {
    case 1:
        return ImageInfo->PosiT - SEMColumnAngle;
    case 4:
        // The argon column's tilt against the sample is fixed by its mounting.
        return -ArColumnAngle;
    default:
        return ImageInfo->PosiT - TiltedFibAngle;
    }
}

bool TKYRDragLine::VerticalForCorrection() const
{
    return ImageInfo && ImageInfo->TiltDirec == 0 && ImageInfo->BeamSrc != 4;
}

// Uses the same corrections as ComputeResults, so the offset and the measured lengths agree for
// one image.
void TKYRDragLine::GetStartOffsetUm(double& x, double& y) const
{
    cal_->PointOffsetUm(start_, PictureWidth(), PictureHeight(), RotationForCorrection(), TiltForCorrection(), GetPitch(),
        VerticalForCorrection(), x, y);
}

// Ignored in the drag and square styles, where start_ belongs to the mouse. The pending flag gets
// the mark painted once even when lineShown_ is off.
void TKYRDragLine::SetPoint(int x, int y)
{
    if (actionStyle_ != TActionStyle::maSinglePoint && actionStyle_ != TActionStyle::maDoublePoint)
        return;
    Repaint();
    start_ = QPoint(x, y);
    pendingPointMark_ = true;
}

// The position is stored even while the cursor is hidden, so it is right when the cursor is next
// shown.
void TKYRDragLine::SetSecondCursorX(int x)
{
    secondCursor_.setX(x);
    if (showSecondCursor_)
        Repaint();
}

void TKYRDragLine::SetSecondCursorY(int y)
{
    secondCursor_.setY(y);
    if (showSecondCursor_)
        Repaint();
}

// Holds at most four marks; a fifth is refused with false and changes nothing.
bool TKYRDragLine::AddAlignMark(double x, double y)
{
    if (alignCount_ >= 4)
        return false;
    alignX_[static_cast<size_t>(alignCount_)] = x;
    alignY_[static_cast<size_t>(alignCount_)] = y;
    ++alignCount_;
    if (showAlignMarks_)
        Repaint();
    return true;
}

bool TKYRDragLine::RemoveLastAlignMark()
{
    if (alignCount_ <= 0)
        return false;
    if (alignCount_ > 4)
        alignCount_ = 4;
    --alignCount_;
    // The freed slot is zeroed because GetAlignMark can still read it.
    alignX_[static_cast<size_t>(alignCount_)] = 0.0;
    alignY_[static_cast<size_t>(alignCount_)] = 0.0;
    if (showAlignMarks_)
        Repaint();
    return true;
}

bool TKYRDragLine::ClearAlignMarks()
{
    alignX_.fill(0.0);
    alignY_.fill(0.0);
    alignCount_ = 0;
    if (showAlignMarks_)
        Repaint();
    return true;
}

// The index is checked against the four slots, not against alignCount_, so true does not mean that
// a mark was set there. On false, x and y are left untouched.
bool TKYRDragLine::GetAlignMark(int index, double& x, double& y) const
{
    if (index < 0 || index > 3)
        return false;
    x = alignX_[static_cast<size_t>(index)];
    y = alignY_[static_cast<size_t>(index)];
    return true;
}

void TKYRDragLine::ComputeResults()
{
    const int w = PictureWidth();
    const int h = PictureHeight();
    const double rot = RotationForCorrection();
    const double tilt = TiltForCorrection();
    const double pitch = GetPitch();
    const bool vertical = VerticalForCorrection();
    const QPoint s = start_;
    const QPoint e = end_;
    SurfaceLength = cal_->SurfaceLength(s, e, w, h, rot, tilt, pitch, vertical);
    SectionLength = cal_->SectionLength(s, e, w, h, rot, tilt, pitch, vertical);
    // The X and Y lengths are measured along the two legs of the right triangle under the line,
    // each with the full correction, rather than derived from SurfaceLength.
    LengthX = cal_->SurfaceLength(s, QPoint(e.x(), s.y()), w, h, rot, tilt, pitch, vertical);
    LengthY = cal_->SurfaceLength(s, QPoint(s.x(), e.y()), w, h, rot, tilt, pitch, vertical);
    // Picture y grows downwards, so the y difference is reversed to make rising lines positive:
    // from (0,0) to (10,10) gives -45. Swapping the ends gives the same angle, as atan covers only
    // -90 to 90. The vertical case is split off to avoid dividing by zero; two equal points give
    // 90.
    if (s.x() != e.x())
        Angle = std::atan(static_cast<double>(s.y() - e.y()) / static_cast<double>(e.x() - s.x())) * 180.0 / M_PI;
    else
        Angle = e.y() > s.y() ? -90.0 : 90.0;
}

void TKYRDragLine::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // The callback runs first and for every button, so it can still change the action style that
    // the code below reads.
    if (OnMouseDown)
        OnMouseDown(button, shift, x, y);
    if (button != Qt::LeftButton)
        return;
    lineShown_ = true;
    dragging_ = true;
    // A drag starts with all three points equal, so Paint shows no line until the pointer has
    // moved far enough. The point styles end the drag at once, so later moves leave the point
    // alone.
    if (actionStyle_ == TActionStyle::maDrag || actionStyle_ == TActionStyle::maSquare) {
        Repaint();
        start_ = end_ = last_ = QPoint(x, y);
    } else {
        SetPoint(x, y);
        dragging_ = false;
    }
}

void TKYRDragLine::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    // Comparing with last_ skips the measuring when an event reports the same picture pixel again,
    // which can happen when the picture is shown enlarged.
    if (dragging_ && QPoint(x, y) != last_) {
        end_ = last_ = QPoint(x, y);
        ComputeResults();
        Repaint();
    } else if (!dragging_ && showSecondCursor_) {
        Repaint();
    }
    if (OnMouseMove)
        OnMouseMove(shift, x, y);
}

void TKYRDragLine::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    dragging_ = false;
    if (OnMouseUp)
        OnMouseUp(button, shift, x, y);
}

namespace
{

// Fixed point with three decimals; very large values in exponent form so the
// text stays readable.
QString LengthNumber(double v)
{
    // The limit applies to the absolute value and includes 1e6 itself; 12.3456 is written as
    // 12.346.
    return std::fabs(v) >= 1e6 ? Format("%.6e", { v }) : Format("%.3f", { v });
}

// The platform's font sizes are points on a 96 dpi screen.
int PointsToPixels(int points)
{
    // 9 points become 12 pixels and 15 points become 20.
    return static_cast<int>(Round(points * 96.0 / 72.0));
}

} // namespace

// Places the label below and right of the line's end, flipping each axis separately when it would
// leave the overlay. In an 800 pixel wide overlay, a 200 wide label for an end at x 780 would
// reach 992, so it starts at 780 - 12 - 200 = 568. The final clamp to 0 keeps the label's start
// visible when neither side has room.
QRect TKYRDragLine::LengthLabelRect(const QSize& size) const
{
    constexpr int kGap = 12;
    const QPoint end = PictureScaleOf(this).toShown(end_);
    int x = end.x() + kGap;
    int y = end.y() + kGap;
    if (x + size.width() > width())
        x = end.x() - kGap - size.width();
    if (y + size.height() > height())
        y = end.y() - kGap - size.height();
    return QRect(QPoint(qMax(0, x), qMax(0, y)), size);
}

QString TKYRDragLine::LengthText() const
{
    return QStringLiteral("(L:") + LengthNumber(SurfaceLength) + QStringLiteral(" X:") + LengthNumber(LengthX)
        + QStringLiteral(" Y:") + LengthNumber(LengthY) + QStringLiteral(")") + QStringLiteral(" Sect.L:")
        + LengthNumber(SectionLength) + QStringLiteral(" (um)");
}

// Expects overlay pixels, already converted by the caller. The arms are 20 pixels at any display
// scale.
void TKYRDragLine::DrawPointMark(QPainter& p, QPoint at)
{
    p.setPen(QPen(dragColor_, penWidth_, Qt::SolidLine));
    p.drawLine(at.x() - 20, at.y(), at.x() + 20, at.y());
    p.drawLine(at.x(), at.y() - 20, at.x(), at.y() + 20);
}

void TKYRDragLine::Paint(QPainter& p)
{
    // Drawn in the overlay's own pixels at the places the picture's pixels are shown.
    const int w = width();
    const int h = height();
    const PictureScale scale = PictureScaleOf(this);
    const auto shown = [&scale](QPoint picture) { return scale.toShown(picture); };
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (showSecondCursor_) {
        p.setPen(QPen(QColor(255, 255, 0), 1, Qt::SolidLine));
        const QPoint c = shown(secondCursor_);
        p.drawLine(c.x(), 0, c.x(), h - 1);
        p.drawLine(0, c.y(), w - 1, c.y());
    }

    if (showAlignMarks_ && alignCount_ > 0) {
        const QColor aqua(0, 255, 255);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(aqua, 1, Qt::SolidLine));
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        f.setPixelSize(PointsToPixels(9));
        p.setFont(f);
        for (int i = 0; i < alignCount_ && i < 4; ++i) {
            const QPoint at = shown(QPoint(static_cast<int>(Round(alignX_[static_cast<size_t>(i)])),
                static_cast<int>(Round(alignY_[static_cast<size_t>(i)]))));
            const int x = at.x();
            const int y = at.y();
            p.drawLine(x - 7, y - 7, x + 8, y + 8);
            p.drawLine(x + 7, y - 7, x - 8, y + 8);
            // drawText takes the baseline, so the ascent is added to position the text by its top
            // edge. The numbers shown start at 1, while GetAlignMark counts from 0.
            p.drawText(QPoint(x + 9, y - 2 + p.fontMetrics().ascent()), QString::number(i + 1));
        }
    }

    for (const TDispRectangle& r : rects_) {
        if (!r.Visible)
            continue;
        p.setPen(QPen(r.Color, 1, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        // The frame lies inside the rectangle, right and bottom exclusive.
        const QRect frame = scale.toShown(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
        // A one pixel pen makes drawRect cover one column and row more than the given size, hence
        // the - 1: a frame 10 wide at left 10 fills columns 10 to 19. An empty rectangle gets no
        // frame but still shows its caption.
        if (r.Right > r.Left && r.Bottom > r.Top)
            p.drawRect(frame.left(), frame.top(), frame.width() - 1, frame.height() - 1);
        if (!r.Caption.isEmpty()) {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(PointsToPixels(9));
            p.setFont(f);
            p.drawText(QPoint(frame.left() + frame.width() + 2, frame.top() + frame.height() + 2 + p.fontMetrics().ascent()),
                r.Caption);
        }
    }

    // Measured in picture pixels, and one axis is enough: from (100,100), an end at (102,102)
    // draws nothing while (103,100) does. This keeps a plain click from leaving a tiny line.
    const bool bigEnough = std::abs(start_.x() - end_.x()) > 2 || std::abs(start_.y() - end_.y()) > 2;
    if (lineShown_) {
        switch (actionStyle_) {
        case TActionStyle::maDrag:
            p.setPen(QPen(dropColor_, penWidth_, Qt::SolidLine));
            if (last_.x() >= 0 && bigEnough) {
                p.drawLine(shown(start_), shown(end_));
                if (lengthDisp_ && GetPitch() > 0) {
                    QFont f = p.font();
                    f.setPixelSize(PointsToPixels(15));
                    p.setFont(f);
                    const QString text = LengthText();
                    const QFontMetrics fm(f);
                    // The length goes beside the line's end, not into a corner
                    // where the information overlay writes its own lines.
                    const QRect box = LengthLabelRect(QSize(fm.horizontalAdvance(text) + 10, fm.height() + 10));
                    p.fillRect(box, Qt::black);
                    p.setPen(Qt::white);
                    p.drawText(QPoint(box.left() + 5, box.top() + 5 + fm.ascent()), text);
                }
            }
            break;
        case TActionStyle::maSquare:
            p.setPen(QPen(dropColor_, penWidth_, Qt::SolidLine));
            p.setBrush(Qt::NoBrush);
            // Unlike the line of maDrag, which stays after the release, the square is painted only
            // while the drag is running.
            if (last_.x() >= 0 && dragging_ && bigEnough) {
                const QPoint s = shown(start_);
                const QPoint e = shown(end_);
                const QPoint pts[4] = { s, QPoint(e.x(), s.y()), e, QPoint(s.x(), e.y()) };
                p.drawPolygon(pts, 4);
            }
            break;
        case TActionStyle::maSinglePoint:
        case TActionStyle::maDoublePoint:
            DrawPointMark(p, shown(start_));
            break;
        }
    } else if (pendingPointMark_) {
        DrawPointMark(p, shown(start_));
    }
    // Cleared by every call, whichever branch ran and whatever painter was passed, so a pending
    // mark lasts for one paint only.
    pendingPointMark_ = false;
}

void TKYRDragLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

void TKYRDragLine::mousePressEvent(QMouseEvent* e)
{
    // MouseDown, MouseMove and MouseUp take picture pixels, so code calling them directly must
    // convert first, as these handlers do.
    const QPoint pos = PictureScaleOf(this).toPicture(e->position().toPoint());
    MouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
}

void TKYRDragLine::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = PictureScaleOf(this).toPicture(e->position().toPoint());
    MouseMove(e->modifiers(), pos.x(), pos.y());
}

void TKYRDragLine::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = PictureScaleOf(this).toPicture(e->position().toPoint());
    MouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
}

void TKYRDragLine::mouseDoubleClickEvent(QMouseEvent*)
{
    if (OnDblClick)
        OnDblClick();
}

// An absent SEM or argon angle keeps the current value, while the tilted FIB angle is always
// replaced. Results already computed stay as they are until ComputeResults runs again.
void TKYRDragLine::TakeColumnAngles(std::optional<double> semAngle, std::optional<double> arAngle,
                                    double tiltedFibAngle)
{
    if (semAngle)
        SEMColumnAngle = *semAngle;
    if (arAngle)
        ArColumnAngle = *arAngle;
    TiltedFibAngle = tiltedFibAngle;
}
