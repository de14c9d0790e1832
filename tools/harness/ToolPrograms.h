#pragma once
// All tools of tools/<name>/ link into one program, kyr_tools, so that the Qt
// and project headers they share are parsed once per unity batch and the
// program is linked once. Each tool still reads as a program of its own: its
// folder's main file keeps its code in a namespace of its own and registers
// its main with KYR_TOOL_PROGRAM, and the program started as <name> (a link to
// kyr_tools beside the build's other programs) runs that main.
//
//   namespace om_sim
//   {
//   int Main(int argc, char** argv) { ... }
//   KYR_TOOL_PROGRAM(Main);
//   } // namespace om_sim

namespace kyrtools
{
using ProgramMain = int (*)(int, char**);

// Records the main of the tool whose folder holds file (its __FILE__); the
// value only lets a namespace-scope definition call it.
bool AddProgram(const char* file, ProgramMain main);
} // namespace kyrtools

#define KYR_TOOL_PROGRAM(mainFunction)                                                                                 \
    [[maybe_unused]] static const bool kyrToolProgramAdded = ::kyrtools::AddProgram(__FILE__, &mainFunction)
