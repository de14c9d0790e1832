/*
 * These tests check the calculations behind the process data of an area, mostly without a dialog:
 * depth, dose and sheet resistance from the rate tables, scan overlap from the beam current, slice
 * feed and step, and the codes behind the type choices. Most of the functions work on a TProcParam
 * in place and report through their return value, so the tests preset fields to values that a
 * correct call must overwrite or must leave alone. The tests of whole areas use a real editor,
 * where a changed record takes effect only once it is handed back to its area.
 */
#include <gtest/gtest.h>

#include "processing/KYRProcArea.h"
#include "processing/ProcDataCalc.h"
#include "processing/tests/AreaTestHelpers.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

namespace procdatacalctest
{
// Etching: Si at 0.25 um per dose unit plain, 0.1 with the G.A.E. gas XeF2.
// Deposition: "C" (thickness rates 0.5) and "W" (sheet-resistance rate 20).
class ProcDataCalcTest : public ::testing::Test
{
protected:
    // The rates are simple numbers so that the expected values can be worked out by hand. Etch and
    // deposition have separate tables, each told its mode before anything is added to it.
    void SetUp() override
    {
        etch.SetEtch(true);
        depo.SetEtch(false);
        etch.AddMaterial(QStringLiteral("Si"), 0.25);
        TGasGunData* xef2 = etch.AddGas();
        xef2->GasName = QStringLiteral("XeF2");
        // The gas carries its own rate per material as "name=value" text, so XeF2 can give Si
        // another rate than the plain material entry does.
        xef2->ProcRates << QStringLiteral("Si=0.1");
        addDepoGas(QStringLiteral("C"), 0.5, false);
        addDepoGas(QStringLiteral("W"), 2.0, true);
    }
    void addDepoGas(const QString& name, double rate, bool sheetR)
    {
        TGasGunData* g = depo.AddGas();
        g->GasName = name;
        g->SheetRSelect = sheetR;
        // AddSetting returns a number one above the index of the setting it added, hence the
        // subtraction.
        const int32_t i = g->AddSetting(QStringLiteral("Fine"), 0) - 1;
        TGasSetting s;
        // The setting is read into a local, changed and written back, so the fields not set here
        // keep what AddSetting gave them. SetSetting is needed for the rates to reach the table.
        g->GetSetting(i, s);
        s.ThickRate = rate;
        // Ten times the thickness rate keeps the two apart: "W" has 2.0 and 20, so using the wrong
        // one changes the result.
        s.SheetRRate = rate * 10;
        g->SetSetting(i, s);
    }
    static TProcParam etchArea(double depth, double dose, bool doseSelect)
    {
        TProcParam p;
        p.Kind = pkEtch;
        p.Material = QStringLiteral("Si");
        // The gas is named in every etch area, also where it must not count. Whether its rate is
        // used depends on the flag passed to the calculation.
        p.GaeGas = QStringLiteral("XeF2");
        p.Depth = depth;
        p.Dose = dose;
        p.DoseSelect = doseSelect;
        return p;
    }
    static TProcParam depoArea(const QString& gas, bool sheetR)
    {
        TProcParam p;
        p.Kind = pkDepo;
        p.DepoGas = gas;
        p.Setting = QStringLiteral("Fine");
        p.SheetRSelect = sheetR;
        return p;
    }
    // Holds pointers to the fixture's tables, not copies, so the result must not outlive the
    // fixture. A default-made TProcDataRates has no tables.
    TProcDataRates rates() const { return { &etch, &depo }; }

    TGasGunCtrl etch;
    TGasGunCtrl depo;
};
} // namespace procdatacalctest

using procdatacalctest::ProcDataCalcTest;

TEST_F(ProcDataCalcTest, EtchDepthAndDoseFollowTheMaterialOrTheGaeGasInTheSelectedDirection)
{
    struct Case {
        bool doseSelect;
        bool gae;
        double depth, dose;
        double wantDepth, wantDose;
    };
    // The value to be derived starts at 0 in each row, so it can only come from the calculation,
    // while the given one must come back unchanged. With the gas, 1.0 / 0.1 = 10 and 8 x 0.1 =
    // 0.8.
    const Case cases[] = {
        { false, false, 1.0, 0.0, 1.0, 4.0 }, // depth given: dose = depth / 0.25
        { true, false, 0.0, 8.0, 2.0, 8.0 }, // dose given: depth = dose x 0.25
        { false, true, 1.0, 0.0, 1.0, 10.0 }, // G.A.E.: the gas's rate 0.1
        { true, true, 0.0, 8.0, 0.8, 8.0 },
    };
    for (const Case& c : cases) {
        TProcParam p = etchArea(c.depth, c.dose, c.doseSelect);
        const TProcDataDerived r = ProcDataDeriveDependent(p, c.gae, rates());
        EXPECT_FALSE(r.RateError);
        EXPECT_DOUBLE_EQ(p.Depth, c.wantDepth) << c.doseSelect << c.gae;
        EXPECT_DOUBLE_EQ(p.Dose, c.wantDose) << c.doseSelect << c.gae;
    }
}

TEST_F(ProcDataCalcTest, AMissingRateIsARateErrorYetTheValueIsStored)
{
    // The dose starts at 5, so the -1 below shows that the failed calculation overwrote it. A
    // caller that wants to keep its old value has to hold on to it before the call, as RateError
    // comes only with the result.
    TProcParam p = etchArea(1.0, 5.0, false);
    p.Material = QStringLiteral("Cu"); // no rate
    TProcDataDerived r = ProcDataDoseFromDepth(p, false, rates());
    EXPECT_TRUE(r.RateError);
    EXPECT_DOUBLE_EQ(p.Dose, -1.0);
    // Dose to depth with no rate gives 0: also an error, still stored.
    p.Dose = 5.0;
    r = ProcDataDepthFromDose(p, false, rates());
    EXPECT_TRUE(r.RateError);
    EXPECT_DOUBLE_EQ(p.Depth, 0.0);
    // No rate tables at all.
    p = etchArea(1.0, 5.0, false);
    EXPECT_TRUE(ProcDataDoseFromDepth(p, false, {}).RateError);
    // A slope area takes the etch text; of the two kinds tried, only deposition has its own.
    EXPECT_EQ(ProcDataRateErrorText(pkSlope), QStringLiteral("Etch Rate Error"));
    EXPECT_EQ(ProcDataRateErrorText(pkDepo), QStringLiteral("Depo Rate Error"));
}

TEST_F(ProcDataCalcTest, DepositionUsesThicknessOrSheetResistanceOfTheSetting)
{
    TProcParam c = depoArea(QStringLiteral("C"), false);
    // "C" has the thickness rate 0.5: a dose of 6 gives 6 x 0.5 = 3, and a depth of 2 needs 2 /
    // 0.5 = 4.
    c.Dose = 6.0;
    EXPECT_FALSE(ProcDataDepthFromDose(c, false, rates()).RateError);
    EXPECT_DOUBLE_EQ(c.Depth, 3.0);
    c.Depth = 2.0;
    ProcDataDoseFromDepth(c, false, rates());
    EXPECT_DOUBLE_EQ(c.Dose, 4.0);

    // A sheet-resistance gas stores SheetR (rate / dose) and leaves Depth.
    TProcParam w = depoArea(QStringLiteral("W"), true);
    // The depth of 7 is there only to show that it is not touched. A dose of 4 gives 20 / 4 = 5,
    // and going back from a sheet resistance of 10 gives a dose of 20 / 10 = 2.
    w.Depth = 7.0;
    w.Dose = 4.0;
    ProcDataDepthFromDose(w, false, rates());
    EXPECT_DOUBLE_EQ(w.SheetR, 5.0);
    EXPECT_DOUBLE_EQ(w.Depth, 7.0);
    w.SheetR = 10.0;
    ProcDataDoseFromDepth(w, false, rates());
    EXPECT_DOUBLE_EQ(w.Dose, 2.0);

    // A gas the table does not hold.
    TProcParam x = depoArea(QStringLiteral("Pt"), false);
    x.Dose = 1.0;
    EXPECT_TRUE(ProcDataDepthFromDose(x, false, rates()).RateError);
    EXPECT_EQ(ProcDataRateErrorText(x.Kind), QStringLiteral("Depo Rate Error"));
}

TEST_F(ProcDataCalcTest, AVectorAreaKeepsItsCountWhenTheDoseIsGiven)
{
    // For a vector area Depth holds a count, so it must not be derived from the dose. Treated as a
    // plain etch depth, 250 would become 8 x 0.25 = 2.
    TProcParam p = etchArea(250.0, 8.0, true);
    p.Style = procstyle::Vector;
    const TProcDataDerived r = ProcDataDeriveDependent(p, false, rates());
    EXPECT_FALSE(r.RateError);
    EXPECT_DOUBLE_EQ(p.Depth, 250.0);
    EXPECT_DOUBLE_EQ(r.Value, 250.0);
}

TEST(ProcDataCalcOverlap, TheCurrentChoosesTheRatioAndAFullRatioScansNormally)
{
    struct Case {
        double current, low, high;
        uint8_t mode;
        double overlap;
    };
    // The current picks one ratio first, and only that one is compared with 100. In the last row
    // 9000 pA picks 150, so the scan is normal although the low ratio is just 10.
    const Case cases[] = {
        { 6000.0, 40.0, 60.0, 1, 40.0 }, // 6000.0 pA still takes the "up to" ratio
        { 6000.1, 40.0, 60.0, 1, 60.0 },
        { 100.0, 100.0, 50.0, 0, 0.0 }, // 100 % or more: normal, both overlaps 0
        { 9000.0, 10.0, 150.0, 0, 0.0 },
    };
    for (const Case& c : cases) {
        TProcParam p;
        // Mode and overlaps start at values no row expects for the overlaps, and X and Y differ,
        // so both have to be written.
        p.ScanMode = 1;
        p.OverlapRatio = 33;
        p.OverlapRatioY = 44;
        ASSERT_TRUE(ProcDataApplyGasOverlap(p, c.current, c.low, c.high));
        EXPECT_EQ(p.ScanMode, c.mode) << c.current;
        EXPECT_DOUBLE_EQ(p.OverlapRatio, c.overlap) << c.current;
        EXPECT_DOUBLE_EQ(p.OverlapRatioY, c.overlap) << c.current;
    }
    // A bitmap area is turned down: the call returns false and its overlap stays as it was, even
    // though a ratio of 40 is on offer.
    TProcParam bitmap;
    bitmap.Style = procstyle::Bitmap;
    bitmap.OverlapRatio = 33;
    EXPECT_FALSE(ProcDataApplyGasOverlap(bitmap, 10.0, 40.0, 40.0));
    EXPECT_DOUBLE_EQ(bitmap.OverlapRatio, 33.0);
}

TEST(ProcDataCalcSlice, FeedAndStepDeriveEachOtherWithinTheirBounds)
{
    // "Left" finish: the width counts.
    EXPECT_DOUBLE_EQ(ProcDataSliceLength(0, 5.0, 8.0), 5.0);
    // Finish types 0 and 2 slice along the width, 1 and 3 along the height.
    EXPECT_DOUBLE_EQ(ProcDataSliceLength(2, 5.0, 8.0), 5.0);
    EXPECT_DOUBLE_EQ(ProcDataSliceLength(1, 5.0, 8.0), 8.0);
    EXPECT_DOUBLE_EQ(ProcDataSliceLength(3, 5.0, 8.0), 8.0);

    struct Case {
        bool feedGiven;
        double length, feed, step;
        double wantFeed, wantStep;
    };
    // Length is in um and feed in nm, so steps = length x 1000 / feed, and the same formula gives
    // the feed from the steps. When the result is held at 1000, the given value is recalculated to
    // match: 5000 / 2 = 2500 steps become 1000, and the feed becomes 5000 / 1000 = 5. A zero or
    // negative given value returns both numbers unchanged, which also avoids a division by zero.
    const Case cases[] = {
        { true, 5.0, 2.0, 7.0, 5.0, 1000.0 }, // 2500 steps: held at 1000, feed 5 nm
        { true, 5.0, 50.0, 7.0, 50.0, 100.0 },
        { true, 5.0, 0.0, 7.0, 0.0, 7.0 }, // no feed: nothing derived
        { false, 5.0, 9.0, 4.0, 1000.0, 5.0 }, // 1250 nm: held at 1000, step 5
        { false, 5.0, 9.0, 100.0, 50.0, 100.0 },
        { false, 5.0, 9.0, -1.0, 9.0, -1.0 },
    };
    for (const Case& c : cases) {
        // Both directions return the pair, because the bound can change the given value as well as
        // the derived one.
        const TProcDataFeedStep r = c.feedGiven ? ProcDataStepFromFeed(c.length, c.feed, c.step)
                                                : ProcDataFeedFromStep(c.length, c.feed, c.step);
        EXPECT_DOUBLE_EQ(r.Feed, c.wantFeed) << c.feedGiven << " " << c.feed << " " << c.step;
        EXPECT_DOUBLE_EQ(r.Step, c.wantStep) << c.feedGiven << " " << c.feed << " " << c.step;
    }
}

TEST(ProcDataCalcTypes, TypeGroupsMapToTheirCodes)
{
    // Of the indexes tried, only 1 gives code 2; 0 and 3 fall back to 0.
    EXPECT_EQ(ProcDataScanDirecOf(1), 2);
    EXPECT_EQ(ProcDataScanDirecOf(0), 0);
    EXPECT_EQ(ProcDataScanDirecOf(3), 0);

    // FinishType is checked only for the two stepped types, where it tells narrowing (1) from
    // widening (0).
    const TProcDataDepoType normal = ProcDataDepoTypeOf(0), narrowing = ProcDataDepoTypeOf(1),
                            widening = ProcDataDepoTypeOf(2);
    EXPECT_FALSE(normal.SlopeDepo);
    EXPECT_TRUE(narrowing.SlopeDepo);
    EXPECT_EQ(narrowing.FinishType, 1);
    EXPECT_TRUE(widening.SlopeDepo);
    EXPECT_EQ(widening.FinishType, 0);

    // index -> FinishType, ScanMethod; -1 is no selection.
    const int slope[][3] = { { 0, 1, 1 }, { 1, 1, 2 }, { 2, 1, 0 }, { 3, 0, 0 }, { -1, 1, 0 } };
    for (const auto& s : slope) {
        TProcParam p;
        // No row expects 9, so a field left unwritten fails, also for the index -1, which gives
        // the same codes as index 2.
        p.FinishType = 9;
        p.ScanMethod = 9;
        ProcDataApplySlopeType(p, s[0]);
        EXPECT_EQ(p.FinishType, s[1]) << s[0];
        EXPECT_EQ(p.ScanMethod, s[2]) << s[0];
    }

    // method -> shown index, method after
    const int etchTypes[][3] = { { 1, 1, 1 }, { 2, 2, 2 }, { 6, 3, 6 }, { 3, 0, 3 }, { 0, 0, 0 }, { 5, 0, 0 } };
    for (const auto& e : etchTypes) {
        uint8_t method = static_cast<uint8_t>(e[0]);
        EXPECT_EQ(ProcDataEtchTypeIndex(method), e[1]) << e[0];
        EXPECT_EQ(method, e[2]) << e[0];
    }

    // OK on a finished area makes it Enable again, while a disabled area stays disabled.
    EXPECT_EQ(ProcDataStatusAfterOK(procstatus::Finished), procstatus::Enable);
    EXPECT_EQ(ProcDataStatusAfterOK(procstatus::Disable), procstatus::Disable);
}

TEST(ProcDataCalcAreas, AnAreaMovedToNumberOneLeavesTheOthersInOrder)
{
    TKYRProcArea editor;
    editor.resize(512, 512);
    // Each area's Left is its original index, so the order after a move can be read from the
    // records.
    for (int i = 0; i < 4; ++i)
        AddRectArea(editor, i, i, 1, 1, pkEtch);
    const TKYRProcData* moved = editor.KYRProc()->GetItem(2);
    // The area is named by its index from 0 but the target by its number from 1, and the new index
    // is returned. Moving index 2 to number 1 therefore gives 0, and the areas before it shift
    // back by one.
    EXPECT_EQ(ProcDataMoveToNumber(editor, 2, 1), 0);
    // The same object is moved, not a copy of it, so a pointer taken before the move still finds
    // the area.
    EXPECT_EQ(editor.KYRProc()->GetItem(0), moved);
    EXPECT_EQ(editor.CurrentIndex, 0);
    const double lefts[] = { 2, 0, 1, 3 };
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(editor.KYRProc()->GetItem(i)->Param.Left, lefts[i]) << i;
    // Out of range or the same number: nothing moves.
    EXPECT_EQ(ProcDataMoveToNumber(editor, 1, 5), 1);
    EXPECT_EQ(ProcDataMoveToNumber(editor, 1, 0), 1);
    EXPECT_EQ(ProcDataMoveToNumber(editor, 1, 2), 1);
    EXPECT_DOUBLE_EQ(editor.KYRProc()->GetItem(1)->Param.Left, 0.0);
}

TEST(ProcDataCalcAreas, TheGroupCopyKeepsEachSliceBitmapAndTakesThePosition)
{
    TKYRProcArea editor;
    editor.resize(512, 512);
    for (int i = 0; i < 4; ++i) {
        const int a = AddRectArea(editor, i, i, 1, 1, pkEtch);
        TKYRProcData* d = editor.KYRProc()->GetItem(a);
        // Areas 0 to 2 form one group; area 3 is an outsider that must stay untouched.
        d->GroupId = i < 3 ? 7 : 8;
        d->Param.BitmapFile = QStringLiteral("slice%1.bmp").arg(i);
    }
    // This is a copy of the record, so the changes reach the area only through SetProcParam, which
    // has to come before the group copy reads the area.
    TProcParam source = editor.KYRProc()->GetItem(0)->Param;
    source.Dose = 42.0;
    source.Left = 3.5;
    source.Top = 4.5;
    editor.SetProcParam(0, source);
    // The result counts the areas written to, without the source: two of the three in the group.
    EXPECT_EQ(ProcDataCopyToGroup(editor, 0), 2);
    for (int i = 1; i < 3; ++i) {
        const TProcParam& p = editor.KYRProc()->GetItem(i)->Param;
        EXPECT_DOUBLE_EQ(p.Dose, 42.0);
        EXPECT_DOUBLE_EQ(p.Left, 3.5);
        EXPECT_DOUBLE_EQ(p.Top, 4.5);
        EXPECT_EQ(p.BitmapFile, QStringLiteral("slice%1.bmp").arg(i));
    }
    EXPECT_DOUBLE_EQ(editor.KYRProc()->GetItem(3)->Param.Dose, 0.0); // another group
    // Areas 1 and 2 are still in group 7, so the source no longer shares a group with them and
    // nothing is copied.
    editor.KYRProc()->GetItem(0)->GroupId = 0;
    EXPECT_EQ(ProcDataCopyToGroup(editor, 0), 0);
}

TEST(ProcDataCalcAreas, CancelRestoresTheRecordAndStatusOfTheShowingsStart)
{
    TKYRProcArea editor;
    editor.resize(512, 512);
    const int a = AddRectArea(editor, 1, 1, 2, 2, pkEtch);
    TKYRProcData* area = editor.KYRProc()->GetItem(a);
    area->SetStatus(procstatus::Finished);
    // Record and status are saved separately, and the record is a copy that later changes to the
    // area do not reach. Both are needed to undo an Apply.
    const TProcParam org = area->Param;
    const uint8_t orgStatus = area->Status();

    // Apply with changes, then OK's status rule on a Finished area.
    TProcParam work = org;
    work.Dose = 9.0;
    work.Width = 5.0;
    // Apply passes the area's own status along, so changed values alone do not make a finished
    // area Enable.
    ASSERT_TRUE(ProcDataHandToArea(editor, a, work, procstatus::Finished));
    EXPECT_DOUBLE_EQ(area->Param.Dose, 9.0);
    EXPECT_EQ(area->Status(), procstatus::Finished);
    ASSERT_TRUE(ProcDataHandToArea(editor, a, work, ProcDataStatusAfterOK(area->Status())));
    EXPECT_EQ(area->Status(), procstatus::Enable);

    // Cancel: the record and the status of the start, whatever the enable flag says.
    ASSERT_TRUE(ProcDataHandToArea(editor, a, org, orgStatus));
    EXPECT_DOUBLE_EQ(area->Param.Dose, org.Dose);
    EXPECT_DOUBLE_EQ(area->Param.Width, 2.0);
    EXPECT_EQ(area->Status(), procstatus::Finished);

    // The only area has index 0, so 1 lies just past the end and -1 before the start. Both return
    // false.
    EXPECT_FALSE(ProcDataHandToArea(editor, 1, work, procstatus::Enable));
    EXPECT_FALSE(ProcDataHandToArea(editor, -1, work, procstatus::Enable));
}

TEST(ProcDataCalcTypes, EtchTypeArrayShrinkAndVectorOptionsAreStoredAsTheDialogShowsThem)
{
    // index -> ScanMethod, slice overlap editable
    const int etch[][3] = { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 2, 0 }, { 3, 6, 1 } };
    for (const auto& e : etch) {
        TProcParam p;
        p.OverlapRatio = 30;
        p.OverlapRatioY = 10;
        EXPECT_EQ(ProcDataApplyEtchType(p, e[0]), e[2] != 0) << e[0];
        EXPECT_EQ(p.ScanMethod, e[1]) << e[0];
        EXPECT_DOUBLE_EQ(p.OverlapRatioY, e[2] ? 30.0 : 10.0) << e[0];
    }

    // A negative pitch becomes 0, and an array count of 0 becomes 1, so that there is at least the
    // area itself.
    EXPECT_DOUBLE_EQ(ProcDataArrayPitchOf(-2.5), 0.0);
    EXPECT_DOUBLE_EQ(ProcDataArrayPitchOf(30.0), 30.0);
    EXPECT_EQ(ProcDataArrayNumOf(0), 1);
    EXPECT_EQ(ProcDataArrayNumOf(4), 4);

    // The shrink factors are negative powers of two by list position: index 4 stands for -16 and
    // index 6 for -64. Index 7 is past the end and falls back to -1, the first entry.
    EXPECT_EQ(ProcDataShrinkOf(0), -1);
    EXPECT_EQ(ProcDataShrinkOf(6), -64);
    EXPECT_EQ(ProcDataShrinkOf(7), -1);
    EXPECT_EQ(ProcDataShrinkIndex(-16), 4);
    EXPECT_EQ(ProcDataShrinkIndex(0), 0); // not in the list: the first item

    TProcParam target, source;
    source.PvecScanType = 3;
    source.PvecInterlaceNum = 8;
    source.PvecInterlaceOpposite = true;
    source.PvecBlankOn = true;
    source.PvecBlankDistance = 12;
    // Grouping and dose are set in the source only to show that they stay behind: just the scan
    // options are copied, and the rest of the target keeps its own values.
    source.PvecMarge = procmarge::Main;
    source.Dose = 5;
    ProcDataSetVectorScanParams(target, source);
    EXPECT_EQ(target.PvecScanType, 3);
    EXPECT_EQ(target.PvecInterlaceNum, 8);
    EXPECT_TRUE(target.PvecInterlaceOpposite);
    EXPECT_TRUE(target.PvecBlankOn);
    EXPECT_EQ(target.PvecBlankDistance, 12);
    EXPECT_EQ(target.PvecMarge, procmarge::None); // grouping is not a scan option
    EXPECT_DOUBLE_EQ(target.Dose, 0.0);
}
