#pragma once
// OpenCV views of the program's 8-bit grey pictures.

#include <QImage>

#include <opencv2/core.hpp>

namespace imaging
{

// A cv::Mat over the picture's own pixels (no copy): writes through it change
// the picture, and it lives no longer than the picture's buffer.
inline cv::Mat GreyMatOf(QImage& img)
{
    return cv::Mat(img.height(), img.width(), CV_8U, img.bits(), static_cast<size_t>(img.bytesPerLine()));
}

} // namespace imaging
