// The process-data dialog: its handlers, computations and buttons.
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/GasGuns.h"
#include "platform/vcl/FrontWindow.h"
#include "processing/ProcDataDlg.h"

#include <cmath>

#include <QAbstractItemView>

#include "columns/asem/ZSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/AdvancedProcPropertyDlg.h"
#include "processing/EditorControls.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcessPages.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/ScanModeSetDlg.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

namespace procdatadlghandlers
{
// The value of a numeric edit as its text stands now (its OnChange runs
// before the edit takes the value).
double editText(const TNumEdit* edit)
{
    // Text that does not convert counts as 0.0, so an empty field gives 0.0 rather than an error.
    return StrToCheckedFloatDef(edit->text().trimmed(), 0.0);
}

// The gas of a list by name; nullptr without the list or the gas.
TGasGunData* gasOf(const TGasGunCtrl* list, const QString& name)
{
    if (!list)
        return nullptr;
    const int i = list->IndexOfGas(name);
    return i >= 0 ? list->GetGas(i) : nullptr;
}

// A numeric edit's typed text taken, then its value.
double committed(TNumEdit* edit)
{
    CommitNumEdit(edit);
    return edit->DoubleValue();
}

// Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. The value has to fit an int32_t,
// because the cast is undefined outside that range.
int32_t truncated(double value)
{
    return static_cast<int32_t>(std::trunc(value));
}
} // namespace procdatadlghandlers

// A page without a GAE box counts as unchecked, so callers can ask for any page. The box itself is
// read, not Param.GaeOnOff.
bool TKYRPropertyDlg_ProcessData::gaeChecked(TProcDataPage page) const
{
    const TCheckBox* box = PageOf(page).GAE;
    return box && box->Checked();
}

// May be nullptr; conditionUsable tests for that and falls back on Param.MinFrameTime.
TNumEdit* TKYRPropertyDlg_ProcessData::minFrameEdit(TProcDataPage page) const
{
    return PageOf(page).MinFrameTimeEdit;
}

// Changes only the dialog's working Param; the area gets the values when Btn_ApplyClick hands
// Param over.
void TKYRPropertyDlg_ProcessData::SetVectorScanParams(const TProcParam& param)
{
    ProcDataSetVectorScanParams(Param, param);
}

// --- computations ---

void TKYRPropertyDlg_ProcessData::rateCheck(const TProcDataDerived& derived)
{
    if (!derived.RateError)
        return;
    Beep();
    MessageDlg(ProcDataRateErrorText(Param.Kind), TMsgDlgType::mtError, mbOK);
}

// The result is shown before the rate check, so the field already holds the new number while the
// error message is open. deriveDepth keeps the same order.
void TKYRPropertyDlg_ProcessData::deriveDose(TProcDataPage page)
{
    const TProcDataDerived d = ProcDataDoseFromDepth(Param, gaeChecked(page), rates());
    ShowNumEdit(PageOf(page).Dose, d.Value);
    rateCheck(d);
}

void TKYRPropertyDlg_ProcessData::deriveDepth(TProcDataPage page)
{
    const TProcDataDerived d = ProcDataDepthFromDose(Param, gaeChecked(page), rates());
    ShowNumEdit(PageOf(page).Depth, d.Value);
    rateCheck(d);
}

// Param.DoseSelect tells which amount is given. When it is true the dose stands and the depth is
// worked out from it; otherwise the depth stands and the dose follows.
void TKYRPropertyDlg_ProcessData::deriveDependent(TProcDataPage page)
{
    if (Param.DoseSelect)
        deriveDepth(page);
    else
        deriveDose(page);
}

// The index comes from the EB controller's condition list but is used in another table: the ZSEM
// data when GetSemType() is 3, the SEM optics table otherwise. Both tables must therefore keep the
// order of that list. A missing controller, form or record gives 0.0.
double TKYRPropertyDlg_ProcessData::SemProbeCurrent(const QString& condName)
{
    const TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    if (!eb)
        return 0.0;
    const int index = eb->GetConditionIndexByName(condName);
    if (KyrCom && KyrCom->GetSemType() == 3) {
        const TZSEMData* z = FormZSemAdj ? FormZSemAdj->ZSEMData.get() : nullptr;
        const TZSEMBeamCond* cond = z ? z->Condition(index) : nullptr;
        return cond ? cond->IP : 0.0;
    }
    const TSEMOpticsRecord* cond = FormSEMOpTable ? FormSEMOpTable->ConditionRecord(index) : nullptr;
    return cond ? cond->IP : 0.0;
}

// BeamType 1 looks the condition up on the EB side, any other beam type in the FIB controller by
// name. A condition that is not found yields 0.0, which applyGasOverlap passes on as the current.
double TKYRPropertyDlg_ProcessData::ProbeCurrentOf(const QString& condName) const
{
    if (!ScreenManager)
        return 0.0;
    if (Param.BeamType == 1)
        return SemProbeCurrent(condName);
    const TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    const TScanData* c = fib ? fib->GetConditionByName(condName) : nullptr;
    return c ? c->GetProbeCurrent() : 0.0;
}

// Low and high are the gas's overlaps for low and high current. The overlap fields are refreshed
// only when the helper returns true.
void TKYRPropertyDlg_ProcessData::applyGasOverlap(TProcDataPage page, const QString& condName, double low, double high)
{
    if (ProcDataApplyGasOverlap(Param, ProbeCurrentOf(condName), low, high))
        showOverlap(page);
}

// A gas that is not in the etch list leaves the overlap as it is.
void TKYRPropertyDlg_ProcessData::ApplyGaeGasOverlap(const QString& condName, const QString& gas)
{
    if (const TGasGunData* g = procdatadlghandlers::gasOf(rates().Etch, gas))
        applyGasOverlap(TProcDataPage::Etch, condName, g->LowCurrentOverlapX, g->HighCurrentOverlapX);
}

// A deposition gas keeps its overlaps per setting, so Param.Setting must be up to date before this
// call. An unknown gas and an unknown setting both end as -1 and change nothing.
void TKYRPropertyDlg_ProcessData::ApplyDepoGasOverlap(const QString& condName, const QString& gas)
{
    TGasGunData* g = procdatadlghandlers::gasOf(rates().Depo, gas);
    const int32_t i = g ? g->IndexOfSetting(Param.Setting) : -1;
    if (i < 0)
        return;
    TGasSetting s;
    g->GetSetting(i, s);
    applyGasOverlap(TProcDataPage::Depo, condName, s.LowCurrentOverlapX, s.HighCurrentOverlapX);
}

// Only informs the user: the chosen gas stays in Param. Every page except Depo is checked against
// the etch list with Param.GaeGas.
void TKYRPropertyDlg_ProcessData::checkEbGas(TProcDataPage page)
{
    if (Param.BeamType != 1)
        return;
    const bool depo = page == TProcDataPage::Depo;
    const TGasGunData* g = depo ? procdatadlghandlers::gasOf(rates().Depo, Param.DepoGas)
                                : procdatadlghandlers::gasOf(rates().Etch, Param.GaeGas);
    if (g && !g->SEMEnable)
        MessageDlg(depo ? QStringLiteral("This gas can not be used for EB DEPO") : QStringLiteral("This gas can not be used for EB GAE"),
            TMsgDlgType::mtError, mbOK);
}

bool TKYRPropertyDlg_ProcessData::IsEtchConditionUsable(int index)
{
    if (index < 0)
        return false;
    // Without gas the frame wait is not tested, and any condition with a valid index counts as
    // usable.
    if (!Param.GaeOnOff)
        return true;
    return conditionUsable(TProcDataPage::Etch, index);
}

bool TKYRPropertyDlg_ProcessData::IsDepoConditionUsable(int index)
{
    if (index < 0)
        return false;
    const TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    const QStringList ion = fib ? fib->GetConditionNames() : QStringList();
    // The index serves both the page's condition box and the FIB name list, so the two must be in
    // the same order. EB, vector areas and entries beyond the FIB names are accepted without a
    // timing test.
    if (Param.BeamType == 1 || Param.Style == procstyle::Vector || index >= ion.size())
        return true;
    const QString name = ion[index];
    // A name can exist here only if fib was found, since the list is empty otherwise; that is why
    // fib is used without a further test.
    if (name == QStringLiteral("Wide View") || !fib->GetConditionByName(name))
        return true;
    return conditionUsable(TProcDataPage::Depo, index);
}

// Answers by trial: a temporary entry goes into the area's own process list, is timed by the view,
// and is deleted again. Param is not touched, but the list is changed for the length of the call.
bool TKYRPropertyDlg_ProcessData::conditionUsable(TProcDataPage page, int index)
{
    TKYRProcArea* a = area();
    const TProcDataPageControls& p = PageOf(page);
    // With no area or no such item there is nothing to time, so an index of 0 or more counts as
    // usable and a negative one does not.
    if (!a || index < 0 || index >= p.CondName->count())
        return index >= 0;
    // The view times a copy of the area made with this condition and the
    // page as it stands; a frame shorter than the minimum frame time needs a wait.
    using procdatadlghandlers::editText;
    TProcParam t = Param;
    t.Left = editText(NumEdit_XPos);
    t.Top = editText(NumEdit_YPos);
    t.Width = editText(NumEdit_XSize);
    t.Height = editText(NumEdit_YSize);
    // Forced on whatever the page's check box says, because the wait being tested for comes from
    // the minimum frame time.
    t.FrameTimeCtrl = true;
    // The field shows a thousandth of the stored value: 0.5 in the field becomes 500.0 here. The
    // handlers that fill the field divide by 1000.0 to match.
    t.MinFrameTime = p.MinFrameTimeEdit ? editText(p.MinFrameTimeEdit) * 1000.0 : Param.MinFrameTime;
    (page == TProcDataPage::Depo && Param.SheetRSelect ? t.SheetR : t.Depth) = editText(p.Depth);
    t.Dose = editText(p.Dose);
    // Unlike the amounts above, a dwell text that does not convert keeps the value in Param
    // instead of becoming 0.
    t.Dwell = StrToCheckedFloatDef(p.Dwell->Text().trimmed(), Param.Dwell);
    t.ScanCondName = p.CondName->itemText(index).left(kShortNameLength);
    // With nothing selected the index is -1, which the cast would turn into 255, so the mode from
    // Param is kept.
    if (p.ScanMode->ItemIndex() >= 0)
        t.ScanMode = static_cast<uint8_t>(p.ScanMode->ItemIndex());
    t.OverlapRatio = p.Overlap->Value();
    if (p.OverlapY)
        t.OverlapRatioY = p.OverlapY->Value();
    TKYRProc* proc = a->KYRProc();
    // Remembered so that the trial entry leaves the area's current entry as it was; it is put back
    // after the deletion.
    const int32_t current = a->CurrentIndex;
    // From here to Delete the area holds one entry too many. Any new early return in between would
    // leave the trial entry behind.
    TKYRProcData* temporary = proc->Add();
    const int ti = proc->IndexOf(temporary);
    a->SetProcParam(ti, t);
    ProcessViewCalcAreaScanCount(ti);
    // Read before Delete, because the entry this pointer refers to is removed there.
    const double wait = temporary->FrameWaitOn ? temporary->FrameWait : 0.0;
    proc->Delete(ti);
    a->CurrentIndex = current;
    return wait <= 0.0;
}

// For an EB condition both flags stay false. For the others exactly one is set, according to the
// usability test. A call can run the whole trial of conditionUsable, so it is not a cheap lookup.
TKYRPropertyDlg_ProcessData::TConditionLook TKYRPropertyDlg_ProcessData::ConditionLook(TProcDataPage page, int index)
{
    if (Param.BeamType == 1)
        return { false, false };
    const bool usable = page == TProcDataPage::Depo ? IsDepoConditionUsable(index) : IsEtchConditionUsable(index);
    return { !usable, usable };
}

// The last answer is remembered separately for the Depo page and for the etch side, and a repaint
// happens only when the answer flips. Typing digits that do not change the outcome therefore
// causes no redraw.
void TKYRPropertyDlg_ProcessData::retestSelected(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    const int i = p.CondName->ItemIndex();
    const bool usable = page == TProcDataPage::Depo ? IsDepoConditionUsable(i) : IsEtchConditionUsable(i);
    bool& remembered = page == TProcDataPage::Depo ? depoUsable_ : etchUsable_;
    if (usable == remembered)
        return;
    remembered = usable;
    p.CondName->update();
    // The drop-down list is a widget of its own, so updating the combo box alone would not redraw
    // its items.
    p.CondName->view()->viewport()->update();
}

// --- handlers ---

void TKYRPropertyDlg_ProcessData::CondNameChange(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    // Stored before the switch, since the overlap calls below look up the probe current under this
    // new name.
    Param.ScanCondName = p.CondName->Text().left(kShortNameLength);
    switch (page) {
    case TProcDataPage::Etch:
        // The etch page adapts the overlap to the new condition's current, but only with GAE
        // checked and a gas chosen. The slope page makes the same test and then checks only the EB
        // permission.
        if (gaeChecked(page) && !Param.GaeGas.isEmpty()) {
            ApplyGaeGasOverlap(Param.ScanCondName, Param.GaeGas);
            checkEbGas(page);
        }
        break;
    case TProcDataPage::Depo:
        ApplyDepoGasOverlap(Param.ScanCondName, Param.DepoGas);
        checkEbGas(page);
        break;
    case TProcDataPage::Slope:
        if (gaeChecked(page) && !Param.GaeGas.isEmpty())
            checkEbGas(page);
        break;
    case TProcDataPage::Trim:
        break;
    }
}

void TKYRPropertyDlg_ProcessData::DwellExit(TProcDataPage page)
{
    TakeDwellText(PageOf(page).Dwell, Param.Dwell);
}

void TKYRPropertyDlg_ProcessData::ScanModeChange(TProcDataPage page)
{
    const int mode = PageOf(page).ScanMode->ItemIndex();
    if (mode < 0)
        return;
    Param.ScanMode = static_cast<uint8_t>(mode);
    // Mode 1 uses one overlap for both directions: with X at 50 and Y at 30, Y becomes 50 as well.
    // The fields are then redrawn from Param.
    if (mode == 1)
        Param.OverlapRatioY = Param.OverlapRatio;
    showOverlap(page);
}

// One handler serves the overlap fields of all pages and finds the page by comparing the sender
// with each field. The extra test on OverlapY covers pages that have no Y field.
void TKYRPropertyDlg_ProcessData::OverlapExit(QObject* Sender)
{
    const TProcDataPageControls& etch = PageOf(TProcDataPage::Etch);
    for (const TProcDataPageControls& p : Pages) {
        if (Sender == p.Overlap)
            Param.OverlapRatio = p.Overlap->Value();
        else if (Sender == p.OverlapY && p.OverlapY)
            Param.OverlapRatioY = p.OverlapY->Value();
        else
            continue;
        // The etch page shows its overlap a second time in the slice field, which has to follow.
        // The comparison is by address, so PageOf must hand out the entry of Pages itself and not
        // a copy.
        if (&p == &etch)
            SpinEdit_SliceOverlapEtch->setValue(static_cast<TSpinEdit*>(Sender)->Value());
        return;
    }
}

// The reverse direction of OverlapExit: one slice value is written to both overlaps in Param and
// to both fields of the etch page.
void TKYRPropertyDlg_ProcessData::SpinEdit_SliceOverlapEtchExit(QObject*)
{
    const int value = SpinEdit_SliceOverlapEtch->Value();
    Param.OverlapRatio = value;
    Param.OverlapRatioY = value;
    const TProcDataPageControls& etch = PageOf(TProcDataPage::Etch);
    etch.Overlap->setValue(value);
    etch.OverlapY->setValue(value);
}

// Only switches which amount is given and which field is open. No number is recalculated here;
// that happens with the next change that calls deriveDependent.
void TKYRPropertyDlg_ProcessData::DepthSelectClick(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    Param.DoseSelect = false;
    p.Depth->setEnabled(true);
    p.Dose->setEnabled(false);
}

void TKYRPropertyDlg_ProcessData::DoseSelectClick(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    Param.DoseSelect = true;
    p.Dose->setEnabled(true);
    p.Depth->setEnabled(false);
}

// On the Depo page the same field holds SheetR while Param.SheetRSelect is set, so the value has
// to go to the matching member.
void TKYRPropertyDlg_ProcessData::DepthExit(TProcDataPage page)
{
    const double value = procdatadlghandlers::committed(PageOf(page).Depth);
    (page == TProcDataPage::Depo && Param.SheetRSelect ? Param.SheetR : Param.Depth) = value;
    deriveDependent(page);
}

// Derives the depth directly instead of asking DoseSelect, because a dose that was just entered is
// the given amount.
void TKYRPropertyDlg_ProcessData::DoseExit(TProcDataPage page)
{
    Param.Dose = procdatadlghandlers::committed(PageOf(page).Dose);
    deriveDepth(page);
}

void TKYRPropertyDlg_ProcessData::MaterialChange(TProcDataPage page)
{
    Param.Material = PageOf(page).Material->Text().left(kShortNameLength);
    deriveDependent(page);
}

void TKYRPropertyDlg_ProcessData::GAEClick(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    if (p.GAE->Checked()) {
        // The gas overlap is taken only when GAE is switched on for the etch page. Switching it
        // off leaves the overlap values as they are.
        if (page == TProcDataPage::Etch && !Param.GaeGas.isEmpty())
            ApplyGaeGasOverlap(Param.ScanCondName, Param.GaeGas);
        Param.GaeOnOff = true;
    } else {
        Param.GaeOnOff = false;
    }
    p.GAEGas->setEnabled(Param.GaeOnOff);
    // While the dialog is filled the amounts are derived once they are shown.
    if (!showing_)
        deriveDependent(page);
}

void TKYRPropertyDlg_ProcessData::GAEGasChange(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    Param.GaeGas = p.GAEGas->Text().left(kShortNameLength);
    deriveDependent(page);
    // The trim page needs only the amounts; the gas defaults, the overlap and the EB check do not
    // apply to it.
    if (page == TProcDataPage::Trim)
        return;
    if (page == TProcDataPage::Etch) {
        TGasGunCtrl* list = rates().Etch ? gasguns::Etch() : nullptr;
        if (const TGasGunData* g = list ? list->SelectGas(Param.GaeGas) : nullptr) {
            // Choosing a gas replaces the dwell and minimum frame time, including typed ones, with
            // the gas's defaults. A gas that is not found leaves both alone.
            Param.Dwell = g->DefaultDwell;
            p.Dwell->setText(ProgNumberText(Param.Dwell));
            Param.MinFrameTime = g->MinFrameTime;
            ShowNumEdit(p.MinFrameTimeEdit, Param.MinFrameTime / 1000.0);
        }
        ApplyGaeGasOverlap(Param.ScanCondName, Param.GaeGas);
    }
    checkEbGas(page);
}

void TKYRPropertyDlg_ProcessData::CbBox_GasDepoChange(QObject*)
{
    Param.DepoGas = CbBox_GasDepo->Text().left(kShortNameLength);
    TGasGunCtrl* list = rates().Depo ? gasguns::Depo() : nullptr;
    if (list)
        list->SelectGas(Param.DepoGas);
    // The order matters: the settings list depends on the gas just stored, its first entry is then
    // selected, and the setting handler is called to take over the dwell, frame time and overlap
    // before the amounts are derived.
    CbBox_DepoSetting->setItems(DepoSettingNames(Param.DepoGas));
    CbBox_DepoSetting->setItemIndex(0);
    CbBox_DepoSettingChange(CbBox_DepoSetting);
    const bool sheetR = list && list->IsSheetRSelected(Param.DepoGas);
    const TProcDataPageControls& p = PageOf(TProcDataPage::Depo);
    // When the gas changes between depth and SheetR, the number in the Depth field belongs to the
    // other quantity. It is therefore derived anew from the dose even if the depth was the given
    // amount, and the units are switched with it.
    if (sheetR != Param.SheetRSelect) {
        Param.SheetRSelect = sheetR;
        deriveDepth(TProcDataPage::Depo);
        showDepoUnits();
        ShowNumEdit(p.Depth, sheetR ? Param.SheetR : Param.Depth);
    } else {
        deriveDependent(TProcDataPage::Depo);
    }
    checkEbGas(TProcDataPage::Depo);
}

// Takes the defaults of the chosen setting. If the gas or setting is unknown, the dwell, frame
// time and overlap all keep their values.
void TKYRPropertyDlg_ProcessData::CbBox_DepoSettingChange(QObject*)
{
    Param.Setting = CbBox_DepoSetting->Text().left(kShortNameLength);
    TGasGunData* g = procdatadlghandlers::gasOf(rates().Depo, Param.DepoGas);
    const int32_t i = g ? g->IndexOfSetting(Param.Setting) : -1;
    const TProcDataPageControls& p = PageOf(TProcDataPage::Depo);
    if (i >= 0) {
        TGasSetting s;
        g->GetSetting(i, s);
        Param.Dwell = s.DefaultDwell;
        p.Dwell->setText(ProgNumberText(Param.Dwell));
        Param.MinFrameTime = s.MinFrameTime;
        ShowNumEdit(p.MinFrameTimeEdit, Param.MinFrameTime / 1000.0);
    }
    ApplyDepoGasOverlap(Param.ScanCondName, Param.DepoGas);
    // The minimum frame time may have changed, and the look of each condition depends on it, so
    // both the box and its list are redrawn.
    p.CondName->update();
    p.CondName->view()->viewport()->update();
}

void TKYRPropertyDlg_ProcessData::CorrectionClick(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    Param.DriftOnOff = p.Correction->Checked();
    p.DriftInt->setEnabled(Param.DriftOnOff);
}

void TKYRPropertyDlg_ProcessData::DriftIntExit(TProcDataPage page)
{
    Param.DriftInt = procdatadlghandlers::truncated(procdatadlghandlers::committed(PageOf(page).DriftInt));
}

void TKYRPropertyDlg_ProcessData::FIBEBClick(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    const int choice = p.FIBEB->ItemIndex();
    // Acts only on a real change of beam, so clicking the current choice again does not reset the
    // condition. BeamType is set first because CondNameChange reads it for the probe current and
    // the EB gas check.
    if (choice == 1 && Param.BeamType == 0) {
        Param.BeamType = 1;
        fillConditions(page, 1);
        p.CondName->setItemIndex(0);
        CondNameChange(page);
        // Going to EB clears the correction box; going back to FIB does not set it again.
        p.Correction->setChecked(false);
    } else if (choice == 0 && Param.BeamType == 1) {
        Param.BeamType = 0;
        fillConditions(page, 0);
        // Indexes start at 0, so the etch page begins with the fifth FIB condition and the other
        // pages with the fourth.
        p.CondName->setItemIndex(page == TProcDataPage::Etch ? 4 : 3);
        CondNameChange(page);
    }
}

void TKYRPropertyDlg_ProcessData::MinFrameTimeClick(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    Param.FrameTimeCtrl = p.MinFrameTime->Checked();
    p.MinFrameTimeEdit->setEnabled(Param.FrameTimeCtrl);
}

void TKYRPropertyDlg_ProcessData::RdGroup_EtchTypeClick(QObject*)
{
    // The helper puts the type into Param, and its result decides whether the slice overlap can be
    // edited.
    SpinEdit_SliceOverlapEtch->setEnabled(ProcDataApplyEtchType(Param, RdGroup_EtchType->ItemIndex()));
}

void TKYRPropertyDlg_ProcessData::SliceFeedExit(QObject* Sender)
{
    // The cast gives nullptr for a sender that is not a numeric edit, so another kind of control
    // can share this handler without a commit.
    if (auto* edit = qobject_cast<TNumEdit*>(Sender))
        CommitNumEdit(edit);
    const double length = ProcDataSliceLength(static_cast<uint8_t>(std::max(0, CbBox_SliceFinishLine->ItemIndex())),
        NumEdit_XSize->DoubleValue(), NumEdit_YSize->DoubleValue());
    // The feed leads here and the step is worked out from it along the slice length. Both are
    // shown again because the helper returns both. SliceScanStepExit does the same with the step
    // leading.
    const TProcDataFeedStep fs = ProcDataStepFromFeed(length, NumEdit_SliceFeed->DoubleValue(), NumEdit_SliceScanStep->DoubleValue());
    ShowNumEdit(NumEdit_SliceFeed, fs.Feed);
    ShowNumEdit(NumEdit_SliceScanStep, fs.Step);
}

void TKYRPropertyDlg_ProcessData::SliceScanStepExit(QObject*)
{
    CommitNumEdit(NumEdit_SliceScanStep);
    const double length = ProcDataSliceLength(static_cast<uint8_t>(std::max(0, CbBox_SliceFinishLine->ItemIndex())),
        NumEdit_XSize->DoubleValue(), NumEdit_YSize->DoubleValue());
    const TProcDataFeedStep fs = ProcDataFeedFromStep(length, NumEdit_SliceFeed->DoubleValue(), NumEdit_SliceScanStep->DoubleValue());
    ShowNumEdit(NumEdit_SliceFeed, fs.Feed);
    ShowNumEdit(NumEdit_SliceScanStep, fs.Step);
}

// Runs while a size is being typed. The test still sees the new size because conditionUsable reads
// the field texts, not their values. Kinds other than etch and depo have no condition to retest.
void TKYRPropertyDlg_ProcessData::SizeChange(QObject*)
{
    if (showing_)
        return;
    if (Param.Kind == pkEtch)
        retestSelected(TProcDataPage::Etch);
    else if (Param.Kind == pkDepo)
        retestSelected(TProcDataPage::Depo);
}

// Master switch for the reference controls. The confirm handler is called at the end because the
// scan speed needs both boxes checked, so it must be re-evaluated here too.
void TKYRPropertyDlg_ProcessData::CkBox_UseReferenceClick(QObject*)
{
    Param.UseDriftReference = CkBox_UseReference->Checked();
    RdGroup_CorrectionType->setEnabled(Param.UseDriftReference);
    GroupBox_Option->setEnabled(Param.UseDriftReference);
    CheckBoxPositionConfirmSDC->setEnabled(Param.UseDriftReference);
    CheckBoxPositionConfirmSDCClick(CheckBoxPositionConfirmSDC);
}

void TKYRPropertyDlg_ProcessData::RdGroup_CorrectionTypeClick(QObject*)
{
    if (RdGroup_CorrectionType->ItemIndex() >= 0)
        Param.ReferenceMode = static_cast<uint8_t>(RdGroup_CorrectionType->ItemIndex());
}

void TKYRPropertyDlg_ProcessData::CheckBoxPositionConfirmSDCClick(QObject*)
{
    Param.ConfirmPosiEnabled = CheckBoxPositionConfirmSDC->Checked();
    const bool speed = CkBox_UseReference->Checked() && Param.ConfirmPosiEnabled;
    Label_ScanSpeedSDC->setEnabled(speed);
    ComboBoxScanSpeedSDC->setEnabled(speed);
}

void TKYRPropertyDlg_ProcessData::ComboBoxScanSpeedSDCChange(QObject*)
{
    Param.ConfirmPosiScanSpeed = ComboBoxScanSpeedSDC->ItemIndex();
}

// Shared by the etch and slope boxes. Only the etch box writes MonitorSemOn at once; the slope box
// is read in Btn_ApplyClick.
void TKYRPropertyDlg_ProcessData::MSEMClick(QObject* Sender)
{
    auto* box = qobject_cast<TCheckBox*>(Sender);
    if (!box)
        return;
    Param.MonitorSemTimeSelect = false;
    if (box == CkBox_MSEMEtch)
        Param.MonitorSemOn = box->Checked();
    (box == CkBox_MSEMEtch ? NumEdit_MSEMIntEtch : NumEdit_MSEMIntSlope)->setEnabled(box->Checked());
}

void TKYRPropertyDlg_ProcessData::Label_ScanModeEtchClick(QObject*)
{
    if (userLevel() >= 3 && ScanModeSetDlg) {
        ScanModeSetDlg->ShowPagesForLevel(userLevel());
        ShowInFront(ScanModeSetDlg);
    }
}

void TKYRPropertyDlg_ProcessData::KyrBtn_AdDetailClick(QObject*)
{
    if (AdvancedProcPropertyDlg)
        ShowInFront(AdvancedProcPropertyDlg);
}

// AreaIndex starts at 0 and the shown number at 1, so index 2 appears as 3. Here the user only
// confirms; the entry itself is moved in Btn_OKClick.
void TKYRPropertyDlg_ProcessData::SpinEdit_ProcessIDChange(QObject*)
{
    if (showing_ || restoringOrder_ || OrderConfirmed || SpinEdit_ProcessID->Value() == AreaIndex + 1)
        return;
    if (MessageDlg(QStringLiteral("Would you like to change the Proccessing Order ?"), TMsgDlgType::mtConfirmation,
            mbYes | mbNo)
        == mrYes) {
        // Once confirmed, further changes of the number raise no question.
        OrderConfirmed = true;
        return;
    }
    // Setting the number back can call this handler again; the flag makes that inner call return
    // at once.
    restoringOrder_ = true;
    SpinEdit_ProcessID->setValue(AreaIndex + 1);
    restoringOrder_ = false;
}

void TKYRPropertyDlg_ProcessData::CBoxShrinkChange(QObject*)
{
    Param.BitmapShrink = ProcDataShrinkOf(CBoxShrink->ItemIndex());
}

void TKYRPropertyDlg_ProcessData::CBarrayProcClick(QObject*)
{
    Param.ArrayProcFlag = CBarrayProc->Checked();
}

void TKYRPropertyDlg_ProcessData::PitchChange(QObject* Sender)
{
    // Sender must be one of the two pitch edits: the cast is unchecked, and anything other than
    // ReXPitch is stored as the Y pitch.
    const double pitch = ProcDataArrayPitchOf(procdatadlghandlers::editText(static_cast<TNumEdit*>(Sender)));
    (Sender == ReXPitch ? Param.ArrayPitchX : Param.ArrayPitchY) = pitch;
}

void TKYRPropertyDlg_ProcessData::ArrayNumChange(QObject* Sender)
{
    // The text is cut to a whole number before the helper sees it, so 3.8 counts as 3.
    const auto count = ProcDataArrayNumOf(procdatadlghandlers::truncated(procdatadlghandlers::editText(static_cast<TNumEdit*>(Sender))));
    (Sender == IeXNum ? Param.ArrayNumX : Param.ArrayNumY) = count;
}

// --- buttons ---

void TKYRPropertyDlg_ProcessData::Btn_ApplyClick(QObject*)
{
    using procdatadlghandlers::committed;
    using procdatadlghandlers::truncated;
    // Everything is read from the fields again, so a value still being typed counts even if its
    // exit handler has not run.
    Param.Left = committed(NumEdit_XPos);
    Param.Top = committed(NumEdit_YPos);
    Param.Width = committed(NumEdit_XSize);
    Param.Height = committed(NumEdit_YSize);
    // Only the etch and depo pages fill this again below, so slope and trim areas are handed over
    // with 0.
    Param.MinFrameTime = 0;
    TKYRProcArea* a = area();
    const bool pattern = OrgParam.Style == procstyle::Bitmap || OrgParam.Style == procstyle::Vector;
    // validIndex() also stands in for a null test of the area, here and further down, so it must
    // stay false when there is no area.
    if (pattern && validIndex()) {
        TKYRProcData* d = a->KYRProc()->GetItem(AreaIndex);
        d->SetLeftUm(Param.Left);
        d->SetTopUm(Param.Top);
    }
    const TProcDataPage page = pageOfKind();
    const TProcDataPageControls& p = PageOf(page);
    const auto dwell = [&] { Param.Dwell = StrToCheckedFloatDef(p.Dwell->Text().trimmed(), Param.Dwell); };
    switch (page) {
    case TProcDataPage::Etch:
        Param.Depth = committed(p.Depth);
        Param.Dose = committed(p.Dose);
        dwell();
        Param.FinishLine = static_cast<uint8_t>(std::max(0, CbBox_SliceFinishLine->ItemIndex()));
        Param.ScanDirec = ProcDataScanDirecOf(Param.FinishLine);
        Param.SpreadAngle = committed(NumEdit_SpreadAngleEtch);
        Param.SliceFeed = committed(NumEdit_SliceFeed);
        Param.StepCount = truncated(committed(NumEdit_SliceScanStep));
        Param.ThickMonit = CheckBoxThickMonit->Checked();
        Param.Style = OrgParam.Style;
        if (pattern)
            Param.ScanMethod = 0;
        Param.MinFrameTime = committed(p.MinFrameTimeEdit) * 1000.0;
        break;
    case TProcDataPage::Depo: {
        Param.Dose = committed(p.Dose);
        (Param.SheetRSelect ? Param.SheetR : Param.Depth) = committed(p.Depth);
        dwell();
        p.CondName->update();
        Param.MinFrameTime = committed(p.MinFrameTimeEdit) * 1000.0;
        Param.StepCount = truncated(committed(NumEdit_SliceScanStepDepo));
        // Below level 3 the slice options are not read: slope deposition, scan method and initial
        // pass ratio get fixed values, while FinishLine, ScanDirec and FinishType keep what Param
        // holds.
        if (userLevel() >= 3) {
            // The field is in percent: 25 is stored as 0.25.
            Param.InitPassRatio = SpinEdit_SliceElaspseDepo->Value() / 100.0;
            Param.FinishLine = static_cast<uint8_t>(std::max(0, CbBox_SliceFinishLineDepo->ItemIndex()));
            Param.ScanDirec = ProcDataScanDirecOf(Param.FinishLine);
            const TProcDataDepoType type = ProcDataDepoTypeOf(RdGroup_DepoType->ItemIndex());
            Param.SlopeDepo = type.SlopeDepo;
            Param.FinishType = type.FinishType;
            Param.ScanMethod = type.ScanMethod;
        } else {
            Param.SlopeDepo = false;
            Param.ScanMethod = 0;
            Param.InitPassRatio = 0;
        }
        break;
    }
    case TProcDataPage::Slope:
        Param.Depth = committed(p.Depth);
        Param.Dose = committed(p.Dose);
        dwell();
        Param.FinishLine = static_cast<uint8_t>(std::max(0, CbBox_SlopeDirec->ItemIndex()));
        Param.ScanDirec = ProcDataScanDirecOf(Param.FinishLine);
        Param.StepCount = truncated(committed(NumEdit_StepSlope));
        ProcDataApplySlopeType(Param, RdGroup_SlopeType->ItemIndex());
        Param.SpreadAngle = committed(NumEdit_SpreadAngleSlope);
        Param.MonitorSemOn = CkBox_MSEMSlope->Checked();
        break;
    case TProcDataPage::Trim:
        Param.Depth = committed(p.Depth);
        Param.Dose = committed(p.Dose);
        dwell();
        break;
    }
    // Without a valid entry Param has still taken the fields, but nothing reaches an area.
    if (!validIndex())
        return;
    const int status = CbBox_ProcStatus->ItemIndex();
    TKYRProcData* d = a->KYRProc()->GetItem(AreaIndex);
    // With no status selected the entry keeps its own.
    ProcDataHandToArea(*a, AreaIndex, Param, status >= 0 ? static_cast<uint8_t>(status) : d->Status());
    ProcessViewCalcAreaScanCount(AreaIndex);
    // The count is fresh only after the calculation above. The message does not take anything
    // back: the area keeps the values just handed over.
    if (d->TotalCount() <= 0)
        MessageDlg(QStringLiteral("Invalid Probe Current. Please Adjust Probe Current."), TMsgDlgType::mtError, mbOK);
    ProcessViewShowAreaInfo(AreaIndex);
    ProcessViewUpdateTotalTime();
}

void TKYRPropertyDlg_ProcessData::Btn_OKClick(QObject* Sender)
{
    // Must come first: it writes under the present AreaIndex, which the move below may change.
    Btn_ApplyClick(Sender);
    TKYRProcArea* a = area();
    if (validIndex()) {
        const int status = CbBox_ProcStatus->ItemIndex();
        TKYRProcData* d = a->KYRProc()->GetItem(AreaIndex);
        // Replaces the status that the apply step has just set with the one meant for closing by
        // OK.
        d->SetStatus(ProcDataStatusAfterOK(status >= 0 ? static_cast<uint8_t>(status) : d->Status()));
        const int number = SpinEdit_ProcessID->Value();
        const int moved = ProcDataMoveToNumber(*a, AreaIndex, number);
        if (moved != AreaIndex) {
            // The index has to follow the moved entry, or the group question and the copy below
            // would work on a different one.
            AreaIndex = moved;
            if (TSpinEdit* viewNumber = ProcessViewProcessID())
                viewNumber->setValue(number);
        }
        // The question is asked only for an entry with a GroupId above 0, and the copy runs only
        // after Yes.
        if (a->KYRProc()->GetItem(AreaIndex)->GroupId > 0
            && MessageDlg(QStringLiteral("Would you like to copy the Properties to all other 3D Data ?"),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo)
                == mrYes)
            ProcDataCopyToGroup(*a, AreaIndex);
    }
    Close();
}

void TKYRPropertyDlg_ProcessData::Btn_CancelClick(QObject*)
{
    // Also undoes earlier clicks on Apply, since those have already written to the area: the entry
    // gets OrgParam and OrgStatus back and is counted again.
    Param = OrgParam;
    if (validIndex()) {
        ProcDataHandToArea(*area(), AreaIndex, OrgParam, OrgStatus);
        ProcessViewCalcAreaScanCount(AreaIndex);
    }
    ProcessViewShowAreaInfo(AreaIndex);
    Close();
}
