/*
 * Splits a line of a comma-separated table into fields, joins fields into a line, and converts
 * single fields to and from numbers. SplitLine and JoinLine share one test for a blank, so a field
 * holding a character at which reading would cut is quoted on writing.
 */
#include "columns/sem/SemCsvLine.h"

#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"

namespace semcsvline
{
// Blanks are the space and every control character.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

bool needsQuotes(const QString& field)
{
    for (const QChar c : field)
        if (isBlank(c) || c == QLatin1Char(',') || c == QLatin1Char('"'))
            return true;
    return false;
}
} // namespace semcsvline

QStringList semcsv::SplitLine(const QString& line)
{
    using semcsvline::isBlank;
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(line[i]))
        ++i;
    while (i < n) {
        QString field;
        if (line[i] == QLatin1Char('"')) {
            ++i;
            // Without a closing quote the field runs to the end of the line; no error is raised.
            // Commas and blanks inside the quotes are plain text.
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    // Two quotes in a row stand for one, so "a""b" reads as a"b; a single quote
                    // ends the field.
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        } else {
            const qsizetype start = i;
            // On a comma this loop takes nothing and the field is empty, so a,,b gives three
            // fields.
            while (i < n && line[i] != QLatin1Char(',') && !isBlank(line[i]))
                ++i;
            field = line.mid(start, i - start);
        }
        fields << field;
        // The comma is optional here: a b gives two fields, just as a,b does.
        while (i < n && isBlank(line[i]))
            ++i;
        if (i < n && line[i] == QLatin1Char(',')) {
            ++i;
            while (i < n && isBlank(line[i]))
                ++i;
        }
    }
    return fields;
}

QString semcsv::JoinLine(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields) {
        if (!semcsvline::needsQuotes(f)) {
            out << f;
            continue;
        }
        QString q = f;
        q.replace(QLatin1String("\""), QLatin1String("\"\""));
        out << QLatin1Char('"') + q + QLatin1Char('"');
    }
    return out.join(QLatin1Char(','));
}

QString semcsv::Real(double value)
{
    return FloatToStr(value);
}

double semcsv::ToReal(const QString& field)
{
    double v = 0;
    if (!TryStrToFloat(field, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(field));
    return v;
}

int semcsv::ToInt(const QString& field)
{
    int v = 0;
    if (!TryStrToInt(field, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(field));
    return v;
}
