#pragma once
// The tools for one image screen that the main window (screen 1) and the side
// panel (screen 0) both carry under the same names: the live-image button,
// the five scan speeds, the spot and moving-average buttons, the scan
// rotation, the magnification box and the mouse action, with the objects of
// the application window that the screen shows. So far they hold what the
// screen manager sets; the shell's windows lay them out and give them their
// handlers.

#include <cstdint>

#include <QStringList>

class QWidget;
class TAxScanForm;
class TComboBox;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;
class TRadioGroup;
class TScratchPad;
class TSpeedButton;
class TUpDown;

class TScreenTools
{
public:
    virtual ~TScreenTools() = default;

    TSpeedButton* SPB_Eye = nullptr;
    TSpeedButton* SPB_Speed1 = nullptr;
    TSpeedButton* SPB_Speed2 = nullptr;
    TSpeedButton* SPB_Speed3 = nullptr;
    TSpeedButton* SPB_Speed4 = nullptr;
    TSpeedButton* SPB_Speed5 = nullptr;
    TSpeedButton* SPB_SpotSelect = nullptr;
    TSpeedButton* SPB_MovingAVG = nullptr;
    TSpeedButton* BtnScanRot = nullptr;
    TComboBox* CbBox_ScanRotAngle = nullptr;
    TUpDown* UpDown_ScanRot = nullptr;
    TComboBox* CbBox_Mag = nullptr;
    TRadioGroup* RdGroup_MouseAction = nullptr;

    // Which of the main window's MagList1..MagList3 CbBox_Mag shows (1..3).
    uint8_t MagListMode = 1;
    // Mouse action of the screen, 0..5 as RdGroup_MouseAction (5 the memo).
    uint8_t MouseAction = 0;

    QWidget* AppForm = nullptr;
    TAxScanForm* AppScanControl = nullptr;
    TKYRDragLine* AppDragLine = nullptr;
    TKYRDispInfo* AppDispInfo = nullptr;
    TScratchPad* AppScratchPad = nullptr;
    TImageInfo* AppImageInfo = nullptr;

    // SPB_Speed1..SPB_Speed5 by index 0..4; nullptr for other indexes.
    [[nodiscard]] TSpeedButton* SpeedButton(int index) const;
    // Takes the mouse action: stores the mode and shows it in RdGroup_MouseAction.
    virtual void SetMouseAction(uint8_t mode);

protected:
    // Creates the tools on the window, named as above.
    void CreateScreenTools(QWidget* window);
};
