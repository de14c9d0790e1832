#pragma once
// The wafer-linkage window. So far it holds its read-data button, beside
// which the conversion progress window places itself, and what the main
// window's map page uses of it: the defect table, its grid and defect map,
// the fine-alignment state and the wafer-to-stage link.

#include <memory>

#include "platform/vcl/Forms.h"
#include "stage/StageLink.h"

class TAxScanForm;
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
class TPanel;

class TFormLinkageApp : public TForm
{
    Q_OBJECT
public:
    explicit TFormLinkageApp(QWidget* parent = nullptr);
    ~TFormLinkageApp() override;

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
    // The equipment code into the window state, its name into LabelEquip and
    // the grid's size columns titled for it.
    void SetEquipment(int code);
    // The wafer-setting controls into the first wafer record; the map
    // reloads its wafer and saves its die map for the new grid.
    void ApplyWaferInfo();
    // True when the map's die pitch X or Y is 0 or less, or its wafer size
    // is not greater than a die pitch.
    [[nodiscard]] bool IsDieGridInvalid() const;
    // The orientation-direction combo changed: the stored defects turn from
    // OrientDirecIndex to the combo's direction.
    void ComboChange();

    // --- Reading inspection data (LinkageRead.cpp) ---
    // Reads an inspection file (".ldf" lists through the list converter,
    // others through the conversion library) into the three tables, in one
    // transaction; false when it is not read (the tables are then empty).
    bool ReadDefectFile(const QString& fileName);
    [[nodiscard]] TFormKrfEditor* KrfEditor();

    // --- Review results (LinkageReview.cpp) ---
    // The class code dialog for the current defect; on OK the code goes into
    // the record and to the result-file editor.
    void EditClassCode();
    // Writes the current defect's class code and hands the edit on.
    bool SetDefectClass(int classCode);
    // A review point added to the defect data and the result file's added
    // defects; false (with a message) when it cannot be added.
    bool AppendReviewPoint(double x, double y, double sizeX, double sizeY, int classCode);
    // "<data folder>/AppendKrfImage.bmp".
    [[nodiscard]] QString GetAppendImageFile() const;
    // The saved picture as the current defect's next review image.
    void AppendImageToDefect(const QString& fileName);
    // Asks the step identifier and the file, exports; true when written.
    bool ExportKrfFile();
    // Sorts the defect table by a field of the table and goes to the first record.
    void DBGridDefectDataTitleClick(const QString& fieldName);
    // Moves the stage to the current record's PosiX and PosiY.
    void MoveToCurrentDefect();
    // The current record's ID into the main window's label, both maps select
    // it and both grids repaint.
    void ShowCurrentDefect();
    // The Z height of the defect with the number (1-based position in the table).
    [[nodiscard]] double GetDefectZ(int number);

private:
    void createDefectControls();
    void createWaferControls();
    std::unique_ptr<TFormKrfEditor> ownKrfEditor_;
};

extern TFormLinkageApp* FormLinkageApp;
