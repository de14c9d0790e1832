#pragma once
// The platform's number, text and date conversions that the program's
// units call by name. Writers always use '.' as the decimal separator; readers
// accept '.' and ','.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include <QDateTime>
#include <QString>

#include "platform/base/Exceptions.h"

// One argument of Format: an integer, a float or a text.
class FormatArg {
public:
    enum class Kind { Integer, Float, Text };
    FormatArg(int v) : kind(Kind::Integer), i(v) {}
    FormatArg(unsigned v) : kind(Kind::Integer), i(v) {}
    FormatArg(long v) : kind(Kind::Integer), i(v) {}
    FormatArg(unsigned long v) : kind(Kind::Integer), i(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : kind(Kind::Integer), i(v) {}
    FormatArg(unsigned long long v) : kind(Kind::Integer), i(static_cast<int64_t>(v)) {}
    FormatArg(short v) : kind(Kind::Integer), i(v) {}
    FormatArg(unsigned short v) : kind(Kind::Integer), i(v) {}
    FormatArg(char v) : kind(Kind::Text), s(QChar(v)) {}
    FormatArg(double v) : kind(Kind::Float), f(v) {}
    FormatArg(float v) : kind(Kind::Float), f(v) {}
    FormatArg(long double v) : kind(Kind::Float), f(static_cast<double>(v)) {}
    FormatArg(const QString& v) : kind(Kind::Text), s(v) {}
    FormatArg(const char* v) : kind(Kind::Text), s(QString::fromUtf8(v)) {}

    Kind kind;
    int64_t i = 0;
    double f = 0.0;
    QString s;
};

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
[[nodiscard]] int64_t Round(double x);

// Format("%5.1f %%", {v}): %d %u %x %f %e %g %n %s, optional index "N:", '-',
// width and precision ('*' takes them from the arguments). %e writes one digit,
// the given number of decimals, 'E', the sign and at least three exponent digits.
// Raises EConvertError on a bad format or an argument of the wrong kind.
[[nodiscard]] QString Format(const QString& format, std::initializer_list<FormatArg> args = {});

// Shortest general form with 15 significant digits ("0.1", "1E-10", "1234.5").
[[nodiscard]] QString FloatToStr(double value);
// Picture formats of the platform: '0', '#', '.', ',', "E+00", quoted
// literals and up to three ';'-separated sections (positive;negative;zero).
[[nodiscard]] QString FormatFloat(const QString& format, double value);
// Date and time pictures: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s zzz
// am/pm a/p, '/' and ':' separators, quoted literals; "mm" after an hour is minutes.
[[nodiscard]] QString FormatDateTime(const QString& format, const QDateTime& value);
// The platform's date-time serial: days since 30 December 1899, the
// time of day as the fraction.
[[nodiscard]] double DateTimeToSerial(const QDateTime& value);
[[nodiscard]] QDateTime SerialToDateTime(double days);

[[nodiscard]] QString IntToStr(int64_t value);
[[nodiscard]] QString IntToHex(int64_t value, int digits);

// Integer text with optional sign and '$' or "0x" hexadecimal prefix; surrounding
// blanks are ignored. The strict form raises EConvertError.
[[nodiscard]] bool TryStrToInt(const QString& text, int& value);
[[nodiscard]] int StrToIntDef(const QString& text, int defaultValue);
[[nodiscard]] int StrToInt(const QString& text);
[[nodiscard]] bool TryStrToInt64(const QString& text, int64_t& value);
// Float text with '.' or ',' as decimal separator and an optional exponent.
[[nodiscard]] bool TryStrToFloat(const QString& text, double& value);
[[nodiscard]] double StrToFloatDef(const QString& text, double defaultValue);
[[nodiscard]] double StrToFloat(const QString& text);

// Decodes text that is expected to be UTF-8 but may hold bytes of another
// encoding: invalid sequences fall back to Latin-1 instead of failing.
[[nodiscard]] QString DecodeText(const QByteArray& bytes);
