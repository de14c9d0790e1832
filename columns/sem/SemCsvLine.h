#pragma once
// The comma-separated line format of the SEM optics, CL and factor tables:
// a field with a space, a control character, a comma or a double quote is
// written in double quotes with its quotes doubled; on reading, blanks
// around fields are skipped, a quoted field ends at its closing quote and
// any other at the next comma or blank, and a comma at the end of the line
// adds no empty field. Reals are written in the shortest form of up to 15
// significant digits with '.' as separator; readers take '.' or ','.

#include <QString>
#include <QStringList>

namespace semcsv
{
[[nodiscard]] QStringList SplitLine(const QString& line);
[[nodiscard]] QString JoinLine(const QStringList& fields);
[[nodiscard]] QString Real(double value);
// A real or an integer of a field; raises EConvertError naming the field's
// text when it is none.
[[nodiscard]] double ToReal(const QString& field);
[[nodiscard]] int ToInt(const QString& field);
} // namespace semcsv
