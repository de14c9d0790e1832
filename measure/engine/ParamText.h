#pragma once
// Number texts of the measurement's settings files. Every reader that raises
// names the file, the section and the key, so that the operator learns which
// value of which file was refused.

#include <cstdint>

#include <QString>

class IniFile;

// Where a value came from, for messages.
struct TParamWhere {
    const IniFile* Ini = nullptr;
    QString Section;
    QString Key;
    [[nodiscard]] QString Text() const;
};

// Strict conversions (the whole text must be a number); EConvertError otherwise.
[[nodiscard]] int32_t ParamStrictInt(const QString& text, const TParamWhere& where);
[[nodiscard]] double ParamStrictFloat(const QString& text, const TParamWhere& where);
// Leading-part conversions: "2.000" reads 2, "12.5um" 12.5, "1.5E-3" 1.5; an
// empty number part gives 2147483647 (integers) or 0 (reals). A number part
// that is still no number ("1.2.3", "1A") raises EConvertError.
[[nodiscard]] int32_t ParamPrefixInt(const QString& text, const TParamWhere& where);
[[nodiscard]] double ParamPrefixFloat(const QString& text, const TParamWhere& where);

// Fixed notation, seven significant digits, three decimals ("2.000",
// "1234.568", "12345.680"); values of 10 000 000 and more in the general
// exponent form ("1.234568E7").
[[nodiscard]] QString FixedText7(double value);

// Reads a key with the marker default "nostr"; when the marker comes back the
// key is missing, so its default text is written into the file and read
// again. An empty value stays empty.
[[nodiscard]] QString ParamReadSeeded(
    IniFile& ini, const QString& section, const QString& key, const QString& defaultText);
