/*
 * Lays out the table that holds wafer information records and reads one record back from an
 * exported file. Define gives a table its fields and indexes. Read builds the same field list as a
 * yardstick and hands back the record only when the file's field names agree with it place by
 * place. The order in DefineFields therefore binds both sides, and CopiedFields relies on it too.
 */
#include "linkage/waferinfo/WidFile.h"

#include <QFile>

#include "platform/db/Table.h"

namespace widfile
{
namespace
{
const char* const kWidAlignDieFields[] = { "Die1stX", "Die1stY", "Die2ndX", "Die2ndY", "Die3rdX", "Die3rdY", "Die4thX",
    "Die4thY" };
} // namespace

// Adding, moving or renaming a field here makes Read answer OtherLayout for files written before
// the change. The ID and the name must stay in the first two places, since CopiedFields skips by
// position.
void DefineFields(TFieldDefs& f)
{
    f.Clear();
    f.Add(QStringLiteral("WaferInfoID"), TFieldType::ftInteger, 0, true);
    f.Add(QStringLiteral("Pattern Name"), TFieldType::ftString, 64, true);
    f.Add(QStringLiteral("MagA"), TFieldType::ftInteger);
    f.Add(QStringLiteral("ImgA"), TFieldType::ftGraphic);
    f.Add(QStringLiteral("MagB"), TFieldType::ftInteger);
    f.Add(QStringLiteral("ImgB"), TFieldType::ftGraphic);
    f.Add(QStringLiteral("DieRegistFlag"), TFieldType::ftBoolean);
    for (const char* name : kWidAlignDieFields)
        f.Add(QString::fromLatin1(name), TFieldType::ftFloat);
    f.Add(QStringLiteral("OrientType"), TFieldType::ftInteger);
    f.Add(QStringLiteral("OrientDirec"), TFieldType::ftInteger);
    for (const char* name : { "WaferSize", "DiePitchX", "DiePitchY", "OrgOffsetX", "OrgOffsetY", "SubDiePitchX",
             "SubDiePitchY" })
        f.Add(QString::fromLatin1(name), TFieldType::ftFloat);
    f.Add(QStringLiteral("SlotID"), TFieldType::ftInteger);
    f.Add(QStringLiteral("TiltImgA"), TFieldType::ftGraphic);
    f.Add(QStringLiteral("TiltMagA"), TFieldType::ftInteger);
    f.Add(QStringLiteral("TiltImgB"), TFieldType::ftGraphic);
    f.Add(QStringLiteral("TiltMagB"), TFieldType::ftInteger);
    f.Add(QStringLiteral("TiltAngle"), TFieldType::ftFloat);
    f.Add(QStringLiteral("DateTime"), TFieldType::ftDateTime);
    f.Add(QStringLiteral("RefOffsetX"), TFieldType::ftFloat);
    f.Add(QStringLiteral("RefOffsetY"), TFieldType::ftFloat);
    f.Add(QStringLiteral("UseSlantOffset"), TFieldType::ftBoolean);
    f.Add(QStringLiteral("SlantOffset"), TFieldType::ftFloat);
}

void Define(Table& t)
{
    DefineFields(t.FieldDefs());
    TIndexDefs& i = t.IndexDefs();
    i.Clear();
    i.Add(QString(), QStringLiteral("WaferInfoID"), ixPrimary);
    i.Add(QStringLiteral("WaferInfoID"), QStringLiteral("WaferInfoID"), ixUnique);
    i.Add(QStringLiteral("Pattern Name"), QStringLiteral("Pattern Name"), ixUnique);
    i.Add(QStringLiteral("WaferSize"), QStringLiteral("WaferSize"), 0);
}

QStringList CopiedFields(Table& t)
{
    QStringList out;
    // Places 0 and 1 are the ID and the pattern name, both under unique indexes, so a copy of a
    // record needs its own.
    for (int i = 2; i < t.FieldCount(); ++i)
        out << t.Fields(i).FieldName();
    return out;
}

Result Read(const QString& fileName, QStringList& fields, QVariantList& values, QString& error)
{
    // Cleared first, so both lists are empty for each result but Result::Read; error is set only
    // with NotOurs.
    fields.clear();
    values.clear();
    QFile probe(fileName);
    // The header is looked at before the table is opened, because SQLite itself takes an empty
    // file for an empty database.
    if (!probe.open(QIODevice::ReadOnly) || !probe.read(16).startsWith("SQLite format 3")) {
        error = probe.error() != QFileDevice::NoError ? probe.errorString() : QStringLiteral("no table file");
        return Result::NotOurs;
    }
    probe.close();
    try {
        Table in(fileName);
        in.SetReadOnly(true);
        in.Open();
        // Only the layout this program writes is read: field for field the same.
        TFieldDefs ours;
        DefineFields(ours);
        // The count is compared first, which keeps in.Fields(i) within range; field types are not
        // compared.
        bool same = in.FieldCount() == ours.Count();
        for (int i = 0; same && i < ours.Count(); ++i)
            same = in.Fields(i).FieldName().compare(ours[i].Name, Qt::CaseInsensitive) == 0;
        if (!same)
            return Result::OtherLayout;
        if (in.IsEmpty())
            return Result::Empty;
        in.First();
        fields = CopiedFields(in);
        for (const QString& f : fields)
            values << in.FieldByName(f).Value();
    } catch (const std::exception& e) {
        // A throw halfway through the values would leave fewer values than fields, so both go.
        error = QString::fromUtf8(e.what());
        fields.clear();
        values.clear();
        return Result::NotOurs;
    }
    return Result::Read;
}

} // namespace widfile
