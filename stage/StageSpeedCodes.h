// The stage server's axis-speed codes: read the speed in force, or set one.
#pragma once

namespace stagespeed
{

inline constexpr int kReadSpeed = 6;
inline constexpr int kWriteSpeed = 7;

} // namespace stagespeed
