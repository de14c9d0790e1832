// The maintenance window's SEM adjustment steps: a step started on the SEM
// daily page and ended by its button keeps what it adjusted in the present
// SEM condition and its cell of the optics table (or its factor row); the
// page's Abort ends a step keeping nothing.
#include <functional>

#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/tests/JSemFixture.h"
#include "foundation/config/DebugSettings.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"

namespace
{

// Fixture with the maintenance window, the adjust window and the optics tables alive together,
// since a step reads the column's record and writes into the tables. Condition 10 is the present
// one and points at cell [6][2].
class SEMMainteWizard : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        createWindow();
        FormSEMOpTable = new TFormSEMOpTable();
        MainteForm = new TMainteForm();
        // In this state the lens reads back as the record holds it, which the exact comparisons
        // below rely on.
        setHardState(kHardVirtual);
        sm().GetEbScanCtrl()->CurrentIndex = 10;
        // The codes tie condition 10 to row 6, column 2. The cell itself is blanked afterwards, so
        // any non-zero value found there was put in by a step.
        TSEMOpticsRecord& rec = t().SEMCond[10];
        rec.AccCode = 6;
        rec.IPCode = 2;
        t().OpticsTable[6][2] = TSEMOpticsRecord();
    }
    TFormSEMOpTable& t() { return *FormSEMOpTable; }
    static TKyrBtn* step(const char* name) { return MainteForm->ControlAs<TKyrBtn>(name); }
    static QString message(const char* name) { return MainteForm->ControlAs<TLabel>(name)->Caption(); }
    // The down state is set before the click because the handler tells start from end by it: down
    // starts a step, up ends and stores it.
    static void press(TKyrBtn* b, bool down)
    {
        b->setDown(down);
        b->Click();
    }
};

} // namespace

TEST_F(SEMMainteWizard, TheStepsStartAvailableAndEachKeepsItsValuesWhenItsButtonIsReleased)
{
    TKyrBtn* cl = step("KyrBtn_Start_SEMCLAdjust");
    ASSERT_NE(cl, nullptr);
    EXPECT_TRUE(cl->toolTip().isEmpty());
    EXPECT_FALSE(TMainteForm::IsUnavailable(cl));

    press(cl, true);
    EXPECT_EQ(message("Label_Mess_SEMCLAdjust"), QStringLiteral("Adjusting"));
    data().SetOL(40.0);
    data().SetAlign1TiltY(-2.0);
    // The column already has 40.0 here; the table follows only when the button is released.
    EXPECT_DOUBLE_EQ(t().OpticsTable[6][2].OL, 0.0) << "nothing is kept while the step runs";
    press(cl, false);
    EXPECT_EQ(message("Label_Mess_SEMCLAdjust"), QStringLiteral("Stored"));
    EXPECT_DOUBLE_EQ(t().OpticsTable[6][2].OL, 40.0);
    EXPECT_DOUBLE_EQ(t().SEMCond[10].OL, 40.0);
    // The lens value goes to the one cell, but the tilt of aligner 1 is written to all eight probe
    // current columns of row 6.
    for (int ip = 0; ip < 8; ++ip)
        EXPECT_DOUBLE_EQ(t().OpticsTable[6][ip].AL1_TILT_Y, -2.0) << "aligner 1 for the whole voltage row, " << ip;

    struct Case {
        const char* button;
        std::function<void(TJSEMData&)> adjust;
        std::function<double()> kept;
        double expected;
    };
    // The first three steps end up in the cell [6][2], the last two in the factor row 6 of the
    // same voltage. The kept values are functions so that they are read after the step and not
    // while this table is built.
    const Case cases[] = {
        { "KyrBtn_Start_SEMScanRotAdjust", [](TJSEMData& j) { j.SetScanRotOffset(12.0); },
            [this] { return t().OpticsTable[6][2].Rotation_Offset; }, 12.0 },
        { "KyrBtn_Start_SEMBeamPosition", [](TJSEMData& j) { j.SetAlign4ShiftX(3.0); },
            [this] { return t().OpticsTable[6][2].AL4_SHIFT_X; }, 3.0 },
        { "KyrBtn_Start_SEMProbe", [](TJSEMData& j) { j.Ip = 7.0; }, [this] { return t().OpticsTable[6][2].IP; }, 7.0 },
        { "KyrBtn_Start_SEMMagAdjust", [](TJSEMData& j) { j.SetMagXK(1.25); },
            [this] { return t().FactorTable[6].Value(QStringLiteral("MagX_K")); }, 1.25 },
        { "KyrBtn_Start_SEMAFCAdjust", [](TJSEMData& j) { j.SetAfcDefXK(0.75); },
            [this] { return t().FactorTable[6].Value(QStringLiteral("AFCDefX_K")); }, 0.75 },
    };
    for (const Case& c : cases) {
        TKyrBtn* b = step(c.button);
        ASSERT_NE(b, nullptr) << c.button;
        EXPECT_TRUE(b->toolTip().isEmpty()) << c.button;
        press(b, true);
        c.adjust(data());
        // The adjustment must lie between press and release, as the release is what copies the
        // column's values. It also ends the step before the next case starts another.
        press(b, false);
        EXPECT_DOUBLE_EQ(c.kept(), c.expected) << c.button;
    }
}

// The abort button is clicked without a down state, and it must also raise the step's own button;
// otherwise the next click there would be taken for the end of a step.
TEST_F(SEMMainteWizard, AbortEndsARunningStepKeepingNothing)
{
    TKyrBtn* ol = step("KyrBtn_Start_SEMOLAdjust");
    press(ol, true);
    data().SetOL(55.0);
    MainteForm->ControlAs<TKyrBtn>("KyrBtn_AbortASEM")->Click();
    EXPECT_FALSE(ol->Down());
    EXPECT_EQ(message("Label_Mess_SEMOLAdjust"), QStringLiteral("Aborted"));
    EXPECT_DOUBLE_EQ(t().OpticsTable[6][2].OL, 0.0);
}

// Condition 10 still points at cell [6][2], so the zero at the end shows that the step goes by the
// current index and not by the last condition used. The step may be started; the lack of a
// condition is reported when it ends.
TEST_F(SEMMainteWizard, WithoutAPresentSEMConditionTheStepSaysSoAndKeepsNothing)
{
    sm().GetEbScanCtrl()->CurrentIndex = kNoCondition;
    TKyrBtn* rot = step("KyrBtn_Start_SEMScanRotAdjust");
    press(rot, true);
    data().SetScanRotOffset(9.0);
    press(rot, false);
    EXPECT_EQ(message("Label_Mess_SEMScanRotAdjust"), QStringLiteral("No SEM Condition"));
    EXPECT_DOUBLE_EQ(t().OpticsTable[6][2].Rotation_Offset, 0.0);
}
