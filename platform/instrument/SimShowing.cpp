// What the instrument tells the main window when it is first shown: its model
// name and the image detector the column has selected.
#include "platform/instrument/SimState.h"

void SimInstrument::setModelName(const QString& name)
{
    std::lock_guard lock(mutex_);
    s_->modelName = name;
}

void SimInstrument::setElectronDetector(bool electron)
{
    std::lock_guard lock(mutex_);
    s_->publish(13, 2, SimValue::int32(electron ? 1 : 0), true);
}
