#pragma once
// "Process Data Properties": the operator edits every process parameter of
// the processing view's current area. The pages of the area's kind show a
// working copy of its record (Param); every handler writes only that copy,
// and Apply, OK and Cancel hand it (or the record of the showing's start)
// back to the area. Depth and dose convert through the rate tables of the
// gas-gun lists (ProcDataCalc.h). The etch and deposition condition lists
// grey out the conditions that would need an added wait per frame, found by
// timing a temporary copy of the area in the view.
//
// The etch page's line accumulation controls hold no value of the record:
// the view's scan builder reads them directly.

#include <array>
#include <cstdint>

#include "platform/vcl/Forms.h"
#include "processing/ProcDataCalc.h"
#include "processing/ProcParam.h"

class QKeyEvent;
class TButton;
class TCheckBox;
class TComboBox;
class TGroupBox;
class TKYRProcArea;
class TKyrBtn;
class TKyrLabel;
class TLabel;
class TNumEdit;
class TPageControl;
class TPanel;
class TRadioButton;
class TRadioGroup;
class TSpinEdit;
class TTabSheet;

// The four pages that carry a record's beam and amount controls.
enum class TProcDataPage : uint8_t { Etch, Depo, Slope, Trim };
inline constexpr int kProcDataPages = 4;

// The controls of one of those pages (nullptr where the page has none).
struct TProcDataPageControls {
    TTabSheet* Sheet = nullptr;
    TComboBox* CondName = nullptr;
    TRadioGroup* FIBEB = nullptr;
    TComboBox* Dwell = nullptr;
    TLabel* Label_ScanMode = nullptr;
    TComboBox* ScanMode = nullptr;
    TSpinEdit* Overlap = nullptr;
    TSpinEdit* OverlapY = nullptr;
    TRadioButton* RdBtn_Depth = nullptr;
    TRadioButton* RdBtn_Dose = nullptr;
    TNumEdit* Depth = nullptr;
    TNumEdit* Dose = nullptr;
    TLabel* UnitDepth = nullptr;
    TLabel* UnitDose = nullptr;
    TComboBox* Material = nullptr;
    TCheckBox* GAE = nullptr;
    TComboBox* GAEGas = nullptr;
    TCheckBox* Correction = nullptr;
    TNumEdit* DriftInt = nullptr;
    TCheckBox* MinFrameTime = nullptr;
    TNumEdit* MinFrameTimeEdit = nullptr;
    // "None", "Solo", "Main", "Sub" and "Detail" of the advanced grouping.
    std::array<TRadioButton*, 4> Ad {};
    TKyrBtn* AdDetail = nullptr;
    TPanel* Inavlidate = nullptr;
};

class TKYRPropertyDlg_ProcessData : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_ProcessData(QWidget* parent = nullptr);

    // --- the upper panel ---
    TSpinEdit* SpinEdit_ProcessID;
    TComboBox* CbBox_ProcStatus;
    TRadioButton* RdBtn_Rect;
    TRadioButton* RdBtn_Bitmap;
    TKyrLabel* KyrLabel_BitmapName;
    TNumEdit* NumEdit_XPos;
    TNumEdit* NumEdit_YPos;
    TNumEdit* NumEdit_XSize;
    TNumEdit* NumEdit_YSize;

    // --- the pages ---
    TPageControl* PageControl_ProcData;
    std::array<TProcDataPageControls, kProcDataPages> Pages;
    [[nodiscard]] const TProcDataPageControls& PageOf(TProcDataPage page) const
    {
        return Pages[static_cast<size_t>(page)];
    }
    TTabSheet* TabSheet_ExEtch;
    TTabSheet* TabSheet_ExDepo;
    TTabSheet* TabSheet_ExSlope;
    TTabSheet* TabSheet_ArrayProc;
    // Ex. Etch
    TRadioGroup* RdGroup_EtchType;
    TNumEdit* NumEdit_SpreadAngleEtch;
    TComboBox* CbBox_SliceFinishLine;
    TNumEdit* NumEdit_SliceScanStep;
    TNumEdit* NumEdit_SliceFeed;
    TCheckBox* CheckBoxThickMonit;
    TSpinEdit* SpinEdit_SliceOverlapEtch;
    TCheckBox* CkBox_UseReference;
    TRadioGroup* RdGroup_CorrectionType;
    TGroupBox* GroupBox_Option;
    TCheckBox* CheckBoxPositionConfirmSDC;
    TLabel* Label_ScanSpeedSDC;
    TComboBox* ComboBoxScanSpeedSDC;
    TCheckBox* CkBox_MSEMEtch;
    TNumEdit* NumEdit_MSEMIntEtch;
    TCheckBox* CheckBox_LineAccum;
    TSpinEdit* SpinEdit_LineAccum;
    TComboBox* CbBox_ScanDirecEtch;
    TComboBox* CbBox_ScanDirecDepo;
    // Depo and Ex. Depo
    TComboBox* CbBox_GasDepo;
    TComboBox* CbBox_DepoSetting;
    TRadioGroup* RdGroup_DepoType;
    TComboBox* CbBox_SliceFinishLineDepo;
    TNumEdit* NumEdit_SliceScanStepDepo;
    TSpinEdit* SpinEdit_SliceElaspseDepo;
    // Slope and Ex. Slope
    TNumEdit* NumEdit_StepSlope;
    TComboBox* CbBox_SlopeDirec;
    TRadioGroup* RdGroup_SlopeType;
    TNumEdit* NumEdit_SpreadAngleSlope;
    TCheckBox* CkBox_MSEMSlope;
    TNumEdit* NumEdit_MSEMIntSlope;
    // Array/Shrink
    TNumEdit* ReXPitch;
    TNumEdit* ReYPitch;
    TNumEdit* IeXNum;
    TNumEdit* IeYNum;
    TCheckBox* CBarrayProc;
    TPanel* Pane_shrink;
    TComboBox* CBoxShrink;

    TButton* Btn_OK;
    TButton* Btn_Cancel;
    TButton* Btn_Apply;

    // --- the working state ---
    TProcParam Param;
    TProcParam OrgParam;
    uint8_t OrgStatus = procstatus::Enable;
    bool OrderConfirmed = false;
    int32_t AreaIndex = 0;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    // The vector scan options the advanced properties confirmed.
    void SetVectorScanParams(const TProcParam& param);

    // --- computations (each stores into Param and shows the result) ---
    void CalcDoseFromDepthEtch() { deriveDose(TProcDataPage::Etch); }
    void CalcDoseFromDepthSlope() { deriveDose(TProcDataPage::Slope); }
    void CalcDoseFromDepthTrim() { deriveDose(TProcDataPage::Trim); }
    void CalcDepthFromDoseEtch() { deriveDepth(TProcDataPage::Etch); }
    void CalcDepthFromDoseSlope() { deriveDepth(TProcDataPage::Slope); }
    void CalcDepthFromDoseTrim() { deriveDepth(TProcDataPage::Trim); }
    void CalcDoseFromThickDepo() { deriveDose(TProcDataPage::Depo); }
    void CalcThickFromDoseDepo() { deriveDepth(TProcDataPage::Depo); }
    void ApplyGaeGasOverlap(const QString& condName, const QString& gas);
    void ApplyDepoGasOverlap(const QString& condName, const QString& gas);
    // Whether the condition at index needs no added wait per frame.
    [[nodiscard]] bool IsEtchConditionUsable(int index);
    [[nodiscard]] bool IsDepoConditionUsable(int index);
    // The probe current (pA) of a condition of the area's beam.
    [[nodiscard]] double ProbeCurrentOf(const QString& condName) const;
    // The probe current (pA) of the electron beam's condition of this name
    // (an unknown name takes the list's default): its row of the A-type
    // column's data when the fitted SEM is of type 3, else of the SEM optics
    // table; 0 without them. The processing view's dose per scan takes it too.
    [[nodiscard]] static double SemProbeCurrent(const QString& condName);

    // --- handlers ---
    void CondNameChange(TProcDataPage page);
    void DwellExit(TProcDataPage page);
    void ScanModeChange(TProcDataPage page);
    void OverlapExit(QObject* Sender);
    void SpinEdit_SliceOverlapEtchExit(QObject* Sender);
    void DepthSelectClick(TProcDataPage page);
    void DoseSelectClick(TProcDataPage page);
    void DepthExit(TProcDataPage page);
    void DoseExit(TProcDataPage page);
    void MaterialChange(TProcDataPage page);
    void GAEClick(TProcDataPage page);
    void GAEGasChange(TProcDataPage page);
    void CbBox_GasDepoChange(QObject* Sender);
    void CbBox_DepoSettingChange(QObject* Sender);
    void CorrectionClick(TProcDataPage page);
    void DriftIntExit(TProcDataPage page);
    void FIBEBClick(TProcDataPage page);
    void MinFrameTimeClick(TProcDataPage page);
    void RdGroup_EtchTypeClick(QObject* Sender);
    void SliceFeedExit(QObject* Sender);
    void SliceScanStepExit(QObject* Sender);
    void SizeChange(QObject* Sender);
    void CkBox_UseReferenceClick(QObject* Sender);
    void RdGroup_CorrectionTypeClick(QObject* Sender);
    void CheckBoxPositionConfirmSDCClick(QObject* Sender);
    void ComboBoxScanSpeedSDCChange(QObject* Sender);
    void MSEMClick(QObject* Sender);
    void Label_ScanModeEtchClick(QObject* Sender);
    void KyrBtn_AdDetailClick(QObject* Sender);
    void SpinEdit_ProcessIDChange(QObject* Sender);
    void CBoxShrinkChange(QObject* Sender);
    void CBarrayProcClick(QObject* Sender);
    void PitchChange(QObject* Sender);
    void ArrayNumChange(QObject* Sender);
    void Btn_ApplyClick(QObject* Sender);
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

    // The usability last found for the selected condition of the etch and
    // deposition lists (what the lists were drawn with).
    [[nodiscard]] bool SelectedConditionUsable(TProcDataPage page) const
    {
        return page == TProcDataPage::Depo ? depoUsable_ : etchUsable_;
    }
    // How an item of the etch or deposition list is drawn: a usable
    // condition bold in the normal colours, another grey and not bold; an
    // electron-beam area's items all plain in the normal colours.
    struct TConditionLook {
        bool Grey = false;
        bool Bold = false;
    };
    [[nodiscard]] TConditionLook ConditionLook(TProcDataPage page, int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildRecordPage(TProcDataPage page, const QString& caption, const QString& suffix);
    void buildExEtch();
    void buildExDepo();
    void buildExSlope();
    void buildArray();
    void fillConditions(TProcDataPage page, uint8_t beamType);
    void showAmounts(TProcDataPage page, bool vector);
    void showBeam(TProcDataPage page);
    void showScanMode(TProcDataPage page, bool pattern);
    void showAdvanced(TProcDataPage page);
    void showEtch(bool vector);
    void showDepo(bool vector);
    void showSlope();
    void showTrim();
    void showDepoUnits();
    void showSliceFeedStep();
    void deriveDose(TProcDataPage page);
    void deriveDepth(TProcDataPage page);
    void deriveDependent(TProcDataPage page);
    void rateCheck(const TProcDataDerived& derived);
    void applyGasOverlap(TProcDataPage page, const QString& condName, double low, double high);
    void showOverlap(TProcDataPage page);
    void checkEbGas(TProcDataPage page);
    [[nodiscard]] bool conditionUsable(TProcDataPage page, int index);
    void retestSelected(TProcDataPage page);
    [[nodiscard]] TProcDataRates rates() const;
    [[nodiscard]] bool gaeChecked(TProcDataPage page) const;
    [[nodiscard]] TNumEdit* minFrameEdit(TProcDataPage page) const;
    [[nodiscard]] TProcDataPage pageOfKind() const;
    [[nodiscard]] uint8_t userLevel() const;
    [[nodiscard]] TKYRProcArea* area() const;
    [[nodiscard]] bool validIndex() const;

    bool etchUsable_ = true;
    bool depoUsable_ = true;
    bool showing_ = false;
    bool restoringOrder_ = false;
};

extern TKYRPropertyDlg_ProcessData* KYRPropertyDlg_ProcessData;
