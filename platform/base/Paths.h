#pragma once
// Where the program's files live. The root is $KYR_ROOT when set, else the
// folder above the executable's folder. Windows paths that the stored settings
// and the program's own constants carry map under the root, and file names are
// found as Windows would find them: exactly first, then without regard to case.

#include <QString>

// The program root, without a trailing separator.
[[nodiscard]] QString KyrRoot();
// The folder of the executable (the platform's program folder).
[[nodiscard]] QString ExeFolder();

// "C:\KYR\Data" -> <root>/KYR/Data; "Data\x.ini" -> "Data/x.ini"; a POSIX
// absolute path stays as it is.
[[nodiscard]] QString MapWindowsPath(const QString& path);

// The existing file or folder that `path` names, matching each component
// exactly first and then case-insensitively; when nothing exists, the mapped
// path with the existing leading folders spelled as found (so a new file is
// created beside its case-insensitive siblings).
[[nodiscard]] QString ResolvePath(const QString& path);

// Joins a folder and a name with one '/', mapping Windows separators.
[[nodiscard]] QString JoinPath(const QString& folder, const QString& name);

// A folder or file as a setting or a table stores it: relative to the root
// (with "/") when it lies under the root, so that a copied or moved root
// names its own folders and never the original's; as it is otherwise.
[[nodiscard]] QString ToRootRelative(const QString& path);
// The native path of a stored one: a relative path lies under the root, a
// Windows absolute one maps under the root, a POSIX absolute one stays.
[[nodiscard]] QString FromRootRelative(const QString& stored);
// The same two against another base folder (a data location that moves
// with its root); an empty base keeps every path as it is.
[[nodiscard]] QString ToBaseRelative(const QString& path, const QString& base);
[[nodiscard]] QString FromBaseRelative(const QString& stored, const QString& base);
