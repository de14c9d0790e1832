// The auto execution window's runs: Start and Pause, the results of a point,
// the wafer identification, the three recipe lists, deleting recipes and the
// log table.

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTableView>

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/dialogs/AutoShiftDieNumberForm.h"
#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/MultiSlotsManagerForm.h"
#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "autoproc/window/RecipeListItems.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "linkage/waferinfo/FormSetWaferInfo.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/StopDialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/manager/ScreenManager.h"

// Carries an automatic execution from the press of Start through its preparation to the loop that
// runs the listed recipes in turn, and keeps the window's lists and tables in step with it. The
// Start button's state is the shared signal: a failed preparation or a stop releases it, and the
// code reads it to choose between running and aborting. startBusy_ spans preparation and run
// together, running_ the loop alone. The points shown depend on the recipe table's current record,
// so a recipe is located before its points are touched. finishRun gives back what the start
// locked.
Q_DECLARE_LOGGING_CATEGORY(lcAutoProc)

// ---------------------------------------------------------------- Start

void TFormAutoProc::StartButtonPressed(QObject* Sender)
{
    // A released button while startBusy_ is set means a second press during the preparation or the
    // run. On No the button is put down again and the run goes on; on Yes it stays released, so
    // KyrBtnStartClick takes its stop branch.
    if (!KyrBtnStart->Down() && startBusy_) {
        const bool stop = MessageDlgPos(QStringLiteral("Start was pressed again while the auto execution is running.\r\n"
                                                       "Stop the auto execution?"),
                              TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, 400, 400)
            == mrYes;
        AutoProcSeq->WriteLog(TAutoProcSequence::kAction,
            stop ? QStringLiteral("*** Start pressed again: stopped by the operator ***")
                 : QStringLiteral("*** Start pressed again: the run goes on ***"));
        if (!stop) {
            KyrBtnStart->setDown(true);
            return;
        }
    }
    KyrBtnStartClick(Sender);
}

void TFormAutoProc::KyrBtnStartClick(QObject*)
{
    Table& recipes = *TableAutoProcRecipe;
    Table& points = *TableAutoProcData;
    TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl();
    if (KyrBtnStart->Down() && running_) {
        // A nested press during a run cannot start a second one.
        KyrBtnStart->setDown(false);
    }
    // The call that sets startBusy_ is also the one that clears it, through the guard, on early
    // returns and exceptions too. A nested call has starting false and leaves the outer run's flag
    // alone.
    const bool starting = KyrBtnStart->Down() && !startBusy_;
    if (starting)
        startBusy_ = true;
    const auto idle = qScopeGuard([this, starting] {
        if (starting)
            startBusy_ = false;
    });
    // A. Preparation.
    if (KyrBtnStart->Down()) {
        // An empty list or a failed tilt may return directly, because nothing has been locked yet.
        // After EnableMainAppSelect(false) a failure instead releases the button and falls through
        // to part B, whose stop branch and finishRun unlock the window again; a return there would
        // leave it locked.
        if (ListBoxExecRecipe->count() == 0) {
            ErrorAtStopPosition(QStringLiteral("Recipe list is nothing. Please load recipe or recipe group."));
            KyrBtnStart->setDown(false);
            return;
        }
        if (!maintewindow::RestoreStageTilt(true)) {
            KyrBtnStart->setDown(false);
            return;
        }
        if (ScreenManager) {
            for (int screen : { 1, 0 })
                if (ScreenManager->IsScanning(screen))
                    ScreenManager->StopScanControl(screen);
        }
        // Holds for the length of the run; finishRun takes it back, except between the samples of
        // a multi-slot run.
        if (ion)
            ion->PendingAutoOff = true;
        if (FormAutoProcInfo)
            FormAutoProcInfo->ClearIdentifiers();
        EndMainReducedScan();
        AskWaferInfo();
        // The adjustment totals and targets belong to one run. Without this reset the sums of the
        // run before would carry over into the new one.
        AutoProcSeq->TotalAdjustX = AutoProcSeq->TotalAdjustY = 0.0;
        AutoProcSeq->AdjustTargetX = AutoProcSeq->AdjustTargetY = 0.0;
        AutoProcSeq->AdjustPollCount = 0;
        AutoProcSeq->AdjustStarted = true;
        EnableMainAppSelect(false);
        KyrBtnClose->setEnabled(false);
        // Every recipe is checked before any status is reset: a list that
        // names a deleted recipe changes nothing.
        bool allFound = recipes.Active();
        // A closed recipe table counts as not found and ends in the same message as a deleted
        // recipe. The loop stops at the first recipe that is missing.
        for (int i = 0; allFound && i < ListBoxExecRecipe->count(); ++i)
            allFound = recipelist::LocateRecipe(recipes, ItemRecipeID(ListBoxExecRecipe->item(i)));
        if (!allFound) {
            KyrBtnStart->setDown(false);
            ErrorAtStopPosition(QStringLiteral("Cannot find target recipe. Please reconfirm recipe list."));
        } else {
            QStringList empty;
            for (int i = 0; i < ListBoxExecRecipe->count(); ++i) {
                (void)recipelist::LocateRecipe(recipes, ItemRecipeID(ListBoxExecRecipe->item(i)));
                recipelist::SelectOnly(ListBoxExecRecipe, i);
                // Has to come before the statuses are reset: it may rebuild the recipe's points
                // from newer wafer information, and the loop below must walk the points that
                // result.
                RefreshWaferMapRecipe();
                if (!points.Active())
                    continue;
                if (points.IsEmpty()) {
                    empty << recipes.FieldByName(QStringLiteral("Name")).AsString();
                    continue;
                }
                TableBatch batch(points);
                for (points.First(); !points.Eof(); points.Next()) {
                    // A disabled point keeps its mark. The other states, such as Finished or
                    // Aborted from an earlier run, go back to NoneExec. One batch covers the
                    // points of one recipe.
                    if (points.FieldByName(QStringLiteral("Status")).AsInteger() == autoproclayout::Disabled)
                        continue;
                    points.Edit();
                    points.FieldByName(QStringLiteral("Status")).SetAsInteger(autoproclayout::NoneExec);
                    points.Post();
                }
                batch.Commit();
            }
            // A recipe without points would start and end with nothing done
            // and nothing said: the run does not start.
            if (!empty.isEmpty()) {
                // The names are gathered over the whole list so that one message covers them. With
                // empty recipes A and B the join gives A", "B, and the quotes around %1 complete
                // it to "A", "B".
                const QString text = QStringLiteral("The recipe \"%1\" has no points. "
                                                    "Please make its points or remove it from the recipe list.")
                                         .arg(empty.join(QStringLiteral("\", \"")));
                AutoProcSeq->WriteLog(TAutoProcSequence::kError,
                    QStringLiteral("Not started: no points in \"%1\"").arg(empty.join(QStringLiteral("\", \""))));
                KyrBtnStart->setDown(false);
                ErrorAtStopPosition(text);
            }
        }
    }

    // B. Run or stop.
    try {
        if (KyrBtnStart->Down()) {
            running_ = true;
            if (FactoryForm)
                FactoryForm->FStartMode = 2;
            if (MeasureForm)
                MeasureForm->SetMeasureMode(2);
            for (QWidget* w : std::initializer_list<QWidget*> { KyrBtnNewRecipe, KyrBtnEditRecipe, KyrBtnLoadRecipe,
                     DBGridPlanSeq, DBGridExeSeq, DBGridRevSeq, ListBoxPlanRecipe, ListBoxExecRecipe,
                     ListBoxRevRecipe })
                w->setEnabled(false);
            LinkageEnableFineNext(false);
            if (KyrCom)
                KyrCom->OpenIGValve(true);
            // Run works on the recipe that is current in the table, hence the locate before it.
            // The button is read again for each recipe because a stop may have released it while
            // the one before was running. A recipe that can no longer be found is passed over.
            for (int i = 0; i < ListBoxExecRecipe->count(); ++i) {
                if (!KyrBtnStart->Down())
                    AutoProcSeq->Abort();
                if (recipelist::LocateRecipe(recipes, ItemRecipeID(ListBoxExecRecipe->item(i)))) {
                    recipelist::SelectOnly(ListBoxExecRecipe, i);
                    AutoProcSeq->Run();
                }
                if (AutoProcSeq->IsAborted()) {
                    // An aborted recipe ends the whole list unless errors are to be skipped. The
                    // abort is then cleared, or it would still be set when the next recipe is
                    // checked. A stop by the operator has released the button, so skipping errors
                    // cannot override it.
                    if (KyrBtnStart->Down() && maintewindow::SkipError())
                        AutoProcSeq->ClearAbort();
                    else
                        break;
                }
            }
            KyrBtnStart->setDown(false);
            running_ = false;
        } else {
            // Reached by a stop during a run and also by a preparation that failed above. Beside
            // the sequence itself, the timer, the alignment and the processing are stopped one by
            // one.
            AutoProcSeq->Abort();
            StopSeqTimer();
            if (FormLinkageApp)
                FormLinkageApp->StopAlignment();
            (void)ProcessViewStopProcessing();
        }
    } catch (...) {
        // Both the flag and the button are reset before finishRun, so that an exception from a
        // recipe leaves the window usable and ready for a new start. The exception then goes on to
        // the caller.
        running_ = false;
        KyrBtnStart->setDown(false);
        finishRun();
        throw;
    }
    finishRun();
}

// Undoes the locks of both the preparation and the run, whichever of them were reached: the close
// button is locked in part A, the recipe buttons, grids and lists in part B. It is called after a
// normal end, a stop and an exception alike, so it must not rely on a run having begun.
void TFormAutoProc::finishRun()
{
    // A multi-slot run keeps the column on between its samples.
    const bool multiSlots = MultiSlotsStartDown();
    if (TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl(); ion && !multiSlots)
        ion->PendingAutoOff = false;
    ShowPointStatus();
    EnableMainAppSelect(true);
    LinkageEnableFineNext(true);
    if (FactoryForm)
        FactoryForm->FStartMode = 0;
    if (MeasureForm)
        MeasureForm->SetMeasureMode(0);
    for (QWidget* w : std::initializer_list<QWidget*> { KyrBtnClose, KyrBtnNewRecipe, KyrBtnEditRecipe,
             KyrBtnLoadRecipe, DBGridPlanSeq, DBGridExeSeq, DBGridRevSeq, ListBoxPlanRecipe, ListBoxExecRecipe,
             ListBoxRevRecipe })
        w->setEnabled(true);
    (void)RaiseGasGunAndWait();
}

void TFormAutoProc::KyrBtnPauseClick(QObject*)
{
    if (KyrBtnPause->Down())
        AutoProcSeq->PauseOn();
    else
        AutoProcSeq->PauseOff();
}

void TFormAutoProc::PressPause()
{
    // The state is set first because KyrBtnPauseClick reads it to choose between PauseOn and
    // PauseOff. Calling this twice therefore asks for a pause twice and does not toggle it.
    KyrBtnPause->setDown(true);
    KyrBtnPauseClick(KyrBtnPause);
}

void TFormAutoProc::KyrBtnOpenMultiSlotManagerClick(QObject*)
{
    if (FormMultiSlotsManager)
        ShowInFront(FormMultiSlotsManager);
}

void TFormAutoProc::AbortSequence()
{
    AutoProcSeq->Abort();
}

void TFormAutoProc::StopSeqTimer()
{
    // The handler is dropped along with the timer, so whoever enables the timer next has to set
    // OnTimer again.
    SeqTimer->setEnabled(false);
    SeqTimer->OnTimer = nullptr;
    // A run stopped during a one-point search must not leave the image dark.
    RestoreOnePointBrightness();
}

// ---------------------------------------------------------------- results

QString TFormAutoProc::ProcResultText(uint8_t endState, uint8_t errorCode, int& status)
{
    // End state 3 is the one success; the error code is not looked at then. Any other end state
    // gives Aborted with a reason text.
    if (endState == 3) {
        status = autoproclayout::Finished;
        return QStringLiteral("Completed Sample Processing");
    }
    static const char* const texts[] = { "Unknown Error", "Gas Gun Time Out Error", "Drift Correction Error",
        "Can Not Make Bitmap Data", "Can Not Make Vector Data", "Dwell Time Range Over Error", "Scan Size Error",
        "O.L. Voltage Error", "SEM Reference Time Out Error", "Beam Condition Change Failure" };
    status = autoproclayout::Aborted;
    // The code is an index into the table, and codes from 10 up fall back to the first text. Code
    // 2 gives "Sample Processing Failure --- Drift Correction Error", code 12 gives "Sample
    // Processing Failure --- Unknown Error". A new text has to be added at the end to keep the
    // existing codes in place.
    const char* reason = errorCode < std::size(texts) ? texts[errorCode] : texts[0];
    return QStringLiteral("Sample Processing Failure --- ") + QLatin1String(reason);
}

// Starts from failure and lets codes 0 and 5 turn it into success, so an unlisted code is reported
// as a plain failure. A failed measurement marks the point Notice, not Aborted, because the sample
// itself was processed.
QString TFormAutoProc::MeasureResultText(uint8_t resultCode, int& status, bool& failed)
{
    failed = true;
    status = autoproclayout::Notice;
    switch (resultCode) {
    case 0:
    case 5:
        failed = false;
        status = autoproclayout::Finished;
        return QStringLiteral("Completed Auto Measurement");
    case 1:
        return QStringLiteral("Measurement Failure (NoFile)");
    case 2:
        return QStringLiteral("Measurement Failure (MagDifferent)");
    case 3:
        return QStringLiteral("Measurement Failure (MatchingError)");
    case 4:
        return QStringLiteral("Measurement Failure (CalculationError)");
    default:
        return QStringLiteral("Measurement Failure");
    }
}

// Writes to the current record of the points table, so the caller must still stand on the point
// that was just executed. With a closed or empty table the status is dropped silently.
void TFormAutoProc::recordPointStatus(int status)
{
    Table& points = *TableAutoProcData;
    if (!points.Active() || points.IsEmpty())
        return;
    points.Edit();
    points.FieldByName(QStringLiteral("Status")).SetAsInteger(status);
    points.Post();
}

// Without a FactoryForm the end state is taken as 0, which is a failure. A failed point also
// aborts the sequence, and KyrBtnStartClick then decides whether the next recipe still runs.
void TFormAutoProc::RecordProcResult()
{
    const uint8_t endState = FactoryForm ? FactoryForm->FProcState : 0;
    const uint8_t code = FactoryForm ? FactoryForm->FAbortCode : 0;
    int status = 0;
    const QString text = ProcResultText(endState, code, status);
    recordPointStatus(status);
    const bool ok = status == autoproclayout::Finished;
    AutoProcSeq->WriteLog(ok ? TAutoProcSequence::kStatus : TAutoProcSequence::kError, text);
    if (!ok)
        AbortSequence();
}

// Unlike RecordProcResult, a failure here does not abort: it is logged as an error, the point is
// marked, and the sequence goes on.
void TFormAutoProc::RecordMeasureResult()
{
    int status = 0;
    bool failed = false;
    const QString text = MeasureResultText(MeasureForm ? MeasureForm->Status : 0, status, failed);
    recordPointStatus(status);
    AutoProcSeq->WriteLog(failed ? TAutoProcSequence::kError : TAutoProcSequence::kStatus, text);
}

// ---------------------------------------------------------------- wafer information

void TFormAutoProc::RefreshWaferMapRecipe()
{
    Table& r = *TableAutoProcRecipe;
    // Applies to recipe type 2, the wafer map, whose points are derived from a wafer information
    // record. The checks that follow leave the recipe as it is when that record cannot be reached.
    if (!r.Active() || r.IsEmpty() || r.FieldByName(QStringLiteral("RecipeType")).AsInteger() != 2)
        return;
    if (!FormWaferInfo || !FormWaferInfo->TableWaferInfo || !FormWaferInfo->TableWaferInfo->Active())
        return;
    Table& info = *FormWaferInfo->TableWaferInfo;
    if (!info.Locate(QStringLiteral("WaferInfoID"), r.FieldByName(QStringLiteral("WaferInfoID")).AsInteger()))
        return;
    const TField& stamp = info.FieldByName(QStringLiteral("DateTime"));
    // Equal time stamps mean that the points were built from the wafer information as it is now. A
    // difference in either direction leads to a rebuild, so restoring an older record counts as a
    // change too.
    if (stamp.IsNull() || stamp.AsDateTime() == r.FieldByName(QStringLiteral("WaferInfoDate")).AsDateTime())
        return;
    KyrBtnEditRecipe->setDown(true);
    ShowWaitMessage(true);
    ProcessMessages();
    try {
        FormWaferInfo->LoadWaferInfo();
        r.Edit();
        r.FieldByName(QStringLiteral("WaferInfoDate")).SetAsDateTime(stamp.AsDateTime());
        r.Post();
        // The record number is kept across the rebuild because callers go on using the recipe
        // table's current record: KyrBtnStartClick reads the recipe's name and points right after
        // this call.
        const int recNo = r.RecNo();
        (void)BuildRecipePoints(2);
        r.SetRecNo(recNo);
        TabSheetPlanShow(this);
    } catch (...) {
        KyrBtnEditRecipe->setDown(false);
        ShowWaitMessage(false);
        throw;
    }
    KyrBtnEditRecipe->setDown(false);
    ShowWaitMessage(false);
}

// Goes through the execution list and gets the wafer identification for the recipes that need one,
// from the operator or, in an unattended run, from the pass or slot number. It moves the recipe
// table and the list selection, so callers must locate their recipe again afterwards.
void TFormAutoProc::AskWaferInfo()
{
    Table& r = *TableAutoProcRecipe;
    if (!r.Active() || r.IsEmpty())
        return;
    for (int i = 0; i < ListBoxExecRecipe->count(); ++i) {
        recipelist::SelectOnly(ListBoxExecRecipe, i);
        if (!recipelist::LocateRecipe(r, ItemRecipeID(ListBoxExecRecipe->item(i))))
            continue;
        const bool measure = r.FieldByName(QStringLiteral("AutoMeasureEnabled")).AsBoolean();
        const bool waferMap = r.FieldByName(QStringLiteral("RecipeType")).AsInteger() == 2;
        const bool thick = r.FieldByName(QStringLiteral("ThickCtrlEnabled")).AsBoolean();
        // Asked for when a wafer map is measured, or when nothing is measured but thickness
        // control is on. A step-repeat recipe with measurement on is skipped even if its thickness
        // control is on as well.
        if (!((measure && waferMap) || (!measure && thick)))
            continue;
        if (measure && waferMap && KYRPropertyDlg_MeasureFile)
            (void)KYRPropertyDlg_MeasureFile->LoadMeasureRecipe(
                r.FieldByName(QStringLiteral("MeasureRecipeName")).AsString());
        if (!FormSetWaferInfo)
            return;
        if (FormAutoShiftDieNumber && FormAutoShiftDieNumber->Running()) {
            // Unattended passes file each pass under the day and the time with
            // the pass number; the entry applies them as its OK would.
            const QDateTime now = Now();
            // A pass 3 that starts at 14:05:09 is filed as 140509_3, so two passes cannot share a
            // name even within one second. The loop goes on, and each recipe that needs it gets
            // its own entry.
            SetWaferInfoAccept(FormatDateTime(QStringLiteral("yyyymmdd"), now),
                FormatDateTime(QStringLiteral("hhnnss"), now)
                    + QString::asprintf("_%d", FormAutoShiftDieNumber->CurrentShiftNo));
            continue;
        }
        if (FormMultiSlotsManager && FormMultiSlotsManager->Running()) {
            // The samples of one multi-slot run share RunDate and are told apart by the slot
            // number alone: slot 4 is entered as "4".
            SetWaferInfoAccept(FormMultiSlotsManager->RunDate, QString::asprintf("%d", FormMultiSlotsManager->CurrentSlotNo));
            continue;
        }
        // One OK serves the remaining recipes too, so the operator is asked once. After a Cancel
        // the next recipe that needs the information asks again.
        if (FormSetWaferInfo->ShowModal() == mrOk)
            return;
    }
}

// ---------------------------------------------------------------- recipe lists

int32_t TFormAutoProc::ItemRecipeID(const QListWidgetItem* item)
{
    // The -1 for a missing item matches no recipe, since AppendNewRecipe counts its keys from 0
    // upwards.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// The three lists hold the same recipes in the same rows. RemoveRecipeFromLists and syncList find
// a recipe in one list and use its row in the others, so entries must be added to all three
// together. Each item belongs to the list passed to its constructor.
void TFormAutoProc::AddRecipeToLists(int32_t RecipeID, const QString& name)
{
    for (QListWidget* l : { ListBoxPlanRecipe, ListBoxExecRecipe, ListBoxRevRecipe }) {
        auto* item = new QListWidgetItem(name, l);
        item->setData(Qt::UserRole, RecipeID);
    }
}

void TFormAutoProc::RemoveRecipeFromLists(int32_t RecipeID)
{
    for (int i = 0; i < ListBoxPlanRecipe->count(); ++i) {
        if (ItemRecipeID(ListBoxPlanRecipe->item(i)) != RecipeID)
            continue;
        // takeItem hands the item back to the caller, hence the delete. The loop ends after this
        // because the rows below have moved up.
        for (QListWidget* l : { ListBoxPlanRecipe, ListBoxExecRecipe, ListBoxRevRecipe })
            delete l->takeItem(i);
        break;
    }
    ListBoxPlanRecipe->update();
}

void TFormAutoProc::ListBoxRecipeMouseUp(QListWidget* list, int x, int y)
{
    if (!list || list->count() == 0)
        return;
    // A click on the free space below the last entry finds no item and leaves the current recipe
    // alone.
    QListWidgetItem* item = list->itemAt(x, y);
    if (!item)
        return;
    if (recipelist::LocateRecipe(*TableAutoProcRecipe, ItemRecipeID(item)))
        RefreshWaferMapRecipe();
    else
        ErrorAtStopPosition(QStringLiteral("Cannot find target recipe. Please reconfirm recipe list."));
}

void TFormAutoProc::ListBoxExecRecipeClick(QObject*)
{
    if (TableAutoProcData->Active() && !TableAutoProcData->IsEmpty()) {
        // The selected point is forgotten before the status is shown, as it may belong to the
        // recipe that was current before. The grids are then repainted without it.
        SelectedProcID = -1;
        ShowPointStatus();
        for (QTableView* g : { DBGridPlanSeq, DBGridExeSeq, DBGridRevSeq })
            g->viewport()->update();
    }
}

// Makes a list follow the recipe table: the current recipe's row is selected, the others are
// deselected, and a changed name is written to that row in all three lists. The key kept in the
// item, not the text, identifies the recipe, so renaming is harmless.
void TFormAutoProc::syncList(QListWidget* list)
{
    Table& r = *TableAutoProcRecipe;
    if (list->count() == 0 || !r.Active() || r.IsEmpty())
        return;
    const int32_t id = r.FieldByName(QStringLiteral("RecipeID")).AsInteger();
    const QString name = r.FieldByName(QStringLiteral("Name")).AsString();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const bool current = ItemRecipeID(item) == id;
        item->setSelected(current);
        if (current && item->text() != name)
            for (QListWidget* l : { ListBoxPlanRecipe, ListBoxExecRecipe, ListBoxRevRecipe })
                if (i < l->count())
                    l->item(i)->setText(name);
    }
    list->update();
}

void TFormAutoProc::TabSheetPlanShow(QObject*)
{
    syncList(ListBoxPlanRecipe);
}

void TFormAutoProc::TabSheetExeShow(QObject*)
{
    syncList(ListBoxExecRecipe);
}

void TFormAutoProc::TabSheetRevShow(QObject*)
{
    syncList(ListBoxRevRecipe);
}

// ---------------------------------------------------------------- deleting recipes

void TFormAutoProc::RemoveRecipeFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // "None" stands for no folder, and a link in place of the folder is refused, so nothing
    // outside is emptied. Subfolders are not entered; if one remains, the final rmdir fails and
    // the folder stays.
    if (folder.isEmpty() || folder == QLatin1String("None") || !info.isDir() || info.isSymLink())
        return;
    // The canonical path has the links in its parents resolved, so the comparison below works on
    // the real location.
    const QDir dir(info.canonicalFilePath());
    // Only plain files that really lie in this folder: a link leading
    // elsewhere is removed as a link, never followed.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (f.isSymLink() || f.absolutePath() == dir.absolutePath())
            QFile::remove(f.absoluteFilePath());
    }
    (void)QDir().rmdir(dir.absolutePath());
}

void TFormAutoProc::DeleteAllPoints()
{
    Table& points = *TableAutoProcData;
    if (!points.Active())
        return;
    QStringList files;
    // pendingFiles_ points at a local list while the points are deleted, so it has to be cleared
    // on both ways out or it would dangle.
    pendingFiles_ = &files;
    try {
        TableBatch batch(points);
        // Deletes from the front until nothing is left, which relies on DeletePoint removing one
        // record per call. With the table linked to its recipe, these are the points of the
        // current recipe alone.
        while (!points.IsEmpty()) {
            points.First();
            DeletePoint();
        }
        batch.Commit();
    } catch (...) {
        // Rolled back: every point still names its files.
        pendingFiles_ = nullptr;
        throw;
    }
    pendingFiles_ = nullptr;
    // Only what the committed tables no longer name goes.
    removeUnnamedFiles(files);
}

void TFormAutoProc::DeleteSpecifiedRecipeClick(QObject*)
{
    Table& r = *TableAutoProcRecipe;
    if (!r.Active() || r.IsEmpty())
        return;
    if (MessageDlgPos(QStringLiteral("Delete Specified Recipe: ") + r.FieldByName(QStringLiteral("Name")).AsString(),
            TMsgDlgType::mtConfirmation, mbOKCancel, 0, 400, 400)
        != mrOk)
        return;
    // The key is read first, since the steps below may move the table. The recipe record goes last
    // because the points table takes its range from it.
    const int32_t id = r.FieldByName(QStringLiteral("RecipeID")).AsInteger();
    DeleteAllPoints();
    RemoveRecipeFolder(GetRecipeDataFolder());
    RemoveRecipeFromLists(id);
    if (recipelist::LocateRecipe(r, id))
        r.Delete();
    if (FormRecipeOperation)
        FormRecipeOperation->ClearLoadList();
}

void TFormAutoProc::ClearAllRecipeClick(QObject*)
{
    Table& r = *TableAutoProcRecipe;
    if (MessageDlgPos(QStringLiteral("Clear All Recipe ?"), TMsgDlgType::mtConfirmation,
            mbOKCancel, 0, 400, 400)
        != mrOk)
        return;
    if (r.Active()) {
        for (r.First(); !r.Eof(); r.Next()) {
            DeleteAllPoints();
            const QString folder = GetRecipeDataFolder();
            // Only an empty folder goes; what else lies in it stays.
            if (!folder.isEmpty() && folder != QLatin1String("None"))
                (void)QDir().rmdir(folder);
        }
    }
    // What the walk above has left is cleared here as a whole. Tables are closed for the emptying
    // and opened again, and a table that was closed before stays closed and keeps its records.
    for (Table* t : { TableAutoProcData.get(), TableAutoProcRecipe.get() }) {
        if (!t->Active())
            continue;
        t->Close();
        t->EmptyTable();
        t->Open();
    }
}

void TFormAutoProc::ShowSmoothingPara(QObject*)
{
    // The level is checked here as well as in the service menu, because a click on the group box
    // comes straight to this method. Below level 3 nothing happens and no message appears.
    if (KyrSysInfo && KyrSysInfo->GetUserLevel() >= 3 && FormSmothingPara)
        ShowInFront(FormSmothingPara);
}

// ---------------------------------------------------------------- tables

void TFormAutoProc::OpenLogTable()
{
    TextTable& log = *TableAutoProcLog;
    // The roll counts the file as it is now, not as an open table last saw it.
    if (!LogTableChecked && log.Active())
        log.Close();
    if (!log.Active()) {
        try {
            log.Open();
        } catch (const std::exception&) {
            // Missing or unreadable: a damaged one is kept aside, a fresh one made.
            if (log.Exists())
                (void)log.MoveAside(QStringLiteral(".bad"));
            log.CreateTable();
            log.Open();
        }
    }
    if (!LogTableChecked) {
        LogTableChecked = true;
        // Checked once, while LogTableChecked is still false. A log of 10000 records stays, one of
        // 10001 is moved to the backup file beside it. The table is closed for the move and opened
        // again afterwards.
        if (log.RecordCount() > 10000) {
            log.Close();
            log.Rotate(JoinPath(QFileInfo(log.FilePath()).absolutePath(), QStringLiteral("BackAutoProcLog.txt")));
            log.Open();
        }
    }
}

void TFormAutoProc::CloseTables()
{
    ListBoxPlanRecipe->clear();
    for (Table* t : { TableAutoProcRecipeGroup.get(), TableAutoProcRecipe.get(), TableAutoProcData.get() })
        if (t->Active())
            t->Close();
    if (TableAutoProcLog->Active())
        TableAutoProcLog->Close();
}

void TFormAutoProc::FillRecipeTypeStr()
{
    Table& r = *TableAutoProcRecipe;
    if (!r.Active() || r.IsEmpty())
        return;
    TableBatch batch(r);
    for (r.First(); !r.Eof(); r.Next()) {
        // The text is derived from the number, so 1 gives "Step Repeat", while 3 or -1 gives "---
        // unknown ---". The walk leaves the table at its end, and a caller that needs a certain
        // recipe has to locate it again.
        const int type = r.FieldByName(QStringLiteral("RecipeType")).AsInteger();
        static const char* const texts[] = { "Each Position", "Step Repeat", "Wafer Map" };
        r.Edit();
        r.FieldByName(QStringLiteral("RecipeTypeStr"))
            .SetAsString(type >= 0 && type < 3 ? QLatin1String(texts[type]) : QLatin1String("--- unknown ---"));
        r.Post();
    }
    batch.Commit();
}
