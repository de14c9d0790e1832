#pragma once
// Measurements on grey pictures shared by the tests of the sample and of the
// scan control: edges along a line, and where one picture moved against another.

#include <cmath>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace picture
{

// Mean grey of a column (vertical) or row band around one line.
inline std::vector<double> Profile(const cv::Mat& img, int line, bool alongRow, int band = 5)
{
    std::vector<double> p;
    const int n = alongRow ? img.cols : img.rows;
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        int count = 0;
        for (int d = -band; d <= band; ++d) {
            const int r = alongRow ? line + d : i;
            const int c = alongRow ? i : line + d;
            if (r < 0 || c < 0 || r >= img.rows || c >= img.cols)
                continue;
            sum += img.at<uchar>(r, c);
            ++count;
        }
        p.push_back(count ? sum / count : 0.0);
    }
    return p;
}

// Width of the bright run that contains index `inside`: the two crossings of
// the level half-way between the run and the surroundings, with sub-pixel
// interpolation. nullopt when the run reaches the end of the profile.
inline std::optional<double> RunWidth(const std::vector<double>& p, int inside, double background)
{
    const double level = (p[static_cast<size_t>(inside)] + background) / 2.0;
    int l = inside;
    while (l > 0 && p[static_cast<size_t>(l - 1)] > level)
        --l;
    int r = inside;
    while (r + 1 < static_cast<int>(p.size()) && p[static_cast<size_t>(r + 1)] > level)
        ++r;
    if (l == 0 || r + 1 == static_cast<int>(p.size()))
        return std::nullopt;
    const auto cross = [&](int a, int b) {
        const double pa = p[static_cast<size_t>(a)], pb = p[static_cast<size_t>(b)];
        return a + (level - pa) / (pb - pa) * (b - a);
    };
    return cross(r + 1, r) - cross(l - 1, l);
}

// Where `moved` shows what `reference` showed: the shift in pixels (x right,
// y down) of the reference's middle half, found by normalised correlation
// with a sub-pixel peak. Shifts up to a quarter of the picture are found.
inline cv::Point2d Shift(const cv::Mat& reference, const cv::Mat& moved)
{
    const cv::Rect middle(reference.cols / 4, reference.rows / 4, reference.cols / 2, reference.rows / 2);
    cv::Mat score;
    cv::matchTemplate(moved, reference(middle), score, cv::TM_CCOEFF_NORMED);
    cv::Point at;
    cv::minMaxLoc(score, nullptr, nullptr, nullptr, &at);
    const auto refine = [&](int i, int n, auto value) {
        if (i <= 0 || i >= n - 1)
            return 0.0;
        const double a = value(i - 1), b = value(i), c = value(i + 1);
        const double d = a - 2 * b + c;
        return d < 0.0 ? 0.5 * (a - c) / d : 0.0;
    };
    const double dx = refine(at.x, score.cols, [&](int i) { return static_cast<double>(score.at<float>(at.y, i)); });
    const double dy = refine(at.y, score.rows, [&](int i) { return static_cast<double>(score.at<float>(i, at.x)); });
    return { at.x + dx - middle.x, at.y + dy - middle.y };
}

// Sharpness: the standard deviation of the Laplacian (noise adds to it, so
// compare pictures of the same dwell).
inline double Sharpness(const cv::Mat& img)
{
    cv::Mat lap;
    cv::Laplacian(img, lap, CV_32F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0];
}

// Gradient energy along x and along y (Sobel): a blur along one direction
// takes the gradients across it.
inline double GradientX(const cv::Mat& img)
{
    cv::Mat g;
    cv::Sobel(img, g, CV_32F, 1, 0);
    return cv::norm(g);
}
inline double GradientY(const cv::Mat& img)
{
    cv::Mat g;
    cv::Sobel(img, g, CV_32F, 0, 1);
    return cv::norm(g);
}

// Normalised correlation of two pictures of the same size, -1..1.
inline double Correlation(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat score;
    cv::matchTemplate(a, b, score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0);
}

} // namespace picture
