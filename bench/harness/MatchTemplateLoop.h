#pragma once
// The library side of the pattern-search pairs: normalised correlation of the
// model over the picture and the place of the best score.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace kyrbench
{

inline void MatchTemplateLoop(benchmark::State& state, const cv::Mat& picture, const cv::Mat& model)
{
    cv::Mat res;
    double best = 0;
    cv::Point at;
    for (auto _ : state) {
        cv::matchTemplate(picture, model, res, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(res, nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(best);
    }
}

} // namespace kyrbench
