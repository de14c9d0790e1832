/*
 * Lets the operator view and edit the slice-imaging record, which belongs to FormMSEMImage and not
 * to this window. Showing the window loads the parameter file into the record and the record into
 * the controls; from then on each control writes its change straight into the record. The number
 * fields share one table of ranges, getters and setters, used both to show and to commit them. OK
 * writes the record to the file, while Cancel reads the file again to drop the edits. Filling the
 * controls runs some of the same handlers as a click, so the showing_ flag keeps those from
 * writing to the record.
 */
#include "process_view/monitor/MonitoringPropertyForm.h"

#include <cmath>

#include <QKeyEvent>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProgramPropertyDlg.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

TFormMonitoringProperty* FormMonitoringProperty = nullptr;

namespace monitoringpropertyform
{

// Returns the live record, not a copy, so a write takes effect for the imaging sequence before OK
// is pressed. FormMSEMImage is dereferenced unchecked: callers have to test it first.
TSliceImagingParam& Record()
{
    return FormMSEMImage->Param;
}

TLabel* Label(QWidget* parent, const QString& caption, QRect r, const char* name = nullptr)
{
    auto* l = new TLabel(caption, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

TEdit* Edit(QWidget* parent, const char* name, QRect r)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    return e;
}

TCheckBox* Check(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* c = new TCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(r);
    return c;
}

// The drop-down list style keeps the operator from typing free text, so the handlers can work with
// the item position alone.
TComboBox* Combo(QWidget* parent, const char* name, QRect r)
{
    auto* c = new TComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(r);
    c->setStyle(TComboBoxStyle::csDropDownList);
    return c;
}

// Both magnification boxes take this list, and the record keeps the chosen position as its MagCode
// or MagCodeSearch. Another order of items would give saved codes another meaning.
QStringList MagList()
{
    QStringList list;
    MakeMagList(list, 3);
    return list;
}

// The electron scan control's position and condition index; without one
// the list positions count from 10.
uint8_t ConditionOfPosition(int position)
{
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    // Without a scan control position 0 gives 10 (SEM1) and position 6 gives 16 (Stay). The result
    // is capped at 16, the highest condition the record knows.
    const uint8_t c = eb ? eb->ToConditionIndex(position) : static_cast<uint8_t>(position + 10);
    return std::min<uint8_t>(c, 16);
}

// The way back for ShowRecord: without a scan control condition 10 gives position 0 and 16 gives
// 6. It has to stay the inverse of ConditionOfPosition, or showing a record would select another
// condition than the one stored.
int PositionOfCondition(uint8_t condition)
{
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    return eb ? eb->ToListIndex(condition) : condition - 10;
}

} // namespace monitoringpropertyform

// Creates the controls first, then the number table that points at them, then the handlers that
// use the table; this order has to stay, as the table copies the edit pointers. Controls inside a
// group box are placed relative to that box. The lists for speed, magnification and condition are
// filled in FormCreate.
TFormMonitoringProperty::TFormMonitoringProperty(QWidget* parent)
    : TForm(parent)
{
    using namespace monitoringpropertyform;
    setObjectName(QStringLiteral("FormMonitoringProperty"));
    setWindowTitle(QStringLiteral("Monitoring Properties"));
    setStayOnTop(true);
    resize(413, 582);

    Label(this, QStringLiteral("Folder :"), { 8, 10, 60, 18 });
    Label_Path = Label(this, QString(), { 70, 10, 260, 18 }, "Label_Path");
    KyrBtn_FolderSelect = new TKyrBtn(this);
    KyrBtn_FolderSelect->setObjectName(QStringLiteral("KyrBtn_FolderSelect"));
    KyrBtn_FolderSelect->setCaption(QStringLiteral("Select"));
    KyrBtn_FolderSelect->setGeometry(336, 6, 68, 26);
    Label(this, QStringLiteral("FileName :"), { 8, 40, 70, 18 });
    Edit_FileName = Edit(this, "Edit_FileName", { 80, 38, 180, 22 });
    Label(this, QStringLiteral("Beam Condition :"), { 8, 70, 110, 18 });
    CbBox_CondName = Combo(this, "CbBox_CondName", { 120, 68, 100, 22 });
    CheckBox_FrameAccum = Check(this, "CheckBox_FrameAccum", QStringLiteral("Frame Accum"), { 8, 100, 110, 20 });
    Label_AccumCount = Label(this, QStringLiteral("Accum Count :"), { 130, 100, 90, 18 }, "Label_AccumCount");
    NumEdit_FrameAccumCount = Edit(this, "NumEdit_FrameAccumCount", { 224, 98, 60, 22 });

    GroupBoxMonitorCondition = new TGroupBox(QStringLiteral("Monitor Condition"), this);
    GroupBoxMonitorCondition->setObjectName(QStringLiteral("GroupBoxMonitorCondition"));
    GroupBoxMonitorCondition->setGeometry(4, 128, 405, 296);
    QWidget* g = GroupBoxMonitorCondition;
    Label(g, QStringLiteral("Image Scale :"), { 8, 22, 90, 18 });
    CbBox_Mag = Combo(g, "CbBox_Mag", { 100, 20, 110, 22 });
    CbBox_Mag->setToolTip(QStringLiteral("Window Size"));
    Label(g, QStringLiteral("Scan Speed :"), { 220, 22, 80, 18 });
    CbBox_MonitorScanSpeed = Combo(g, "CbBox_MonitorScanSpeed", { 300, 20, 90, 22 });
    RadioGroupScanDensitySEM = new TRadioGroup(g);
    RadioGroupScanDensitySEM->setObjectName(QStringLiteral("RadioGroupScanDensitySEM"));
    RadioGroupScanDensitySEM->setCaption(QStringLiteral("Scan Density"));
    RadioGroupScanDensitySEM->setGeometry(8, 48, 200, 42);
    RadioGroupScanDensitySEM->setColumns(3);
    // The button position is stored as ScanDensity: 0 for x1, 1 for x4, 2 for x16.
    RadioGroupScanDensitySEM->setItems({ QStringLiteral("x1"), QStringLiteral("x4"), QStringLiteral("x16") });
    CheckBox_AutoFocus = Check(g, "CheckBox_AutoFocus", QStringLiteral("Auto Focus"), { 220, 60, 110, 20 });
    CheckBox_OLLink = Check(g, "CheckBox_OLLink", QStringLiteral("O.L. Link"), { 8, 98, 90, 20 });
    Label_DeltaV = Label(g, QStringLiteral("Rate (O.L.% / mm)"), { 100, 100, 120, 18 }, "Label_DeltaV");
    NumEdit_DeltaV = Edit(g, "NumEdit_DeltaV", { 224, 98, 70, 22 });
    CheckBox_YShiftLink = Check(g, "CheckBox_YShiftLink", QStringLiteral("Y Shift Link"), { 8, 126, 110, 20 });
    CheckBoxEnabledScanRotCtrl
        = Check(g, "CheckBoxEnabledScanRotCtrl", QStringLiteral("Enabled Scan Rotation Ctrl."), { 8, 154, 200, 20 });
    LabelScanRotation = Label(g, QStringLiteral("Scan Rot."), { 210, 156, 60, 18 }, "LabelScanRotation");
    NumEditScanRotation = Edit(g, "NumEditScanRotation", { 272, 154, 70, 22 });
    LabelScanRotetionUnit = Label(g, QStringLiteral("(deg)"), { 346, 156, 40, 18 }, "LabelScanRotetionUnit");
    CheckBoxEnabledBrightContCtrl = Check(
        g, "CheckBoxEnabledBrightContCtrl", QStringLiteral("Enabled Bright / Contrast Ctrl."), { 8, 182, 220, 20 });
    LabelBright = Label(g, QStringLiteral("Brightness :"), { 24, 208, 80, 18 }, "LabelBright");
    NumEditBrightValue = Edit(g, "NumEditBrightValue", { 106, 206, 60, 22 });
    Label(g, QStringLiteral("(%)"), { 170, 208, 30, 18 });
    LabelContrast = Label(g, QStringLiteral("Contrast :"), { 206, 208, 70, 18 }, "LabelContrast");
    NumEditContrastValue = Edit(g, "NumEditContrastValue", { 278, 206, 60, 22 });
    Label(g, QStringLiteral("(%)"), { 342, 208, 30, 18 });
    LabelAcbTarget = Label(g, QStringLiteral("ACB Target :"), { 24, 236, 80, 18 }, "LabelAcbTarget");
    NumEditAcbTarget = Edit(g, "NumEditAcbTarget", { 106, 234, 60, 22 });
    Label(g, QStringLiteral("(%)"), { 170, 236, 30, 18 });
    Label(g, QStringLiteral("AFC Mode :"), { 24, 264, 80, 18 });
    ComboBoxSemAfcMode = Combo(g, "ComboBoxSemAfcMode", { 106, 262, 100, 22 });
    // The position is stored as SemAfcMode, so new entries belong at the end: inserting one would
    // change what saved files mean.
    ComboBoxSemAfcMode->setItems({ QStringLiteral("Surface"), QStringLiteral("Cross"), QStringLiteral("None") });

    GroupBoxSearchCondition = new TGroupBox(QStringLiteral("Search Condition"), this);
    GroupBoxSearchCondition->setObjectName(QStringLiteral("GroupBoxSearchCondition"));
    GroupBoxSearchCondition->setGeometry(4, 428, 405, 112);
    QWidget* s = GroupBoxSearchCondition;
    CheckBox_SearchProc = Check(s, "CheckBox_SearchProc", QStringLiteral("Enabled Search Process"), { 8, 20, 200, 20 });
    Label_SearchImageScale = Label(s, QStringLiteral("Image Scale :"), { 8, 48, 90, 18 }, "Label_SearchImageScale");
    CbBox_MagSearch = Combo(s, "CbBox_MagSearch", { 100, 46, 110, 22 });
    Label_MSEMSearchSpeed = Label(s, QStringLiteral("Scan Speed :"), { 220, 48, 80, 18 }, "Label_MSEMSearchSpeed");
    CbBox_MonitorScanSpeedSearch = Combo(s, "CbBox_MonitorScanSpeedSearch", { 300, 46, 90, 22 });
    LabelAcbTargetForSearch = Label(s, QStringLiteral("ACB Target :"), { 8, 78, 90, 18 }, "LabelAcbTargetForSearch");
    NumEditAcbTargetForSearch = Edit(s, "NumEditAcbTargetForSearch", { 100, 76, 60, 22 });
    LabelAcbTargetUnitForSearch = Label(s, QStringLiteral("(%)"), { 164, 78, 30, 18 }, "LabelAcbTargetUnitForSearch");

    SpeedButtonOK = new TSpeedButton(this);
    SpeedButtonOK->setObjectName(QStringLiteral("SpeedButtonOK"));
    SpeedButtonOK->setCaption(QStringLiteral("OK"));
    SpeedButtonOK->setGeometry(220, 548, 88, 28);
    SpeedButtonCancel = new TSpeedButton(this);
    SpeedButtonCancel->setObjectName(QStringLiteral("SpeedButtonCancel"));
    SpeedButtonCancel->setCaption(QStringLiteral("Cancel"));
    SpeedButtonCancel->setGeometry(316, 548, 88, 28);

    // One row per number field: edit, caption for the error message, lowest and highest value,
    // whether it must be whole, and how to read and write the record. The getters and setters call
    // Record() when they run, not here, so the table can be built while FormMSEMImage is still
    // null. A new number field needs just its edit and a row; showing, range check and Return key
    // follow from the table.
    numbers_ = {
        { NumEdit_FrameAccumCount, "Accum Count", 1, 1000, true, [] { return double(Record().FrameAccumCount); },
            [](double v) { Record().FrameAccumCount = static_cast<int32_t>(v); } },
        { NumEdit_DeltaV, "Rate (O.L.% / mm)", -10, 10, false, [] { return Record().DeltaOLParZ; },
            [](double v) { Record().DeltaOLParZ = v; } },
        { NumEditScanRotation, "Scan Rot. (deg)", -360, 360, false, [] { return Record().ScanRotation; },
            [](double v) { Record().ScanRotation = v; } },
        { NumEditBrightValue, "Brightness (%)", 0, 100, false, [] { return Record().Brightness; },
            [](double v) { Record().Brightness = v; } },
        { NumEditContrastValue, "Contrast (%)", 0, 100, false, [] { return Record().Contrast; },
            [](double v) { Record().Contrast = v; } },
        { NumEditAcbTarget, "ACB Target (%)", 0, 100, false, [] { return Record().AcbTarget; },
            [](double v) { Record().AcbTarget = v; } },
        { NumEditAcbTargetForSearch, "ACB Target (%)", 0, 100, false, [] { return Record().AcbTargetForSearch; },
            [](double v) { Record().AcbTargetForSearch = v; } },
    };
    for (const NumberField& n : numbers_) {
        TEdit* e = n.edit;
        e->installEventFilter(this);
        // Leaving the field commits it; the event filter installed above does the same for the
        // Return key.
        e->OnExit = [this, e](QObject*) { (void)CommitNumber(e); };
    }
    Edit_FileName->installEventFilter(this);
    Edit_FileName->OnExit = [this](QObject* s) { Edit_FileNameExit(s); };

    CbBox_CondName->OnChange = [this](QObject* s) { CbBox_CondNameChange(s); };
    CbBox_Mag->OnChange = [this](QObject* s) { CbBox_MagChange(s); };
    // This handler and the similar ones below store the control's position or state directly,
    // since no other control depends on it.
    CbBox_MonitorScanSpeed->OnChange = [this](QObject*) {
        if (FormMSEMImage)
            Record().ScanSpeed = static_cast<uint8_t>(CbBox_MonitorScanSpeed->ItemIndex());
    };
    CbBox_MagSearch->OnChange = [this](QObject*) {
        if (FormMSEMImage)
            Record().MagCodeSearch = CbBox_MagSearch->ItemIndex();
    };
    CbBox_MonitorScanSpeedSearch->OnChange = [this](QObject*) {
        if (FormMSEMImage)
            Record().ScanSpeedSearch = static_cast<uint8_t>(CbBox_MonitorScanSpeedSearch->ItemIndex());
    };
    ComboBoxSemAfcMode->OnChange = [this](QObject*) {
        if (FormMSEMImage)
            Record().SemAfcMode = static_cast<uint8_t>(ComboBoxSemAfcMode->ItemIndex());
    };
    RadioGroupScanDensitySEM->OnClick = [this](QObject*) {
        if (FormMSEMImage)
            Record().ScanDensity = static_cast<uint8_t>(RadioGroupScanDensitySEM->ItemIndex());
    };
    CheckBox_AutoFocus->OnClick = [this](QObject*) {
        if (FormMSEMImage)
            Record().UseAutoFocus = CheckBox_AutoFocus->Checked();
    };
    CheckBox_YShiftLink->OnClick = [this](QObject*) {
        if (FormMSEMImage)
            Record().UseYShiftLinkZ = CheckBox_YShiftLink->Checked();
    };
    // These boxes have named handlers because they also enable or disable other fields, and
    // ShowRecord calls them directly for that.
    CheckBox_FrameAccum->OnClick = [this](QObject* s) { CheckBox_FrameAccumClick(s); };
    CheckBox_OLLink->OnClick = [this](QObject* s) { CheckBox_OLLinkClick(s); };
    CheckBoxEnabledScanRotCtrl->OnClick = [this](QObject* s) { CheckBoxEnabledScanRotCtrlClick(s); };
    CheckBoxEnabledBrightContCtrl->OnClick = [this](QObject* s) { CheckBoxEnabledBrightContCtrlClick(s); };
    CheckBox_SearchProc->OnClick = [this](QObject* s) { CheckBox_SearchProcClick(s); };
    KyrBtn_FolderSelect->OnClick = [this](QObject* s) { KyrBtn_FolderSelectClick(s); };
    SpeedButtonOK->OnClick = [this](QObject* s) { SpeedButtonOKClick(s); };
    SpeedButtonCancel->OnClick = [this](QObject* s) { SpeedButtonCancelClick(s); };
}

void TFormMonitoringProperty::FormCreate(QObject*)
{
    using namespace monitoringpropertyform;
    QFont f = Label_Path->font();
    SetLocaleFont(f);
    Label_Path->setFont(f);
    Edit_FileName->setFont(f);
    QStringList speeds = TScanCtrl::GetSpeedNames();
    // "Stay" is taken out of the speed names, so neither speed box offers to keep the present
    // speed.
    speeds.removeAll(QStringLiteral("Stay"));
    CbBox_MonitorScanSpeed->setItems(speeds);
    CbBox_MonitorScanSpeedSearch->setItems(speeds);
    // The start positions here and below match the defaults of TSliceImagingParam: speed 2 for
    // both, magnification 12, search magnification 9, and position 6, "Stay", for condition 16.
    CbBox_MonitorScanSpeed->setItemIndex(2);
    CbBox_MonitorScanSpeedSearch->setItemIndex(2);
    const QStringList mags = MagList();
    CbBox_Mag->setItems(mags);
    CbBox_MagSearch->setItems(mags);
    CbBox_Mag->setItemIndex(12);
    CbBox_MagSearch->setItemIndex(9);
    CbBox_CondName->setItems({ QStringLiteral("SEM1"), QStringLiteral("SEM2"), QStringLiteral("SEM3"),
        QStringLiteral("SEM4"), QStringLiteral("SEM5"), QStringLiteral("Extra"), QStringLiteral("Stay") });
    CbBox_CondName->setItemIndex(6);
}

void TFormMonitoringProperty::FormShow(QObject*)
{
    GroupBoxSearchCondition->setVisible(true);
    // Taken here as well so that the value is set when there is no record to load and the method
    // returns early.
    SearchProcAtShow = CheckBox_SearchProc->Checked();
    if (!FormMSEMImage)
        return;
    // Loading the record sets every control of this window.
    FormMSEMImage->LoadMonitoringPara(FormMSEMImage->SliceParaFileName);
    // Loading may have changed the box, so the state that OK compares with has to be taken again
    // after it; otherwise a difference made by the file would look like an edit by the operator.
    SearchProcAtShow = CheckBox_SearchProc->Checked();
}

const TFormMonitoringProperty::NumberField* TFormMonitoringProperty::numberOf(const TEdit* edit) const
{
    for (const NumberField& n : numbers_)
        if (n.edit == edit)
            return &n;
    return nullptr;
}

// Copies the record into the controls. While showing_ is set the check box handlers update the
// enabled state of their fields but leave the record alone, so a half-filled window cannot
// overwrite values not yet shown. A return added between setting and clearing the flag would leave
// those boxes without effect on the record from then on.
void TFormMonitoringProperty::ShowRecord()
{
    using namespace monitoringpropertyform;
    if (!FormMSEMImage)
        return;
    const TSliceImagingParam& p = Record();
    showing_ = true;
    Label_Path->setCaption(p.ImagePath);
    Edit_FileName->setText(p.ImageName);
    CbBox_CondName->setItemIndex(PositionOfCondition(p.ScanCondition));
    CheckBox_FrameAccum->setChecked(p.UseFrameAccum);
    // Called directly, here and for the boxes below, so that the dependent fields follow the
    // record whether or not setChecked raises a click itself.
    CheckBox_FrameAccumClick(CheckBox_FrameAccum);
    CbBox_Mag->setItemIndex(p.MagCode);
    CbBox_MonitorScanSpeed->setItemIndex(p.ScanSpeed);
    RadioGroupScanDensitySEM->setItemIndex(p.ScanDensity);
    CheckBox_AutoFocus->setChecked(p.UseAutoFocus);
    CheckBox_OLLink->setChecked(p.UseOLLinkZ);
    CheckBox_OLLinkClick(CheckBox_OLLink);
    CheckBox_YShiftLink->setChecked(p.UseYShiftLinkZ);
    CheckBoxEnabledScanRotCtrl->setChecked(p.EnabledScanRotCtrl);
    CheckBoxEnabledScanRotCtrlClick(CheckBoxEnabledScanRotCtrl);
    CheckBoxEnabledBrightContCtrl->setChecked(p.UseContrastBrightness);
    CheckBoxEnabledBrightContCtrlClick(CheckBoxEnabledBrightContCtrl);
    ComboBoxSemAfcMode->setItemIndex(p.SemAfcMode);
    CheckBox_SearchProc->setChecked(p.UseSearchProc);
    CheckBox_SearchProcClick(CheckBox_SearchProc);
    CbBox_MagSearch->setItemIndex(p.MagCodeSearch);
    CbBox_MonitorScanSpeedSearch->setItemIndex(p.ScanSpeedSearch);
    for (const NumberField& n : numbers_)
        n.edit->setText(FloatToStr(n.get()));
    showing_ = false;
    // The process view shows the magnification as text, so it is told after a load just as after a
    // change by the operator.
    ProcessViewShowSemMag(CbBox_Mag->Text());
}

// Unlike the other lists, the position is not the stored value: it goes through
// ConditionOfPosition, which gives 10..16.
void TFormMonitoringProperty::CbBox_CondNameChange(QObject*)
{
    if (FormMSEMImage)
        monitoringpropertyform::Record().ScanCondition
            = monitoringpropertyform::ConditionOfPosition(CbBox_CondName->ItemIndex());
}

void TFormMonitoringProperty::CbBox_MagChange(QObject*)
{
    if (!FormMSEMImage)
        return;
    monitoringpropertyform::Record().MagCode = CbBox_Mag->ItemIndex();
    ProcessViewShowSemMag(CbBox_Mag->Text());
}

// The count field is enabled in step with the box even while a record is being shown; just the
// write to the record depends on showing_.
void TFormMonitoringProperty::CheckBox_FrameAccumClick(QObject*)
{
    const bool on = CheckBox_FrameAccum->Checked();
    if (FormMSEMImage && !showing_)
        monitoringpropertyform::Record().UseFrameAccum = on;
    Label_AccumCount->setEnabled(on);
    NumEdit_FrameAccumCount->setEnabled(on);
}

void TFormMonitoringProperty::CheckBox_OLLinkClick(QObject*)
{
    const bool on = CheckBox_OLLink->Checked();
    if (FormMSEMImage && !showing_)
        monitoringpropertyform::Record().UseOLLinkZ = on;
    Label_DeltaV->setEnabled(on);
    NumEdit_DeltaV->setEnabled(on);
}

void TFormMonitoringProperty::CheckBoxEnabledScanRotCtrlClick(QObject*)
{
    const bool on = CheckBoxEnabledScanRotCtrl->Checked();
    if (FormMSEMImage && !showing_)
        monitoringpropertyform::Record().EnabledScanRotCtrl = on;
    LabelScanRotation->setEnabled(on);
    NumEditScanRotation->setEnabled(on);
    LabelScanRotetionUnit->setEnabled(on);
}

// Switches between two ways of setting the picture: with the box on, the brightness and contrast
// fields are open and the monitor's ACB target is closed, and the other way round with it off.
// Closing a field does not clear its value in the record.
void TFormMonitoringProperty::CheckBoxEnabledBrightContCtrlClick(QObject*)
{
    const bool on = CheckBoxEnabledBrightContCtrl->Checked();
    if (FormMSEMImage && !showing_)
        monitoringpropertyform::Record().UseContrastBrightness = on;
    LabelBright->setEnabled(on);
    NumEditBrightValue->setEnabled(on);
    LabelContrast->setEnabled(on);
    NumEditContrastValue->setEnabled(on);
    LabelAcbTarget->setEnabled(!on);
    NumEditAcbTarget->setEnabled(!on);
}

// Opens or closes the search fields together. The values stay in the record while the search is
// off, so switching it on again brings them back.
void TFormMonitoringProperty::CheckBox_SearchProcClick(QObject*)
{
    const bool on = CheckBox_SearchProc->Checked();
    if (FormMSEMImage && !showing_)
        monitoringpropertyform::Record().UseSearchProc = on;
    for (QWidget* w : std::initializer_list<QWidget*> { Label_MSEMSearchSpeed, Label_SearchImageScale,
             LabelAcbTargetForSearch, LabelAcbTargetUnitForSearch, CbBox_MagSearch, CbBox_MonitorScanSpeedSearch,
             NumEditAcbTargetForSearch })
        w->setEnabled(on);
}

// The name goes to two places: the record, for saving, and CurrentImageName, the monitor window's
// current name, so both change without waiting for OK.
void TFormMonitoringProperty::Edit_FileNameExit(QObject*)
{
    if (!FormMSEMImage)
        return;
    monitoringpropertyform::Record().ImageName = Edit_FileName->Text();
    FormMSEMImage->CurrentImageName = monitoringpropertyform::Record().ImageName;
}

void TFormMonitoringProperty::KyrBtn_FolderSelectClick(QObject*)
{
    if (FormMSEMImage)
        FormMSEMImage->SelectRecordFolder();
}

// Stores the typed value if TryFieldValue accepts it for the row's range, and returns whether
// there was no complaint. With a stored accumulation count of 10, typing 2000 breaks the range
// 1..1000: the record keeps 10, the field goes back to 10 and the message appears. An edit without
// a row in the table, or a missing record, gives false with no message.
bool TFormMonitoringProperty::CommitNumber(TEdit* edit)
{
    const NumberField* n = numberOf(edit);
    if (!n || !FormMSEMImage)
        return false;
    const QString text = edit->Text().trimmed();
    double v = 0.0;
    QString why;
    if (TryFieldValue(QLatin1String(n->caption), text, n->min, n->max, v, why, n->integer))
        n->set(v);
    // The field is rewritten from the record on success too, which puts the number into its normal
    // form. It has to come before the message: if the dialog takes the focus and OnExit runs
    // again, the field already holds an accepted value and no second message follows.
    edit->setText(FloatToStr(n->get()));
    if (!why.isEmpty())
        MessageDlg(why, TMsgDlgType::mtError, mbOK);
    return why.isEmpty();
}

// Makes Return and Enter work like leaving the field: commit, then go to the next control.
// Returning true uses up the key. The move of the focus may commit the same field once more, which
// does no more than store the value just shown.
bool TFormMonitoringProperty::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == Edit_FileName)
                Edit_FileNameExit(Edit_FileName);
            else if (auto* e = qobject_cast<TEdit*>(watched); e && numberOf(e))
                (void)CommitNumber(e);
            else
                return TForm::eventFilter(watched, event);
            focusNextChild();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TFormMonitoringProperty::SpeedButtonOKClick(QObject*)
{
    // A speed button need not take the focus, so OnExit may not have run for a name still being
    // typed; it is committed here before the record is saved.
    Edit_FileNameExit(Edit_FileName);
    if (FormMSEMImage)
        (void)FormMSEMImage->SaveMonitoringPara(FormMSEMImage->SliceParaFileName);
    Close();
    TFactoryForm* view = FactoryForm;
    // The rest concerns the program data, which matters just when there is at least one processing
    // area and no processing is under way. The record has been saved by this point in any case.
    if (!view || view->ProcArea->KYRProc()->Count() < 1 || ProcessViewProcessing())
        return;
    if (!view->FProgramData || view->FProgramData->ProgType != progtype::RadIdu)
        return;
    // Compared with the state at showing, so switching the search on and off again asks nothing.
    if (CheckBox_SearchProc->Checked() == SearchProcAtShow)
        return;
    if (MessageDlgPos(QStringLiteral("Changed option is related to program data. Updating program data ?"),
            TMsgDlgType::mtInformation, mbOK | mbCancel, 0, 400, 400)
        != mrOk)
        return;
    // Updates the program data by running the OK handler of the program property window, as if the
    // operator had pressed it there.
    if (KYRPropertyDlg_ProgProperty) {
        ShowInFront(KYRPropertyDlg_ProgProperty);
        KYRPropertyDlg_ProgProperty->Btn_OKClick(KYRPropertyDlg_ProgProperty);
    }
}

// The handlers have already changed the record, so closing alone would keep the edits; reading the
// file again brings back the values last saved.
void TFormMonitoringProperty::SpeedButtonCancelClick(QObject*)
{
    if (FormMSEMImage)
        FormMSEMImage->LoadMonitoringPara(FormMSEMImage->SliceParaFileName);
    Close();
}
