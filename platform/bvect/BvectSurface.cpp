// Surface order: the shape is walked in rings that follow its outline. The
// chessboard distance to the outside numbers the rings (1 at the edge); two
// rings whose numbers differ by two never touch, so the contours of the odd
// rings and of the even rings, each traced over one picture, are the rings
// themselves. A ring is walked in the asked turn from its first pixel; a
// pixel no contour passed (a thick corner of a ring) follows its ring on its
// own.
#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "platform/bvect/BvectStrokes.h"

namespace bvect
{

namespace
{

// One walk in the order: a traced contour (set 0 odd rings, 1 even rings)
// or a pixel no contour passed (set 2).
struct SurfacePath {
    int64_t key = 0;
    int startY = 0;
    int startX = 0;
    int set = 0;
    int index = 0;
};

// Twice the signed area in picture coordinates (Y down): positive for a
// clockwise walk as the picture is seen.
int64_t surfaceTwiceArea(const std::vector<cv::Point>& c)
{
    int64_t sum = 0;
    const size_t n = c.size();
    for (size_t k = 0; k < n; ++k) {
        const cv::Point& a = c[k];
        const cv::Point& b = c[(k + 1) % n];
        sum += static_cast<int64_t>(a.x) * b.y - static_cast<int64_t>(b.x) * a.y;
    }
    return sum;
}

} // namespace

void WriteSurfaceOrder(cv::Mat& padded, const Conditions& c, StrokeWriter& writer)
{
    cv::Mat dist;
    cv::distanceTransform(padded, dist, cv::DIST_C, 3, CV_32F);
    cv::Mat region;
    if (c.AreaJump)
        cv::connectedComponents(padded, region, 8, CV_32S);
    // The mask is no longer needed: it takes the odd rings.
    std::array<cv::Mat, 2> rings { padded, cv::Mat(padded.size(), CV_8U) };
    int64_t points = 0;
    int maxLevel = 0;
    for (int y = 0; y < padded.rows; ++y) {
        const float* d = dist.ptr<float>(y);
        uint8_t* o = rings[0].ptr<uint8_t>(y);
        uint8_t* e = rings[1].ptr<uint8_t>(y);
        for (int x = 0; x < padded.cols; ++x) {
            const int v = static_cast<int>(d[x]);
            o[x] = (v & 1) ? 255 : 0;
            e[x] = (v > 0 && (v & 1) == 0) ? 255 : 0;
            points += v > 0;
            maxLevel = std::max(maxLevel, v);
        }
    }
    writer.Expect(points * 4 + (qint64(1) << 20));

    const auto keyOf = [&](int x, int y) {
        const int v = static_cast<int>(dist.at<float>(y, x));
        const int64_t ring = c.StartOutside ? v : maxLevel - v;
        const int64_t part = c.AreaJump ? region.at<int>(y, x) : 0;
        return part * (static_cast<int64_t>(maxLevel) + 1) + ring;
    };

    std::array<std::vector<std::vector<cv::Point>>, 2> contours;
    std::vector<cv::Point> leftovers;
    std::vector<SurfacePath> paths;
    for (int set = 0; set < 2; ++set)
        cv::findContours(rings[static_cast<size_t>(set)], contours[static_cast<size_t>(set)], cv::RETR_LIST,
            cv::CHAIN_APPROX_NONE);
    // The ring pictures are done with: the first keeps what was passed
    // (1: on a traced ring; 2: written).
    cv::Mat seen = rings[0];
    seen.setTo(0);
    for (int set = 0; set < 2; ++set) {
        std::vector<std::vector<cv::Point>>& traced = contours[static_cast<size_t>(set)];
        for (int k = 0; k < static_cast<int>(traced.size()); ++k) {
            std::vector<cv::Point>& ring = traced[static_cast<size_t>(k)];
            const int64_t area = surfaceTwiceArea(ring);
            // Keep the first pixel, walk the other way round.
            if ((area > 0 && c.Anticlockwise) || (area < 0 && !c.Anticlockwise))
                std::reverse(ring.begin() + 1, ring.end());
            for (const cv::Point& q : ring)
                seen.ptr<uint8_t>(q.y)[q.x] = 1;
            paths.push_back({ keyOf(ring.front().x, ring.front().y), ring.front().y, ring.front().x, set, k });
        }
    }
    for (int y = 0; y < padded.rows; ++y) {
        const float* d = dist.ptr<float>(y);
        const uint8_t* s = seen.ptr<uint8_t>(y);
        for (int x = 0; x < padded.cols; ++x) {
            if (d[x] > 0.5f && !s[x]) {
                paths.push_back({ keyOf(x, y), y, x, 2, static_cast<int>(leftovers.size()) });
                leftovers.emplace_back(x, y);
            }
        }
    }
    // Within a ring, paths in the order of their first pixels, top down.
    std::sort(paths.begin(), paths.end(), [](const SurfacePath& a, const SurfacePath& b) {
        return std::tie(a.key, a.startY, a.startX, a.set, a.index) < std::tie(b.key, b.startY, b.startX, b.set, b.index);
    });
    const auto write = [&](const cv::Point& q) {
        uint8_t& s = seen.ptr<uint8_t>(q.y)[q.x];
        if (s == 2)
            return;
        s = 2;
        writer.Add(q.x - 1, q.y - 1);
    };
    for (const SurfacePath& p : paths) {
        if (writer.Overflow())
            return;
        if (p.set == 2) {
            write(leftovers[static_cast<size_t>(p.index)]);
            continue;
        }
        for (const cv::Point& q : contours[static_cast<size_t>(p.set)][static_cast<size_t>(p.index)])
            write(q);
    }
}

} // namespace bvect
