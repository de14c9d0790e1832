// The default process data dialog.
#include "processing/ProcDefaultDlg.h"

#include <cmath>

#include <QKeyEvent>
#include <QLineEdit>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/GasGuns.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/EditorControls.h"
#include "processing/ProcControl.h"
#include "processing/ProcessPages.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

TKYRPropertyDlg_DefaultData* KYRPropertyDlg_DefaultData = nullptr;

namespace procdefaultdlg
{
// Section names, kind codes and the dialog's records are all indexed by TDefaultKind. Reordering
// one list alone would load one kind's section into another kind's record.
const QString kSections[kDefaultKinds] = { QStringLiteral("ETCH_DEFAULT"), QStringLiteral("DEPO_DEFAULT"),
    QStringLiteral("SLOPE_DEFAULT"), QStringLiteral("TRIM_DEFAULT") };
// The KIND code each record carries.
constexpr uint8_t kKindCode[kDefaultKinds] = { pkEtch, pkDepo, pkSlope, pkTrim };
// The etch type group's items and their SCANMETHOD.
constexpr uint8_t kEtchMethods[4] = { 0, 1, 2, 6 };

// May be null; the conversions then keep their start result of -1, which rateCheck reports.
TGasGunCtrl* etchGases()
{
    return gasguns::Etch();
}

TGasGunCtrl* depoGases()
{
    return gasguns::Depo();
}

// The default dialog offers the ion beam's conditions and dwell choices only; without a
// ScreenManager the result is null and fillLists uses empty lists.
TScanCtrl* ionScan()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

// The length the slicing of an etch area runs along: its width for a finish
// line at the left or right, its height otherwise.
double sliceLength(const TProcParam& p)
{
    return (p.FinishLine == 0 || p.FinishLine == 2) ? p.Width : p.Height;
}
} // namespace procdefaultdlg

// Only builds the controls; records and list entries come later through FormCreate and FormShow.
// The page control must exist before the sheets, and the etch page before buildExPages, which adds
// the frame time controls to it.
TKYRPropertyDlg_DefaultData::TKYRPropertyDlg_DefaultData(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_DefaultData"));
    setWindowTitle(QStringLiteral("Process Template"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    resize(600, 420);
    PageControl_Default = NamedControl(new TPageControl(this), QStringLiteral("PageControl_Default"));
    PageControl_Default->setGeometry(4, 4, 592, 366);
    buildRecordPage(TDefaultKind::Etch, QStringLiteral("Etch"), QStringLiteral("Etch"));
    buildRecordPage(TDefaultKind::Depo, QStringLiteral("Depo"), QStringLiteral("Depo"));
    buildRecordPage(TDefaultKind::Slope, QStringLiteral("Slope"), QStringLiteral("Slope"));
    buildRecordPage(TDefaultKind::Trim, QStringLiteral("Trim"), QStringLiteral("Trim"));
    // The trim record is only loaded, filled and saved.
    PageOf(TDefaultKind::Trim).Sheet->setEnabled(false);
    buildExPages();
    Btn_OK = NamedControl(new TButton(this), QStringLiteral("Btn_OK"));
    Btn_OK->setCaption(QStringLiteral("OK"));
    Btn_OK->setGeometry(400, 380, 90, 28);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(Btn_OK); });
    Btn_Cancel = NamedControl(new TButton(this), QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setCaption(QStringLiteral("Cancel"));
    Btn_Cancel->setGeometry(500, 380, 90, 28);
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(Btn_Cancel); });
}

// Builds the part the four kinds have in common, then what only some have. Controls a kind lacks,
// such as the material on the depo page or the frame time on slope and trim, are not made, so the
// other methods test those pointers first.
void TKYRPropertyDlg_DefaultData::buildRecordPage(TDefaultKind kind, const QString& title, const QString& sfx)
{
    TDefaultPage& p = Page[static_cast<size_t>(kind)];
    p.Sheet = NamedControl(new TTabSheet(PageControl_Default, title), QStringLiteral("TabSheet_") + sfx);
    QWidget* s = p.Sheet;
    // Carries the kind by value along with the sender, so one handler, PageChange, can serve all
    // pages and still know which edit has to be committed.
    const auto change = [this, kind](QObject* sender) { PageChange(kind, sender); };
    const auto edit = [&](const QString& name, const QString& text, double min, double max, bool range,
                          const QString& format, int x, int y) {
        if (!text.isEmpty())
            PlaceCaption(s, text, x, y + 4);
        return PlaceNumEdit(s, name, min, max, range, format, QRect(x + 110, y, 90, 22), change);
    };
    const QString f = QStringLiteral("%8.3f");
    // The positions are not range checked, so their 0 and 0 are no limits; the sizes are held to 0
    // to 1000.
    p.XPos = edit(QStringLiteral("NumEdit_XPos") + sfx, QStringLiteral("Left (um)"), 0, 0, false, f, 8, 8);
    p.YPos = edit(QStringLiteral("NumEdit_YPos") + sfx, QStringLiteral("Top (um)"), 0, 0, false, f, 8, 36);
    p.XSize = edit(QStringLiteral("NumEdit_XSize") + sfx, QStringLiteral("Width (um)"), 0, 1000, true, f, 8, 64);
    p.YSize = edit(QStringLiteral("NumEdit_YSize") + sfx, QStringLiteral("Height (um)"), 0, 1000, true, f, 8, 92);
    PlaceCaption(s, QStringLiteral("Beam Condition"), 8, 128);
    p.CondName = NamedControl(new TComboBox(s), QStringLiteral("CbBox_CondName") + sfx);
    p.CondName->setStyle(TComboBoxStyle::csDropDownList);
    p.CondName->setGeometry(118, 124, 160, 22);
    p.CondName->OnChange = change;
    PlaceCaption(s, QStringLiteral("Dwell Time (usec)"), 8, 156);
    p.Dwell = NamedControl(new TComboBox(s), QStringLiteral("CbBox_Dwell") + sfx);
    // This box also accepts typed text, unlike the other lists, so its value is taken when editing
    // ends and not through PageChange.
    p.Dwell->setStyle(TComboBoxStyle::csDropDown);
    p.Dwell->setGeometry(118, 152, 90, 22);
    p.Dwell->OnEditingFinished([this, kind] { DwellExit(kind); });
    p.Label_ScanMode = PlaceCaption(s, QStringLiteral("Scan Mode"), 8, 184);
    p.ScanMode = NamedControl(new TComboBox(s), QStringLiteral("CbBox_ScanMode") + sfx);
    p.ScanMode->setStyle(TComboBoxStyle::csDropDownList);
    p.ScanMode->setGeometry(118, 180, 90, 22);
    p.ScanMode->OnChange = change;
    // The trim page still gets the scan mode controls, only hidden, because showRecord and
    // PageChange use them without a null test.
    if (kind == TDefaultKind::Trim) {
        p.Label_ScanMode->setVisible(false);
        p.ScanMode->setVisible(false);
    }
    p.Label_Overlap = PlaceCaption(s, QStringLiteral("Overlap Ratio (%)"), 8, 212);
    p.Overlap = NamedControl(new TSpinEdit(s), QStringLiteral("SpinEdit_Overlap") + sfx);
    p.Overlap->setMinValue(-990);
    p.Overlap->setMaxValue(90);
    p.Overlap->setSingleStep(10);
    p.Overlap->setGeometry(118, 208, 70, 22);
    // The etch overlap appears in two edits, here and on the extended page, which OverlapExit
    // keeps equal. The other kinds have one edit and go through PageChange.
    if (kind == TDefaultKind::Etch)
        connect(p.Overlap, &QAbstractSpinBox::editingFinished, this, [this, o = p.Overlap] { OverlapExit(o); });
    else
        connect(p.Overlap, &QAbstractSpinBox::editingFinished, this, [change, o = p.Overlap] { change(o); });

    const bool depo = kind == TDefaultKind::Depo;
    p.RdBtn_Depth = NamedControl(new TRadioButton(depo ? QStringLiteral("Thick") : QStringLiteral("Depth"), s),
        depo ? QStringLiteral("RdBtn_ThickDepo") : QStringLiteral("RdBtn_Depth") + sfx);
    p.RdBtn_Depth->setGeometry(300, 10, 100, 20);
    p.RdBtn_Dose = NamedControl(new TRadioButton(QStringLiteral("Dose"), s), QStringLiteral("RdBtn_Dose") + sfx);
    p.RdBtn_Dose->setGeometry(300, 38, 100, 20);
    // Both buttons share a handler that looks at the dose button's state, so it does not matter
    // which of them was clicked.
    p.RdBtn_Depth->OnClick = [this, kind](QObject*) { DoseSelectClick(kind); };
    p.RdBtn_Dose->OnClick = [this, kind](QObject*) { DoseSelectClick(kind); };
    const bool etch = kind == TDefaultKind::Etch;
    // Etch and depo amounts go up to 10000, slope and trim up to 100; the dose limits below are
    // split the same way.
    p.Depth = edit(depo ? QStringLiteral("NumEdit_ThickDepo") : QStringLiteral("NumEdit_Depth") + sfx, QString(), 0,
        (etch || depo) ? 10000 : 100, true, f, 300, 8);
    p.Dose = edit(QStringLiteral("NumEdit_Dose") + sfx, QString(), 0, (etch || depo) ? 999999 : 9999, true, f, 300, 36);
    // Leaving the dose edit goes to DoseExit, which converts from dose to depth.
    p.Dose->OnExit = [this, kind](QObject*) { DoseExit(kind); };
    p.UnitDepth = NamedControl(PlaceCaption(s, QStringLiteral("um"), 506, 12), QStringLiteral("Label_UnitDepth") + sfx);
    p.UnitDose = NamedControl(PlaceCaption(s, QStringLiteral("x10^5"), 506, 40), QStringLiteral("Label_UnitDose") + sfx);
    if (!depo) {
        PlaceCaption(s, QStringLiteral("Material"), 300, 76);
        p.Material = NamedControl(new TComboBox(s), QStringLiteral("CbBox_Material") + sfx);
        p.Material->setStyle(TComboBoxStyle::csDropDownList);
        p.Material->setGeometry(410, 72, 150, 22);
        p.Material->OnChange = change;
        p.GAE = NamedControl(new TCheckBox(QStringLiteral("G.A.E."), s), QStringLiteral("CkBox_GAE") + sfx);
        p.GAE->setGeometry(300, 102, 100, 20);
        p.GAE->OnClick = [this, kind](QObject*) { GAEClick(kind); };
        p.GAEGas = NamedControl(new TComboBox(s), QStringLiteral("CbBox_GAE") + sfx);
        p.GAEGas->setStyle(TComboBoxStyle::csDropDownList);
        p.GAEGas->setGeometry(410, 100, 150, 22);
        // Stays disabled until G.A.E. is checked, by the user or from the record.
        p.GAEGas->setEnabled(false);
        p.GAEGas->OnChange = change;
    } else {
        PlaceCaption(s, QStringLiteral("Gas"), 300, 76);
        CbBox_GasDepo = NamedControl(new TComboBox(s), QStringLiteral("CbBox_GasDepo"));
        CbBox_GasDepo->setStyle(TComboBoxStyle::csDropDownList);
        CbBox_GasDepo->setGeometry(410, 72, 150, 22);
        CbBox_GasDepo->OnChange = [this](QObject* sender) { CbBox_GasDepoChange(sender); };
        PlaceCaption(s, QStringLiteral("Depo Setting"), 300, 104);
        CbBox_DepoSetting = NamedControl(new TComboBox(s), QStringLiteral("CbBox_DepoSetting"));
        CbBox_DepoSetting->setStyle(TComboBoxStyle::csDropDownList);
        CbBox_DepoSetting->setGeometry(410, 100, 150, 22);
        CbBox_DepoSetting->OnChange = [this](QObject* sender) { CbBox_DepoSettingChange(sender); };
    }
    p.Correction = NamedControl(new TCheckBox(QStringLiteral("Correction"), s), QStringLiteral("CkBox_Correction") + sfx);
    p.Correction->setGeometry(300, 132, 100, 20);
    p.Correction->OnClick = [this, kind](QObject*) { CorrectionClick(kind); };
    PlaceCaption(s, QStringLiteral("Interval (sec)"), 300, 160);
    p.DriftInt = NamedControl(new TNumEdit(s), QStringLiteral("NumEditDriftInt") + sfx);
    p.DriftInt->setGeometry(410, 156, 70, 22);
    p.DriftInt->setMaxValue(3600);
    p.DriftInt->setRangeCheck(true);
    p.DriftInt->setNumFormat(QStringLiteral("%4.0f"));
    p.DriftInt->setEnabled(false);
    p.DriftInt->OnExit = [this, kind](QObject*) { DriftIntExit(kind); };
    // The depo page holds its frame time controls itself; those of etch go on the extended page,
    // in buildExPages.
    if (depo)
        buildFrameTime(p, s, sfx, 188, change);
    if (kind == TDefaultKind::Slope) {
        NumEdit_StepSlope = edit(QStringLiteral("NumEdit_StepSlope"), QStringLiteral("Scan Step"), 1, 1000, true,
            QStringLiteral("%4.0f"), 300, 188);
        PlaceCaption(s, QStringLiteral("Direction"), 300, 220);
        CbBox_SlopeDirec = NamedControl(new TComboBox(s), QStringLiteral("CbBox_SlopeDirec"));
        CbBox_SlopeDirec->setStyle(TComboBoxStyle::csDropDownList);
        CbBox_SlopeDirec->setGeometry(410, 216, 100, 22);
        CbBox_SlopeDirec->OnChange = change;
    }
}

// Stores the two controls in the given page, whichever sheet they sit on, so that PageChange and
// showRecord find them in the same place for etch and depo.
void TKYRPropertyDlg_DefaultData::buildFrameTime(TDefaultPage& p, QWidget* parent, const QString& sfx, int y,
    const TNotifyEvent& change)
{
    p.MinFrameTime = NamedControl(new TCheckBox(QStringLiteral("Min Frame Time (msec)"), parent),
        QStringLiteral("CkBox_MinFrameTime") + sfx);
    p.MinFrameTime->setGeometry(300, y, 180, 20);
    p.MinFrameTime->OnClick = change;
    p.MinFrameTimeEdit = PlaceNumEdit(parent, QStringLiteral("NumEdit_MinFrameTime") + sfx, 0, 0, false,
        QStringLiteral("%8.2f"), QRect(480, y - 2, 80, 22), change);
    // showRecord and PageChange enable it when the box is checked.
    p.MinFrameTimeEdit->setEnabled(false);
}

// The extended pages have no records of their own: their controls edit the etch and slope records,
// which is why their handlers pass those kinds.
void TKYRPropertyDlg_DefaultData::buildExPages()
{
    TabSheet_ExEtch = NamedControl(new TTabSheet(PageControl_Default, QStringLiteral("Ex. Etch")), QStringLiteral("TabSheet_ExEtch"));
    TabSheet_ExSlope
        = NamedControl(new TTabSheet(PageControl_Default, QStringLiteral("Ex. Slope")), QStringLiteral("TabSheet_ExSlope"));
    const auto etchChange = [this](QObject* s) { PageChange(TDefaultKind::Etch, s); };
    const auto slopeChange = [this](QObject* s) { PageChange(TDefaultKind::Slope, s); };
    QWidget* e = TabSheet_ExEtch;
    RdGroup_EtchType = NamedControl(new TRadioGroup(e), QStringLiteral("RdGroup_EtchType"));
    RdGroup_EtchType->setCaption(QStringLiteral("Etch Type"));
    // The order of the items must match kEtchMethods, which turns the item into a scan method; the
    // fourth item stands for method 6.
    RdGroup_EtchType->setItems({ QStringLiteral("Normal (Raster Scan)"), QStringLiteral("Slicing Cut"),
        QStringLiteral("S.S. Cut"), QStringLiteral("Beam Size Slice") });
    RdGroup_EtchType->setGeometry(8, 8, 220, 112);
    RdGroup_EtchType->OnClick = [this](QObject* s) { RdGroup_EtchTypeClick(s); };
    PlaceCaption(e, QStringLiteral("B.S.S. Overlap(%)"), 8, 132);
    SpinEdit_SliceOverlapEtch = NamedControl(new TSpinEdit(e), QStringLiteral("SpinEdit_SliceOverlapEtch"));
    SpinEdit_SliceOverlapEtch->setMinValue(-990);
    SpinEdit_SliceOverlapEtch->setMaxValue(90);
    SpinEdit_SliceOverlapEtch->setSingleStep(10);
    SpinEdit_SliceOverlapEtch->setGeometry(130, 128, 70, 22);
    SpinEdit_SliceOverlapEtch->setEnabled(false);
    connect(SpinEdit_SliceOverlapEtch, &QAbstractSpinBox::editingFinished, this,
        [this] { OverlapExit(SpinEdit_SliceOverlapEtch); });
    const auto edit = [&](QWidget* parent, const QString& name, const QString& text, double min, double max,
                          const QString& format, int x, int y, const TNotifyEvent& handler) {
        PlaceCaption(parent, text, x, y + 4);
        return PlaceNumEdit(parent, name, min, max, true, format, QRect(x + 122, y, 80, 22), handler);
    };
    NumEdit_SpreadAngleEtch = edit(e, QStringLiteral("NumEdit_SpreadAngleEtch"), QStringLiteral("Spread Angle (deg)"), 0,
        45, QStringLiteral("%7.3f"), 8, 160, etchChange);
    PlaceCaption(e, QStringLiteral("Finish Line"), 8, 192);
    CbBox_SliceFinishLine = NamedControl(new TComboBox(e), QStringLiteral("CbBox_SliceFinishLine"));
    CbBox_SliceFinishLine->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_SliceFinishLine->setGeometry(130, 188, 100, 22);
    CbBox_SliceFinishLine->OnChange = etchChange;
    // Step and feed describe the same slicing and are derived from each other in slicingFeedStep,
    // which reads the limits from these two edits. Changing a maximum here therefore changes where
    // the pair is capped.
    NumEdit_SliceScanStep = edit(e, QStringLiteral("NumEdit_SliceScanStep"), QStringLiteral("Scan Step"), 1, 1000,
        QStringLiteral("%6.0f"), 8, 216, etchChange);
    NumEdit_SliceFeed = edit(e, QStringLiteral("NumEdit_SliceFeed"), QStringLiteral("Feed (nm)"), 1, 1000,
        QStringLiteral("%6.0f"), 8, 244, etchChange);
    CheckBoxThickMonit = NamedControl(new TCheckBox(QStringLiteral("Thickness Monitoring"), e), QStringLiteral("CheckBoxThickMonit"));
    CheckBoxThickMonit->setGeometry(8, 276, 220, 20);
    CheckBoxThickMonit->OnClick = [this](QObject* s) { CheckBoxThickMonitClick(s); };
    buildFrameTime(Page[static_cast<size_t>(TDefaultKind::Etch)], e, QStringLiteral("Etch"), 10, etchChange);
    CkBox_MSEMEtch = NamedControl(new TCheckBox(QStringLiteral("Monitoring SEM/SIM"), e), QStringLiteral("CkBox_MSEMEtch"));
    // Kept hidden, though showRecord still sets it from the record.
    CkBox_MSEMEtch->setVisible(false);
    CkBox_MSEMEtch->OnClick = [this](QObject* s) { MSEMClick(s); };

    QWidget* sl = TabSheet_ExSlope;
    NumEdit_SpreadAngleSlope = edit(sl, QStringLiteral("NumEdit_SpreadAngleSlope"), QStringLiteral("Spread Angle (deg)"),
        0, 45, QStringLiteral("%7.3f"), 8, 8, slopeChange);
    RdGroup_SlopeType = NamedControl(new TRadioGroup(sl), QStringLiteral("RdGroup_SlopeType"));
    RdGroup_SlopeType->setCaption(QStringLiteral("Slope Type"));
    // The items are turned into ScanMethod and FinishType by TProcessPages, so no table for them
    // is kept here.
    RdGroup_SlopeType->setItems(GetSliceCutNames());
    RdGroup_SlopeType->setGeometry(8, 40, 220, 112);
    RdGroup_SlopeType->OnClick = [this](QObject* s) { RdGroup_SlopeTypeClick(s); };
    CkBox_MSEMSlope = NamedControl(new TCheckBox(QStringLiteral("Monitoring SEM/SIM"), sl), QStringLiteral("CkBox_MSEMSlope"));
    CkBox_MSEMSlope->setVisible(false);
    CkBox_MSEMSlope->OnClick = [this](QObject* s) { MSEMClick(s); };
}

void TKYRPropertyDlg_DefaultData::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next control, which also makes the left edit take its value; only keys
    // not used that way reach the form.
    if (!EnterMovesFocus(this, event))
        TForm::keyPressEvent(event);
}

// --- records and file ---

QString TKYRPropertyDlg_DefaultData::FileName()
{
    // Loading and saving both ask for the name here each time, so they use the same file.
    const QString data = KyrSysInfo ? KyrSysInfo->GetDataPath() : QString();
    return data + QStringLiteral("\\KYRDefaultProcData.INI");
}

// A default describes a single area: one by one, no pitch, no array and shrink factor 1. Any array
// values read from the file are dropped this way.
void TKYRPropertyDlg_DefaultData::ResetArrayPart(TProcParam& param)
{
    param.ArrayNumX = 1;
    param.ArrayNumY = 1;
    param.ArrayPitchX = 0.0;
    param.ArrayPitchY = 0.0;
    param.ArrayProcFlag = false;
    param.BitmapShrink = 1;
}

// The reset is applied to the stored record and not only to the copy, so a later save writes the
// reset array values as well.
void TKYRPropertyDlg_DefaultData::copyOut(TDefaultKind kind, TProcParam& param)
{
    ResetArrayPart(RecordOf(kind));
    param = RecordOf(kind);
}

void TKYRPropertyDlg_DefaultData::GetEtchDefault(TProcParam& param)
{
    copyOut(TDefaultKind::Etch, param);
}

void TKYRPropertyDlg_DefaultData::GetSlopeDefault(TProcParam& param)
{
    copyOut(TDefaultKind::Slope, param);
}

void TKYRPropertyDlg_DefaultData::GetDepoDefault(TProcParam& param)
{
    copyOut(TDefaultKind::Depo, param);
}

// Fills the four records from the file and drops any unsaved edits in them. Both FormShow and
// Cancel depend on that.
void TKYRPropertyDlg_DefaultData::LoadDefaults()
{
    const IniFile ini(FileName());
    for (int k = 0; k < kDefaultKinds; ++k) {
        TProcParam& r = Records[static_cast<size_t>(k)];
        // Caught per record, so that a bad section is reported and the remaining kinds are still
        // loaded.
        try {
            ReadProcAreaParam(procdefaultdlg::kSections[k], r, ini);
        } catch (const EProcFileError& e) {
            HandleException(e);
        }
        // Switched off whatever the file says, and also when reading the section failed.
        r.UseDriftReference = false;
        r.SemPosSetEnabled = false;
        r.SemRefGetEnabled = false;
    }
}

// All four sections are composed in memory before the file is opened, so an error while composing
// leaves the existing file as it was.
void TKYRPropertyDlg_DefaultData::SaveDefaults()
{
    ProcIniWriter out;
    for (int k = 0; k < kDefaultKinds; ++k)
        WriteProcAreaParam(procdefaultdlg::kSections[k], Records[static_cast<size_t>(k)], out);
    IniFile ini(FileName());
    out.WriteTo(ini);
}

// Loading already here gives the getters real records before the dialog has been shown for the
// first time.
void TKYRPropertyDlg_DefaultData::FormCreate(QObject*)
{
    LoadDefaults();
    ShowAll();
}

void TKYRPropertyDlg_DefaultData::FormShow(QObject*)
{
    // Handlers write straight into the records, so reading the file again makes each showing start
    // from the saved state.
    LoadDefaults();
    ShowAll();
}

void TKYRPropertyDlg_DefaultData::Btn_OKClick(QObject*)
{
    // Saving comes before closing; the dialog closes only when the file was written.
    try {
        SaveDefaults();
    } catch (const EProcFileError& e) {
        // The edits stay in the open dialog rather than being lost.
        HandleException(e);
        return;
    }
    Close();
}

void TKYRPropertyDlg_DefaultData::Btn_CancelClick(QObject*)
{
    // The edits are already in the records, so reading the file again is what undoes them. The
    // controls are refreshed at the next showing.
    LoadDefaults();
    Close();
}

// --- filling ---

void TKYRPropertyDlg_DefaultData::fillLists()
{
    const TScanCtrl* fib = procdefaultdlg::ionScan();
    const QStringList conditions = fib ? fib->GetConditionNames() : QStringList();
    const QStringList dwells = fib ? fib->ProcessDwellChoiceTexts : QStringList();
    const TGasGunCtrl* etch = procdefaultdlg::etchGases();
    for (const TDefaultPage& p : Page) {
        p.CondName->setItems(conditions);
        p.Dwell->setItems(dwells);
        p.ScanMode->setItems(GetScanModeNames());
        // The depo page has neither material nor G.A.E. gas; its gas list is filled after the
        // loop.
        if (p.Material) {
            p.Material->setItems(etch ? etch->GetMaterialNames() : QStringList());
            p.GAEGas->setItems(etch ? etch->GetGasNames() : QStringList());
        }
    }
    const TGasGunCtrl* depo = procdefaultdlg::depoGases();
    CbBox_GasDepo->setItems(depo ? depo->GetGasNames() : QStringList());
    // Slope direction and etch finish line share the same items, whose position is stored as
    // FinishLine.
    CbBox_SlopeDirec->setItems(MakeDirectionItems());
    CbBox_SliceFinishLine->setItems(MakeDirectionItems());
}

void TKYRPropertyDlg_DefaultData::ShowAll()
{
    // While this is true PageChange and DoseExit return at once. Otherwise a control changed by
    // the filling would copy the still unfilled controls of its page into the record.
    filling_ = true;
    // The lists come first, because showRecord looks up the stored names in them.
    fillLists();
    for (TDefaultKind kind : { TDefaultKind::Etch, TDefaultKind::Slope, TDefaultKind::Depo, TDefaultKind::Trim })
        showRecord(kind);
    filling_ = false;
}

// Shows a record and also puts it in order: kind code, enable flag, an unknown beam condition, a
// feed of zero and the steps are corrected in the record itself, so a later save writes the
// corrected values.
void TKYRPropertyDlg_DefaultData::showRecord(TDefaultKind kind)
{
    TProcParam& r = RecordOf(kind);
    const TDefaultPage& p = PageOf(kind);
    r.Kind = procdefaultdlg::kKindCode[static_cast<size_t>(kind)];
    r.Enable = true;
    ShowNumEdit(p.XPos, r.Left);
    ShowNumEdit(p.YPos, r.Top);
    ShowNumEdit(p.XSize, r.Width);
    ShowNumEdit(p.YSize, r.Height);
    ShowNumEdit(p.Dose, r.Dose);
    const bool depo = kind == TDefaultKind::Depo;
    ShowNumEdit(p.Depth, depo && r.SheetRSelect ? r.SheetR : r.Depth);
    (r.DoseSelect ? p.RdBtn_Dose : p.RdBtn_Depth)->setChecked(true);
    // Only the leading one of the two amounts can be edited; the other is derived from it.
    p.Dose->setEnabled(r.DoseSelect);
    p.Depth->setEnabled(!r.DoseSelect);
    p.Dwell->setText(ProgNumberText(r.Dwell));
    // A stored condition that is not in the list is replaced by the first entry, in the record
    // too, so that display and record agree. With an empty list the stored name is kept, so a
    // missing scan control does not wipe it.
    const int cond = p.CondName->Items().indexOf(r.ScanCondName);
    if (cond >= 0) {
        p.CondName->setItemIndex(cond);
    } else if (p.CondName->count() > 0) {
        p.CondName->setItemIndex(0);
        r.ScanCondName = p.CondName->Text();
    }
    // A mode without a list entry selects nothing, and PageChange then leaves the stored mode
    // alone.
    p.ScanMode->setItemIndex(r.ScanMode < p.ScanMode->count() ? r.ScanMode : -1);
    p.Overlap->setVisible(r.ScanMode == 1);
    p.Label_Overlap->setVisible(r.ScanMode == 1);
    p.Overlap->setValue(static_cast<int>(Round(r.OverlapRatio)));
    if (p.GAE) {
        p.GAE->setChecked(r.GaeOnOff);
        p.GAEGas->setEnabled(r.GaeOnOff);
        SelectItemText(p.GAEGas, r.GaeGas);
        SelectItemText(p.Material, r.Material);
    }
    p.Correction->setChecked(r.DriftOnOff);
    p.DriftInt->setEnabled(r.DriftOnOff);
    ShowNumEdit(p.DriftInt, r.DriftInt);
    // Only etch and depo have the frame time controls.
    if (p.MinFrameTime) {
        p.MinFrameTime->setChecked(r.FrameTimeCtrl);
        p.MinFrameTimeEdit->setEnabled(r.FrameTimeCtrl);
        // Stored in microseconds and shown in milliseconds: 2500 appears as 2.50.
        ShowNumEdit(p.MinFrameTimeEdit, r.MinFrameTime / 1000.0);
    }
    switch (kind) {
    case TDefaultKind::Etch: {
        SpinEdit_SliceOverlapEtch->setValue(static_cast<int>(Round(r.OverlapRatio)));
        SpinEdit_SliceOverlapEtch->setEnabled(false);
        // The reverse of kEtchMethods: methods 1, 2 and 6 give items 1, 2 and 3, and any other
        // method is shown as the normal raster scan.
        const int etchType = r.ScanMethod == 1 ? 1 : r.ScanMethod == 2 ? 2 : r.ScanMethod == 6 ? 3 : 0;
        // RdGroup_EtchTypeClick does not test filling_, so it is taken off while the item is set.
        // Otherwise selecting the item could write ScanMethod and Style back into the record.
        const auto click = std::exchange(RdGroup_EtchType->OnClick, nullptr);
        RdGroup_EtchType->setItemIndex(etchType);
        RdGroup_EtchType->OnClick = click;
        SpinEdit_SliceOverlapEtch->setEnabled(etchType == 3);
        ShowNumEdit(NumEdit_SpreadAngleEtch, r.SpreadAngle);
        ShowNumEdit(NumEdit_SliceFeed, r.SliceFeed);
        // Must come before the division below, which needs a feed above zero.
        if (r.SliceFeed <= 0) {
            r.SliceFeed = 1.0;
            ShowNumEdit(NumEdit_SliceFeed, 1.0);
        }
        // Size in um times 1000 gives nm: a length of 10 with feed 30 is 333.3, cut to 333 steps.
        // The stored step count is thus replaced by the one that follows from the feed.
        r.StepCount = static_cast<int32_t>(std::trunc(procdefaultdlg::sliceLength(r) * 1000.0 / r.SliceFeed));
        ShowNumEdit(NumEdit_SliceScanStep, r.StepCount);
        CheckBoxThickMonit->setChecked(r.ThickMonit);
        CbBox_SliceFinishLine->setItemIndex(r.FinishLine < 4 ? r.FinishLine : -1);
        CkBox_MSEMEtch->setChecked(r.MonitorSemOn);
        break;
    }
    case TDefaultKind::Slope: {
        CbBox_SlopeDirec->setItemIndex(r.FinishLine < 4 ? r.FinishLine : -1);
        ShowNumEdit(NumEdit_StepSlope, r.StepCount);
        ShowNumEdit(NumEdit_SpreadAngleSlope, r.SpreadAngle);
        // Taken off for the same reason as on the etch page: the click handler writes ScanMethod
        // and FinishType.
        const auto click = std::exchange(RdGroup_SlopeType->OnClick, nullptr);
        RdGroup_SlopeType->setItemIndex(TProcessPages::CutTypeItem(r.ScanMethod, r.FinishType, 4));
        RdGroup_SlopeType->OnClick = click;
        CkBox_MSEMSlope->setChecked(r.MonitorSemOn);
        break;
    }
    case TDefaultKind::Depo:
        showDepoUnits(r.SheetRSelect);
        SelectItemText(CbBox_GasDepo, r.DepoGas);
        // The list depends on the gas, so it is rebuilt before the stored setting is looked up in
        // it.
        CbBox_DepoSetting->setItems(DepoSettingNames(r.DepoGas));
        SelectItemText(CbBox_DepoSetting, r.Setting);
        // Depo records use neither a cut method nor steps, so values left in the file are cleared.
        r.ScanMethod = 0;
        r.StepCount = 0;
        break;
    case TDefaultKind::Trim:
        r.ScanMethod = 0;
        r.StepCount = 0;
        break;
    }
}

// One edit serves both quantities, so caption and unit have to change together whenever
// SheetRSelect does.
void TKYRPropertyDlg_DefaultData::showDepoUnits(bool sheetR)
{
    const TDefaultPage& p = PageOf(TDefaultKind::Depo);
    p.RdBtn_Depth->setCaption(sheetR ? QStringLiteral("R") : QStringLiteral("Thick"));
    p.UnitDepth->setCaption(sheetR ? QStringLiteral("ohm") : QStringLiteral("um"));
}

// --- conversions ---

void TKYRPropertyDlg_DefaultData::rateCheck(TDefaultKind kind, double result)
{
    // Zero counts as a failed conversion just like the -1 that stands for a missing gas control.
    // The caller has stored and shown the result by then; this only tells the user.
    if (result > 0)
        return;
    Beep();
    MessageDlg(kind == TDefaultKind::Depo ? QStringLiteral("Depo Rate Error") : QStringLiteral("Etch Rate Error"),
        TMsgDlgType::mtError, mbOK);
}

// Derives the dose from the leading amount, then stores, shows and checks it. Depo works from gas
// and setting, the other kinds from material and, if checked, the G.A.E. gas.
void TKYRPropertyDlg_DefaultData::depthToDose(TDefaultKind kind)
{
    TProcParam& r = RecordOf(kind);
    double dose = -1.0;
    if (kind == TDefaultKind::Depo) {
        if (const TGasGunCtrl* g = procdefaultdlg::depoGases())
            dose = r.SheetRSelect ? g->CalcRateOverChecked(r.DepoGas, r.Setting, r.SheetR)
                                  : g->CalcPerRate(r.DepoGas, r.Setting, r.Depth);
    } else if (const TGasGunCtrl* g = procdefaultdlg::etchGases()) {
        // With G.A.E. unchecked the stored gas name stays in the record but is not used for the
        // rate.
        dose = g->CalcPerRate(PageOf(kind).GAE->Checked() ? r.GaeGas : QString(), r.Material, r.Depth);
    }
    r.Dose = dose;
    ShowNumEdit(PageOf(kind).Dose, dose);
    rateCheck(kind, dose);
}

// The reverse of depthToDose. For depo the result goes to SheetR or Depth as SheetRSelect says, so
// that flag has to be right before the call.
void TKYRPropertyDlg_DefaultData::doseToDepth(TDefaultKind kind)
{
    TProcParam& r = RecordOf(kind);
    double result = -1.0;
    if (kind == TDefaultKind::Depo) {
        if (const TGasGunCtrl* g = procdefaultdlg::depoGases())
            result = r.SheetRSelect ? g->CalcRateOver(r.DepoGas, r.Setting, r.Dose) : g->CalcWithRate(r.DepoGas, r.Setting, r.Dose);
        (r.SheetRSelect ? r.SheetR : r.Depth) = result;
    } else {
        if (const TGasGunCtrl* g = procdefaultdlg::etchGases())
            result = g->CalcWithRate(PageOf(kind).GAE->Checked() ? r.GaeGas : QString(), r.Material, r.Dose);
        r.Depth = result;
    }
    ShowNumEdit(PageOf(kind).Depth, result);
    rateCheck(kind, result);
}

// --- handlers ---

void TKYRPropertyDlg_DefaultData::PageChange(TDefaultKind kind, QObject* Sender)
{
    // Reached from nearly all controls of a page. It reads the whole page into the record
    // whichever control changed, then lets the leading amount derive the other one.
    if (filling_)
        return;
    // A refused text has been told once; the record stays as it was.
    if (auto* edit = qobject_cast<TNumEdit*>(Sender); edit && !CommitNumEdit(edit))
        return;
    // From here on the edits are read as numbers, which is why the sender had to be committed
    // first.
    TProcParam& r = RecordOf(kind);
    const TDefaultPage& p = PageOf(kind);
    r.Left = p.XPos->DoubleValue();
    r.Top = p.YPos->DoubleValue();
    r.Width = p.XSize->DoubleValue();
    r.Height = p.YSize->DoubleValue();
    // With nothing selected the stored name is kept. Names are cut to the length the record
    // allows.
    if (p.CondName->ItemIndex() >= 0)
        r.ScanCondName = p.CondName->Text().left(kShortNameLength);
    if (p.ScanMode->ItemIndex() >= 0)
        r.ScanMode = static_cast<uint8_t>(p.ScanMode->ItemIndex());
    // The etch overlap has two edits, so OverlapExit stores it and this page's edit is not read
    // here.
    if (kind != TDefaultKind::Etch)
        r.OverlapRatio = p.Overlap->Value();
    if (p.Material) {
        r.Material = p.Material->Text().left(kShortNameLength);
        r.GaeOnOff = p.GAE->Checked();
        if (p.GAEGas->ItemIndex() >= 0)
            r.GaeGas = p.GAEGas->Text().left(kShortNameLength);
    }
    if (p.MinFrameTime) {
        r.FrameTimeCtrl = p.MinFrameTime->Checked();
        p.MinFrameTimeEdit->setEnabled(r.FrameTimeCtrl);
        // An unchecked box stores 0 and not the number still in the edit; a checked one turns 2.5
        // msec into 2500.
        r.MinFrameTime = r.FrameTimeCtrl ? p.MinFrameTimeEdit->DoubleValue() * 1000.0 : 0.0;
    }
    p.Overlap->setVisible(r.ScanMode == 1);
    p.Label_Overlap->setVisible(r.ScanMode == 1);
    if (kind == TDefaultKind::Etch) {
        if (CbBox_SliceFinishLine->ItemIndex() >= 0)
            r.FinishLine = static_cast<uint8_t>(CbBox_SliceFinishLine->ItemIndex());
        r.ScanDirec = r.FinishLine == 1 ? 2 : 0;
        r.SpreadAngle = NumEdit_SpreadAngleEtch->DoubleValue();
        // Needs the size and the finish line stored above, because they decide the slicing length.
        // The sender tells whether step or feed leads.
        slicingFeedStep(Sender);
    } else if (kind == TDefaultKind::Slope) {
        if (CbBox_SlopeDirec->ItemIndex() >= 0)
            r.FinishLine = static_cast<uint8_t>(CbBox_SlopeDirec->ItemIndex());
        r.ScanDirec = r.FinishLine == 1 ? 2 : 0;
        r.SpreadAngle = NumEdit_SpreadAngleSlope->DoubleValue();
        r.StepCount = static_cast<int32_t>(std::trunc(NumEdit_StepSlope->DoubleValue()));
    } else {
        // Depo and trim have no choice of cut, so the method is kept at 0 as in showRecord.
        r.ScanMethod = 0;
    }
    // The amount the user chose is read from its edit and the other is recalculated, so a changed
    // material or gas also updates the derived number.
    if (r.DoseSelect) {
        r.Dose = p.Dose->DoubleValue();
        doseToDepth(kind);
    } else {
        (kind == TDefaultKind::Depo && r.SheetRSelect ? r.SheetR : r.Depth) = p.Depth->DoubleValue();
        depthToDose(kind);
    }
}

// Keeps length, step count and feed consistent for the etch record. The step leads only when its
// own edit was changed; after any other change, a new size for instance, the feed is held and the
// steps follow.
void TKYRPropertyDlg_DefaultData::slicingFeedStep(QObject* sender)
{
    TProcParam& r = RecordOf(TDefaultKind::Etch);
    // In um, hence the factor 1000 to the feed in nm: a length of 10 with 500 steps gives a feed
    // of 20.
    const double length = procdefaultdlg::sliceLength(r);
    const double stepMax = NumEdit_SliceScanStep->MaxValue();
    const double feedMax = NumEdit_SliceFeed->MaxValue();
    if (sender == NumEdit_SliceScanStep) {
        r.StepCount = static_cast<int32_t>(std::trunc(NumEdit_SliceScanStep->DoubleValue()));
        // Keeps the division below away from zero; the least is one step.
        if (r.StepCount <= 0) {
            ShowNumEdit(NumEdit_SliceScanStep, 1);
            r.StepCount = 1;
        }
        ShowNumEdit(NumEdit_SliceFeed, length * 1000.0 / r.StepCount);
        // Too few steps push the feed over its limit. Length 500 with 100 steps would need 5000
        // nm, so the feed is capped at 1000 and the steps rise to 500.
        if (NumEdit_SliceFeed->DoubleValue() > feedMax) {
            ShowNumEdit(NumEdit_SliceFeed, feedMax);
            ShowNumEdit(NumEdit_SliceScanStep, length * 1000.0 / NumEdit_SliceFeed->DoubleValue());
            r.StepCount = static_cast<int32_t>(std::trunc(NumEdit_SliceScanStep->DoubleValue()));
        }
        r.SliceFeed = NumEdit_SliceFeed->DoubleValue();
        return;
    }
    r.SliceFeed = NumEdit_SliceFeed->DoubleValue();
    // As above, the divisor must not be zero, so the feed falls back to 1.
    if (r.SliceFeed <= 0) {
        r.SliceFeed = 1.0;
        ShowNumEdit(NumEdit_SliceFeed, 1.0);
    }
    ShowNumEdit(NumEdit_SliceScanStep, length * 1000.0 / r.SliceFeed);
    // The opposite cap: length 10 with feed 5 would need 2000 steps, so the steps stop at 1000 and
    // the feed becomes 10.
    if (NumEdit_SliceScanStep->DoubleValue() > stepMax) {
        ShowNumEdit(NumEdit_SliceScanStep, stepMax);
        ShowNumEdit(NumEdit_SliceFeed, length * 1000.0 / NumEdit_SliceScanStep->DoubleValue());
        r.SliceFeed = NumEdit_SliceFeed->DoubleValue();
    }
    // Taken last, from the edit, so that the record holds the count after capping.
    r.StepCount = static_cast<int32_t>(std::trunc(NumEdit_SliceScanStep->DoubleValue()));
}

void TKYRPropertyDlg_DefaultData::DwellExit(TDefaultKind kind)
{
    // Dwell is free text and takes no part in the depth and dose conversion, so it bypasses
    // PageChange.
    TakeDwellText(PageOf(kind).Dwell, RecordOf(kind).Dwell);
}

void TKYRPropertyDlg_DefaultData::DoseExit(TDefaultKind kind)
{
    // The edit may be touched while ShowAll fills the pages; converting then would mix a new dose
    // with old values.
    if (filling_)
        return;
    const TDefaultPage& p = PageOf(kind);
    CommitNumEdit(p.Dose);
    RecordOf(kind).Dose = p.Dose->DoubleValue();
    // Always dose to depth, since the dose edit is enabled only while the dose leads.
    doseToDepth(kind);
}

// Switches which amount leads and which edit is open. No conversion runs here, so the numbers stay
// until the next change.
void TKYRPropertyDlg_DefaultData::DoseSelectClick(TDefaultKind kind)
{
    const TDefaultPage& p = PageOf(kind);
    const bool dose = p.RdBtn_Dose->Checked();
    RecordOf(kind).DoseSelect = dose;
    p.Dose->setEnabled(dose);
    p.Depth->setEnabled(!dose);
}

// The gas changes the rate, so the leading amount is held and the other one recalculated. The
// conversions read the check box itself.
void TKYRPropertyDlg_DefaultData::GAEClick(TDefaultKind kind)
{
    const TDefaultPage& p = PageOf(kind);
    TProcParam& r = RecordOf(kind);
    r.GaeOnOff = p.GAE->Checked();
    p.GAEGas->setEnabled(r.GaeOnOff);
    if (r.DoseSelect)
        doseToDepth(kind);
    else
        depthToDose(kind);
}

void TKYRPropertyDlg_DefaultData::CorrectionClick(TDefaultKind kind)
{
    const TDefaultPage& p = PageOf(kind);
    RecordOf(kind).DriftOnOff = p.Correction->Checked();
    p.DriftInt->setEnabled(p.Correction->Checked());
}

// The interval is kept in whole seconds, so any fraction is cut off.
void TKYRPropertyDlg_DefaultData::DriftIntExit(TDefaultKind kind)
{
    const TDefaultPage& p = PageOf(kind);
    CommitNumEdit(p.DriftInt);
    RecordOf(kind).DriftInt = static_cast<int32_t>(std::trunc(p.DriftInt->DoubleValue()));
}

// Copies the value from the edit just left to its twin and into the etch record. Qt's
// editingFinished is not raised by setValue, so the two do not call each other in a loop.
void TKYRPropertyDlg_DefaultData::OverlapExit(QObject* Sender)
{
    TSpinEdit* left = qobject_cast<TSpinEdit*>(Sender);
    if (!left)
        return;
    TSpinEdit* other = left == SpinEdit_SliceOverlapEtch ? PageOf(TDefaultKind::Etch).Overlap : SpinEdit_SliceOverlapEtch;
    RecordOf(TDefaultKind::Etch).OverlapRatio = left->Value();
    other->setValue(left->Value());
}

void TKYRPropertyDlg_DefaultData::CbBox_GasDepoChange(QObject*)
{
    TProcParam& r = RecordOf(TDefaultKind::Depo);
    r.DepoGas = CbBox_GasDepo->Text().left(kShortNameLength);
    const TGasGunCtrl* gases = procdefaultdlg::depoGases();
    // The gas decides whether the amount is a thickness or SheetR; without a gas control it is
    // taken as a thickness.
    const bool sheetR = gases && gases->IsSheetRSelected(r.DepoGas);
    const TDefaultPage& p = PageOf(TDefaultKind::Depo);
    // When the quantity changes, the old number has no meaning in the new unit, so the dose is
    // held even if it was not leading. The flag must be set first, because doseToDepth picks
    // formula and target field by it.
    if (sheetR != r.SheetRSelect) {
        r.SheetRSelect = sheetR;
        doseToDepth(TDefaultKind::Depo);
        showDepoUnits(sheetR);
        ShowNumEdit(p.Depth, sheetR ? r.SheetR : r.Depth);
    } else if (r.DoseSelect) {
        doseToDepth(TDefaultKind::Depo);
        ShowNumEdit(p.Depth, sheetR ? r.SheetR : r.Depth);
    } else {
        depthToDose(TDefaultKind::Depo);
    }
    // Each gas has its own settings; the stored name is then looked up in the new list.
    CbBox_DepoSetting->setItems(DepoSettingNames(r.DepoGas));
    SelectItemText(CbBox_DepoSetting, r.Setting);
}

void TKYRPropertyDlg_DefaultData::CbBox_DepoSettingChange(QObject*)
{
    // Only stores the name; the amounts are not recalculated until another change on the page does
    // so.
    RecordOf(TDefaultKind::Depo).Setting = CbBox_DepoSetting->Text().left(kShortNameLength);
}

void TKYRPropertyDlg_DefaultData::RdGroup_EtchTypeClick(QObject*)
{
    const int item = RdGroup_EtchType->ItemIndex();
    TProcParam& r = RecordOf(TDefaultKind::Etch);
    // No selection gives method 0, and item 3 gives 6. The range test keeps the index within the
    // table.
    r.ScanMethod = item >= 0 && item < 4 ? procdefaultdlg::kEtchMethods[item] : 0;
    r.Style = 0;
    SpinEdit_SliceOverlapEtch->setEnabled(item == 3);
}

void TKYRPropertyDlg_DefaultData::RdGroup_SlopeTypeClick(QObject*)
{
    TProcParam& r = RecordOf(TDefaultKind::Slope);
    // The reverse of the CutTypeItem call in showRecord. Both values are assigned together, since
    // only the pair tells the slope types apart.
    std::tie(r.ScanMethod, r.FinishType) = TProcessPages::CutTypePair(RdGroup_SlopeType->ItemIndex());
}

void TKYRPropertyDlg_DefaultData::CheckBoxThickMonitClick(QObject*)
{
    RecordOf(TDefaultKind::Etch).ThickMonit = CheckBoxThickMonit->Checked();
}

void TKYRPropertyDlg_DefaultData::MSEMClick(QObject* Sender)
{
    // One handler serves both boxes: the etch box selects the etch record, any other sender the
    // slope record. The sender has to be a check box, because the cast result is used without a
    // test.
    TProcParam& r = RecordOf(Sender == CkBox_MSEMEtch ? TDefaultKind::Etch : TDefaultKind::Slope);
    r.MonitorSemOn = qobject_cast<TCheckBox*>(Sender)->Checked();
    // Cleared on each click, whether the box was checked or unchecked.
    r.MonitorSemTimeSelect = false;
}
