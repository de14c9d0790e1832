#pragma once
// Passwords are kept only as salted hashes (Argon2 through libsodium), never
// in clear.

#include <cstddef>

#include <QString>

// A fresh salted hash of the password; raises std::runtime_error when the
// hashing library cannot run (out of memory).
[[nodiscard]] QString HashPassword(const QString& password);
// Whether the password matches a hash made by HashPassword.
[[nodiscard]] bool VerifyPassword(const QString& hash, const QString& password);
// Whether a stored value is such a hash (and not a password in clear).
[[nodiscard]] bool IsPasswordHash(const QString& stored);
// The work one hash costs: the interactive limits unless lowered. Only tests
// lower it, so that they hash in microseconds; hashes made at any cost verify.
void SetPasswordHashCost(unsigned long long opsLimit, std::size_t memLimit);
void SetCheapPasswordHashForTests();

// Whether a user name can name the user's folder: not empty, no leading dot,
// no path separator, drive colon or control character.
[[nodiscard]] bool IsSafeUserName(const QString& name);
