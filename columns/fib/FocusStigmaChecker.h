#pragma once
// The focus and stigma checker: the operator picks the sharpest part of a
// step-scan, dynamic-scan or spot image and the checker takes the focus or
// stigma that made it. The step scan builds the image from n stripes (focus)
// or n x n tiles (stigma), each an area scan of the centre of the field at
// its own value; the dynamic scan lets the scan board sweep the value across
// the frame; the spot page burns a column or grid of spots, one per value,
// and writes the picked value into the aperture table of the target
// condition.

#include <cstdint>

#include "columns/fib/CheckerSupport.h"
#include "foundation/windows/ColumnWindows.h"
#include "platform/vcl/Forms.h"

class QAction;
class QMenu;
class TComboBox;
class TKyrBtn;
class TLabel;
class TPageControl;
class TPanel;
class TRadioGroup;
class TTabSheet;
class TTimer;

class TFocusStigCheckDlg : public TForm
{
    Q_OBJECT
public:
    explicit TFocusStigCheckDlg(QWidget* parent = nullptr);

    // Everything of the dialog lies on this panel, which the maintenance
    // window borrows for its focus and stigma page.
    TPanel* Panel_DialogMain;
    TPageControl* PageControl_FocusStigmaScan;
    TTabSheet* TabSheet_StepScan;
    TTabSheet* TabSheet_DynamicScan;
    TTabSheet* TabSheet_Spot;
    QMenu* PopupMenu;
    QAction* SaveFocusStigma;
    TTimer* Timer_FocusStigmaCheck;
    TTimer* Timer_ApPositionCheck;
    TTimer* Timer_ApAdjusting;

    TRadioGroup* RdGroup_StepScanFocusStigSelect;
    TRadioGroup* RdGroup_StepScanCountFocus;
    TLabel* Label_StepScanNr;
    TComboBox* CbBox_StepFocus;
    TComboBox* CbBox_StepStigma;
    TKyrBtn* KyrBtn_StartStepScanFS;
    TKyrBtn* KyrBtn_AdjustStepScanFS;

    TRadioGroup* RdGroup_DynamicFocusStigSelect;
    TComboBox* CbBox_DynamicFocus;
    TComboBox* CbBox_DynamicStigma;
    TKyrBtn* KyrBtn_StartDynamicFS;
    TKyrBtn* KyrBtn_AdjustDynamicFS;

    TRadioGroup* RdGroup_SpotFocusStigSelect;
    TRadioGroup* RdGroup_StepSpotFocusCount;
    TLabel* Label_SpotStepNr;
    TComboBox* CbBox_FocusSpot;
    TComboBox* CbBox_StigmaSpot;
    TLabel* Label_SpotTime;
    TComboBox* CbBox_SpotTime;
    TLabel* Label_CheckCondName;
    TComboBox* CbBox_CheckCondName;
    TLabel* Label_TargetCondName;
    TComboBox* CbBox_TargetCondName;
    TLabel* Label_SpotScanProgress;
    TLabel* Label_SpotScan;
    TLabel* Label_progress;
    TKyrBtn* KyrBtn_StartSpot;
    TKyrBtn* KyrBtn_AdjustSpot;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void PageControl_FocusStigmaScanChange(QObject* Sender);

    // Start buttons: pressed, the page's sequence runs; released, it stops
    // and a sequence stopped early puts the centre value back.
    void KyrBtn_StartStepScanFSClick(QObject* Sender);
    void KyrBtn_StartDynamicFSClick(QObject* Sender);
    void KyrBtn_StartSpotClick(QObject* Sender);
    // Pressed, the page waits for a pick on an image; released, it stops
    // waiting.
    void KyrBtn_AdjustStepScanFSClick(QObject* Sender);
    void KyrBtn_AdjustDynamicFSClick(QObject* Sender);
    void KyrBtn_AdjustSpotClick(QObject* Sender);
    void Timer_FocusStigmaCheckTimer();
    void Timer_ApPositionCheckTimer();
    void Timer_ApAdjustingTimer();
    void RdGroup_StepScanFocusStigSelectClick(QObject* Sender);
    void RdGroup_StepScanCountFocusClick(QObject* Sender);
    void RdGroup_StepSpotFocusCountClick(QObject* Sender);
    void CbBox_StepChange(QObject* Sender);
    void CbBox_DynamicChange(QObject* Sender);
    void CbBox_FocusSpotChange(QObject* Sender);
    void CbBox_SpotTimeChange(QObject* Sender);
    void CbBox_CheckCondNameChange(QObject* Sender);
    void CbBox_TargetCondNameChange(QObject* Sender);
    void SaveFocusStigmaClick(QObject* Sender);
    // Enter in a step or dynamic list moves on to the next control, or,
    // with the panel in the maintenance window, to the partner list.
    void CbBox_KeyPress(QObject* Sender, char& Key);
    // Enter in a spot list moves on while this dialog is the active window.
    void CbBox_StigmaSpotKeyPress(QObject* Sender, char& Key);

    // A pick at DX, DY pixels from the image centre (right and up positive):
    // the focus or stigma at that place of the adjusting page's image.
    void AdjustByDrag(int DX, int DY);

    // The column's focus (objective-lens fine) and stigmator in optics
    // units, through the beam in use: the ion column, the A-type or the
    // J-type SEM.
    [[nodiscard]] double GetOpticsFocus() const;
    [[nodiscard]] double GetOpticsStigmaX() const;
    [[nodiscard]] double GetOpticsStigmaY() const;
    void SetOpticsFocus(double v) const;
    void SetOpticsStigmaX(double v) const;
    void SetOpticsStigmaY(double v) const;

    // Lends the dialog's panel to another window's page (nullptr gives it back).
    void HostPanel(QWidget* host);

    // True while a pick is awaited; the drag-line handlers test it.
    bool FAdjusting = false;
    // 0 ion, 1 SEM: the beam of the active window when a Start was pressed.
    uint8_t FBeamKind = 0;
    // Per page, 0 focus and 1 stigma.
    int32_t FStepMode = 0;
    int32_t FDynamicMode = 0;
    int32_t FSpotMode = 0;
    // Cells a side of the step scan and of the spots.
    int32_t FStepCount = 3;
    int32_t FSpotCount = 3;
    int32_t FStepState = 1;
    int32_t FSpotState = 1;
    int32_t FSpotAdjustState = 3;
    // The ranges the pages lay their n values over, and the steps between
    // two values (optics units).
    double FFocusRange = 0.0;
    double FStigmaRange = 0.0;
    double FFocusStep = 0.0;
    double FStigmaStep = 0.0;
    double FSpotFocusRange = 0.0;
    double FSpotStigmaRange = 0.0;
    double FSpotFocusStep = 0.0;
    double FSpotStigmaStep = 0.0;
    double FDynamicFocusAmp = 1.0;
    double FDynamicStigmaAmp = 1.0;
    // The values the step scan and the spots are laid around.
    double FCenterFocus = 0.0;
    double FCenterStigmaX = 0.0;
    double FCenterStigmaY = 0.0;
    double FSpotCenterFocus = 0.0;
    double FSpotCenterStigmaX = 0.0;
    double FSpotCenterStigmaY = 0.0;
    // The last values picked on the spot page.
    double FPickedFocus = 0.0;
    double FPickedStigmaX = 0.0;
    double FPickedStigmaY = 0.0;
    int32_t FSpotTime = 1000; // ms
    int32_t FTargetAp = 0;
    uint8_t FCheckCond = 1;
    uint8_t FTargetCond = 16;
    // 0 the step scan, 1 the dynamic scan: what Timer_FocusStigmaCheck runs.
    int32_t FTimerTag = 0;
    // The running sequences: the next cell and the cells in all.
    int32_t FStepIndex = 0;
    int32_t FStepTotal = 0;
    int32_t FSpotIndex = 0;
    int32_t FSpotTotal = 0;

private:
    void adjustPage(TKyrBtn* button, bool spot);
    void scanArea(int k);
    void spotAt(int k);
    void sendStepCentre();
    void sendSpotCentre();
    void sendPicked();
    void writeApTable(bool focus);
    void setSpotLabels();
    void setStepControlsEnabled(bool on);
    void setSpotControlsEnabled(bool on);
    void release(TKyrBtn* button);
    void selectOnIon(uint8_t index);
    // The range and step a list value gives, by the beam in use.
    void rangesOf(const TComboBox* focusList, const TComboBox* stigmaList, int n, double& focusRange,
        double& focusStep, double& stigmaRange, double& stigmaStep) const;
    fibcheckers::PickMode pick_;
};

extern TFocusStigCheckDlg* FocusStigCheckDlg;
