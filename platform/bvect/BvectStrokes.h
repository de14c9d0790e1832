#pragma once
// The converter's inner parts shared by its raster and surface orders: the
// writer that cuts the ordered points into strokes, and the surface order.

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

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
    StrokeWriter(const Conditions& c, std::vector<uint8_t>& out)
        : c_(c)
        , out_(out)
        , used_(out.size())
    {
    }

    void Add(int i, int j)
    {
        if (count_ == 0 || std::max(std::abs(i - lastI_), std::abs(j - lastJ_)) > c_.BlankingDistance)
            open();
        lastI_ = i;
        lastJ_ = j;
        const int32_t x = c_.PlacementX + i * c_.DotInterval;
        const int32_t y = c_.PlacementY - j * c_.DotInterval;
        room(4);
        put(used_, static_cast<uint16_t>(static_cast<int16_t>(x)));
        put(used_ + 2, static_cast<uint16_t>(static_cast<int16_t>(y)));
        used_ += 4;
        ++count_;
    }

    // Writes the count of the last stroke and trims the data to what was written.
    void Finish()
    {
        closeStroke();
        out_.resize(used_);
    }

private:
    void closeStroke()
    {
        if (count_ == 0)
            return;
        put(header_ + 2, static_cast<uint16_t>(count_ >> 16));
        put(header_ + 4, static_cast<uint16_t>(count_ & 0xFFFF));
    }

    // The data grows in large steps; points are written in place.
    void room(size_t bytes)
    {
        if (used_ + bytes <= out_.size())
            return;
        size_t want = std::max<size_t>(out_.size() * 2, used_ + bytes + 65536);
        if (out_.capacity() >= used_ + bytes)
            want = std::min(want, out_.capacity());
        out_.resize(want);
    }

    void open()
    {
        closeStroke();
        room(kStrokeHeaderBytes);
        header_ = used_;
        used_ += kStrokeHeaderBytes;
        put(header_, kStrokeMagic);
        put(header_ + 6, static_cast<uint16_t>(c_.BeamTime >> 16));
        put(header_ + 8, static_cast<uint16_t>(c_.BeamTime & 0xFFFF));
        put(header_ + 10, c_.BlankBit ? kStrokeBlanked : 0);
        put(header_ + 12, c_.BWait);
        put(header_ + 14, c_.SWait);
        count_ = 0;
    }

    void put(size_t at, uint16_t v)
    {
        out_[at] = static_cast<uint8_t>(v & 0xFF);
        out_[at + 1] = static_cast<uint8_t>(v >> 8);
    }

    const Conditions& c_;
    std::vector<uint8_t>& out_;
    size_t header_ = 0;
    size_t used_ = 0;
    uint32_t count_ = 0;
    int lastI_ = 0;
    int lastJ_ = 0;
};

// The rings of a binary grid mask (CV_8U, 0 or 255) in surface order.
void WriteSurfaceOrder(const cv::Mat& mask, const Conditions& c, StrokeWriter& writer);

} // namespace bvect
