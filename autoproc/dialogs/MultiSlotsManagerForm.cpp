/*
 * Runs the auto execution list over the marked slots of one cassette, from a Start button and a
 * one-column slot grid built in code. Slot marks load from the automatic-processing parameters, a
 * click on a cell toggles one, and each toggle is stored at once. The run lives inside the
 * button's click handler: it checks the cassette, then for each slot loads, runs the sequence and
 * unloads. Its waits let messages through, so a second press can raise StopRequested, which the
 * loops test between steps. The slot arrays count from slot 1 at index 0, while grid row 0 shows
 * the highest slot.
 */
#include "autoproc/dialogs/MultiSlotsManagerForm.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidgetItem>

#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/TransferWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/StopDialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "process_view/FactoryForm.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"

TFormMultiSlotsManager* FormMultiSlotsManager = nullptr;

namespace multislots
{
constexpr int kRowHeight = 24;
constexpr int kWaitSliceMs = 100;


// Null without the auto execution window or its parameters, so callers fall back on defaults or
// skip the store.
TAutoProcPara* para()
{
    return FormAutoProc ? FormAutoProc->AutoProcPara.get() : nullptr;
}

// Held on for the length of a run; without an ion column control nothing happens.
void setPendingAutoOff(bool on)
{
    if (TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl())
        ion->PendingAutoOff = on;
}
} // namespace multislots

TFormMultiSlotsManager::TFormMultiSlotsManager(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMultiSlotsManager"));
    setWindowTitle(QStringLiteral("Multi Slot Manager"));
    setStayOnTop(true);
    setNoBorderIcons();
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(19);
    setFont(f);
    PanelSlotCtrl = new TPanel(this);
    PanelSlotCtrl->setObjectName(QStringLiteral("PanelSlotCtrl"));
    PanelSlotCtrl->setGeometry(0, 0, 108, 48);
    KyrBtnStartMulitiSlots = new TKyrBtn(PanelSlotCtrl);
    KyrBtnStartMulitiSlots->setObjectName(QStringLiteral("KyrBtnStartMulitiSlots"));
    KyrBtnStartMulitiSlots->setCaption(QStringLiteral("Start"));
    // The button must stay down during a run and be able to come up again, since its Down state
    // separates start from stop.
    KyrBtnStartMulitiSlots->setGroupIndex(1);
    KyrBtnStartMulitiSlots->setAllowAllUp(true);
    KyrBtnStartMulitiSlots->setGeometry(4, 4, 100, 40);
    KyrBtnStartMulitiSlots->OnClick = [this](QObject* s) { KyrBtnStartMulitiSlotsClick(s); };
    PanelSlotDisplay = new TPanel(this);
    PanelSlotDisplay->setObjectName(QStringLiteral("PanelSlotDisplay"));
    StringGridSampleMap = new TStringGrid(PanelSlotDisplay);
    StringGridSampleMap->setObjectName(QStringLiteral("StringGridSampleMap"));
    StringGridSampleMap->setFixedCols(0);
    StringGridSampleMap->setFixedRows(0);
    StringGridSampleMap->setColCount(1);
    StringGridSampleMap->setRowCount(kMaxSlots);
    StringGridSampleMap->setDefaultColWidth(100);
    StringGridSampleMap->setDefaultRowHeight(multislots::kRowHeight);
    StringGridSampleMap->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridSampleMap->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridSampleMap->horizontalHeader()->hide();
    StringGridSampleMap->verticalHeader()->hide();
    StringGridSampleMap->OnSelectCell = [this](QObject*, int c, int r, bool&) { StringGridSampleMapSelectCell(c, r); };
    // Each row takes its height plus one pixel: 25 rows of 24 + 1 give 625, so the form ends up 48
    // + 625 + 4 = 677 high. LoadSlotMap changes the heights by the same step.
    const int gridHeight = kMaxSlots * (multislots::kRowHeight + 1);
    PanelSlotDisplay->setGeometry(0, 48, 108, gridHeight + 4);
    StringGridSampleMap->setGeometry(2, 2, 104, gridHeight);
    resize(108, 48 + gridHeight + 4);
    drawGrid();
}

TFormMultiSlotsManager::~TFormMultiSlotsManager()
{
    StopRequested = true;
    // Destroying some other instance leaves the global pointer alone.
    if (FormMultiSlotsManager == this)
        FormMultiSlotsManager = nullptr;
}

bool TFormMultiSlotsManager::Running() const
{
    // Turns false as soon as the button is released, even while runSlots is still on its way out.
    return running_ && KyrBtnStartMulitiSlots->Down();
}

void TFormMultiSlotsManager::FormCreate(QObject*)
{
    move(684, 28);
    // Cleared before loading, because LoadSlotMap sets just the marks its stored text covers.
    SlotMarked.fill(false);
    SlotCurrent.fill(false);
    CurrentSlotNo = -1;
    LoadSlotMap();
}

void TFormMultiSlotsManager::LoadSlotMap()
{
    TAutoProcPara* p = multislots::para();
    const int n = p ? p->GetSlotCount() : kMaxSlots;
    // The mark arrays have 25 places; a larger count is reported and the grid stays as it was.
    if (n > kMaxSlots) {
        ErrorAtStopPosition(
            QStringLiteral("Specified slot count is too many. Please confirm specified slot count (AutoProcPara.ini)."));
        return;
    }
    const int rows = std::max(n, 0);
    // Grid, panel and form move by the same number of pixels. Going from 25 rows to 13 gives (13 -
    // 25) * 25 = -300.
    const int grow = (rows - StringGridSampleMap->RowCount()) * (multislots::kRowHeight + 1);
    StringGridSampleMap->setRowCount(rows);
    StringGridSampleMap->resize(StringGridSampleMap->width(), StringGridSampleMap->height() + grow);
    PanelSlotDisplay->resize(PanelSlotDisplay->width(), PanelSlotDisplay->height() + grow);
    resize(width(), height() + grow);
    // The first character belongs to slot 1. With "101", slots 1 and 3 are marked and slot 2 is
    // not; slots past the end of the text keep their marks.
    const QString map = p ? p->GetSlotMapInfo() : QString();
    for (int i = 1; i <= rows && i <= map.size(); ++i)
        SlotMarked[i - 1] = map.at(i - 1) == QLatin1Char('1');
    drawGrid();
}

void TFormMultiSlotsManager::SaveSlotMap()
{
    // One character per grid row, slot 1 first, which is the order LoadSlotMap reads.
    QString map;
    for (int s = 1; s <= StringGridSampleMap->RowCount(); ++s)
        map += s <= kMaxSlots && SlotMarked[s - 1] ? QLatin1Char('1') : QLatin1Char('0');
    if (TAutoProcPara* p = multislots::para())
        (void)p->SetSlotMapInfo(map);
}

void TFormMultiSlotsManager::StringGridSampleMapSelectCell(int, int row)
{
    // The highest slot is at the top: of 25 rows, row 0 is slot 25 and row 24 is slot 1.
    const int s = StringGridSampleMap->RowCount() - row;
    if (s < 1 || s > kMaxSlots)
        return;
    SlotMarked[s - 1] = !SlotMarked[s - 1];
    // The current colour hides the mark's colour, so it is dropped here to let the operator see
    // the toggle.
    SlotCurrent[s - 1] = false;
    SaveSlotMap();
    drawGrid();
}

std::pair<TColor, TColor> TFormMultiSlotsManager::CellColors(int row) const
{
    const int s = StringGridSampleMap->RowCount() - row;
    if (s > kMaxSlots || s < 1)
        return { clGray, clSilver };
    // The current slot wins over its mark; a marked slot is white, an unmarked one black.
    if (SlotCurrent[s - 1])
        return { clLime, clBlack };
    return SlotMarked[s - 1] ? std::pair { clWhite, clBlack } : std::pair { clBlack, clWhite };
}

void TFormMultiSlotsManager::drawGrid()
{
    const int rows = StringGridSampleMap->RowCount();
    for (int r = 0; r < rows; ++r) {
        // The text is set before the item is fetched, and a cell without an item is left
        // uncoloured.
        StringGridSampleMap->setCells(0, r, QString::number(rows - r));
        QTableWidgetItem* item = StringGridSampleMap->item(r, 0);
        if (!item)
            continue;
        const auto [back, text] = CellColors(r);
        item->setBackground(QBrush(ColorToQColor(back)));
        item->setForeground(QBrush(ColorToQColor(text)));
        item->setTextAlignment(Qt::AlignCenter);
    }
}

void TFormMultiSlotsManager::SetCurrentSlot(int index)
{
    // Takes the index from 0, not the slot number; one slot at a time is current.
    if (index < 0 || index >= kMaxSlots)
        return;
    SlotCurrent.fill(false);
    SlotCurrent[index] = true;
    drawGrid();
}

void TFormMultiSlotsManager::WaitMs(int64_t ms)
{
    if (ms <= 0)
        return;
    // Waits in slices of 100 ms, so a stop request ends a long wait after the slice in progress.
    // The total can run over by part of a slice.
    const int64_t start = GetTickCount();
    while (!StopRequested && GetTickCount() - start < ms)
        WaitWithMessages(multislots::kWaitSliceMs);
}

void TFormMultiSlotsManager::KyrBtnStartMulitiSlotsClick(QObject*)
{
    if (KyrBtnStartMulitiSlots->Down()) {
        // The run stays inside this handler; a press during it is a release.
        if (!running_)
            runSlots();
        return;
    }
    // The button came up: the flag ends the slot loop and its waits, and the abort ends a sequence
    // that may be running inside the loop.
    StopRequested = true;
    if (FormAutoProc)
        FormAutoProc->AbortSequence();
}

bool TFormMultiSlotsManager::sampleOnRoute() const
{
    // Used before the run, where a sample on the way forbids a start, and after each unload, where
    // it shows that the sample did not leave.
    return FormRobotCommander
        && (FormRobotCommander->IsStageAtTransferPosition() || FormRobotCommander->IsSampleInIOChamber());
}

// Checks run from the recipe list to the cassette and then the route, and the first failure gives
// the message. On success pod holds the sample position that the slot calls of the run need.
bool TFormMultiSlotsManager::checkStart(int& pod)
{
    if (AutoProcExecRecipeCount() == 0) {
        ErrorAtStopPosition(QStringLiteral("Recipe is nothing. Please load the recipe for auto execution."));
        return false;
    }
    if (!FormRobotCommander || !FormRobotControllerForRorze || !FormSampleLoader) {
        ErrorAtStopPosition(QStringLiteral("Cassette folder is nothing. Please confirm cassette position."));
        return false;
    }
    pod = FormRobotCommander->GetSamplePosition();
    const TFormRobotControllerForRorze& robot = *FormRobotControllerForRorze;
    // Position 0 needs the open cassette and position 1 the FOUP.
    if ((pod == 0 && !robot.OpenCassettePresent) || (pod == 1 && !robot.FoupCassettePresent)) {
        ErrorAtStopPosition(QStringLiteral("Cassette folder is nothing. Please confirm cassette position."));
        return false;
    }
    if (robot.GetCassetteState(pod) < 0) {
        ErrorAtStopPosition(QStringLiteral("Sample is nothing in the cassette folder. Please confirm cassette position."));
        return false;
    }
    if (sampleOnRoute()) {
        ErrorAtStopPosition(QStringLiteral("Sample is exsiting on the loading route, Please unload the sample."));
        return false;
    }
    return true;
}

// True means only that the loader has finished or a stop was requested. Callers therefore test
// StopRequested as well, and check for themselves where the sample is.
bool TFormMultiSlotsManager::transfer(bool load, const char* what, int slot)
{
    StartLoaderTransfer(load);
    const int64_t start = GetTickCount();
    while (LoaderTransferRunning(load) && !StopRequested) {
        // Measured from the start of the transfer and tested about every half second: 30 * 60 *
        // 1000 = 1800000 ms.
        if (GetTickCount() - start >= kTransferBoundMs) {
            ErrorAtStopPosition(QStringLiteral("Sample %1 of slot %2 did not finish in 30 minutes. "
                                                "Multi slots execution is stopped.")
                                     .arg(QLatin1String(what))
                                     .arg(slot));
            return false;
        }
        WaitMs(500);
    }
    WaitMs(500);
    return true;
}

void TFormMultiSlotsManager::runSlots()
{
    // Set before anything that handles messages, so that a press during the run does not enter a
    // second one.
    running_ = true;
    multislots::setPendingAutoOff(true);
    StopRequested = false;
    int pod = -1;
    if (checkStart(pod)) {
        SlotCurrent.fill(false);
        drawGrid();
        RunLoaderSlotScanHandler();
        RunDate = FormatDateTime(QStringLiteral("yyyymmdd"), Now());
        // Goes from slot 1 upwards. Unmarked slots and slots whose state is not 1 are skipped
        // without ending the run.
        for (int i = 0; i < StringGridSampleMap->RowCount() && i < kMaxSlots; ++i) {
            if (!SlotMarked[i])
                continue;
            if (StopRequested || !FormAutoProc || !FormRobotControllerForRorze)
                break;
            if (FormRobotControllerForRorze->GetSlotState(pod, i) != 1)
                continue;
            const int slot = i + 1;
            CurrentSlotNo = slot;
            SetCurrentSlot(i);
            FormRobotControllerForRorze->SetSelectedSlot(pod, i);
            WaitMs(500);
            // The wait may have taken in a stop; leaving here keeps the loader from starting.
            if (StopRequested)
                break;
            // A stop during loading also leaves the loop, so no sequence starts on a sample whose
            // loading was interrupted.
            if (!transfer(true, "loading", slot) || StopRequested)
                break;
            if (!FormRobotCommander->IsStageAtTransferPosition()) {
                // The loader reported its own failure; the run names the slot
                // so that the operator knows where the cassette stands.
                ErrorAtStopPosition(
                    QStringLiteral("Sample of slot %1 was not loaded. Multi slots execution is stopped.").arg(slot));
                break;
            }
            StartMainAutoProc();
            AutoProcShowExecutionPage();
            WaitMs(500);
            AutoProcStartSequence();
            // A stop during the sequence ends the run before the unload is started.
            if (StopRequested)
                break;
            if (!transfer(false, "unloading", slot) || StopRequested)
                break;
            // Loading the next slot needs a free route, so a sample still on it ends the run.
            if (sampleOnRoute()) {
                ErrorAtStopPosition(QStringLiteral("Sample of slot %1 is still on the loading route. "
                                                    "Multi slots execution is stopped.")
                                         .arg(slot));
                break;
            }
        }
    }
    // Reached by every way out of the checks and the loop, so the flag, the running state and the
    // button are reset after a failure too.
    multislots::setPendingAutoOff(false);
    running_ = false;
    KyrBtnStartMulitiSlots->setDown(false);
}
