#pragma once
// How a picture of a fixed size in its own pixels is shown in a widget of
// another size: on a screen too narrow for the design, a picture window shows
// its whole picture scaled down rather than its middle. Every mouse position
// on a picture layer goes through toPicture before it means anything, and
// everything drawn at a picture position goes through toShown, so that areas,
// moves and measurements keep their size in the picture's pixels (and so in
// micrometres) whatever size the picture is shown at.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

class QWidget;

class PictureScale
{
public:
    // Shown pixel for pixel.
    PictureScale() = default;
    // A picture of `picture` pixels shown in `shown` pixels; an empty size
    // on either side shows it pixel for pixel.
    PictureScale(QSize picture, QSize shown);

    [[nodiscard]] QSize picture() const { return picture_; }
    [[nodiscard]] QSize shown() const { return shown_; }
    // Shown pixels per picture pixel, across and down.
    [[nodiscard]] double factorX() const { return fx_; }
    [[nodiscard]] double factorY() const { return fy_; }
    [[nodiscard]] bool isIdentity() const { return fx_ == 1.0 && fy_ == 1.0; }

    // The picture pixel under a shown pixel (the one its centre falls in).
    [[nodiscard]] QPoint toPicture(QPoint shownPixel) const;
    [[nodiscard]] QPointF toPicture(QPointF shownPoint) const;
    // Where a picture pixel's corner (its top left) is shown.
    [[nodiscard]] QPointF toShown(QPointF picturePoint) const;
    // The shown pixel of a picture pixel (the one its centre falls in).
    [[nodiscard]] QPoint toShown(QPoint picturePixel) const;
    // The shown pixels a picture rectangle covers, and back; the rectangle's
    // edges map as corners, so a rectangle keeps its size through the scale.
    [[nodiscard]] QRect toShown(const QRect& pictureRect) const;
    [[nodiscard]] QRect toPicture(const QRect& shownRect) const;
    // A length in picture pixels shown, across (lengths of marks and steps).
    [[nodiscard]] int lengthToShown(int picturePixels) const;

private:
    QSize picture_;
    QSize shown_;
    double fx_ = 1.0;
    double fy_ = 1.0;
};

// The picture size a widget shows scaled to its own size, kept on the widget
// (a picture layer: a scan control or an overlay over it). A widget without
// one shows its picture pixel for pixel at its own size.
void SetShownPictureSize(QWidget* widget, QSize picture);
[[nodiscard]] PictureScale PictureScaleOf(const QWidget* widget);
// The picture's size in its own pixels: the one set, else the widget's size.
[[nodiscard]] QSize PictureSizeOf(const QWidget* widget);
