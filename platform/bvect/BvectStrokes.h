#pragma once
// The converter's inner parts shared by its raster and surface orders: the
// writer that cuts the ordered points into strokes, and the surface order.

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QtEndian>
#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // along Y. After its first point a line only moves along itself, so
    // only that distance is checked; the writer's state is kept in locals
    // meanwhile, since the byte stores could otherwise stand for any field.
    template <bool AlongX> void AddLine(const int* ks, int n, int line)
    {
        if (n == 0)
            return;
        AlongX ? Add(ks[0], line) : Add(line, ks[0]);
        if (overflow_)
            return;
        qint64 used = used_;
        uint32_t count = count_;
        uint8_t* data = data_;
        qint64 size = size_;
        const int dist = c_.BlankingDistance;
        const uint32_t fixed = AlongX ? static_cast<uint16_t>(static_cast<int16_t>(c_.PlacementY - line * c_.DotInterval))
                                      : static_cast<uint16_t>(static_cast<int16_t>(c_.PlacementX + line * c_.DotInterval));
        const int base = AlongX ? c_.PlacementX : c_.PlacementY;
        const int step = AlongX ? c_.DotInterval : -c_.DotInterval;
        int prev = ks[0];
        int written = 0;
#if defined(__SSE2__)
        // Four points at a time while none of them jumps and the room holds
        // them: the points of a line mostly lie next to one another. Each
        // word is worked out in 16 bits, as the wire keeps it.
        const __m128i distance = _mm_set1_epi32(dist);
        const __m128i lowest = _mm_set1_epi32(-dist);
        const __m128i stepWords = _mm_set1_epi32(step);
        const __m128i baseWords = _mm_set1_epi32(base);
        const __m128i lowWord = _mm_set1_epi32(0xFFFF);
        const __m128i fixedWord = _mm_set1_epi32(static_cast<int>(AlongX ? fixed << 16 : fixed));
        const bool wide = dist >= 0;
#endif
        for (int k = 1; k < n; ++k) {
#if defined(__SSE2__)
            if (wide) {
                while (k + 4 <= n && used + 16 <= size) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ks + k));
                    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ks + k - 1));
                    const __m128i d = _mm_sub_epi32(v, before);
                    const __m128i jumps = _mm_or_si128(_mm_cmpgt_epi32(d, distance), _mm_cmplt_epi32(d, lowest));
                    if (_mm_movemask_epi8(jumps) != 0)
                        break;
                    const __m128i moving
                        = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(v, stepWords), baseWords), lowWord);
                    const __m128i words
                        = _mm_or_si128(AlongX ? moving : _mm_slli_epi32(moving, 16), fixedWord);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + used), words);
                    used += 16;
                    count += 4;
                    written += 4;
                    k += 4;
                }
                prev = ks[k - 1];
                if (k >= n)
                    break;
            }
#endif
            const int v = ks[k];
            if (std::abs(v - prev) > dist || used + 4 > size) [[unlikely]] {
                used_ = used;
                count_ = count;
                points_ += written;
                written = 0;
                AlongX ? Add(v, line) : Add(line, v);
                if (overflow_)
                    return;
                used = used_;
                count = count_;
                data = data_;
                size = size_;
                prev = v;
                continue;
            }
            const uint32_t moving = static_cast<uint16_t>(static_cast<int16_t>(base + v * step));
            const uint32_t word = qToLittleEndian(AlongX ? (moving | fixed << 16) : (fixed | moving << 16));
            std::memcpy(data + used, &word, 4);
            used += 4;
            ++count;
            ++written;
            prev = v;
        }
        used_ = used;
        count_ = count;
        points_ += written;
        lastI_ = AlongX ? prev : line;
        lastJ_ = AlongX ? line : prev;
    }

    // Writes the count of the last stroke and trims the data to what was written.
    void Finish()
    {
        closeStroke();
        out_.resize(used_);
    }

    // Room for `bytes` of data, so that it need not grow by copies, lent
    // meanwhile for a working picture: a page of fresh memory costs a fault,
    // so a picture laid there pages in the memory the data then fills. The
    // loan ends with the first point added; until then nothing may reserve
    // room (the data would move away from under the picture).
    [[nodiscard]] void* Lend(qint64 bytes)
    {
        out_.reserve(bytes);
        return out_.data();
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
        if (out_.capacity() >= used_ + bytes)
            size_ = std::min<qint64>(size_, out_.capacity());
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

// The rings of a binary grid mask (CV_8U, 0 or 255, with an empty border of
// one pixel) in surface order. The mask is used up.
void WriteSurfaceOrder(cv::Mat& padded, const Conditions& c, StrokeWriter& writer);

} // namespace bvect
