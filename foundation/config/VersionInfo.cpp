/*
 * Collects the version strings, date and size of a file in VersionRec and stores them as a table
 * row. RecordVersion starts with ReadFileVersion, which has PrepareTable check or create the table
 * on first use. The table is closed after that preparation and opened again only for the write.
 * One fixed order of ten names ties together the resource lookup, the record's fields and the
 * table's columns.
 */
#include "foundation/config/VersionInfo.h"

#include <QDateTime>
#include <QFileInfo>

#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/version/FileVersion.h"

namespace {

// versionField must list the record's fields in this same order, and the table's columns are
// created in it. A name added here also needs its field there and a higher limit in the loops that
// count to 10.
const char* const kVersionKeys[] = {"CompanyName",      "FileDescription", "FileVersion", "InternalName",
                                    "LegalCopyright",   "LegalTradeMarks", "OriginalFilename",
                                    "ProductName",      "ProductVersion",  "Comments"};

// The index must lie between 0 and 9 and is not checked; 2, for example, is FileVersion in both
// lists. The pointer leads into r, so writing through it changes the record.
QString* versionField(TVersionInfoRec& r, int i)
{
    QString* fields[] = {&r.CompanyName,      &r.FileDescription, &r.FileVersion, &r.InternalName,
                         &r.LegalCopyright,   &r.LegalTradeMarks, &r.OriginalFilename,
                         &r.ProductName,      &r.ProductVersion,  &r.Comments};
    return fields[i];
}

double toDateTimeNumber(const QDateTime& dt)
{
    return DateTimeToSerial(dt);
}

}  // namespace

TVersionInfo::TVersionInfo() = default;

void TVersionInfo::PrepareTable()
{
    // The alias is chosen only in this method. After a later change of MachineKind, NeedPrepare
    // must be set to true again for the change to take effect.
    NeedPrepare = false;
    Close();
    SetDatabaseName(MachineKind == 2 ? QStringLiteral("PyxDataBase") : QString::fromLatin1(kKyrDataBaseAlias));
    SetTableType(TTableType::ttParadox);
    SetTableName("VersionInfo");
    SetExclusive(false);
    SetReadOnly(false);
    try {
        // Opened only to learn whether the table exists; both outcomes meet at the Close below.
        Open();
    } catch (const EDBEngineError& e) {
        // Only a missing table is made afresh: a broken one keeps its file and the error goes up.
        if (e.kind != EDBEngineError::Kind::NoSuchTable)
            throw;
        FieldDefs().Clear();
        IndexDefs().Clear();
        // The column order matters: RecordVersion appends a new row by position, as the file name,
        // the ten strings, the date and the size.
        FieldDefs().Add("FileName", TFieldType::ftString, 256);
        for (const char* key : kVersionKeys)
            FieldDefs().Add(key, TFieldType::ftString, 256);
        FieldDefs().Add("Date", TFieldType::ftDateTime);
        FieldDefs().Add("Size", TFieldType::ftInteger);
        IndexDefs().Add("", "FileName", ixPrimary | ixUnique);
        CreateTable();
    }
    Close();
}

bool TVersionInfo::ReadFileVersion(const QString& fileName)
{
    if (NeedPrepare)
        PrepareTable();
    VersionRec.FileName = fileName;
    const std::optional<FileVersionResource> resource = GetFileVersionResource(fileName);
    if (!resource)
        return false;
    // Each part takes four hex digits: language 0x0409 with code page 0x04B0 gives "040904B0".
    VersionRec.Language = IntToHex(resource->language, 4) + IntToHex(resource->codePage, 4);
    for (int i = 0; i < 10; ++i) {
        const auto it = resource->strings.find(QString::fromLatin1(kVersionKeys[i]));
        if (it != resource->strings.end())
            *versionField(VersionRec, i) = it->second;
    }
    const QDateTime modified = QFileInfo(ResolvePath(fileName)).lastModified();
    const int64_t size = SharedFileSize(fileName);
    VersionRec.FileDate = toDateTimeNumber(modified);
    VersionRec.FileDateText = FormatDateTime("yyyy/mm/dd hh:nn:ss", modified);
    VersionRec.FileSize = static_cast<int32_t>(size);
    // The n format expects a floating-point value, hence the cast. It groups thousands, so 1234567
    // becomes "1,234,567 Bytes" where the comma is the separator.
    VersionRec.FileSizeText = Format("%.0n Bytes", {static_cast<double>(VersionRec.FileSize)});
    const qsizetype dot = VersionRec.FileVersion.lastIndexOf('.');
    VersionRec.ShortVersion = dot < 0 ? VersionRec.FileVersion : VersionRec.FileVersion.left(dot);
    return true;
}

void TVersionInfo::RecordVersion(const QString& fileName, TVersionInfoRec& rec)
{
    if (!ReadFileVersion(fileName))
        return;
    Open();
    try {
        const QDateTime date = SerialToDateTime(VersionRec.FileDate);
        // The file name is the unique key, so a known file has its row updated and no second row
        // is added.
        if (!Locate("FileName", VersionRec.FileName)) {
            QVariantList values{VersionRec.FileName};
            for (int i = 0; i < 10; ++i)
                values << *versionField(VersionRec, i);
            values << date << VersionRec.FileSize;
            AppendRecord(values);
        } else {
            Edit();
            for (int i = 0; i < 10; ++i)
                FieldByName(kVersionKeys[i]).SetAsString(*versionField(VersionRec, i));
            FieldByName("Date").SetAsDateTime(date);
            FieldByName("Size").SetAsInteger(VersionRec.FileSize);
            Post();
        }
    } catch (...) {
        // Ends a pending edit or append and closes the table, so that the next call starts from a
        // closed one.
        Cancel();
        Close();
        throw;
    }
    Close();
    // Copied last, so the caller's record changes only once the row is stored.
    rec = VersionRec;
}
