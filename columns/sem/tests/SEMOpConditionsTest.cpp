// The six SEM beam conditions: built from their cells, given the factor row
// of their voltage, applied to the J-type column, stored back, and switched
// between their normal and high-resolution lens values.
#include <functional>
#include <tuple>

#include <QFile>

#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/tests/JSemFixture.h"
#include "foundation/config/DebugSettings.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "shell/main/KyrMainForm.h"

// Fixture with the adjust window and an optics table form but no main read of the tables, so each
// test fills in just the cells and factor rows it needs. Conditions are numbered 10 to 15; 15 is
// the extra one that may come from a file.
class SemOpConditions : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        createWindow();
        FormSEMOpTable = new TFormSEMOpTable();
    }
    TFormSEMOpTable& t() { return *FormSEMOpTable; }
    QStringList calls(const std::function<void()>& work) { return jsemfixture::callsOf(sim(), work); }
    // Selects which lens set ApplyTableRow takes from a cell, the normal or the HR fields.
    void hr(bool on) { sm().HRModeState = on; }
    // A cell with a distinct value in every field that reaches the column.
    static TSEMOpticsRecord distinctCell(int acc)
    {
        TSEMOpticsRecord r;
        r.AccCode = acc;
        r.AccV = SemAccVoltage(acc);
        r.IPCode = 2;
        // Counts up by 0.5 before each assignment: CL1 gets 1.5, CL2 2.0, OL 8.5 and HR_OL 11.0.
        // With no two fields alike, a swapped pair shows up in the sent calls.
        double v = 1.0;
        for (double* f : { &r.CL1, &r.CL2, &r.ACL, &r.IP, &r.AL1_SHIFT_X, &r.AL1_SHIFT_Y, &r.AL1_TILT_X, &r.AL1_TILT_Y,
                 &r.VINT, &r.AL4_SHIFT_X, &r.AL4_SHIFT_Y, &r.AL4_TILT_X, &r.AL4_TILT_Y, &r.AFC, &r.OL, &r.Stigma_X,
                 &r.Stigma_Y, &r.Rotation_Offset, &r.Beam_Size, &r.HR_OL, &r.HR_Stigma_X, &r.HR_Stigma_Y,
                 &r.HR_Rotation_Offset })
            *f = (v += 0.5);
        r.CL1 = 0.5; // within the acceleration + 1 kV
        return r;
    }
};

// The expected list is recorded from the column's own setters instead of being written out, so the
// test fixes the order and choice of values but not the link's call format.
TEST_F(SemOpConditions, ApplyingACellSendsItsValuesInTheColumnsOrderAndEndsWithTheLensClear)
{
    for (const bool on : { false, true }) {
        hr(on);
        const TSEMOpticsRecord cell = distinctCell(20);
        // The link keeps what it was sent last: both runs start from the
        // state this cell leaves.
        t().ApplyTableRow(cell);
        // What the column's own setters send for this cell, in order.
        const QStringList expected = calls([&] {
            TJSEMData& j = data();
            // The voltage comes from the row, not from the cell's fields: code 20 stands for 2.5
            // kV.
            j.SetAccAndCL1(2.5, cell.CL1);
            j.SetCL2(cell.CL2);
            j.SetACL(cell.ACL);
            j.SetAlign1ShiftX(cell.AL1_SHIFT_X);
            j.SetAlign1ShiftY(cell.AL1_SHIFT_Y);
            j.SetAlign1TiltX(cell.AL1_TILT_X);
            j.SetAlign1TiltY(cell.AL1_TILT_Y);
            j.SetVInt(cell.VINT);
            j.SetAlign4ShiftX(cell.AL4_SHIFT_X);
            j.SetAlign4ShiftY(cell.AL4_SHIFT_Y);
            j.SetAlign4TiltX(cell.AL4_TILT_X);
            j.SetAlign4TiltY(cell.AL4_TILT_Y);
            j.SetAFC(cell.AFC);
            j.SetOL(on ? cell.HR_OL : cell.OL);
            j.SetStigmaX(on ? cell.HR_Stigma_X : cell.Stigma_X);
            j.SetStigmaY(on ? cell.HR_Stigma_Y : cell.Stigma_Y);
            j.SetScanRotOffset(on ? cell.HR_Rotation_Offset : cell.Rotation_Offset);
            // The lens clear has to come last, after the new lens value and stigma are in place.
            KyrCom->ClearJSemOL();
        });
        // These four are not visible in the call log, so they are zeroed here to show that
        // applying the cell fills them in.
        data().Ip = 0.0;
        data().BeamSize = 0.0;
        FormJSemAdj->NumEdit_VAcc->setDoubleValue(0.0);
        FormJSemAdj->UpDown_VAcc->setPosition(0);
        const int64_t start = GetTickCount();
        const QStringList sent = calls([&] { t().ApplyTableRow(cell); });
        EXPECT_EQ(sent.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
            << "HR " << on;
        // Exact equality is possible because the clock is simulated and moves only when the
        // program waits.
        EXPECT_EQ(GetTickCount() - start, 2000) << "the objective-lens clear";
        EXPECT_DOUBLE_EQ(data().Ip, cell.IP);
        EXPECT_DOUBLE_EQ(data().BeamSize, cell.Beam_Size);
        EXPECT_DOUBLE_EQ(FormJSemAdj->NumEdit_VAcc->DoubleValue(), 2.5);
        // The up-down control counts in tenths of a kilovolt, so 2.5 kV is position 25.
        EXPECT_EQ(FormJSemAdj->UpDown_VAcc->Position(), 25);
    }
}

// A row code of -1 stops everything before the first call. The unchanged clock shows that the
// two-second lens clear is skipped too.
TEST_F(SemOpConditions, ACellWithoutARowSendsNothingAtAll)
{
    TSEMOpticsRecord cell = distinctCell(20);
    cell.AccCode = -1;
    const int64_t start = GetTickCount();
    EXPECT_TRUE(calls([&] { t().ApplyTableRow(cell); }).isEmpty());
    EXPECT_EQ(GetTickCount(), start);
    EXPECT_DOUBLE_EQ(data().Ip, 0.0);
}

TEST_F(SemOpConditions, AConditionTakesTheNearestFactorRowAtOrBelowItsVoltageElseTheNearestAbove)
{
    const int at4000 = TFormSEMOpTable::AccToIndex(4000);
    const int at10000 = TFormSEMOpTable::AccToIndex(10000);
    // Only these two rows are marked available, so any other voltage has to fall back on one of
    // them.
    for (const int row : { at4000, at10000 }) {
        t().FactorTable[row].Available = 1;
        t().FactorTable[row].AccV = SemAccVoltage(row);
    }
    struct Case {
        int accCode, factorVolts;
    };
    // 9000 V takes 4000 although 10000 is nearer, because a row at or below goes first. 500 V has
    // none below and takes the lowest above, 4000; the code -1 ends up there as well.
    const Case cases[] = {
        { 0, 4000 }, // 500 V: nothing at or below
        { TFormSEMOpTable::AccToIndex(3900), 4000 },
        { at4000, 4000 },
        { TFormSEMOpTable::AccToIndex(9000), 4000 },
        { at10000, 10000 },
        { TFormSEMOpTable::AccToIndex(15000), 10000 },
        { -1, 4000 }, // a file condition without a row
    };
    for (const Case& c : cases) {
        t().SEMCond[12].AccCode = c.accCode;
        // Blanked for each case, so a factor left from the case before cannot pass for a new
        // choice.
        t().SEMCondFactor[12] = TSEMFactorRecord();
        t().SelectCondFactor(12);
        EXPECT_EQ(t().SEMCondFactor[12].AccV, c.factorVolts) << c.accCode;
    }
    t().FactorTable[at4000].Available = 0;
    t().FactorTable[at10000].Available = 0;
    // A marker value: with no row available the selection must return without clearing or
    // replacing what is there.
    t().SEMCondFactor[12].AccV = 1234;
    t().SelectCondFactor(12);
    EXPECT_EQ(t().SEMCondFactor[12].AccV, 1234) << "an empty factor table leaves the record";
}

TEST_F(SemOpConditions, RegisteringTakesTheColumnsVoltageToItsRowHalvesToTheEvenNeighbour)
{
    struct Case {
        double kV;
        int volts; // 0: no row
    };
    // Voltages are rounded to 100 V: 22.5 goes to the even 22, 27.5 to the even 28, and 22.6 up to
    // 23. 3.5 kV needs no rounding but has no row in the table, so nothing is registered.
    for (const Case c : { Case { 2.25, 2200 }, Case { 2.75, 2800 }, Case { 2.26, 2300 }, Case { 3.5, 0 } }) {
        // A new table for each voltage, or the scan below could find the row registered by an
        // earlier case.
        TFormSEMOpTable table;
        table.SelIP = 3;
        data().Acc = c.kV;
        table.RegisterCurrentSetting(data());
        int registered = -1;
        for (int r = 0; r < kSemAccRows; ++r)
            if (table.OpticsTable[r][3].Available == 1)
                registered = r;
        EXPECT_EQ(registered, c.volts ? TFormSEMOpTable::AccToIndex(c.volts) : -1) << c.kV;
        if (c.volts) {
            EXPECT_EQ(table.OpticsTable[registered][3].AccV, c.volts) << c.kV;
        }
    }
}

TEST_F(SemOpConditions, ConditionsAreBuiltFromTheirCellsAndAFileExtraKeepsItsOwnValues)
{
    // Puts each condition on its own cell, from row 10 column 0 to row 15 column 5, with a hint
    // that tells which cell was copied.
    for (int k = 10; k <= 15; ++k) {
        t().OpticsTable[k][k - 10].Hint = QStringLiteral("cell %1").arg(k);
        t().SEMCondSelect[k] = { k, k - 10 };
        t().SEMCond[k].Hint = QStringLiteral("before");
    }
    t().SEMCondSelect[14] = { 38, 0 }; // outside the table
    // A current code of -1 marks condition 15 as a file condition, which has no cell to be rebuilt
    // from.
    t().SEMCondSelect[15].IPCode = -1;
    t().SetSEMConditions();
    EXPECT_EQ(t().SEMCond[10].Hint, "cell 10");
    EXPECT_EQ(t().SEMCond[13].Hint, "cell 13");
    EXPECT_EQ(t().SEMCond[14].Hint, "before");
    EXPECT_EQ(t().SEMCond[15].Hint, "before");
    EXPECT_TRUE(t().ExtraIsFileCondition());
}

TEST_F(SemOpConditions, StoringNeedsALitObjectiveLensAndAFileConditionGoesToTheLastFiles)
{
    // The lens as the record holds it, so that the edge is exact.
    setHardState(kHardVirtual);
    Form_KyrMain->LastNeutralizeCondition = 16;
    TSEMOpticsRecord& cell = t().SEMCond[11];
    cell.AccCode = 4;
    cell.IPCode = 6;
    // Just under the limit of 10.0: the store is refused as a whole, and neither the condition nor
    // its cell becomes available.
    data().SetOL(9.9);
    t().StoreCurrentCondition(11, cell);
    EXPECT_EQ(cell.Available, 0) << "a cleared lens is nothing worth keeping";
    EXPECT_EQ(t().OpticsTable[4][6].Available, 0);

    data().SetOL(10.0);
    data().SetVax(1.7); // marks the factors changed
    t().StoreCurrentCondition(11, cell);
    EXPECT_EQ(t().OpticsTable[4][6].Available, 1);
    EXPECT_DOUBLE_EQ(t().OpticsTable[4][6].OL, 10.0);
    // The factors are stored along with the optics because SetVax marked them changed; the store
    // then clears the mark.
    EXPECT_DOUBLE_EQ(t().SEMCondFactor[11].Value(QStringLiteral("Vax")), 1.7);
    EXPECT_FALSE(data().FactorChanged);

    TSEMOpticsRecord& file = t().SEMCond[15];
    file.AccCode = 4;
    file.IPCode = -1;
    // A full copy, taken before the store, to compare the table against.
    const auto before = t().OpticsTable;
    t().StoreCurrentCondition(15, file);
    EXPECT_EQ(file.Available, 1);
    EXPECT_EQ(t().OpticsTable[4][0].Available, before[4][0].Available) << "a file condition never reaches the table";
    EXPECT_TRUE(QFile::exists(ResolvePath(TJSEMData::LastOpticsPath())));
    EXPECT_TRUE(QFile::exists(ResolvePath(TJSEMData::LastFactorPath())));
}

// The switch first saves the lens set in use into the condition and then loads the other one. In
// the reverse order the operator's latest focus would be overwritten before it was kept.
TEST_F(SemOpConditions, EnteringAndLeavingHighResolutionSwapsTheLensSetsAndDefaultsTheMagnification)
{
    TSEMOpticsRecord& cond = t().SEMCond[12];
    cond.HR_OL = 44.0;
    TSEMFactorRecord& f = t().SEMCondFactor[12];
    f.SetValue(QStringLiteral("MagX_K"), 1.2);
    f.SetValue(QStringLiteral("MagY_K"), 1.1);
    f.SetValue(QStringLiteral("HR_MagX_K"), 0.0);
    f.SetValue(QStringLiteral("HR_MagY_K"), 0.9);
    data().SetOL(33.0);

    t().SwitchHRCondition(12, true);
    EXPECT_NEAR(cond.OL, 33.0, 0.01) << "the normal lens is kept";
    EXPECT_NEAR(data().GetOL(), 44.0, 0.01);
    EXPECT_DOUBLE_EQ(data().GetMagXK(), 1.2);
    // An HR magnification of 0 counts as not set: it takes the normal 1.2, and the record is
    // updated too, not just the column. The Y factor of 0.9 is set and is left alone.
    EXPECT_DOUBLE_EQ(f.Value(QStringLiteral("HR_MagX_K")), 1.2);
    EXPECT_DOUBLE_EQ(data().GetMagYK(), 0.9) << "a set HR factor stays";
    EXPECT_EQ(cond.Available, 1);

    data().SetOL(45.0); // focused while in HR
    t().SwitchHRCondition(12, false);
    // The way back keeps the refocused 45 as the HR lens, replacing the 44 it started from, and
    // restores the normal 33.
    EXPECT_NEAR(cond.HR_OL, 45.0, 0.01);
    EXPECT_NEAR(data().GetOL(), 33.0, 0.01);
    EXPECT_DOUBLE_EQ(data().GetMagXK(), 1.2);
    EXPECT_DOUBLE_EQ(data().GetMagYK(), 1.1);

    // With no SEM condition selected the lens stays as it is.
    t().SwitchHRCondition(16, true);
    EXPECT_NEAR(data().GetOL(), 33.0, 0.01);
}

TEST_F(SemOpConditions, TheScreenManagersHighResolutionSwitchReachesTheConditionsOnceTheTablesAreRead)
{
    t().FormCreate(&t());
    // Fatal, because the hook is called a few lines below and FormCreate is what fills it in.
    ASSERT_TRUE(static_cast<bool>(sm().SwitchSemOpticsHR));
    t().SEMCond[13].HR_OL = 55.0;
    sm().SwitchSemOpticsHR(13, true);
    EXPECT_NEAR(data().GetOL(), 55.0, 0.01);
    delete FormSEMOpTable;
    // Cleared by hand since TearDown deletes this pointer again; a null makes that harmless.
    FormSEMOpTable = nullptr;
    // The form's destruction has to empty the hook, or the screen manager would call into a
    // deleted object.
    EXPECT_FALSE(static_cast<bool>(sm().SwitchSemOpticsHR)) << "a table that is gone is not reached";
}

TEST_F(SemOpConditions, TheFactorSaveWritesTheConditionsFactorsIntoTheirRowsTheLaterWinning)
{
    t().FactorLoaded = true;
    // Conditions 10 and 11 share row 5, so the save has to settle which one counts: they are
    // written in order and 1.2 replaces 1.1. Condition 12 has no row to go to.
    for (const auto& [k, acc, ratio] : { std::tuple { 10, 5, 1.1 }, std::tuple { 11, 5, 1.2 }, std::tuple { 12, -1, 1.3 } }) {
        t().SEMCondFactor[k].AccCode = acc;
        t().SEMCondFactor[k].SetValue(QStringLiteral("RatioX_K"), ratio);
    }
    t().KyrBtn_FactorTableSaveClick(&t());
    EXPECT_DOUBLE_EQ(t().FactorTable[5].Value(QStringLiteral("RatioX_K")), 1.2);
    // A second form reads the table back, which shows that the values reached the file and not
    // just the first form's memory.
    TFormSEMOpTable read;
    read.LoadFactorTable(false);
    EXPECT_DOUBLE_EQ(read.FactorTable[5].Value(QStringLiteral("RatioX_K")), 1.2);
}

TEST_F(SemOpConditions, PartialStoresRegisterTheirFieldsAndReachOnlyTheCellOfACellCondition)
{
    setHardState(kHardVirtual);
    // The column is set up once; each partial store below picks its own fields out of these
    // values.
    data().SetAlign4ShiftX(3.0);
    data().SetAlign1TiltY(-2.0);
    data().SetOL(40.0);
    data().Ip = 7.0;
    data().SetScanRotOffset(12.0);
    // Pointers to the store method and to the field let one loop run all five stores with the same
    // checks.
    struct Case {
        const char* what;
        void (TFormSEMOpTable::*store)(int, TSEMOpticsRecord&);
        double TSEMOpticsRecord::*field;
        double expected;
    };
    const Case cases[] = {
        { "align 4 shift", &TFormSEMOpTable::StoreAlign4Shift, &TSEMOpticsRecord::AL4_SHIFT_X, 3.0 },
        { "aligners", &TFormSEMOpTable::StoreAligners, &TSEMOpticsRecord::AL1_TILT_Y, -2.0 },
        { "lenses", &TFormSEMOpTable::StoreLenses, &TSEMOpticsRecord::OL, 40.0 },
        { "probe current", &TFormSEMOpTable::StoreProbeCurrent, &TSEMOpticsRecord::IP, 7.0 },
        { "rotation", &TFormSEMOpTable::StoreRotationOffset, &TSEMOpticsRecord::Rotation_Offset, 12.0 },
    };
    for (const Case& c : cases) {
        // With column 2 the value must reach both the record and cell [6][2]. With -1, a file
        // condition, the record still takes it but the cell stays at 0.
        for (const int ip : { 2, -1 }) {
            // Emptied for each round, otherwise the value stored with column 2 would still be
            // there when -1 is tried.
            t().OpticsTable[6][2] = TSEMOpticsRecord();
            TSEMOpticsRecord rec;
            rec.AccCode = 6;
            rec.IPCode = ip;
            (t().*c.store)(10, rec);
            EXPECT_EQ(rec.Available, 1) << c.what;
            EXPECT_DOUBLE_EQ(rec.*c.field, c.expected) << c.what;
            EXPECT_DOUBLE_EQ(t().OpticsTable[6][2].*c.field, ip == 2 ? c.expected : 0.0) << c.what << " " << ip;
        }
    }
}
