#pragma once
// The wafer-linkage window: the current wafer's inspection data in its
// tables, the wafer and defect map beside the defect grid, and three pages
// that follow one another: reading the data, coarse and fine alignment.
// After alignment the operator drives the stage from defect to defect
// through the wafer-to-stage link.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "screens/ScreenFrameHost.h"
#include "stage/StageLink.h"
#include "stage/StageTarget.h"

class QAction;
class QMenu;
class TAlignSequence;
class TAxScanForm;
class TCheckBox;
class TDBImage;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;
class TFormZmap;
class TGroupBox;
class TPageControl;
class TSequencer;
class TStatusBar;
class TTabSheet;
class TTimer;
class QTableView;
class Table;
class TableModel;
class TComboBox;
class TDefectCvt;
class TDefectMap;
class TEdit;
class TFormKrfEditor;
class TFormLDFConverter;
class TKyrBtn;
class TLabel;
class TOmCvt;
class TPanel;
class TSerialCom;

class TFormLinkageApp : public TForm, public TScreenFrameHost
{
    Q_OBJECT
public:
    explicit TFormLinkageApp(QWidget* parent = nullptr);
    ~TFormLinkageApp() override;

    // --- The window, its pages and the alignment frame (LinkageForm.cpp) ---
    TPageControl* PageCtrlLinkageApp;
    TTabSheet* SheetDataProc;
    TTabSheet* SheetCoarseAlign;
    TTabSheet* SheetFineAlign;
    TPanel* PanelDefectInfoBase;
    TKyrBtn* KyrBtnZoomOut;
    TKyrBtn* KyrBtnZoomIn;
    TKyrBtn* KyrBtnEditDieMap;
    TPanel* PanelDieMap;
    TPanel* PanelDispWaitMessage;
    TStatusBar* StatusDataProc;
    TStatusBar* StatusCoarseLinkage;
    TStatusBar* StatusFineLinkage;
    TKyrBtn* BtnLoadWaferInfo;
    TKyrBtn* BtnSaveWaferInfo;
    TGroupBox* GroupWaferInfo;
    TGroupBox* GroupDefectInfo;
    TGroupBox* GroupReadData;
    TGroupBox* GroupDefectClassification;
    TKyrBtn* BtnDataProcNext;
    TPanel* PanelCoarseDispP;
    TPanel* PanelCoarseDisp;
    TPanel* PanelFineDispP;
    TKyrBtn* BtnCoarseAuto;
    TKyrBtn* BtnCoarseManu;
    TGroupBox* GroupCoarseAuto;
    TGroupBox* GroupCoarseManu;
    TKyrBtn* BtnCoarseStartAuto;
    TKyrBtn* BtnCoarseStartManu;
    TKyrBtn* BtnCoarsePosiSet;
    TKyrBtn* BtnCoaseNext;
    TKyrBtn* BtnFineAuto;
    TKyrBtn* BtnFineManu;
    TGroupBox* GroupFineAuto;
    TGroupBox* GroupFineManu;
    TKyrBtn* BtnFinePosiSet;
    TLabel* KyrLabelCurrentSlantOffsetCaption;
    TLabel* KyrLabelCurrentSlantOffsetValue;
    TLabel* KyrLabelCurrentSlantOffsetUnit;
    TLabel* KyrLabelPositionOffsetX;
    TLabel* KyrLabelPositionOffsetY;
    TKyrBtn* BtnFineNext;
    // The four alignment queues, filled by the alignment sequence.
    TSequencer* CoarseSeq;
    TSequencer* FineSeq;
    TSequencer* BareFineSeq;
    TSequencer* OmSeq;
    // "FineAlignData.db": the fine alignment's wafer and stage pairs.
    std::unique_ptr<Table> TableFineAlignData;
    std::unique_ptr<TAlignSequence> AlignSeq;
    // The alignment's Z map ("AlignZmapTable.ini" in the data folder).
    TFormZmap* AlignZmap = nullptr;
    // Follows a stage move that was sent without waiting.
    TTimer* StageMoveTimer;
    // While set, position and size changes of the window are refused.
    bool LockPosition = false;
    bool LockSize = false;
    // The flags a position change gets from the locks: 2 forbids the move, 1 the size change.
    void WMWindowPosChanging(unsigned& flags) const
    {
        if (LockPosition)
            flags |= 2;
        if (LockSize)
            flags |= 1;
    }
    // The last alignment type chosen: 0 die reference, 1 defects, 2 one die.
    int AlignType = 0;

    // The common data location.
    [[nodiscard]] static QString HomePath();
    // "Select Wafer Info.": the load dialog on the wafer-information store;
    // Cancel goes back to the record that was current.
    void BtnLoadWaferInfoClick(QObject* Sender);
    // "Save Wafer Info.": the wafer-information window on its store.
    void BtnSaveWaferInfoClick(QObject* Sender);
    // "Edit Active Die Map" (mode 0) and "Navigate Sub Die Reference" (mode 2,
    // the die marker then hidden): the active-die map shown afresh in that mode.
    void MenuEditActiveDieMapClick(QObject* Sender);
    void MenuNavigateSubDieRefClick(QObject* Sender);
    // "Edit Align Points" and "Preset Move": their windows shown.
    void MenuEditAlignPointsClick(QObject* Sender);
    void MenuPresetMoveClick(QObject* Sender);
    // Creation: overlays, stage link, Z map, tables, alignment, wafer controls.
    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    // Both alignments' mode buttons up and the running one stopped.
    void StopAlignment();
    void PageCtrlLinkageAppChange(QObject* Sender);
    void BtnDataProcNextClick(QObject* Sender);
    void BtnCoaseNextClick(QObject* Sender);
    void BtnFineNextClick(QObject* Sender);
    void BtnCoarseModeClick(QObject* Sender);
    void BtnFineModeClick(QObject* Sender);
    // Shared by both start buttons of an alignment; a sender that is neither
    // counts as the automatic one.
    void BtnCoarseStartClick(QObject* Sender);
    void BtnFineStartClick(QObject* Sender);
    // The alignment-type dialog: 0 die reference, 1 defects, 2 one die.
    int SelectAlignType();
    // True while a sample transfer is under way.
    [[nodiscard]] bool IsSampleLoading() const;
    // The step text of the alignment status bars (their last panel).
    void SetCoarseStepText(const QString& text);
    void SetFineStepText(const QString& text);
    // The position offset of the link and its two labels back to 0.
    void ClearPositionOffset();
    // Rotates (x, y) (mm) about the stage rotation centre by angle degrees;
    // below a whole degree the point stays. Always true.
    bool RotateAboutStageCentre(double& x, double& y, double angle);
    // True while any of the five stage axes moves.
    [[nodiscard]] bool IsStageMoving();
    // The alignment Z map's callbacks (um and millidegrees). The move goes as
    // the main window's map moves go (kind 4, which waits for the stage);
    // should the server answer while an axis still moves, the window follows
    // the move to its end (StageMoveTimerTimer).
    void ZmapMoveStage(int32_t x, int32_t y, int32_t z, int32_t t, int32_t r);
    void ZmapGetStagePosition(int32_t& x, int32_t& y, int32_t& z, int32_t& t, int32_t& r);
    void StageMoveTimerTimer();
    // The screen manager marks or unmarks this window's image as the active one.
    void ShowActiveFrame();
    void HideActiveFrame();
    void ShowScreenActive() override { ShowActiveFrame(); }
    void ShowScreenInactive() override { HideActiveFrame(); }
    // On an alignment page, a fresh camera picture for this window's screen.
    void RefreshCameraImage();

    TKyrBtn* BtnReadData;
    // The image page: the placeholder the main window replaces by the
    // window's scan control (AxGen), which receives the scan boards' events.
    TPanel* Panel_Image;
    QWidget* AxGen_org;
    TAxScanForm* AxGen = nullptr;

    // --- Defect data (LinkageDefects.cpp) ---
    // The defect table "DefectData.db" (wafer mm, sizes in um, class text).
    std::unique_ptr<Table> TableDefectData;
    TableModel* DataSourceDefectData;
    QTableView* DBGridDefectData;
    TDefectMap* DefectMap;
    TKyrBtn* BtnFineStartManu;
    TKyrBtn* BtnFineStartAuto;
    // True once the fine alignment has been done.
    bool FineAlignmentDone = false;
    // The equipment code of the source of the current data (98 is one kind).
    int InspectionKind = 100;
    TStageLinkNew StageLink;

    // Opens (creating when missing) the defect table at the path.
    void OpenDefectTable(const QString& path);

    // --- Wafer and die-map tables, wafer settings (LinkageTables.cpp) ---
    std::unique_ptr<Table> TableWaferData;
    std::unique_ptr<Table> TableDieMap;
    TableModel* DataSourceWaferData;
    TableModel* DataSourceDieMap;
    TComboBox* ComboOrientType;
    TComboBox* ComboOrientDirec;
    TComboBox* ComboWaferSize;
    TEdit* EditDiePitchX;
    TEdit* EditDiePitchY;
    TEdit* EditSubDiePitchX;
    TEdit* EditSubDiePitchY;
    TEdit* EditOrgOffsetX;
    TEdit* EditOrgOffsetY;
    TEdit* EditRefOffsetX;
    TEdit* EditRefOffsetY;
    TLabel* LabelEquip;
    TLabel* TextDefectNumber;
    TLabel* TextSlotID;
    TEdit* EditDefaultPath;
    TKyrBtn* BtnSizeFiltSw;
    TKyrBtn* BtnClassFiltSw;
    TPanel* PanelDispSizeRange;
    TPanel* PanelDispClassCode;
    TDefectCvt* DefectCvt;
    // The orientation direction (0-3) the stored defect coordinates have.
    int OrientDirecIndex = 0;

    // The three tables in the database folder ("KyrDataBase"), created when
    // missing, opened and bound to the map.
    void OpenTables();
    static void DefineWaferTable(Table& t);
    static void DefineDieMapTable(Table& t);
    static void DefineDefectTable(Table& t);
    // Opens the table "name" of the database folder, creating it with the
    // fields define gives when missing; a table that cannot be opened is
    // reported and left as it is (false).
    static bool OpenLinkageTable(Table& t, const QString& name, void (*define)(Table&));
    // The equipment code into the window state, its name into LabelEquip and
    // the grid's size columns titled for it.
    void SetEquipment(int code);
    // The wafer-setting controls into the first wafer record; the map
    // reloads its wafer and saves its die map for the new grid.
    void ApplyWaferInfo();
    // True when the map's die pitch X or Y is 0 or less, or its wafer size
    // is not greater than a die pitch.
    [[nodiscard]] bool IsDieGridInvalid() const;

    // --- Reading inspection data (LinkageRead.cpp) ---
    // "Read": makes the entry "OmLinkage" (the microscope's points) beside
    // the files to pick, asks for a file and reads it (ReadDefectFile).
    void BtnReadDataClick(QObject* Sender);
    // Reads an inspection file (".ldf" lists through the list converter,
    // others through the conversion library) into the three tables, in one
    // transaction; false when it is not read (the tables are then empty).
    // A result file may hold several wafers: `waferIndex` (from 0) is the one
    // read, or with kAskForWafer the operator chooses when there are more
    // than one ("Select Wafer"; Cancel reads nothing).
    static constexpr int kAskForWafer = -1;
    bool ReadDefectFile(const QString& fileName, int waferIndex = 0);
    // The wait window's gauge during a read (percent).
    void SetReadProgress(int percent);
    [[nodiscard]] TFormKrfEditor* KrfEditor();

    // --- Review results (LinkageReview.cpp) ---
    // The class code dialog for the current defect; on OK the code goes into
    // the record and to the result-file editor.
    void EditClassCode();
    // Writes the current defect's class code and hands the edit on.
    bool SetDefectClass(int classCode);
    // A review point added to the defect data and the result file's added
    // defects; false (with a message) when it cannot be added.
    bool AppendReviewPoint(double x, double y, double z, double sizeX, double sizeY, int classCode);
    // Shows the add-to-map dialog; on OK its position (mm), size (um) and
    // class go to the defect data. False when cancelled or refused.
    bool AddPositionFromDialog();
    // Shifts the wafer-to-stage link's offsets by dX, dY (mm).
    void AddPositionOffset(double dX, double dY);
    // "<data folder>/AppendKrfImage.bmp".
    [[nodiscard]] QString GetAppendImageFile() const;
    // The saved picture as the current defect's next review image.
    void AppendImageToDefect(const QString& fileName);
    // Asks the step identifier and the file, exports; true when written.
    bool ExportKrfFile();
    // Sorts the defect table by a field of the table and goes to the first record.
    void DBGridDefectDataTitleClick(const QString& fieldName);
    // Moves the stage to the current record's PosiX and PosiY (MoveToWaferPoint).
    void MoveToSelectedDefect();
    // The current record's ID into the main window's label, both maps select
    // it and both grids repaint.
    void ShowCurrentDefect();
    // The Z height of the defect with the number (1-based position in the table).
    [[nodiscard]] double GetDefectZ(int number);

    // --- Optical microscope, coarse alignment, stage moves (LinkageAlign.cpp) ---
    // The optical microscope's port (COM1, 9600 baud, 8 bits, 1 stop bit, no
    // parity, no flow control, 200 ms poll; closed until a read asks for it).
    TSerialCom* SerialCom;
    // "OmData.db", the microscope's stored points.
    std::unique_ptr<Table> TableOmData;
    // The microscope's points and reply (made with the tables).
    std::unique_ptr<TOmCvt> OmCvt;
    // The coarse alignment's edge and orientation points of the current
    // wafer size and orientation type ("CoarseAlignData200Notch.db").
    std::unique_ptr<Table> TableCoarseAlignData;
    // The serial port's arrival: the microscope's reply gathered.
    void SerialComReceive(QObject* Sender);
    // "CoarseAlignData", the wafer size as "%3d", "Flat" or "Notch", ".db".
    [[nodiscard]] static QString CoarseAlignTableName(double waferSize, int orientType);
    // Opens (creating when missing) the coarse table of the map's wafer.
    void OpenCoarseAlignTable();
    // "Clear Coarse Align Table": empties it.
    void ClearCoarseAlignTable();
    // Drives the stage to a wafer point (mm) through the stage link, or
    // without a fit from the stage centre and the map's origin offsets.
    void MoveToWaferPoint(double x, double y);
    // The Z target (mm) of a move to the defect of record n (from 1).
    [[nodiscard]] double ConfirmTargetZ(int n);
    // The Z target (mm) at a stage point (mm) from the correction maps.
    [[nodiscard]] double CalcTargetZ(double x, double y);
    // The stage target (mm) of a wafer point for a move at rotation R (the
    // present one): the stage link (before its fit, the stage centre and the
    // map's origin offsets), the slant offset when asked, the turn from the
    // alignment angle to R, and CalcTargetZ's Z at the turned point. Empty
    // when the link gives no finite point.
    [[nodiscard]] std::optional<stagetarget::Target> WaferPointTarget(double x, double y, double rotation,
        bool slant = false);
    // Where the wafer's origin lies on the stage while the link has no fit
    // (a wafer read and not aligned): the stage centre and the map's origin
    // offsets. Empty once the link has a fit.
    [[nodiscard]] std::optional<stagetarget::Place> UnlinkedOrigin();
    // The refusal of a wafer point the link cannot convert.
    void RefuseWaferPoint();
    // One move of the five axes: mode 0 absolute, 1 relative, else kept.
    void MoveStageAxes(int modeX, double x, int modeY, double y, int modeZ, double z, int modeT, double t, int modeR,
        double r);
    // True while a bare-fine (manual point) alignment runs.
    bool BareFine = false;

    // --- Optical-microscope sources of the read (LinkageOmRead.cpp) ---
    // An ".omf" file into the defect table and the wafer-size text; false
    // when it is not one (wrong magic) or cannot be read.
    bool ReadOmFile(const QString& fileName);
    // The microscope's points over the serial line ("OmLinkage").
    bool ReadOmLinkage();
    // The picture A, B or C (which 0-2) of the microscope point as the file
    // "ImgA<point>.bmp" (B, C likewise) in the folder "Temp" of the data
    // location, written from the defect table when asked; empty when the
    // point has no such picture or the file cannot be written.
    [[nodiscard]] QString OmPictureFile(int point, int which);

    // --- Wafer information (linkage/waferinfo/LinkageWaferInfo.cpp) ---
    // Opens the wafer information, makes "Default Wafer Info." on an empty
    // table and loads the current record when it is not the one loaded.
    void FormShow(QObject* Sender) override;

    // --- Image overlays, pop-up menus and picture views (LinkageViews.cpp) ---
    // On AxGen_org: the cross mark, and the drag line with the image information.
    TKYRDispInfo* DispInfo = nullptr;
    TKYRDragLine* DragLine = nullptr;
    std::unique_ptr<TImageInfo> ImageInfo;
    // Over the map, for microscope files: the current defect's external picture.
    TDBImage* DBImageDisp;
    // "Slant Fit" of the data page.
    TGroupBox* KyrGroupBoxSlantOffsetForFineAlignment;
    TLabel* KyrLabelRegistedSlantOffsetValue;
    TKyrBtn* KyrBtnUpdateSlantOffset;
    TCheckBox* DBCheckBoxUseSlantOffset;
    // "Reference Pattern" of the fine page: the current wafer information's pictures.
    TGroupBox* KyrGroupBoxSelectMatchPattern;
    TDBImage* DBImageCoarse;
    TDBImage* DBImageFine;
    TKyrBtn* KyrBtnFlatView;
    TKyrBtn* KyrBtnTiltView;
    TGroupBox* GroupFineAlign;
    // The pop-up menus: of the map and external picture, the defect grid,
    // the image and the two alignment pages.
    QMenu* PopMenuWafer;
    QMenu* PopupMenuDefectList;
    QMenu* PopupMenuImage;
    QMenu* PopupMenuCoarse;
    QMenu* PopupMenuFine;
    QAction* MenuEditClassCode;
    QAction* MenuAppendDefectData;
    QAction* MenuExportKrfFile;
    QAction* MenuOpenPalette;
    QAction* MenuNormalColor;
    QAction* MenuSizeColor;
    QAction* MenuClassColor;
    QAction* MenuZoomIn;
    QAction* MenuZoomOut;
    QAction* MenuPointedPlace;
    QAction* MenuDieReference;
    QAction* MenuStageControl;
    QAction* MenuEditDieMap;
    QAction* MenuClearAllData;
    QAction* MenuEditActiveDieMap;
    QAction* MenuNavigateSubDieRef;
    QAction* MenuShowExternalImage;
    QAction* MenuSendImagetoLView;
    QAction* MenuListEditClassCode;
    QAction* MenuListAppendDefectData;
    QAction* MenuListExportKrfFile;
    QAction* MenuDeleteSelectedData;
    QAction* MenuListClearAllData;
    QAction* MenuEditAlignPoints;
    QAction* MenuPresetMove;
    QAction* MenuSavePosition;
    QAction* MenuOpenCoarseAlignTable;
    QAction* MenuClearCoarseAlignTable;
    QAction* MenuFineSaveWaferInfo;
    // The overlays on AxGen_org, made at creation.
    void CreateImageOverlays();
    // The locale's font for what the operator types or reads in his own
    // language: the data path, the wafer information's name and the overlay.
    void ApplyLocaleFonts();
    // "Save Position": the stage position with a 500 x 500 picture of this
    // window's screen into the position memory.
    void MenuSavePositionClick(QObject* Sender);
    // A double click on the fine-alignment group: the alignment Z map, from user level 3.
    void GroupFineAlignDblClick();
    // The fine page shown: its reference pictures from the current wafer information.
    void SheetFineAlignShow(QObject* Sender);
    // The slant-fit check box and the reference pictures follow the current
    // wafer information record.
    void RefreshWaferInfoViews();
    void DBCheckBoxUseSlantOffsetClick(QObject* Sender);
    // "Flat" / "Tilt": the reference pictures of the flat or the tilted view.
    void KyrBtnFlatViewClick(QObject* Sender);
    void KyrBtnTiltViewClick(QObject* Sender);
    // The map menu about to open: its external-picture items by equipment
    // and view, the sub-die navigation only with a sub-die grid.
    void PopMenuWaferPopup();
    // Shows the external picture over the map, or hides it when shown.
    void MenuShowExternalImageClick(QObject* Sender);
    // The external picture to the live viewer: viewer 1 with one monitor,
    // else viewer 0.
    void MenuSendImagetoLViewClick(QObject* Sender);
    // A picture file to a viewer (0 the second monitor's, 1 the main
    // window's): grey, stretched to its display, saved under the same name
    // and shown there. False, with the reason logged, when it cannot be.
    bool SendImageToViewer(int viewer, const QString& fileName);
    // Mouse actions on the alignment image by the screen's mouse mode.
    void KYRDragLineMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void KYRDragLineDblClick();
    // --- Wafer information, position and slant offsets (LinkageWaferEdit.cpp) ---
    TKyrBtn* KyrBtnEditWaferInfo;
    TKyrBtn* KyrBtnAdjustPositionOffset;
    TKyrBtn* KyrBtnClearPositionOffset;
    // The stage X and Y (mm) when "Adjust" went down.
    double AdjustStartX = 0.0;
    double AdjustStartY = 0.0;
    // The settings when "Edit" went down, to tell what the operator changed.
    struct TWaferInfoSnapshot {
        int OrientType = 0;
        int OrientDirec = 0;
        double WaferSize = 0.0;
        double DiePitchX = 0.0;
        double DiePitchY = 0.0;
        double OrgOffsetX = 0.0;
        double OrgOffsetY = 0.0;
        double SubDiePitchX = 0.0;
        double SubDiePitchY = 0.0;
    };
    TWaferInfoSnapshot WaferInfoSnapshot;
    // "Edit": down enables the eleven controls, up applies what changed.
    void KyrBtnEditWaferInfoClick(QObject* Sender);
    // The exit of a wafer-information edit: no negative pitch, "%10.5f";
    // false (text kept, with a message) when it is no number.
    bool CheckInputValue(QObject* Sender);
    // Enter moves on to the next control, from the last back to the first.
    void WaferInfoKeyPress(QObject* Sender, char& Key);
    void ComboDropDown(QObject* Sender);
    void ComboClick(QObject* Sender);
    // An orientation combo changed (the window as sender: all three combos).
    void ComboChange(QObject* Sender);
    // The reference-pattern offsets (mm) a die-reference move adds.
    [[nodiscard]] double GetRefOffsetX() const;
    [[nodiscard]] double GetRefOffsetY() const;
    void GetPositionOffset(double& x, double& y) const;
    void SetPositionOffset(double x, double y);
    void KyrBtnAdjustPositionOffsetClick(QObject* Sender);
    void KyrBtnClearPositionOffsetClick(QObject* Sender);
    // The fine link's angle against the coarse fit (degrees); false without
    // two fine points. The link is left as it was found.
    bool GetCurrentSlantOffset(double& angle);
    void KyrBtnUpdateSlantOffsetClick(QObject* Sender);
    // The stored slant offset of the current wafer-information record into
    // KyrLabelRegistedSlantOffsetValue ("0.000" without one).
    void ShowRegistedSlantOffset();
    // Turns a stage target (mm) about the wafer origin by the slant offset.
    void ApplySlantOffset(double& x, double& y);
    // Counter-clockwise by angle degrees; below 0.001 degrees unchanged.
    static void RotateVector(double& x, double& y, double angle);
    // The alignment image's pattern search: its score into the fine status bar.
    void AxGen_orgSearchComplete(double Score, double Level);

    // --- Defect list and map interaction (LinkageMapClick.cpp) ---
    TLabel* LabelWX;
    TLabel* LabelWY;
    // The modes of the map's pop-up menu: a click moves the stage (or edits
    // the die map), to the defect pointed at (or the die's reference).
    bool PointedPlace = true;
    bool EditDieMapMode = false;
    void DBGridDefectDataCellClick(int column);
    void DefectMapMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // The die's enable flag onto the main window's, the planning window's
    // and the active-die-map window's maps.
    static void CopyDieEnable(int index, bool enable);
    void DefectMapSelect(QObject* Sender);
    void BtnFiltSwClick(QObject* Sender);
    void PanelDispSizeRangeClick(QObject* Sender);
    void MenuZoomINClick(QObject* Sender);
    void MenuZoomOUTClick(QObject* Sender);
    void UpdateCursorPosition();
    void SubMenuPointedClick(QObject* Sender);
    void SubMenuDieRefClick(QObject* Sender);
    void SubMenuStageControlClick(QObject* Sender);
    void SubMenuEditDieMapClick(QObject* Sender);
    void KyrBtnEditDieMapClick(QObject* Sender);
    void SubNormalColorClick(QObject* Sender);
    void SubSizeColorClick(QObject* Sender);
    void SubClassColorClick(QObject* Sender);
    void SubOpenPaletteClick(QObject* Sender);
    void ListMenuDeleteSelectedDataClick(QObject* Sender);
    void MenuRemoveDefectDataClick(QObject* Sender);
    void DefectMapDragDrop(QObject* Sender, QObject* Source, int X, int Y);

    // --- Review commands of both pop-up menus (LinkageReview.cpp) ---
    void MenuEditClassCodeClick(QObject* Sender);
    void MenuAppendDefectDataClick(QObject* Sender);
    void MenuExportKrfFileClick(QObject* Sender);
    // The map's selected defect as the defect table's current record.
    void SelectMapDefectRow();

private:
    void createViews();
    void createMenus();
    void createPages();
    void createAlignControls();
    void createDefectControls();
    void createWaferControls();
    void createWaferEditControls();
    // The eleven wafer-information controls, in tab order.
    [[nodiscard]] std::vector<QWidget*> waferInfoControls() const;
    void createMapControls();
    void setPalette(int type);
    void tickMenu(const char* name, bool on);
    std::unique_ptr<TFormKrfEditor> ownKrfEditor_;
};

extern TFormLinkageApp* FormLinkageApp;

// The main window calls these after a login and when it closes down.
void LinkageLoginHook();
void LinkageLogoutHook();
