#pragma once
// Shared-memory names outlive the processes that made them: a process that is
// killed, crashes or ends through _exit leaves its blocks, mutexes and change
// counter behind. Every start therefore removes the names whose owner is
// gone, and only those. Who owns a name:
//   - A run prefix (RunPrefix) names its owner process by its id and its
//     start time ("kyrt1234-5678901_"): tests "kyrt", fuzzers "kyrfuzz",
//     benchmarks "kyrbench", stop tests "kyrstop" (the run command's test
//     names its own "kyrserve<pid>_"). The run has ended when no
//     process of that id lives, or when the one that does started at another
//     time (the id was given again). A prefix of the older form without the
//     start time ("kyrt1234_", "kyrfuzz1234") has ended only when no process
//     of that id lives at all.
//   - Even then a name stays while a live process holds it: a block's master
//     holds its owner's claim, each user of the change counter a shared lock,
//     and a block's mutex stays while its block is held. So a program that an
//     ended run started (a benchmark's kyr) keeps its names.
//   - Any other prefix, the program's own above all (empty by default), names
//     no process: the program, once it holds its instance lock, removes those
//     of its own names that nobody holds (RemoveUnheldNames).

#include <cstdint>

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kyrshm
{

// The prefix of a run owned by this process: kind, process id, "-", start
// time, "_". kind is one of "kyrt", "kyrfuzz", "kyrbench", "kyrstop".
[[nodiscard]] QByteArray RunPrefix(const char* kind);

// The start time of a process in clock ticks after the system's boot (field
// 22 of /proc/<pid>/stat); 0 when it cannot be read (gone, or hidden).
[[nodiscard]] uint64_t ProcessStartTicks(pid_t pid);

// Whether the run that a system object name (without its leading "/")
// belongs to has ended; false for a name of no run prefix.
[[nodiscard]] bool RunEnded(const QByteArray& objectName);

// Removes every name in the system's shared memory whose run has ended and
// that no live process holds; returns how many went.
int RemoveNamesOfGoneRuns();

// Removes every name that begins with the prefix (a run's own, at its
// orderly end: what nothing else removed); returns how many went.
int RemoveNamesWithPrefix(const QByteArray& prefix);

// Removes those of the names given (under this process's prefix, as
// ObjectName makes them) that no live process holds; returns how many went.
int RemoveUnheldNames(const QStringList& names);

} // namespace kyrshm
