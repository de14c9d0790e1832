// The beam-type choice of the recipe-property page over the screen
// manager's condition lists.
#include <gtest/gtest.h>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace planningbeamtypetest
{
// Checks that the match-condition drop-down of the planning window follows the beam-type radio
// group, and that the choice reaches the recipe table. The fixture starts the screen manager, then
// the auto-process window with an appended recipe, then the planning window, because the test
// reads condition names, recipe fields and controls from the three together. The test switches to
// item 1 and back to item 0, comparing list, text and fields after the switches.
class BeamType : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        FormAutoProc = new TFormAutoProc();
        ASSERT_TRUE(FormAutoProc->AppendNewRecipe());
        FormProcPlanning = new TFormProcPlanning();
        FormProcPlanning->FormCreate(FormProcPlanning);
    }
    void TearDown() override
    {
        // Removed in the reverse order of SetUp, with each global nulled after its delete so that
        // no dangling pointer is left behind.
        delete FormProcPlanning;
        FormProcPlanning = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        ScreenManagerTest::TearDown();
    }
};
} // namespace planningbeamtypetest

using planningbeamtypetest::BeamType;

TEST_F(BeamType, EbWithoutAStoredConditionTakesTheFirstElectronBeamNameAndFibGivesTheIonList)
{
    Table& r = *FormAutoProc->TableAutoProcRecipe;
    // Clear leaves the field null, so the switch to item 1 finds no stored name and has to fall
    // back on the first electron-beam name.
    r.Edit();
    r.FieldByName(QStringLiteral("MatchCondEB")).Clear();
    r.Post();
    TFormProcPlanning& p = *FormProcPlanning;
    const QStringList ion = sm().GetFibScanCtrl()->GetConditionNames();
    const QStringList electron = sm().GetEbScanCtrl()->GetConditionNames();
    ASSERT_FALSE(electron.isEmpty());
    EXPECT_EQ(p.DBComboBoxMatchCond->Items(), ion) << "the ion-beam names when the window is made";
    EXPECT_EQ(p.DBComboBoxThickCtrlCond->Items(), electron);

    p.RadioGroupMatchBeamType->setItemIndex(1);
    EXPECT_EQ(r.FieldByName(QStringLiteral("MatchCondEB")).AsString(), electron.first());
    EXPECT_EQ(r.FieldByName(QStringLiteral("MatchCondBeamType")).AsInteger(), 1);
    EXPECT_EQ(p.DBComboBoxMatchCond->Items(), electron);
    EXPECT_EQ(p.DBComboBoxMatchCond->Text(), electron.first());

    p.RadioGroupMatchBeamType->setItemIndex(0);
    EXPECT_EQ(r.FieldByName(QStringLiteral("MatchCondBeamType")).AsInteger(), 0);
    EXPECT_EQ(p.DBComboBoxMatchCond->Items(), ion);
}
