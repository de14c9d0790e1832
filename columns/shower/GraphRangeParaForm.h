#pragma once
// "Graph Range Parameter": the small modal dialog in which the maintenance
// window edits a curve's minimum, maximum and number of points and the
// emission offset. The caller sets the title ("Filament Range Parameter" or
// "Emission Range Parameter"), fills the edits, shows it and reads them back
// after OK.

#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TLabel;
class TUpDown;

class TFormGraphRangePara : public TForm
{
    Q_OBJECT
public:
    explicit TFormGraphRangePara(QWidget* parent = nullptr);

    TLabel* LabelTitle = nullptr;
    TLabel* LabelMin = nullptr;
    TEdit* EditMin = nullptr;
    TLabel* LabelMax = nullptr;
    TEdit* EditMax = nullptr;
    TLabel* LabelPoint = nullptr;
    TEdit* EditPoint = nullptr;
    TLabel* LabelOffset = nullptr;
    TEdit* EditOffset = nullptr;
    TUpDown* UpDownOffset = nullptr; // 0..50, tenths of the offset
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;

    void BtnOKClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
};

extern TFormGraphRangePara* FormGraphRangePara;
