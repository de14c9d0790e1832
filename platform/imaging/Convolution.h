#pragma once
// Convolution of an 8-bit picture with a square integer kernel.
//
// The kernel (n × n, row-major, n odd) is laid over each pixel's
// neighbourhood as written: entry (i, j) weighs the pixel i - n/2 rows and
// j - n/2 columns away. Normalisation: the weighted sum is divided by the sum
// of the kernel when that sum is positive, otherwise taken as it is; the
// quotient is truncated toward zero and then held within 0 … 255. Truncation
// makes any constant kernel give exactly the truncated box mean.
//
// Only pixels at least n/2 from every edge are written (the caller pads the
// picture); the border rows and columns of dest are left as they were.

#include <cstdint>

void Hconvolv(const uint8_t* source, uint8_t* dest, int width, int height, const int32_t* kernel, int n);
