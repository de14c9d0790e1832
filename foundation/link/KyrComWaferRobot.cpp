// The link's side of the wafer-robot transfer.
#include "foundation/link/KyrCom.h"

bool TKyrCom::MainGateOpen()
{
    return IsSubValveOpen();
}
