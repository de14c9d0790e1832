/*
 * Checks how the window answers questions about recipes and the current run, and how wafer-map
 * recipes get their points from the die and sub-die selection. Other units reach the run through
 * free functions that go by the global FormAutoProc and fall back to fixed answers when it is
 * null. The WaferMapRecipe tests put the auto execution and planning windows over the linkage and
 * wafer-information windows: dies are selected in the linkage map, sub-dies in the active-die
 * window, and BuildRecipePoints turns both into point records.
 */
#include <gtest/gtest.h>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/ProcessView.h"
#include "linkage/waferinfo/tests/WaferInfoFixture.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "transfer/gas/GasGunData.h"

using autoprocfixture::AutoProcWindow;

TEST_F(AutoProcWindow, NameSearchesCompareExactlyAndLeaveTheTableWhereTheyStopped)
{
    newRecipe(QStringLiteral("Alpha"));
    newRecipe(QStringLiteral("Beta"));
    // Alpha has key 0 and Beta key 1. A recipe's own name does not count as used by another, so
    // Alpha is free for recipe 0 but taken for recipe 1. The lower-case spelling matches nothing.
    const struct {
        int recipeID;
        const char* name;
        bool usedByOther;
        bool exists;
    } cases[] = { { 0, "Alpha", false, true }, { 1, "Alpha", true, true }, { 0, "alpha", false, false },
        { 5, "Gamma", false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w().IsRecipeNameUsedByOther(c.recipeID, QLatin1String(c.name)), c.usedByOther);
        EXPECT_EQ(w().RecipeNameExists(QLatin1String(c.name)), c.exists);
    }
    // The last search was for Gamma, which ran through the whole table. After a failed search the
    // current record is therefore not a match, and the same goes for LocateRecipe(77) below.
    EXPECT_EQ(recipes().FieldByName("Name").AsString(), "Beta") << "no match: on the last record";
    EXPECT_FALSE(w().RecipeGroupNameExists(QStringLiteral("Alpha")));
    w().LocateRecipe(0);
    EXPECT_EQ(recipes().FieldByName("Name").AsString(), "Alpha");
    w().LocateRecipe(77);
    EXPECT_EQ(recipes().FieldByName("Name").AsString(), "Beta");
}

TEST_F(AutoProcWindow, TheMeasurementLookupsNameThePointAndGiveDieNumbersOnlyInAWaferMapRun)
{
    EXPECT_EQ(w().GetRecipeName(), "None");
    EXPECT_EQ(w().GetRecipeDataFolder(), "None");
    newRecipe(QStringLiteral("Run"));
    points().AppendRecord({ 0, 0, QStringLiteral("ProcID:  3 (  1,  0)") });
    EXPECT_EQ(w().GetRecipeName(), "ProcID:  3 (  1,  0)") << "the point's name, not the recipe's";
    // The die numbers are set directly, as no run takes place. The getters hold them back until
    // two conditions are met, tested one after the other: the Start button is down, and the recipe
    // has type 2.
    w().DieNoX = 4;
    w().SubDieNoY = 2;
    EXPECT_EQ(w().GetDieNoX(), 0) << "no run";
    w().KyrBtnStart->setDown(true);
    EXPECT_EQ(w().GetDieNoX(), 0) << "an Each Position recipe";
    recipes().Edit();
    recipes().FieldByName("RecipeType").SetAsInteger(2);
    recipes().Post();
    EXPECT_EQ(w().GetDieNoX(), 4);
    EXPECT_EQ(w().GetSubDieNoY(), 2);
    // The button is raised again so that the window is not torn down in the state of a run.
    w().KyrBtnStart->setDown(false);
}

TEST_F(AutoProcWindow, OtherUnitsReadTheRunAndTheSlantOptionThroughItsHeaderAndItsAbsenceAsNone)
{
    newRecipe(QStringLiteral("Run"));
    points().AppendRecord({ 0, 0, QStringLiteral("ProcID:  3 (  1,  0)") });
    recipes().Edit();
    recipes().FieldByName("RecipeType").SetAsInteger(2);
    recipes().Post();
    w().DieNoX = 4;
    w().SubDieNoY = 2;
    // These values are set through the window but must also reach the parameter file, since the
    // end of the test reads them back without the window.
    ASSERT_TRUE(w().AutoProcPara->SetUseSlantOffsetForAll(true));
    ASSERT_TRUE(w().AutoProcPara->SetSlantOffsetValue(-0.125));
    EXPECT_FALSE(AutoProcRunning());
    w().KyrBtnStart->setDown(true);
    EXPECT_TRUE(AutoProcRunning());
    EXPECT_EQ(AutoProcStartButton(), w().KyrBtnStart);
    EXPECT_EQ(AutoProcRecipeName(), w().GetRecipeName());
    EXPECT_EQ(AutoProcPatternName(), w().GetPatternName());
    EXPECT_EQ(AutoProcDieNoX(), 4);
    EXPECT_EQ(AutoProcSubDieNoY(), 2);
    EXPECT_EQ(AutoProcPointTable(), FormAutoProc->TableAutoProcData.get());
    const std::optional<AutoProcSlantOption> slant = AutoProcWindowSlantOption();
    // The optional is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(slant);
    EXPECT_TRUE(slant->useForAll);
    EXPECT_DOUBLE_EQ(slant->value, -0.125);
    w().KyrBtnStart->setDown(false);

    // Without the window: no run, "None", die 0, pre-smoothing on, and the
    // slant option read from the same parameter file.
    TFormAutoProc* window = FormAutoProc;
    // Only the global pointer is cleared; the window lives on in the local one. No assertion that
    // could leave the test early stands between here and the line that restores it, so the
    // teardown still finds the window to delete.
    FormAutoProc = nullptr;
    EXPECT_FALSE(AutoProcRunning());
    EXPECT_EQ(AutoProcStartButton(), nullptr);
    EXPECT_EQ(AutoProcParameters(), nullptr);
    EXPECT_EQ(AutoProcRecipeName(), "None");
    EXPECT_EQ(AutoProcPatternName(), "None");
    EXPECT_EQ(AutoProcRecipeDataFolder(), "None");
    EXPECT_EQ(AutoProcDieNoX(), 0);
    EXPECT_TRUE(AutoProcPreSmoothing());
    EXPECT_FALSE(AutoProcWindowSlantOption());
    // An empty optional means that there is no window to ask, which is not the same as an option
    // that is off. The file then gives the values stored above.
    const AutoProcSlantOption file = AutoProcSlantOptionFromFile();
    EXPECT_TRUE(file.useForAll);
    EXPECT_DOUBLE_EQ(file.value, -0.125);
    FormAutoProc = window;
}

namespace recipelookupstest
{
// The linkage, wafer-information and active-die windows on the simulated
// instrument, with the auto execution and planning windows over them.
class WaferMapRecipe : public waferinfo_fixture::WaferInfoWindows
{
protected:
    void SetUp() override
    {
        WaferInfoWindows::SetUp();
        FormAutoProc = new TFormAutoProc();
        FormProcPlanning = new TFormProcPlanning();
        // Each die gets two columns and five rows of sub-dies. Numbers run along a row first:
        // sub-die 3 is column 3 % 2 = 1 in row 3 / 2 = 1.
        active().InitSubDies(2, 5);
        // All dies are deselected so that a test starts from its own selection only.
        for (int d = 0; d < dies(); ++d)
            linkMap().SetDieSelect(d, false);
    }
    void TearDown() override
    {
        // The access functions may refer to objects local to the test body, which are gone by now,
        // so they are removed before the windows are destroyed.
        SetProcessViewAccess({});
        delete FormProcPlanning;
        FormProcPlanning = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        WaferInfoWindows::TearDown();
    }
    static TFormAutoProc& w() { return *FormAutoProc; }
    static TSubDieMap& subDies(int die) { return active().SubDieMapList.Items[static_cast<size_t>(die)]; }
    // Lists the active sub-dies in rising order, so a test can compare the result with a plain
    // list. The die number is cast to an unsigned index and must not be negative.
    static std::vector<int> selectedSubDies(int die)
    {
        std::vector<int> out;
        for (int s = 0; s < subDies(die).Count; ++s)
            if (subDies(die).GetActive(s))
                out.push_back(s);
        return out;
    }
    // Appends a recipe and builds its points, so the first call in a test makes recipe 0 and the
    // second recipe 1. A failed ASSERT leaves only this function, not the test that called it.
    static void build()
    {
        ASSERT_TRUE(w().AppendNewRecipe());
        Table proc;
        ASSERT_TRUE(procdata::OpenTable(proc));
        // The pattern record is added once and reused by a second build. Its last value, 0.25, is
        // the Z that the points must carry.
        if (proc.IsEmpty())
            proc.AppendRecord({ 1, QStringLiteral("p"), 0.0, 0.0, 0.25 });
        FormProcPlanning->ProcSelected = { true };
        w().KyrBtnNewRecipe->setDown(true);
        ASSERT_TRUE(w().BuildRecipePoints(2));
    }
    // Reads the points of all recipes and filters them here, whatever recipe is current. The tests
    // use the column positions: 1 is the name, 2 to 4 the stage position, 5 and 6 the steps.
    static std::vector<QVariantList> pointsOf(int recipeID)
    {
        std::vector<QVariantList> out;
        for (const QVariantList& r : autoprocfixture::allPoints(
                 { "RecipeID", "Name", "StgX", "StgY", "StgZ", "StepX", "StepY" }))
            if (r[0].toInt() == recipeID)
                out.push_back(r);
        return out;
    }
};
} // namespace recipelookupstest

using recipelookupstest::WaferMapRecipe;

TEST_F(WaferMapRecipe, PointsAreMadeForTheSelectedSubDiesOfTheSelectedDies)
{
    TRect rect;
    const int origin = linkMap().FindDieAt(5.0, 1.0, rect);
    ASSERT_GE(origin, 0);
    build();
    // No die was selected: the die at the origin is, in every map.
    EXPECT_TRUE(linkMap().GetDieSelect(origin));
    EXPECT_TRUE(active().DefectMap->GetDieSelect(origin));
    // Dies are numbered row by row. With 10 columns, for example, die 23 would be column 3 in row
    // 2.
    const int cx = origin % linkMap().GetCountX();
    const int cy = origin / linkMap().GetCountX();
    auto pts = pointsOf(0);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0][1].toString(),
        QString::asprintf("Die(%2d,%2d)-(%2d,%2d)", linkMap().GetStartX() + cx, linkMap().GetStartY() + cy - 1, 0, 0));
    EXPECT_DOUBLE_EQ(pts[0][2].toDouble(), linkMap().GetDieLeft(origin));
    EXPECT_DOUBLE_EQ(pts[0][3].toDouble(), linkMap().GetDieBottom(origin));
    EXPECT_DOUBLE_EQ(pts[0][4].toDouble(), 0.25) << "Z of the pattern";
    // The steps hold the plain column and row of the map, while the name above adds the map's
    // start numbers to them and takes one off the row.
    EXPECT_EQ(pts[0][5].toInt(), cx);
    EXPECT_EQ(pts[0][6].toInt(), cy);
    EXPECT_EQ(selectedSubDies(origin), std::vector<int> { 0 }) << "a die without sub-dies gets sub-die 0";

    const int other = origin + 1;
    ASSERT_TRUE(linkMap().GetDieEnable(other));
    linkMap().SetDieSelect(other, true);
    subDies(other).SetActive(1, true);
    subDies(other).SetActive(3, true);
    // The first build left sub-die 0 of the origin die active, so this one gives three points: one
    // there and two for the sub-dies chosen in the neighbouring die.
    build();
    pts = pointsOf(1);
    ASSERT_EQ(pts.size(), 3u);
    const double left = linkMap().GetDieLeft(other);
    const double bottom = linkMap().GetDieBottom(other);
    EXPECT_TRUE(pts[2][1].toString().endsWith("-( 1, 1)"));
    // Sub-die 1 is column 1 of row 0, one sub-die width of 5.0 to the right. Sub-die 3 is in the
    // same column one row higher, which adds the height of 2.0.
    EXPECT_DOUBLE_EQ(pts[1][2].toDouble(), left + 5.0);
    EXPECT_DOUBLE_EQ(pts[1][3].toDouble(), bottom);
    EXPECT_DOUBLE_EQ(pts[2][2].toDouble(), left + 5.0);
    EXPECT_DOUBLE_EQ(pts[2][3].toDouble(), bottom + 2.0);
}

TEST_F(WaferMapRecipe, AShiftMovesEverySelectedSubDieOneUpAndStoresTheWaferInformation)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Shifted")));
    const int a = firstDie(true);
    const int b = a + 1;
    for (const int d : { a, b })
        linkMap().SetDieSelect(d, true);
    subDies(a).SetActive(2, true);
    subDies(a).SetActive(3, true);
    // The last sub-die has no place to move to, which makes die b the case that ends up empty.
    subDies(b).SetActive(subDies(b).Count - 1, true);
    info().SaveWaferInfo();
    const QDateTime before = table().FieldByName("DateTime").AsDateTime();
    // The clock is moved on by five seconds so that the time stored by the shift is later than the
    // one just read.
    testenv::clock().advance(5000);

    // Numbers below and above the valid range are refused with false; the valid call that follows
    // still finds the selection as it was saved.
    EXPECT_FALSE(w().ShiftSubDieSelection(-1));
    EXPECT_FALSE(w().ShiftSubDieSelection(99));
    ASSERT_TRUE(w().ShiftSubDieSelection(0));
    // Sub-dies 2 and 3 are neighbours, and the expected outcome is 4 alone: they do not stay a
    // pair.
    EXPECT_EQ(selectedSubDies(a), std::vector<int> { 4 });
    EXPECT_TRUE(selectedSubDies(b).empty()) << "past the last sub-die is dropped";
    EXPECT_GT(table().FieldByName("DateTime").AsDateTime(), before);
    // Stored: loading the wafer information again gives the same.
    subDies(a).SetActive(4, false);
    // The selection in memory was just cleared, so sub-die 4 can only come back from the stored
    // record.
    info().LoadWaferInfo();
    EXPECT_EQ(selectedSubDies(a), std::vector<int> { 4 });
}

TEST_F(WaferMapRecipe, AStuckInjectorEndsTheGasGunWaitAfterFiftyOneTries)
{
    TGasGunData gas;
    gas.SetGunPort(2);
    ProcessViewAccess access;
    // The function returns the address of the local gas object, so it may be used only while this
    // test runs; the fixture's teardown removes it.
    access.CurrentGas = [&gas] { return &gas; };
    SetProcessViewAccess(std::move(access));
    struct Case {
        bool stuck;
        bool answer;
    };
    for (const Case c : { Case { false, true }, Case { true, false } }) {
        SCOPED_TRACE(c.stuck);
        // The drive works without delay at the start of each case, so the gun can reach its lower
        // position first. Only then is it made to stick, with -1, for the raise under test.
        SimInstrument::instance().setGasDriveDelay(0);
        gas.SetGunDown(true);
        WaitWithMessages(SimInstrument::kGasGunTravelMs + 4000);
        ASSERT_TRUE(gas.IsGunDown());
        SimInstrument::instance().setGasDriveDelay(c.stuck ? -1 : 0);
        testenv::dialogs().clear();
        const int64_t start = GetTickCount();
        EXPECT_EQ(w().RaiseGasGunAndWait(), c.answer);
        const int64_t waited = GetTickCount() - start;
        if (c.stuck) {
            EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Gas Injector Moving Error !" });
            // 51 tries of 200 ms each take at least 10200 ms. The upper limit adds 4000 ms, so the
            // wait must end before 14200 ms.
            EXPECT_GE(waited, 51 * 200);
            EXPECT_LT(waited, 51 * 200 + 4000) << "the valve pacing aside";
        } else {
            EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
            EXPECT_FALSE(gas.IsGunDown());
        }
    }
    // The simulated instrument is a single shared object; a drive left stuck would carry over into
    // later tests.
    SimInstrument::instance().setGasDriveDelay(0);
}

TEST_F(WaferMapRecipe, APressOnTheActiveDieMapAndLoadedDieFlagsReachThePlanningMap)
{
    TDefectMap& planning = *FormProcPlanning->DefectMap;
    planning.SetWaferDataSource(linkMap().WaferDataSource());
    planning.SetDieMapDataSource(linkMap().DieMapDataSource());
    planning.Reload();
    // Both maps must have the same number of dies, because the test uses one die number for both.
    ASSERT_EQ(planning.GetCountX() * planning.GetCountY(), dies());
    const int on = firstDie(true);
    ASSERT_GE(on, 0);
    TDefectMap& own = *active().DefectMap;
    own.Reload();
    // Half a pitch is added in each direction to press the middle of the die and not its corner,
    // which it shares with its neighbours.
    active().MapPressAt(own.GetDieLeft(on) + own.DiePitchX() / 2.0, own.GetDieBottom(on) + own.DiePitchY() / 2.0);
    EXPECT_TRUE(planning.GetDieSelect(on));
    // Select All reaches the linkage and main maps only.
    const int other = [&] {
        // Finds an enabled die that the press did not touch, or -1 if there is none. If it were
        // selected in the planning map afterwards, Select All would have put it there.
        for (int d = on + 1; d < dies(); ++d)
            if (own.GetDieEnable(d))
                return d;
        return -1;
    }();
    ASSERT_GE(other, 0);
    active().BtnSelectAllClick(nullptr);
    EXPECT_FALSE(planning.GetDieSelect(other));
}
