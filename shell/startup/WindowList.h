#pragma once
// The windows of the program, one row each, in the order the start-up creates
// them: number, class, the name the splash announces, and how the window is
// made. Each window is created into its global variable, in the order and
// with the splash texts of the program.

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
