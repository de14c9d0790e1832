/*
 * Checks the mapping between a picture's own pixels and the pixels it is shown at, in both
 * directions, for points, rectangles and lengths. The parameterised tests run the same checks at
 * full size, where nothing may change, and at 688 of 1000, where rounding matters. The last test
 * covers the picture size attached to a widget, from which the widget's scale is derived.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/vcl/PictureScale.h"

namespace
{
// The large views' picture: 1000 pixels square, shown whole at 688 on a
// screen of 1920 x 1080 and pixel for pixel on 2 x 1280 and 2560.
const QSize kPicture(1000, 1000);
const QSize kShownOn1080(688, 688);

// One row of the point table: the two pixels must map to each other in both directions at the
// given shown size.
struct PointCase {
    QSize shown;
    QPoint shownPixel;
    QPoint picturePixel;
};

class PictureScalePoints : public testing::TestWithParam<PointCase>
{
};

TEST_P(PictureScalePoints, AShownPixelMeansThePicturePixelUnderItsCentreAndBack)
{
    const PointCase& c = GetParam();
    const PictureScale scale(kPicture, c.shown);
    EXPECT_EQ(scale.toPicture(c.shownPixel), c.picturePixel);
    EXPECT_EQ(scale.toShown(c.picturePixel), c.shownPixel);
}

// At 688 the centre of shown pixel 10 is 10.5 * 1000 / 688 = 15.26, so picture pixel 15; the
// centre of 600 gives 872.8, so 872. Back again, 872.5 * 0.688 = 600.3 gives 600. The last pixel,
// 687, gives 999.3 and so stays inside the picture.
INSTANTIATE_TEST_SUITE_P(BothScales, PictureScalePoints,
    testing::Values(PointCase { kPicture, QPoint(0, 0), QPoint(0, 0) },
        PointCase { kPicture, QPoint(500, 500), QPoint(500, 500) },
        PointCase { kPicture, QPoint(999, 3), QPoint(999, 3) },
        PointCase { kShownOn1080, QPoint(0, 0), QPoint(0, 0) },
        PointCase { kShownOn1080, QPoint(344, 344), QPoint(500, 500) },
        PointCase { kShownOn1080, QPoint(687, 687), QPoint(999, 999) },
        PointCase { kShownOn1080, QPoint(687, 0), QPoint(999, 0) },
        PointCase { kShownOn1080, QPoint(10, 600), QPoint(15, 872) }));

TEST(PictureScale, EveryShownPixelComesBackFromThePicturePixelItMeans)
{
    const PictureScale scale(kPicture, kShownOn1080);
    // Exact return holds in this direction only: with 1000 picture pixels on 688 shown ones, some
    // picture pixels must share a shown pixel and cannot all come back.
    for (int x = 0; x < kShownOn1080.width(); ++x) {
        const QPoint picture = scale.toPicture(QPoint(x, x));
        ASSERT_GE(picture.x(), 0);
        ASSERT_LT(picture.x(), kPicture.width());
        ASSERT_EQ(scale.toShown(picture), QPoint(x, x)) << "shown pixel " << x;
    }
}

struct RectCase {
    QSize shown;
    QRect picture;
};

class PictureScaleRects : public testing::TestWithParam<RectCase>
{
};

TEST_P(PictureScaleRects, ARectangleKeepsItsPlaceAndSizeThroughTheScale)
{
    const RectCase& c = GetParam();
    const PictureScale scale(kPicture, c.shown);
    const QRect shown = scale.toShown(c.picture);
    // Shown pixels per picture pixel, 0.688 on the smaller screen. One shown pixel is then 1 /
    // 0.688, about 1.45 picture pixels, which is the tolerance of the way back.
    const double k = static_cast<double>(c.shown.width()) / kPicture.width();
    // For the rectangle at 10 with width 100 the exact values are 6.88 and 68.8, so the left edge
    // may only be rounded to 7, while the width may be 68 or 69.
    EXPECT_NEAR(shown.left(), c.picture.left() * k, 0.5);
    EXPECT_NEAR(shown.width(), c.picture.width() * k, 1.0);
    const QRect back = scale.toPicture(shown);
    // Drawn back on the shown picture, the rectangle is at most one shown
    // pixel off in place and size.
    EXPECT_NEAR(back.left(), c.picture.left(), 1.0 / k);
    EXPECT_NEAR(back.width(), c.picture.width(), 1.0 / k);
    EXPECT_NEAR(back.height(), c.picture.height(), 1.0 / k);
}

INSTANTIATE_TEST_SUITE_P(BothScales, PictureScaleRects,
    testing::Values(RectCase { kPicture, QRect(10, 20, 100, 50) }, RectCase { kPicture, QRect(900, 900, 99, 99) },
        RectCase { kShownOn1080, QRect(10, 20, 100, 50) }, RectCase { kShownOn1080, QRect(900, 900, 99, 99) },
        RectCase { kShownOn1080, QRect(0, 0, 1000, 1000) }));

TEST(PictureScale, AtTheDesignSizeEveryPositionIsThePicturesOwn)
{
    const PictureScale scale(kPicture, kPicture);
    EXPECT_TRUE(scale.isIdentity());
    EXPECT_EQ(scale.toShown(QRect(336, 392, 156, 100)), QRect(336, 392, 156, 100));
    EXPECT_EQ(scale.toPicture(QRect(336, 392, 156, 100)), QRect(336, 392, 156, 100));
    EXPECT_EQ(scale.lengthToShown(50), 50);
}

TEST(PictureScale, AWidgetShowsItsOwnSizeUntilItIsGivenAPictureSize)
{
    QWidget layer;
    layer.resize(kShownOn1080);
    // With no picture size set, the widget's own size serves as the picture size, so the scale is
    // 1.
    EXPECT_TRUE(PictureScaleOf(&layer).isIdentity());
    EXPECT_EQ(PictureSizeOf(&layer), kShownOn1080);
    SetShownPictureSize(&layer, kPicture);
    EXPECT_EQ(PictureSizeOf(&layer), kPicture);
    // The factor is shown size over picture size, 688 / 1000.
    EXPECT_DOUBLE_EQ(PictureScaleOf(&layer).factorX(), 0.688);
    EXPECT_EQ(PictureScaleOf(&layer).toPicture(QPoint(344, 0)), QPoint(500, 0));
    // An invalid size removes the setting, and the widget goes back to showing its own size.
    SetShownPictureSize(&layer, QSize());
    EXPECT_TRUE(PictureScaleOf(&layer).isIdentity());
}
} // namespace
