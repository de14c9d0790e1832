#pragma once
// Where tables live. A table is one SQLite file at the path of the Paradox
// table it replaces, holding one table named after the file's base name.
// A database name is either an alias ("KyrDataBase") or a folder path.
//
// The alias "KyrDataBase" is the folder "DBase" of the common data location.
// Until the system information sets it (SetKyrDataBaseFolder), it is
// <root>/Data/DBase: the common data location defaults to "Data" beside the
// program folder.

#include <QString>

inline constexpr const char* kKyrDataBaseAlias = "KyrDataBase";

// The folder of the alias "KyrDataBase".
[[nodiscard]] QString KyrDataBaseFolder();
// Moves the alias "KyrDataBase" to another folder; an empty folder restores the default.
void SetKyrDataBaseFolder(const QString& folder);

// Further aliases (names compared without case). "KyrDataBase" always exists.
void RegisterDatabaseAlias(const QString& alias, const QString& folder);
void DeleteDatabaseAlias(const QString& alias);
[[nodiscard]] bool DatabaseAliasExists(const QString& alias);

// The full path of a table file: databaseName (alias, folder path or empty) and
// tableName (a name or a path; ".db" added when it has no extension). Windows
// paths map under the root and names are found as Windows would find them.
// Raises EDBEngineError (UnknownAlias) for a bare name that is no alias.
[[nodiscard]] QString TableFilePath(const QString& databaseName, const QString& tableName);

// A table name (base name of the file) or a field or index name that the code
// gives. Field and index names: a letter or '_' followed by letters, digits,
// '_' or inner blanks, at most 128 characters. Table names: no quotes, brackets
// or control characters. Raise EDatabaseError otherwise.
void CheckFieldName(const QString& name);
void CheckTableName(const QString& name);
// The name quoted for SQL, after the check.
[[nodiscard]] QString QuoteFieldName(const QString& name);
[[nodiscard]] QString QuoteTableName(const QString& name);

// Whether a file begins as an SQLite database does.
[[nodiscard]] bool IsDatabaseFile(const QString& path);
// A consistent copy of a database file, taken through SQLite while other
// connections may be writing it (never the bytes of a file in mid-change);
// the copy replaces the destination only when whole. False with the reason.
[[nodiscard]] bool SnapshotDatabaseFile(const QString& source, const QString& destination, QString* error = nullptr);
