#pragma once
// The logout's row of the login log is written once: both strips ask to
// record it when the program ends, and the one that comes second finds it
// written and leaves it.

#include <QString>

// Fills the logout time and the time logged in of the last login-log row
// unless that row has its logout already; false when nothing was written.
bool RecordLogoutOnce(const QString& logoutTime, const QString& passTime);
