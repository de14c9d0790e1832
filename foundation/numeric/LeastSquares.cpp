#include "foundation/numeric/LeastSquares.h"

#include <cmath>
#include <utility>

TMatrix MakeMatrix(size_t rows, size_t columns)
{
    return TMatrix(rows, std::vector<double>(columns, 0.0));
}

void MatCopy(uint16_t rows, uint16_t columns, const TMatrix& src, TMatrix& dst)
{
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
    TMatrix out = MakeMatrix(columns, rows);
    for (uint16_t i = 0; i < rows; ++i)
        for (uint16_t j = 0; j < columns; ++j)
            out[j][i] = src[i][j];
    result = std::move(out);
}

double MatDeterminant(uint16_t n, const TMatrix& matrix)
{
    if (n == 0)
        return 0.0;
    TMatrix a = MakeMatrix(n, n);
    MatCopy(n, n, matrix, a);
    double sign = 1.0;
    for (int c = 0; c + 1 < n; ++c) {
        if (a[c][c] == 0.0) {
            int k = c + 1;
            while (k < n && a[c][k] == 0.0)
                ++k;
            if (k >= n)
                return 0.0;
            for (int r = 0; r < n; ++r)
                std::swap(a[r][c], a[r][k]);
            sign = -sign;
        }
        const double pivot = a[c][c];
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r][c] / pivot;
            for (int j = 0; j < n; ++j)
                a[r][j] -= f * a[c][j];
        }
        for (int r = c + 1; r < n; ++r) {
            const double f = a[c][r] / pivot;
            for (int i = 0; i < n; ++i)
                a[i][r] -= f * a[i][c];
        }
    }
    double det = sign;
    for (int i = 0; i < n; ++i)
        det *= a[i][i];
    return det;
}

int MatInverse(uint16_t n, const TMatrix& matrix, TMatrix& result)
{
    if (n == 0 || n > kMaxInverseSize)
        return -1;
    if (MatDeterminant(n, matrix) == 0.0)
        return -1;
    TMatrix w = MakeMatrix(n, n);
    MatCopy(n, n, matrix, w);
    TMatrix inv = MakeMatrix(n, n);
    for (int i = 0; i < n; ++i)
        inv[i][i] = 1.0;
    for (int k = 0; k < n; ++k) {
        if (w[k][k] == 0.0) {
            // Only rows not yet used as pivots may be added: adding an earlier
            // pivot row would undo its finished column and give a wrong inverse.
            int best = k;
            for (int r = k; r < n; ++r) {
                if (std::fabs(w[r][k]) > std::fabs(w[best][k]))
                    best = r;
            }
            if (w[best][k] == 0.0)
                return -1;
            for (int j = 0; j < n; ++j) {
                w[k][j] += w[best][j];
                inv[k][j] += inv[best][j];
            }
        }
        const double pivot = w[k][k];
        if (pivot != 1.0) {
            for (int j = 0; j < n; ++j) {
                w[k][j] /= pivot;
                inv[k][j] /= pivot;
            }
        }
        for (int i = 0; i < n; ++i) {
            if (i == k)
                continue;
            const double f = w[i][k];
            if (f == 0.0)
                continue;
            for (int j = 0; j < n; ++j) {
                w[i][j] -= f * w[k][j];
                inv[i][j] -= f * inv[k][j];
            }
        }
    }
    MatCopy(n, n, inv, result);
    return 0;
}

namespace {

// Solves (AtA) s = AtB; returns MatInverse's code and the solution (columns of B).
// The products are formed here with full-width counts: a fit may hold more
// points than a matrix dimension can name.
int solveNormal(const TMatrix& a, const TMatrix& b, TMatrix& solution)
{
    const size_t rows = a.size();
    const auto cols = static_cast<uint16_t>(a.empty() ? 0 : a[0].size());
    const auto bcols = static_cast<uint16_t>(b.empty() ? 0 : b[0].size());
    TMatrix ata = MakeMatrix(cols, cols);
    TMatrix atb = MakeMatrix(cols, bcols);
    for (size_t r = 0; r < rows; ++r) {
        for (uint16_t i = 0; i < cols; ++i) {
            for (uint16_t j = 0; j < cols; ++j)
                ata[i][j] += a[r][i] * a[r][j];
            for (uint16_t j = 0; j < bcols; ++j)
                atb[i][j] += a[r][i] * b[r][j];
        }
    }
    TMatrix inv = MakeMatrix(cols, cols);
    const int code = MatInverse(cols, ata, inv);
    if (code != 0)
        return code;
    MatMultiply(cols, cols, bcols, inv, atb, solution);
    return 0;
}

}  // namespace

int FitLine(uint32_t count, const double* x, const double* y, double& intercept, double& slope)
{
    TMatrix a = MakeMatrix(count, 2);
    TMatrix b = MakeMatrix(count, 1);
    for (uint32_t i = 0; i < count; ++i) {
        a[i] = {1.0, x[i]};
        b[i][0] = y[i];
    }
    TMatrix s;
    if (solveNormal(a, b, s) != 0)
        return 1;
    intercept = s[0][0];
    slope = s[1][0];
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
    if (sum == 0.0 || sumSq == 0.0)
        return -1;
    level = sumSq / sum;
    slope = 0.0;
    return 0;
}

int FitCircle(uint32_t count, const double* x, const double* y, double& centreX, double& centreY, double& radius)
{
    TMatrix a = MakeMatrix(count, 3);
    TMatrix b = MakeMatrix(count, 1);
    for (uint32_t i = 0; i < count; ++i) {
        a[i] = {x[i], y[i], 1.0};
        b[i][0] = -(x[i] * x[i] + y[i] * y[i]);
    }
    TMatrix s;
    const int code = solveNormal(a, b, s);
    if (code != 0)
        return code;
    centreX = -s[0][0] / 2;
    centreY = -s[1][0] / 2;
    radius = std::sqrt(centreX * centreX + centreY * centreY - s[2][0]);
    return 0;
}

int FitPolynomial(uint16_t m, uint32_t count, const double* x, const double* y, double* coefficients)
{
    TMatrix a = MakeMatrix(count, m);
    TMatrix b = MakeMatrix(count, 1);
    for (uint32_t i = 0; i < count; ++i) {
        double power = 1.0;
        for (uint16_t j = 0; j < m; ++j) {
            a[i][j] = power;
            power *= x[i];
        }
        b[i][0] = y[i];
    }
    TMatrix s;
    const int code = solveNormal(a, b, s);
    if (code != 0)
        return code;
    for (uint16_t j = 0; j < m; ++j)
        coefficients[j] = s[j][0];
    return 0;
}

int FitPlane(uint32_t count, const double* x, const double* y, const double* z, double* coefficients)
{
    TMatrix a = MakeMatrix(count, 3);
    TMatrix b = MakeMatrix(count, 1);
    for (uint32_t i = 0; i < count; ++i) {
        a[i] = {x[i], y[i], 1.0};
        b[i][0] = z[i];
    }
    TMatrix s;
    const int code = solveNormal(a, b, s);
    if (code != 0)
        return code;
    for (int j = 0; j < 3; ++j)
        coefficients[j] = s[j][0];
    return 0;
}

int FitAffine(uint32_t count, const double* x, const double* y, const double* u, const double* v,
              double* uCoefficients, double* vCoefficients)
{
    TMatrix a = MakeMatrix(count, 3);
    TMatrix b = MakeMatrix(count, 2);
    for (uint32_t i = 0; i < count; ++i) {
        a[i] = {x[i], y[i], 1.0};
        b[i] = {u[i], v[i]};
    }
    TMatrix s;
    const int code = solveNormal(a, b, s);
    if (code != 0)
        return code;
    for (int j = 0; j < 3; ++j) {
        uCoefficients[j] = s[j][0];
        vCoefficients[j] = s[j][1];
    }
    return 0;
}
