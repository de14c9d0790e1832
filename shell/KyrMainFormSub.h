#pragma once
// The side panel. So far it holds what the start-up needs of it: the flag
// that keeps hardware events and tool actions out until every window exists.

#include "platform/vcl/Forms.h"

class TForm_KyrMainSub : public TForm
{
    Q_OBJECT
public:
    explicit TForm_KyrMainSub(QWidget* parent = nullptr);

    // Set once by the start-up after the last window is created and the
    // splash is gone; until then the panel takes no server event or tool action.
    bool StartupFinished = false;
};

extern TForm_KyrMainSub* Form_KyrMainSub;
