// The stage "Controller" page against the simulated stage server's
// parameter table: what is shown, what an update writes, the ROM save, the
// single-axis initialisation and the parameters seeded on virtual hardware.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "foundation/link/KyrCom.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "screens/eds/EDSMessage.h"
#include "stage/StageLimit.h"

namespace servicestagectrltest
{
// The recorded parameter calls "cmd,axis,value,a,b" of one command.
QStringList paramCalls(int cmd)
{
    // The pattern is anchored at the start and includes the comma, so command 5 is matched neither
    // by a 5 in a later field nor by a longer number.
    return callsOf("Param").filter(QRegularExpression(QStringLiteral("^%1,").arg(cmd)));
}

QStringList allParamCalls()
{
    return callsOf("Param");
}
} // namespace servicestagectrltest

// Commands seen in these tests: 4 and 6 read the common and the move parameters, 5 and 7 write
// them, 1 makes the server read the controller, and 8 saves to the ROM. Grid cells are offset by
// the title row and column: axis n is column n + 1 and index n is row n + 1.
class ServiceStageCtrl : public ServiceWindowTest
{
protected:
    // The window is made on first use, so a test can change the simulated server before any page
    // exists.
    TForm_Service& service()
    {
        if (!Form_Service)
            makeService();
        return *Form_Service;
    }
    void showData()
    {
        service().StgCtrlDataReadClick(Form_Service);
    }
    void pressEdit(bool down)
    {
        service().BtnStgParaEdit->setDown(down);
        service().BtnStgParaEdit->Click();
    }
    // The record is emptied first, so what a test reads afterwards comes from the update and not
    // from showing the data.
    void pressUpdate()
    {
        sim().clearCalls();
        service().BtnStgParaUpdate->Click();
    }
    // Changes the server's table directly, past the grids. The value is the last argument here but
    // the third field of a recorded call: (7, 3, 2, 4, 777) is recorded as "7,3,777,2,4".
    static void writeServer(int cmd, int axis, int a, int b, double value)
    {
        KyrCom->StageParam(cmd, static_cast<uint8_t>(axis), value, a, b);
    }
};

TEST_F(ServiceStageCtrl, TheGridsShowTheServersParametersWithAnApertureYColumnOnlyForStageKindFour)
{
    for (const auto& [kind, columns] : { std::pair { 4, 8 }, std::pair { 1, 7 } }) {
        SimConfig c;
        c.stageType = kind;
        // The configuration is replaced for each kind while the window stays, so the column count
        // must follow when the data is shown again.
        sim().setConfig(c);
        writeServer(5, 5, 2, 0, 12345); // AP-X stroke
        writeServer(7, 3, 2, 4, 777);   // T manual "reduce"
        showData();
        TForm_Service& s = service();
        EXPECT_EQ(s.GridStgComData->ColCount(), columns) << kind;
        EXPECT_EQ(s.GridStgComData->ColWidths(0), 120) << "the row titles' column";
        for (TStringGrid* g : s.MoveGrids)
            EXPECT_EQ(g->ColCount(), columns) << kind;
        EXPECT_EQ(s.GridStgComData->Cells(columns - 1, 0), kind == 4 ? QStringLiteral("AP-Y") : QStringLiteral("AP-X"));
        EXPECT_EQ(s.GridStgComData->Cells(0, 3), QStringLiteral("Stroke"));
        // Axis 5, index 2 was written above, hence column 6, row 3.
        EXPECT_EQ(s.GridStgComData->Cells(6, 3), QStringLiteral("12345"));
        EXPECT_EQ(s.GridStgComData->Cells(1, 6), QStringLiteral("75000")) << "X upper limit of the server";
        // Move group 2, axis 3, index 4: grid 2, column 4, row 5.
        EXPECT_EQ(s.MoveGrids[2]->Cells(4, 5), QStringLiteral("777"));
    }
}

// The expected writes are complete and in order, each as "cmd,axis,value,a,b"; the test compares
// the whole list, so an extra write fails it too.
struct ServiceStageParamEditCase {
    const char* what;
    int group;     // -1 the common grid, else the move group
    int col, row;  // the cell changed
    QString value;
    int command;   // the write command expected
    QStringList writes;
};

class ServiceStageParamEdit : public ServiceStageCtrl, public ::testing::WithParamInterface<ServiceStageParamEditCase>
{
};

TEST_P(ServiceStageParamEdit, AnUpdateWritesOnlyWhatDiffersAndAStepChangeEverythingAfterIt)
{
    const ServiceStageParamEditCase c = GetParam();
    TForm_Service& s = service();
    showData();
    pressEdit(true);
    // A negative group must be caught before the index is converted, as it would otherwise become
    // a huge unsigned number.
    TStringGrid* g = c.group < 0 ? s.GridStgComData : s.MoveGrids[static_cast<size_t>(c.group)];
    EXPECT_TRUE(g->Editing());
    EXPECT_FALSE(s.MoveGrids[3]->Editing()) << "the joy-stick grid stays read-only";
    g->setCells(c.col, c.row, c.value);
    pressUpdate();
    QStringList writes;
    // Writes to both tables are collected, so a change in one grid that also touched the other
    // would show.
    for (const QString& call : servicestagectrltest::allParamCalls())
        if (call.startsWith(QStringLiteral("5,")) || call.startsWith(QStringLiteral("7,")))
            writes << call;
    EXPECT_EQ(writes, c.writes) << c.what;
}

// Row 2 of the common grid is index 1, a step size: index 1 is written and then 2 to 12 with their
// unchanged values. Row 9 is index 8, where nothing follows. In move group 1, column 2 and row 4
// are axis 1 and index 3, giving "7,1,65,1,3".
INSTANTIATE_TEST_SUITE_P(Cases, ServiceStageParamEdit,
    ::testing::Values(
        ServiceStageParamEditCase { "Z Step2", -1, 3, 2, QStringLiteral("9"), 5,
            { "5,2,9,1,0", "5,2,35000,2,0", "5,2,0,3,0", "5,2,-5000,4,0", "5,2,30000,5,0", "5,2,1,6,0", "5,2,1,7,0",
                "5,2,0,8,0", "5,2,1,9,0", "5,2,1,10,0", "5,2,1,11,0", "5,2,1,12,0" } },
        ServiceStageParamEditCase { "X lim_offset", -1, 1, 9, QStringLiteral("-40"), 5, { "5,0,-40,8,0" } },
        ServiceStageParamEditCase { "one Preset cell", 1, 2, 4, QStringLiteral("65"), 7, { "7,1,65,1,3" } }));

TEST_F(ServiceStageCtrl, AnUpdateEndsWithTheControllersReadBackAPauseAndAFreshDisplay)
{
    TForm_Service& s = service();
    showData();
    pressEdit(true);
    s.MoveGrids[0]->setCells(1, 1, QStringLiteral("4321"));
    // Taken before the update so that the pause it makes can be measured below.
    const int64_t before = GetTickCount();
    pressUpdate();
    const QStringList calls = servicestagectrltest::allParamCalls();
    // The position of the read-back splits the record: writes must come before it and the
    // display's reads after it, otherwise the page would show values the controller had not
    // confirmed.
    const qsizetype readBack = calls.indexOf(QStringLiteral("1,0,0,0,0"));
    ASSERT_GE(readBack, 0);
    EXPECT_TRUE(calls.mid(0, readBack).contains(QStringLiteral("7,0,4321,0,0")));
    // After the read-back only the display's reads: 13 common and 24 move a column.
    const QStringList after = calls.mid(readBack + 1);
    // Six axes with 37 parameters each make 222 reads.
    EXPECT_EQ(after.size(), 6 * (13 + 24));
    EXPECT_TRUE(std::all_of(after.begin(), after.end(),
        [](const QString& c) { return c.startsWith(QStringLiteral("4,")) || c.startsWith(QStringLiteral("6,")); }));
    EXPECT_GE(GetTickCount() - before, TForm_Service::kParamReadWaitMs);
    EXPECT_EQ(s.MoveGrids[0]->Cells(1, 1), QStringLiteral("4321"));
    // A successful update ends the editing by itself, with no second press on Edit.
    EXPECT_FALSE(s.BtnStgParaEdit->Down());
    EXPECT_FALSE(s.BtnStgParaUpdate->Enabled());
    EXPECT_FALSE(s.GridStgComData->Editing());
}

TEST_F(ServiceStageCtrl, ACellThatIsNoIntegerIsNamedAndNothingIsWritten)
{
    TForm_Service& s = service();
    showData();
    pressEdit(true);
    s.GridStgComData->setCells(2, 1, QStringLiteral("3"));  // a real change before the bad cell
    // The bad cell sits in a later grid than the valid change, so the check has to run over the
    // grids before the first write; otherwise the 3 would already be on the server.
    s.MoveGrids[2]->setCells(5, 6, QStringLiteral("1.5"));
    pressUpdate();
    EXPECT_TRUE(servicestagectrltest::paramCalls(5).isEmpty());
    EXPECT_TRUE(servicestagectrltest::paramCalls(7).isEmpty());
    // The update stops completely: no read-back either, since that would refresh the grids and
    // lose the edits.
    EXPECT_TRUE(servicestagectrltest::paramCalls(1).isEmpty());
    const QStringList texts = testenv::dialogs().texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("'1.5'"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("lash"))) << texts[0].toStdString();
    EXPECT_TRUE(s.BtnStgParaEdit->Down());
    EXPECT_EQ(s.GridStgComData->Cells(2, 1), QStringLiteral("3")) << "the edit is kept for correction";
}

TEST_F(ServiceStageCtrl, ReleasingEditWithoutUpdateBringsBackTheServersValues)
{
    TForm_Service& s = service();
    showData();
    // Kept from the display, as the server's own value is what must come back.
    const QString stroke = s.GridStgComData->Cells(1, 3);
    pressEdit(true);
    s.GridStgComData->setCells(1, 3, QStringLiteral("1"));
    pressEdit(false);
    EXPECT_EQ(s.GridStgComData->Cells(1, 3), stroke);
    EXPECT_FALSE(s.BtnStgParaUpdate->Enabled());
    EXPECT_FALSE(s.GridStgComData->Editing());
    EXPECT_TRUE(servicestagectrltest::paramCalls(5).isEmpty());
}

TEST_F(ServiceStageCtrl, BothRomButtonsSaveTheParametersIntoTheController)
{
    TForm_Service& s = service();
    for (TKyrBtn* b : { s.BtnStgRomSave, s.BtnStgRomSave2 }) {
        // Emptied for each button, so the second cannot pass on the call made by the first.
        sim().clearCalls();
        b->Click();
        EXPECT_EQ(servicestagectrltest::allParamCalls(), QStringList { QStringLiteral("8,0,0,0,0") })
            << b->objectName().toStdString();
    }
}

TEST_F(ServiceStageCtrl, ReadStageDataAsksTheServerToReadTheControllerAndLeavesTheGrids)
{
    TForm_Service& s = service();
    showData();
    // The server now holds 3 for axis 1, index 0, while the grid still shows the earlier 1. A
    // button that redrew the grid would show the 3.
    writeServer(5, 1, 0, 0, 3);
    sim().clearCalls();
    s.StgCtrlDataUpdate->Click();
    EXPECT_EQ(servicestagectrltest::allParamCalls(), QStringList { QStringLiteral("1,0,0,0,0") });
    EXPECT_EQ(s.GridStgComData->Cells(2, 1), QStringLiteral("1"));
}

TEST_F(ServiceStageCtrl, AnotherSubPageTakesTheParameterButtonsAndShowsTheData)
{
    TForm_Service& s = service();
    writeServer(7, 0, 3, 5, 42);
    s.PageStageCtrl->setActivePage(s.TabStgMove);
    s.PageStageCtrlChange(s.PageStageCtrl);
    // There is one set of parameter buttons, moved from page to page by changing its parent.
    EXPECT_EQ(s.BtnStgParaEdit->parentWidget(), s.TabStgMove);
    // The 42 was written before the page change and the data was never read by hand, so the change
    // itself must have filled the grid.
    EXPECT_EQ(s.MoveGrids[3]->Cells(1, 6), QStringLiteral("42"));
    s.PageStageCtrl->setActivePage(s.TabStgOrigin);
    s.PageStageCtrlChange(s.PageStageCtrl);
    EXPECT_EQ(s.BtnStgParaEdit->parentWidget(), s.TabStgMove) << "the origin page has its own buttons";
}

// An empty expectedCall with refused false means that the button does nothing and shows no
// message.
struct ServiceStageInitCase {
    const char* button;
    bool limitOn;
    bool zInitialised;
    const char* expectedCall; // "" none
    bool refused;
};

class ServiceStageInit : public ServiceStageCtrl, public ::testing::WithParamInterface<ServiceStageInitCase>
{
protected:
    // The limits object is a global made by the test, so it is removed before the next case can
    // see it.
    void TearDown() override
    {
        delete StageLimit;
        StageLimit = nullptr;
        ServiceStageCtrl::TearDown();
    }
};

TEST_P(ServiceStageInit, SingleAxesAreRefusedUnderStageLimitsAndTiltWaitsForZ)
{
    const ServiceStageInitCase c = GetParam();
    TForm_Service& s = service();
    StageLimit = new TStageLimit();
    // A mask of 1 switches a limit on, and 0 leaves the object present but inactive.
    StageLimit->EnableMask = c.limitOn ? 1 : 0;
    sim().setAxisInitialized(2, c.zInitialised);
    // Gives the link time to take over the changed axis state before the button asks for it.
    WaitWithMessages(50);
    sim().clearCalls();
    auto* b = s.findChild<TKyrBtn*>(QLatin1String(c.button));
    // The button is looked up by its object name, so a wrong name in the table ends the case here
    // instead of in a null access.
    ASSERT_TRUE(b);
    b->Click();
    QStringList inits = callsOf("InitAxis");
    // A call for the whole stage carries no axis number; the prefix makes it visible in the same
    // list as the single axes.
    for (const QString& all : callsOf("InitAll"))
        inits << QStringLiteral("all") + all;
    EXPECT_EQ(inits, *c.expectedCall ? QStringList { QLatin1String(c.expectedCall) } : QStringList {}) << c.button;
    const QStringList refusal { QStringLiteral("Stage Limit ON ! Cannot Initial Specified Axis.") };
    EXPECT_EQ(testenv::dialogs().texts(), c.refused ? refusal : QStringList {}) << c.button;
}

// Axis numbers are X 0, T 3 and R 4. With the limits on, Z is refused with a message but All still
// runs; T without an initialised Z is dropped silently.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceStageInit,
    ::testing::Values(ServiceStageInitCase { "BtnStgInitX", false, true, "0", false },
        ServiceStageInitCase { "BtnStgInitR", false, true, "4", false }, ServiceStageInitCase { "BtnStgInitT", false, true, "3", false },
        ServiceStageInitCase { "BtnStgInitT", false, false, "", false }, ServiceStageInitCase { "BtnStgInitZ", true, true, "", true },
        ServiceStageInitCase { "BtnStgInitAll", true, true, "all", false }));

TEST_F(ServiceStageCtrl, VirtualHardwareSeedsTheCommonParametersByMachineType)
{
    struct SeedCase {
        uint8_t machine;
        QStringList strokes; // X and Y "Stroke" writes
    };
    const SeedCase cases[] = { { 0, { "5,0,205000,2,0", "5,1,205000,2,0" } },
        { 3, { "5,0,305000,2,0", "5,1,305000,2,0" } }, { 1, { "5,0,55000,2,0", "5,1,50000,2,0" } },
        { 2, { "5,0,55000,2,0", "5,1,50000,2,0" } } };
    for (const SeedCase& c : cases) {
        // The settings are changed before the window is made, because the parameters are seeded
        // during its creation.
        debugsettings::Values v = debugsettings::Live();
        v.hardState = kHardVirtual;
        v.machineType = c.machine;
        debugsettings::SetLive(v);
        // Tilt is marked as not initialised first, so the state found at the end must come from
        // the seeding.
        sim().setAxisInitialized(3, false);
        WaitWithMessages(50);
        sim().clearCalls();
        // The window of the previous machine type has to go, since a new one is needed for the
        // seeding to run again. On the first pass the pointer may be null, which delete accepts.
        delete Form_Service;
        Form_Service = nullptr;
        makeService();
        const QStringList writes = servicestagectrltest::paramCalls(5);
        // Five axes with 13 common parameters each, 65 writes in all.
        EXPECT_EQ(writes.size(), 5 * 13) << int(c.machine);
        // Picks index 2, the stroke, for axes 0 and 1 with whatever value was written, so a wrong
        // or doubled stroke shows in the comparison.
        EXPECT_EQ(writes.filter(QRegularExpression(QStringLiteral("^5,[01],[-0-9]+,2,0$"))), c.strokes)
            << int(c.machine);
        EXPECT_TRUE(writes.contains(QStringLiteral("5,3,-3000,4,0")));
        EXPECT_TRUE(KyrCom->IsStageAxisInitialized(3)) << "every axis reads as initialised";
    }
}

TEST_F(ServiceStageCtrl, RealHardwareKeepsTheControllersParameters)
{
    makeService();
    // Creating the window may read parameters but must write none, or it would replace the values
    // set up in the controller.
    EXPECT_TRUE(servicestagectrltest::paramCalls(5).isEmpty());
}

TEST_F(ServiceStageCtrl, TheStageSensorsStartOnWithTheEdsModeOff)
{
    Form_EDSMessage = new TForm_EDSMessage();
    // Switched on before the window exists, so that its creation has something to turn off.
    Form_EDSMessage->EdsMode = true;
    TForm_Service& s = service();
    EXPECT_TRUE(s.KyrBtn_SensorPower->Down());
    EXPECT_FALSE(Form_EDSMessage->EdsMode);
    s.KyrBtn_SensorPower->setDown(false);
    // The two states are opposites: sensors off means EDS mode on.
    s.KyrBtn_SensorPower->Click();
    EXPECT_TRUE(Form_EDSMessage->EdsMode);
    // This form is made by the test itself, so it is deleted here and its global cleared.
    delete Form_EDSMessage;
    Form_EDSMessage = nullptr;
}
