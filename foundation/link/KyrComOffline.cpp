// The system server's offline flag.
#include "foundation/link/KyrCom.h"

#include "foundation/link/ServerCall.h"

// Hands the offline flag to the system server as exactly kWordTrue or kWordFalse, and reads it
// back.
void TKyrCom::SetOffline(WordBool on) { OleCheck(sockSystem_->SetOffline(on ? kWordTrue : kWordFalse)); }

WordBool TKyrCom::GetOffline()
{
    WordBool on = kWordFalse;
    OleCheck(sockSystem_->GetOffline(on));
    return on;
}
