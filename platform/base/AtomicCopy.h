#pragma once
// A copy of a file put in place whole or not at all, as WriteFileAtomically
// (platform/base/AtomicFile.h) puts written bytes: into a temporary file
// beside the target, flushed to the disk, checked, then renamed over it.
// The bytes go from file to file in the kernel where it can, without being
// read into the program.

#include <QString>

// Replaces (or creates) the file at `path` with a copy of `source`; a source
// that cannot be read whole leaves the previous file as it was. On failure
// `error` (when given) says why.
[[nodiscard]] bool CopyFileAtomically(const QString& source, const QString& path, QString* error = nullptr);
