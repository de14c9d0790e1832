#pragma once
// The processing view. So far it holds what other windows read of it: its
// Start button, down while processing runs; its area-edit button, down while
// the area editor is open; the measuring drag line over its image and the
// processing-area control, on which the double cursor draws; and the
// gas-injector down button, down while a gas injector is lowered.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TKyrBtn;
class TKYRDragLine;
class TKYRProcArea;

class TFactoryForm : public TForm
{
    Q_OBJECT
public:
    explicit TFactoryForm(QWidget* parent = nullptr);

    TKyrBtn* SPB_Start;
    TKyrBtn* SPB_EditOnOff;
    TKYRDragLine* DragLine;
    TKYRProcArea* ProcArea;

    // The area editor follows the edit button.
    void SPB_EditOnOffClick(QObject* Sender);
    bool AreaEditorOpen = false;
    TKyrBtn* SPB_GGDown;
    TKyrBtn* SPB_GGUp;
    // Lower or raise the processing's current gas injector. The injector
    // monitor that follows the move comes with the processing view; the
    // pre-scan sets the tag it reads (1 down, 2 up).
    void SPB_GGDownClick(QObject* Sender);
    void SPB_GGUpClick(QObject* Sender);
    int GasGunMonitorTag = 0;

    // Hands this window's start button, edit button and its click handler
    // and whether it is shown to the other windows' seam (ProcessViewAccess).
    void InstallAccess();

    // What the screens' scan start reads and leaves here: the scan offsets
    // (DAC units) added to every start while the view shows a screen, and the
    // ion condition the live scan ran with (16: not the ion beam).
    int ScanOffsetX = 0;
    int ScanOffsetY = 0;
    uint8_t ScanConditionIndex = 16;
};

extern TFactoryForm* FactoryForm;
