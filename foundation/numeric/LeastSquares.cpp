/*
 * Provides dense matrix operations and fits lines, circles, polynomials, planes and affine maps to
 * points. A fit describes each point as a row of known factors and right-hand values, and
 * solveNormal sums these into a small square system, inverts it and multiplies out the
 * coefficients. The matrix routines flatten their input into row-major scratch storage and use the
 * same determinant and inversion code. FitLevel stands apart and needs only two sums. Outputs are
 * written after the solution succeeds, so a failure leaves them alone.
 */
#include "foundation/numeric/LeastSquares.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

TMatrix MakeMatrix(size_t rows, size_t columns)
{
    return TMatrix(rows, std::vector<double>(columns, 0.0));
}

void MatCopy(uint16_t rows, uint16_t columns, const TMatrix& src, TMatrix& dst)
{
    // The target grows but never shrinks, so rows and columns beyond the copied block keep their
    // contents. The source must hold at least rows x columns values.
    if (dst.size() < rows)
        dst.resize(rows);
    for (uint16_t i = 0; i < rows; ++i) {
        if (dst[i].size() < columns)
            dst[i].resize(columns, 0.0);
        for (uint16_t j = 0; j < columns; ++j)
            dst[i][j] = src[i][j];
    }
}

void MatMultiply(uint16_t n, uint16_t m, uint16_t p, const TMatrix& left, const TMatrix& right, TMatrix& result)
{
    // The product is built apart and moved in at the end, so result may be one of the factors.
    TMatrix out = MakeMatrix(n, p);
    for (uint16_t i = 0; i < n; ++i) {
        for (uint16_t j = 0; j < p; ++j) {
            double sum = 0.0;
            for (uint16_t k = 0; k < m; ++k)
                sum += left[i][k] * right[k][j];
            out[i][j] = sum;
        }
    }
    result = std::move(out);
}

void MatTranspose(uint16_t rows, uint16_t columns, const TMatrix& src, TMatrix& result)
{
    // A separate target also allows src and result to be the same matrix; swapping in place would
    // not work for unequal sides.
    TMatrix out = MakeMatrix(columns, rows);
    for (uint16_t i = 0; i < rows; ++i)
        for (uint16_t j = 0; j < columns; ++j)
            out[j][i] = src[i][j];
    result = std::move(out);
}

namespace
{

// Room for a small square matrix without touching the heap: the fits use
// 3 × 3 systems, and a matrix routine may go up to 45 × 45.
class Scratch
{
public:
    explicit Scratch(size_t size)
    {
        // Up to 64 values, an 8 × 8 matrix, stay in the object. Either branch zeroes the storage,
        // and solveNormal relies on this because it adds into its sums from the start.
        if (size > local.size()) {
            heap.assign(size, 0.0);
            data = heap.data();
        } else {
            std::fill_n(local.begin(), size, 0.0);
            data = local.data();
        }
    }
    // A copied data pointer would still refer to the other object's local array, so copying is
    // ruled out.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    double* get() { return data; }

private:
    std::array<double, 64> local;
    std::vector<double> heap;
    double* data = nullptr;
};

// The determinant of the row-major n × n matrix in a, which it overwrites.
double determinantInPlace(int n, double* a)
{
    auto at = [a, n](int r, int c) -> double& { return a[r * n + c]; };
    double sign = 1.0;
    for (int c = 0; c + 1 < n; ++c) {
        // A zero pivot is replaced by swapping in a later column with a nonzero value in this row.
        // If there is none, the rest of the row is zero and so is the determinant.
        if (at(c, c) == 0.0) {
            int k = c + 1;
            while (k < n && at(c, k) == 0.0)
                ++k;
            if (k >= n)
                return 0.0;
            for (int r = 0; r < n; ++r)
                std::swap(at(r, c), at(r, k));
            // Each exchange of two columns negates the determinant, and sign keeps track of that.
            sign = -sign;
        }
        const double pivot = at(c, c);
        // Subtracting multiples of the pivot row clears the column below the pivot without
        // changing the determinant.
        for (int r = c + 1; r < n; ++r) {
            const double f = at(r, c) / pivot;
            for (int j = 0; j < n; ++j)
                at(r, j) -= f * at(c, j);
        }
        // The same is done with columns to clear the pivot's row to the right, leaving the matrix
        // diagonal.
        for (int r = c + 1; r < n; ++r) {
            const double f = at(c, r) / pivot;
            for (int i = 0; i < n; ++i)
                at(i, r) -= f * at(i, c);
        }
    }
    // For the rows (0, 2) and (3, 4) the columns are swapped, elimination leaves 2 and 3 on the
    // diagonal, and the result is -1 * 2 * 3 = -6.
    double det = sign;
    for (int i = 0; i < n; ++i)
        det *= at(i, i);
    return det;
}

// The inverse of the row-major n × n matrix m into inv (n × n); false when
// it is singular. Both the matrix routines and the fits come here, so they
// agree to the last digit.
bool invert(int n, const double* m, double* inv)
{
    const auto cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    Scratch scratch(cells);
    double* w = scratch.get();
    std::copy_n(m, cells, w);
    // Only a determinant of exactly zero is rejected here. The test destroys its working copy,
    // which is why m is copied again below.
    if (determinantInPlace(n, w) == 0.0)
        return false;
    std::copy_n(m, cells, w);
    std::fill_n(inv, cells, 0.0);
    // inv starts as the identity and receives every row operation applied to w; once w has become
    // the identity, inv holds the inverse.
    for (int i = 0; i < n; ++i)
        inv[i * n + i] = 1.0;
    for (int k = 0; k < n; ++k) {
        double* wk = w + k * n;
        double* ik = inv + k * n;
        if (wk[k] == 0.0) {
            // Only rows not yet used as pivots may be added: adding an earlier
            // pivot row would undo its finished column and give a wrong inverse.
            int best = k;
            // The row with the largest magnitude in this column is chosen. As the present pivot is
            // zero, adding that row makes its value the new pivot.
            for (int r = k; r < n; ++r) {
                if (std::fabs(w[r * n + k]) > std::fabs(w[best * n + k]))
                    best = r;
            }
            // inv may be half worked at this point, so callers pass scratch storage and not their
            // own output.
            if (w[best * n + k] == 0.0)
                return false;
            for (int j = 0; j < n; ++j) {
                wk[j] += w[best * n + j];
                ik[j] += inv[best * n + j];
            }
        }
        // The pivot is saved first because the loop overwrites wk[k] with 1 while later elements
        // still need the divisor.
        const double pivot = wk[k];
        if (pivot != 1.0) {
            for (int j = 0; j < n; ++j) {
                wk[j] /= pivot;
                ik[j] /= pivot;
            }
        }
        // Column k is cleared above as well as below the pivot, so no back substitution is needed
        // afterwards.
        for (int i = 0; i < n; ++i) {
            if (i == k)
                continue;
            double* wi = w + i * n;
            double* ii = inv + i * n;
            const double f = wi[k];
            if (f == 0.0)
                continue;
            for (int j = 0; j < n; ++j) {
                wi[j] -= f * wk[j];
                ii[j] -= f * ik[j];
            }
        }
    }
    return true;
}

void flatten(uint16_t n, const TMatrix& matrix, double* out)
{
    for (uint16_t i = 0; i < n; ++i)
        for (uint16_t j = 0; j < n; ++j)
            out[i * n + j] = matrix[i][j];
}

} // namespace

double MatDeterminant(uint16_t n, const TMatrix& matrix)
{
    if (n == 0)
        return 0.0;
    // The elimination overwrites its input, so it works on a flattened copy and the caller's
    // matrix is kept.
    Scratch a(static_cast<size_t>(n) * n);
    flatten(n, matrix, a.get());
    return determinantInPlace(n, a.get());
}

int MatInverse(uint16_t n, const TMatrix& matrix, TMatrix& result)
{
    if (n == 0 || n > kMaxInverseSize)
        return -1;
    const size_t cells = static_cast<size_t>(n) * n;
    Scratch m(cells);
    Scratch inv(cells);
    flatten(n, matrix, m.get());
    if (!invert(n, m.get(), inv.get()))
        return -1;
    // result is touched only once the inverse exists, and the input was flattened earlier, so both
    // may be the same matrix. Elements outside n x n are kept.
    if (result.size() < n)
        result.resize(n);
    for (uint16_t i = 0; i < n; ++i) {
        if (result[i].size() < n)
            result[i].resize(n, 0.0);
        std::copy_n(inv.get() + static_cast<size_t>(i) * n, n, result[i].begin());
    }
    return 0;
}

namespace
{

// Solves the normal equations (AᵀA) s = AᵀB of `rows` points, each giving
// one row of A (cols values) and of B (bcols values) through fill(r, a, b).
// The sums run in point order, and the inverse and product are those of the
// matrix routines, so the results equal theirs to the last digit; only the
// row-by-row matrices of A and B are never built. solution is cols × bcols.
// Returns MatInverse's code.
template <typename Fill> int solveNormal(size_t rows, int cols, int bcols, Fill fill, double* solution)
{
    if (cols == 0 || cols > kMaxInverseSize)
        return -1;
    const auto ccells = static_cast<size_t>(cols) * static_cast<size_t>(cols);
    Scratch ataStore(ccells);
    Scratch atbStore(static_cast<size_t>(cols) * static_cast<size_t>(bcols));
    // One buffer holds a point's row of A followed by its row of B. It is not cleared between
    // points, so fill must set every value each time.
    Scratch rowStore(static_cast<size_t>(cols + bcols));
    double* ata = ataStore.get();
    double* atb = atbStore.get();
    double* a = rowStore.get();
    double* b = a + cols;
    for (size_t r = 0; r < rows; ++r) {
        fill(r, a, b);
        for (int i = 0; i < cols; ++i) {
            // AᵀA is symmetric: each product is the same either way round.
            for (int j = i; j < cols; ++j)
                ata[i * cols + j] += a[i] * a[j];
            for (int j = 0; j < bcols; ++j)
                atb[i * bcols + j] += a[i] * b[j];
        }
    }
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < i; ++j)
            ata[i * cols + j] = ata[j * cols + i];
    Scratch invStore(ccells);
    double* inv = invStore.get();
    // With no points the sums stay zero and the inversion fails, so an empty input returns -1
    // without a test of its own.
    if (!invert(cols, ata, inv))
        return -1;
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < bcols; ++j) {
            double sum = 0.0;
            for (int k = 0; k < cols; ++k)
                sum += inv[i * cols + k] * atb[k * bcols + j];
            // The values of one row of the solution lie side by side, one for each right-hand
            // column.
            solution[i * bcols + j] = sum;
        }
    }
    return 0;
}

} // namespace

int FitLine(uint32_t count, const double* x, const double* y, double& intercept, double& slope)
{
    double s[2];
    const auto fill = [&](size_t i, double* a, double* b) {
        a[0] = 1.0;
        a[1] = x[i];
        b[0] = y[i];
    };
    // Any failure code becomes 1 here, unlike in the other fits. The points (0, 1) and (1, 3) give
    // sums 2, 1, 1 and 4, 3, which solve to intercept 1 and slope 2.
    if (solveNormal(count, 2, 1, fill, s) != 0)
        return 1;
    intercept = s[0];
    slope = s[1];
    return 0;
}

int FitLevel(uint32_t count, const double* v, double& level, double& slope)
{
    double sum = 0.0;
    double sumSq = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += v[i];
        sumSq += v[i] * v[i];
    }
    // Also catches an empty input and squares so small that they underflow to zero.
    if (sum == 0.0 || sumSq == 0.0)
        return -1;
    // Larger values weigh more than in a mean: 2 and 4 give 20 / 6, about 3.33, not 3.
    level = sumSq / sum;
    slope = 0.0;
    return 0;
}

int FitCircle(uint32_t count, const double* x, const double* y, double& centreX, double& centreY, double& radius)
{
    double s[3];
    const auto fill = [&](size_t i, double* a, double* b) {
        a[0] = x[i];
        a[1] = y[i];
        a[2] = 1.0;
        // The circle is written as x² + y² + s0 x + s1 y + s2 = 0, which is linear in the three
        // unknowns; the squares move to the right-hand side.
        b[0] = -(x[i] * x[i] + y[i] * y[i]);
    };
    const int code = solveNormal(count, 3, 1, fill, s);
    if (code != 0)
        return code;
    // Completing the square gives the centre and radius: for (2, 0), (0, 0) and (1, 1) the
    // solution is -2, 0, 0, so the centre is (1, 0) and the radius 1.
    centreX = -s[0] / 2;
    centreY = -s[1] / 2;
    radius = std::sqrt(centreX * centreX + centreY * centreY - s[2]);
    return 0;
}

int FitPolynomial(uint16_t m, uint32_t count, const double* x, const double* y, double* coefficients)
{
    // m counts coefficients, not the degree, so 2 fits a straight line. The upper bound also keeps
    // the solution inside the fixed array s.
    if (m == 0 || m > kMaxInverseSize)
        return -1;
    double s[kMaxInverseSize];
    const auto fill = [&](size_t i, double* a, double* b) {
        // The powers are built by repeated multiplication from 1: x = 3 with m = 3 gives 1, 3, 9.
        double power = 1.0;
        for (uint16_t j = 0; j < m; ++j) {
            a[j] = power;
            power *= x[i];
        }
        b[0] = y[i];
    };
    const int code = solveNormal(count, m, 1, fill, s);
    if (code != 0)
        return code;
    std::copy_n(s, m, coefficients);
    return 0;
}

int FitPlane(uint32_t count, const double* x, const double* y, const double* z, double* coefficients)
{
    const auto fill = [&](size_t i, double* a, double* b) {
        a[0] = x[i];
        a[1] = y[i];
        a[2] = 1.0;
        b[0] = z[i];
    };
    double s[3];
    const int code = solveNormal(count, 3, 1, fill, s);
    if (code != 0)
        return code;
    std::copy_n(s, 3, coefficients);
    return 0;
}

int FitAffine(uint32_t count, const double* x, const double* y, const double* u, const double* v, double* uCoefficients,
    double* vCoefficients)
{
    // Both outputs depend on the same x and y, so one inverse serves two right-hand columns.
    const auto fill = [&](size_t i, double* a, double* b) {
        a[0] = x[i];
        a[1] = y[i];
        a[2] = 1.0;
        b[0] = u[i];
        b[1] = v[i];
    };
    double s[6];
    const int code = solveNormal(count, 3, 2, fill, s);
    if (code != 0)
        return code;
    // The solution alternates between the two maps, a0, b0, a1, b1, a2, b2, and is separated here.
    for (int j = 0; j < 3; ++j) {
        uCoefficients[j] = s[j * 2];
        vCoefficients[j] = s[j * 2 + 1];
    }
    return 0;
}
