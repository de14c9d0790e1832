#pragma once
// The windows of the program, one row each, in the order the start-up creates
// them: number, class, the name the splash announces, and how the window is
// made. A built window is created into its global variable; a window whose
// subsystem is still missing is a placeholder of its class's name, so that
// the order and the splash texts stay those of the finished program.

#include <array>

#include <QString>

class TForm;

struct KyrWindowRow {
    int number;
    const char* className;
    const char* splashName;
    // Creates the window once, hidden, and runs its creation handler.
    TForm* (*create)(const KyrWindowRow& row);
};

inline constexpr int kKyrWindowCount = 138;

[[nodiscard]] const std::array<KyrWindowRow, kKyrWindowCount>& KyrWindowList();
// "Initializing... " followed by the row's splash name.
[[nodiscard]] QString SplashTextOf(const KyrWindowRow& row);
