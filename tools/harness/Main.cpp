// The one tools program: started through the link <name> beside the build's
// other programs, or as `kyr_tools <name> [arguments]`, it runs the main of
// tools/<name>/ with the arguments as that tool would see them.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "tools/harness/ToolPrograms.h"

namespace
{
// Filled during static initialisation, in whatever order the tools' objects
// come; a function-local map is made before its first use.
std::map<std::string, kyrtools::ProgramMain>& Programs()
{
    static std::map<std::string, kyrtools::ProgramMain> programs;
    return programs;
}

std::string LastPart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/path/tools/om_sim/main.cpp" -> "om_sim"
std::string ToolOfFile(const char* file)
{
    std::string folder(file);
    const size_t slash = folder.find_last_of("/\\");
    folder.erase(slash == std::string::npos ? 0 : slash);
    return LastPart(folder);
}

int ListPrograms(std::FILE* out)
{
    std::fprintf(out, "usage: kyr_tools <name> [arguments], or run the link <name>; names:\n");
    for (const auto& entry : Programs())
        std::fprintf(out, "  %s\n", entry.first.c_str());
    return 2;
}
} // namespace

namespace kyrtools
{
bool AddProgram(const char* file, ProgramMain main)
{
    Programs()[ToolOfFile(file)] = main;
    return true;
}
} // namespace kyrtools

int main(int argc, char** argv)
{
    std::string name = argc > 0 ? LastPart(argv[0]) : std::string();
    if (name == "kyr_tools") {
        if (argc < 2)
            return ListPrograms(stderr);
        // The tool sees its own name as its program name.
        name = argv[1];
        ++argv;
        --argc;
    }
    const auto found = Programs().find(name);
    if (found == Programs().end()) {
        std::fprintf(stderr, "kyr_tools: no tool named '%s'\n", name.c_str());
        return ListPrograms(stderr);
    }
    return found->second(argc, argv);
}
