/*
 * Reads and writes one row per parameter name through a table object that this class owns. The
 * database and table names must be set before Open, which hands them to the table and records in
 * FOpened whether that worked. GetParam and SetParam do nothing while that flag is false. A direct
 * call of OpenTable leaves the flag as it is.
 */
#include "foundation/config/ParamHandle.h"

#include <cmath>
#include <cstdio>

#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"

TParamHandle::TParamHandle(QObject* owner) : QObject(owner), FTable(std::make_unique<Table>()) {}

TParamHandle::~TParamHandle() = default;

void TParamHandle::SetTableName(const QString& name) { FTableName = name; }
QString TParamHandle::GetTableName() const { return FTableName; }
void TParamHandle::SetDataBaseName(const QString& name) { FDataBaseName = name; }
QString TParamHandle::GetDataBaseName() const { return FDataBaseName; }

void TParamHandle::Open()
{
    FOpened = OpenTable();
}

void TParamHandle::Close()
{
    if (FTable->Active())
        FTable->Close();
    FOpened = false;
}

bool TParamHandle::OpenTable()
{
    // A table that is already active keeps its names: a new name set meanwhile takes effect only
    // after Close.
    if (FTable->Active())
        return true;
    FTable->SetDatabaseName(FDataBaseName);
    FTable->SetTableName(FTableName);
    FTable->SetTableType(TTableType::ttParadox);
    try {
        FTable->Open();
        return true;
    } catch (const EDBEngineError& e) {
        if (e.kind != EDBEngineError::Kind::NoSuchTable) {
            // A table that exists but cannot be read is not made afresh over
            // the parameters it still holds.
            MessageDlgPos(e.text, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            return false;
        }
    }
    // Reached only when the table is missing. Without a Yes nothing is created, and Open records
    // false.
    if (MessageDlg("DataBase not Exist. Create ?", TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    FTable->FieldDefs().Clear();
    FTable->IndexDefs().Clear();
    FTable->FieldDefs().Add("DataName", TFieldType::ftString, 32, true);
    FTable->FieldDefs().Add("Param", TFieldType::ftString, 128);
    // The unique key on "DataName" allows one row per name, which the choice between Edit and
    // Append in SetParam builds on.
    FTable->IndexDefs().Add("", "DataName", ixPrimary | ixUnique);
    FTable->CreateTable();
    FTable->Open();
    return true;
}

QVariant TParamHandle::GetParam(const QString& dataName)
{
    if (!FOpened)
        return {};
    return FTable->Lookup("DataName", {dataName}, "Param");
}

void TParamHandle::SetParam(const QString& dataName, const QVariant& value, double number)
{
    if (!FOpened)
        return;
    FLastDataName = dataName;
    // Only an empty text selects the number: "" with 2.5 stores "2.500000000000000E+0", while a
    // QVariant holding the double 2.5 goes through FloatToStr and number is ignored.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        FLastValue = ScientificText(number);
    else if (value.typeId() == QMetaType::Double)
        FLastValue = FloatToStr(value.toDouble());
    else
        FLastValue = value.toString();
    if (FTable->Locate("DataName", dataName))
        FTable->Edit();
    else
        FTable->Append();
    try {
        FTable->FieldByName("DataName").SetAsString(dataName);
        FTable->FieldByName("Param").SetAsString(FLastValue);
        FTable->Post();
    } catch (...) {
        // Drops the half-made edit or new row before the error goes up.
        FTable->Cancel();
        throw;
    }
}

QString TParamHandle::ScientificText(double number)
{
    // NaN and infinity are answered first because printf gives them no exponent for the code below
    // to split off.
    if (std::isnan(number))
        return QStringLiteral("NAN");
    if (std::isinf(number))
        return number < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15E", number);
    const QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf('E');
    const QChar sign = text[e + 1];
    QString digits = text.mid(e + 2);
    // printf writes at least two exponent digits. Leading zeros go but the last digit stays:
    // "E+00" becomes "E+0", "E-05" becomes "E-5", and "E+10" is unchanged.
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    return text.left(e + 1) + sign + digits;
}
