#pragma once
// The measure view: the beam image with the measurement lines over it, the
// recipe's header, lines, procedures and reference image, matching the lines
// onto the current sample, the measurement run and its output (the result
// CSV and the binary result files of a measured point).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QImage>
#include <QString>

#include "measure/MeasureRecipe.h"
#include "platform/vcl/Forms.h"
#include "screens/ScreenFrameHost.h"

class QAction;
enum class TDispSwitch : uint8_t;
class QLabel;
class QMenu;
class TAxScanForm;
class TCheckBox;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;
class TKYRSpeedButton;
class TKyrBtn;
class TKyrLabel;
class TLabel;
class TPageControl;
class TPanel;
class TShape;
class TSpinEdit;
class TTabSheet;
class TLineCalc;
class TMeasureArea;
class TMLineData;
class TGroupBox;
class TResultInfo;
class TResultSave;
class TStringGrid;
class TPaintBox;
class TStatusBar;
class QPainter;
class QWidget;

class TMeasureForm : public TForm, public TScreenFrameHost
{
    Q_OBJECT
public:
    explicit TMeasureForm(QWidget* parent = nullptr);
    ~TMeasureForm() override;

    void FormCreate(QObject* Sender) override;

    // The 800 x 800 image area: the display control with, stacked on it, the
    // edge marks, the measure area, the information overlay and the drag
    // line. They sit on the placeholder until the main window hosts the
    // display control in its place, which takes them over.
    TPanel* Panel_ImageAreaP;
    QWidget* Panel_ImageArea;
    QWidget* AxGen_Measure_org;
    TPaintBox* PaintBox_EdgeMark;
    TMeasureArea* MeasureArea;
    TKYRDispInfo* DispInfo;
    TKYRDragLine* DragLine;
    TShape* Shape_RefImage;
    QMenu* PopupMenu_ImageArea;
    QAction* MenuScan;
    QAction* MenuExportImage;
    QAction* MenuImportImage;
    QMenu* MenuDispInfo;
    QAction* MenuCrossMark;
    QAction* MenuMicronBar;
    QAction* MenuCoordinate;
    QAction* MenuOptics;
    QAction* MenuDateTime;
    QAction* MenuUserName;
    QAction* MenuTitle;
    QAction* MenuMemo;
    QAction* MenuSelectAll;
    QAction* MenuAdjustFOV;
    QAction* MenuLineProperties;
    QMenu* MenuLineStyle;
    QAction* MenuBoldLine;
    QAction* MenuFineLine;
    QAction* MenuDotLine;
    QAction* MenuNoLine;
    QAction* MenuParameter;
    QAction* MenuCalibration;

    // Right panel.
    TKyrLabel* KyrLabel_RecipeName;
    TKyrLabel* KyrLabel_CrossSurface;
    TKyrLabel* KyrLabel_FOV;
    TKyrBtn* KyrBtn_RecipeSelect;
    TPageControl* PageControl_Measure;
    TTabSheet* TabSheet_Edit;
    TTabSheet* TabSheet_Measure;
    // "Plan"
    TKyrBtn* KyrBtn_NewRecipe;
    TKyrBtn* KyrBtn_EditRecipe;
    TKyrBtn* KyrBtn_SaveRecipe;
    TKyrBtn* KyrBtn_DeleteRecipe;
    TPanel* Panel_ProcedureCtrl;
    TKyrBtn* KyrBtn_IDConfig;
    TKyrBtn* KyrBtn_RefImage;
    TKyrBtn* KyrBtn_MakeProcedure;
    TCheckBox* CkBox_DConfig;
    TCheckBox* CkBox_RefImage;
    TCheckBox* CkBox_MakeProcedure;
    TPanel* Panel_RefImage;
    QLabel* Image_RefImage;
    TGroupBox* GroupBox_Output;
    TCheckBox* CkBox_Printer;
    TCheckBox* CkBox_PrintConfirm;
    TCheckBox* CkBox_CSVFile;
    TCheckBox* CkBox_OutputPosition;
    TCheckBox* CkBox_OutputImage;
    // "Measure"
    TLabel* Label_ProductID;
    TLabel* Label_LotID;
    TLabel* Label_MeasureID;
    TLabel* Label_SlotID;
    TLabel* Label_WaferInfoTitle;
    TLabel* Label_WaferInfo;
    TLabel* Label_SeqTitle;
    TLabel* Label_Sequence;
    TKyrBtn* KyrBtn_MeasureStart;
    TStringGrid* StringGrid_MeasureResult;

    // Bottom panel.
    TStringGrid* StringGrid_MeasureInfo;
    QMenu* PopupMenu_Procedure;
    QAction* MenuDeleteProcedure;
    QAction* MenuDeleteAllProcedure;
    QAction* MenuDeleteAllLine;
    QAction* MenuProcParameter;
    QAction* MenuProcCalibration;
    TPanel* Panel_LineInfo;
    TKyrBtn* KyrBtn_LineNew;
    TKyrBtn* KyrBtn_Delete;
    TSpinEdit* SpinEdit_LineID;
    TLabel* Label_TotalLine;
    TLabel* Label_Disp_Direction;
    TLabel* Label_DispEdgeSlope;
    TKyrBtn* KyrBtn_Matching;
    TGroupBox* GroupBox_Display;
    TCheckBox* CkBox_Number;
    TCheckBox* CkBox_Direction;
    TCheckBox* CkBox_CrossPoint;
    TCheckBox* CkBox_Procedure;
    TKyrBtn* KyrBtn_Profile;
    TKYRSpeedButton* SPB_BackProcessView;
    TKYRSpeedButton* SPB_EditOnOff;
    TStatusBar* KYRStatusBar_Measure;
    // The display control of the image area (the main window hosts it);
    // none until it is hosted.
    TAxScanForm* AxGen_Measure = nullptr;
    // What the displayed image is: pitch, tilt, beam, scan rotation.
    TImageInfo* ImageInfo;
    // Micrometres per pixel of the measurement image: the loaded recipe's
    // (its lines' calibration), else the picture shown.
    [[nodiscard]] double ImagePitch() const;
    // Takes a display control made elsewhere into the image area, under the
    // layers, with its display and board numbers.
    void HostDisplayControl(TAxScanForm* control);
    // The reference image the recipe's lines were placed on (null: none).
    QImage RefBitmap;
    // Window locks: the window refuses to be moved and to be resized.
    bool MoveLocked = false;
    bool SizeLocked = false;
    void WMWindowPosChanging(unsigned& flags) const;

    // Editing state and the image tools.
    void KyrBtn_EditRecipeClick(QObject* Sender);
    void SPB_EditOnOffClick(QObject* Sender);
    void SPB_BackProcessViewClick(QObject* Sender);
    void KYRDragLine_MeasureMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void KYRDragLine_MeasureMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void KYRImageAreaDblClick();
    void PopupMenu_ImageAreaPopup();
    void MenuScanClick();
    void MenuImportImageClick();
    void ShowActiveScreenLook();
    void ShowInactiveScreenLook();
    // The screen manager marks the frame of the active screen's window.
    void ShowScreenActive() override { ShowActiveScreenLook(); }
    void ShowScreenInactive() override { ShowInactiveScreenLook(); }

    // Recipe commands.
    void KyrBtn_NewRecipeClick(QObject* Sender);
    void KyrBtn_IDConfigClick(QObject* Sender);
    void KyrBtn_RecipeSelectClick(QObject* Sender);
    void KyrBtn_DeleteRecipeClick(QObject* Sender);
    void KyrBtn_SaveRecipeClick(QObject* Sender);
    void KyrBtn_RefImageClick(QObject* Sender);
    // The header dialog's OK for a new name: the recipe's folder becomes the
    // named one and editing starts; its Cancel only releases "New".
    void CreateNewRecipe();
    void ReleaseNewRecipeButton();
    void ShowFOV();
    // Where the recipe folders live, and one recipe's folder.
    [[nodiscard]] static QString RecipeRoot();
    // The reference frame while it is being chosen.
    void ResizeRefFrame(int wheelDelta);
    [[nodiscard]] bool RefSelecting() const { return refSelecting_; }
    // Shows the loaded reference bitmap (or none) in the thumbnail and the
    // frame and enables matching by it.
    void SetRefImage(const QImage& bitmap);

    // Line commands.
    void KyrBtn_LineNewClick(QObject* Sender);
    void KyrBtn_DeleteClick(QObject* Sender);
    void SpinEdit_LineIDChange(QObject* Sender);
    void Panel_LineInfoClick();
    void MeasureAreaMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MeasureAreaMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void MeasureAreaMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void RefreshLineInfo();
    // The direction caption of a line's angle (degrees).
    [[nodiscard]] static QString DirectionOfAngle(double angle);
    void MenuLineStyleClick(QAction* item);
    void MenuDeleteAllLineClick();

    // Procedure commands.
    void KyrBtn_MakeProcedureClick(QObject* Sender);
    void StringGrid_MeasureInfoClick(int row);
    void StringGrid_MeasureInfoDblClick();
    void PopupMenu_ProcedurePopup();
    void MenuDeleteProcedureClick(int row);
    void MenuDeleteAllProcedureClick();
    void MenuParameterClick();
    void MenuCalibrationClick();
    void RefreshProcedureGrid();

    // Matching the recipe's lines onto the current sample.
    void KyrBtn_MatchingClick(QObject* Sender);
    bool ReplayMatchFiles();
    void ShiftLinesAndRefFrame(double dx, double dy);
    void LoadRePositionIni();
    bool CalcRepositionPoints();
    void ApplyRepositioning();
    void ApplyRepositionToLine(TMLineData& line);
    bool ReplayRepositionPoints();
    int32_t LoopCount = 5;
    int32_t LastPositionAcculacy = 10;
    // The display control's search-complete event: the matching score.
    void AxGen_MeasureSearchComplete(double score, double level);
    // The segments of the results: every item's after a run, else the current procedure's.
    void PaintEdgeMarks(QPainter& canvas);

    TMeasureRecipe MeasureRecipe;
    TMeasureID MeasureIDs;
    bool UsePrintout = false, UseCsvFile = true, AddPosition = false, AddImage = false;

    // 0 manual, 1 and 2 driven by automatic processing.
    void SetMeasureMode(uint8_t mode);
    [[nodiscard]] uint8_t MeasureMode() const { return measureMode_; }
    // The outcome of the last matching or measurement (0 good, 1 no
    // reference image, 2 magnification differs, 3 matching failed, 4 no
    // value, 5 a missing line).
    uint8_t Status = 0;
    bool Replay = false;
    // The edge marks of every procedure are painted (after a run), else only the current one's.
    bool ShowAllResults = false;

    // Makes the engine on first need, with the calibration window.
    void InitMeasureEngine();
    [[nodiscard]] TLineCalc* Engine() const { return engine_.get(); }
    // Frees the engine (made again on next need); the logged-in user's level.
    uint8_t ReleaseMeasureEngine();
    [[nodiscard]] uint8_t CheckUserLevel() const;
    // Drops the engine's results and repaints the edge marks.
    void ClearResults();
    // Shows the standard-length window, or makes the engine when there is none.
    void KyrBtn_ProfileClick(QObject* Sender);
    // The measurement run of the "Measure" button (only while it is down;
    // the button comes up on every way out).
    void KyrBtn_MeasureStartClick(QObject* Sender);
    // A procedure's status when it was not measured at all (an offset kind):
    // its value is missing, the view's status stays.
    static constexpr uint8_t kNotMeasured = 6;

    // Shows the identifiers and sets the result folder and file name from them.
    void SetMeasureIDs();
    QString ResultFolder;
    QString ResultFileName;

    // Appends a data line to the result CSV (a new file gets its header,
    // unit and label lines first); only with CkBox_CSVFile checked. False
    // when the file could not be read or written.
    bool WriteResultCsv(bool error, const QString& errorText = QString());
    bool WriteResultError(const QString& text) { return WriteResultCsv(true, text); }

    // The binary files of the point automatic processing is at: the base
    // name they were saved under (empty when nothing was saved).
    QString SaveMatchFiles();
    QString SaveCalcFiles();
    bool LoadCalcFiles();
    // The data folder of the automatic-processing recipe + the pattern and
    // point names; empty when automatic processing has no recipe folder.
    [[nodiscard]] virtual QString ResultBaseName() const;
    // folder + pattern + "_" + point name, every ":" after a drive letter's
    // made "_"; the names cannot leave the folder.
    [[nodiscard]] static QString ResultBaseName(const QString& folder, const QString& pattern, const QString& point);

    std::unique_ptr<TResultSave> ResultSave;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void WireHandlers();
    // The display-information items of the image popup with the main window's switch each mirrors.
    [[nodiscard]] std::vector<std::pair<QAction*, TDispSwitch>> DispInfoItems() const;
    void EndRefSelection();
    void TakeRefImage();
    void ShowLineCount();
    void PrepareEngine(bool neutral);
    // The match recorded as failed; tell: the operator's message in mode 0.
    void MatchingFailure(bool tell = true);
    [[nodiscard]] int ControlWidth() const;
    [[nodiscard]] int ControlHeight() const;
    void MeasureRun();
    void StoreEdgePoints(int lineIndex, int k, const TResultInfo* results, int item);
    [[nodiscard]] QByteArray CsvHeader() const;
    [[nodiscard]] QByteArray CsvDataLine(bool error, const QString& errorText) const;
    uint8_t measureMode_ = 0;
    bool refSelecting_ = false;
    bool clipSaved_ = false; // the area holds the pointer while the reference frame is chosen
    qint64 reposFileTime_ = -1;
    std::unique_ptr<TLineCalc> engine_;
    std::vector<int> procedureItem_; // per procedure of the last run, its result item (-1: none)
};

extern TMeasureForm* MeasureForm;

// A name that becomes one component of a path: it cannot climb out of its folder.
[[nodiscard]] QString MeasurePathComponent(QString name);
