#pragma once
// The layout of a wafer information record, shared by the table
// "PatternImage.db" and the ".wid" export file (an SQLite file holding the
// one record, named after the file), and the reading of a ".wid" file.

#include <QString>
#include <QStringList>
#include <QVariantList>

class Table;
class TFieldDefs;

namespace widfile
{

// Every field in order, and the table's indexes: primary and unique
// "WaferInfoID", unique "Pattern Name", "WaferSize".
void DefineFields(TFieldDefs& fields);
void Define(Table& table);
// The names of every field from the third on (what records copy).
[[nodiscard]] QStringList CopiedFields(Table& table);

enum class Result { Read, NotOurs, OtherLayout, Empty };
// The first record's copied fields of a ".wid" file. NotOurs for a file
// that is no table of this program (error says why); OtherLayout for a
// table of other fields, older exports included; Empty without a record.
[[nodiscard]] Result Read(const QString& fileName, QStringList& fields, QVariantList& values, QString& error);

} // namespace widfile
