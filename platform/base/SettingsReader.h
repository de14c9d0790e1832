#pragma once
// The one reader of a declared settings key (SettingsDeclarations.h). A value
// that is not of the key's type or lies outside its range is refused with one
// wording, naming the file, section, key, value, range and the value used
// instead (the declared default):
//   Settings file /root/Data/KYRDebug.INI, section [Debug Infomation], key
//   MachineType: "300" is outside its range (a whole number from 0 to 255);
//   the value used is 0.
// Each refusal is logged once per value (category "kyr.settings") and handed
// to the refusal sink, which the start-up points at the operation log. A
// missing key takes the declared default; nothing is written back here, the
// owner writes back what it writes back.

#include <functional>

#include <QString>
#include <QStringList>

#include "platform/base/SettingsDeclarations.h"

class IniFile;

// A whole number read without the silent fallback of `IniFile::ReadInteger`,
// which gives its default for text it cannot convert and for a number past
// the 32-bit range alike.
enum class IniNumberRead {
    Missing, // no key, or an empty value
    Read, // `value` holds it
    Unreadable, // not a number of the kind asked for, or past its range
};
struct CheckedInteger {
    IniNumberRead state = IniNumberRead::Missing;
    int value = 0;
    QString text; // as the file holds it
};
[[nodiscard]] CheckedInteger ReadIntegerChecked(const IniFile& ini, const QString& section, const QString& key);
struct CheckedFloat {
    IniNumberRead state = IniNumberRead::Missing;
    double value = 0;
    QString text;
};
// A finite number; "." and "," both read as the decimal separator.
[[nodiscard]] CheckedFloat ReadFloatChecked(const IniFile& ini, const QString& section, const QString& key);

struct SettingValue {
    QString text; // as the file holds it; the default's text when missing or refused
    bool present = false; // the file holds the key with a value
    bool refused = false; // present, but not a value of the key's type and range
    QString refusal; // the refusal's wording, when refused
    // The value used, as the key's type gives it.
    int integer = 0;
    double number = 0;
    bool on = false;
};

// Reads the key of the file through its declaration. A key the declaration
// does not name is a fault of the code: it is refused ("is not declared"),
// logged as critical and counted in `UndeclaredSettingReads`.
[[nodiscard]] SettingValue ReadSetting(
    const IniFile& ini, const settings::File& file, const QString& section, const QString& key);
// The same, with the declaration of the file the reader reads (by the name
// its path ends in): a file no declaration names is a fault of the code as
// an undeclared key is.
[[nodiscard]] SettingValue ReadSetting(const IniFile& ini, const QString& section, const QString& key);
// The same, for a key whose default is written to the file when the key is
// missing (a refused value is left as the file holds it, for the operator to
// mend).
SettingValue ReadSettingWriteDefault(
    IniFile& ini, const settings::File& file, const QString& section, const QString& key);
[[nodiscard]] int ReadIntegerSetting(const IniFile& ini, const QString& section, const QString& key);
[[nodiscard]] double ReadFloatSetting(const IniFile& ini, const QString& section, const QString& key);
[[nodiscard]] bool ReadBoolSetting(const IniFile& ini, const QString& section, const QString& key);
[[nodiscard]] QString ReadTextSetting(const IniFile& ini, const QString& section, const QString& key);
[[nodiscard]] int ReadIntegerSetting(
    const IniFile& ini, const settings::File& file, const QString& section, const QString& key);
[[nodiscard]] double ReadFloatSetting(
    const IniFile& ini, const settings::File& file, const QString& section, const QString& key);
[[nodiscard]] bool ReadBoolSetting(
    const IniFile& ini, const settings::File& file, const QString& section, const QString& key);
[[nodiscard]] QString ReadTextSetting(
    const IniFile& ini, const settings::File& file, const QString& section, const QString& key);

// The refusal of a value, in the one wording above.
[[nodiscard]] QString SettingRefusal(
    const QString& path, const settings::Key& key, const QString& section, const QString& keyName,
    const QString& value);

// Where each refusal goes besides the log, once per file, key and value (the
// operation log at run time); empty for none.
void SetSettingRefusalSink(std::function<void(const QString& line)> sink);
// Every read of a key no declaration names since the start ("<file> [section]
// key"), for tests.
[[nodiscard]] QStringList UndeclaredSettingReads();
