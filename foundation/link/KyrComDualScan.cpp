// The SEM detector selection as the Dual Scan page chooses it.

#include "foundation/link/KyrCom.h"

void TKyrCom::SetSedOperation(uint8_t mode)
{
    // The selection and the flags are one state: the image mode sets the
    // lower detector's flag (W) and the upper's (R) for the chosen mode.
    SetSedImageMode(mode);
}
