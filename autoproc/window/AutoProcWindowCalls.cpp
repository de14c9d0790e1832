/*
 * Lets other modules query and steer the auto execution window through free functions. Calls that
 * need the window go through the global FormAutoProc: without it, queries fall back to a neutral
 * answer such as 0, "None" or a null pointer, and commands return without effect. The start, stop
 * and close commands drive the window's own button handlers, so a call takes the same course as
 * those handlers. Parameters come either from the window's TAutoProcPara or from a temporary one
 * opened on the file. The information and multi-slot forms have globals of their own.
 */
#include "foundation/windows/AutoProcWindow.h"

#include <array>
#include <set>

#include <QImage>
#include <QListWidget>
#include <QTableView>

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/MultiSlotsManagerForm.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "autoproc/window/RecipeListItems.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/db/Table.h"
#include "platform/vcl/PageControl.h"

TKyrBtn* AutoProcStartButton()
{
    return FormAutoProc ? FormAutoProc->KyrBtnStart : nullptr;
}

bool AutoProcRunning()
{
    // The pressed state of the start button serves as the running flag, so code that starts or
    // ends a run has to keep the button in step.
    return FormAutoProc && FormAutoProc->KyrBtnStart && FormAutoProc->KyrBtnStart->Down();
}

const TAutoProcPara* AutoProcParameters()
{
    return FormAutoProc ? FormAutoProc->AutoProcPara.get() : nullptr;
}

Table* AutoProcPointTable()
{
    return FormAutoProc ? FormAutoProc->TableAutoProcData.get() : nullptr;
}

QString AutoProcMspFileName(const QString& procFile)
{
    return TFormAutoProc::GetMspFileName(procFile);
}

void AutoProcResizeBitmap(QImage& destination, const QImage& source)
{
    TFormAutoProc::ResizeBitmap(destination, source);
}

bool AutoProcPreSmoothing()
{
    // Without the window the answer is true, unlike the other yes/no queries here, which then
    // answer false.
    return !FormAutoProc || FormAutoProc->IsPreSmoothing();
}

QString AutoProcPatternName()
{
    return FormAutoProc ? FormAutoProc->GetPatternName() : QStringLiteral("None");
}

QString AutoProcRecipeName()
{
    return FormAutoProc ? FormAutoProc->GetRecipeName() : QStringLiteral("None");
}

QString AutoProcRecipeDataFolder()
{
    return FormAutoProc ? FormAutoProc->GetRecipeDataFolder() : QStringLiteral("None");
}

int32_t AutoProcDieNoX()
{
    return FormAutoProc ? FormAutoProc->GetDieNoX() : 0;
}

int32_t AutoProcDieNoY()
{
    return FormAutoProc ? FormAutoProc->GetDieNoY() : 0;
}

int32_t AutoProcSubDieNoX()
{
    return FormAutoProc ? FormAutoProc->GetSubDieNoX() : 0;
}

int32_t AutoProcSubDieNoY()
{
    return FormAutoProc ? FormAutoProc->GetSubDieNoY() : 0;
}

namespace autoprocwindowcalls
{
// Packs the four slant settings in the order AutoProcSlantOption takes them; the first three are
// all bool, so a swapped pair would still compile.
AutoProcSlantOption SlantOf(const TAutoProcPara& para)
{
    return { para.GetUseSlantOffsetForAll(), para.GetNotUseSlantOffsetForAll(), para.GetFollowWaferInfo(),
        para.GetSlantOffsetValue() };
}
} // namespace autoprocwindowcalls

std::optional<AutoProcSlantOption> AutoProcWindowSlantOption()
{
    if (const TAutoProcPara* para = AutoProcParameters())
        return autoprocwindowcalls::SlantOf(*para);
    return std::nullopt;
}

AutoProcSlantOption AutoProcSlantOptionFromFile()
{
    // Works without the window, but is not purely a read: constructing TAutoProcPara also writes
    // missing start keys with their defaults.
    const TAutoProcPara para;
    return autoprocwindowcalls::SlantOf(para);
}

std::pair<double, double> AutoProcDiePosiThreshold()
{
    // Without KyrSysInfo the empty path makes TAutoProcPara open the file in the common data
    // location.
    const TAutoProcPara para(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString());
    return { para.GetDiePosiThresholdX(), para.GetDiePosiThresholdY() };
}

void AutoProcInfoSetIdentifiers(const QString& lotID, const QString& slotID)
{
    if (FormAutoProcInfo)
        FormAutoProcInfo->SetIdentifiers(lotID, slotID);
}

int MeasureRecipeFileDialog(bool selecting)
{
    // The form is created on the first call and used again by later ones.
    if (!KYRPropertyDlg_MeasureFile)
        CreateForm(KYRPropertyDlg_MeasureFile);
    return KYRPropertyDlg_MeasureFile->Execute(selecting);
}

void AutoProcShowExecutionPage()
{
    if (FormAutoProc)
        FormAutoProc->PageControlFace->setActivePage(FormAutoProc->TabSheetExe);
}

void AutoProcStartSequence()
{
    if (!FormAutoProc)
        return;
    // The button goes down before the handler is called, so AutoProcRunning already answers true
    // while the handler works.
    FormAutoProc->KyrBtnStart->setDown(true);
    FormAutoProc->KyrBtnStartClick(FormAutoProc->KyrBtnStart);
}

bool AutoProcStopSequence()
{
    // False tells the caller that there was nothing to stop; true means the click handler was run
    // with the button up.
    if (!FormAutoProc || !FormAutoProc->KyrBtnStart->Down())
        return false;
    FormAutoProc->KyrBtnStart->setDown(false);
    FormAutoProc->KyrBtnStartClick(FormAutoProc->KyrBtnStart);
    return true;
}

void AutoProcAbortSequence()
{
    if (!FormAutoProc)
        return;
    // Unlike AutoProcStopSequence, this bypasses the click handler and calls AbortSequence even
    // when the button is already up.
    FormAutoProc->KyrBtnStart->setDown(false);
    FormAutoProc->AbortSequence();
}

void AutoProcClose()
{
    if (FormAutoProc)
        FormAutoProc->KyrBtnCloseClick(FormAutoProc->KyrBtnClose);
}

bool AutoProcNewRecipeOpen()
{
    return FormAutoProc && FormAutoProc->KyrBtnNewRecipe->Down();
}

bool AutoProcEditRecipeOpen()
{
    return FormAutoProc && FormAutoProc->KyrBtnEditRecipe->Down();
}

int AutoProcExecRecipeCount()
{
    return FormAutoProc ? FormAutoProc->ListBoxExecRecipe->count() : 0;
}

QString AutoProcInfoLotID()
{
    return FormAutoProcInfo ? FormAutoProcInfo->KyrLabelLotID->text() : QString();
}

QString AutoProcInfoSlotID()
{
    return FormAutoProcInfo ? FormAutoProcInfo->KyrLabelSlotID->text() : QString();
}

bool MultiSlotsStartDown()
{
    return FormMultiSlotsManager && FormMultiSlotsManager->KyrBtnStartMulitiSlots->Down();
}

void AutoProcSaveReviewImages()
{
    if (!FormAutoProc)
        return;
    TFormAutoProc& w = *FormAutoProc;
    w.PageControlFace->setActivePage(w.TabSheetRev);
    QListWidget* list = w.ListBoxRevRecipe;
    for (int i = 0; i < list->count(); ++i) {
        // Locating moves the recipe table to the item's recipe before the save handler runs. An
        // item whose recipe is not found is skipped, and the loop goes on with the next.
        if (!recipelist::LocateRecipe(*w.TableAutoProcRecipe, TFormAutoProc::ItemRecipeID(list->item(i))))
            continue;
        recipelist::SelectOnly(list, i);
        w.KyrBtnSaveRevImgClick(w.KyrBtnSaveRevImg);
    }
}

void AutoProcShiftSubDiesOfExecRecipes()
{
    if (!FormAutoProc)
        return;
    TFormAutoProc& w = *FormAutoProc;
    Table& r = *w.TableAutoProcRecipe;
    // A set, because several recipes can share a wafer: WaferInfoID 3, 3 and 5 lead to one shift
    // for 3 and one for 5.
    std::set<int32_t> wafers;
    QListWidget* list = w.ListBoxExecRecipe;
    for (int i = 0; i < list->count(); ++i)
        if (recipelist::LocateRecipe(r, TFormAutoProc::ItemRecipeID(list->item(i))))
            wafers.insert(r.FieldByName(QStringLiteral("WaferInfoID")).AsInteger());
    for (int32_t id : wafers)
        (void)w.ShiftSubDieSelection(id);
}

void AutoProcReleaseRecipeButtons()
{
    if (!FormAutoProc)
        return;
    FormAutoProc->KyrBtnNewRecipe->setDown(false);
    FormAutoProc->KyrBtnEditRecipe->setDown(false);
}

void AutoProcPlanningClosed()
{
    if (!FormAutoProc)
        return;
    TFormAutoProc& w = *FormAutoProc;
    // The same six controls that releaseRecipeButtons enables; here the New and Edit buttons are
    // not raised.
    const std::array<QWidget*, 6> controls { w.KyrBtnStart, w.KyrBtnNewRecipe, w.KyrBtnEditRecipe,
        w.KyrBtnLoadRecipe, w.ListBoxPlanRecipe, w.DBGridPlanSeq };
    for (QWidget* c : controls)
        c->setEnabled(true);
    // The first recipe becomes both the current row and the located record; an empty list leaves
    // both as they are.
    if (w.ListBoxPlanRecipe->count() > 0) {
        w.ListBoxPlanRecipe->setCurrentRow(0);
        w.LocateRecipe(TFormAutoProc::ItemRecipeID(w.ListBoxPlanRecipe->item(0)));
    }
}

void AutoProcShowPlanningPage()
{
    if (!FormAutoProc)
        return;
    FormAutoProc->PageControlFace->setActivePage(FormAutoProc->TabSheetPlan);
    // Called directly, so the page's show handler runs even if the plan page was already the
    // active one.
    FormAutoProc->TabSheetPlanShow(FormAutoProc);
}

void AutoProcClearRecipeLists()
{
    if (!FormAutoProc)
        return;
    for (QListWidget* l : { FormAutoProc->ListBoxPlanRecipe, FormAutoProc->ListBoxExecRecipe, FormAutoProc->ListBoxRevRecipe })
        l->clear();
}

int AutoProcPlanRecipeCount()
{
    return FormAutoProc ? FormAutoProc->ListBoxPlanRecipe->count() : 0;
}
