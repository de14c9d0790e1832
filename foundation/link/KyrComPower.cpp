// The start-up screen's power, beam and status reads that have names of
// their own on the link.
#include "foundation/link/KyrCom.h"

#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"

namespace
{
// The optics server takes the condenser lens as a set value of 0 to 10 over
// the supply's range from its lower to its upper end, as the beam-condition
// change reads the target back (the start-up screen shows ten times the set
// value in percent). A voltage outside the range of the lens type is refused.
double clSetValueOfKV(double kV, double minKV, double maxKV)
{
    if (!(kV >= minKV && kV <= maxKV) || !(maxKV > minKV))
        throw Exception(Format(
            QStringLiteral("Condenser lens voltage %g kV is outside its range %g to %g kV."), { kV, minKV, maxKV }));
    return (kV - minKV) / (maxKV - minKV) * 10.0;
}
} // namespace

void TKyrCom::SetCLVoltage(double kV)
{
    SetCL(clSetValueOfKV(kV, GetCLMinKV(), GetCLMaxKV()));
}

// The ion-gun vacuum state code the ion-column control asks for: 0 when the
// gun chamber is under high vacuum (ready), 1 otherwise.
int32_t TKyrCom::GetIonGunChamberState() { return GetIonChamberState() == 3 ? 0 : 1; }

double TKyrCom::GetFibColumnVacuum() { return GetSecondFibVacuum(); }
