#pragma once
// The multi-gas panel: the five gas lines (A to E) and the four injector gas
// valves (V1 to V4) with the gases the gas lists put on them. The operator
// opens a line for deposition, sets each line's mass flow, evacuates a line
// and degasses a gas; service users also get the direct valve buttons, the
// step memo and the sequence times. Its line control (MGS3Ctrl) serves the
// other windows for gases on port 5. Evacuation and degassing run on workers
// while the panel stays live; a monitor worker keeps the state labels
// current while the panel is shown.

#include <array>
#include <memory>

#include "platform/vcl/Forms.h"

class QScrollBar;
class TCheckBox;
class TGasGunData;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TMGS3Ctrl;
class TMGSThreadHandle;
class TMemo;
class TPageControl;
class TPanel;
class TPowerLabel;
class TSpinEdit;
class TTabSheet;

// The controls of one line row, named by the row's letter.
struct TMGSLineRow {
    TPanel* Panel = nullptr; // Panel_MGS_LineX
    TCheckBox* Check = nullptr; // CkBox_MGSX
    TLabel* Name = nullptr; // KyrLabel_MGSX_Name
    TLabel* ValveNo = nullptr; // KyrLabel_MGS2_ValveNo_LineX
    TKyrBtn* LineOn = nullptr; // KyrBtn_MGSX_LineOn
    QScrollBar* Flow = nullptr; // ScrollBar_MGS_FlowX
    TKyrBtn* MFCClose = nullptr; // KyrBtn_MGSX_MFC_Close
    TKyrBtn* MFCFull = nullptr; // KyrBtn_MGSX_MFC_Full
    TLabel* FlowLabel = nullptr; // KyrLabel_MGSX_Flow
    TKyrBtn* OpenLine = nullptr; // KyrBtn_MGSOpenLineX
    TKyrBtn* CloseLine = nullptr; // KyrBtn_MGSCloseLineX
    TLabel* Status = nullptr; // KyrLabel_LineXStatus
    TLabel* MonitorFlow = nullptr; // KyrLabel_MGSFlowX
    TKyrBtn* Evac = nullptr; // KyrBtn_MGSEvacLineX
    TKyrBtn* EvacOpen = nullptr; // KyrBtn_MGSEvacOpenX
    TKyrBtn* EvacClose = nullptr; // KyrBtn_MGSEvacCloseX
};

// The controls of one valve row, by the valve's number.
struct TMGSValveRow {
    TPanel* Panel = nullptr; // Panel_MGS2_CHn
    TLabel* Title = nullptr; // "MGS Vn"
    TLabel* State = nullptr; // KyrLabel_GasValve_CHn
    TLabel* GasName = nullptr; // KyrLabel_GasNameVn
    TKyrBtn* Select = nullptr; // KyrBtn_VnSelect
    TKyrBtn* Degas = nullptr; // KyrBtn_MGSDegasVn
    TGroupBox* Group = nullptr; // GrBox_MGS2Valve_CHn
    TKyrBtn* Open = nullptr; // KyrBtn_ValveOpen_CHn
    TKyrBtn* Close = nullptr; // KyrBtn_ValveClose_CHn
};

class TFormMGSCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TFormMGSCtrl(QWidget* parent = nullptr);
    ~TFormMGSCtrl() override;

    TPageControl* PageControl_MGS;
    TTabSheet* TabSheet_MGS;
    TPanel* Panel_MGSBase;
    TPanel* Panel_MGS_Title;
    TLabel* KyrLabel_MGSLine;
    TLabel* KyrLabel_MGSLineEvac;
    TLabel* KyrLabel_MGSLineEvacValve;
    TCheckBox* CkBox_FlowEdit;
    std::array<TMGSLineRow, 5> Lines {};
    TPanel* Panel_MGS_Operation;
    TKyrBtn* KyrBtn_MGSEvac;
    TLabel* KyrLabel_MGSEvacValve1;
    TLabel* KyrLabel_MGSEvacValve2;
    TLabel* KyrLabel_MGSVGValve;
    TLabel* KyrLabel_MGSGasNozzle;
    TGroupBox* GrBox_MGSEvacValve1;
    TGroupBox* GrBox_MGSEvacValve2;
    TGroupBox* GroupBox_VG;
    TGroupBox* GrBox_MGSNozzle;
    TKyrBtn* KyrBtn_MGSEvacValve1Open;
    TKyrBtn* KyrBtn_MGSEvacValve1Close;
    TKyrBtn* KyrBtn_MGSEvacValve2Open;
    TKyrBtn* KyrBtn_MGSEvacValve2Close;
    TKyrBtn* KyrBtn_MGSVGValveOpen;
    TKyrBtn* KyrBtn_MGSVGValveClose;
    TKyrBtn* KyrBtn_MGSNozzleUp;
    TKyrBtn* KyrBtn_MGSNozzleDown;
    TPanel* Panel_4CHGun_Operation;
    std::array<TMGSValveRow, 4> Valves {};
    TPanel* Panel_MGSSystem;
    TLabel* KyrLabel_MGSTempError;
    TKyrBtn* KyrBtn_DegasTimeSave;
    TKyrBtn* KyrBtn_SelectGIS;
    TGroupBox* GroupBox_Evac;
    TGroupBox* GroupBox_DegasLineEvac;
    TSpinEdit* SpinEdit_MGSGIEvacTime;
    TSpinEdit* SpinEdit_MGSEvacTime;
    TSpinEdit* SpinEdit_MGSFlowTime;
    TSpinEdit* SpinEdit_DegasTime;
    TSpinEdit* SpinEdit_LineEvacTime;
    TPowerLabel* PowerLabel_MGS_MainVac;
    TMemo* Memo_MGS;

    // The line control, for the other windows too.
    TMGS3Ctrl* MGS3Ctrl = nullptr;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;

    void RefreshGasLines();
    void HighlightSelection();
    void SelectLineGas(int line);

    void Panel_MGS_LineClick(QObject* Sender);
    void KyrLabel_MGS_NameClick(QObject* Sender);
    void KyrBtn_MGS_LineOnClick(QObject* Sender);
    void CkBox_FlowEditClick(QObject* Sender);
    void ScrollBar_MGS_FlowChange(QObject* Sender);
    void KyrBtn_MGSA_MF_CloseClick(QObject* Sender);
    void KyrBtn_MGS_MFC_FullClick(QObject* Sender);
    void KyrBtn_MGSSelectClick(QObject* Sender);
    void KyrBtn_MGSDegasClick(QObject* Sender);
    void DegasThreadTerminated();
    void KyrBtn_MGSEvacLineClick(QObject* Sender);
    void LineEvacThreadTerminated();
    void KyrBtn_MGSEvacClick(QObject* Sender);
    void KyrBtn_DegasTimeSaveClick(QObject* Sender);
    void KyrBtn_SelectGISClick(QObject* Sender);

    // What the line control shows on the panel.
    void AddMemoLine(const QString& text);
    void SetLineOnDown(int line, bool down);
    void SetValveSelectDown(int valve, bool down);
    void SetValveGasCaption(int valve, const QString& name);

    // Asks the panel's workers (monitor, degassing, line evacuation) to stop
    // and waits (bounded) for each: the panel's destruction, before the lines
    // are closed and the line control freed, and the program's exit run it.
    void StopWorkers();

    // How long hiding or freeing the panel waits for a worker to end.
    static constexpr int kMonitorJoinMs = 2000;
    static constexpr int kWorkerJoinMs = 10000;

protected:
    // Clicks on a line row or its gas name select that line's gas.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createLineRows();
    void createOperationPanel();
    void createValveRows();
    void createSystemPanel();
    void applyLayout(int level);
    [[nodiscard]] int lineOf(QObject* sender) const;
    [[nodiscard]] int valveOf(QObject* sender) const;
    void switchPowerOff();
    void stopSem();
};

extern TFormMGSCtrl* FormMGSCtrl;
// The panel's workers and whether the column power was on before the last
// degas or line evacuation switched it off.
extern TMGSThreadHandle PanelMonitorThread;
extern TMGSThreadHandle PanelDegasThread;
extern TMGSThreadHandle PanelLineEvacThread;
extern bool PanelPowerWasOn;
