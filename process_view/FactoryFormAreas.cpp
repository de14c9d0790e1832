// The processing view's areas: the area count, the edit lock, creating
// etch, deposition, slope and 3D-slice areas, deleting them, and the area
// number spin with the information panel of the chosen area.
#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "platform/vcl/Graphics.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcDataDlg.h"
#include "processing/ProcDefaultDlg.h"
#include "processing/ProgramPropertyDlg.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/KYRDragLine.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/manager/ScreenManager.h"

namespace factoryformareas
{

// The number format of a slice index for a stack of n slices.
int sliceDigits(int n)
{
    // The width comes from the stack's total and serves all its indices: 7 slices need one digit,
    // 12 need two and 120 need three, so the first of 120 is written 001.
    if (n < 10)
        return 1;
    if (n < 100)
        return 2;
    if (n < 1000)
        return 3;
    if (n < 10000)
        return 4;
    return 2;
}

// A stack of more slices than this is probed only this far.
constexpr int kMaxSliceProbes = 999;

QString areaFixed2(double v)
{
    return FormatFloat(QStringLiteral("0.00"), v);
}

} // namespace factoryformareas

TProcParam TFactoryForm::KindTemplate(uint8_t kind)
{
    TProcParam p;
    p.Kind = kind;
    // Without the defaults dialog the caller gets a plain parameter set with just the kind filled
    // in. Otherwise a kind that is neither deposition nor slope takes the etch defaults.
    if (!KYRPropertyDlg_DefaultData)
        return p;
    if (kind == pkDepo)
        KYRPropertyDlg_DefaultData->GetDepoDefault(p);
    else if (kind == pkSlope)
        KYRPropertyDlg_DefaultData->GetSlopeDefault(p);
    else
        KYRPropertyDlg_DefaultData->GetEtchDefault(p);
    return p;
}

// Brings the number spin, the menus and the total in line with the area list. With select the spin
// shows the current area, counted from one, so a CurrentIndex of 2 shows as 3 and -1 shows as 0;
// without it the spin goes to 0, which stands for no area.
void TFactoryForm::UpdateProcCount(bool select)
{
    // While this flag is set, SpinEdit_ProcessIDChange keeps the selection; without it, a number
    // set from here would deselect the areas as if the user had typed it.
    FSpinUpdating = true;
    FProcState = 0;
    const int count = ProcArea->KYRProc()->Count();
    if (count != SpinEdit_ProcessID->MaxValue()) {
        SpinEdit_ProcessID->setMaxValue(count);
        // The SEM pans over areas and over the argon gun's spot or scan.
        const bool panning = count > 0 || (KyrBtn_ArSpot && KyrBtn_ArSpot->Down()) || (KyrBtn_ArScan && KyrBtn_ArScan->Down());
        if (ScreenManager)
            ScreenManager->SemCenteringMode = panning ? 1 : 0;
    }
    const int value = select ? ProcArea->CurrentIndex + 1 : 0;
    if (SpinEdit_ProcessID->Value() != value)
        SpinEdit_ProcessID->setValue(value);
    SpinEdit_ProcessID->setEnabled(SpinEdit_ProcessID->MaxValue() != 0);
    // The image menu's editors have something to edit only with areas.
    MI_Property->setEnabled(count > 0);
    MI_ProgramProperty->setEnabled(count > 0);
    Label_TotalData->setCaption(QStringLiteral("Total:") + Format(QStringLiteral("%3d"), { count }));
    FSpinUpdating = false;
}

void TFactoryForm::SetProcEditMode(bool on)
{
    // The button's state doubles as the record of the mode, so a repeated call changes nothing and
    // does not disturb the stacking of the windows.
    if (on == SPB_EditOnOff->Down())
        return;
    SPB_EditOnOff->setDown(on);
    ApplyEditMode(on);
    SpinEdit_ProcessID->setEnabled(on);
}

// Switches the mouse between the areas and the picture's other tools. The top bit of the mouse
// action is masked off before the memo test, so 0x05 and 0x85 both count as the memo.
void TFactoryForm::ApplyEditMode(bool on)
{
    AreaEditorOpen = on;
    // The area layer lies over the picture; outside edit mode it lets mouse events through to what
    // is beneath it.
    ProcArea->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    // The memo's pad and dialog give way to the areas while they are edited.
    const bool memo = ScreenManager && (ScreenManager->GetMouseActionOfForm(this) & 0x7f) == 5;
    if (on) {
        DragLine->hide();
        if (memo && KYRPropertyDlg_Scratch && KYRPropertyDlg_Scratch->isVisible())
            KYRPropertyDlg_Scratch->Close();
        ProcArea->raise();
    } else {
        // Once the layer ignores the mouse, the user could not click a selection away, so it is
        // dropped on leaving.
        ProcArea->DeselectAll();
        DragLine->show();
        // Whichever tool has the mouse next must end on top: the memo's pad if that action is
        // chosen and the pad exists, otherwise the drag line.
        if (memo && FScratchPad) {
            if (KYRPropertyDlg_Scratch)
                ShowInFront(KYRPropertyDlg_Scratch);
            FScratchPad->raise();
        } else {
            DragLine->raise();
        }
    }
    // The main window's mouse action is the exact opposite of area editing, so the two do not
    // answer the same click.
    EnableMainMouseAction(!on);
}

void TFactoryForm::SPB_EditOnOffClick(QObject*)
{
    // The button has already changed when this runs, so its state tells which mode to enter.
    const bool on = SPB_EditOnOff->Down();
    if (on) {
        // Areas are edited on the picture as it now stands.
        FollowImageScale();
        ApplyEditMode(true);
        SpinEdit_ProcessID->setEnabled(ProcArea->KYRProc()->Count() > 0);
        return;
    }
    // An area still being drawn is removed first, so the count taken below no longer includes it.
    EndAreaDrawing(SPB_EditOnOff);
    ApplyEditMode(false);
    SpinEdit_ProcessID->setEnabled(false);
    UpdateProcCount(false);
}

// Abandons an area that was begun but not finished. The sender's button stays down, so that a
// caller switching to another kind can go on with it; a null sender releases all three buttons.
void TFactoryForm::EndAreaDrawing(QObject* sender)
{
    if (!ProcArea->NewAreaMode)
        return;
    for (TKyrBtn* b : { SPB_ETCH, SPB_DEPO, SPB_SLOPE })
        if (b->Down() && b != sender)
            b->setDown(false);
    // In NewAreaMode the unfinished area is the last in the list, because addArea appends. Adding
    // another area before this has run would make it delete the wrong one.
    const int count = ProcArea->KYRProc()->Count();
    if (count > 0)
        ProcArea->DeleteArea(count - 1);
    ProcArea->NewAreaMode = false;
}

void TFactoryForm::SPB_ETCHClick(QObject* Sender)
{
    createKindArea(SPB_ETCH, Sender, pkEtch);
}

void TFactoryForm::SPB_DEPOClick(QObject* Sender)
{
    createKindArea(SPB_DEPO, Sender, pkDepo);
}

void TFactoryForm::MI_CreateEtchDataClick(QObject*)
{
    // createKindArea reads the button's state, so the menu has to press the button before calling
    // the click handler.
    SPB_ETCH->setDown(true);
    SPB_ETCHClick(SPB_ETCH);
}

void TFactoryForm::MI_CreateDepoDataClick(QObject*)
{
    SPB_DEPO->setDown(true);
    SPB_DEPOClick(SPB_DEPO);
}

// Creates an area in one of three ways, by the item chosen in the rectangle and bitmap group: from
// a bitmap or vector file, as a stack of slices, or as a rectangle the user then draws.
void TFactoryForm::createKindArea(TKyrBtn* button, QObject*, uint8_t kind)
{
    SetProcEditMode(true);
    EndAreaDrawing(button);
    // A released button means the user gave up drawing. EndAreaDrawing has already removed the
    // unfinished area, so only the display is left to refresh.
    if (!button->Down()) {
        UpdateProcCount(true);
        return;
    }
    ProcArea->DeselectAll();
    // The picture may have been zoomed since the scale was last taken: the
    // new area's micrometres are those of the picture it is drawn on.
    FollowImageScale();
    TProcParam p = KindTemplate(kind);
    uint8_t status = procstatus::Enable;
    const int mode = RdGroup_RectBitmap->ItemIndex();
    if (mode == FBmpItemIndex || mode == FVectorItemIndex) {
        const bool bitmap = mode == FBmpItemIndex;
        TOpenDialog* dialog = bitmap ? OpenPictureDialog_Bitmap.get() : OpenDialog_Vector.get();
        // An area from a file is complete once added, so drawing mode ends and the button comes up
        // before the dialog opens; a cancelled dialog then leaves nothing pressed.
        ProcArea->NewAreaMode = false;
        button->setDown(false);
        if (bitmap)
            dialog->FilterIndex = 2;
        bool chosen = false;
        try {
            chosen = dialog->Execute(this);
        } catch (const std::exception&) {
            MessageDlg(bitmap ? QStringLiteral("BitMap File Open Error") : QStringLiteral("Vector File Open Error"),
                TMsgDlgType::mtError, mbOK);
            return;
        }
        // Cancelling adds no area, but edit mode stays on and the earlier selection stays dropped.
        if (!chosen)
            return;
        dialog->InitialDir = QFileInfo(dialog->FileName).absolutePath();
        p.Style = bitmap ? procstyle::Bitmap : procstyle::Vector;
        p.ScanMethod = 0;
        p.BitmapFile = dialog->FileName.left(kBitmapFileLength);
        // A vector area starts with a depth of 1.0, whatever the kind's defaults hold.
        if (!bitmap)
            p.Depth = 1.0;
    } else if (mode == F3DItemIndex) {
        // The slices are added and counted in there, so this path returns without reaching
        // addArea. The button is passed along because it decides between etch and deposition.
        Create3DSlices(button);
        button->setDown(false);
        return;
    } else {
        p.Style = procstyle::Rectangle;
        p.BitmapFile.clear();
        // The area goes into the list before it has been drawn, marked as new; together with this
        // mode, that lets EndAreaDrawing find and remove it if the user gives up.
        ProcArea->NewAreaMode = true;
        status = procstatus::New;
    }
    addArea(p, status);
    // The check only warns: the deposition area has already been added and stays.
    if (kind == pkDepo)
        CheckGasTemperature();
    UpdateProcCount(true);
}

void TFactoryForm::CheckGasTemperature()
{
    // The warning needs a hard state of 0 and an existing link; then either gas heating that is
    // switched off or a temperature that is not ready is enough to raise it.
    if (GetHardState() == 0 && KyrCom && (!KyrCom->GetGasTempPower() || KyrCom->IsGasTempReady() == 0))
        MessageDlg(QStringLiteral("Gas Injector Temperature Error"), TMsgDlgType::mtError, mbOK);
}

void TFactoryForm::addArea(const TProcParam& p, uint8_t status)
{
    TKYRProcData* area = ProcArea->KYRProc()->Add();
    area->SetStatus(status);
    area->VectorLoaded = false;
    // Taken after Add, so it is the index of the new area; SetProcParam has to fill that area
    // before its scan count is worked out.
    const int index = ProcArea->KYRProc()->Count() - 1;
    ProcArea->SetProcParam(index, p);
    CalcAreaScanCount(index);
}

void TFactoryForm::SPB_SLOPEClick(QObject*)
{
    SetProcEditMode(true);
    EndAreaDrawing(SPB_SLOPE);
    // A slope is drawn by hand whatever the rectangle and bitmap group says. With the button
    // released, only the clean-up above and the refresh below take place.
    if (SPB_SLOPE->Down()) {
        ProcArea->DeselectAll();
        addArea(KindTemplate(pkSlope), procstatus::New);
        ProcArea->NewAreaMode = true;
    }
    UpdateProcCount(true);
}

// Works out the names of a whole stack from one of its files. The number after the last dash is
// the stack size, and the digits just before the dash are the slice index. For "cut003-120.bmp"
// the size is 120 and the index three digits wide, which gives cut001-120.bmp to cut120-120.bmp.
// The names are not checked for existence here.
std::optional<QStringList> TFactoryForm::SliceFileNames(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString base = info.completeBaseName();
    const int dash = base.lastIndexOf(QLatin1Char('-'));
    bool ok = false;
    // Without a dash this reads from the start of the name, which does no harm as the next test
    // rejects that case. Text that is no number, or one too large for an int, clears ok.
    const int n = base.mid(dash + 1, 10).toInt(&ok);
    if (dash < 0 || !ok)
        return std::nullopt;
    const int w = factoryformareas::sliceDigits(n);
    // The index field stands just before the last "-".
    const int fieldEnd = dash;
    // A name with fewer characters before the dash than the width is replaced from its beginning:
    // for "7-120" the field runs from 0 to 1.
    const int fieldStart = std::max(0, fieldEnd - w);
    // The positions were found in the base name but also hold in the full name, since the base
    // name is its beginning.
    const QString name = info.fileName();
    QStringList out;
    // A size of 0 gives an empty list rather than no result, so the caller does not report it as
    // an invalid file. A size of 5000 gives 999 names, still four digits wide.
    for (int i = 1; i <= std::min(n, factoryformareas::kMaxSliceProbes); ++i) {
        QString slice = name;
        slice.replace(fieldStart, fieldEnd - fieldStart, QStringLiteral("%1").arg(i, w, 10, QLatin1Char('0')));
        out << info.absolutePath() + QLatin1Char('/') + slice;
    }
    return out;
}

void TFactoryForm::Create3DSlices(QObject* button)
{
    SetProcEditMode(true);
    ProcArea->DeselectAll();
    bool chosen = false;
    try {
        chosen = OpenPictureDialog_Bitmap3D->Execute(this);
    } catch (const std::exception&) {
        MessageDlg(QStringLiteral("BitMap File Open Error"), TMsgDlgType::mtError, mbOK);
        return;
    }
    if (!chosen)
        return;
    const QString file = OpenPictureDialog_Bitmap3D->FileName;
    OpenPictureDialog_Bitmap3D->InitialDir = QFileInfo(file).absolutePath();
    const std::optional<QStringList> slices = SliceFileNames(file);
    if (!slices) {
        MessageDlg(QStringLiteral("Invalid BitMap File "), TMsgDlgType::mtError, mbOK);
        return;
    }
    // Any button other than the etch one makes deposition slices.
    TProcParam p = KindTemplate(button == SPB_ETCH ? pkEtch : pkDepo);
    p.Style = procstyle::Bitmap;
    p.ScanMethod = 0;
    ProcArea->NewAreaMode = false;
    // The slices of one run share this number, which ties them together as a group. It is used up
    // even if none of the files is found.
    const int group = ++ProcArea->GroupCount;
    for (const QString& slice : *slices) {
        // Gaps in the stack are skipped without a message. The mapped path serves the existence
        // test alone; the area stores the name as it was built.
        if (!QFileInfo::exists(MapWindowsPath(slice)))
            continue;
        p.BitmapFile = slice.left(kBitmapFileLength);
        TKYRProcData* area = ProcArea->KYRProc()->Add();
        area->SetStatus(procstatus::Enable);
        area->DragHandle = 0;
        area->GroupId = group;
        ProcArea->SetProcParam(ProcArea->KYRProc()->Count() - 1, p);
    }
    ProcArea->DeselectAll();
    if (ProcArea->KYRProc()->Count() > 0)
        CalcAreaScanCount(ProcArea->KYRProc()->Count() - 1);
    UpdateTotalTime();
    UpdateProcCount(true);
}

// The message is shown here, so the callers have only to return, and they do so before anything
// has changed.
bool TFactoryForm::deletionRefused() const
{
    // Either editor holds an area of the list: none is deleted under it.
    const bool open = (KYRPropertyDlg_ProgProperty && KYRPropertyDlg_ProgProperty->isVisible())
        || (KYRPropertyDlg_ProcessData && KYRPropertyDlg_ProcessData->isVisible());
    if (open)
        ShowMessage(QStringLiteral("Can not Delete Process Data"));
    return open;
}

void TFactoryForm::MI_DeleteProcessDataClick(QObject*)
{
    if (deletionRefused())
        return;
    // With no sender all three drawing buttons are released, and the unfinished area goes before
    // the selected ones are deleted.
    EndAreaDrawing(nullptr);
    ProcArea->DeleteSelected();
    // The count is taken after the deletion, so removing the last areas one by one has the same
    // effect as clearing the list.
    afterDeletion(ProcArea->KYRProc()->Count() == 0);
}

void TFactoryForm::MI_AllDeleteProcessDataClick(QObject*)
{
    if (deletionRefused())
        return;
    EndAreaDrawing(nullptr);
    ProcArea->Clear();
    afterDeletion(true);
}

void TFactoryForm::afterDeletion(bool none)
{
    // The areas behind the old number may be gone or have moved up, so the spin goes back to 0.
    UpdateProcCount(false);
    UpdateTotalTime();
    // The program type falls back only when the list is empty; while areas remain it is kept.
    if (none && FProgramData->ProgType == progtype::RadIdu)
        FProgramData->ProgType = progtype::Cross;
    // The generator's pattern making and interval run belong to the areas just deleted.
    if (FormSkeletonProcManager)
        FormSkeletonProcManager->StopIntervalExec();
}

void TFactoryForm::MI_AllSelectClick(QObject*)
{
    // Selecting everything first and then taking out the locked areas also drops a locked one that
    // was selected before.
    ProcArea->SelectAll();
    ProcArea->DeselectLocked();
}

namespace factoryformareas
{

// Locking and unlocking share one list of panels, so what is locked is also released again. The
// states are set outright and not counted: a single unlock ends several locks, and it enables the
// panels whatever their state was before.
void setOperationEnabled(TFactoryForm& view, bool on)
{
    EnableMainAppSelect(on);
    for (QWidget* w : std::initializer_list<QWidget*> { view.Panel_ProgramFileBase, view.Panel_EtchDepoBase,
             view.Panel_Review, view.Panel_GasGunBase, view.Panel_ProcStatus, view.ProcArea })
        w->setEnabled(on);
    view.PopupMenuAutoPopup = on;
}

} // namespace factoryformareas

void TFactoryForm::LockOperation()
{
    factoryformareas::setOperationEnabled(*this, false);
}

void TFactoryForm::UnlockOperation()
{
    factoryformareas::setOperationEnabled(*this, true);
}

void TFactoryForm::SpinEdit_ProcessIDChange(QObject*)
{
    const int value = SpinEdit_ProcessID->Value();
    // A number changed by the user replaces the selection, while one set by UpdateProcCount leaves
    // a selection of several areas as it is.
    if (!FSpinUpdating)
        ProcArea->DeselectAll();
    if (value >= 1) {
        ProcArea->SelectArea(value - 1);
        ProcArea->update();
    }
    // The spin counts from one and the list from zero: 3 shows the area at index 2, and 0 becomes
    // -1, which blanks the panel.
    ShowAreaInfo(value - 1);
}

void TFactoryForm::ShowAreaInfo(int index)
{
    using factoryformareas::areaFixed2;
    const std::initializer_list<TLabel*> labels { Label_DispKind, Label_DispState, Label_Parameter, Label_DispPara,
        Label_DispXSize, Label_DispYSize, Label_DispTime };
    TKYRProc& areas = *ProcArea->KYRProc();
    // With no such area the labels go back to the window's colours and to blanks of fixed width,
    // so nothing of the area shown before remains.
    if (index < 0 || index >= areas.Count()) {
        for (TLabel* l : labels) {
            l->setColor(clBtnFace);
            l->setFontColor(clWindowText);
        }
        const QString blank8(8, QLatin1Char(' '));
        Label_DispKind->setCaption(QString(5, QLatin1Char(' ')));
        Label_DispState->setCaption(blank8);
        Label_Parameter->setCaption(QStringLiteral("Depth    "));
        for (TLabel* l : { Label_DispPara, Label_DispXSize, Label_DispYSize, Label_DispTime })
            l->setCaption(blank8);
        return;
    }
    // White on the dark green, where the window text would hardly show.
    for (TLabel* l : labels) {
        l->setColor(clGreen);
        l->setFontColor(clWhite);
    }
    const TKYRProcData& a = *areas.GetItem(index);
    const TProcParam& p = a.Param;
    static const char* const kinds[] = { "ETCH ", "DEPO ", "TRIM ", "SLOPE" };
    // The kind is the index into the table, so the order of the names must follow the kind values.
    // A value beyond the table leaves the old caption standing, and the state below works the same
    // way.
    if (p.Kind < 4)
        Label_DispKind->setCaption(QLatin1String(kinds[p.Kind]));
    static const char* const states[] = { "Enable  ", "Disable ", "Aborted ", "Finished", "OutArea " };
    if (a.Status() < 5)
        Label_DispState->setCaption(QLatin1String(states[a.Status()]));
    // The first match wins. A chosen dose is shown for any kind; without it, kinds other than
    // deposition show their depth, and deposition shows the sheet resistance if that is selected.
    // Otherwise its Depth field is shown as the thickness.
    if (p.DoseSelect) {
        Label_Parameter->setCaption(QStringLiteral("Dose   "));
        Label_DispPara->setCaption(areaFixed2(p.Dose));
    } else if (p.Kind != pkDepo) {
        Label_Parameter->setCaption(QStringLiteral("Depth  "));
        Label_DispPara->setCaption(areaFixed2(p.Depth));
    } else if (p.SheetRSelect) {
        Label_Parameter->setCaption(QStringLiteral("Sheet R"));
        Label_DispPara->setCaption(areaFixed2(p.SheetR));
    } else {
        Label_Parameter->setCaption(QStringLiteral("Thick  "));
        Label_DispPara->setCaption(areaFixed2(p.Depth));
    }
    Label_DispXSize->setCaption(areaFixed2(p.Width) + QStringLiteral("um"));
    Label_DispYSize->setCaption(areaFixed2(p.Height) + QStringLiteral("um"));
    Label_DispTime->setCaption(FormatProcTime(a.EstimatedTime));
}

void TFactoryForm::RefreshAreaDialog()
{
    TKYRProc& areas = *ProcArea->KYRProc();
    const int dragged = ProcArea->DragIndex;
    // The drag index may be out of range, so it is tested before the dialog is asked whether it
    // shows that area.
    if (dragged >= 0 && dragged < areas.Count() && areaDialogShows(dragged)) {
        const uint8_t status = areas.GetItem(dragged)->Status();
        // The status value is used directly as the item index, so the items of the box must stand
        // in the order of the status values.
        KYRPropertyDlg_ProcessData->CbBox_ProcStatus->setItemIndex(status);
        // The status of an area that lies outside cannot be changed by hand in the dialog.
        KYRPropertyDlg_ProcessData->CbBox_ProcStatus->setEnabled(status != procstatus::OutArea);
    }
    const int index = SpinEdit_ProcessID->Value() - 1;
    // A number without an area becomes -1: with three areas, 3 gives index 2, while 0 and 4 both
    // give -1.
    ProcArea->CurrentIndex = index >= 0 && index < areas.Count() ? index : -1;
    ProcArea->update();
    ShowAreaInfo(index);
    UpdateTotalTime();
}
