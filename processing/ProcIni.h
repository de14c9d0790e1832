#pragma once
// The value forms of the processing files (area sections, program data and
// program lists, drift parameters): numbers in their shortest form with "."
// ("5", "0.1", "1E-10"), integers, booleans "1"/"0", strings, and dates
// "yyyy/mm/dd hh:nn".
//
// A number or date whose text does not convert stops the read with
// EProcFileError naming file, section and key. Readers fill a copy of their
// object and take it over only when the whole read succeeded, so a bad file
// changes nothing. Integers, booleans and lenient numbers fall back to their
// defaults instead.

#include <utility>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/base/Exceptions.h"

class IniFile;

// A processing file that cannot be read or written, or a name that is refused.
class EProcFileError : public Exception
{
public:
    using Exception::Exception;
};

// Refuses a damaged file (cut inside a line, garbage, unreadable) with
// EProcFileError naming the file and what is wrong, so that no key it lost
// is taken as its default.
void RefuseDamagedFile(const IniFile& ini);

class ProcIniReader
{
public:
    explicit ProcIniReader(const IniFile& ini)
        : ini_(ini)
    {
    }

    // The default is the text that is converted when the key is missing.
    [[nodiscard]] double Number(const QString& section, const QString& key, const QString& def) const;
    [[nodiscard]] double LenientNumber(const QString& section, const QString& key, double def) const;
    [[nodiscard]] int Integer(const QString& section, const QString& key, int def) const;
    // The same, held to lo..hi: a value past it (an infinity, a NaN) is
    // refused with a message naming the value and its limit, never taken on
    // to overflow in the calculations that use it.
    [[nodiscard]] double NumberIn(const QString& section, const QString& key, const QString& def, double lo, double hi) const;
    [[nodiscard]] int IntegerIn(const QString& section, const QString& key, int def, int lo, int hi) const;
    [[nodiscard]] bool Boolean(const QString& section, const QString& key, bool def) const;
    // Cut to maxLength characters when maxLength is not negative.
    [[nodiscard]] QString String(const QString& section, const QString& key, const QString& def, int maxLength = -1) const;
    [[nodiscard]] QDateTime Date(const QString& section, const QString& key, const QString& def) const;
    [[nodiscard]] bool Exists(const QString& section, const QString& key) const;
    [[nodiscard]] const IniFile& File() const { return ini_; }

private:
    [[noreturn]] void fail(const QString& section, const QString& key, const QString& text) const;
    [[noreturn]] void outOfRange(const QString& section, const QString& key, const QString& text, double lo, double hi) const;
    const IniFile& ini_;
};

// Collects the keys of one or more sections in file order and writes them
// in one rewrite of the file.
class ProcIniWriter
{
public:
    void Section(const QString& name);
    void Number(const QString& key, double value);
    // Exactly three decimals ("1.000").
    void Fixed3(const QString& key, double value);
    void Integer(const QString& key, int value);
    void Boolean(const QString& key, bool value);
    void String(const QString& key, const QString& value);
    void Date(const QString& key, const QDateTime& value);
    // Raises EProcFileError when the file could not be written. The
    // sections named in `replaced` hold only what this writer gives them.
    void WriteTo(IniFile& ini, const QStringList& replaced = {}) const;

private:
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> sections_;
};

// Date and time of the processing files: "yyyy/mm/dd hh:nn"; also read with
// seconds and with a two-digit year (below 50 in this century).
[[nodiscard]] bool TryParseProcDate(const QString& text, QDateTime& value);
[[nodiscard]] QString ProcDateText(const QDateTime& value);

// A name that becomes a file of the program folder: no path separators or
// drive colon, no "..", no leading dot, no control character, not empty.
[[nodiscard]] bool IsSafeDataName(const QString& name);
// Raises EProcFileError for a name IsSafeDataName refuses.
void CheckDataName(const QString& name);
