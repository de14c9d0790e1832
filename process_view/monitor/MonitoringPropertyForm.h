#pragma once
// "Monitoring Properties": the operator's editor of the monitor review's
// slice-imaging record. Every control writes its field at once, so the
// monitor review and the processing view use a change before OK; OK saves
// the record to the current parameter file, Cancel reads it back.

#include <functional>
#include <vector>

#include "platform/vcl/Forms.h"

class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TRadioGroup;
class TSpeedButton;

class TFormMonitoringProperty : public TForm
{
    Q_OBJECT
public:
    explicit TFormMonitoringProperty(QWidget* parent = nullptr);

    TLabel* Label_Path = nullptr;
    TKyrBtn* KyrBtn_FolderSelect = nullptr;
    TEdit* Edit_FileName = nullptr;
    TComboBox* CbBox_CondName = nullptr;
    TCheckBox* CheckBox_FrameAccum = nullptr;
    TLabel* Label_AccumCount = nullptr;
    TEdit* NumEdit_FrameAccumCount = nullptr;
    TGroupBox* GroupBoxMonitorCondition = nullptr;
    TComboBox* CbBox_Mag = nullptr;
    TComboBox* CbBox_MonitorScanSpeed = nullptr;
    TRadioGroup* RadioGroupScanDensitySEM = nullptr;
    TCheckBox* CheckBox_AutoFocus = nullptr;
    TCheckBox* CheckBox_OLLink = nullptr;
    TLabel* Label_DeltaV = nullptr;
    TEdit* NumEdit_DeltaV = nullptr;
    TCheckBox* CheckBox_YShiftLink = nullptr;
    TCheckBox* CheckBoxEnabledScanRotCtrl = nullptr;
    TLabel* LabelScanRotation = nullptr;
    TEdit* NumEditScanRotation = nullptr;
    TLabel* LabelScanRotetionUnit = nullptr;
    TCheckBox* CheckBoxEnabledBrightContCtrl = nullptr;
    TLabel* LabelBright = nullptr;
    TEdit* NumEditBrightValue = nullptr;
    TLabel* LabelContrast = nullptr;
    TEdit* NumEditContrastValue = nullptr;
    TLabel* LabelAcbTarget = nullptr;
    TEdit* NumEditAcbTarget = nullptr;
    TComboBox* ComboBoxSemAfcMode = nullptr;
    TGroupBox* GroupBoxSearchCondition = nullptr;
    TCheckBox* CheckBox_SearchProc = nullptr;
    TLabel* Label_SearchImageScale = nullptr;
    TComboBox* CbBox_MagSearch = nullptr;
    TLabel* Label_MSEMSearchSpeed = nullptr;
    TComboBox* CbBox_MonitorScanSpeedSearch = nullptr;
    TLabel* LabelAcbTargetForSearch = nullptr;
    TEdit* NumEditAcbTargetForSearch = nullptr;
    TLabel* LabelAcbTargetUnitForSearch = nullptr;
    TSpeedButton* SpeedButtonOK = nullptr;
    TSpeedButton* SpeedButtonCancel = nullptr;

    // "Enabled Search Process" when the window was last shown.
    bool SearchProcAtShow = false;

    // Every control from the monitor review's record.
    void ShowRecord();

    void CbBox_CondNameChange(QObject* Sender);
    void CbBox_MagChange(QObject* Sender);
    void CheckBox_FrameAccumClick(QObject* Sender);
    void CheckBox_OLLinkClick(QObject* Sender);
    void CheckBoxEnabledScanRotCtrlClick(QObject* Sender);
    void CheckBoxEnabledBrightContCtrlClick(QObject* Sender);
    void CheckBox_SearchProcClick(QObject* Sender);
    void Edit_FileNameExit(QObject* Sender);
    void KyrBtn_FolderSelectClick(QObject* Sender);
    // A numeric edit's text into its field (Enter or leaving the edit). A
    // text that is no number or lies outside the edit's range is refused
    // with a message and the field keeps its value; either way the edit
    // shows the field's value afterwards. False when refused.
    bool CommitNumber(TEdit* edit);
    void SpeedButtonOKClick(QObject* Sender);
    void SpeedButtonCancelClick(QObject* Sender);

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct NumberField {
        TEdit* edit;
        const char* caption; // as the operator reads it beside the edit
        double min;
        double max;
        bool integer;
        std::function<double()> get;
        std::function<void(double)> set;
    };
    std::vector<NumberField> numbers_;
    [[nodiscard]] const NumberField* numberOf(const TEdit* edit) const;
    bool showing_ = false;
};

extern TFormMonitoringProperty* FormMonitoringProperty;
