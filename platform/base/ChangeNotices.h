#pragma once
// Lets a reader that keeps a parse of a file reuse it without asking the
// system about the file, for as long as nothing can have changed it. Two
// signals tell it something may have:
//   - a generation counter in shared memory that every program write of such a
//     file, in any process, moves after the file is in place and before the
//     write returns, so the very next read anywhere sees the change;
//   - a process-local generation that a watcher thread moves when the folder of
//     a watched file reports that the file was written, replaced, deleted or
//     touched: changes by hand or by other programs, seen as soon as the notice
//     arrives.
// Where either cannot be had (limits, permissions, a network file system whose
// changes on other machines send no notice, a link whose target lives
// elsewhere), Watch() says so and the reader checks the file at every read.

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QString>

namespace changenotices
{

struct Generations {
    uint64_t shared = 0;
    uint64_t local = 0;
    bool operator==(const Generations&) const = default;
};

// Whether both signals are running in this process (they start on first use).
[[nodiscard]] bool Available();
// The current generations; no system call.
[[nodiscard]] Generations Current();
// Called by a program write after the file is in place.
void Announce();
// Watches the folder of the file at `path` (absolute, as the program names it;
// `nativePath` the same as the system takes it). True when every change of that
// file on this machine moves Current() from now on.
[[nodiscard]] bool Watch(const QString& path, const QByteArray& nativePath);
// Called on the watcher's thread with the path of a file (as given to Watch)
// that changed, or with an empty path when anything in a watched folder may
// have; returns whether the reader knew the file, so that notices about
// unrelated files in the folder (temporaries, lock files) move nothing.
void SetListener(std::function<bool(const QString& path)> listener);

// The name of the counter's shared-memory object (without the prefix).
inline constexpr const char* kCounterName = "KyrFileGeneration";

} // namespace changenotices
