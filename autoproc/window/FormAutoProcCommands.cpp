// The recipe commands of the auto execution window: New, Edit and Load with
// the recipe/group choice, the current recipe group, the selected point and
// the availability of the point popup, measuring a processed point again
// from its review image, and the page change.

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QMenu>
#include <QTableView>

#include "autoproc/dialogs/BranchOperationForm.h"
#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MeasureWindows.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"

namespace formautoproccommands
{
// The recipe/group choice before a command; Cancel when the dialog is missing.
int askTarget()
{
    return FormBranchOperation ? FormBranchOperation->ShowModal() : mrCancel;
}

// Reads the choice the dialog holds without showing it again. The recipe fallback for a missing
// dialog counts just for the second click on New, the one caller that has not gone through
// askTarget first; the others have already stopped on its mrCancel.
uint8_t target()
{
    return FormBranchOperation ? FormBranchOperation->TargetOperation : TFormBranchOperation::kRecipe;
}
} // namespace formautoproccommands

// ---------------------------------------------------------------- New, Edit, Load

void TFormAutoProc::disableWhilePlanning(TKyrBtn* keep)
{
    // A button that has come up again means planning did not start or has ended, so nothing may be
    // locked.
    if (!keep->Down())
        return;
    // The kept button stays enabled because a second click on it is how the planning is cancelled.
    // Nothing here enables the other controls again.
    for (QWidget* w : std::initializer_list<QWidget*> {
             KyrBtnStart, KyrBtnLoadRecipe, KyrBtnNewRecipe, KyrBtnEditRecipe, ListBoxPlanRecipe, DBGridPlanSeq })
        if (w != keep)
            w->setEnabled(false);
}

// The button's Down state tells the two clicks apart: down starts a new recipe or group, up takes
// back the one being planned. Each path that does not end with the planning window open must put
// the button up, or the next click would be taken for a cancel and delete a recipe.
void TFormAutoProc::KyrBtnNewRecipeClick(QObject*)
{
    if (!KyrBtnNewRecipe->Down()) {
        // A second click while the wizard is open: the recipe appended for
        // it goes again.
        if (formautoproccommands::target() != TFormBranchOperation::kRecipe)
            return;
        Table& r = *TableAutoProcRecipe;
        if (r.Active() && !r.IsEmpty()) {
            // A pending edit is dropped before the cursor moves, so that the deletion below meets
            // a stored record.
            if (r.State() != TDataSetState::dsBrowse)
                r.Cancel();
            // The appended recipe is found by its place, not by its ID, so this holds as long as a
            // new recipe stands last in the table.
            r.Last();
            r.Delete();
        }
        ProcPlanningCancel();
        return;
    }
    if (formautoproccommands::askTarget() != mrOk) {
        KyrBtnNewRecipe->setDown(false);
        return;
    }
    if (!CheckAutoProcTables()) {
        KyrBtnNewRecipe->setDown(false);
        return;
    }
    if (formautoproccommands::target() == TFormBranchOperation::kRecipe) {
        // The record must exist before the planning window opens, because the window binds to the
        // recipe data as it stands.
        if (!AppendNewRecipe()) {
            KyrBtnNewRecipe->setDown(false);
            return;
        }
        // The button stays down on this path; the next click then takes the cancel branch above.
        OpenPlanningForNew();
        return;
    }
    // With newGroup set the page number is not read. The dialog is modal, so the button can come
    // up as soon as the call returns.
    runRecipeOperation(1, true, false);
    KyrBtnNewRecipe->setDown(false);
}

// Expects the new recipe to be in the table already: the data is bound first and the window shown
// after, so it comes up with the new recipe.
void TFormAutoProc::OpenPlanningForNew()
{
    if (FormProcPlanning) {
        FormProcPlanning->BindProcData();
        ShowInFront(FormProcPlanning);
    }
    disableWhilePlanning(KyrBtnNewRecipe);
}

// Edits a single recipe directly outside group mode; in group mode the user first chooses between
// the recipe and the whole group. As with New, a path that opens no planning window puts the
// button up.
void TFormAutoProc::KyrBtnEditRecipeClick(QObject*)
{
    // Group mode passes without a selected recipe, since the command may turn out to mean the
    // group.
    if (!RecipeGroupMode && (ListBoxPlanRecipe->count() == 0 || ListBoxPlanRecipe->selectedItems().isEmpty())) {
        KyrBtnEditRecipe->setDown(false);
        return;
    }
    if (!CheckAutoProcTables()) {
        KyrBtnEditRecipe->setDown(false);
        return;
    }
    if (!RecipeGroupMode) {
        OpenPlanningForEdit();
        return;
    }
    if (formautoproccommands::askTarget() != mrOk) {
        KyrBtnEditRecipe->setDown(false);
        return;
    }
    if (formautoproccommands::target() == TFormBranchOperation::kRecipe) {
        // Group mode skipped the selection check above, so OpenPlanningForEdit tests the list for
        // itself.
        OpenPlanningForEdit();
        return;
    }
    runRecipeOperation(1, false, true);
    KyrBtnEditRecipe->setDown(false);
}

// Moves the current recipe into the planning window through the temporary table. It can be reached
// with the button already up, which is handled as a cancel.
void TFormAutoProc::OpenPlanningForEdit()
{
    if (ListBoxPlanRecipe->count() == 0 || !KyrBtnEditRecipe->Down()) {
        KyrBtnEditRecipe->setDown(false);
        ProcPlanningCancel();
        return;
    }
    Table& r = *TableAutoProcRecipe;
    if (!r.Active() || r.IsEmpty()) {
        KyrBtnEditRecipe->setDown(false);
        return;
    }
    // The type is handed over before the points are checked, so it stays set even when the edit is
    // refused just below.
    ProcPlanningSetRecipeType(r.FieldByName(QStringLiteral("RecipeType")).AsInteger());
    // A recipe without points has nothing to edit from.
    if (!TableAutoProcData->Active() || TableAutoProcData->IsEmpty()) {
        KyrBtnEditRecipe->setDown(false);
        return;
    }
    // The snapshot is taken before the planning side is switched to the temporary table, and both
    // are done before the window is shown.
    SnapshotRecipe(r);
    SetRecipeDataSet(TableTempRecipeData.get());
    if (FormProcPlanning)
        ShowInFront(FormProcPlanning);
    disableWhilePlanning(KyrBtnEditRecipe);
}

void TFormAutoProc::KyrBtnLoadRecipeClick(QObject*)
{
    if (formautoproccommands::askTarget() != mrOk) {
        KyrBtnLoadRecipe->setDown(false);
        return;
    }
    // Load uses the dialog's list pages without starting a group command: page 1 shows the groups
    // and page 0 the recipes.
    runRecipeOperation(formautoproccommands::target() == TFormBranchOperation::kRecipeGroup ? 1 : 0, false, false);
    KyrBtnLoadRecipe->setDown(false);
}

// Shared path of Load and of the group forms of New and Edit: the grid is detached, the dialog
// runs modally, the grid is attached again and the first recipe is selected. If both flags were
// set, newGroup would win.
void TFormAutoProc::runRecipeOperation(int loadPage, bool newGroup, bool editGroup)
{
    // The plan grid leaves the point table alone while the dialog moves
    // through the recipes.
    DBGridPlanSeq->setModel(nullptr);
    (void)CheckAutoProcTables();
    // Without the dialog the rest still runs, so the grid gets its model back and the selection is
    // renewed.
    if (TFormRecipeOperation* d = FormRecipeOperation) {
        attachRecipeMenu();
        if (newGroup || editGroup) {
            // The dialog is brought into its new or edit state before it is shown: the page is
            // chosen, the button pressed and its handler called directly, and the lists are filled
            // after that.
            d->SelectPage(d->TabSheetLoadRecipeGroup);
            TKyrBtn* b = newGroup ? d->KyrBtnNewRecipeGroup : d->KyrBtnEditRecipeGroup;
            b->setDown(true);
            if (newGroup)
                d->KyrBtnNewRecipeGroupClick(b);
            else
                d->KyrBtnEditRecipeGroupClick(b);
            d->FillRecipeLists();
        } else {
            // Two page controls are nested here: the inner one picks recipe or group, the outer
            // one brings up the load page that holds it.
            d->PageControlLoadRecipe->setActivePage(loadPage == 1 ? d->TabSheetLoadRecipeGroup : d->TabSheetLoadRecipe);
            d->PageControlRecipeOperation->setActivePage(d->TabSheetLoadRecipeBase);
        }
        (void)d->ShowModal();
    }
    DBGridPlanSeq->setModel(DataSourceAutoProcData);
    // A view builds its columns anew for a new model, so the width has to be set after the model.
    DBGridPlanSeq->setColumnWidth(0, 176);
    SelectFirstRecipe();
}

// Selects the first recipe by replaying what a user's click does, so the same handlers bring the
// point table and the plan page up to date. With an empty list the point table is closed, and no
// points of an earlier recipe stay on view.
void TFormAutoProc::SelectFirstRecipe()
{
    if (ListBoxPlanRecipe->count() == 0) {
        if (TableAutoProcData->Active())
            TableAutoProcData->Close();
        return;
    }
    QListWidgetItem* first = ListBoxPlanRecipe->item(0);
    ListBoxPlanRecipe->setCurrentItem(first);
    first->setSelected(true);
    // The mouse handler takes a position, not an item, so it is given the centre of the first row.
    const QPoint at = ListBoxPlanRecipe->visualItemRect(first).center();
    ListBoxRecipeMouseUp(ListBoxPlanRecipe, at.x(), at.y());
    ListBoxExecRecipeClick(ListBoxPlanRecipe);
    TabSheetPlanShow(this);
}

// ---------------------------------------------------------------- current group

void TFormAutoProc::SetCurrentRecipeGroup(const QString& groupName)
{
    // The flag, the name and the label change together here and in ClearCurrentRecipeGroup. The
    // flag also decides whether Edit asks for recipe or group.
    RecipeGroupMode = true;
    CurrentRecipeGroupName = groupName;
    KyrLabelRecipeGroupName->setCaption(groupName);
}

void TFormAutoProc::ClearCurrentRecipeGroup()
{
    RecipeGroupMode = false;
    CurrentRecipeGroupName.clear();
    KyrLabelRecipeGroupName->setCaption(QStringLiteral("None Select"));
}

// Turns two raw widget events into handler calls and then passes the event on to the base class,
// so the widgets still react themselves. It works for widgets that have this form installed as
// their event filter.
bool TFormAutoProc::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == KyrLabelRecipeGroupName && event->type() == QEvent::MouseMove)
        KyrLabelRecipeGroupNameMouseMove(KyrLabelRecipeGroupName);
    else if (watched == DBImageRev && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        DBImageRevClick(DBImageRev);
    return TForm::eventFilter(watched, event);
}

void TFormAutoProc::KyrLabelRecipeGroupNameMouseMove(QObject*)
{
    KyrLabelRecipeGroupName->setToolTip(KyrLabelRecipeGroupName->text());
}

// ---------------------------------------------------------------- the selected point

void TFormAutoProc::ShowPointMenuItems()
{
    for (QAction* a : PopupMenuProcData->actions())
        a->setVisible(true);
}

void TFormAutoProc::HidePointMenuItems()
{
    for (QAction* a : PopupMenuProcData->actions())
        a->setVisible(false);
}

// Moves the point table to the point whose ProcID was remembered by SelectCurrentPoint and leaves
// the cursor there for the caller. Success shows the popup's items; a failed search hides them,
// reports the error and leaves the cursor at the end of the table. An empty or closed table gives
// false without a message and leaves the popup as it was.
bool TFormAutoProc::LocateSelectedPoint()
{
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty())
        return false;
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName(QStringLiteral("ProcID")).AsInteger() == SelectedProcID) {
            ShowPointMenuItems();
            return true;
        }
    }
    HidePointMenuItems();
    (void)MessageDlgPos(QStringLiteral("Cannot find target data. Please select target data."), TMsgDlgType::mtError,
        mbOK, 0, kMessageX, kMessageY);
    return false;
}

// ---------------------------------------------------------------- review image

void TFormAutoProc::DBImageRevClick(QObject*)
{
    Table& r = *TableAutoProcRecipe;
    Table& t = *TableAutoProcData;
    if (!r.Active() || r.IsEmpty() || !t.Active() || t.IsEmpty())
        return;
    // Auto measurement widens the choice of points: Finished is accepted for any recipe, Notice
    // just for one that measures.
    const bool measure = r.FieldByName(QStringLiteral("AutoMeasureEnabled")).AsBoolean();
    const int status = t.FieldByName(QStringLiteral("Status")).AsInteger();
    if (!(status == autoproclayout::Finished || (status == autoproclayout::Notice && measure)))
        return;
    // The recipe file dialog is created on first use, because it loads the measure recipe even
    // though it is not shown here.
    if (!KYRPropertyDlg_MeasureFile)
        CreateForm(KYRPropertyDlg_MeasureFile);
    (void)KYRPropertyDlg_MeasureFile->LoadMeasureRecipe(r.FieldByName(QStringLiteral("MeasureRecipeName")).AsString());
    if (measure)
        SelectMainApp(TMainApp::Measure);
    // Messages are handled during this half second, so the page change can take effect before the
    // screen is used.
    WaitWithMessages(500);
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControl(1) : nullptr;
    if (!scan || GetGenesis() == 1)
        return;
    QImage image;
    // The review page takes the picture stored in the record; another page takes the original
    // image from its file and renews the plan picture as well.
    if (PageControlFace->ActivePage() != TabSheetRev) {
        (void)image.load(HomeFileOf(t.FieldByName(QStringLiteral("OrgImgFile"))));
        LoadPlanImage();
    } else {
        (void)image.loadFromData(t.FieldByName(QStringLiteral("RevImg")).AsBytes());
    }
    // The screen loads from a file, so the picture goes through a temporary bitmap, which each
    // call overwrites. A click on a grid row uses the same file name.
    const QString temp = JoinPath(AutoProcHomeFolder(), QStringLiteral("TempImg.bmp"));
    const bool saved = !image.isNull() && image.save(temp, "BMP");
    if (saved) {
        const double pitch = MeasureForm ? MeasureForm->ImagePitch() : 0.0;
        if (TImageInfo* info = ScreenManager->GetImageInfo(1)) {
            // The screen gets the stage position the review picture was taken at, so that its
            // coordinates belong to the loaded picture and not to the present stage position.
            info->PosiX = t.FieldByName(QStringLiteral("RevPosiX")).AsFloat();
            info->PosiY = t.FieldByName(QStringLiteral("RevPosiY")).AsFloat();
            info->PosiZ = t.FieldByName(QStringLiteral("RevPosiZ")).AsFloat();
            info->PosiT = t.FieldByName(QStringLiteral("RevPosiT")).AsFloat();
            info->PosiR = t.FieldByName(QStringLiteral("RevPosiR")).AsFloat();
            info->ScanX = info->ScanY = 0.0;
            info->Pitch = pitch;
            // The field size follows from the pitch: 800 pixels at a pitch of 0.5 give a width of
            // 400. Without the measure form the pitch is 0, and so are both sizes.
            info->Width = scan->width() * pitch;
            info->Height = scan->height() * pitch;
        }
        (void)scan->LoadImageFile(temp, 0, 0);
    }
    if (MeasureForm) {
        (void)MeasureForm->ReplayMatchFiles();
        // Replay is set before the start, so the measurement finds the flag when it begins.
        MeasureForm->Replay = true;
        MeasureStartMeasurement();
    }
}

// ---------------------------------------------------------------- small handlers

void TFormAutoProc::attachRecipeMenu()
{
    // The callback captures this window, so the window must live as long as the dialog may call
    // it.
    if (FormRecipeOperation)
        FormRecipeOperation->AttachRecipeMenu(PopupMenuRecipe, [this] { PopupMenuRecipePopup(PopupMenuRecipe); });
}

void TFormAutoProc::PopupMenuRecipePopup(QObject*)
{
    if (FormRecipeOperation)
        FormRecipeOperation->ChooseCurrentRecipe();
}

// Fits the control panel to the machine and shifts what stands below it. The shift is the
// difference from the present height, so repeated page changes add nothing.
void TFormAutoProc::PageControlFaceChange(QObject*)
{
    // Only the machine with the cassette robot runs several slots.
    const bool multiSlots = GetMachineType() == 5;
    KyrGroupBoxMultiSlotsMode->setVisible(multiSlots);
    // For a group box 40 high the panel is 135 with several slots and 131 - 40 = 91 without. Going
    // from 135 to 91 gives a delta of -44: the widgets below move up by 44 and the point grid
    // grows by 44.
    const int height = multiSlots ? 135 : 131 - KyrGroupBoxMultiSlotsMode->height();
    const int delta = height - PanelPlanCtrl->height();
    if (delta == 0)
        return;
    PanelPlanCtrl->resize(PanelPlanCtrl->width(), height);
    // The rest of the page stands below the panel; the point grid gives up
    // the room.
    for (QWidget* w : { static_cast<QWidget*>(ListBoxExecRecipe), static_cast<QWidget*>(DBImagePlan),
             static_cast<QWidget*>(PanelPlanInfo) })
        w->move(w->x(), w->y() + delta);
    // Top and height change by opposite amounts, so the grid's lower edge stays where it is.
    DBGridExeSeq->setGeometry(DBGridExeSeq->x(), DBGridExeSeq->y() + delta, DBGridExeSeq->width(),
        DBGridExeSeq->height() - delta);
}
