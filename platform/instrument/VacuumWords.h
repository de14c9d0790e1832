// The word numbers of the vacuum server's status and valve blocks, shared by
// the simulated plant that serves them and the panel that draws them.
#pragma once

namespace vacwords
{

// Vacuum status words.
inline constexpr int kMainChamber = 0;
inline constexpr int kSubChamber = 1;
inline constexpr int kIonChamber = 2;
inline constexpr int kHolder = 3;
inline constexpr int kGasGun = 4;
inline constexpr int kGasDegas = 5;
inline constexpr int kLight = 6;
inline constexpr int kArm = 7;
inline constexpr int kVacuumReady = 9;
inline constexpr int kSubDoor = 11;
inline constexpr int kEChuck = 14;
inline constexpr int kCassetteSensed = 17;
inline constexpr int kHandSample = 23;
inline constexpr int kAlignerSample = 24;
inline constexpr int kSampleDetected = 25;
inline constexpr int kSubVented = 27;
inline constexpr int kGas2Gun = 42;
inline constexpr int kGas2Degas = 43;
inline constexpr int kMgsNozzle = 46;
inline constexpr int kMgsGas = 59;
inline constexpr int kFrameLock = 70;
// Valve words.
inline constexpr int kSubValve = 9;
inline constexpr int kSubVentValve = 18;
inline constexpr int kIGValve = 20;
inline constexpr int kGasValve = 31;
inline constexpr int kSEFEValve = 32;
inline constexpr int kGas2Valve = 38;
inline constexpr int kSEFEBakingValve = 44;

// A chamber word at high vacuum (ready), and a valve word open.
inline constexpr int kHighVacuum = 3;
inline constexpr int kValveOpen = 2;

} // namespace vacwords
