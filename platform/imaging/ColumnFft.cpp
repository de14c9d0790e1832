/*
 * Computes the transforms by splitting the length into factors of 2, 3, 4 and 5 and running one
 * pass per factor. plan() chooses the factors and tabulates the roots; transform() only reads
 * them, so a plan must have succeeded first. Each pass reads one buffer and writes the other in an
 * order that leaves the final result sorted, so no separate reordering step is needed. All
 * arithmetic is on lanes, so each operation serves four columns.
 */
#include "platform/imaging/ColumnFft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace imaging
{
namespace
{
using FftLane = ColumnFft::Lane;

// A complex value in each lane.
struct FftPair {
    FftLane r, i;
};
inline FftPair operator+(FftPair a, FftPair b)
{
    return { a.r + b.r, a.i + b.i };
}
inline FftPair operator-(FftPair a, FftPair b)
{
    return { a.r - b.r, a.i - b.i };
}
inline FftPair fftScale(FftPair a, float s)
{
    return { a.r * s, a.i * s };
}
// a times i when sign is +1, times -i when sign is -1.
inline FftPair fftTurn(FftPair a, float sign)
{
    return { -a.i * sign, a.r * sign };
}

} // namespace

bool ColumnFft::plan(int n)
{
    // The tables of an unchanged length are reused. The test for n >= 1 keeps plan(0) from
    // matching the 0 that n_ holds while nothing is prepared.
    if (n >= 1 && n == n_)
        return true;
    passes_.clear();
    twRe_.clear();
    twIm_.clear();
    n_ = 0;
    if (n < 1)
        return false;
    std::vector<int> radices;
    int rest = n;
    // Fours are taken first, so at most one factor 2 remains: 60 gives 4, 3, 5 and 8 gives 4, 2. A
    // length such as 14 leaves 7 over and is refused.
    while (rest % 4 == 0) {
        radices.push_back(4);
        rest /= 4;
    }
    for (const int p : { 2, 3, 5 })
        while (rest % p == 0) {
            radices.push_back(p);
            rest /= p;
        }
    if (rest != 1)
        return false;
    int span = 1;
    for (const int p : radices) {
        Pass pass;
        pass.radix = p;
        pass.span = span;
        // Where this pass's roots start in the shared tables. For 60 the passes have spans 1, 4
        // and 12 and start at 0, 3 and 11.
        pass.twiddles = twRe_.size();
        // The order, r running fastest within k, must match the index k * (P - 1) + r - 1 that
        // fftPass reads with.
        for (int k = 0; k < span; ++k)
            for (int r = 1; r < p; ++r) {
                // The angle and its sine and cosine are taken in double and rounded to float once,
                // so no error builds up from root to root.
                const double a = -2.0 * std::numbers::pi * r * k / (static_cast<double>(span) * p);
                twRe_.push_back(static_cast<float>(std::cos(a)));
                twIm_.push_back(static_cast<float>(std::sin(a)));
            }
        passes_.push_back(pass);
        span *= p;
    }
    n_ = n;
    return true;
}

namespace
{
inline void fftPut(FftLane* dr, FftLane* di, int at, FftPair x)
{
    dr[at] = x.r;
    di[at] = x.i;
}

// One pass of radix P: the transforms of length span, P of them side by
// side, joined into transforms of length span * P.
template <int P>
void fftPass(const FftLane* sr, const FftLane* si, FftLane* dr, FftLane* di, int n, int span, const float* twr,
    const float* twi, float sign)
{
    // The input's j-th of m = n / P places, j = q span + k, goes with the
    // places m apart into the output's places q span P + k + r span.
    const int m = n / P;
    // Source and destination must be separate buffers, since results land on places still to be
    // read. With n = 12, P = 4 and span = 1, m is 3: q = 1 reads places 1, 4, 7 and 10 and writes
    // 4 to 7.
    for (int q = 0; q < m / span; ++q)
        for (int k = 0; k < span; ++k) {
            const int j = q * span + k;
            FftPair v[P];
            for (int r = 0; r < P; ++r)
                v[r] = { sr[j + r * m], si[j + r * m] };
            // For k = 0 every root is 1, so the multiplication is left out; a first pass, with
            // span 1, has no others.
            if (k != 0)
                for (int r = 1; r < P; ++r) {
                    // The tables hold the forward roots; the inverse takes their conjugates.
                    const float wr = twr[k * (P - 1) + r - 1];
                    const float wi = -sign * twi[k * (P - 1) + r - 1];
                    const FftPair a = v[r];
                    v[r] = { a.r * wr - a.i * wi, a.r * wi + a.i * wr };
                }
            const int base = q * span * P + k;
            if constexpr (P == 2) {
                fftPut(dr, di, base, v[0] + v[1]);
                fftPut(dr, di, base + span, v[0] - v[1]);
            } else if constexpr (P == 3) {
                // The roots are -1/2 plus or minus i times sqrt(3)/2, so outputs 1 and 2 share t
                // and differ only in the sign of d.
                const FftPair s = v[1] + v[2];
                const FftPair t = v[0] - fftScale(s, 0.5f);
                const FftPair d = fftTurn(fftScale(v[1] - v[2], 0.866025403784438647f), sign);
                fftPut(dr, di, base, v[0] + s);
                fftPut(dr, di, base + span, t + d);
                fftPut(dr, di, base + 2 * span, t - d);
            } else if constexpr (P == 4) {
                // The roots here are 1, -1, i and -i, so additions and one quarter turn are
                // enough.
                const FftPair a = v[0] + v[2], b = v[0] - v[2], c = v[1] + v[3];
                const FftPair d = fftTurn(v[1] - v[3], sign);
                fftPut(dr, di, base, a + c);
                fftPut(dr, di, base + span, b + d);
                fftPut(dr, di, base + 2 * span, a - c);
                fftPut(dr, di, base + 3 * span, b - d);
            } else {
                // Cosines and sines of 72 and 144 degrees. Output 2 takes the angles doubled, 144
                // and 288 degrees, which swaps the constants and turns the sign of s1.
                constexpr float c1 = 0.309016994374947424f, c2 = -0.809016994374947424f;
                constexpr float s1 = 0.951056516295153572f, s2 = 0.587785252292473129f;
                const FftPair a1 = v[1] + v[4], b1 = v[1] - v[4], a2 = v[2] + v[3], b2 = v[2] - v[3];
                const FftPair t1 = v[0] + fftScale(a1, c1) + fftScale(a2, c2);
                const FftPair t2 = v[0] + fftScale(a1, c2) + fftScale(a2, c1);
                const FftPair u1 = fftTurn(fftScale(b1, s1) + fftScale(b2, s2), sign);
                const FftPair u2 = fftTurn(fftScale(b1, s2) - fftScale(b2, s1), sign);
                fftPut(dr, di, base, v[0] + a1 + a2);
                fftPut(dr, di, base + span, t1 + u1);
                fftPut(dr, di, base + 2 * span, t2 + u2);
                fftPut(dr, di, base + 3 * span, t2 - u2);
                fftPut(dr, di, base + 4 * span, t1 - u1);
            }
        }
}

} // namespace

void ColumnFft::transform(Lane* re, Lane* im, Lane* work, bool inverse) const
{
    const int n = n_;
    const float sign = inverse ? 1.0f : -1.0f; // the sign of the exponent
    FftLane* sr = re;
    FftLane* si = im;
    FftLane* dr = work;
    // The second half of work takes the imaginary parts, hence its 2 * n lanes.
    FftLane* di = work + n;
    for (const Pass& pass : passes_) {
        const float* twr = twRe_.data() + pass.twiddles;
        const float* twi = twIm_.data() + pass.twiddles;
        switch (pass.radix) {
        case 2:
            fftPass<2>(sr, si, dr, di, n, pass.span, twr, twi, sign);
            break;
        case 3:
            fftPass<3>(sr, si, dr, di, n, pass.span, twr, twi, sign);
            break;
        case 4:
            fftPass<4>(sr, si, dr, di, n, pass.span, twr, twi, sign);
            break;
        // plan() makes no radix but 2, 3, 4 and 5, so this is 5.
        default:
            fftPass<5>(sr, si, dr, di, n, pass.span, twr, twi, sign);
            break;
        }
        std::swap(sr, dr);
        std::swap(si, di);
    }
    // After an odd number of passes the result lies in work and is copied back: three passes for
    // 60 need it, two for 16 do not. Length 1 has no pass and keeps its input, which is its own
    // transform.
    if (sr != re)
        for (int y = 0; y < n; ++y) {
            re[y] = sr[y];
            im[y] = si[y];
        }
}
} // namespace imaging
