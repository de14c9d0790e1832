// The process-data dialog: creation and filling from the area's record.
#include "foundation/config/InstalledOptions.h"
#include "foundation/windows/GasGuns.h"
#include "processing/ProcDataDlg.h"

#include <QFont>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/EditorControls.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcessPages.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasGunCtrl.h"

namespace procdatadlgshow
{
// Beam type 1 picks the electron beam's control and each other value the ion beam's, the same rule
// showBeam uses for the beam choice. The result is null without a ScreenManager, so callers must
// test it.
const TScanCtrl* scanCtrl(uint8_t beamType)
{
    if (!ScreenManager)
        return nullptr;
    return beamType == 1 ? ScreenManager->GetEbScanCtrl() : ScreenManager->GetFibScanCtrl();
}

// The file name of a pattern without its folder (Windows or POSIX separators).
QString bareFileName(const QString& path)
{
    // lastIndexOf gives -1 for a separator that is absent, so a bare "a.bmp" yields cut -1 and
    // mid(0) returns it whole. With both kinds present, as in "C:\x/a.bmp", the later one wins and
    // "a.bmp" is left.
    const auto cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// The spin edits hold whole numbers while the record keeps its ratios as floating-point values, so
// a ratio is rounded for display only; the record is not changed.
int nearest(double value)
{
    return static_cast<int>(Round(value));
}
} // namespace procdatadlgshow

// The area is asked for on each call and no pointer is kept here. It may be null, which validIndex
// and FormShow test before using it.
TKYRProcArea* TKYRPropertyDlg_ProcessData::area() const
{
    return ProcessViewProcArea();
}

// With three areas, indexes 0 to 2 pass; -1, 3 and a missing area do not.
bool TKYRPropertyDlg_ProcessData::validIndex() const
{
    const TKYRProcArea* a = area();
    return a && AreaIndex >= 0 && AreaIndex < a->KYRProc()->Count();
}

// Without KyrSysInfo the level counts as 0, so whatever needs level 3 stays hidden.
uint8_t TKYRPropertyDlg_ProcessData::userLevel() const
{
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

// Either pointer may be null when its gas gun is not there; FormCreate then fills the lists from
// empty ones.
TProcDataRates TKYRPropertyDlg_ProcessData::rates() const
{
    return { gasguns::Etch(), gasguns::Depo() };
}

// A kind that is not depo, slope or trim is treated as etch. FormShow relies on this twice, for
// filling the page and for activating it, so both must come from the same mapping.
TProcDataPage TKYRPropertyDlg_ProcessData::pageOfKind() const
{
    switch (Param.Kind) {
    case pkDepo:
        return TProcDataPage::Depo;
    case pkSlope:
        return TProcDataPage::Slope;
    case pkTrim:
        return TProcDataPage::Trim;
    default:
        return TProcDataPage::Etch;
    }
}

// Only the etch and depo pages can follow the beam choice; for slope and trim the beam type is
// replaced by 0, so they list the ion beam's conditions whatever the record says. Without a scan
// control the list is emptied.
void TKYRPropertyDlg_ProcessData::fillConditions(TProcDataPage page, uint8_t beamType)
{
    const TScanCtrl* scan = procdatadlgshow::scanCtrl(page == TProcDataPage::Etch || page == TProcDataPage::Depo ? beamType : 0);
    PageOf(page).CondName->setItems(scan ? scan->GetConditionNames() : QStringList());
}

// Prepares what does not depend on a record: option-dependent visibility, the choice lists and
// start values. FormShow later selects entries in these lists, so they have to be filled first.
void TKYRPropertyDlg_ProcessData::FormCreate(QObject*)
{
    QFont font = KyrLabel_BitmapName->font();
    SetLocaleFont(font);
    KyrLabel_BitmapName->setFont(font);
    // The beam choice needs both options; with just one of them the pages stay without it.
    const bool beams = MainHasOption("Monitoring SEM") && MainHasOption("SEM Differential Pumping");
    PageOf(TProcDataPage::Etch).FIBEB->setVisible(beams);
    PageOf(TProcDataPage::Depo).FIBEB->setVisible(beams);
    // The view's SEM chamber reading goes with the beam choice.
    if (const auto& show = GetProcessViewAccess().ShowSemVacuum)
        show(beams);
    AreaIndex = 0;
    const TScanCtrl* fib = procdatadlgshow::scanCtrl(0);
    for (const TProcDataPageControls& p : Pages) {
        p.CondName->setItems(fib ? fib->GetConditionNames() : QStringList());
        p.CondName->setItemIndex(0);
        p.Dwell->setItems(fib ? fib->ProcessDwellChoiceTexts : QStringList());
        p.Dwell->setItemIndex(4);
        p.ScanMode->setItems(GetScanModeNames());
        p.ScanMode->setItemIndex(0);
        // The overlap edits stay hidden until showOverlap finds scan mode 1 in a record.
        p.Overlap->setVisible(false);
        // Not each page has a second overlap edit, so the pointer is tested here and in
        // showOverlap.
        if (p.OverlapY)
            p.OverlapY->setVisible(false);
    }
    RdGroup_SlopeType->setItems(GetSliceCutNames());
    CbBox_ProcStatus->setItems({ QStringLiteral("Enable"), QStringLiteral("Disable"), QStringLiteral("Aborted"),
        QStringLiteral("Finished"), QStringLiteral("OutArea") });
    CbBox_ProcStatus->setItemIndex(0);
    const TProcDataRates r = rates();
    const QStringList gaeGases = r.Etch ? r.Etch->GetGasNames() : QStringList();
    const QStringList materials = r.Etch ? r.Etch->GetMaterialNames() : QStringList();
    // These three pages share the etch gun's gases and materials. The depo page has no material;
    // its gas list comes from the depo gun below.
    for (TProcDataPage page : { TProcDataPage::Etch, TProcDataPage::Slope, TProcDataPage::Trim }) {
        const TProcDataPageControls& p = PageOf(page);
        p.GAEGas->setItems(gaeGases);
        // No gas is preselected, unlike the material, which starts at the first entry.
        p.GAEGas->setItemIndex(-1);
        p.Material->setItems(materials);
        p.Material->setItemIndex(0);
    }
    CbBox_GasDepo->setItems(r.Depo ? r.Depo->GetGasNames() : QStringList());
    CbBox_GasDepo->setItemIndex(0);
    NumEdit_MSEMIntEtch->setVisible(false);
    NumEdit_MSEMIntSlope->setVisible(false);
    CBoxShrink->setItemIndex(0);
    ShowNumEdit(ReXPitch, 30.0);
    ShowNumEdit(ReYPitch, 30.0);
    ShowNumEdit(IeXNum, 1);
    ShowNumEdit(IeYNum, 1);
    CBarrayProc->setChecked(false);
}

// Copies the current area's record into Param and fills the dialog from it. With no area, or a
// current index outside the list, it returns before touching anything. The kind's show method does
// most of the work and may adjust Param to what its page can express.
void TKYRPropertyDlg_ProcessData::FormShow(QObject*)
{
    TKYRProcArea* a = area();
    if (!a)
        return;
    TKYRProc* proc = a->KYRProc();
    const int index = a->CurrentIndex;
    if (index < 0 || index >= proc->Count())
        return;
    // Stays true until the last control is filled, which marks changes made in between as filling
    // rather than user input. A return added in between would have to reset it.
    showing_ = true;
    OrderConfirmed = false;
    AreaIndex = index;
    // The dialog counts areas from 1 and the list from 0, so AreaIndex 0 shows as 1. The limits
    // are set before the value, so that the value is not held to the range of an earlier, shorter
    // list.
    SpinEdit_ProcessID->setMinValue(1);
    SpinEdit_ProcessID->setMaxValue(proc->Count());
    SpinEdit_ProcessID->setValue(AreaIndex + 1);
    SpinEdit_ProcessID->setEnabled(proc->Count() > 1);
    a->GetProcParam(index, Param);
    // Taken before the code below alters Param, for example ScanMethod for patterns or BeamType
    // for slopes, so OrgParam keeps the record exactly as it was read.
    OrgParam = Param;
    OrgStatus = proc->GetItem(index)->Status();
    // The status number doubles as the list position; a status beyond OutArea selects nothing.
    CbBox_ProcStatus->setItemIndex(OrgStatus <= procstatus::OutArea ? OrgStatus : -1);
    // An area marked OutArea shows its status but does not let it be changed here.
    CbBox_ProcStatus->setEnabled(OrgStatus != procstatus::OutArea);
    ShowNumEdit(NumEdit_XPos, Param.Left);
    ShowNumEdit(NumEdit_YPos, Param.Top);
    ShowNumEdit(NumEdit_XSize, Param.Width);
    ShowNumEdit(NumEdit_YSize, Param.Height);
    // Hides each tab first; the show method of the kind then reveals its own. Without this, the
    // tabs of the previously shown kind would remain.
    for (int i = 0; i < PageControl_ProcData->count(); ++i)
        PageControl_ProcData->Pages(i)->setTabVisible(false);

    // Both bitmap and vector areas count as patterns; vector alone further restricts the amounts,
    // the dwell and the shrink choice.
    const bool pattern = Param.Style == procstyle::Bitmap || Param.Style == procstyle::Vector;
    const bool vector = Param.Style == procstyle::Vector;
    const TProcDataPageControls& etch = PageOf(TProcDataPage::Etch);
    if (pattern) {
        RdBtn_Bitmap->setCaption(vector ? QStringLiteral("Vector") : QStringLiteral("Bitmap"));
        RdBtn_Bitmap->setChecked(true);
        KyrLabel_BitmapName->setCaption(procdatadlgshow::bareFileName(Param.BitmapFile));
        // Patterns have no slicing method, so the etch type is later worked out from 0.
        Param.ScanMethod = 0;
        // A vector area's amount is a count, so the dose cannot lead; showAmounts then takes its
        // depth branch.
        if (vector)
            Param.DoseSelect = false;
        TabSheet_ArrayProc->setTabVisible(true);
        PageControl_ProcData->setTabText(TabSheet_ArrayProc->PageIndex(),
            vector ? QStringLiteral("Array") : QStringLiteral("Array/Shrink"));
        // Shrinking applies to bitmaps only, which is also why the tab text differs.
        Pane_shrink->setVisible(!vector);
    } else {
        RdBtn_Rect->setChecked(true);
        KyrLabel_BitmapName->setCaption(QString());
    }
    etch.ScanMode->setEnabled(!pattern);
    etch.Overlap->setEnabled(!pattern);
    etch.OverlapY->setEnabled(!pattern);

    switch (pageOfKind()) {
    case TProcDataPage::Etch:
        showEtch(vector);
        break;
    case TProcDataPage::Depo:
        showDepo(vector);
        break;
    case TProcDataPage::Slope:
        showSlope();
        break;
    case TProcDataPage::Trim:
        showTrim();
        break;
    }
    // The record holds the shrink factor, not a list position, so it is converted before
    // selection.
    CBoxShrink->setItemIndex(ProcDataShrinkIndex(Param.BitmapShrink));
    ShowNumEdit(ReXPitch, Param.ArrayPitchX);
    ShowNumEdit(ReYPitch, Param.ArrayPitchY);
    ShowNumEdit(IeXNum, Param.ArrayNumX);
    ShowNumEdit(IeYNum, Param.ArrayNumY);
    CBarrayProc->setChecked(Param.ArrayProcFlag);
    CheckBoxThickMonit->setVisible(true);
    // Done after the show method has made this sheet's tab visible, since all tabs were hidden
    // above.
    PageControl_ProcData->setActivePage(PageOf(pageOfKind()).Sheet);
    // What the condition list is drawn with, once the page shows the record.
    if (Param.Kind == pkEtch)
        etchUsable_ = IsEtchConditionUsable(PageOf(TProcDataPage::Etch).CondName->ItemIndex());
    else if (Param.Kind == pkDepo)
        depoUsable_ = IsDepoConditionUsable(PageOf(TProcDataPage::Depo).CondName->ItemIndex());
    showing_ = false;
}

// Sets up the depth and dose pair for one page. For vector areas the depth edit becomes a
// whole-number count up to 10000000 and the dose is hidden. The other branch undoes each of these
// changes, because the same controls serve the next record too.
void TKYRPropertyDlg_ProcessData::showAmounts(TProcDataPage page, bool vector)
{
    const TProcDataPageControls& p = PageOf(page);
    const bool depo = page == TProcDataPage::Depo;
    const bool big = page == TProcDataPage::Etch || depo;
    if (vector) {
        p.RdBtn_Depth->setCaption(QStringLiteral("Count"));
        for (QWidget* w : std::initializer_list<QWidget*> { p.RdBtn_Dose, p.Dose, p.UnitDose, p.UnitDepth })
            w->setVisible(false);
        p.Depth->setNumFormat(QStringLiteral("%8.0f"));
        p.Depth->setMaxValue(10000000.0);
        p.Dwell->setEnabled(false);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*> { p.RdBtn_Dose, p.Dose, p.UnitDose, p.UnitDepth })
            w->setVisible(true);
        p.Dwell->setEnabled(true);
        if (depo) {
            showDepoUnits();
        } else {
            p.RdBtn_Depth->setCaption(QStringLiteral("Depth"));
            p.UnitDepth->setCaption(QStringLiteral("um"));
        }
        p.Depth->setNumFormat(QStringLiteral("%8.3f"));
        // Etch and depo allow up to 10000, slope and trim up to 100. Format and limit are set
        // before the number is shown below.
        p.Depth->setMaxValue(big ? 10000.0 : 100.0);
    }
    // For a depo record with SheetRSelect the same edit shows SheetR, matching the "R" caption and
    // ohm unit from showDepoUnits.
    ShowNumEdit(p.Depth, depo && Param.SheetRSelect ? Param.SheetR : Param.Depth);
    ShowNumEdit(p.Dose, Param.Dose);
    // The select method is called directly after checking the button, so it runs even when the
    // button was already checked for the previous record.
    if (Param.DoseSelect) {
        p.RdBtn_Dose->setChecked(true);
        DoseSelectClick(page);
    } else {
        p.RdBtn_Depth->setChecked(true);
        DepthSelectClick(page);
    }
    // A vector area's count has no dose to go with it.
    if (!vector)
        deriveDependent(page);
}

// Caption and unit must change together, because one edit stands for either a thickness in um or a
// value in ohm.
void TKYRPropertyDlg_ProcessData::showDepoUnits()
{
    const TProcDataPageControls& p = PageOf(TProcDataPage::Depo);
    p.RdBtn_Depth->setCaption(Param.SheetRSelect ? QStringLiteral("R") : QStringLiteral("Thick"));
    p.UnitDepth->setCaption(Param.SheetRSelect ? QStringLiteral("ohm") : QStringLiteral("um"));
}

// The condition list is filled for the record's beam before the name is selected, since the name
// is looked up in that list. Pages without a beam choice have a null FIBEB.
void TKYRPropertyDlg_ProcessData::showBeam(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    if (p.FIBEB)
        p.FIBEB->setItemIndex(Param.BeamType == 1 ? 1 : 0);
    fillConditions(page, Param.BeamType);
    SelectItemText(p.CondName, Param.ScanCondName);
    p.Dwell->setText(ProgNumberText(Param.Dwell));
}

// A pattern is held to scan mode 0, written back to Param, so the overlap edits vanish in the
// showOverlap call that follows.
void TKYRPropertyDlg_ProcessData::showScanMode(TProcDataPage page, bool pattern)
{
    const TProcDataPageControls& p = PageOf(page);
    if (pattern)
        Param.ScanMode = 0;
    p.ScanMode->setEnabled(!pattern);
    // Only modes 0 and 1 have a list entry; a higher number selects nothing.
    p.ScanMode->setItemIndex(Param.ScanMode <= 1 ? Param.ScanMode : -1);
    showOverlap(page);
}

// The overlap counts only in scan mode 1, and its second direction also needs user level 3. Values
// are set even while hidden, so that the edits already hold the record's numbers when they appear.
void TKYRPropertyDlg_ProcessData::showOverlap(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    const bool overlap = Param.ScanMode == 1;
    p.Overlap->setVisible(overlap);
    p.Overlap->setValue(procdatadlgshow::nearest(Param.OverlapRatio));
    if (p.OverlapY) {
        p.OverlapY->setVisible(overlap && userLevel() >= 3);
        p.OverlapY->setValue(procdatadlgshow::nearest(Param.OverlapRatioY));
    }
    p.ScanMode->setItemIndex(Param.ScanMode <= 1 ? Param.ScanMode : -1);
}

// PvecMarge is used as the button's position: with 1, only Ad[1] is enabled and checked. A value
// past the last button leaves all of them disabled.
void TKYRPropertyDlg_ProcessData::showAdvanced(TProcDataPage page)
{
    const TProcDataPageControls& p = PageOf(page);
    for (size_t i = 0; i < p.Ad.size(); ++i) {
        const bool own = i == Param.PvecMarge;
        p.Ad[i]->setEnabled(own);
        if (own)
            p.Ad[i]->setChecked(true);
    }
    p.AdDetail->setEnabled(Param.PvecMarge != procmarge::None);
    p.Inavlidate->setVisible(Param.PvecMarge == procmarge::Sub);
    if (Param.PvecMarge == procmarge::Sub)
        p.Inavlidate->raise();
}

// The length comes from the two size edits, not from Param, so FormShow has to fill those before
// showEtch runs. The feed and step returned are both shown, which keeps the pair consistent.
void TKYRPropertyDlg_ProcessData::showSliceFeedStep()
{
    const double length = ProcDataSliceLength(Param.FinishLine, NumEdit_XSize->DoubleValue(), NumEdit_YSize->DoubleValue());
    const TProcDataFeedStep fs = ProcDataStepFromFeed(length, Param.SliceFeed, NumEdit_SliceScanStep->DoubleValue());
    ShowNumEdit(NumEdit_SliceFeed, fs.Feed);
    ShowNumEdit(NumEdit_SliceScanStep, fs.Step);
}

// The controls etch, slope and trim pages share: material, G.A.E. and drift correction.
namespace procdatadlgshow
{
void showGaeAndDrift(const TProcDataPageControls& p, const TProcParam& r)
{
    // The depo page has no material and so skips the G.A.E. part; the drift part below runs for
    // each page.
    if (p.Material) {
        SelectItemText(p.Material, r.Material);
        SelectItemText(p.GAEGas, r.GaeGas);
        p.GAE->setChecked(r.GaeOnOff);
        p.GAEGas->setEnabled(p.GAE->Checked());
    }
    p.Correction->setChecked(r.DriftOnOff);
    p.DriftInt->setEnabled(p.Correction->Checked());
    ShowNumEdit(p.DriftInt, r.DriftInt);
}
} // namespace procdatadlgshow

// Besides its own sheet, the etch page uses the extended sheet for slicing, monitoring and
// reference settings, so both tabs are revealed. Vector areas get no etch type.
void TKYRPropertyDlg_ProcessData::showEtch(bool vector)
{
    const TProcDataPageControls& p = PageOf(TProcDataPage::Etch);
    p.Sheet->setTabVisible(true);
    TabSheet_ExEtch->setTabVisible(true);
    showBeam(TProcDataPage::Etch);
    procdatadlgshow::showGaeAndDrift(p, Param);
    showAmounts(TProcDataPage::Etch, vector);
    showScanMode(TProcDataPage::Etch, Param.Style != procstyle::Rectangle);
    // This edit and the page's own overlap edit show the same OverlapRatio.
    SpinEdit_SliceOverlapEtch->setValue(procdatadlgshow::nearest(Param.OverlapRatio));
    ShowNumEdit(NumEdit_SpreadAngleEtch, Param.SpreadAngle);
    CheckBoxThickMonit->setChecked(Param.ThickMonit);
    CbBox_SliceFinishLine->setItemIndex(Param.FinishLine < 4 ? Param.FinishLine : -1);
    showSliceFeedStep();
    if (vector) {
        RdGroup_EtchType->setItemIndex(-1);
        SpinEdit_SliceOverlapEtch->setEnabled(false);
    } else {
        const int type = ProcDataEtchTypeIndex(Param.ScanMethod);
        RdGroup_EtchType->setItemIndex(type);
        // Only etch type item 3 uses this overlap.
        SpinEdit_SliceOverlapEtch->setEnabled(type == 3);
    }
    CkBox_MSEMEtch->setChecked(Param.MonitorSemOn);
    ShowNumEdit(NumEdit_MSEMIntEtch, Param.MonitorSemInt);
    p.MinFrameTime->setChecked(Param.FrameTimeCtrl);
    p.MinFrameTimeEdit->setEnabled(p.MinFrameTime->Checked());
    // The record keeps the frame time in thousandths of the displayed unit: 2500 is shown as 2.5.
    ShowNumEdit(p.MinFrameTimeEdit, Param.MinFrameTime / 1000.0);
    RdGroup_CorrectionType->setItemIndex(Param.ReferenceMode <= 1 ? Param.ReferenceMode : -1);
    ComboBoxScanSpeedSDC->setItemIndex(Param.ConfirmPosiScanSpeed < 5 ? Param.ConfirmPosiScanSpeed : -1);
    CheckBoxPositionConfirmSDC->setChecked(Param.ConfirmPosiEnabled);
    CkBox_UseReference->setChecked(Param.UseDriftReference);
    // Called directly so that the controls depending on the check box follow the record even when
    // its state did not change.
    CkBox_UseReferenceClick(CkBox_UseReference);
    showAdvanced(TProcDataPage::Etch);
    const bool engineer = userLevel() >= 3;
    // Below level 3 the box is cleared as well as hidden, so it cannot stay checked out of sight.
    if (!engineer)
        CheckBox_LineAccum->setChecked(false);
    CheckBox_LineAccum->setVisible(engineer);
    SpinEdit_LineAccum->setVisible(engineer);
}

void TKYRPropertyDlg_ProcessData::showDepo(bool vector)
{
    const TProcDataPageControls& p = PageOf(TProcDataPage::Depo);
    p.Sheet->setTabVisible(true);
    TabSheet_ExDepo->setTabVisible(userLevel() >= 3);
    // Both flags must be cleared before showAmounts reads them; otherwise the count edit would
    // show SheetR, or the hidden dose would be selected.
    if (vector) {
        Param.SheetRSelect = false;
        Param.DoseSelect = false;
    }
    showBeam(TProcDataPage::Depo);
    SelectItemText(CbBox_GasDepo, Param.DepoGas);
    // The settings belong to the gas, so the list is rebuilt from the record's gas before its
    // setting is looked up.
    CbBox_DepoSetting->setItems(DepoSettingNames(Param.DepoGas));
    SelectItemText(CbBox_DepoSetting, Param.Setting);
    showAmounts(TProcDataPage::Depo, vector);
    showScanMode(TProcDataPage::Depo, Param.Style != procstyle::Rectangle);
    procdatadlgshow::showGaeAndDrift(p, Param);
    p.MinFrameTime->setChecked(Param.FrameTimeCtrl);
    p.MinFrameTimeEdit->setEnabled(p.MinFrameTime->Checked());
    ShowNumEdit(p.MinFrameTimeEdit, Param.MinFrameTime / 1000.0);
    // Without SlopeDepo the first item is shown; with it, FinishType 1 gives the second item and
    // any other value the third.
    RdGroup_DepoType->setItemIndex(!Param.SlopeDepo ? 0 : Param.FinishType == 1 ? 1 : 2);
    ShowNumEdit(NumEdit_SliceScanStepDepo, Param.StepCount);
    CbBox_SliceFinishLineDepo->setItemIndex(Param.FinishLine < 4 ? Param.FinishLine : -1);
    // Stored as a fraction and shown in percent: 0.25 becomes 25.
    SpinEdit_SliceElaspseDepo->setValue(procdatadlgshow::nearest(Param.InitPassRatio * 100.0));
    showAdvanced(TProcDataPage::Depo);
}

void TKYRPropertyDlg_ProcessData::showSlope()
{
    const TProcDataPageControls& p = PageOf(TProcDataPage::Slope);
    p.Sheet->setTabVisible(true);
    TabSheet_ExSlope->setTabVisible(true);
    // Slopes are cut with the ion beam only, so the type is reset in Param before showBeam reads
    // it.
    Param.BeamType = 0;
    showBeam(TProcDataPage::Slope);
    procdatadlgshow::showGaeAndDrift(p, Param);
    showAmounts(TProcDataPage::Slope, false);
    showScanMode(TProcDataPage::Slope, false);
    CbBox_SlopeDirec->setItemIndex(Param.FinishLine < 4 ? Param.FinishLine : -1);
    ShowNumEdit(NumEdit_StepSlope, Param.StepCount);
    // ScanMethod 1 and 2 give items 0 and 1 directly. For other methods FinishType decides: 1
    // gives item 2, anything else item 3.
    const int type = Param.ScanMethod == 1 ? 0 : Param.ScanMethod == 2 ? 1 : Param.FinishType == 1 ? 2 : 3;
    RdGroup_SlopeType->setItemIndex(type);
    ShowNumEdit(NumEdit_SpreadAngleSlope, Param.SpreadAngle);
    CkBox_MSEMSlope->setChecked(Param.MonitorSemOn);
    ShowNumEdit(NumEdit_MSEMIntSlope, Param.MonitorSemInt);
}

void TKYRPropertyDlg_ProcessData::showTrim()
{
    // Filled from the record like the etch page, with the ion beam's conditions only.
    const TProcDataPageControls& p = PageOf(TProcDataPage::Trim);
    p.Sheet->setTabVisible(true);
    // fillConditions disregards the beam type for this page, which is what keeps the list to the
    // ion beam.
    showBeam(TProcDataPage::Trim);
    procdatadlgshow::showGaeAndDrift(p, Param);
    showAmounts(TProcDataPage::Trim, false);
    showScanMode(TProcDataPage::Trim, false);
}
