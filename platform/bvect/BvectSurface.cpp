// Surface order: the shape is walked in rings that follow its outline. The
// chessboard distance to the outside numbers the rings (1 at the edge); two
// rings whose numbers differ by two never touch, so the contours of the odd
// rings and of the even rings, each traced over one picture, are the rings
// themselves. A ring is walked in the asked turn from its first pixel; a
// pixel no contour passed (a thick corner of a ring) follows its ring on its
// own.
#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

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

// The odd rings, kept while the even ones are traced: each ring as its
// first pixel and one byte a step to the next pixel, so that they hold an
// eighth of the memory of the traced point lists, which go back to the
// allocator for the even rings' lists to take. A step to a pixel that is no
// neighbour of the last (a traced ring has none) keeps the pixel itself.
class PackedRings
{
public:
    void Reserve(size_t rings, size_t pixels)
    {
        rings_.reserve(rings);
        steps_.reserve(pixels);
    }

    // The ring's pixels in their order, or its first one and then the
    // others backwards.
    void Add(const std::vector<cv::Point>& ring, bool reversed)
    {
        rings_.push_back({ ring.front(), steps_.size(), far_.size() });
        const size_t n = ring.size();
        cv::Point last = ring.front();
        for (size_t i = 1; i < n; ++i) {
            const cv::Point& q = reversed ? ring[n - i] : ring[i];
            const int dx = q.x - last.x;
            const int dy = q.y - last.y;
            if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && (dx != 0 || dy != 0)) {
                steps_.push_back(static_cast<uint8_t>((dy + 1) * 3 + dx + 1));
            } else {
                steps_.push_back(kFar);
                far_.push_back(q);
            }
            last = q;
        }
    }

    [[nodiscard]] size_t Count() const { return rings_.size(); }

    // Hands each pixel of ring k to f, in the order they were added.
    template <class F> void ForEach(size_t k, F&& f) const
    {
        static constexpr int kDx[] = { -1, 0, 1, -1, 0, 1, -1, 0, 1 };
        static constexpr int kDy[] = { -1, -1, -1, 0, 0, 0, 1, 1, 1 };
        const Ring& r = rings_[k];
        const size_t end = k + 1 < rings_.size() ? rings_[k + 1].step : steps_.size();
        size_t far = r.far;
        cv::Point q = r.first;
        f(q);
        for (size_t i = r.step; i < end; ++i) {
            const uint8_t s = steps_[i];
            if (s == kFar) {
                q = far_[far++];
            } else {
                q.x += kDx[s];
                q.y += kDy[s];
            }
            f(q);
        }
    }

private:
    static constexpr uint8_t kFar = 4; // the step that does not move
    struct Ring {
        cv::Point first;
        size_t step;
        size_t far;
    };
    std::vector<Ring> rings_;
    std::vector<uint8_t> steps_;
    std::vector<cv::Point> far_;
};

} // namespace

void WriteSurfaceOrder(cv::Mat& padded, const Conditions& c, StrokeWriter& writer)
{
    // Room for a point of every pixel, with the distance picture (as many
    // floats) laid there until the first point is written.
    const qint64 pixels = static_cast<qint64>(padded.rows) * padded.cols;
    static_assert(sizeof(float) == 4);
    cv::Mat dist(padded.size(), CV_32F, writer.Lend(pixels * 4 + (qint64(1) << 20)));
    cv::distanceTransform(padded, dist, cv::DIST_C, 3, CV_32F);
    cv::Mat region;
    if (c.AreaJump)
        cv::connectedComponents(padded, region, 8, CV_32S);
    // The mask is no longer needed: it takes the odd rings, and once they
    // are traced, the even ones. The two ring pictures share it, and the
    // odd rings' lists are packed before the even ones are traced, so that
    // a conversion takes as little fresh memory as it can: every page of
    // it is a fault.
    int maxLevel = 0;
    for (int y = 0; y < padded.rows; ++y) {
        const float* d = dist.ptr<float>(y);
        uint8_t* o = padded.ptr<uint8_t>(y);
        for (int x = 0; x < padded.cols; ++x) {
            const int v = static_cast<int>(d[x]);
            o[x] = (v & 1) ? 255 : 0;
            maxLevel = std::max(maxLevel, v);
        }
    }

    const auto keyOf = [&](int x, int y) {
        const int v = static_cast<int>(dist.at<float>(y, x));
        const int64_t ring = c.StartOutside ? v : maxLevel - v;
        const int64_t part = c.AreaJump ? region.at<int>(y, x) : 0;
        return part * (static_cast<int64_t>(maxLevel) + 1) + ring;
    };
    // Keep the first pixel, walk the other way round.
    const auto turnsBack = [&c](const std::vector<cv::Point>& ring) {
        const int64_t area = surfaceTwiceArea(ring);
        return (area > 0 && c.Anticlockwise) || (area < 0 && !c.Anticlockwise);
    };

    std::vector<SurfacePath> paths;
    PackedRings odd;
    {
        std::vector<std::vector<cv::Point>> traced;
        cv::findContours(padded, traced, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        size_t onRings = 0;
        for (const std::vector<cv::Point>& ring : traced)
            onRings += ring.size();
        odd.Reserve(traced.size(), onRings);
        for (int k = 0; k < static_cast<int>(traced.size()); ++k) {
            const std::vector<cv::Point>& ring = traced[static_cast<size_t>(k)];
            odd.Add(ring, turnsBack(ring));
            paths.push_back({ keyOf(ring.front().x, ring.front().y), ring.front().y, ring.front().x, 0, k });
        }
    }
    for (int y = 0; y < padded.rows; ++y) {
        const float* d = dist.ptr<float>(y);
        uint8_t* e = padded.ptr<uint8_t>(y);
        for (int x = 0; x < padded.cols; ++x) {
            const int v = static_cast<int>(d[x]);
            e[x] = (v > 0 && (v & 1) == 0) ? 255 : 0;
        }
    }
    std::vector<std::vector<cv::Point>> even;
    std::vector<cv::Point> leftovers;
    cv::findContours(padded, even, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    // The ring picture is done with: it keeps what was passed (1: on a
    // traced ring; 2: written).
    cv::Mat seen = padded;
    seen.setTo(0);
    const auto mark = [&seen](const cv::Point& q) { seen.ptr<uint8_t>(q.y)[q.x] = 1; };
    for (size_t k = 0; k < odd.Count(); ++k)
        odd.ForEach(k, mark);
    for (int k = 0; k < static_cast<int>(even.size()); ++k) {
        std::vector<cv::Point>& ring = even[static_cast<size_t>(k)];
        if (turnsBack(ring))
            std::reverse(ring.begin() + 1, ring.end());
        for (const cv::Point& q : ring)
            mark(q);
        paths.push_back({ keyOf(ring.front().x, ring.front().y), ring.front().y, ring.front().x, 1, k });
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
        } else if (p.set == 0) {
            odd.ForEach(static_cast<size_t>(p.index), write);
        } else {
            for (const cv::Point& q : even[static_cast<size_t>(p.index)])
                write(q);
        }
    }
}

} // namespace bvect
