// A harness built as a plain program by the program's own compiler, without
// the fuzzer's runtime: it runs the inputs named on its command line in their
// order in one process, as libFuzzer runs a crash input after the inputs
// before it, and ends with the harness's fault if one is found. The test
// suite runs the crash inputs kept in fuzz/regressions/<harness>/ so.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 2;
        }
        const std::vector<char> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::printf("replay: %s\n", argv[i]);
    }
    return 0;
}
