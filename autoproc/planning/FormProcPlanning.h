#pragma once
// "Recipe Planning": the wizard that walks the operator through the settings
// of one automatic-processing recipe, page by page, writing them into the
// recipe the auto execution window's recipe data source shows (the new
// record in new mode, the working copy in edit mode), and makes or updates
// the recipe with its points at the end.
//   FormProcPlanning.cpp  the pages, their controls and bindings, the page
//                         handlers and the navigation
//   PlanningActions.cpp   registering references, the stepping arithmetic,
//                         the step map, the estimate, Make / Update, Save As,
//                         Cancel and hiding

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "platform/vcl/Forms.h"

class QLabel;
class QListWidget;
class QTableView;
class RecipeFieldLinks;
class RecipeGridColours;
class Table;
class TableModel;
class TCheckBox;
class TComboBox;
class TDefectMap;
class TEdit;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TPageControl;
class TPanel;
class TRadioButton;
class TRadioGroup;
class TScrollBar;
class TTabSheet;
struct LinkageWaferValues;

class TFormProcPlanning : public TForm
{
    Q_OBJECT
public:
    explicit TFormProcPlanning(QWidget* parent = nullptr);
    ~TFormProcPlanning() override;

    TPageControl* PageControlPlanning;
    TTabSheet* TabSheetRecipeName;
    TTabSheet* TabSheetBranch;
    TTabSheet* TabSheetOption;
    TTabSheet* TabSheetProcSelection;
    TTabSheet* TabSheetDieSelection;
    TTabSheet* TabSheetStepping;
    TTabSheet* TabSheetWaferMap;
    TTabSheet* TabSheetWaferAlignProperty;
    TTabSheet* TabSheetMeasurement;
    TTabSheet* TabSheetThickCtrl;
    TTabSheet* TabSheetConfirm;

    // Recipe name.
    TEdit* DBEditRecipeName;

    // Planning type: "Each Position", "Step Repeat", "Wafer Map".
    TRadioButton* RadioButtonTem;
    TRadioButton* RadioButtonRowBar;
    TRadioButton* RadioButtonWaferMap;

    // Recipe property.
    TCheckBox* DBCheckBoxCoarseAcb;
    TCheckBox* DBCheckBoxFineAcb;
    TCheckBox* DBCheckBoxCoarseAf;
    TCheckBox* DBCheckBoxFineAf;
    TCheckBox* DBCheckBoxCoarseMatch;
    TCheckBox* DBCheckBoxFineMatch;
    TCheckBox* DBCheckBoxSuperFineMatch;
    TCheckBox* DBCheckBoxCaptImg;
    TComboBox* DBComboBoxAcbScanSpeed;
    TComboBox* DBComboBoxAfScanSpeed;
    TComboBox* DBComboBoxMatchScanSpeed;
    TComboBox* ComboBoxCaptImgScanSpeed; // writes item index + 1
    TComboBox* DBComboBoxMatchType; // "Pattern", "One Point"
    TCheckBox* DBCheckBoxChgMatchCond;
    TComboBox* DBComboBoxMatchCond; // MatchCond or MatchCondEB
    TRadioGroup* RadioGroupMatchBeamType; // "FIB", "EB"
    TCheckBox* DBCheckBoxChgCaptCond;
    TComboBox* DBComboBoxCaptCond; // CaptCond or CaptCondEB
    TRadioGroup* RadioGroupCaptBeamType;
    TEdit* DBEditScanCntMin;
    TEdit* DBEditMagDownStep;
    TEdit* DBEditAdjustValX;
    TEdit* DBEditAdjustValY;

    // Process selection.
    TKyrBtn* KyrBtnNewProcData; // "New"
    TPageControl* PageControlProcView;
    TTabSheet* TabSheetProcImage; // "Reference Image"
    TTabSheet* TabSheetProcText; // "Text Data"
    static constexpr int kImagePanels = 8; // 4 x 2
    TPanel* PanelProc[kImagePanels];
    QLabel* ImageProc[kImagePanels];
    TLabel* LabelProcID[kImagePanels];
    TScrollBar* ScrollBarProc;
    QTableView* DBGridProcTemplate;

    // Die selection (Step Repeat): the step map; a marked die is a step left out.
    TPanel* PanelDieMapBase;
    TDefectMap* DieMap;
    TKyrBtn* KyrBtnReverse;
    TKyrBtn* KyrBtnSelectAll;
    // Die counts ("Cnt X:", "Cnt Y:").
    TEdit* DBEditStepCntX;
    TEdit* DBEditStepCntY;

    // Stepping: reference A (stored in the recipe), B and C (mm).
    TKyrBtn* KyrBtnRegA;
    TKyrBtn* KyrBtnRegB;
    TKyrBtn* KyrBtnRegC;
    TEdit* DBEditRefPosiX;
    TEdit* DBEditRefPosiY;
    TEdit* DBEditRefPosiZ;
    TEdit* EditRefPosiBX;
    TEdit* EditRefPosiBY;
    TEdit* EditRefPosiBZ;
    TEdit* EditRefPosiCX;
    TEdit* EditRefPosiCY;
    TEdit* EditRefPosiCZ;
    TKyrBtn* KyrBtnCalcRefPosi; // "Calc. Ref. Posi"
    TKyrBtn* KyrBtnCalcDieInfo; // "Calc. Step Pitch"
    // Increments per column ("Direc.X (mm)") and per row ("Direc.Y (mm)").
    TEdit* DBEditStepPitchX;
    TEdit* DBEditStepPitchY;
    TEdit* DBEditDeltaZX;
    TEdit* DBEditStepDeltaX;
    TEdit* DBEditStepDeltaY;
    TEdit* DBEditDeltaZY;
    TKyrBtn* KyrBtnDieA; // "Ref. A"
    TKyrBtn* KyrBtnDieB;
    TKyrBtn* KyrBtnDieC;
    TLabel* DBTextStepCntX; // "Die Count X:"
    TLabel* DBTextStepCntY;
    QLabel* ImageRef;

    // Wafer map.
    TLabel* DBTextWaferInfo[7];
    QTableView* DBGridWaferInfo;
    QLabel* DBImageDieRef;
    TKyrBtn* KyrBtnCoarseImg;
    TKyrBtn* KyrBtnFineImg;
    // The die-selection page's die map, which this window never shows; kept
    // in step with the other maps.
    TDefectMap* DefectMap;

    // Wafer alignment property.
    TCheckBox* DBCheckBoxChgAlignCond;
    TComboBox* DBComboBoxAlignCond;
    TComboBox* DBComboBoxAlignScanSpeed;
    TCheckBox* DBCheckBoxAutoAlign;
    TComboBox* DBComboBoxAlignTiltAngleCase;
    TCheckBox* DBCheckBoxRotLeveling;
    TCheckBox* DBCheckBoxRelayMoving;
    TComboBox* DBComboBoxRelayPoint;

    // Measurement.
    TKyrBtn* KyrBtnSelectMeasureRecipe;
    TEdit* DBEditMeasureRecipeName;
    TCheckBox* DBCheckBoxAutoMeasure;
    TCheckBox* DBCheckBoxChgMeasureCond;
    TComboBox* DBComboBoxMeasureCond;
    TComboBox* DBComboBoxMeasureCoarseScanSpeed;
    TComboBox* ComboBoxMeasureScanSpeed; // writes item index + 1
    TCheckBox* DBCheckBoxMeasureAcb;
    TCheckBox* DBCheckBoxMeasureAf;
    TComboBox* DBComboBoxMeasureRotateAngleCase;
    TEdit* DBEditMeasureAcbTarget;
    TEdit* DBEditMeasureMagDownStep;
    TCheckBox* DBCheckBoxUseZmap;

    // Thickness control.
    TKyrBtn* KyrBtnSelectThickCtrlRecipe;
    TEdit* DBEditThickCtrlRecipeName;
    TCheckBox* DBCheckBoxThickCtrl;
    TCheckBox* DBCheckBoxThickCtrlAcb;
    TCheckBox* DBCheckBoxThickCtrlAf;
    TEdit* DBEditThickCtrlAcbTarget;
    TCheckBox* DBCheckBoxChgThickCtrlCond;
    TComboBox* DBComboBoxThickCtrlCond;
    TComboBox* DBComboBoxThickCtrlScanSpeed;
    TCheckBox* DBCheckBoxThickCtrlCoarseMatch;
    TCheckBox* DBCheckBoxThickCtrlFineMatch;
    TCheckBox* DBCheckBoxThickCtrlSuperMatch;
    TEdit* DBEditThickCtrlMagDownStep;

    // Confirmation.
    TLabel* KyrLabelEstTime;
    QListWidget* ListBoxOption;
    TKyrBtn* KyrBtnConfirmMake; // "Make", "Update" in edit mode
    TKyrBtn* KyrBtnConfirmSaveAs;

    // The look-up tables "OrientType.db" and "OrientDirec.db".
    std::unique_ptr<Table> TableOrientType;
    std::unique_ptr<Table> TableOrientDirec;

    // The recipe name shown when the window was opened (compared at Make).
    QString RecipeNameAtShow;
    // The wafer information whose die map was loaded last; -1 forces a reload.
    int LoadedWaferInfoRecNo = -1;
    // One flag per record of the processing-data table (record number - 1):
    // the records chosen as patterns.
    std::vector<bool> ProcSelected;
    // A reference registered from the live stage since the window was shown,
    // and the stage tilt, rotation and scan rotation (degrees) then.
    bool RefRegistered = false;
    double RefTilt = 0.0;
    double RefRotation = 0.0;
    double RefScanRotation = 0.0;

    // --- Window (FormProcPlanning.cpp) ---
    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    [[nodiscard]] bool NewMode() const;
    [[nodiscard]] bool EditMode() const;
    // The controls follow the auto execution window's recipe data source.
    void BindRecipeSource();
    [[nodiscard]] RecipeFieldLinks& Links() const { return *links_; }
    // Selects a page and runs its show handler.
    void GoPage(TTabSheet* sheet);
    // Next and Prev of the page showing.
    void NextClick(QObject* Sender);
    void PrevClick(QObject* Sender);
    // Enter or Line Feed in the name edit clicks Next.
    void EditRecipeNameKeyPress(char key);
    // Enter or Line Feed in an adjust value: refused unless a number, else the focus moves on.
    void EditAdjustValKeyPress(TEdit* edit, char key);

    void TabSheetOptionShow(QObject* Sender);
    void TabSheetProcSelectionShow(QObject* Sender);
    void TabSheetSteppingShow(QObject* Sender);
    void TabSheetWaferMapShow(QObject* Sender);
    void TabSheetWaferAlignPropertyShow(QObject* Sender);
    void TabSheetMeasurementShow(QObject* Sender);
    // Brings the recipe's MatchingType to "Pattern" or "One Point" and shows it.
    void InitMatchingType();
    void RadioGroupMatchBeamTypeClick(QObject* Sender);
    void RadioGroupCaptBeamTypeClick(QObject* Sender);
    void ComboBoxCaptImgScanSpeedChange(QObject* Sender);
    void ComboBoxMeasureScanSpeedChange(QObject* Sender);
    // The wafer-map option: without it only the other two types.
    void ApplyWaferMapOption(bool enabled);

    // Process selection: a click on a record (row of the processing-data table).
    void ProcRecordClick(int row, bool imageView);
    void KyrBtnNewProcDataClick(QObject* Sender);
    [[nodiscard]] RecipeGridColours* ProcColours() const { return procColours_; }
    void RefreshProcImages();
    // Binds the processing-data grid to the process view's processing data.
    void BindProcData();

    // Die selection.
    void DieMapMouseDown(int x, int y);
    void KyrBtnReverseClick(QObject* Sender);
    void KyrBtnSelectAllClick(QObject* Sender);

    // Measurement and thickness recipes.
    void KyrBtnSelectMeasureRecipeClick(QObject* Sender);
    void KyrBtnSelectThickCtrlRecipeClick(QObject* Sender);

    // Loads the die map of the chosen wafer information when it is not loaded yet.
    void LoadWaferDieMap();
    // Loading the die map takes the wafer information into the linkage
    // window in place of the wafer it holds (read from an inspection file,
    // say): when the two lay out different dies the operator is asked first.
    // False when he says No; true when nothing needs loading or asking.
    [[nodiscard]] bool ConfirmWaferDieMap();
    // After "No" to replacing the loaded wafer: the wafer information that
    // matches it becomes the list's choice (saved when none matches).
    void chooseLoadedWaferInfo(const LinkageWaferValues& loaded);
    // The wafer-information list lets go of the table (its owner frees it).
    void ReleaseTable(const Table* table);

    // --- Actions (PlanningActions.cpp) ---
    void KyrBtnRegAClick(QObject* Sender);
    void KyrBtnRegBClick(QObject* Sender);
    void KyrBtnRegCClick(QObject* Sender);
    // The six increments from the three references over the counts, into
    // their edits and the recipe being planned. A count that is not an
    // integer or a reference that is not a number raises EConvertError.
    void KyrBtnCalcDieInfoClick(QObject* Sender);
    // References B and C from A and the increments (EConvertError likewise).
    void KyrBtnCalcRefPosiClick(QObject* Sender);
    void KyrBtnDieABC_Click(QObject* Sender);
    // The step map's geometry from the counts, for Enter and Line Feed.
    void EditCntKeyPress(char key);
    // References A, B and C from the current processing-data record.
    void SetRefPosiFromProcData();
    void TabSheetConfirmShow(QObject* Sender);
    // The estimate's text of a time in microseconds.
    [[nodiscard]] static QString EstimateText(double microseconds);
    void KyrBtnConfirmMakeClick(QObject* Sender);
    void KyrBtnConfirmSaveAsClick(QObject* Sender);
    void KyrBtnCancelClick(QObject* Sender);
    // Renames a recipe's data folder and points its points' files into the
    // new folder; false after a message when that cannot be done.
    bool RenameRecipeDataFolder(const QString& oldName, const QString& newName, int32_t recipeID);
    // Whether a name can be a recipe's folder name.
    [[nodiscard]] static bool IsUsableRecipeName(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerReference(int row);
    bool readCount(TEdit* edit, int& value);
    bool checkCounts();
    // The number edits of the page (every page for nullptr) hold values
    // their fields take; else the first that does not is named and focused.
    bool checkPageValues(const QWidget* page);
    void setCounts(const char* text);
    void toMeasureOrThickness();
    void fromMeasurePrev();
    void processSelectionNext();
    [[nodiscard]] Table* recipe() const;
    [[nodiscard]] Table* procTable() const;
    void editRecipe();
    void postRecipe();
    void fillConditionLists();

    std::unique_ptr<RecipeFieldLinks> links_;
    RecipeGridColours* procColours_ = nullptr;
    TableModel* procModel_ = nullptr;
    TableModel* waferInfoModel_ = nullptr;
    bool hiding_ = false;
};

extern TFormProcPlanning* FormProcPlanning;
