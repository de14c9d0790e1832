#pragma once
// The micro sign of the units the program draws ("µm", "µA"), held once as
// its code point: the program's texts are Qt strings (UTF-16), so the sign
// never depends on how a source file or a byte string was encoded, and it is
// drawn in the text's own face rather than borrowed from a symbol face that a
// platform may not have.

#include <QChar>
#include <QString>

inline constexpr QChar kMicroSignChar { 0x00B5 };

[[nodiscard]] inline QString MicroSign()
{
    return QString(kMicroSignChar);
}
