#pragma once
// The electron shower's emission offset, an application value kept in
// section "APP_INFO" of "KyrSysInfo.ini" with the system information
// (KyrSysInfo.h), which reads it at start.

class TKyrSysInfo;

namespace appvalues
{

// Of the shared system information; 2.5 while there is none, where the
// setter does nothing.
[[nodiscard]] double EGunEmiOffset();
// Stores and saves a value that differs from the stored one.
void SetEGunEmiOffset(double value);

// Of one instance.
[[nodiscard]] double EGunEmiOffset(const TKyrSysInfo& info);

} // namespace appvalues
