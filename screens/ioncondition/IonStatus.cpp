/*
 * Maps an ion-column status code to a lamp caption with a leading space; it keeps no state, and 0
 * falls to the default.
 */
#include "screens/ioncondition/IonStatus.h"

QString IonStatusCaption(int code)
{
    constexpr int kError = 1020;
    constexpr int kWarning = 1021;
    switch (code) {
    case kIonStatusBeamOn:
        return QStringLiteral(" GOOD");
    case kIonStatusBeamOff:
        return QStringLiteral(" OFF");
    case kError:
        return QStringLiteral(" ERROR");
    case kWarning:
        return QStringLiteral(" WARN");
    default:
        return QStringLiteral(" BUSY");
    }
}
