/*
 * Stores optics and probe current through the maintenance window and reads them back from its
 * aperture tables. The fixture selects table 5 and gives it two rows that hold only an aperture
 * number, for aperture 3 and the wide view; a test then sets values through KyrCom, calls one
 * store method and compares the row. The window has one current table, so the last SelectApTable,
 * or a store that selects another, decides which table addRow and field reach.
 */
#include "columns/fib/tests/FibFixture.h"
#include "foundation/link/KyrCom.h"
#include "platform/db/Table.h"

namespace
{
class ApOpticsStore : public FibTest
{
protected:
    void SetUp() override
    {
        FibTest::SetUp();
        MainteForm->SelectApTable(5);
        for (int ap : { 3, TMainteForm::kWideViewApRow })
            addRow(ap);
    }
    void addRow(int ap)
    {
        Table& t = *MainteForm->Table_ApData;
        t.Append();
        t.FieldByName(QStringLiteral("AP-No")).SetValue(ap);
        t.Post();
    }
    double field(int ap, const char* name)
    {
        // Locate moves the table's current row, so each call leaves the table on the row it asked
        // for. The check is an EXPECT because an ASSERT cannot be used in a function that returns
        // a value.
        Table& t = *MainteForm->Table_ApData;
        EXPECT_TRUE(t.Locate(QStringLiteral("AP-No"), ap));
        return t.FieldByName(QLatin1String(name)).AsFloat();
    }
    void apertureAt(int ap)
    {
        KyrCom->SelectAperture(ap);
        WaitWithMessages(5000);
    }
};
} // namespace

TEST_F(ApOpticsStore, TheFullOpticsOfThePresentApertureGoIntoItsRow)
{
    apertureAt(3);
    KyrCom->SetCL(4.5);
    KyrCom->SetOLCoarse(6.25);
    KyrCom->SetBeamShiftX(1.5);
    data().SetAlign1TiltY(-0.75);
    ASSERT_TRUE(MainteForm->StoreApOpticsFull());
    EXPECT_DOUBLE_EQ(field(3, "C.L."), 4.5);
    EXPECT_DOUBLE_EQ(field(3, "O.L.C"), 6.25);
    EXPECT_DOUBLE_EQ(field(3, "ShiftX"), KyrCom->GetBeamShiftX());
    EXPECT_DOUBLE_EQ(field(3, "AP-X address"), KyrCom->GetApPositionX());
    EXPECT_DOUBLE_EQ(field(3, "Align1-TiltY"), -0.75);
    // An aperture without a row stores nothing.
    apertureAt(5);
    EXPECT_FALSE(MainteForm->StoreApOpticsFull());
}

TEST_F(ApOpticsStore, TheWideViewRowTakesTheOpticsButNotTheShift)
{
    apertureAt(3);
    KyrCom->SetCL(2.75);
    KyrCom->SetBeamShiftX(1.5);
    ASSERT_TRUE(MainteForm->StoreWideViewOptics(nullptr));
    EXPECT_DOUBLE_EQ(field(TMainteForm::kWideViewApRow, "C.L."), 2.75);
    EXPECT_DOUBLE_EQ(field(TMainteForm::kWideViewApRow, "ShiftX"), 0.0);
    EXPECT_DOUBLE_EQ(field(3, "C.L."), 0.0);
}

TEST_F(ApOpticsStore, TheProbeCurrentGoesIntoTheTableOfTheIonConditionsVoltage)
{
    TScanCtrl& fib = *sm().GetFibScanCtrl();
    fib.CurrentIndex = 0;
    fib.GetCondition(0)->AccVolt = 10;
    const uint8_t acc = fib.GetCondition(0)->GetAccIndex();
    // The store has to leave the selected table 5 to find the right one; with an equal index the
    // test could not tell the two apart.
    ASSERT_NE(acc, 5);
    MainteForm->SelectApTable(acc);
    addRow(3);
    MainteForm->SelectApTable(5);
    apertureAt(3);
    ASSERT_TRUE(MainteForm->StoreApProbeCurrent());
    EXPECT_EQ(MainteForm->ApTableAccIndex, acc);
    EXPECT_DOUBLE_EQ(field(3, "ProbeCurrent"), KyrCom->GetProbeCurrent());
    // Table 5 has a row for aperture 3 as well, and its untouched 0 shows that the current went
    // into one table only.
    MainteForm->SelectApTable(5);
    EXPECT_DOUBLE_EQ(field(3, "ProbeCurrent"), 0.0);
}
