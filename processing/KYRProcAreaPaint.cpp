// Drawing of the area editor: the position cursor, the areas in the colours
// of their status and kind, the line marker and the outlines of a drag.
#include <array>

#include <QPainter>
#include <QSize>
#include <QTransform>

#include "platform/vcl/PictureScale.h"
#include "processing/KYRProcArea.h"
#include "screens/ProcBitmap.h"

namespace kyrprocareapaint
{
// The handle points in handle order 1 to 8.
std::array<QPoint, 8> HandlePoints(int l, int t, int r, int b)
{
    const int mx = l + (r - l) / 2;
    const int my = t + (b - t) / 2;
    return { QPoint(l, t), QPoint(r, t), QPoint(l, b), QPoint(r, b), QPoint(l, my), QPoint(r, my), QPoint(mx, t),
        QPoint(mx, b) };
}

void Outline(QPainter& p, int l, int t, int r, int b)
{
    const QPoint corners[5] = { QPoint(l, t), QPoint(l, b), QPoint(r, b), QPoint(r, t), QPoint(l, t) };
    p.drawPolyline(corners, 5);
}
} // namespace kyrprocareapaint

QColor TKYRProcArea::OutlineColour(uint8_t status, uint8_t kind)
{
    switch (status) {
    case procstatus::Disable:
        return QColor(255, 255, 255);
    case procstatus::Finished:
        return QColor(128, 0, 0);
    case procstatus::OutArea:
        return QColor(255, 0, 0);
    default:
        break;
    }
    switch (kind) {
    case pkEtch:
        return QColor(0, 0, 128);
    case pkDepo:
        return QColor(255, 0, 255);
    case pkTrim:
        return QColor(128, 0, 128);
    case pkSlope:
        return QColor(0, 255, 0);
    default:
        return QColor();
    }
}

QPen TKYRProcArea::outlinePen(const QColor& colour) const
{
    QPen pen(colour);
    switch (lineStyle_) {
    case TProcLineStyle::plsBoldLine:
        pen.setWidth(penWidth_);
        break;
    case TProcLineStyle::plsFineLine:
        pen.setWidth(1);
        break;
    case TProcLineStyle::plsDotLine:
        pen.setWidth(1);
        pen.setStyle(Qt::DotLine);
        break;
    case TProcLineStyle::plsDashLine:
        pen.setWidth(1);
        pen.setStyle(Qt::DashLine);
        break;
    case TProcLineStyle::plsTransparent:
        pen.setStyle(Qt::NoPen);
        break;
    }
    return pen;
}

void TKYRProcArea::DrawArea(int index)
{
    ++AreaDrawRequests;
    if (index < 0 || index >= proc_->Count())
        return;
    const TKYRProcData* d = proc_->GetItem(index);
    const int grow = std::max(penWidth_, 5) + 1;
    update(QRect(QPoint(d->Left, d->Top), QPoint(d->Right, d->Bottom)).normalized().adjusted(-grow, -grow, grow, grow));
}

void TKYRProcArea::DrawAllAreas()
{
    ++FullDrawRequests;
    update();
}

// The canvas keeps its pen colour from one area to the next, as an area of
// no kind is drawn in whatever colour came before.
void TKYRProcArea::paintArea(QPainter& p, int index, bool outlined)
{
    using namespace kyrprocareapaint;
    TKYRProcData* d = proc_->GetItem(index);
    if (d->Status() == procstatus::New || d->Dragging())
        return;
    const QColor chosen = OutlineColour(d->Status(), d->Kind());
    const QColor colour = chosen.isValid() ? chosen : p.pen().color();
    if (d->AreaStyle != procstyle::Rectangle && d->Pattern && d->PatternReady() && d->Select()) {
        d->Right = d->Left + d->Pattern->GetZoomWidth() - 1;
        d->Bottom = d->Top + d->Pattern->GetZoomHeight() - 1;
        p.drawImage(QPoint(d->Left, d->Top), d->PatternPicture());
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(outlinePen(colour));
    if (outlined)
        Outline(p, d->Left, d->Top, d->Right, d->Bottom);
    const QColor handleColour = d->Select() ? proc_->SelectColor : colour;
    for (const QPoint& h : HandlePoints(d->Left, d->Top, d->Right, d->Bottom))
        p.fillRect(h.x() - 1, h.y() - 1, 3, 3, handleColour);
    if (d->DragHandle >= prochandle::LeftMiddle && d->DragHandle <= prochandle::BottomMiddle) {
        const QPoint h = HandlePoints(d->Left, d->Top, d->Right, d->Bottom)[d->DragHandle - 1];
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(handleColour);
        p.drawEllipse(QRect(h.x() - 4, h.y() - 4, 9, 9));
        p.restore();
    }
    // Keep the outline colour as the canvas's pen for the next area.
    QPen keep(colour);
    p.setPen(keep);
}

void TKYRProcArea::paintAllAreas(QPainter& p, AreaLayer layer)
{
    const int n = std::min(proc_->Count(), kMaxDrawnAreas);
    // A drag's preview then strokes every selected area's outline along the
    // same path with the same solid pen in an opaque colour: an outline of
    // the moving areas drawn before it would be painted over pixel for
    // pixel, and wide strokes are most of a drag step's cost.
    const bool previewCovers = layer == AreaLayer::Moving && lineStyle_ == TProcLineStyle::plsBoldLine
        && dragColor_.alpha() == 255;
    bool selectedDrawn = false;
    for (int i = 0; i < n; ++i) {
        const TKYRProcData* d = proc_->GetItem(i);
        // Of a 3D data group one area stands for all: the first, or the one selected.
        const bool drawn = leadsGroupRun(i) || (d->Select() && !selectedDrawn);
        if (!drawn)
            continue;
        if (d->Select())
            selectedDrawn = true;
        const bool moving = d->Select() || d->Dragging();
        if ((layer == AreaLayer::Resting && moving) || (layer == AreaLayer::Moving && !moving))
            continue;
        paintArea(p, i, !previewCovers);
    }
    if (layer == AreaLayer::All || (layer == AreaLayer::Resting) != MarkerDragging)
        paintMarker(p);
}

void TKYRProcArea::paintMarker(QPainter& p) const
{
    if (!markerShown_)
        return;
    if (lineStyle_ != TProcLineStyle::plsBoldLine && lineStyle_ != TProcLineStyle::plsFineLine)
        return;
    p.fillRect(markerRect_.normalized(), QColor(255, 255, 0));
}

void TKYRProcArea::paintDragPreview(QPainter& p)
{
    using namespace kyrprocareapaint;
    p.setBrush(Qt::NoBrush);
    if (MarkerDragging) {
        p.setPen(QPen(QColor(255, 255, 0), penWidth_));
        Outline(p, markerRect_.left(), markerRect_.top(), markerRect_.right(), markerRect_.bottom());
    }
    p.setPen(QPen(dragColor_, penWidth_));
    for (int i = 0; i < proc_->Count(); ++i) {
        const TKYRProcData* d = proc_->GetItem(i);
        if (d->Select())
            Outline(p, d->Left, d->Top, d->Right, d->Bottom);
    }
}

void TKYRProcArea::Paint(QPainter& p)
{
    using namespace kyrprocareapaint;
    if (cursorShown_) {
        p.setPen(QPen(QColor(255, 255, 0), 1));
        p.drawLine(cursor_.x(), 0, cursor_.x(), PictureSizeOf(this).height() - 1);
        p.drawLine(0, cursor_.y(), PictureSizeOf(this).width() - 1, cursor_.y());
    }
    p.setPen(QPen(QColor(0, 0, 0)));
    if (DragActive && !NewAreaMode) {
        // Only what moves is drawn again at each step of a drag.
        const QSize picture(PictureSizeOf(this).width(), PictureSizeOf(this).height());
        if (dragLayer_.size() != picture) {
            dragLayer_ = QImage(picture, QImage::Format_ARGB32_Premultiplied);
            dragLayer_.fill(Qt::transparent);
            QPainter layer(&dragLayer_);
            layer.setPen(QPen(QColor(0, 0, 0)));
            paintAllAreas(layer, AreaLayer::Resting);
        }
        p.drawImage(0, 0, dragLayer_);
        paintAllAreas(p, AreaLayer::Moving);
        paintDragPreview(p);
        return;
    }
    dragLayer_ = QImage();
    paintAllAreas(p);
    if (!DragActive)
        return;
    {
        if (DragIndex >= 0 && DragIndex < proc_->Count()) {
            const TKYRProcData* d = proc_->GetItem(DragIndex);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(dragColor_, penWidth_));
            Outline(p, d->Left, d->Top, d->Right, d->Bottom);
        }
        return;
    }
    paintDragPreview(p);
}

void TKYRProcArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Painted in the picture's pixels, at the places they are shown.
    const PictureScale scale = PictureScaleOf(this);
    if (!scale.isIdentity())
        p.setTransform(QTransform::fromScale(scale.factorX(), scale.factorY()));
    Paint(p);
}
