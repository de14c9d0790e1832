#pragma once
// "Filtering Defect Data": limits the defects of the linkage window's table,
// and so of its maps and grid, to a size range and to up to ten class codes.
// The table gets the range on its "SizeX" index and a condition over "Class"
// with the codes as bound values; the condition as text is only shown.

#include <array>

#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TGroupBox;
class TKyrBtn;
class TLabel;

class TFormFiltCtrlDlg : public TForm
{
    Q_OBJECT
public:
    explicit TFormFiltCtrlDlg(QWidget* parent = nullptr);

    static constexpr int kMaxClasses = 10;

    TEdit* EditSizeMin;
    TEdit* EditSizeMax;
    TGroupBox* GroupClassCode;
    std::array<TKyrBtn*, 256> ClassButtons {};
    TLabel* LabelSelCnt;
    TButton* ClearBtn;
    TButton* OKBtn;
    TButton* CancelBtn;
    int SelectedCount = 0;
    // The condition as it reads, "Class = '    3' or Class = '   12'", and the code list "3, 12".
    QString FilterText;
    QString CodeList;

    // A class button changed: an eleventh cannot stay down.
    void ClassBtnClick(int code);
    void ClearBtnClick();
    // Applies the range and the classes to the linkage window's defect table
    // as its switches say, and reloads the maps: the OK button's job, also
    // asked by the linkage window when a filter switch changes.
    void ApplyFilter();
    void OKBtnClick();
};

extern TFormFiltCtrlDlg* FormFiltCtrlDlg;
