/*
 * Turns a run-time number into one of the link's separately named commands, so a caller can keep
 * the line or valve in a variable or loop over it. The functions hold no state: a read returns
 * what the link answers at that moment, and a write sends one command and reports nothing back.
 * Valve state and flow set point are separate, so opening a line leaves its flow alone and setting
 * a flow opens nothing.
 */
#pragma once
// The multi-gas valves by number on one instrument link: lines 1..5, the
// four-channel gas valves 1..4 and evacuation valves 1..5, and the line
// mass-flow set points. A number outside the range does nothing and reads
// closed.

#include <QString>

#include "foundation/link/KyrCom.h"

namespace mgs
{

inline bool IsLineOpen(TKyrCom& k, int line)
{
    switch (line) {
    case 1:
        return k.IsMGSLine1Open();
    case 2:
        return k.IsMGSLine2Open();
    case 3:
        return k.IsMGSLine3Open();
    case 4:
        return k.IsMGSLine4Open();
    case 5:
        return k.IsMGSLine5Open();
    default:
        return false;
    }
}

// The flag goes straight to the link, so the same call with false closes the line.
inline void OpenLine(TKyrCom& k, int line, bool open)
{
    switch (line) {
    case 1:
        k.OpenMGSLine1(open);
        break;
    case 2:
        k.OpenMGSLine2(open);
        break;
    case 3:
        k.OpenMGSLine3(open);
        break;
    case 4:
        k.OpenMGSLine4(open);
        break;
    case 5:
        k.OpenMGSLine5(open);
        break;
    default:
        break;
    }
}

inline bool IsGas4chOpen(TKyrCom& k, int valve)
{
    switch (valve) {
    case 1:
        return k.IsMGS4chGas1Open();
    case 2:
        return k.IsMGS4chGas2Open();
    case 3:
        return k.IsMGS4chGas3Open();
    case 4:
        return k.IsMGS4chGas4Open();
    default:
        return false;
    }
}

// Touches only the valve asked for. When the gas changes, the caller has to close the valve of the
// gas before.
inline void OpenGas4ch(TKyrCom& k, int valve, bool open)
{
    switch (valve) {
    case 1:
        k.OpenMGS4chGas1(open);
        break;
    case 2:
        k.OpenMGS4chGas2(open);
        break;
    case 3:
        k.OpenMGS4chGas3(open);
        break;
    case 4:
        k.OpenMGS4chGas4(open);
        break;
    default:
        break;
    }
}

// Unlike the gas valves, number 5 is valid here.
inline bool IsEvac4chOpen(TKyrCom& k, int valve)
{
    switch (valve) {
    case 1:
        return k.IsMGS4chVEvac1Open();
    case 2:
        return k.IsMGS4chVEvac2Open();
    case 3:
        return k.IsMGS4chVEvac3Open();
    case 4:
        return k.IsMGS4chVEvac4Open();
    case 5:
        return k.IsMGS4chVEvac5Open();
    default:
        return false;
    }
}

inline void OpenEvac4ch(TKyrCom& k, int valve, bool open)
{
    switch (valve) {
    case 1:
        k.OpenMGS4chVEvac1(open);
        break;
    case 2:
        k.OpenMGS4chVEvac2(open);
        break;
    case 3:
        k.OpenMGS4chVEvac3(open);
        break;
    case 4:
        k.OpenMGS4chVEvac4(open);
        break;
    case 5:
        k.OpenMGS4chVEvac5(open);
        break;
    default:
        break;
    }
}

// The percentage is handed on as given, with no clamping at this point.
inline void SetLineFlow(TKyrCom& k, int line, double percent)
{
    switch (line) {
    case 1:
        k.SetMgsGasFlow1(percent);
        break;
    case 2:
        k.SetMgsGasFlow2(percent);
        break;
    case 3:
        k.SetMgsGasFlow3(percent);
        break;
    case 4:
        k.SetMgsGasFlow4(percent);
        break;
    case 5:
        k.SetMgsGasFlow5(percent);
        break;
    default:
        break;
    }
}

// The 0.0 for an unknown line looks the same as a real set point of zero, so check the number
// first where that matters.
inline double GetLineFlow(TKyrCom& k, int line)
{
    switch (line) {
    case 1:
        return k.GetMgsGasFlow1();
    case 2:
        return k.GetMgsGasFlow2();
    case 3:
        return k.GetMgsGasFlow3();
    case 4:
        return k.GetMgsGasFlow4();
    case 5:
        return k.GetMgsGasFlow5();
    default:
        return 0.0;
    }
}

// "A".."E" for lines 1..5.
inline QString LineLetter(int line)
{
    return line >= 1 && line <= 5 ? QString(QChar('A' + line - 1)) : QString();
}

} // namespace mgs
