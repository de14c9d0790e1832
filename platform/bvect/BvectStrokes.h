#pragma once
// The converter's inner parts shared by its raster and surface orders: the
// writer that cuts the ordered points into strokes, and the surface order.

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <opencv2/core.hpp>

#include "platform/bvect/Bvect.h"

namespace bvect
{

// Appends points in scan order (grid coordinates: column i from the left,
// row j from the top) as DAC points; a jump beyond the blanking distance
// opens a new stroke.
class StrokeWriter
{
public:
    // Writes at most `limit` bytes; past that it stops and reports Overflow.
    StrokeWriter(const Conditions& c, QByteArray& out, qint64 limit)
        : c_(c)
        , out_(out)
        , limit_(limit)
    {
        out_.resize(0);
    }

    [[gnu::always_inline]] void Add(int i, int j)
    {
        if (count_ == 0 || std::max(std::abs(i - lastI_), std::abs(j - lastJ_)) > c_.BlankingDistance) [[unlikely]] {
            if (!open())
                return;
        } else if (used_ + 4 > size_) [[unlikely]] {
            if (!room(4))
                return;
        }
        lastI_ = i;
        lastJ_ = j;
        const auto x = static_cast<uint16_t>(static_cast<int16_t>(c_.PlacementX + i * c_.DotInterval));
        const auto y = static_cast<uint16_t>(static_cast<int16_t>(c_.PlacementY - j * c_.DotInterval));
        uint8_t* at = data_ + used_;
        at[0] = static_cast<uint8_t>(x);
        at[1] = static_cast<uint8_t>(x >> 8);
        at[2] = static_cast<uint8_t>(y);
        at[3] = static_cast<uint8_t>(y >> 8);
        used_ += 4;
        ++count_;
        ++points_;
    }

    // The points of one raster line: (ks[n], line) along X, (line, ks[n])
    // along Y. The writer's state is kept in locals meanwhile, since the
    // byte stores could otherwise stand for any of its fields.
    void AddLine(const int* ks, int n, int line, bool alongX)
    {
        qint64 used = used_;
        uint32_t count = count_;
        int64_t points = points_;
        int li = lastI_;
        int lj = lastJ_;
        const int dist = c_.BlankingDistance;
        const int step = c_.DotInterval;
        const int px = c_.PlacementX;
        const int py = c_.PlacementY;
        uint8_t* data = data_;
        qint64 size = size_;
        for (int k = 0; k < n; ++k) {
            const int i = alongX ? ks[k] : line;
            const int j = alongX ? line : ks[k];
            if (count == 0 || std::max(std::abs(i - li), std::abs(j - lj)) > dist || used + 4 > size) [[unlikely]] {
                used_ = used;
                count_ = count;
                points_ = points;
                lastI_ = li;
                lastJ_ = lj;
                Add(i, j);
                used = used_;
                count = count_;
                points = points_;
                li = lastI_;
                lj = lastJ_;
                data = data_;
                size = size_;
                if (overflow_)
                    return;
                continue;
            }
            li = i;
            lj = j;
            const auto x = static_cast<uint16_t>(static_cast<int16_t>(px + i * step));
            const auto y = static_cast<uint16_t>(static_cast<int16_t>(py - j * step));
            uint8_t* at = data + used;
            at[0] = static_cast<uint8_t>(x);
            at[1] = static_cast<uint8_t>(x >> 8);
            at[2] = static_cast<uint8_t>(y);
            at[3] = static_cast<uint8_t>(y >> 8);
            used += 4;
            ++count;
            ++points;
        }
        used_ = used;
        count_ = count;
        points_ = points;
        lastI_ = li;
        lastJ_ = lj;
    }

    // Writes the count of the last stroke and trims the data to what was written.
    void Finish()
    {
        closeStroke();
        out_.resize(used_);
    }

    [[nodiscard]] bool Overflow() const { return overflow_; }
    [[nodiscard]] int64_t Points() const { return points_; }

private:
    void closeStroke()
    {
        if (count_ == 0)
            return;
        put(header_ + 2, static_cast<uint16_t>(count_ >> 16));
        put(header_ + 4, static_cast<uint16_t>(count_ & 0xFFFF));
    }

    // The data grows in large steps up to the limit, without being cleared
    // first; points are written in place.
    [[gnu::noinline]] bool room(qint64 bytes)
    {
        if (used_ + bytes <= size_)
            return true;
        if (used_ + bytes > limit_) {
            overflow_ = true;
            return false;
        }
        size_ = std::min(limit_, std::max<qint64>(size_ * 2, used_ + bytes + (qint64(1) << 20)));
        out_.resize(size_);
        data_ = reinterpret_cast<uint8_t*>(out_.data());
        return true;
    }

    [[gnu::noinline]] bool open()
    {
        if (overflow_ || !room(kStrokeHeaderBytes + 4))
            return false;
        closeStroke();
        header_ = used_;
        used_ += kStrokeHeaderBytes;
        put(header_, kStrokeMagic);
        put(header_ + 6, static_cast<uint16_t>(c_.BeamTime >> 16));
        put(header_ + 8, static_cast<uint16_t>(c_.BeamTime & 0xFFFF));
        put(header_ + 10, c_.BlankBit ? kStrokeBlanked : 0);
        put(header_ + 12, c_.BWait);
        put(header_ + 14, c_.SWait);
        count_ = 0;
        return true;
    }

    void put(qint64 at, uint16_t v)
    {
        data_[at] = static_cast<uint8_t>(v & 0xFF);
        data_[at + 1] = static_cast<uint8_t>(v >> 8);
    }

    const Conditions& c_;
    QByteArray& out_;
    qint64 limit_;
    uint8_t* data_ = nullptr;
    qint64 size_ = 0;
    qint64 header_ = 0;
    qint64 used_ = 0;
    uint32_t count_ = 0;
    int64_t points_ = 0;
    int lastI_ = 0;
    int lastJ_ = 0;
    bool overflow_ = false;
};

// The rings of a binary grid mask (CV_8U, 0 or 255) in surface order.
void WriteSurfaceOrder(const cv::Mat& mask, const Conditions& c, StrokeWriter& writer);

} // namespace bvect
