#pragma once
// Normalised pattern search shared by the scan control's search models and
// the image library's pattern models.

#include <opencv2/core.hpp>

namespace imaging
{

struct TemplateMatch {
    bool Valid = false; // false when the region is smaller than the model
    double X = 0.0; // the model's centre ((size - 1) / 2 from its top-left pixel) at the best place, sub-pixel
    double Y = 0.0;
    double Score = 0.0; // normalised correlation, -1 ... 1
};

// The best place of model in region by normalised correlation, refined by a
// parabola through the best score and its neighbours in each axis. A mask
// (the model's size, non-zero where a pixel counts) may be given.
[[nodiscard]] TemplateMatch FindTemplate(const cv::Mat& region, const cv::Mat& model, const cv::Mat& mask = cv::Mat());

// The sums of an 8-bit picture's pixels and of their squares over the window
// of w x h pixels at every place the window lies wholly in it (CV_64F, rows -
// h + 1 by cols - w + 1): the same values an integral image's four corners
// give, as exact integers, without the two full-size integral images.
void WindowSums(const cv::Mat& picture, int w, int h, cv::Mat& sums, cv::Mat& squares);

} // namespace imaging
