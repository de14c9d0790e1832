#pragma once
// Compacting a table file: deleted records leave their space (and the space
// of their pictures) in the file; a compacted copy holds only what is left.
// The copy is written beside the table, made durable, and then renamed over
// it in one step, so that a failure at any point leaves the table as it was.

#include <cstdint>

#include <QString>

// Compacts the closed table file at `path` (as the system sees it). Raises
// EDBEngineError: NoSuchTable, Busy (open in this process), or Other (no
// room, or a write that failed; the table is then unchanged).
void CompactTableFile(const QString& path);
