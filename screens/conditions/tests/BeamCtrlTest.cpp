/*
 * Checks the condition items and their lookups in memory, without looking at the stored files. The
 * first three tests need only a TScanData without an owner; the others use the fixture, because
 * constructing a control touches files in the data folder. Two index ranges meet in the lookups: 0
 * to 9 are the condition items that a control holds, while the electron beam's names are numbered
 * from 10 to 16 and have no item behind them. Names, list positions and condition indexes are
 * converted into each other on that basis.
 */
#include "platform/base/Clock.h"
#include "platform/db/Table.h"
#include "screens/conditions/tests/BeamCtrlFixture.h"

TEST(BeamCondition, AccelerationIndexesMapToTheNineVoltagesAndBack)
{
    // The order is that of the index, not of the voltage: 1, 2 and 3 kV follow after 30.
    const int kv[] = { 5, 10, 15, 20, 25, 30, 1, 2, 3 };
    TScanData d(nullptr);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(AccIndexToKV(i), kv[i]);
        d.SetAccIndex(i);
        EXPECT_EQ(d.GetAccIndex(), i);
    }
    // An index outside 0 to 8 gives 30 kV, and a voltage outside the table gives index 5, which is
    // 30 kV again, so both directions share one fallback.
    EXPECT_EQ(AccIndexToKV(9), 30);
    EXPECT_EQ(AccIndexToKV(-1), 30);
    for (int unknown : { 7, 31, 0, -5 }) {
        d.AccVolt = unknown;
        EXPECT_EQ(d.GetAccIndex(), 5) << unknown;
    }
}

TEST(BeamCondition, ApertureRowIsTheApertureExceptForWideViewAndUserConditionsAt30kV)
{
    // The aperture is 4 in each case, so any other row comes from the name and the voltage. User1
    // moves to row 15 at 30 kV but stays on row 4 at 25 kV, while Wide View uses row 18 at either
    // voltage.
    const struct {
        const char* name;
        int kv;
        int row;
    } cases[] = {
        { "View", 30, 4 },
        { "Wide View", 30, 18 },
        { "Wide View", 5, 18 },
        { "User1", 30, 15 },
        { "User2", 30, 16 },
        { "User3", 30, 17 },
        { "User1", 25, 4 },
        { "NewData", 30, 4 },
    };
    for (const auto& c : cases) {
        TScanData d(nullptr);
        d.Name = QLatin1String(c.name);
        d.AccVolt = c.kv;
        d.Aperture = 4;
        EXPECT_EQ(d.GetApTableNo(), c.row) << c.name << " " << c.kv;
    }
}

TEST(BeamCondition, AssignCopiesTheColumnSettingsButNotNameAndComment)
{
    TScanData source(nullptr);
    source.Name = QStringLiteral("Fine");
    source.Comment = QStringLiteral("from");
    source.Author = QStringLiteral("ab");
    source.Aperture = 3;
    source.AccVolt = 10;
    source.CLVolt = 12.5;
    source.OLDeltaVolt = -1.5;
    source.OLShifted = true;
    source.DefaultSpeed = 2;
    source.DefaultCPD = 1;
    source.DefaultNeutra = 1;
    source.NeutralizeFile = QStringLiteral("n.txt");
    source.CreateTime = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    TScanData target(nullptr);
    target.Name = QStringLiteral("Mid");
    target.Comment = QStringLiteral("kept");
    // Set so that the copy has something to clear; the source leaves its own flag untouched.
    target.SkipCheck = true;

    target.Assign(source);

    EXPECT_EQ(target.Name, QStringLiteral("Mid"));
    EXPECT_EQ(target.Comment, QStringLiteral("kept"));
    EXPECT_EQ(target.Author, source.Author);
    EXPECT_EQ(target.Aperture, 3);
    EXPECT_EQ(target.AccVolt, 10);
    EXPECT_DOUBLE_EQ(target.CLVolt, 12.5);
    EXPECT_DOUBLE_EQ(target.OLDeltaVolt, -1.5);
    EXPECT_TRUE(target.OLShifted);
    EXPECT_EQ(target.DefaultSpeed, 2);
    EXPECT_EQ(target.DefaultCPD, 1);
    EXPECT_EQ(target.DefaultNeutra, 1);
    EXPECT_EQ(target.NeutralizeFile, source.NeutralizeFile);
    EXPECT_FALSE(target.SkipCheck);
    // The source's date of 2001 is not taken over: the copy is stamped with the present time.
    EXPECT_EQ(target.CreateTime, Now());
}

class BeamConditionModel : public BeamConditionTest
{
};

TEST_F(BeamConditionModel, TenItemsWhoseUserNamesComeOnlyWithTheExpandOption)
{
    TScanCtrl plain(nullptr, beamkind::Fib);
    ASSERT_EQ(plain.Count(), 10);
    // Only the first six items appear in this list. The three user items and Wide View exist as
    // items all the same, which makes ten.
    EXPECT_EQ(plain.ViewConditionNames.size(), 6);
    EXPECT_EQ(plain.GetCondition(5)->Name, QStringLiteral("URough"));
    for (int i = 6; i <= 8; ++i)
        EXPECT_EQ(plain.GetCondition(i)->Name, QStringLiteral("NewData")) << i;
    EXPECT_EQ(plain.GetCondition(9)->Name, QStringLiteral("Wide View"));

    // Set before the second control is constructed, as the item names are given out during
    // construction.
    expandConditions();
    TScanCtrl expanded(nullptr, beamkind::Fib);
    EXPECT_EQ(expanded.GetCondition(6)->Name, QStringLiteral("User1"));
    EXPECT_EQ(expanded.GetCondition(8)->Name, QStringLiteral("User3"));
    EXPECT_EQ(expanded.IndexOfCondition(QStringLiteral("User2")), 7);
}

TEST_F(BeamConditionModel, ConditionLookupsByIndexAndName)
{
    TScanCtrl fib(nullptr, beamkind::Fib);
    TScanCtrl eb(nullptr, beamkind::Eb);
    TScanCtrl om(nullptr, beamkind::Om);
    // These indexes belong to the electron beam's names, so asking for an item gives null and not
    // the nearest one.
    for (int i = 10; i <= 16; ++i)
        EXPECT_EQ(fib.GetCondition(i), nullptr) << i;
    EXPECT_EQ(fib.GetCondition(-1), nullptr);
    EXPECT_EQ(fib.GetCurrentCondition(), nullptr) << "no condition at first";
    // A current index without an item is allowed, so callers have to expect null from
    // GetCurrentCondition.
    eb.CurrentIndex = 12;
    EXPECT_EQ(eb.GetCurrentCondition(), nullptr) << "a SEM condition has no item";
    EXPECT_EQ(eb.Count(), 10);

    EXPECT_EQ(fib.GetConditionByName(QStringLiteral("Fine"))->Name, QStringLiteral("Fine"));
    EXPECT_EQ(eb.IndexOfCondition(QStringLiteral("SEM3")), 12);
    EXPECT_EQ(eb.IndexOfCondition(QStringLiteral("Extra")), 15);
    EXPECT_EQ(eb.IndexOfCondition(QStringLiteral("View")), -1);
    // Wide View is in none of the name lists, although an item with that name exists at index 9.
    for (TScanCtrl* c : { &fib, &eb, &om })
        EXPECT_EQ(c->IndexOfCondition(QStringLiteral("Wide View")), -1) << int(c->Kind);
    // A name that is not found gives -1 from IndexOfCondition, but here it gives an index that
    // depends on the beam: 0 for Fib, 10 for Eb and 16 for Om.
    EXPECT_EQ(fib.GetConditionIndexByName(QStringLiteral("Wide View")), 0);
    EXPECT_EQ(eb.GetConditionIndexByName(QStringLiteral("Wide View")), 10);
    EXPECT_EQ(om.GetConditionIndexByName(QStringLiteral("Wide View")), 16);
    EXPECT_EQ(eb.GetConditionIndexByName(QStringLiteral("SEM2")), 11);
    EXPECT_EQ(om.GetConditionIndexByName(QStringLiteral("Rough")), 4);
    EXPECT_EQ(eb.GetConditionNames(), eb.SemConditionNames);
    EXPECT_EQ(om.GetConditionNames(), om.ViewConditionNames);
}

TEST_F(BeamConditionModel, ListPositionsAndConditionIndexesConvertWithinTheirRanges)
{
    TScanCtrl fib(nullptr, beamkind::Fib);
    TScanCtrl eb(nullptr, beamkind::Eb);
    const struct {
        int index;
        int fibList;
        int ebList;
    } toList[] = { { 0, 0, 0 }, { 4, 4, 0 }, { 12, 12, 2 }, { 16, 16, 6 }, { 40, 16, 6 }, { -3, 0, 0 } };
    for (const auto& c : toList) {
        EXPECT_EQ(fib.ToListIndex(c.index), c.fibList) << c.index;
        EXPECT_EQ(eb.ToListIndex(c.index), c.ebList) << c.index;
    }
    const struct {
        int position;
        int fibIndex;
        int ebIndex;
    } toIndex[] = { { -2, 0, 10 }, { 0, 0, 10 }, { 5, 5, 15 }, { 7, 7, 16 }, { 30, 16, 16 } };
    for (const auto& c : toIndex) {
        EXPECT_EQ(fib.ToConditionIndex(c.position), c.fibIndex) << c.position;
        EXPECT_EQ(eb.ToConditionIndex(c.position), c.ebIndex) << c.position;
    }
}

TEST_F(BeamConditionModel, DwellChoicesAndTheirTexts)
{
    TScanCtrl c(nullptr, beamkind::Fib);
    // A dwell that is not in the list gives 0, the same answer as for 0.1, so the result alone
    // does not tell whether the dwell was found.
    EXPECT_EQ(c.IndexOfDwellChoice(0.375), 0) << "not a scan choice";
    EXPECT_EQ(c.IndexOfDwellChoice(0.1), 0);
    EXPECT_EQ(c.IndexOfDwellChoice(1.0), 1);
    EXPECT_EQ(c.IndexOfDwellChoice(500.0), 20);
    EXPECT_EQ(c.ScanDwellChoiceTexts.first(), QStringLiteral("0.1"));
    EXPECT_EQ(c.ProcessDwellChoiceTexts.first(), QStringLiteral("0.375"));
    EXPECT_EQ(c.ProcessDwellChoiceTexts.last(), QStringLiteral("1000"));
    EXPECT_EQ(
        TScanCtrl::GetSpeedNames(), QStringList({ "Speed 1", "Speed 2", "Speed 3", "Speed 4", "Speed 5", "Stay" }));
}

TEST_F(BeamConditionModel, ProbeCurrentAndBeamSizeComeFromTheApertureTableOfTheConditionsVoltage)
{
    // The probe current and beam size are looked up in this window's tables. The fixture deletes
    // it in TearDown.
    MainteForm = new TMainteForm();
    MainteForm->SelectApTable(1); // 10 kV, created empty
    ASSERT_TRUE(MainteForm->Table_ApData);
    // One row: aperture 3 with a probe current of 20000 and a beam size of 0.5.
    MainteForm->Table_ApData->AppendRecord({ 3, 20000.0, 0.5 });
    TScanCtrl fib(nullptr, beamkind::Fib);
    TScanData& fine = *fib.GetCondition(2);
    fine.Aperture = 3;
    fine.AccVolt = 10;

    EXPECT_DOUBLE_EQ(fine.GetProbeCurrent(), 20000.0);
    EXPECT_DOUBLE_EQ(fine.GetBeamSize(), 0.5);
    // 0.0073 * 20000 + 5.2 gives 151.2.
    EXPECT_NEAR(fine.GetHighCurrentOLShift(), 0.0073 * 20000.0 + 5.2, 1e-9);
    fine.SetBeamSize(0.75);
    EXPECT_DOUBLE_EQ(fine.GetBeamSize(), 0.75);

    fine.AccVolt = 30; // its table does not exist
    // Without a table the current falls back to 1.0. The shift is then 0 and not the 5.2073 that
    // the linear formula would give for that current.
    EXPECT_DOUBLE_EQ(fine.GetProbeCurrent(), 1.0);
    EXPECT_DOUBLE_EQ(fine.GetHighCurrentOLShift(), 0.0);
    fine.AccVolt = 10;
    fine.Aperture = 4; // no such row
    EXPECT_DOUBLE_EQ(fine.GetBeamSize(), 1.0);
}

TEST_F(BeamConditionModel, ApertureTablesAreNamedByVoltage)
{
    const char* names[] = { "ApCtrl5kV", "ApCtrl10kV", "ApCtrl15kV", "ApCtrl20kV", "ApCtrl25kV", "ApOpticsCtrl",
        "ApCtrl_1kV", "ApCtrl_2kV", "ApCtrl_3kV", "ApOpticsCtrl" };
    // Index 9 lies past the nine voltages and gets the name of index 5, the 30 kV table.
    for (uint8_t i = 0; i < 10; ++i)
        EXPECT_EQ(TMainteForm::ApTableName(i), QLatin1String(names[i])) << int(i);
}

TEST_F(BeamConditionModel, BeamControlHoldsTheFourBeamsInTheirKinds)
{
    const TBeamCtrl beams(nullptr);
    EXPECT_EQ(beams.FibScanCtrl->Kind, beamkind::Fib);
    EXPECT_EQ(beams.EbScanCtrl->Kind, beamkind::Eb);
    EXPECT_EQ(beams.ArScanCtrl->Kind, beamkind::Ar);
    EXPECT_EQ(beams.OmScanCtrl->Kind, beamkind::Om);
    EXPECT_DOUBLE_EQ(beams.ColumnAngle, 55.0);
    EXPECT_EQ(beams.SemButtonCount, 0);
}
