#pragma once
// The arithmetic of the Dual Scan page's sharing times, apart from the page.

#include <optional>

#include <QString>

namespace dualscan
{
// The times the screen manager starts with; a missing file gives them too
// (the file's declaration holds the same values).
inline constexpr double kDefaultSemMs = 130.0;
inline constexpr double kDefaultSimMs = 180.0;
// What an answer that is not a number becomes.
inline constexpr double kNotANumberMs = 100.0;
// The longest time: its whole milliseconds are shown, and must fit an int.
inline constexpr double kMaxSharingMs = 2147483647.0;

// The whole number of milliseconds nearest to the time, right-aligned in ten.
[[nodiscard]] QString TimeCaption(double ms);
// The time an answer of the input box gives: not a number gives 100 ms; a
// time of 0 ms or less would stop the beam switching and is refused
// (nullopt), as is one past kMaxSharingMs.
[[nodiscard]] std::optional<double> ParseSharingTime(const QString& answer);
} // namespace dualscan
