#include "platform/imaging/AreaShrink.h"

#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace imaging
{

void ShrinkByArea(const cv::Mat& src, cv::Mat& dst)
{
    CV_Assert(src.type() == CV_8U && dst.type() == CV_8U && !dst.empty());
    const int fx = src.cols / dst.cols;
    const int fy = src.rows / dst.rows;
    // Column sums of up to 257 rows of bytes fit in 16 bits. Halving both
    // ways the library rounds halves up, in a path of its own.
    if (fx < 1 || fy < 1 || fx * dst.cols != src.cols || fy * dst.rows != src.rows || fy > 257
        || (fx == 2 && fy == 2)) {
        cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
        return;
    }
    // The library's own arithmetic: the block's integer sum times the float
    // reciprocal of its area, rounded to the nearest (half to even).
    const float scale = 1.f / static_cast<float>(fx * fy);
    const int width = src.cols;
    std::vector<uint16_t> sums(static_cast<size_t>(width));
    uint16_t* col = sums.data();
    for (int dy = 0; dy < dst.rows; ++dy) {
        const uint8_t* first = src.ptr<uint8_t>(dy * fy);
        for (int x = 0; x < width; ++x)
            col[x] = first[x];
        for (int k = 1; k < fy; ++k) {
            const uint8_t* row = src.ptr<uint8_t>(dy * fy + k);
            for (int x = 0; x < width; ++x)
                col[x] = static_cast<uint16_t>(col[x] + row[x]);
        }
        uint8_t* out = dst.ptr<uint8_t>(dy);
        for (int dx = 0; dx < dst.cols; ++dx) {
            int sum = 0;
            for (int k = 0; k < fx; ++k)
                sum += col[dx * fx + k];
            out[dx] = cv::saturate_cast<uint8_t>(static_cast<float>(sum) * scale);
        }
    }
}

} // namespace imaging
