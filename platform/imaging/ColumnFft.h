#pragma once
// Discrete Fourier transforms of many complex columns at once, as the
// pattern search takes them along a picture's columns: four columns side by
// side in each step of a vector, so every step of one column's transform
// serves four and the columns are read as rows are, along the memory.

#include <cstddef>
#include <vector>

namespace imaging
{

class ColumnFft
{
public:
    static constexpr int kLanes = 4;
    // One element of kLanes columns.
    typedef float Lane __attribute__((vector_size(kLanes * sizeof(float))));

    // Prepares the transforms of length n; false (and nothing prepared) when
    // n is below 1 or has a prime factor other than 2, 3 and 5.
    [[nodiscard]] bool plan(int n);
    [[nodiscard]] int size() const { return n_; }
    // Transforms the columns whose real and imaginary parts re and im hold
    // (size() lanes each), in place: forward with e^(-2 pi i jk / n),
    // inverse with e^(+2 pi i jk / n) and no scaling, as cv::dft does.
    // work holds 2 size() lanes.
    void transform(Lane* re, Lane* im, Lane* work, bool inverse) const;

private:
    // A pass joins radix transforms of length span into one of length span
    // * radix; its twiddles are (radix - 1) for each of the span places.
    struct Pass {
        int radix = 0;
        int span = 0;
        size_t twiddles = 0;
    };
    int n_ = 0;
    std::vector<Pass> passes_;
    // The forward roots e^(-2 pi i r k / (span radix)), in floats.
    std::vector<float> twRe_;
    std::vector<float> twIm_;
};

} // namespace imaging
