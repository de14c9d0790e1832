// The start-up screen's power, beam and status reads that have names of
// their own on the link.
#include "foundation/link/KyrCom.h"

void TKyrCom::SetCLVoltage(double kV) { SetCL(kV); }

// The ion-gun vacuum state code the ion-column control asks for: 0 when the
// gun chamber is under high vacuum (ready), 1 otherwise.
int32_t TKyrCom::GetIonGunChamberState() { return GetIonChamberState() == 3 ? 0 : 1; }

double TKyrCom::GetFibColumnVacuum() { return GetSecondFibVacuum(); }
