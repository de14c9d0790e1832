#pragma once
// One section of a settings file read with the column files' rule: a value
// that is no number refuses the whole file with a message naming file and
// key (EColumnFileError). A missing file or section gives the defaults; a
// file that is there but cannot be read is refused rather than taken as
// empty.

#include <cstdint>
#include <optional>

#include <QString>

#include "columns/ColumnFile.h"

class SectionValues
{
public:
    SectionValues(const QString& path, const QString& section);
    SectionValues(const QString& path, const char* section) : SectionValues(path, QString::fromLatin1(section)) {}

    [[nodiscard]] bool Present() const { return reader_.has_value(); }
    [[nodiscard]] bool Has(const QString& key) const { return reader_ && reader_->Has(key); }
    [[nodiscard]] double number(const QString& key, double def) const
    {
        return reader_ ? reader_->Number(key, def) : def;
    }
    [[nodiscard]] double number(const char* key, double def) const { return number(QString::fromLatin1(key), def); }
    [[nodiscard]] int32_t integer(const QString& key, int32_t def) const
    {
        return reader_ ? reader_->Integer(key, def) : def;
    }
    [[nodiscard]] QString text(const QString& key, const QString& def = {}) const
    {
        return reader_ ? reader_->Text(key, def) : def;
    }
    [[nodiscard]] QString text(const char* key, const QString& def = {}) const
    {
        return text(QString::fromLatin1(key), def);
    }

private:
    std::optional<ColumnFileReader> reader_;
};
