#pragma once
// The table of process templates, "ProcData.db" under "KyrDataBase": one row
// per stored processing job (stage and scan position, image size, reference
// frames, and the files of its areas, drift settings and images).

#include <QString>

class Table;

namespace procdata
{
inline constexpr const char* kTableName = "ProcData.db";
// The number of columns of the full layout.
inline constexpr int kColumnCount = 42;
// The secondary index that orders the rows by ID.
inline constexpr const char* kIdIndex = "ID";

// Gives the table (closed) its place and the full layout: the 42 columns,
// the primary index on ID and the secondary index "ID".
void DefineTable(Table& table);

// Opens the table ordered by ID, making it when it does not exist. A file
// that exists but cannot be opened as a table is reported, moved aside as
// "ProcData.db.bad" and a fresh table made. Returns false (after reporting)
// when no table could be opened.
[[nodiscard]] bool OpenTable(Table& table);

// Adds the column groups that a table of an older layout lacks, each group
// tested by its first column, keeping every row; the number of groups added.
int AddMissingGroups(Table& table);

// True when path names a file inside the common data location (after the
// names are resolved), so that a template's files may be deleted with it.
[[nodiscard]] bool InsideDataLocation(const QString& path);
} // namespace procdata
