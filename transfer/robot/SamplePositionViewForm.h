#pragma once
// "Sample Loader": the operator's view of the robot loader system: the
// cassette folder as a slot column (slot 1 at the bottom), the chosen slot,
// Load and Unload, and a picture of the robot hand, the aligner, the sub
// chamber, the transfer arm and the main chamber. A double-click on the
// picture opens the robot loader window, whose steps redraw this view.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TGroupBox;
class TKyrBtn;
class TLabel;
class TPanel;
class TShape;
class TStringGrid;
class TTimer;

class TFormSamplePositionView : public TForm
{
    Q_OBJECT
public:
    explicit TFormSamplePositionView(QWidget* parent = nullptr);

    int32_t SelectedSlot = -1;

    TGroupBox* GroupCassette;
    TKyrBtn* BtnSlotScan;
    TStringGrid* StringGridSampleMap;
    TLabel* LblSlotNo;
    TKyrBtn* BtnLoad;
    TKyrBtn* BtnUnload;
    TKyrBtn* BtnClose;
    TPanel* PanelPicture;
    TShape* ShapeLoadingArm;
    TShape* ShapeHandSub;
    TShape* ShapeHandCassette;
    TLabel* LblHandSub;
    TLabel* LblHandCassette;
    TShape* ShapeSubChamber;
    TLabel* LblSubChamber;
    TShape* ShapeAligner;
    TLabel* LblAligner;
    TGroupBox* GroupMainChamber;
    TShape* ShapeMainChamber;
    TShape* ShapeWaferUpper;
    TShape* ShapeWaferLower;
    TTimer* TimerRobotLoading;

    void FormShow(QObject* Sender) override;
    void ShowSelectedSlot(int index);
    void ClearSelection();
    void SetupGrid(int count);
    void RedrawGrid();
    void UpdateRobotView();
    void UpdateChamberView();
    void SelectCell(int row);
    void BtnSlotScanClick();
    void BtnLoadClick();
    void BtnUnloadClick();
    void PictureDblClick();
    void TimerRobotLoadingTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lockMain(bool on);
    void setIdle(bool idle);
};

extern TFormSamplePositionView* FormSamplePositionView;
