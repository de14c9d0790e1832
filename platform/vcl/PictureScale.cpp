/*
 * Converts positions, rectangles and lengths between a picture's pixels and the pixels it is shown
 * in, with one factor for each axis. The picture size is kept as a property of the widget, and
 * PictureScaleOf builds a new scale from it and the widget's present size on each call, so a
 * resize needs no update.
 */
#include "platform/vcl/PictureScale.h"

#include <cmath>

#include <QVariant>
#include <QWidget>

namespace
{
constexpr const char* kPictureSizeProperty = "kyrPictureSize";

int floorOf(double v)
{
    // Rounds down below zero too: -0.5 gives -1, where a plain cast would give 0 and pull an
    // outside position in.
    return static_cast<int>(std::floor(v));
}

int nearest(double v)
{
    return static_cast<int>(std::lround(v));
}
} // namespace

PictureScale::PictureScale(QSize picture, QSize shown)
    : picture_(picture)
    , shown_(shown)
{
    if (picture.isEmpty() || shown.isEmpty()) {
        // The size that is not empty stands for both, and the factors stay 1.
        picture_ = shown_ = shown.isEmpty() ? picture : shown;
        return;
    }
    fx_ = static_cast<double>(shown.width()) / picture.width();
    fy_ = static_cast<double>(shown.height()) / picture.height();
}

QPointF PictureScale::toPicture(QPointF shownPoint) const
{
    return QPointF(shownPoint.x() / fx_, shownPoint.y() / fy_);
}

QPoint PictureScale::toPicture(QPoint shownPixel) const
{
    if (isIdentity())
        return shownPixel;
    // At factor 0.5, shown pixel 10 has its centre at 10.5 and gives picture pixel 21.
    return QPoint(floorOf((shownPixel.x() + 0.5) / fx_), floorOf((shownPixel.y() + 0.5) / fy_));
}

QPointF PictureScale::toShown(QPointF picturePoint) const
{
    return QPointF(picturePoint.x() * fx_, picturePoint.y() * fy_);
}

QPoint PictureScale::toShown(QPoint picturePixel) const
{
    if (isIdentity())
        return picturePixel;
    return QPoint(floorOf((picturePixel.x() + 0.5) * fx_), floorOf((picturePixel.y() + 0.5) * fy_));
}

QRect PictureScale::toShown(const QRect& r) const
{
    if (isIdentity())
        return r;
    const int left = nearest(r.left() * fx_);
    const int top = nearest(r.top() * fy_);
    // Taken from the width because QRect::right() is one less. At 0.5, left 10 and width 5 give
    // edges 5 and 8; a neighbour starting at 15 also starts at 8, without gap or overlap.
    const int right = nearest((r.left() + r.width()) * fx_);
    const int bottom = nearest((r.top() + r.height()) * fy_);
    return QRect(left, top, right - left, bottom - top);
}

QRect PictureScale::toPicture(const QRect& r) const
{
    if (isIdentity())
        return r;
    const int left = nearest(r.left() / fx_);
    const int top = nearest(r.top() / fy_);
    const int right = nearest((r.left() + r.width()) / fx_);
    const int bottom = nearest((r.top() + r.height()) / fy_);
    return QRect(left, top, right - left, bottom - top);
}

int PictureScale::lengthToShown(int picturePixels) const
{
    return nearest(picturePixels * fx_);
}

void SetShownPictureSize(QWidget* widget, QSize picture)
{
    // An invalid QVariant removes the property.
    if (widget)
        widget->setProperty(kPictureSizeProperty, picture.isEmpty() ? QVariant() : QVariant(picture));
}

PictureScale PictureScaleOf(const QWidget* widget)
{
    if (!widget)
        return {};
    const QVariant v = widget->property(kPictureSizeProperty);
    // Without a stored size both sizes are equal, which gives the identity.
    return PictureScale(v.isValid() ? v.toSize() : widget->size(), widget->size());
}

QSize PictureSizeOf(const QWidget* widget)
{
    return PictureScaleOf(widget).picture();
}
