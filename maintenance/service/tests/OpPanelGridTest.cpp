/*
 * Checks the operation panel's dial table in the service window and the routines that borrow dials
 * from it. Columns 1 to 8 of the grid hold dials 0 to 7, and their rows hold the fields of an
 * assignment in the order it is sent. A typed change sets the grid's Tag, and a send that goes
 * through resets it. Argon, wide view and the coarse lens take over dial 6 for a while without
 * changing the grid, and giving it back sends dials 6 and 3 from the table again. Each test
 * compares the recorded "ConfigDac" calls.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "columns/ar/ArAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/instrument/SockServers.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"

// The dial table on the simulated instrument; each "ConfigDac" call is one
// dial assignment, "dial,pb,no,min,max,dir,k,step".
class ServiceDialTable : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        makeService();
        grid = Form_Service->GridOpPnl;
        // Whatever creation sent is dropped, so that dials() lists just what the test causes.
        sim().clearCalls();
    }
    static QStringList dials() { return callsOf("ConfigDac"); }
    TStringGrid* grid = nullptr;
};

TEST_F(ServiceDialTable, TheGridStartsWithTheDefaultAssignments)
{
    EXPECT_EQ(grid->Cells(1, 0), QStringLiteral("   0"));
    EXPECT_EQ(grid->Cells(0, 7), QStringLiteral("step"));
    // mid(1) leaves out the heading cell; the rest is pb, no, min, max, dir, k and step.
    EXPECT_EQ(grid->Cols(1).mid(1), (QStringList { "3", "25", "0", "4095", "-1", "1", "1" }));
    EXPECT_EQ(grid->Cols(2).mid(1), (QStringList { "3", "24", "0", "4095", "1", "1", "18" }));
    QStringList elements;
    for (int c = 1; c <= 8; ++c)
        elements << grid->Cells(c, 2);
    // Row 2 holds the element number. The -1 in columns 6 and 8 marks a dial without an element.
    EXPECT_EQ(elements, (QStringList { "25", "24", "11", "12", "17", "-1", "7", "-1" }));
    EXPECT_EQ(grid->Tag(), 0);
}

// Column c goes out as dial c - 1, so column 1 gives "0,3,25,...". Dials 5 and 7 are missing from
// the list because columns 6 and 8 hold -1.
TEST_F(ServiceDialTable, DialsWithoutAnElementAreNeverSentAndADirectionOfZeroGoesAsPlusOne)
{
    for (int c = 1; c <= 8; ++c)
        Form_Service->SendDialColumn(c);
    EXPECT_EQ(dials(), (QStringList { "0,3,25,0,4095,-1,1,1", "1,3,24,0,4095,1,1,18", "2,3,11,0,4095,1,1,1",
                           "3,3,12,0,4095,1,1,1", "4,3,17,0,4095,1,1,1", "6,3,7,0,4095,1,1,1" }));
    EXPECT_EQ(Form_Service->BtnTest->Caption(), QStringLiteral("6"));
    sim().clearCalls();
    // Only the sign of the direction counts: 0 goes out as 1 and -7 as -1.
    grid->setCells(3, 5, QStringLiteral("0"));
    grid->setCells(4, 5, QStringLiteral("-7"));
    Form_Service->SendDialColumn(3);
    Form_Service->SendDialColumn(4);
    EXPECT_EQ(dials(), (QStringList { "2,3,11,0,4095,1,1,1", "3,3,12,0,4095,-1,1,1" }));
}

TEST_F(ServiceDialTable, ColumnsOutsideTheAcceptedRangesAreSilentlyNotSent)
{
    const struct {
        int row;
        const char* value;
    } cases[] = { { 1, "0" }, { 1, "10" }, { 3, "-1" }, { 4, "4096" }, { 6, "0" }, { 7, "0" }, { 7, "4096" } };
    for (const auto& c : cases) {
        // Back to the defaults for each case, so that the one cell set next is the only reason for
        // a refusal.
        Form_Service->InitOpPanelGrid();
        grid->setCells(3, c.row, QLatin1String(c.value));
        grid->setTag(1);
        Form_Service->SendDialColumn(3);
        EXPECT_TRUE(dials().isEmpty()) << c.row << " " << c.value;
        // The mark stays, since the column's contents have not reached the instrument.
        EXPECT_EQ(grid->Tag(), 1);
    }
}

// The routines that borrow dial 6 take its limits from column 7, so one max out of range stops
// them as well as the column's own send.
TEST_F(ServiceDialTable, AMaxOf4096InColumnSevenStopsItsSendAndTheThreeDialSixRoutines)
{
    grid->setCells(7, 4, QStringLiteral("4096"));
    Form_Service->SendDialColumn(7);
    Form_Service->SetArDial();
    Form_Service->SetWideViewDial();
    Form_Service->SetOLCoarseDial();
    EXPECT_TRUE(dials().isEmpty());
    grid->setCells(7, 4, QStringLiteral("4095"));
    Form_Service->SetWideViewDial();
    Form_Service->SetOLCoarseDial();
    EXPECT_EQ(dials(), (QStringList { "6,3,5,0,4095,1,1,1", "6,3,6,0,4095,1,1,1" }));
    // Wide view sent element 5 and the coarse lens element 6, yet the cell still says 7. That is
    // how the table can restore the dial later.
    EXPECT_EQ(grid->Cells(7, 2), QStringLiteral("7"));
}

TEST_F(ServiceDialTable, TheArgonDialGoesWithPbNineAndTheFineLensOnlyWithFine)
{
    // A pb of 0 would stop the column's own send, but argon brings its own pb, 9, and goes out all
    // the same.
    grid->setCells(7, 1, QStringLiteral("0"));
    Form_Service->SetArDial();
    TFormArAdj ar;
    // The global points at a local form, so it is cleared again before that form goes out of
    // scope. The first SetArDial ran before this and took element 6, as the first choice does; the
    // second choice takes 7.
    FormArAdj = &ar;
    TRadioGroup* choice = ar.RadioGroup_OLDial;
    choice->setItemIndex(0);
    Form_Service->SetArDial();
    choice->setItemIndex(1);
    Form_Service->SetArDial();
    FormArAdj = nullptr;
    EXPECT_EQ(dials(), (QStringList { "6,9,6,0,4095,1,1,1", "6,9,6,0,4095,1,1,1", "6,9,7,0,4095,1,1,1" }));
}

TEST_F(ServiceDialTable, LeavingTheGridAfterTypingSendsTheColumnOnceAndLeavingAgainNothing)
{
    grid->setCol(3);
    grid->setRow(6);
    char key = '2';
    // The handler only marks the grid as edited. It is called directly and types nothing, so the
    // cell's text is set on the next line.
    Form_Service->GridOpPnlKeyPress(key);
    grid->setCells(3, 6, QStringLiteral("2"));
    Form_Service->GridOpPnlExit(grid);
    // The first exit cleared the Tag, so this one finds nothing to send.
    Form_Service->GridOpPnlExit(grid);
    EXPECT_EQ(dials(), (QStringList { "2,3,11,0,4095,1,2,1" }));
    EXPECT_EQ(grid->Tag(), 0);
    key = '\r';
    // Enter sends the current column even when nothing is marked as edited, which makes the second
    // call.
    Form_Service->GridOpPnlKeyPress(key);
    EXPECT_EQ(dials().size(), 2);
}

// Unlike a number out of range, a text that is no integer brings up a message. The Tag stays at 1,
// so the edit still counts as not sent.
TEST_F(ServiceDialTable, ACellThatIsNoIntegerRefusesItsColumnWithAMessageAndStaysEdited)
{
    grid->setCol(2);
    grid->setCells(2, 3, QStringLiteral("1x"));
    grid->setTag(1);
    Form_Service->GridOpPnlExit(grid);
    EXPECT_TRUE(dials().isEmpty());
    EXPECT_EQ(grid->Tag(), 1);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(ServiceDialTable, TheIonBeamSwitchGivesTheDialsBackAndTheArgonSwitchTakesDialSix)
{
    // Argon takes dial 6 with pb 9. Going back to the ion beam sends dial 6 and then dial 3 from
    // their columns, and the order is part of the check.
    ScreenManager->SetBeamKind(1, beamkind::Ar);
    EXPECT_EQ(dials(), (QStringList { "6,9,6,0,4095,1,1,1" }));
    sim().clearCalls();
    ScreenManager->SetBeamKind(1, beamkind::Fib);
    EXPECT_EQ(dials(), (QStringList { "6,3,7,0,4095,1,1,1", "3,3,12,0,4095,1,1,1" }));
}

// Wide view changes only the element of dial 6, from 7 to 5. Leaving it restores the same two
// dials as the switch back from argon.
TEST_F(ServiceDialTable, TheIonScanControlsWideViewTakesTheTaskDialAndLeavingItRestoresDialsSixAndThree)
{
    TScanCtrl* fib = sm().GetFibScanCtrl();
    ASSERT_NE(fib, nullptr);
    fib->SetWideView(true);
    EXPECT_EQ(dials(), (QStringList { "6,3,5,0,4095,1,1,1" }));
    sim().clearCalls();
    fib->SetWideView(false);
    EXPECT_EQ(dials(), (QStringList { "6,3,7,0,4095,1,1,1", "3,3,12,0,4095,1,1,1" }));
}

// The maintenance window's objective-lens coarse step takes dial 6 for the
// coarse lens while its Start is down; releasing it, or the Abort that the
// logout runs, gives dials 6 and 3 back to the table.
TEST_F(ServiceDialTable, TheCoarseLensStepTakesDialSixUntilItIsReleasedOrAborted)
{
    MainteForm = new TMainteForm();
    auto* start = MainteForm->ControlAs<TKyrBtn>("KyrBtn_StartOLCoarseAdjust");
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(TMainteForm::IsUnavailable(start));
    const QStringList restored { "6,3,7,0,4095,1,1,1", "3,3,12,0,4095,1,1,1" };
    for (const bool byAbort : { false, true }) {
        SCOPED_TRACE(byAbort ? "abort" : "release");
        sim().clearCalls();
        // Setting the state and then clicking stands for a press: the handler runs with the button
        // already down.
        start->setDown(true);
        start->Click();
        EXPECT_EQ(dials(), QStringList { "6,3,6,0,4095,1,1,1" });
        sim().clearCalls();
        if (byAbort) {
            MainteForm->KyrBtn_AbortClick(MainteForm);
        } else {
            start->setDown(false);
            start->Click();
        }
        // On the abort path the test never raises the button, so the abort has to do that itself.
        EXPECT_FALSE(start->Down());
        EXPECT_EQ(dials(), restored);
    }
    delete MainteForm;
    MainteForm = nullptr;
}

// A column's send waits until the controller answers after the assignment,
// at most the two seconds the dials are given to take hold: at once on the
// simulated instrument, the whole time when the controller does not answer,
// and the dials' task routines likewise within their own shorter times.
TEST_F(ServiceDialTable, ASendWaitsForTheControllersAnswerAtMostItsSettleTime)
{
    // Each row gives the routine, whether the controller answers, and the longest wait in
    // milliseconds: 2000 for a column, 200 for wide view and 500 for argon.
    const struct {
        const char* how;
        bool answers;
        std::function<void()> send;
        int64_t settleMs;
    } cases[] = {
        { "grid column", true, [] { Form_Service->SendDialColumn(3); }, 2000 },
        { "grid column", false, [] { Form_Service->SendDialColumn(3); }, 2000 },
        { "wide view", false, [] { Form_Service->SetWideViewDial(); }, 200 },
        { "argon", false, [] { Form_Service->SetArDial(); }, 500 },
    };
    for (const auto& c : cases) {
        // The failure set in one pass would otherwise last into the next.
        sim().clearFailures();
        if (!c.answers)
            sim().failCall(SockServer::System, 23);
        grid->setTag(1);
        const int64_t start = GetTickCount();
        c.send();
        const int64_t waited = GetTickCount() - start;
        if (c.answers)
            EXPECT_LT(waited, 100) << c.how;
        else
            EXPECT_TRUE(waited >= c.settleMs && waited < c.settleMs + 100) << c.how << " " << waited;
        // Running out of time still counts as sent, so the mark is cleared either way.
        EXPECT_EQ(grid->Tag(), 0) << c.how;
    }
    sim().clearFailures();
    // One assignment for each of the four cases: a missing answer lengthens the wait but does not
    // hold back the call.
    EXPECT_EQ(dials().size(), 4);
}

TEST_F(ServiceDialTable, TheTronPageHoldsThreeRateGroupsAtTheirDesignValues)
{
    struct Case {
        const char* group;
        const char* caption;
        const char* suffix;
    };
    const Case groups[] = {
        { "KyrGroupBox_DIAL_FIB_OL", "FIB OL", "FIB_OL" },
        { "KyrGroupBox_DIAL_FIB_Stigma", "FIB Stigma", "FIB_Stigma" },
        { "KyrGroupBox_DIAL_SEM_Stigma", "SEM Stigma", "SEM_Stigma" },
    };
    struct Edit {
        const char* prefix;
        double min, max, value;
    };
    // Limits and starting value of each entry; the three groups share them.
    const Edit edits[] = { { "NumEdit_BaseRate_", 1, 20000, 3000 }, { "NumEdit_Coef_", 0, 100, 1.0 },
        { "NumEdit_MinRate_", 1, 6000, 1 }, { "NumEdit_MaxRate_", 1, 6000, 3000 },
        { "NumEdit_CoarseRatio_", 1, 100, 3 } };
    QWidget* page = Form_Service->TabSheet_OPPanel_Tron;
    for (const Case& c : groups) {
        auto* box = page->findChild<TGroupBox*>(QString::fromLatin1(c.group));
        ASSERT_NE(box, nullptr) << c.group;
        EXPECT_EQ(box->Caption(), QString::fromLatin1(c.caption));
        for (const Edit& e : edits) {
            // Prefix and group suffix make the control's name, such as "NumEdit_BaseRate_FIB_OL".
            // Renaming a control breaks the lookup.
            const QString name = QString::fromLatin1(e.prefix) + QString::fromLatin1(c.suffix);
            auto* edit = box->findChild<TNumEdit*>(name);
            ASSERT_NE(edit, nullptr) << name.toStdString();
            EXPECT_DOUBLE_EQ(edit->MinValue(), e.min) << name.toStdString();
            EXPECT_DOUBLE_EQ(edit->MaxValue(), e.max) << name.toStdString();
            EXPECT_DOUBLE_EQ(edit->DoubleValue(), e.value) << name.toStdString();
        }
        auto* set = box->findChild<TKyrBtn*>(QStringLiteral("KyrBtn_Set_") + QString::fromLatin1(c.suffix));
        ASSERT_NE(set, nullptr) << c.suffix;
        EXPECT_EQ(set->Caption(), QStringLiteral("Set"));
        // The link carries no Tron rates: a Set changes no dial of the grid.
        set->Click();
        EXPECT_TRUE(dials().isEmpty());
    }
}
