#pragma once
// The wafer alignment's application values, kept in section "APP_INFO" of
// "KyrSysInfo.ini" with the system information (KyrSysInfo.h), which reads
// them at start: the rotation the last alignment found between the wafer and
// the stage (degrees) and the offsets of the wafer's origin from the stage's
// (X, Y, Z). A setter stores and saves only a value that differs from the
// stored one.

class TKyrSysInfo;

namespace appvalues
{

// Of the shared system information; 0 while there is none, where a setter
// does nothing.
[[nodiscard]] double AlignAngle();
[[nodiscard]] double OffsetX();
[[nodiscard]] double OffsetY();
[[nodiscard]] double OffsetZ();
void SetAlignAngle(double value);
void SetOffsetX(double value);
void SetOffsetY(double value);
void SetOffsetZ(double value);

// Of one instance.
[[nodiscard]] double AlignAngle(const TKyrSysInfo& info);
[[nodiscard]] double OffsetX(const TKyrSysInfo& info);
void SetAlignAngle(TKyrSysInfo& info, double value);

} // namespace appvalues
