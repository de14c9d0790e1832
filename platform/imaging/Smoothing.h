#pragma once
// Smoothing a picture of one byte a pixel with a square integer kernel and
// keeping only the part where the kernel fits: the r-pixel border (r = n / 2)
// is cut off, so the picture loses 2r pixels each way and moves r pixels up
// and left.

#include <cstdint>

class QImage;

// Smooths `picture` (8 bits a pixel: grey or a grey palette) in place with the
// n × n kernel (row order). A picture must be more than 2r + 1 pixels high and
// more than 2r pixels wide: one exactly 2r + 1 wide keeps a one-pixel column,
// while a narrower one would be left with no pixels or fewer than none. A
// picture outside these limits is refused and left as it is. False when
// refused (also for an even or non-positive n, or a picture of another depth).
bool SmoothInterior(QImage& picture, const int32_t* kernel, int n);
