// The vacuum server's text commands.
#include "foundation/link/KyrCom.h"

void TKyrCom::SendVacuumCommand(const QString& command) { OleCheck(sockVacuum_->SendCommand(command)); }
