#pragma once
// The one conversion of a number an operator types for the instrument (a
// stage position, a voltage, a current). It reads as the platform's
// conversion does ("." or "," as separator, blanks around the number
// ignored), and a value that is not finite, or that would not be once scaled
// into the unit and the type the instrument takes ("1e38" mm as thousandths
// in a Single), is a conversion error like any text that is no number. So no
// infinity and no NaN ever reaches the instrument link from an edit.

#include <QString>

// The largest magnitude of a Single, the type of the instrument's positions.
inline constexpr double kSingleLimit = 3.4028234663852886e38;
// The largest millimetres whose thousandths (the instrument's micrometres) a
// Single holds: the limit of a typed stage or wafer position.
inline constexpr double kMillimetreLimit = kSingleLimit / 1000.0;

// value := the number × scale; false when the text is no number or the scaled
// value is not finite or larger in magnitude than limit.
[[nodiscard]] bool TryStrToCheckedFloat(const QString& text, double& value, double scale = 1.0,
                                        double limit = kSingleLimit);

// The conversion error's message for a text: "'<text>' is not a valid floating point value".
[[nodiscard]] QString FloatConversionError(const QString& text);

// As TryStrToCheckedFloat; raises EConvertError ("'<text>' is not a valid
// floating point value") where that gives false.
[[nodiscard]] double StrToCheckedFloat(const QString& text, double scale = 1.0, double limit = kSingleLimit);

// As StrToFloatDef: the checked value, or def where TryStrToCheckedFloat
// gives false, so a number past the limit falls back as text that is no
// number does.
[[nodiscard]] double StrToCheckedFloatDef(const QString& text, double def, double scale = 1.0,
                                          double limit = kSingleLimit);

// A value an operator types into a named field that holds lo to hi. The
// message, when the text is refused, names all three:
//   "Down Step: '-5' is not a whole number from 0 to 23."
//   "Adjust X (um): '1e308' is not a number from -1000 to 1000."
// A field without an upper bound (hi infinite) says so:
//   "Dwell Time (usec): '0.2' is not a number of 0.375 or more."
[[nodiscard]] QString FieldValueMessage(const QString& field, const QString& text, double lo, double hi,
                                        bool whole = false);
// The message for a named field that takes any number the instrument holds:
//   "X(mm): 'abc' is not a number."
[[nodiscard]] QString FieldNumberMessage(const QString& field, const QString& text);
// value := the number typed; false, with message set, when the text is no
// number (no whole number for `whole`) or lies outside lo to hi.
[[nodiscard]] bool TryFieldValue(const QString& field, const QString& text, double lo, double hi, double& value,
                                 QString& message, bool whole = false);
