/*
 * Ties the SEM optics table form to the screen manager's high-resolution switch for as long as the
 * form lives, and hands out the beam condition records by index, with nullptr for an index that
 * has no slot.
 */
#include "columns/sem/SEMOpTableForm.h"

#include "screens/manager/ScreenManager.h"

TFormSEMOpTable* FormSEMOpTable = nullptr;

TFormSEMOpTable::TFormSEMOpTable(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSEMOpTable"));
    setWindowTitle(QStringLiteral("SEM Optics Table"));
    buildWindow();
}

TFormSEMOpTable::~TFormSEMOpTable()
{
    // The high-resolution switch must not reach a table that is gone.
    if (hrHookInstalled_ && ScreenManager)
        ScreenManager->SwitchSemOpticsHR = nullptr;
}

void TFormSEMOpTable::installHRSwitch()
{
    if (!ScreenManager)
        return;
    ScreenManager->SwitchSemOpticsHR = [this](int index, bool on) { SwitchHRCondition(index, on); };
    // Set only once the hook is in place, so the destructor clears the switch only for a form that
    // installed it.
    hrHookInstalled_ = true;
}

TSEMOpticsRecord* TFormSEMOpTable::ConditionRecord(int index)
{
    if (index < 0 || index >= kConditionSlots)
        return nullptr;
    return &SEMCond[static_cast<size_t>(index)];
}

const TSEMOpticsRecord* TFormSEMOpTable::ConditionRecord(int index) const
{
    return const_cast<TFormSEMOpTable*>(this)->ConditionRecord(index);
}

bool TFormSEMOpTable::ExtraIsFileCondition() const
{
    return SEMCondSelect[kExtraCondition].IPCode == -1;
}

