#pragma once
// "Process Template": the default process records that new etch, deposition
// and slope areas start from, one per area kind (etch, deposition, slope and
// trim), edited on tab pages and kept in "KYRDefaultProcData.INI" of the
// data folder. The dialog converts between depth and dose with the process
// rates of the gas injectors. Callers take copies through the getters, which
// hand out the records as the dialog holds them, edits not yet confirmed
// included.

#include <array>

#include "platform/vcl/Forms.h"
#include "processing/ProcParam.h"

class TButton;
class TCheckBox;
class TComboBox;
class TLabel;
class TNumEdit;
class TPageControl;
class TRadioButton;
class TRadioGroup;
class TSpinEdit;
class TTabSheet;

// The pages that each hold one record, in the order of the file's sections.
enum class TDefaultKind : uint8_t { Etch, Depo, Slope, Trim };
inline constexpr int kDefaultKinds = 4;

// The controls a record page has (nullptr where it has none).
struct TDefaultPage {
    TTabSheet* Sheet = nullptr;
    TNumEdit* XPos = nullptr;
    TNumEdit* YPos = nullptr;
    TNumEdit* XSize = nullptr;
    TNumEdit* YSize = nullptr;
    TComboBox* CondName = nullptr;
    TComboBox* Dwell = nullptr;
    TLabel* Label_ScanMode = nullptr;
    TComboBox* ScanMode = nullptr;
    TLabel* Label_Overlap = nullptr;
    TSpinEdit* Overlap = nullptr;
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
};

class TKYRPropertyDlg_DefaultData : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_DefaultData(QWidget* parent = nullptr);

    TPageControl* PageControl_Default;
    std::array<TDefaultPage, kDefaultKinds> Page;
    [[nodiscard]] const TDefaultPage& PageOf(TDefaultKind kind) const { return Page[static_cast<size_t>(kind)]; }
    TTabSheet* TabSheet_ExEtch;
    TTabSheet* TabSheet_ExSlope;
    TComboBox* CbBox_GasDepo;
    TComboBox* CbBox_DepoSetting;
    TNumEdit* NumEdit_StepSlope;
    TComboBox* CbBox_SlopeDirec;
    TRadioGroup* RdGroup_EtchType;
    TSpinEdit* SpinEdit_SliceOverlapEtch;
    TNumEdit* NumEdit_SpreadAngleEtch;
    TComboBox* CbBox_SliceFinishLine;
    TNumEdit* NumEdit_SliceScanStep;
    TNumEdit* NumEdit_SliceFeed;
    TCheckBox* CheckBoxThickMonit;
    TCheckBox* CkBox_MSEMEtch;
    TNumEdit* NumEdit_SpreadAngleSlope;
    TRadioGroup* RdGroup_SlopeType;
    TCheckBox* CkBox_MSEMSlope;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    // The records, as the dialog holds them.
    std::array<TProcParam, kDefaultKinds> Records;
    [[nodiscard]] TProcParam& RecordOf(TDefaultKind kind) { return Records[static_cast<size_t>(kind)]; }

    // Copies of the etch, slope and deposition records; the array part of the
    // dialog's own record is reset first.
    void GetEtchDefault(TProcParam& param);
    void GetSlopeDefault(TProcParam& param);
    void GetDepoDefault(TProcParam& param);
    static void ResetArrayPart(TProcParam& param);
    // Reads the four sections (a missing file or key gives the reader's
    // defaults); a damaged file is reported and its record left as it was.
    void LoadDefaults();
    // Writes the four sections; raises EProcFileError when the file could not be written.
    void SaveDefaults();
    [[nodiscard]] static QString FileName();

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

    // Fills every page from the records (etch, slope, deposition, trim).
    void ShowAll();
    // The page handler of a record (the sender is the control left or changed).
    void PageChange(TDefaultKind kind, QObject* Sender);
    void DwellExit(TDefaultKind kind);
    void DoseExit(TDefaultKind kind);
    void DoseSelectClick(TDefaultKind kind);
    void GAEClick(TDefaultKind kind);
    void CorrectionClick(TDefaultKind kind);
    void DriftIntExit(TDefaultKind kind);
    void OverlapExit(QObject* Sender);
    void CbBox_GasDepoChange(QObject* Sender);
    void CbBox_DepoSettingChange(QObject* Sender);
    void RdGroup_EtchTypeClick(QObject* Sender);
    void RdGroup_SlopeTypeClick(QObject* Sender);
    void CheckBoxThickMonitClick(QObject* Sender);
    void MSEMClick(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildRecordPage(TDefaultKind kind, const QString& caption, const QString& suffix);
    void buildExPages();
    // The minimum frame time box and edit of a record (the Ex. Etch page and the Depo page carry them).
    void buildFrameTime(TDefaultPage& page, QWidget* parent, const QString& suffix, int y, const TNotifyEvent& change);
    void fillLists();
    void showRecord(TDefaultKind kind);
    void depthToDose(TDefaultKind kind);
    void doseToDepth(TDefaultKind kind);
    void rateCheck(TDefaultKind kind, double result);
    void slicingFeedStep(QObject* sender);
    void showDepoUnits(bool sheetR);
    void copyOut(TDefaultKind kind, TProcParam& param);
    bool filling_ = false;
};

extern TKYRPropertyDlg_DefaultData* KYRPropertyDlg_DefaultData;
