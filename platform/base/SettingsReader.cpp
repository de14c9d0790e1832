/*
 * Reads settings from an IniFile through their declarations and falls back to the declared default
 * when a value is missing or refused. The typed readers all go through ReadSetting, which finds
 * the key's declaration, converts the text, tests its range and words a refusal. Refusals and
 * reads of undeclared keys are kept in one shared record behind a mutex, from which refusals also
 * go to an optional sink. The two Checked readers stand apart: they use no declaration and report
 * nothing, leaving the caller to look at the state they return.
 */
#include "platform/base/SettingsReader.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include <QDir>
#include <QLoggingCategory>

#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcSettingsReader, "kyr.settings")

namespace
{

// One lock guards all three members below it. The refusals already said are kept until the program
// ends.
struct Reports {
    std::mutex lock;
    std::set<QString> said; // each refusal once
    QStringList undeclared;
    std::function<void(const QString&)> sink;
};

Reports& TheReports()
{
    static Reports reports;
    return reports;
}

void Report(const QString& refusal)
{
    Reports& reports = TheReports();
    std::function<void(const QString&)> sink;
    {
        const std::lock_guard<std::mutex> hold(reports.lock);
        // The whole line is the key of the set, so a setting read in a loop is reported once,
        // while a different bad value for the same setting makes a new line and is reported again.
        if (!reports.said.insert(refusal).second)
            return;
        // The sink is copied here and called after the lock is released, so it may itself read a
        // setting or set another sink without deadlock. A sink replaced in between can still
        // receive this one line.
        sink = reports.sink;
    }
    qCWarning(lcSettingsReader).noquote() << refusal;
    if (sink)
        sink(refusal);
}

QString ShownPath(const IniFile& ini)
{
    return QDir::toNativeSeparators(ResolvePath(ini.FileName()));
}

// The value of the text as the key's type gives it; false when the text is
// no value of that type.
bool Convert(const settings::Key& key, const QString& text, SettingValue& v)
{
    // Fills every view of the value that the type allows: "3" for an Integer key gives integer 3,
    // number 3.0 and on. The range is not tested here, and after a false return v may be partly
    // filled and must be dropped.
    switch (key.type) {
    case settings::Type::Bool:
    case settings::Type::Integer:
        if (!TryStrToInt(text, v.integer))
            return false;
        v.number = v.integer;
        v.on = v.integer != 0;
        return true;
    case settings::Type::Float:
        if (!TryStrToFloat(text, v.number) || !std::isfinite(v.number))
            return false;
        // Clamped before rounding so that the result fits an int: 2.5 becomes 3, and 1e12 becomes
        // 2147483647. The number itself keeps its full value.
        v.integer = static_cast<int>(std::lround(std::clamp(v.number, -2147483648.0, 2147483647.0)));
        v.on = v.number != 0;
        return true;
    case settings::Type::Text:
        // For text, on means not empty, so even the text "0" counts as on.
        v.on = !text.isEmpty();
        return true;
    }
    return false;
}

SettingValue DefaultOf(const settings::Key& key)
{
    SettingValue v;
    v.text = QString::fromUtf8(key.def);
    // Convert never writes v.text, which is why that text can be passed in along with v itself.
    // Only the type of the default is tested, not its range.
    if (!Convert(key, v.text, v))
        qCCritical(lcSettingsReader) << "the declared default" << v.text << "of" << key.section << key.key
                                     << "is no value of its type";
    return v;
}

} // namespace

CheckedInteger ReadIntegerChecked(const IniFile& ini, const QString& section, const QString& key)
{
    CheckedInteger read;
    read.text = ini.ReadString(section, key, QString());
    // A missing key and an empty value look the same here; both return with the state as
    // CheckedInteger initialises it.
    if (read.text.isEmpty())
        return read;
    read.state = TryStrToInt(read.text, read.value) ? IniNumberRead::Read : IniNumberRead::Unreadable;
    // Whatever the failed conversion left behind is reset, so an unreadable value is always 0 and
    // the text still shows what was read.
    if (read.state == IniNumberRead::Unreadable)
        read.value = 0;
    return read;
}

CheckedFloat ReadFloatChecked(const IniFile& ini, const QString& section, const QString& key)
{
    CheckedFloat read;
    read.text = ini.ReadString(section, key, QString());
    if (read.text.isEmpty())
        return read;
    // A text that converts to infinity or NaN counts as unreadable, so the caller gets 0 instead
    // of a number that would spread through its calculations.
    const bool ok = TryStrToFloat(read.text, read.value) && std::isfinite(read.value);
    read.state = ok ? IniNumberRead::Read : IniNumberRead::Unreadable;
    if (!ok)
        read.value = 0;
    return read;
}

QString SettingRefusal(
    const QString& path, const settings::Key& key, const QString& section, const QString& keyName, const QString& value)
{
    // All six texts go in with one arg call, which replaces the markers in a single pass; a "%5"
    // inside the file's value therefore stays as written. The line names the default as the value
    // used, so a caller must really use it.
    return QStringLiteral("Settings file %1, section [%2], key %3: \"%4\" is outside its range (%5); the value used "
                          "is %6.")
        .arg(path, section.trimmed(), keyName.trimmed(), value, settings::RangeText(key), QString::fromUtf8(key.def));
}

namespace
{

// Returns a refused value with no text, as there is no declaration to take a default from. Unlike
// Report, it notes each read, repeats included, and does not call the sink. The file argument is
// the full path when no declaration matched, else the declared name.
SettingValue Undeclared(const IniFile& ini, const QString& file, const QString& section, const QString& key)
{
    const QString where = QStringLiteral("%1 [%2] %3").arg(file, section, key);
    {
        Reports& reports = TheReports();
        const std::lock_guard<std::mutex> hold(reports.lock);
        reports.undeclared << where;
    }
    qCCritical(lcSettingsReader).noquote() << "a read of a key no declaration names:" << where;
    SettingValue v;
    v.refused = true;
    v.refusal = QStringLiteral("Settings file %1, section [%2], key %3: the key is not declared.")
                    .arg(ShownPath(ini), section, key);
    return v;
}

} // namespace

SettingValue ReadSetting(const IniFile& ini, const QString& section, const QString& key)
{
    // The declaration is found from the end of the ini's path, with a search on every call.
    const settings::File* file = settings::FindDeclaredFileOfPath(ini.FileName());
    if (!file)
        return Undeclared(ini, ini.FileName(), section, key);
    return ReadSetting(ini, *file, section, key);
}

// The key's declared type decides the conversion, not the reader called: on a Float key holding
// 2.5 this gives 3.
int ReadIntegerSetting(const IniFile& ini, const QString& section, const QString& key)
{
    return ReadSetting(ini, section, key).integer;
}

double ReadFloatSetting(const IniFile& ini, const QString& section, const QString& key)
{
    return ReadSetting(ini, section, key).number;
}

bool ReadBoolSetting(const IniFile& ini, const QString& section, const QString& key)
{
    return ReadSetting(ini, section, key).on;
}

QString ReadTextSetting(const IniFile& ini, const QString& section, const QString& key)
{
    return ReadSetting(ini, section, key).text;
}

SettingValue ReadSetting(const IniFile& ini, const settings::File& file, const QString& section, const QString& key)
{
    const settings::Key* declared = settings::FindKey(file, section, key);
    if (!declared)
        return Undeclared(ini, QString::fromUtf8(file.name), section, key);
    // The empty fallback makes a missing key and an empty value look alike; for text keys
    // ValueExists then tells them apart.
    const QString text = ini.ReadString(section, key, QString());
    // An empty value is a missing one, but for text, which may be empty.
    if (text.isEmpty() && (declared->type != settings::Type::Text || !ini.ValueExists(section, key)))
        return DefaultOf(*declared);
    SettingValue v;
    v.text = text;
    v.present = true;
    // Both tests are needed: with a range of 0 to 5, "9" converts well and only InRange turns it
    // away.
    if (Convert(*declared, text, v) && settings::InRange(*declared, text))
        return v;
    // Starts again from the default, so nothing of the refused value remains in the result.
    // Present stays true, which lets a caller tell a refused value from a missing one.
    SettingValue used = DefaultOf(*declared);
    used.present = true;
    used.refused = true;
    used.refusal = SettingRefusal(ShownPath(ini), *declared, section, key, text);
    Report(used.refusal);
    return used;
}

SettingValue ReadSettingWriteDefault(IniFile& ini, const settings::File& file, const QString& section, const QString& key)
{
    const settings::Key* declared = settings::FindKey(file, section, key);
    // The order of the tests matters: the write happens only for a declared key that the file
    // lacks, so an existing value, even an empty one, is never overwritten. A failed write only
    // warns, since the read below gives the default for a missing key anyway.
    if (declared && !ini.ValueExists(section, key) && !ini.WriteString(section, key, QString::fromUtf8(declared->def)))
        qCWarning(lcSettingsReader).noquote() << "the default of" << section << key << "could not be written to"
                                              << ShownPath(ini);
    return ReadSetting(ini, file, section, key);
}

// Takes the declaration from the caller instead of searching by path, so it also works for an ini
// whose path does not end in the declared name.
int ReadIntegerSetting(const IniFile& ini, const settings::File& file, const QString& section, const QString& key)
{
    return ReadSetting(ini, file, section, key).integer;
}

double ReadFloatSetting(const IniFile& ini, const settings::File& file, const QString& section, const QString& key)
{
    return ReadSetting(ini, file, section, key).number;
}

bool ReadBoolSetting(const IniFile& ini, const settings::File& file, const QString& section, const QString& key)
{
    return ReadSetting(ini, file, section, key).on;
}

QString ReadTextSetting(const IniFile& ini, const settings::File& file, const QString& section, const QString& key)
{
    return ReadSetting(ini, file, section, key).text;
}

// Replaces any earlier sink; an empty function ends the passing on, while the warnings in the log
// continue. Refusals already said are not handed to a new sink.
void SetSettingRefusalSink(std::function<void(const QString& line)> sink)
{
    Reports& reports = TheReports();
    const std::lock_guard<std::mutex> hold(reports.lock);
    reports.sink = std::move(sink);
}

// Returns a copy, in the order of the reads, so the caller can go through it while other threads
// add to the record.
QStringList UndeclaredSettingReads()
{
    Reports& reports = TheReports();
    const std::lock_guard<std::mutex> hold(reports.lock);
    return reports.undeclared;
}
