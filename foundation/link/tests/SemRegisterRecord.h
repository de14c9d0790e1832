#pragma once
// The register traffic of a test as short text, so that a table of cases can
// say in one line which channels and bits an operation touched, in order:
//   "W 700=4095"  analog output written (address hex, code decimal)
//   "O 70A"       analog output read back;  "I 70D" analog input read
//   "S 701:2"     port bits set;  "C 701:2" cleared (masks hex)
//   "M 700:8/18"  masked port write (value/mask);  "R 703" port word read
//   "T 700:2"     port bits tested;  "P A00" input port word read
//   "K 7,6" / "K 7,6=5"  real machine constant read / written
//   "H 7,7"       hardware information read
//   "+ A02,4095,3744,20,10" server-run wobbler started;  "-" stopped

#include <QStringList>

#include "platform/instrument/SimInstrument.h"

namespace semrec {

inline QString Hex(const QVariant& v) { return QString::number(v.toInt(), 16).toUpper(); }

inline QStringList HardCalls()
{
    QStringList out;
    for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Hard3)) {
        const QVariantList& a = c.args;
        switch (c.slot) {
        case 7: out << QStringLiteral("I %1").arg(Hex(a[0])); break;
        case 8: out << QStringLiteral("W %1=%2").arg(Hex(a[0])).arg(a[1].toInt()); break;
        case 9: out << QStringLiteral("O %1").arg(Hex(a[0])); break;
        case 10: out << QStringLiteral("P %1").arg(Hex(a[0])); break;
        case 13: out << QStringLiteral("S %1:%2").arg(Hex(a[0]), Hex(a[1])); break;
        case 14: out << QStringLiteral("C %1:%2").arg(Hex(a[0]), Hex(a[1])); break;
        case 15: out << QStringLiteral("M %1:%2/%3").arg(Hex(a[0]), Hex(a[1]), Hex(a[2])); break;
        case 16: out << QStringLiteral("R %1").arg(Hex(a[0])); break;
        case 17: out << QStringLiteral("T %1:%2").arg(Hex(a[0]), Hex(a[1])); break;
        case 35: out << QStringLiteral("K %1,%2").arg(a[0].toInt()).arg(a[1].toInt()); break;
        case 36: out << QStringLiteral("K %1,%2=%3").arg(a[0].toInt()).arg(a[1].toInt()).arg(a[2].toDouble()); break;
        case 41: out << QStringLiteral("H %1,%2").arg(a[0].toInt()).arg(a[1].toInt()); break;
        case 44:
            out << QStringLiteral("+ %1,%2,%3,%4,%5")
                       .arg(Hex(a[0]))
                       .arg(a[1].toInt())
                       .arg(a[2].toInt())
                       .arg(a[3].toInt())
                       .arg(a[4].toInt());
            break;
        case 45: out << QStringLiteral("-"); break;
        default: out << QStringLiteral("slot %1").arg(c.slot); break;
        }
    }
    return out;
}

// Only the analog outputs written, in order.
inline QStringList Writes()
{
    QStringList out;
    for (const QString& c : HardCalls())
        if (c.startsWith(QLatin1String("W ")))
            out << c;
    return out;
}

}  // namespace semrec
