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

// An 8-bit grey copy of any picture, with its own pixels.
inline cv::Mat GreyCopyOf(const QImage& img)
{
    QImage grey = img.convertToFormat(QImage::Format_Grayscale8);
    return GreyMatOf(grey).clone();
}

// A picture with its own pixels of an 8-bit grey matrix.
inline QImage PictureOfGrey(const cv::Mat& grey)
{
    return QImage(grey.data, grey.cols, grey.rows, static_cast<qsizetype>(grey.step), QImage::Format_Grayscale8)
        .copy();
}

} // namespace imaging
