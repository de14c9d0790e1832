// The multi-slot manager drives the sample loader and the auto execution
// window over the marked slots of a cassette, against the robot peers and
// the simulated instrument.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QRegularExpression>

#include "autoproc/dialogs/MultiSlotsManagerForm.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/waferinfo/FormSetWaferInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/Grids.h"
#include "transfer/wafer/tests/WaferFixture.h"

namespace
{

// Each test runs the manager on windows it shares with the fixture: both robot links are connected
// in SetUp, while the manager itself is built per test by createManager or prepare, because its
// slot count and marks must be stored before it is constructed.
class MultiSlots : public WaferTest
{
protected:
    void SetUp() override
    {
        WaferTest::SetUp();
        createWindows();
        link().ConnectAll();
        ASSERT_TRUE(link().IsConnected());
        QDir().mkpath(KyrDataBaseFolder());
        FormAutoProc = new TFormAutoProc();
    }
    void TearDown() override
    {
        // Deletes the manager the test created last. A test that builds several has to delete the
        // earlier ones itself, since createManager overwrites the global pointer.
        delete FormMultiSlotsManager;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        WaferTest::TearDown();
    }
    static TFormMultiSlotsManager& manager() { return *FormMultiSlotsManager; }
    static void createManager(const QString& slotMap, int slotCount = 25)
    {
        TAutoProcPara& p = *FormAutoProc->AutoProcPara;
        // The count goes into the ini file and the marks into the parameters before the form
        // exists. Character i of the map stands for slot i + 1, so 24 zeros and a 1 mark slot 25.
        IniFile(p.Path()).WriteInteger(QStringLiteral("Auto Exec Option"), QStringLiteral("Slot Count"), slotCount);
        ASSERT_TRUE(p.SetSlotMapInfo(slotMap));
        FormMultiSlotsManager = new TFormMultiSlotsManager();
        FormMultiSlotsManager->DoCreate();
    }
    // One recipe with one point, left out of the runs (disabled): each slot's
    // run has its recipe and nothing to process.
    static void listOneRecipe()
    {
        ASSERT_TRUE(FormAutoProc->AppendNewRecipe());
        // The id is read from the record that AppendNewRecipe has just left current, so nothing
        // may move the table in between.
        const int id = FormAutoProc->TableAutoProcRecipe->FieldByName(QStringLiteral("RecipeID")).AsInteger();
        QVariantList point(autoproclayout::PointFields().size());
        point[0] = id;
        point[1] = id;
        point[2] = QStringLiteral("p");
        point[25] = static_cast<int>(autoproclayout::Disabled);
        FormAutoProc->TableAutoProcData->AppendRecord(point);
        // The run checks the list box and not the table; with an empty list Start is refused.
        FormAutoProc->AddRecipeToLists(id, QStringLiteral("R"));
    }
    // Slots taken from (loads) and put back into (unloads) the open cassette, in order.
    QStringList moves(const char* pattern) const
    {
        // The pattern needs one capture group, the two-digit slot. For "^MOV:TRANS/P1(\\d\\d)>" a
        // command that begins "MOV:TRANS/P102>" yields "02". Commands that do not match are passed
        // over, so the order of the rest is the order of the robot's moves.
        QStringList out;
        const QRegularExpression re(QString::fromLatin1(pattern));
        for (const QString& c : cassette_->Commands())
            if (const auto m = re.match(c); m.hasMatch())
                out << m.captured(1);
        return out;
    }
    void start()
    {
        // The handler reads the button's state to tell start from stop, so the state is set before
        // the direct call. The call returns when the run has ended, which lets the tests check
        // results right after it.
        manager().KyrBtnStartMulitiSlots->setDown(true);
        manager().KyrBtnStartMulitiSlotsClick(nullptr);
    }
    // Marks, pods and the map read as the operator would have them before a run.
    void prepare(std::initializer_list<int> samples, const QString& marks)
    {
        podWithHolderInSub(samples);
        commander().SetSamplePosition(0);
        FormSampleLoader->SlotScan();
        // The open cassette stands on its port, as the robot reports it.
        link().OpenCassettePresent = true;
        createManager(marks);
        listOneRecipe();
        // Cleared last, so that the commands of the scan do not count as moves of the run.
        cassette_->ClearRecord();
    }
};

// Row r of the grid shows slot count minus r: with 25 slots row 0 is slot 25 (index 24) and row 24
// is slot 1.
TEST_F(MultiSlots, TheSlotMapFollowsTheSlotCountAndTheTopCellIsTheHighestSlot)
{
    createManager(QString(24, QLatin1Char('0')) + QLatin1Char('1'));
    EXPECT_TRUE(manager().SlotMarked[24]);
    EXPECT_EQ(std::count(manager().SlotMarked.begin(), manager().SlotMarked.end(), true), 1);
    EXPECT_EQ(manager().StringGridSampleMap->Cells(0, 0), QStringLiteral("25"));
    EXPECT_EQ(manager().CellColors(0), std::make_pair(clWhite, clBlack));
    EXPECT_EQ(manager().CellColors(24), std::make_pair(clBlack, clWhite));
    // Clicking the top cell toggles slot 25 and stores the marks.
    manager().StringGridSampleMapSelectCell(0, 0);
    EXPECT_FALSE(manager().SlotMarked[24]);
    EXPECT_EQ(FormAutoProc->AutoProcPara->GetSlotMapInfo(), QString(25, QLatin1Char('0')));
    // The argument counts from 0: index 2 is slot 3, which stands in row 24 - 2 = 22.
    manager().SetCurrentSlot(2);
    EXPECT_EQ(manager().CellColors(22), std::make_pair(clLime, clBlack));
    // The auto execution window's "Open" shows the manager.
    FormAutoProc->KyrBtnOpenMultiSlotManager->Click();
    EXPECT_TRUE(manager().isVisible());
    delete FormMultiSlotsManager;

    createManager(QStringLiteral("1010000000000"), 13);
    EXPECT_EQ(manager().StringGridSampleMap->RowCount(), 13);
    // With 13 slots row 12 is slot 1, so the click removes the first mark of the map and leaves
    // the one on slot 3.
    manager().StringGridSampleMapSelectCell(0, 12);
    EXPECT_EQ(FormAutoProc->AutoProcPara->GetSlotMapInfo(), QStringLiteral("0010000000000"));
    delete FormMultiSlotsManager;

    testenv::dialogs().clear();
    // A count above 25 is not taken over: the grid stays at 25 rows and the user is told. The
    // dialogs are cleared first so that the message can only come from this creation.
    createManager(QStringLiteral("1"), 26);
    EXPECT_EQ(manager().StringGridSampleMap->RowCount(), 25);
    EXPECT_TRUE(testenv::dialogs().texts().contains(
        QStringLiteral("Specified slot count is too many. Please confirm specified slot count (AutoProcPara.ini).")));
}

TEST_F(MultiSlots, MarkedSlotsAreLoadedRunAndUnloadedInOrderAndAnEmptySlotIsSkipped)
{
    // Slots 2, 3 and 5 hold samples; 4 is marked but empty.
    prepare({ 2, 3, 5 }, QStringLiteral("0111100000000000000000000"));
    start();
    // Skipping the empty slot is silent; a dialog here would mean that it was treated as a failed
    // load.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('\n').toStdString();
    // A load names the pod slot before the ">", an unload after it. No transfer command names slot
    // 4, so the skip is decided before the robot is asked to move.
    EXPECT_EQ(moves("^MOV:TRANS/P1(\\d\\d)>"), (QStringList { "02", "03", "05" }));
    EXPECT_EQ(moves(">P1(\\d\\d)[;/]"), (QStringList { "02", "03", "05" }));
    EXPECT_EQ(manager().CurrentSlotNo, 5);
    EXPECT_FALSE(manager().KyrBtnStartMulitiSlots->Down());
    for (int s : { 2, 3, 5 })
        EXPECT_EQ(world_->Data().podSlot[0][s - 1].load(), 1) << s;
    EXPECT_FALSE(commander().IsStageAtTransferPosition());
}

TEST_F(MultiSlots, StopDuringTheRunEndsWithoutUnloading)
{
    prepare({ 2, 3 }, QStringLiteral("0110000000000000000000000"));
    // A thickness-controlled recipe files its run under the run date and the
    // slot; the operator releases Start while the first sample's recipe runs.
    Table& r = *FormAutoProc->TableAutoProcRecipe;
    r.Edit();
    r.FieldByName(QStringLiteral("ThickCtrlEnabled")).SetAsBoolean(true);
    r.Post();
    FormSetWaferInfo = new TFormSetWaferInfo();
    QStringList filed;
    // The slot box changes in the middle of the run, which gives the test a point at which to
    // release Start as the operator would. Blank texts and changes outside a run are ignored, so
    // each entry of the list stands for one filed run.
    QObject::connect(FormSetWaferInfo->ComboSlotID, &QComboBox::editTextChanged, [&filed](const QString& t) {
        if (t.isEmpty() || !manager().Running())
            return;
        filed << FormSetWaferInfo->ComboLotID->Text() + QLatin1Char('/') + t;
        manager().KyrBtnStartMulitiSlots->setDown(false);
        manager().KyrBtnStartMulitiSlotsClick(nullptr);
    });
    start();
    // Exactly one entry: slot 3 never reaches its recipe. The slot is written without a leading
    // zero.
    EXPECT_EQ(filed, QStringList { FormatDateTime(QStringLiteral("yyyymmdd"), Now()) + QStringLiteral("/2") });
    EXPECT_EQ(moves("^MOV:TRANS/P1(\\d\\d)>"), QStringList { "02" });
    EXPECT_TRUE(moves(">P1(\\d\\d)[;/]").isEmpty()) << "no unload after Stop";
    // Stop leaves the sample where the load put it, so the stage still reports the transfer
    // position, unlike after a complete run.
    EXPECT_TRUE(commander().IsStageAtTransferPosition());
    EXPECT_FALSE(manager().KyrBtnStartMulitiSlots->Down());
    // The connected lambda holds a reference to the local list, so the window has to go before the
    // test function returns.
    delete FormSetWaferInfo;
    FormSetWaferInfo = nullptr;
}

TEST_F(MultiSlots, ALoadThatLeavesNoSampleEndsTheRunWithTheSlotNamed)
{
    prepare({ 3, 4 }, QStringLiteral("0011000000000000000000000"));
    // The robot refuses the transfer out of slot 3. The run must notice that no sample arrived and
    // stop, even though slot 4 is marked and filled.
    cassette_->AddFault(QStringLiteral("nak"), QStringLiteral("MOV:TRANS/P103"));
    start();
    EXPECT_TRUE(testenv::dialogs().texts().contains(
        QStringLiteral("Sample of slot 3 was not loaded. Multi slots execution is stopped.")))
        << testenv::dialogs().texts().join('\n').toStdString();
    EXPECT_TRUE(moves("^MOV:TRANS/P1(04)>").isEmpty()) << "the next slot is not tried";
    EXPECT_FALSE(manager().KyrBtnStartMulitiSlots->Down());
}

TEST_F(MultiSlots, ALoaderThatNeverFinishesEndsTheRunAfterThirtyMinutes)
{
    prepare({ 2 }, QStringLiteral("01"));
    // A loader whose Load never comes up again (a silent robot is the
    // loader's own to time out).
    FormSampleLoader->BtnLoad->OnClick = nullptr;
    // Taken before Start, so the measured time covers the whole wait for the loader.
    const int64_t began = GetTickCount();
    start();
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral(
        "Sample loading of slot 2 did not finish in 30 minutes. Multi slots execution is stopped.")))
        << testenv::dialogs().texts().join('\n').toStdString();
    EXPECT_GE(GetTickCount() - began, TFormMultiSlotsManager::kTransferBoundMs);
    EXPECT_FALSE(manager().KyrBtnStartMulitiSlots->Down());
}

TEST_F(MultiSlots, ChecksBeforeTheRunRefuseWithTheirMessages)
{
    prepare({ 2 }, QStringLiteral("01"));
    FormAutoProc->ListBoxExecRecipe->clear();
    start();
    // value(0) gives an empty string when no dialog came up, so a missing refusal fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(testenv::dialogs().texts().value(0), QStringLiteral("Recipe is nothing. Please load the recipe for auto execution."));
    // A recipe is listed again so that the second refusal can only come from the missing cassette.
    listOneRecipe();
    testenv::dialogs().clear();
    link().OpenCassettePresent = false;
    start();
    EXPECT_EQ(testenv::dialogs().texts().value(0), QStringLiteral("Cassette folder is nothing. Please confirm cassette position."));
    // The record was last cleared in prepare, so this covers both refusals: neither sent the robot
    // a command.
    EXPECT_TRUE(cassette_->Commands().isEmpty());
}

} // namespace
