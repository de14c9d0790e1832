#pragma once
// "Photo Scan Properties": the photo-scan options of the ion and SEM scan
// controls, twins of the scan-condition dialog's, kept equal with them by the
// dialog's handlers, to which every control here forwards its events.
//
// Built so far: the twin controls, showing, OK and Cancel. The pre-scan
// settings ("PreScanProperty.ini") and the pre-scan sequence are not built
// yet: IsPreScanRunning is always false and GetFrameCount 0.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TGroupBox;
class TKyrLabel;
class TPageControl;
class TRadioGroup;
class TTabSheet;

class TFormPreScanProperty : public TForm
{
    Q_OBJECT
public:
    explicit TFormPreScanProperty(QWidget* parent = nullptr);

    TPageControl* PageControl_Photo;
    TTabSheet* TabSheet_SIM; // " SIM"
    TTabSheet* TabSheet_SEM; // " SEM"
    TGroupBox* GroupBox_PhotoSIM; // "Photo Scan for SIM"
    TComboBox* CbBox_PhotoSpeedSIM;
    TCheckBox* CkBox_PhotoLineSyncSIM;
    TRadioGroup* RdGroup_AccumuTypeSIM;
    TRadioGroup* RadioGroupScanDensitySIM;
    TCheckBox* CheckBoxPreScanSIM;
    TRadioGroup* RGLineAccumNumSIM;
    TKyrLabel* KyrLabel_PhotoA1000Time;
    TGroupBox* GroupBox_PhotoSEM; // "Photo Scan for SEM"
    TComboBox* CbBox_PhotoSpeedSEM;
    TCheckBox* CkBox_PhotoLineSyncSEM;
    TRadioGroup* RdGroup_AccumuTypeSEM;
    TRadioGroup* RadioGroupScanDensitySEM;
    TCheckBox* CheckBoxPreScanSEM;
    TRadioGroup* RGLineAccumNumSEM;
    TKyrLabel* KyrLabel_PhotoA1000TimeSEM;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

    [[nodiscard]] bool IsPreScanRunning() const { return false; }
    [[nodiscard]] int GetFrameCount() const { return 0; }

private:
    // What Cancel puts back, taken when the window is shown.
    struct Remembered {
        int speedSim = -1;
        int speedSem = -1;
        bool lineSyncSim = false;
        bool lineSyncSem = false;
        uint8_t accumSim = 0;
        uint8_t accumSem = 0;
        bool preScanSim = false;
        bool preScanSem = false;
        uint8_t densitySim = 0;
        uint8_t densitySem = 0;
    } remembered_;
};

extern TFormPreScanProperty* FormPreScanProperty;
