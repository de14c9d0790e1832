#pragma once
// The version of a program file, read from its version resource and kept in
// the table "VersionInfo" of the database alias. The instrument link fills its
// version record once through it; the main window shows that record.

#include <cstdint>

#include <QString>

#include "platform/db/Table.h"

struct TVersionInfoRec {
    bool Loaded = false;  // set by the instrument link after copying
    QString Language;     // language and code page, eight upper-case hexadecimal digits
    QString FileName;
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTradeMarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    double FileDate = 0.0;  // the platform's date-time number
    int32_t FileSize = 0;
    QString FileDateText;  // "yyyy/mm/dd hh:nn:ss"
    QString FileSizeText;  // "1,234,567 Bytes"
    QString ShortVersion;  // the file version without its last dot and what follows
};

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
