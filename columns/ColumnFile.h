#pragma once
// The settings files of the columns (optics, factor and condition files):
// INI text with one section named after the column, a header of "Author",
// "CreateTime" and "Comment", then the values. Every column reads and writes
// its files through this unit, so that all of them load alike: the whole file
// is read and checked before anything is applied, and a file that is missing
// or unreadable, lacks its section or a required key, or holds a value that
// is no number (or a "CreateTime" that is no date) is refused as a whole with
// a message naming the file and the key. The caller then sends nothing and
// keeps the values in use.

#include <cstdint>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QString>

#include "platform/base/Exceptions.h"

// A refused or unwritable column file; the message names the file and, for a
// bad or missing value, the key.
class EColumnFileError : public Exception
{
public:
    using Exception::Exception;
};

// The header every column file starts with.
struct ColumnFileHeader {
    QString Author;
    QDateTime CreateTime;
    QString Comment;
};

// The common data location the column folders ("FIB", "SEM", "AR", ...) lie in.
[[nodiscard]] QString ColumnsHomePath();
// The folder of a column's files in the common data location.
[[nodiscard]] QString ColumnFolder(const QString& word);
// The logged-in user's name; "Non Name" when nobody is logged in.
[[nodiscard]] QString ColumnFileAuthor();

// Number texts as the files hold them: the shortest form with up to 15
// significant digits and '.' as decimal separator ("5", "-0.642", "1E-10").
[[nodiscard]] QString ColumnNumberText(double value);
// A date written year first: "yyyy/mm/dd hh:nn", also with seconds, a
// two-digit year (00..49 are 2000..2049, 50..99 are 1950..1999) and '-' or
// '.' between the date's parts; a date without time is midnight. An invalid
// QDateTime when the text is no such date.
[[nodiscard]] QDateTime ParseColumnDate(const QString& text);

// Reads one section of a column file. Construction refuses a file that is
// missing, unreadable or without the section; each value is checked as it is
// asked for, so a caller reads everything into its own record first and
// applies it only when no read threw.
class ColumnFileReader
{
public:
    ColumnFileReader(const QString& path, const QString& section);

    [[nodiscard]] const QString& FileName() const { return path_; }
    [[nodiscard]] bool Has(const QString& key) const;

    // Text of a key; def when the key is missing.
    [[nodiscard]] QString Text(const QString& key, const QString& def = {}) const;
    // A number ('.' or ','); def when the key is missing; refused when the
    // text is no number.
    [[nodiscard]] double Number(const QString& key, double def) const;
    // A number that must be there.
    [[nodiscard]] double Number(const QString& key) const;
    // A number that must also lie in lo..hi (the range its editor allows);
    // def when the key is missing; refused, naming value and limit, when out.
    [[nodiscard]] double NumberIn(const QString& key, double def, double lo, double hi) const;
    // An integer; refused when the text is no integer.
    [[nodiscard]] int32_t Integer(const QString& key, int32_t def) const;
    [[nodiscard]] int32_t Integer(const QString& key) const;
    // A date read year first; def (a text of the same form) when missing.
    [[nodiscard]] QDateTime Date(const QString& key, const QString& def) const;
    // "Author", "CreateTime" and "Comment"; createTimeDefault when the file
    // has no "CreateTime".
    [[nodiscard]] ColumnFileHeader Header(const QString& createTimeDefault) const;

private:
    [[noreturn]] void refuse(const QString& key, const QString& why) const;
    QString path_;
    QString section_;
    QHash<QString, QString> values_;
};

// Collects the keys of one section in order and writes them in one rewrite
// of the file: the file keeps its other keys and sections, and a file that
// could not be written completely stays as it was.
class ColumnFileWriter
{
public:
    explicit ColumnFileWriter(QString section);

    // "Author", "CreateTime" (now, "yyyy/mm/dd hh:nn") and "Comment".
    void Header(const QString& author, const QDateTime& now, const QString& comment);
    void Text(const QString& key, const QString& value);
    void Number(const QString& key, double value);
    void Integer(const QString& key, int32_t value);

    // Raises EColumnFileError when the file could not be written.
    void Save(const QString& path) const;

    [[nodiscard]] const std::vector<std::pair<QString, QString>>& Values() const { return values_; }

private:
    QString section_;
    std::vector<std::pair<QString, QString>> values_;
};
