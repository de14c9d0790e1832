#pragma once
// "Advanced Properties": the vector scan settings of the area the
// process-data dialog edits (scan type, interlace, blanking) and the
// advanced groups of the processing view's areas: one "Main" or "Solo" area
// and any number of "Sub" areas of the same kind sharing its group number.
// Group edits are written to the areas at once (Cancel keeps them); the
// vector settings go to the process-data dialog's working copy while that
// dialog is open, else straight to the area.

#include <optional>

#include <QColor>

#include "platform/vcl/Forms.h"
#include "processing/ProcParam.h"

class QKeyEvent;
class QPainter;
class TButton;
class TCheckBox;
class TGroupBox;
class TKYRProcArea;
class TKyrBtn;
class TPageControl;
class TSpeedButton;
class TSpinEdit;
class TStringGrid;
class TTabSheet;

class TAdvancedProcPropertyDlg : public TForm
{
    Q_OBJECT
public:
    explicit TAdvancedProcPropertyDlg(QWidget* parent = nullptr);

    TGroupBox* GroupBox_Interlase;
    TSpinEdit* SpinEdit_InterlaseNumber;
    TCheckBox* CheckBox_InterlaseDirec;
    TGroupBox* GroupBox_Blanking;
    TSpinEdit* SpinEdit_BlankingDot;
    TCheckBox* CheckBox_Blanking;
    TGroupBox* KyrGroupBox_VecScanType;
    TSpeedButton* KYRBtn_VecSerpentine;
    TSpeedButton* KYRBtn_VecRaster;
    TSpeedButton* KYRBtn_VecInside;
    TSpeedButton* KYRBtn_VecOutside;
    TPageControl* PageControl_ProgramData;
    TTabSheet* TabSheet_ProcessList;
    TKyrBtn* KyrBtn_AddGroup;
    TKyrBtn* KyrBtn_RemoveGroup;
    TKyrBtn* KyrBtn_ResetGroup;
    TKyrBtn* KyrBtn_SelectAll;
    TStringGrid* StringGrid_ProcessList;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FillProcessList();
    void ShowVectorParams(const TProcParam& param);
    // The fill a cell of an area row is painted with after the grid drew it
    // (nothing: the grid's drawing stays); rows past the areas are grey.
    [[nodiscard]] std::optional<QColor> ProcessCellColour(int col, int row) const;
    void DrawProcessCell(QPainter& painter, int col, int row, const QRect& rect) const;
    // The text a cell of an area row shows.
    [[nodiscard]] QString ProcessCellText(int col, int row) const;

    void StringGrid_ProcessListSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    void KyrBtn_AddGroupClick(QObject* Sender);
    void KyrBtn_RemoveGroupClick(QObject* Sender);
    void KyrBtn_SelectAllClick(QObject* Sender);
    void KyrBtn_ResetGroupClick(QObject* Sender);
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The current area: the one the process-data dialog edits (-1 none).
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] TKYRProcArea* areas() const;
    void setRole(int index, uint8_t role, int32_t group);
    [[nodiscard]] int selectedArea() const;
};

extern TAdvancedProcPropertyDlg* AdvancedProcPropertyDlg;
