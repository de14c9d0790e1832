#pragma once
// Dense matrices and least-squares fits by the normal equations. Results that
// are integers: 0 success, -1 singular system (FitLine: 1). A fit that fails
// leaves its outputs as they were.

#include <cstddef>
#include <cstdint>
#include <vector>

using TMatrix = std::vector<std::vector<double>>;

// Sizes a matrix rows x columns, all zero.
[[nodiscard]] TMatrix MakeMatrix(size_t rows, size_t columns);

// Copies rows x columns elements; dst is sized by the caller (grown when short).
void MatCopy(uint16_t rows, uint16_t columns, const TMatrix& src, TMatrix& dst);
// result (sized here) = left (n x m) * right (m x p).
void MatMultiply(uint16_t n, uint16_t m, uint16_t p, const TMatrix& left, const TMatrix& right, TMatrix& result);
// result (sized here, columns x rows) = transpose of src.
void MatTranspose(uint16_t rows, uint16_t columns, const TMatrix& src, TMatrix& result);
[[nodiscard]] double MatDeterminant(uint16_t n, const TMatrix& matrix);
// n from 1 to 45; result sized n x n by the caller. 0 with the inverse, or -1
// with result untouched.
constexpr uint16_t kMaxInverseSize = 45;
[[nodiscard]] int MatInverse(uint16_t n, const TMatrix& matrix, TMatrix& result);

// y = intercept + slope * x. Returns MatInverse's 0, or 1 when singular.
[[nodiscard]] int FitLine(uint32_t count, const double* x, const double* y, double& intercept, double& slope);
// level = sum(v^2) / sum(v), slope = 0. Returns -1, outputs untouched, when
// the sums give no level (all values zero, or values summing to zero).
[[nodiscard]] int FitLevel(uint32_t count, const double* v, double& level, double& slope);
[[nodiscard]] int FitCircle(uint32_t count, const double* x, const double* y, double& centreX, double& centreY,
                            double& radius);
// y = c0 + c1 x + ... + c(m-1) x^(m-1); coefficients has room for m values.
[[nodiscard]] int FitPolynomial(uint16_t m, uint32_t count, const double* x, const double* y, double* coefficients);
// z = c0 x + c1 y + c2.
[[nodiscard]] int FitPlane(uint32_t count, const double* x, const double* y, const double* z, double* coefficients);
// u = a0 x + a1 y + a2, v = b0 x + b1 y + b2.
[[nodiscard]] int FitAffine(uint32_t count, const double* x, const double* y, const double* u, const double* v,
                            double* uCoefficients, double* vCoefficients);
