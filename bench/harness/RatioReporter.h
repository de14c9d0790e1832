#pragma once
// Each benchmark program runs our path and the library call it stands on side
// by side: a pair is named BM_<Case>_Kyr and BM_<Case>_Lib (same arguments).
// After the usual table, the program prints one line per pair with the ratio
// of our time to the library's, so a run says at once how far apart they are.
// With --benchmark_repetitions the ratio is that of the medians.
//
//   int main(int argc, char** argv) { return RunBenchmarksWithRatios(argc, argv); }

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kyrbench
{

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            // With repetitions, the median of each pair stands for it.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            const size_t slash = name.find('/');
            const std::string base = name.substr(0, slash);
            const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash);
            for (const auto& [suffix, isOurs] : { std::pair<std::string, bool> { "_Kyr", true }, { "_Lib", false } }) {
                if (base.size() > suffix.size()
                    && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    Pair& p = pairs[base.substr(0, base.size() - suffix.size()) + rest];
                    bool& fromMedian = isOurs ? p.oursMedian : p.libraryMedian;
                    if (median || !fromMedian)
                        (isOurs ? p.ours : p.library) = nanoseconds(run);
                    fromMedian = fromMedian || median;
                }
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        std::fprintf(out, "\n%-44s %14s %14s %8s\n", "ours / library", "ours ns", "library ns", "ratio");
        for (const auto& [name, p] : pairs) {
            if (p.ours > 0 && p.library > 0)
                std::fprintf(out, "%-44s %14.0f %14.0f %8.2f\n", name.c_str(), p.ours, p.library, p.ours / p.library);
        }
        std::fflush(out);
    }

private:
    struct Pair {
        double ours = 0;
        double library = 0;
        bool oursMedian = false;
        bool libraryMedian = false;
    };

    static double nanoseconds(const Run& run)
    {
        double scale = 1.0;
        switch (run.time_unit) {
        case benchmark::kNanosecond:
            break;
        case benchmark::kMicrosecond:
            scale = 1e3;
            break;
        case benchmark::kMillisecond:
            scale = 1e6;
            break;
        case benchmark::kSecond:
            scale = 1e9;
            break;
        }
        return run.GetAdjustedRealTime() * scale;
    }

    std::map<std::string, Pair> pairs;
};

} // namespace kyrbench

inline int RunBenchmarksWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kyrbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// A program whose benchmarks have no library pairing: the usual table alone.
inline int RunPlainBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
