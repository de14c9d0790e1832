#pragma once
// "Beam Condition Properties": the one editor of the ion beam's conditions
// (comment, default speed, beam size, neutraliser file), the dwell of the
// scan-speed buttons and photo scans with the photo-scan options, the scan
// boards' timing parameters of the ion and SEM scan controls, the main
// screen's moving-average weight and the auto-focus record. Every change goes
// at once into the live scan controls of the beam control; OK saves the scan
// controls to their files and the auto-focus record to "AutoFocus2.ini";
// Cancel only takes the auto-focus record back.
//
// The photo-scan options have twins on the photo-scan properties window
// (`TFormPreScanProperty`): both windows forward their controls' events to the
// handlers here with their own control as the sender, and these keep all four
// controls of an option equal.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "platform/vcl/Forms.h"
#include "screens/autofocus/AutoFocusParams.h"

class QKeyEvent;
class TAutoFocusPages;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TKyrLabel;
class TLabel;
class TNumEdit;
class TPageControl;
class TPanel;
class TRadioGroup;
class TScanCtrl;
class TScanData;
class TShape;
class TSpeedButton;
class TTabSheet;

class TKYRPropertyDlg_ScanCond : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_ScanCond(QWidget* parent = nullptr);

    TPageControl* PageControl_ScanCond;
    TTabSheet* TabSheet_Setting; // "Setting"
    TTabSheet* TabSheet_ScanSpeed; // "Scan Speed"
    TTabSheet* TabSheet_Parameter; // "Parameter"
    TTabSheet* TabSheet_AFParam; // "Auto Focus Param."
    TTabSheet* TabSheet_AFExpert; // "AF Expert Param"
    TTabSheet* TabSheet_SEMParameter; // "SEM Parameter"

    // --- "Setting": the nine ion conditions ---
    TSpeedButton* SPB_ScanView;
    TSpeedButton* SPB_ScanUFine;
    TSpeedButton* SPB_ScanFine;
    TSpeedButton* SPB_ScanMid;
    TSpeedButton* SPB_ScanRough;
    TSpeedButton* SPB_ScanURough;
    TSpeedButton* SPB_ScanUser1;
    TSpeedButton* SPB_ScanUser2;
    TSpeedButton* SPB_ScanUser3;
    TCheckBox* CkBox_ScanCondEdit; // "Edit"
    TEdit* Edit_Comment;
    TPanel* Panel_Current;
    TKyrLabel* KyrLabel_ApNo;
    TKyrLabel* KyrLabel_AccVValue;
    TKyrLabel* KyrLabel_Current;
    TNumEdit* NumEdit_BeamSize;
    TPanel* Panel_ScanCondElse;
    TComboBox* CbBox_ScanSpeedDefault;
    TLabel* Label_Neutralization;
    TShape* Shape_FileNameEShower;
    TKyrLabel* KyrLabel_FileNameEShower;
    TSpeedButton* SPB_FileNameEShower;

    // --- "Scan Speed" ---
    std::array<TComboBox*, 5> CbBox_Speed {}; // CbBox_Speed1 .. CbBox_Speed5
    std::array<TKyrLabel*, 5> KyrLabel_sp1000Time {}; // KyrLabel_sp11000Time .. KyrLabel_sp51000Time
    TCheckBox* CkBox_AddLineSync;
    TNumEdit* NumEdit_LimitTimeAddLineSync;
    TGroupBox* Panel_PhotoScanSIM; // "Photo Scan (SIM)"
    TComboBox* CbBox_PhotoSpeedSIM;
    TCheckBox* CkBox_PhotoLineSyncSIM;
    TCheckBox* CheckBoxPreScanSIM;
    TRadioGroup* RdGroup_AccumuTypeSIM;
    TRadioGroup* RadioGroupScanDensitySIM;
    TRadioGroup* RGLineAccumNumSIM;
    TKyrLabel* KyrLabel_PhotoA1000Time;
    TGroupBox* Panel_PhotoScanSEM; // "Photo Scan (SEM)"
    TComboBox* CbBox_PhotoSpeedSEM;
    TCheckBox* CkBox_PhotoLineSyncSEM;
    TCheckBox* CheckBoxPreScanSEM;
    TRadioGroup* RdGroup_AccumuTypeSEM;
    TRadioGroup* RadioGroupScanDensitySEM;
    TRadioGroup* RGLineAccumNumSEM;
    TKyrLabel* KyrLabel_PhotoA1000TimeSEM;

    // --- "Parameter" (ion scan control) ---
    TNumEdit* NumEdit_SyncH;
    TNumEdit* NumEdit_FastBWait;
    TNumEdit* NumEdit_FastSWait;
    TNumEdit* NumEdit_FastDummyRead;
    TNumEdit* NumEdit_FastBWait_AccK;
    TCheckBox* CkBox_FastFrameSync;
    TCheckBox* CkBox_FastBlankCtrl;
    TCheckBox* CkBox_FastBlankMain;
    TNumEdit* NumEdMaWeight; // "M.AVG": the main screen's moving-average weight
    TComboBox* CbBox_IncX;
    TComboBox* CbBox_IncY;
    TNumEdit* NumEdit_AddBWait;
    TNumEdit* NumEdit_AddSWait;
    TNumEdit* NumEdit_AddFWait;
    TNumEdit* NumEdit_DummyReadTime;
    TNumEdit* NumEdit_AddBWait_AccK;
    TCheckBox* CkBox_AddFrameSync;
    TCheckBox* CkBox_AddBlankCtrl;
    TCheckBox* CkBox_AddBlankMain;
    TNumEdit* NumEdit_FPBWait;
    TNumEdit* NumEdit_FPSWait;
    TNumEdit* NumEdit_FPFWait;
    TNumEdit* NumEdit_FPDummyReadTime;
    TNumEdit* NumEdit_FPBWait_AccK;
    TCheckBox* CkBox_FPFrameSync;
    TCheckBox* CkBox_FPLineSync;
    TCheckBox* CkBox_FPBlankCtrl;
    TCheckBox* CkBox_FPBlankMain;

    // --- "SEM Parameter" (SEM scan control) ---
    TNumEdit* NumEdit_SEMSyncH;
    TNumEdit* NumEdit_SEMFastBWait;
    TNumEdit* NumEdit_SEMFastSWait;
    TNumEdit* NumEdit_SEMFastDummyRead;
    TCheckBox* CkBox_SEMFastBlankCtrl;
    TCheckBox* CkBox_SEMFastBlankMain;
    TNumEdit* NumEdit_SEMAddBWait;
    TNumEdit* NumEdit_SEMAddSWait;
    TNumEdit* NumEdit_SEMAddFWait;
    TNumEdit* NumEdit_SEMDummyReadTime;
    TCheckBox* CkBox_SEMAddBlankCtrl;
    TCheckBox* CkBox_SEMAddBlankMain;
    TNumEdit* NumEdit_SEMFPBWait;
    TNumEdit* NumEdit_SEMFPSWait;
    TNumEdit* NumEdit_SEMFPFWait;
    TNumEdit* NumEdit_SEMFPDummyReadTime;
    TCheckBox* CkBox_SEMFPBlankCtrl;
    TCheckBox* CkBox_SEMFPBlankMain;

    // --- "Auto Focus Param." and "AF Expert Param" ---
    TAutoFocusPages* AfPages;

    TButton* Btn_OK;
    TButton* Btn_Cancel;

    // 0..8 for the nine condition buttons; on show the ion control's current
    // index, which may be 9 (wide view) or more.
    int CurrentIndex = 0;
    TScanData* CurrentCondition = nullptr;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;

    // File speed numbers (from 1) to speed indexes (from 0) and back.
    [[nodiscard]] static int SpeedNoToIndex(int number) { return number - 1; }
    [[nodiscard]] static int SpeedIndexToNo(int index) { return index + 1; }

    void PageControl_ScanCondChange(QObject* Sender);
    void ShowConditionSettings();
    void ShowScanParameters();
    void SPB_ScanClick(QObject* Sender);
    void CkBox_ScanCondEditClick(QObject* Sender);
    void Edit_CommentExit(QObject* Sender);
    void NumEdit_BeamSizeExit(QObject* Sender);
    void CbBox_ScanSpeedDefaultChange(QObject* Sender);
    void SPB_FileNameEShowerClick(QObject* Sender);

    // Photo-scan handlers; the photo-scan properties window calls them with
    // its own controls as the sender.
    void CbBox_SpeedChange(QObject* Sender);
    void CkBox_PhotoLineSyncClick(QObject* Sender);
    void CheckBoxPreScanClick(QObject* Sender);
    void RdGroup_AccumuTypeClick(QObject* Sender);
    void RadioGroupScanDensitySIMClick(QObject* Sender);
    void RadioGroupScanDensitySEMClick(QObject* Sender);
    void RGLineAccumNumSIMClick(QObject* Sender);
    void RGLineAccumNumSEMClick(QObject* Sender);
    // The group's index becomes PHOTO_SCAN_ADDNUM of its beam; `twin` (the
    // other window's group of that beam) shows it too.
    void SetLineAccumNumber(TRadioGroup* group, TRadioGroup* twin);
    void CkBox_AddLineSyncClick(QObject* Sender);
    void NumEdit_LimitTimeAddLineSyncExit(QObject* Sender);

    // Both windows' photo controls from the ion and SEM scan controls.
    void RefreshPhotoScanControls();
    // "Line Accum Number" on and "Scan Density" at x1 and off for a beam in
    // line accumulation; the reverse for the other modes; both windows.
    void UpdateLineAccumControls();
    // The 1000 x 1000 frame times of the five speeds and the two photo scans.
    void ShowScanTimes();
    void SetConditionHints();
    void SetSpeedHints();
    void SetPhotoScanHint();
    void NumEdMaWeightExit(QObject* Sender);
    // A timing box or check box of the two parameter pages wrote its field.
    void ParameterExit(QObject* Sender);

    // The auto-focus record of the dialog ("AutoFocus2.ini", ion defaults).
    void LoadAutoFocusParams();
    [[nodiscard]] bool SaveAutoFocusParams();
    [[nodiscard]] const TAutoFocusParams& AutoFocusParams() const;
    // Hides the frame-accumulation boxes when AllowFrameAvg is not 99999 and
    // either `hide` is set or AllowFrameAvg is 0; shows them otherwise.
    void SetFrameAccumLayout(bool hide);

    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

    // The scan controls the dialog edits (the screen manager's).
    [[nodiscard]] static TScanCtrl* FibCtrl();
    [[nodiscard]] static TScanCtrl* EbCtrl();
    // A 1000 x 1000 frame's time as "%3d:%0.2d" (minutes, seconds).
    [[nodiscard]] static QString FrameTimeText(double dwell, int densityFactor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ParamBinding {
        QWidget* control;
        std::function<double(TScanCtrl&)> get;
        std::function<void(TScanCtrl&, double)> set;
        bool sem;
        bool whole;
    };
    void buildSettingPage();
    void buildSpeedPage();
    void buildParameterPage(QWidget* page, bool sem);
    void bind(QWidget* control, bool sem, std::function<double(TScanCtrl&)> get,
        std::function<void(TScanCtrl&, double)> set, bool whole = true);
    void applySpeed(int speedIndex, const QString& text);
    [[nodiscard]] TSpeedButton* conditionButton(int index) const;
    std::array<TSpeedButton*, 9> conditionButtons_ {};
    std::vector<ParamBinding> bindings_;
    bool fillingParameters_ = false;
};

extern TKYRPropertyDlg_ScanCond* KYRPropertyDlg_ScanCond;
