#pragma once
// How the J-type record's units reach the GUI thread's instrument link: the
// three getter kinds and the guarded send.

#include "foundation/config/DebugSettings.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"

namespace jsemdata
{
// Sends through the GUI thread's link; a record used without one (a test of
// its arithmetic) only stores.
template <class F>
inline void send(F&& f)
{
    if (KyrCom)
        f(*KyrCom);
}

// The field on virtual hardware (or without a link), else the column's read-back.
template <class F>
inline double readBack(double field, F&& f)
{
    if (GetHardState() == kHardVirtual || !KyrCom)
        return field;
    return f(*KyrCom);
}

// What the link keeps; the field without a link.
template <class F>
inline double linkValue(double field, F&& f)
{
    return KyrCom ? f(*KyrCom) : field;
}

} // namespace jsemdata
