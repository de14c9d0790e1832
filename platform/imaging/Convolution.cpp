#include "platform/imaging/Convolution.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

void Hconvolv(const uint8_t* source, uint8_t* dest, int width, int height, const int32_t* kernel, int n)
{
    if (!source || !dest || !kernel || n <= 0 || width < n || height < n)
        return;
    const int h = n / 2;
    int64_t kernelSum = 0;
    cv::Mat k(n, n, CV_64F);
    for (int i = 0; i < n * n; ++i) {
        k.at<double>(i / n, i % n) = kernel[i];
        kernelSum += kernel[i];
    }
    const double divisor = kernelSum > 0 ? static_cast<double>(kernelSum) : 1.0;

    const cv::Mat src(height, width, CV_8U, const_cast<uint8_t*>(source));
    // Sums in double are exact integers here, so the truncation below is exact.
    cv::Mat sums;
    cv::filter2D(src, sums, CV_64F, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
    for (int r = h; r < height - h; ++r) {
        const double* s = sums.ptr<double>(r);
        uint8_t* d = dest + static_cast<size_t>(r) * static_cast<size_t>(width);
        for (int c = h; c < width - h; ++c) {
            const double q = std::trunc(s[c] / divisor);
            d[c] = static_cast<uint8_t>(std::clamp(q, 0.0, 255.0));
        }
    }
}
