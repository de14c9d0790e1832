#pragma once
// The operation log: the text file "OperationLog.txt" in the data folder to
// which every operator button press, operation, message and alarm adds one
// line "YYYY-MM-DD hh:mm:ss <text>". A log that reaches 1000 lines is copied
// over "OperationLog.bak" and started afresh. This is the one writer of the
// file: the buttons and the screen manager both call it.
//
// The writer serialises all callers of the process, so lines from several
// threads never interleave or get lost; it never throws, and a log it cannot
// read is kept aside under another name rather than deleted.

#include <QString>

// Lines at which the log rolls over to the backup.
constexpr int kOperationLogMaxLines = 1000;

// The folder of the log. By default the process environment's "KyrDataPath"
// (exported at start-up by the system information) is read at every write, so
// a later change of the data folder is followed; when it is missing or empty,
// the program root (the drive root "C:" of the original installation). The
// system information may instead hand its data folder over here; an empty
// folder returns to the default.
void SetOperationLogFolder(const QString& folder);
[[nodiscard]] QString OperationLogFolder();
[[nodiscard]] QString OperationLogPath();
[[nodiscard]] QString OperationLogBackupPath();

// Appends "<date and time> " + text as one line. Returns false when the line
// could not be written (the reason goes to the log category, never to the caller).
bool AppendOperationLog(const QString& text);

// The screen manager's entries: kind 0 "Operation: ", 1 "Message: ", 2 "Alarm: ".
enum class OperationLogKind { Operation = 0, Message = 1, Alarm = 2 };
bool WriteOperationLogEntry(OperationLogKind kind, const QString& text);
