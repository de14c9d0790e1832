#pragma once
// "Sample Loader": the operator's picture of the wafer-robot transfer
// system. Routes light up as doors open, panels as samples move; the slot
// grid of the chosen pod, the current step, and Load, Unload and Slot Scan,
// which act through the robot commander. A double-click on the picture
// opens the commander. The monitor timer runs while the view is shown.

#include <QString>

#include "platform/vcl/Forms.h"

class TEdit;
class TKyrBtn;
class TPanel;
class TRadioGroup;
class TShape;
class TStringGrid;
class TTimer;

class TFormSampleLoader : public TForm
{
    Q_OBJECT
public:
    explicit TFormSampleLoader(QWidget* parent = nullptr);
    ~TFormSampleLoader() override;

    bool Initialised = true;
    bool SizeMatched = false;

    TKyrBtn* BtnLoad;
    TKyrBtn* BtnUnload;
    TKyrBtn* BtnSlotScan;
    TPanel* PanelPicture;
    TShape* ShapeMainChamber;
    TShape* ShapeSubChamber;
    TShape* RouteIOChamber;
    TShape* RouteVacRobo;
    TShape* RouteAligner;
    TShape* RouteMain;
    TShape* RouteOpenCassette;
    TShape* RouteFoupCassette;
    TShape* RouteAirRobo;
    TPanel* PanelMainChamber;
    TPanel* PanelIOChamber;
    TShape* ShapeHolderOnIOChamber;
    TPanel* PanelHolderPort;
    TShape* ShapeHolderOnHolderPort;
    TShape* SelectedHolderBase;
    TPanel* PanelVacRobo;
    TPanel* PanelAirRobo;
    TPanel* PanelAligner;
    TPanel* PanelFoupCassette;
    TShape* SelectedFoupCassette;
    TPanel* PanelOpenCassette;
    TShape* SelectedOpenCassette;
    TStringGrid* SlotMap;
    TEdit* EditSeqState;
    TRadioGroup* RadioHolderCtrl;  // "Stay on IO Chamber", "Back Home"
    TTimer* TimerVacMonit;

    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;

    void ShowPodOpened(int source);
    void ShowPodClosed(int source);
    void ShowMainDoorOpened();
    void ShowMainDoorClosed();
    void ShowSubDoorOpened();
    void ShowSubDoorClosed();
    void ShowIODoorOpened();
    void ShowIODoorClosed();
    void ShowSampleSource(int source);
    [[nodiscard]] int GetHolderControl() const;
    void ClearInitialised() { Initialised = false; }
    void DrawSlotMap();
    // Releases Load and Unload (the transfer sequence's end).
    void ReleaseTransferButtons();
    // Presses "Slot Scan".
    void SlotScan();

    void BtnLoadClick();
    void BtnUnloadClick();
    void BtnSlotScanClick();
    void SourceClick(int source);
    void PictureDblClick();
    void TimerVacMonitTimer();

private:
    void mirror(TKyrBtn* mine, TKyrBtn* commander);
};

extern TFormSampleLoader* FormSampleLoader;
