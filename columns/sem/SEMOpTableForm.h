#pragma once
// The SEM optics tables of the J-type column (the optics, CL and factor
// tables with their files) and the six SEM beam conditions built from them:
// "SEM 1" to "SEM 5" and "Extra" are the beam control's condition indexes
// 10 to 15, each a copy of one optics cell with the factor row chosen for
// its voltage. The beam control stores the condition it leaves and applies
// the one it enters through these operations.

#include <array>
#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"

class TJSEMData;
class TKyrBtn;
class TKyrLabel;
class TPageControl;
class TStringGrid;
class TTabSheet;

// The 38 acceleration voltages of the tables' rows, in volts.
inline constexpr int kSemAccRows = 38;
inline constexpr int kSemIPColumns = 8;
[[nodiscard]] int SemAccVoltage(int row);

// One optics-table cell or one SEM beam condition.
struct TSEMOpticsRecord {
    QString Caption;
    QString Hint;
    double Date_Time = 0.0; // days since 30 December 1899
    int32_t Available = 0;
    int32_t AccCode = 0;
    int32_t AccV = 0;
    int32_t IPCode = 0;
    double CL1 = 0, CL2 = 0, ACL = 0, IP = 0, Ext = 0;
    double AL1_SHIFT_X = 0, AL1_SHIFT_Y = 0, AL1_TILT_X = 0, AL1_TILT_Y = 0;
    double VINT = 0;
    double AL4_SHIFT_X = 0, AL4_SHIFT_Y = 0, AL4_TILT_X = 0, AL4_TILT_Y = 0;
    double Stigma_X = 0, Stigma_Y = 0, AFC = 0, OL = 0, Rotation_Offset = 0, Beam_Size = 0;
    double BeamShift_X = 0, BeamShift_Y = 0, Contrast = 0, Brightness = 0;
    double HR_OL = 0, HR_Stigma_X = 0, HR_Stigma_Y = 0, HR_Rotation_Offset = 0;
};

// One CL-table cell: the reference condenser values of a voltage and probe current.
struct TSEMCLRecord {
    int32_t AccCode = 0, AccV = 0, IPCode = 0;
    double CL1 = 0, CL2 = 0, ACL = 0;
};

// One factor-table row: the column's coupling and calibration factors of a voltage.
struct TSEMFactorRecord {
    int32_t AccCode = 0, AccV = 0, Available = 0;
    std::array<double, 38> Values {};
    // The names of Values in the file, in order ("Ue_MAX" ... "HR_MagY_K").
    [[nodiscard]] static const QStringList& Names();
    [[nodiscard]] double Value(const QString& name) const;
    void SetValue(const QString& name, double value);
};

// The optics cell chosen for one beam condition; IPCode -1 marks the
// condition that comes from an optics file.
struct TSEMCondSelect {
    int32_t AccCode = 0;
    int32_t IPCode = 0;
};

class TFormSEMOpTable : public TForm
{
    Q_OBJECT
public:
    // The beam control's SEM condition indexes: 10..15, 16 for none.
    static constexpr int kFirstCondition = 10;
    static constexpr int kExtraCondition = 15;
    static constexpr int kConditionSlots = 17;

    explicit TFormSEMOpTable(QWidget* parent = nullptr);
    ~TFormSEMOpTable() override;

    // With "JSEM": the maintenance window's condition cells, the optics
    // table, the CL table (which may seed a default optics table), the six
    // conditions, the factor table and the conditions' factor rows.
    void FormCreate(QObject* Sender) override;
    // With "JSEM": the last SEM condition is kept for the next start, the
    // present one stored with the image levels, and the optics table saved.
    void FormDestroy(QObject* Sender) override;
    void FormShow(QObject* Sender) override;

    // -- The window --
    TPageControl* PageControl_SEMTable = nullptr;
    TTabSheet* TabSheet_DataList = nullptr;
    TTabSheet* TabSheet_OpticsTable = nullptr;
    TTabSheet* TabSheet_FactorTable = nullptr;
    TStringGrid* StringGrid_BeamCondList = nullptr;
    TStringGrid* StringGrid_OpticsTable = nullptr;
    TKyrLabel* KyrLabel_CLNo = nullptr;
    TStringGrid* StringGrid_CLTable = nullptr;
    TKyrLabel* KyrLabel_TableNo = nullptr;
    TStringGrid* StringGrid_SettingData = nullptr;
    TKyrBtn* KyrBtn_OpticsTableSave = nullptr;
    TKyrBtn* KyrBtn_ResetCL = nullptr;
    TKyrBtn* KyrBtn_OpticsTableSet = nullptr;
    TStringGrid* StringGrid_FactorTable = nullptr;
    TKyrBtn* KyrBtn_FactorTableSave = nullptr;
    TKyrBtn* KyrBtn_FactorTableSet = nullptr;

    void PageControl_SEMTableChange(QObject* Sender);
    void StringGrid_OpticsTableSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    // The cells' colours and text placement: the focused cell lime, a
    // registered cell yellow with its date in the small font.
    void StringGrid_OpticsTableDrawCell();
    void StringGrid_FactorTableDrawCell();
    void KyrBtn_OpticsTableSaveClick(QObject* Sender);
    void KyrBtn_OpticsTableSetClick(QObject* Sender);
    void KyrBtn_ResetCLClick(QObject* Sender);
    void KyrBtn_FactorTableSetClick(QObject* Sender);
    // Reads the default optics file again.
    void KyrBtn_LoadClick(QObject* Sender);
    void ShowOpticsTable();
    void ShowSelectedRecord(int Row, int Col);
    void ShowBeamCondList();
    void ShowFactorTable();

    // The tables, read at start with "JSEM".
    std::array<std::array<TSEMOpticsRecord, kSemIPColumns>, kSemAccRows> OpticsTable {};
    std::array<std::array<TSEMCLRecord, kSemIPColumns>, kSemAccRows> CLTable {};
    std::array<TSEMFactorRecord, kSemAccRows> FactorTable {};
    // Per beam-condition index 0..16; the J-type SEM uses 10..15.
    std::array<TSEMCondSelect, kConditionSlots> SEMCondSelect {};
    std::array<TSEMOpticsRecord, kConditionSlots> SEMCond {};
    std::array<TSEMFactorRecord, kConditionSlots> SEMCondFactor {};
    // The cell selected in the window.
    int SelAcc = 0;
    int SelIP = 0;
    // The default file was read whole in this run, or its save was confirmed.
    bool OpticsLoaded = false;
    bool FactorLoaded = false;

    // The row of a voltage in volts; -1 when it is none of the rows'.
    [[nodiscard]] static int AccToIndex(int AccV);
    // The table voltage of the column: its acceleration to the nearest
    // 100 V (halves to the even neighbour), in volts.
    [[nodiscard]] static int TableVoltage(const TJSEMData& JSEM);
    // FromFile false reads the default file of the common data location.
    void LoadOpticsTable(bool FromFile, const QString& FileName = QString());
    void LoadCLTable();
    void LoadFactorTable(bool FromFile, const QString& FileName = QString());
    // Write the ".tmp" file, then put it in place of the ".csv" file.
    void WriteOpticsTable();
    void WriteFactorTable();
    // The day's copy in "SEM_BACKUP" (named by the day of the month).
    void BackupOpticsTable();
    void BackupFactorTable();
    // Ask when the table was not read whole; write and back up.
    void SaveOpticsTable();
    void SaveFactorTable();
    // The six conditions' factor records into their rows, then the save.
    void KyrBtn_FactorTableSaveClick(QObject* Sender);
    [[nodiscard]] static QString TablePath(const QString& name);
    // Copies of the selected cell, out of and into the optics table.
    void GetSelectSEMOptics(TSEMOpticsRecord& Rec) const;
    void SetSelectSEMOptics(const TSEMOpticsRecord& Rec);

    // The record of a beam condition; nullptr outside 10..15.
    [[nodiscard]] TSEMOpticsRecord* ConditionRecord(int index);
    [[nodiscard]] const TSEMOpticsRecord* ConditionRecord(int index) const;
    // "Extra" takes its values from an optics file rather than a cell.
    [[nodiscard]] bool ExtraIsFileCondition() const;

    // -- Building and choosing the conditions --
    void SetSEMConditions();
    void SelectCondFactor(int Index);
    void SelectCondFactors();
    // The cell with its intermediate-voltage and objective-lens defaults.
    void GetTableRecord(int Acc, int IP, TSEMOpticsRecord& Rec);
    // "Extra" from the optics file just loaded into the column.
    void SetFileCondition(const TJSEMData& JSEM);

    // -- Applying --
    void ApplyTableRow(TSEMOpticsRecord Rec);
    void ApplyFactorRecord(const TSEMFactorRecord& Rec);
    void ApplyCondFactor(int Index);
    void SendUeUbMax(int Index);
    void SwitchHRCondition(int Index, bool HROn);

    // -- Storing; Rec is the condition's own record --
    void StoreCurrentCondition(int Index, TSEMOpticsRecord& Rec);
    void StoreAlign4Shift(int Index, TSEMOpticsRecord& Rec);
    void StoreAligners(int Index, TSEMOpticsRecord& Rec);
    void StoreLenses(int Index, TSEMOpticsRecord& Rec);
    void StoreProbeCurrent(int Index, TSEMOpticsRecord& Rec);
    void StoreRotationOffset(int Index, TSEMOpticsRecord& Rec);
    void StoreAlign1ForAcc();
    void RegisterCurrentSetting(const TJSEMData& JSEM);
    void CaptureFactorRecord(TSEMFactorRecord& Rec);
    void RegisterFactorRow(int Row);
    void StoreMagFactors(int Index);
    void StoreAfcDefFactors(int Index);

private:
    // A record of the column's present values for a cell of row a, or for
    // the file condition; the mode's set of the lens values is filled.
    [[nodiscard]] TSEMOpticsRecord recordFromColumn(const TJSEMData& JSEM, bool bothModes) const;
    // A condition's factor record into the row of its voltage, then the
    // rows chosen again for every condition.
    void registerCondFactor(int Index);
    // A partial store: Rec registered now with what read takes from the
    // column, then into its cell.
    void storePartial(TSEMOpticsRecord& Rec, const std::function<void(const TJSEMData&)>& read);
    // Copies Rec into its optics cell when it names one.
    void storeIntoCell(const TSEMOpticsRecord& Rec);
    // The screen manager's high-resolution switch reaches the conditions.
    void installHRSwitch();
    bool hrHookInstalled_ = false;
    // The window's pages, grids and buttons with their fixed captions.
    void buildWindow();
    void setOpticsGridCaptions();
    void setListAndFactorCaptions();
    // The last SEM condition of the previous run, applied.
    void selectLastCondition();
    bool jsem_ = false;
};

extern TFormSEMOpTable* FormSEMOpTable;
