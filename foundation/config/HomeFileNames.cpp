/*
 * Turns file paths into the names kept in table fields and back. Writing runs through
 * HomeFileFieldText, which makes the name relative and checks its length before the field is
 * touched; reading goes back through HomeFilePath.
 */
#include "foundation/config/HomeFileNames.h"

#include <QDir>

#include "foundation/config/HomeFolder.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"

QString HomeFileStoredName(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QString mapped = MapWindowsPath(trimmed);
    QString stored = ToBaseRelative(mapped, KyrHomeFolder());
    // A result equal to the input is taken to mean that the file lies outside the home folder; the
    // caller's own spelling is then kept, not the mapped one.
    if (stored == mapped)
        return trimmed;
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return stored;
}

QString HomeFilePath(const QString& stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return FromBaseRelative(trimmed, KyrHomeFolder());
}

QString HomeFileFieldText(const QString& path, const QString& field, int limit)
{
    const QString stored = HomeFileStoredName(path);
    // A limit of 0 or less means no check; a name of exactly `limit` characters still fits.
    if (limit > 0 && stored.size() > limit)
        throw EFileNameTooLong(QStringLiteral("The file name %1 is %2 characters long; the field %3 holds at most %4 "
                                              "characters.")
                                   .arg(stored)
                                   .arg(stored.size())
                                   .arg(field)
                                   .arg(limit));
    return stored;
}

void SetHomeFileField(TField& field, const QString& path)
{
    field.SetAsString(HomeFileFieldText(path, field.FieldName(), field.Size()));
}

QString HomeFileOf(const TField& field)
{
    return field.IsNull() ? QString() : HomeFilePath(field.AsString());
}
