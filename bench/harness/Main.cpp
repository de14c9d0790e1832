// The one benchmark program: started through the link bench/bench_<name>, or
// as `kyr_bench <name> [benchmark options]`, it registers the benchmarks of
// bench/<name>.cpp and runs that file's main; the other files' benchmarks are
// never registered, so their names and set-ups stay out of the run.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/harness/BenchPrograms.h"
#include "platform/shm/RunNames.h"

namespace
{
struct BenchFile {
    kyrbench::ProgramMain main = nullptr;
    std::vector<benchmark::internal::Benchmark*> kept;
};

// Filled during static initialisation, in whatever order the files' objects
// come; a function-local map is made before its first use.
std::map<std::string, BenchFile>& Files()
{
    static std::map<std::string, BenchFile> files;
    return files;
}

// "/path/bench/block_bench.cpp" -> "block_bench"
std::string BenchNameOfFile(const char* file)
{
    std::string name(file);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string ProgramNameOf(const char* argv0)
{
    std::string name(argv0);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::string prefix = "bench_";
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    return name;
}

int ListPrograms(std::FILE* out)
{
    std::fprintf(out, "usage: kyr_bench <name> [benchmark options], or run bench/bench_<name>; names:\n");
    for (const auto& [name, file] : Files())
        std::fprintf(out, "  %s%s\n", name.c_str(), file.main ? "" : " (no main)");
    return 2;
}
} // namespace

namespace kyrbench
{
benchmark::internal::Benchmark* KeepBenchmark(const char* file, benchmark::internal::Benchmark* made)
{
    Files()[BenchNameOfFile(file)].kept.push_back(made);
    return made;
}

bool AddProgram(const char* file, ProgramMain main)
{
    Files()[BenchNameOfFile(file)].main = main;
    return true;
}

bool SmokeRun()
{
    const char* smoke = std::getenv("KYR_BENCH_SMOKE");
    return smoke && std::strcmp(smoke, "1") == 0;
}
} // namespace kyrbench

int main(int argc, char** argv)
{
    // What killed or failed runs left in shared memory goes at every start.
    kyrshm::RemoveNamesOfGoneRuns();
    std::string name = ProgramNameOf(argv[0]);
    std::vector<char*> args(argv, argv + argc);
    if (name == "kyr_bench") {
        if (argc < 2 || argv[1][0] == '-')
            return ListPrograms(argc < 2 ? stderr : stdout);
        name = argv[1];
        args.erase(args.begin() + 1);
    }
    const auto chosen = Files().find(name);
    if (chosen == Files().end() || !chosen->second.main) {
        std::fprintf(stderr, "kyr_bench: no benchmark program named '%s'\n", name.c_str());
        return ListPrograms(stderr);
    }
    for (auto& [fileName, file] : Files()) {
        for (benchmark::internal::Benchmark* b : file.kept) {
            if (fileName == name)
                benchmark::internal::RegisterBenchmarkInternal(b); // takes it over
            else
                delete b;
        }
        file.kept.clear();
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    return chosen->second.main(count, args.data());
}
