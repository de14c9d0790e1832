// The event codes the instrument's servers raise to the program.
#pragma once

namespace servereventcodes
{

inline constexpr int kStagePositionChanged = 1128;
inline constexpr int kHolderMoved = 1130;
inline constexpr int kScanStarted = 1134;
inline constexpr int kScanStopped = 1135;
inline constexpr int kMagnificationChanged = 1138;
inline constexpr int kImageConditionChanged = 1139;
inline constexpr int kScanParameterError = 1140;
inline constexpr int kHardwareError = 1145;
inline constexpr int kStageLimitExceeded = 1147;

} // namespace servereventcodes
