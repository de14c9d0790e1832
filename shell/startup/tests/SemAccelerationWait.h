#pragma once
// Lets the maintenance window's source-acceleration worker finish and its
// completion run on the GUI thread; false when it does not end in time.
#include <QDeadlineTimer>

#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "transfer/gas/mgs/MGSThreads.h"

inline bool WaitSemAccelerationDone()
{
    if (TMGSThread* worker = MainteForm->TFEAccThread->get()) {
        if (!worker->wait(QDeadlineTimer(30000)))
            return false;
    }
    for (int i = 0; i < 100 && MainteForm->TFEAccRunning; ++i)
        WaitWithMessages(10);
    return !MainteForm->TFEAccRunning;
}
