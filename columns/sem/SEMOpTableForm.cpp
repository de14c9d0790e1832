#include "columns/sem/SEMOpTableForm.h"

#include "columns/sem/JSemAdjForm.h"
#include "foundation/link/KyrCom.h"
#include "shell/StartupMainForm.h"


TFormSEMOpTable* FormSEMOpTable = nullptr;

namespace
{
TJSEMData* jsemData()
{
    return FormJSemAdj ? FormJSemAdj->JSEMData.get() : nullptr;
}
} // namespace

TFormSEMOpTable::TFormSEMOpTable(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSEMOpTable"));
    setWindowTitle(QStringLiteral("SEM Optics Table"));
}

TSemOpRow* TFormSEMOpTable::Row(int index)
{
    if (index < kFirstRow || index >= kFirstRow + kRows)
        return nullptr;
    return &Rows[static_cast<size_t>(index - kFirstRow)];
}

void TFormSEMOpTable::StorePresentValues(int index)
{
    TSemOpRow* row = Row(index);
    const TJSEMData* data = jsemData();
    if (!row || !data)
        return;
    row->VInt = data->GetVInt();
    row->JAccVoltage = data->GetAcc();
}

void TFormSEMOpTable::TakeColumnValues()
{
    for (int i = kFirstRow; i < kFirstRow + kRows; ++i)
        StorePresentValues(i);
}

void TFormSEMOpTable::SendDetectorLimits(int index)
{
    const TSemOpRow* row = Row(index);
    if (!row || !KyrCom)
        return;
    KyrCom->SetSemUeMax(row->UeMax);
    KyrCom->SetSemUbMax(row->UbMax);
}

void TFormSEMOpTable::ApplyTableRow(int index)
{
    const TSemOpRow* row = Row(index);
    if (!row)
        return;
    if (TJSEMData* data = jsemData()) {
        data->Acc = row->JAccVoltage;
        data->SetVInt(row->VInt);
    }
    SelectedRow = index;
}

void TFormSEMOpTable::SendSecondSettings(int index)
{
    // PENDING(TFormSEMOpTable): send the second settings group of row index through its per-row setters.
    (void)index;
}
