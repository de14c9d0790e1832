// The defect map's drawing: the cached picture of the wafer and its dies, and
// the defects over it.

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPolygon>

#include "linkage/map/DefectMap.h"
#include "linkage/map/MapRaster.h"

namespace defect_map_paint
{
// The index range [first, last] of the grid cells along one axis that a
// coordinate range touches, one cell of margin on each side; empty when the
// range misses the grid.
bool CellRange(double lo, double hi, double pitch, int start, int offset, int count, int& first, int& last)
{
    if (count < 1 || !(pitch > 0.0))
        return false;
    const double a = std::floor(lo / pitch) - start + offset - 1;
    const double b = std::floor(hi / pitch) - start + offset + 1;
    if (!(b >= 0.0) || !(a <= count - 1.0))
        return false;
    first = a < 0.0 ? 0 : static_cast<int>(a);
    last = b > count - 1.0 ? count - 1 : static_cast<int>(b);
    return first <= last;
}
} // namespace defect_map_paint

void TDefectMap::DrawDie(const TRect& rect, bool enabled, bool selected)
{
    // Neighbouring dies stay apart by the line left at the top and the right.
    const TRect r { rect.Left, rect.Top + 1, rect.Right - 1, rect.Bottom };
    const QRgb white = map_raster::ToRgb(clWhite);
    const QRgb black = map_raster::ToRgb(clBlack);
    if (pictureValid_ && picture_.size() == size()) {
        if (enabled) {
            map_raster::FillRect(
                picture_, r.Left, r.Top, r.Right, r.Bottom, map_raster::ToRgb(selected ? dieSelectedColor_ : clSilver));
            map_raster::Frame3D(picture_, r, white, black, 1);
        } else {
            map_raster::FillRect(picture_, r.Left, r.Top, r.Right, r.Bottom, map_raster::ToRgb(clGray));
            map_raster::Frame3D(picture_, r, black, white, 1);
        }
    }
    update(rect.toQRect().adjusted(-1, -1, 1, 1));
}

void TDefectMap::FrameDie(const TRect& rect, TColor color)
{
    ClearDieFrame();
    // Inside the cell as DrawDie paints it: its top line and right column
    // belong to the neighbours.
    const QRect cell = QRect(QPoint(rect.Left, rect.Top + 1), QPoint(rect.Right - 1, rect.Bottom)).normalized();
    const QRect inner = cell.adjusted(1, 1, -1, -1);
    if (inner.isEmpty())
        return;
    // drawRect's outline covers one pixel more on the right and bottom.
    dieFrame_ = std::make_pair(inner.adjusted(0, 0, -1, -1), color);
    update(cell.adjusted(-1, -1, 1, 1));
}

void TDefectMap::ClearDieFrame()
{
    if (!dieFrame_)
        return;
    update(dieFrame_->first.adjusted(-2, -2, 2, 2));
    dieFrame_.reset();
}

void TDefectMap::renderPicture()
{
    const TWaferData& w = wafer_;
    const TRect dr = w.DrawRect;
    picture_.fill(map_raster::ToRgb(clBlack));
    QPainter p(&picture_);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The wafer: silver when it has no dies, gray otherwise.
    const QColor body = ColorToQColor(w.CountX < 1 || w.CountY < 1 ? clSilver : clGray);
    p.setPen(body);
    p.setBrush(body);
    const QRect box(QPoint(dr.Left, dr.Top), QPoint(dr.Right - 1, dr.Bottom - 1));
    if (w.WaferType == TWaferType::wtSquare) {
        p.end();
        map_raster::FillRect(picture_, dr.Left, dr.Top, dr.Right, dr.Bottom, body.rgb());
        map_raster::Frame3D(picture_, dr, map_raster::ToRgb(clWhite), map_raster::ToRgb(clGray), 2);
        p.begin(&picture_);
    } else {
        // A disc larger than the picture many times over is drawn as the
        // part of it that can be seen: the raster engine keeps 26.6 fixed
        // point coordinates, which a deep zoom would overflow.
        const double far = 1.0e6;
        if (std::abs(static_cast<double>(dr.Left)) < far && std::abs(static_cast<double>(dr.Right)) < far
            && std::abs(static_cast<double>(dr.Top)) < far && std::abs(static_cast<double>(dr.Bottom)) < far) {
            p.drawEllipse(box);
        } else {
            const double cx = (static_cast<double>(dr.Left) + dr.Right) / 2.0;
            const double cy = (static_cast<double>(dr.Top) + dr.Bottom) / 2.0;
            const double rx = (static_cast<double>(dr.Right) - dr.Left) / 2.0;
            const double ry = (static_cast<double>(dr.Bottom) - dr.Top) / 2.0;
            // Row by row: the span of the ellipse on each picture row.
            for (int y = 0; y < picture_.height(); ++y) {
                const double t = (y + 0.5 - cy) / ry;
                if (t <= -1.0 || t >= 1.0)
                    continue;
                const double half = rx * std::sqrt(1.0 - t * t);
                const double x0 = std::max(0.0, std::ceil(cx - half));
                const double x1 = std::min(static_cast<double>(picture_.width()), std::floor(cx + half));
                if (x0 < x1)
                    map_raster::FillRect(picture_, static_cast<int>(x0), y, static_cast<int>(x1), y + 1, body.rgb());
            }
        }
        // The orientation mark, in black.
        const double s = w.WaferSize;
        const double cxw = -w.OrgOffsetX;
        const double cyw = -w.OrgOffsetY;
        const double d = 0.016 * s;
        const auto px = [&w](double x, double y) {
            int a = 0, b = 0;
            w.WaferToPixel(x, y, a, b);
            return QPoint(a, b);
        };
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        const TOrientDirec side = w.OrientDirec == TOrientDirec::odFree ? TOrientDirec::odBottom : w.OrientDirec;
        if (w.OrientType == TOrientType::otFlat) {
            QPoint a, b;
            switch (side) {
            case TOrientDirec::odRight:
                a = px(cxw + s / 2 - d, cyw + s / 2);
                b = px(cxw + s / 2, cyw - s / 2);
                break;
            case TOrientDirec::odTop:
                a = px(cxw - s / 2, cyw + s / 2);
                b = px(cxw + s / 2, cyw + s / 2 - d);
                break;
            case TOrientDirec::odLeft:
                a = px(cxw - s / 2, cyw + s / 2);
                b = px(cxw - s / 2 + d, cyw - s / 2);
                break;
            default:
                a = px(cxw - s / 2, cyw - s / 2 + d);
                b = px(cxw + s / 2, cyw - s / 2);
                break;
            }
            p.end();
            map_raster::FillRect(picture_, std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                std::max(a.y(), b.y()), map_raster::ToRgb(clBlack));
            p.begin(&picture_);
        } else if (w.OrientType == TOrientType::otNotch) {
            QPolygon tri;
            switch (side) {
            case TOrientDirec::odRight:
                tri << px(cxw + s / 2 - d, cyw) << px(cxw + s / 2, cyw - d / 2) << px(cxw + s / 2, cyw + d / 2);
                break;
            case TOrientDirec::odTop:
                tri << px(cxw, cyw + s / 2 - d) << px(cxw - d / 2, cyw + s / 2) << px(cxw + d / 2, cyw + s / 2);
                break;
            case TOrientDirec::odLeft:
                tri << px(cxw - s / 2 + d, cyw) << px(cxw - s / 2, cyw - d / 2) << px(cxw - s / 2, cyw + d / 2);
                break;
            default:
                tri << px(cxw, cyw - s / 2 + d) << px(cxw - d / 2, cyw - s / 2) << px(cxw + d / 2, cyw - s / 2);
                break;
            }
            // Cut to the picture first, so that a notch zoomed far beyond it
            // stays within the raster engine's coordinates.
            const QPolygon seen = tri.intersected(QPolygon(picture_.rect().adjusted(-2, -2, 2, 2), true));
            if (!seen.isEmpty())
                p.drawPolygon(seen);
        }
    }
    p.end();

    // The dies whose cells can be seen.
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    w.PixelToWafer(-2, -2, x0, y0);
    w.PixelToWafer(picture_.width() + 2, picture_.height() + 2, x1, y1);
    int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
    if (defect_map_paint::CellRange(std::min(x0, x1), std::max(x0, x1), w.DiePitchX, w.StartX, 0, w.CountX, i0, i1)
        && defect_map_paint::CellRange(
            std::min(y0, y1), std::max(y0, y1), w.DiePitchY, w.StartY, 1, w.CountY, j0, j1)) {
        const QRgb white = map_raster::ToRgb(clWhite);
        const QRgb black = map_raster::ToRgb(clBlack);
        const QRgb silver = map_raster::ToRgb(clSilver);
        const QRgb chosen = map_raster::ToRgb(dieSelectedColor_);
        TRect rect;
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                const int index = j * w.CountX + i;
                if (index >= w.Count())
                    break;
                const TDieData& die = w.Items(index);
                if (!die.EnableFlag)
                    continue;
                w.GetDieRect(i, j, rect);
                const TRect r { rect.Left, rect.Top + 1, rect.Right - 1, rect.Bottom };
                map_raster::FillRect(picture_, r.Left, r.Top, r.Right, r.Bottom, die.SelectFlag ? chosen : silver);
                map_raster::Frame3D(picture_, r, white, black, 1);
            }
        }
    }

    // The origin die, framed when it lies outside the wafer.
    if (originDieVisibled_) {
        TRect rect;
        const int index = w.FindDieAt(w.DiePitchX / 2, w.DiePitchY / 2, rect);
        if (index >= 0) {
            map_raster::FillRect(
                picture_, rect.Left, rect.Top, rect.Right, rect.Bottom, map_raster::ToRgb(originDieColor_));
            if (!w.Items(index).EnableFlag)
                map_raster::Frame3D(picture_, rect, map_raster::ToRgb(clWhite), map_raster::ToRgb(clBlack), 1);
        }
    }
    pictureRect_ = dr;
    pictureValid_ = true;
}

void TDefectMap::DrawDefects(QImage& target, QPoint origin) const
{
    const TWaferData& grid = this->grid();
    if (!(grid.ScaleX > 0.0) || !(grid.ScaleY > 0.0))
        return;
    // The grid's wafer-to-pixel conversion, with the centre and scales taken
    // once: the same rounding, without a call per defect.
    const double cx = static_cast<double>((static_cast<int64_t>(grid.DrawRect.Left) + grid.DrawRect.Right) / 2);
    const double cy = static_cast<double>((static_cast<int64_t>(grid.DrawRect.Top) + grid.DrawRect.Bottom) / 2);
    const double w = target.width();
    const double h = target.height();
    TColor lastColor = colourOf(TDefect {});
    QRgb lastRgb = map_raster::ToRgb(lastColor);
    const TDefectData& all = defects();
    const int n = all.Count();
    // In list order, so a later defect covers an earlier one where they meet.
    for (int i = 0; i < n; ++i) {
        const TDefect& d = all.Items(i);
        if (!d.ShowFlag)
            continue;
        const double left = std::nearbyint((d.PosX + grid.OrgOffsetX) / grid.ScaleX) + cx - 2 - origin.x();
        const double top = -std::nearbyint((d.PosY + grid.OrgOffsetY) / grid.ScaleY) + cy - 2 - origin.y();
        if (!(left + 4 > 0 && top + 4 > 0 && left < w && top < h))
            continue;
        const TColor color = colourOf(d);
        if (color != lastColor) {
            lastColor = color;
            lastRgb = map_raster::ToRgb(color);
        }
        const int l = static_cast<int>(left);
        const int t = static_cast<int>(top);
        map_raster::FillRect(target, l, t, l + 4, t + 4, lastRgb);
    }
}

void TDefectMap::RenderMap(QImage& target)
{
    grid().SetDrawRect(currentDrawRect());
    if (picture_.size() != size() || picture_.format() != QImage::Format_RGB32) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        pictureValid_ = false;
    }
    if (!pictureValid_ || !(pictureRect_ == grid().DrawRect))
        renderPicture();
    if (target.size() != size() || target.format() != QImage::Format_RGB32)
        target = QImage(size(), QImage::Format_RGB32);
    std::copy_n(picture_.constBits(), picture_.sizeInBytes(), target.bits());
    DrawDefects(target, QPoint(0, 0));
}

void TDefectMap::paintEvent(QPaintEvent*)
{
    if (width() < 1 || height() < 1)
        return;
    RenderMap(frame_);
    QPainter p(this);
    p.drawImage(0, 0, frame_);
    if (dieFrame_) {
        p.setPen(QColor(map_raster::ToRgb(dieFrame_->second)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(dieFrame_->first);
    }
    p.end();
    // The markers are child controls and paint themselves over this.
    if (OnPaint)
        OnPaint(this);
}

