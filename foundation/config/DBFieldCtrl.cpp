/*
 * Adds a field to a Paradox or dBASE table from a change record that carries BDE type codes. The
 * overload with separate arguments packs them into such a record and passes it on, so both ways go
 * through the same checks. These run while the table is held exclusively, and only then is the
 * record translated into a field definition and given to the table. Failures are raised as
 * EDatabaseError.
 */
#include "foundation/config/DBFieldCtrl.h"

#include <cstring>

#include "platform/db/TableExclusive.h"

using namespace bde;

// Translates logical BDE types and physical Paradox types into the matching field type. Size is
// set only for strings and bytes; the other types keep 0, and the Length in the record is ignored
// for them.
TFieldDef TDBFieldCtrl::FieldDefOf(const TFieldChangeRec& change)
{
    // Stops after 31 bytes, so a name that fills the field without a terminator is not read beyond
    // it.
    const QString name = QString::fromLatin1(change.FieldName, static_cast<qsizetype>(strnlen(change.FieldName, 31)));
    TFieldDef def{name, TFieldType::ftUnknown, 0, false};
    switch (change.FieldType) {
    case fldZSTRING:
    case fldPDXCHAR:
        def.DataType = TFieldType::ftString;
        // A string needs a width, so a missing length becomes 20 characters.
        def.Size = change.Length > 0 ? change.Length : 20;
        break;
    case fldDATE:
    case fldPDXDATE:
        def.DataType = TFieldType::ftDate;
        break;
    case fldBLOB:
        switch (change.SubType) {
        case fldstMEMO:
        case fldstFMTMEMO:
            def.DataType = TFieldType::ftMemo;
            break;
        case fldstGRAPHIC:
            def.DataType = TFieldType::ftGraphic;
            break;
        // An unknown blob subtype still gives a plain blob, whereas an unknown field type raises
        // an error below.
        default:
            def.DataType = TFieldType::ftBlob;
            break;
        }
        break;
    case fldBOOL:
    case fldPDXBOOL:
        def.DataType = TFieldType::ftBoolean;
        break;
    case fldINT16:
    case fldPDXSHORT:
        def.DataType = TFieldType::ftSmallint;
        break;
    case fldUINT16:
        def.DataType = TFieldType::ftWord;
        break;
    case fldINT32:
        // Auto-increment is a subtype of the logical 32-bit integer, but a type of its own among
        // the Paradox codes further down.
        def.DataType = change.SubType == fldstAUTOINC ? TFieldType::ftAutoInc : TFieldType::ftInteger;
        break;
    case fldUINT32:
    case fldPDXLONG:
        def.DataType = TFieldType::ftInteger;
        break;
    case fldPDXAUTOINC:
        def.DataType = TFieldType::ftAutoInc;
        break;
    case fldINT64:
        def.DataType = TFieldType::ftLargeint;
        break;
    case fldFLOAT:
        def.DataType = change.SubType == fldstMONEY ? TFieldType::ftCurrency : TFieldType::ftFloat;
        break;
    case fldPDXNUM:
    case fldBCD:
    case fldPDXBCD:
        def.DataType = TFieldType::ftFloat;
        break;
    case fldPDXMONEY:
        def.DataType = TFieldType::ftCurrency;
        break;
    case fldTIME:
    case fldPDXTIME:
        def.DataType = TFieldType::ftTime;
        break;
    case fldTIMESTAMP:
    case fldPDXDATETIME:
        def.DataType = TFieldType::ftDateTime;
        break;
    case fldBYTES:
    case fldVARBYTES:
    case fldPDXBYTES:
        def.DataType = TFieldType::ftBytes;
        // A byte field of size 0 could hold nothing, so a missing length becomes 1.
        def.Size = change.Length > 0 ? change.Length : 1;
        break;
    case fldPDXMEMO:
    case fldPDXFMTMEMO:
        def.DataType = TFieldType::ftMemo;
        break;
    case fldPDXBINARYBLOB:
    case fldPDXOLEBLOB:
        def.DataType = TFieldType::ftBlob;
        break;
    case fldPDXGRAPHIC:
        def.DataType = TFieldType::ftGraphic;
        break;
    default:
        // Raised while the argument for Table::AddField is still being built, so the table has not
        // been changed yet.
        throw EDatabaseError("Field '" + name + "': unknown field type " + QString::number(change.FieldType));
    }
    return def;
}

void TDBFieldCtrl::AddField(Table& table, const TFieldChangeRec& change)
{
    // The checks are inside the callback because they must see the table as it stands under
    // exclusive access, not as the caller left it.
    WithTableExclusive(table, [&] {
        if (!table.Active())
            throw EDatabaseError("Table must be opened to restructure");
        if (!table.Exclusive())
            throw EDatabaseError("Table must be opened exclusivelyto restructure");
        const QString driver = table.DriverName();
        // The driver name is compared with exact case.
        if (driver != QLatin1String("PARADOX") && driver != QLatin1String("DBASE"))
            throw EDatabaseError("Field altering can only occur on Paradox or dBASE tables");
        table.AddField(FieldDefOf(change));
    });
}

void TDBFieldCtrl::AddField(Table& table, const QString& fieldName, uint16_t fieldType, uint16_t subType, uint16_t length)
{
    // Zeroing the record ends a short name with a null byte, since the copy below brings no
    // terminator.
    TFieldChangeRec change{};
    // The limit is the 31 bytes FieldDefOf reads: of a 40-character name the first 31 are kept,
    // without an error. Two long names with the same beginning thus become one.
    const QByteArray name = fieldName.toLatin1().left(31);
    std::memcpy(change.FieldName, name.constData(), static_cast<size_t>(name.size()));
    change.FieldType = fieldType;
    change.SubType = subType;
    change.Length = length;
    AddField(table, change);
}
