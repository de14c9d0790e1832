#pragma once
// The version of a program file, read from its version resource and kept in
// the table "VersionInfo" of the database alias. The instrument link fills its
// version record once through it; the main window shows that record.

#include <cstdint>

#include <QString>

#include "foundation/config/VersionRecord.h"
#include "platform/db/Table.h"

class TVersionInfo : public Table {
public:
    TVersionInfo();

    // Reads the version resource, date and size of a file into VersionRec;
    // false when the file has no version resource. Raises EFOpenError when
    // the file cannot be opened for its size.
    bool ReadFileVersion(const QString& fileName);
    // After a successful read, stores the values in the table "VersionInfo"
    // (one row per file name) and copies VersionRec into rec; otherwise leaves both.
    void RecordVersion(const QString& fileName, TVersionInfoRec& rec);

    TVersionInfoRec VersionRec;
    bool NeedPrepare = true;
    // 2 selects the alias "PyxDataBase", every other value "KyrDataBase".
    uint8_t MachineKind = 1;

private:
    void PrepareTable();
};
