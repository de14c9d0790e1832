/*
 * Turns the text of a column's settings file into checked values and back. The reader copies one
 * section into a hash when it is constructed, and its typed getters then work from that copy
 * without touching the file again. Failed checks in the getters end in refuse, which throws. The
 * writer's typed methods all pass through Text, which queues key and value pairs until Save hands
 * them over together. The number and date helpers are shared, so that a header date written here
 * can be read back here.
 */
#include "columns/ColumnFile.h"

#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "foundation/config/HomePath.h"

// The screens' location wins whenever it is not empty, and KyrSysInfo is asked only after that.
// With neither available the result is an empty string, which ColumnFolder then joins with the
// folder name.
QString ColumnsHomePath()
{
    const QString screens = ScreensHomePath();
    if (!screens.isEmpty())
        return screens;
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}

QString ColumnFolder(const QString& word)
{
    return JoinPath(ColumnsHomePath(), word);
}

QString ColumnFileAuthor()
{
    if (KyrSysInfo && !KyrSysInfo->UserName.isEmpty())
        return KyrSysInfo->UserName;
    return QStringLiteral("Non Name");
}

QString ColumnNumberText(double value)
{
    // The file is read on machines of any locale: always '.'.
    return FloatToStr(value).replace(QLatin1Char(','), QLatin1Char('.'));
}

QDateTime ParseColumnDate(const QString& text)
{
    // The pattern is anchored at both ends, so trailing text makes the date invalid. Seconds are
    // accepted only after hours and minutes.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{1,4})[/.\-](\d{1,2})[/.\-](\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(1).toInt();
    // The number of digits decides, not the value: "49" gives 2049, "50" gives 1950 and "7" gives
    // 2007, while a three-digit "120" stays the year 120.
    if (m.captured(1).size() <= 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that took no part in the match are empty and convert to 0, which makes a date without
    // time midnight. The pattern checks only digit counts, so "2024/2/30" is caught by the
    // validity test below.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// ---------------------------------------------------------------- reader

ColumnFileReader::ColumnFileReader(const QString& path, const QString& section) : path_(path), section_(section)
{
    // The resolved path is used for access to the disk, while messages name the path as the caller
    // gave it.
    const QString resolved = ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        throw EColumnFileError(QStringLiteral("%1: the file does not exist.").arg(path));
    // A file that cannot be opened must not read as one without values.
    QFile probe(resolved);
    if (!probe.open(QIODevice::ReadOnly))
        throw EColumnFileError(QStringLiteral("%1: the file cannot be read.").arg(path));
    probe.close();
    const IniFile ini(resolved);
    if (!ini.SectionExists(section))
        throw EColumnFileError(QStringLiteral("%1: the section [%2] is missing.").arg(path, section));
    // Keys are stored in lower case and the lookups lower theirs too, which makes them
    // case-insensitive. Keys differing only in case share one entry.
    for (const QString& key : ini.ReadSection(section))
        values_.insert(key.trimmed().toLower(), ini.ReadString(section, key, QString()));
}

// Does not return, and the getters rely on that: the code after a refuse call assumes the check
// has passed.
void ColumnFileReader::refuse(const QString& key, const QString& why) const
{
    throw EColumnFileError(QStringLiteral("%1: \"%2\" %3").arg(path_, key, why));
}

bool ColumnFileReader::Has(const QString& key) const
{
    return values_.contains(key.toLower());
}

QString ColumnFileReader::Text(const QString& key, const QString& def) const
{
    return values_.value(key.toLower(), def);
}

double ColumnFileReader::Number(const QString& key, double def) const
{
    if (!Has(key))
        return def;
    double v = 0.0;
    // Text that is present but bad is refused and not replaced by def. Infinity and NaN are
    // refused as well; a NaN would slip through both comparisons in NumberIn.
    if (!TryStrToFloat(Text(key), v) || !std::isfinite(v))
        refuse(key, QStringLiteral("is not a number: \"%1\".").arg(Text(key)));
    return v;
}

double ColumnFileReader::NumberIn(const QString& key, double def, double lo, double hi) const
{
    const double v = Number(key, def);
    // Both limits belong to the range: with 0 to 30, 30 passes and 30.5 is refused. The default is
    // checked too, so a def outside the limits is refused when the key is missing.
    if (v < lo || v > hi)
        refuse(key, QStringLiteral("is out of range: \"%1\" (the limit is %2 to %3).")
                        .arg(Text(key), ColumnNumberText(lo), ColumnNumberText(hi)));
    return v;
}

double ColumnFileReader::Number(const QString& key) const
{
    if (!Has(key))
        refuse(key, QStringLiteral("is missing."));
    // The 0.0 is never returned as a default, because the key is known to exist here.
    return Number(key, 0.0);
}

int32_t ColumnFileReader::Integer(const QString& key, int32_t def) const
{
    if (!Has(key))
        return def;
    int v = 0;
    if (!TryStrToInt(Text(key), v))
        refuse(key, QStringLiteral("is not an integer: \"%1\".").arg(Text(key)));
    return v;
}

int32_t ColumnFileReader::Integer(const QString& key) const
{
    if (!Has(key))
        refuse(key, QStringLiteral("is missing."));
    return Integer(key, 0);
}

QDateTime ColumnFileReader::Date(const QString& key, const QString& def) const
{
    // The default takes the same path as text from the file, so an empty or malformed def makes a
    // missing key an error.
    const QDateTime d = ParseColumnDate(Text(key, def));
    if (!d.isValid())
        refuse(key, QStringLiteral("is not a date: \"%1\".").arg(Text(key, def)));
    return d;
}

ColumnFileHeader ColumnFileReader::Header(const QString& createTimeDefault) const
{
    return { Text(QStringLiteral("Author")), Date(QStringLiteral("CreateTime"), createTimeDefault),
        Text(QStringLiteral("Comment")) };
}

// ---------------------------------------------------------------- writer

ColumnFileWriter::ColumnFileWriter(QString section) : section_(std::move(section)) { }

void ColumnFileWriter::Header(const QString& author, const QDateTime& now, const QString& comment)
{
    Text(QStringLiteral("Author"), author);
    // The format has no seconds: a time of 12:34:56 reads back as 12:34:00.
    Text(QStringLiteral("CreateTime"), FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), now));
    Text(QStringLiteral("Comment"), comment);
}

void ColumnFileWriter::Text(const QString& key, const QString& value)
{
    // Appends without looking for an earlier entry, so pairs keep the order of the calls and a
    // repeated key is queued twice.
    values_.emplace_back(key, value);
}

void ColumnFileWriter::Number(const QString& key, double value)
{
    Text(key, ColumnNumberText(value));
}

void ColumnFileWriter::Integer(const QString& key, int32_t value)
{
    Text(key, QString::number(value));
}

// The queued values are left as they are, so one writer can save to several paths.
void ColumnFileWriter::Save(const QString& path) const
{
    IniFile ini(path);
    if (!ini.WriteStrings(section_, values_))
        throw EColumnFileError(QStringLiteral("%1: the file could not be written.").arg(path));
}
