#pragma once
// The version record of a program file: what the instrument link keeps of
// its own program and the main window shows. Read and stored in its table by
// TVersionInfo (VersionInfo.h); apart from it, so that the link's many users
// need neither that class nor its table.

#include <cstdint>

#include <QString>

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
