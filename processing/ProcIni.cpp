/*
 * Reads and writes typed values in INI files and checks the dates and data names that go with
 * them. The strict readers raise EProcFileError, naming file, section and key, when a text does
 * not convert or a value is out of range, while the lenient ones fall back to the caller's
 * default. The writer collects its sections in memory and hands them to the file in one call, so
 * Section must come before the first value.
 */
#include "processing/ProcIni.h"

#include <QRegularExpression>

#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"

bool ProcIniReader::Exists(const QString& section, const QString& key) const
{
    return ini_.ValueExists(section, key);
}

// The cut check is asked only when no other damage was found, so its result never hides the first
// one. The text found completes the sentence "it ...".
void RefuseDamagedFile(const IniFile& ini)
{
    // Only this program writes these files, each line with its line end: a
    // last line without one was cut, and its value may be a part of the
    // value written.
    QString damage = ini.Damage();
    if (damage.isEmpty())
        damage = ini.Cut();
    if (!damage.isEmpty())
        throw EProcFileError(QStringLiteral("The file %1 is damaged: it %2.").arg(ini.FileName(), damage));
}

void ProcIniReader::fail(const QString& section, const QString& key, const QString& text) const
{
    // The strings go into a single arg call, so a "%2" inside the file's own text is not taken for
    // a placeholder.
    throw EProcFileError(QStringLiteral("'%1' is not a valid value: file %2, section [%3], key %4")
                             .arg(text, ini_.FileName(), section, key.trimmed()));
}

double ProcIniReader::Number(const QString& section, const QString& key, const QString& def) const
{
    // The default is text and is converted like a value from the file, so it must itself be a
    // valid number.
    const QString text = ini_.ReadString(section, key, def);
    double v = 0;
    if (!TryStrToFloat(text, v))
        fail(section, key, text);
    return v;
}

void ProcIniReader::outOfRange(const QString& section, const QString& key, const QString& text, double lo, double hi) const
{
    throw EProcFileError(QStringLiteral("'%1' is out of range (%2 to %3): file %4, section [%5], key %6")
                             .arg(text, FloatToStr(lo), FloatToStr(hi), ini_.FileName(), section, key.trimmed()));
}

double ProcIniReader::NumberIn(const QString& section, const QString& key, const QString& def, double lo, double hi) const
{
    const double v = Number(section, key, def);
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(v >= lo && v <= hi))
        outOfRange(section, key, ini_.ReadString(section, key, def), lo, hi);
    return v;
}

int ProcIniReader::IntegerIn(const QString& section, const QString& key, int def, int lo, int hi) const
{
    const int v = Integer(section, key, def);
    // Text that is no integer has already become def here, so def must lie within the range as
    // well.
    if (v < lo || v > hi)
        outOfRange(section, key, ini_.ReadString(section, key, QString()), lo, hi);
    return v;
}

double ProcIniReader::LenientNumber(const QString& section, const QString& key, double def) const
{
    return StrToFloatDef(ini_.ReadString(section, key, QString()), def);
}

int ProcIniReader::Integer(const QString& section, const QString& key, int def) const
{
    return StrToIntDef(ini_.ReadString(section, key, QString()), def);
}

bool ProcIniReader::Boolean(const QString& section, const QString& key, bool def) const
{
    // Any integer other than 0 counts as true, so "2" is true; a word such as "yes" does not
    // convert and gives def.
    return StrToIntDef(ini_.ReadString(section, key, QString()), def ? 1 : 0) != 0;
}

QString ProcIniReader::String(const QString& section, const QString& key, const QString& def, int maxLength) const
{
    const QString text = ini_.ReadString(section, key, def);
    // A negative maxLength means no limit, while 0 gives an empty string.
    return maxLength >= 0 ? text.left(maxLength) : text;
}

QDateTime ProcIniReader::Date(const QString& section, const QString& key, const QString& def) const
{
    const QString text = ini_.ReadString(section, key, def);
    QDateTime v;
    if (!TryParseProcDate(text, v))
        fail(section, key, text);
    return v;
}

void ProcIniWriter::Section(const QString& name)
{
    // The value writers append to the last section, and back() on an empty list is undefined.
    sections_.push_back({ name, {} });
}

void ProcIniWriter::Number(const QString& key, double value)
{
    sections_.back().second.emplace_back(key, FloatToStr(value));
}

void ProcIniWriter::Fixed3(const QString& key, double value)
{
    sections_.back().second.emplace_back(key, FormatFloat(QStringLiteral("0.000"), value));
}

void ProcIniWriter::Integer(const QString& key, int value)
{
    sections_.back().second.emplace_back(key, QString::number(value));
}

void ProcIniWriter::Boolean(const QString& key, bool value)
{
    sections_.back().second.emplace_back(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProcIniWriter::String(const QString& key, const QString& value)
{
    sections_.back().second.emplace_back(key, value);
}

void ProcIniWriter::Date(const QString& key, const QDateTime& value)
{
    sections_.back().second.emplace_back(key, ProcDateText(value));
}

void ProcIniWriter::WriteTo(IniFile& ini, const QStringList& replaced) const
{
    if (!ini.WriteSections(sections_, replaced))
        throw EProcFileError(QStringLiteral("Cannot write the file %1").arg(ini.FileName()));
}

bool TryParseProcDate(const QString& text, QDateTime& value)
{
    // The time is optional but needs hour and minute together; "24/3/5 7:30" matches, "24/3/5 7"
    // does not.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{2}|\d{4})[/-](\d{1,2})[/-](\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(1).toInt();
    // Two-digit years run from 1950 to 2049: "49" gives 2049, "50" gives 1950. The test is on the
    // digits written, so "0049" stays year 49.
    if (m.captured(1).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(), m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
        m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern checks only digit counts, so a month 13 or an hour 25 is refused here, with
    // value left untouched.
    if (!date.isValid() || !time.isValid())
        return false;
    value = QDateTime(date, time);
    return true;
}

QString ProcDateText(const QDateTime& value)
{
    // A time never set is written as the zero date, which reads back.
    const QDateTime v = value.isValid() ? value : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // "nn" is the minutes, as "mm" is the month. Seconds are dropped: 12:34:56 reads back as
    // 12:34:00.
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), v);
}

bool IsSafeDataName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        // Separators and the colon would let a name used in a path point to another folder or
        // drive.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void CheckDataName(const QString& name)
{
    if (!IsSafeDataName(name))
        throw EProcFileError(QStringLiteral("Invalid data name '%1'").arg(name));
}
