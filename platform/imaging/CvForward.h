#pragma once
// Declarations of the few OpenCV types that headers name only in function
// signatures, behind pointers or references. The OpenCV headers are several
// megabytes of templates: a header that includes them makes every source that
// includes it pay for them, though most of those sources never touch an image.
// The names are those of opencv2/core/types.hpp and opencv2/core/mat.hpp; a
// source that works with the values includes <opencv2/core.hpp> itself.

namespace cv
{
class Mat;
template <typename T> class Point_;
template <typename T> class Size_;
template <typename T> class Rect_;
using Point2d = Point_<double>;
using Size = Size_<int>;
using Rect = Rect_<int>;
} // namespace cv
