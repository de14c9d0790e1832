/*
 * Drives the multi-gas panel the way an operator does, through its buttons, check box and spin
 * edits, against the simulated instrument. A test puts gases into the service's etch or depo list,
 * lets the panel rebuild its rows with RefreshGasLines, and then selects or presses. Results are
 * read from the captions, the recorded dialogs, the controller behind the panel and the global
 * worker handles. Workers report back through the event loop, so a test that needs their
 * completion has to pump messages first.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/mgs/MGS3Ctrl.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

class FormMGSCtrlTest : public TransferTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the option, so that the service and the forms are
        // built with it already set. Level 3 logs in a user who sees the service controls and may
        // edit the flow.
        TransferTest::SetUp();
        setOption("MGS3");
        service = std::make_unique<TGasService>(nullptr);
        service->EtchGasGun = std::make_unique<TGasGunCtrl>();
        service->DepoGasGun = std::make_unique<TGasGunCtrl>();
        CreateForm(Form_TimeWaitMessage);
        CreateForm(FormVacuumLog);
        CreateForm(FormMGSCtrl);
        KyrSysInfo->Login(QStringLiteral("op"), 1, 3);
    }
    void TearDown() override
    {
        // The forms go before the service because the panel's controller holds plain pointers to
        // gases in the service's lists.
        FreeForms();
        service.reset();
        TransferTest::TearDown();
    }
    TGasGunData* gas(TGasGunCtrl& list, const char* name, int line, int valve)
    {
        // The pointer returned is the list's own entry, so a test can compare it with what the
        // controller holds.
        TGasGunData* g = list.AddGas();
        g->GasName = QLatin1String(name);
        g->GunPort = 5;
        g->MGSLine = static_cast<uint8_t>(line);
        g->MGSValveNo = valve;
        g->FlowValue = 10.0;
        return g;
    }
    static void press(TKyrBtn* b, bool down = true)
    {
        // The down state is set before the click, so that the click handler already finds the
        // button in its new position.
        b->setDown(down);
        b->Click();
    }
    static TFormMGSCtrl& panel() { return *FormMGSCtrl; }
    std::unique_ptr<TGasService> service;
};

TEST_F(FormMGSCtrlTest, RefusalsShowTheirTextAndReleaseTheirButton)
{
    gas(*service->DepoGasGun, "G1", 1, 1);
    panel().RefreshGasLines();
    panel().CkBox_FlowEdit->setChecked(true); // no line selected yet
    panel().SelectLineGas(1);

    press(panel().Valves[1].Degas);
    press(panel().Valves[2].Select);
    // Vented only now: the first two presses must fail for want of a gas, and the last one has a
    // gas and must get as far as the vacuum check.
    link_->EvacMainChamber(false);
    press(panel().Valves[0].Degas);

    EXPECT_EQ(testenv::dialogs().texts(),
        (QStringList { "No Select Line", "No Select Gas", "No Select Gas", "Main Chamber Vacuum Not Ready" }));
    EXPECT_FALSE(panel().Valves[1].Degas->Down());
    EXPECT_FALSE(panel().Valves[2].Select->Down());
    EXPECT_FALSE(panel().Valves[0].Degas->Down());
    EXPECT_FALSE(panel().CkBox_FlowEdit->Checked());
    EXPECT_FALSE(PanelDegasThread) << "nothing was started";
}

TEST_F(FormMGSCtrlTest, ALineOpenPressForALineWithoutAGasOnlyReleasesTheButton)
{
    press(panel().Lines[3].LineOn);
    EXPECT_FALSE(panel().Lines[3].LineOn->Down());
    EXPECT_TRUE(vacuumCommands().isEmpty());
}

TEST_F(FormMGSCtrlTest, TheLayoutFollowsTheUserLevel)
{
    struct Case {
        int level;
        bool service;
        bool editEnabled;
    };
    // Level 2 adds only flow editing, levels 3 and 4 add the service controls. Levels 0 and 9 lie
    // outside 1..4 and must fall back to the layout of level 1.
    const Case cases[] = {
        { 1, false, false },
        { 2, false, true },
        { 3, true, true },
        { 4, true, true },
        { 0, false, false },
        { 9, false, false },
    };
    for (const Case& c : cases) {
        KyrSysInfo->Login(QStringLiteral("u"), 1, static_cast<uint8_t>(c.level));
        panel().Show();
        TFormMGSCtrl* f = &panel();
        // isVisibleTo asks about the control relative to the form, so the answer doesn't depend on
        // the window really being on screen.
        EXPECT_EQ(f->Memo_MGS->isVisibleTo(f), c.service) << c.level;
        EXPECT_EQ(f->Lines[0].OpenLine->isVisibleTo(f), c.service) << c.level;
        EXPECT_EQ(f->Valves[0].Group->isVisibleTo(f), c.service) << c.level;
        EXPECT_TRUE(f->Lines[0].Evac->isVisibleTo(f)) << c.level;
        EXPECT_TRUE(f->GrBox_MGSNozzle->isVisibleTo(f)) << c.level;
        EXPECT_EQ(f->CkBox_FlowEdit->isEnabled(), c.editEnabled) << c.level;
        EXPECT_TRUE(PanelMonitorThread) << "a shown panel is monitored";
        panel().Hide();
        EXPECT_FALSE(PanelMonitorThread) << "hiding joins the monitor";
    }
}

TEST_F(FormMGSCtrlTest, AGasLaterInTheListsOwnsTheRow)
{
    gas(*service->EtchGasGun, "Etch", 2, 1);
    TGasGunData* depo = gas(*service->DepoGasGun, "Depo", 2, 2);
    TGasGunData* w = gas(*service->DepoGasGun, "W", 6, 3);
    panel().RefreshGasLines();
    EXPECT_EQ(panel().Lines[1].Name->Caption(), QStringLiteral("Depo"));
    EXPECT_EQ(panel().Lines[1].ValveNo->Caption(), QStringLiteral("MGS V2"));
    // The bar counts tenths: a flow of 10.0 stands at 100.
    EXPECT_EQ(panel().Lines[1].Flow->value(), 100);
    EXPECT_EQ(panel().MGS3Ctrl->GetLineGas(2), depo);
    EXPECT_EQ(panel().MGS3Ctrl->ValveGas[2], w);
    EXPECT_EQ(panel().Valves[2].GasName->Caption(), QStringLiteral("W"));
}

TEST_F(FormMGSCtrlTest, ClickingALineSelectsItsGasAndHighlightsItsRows)
{
    TGasGunData* g = gas(*service->DepoGasGun, "G", 4, 2);
    panel().RefreshGasLines();
    panel().SelectLineGas(4);
    EXPECT_EQ(panel().MGS3Ctrl->SelectedGas, g);
    EXPECT_EQ(panel().MGS3Ctrl->ActiveLine, 4);
    EXPECT_EQ(panel().MGS3Ctrl->ValveLine[1], 4);
    EXPECT_EQ(panel().Valves[1].GasName->Caption(), QStringLiteral("G"));
}

TEST_F(FormMGSCtrlTest, HidingAndFreeingThePanelWhileADegasRunsEndsEveryWorker)
{
    gas(*service->DepoGasGun, "G", 1, 1);
    panel().Show();
    panel().RefreshGasLines();
    panel().SelectLineGas(1);
    // A long degas time, so that the worker is still busy when the panel is hidden and freed.
    panel().SpinEdit_DegasTime->setValue(1000);
    press(panel().Valves[0].Degas);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    panel().Hide();
    EXPECT_FALSE(PanelMonitorThread);
    // Hiding is checked for the monitor alone; the degas handle has to be empty once the form is
    // gone.
    FreeForms();
    EXPECT_FALSE(PanelDegasThread);
    EXPECT_FALSE(PanelMonitorThread);
    EXPECT_FALSE(PanelLineEvacThread);
}

TEST_F(FormMGSCtrlTest, AFinishedDegasRestoresTheButtons)
{
    gas(*service->DepoGasGun, "G", 1, 1);
    panel().RefreshGasLines();
    panel().SelectLineGas(1);
    panel().SpinEdit_DegasTime->setValue(1);
    panel().SpinEdit_MGSEvacTime->setValue(0);
    press(panel().Valves[0].Degas);
    // An assertion that stops the test, as the next lines use the worker through the handle.
    ASSERT_TRUE(PanelDegasThread);
    TMGSThread* t = PanelDegasThread.get();
    ASSERT_TRUE(t->wait(QDeadlineTimer(30000)));
    // Read before the messages are pumped, because the completion frees the worker and leaves t
    // dangling.
    EXPECT_TRUE(t->Steps().contains(QStringLiteral("Degas Normal Finish")));
    EXPECT_FALSE(panel().Valves[1].Degas->isEnabled()) << "the other degas buttons wait";
    // The worker's body has ended but its completion is still queued for this thread; until it
    // runs, the other buttons stay disabled.
    ProcessMessages();
    EXPECT_FALSE(PanelDegasThread);
    EXPECT_FALSE(panel().Valves[0].Degas->Down());
    EXPECT_TRUE(panel().Valves[1].Degas->isEnabled());
    EXPECT_TRUE(panel().Memo_MGS->Lines().contains(QStringLiteral("Degas Normal Finish")));
}

} // namespace

TEST_F(FormMGSCtrlTest, TheGisCtrlButtonsOfThePanelAndTheMaintenanceWindowKeepOneMode)
{
    TMainteForm mainte;
    // The global points at a local window, so it is cleared again before that window goes out of
    // scope.
    MainteForm = &mainte;
    press(panel().KyrBtn_SelectGIS);
    EXPECT_TRUE(KyrCom->GisCtrlMode);
    EXPECT_TRUE(mainte.KyrBtn_SelectGIS->Down());
    press(mainte.KyrBtn_SelectGIS, false);
    EXPECT_FALSE(KyrCom->GisCtrlMode);
    EXPECT_FALSE(panel().KyrBtn_SelectGIS->Down());
    MainteForm = nullptr;
}

TEST_F(FormMGSCtrlTest, EveryLineRowShowsItsButtonsCaptionsWholeAndNoControlOverlapsAnother)
{
    // A caption 50 pixels wide needs a button of at least 56. Overlap is tested between direct
    // children of the row, and widgets without an object name are left out of it.
    for (const TMGSLineRow& row : panel().Lines) {
        SCOPED_TRACE(row.Panel->objectName().toStdString());
        const QList<QWidget*> parts = row.Panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* w : parts) {
            if (auto* b = qobject_cast<TKyrBtn*>(w)) {
                // The caption, its one-pixel relief and the bevel on both sides.
                EXPECT_LE(b->fontMetrics().horizontalAdvance(b->Caption()) + 6, b->width())
                    << b->objectName().toStdString();
            }
            for (QWidget* other : parts) {
                if (other != w && !w->objectName().isEmpty() && !other->objectName().isEmpty()) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << w->objectName().toStdString() << " " << other->objectName().toStdString();
                }
            }
        }
    }
}
