#pragma once
// Hashing and checking a password from the GUI thread without freezing it:
// the work (seconds at the interactive cost) runs on a thread of its own
// while the caller waits on the program's clock and keeps processing its
// messages, so windows repaint and timers run. The thread is joined before
// the call returns. A caller disables what would start the same work again
// while it waits.

#include <QString>

// HashPassword (foundation/config/PasswordHash.h) off the calling thread;
// raises what it raises.
[[nodiscard]] QString HashPasswordAside(const QString& password);
// VerifyPassword off the calling thread.
[[nodiscard]] bool VerifyPasswordAside(const QString& hash, const QString& password);
