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
class TDefectMap;
class TKyrBtn;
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
    // The defect table: "ID", "PosiX", "PosiY", "PosiZ" (wafer mm).
    std::unique_ptr<Table> TableDefectData;
    TableModel* DataSourceDefectData;
    QTableView* DBGridDefectData;
    TDefectMap* DefectMap;
    TKyrBtn* BtnFineStartManu;
    TKyrBtn* BtnFineStartAuto;
    // True once the fine alignment has been done.
    bool FineAlignmentDone = false;
    // The inspection equipment the defect data came from (98 is one kind).
    int InspectionKind = 0;
    TStageLinkNew StageLink;

    // Opens (creating when missing) the defect table at the path.
    void OpenDefectTable(const QString& path);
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
};

extern TFormLinkageApp* FormLinkageApp;
