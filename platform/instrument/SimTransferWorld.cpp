// The simulated instrument's attachment to the transfer world.
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SimState.h"
#include "platform/instrument/TransferWorld.h"

void SimInstrument::attachTransferWorld(TransferWorld* world)
{
    {
        std::lock_guard lock(mutex_);
        s_->transferWorld = world;
        simSyncTransferWorld(*s_);
    }
    refresh();
}
