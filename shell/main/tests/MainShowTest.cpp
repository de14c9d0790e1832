// The main window's first showing: the title, the version panel's marks, the
// magnification ranges, the option layout and the initial state after the
// whole start-up on virtual hardware.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/axscan/AxScanForm.h"
#include "stage/StageZMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageRMapDlg.h"
#include "columns/ar/ArAdjForm.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "measure/MeasureMainForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "columns/asem/ZSemAdjForm.h"
#include "platform/db/Table.h"
#include "process_view/FactoryForm.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/config/Option.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/MainBlock.h"

namespace
{

// Types above 7 check the mask: 0x83 counts as 3 and 0x87 as 7. An ios of 1 changes the prefix to
// KYR3, while 2 leaves the name as it is. The server's name has no nine here, so it must not win.
TEST(MainTitle, ModelFollowsTheMaskedMachineTypeAndTheIos2Mark)
{
    const struct {
        uint8_t type;
        int32_t ios;
        const char* model;
    } cases[] = {
        { 0, 0, "KYR-C" }, { 1, 0, "KYR-B" }, { 2, 0, "KYR-B" }, { 3, 0, "KYR-D" }, { 4, 0, "KYR-CE" },
        { 5, 0, "KYR-DE" }, { 6, 0, "KYR-C" }, { 7, 0, "KYR-C" }, { 0x83, 0, "KYR-D" }, { 0x87, 0, "KYR-C" },
        { 5, 1, "KYR3DE" }, { 4, 1, "KYR3CE" }, { 0, 1, "KYR3C" }, { 3, 2, "KYR-D" },
    };
    for (const auto& k : cases) {
        // Starts true so that the call has to clear it; a flag left unwritten would fail the check
        // below.
        bool fromServer = true;
        EXPECT_EQ(TForm_KyrMain::TitleModel(k.type, k.ios, QStringLiteral("KYR-C"), &fromServer),
            QLatin1String(k.model))
            << int(k.type) << " ios " << k.ios;
        EXPECT_FALSE(fromServer);
    }
}

TEST(MainTitle, AServerModelWithANineWinsWhateverTheTypeAndIos)
{
    // The same flag from the other side: the first call must set it and the second, with an empty
    // server name, must clear it again.
    bool fromServer = false;
    EXPECT_EQ(TForm_KyrMain::TitleModel(3, 1, QStringLiteral("KYR-9100"), &fromServer), QStringLiteral("KYR-9100"));
    EXPECT_TRUE(fromServer);
    EXPECT_EQ(TForm_KyrMain::TitleModel(3, 0, QString(), &fromServer), QStringLiteral("KYR-D"));
    EXPECT_FALSE(fromServer);
}

// Each mark adds its own text in a fixed order. The Genesis text ends in a space and the debug
// text begins with one, hence the two spaces between them. Colours are in blue-green-red order, so
// 0x808000 is teal, and green from either virtual part takes precedence over it.
TEST(MainVersionPanel, VirtualPartsAreGreenAndDebugModeTealUnlessGreen)
{
    const struct {
        uint8_t hard;
        uint8_t genesis;
        int debug;
        bool colored;
        uint32_t color;
        const char* hint;
    } cases[] = {
        { 0, 0, 0, false, 0, "" },
        { 1, 0, 0, true, 0x008000, " Hardware:Virtual" },
        { 0, 1, 0, true, 0x008000, " Genesis:Nothing " },
        { 0, 0, 1, true, 0x808000, " Debug Mode" },
        { 1, 1, 2, true, 0x008000, " Hardware:Virtual Genesis:Nothing  Debug Mode" },
        { 0, 1, 10, true, 0x008000, " Genesis:Nothing  Debug Mode" },
    };
    for (const auto& k : cases) {
        const auto marks = TForm_KyrMain::VersionMarks(k.hard, k.genesis, k.debug);
        EXPECT_EQ(marks.Colored, k.colored) << k.hint;
        // Without marks the colour carries no meaning, so it is compared only when Colored is set.
        if (k.colored) {
            EXPECT_EQ(marks.Color, k.color) << k.hint;
        }
        EXPECT_EQ(marks.Hint, QLatin1String(k.hint));
    }
}

// Table B raises both ends: the top index goes from 23 to 47 and the lowest from 3 to 8 for Fib,
// from 0 to 3 for Ar and from 0 to 2 for Eb. The ranges still grow, Fib's from 21 steps to 40.
TEST(MainMagRange, TableBWidensEveryBeamsRange)
{
    const struct {
        bool tableB;
        uint8_t kind;
        int32_t min;
        int32_t max;
    } cases[] = {
        { true, beamkind::Fib, 8, 47 }, { true, beamkind::Ar, 3, 47 }, { true, beamkind::Eb, 2, 47 },
        { false, beamkind::Fib, 3, 23 }, { false, beamkind::Ar, 0, 23 }, { false, beamkind::Eb, 0, 23 },
    };
    for (const auto& k : cases) {
        const auto r = TForm_KyrMain::MagIndexRange(k.tableB, k.kind);
        EXPECT_EQ(r.Min, k.min) << k.tableB << int(k.kind);
        EXPECT_EQ(r.Max, k.max) << k.tableB << int(k.kind);
    }
}

// The control's own switch; its parents may be disabled by the application shown.
bool own(const QWidget* w)
{
    // Qt sets this attribute on a widget that was itself disabled, whereas isEnabled() is also
    // false when just a parent is disabled.
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

// The whole start-up on virtual hardware, then the first showing.
class MainShowTest : public ConfigurationTest
{
protected:
    // Prepares one monitor and a debug file that asks for virtual hardware, but makes no windows
    // yet. A test can therefore still change the files or the simulated instrument before the
    // start-up reads them.
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        sim().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=1\r\nGenesis=1\r\nDebugMode=2\r\n");
    }
    // The monitor provider and the simulated instrument are shared by the whole process, so both
    // are put back here; otherwise the next test would start with this one's monitor or stage
    // position. The shared blocks stay until the base class has finished its own tear-down.
    void TearDown() override
    {
        ConfigurationTest::TearDown();
        SetMonitorProvider({});
        blocks_.reset();
        sim().reset();
    }
    // Dialogs raised while the windows are created are cleared before Show, so what a test finds
    // in the request list comes from the showing alone. Tests that must change something between
    // creation and showing do these steps themselves.
    void startAndShow()
    {
        CreateApplicationWindows({});
        ProcessMessages();
        testenv::dialogs().requests.clear();
        Form_KyrMain->Show();
        ProcessMessages();
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    std::unique_ptr<SimSharedBlocks> blocks_;
};

// The debug file of SetUp sets all three marks, so the panel must be green with the full hint, as
// in the table for VersionMarks. The empty request list at the end shows that the first showing
// asks the operator nothing.
TEST_F(MainShowTest, TheFirstShowingWritesTheTitleMarksTheVersionPanelAndStartsTheClock)
{
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    EXPECT_TRUE(f.FirstShowDone);
    EXPECT_EQ(f.Panel_Type->Caption(), QStringLiteral("KYR-C  Ver .") + TKyrCom::VersionText());
    EXPECT_EQ(f.Panel_Version->Caption(), QStringLiteral("Stage Moving"));
    EXPECT_EQ(static_cast<uint32_t>(f.Panel_Version->Color()), 0x008000u);
    EXPECT_EQ(f.Panel_Version->toolTip(), QStringLiteral(" Hardware:Virtual Genesis:Nothing  Debug Mode"));
    EXPECT_TRUE(f.Timer_NowTime->enabled());
    EXPECT_EQ(f.Timer_NowTime->interval(), 1000);
    EXPECT_EQ(f.AppIndex, 0);
    EXPECT_TRUE(f.SPB_StartupSp->Down());
    EXPECT_TRUE(f.BtnDetecElec->Down());  // the simulated column selects the SE detector
    EXPECT_EQ(f.CbBox_ScanRotAngle->Text(), QStringLiteral("0.00"));
    EXPECT_NE(f.ScanOperation, nullptr);
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

// The options and the last button used are written before the start-up, because the window is made
// during it and the condition is selected by the showing. The stored button 2 is expected back as
// scan condition 12 with ApNo 0.
TEST_F(MainShowTest, WithTheATypeColumnTheServiceWindowMakesItsWindowAndTheFirstShowingSelectsTheLastCondition)
{
    testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nASEM=1\r\nMonitoring SEM=1\r\n");
    testenv::writeFile("Data/KYRInitData.INI", "[SEM_ADJUST]\r\nSEM_LAST_BUTTON=2\r\n");
    startAndShow();
    ASSERT_NE(FormZSemAdj, nullptr);
    ASSERT_NE(FormZSemAdj->ZSEMData, nullptr);
    ASSERT_NE(ScreenManager->GetEbScanCtrl(), nullptr);
    EXPECT_EQ(ScreenManager->GetEbScanCtrl()->CurrentIndex, 12);
    EXPECT_EQ(FormZSemAdj->ZSEMData->ApNo, 0);
}

// With the monitoring SEM the first showing sets its field of view to 0.15;
// the simulated beam control takes it as a field width. Without the option
// nothing of it is sent.
bool firstShowingSendsTheMonitoringSemFieldWidth(bool installed)
{
    testenv::writeFile("Data/Option.ini",
        installed ? "[KYR OPTION]\r\nMonitoring SEM=1\r\n" : "[KYR OPTION]\r\nMonitoring SEM=0\r\n");
    CreateApplicationWindows({});
    ProcessMessages();
    EXPECT_EQ(KyrCom->GetBeamCtrlMode(), 0);
    // Cleared after the windows are made, so a field width sent during creation cannot be taken
    // for one sent by the showing.
    SimInstrument::instance().clearCalls();
    Form_KyrMain->Show();
    ProcessMessages();
    const std::vector<SimCall> calls = SimInstrument::instance().calls();
    // Other field widths may be sent as well, so one call with 0.15 is enough. The comparison
    // allows for rounding, and value(0) gives an empty value instead of failing when a call has no
    // arguments.
    return std::any_of(calls.begin(), calls.end(), [](const SimCall& c) {
        return c.method == QLatin1String("SetFieldWidth") && qFuzzyCompare(c.args.value(0).toDouble(), 0.15);
    });
}

TEST_F(MainShowTest, TheMonitoringSemTakesItsFieldOfViewAtTheFirstShowing)
{
    EXPECT_TRUE(firstShowingSendsTheMonitoringSemFieldWidth(true));
}

// Only a width of 0.15 counts as sent to the monitoring SEM; other SetFieldWidth calls during the
// showing do not fail this test.
TEST_F(MainShowTest, WithoutTheMonitoringSemNoFieldOfViewIsSentToIt)
{
    EXPECT_FALSE(firstShowingSendsTheMonitoringSemFieldWidth(false));
}

TEST_F(MainShowTest, WithoutTheATypeColumnNoATypeWindowIsMade)
{
    startAndShow();
    // The pointer is global, so it must also be null again after an earlier test that had the
    // A-type column installed.
    EXPECT_EQ(FormZSemAdj, nullptr);
}

// The window keeps its own copy of the step, so it is compared with the screen manager's as well
// as with the number. At 64 counts a pixel, the 65536 counts of a 16-bit range cover 1024 pixels.
TEST_F(MainShowTest, TheDriftWindowTakesTheScanStepOfOnePixel)
{
    startAndShow();
    ASSERT_NE(FormDriftCorrect, nullptr);
    EXPECT_EQ(ScreenManager->DacStepX, 64); // the 16-bit board
    EXPECT_EQ(FormDriftCorrect->DacStepX(), 64);
    // Its reference picture scans at that step, whichever step made it.
    EXPECT_EQ(FormDriftCorrect->FRefPixelStep, 64);
}

// The expected values come from MagIndexRange with the table the window really uses, so this test
// checks that the ranges reach the beam controls. The numbers themselves are checked in
// TableBWidensEveryBeamsRange.
TEST_F(MainShowTest, MagnificationRangesFollowTheTableInUse)
{
    startAndShow();
    const TForm_KyrMain& f = *Form_KyrMain;
    const TBeamCtrl& beams = *ScreenManager->BeamCtrl;
    const auto expected = TForm_KyrMain::MagIndexRange(f.ModelTableB, beamkind::Fib);
    EXPECT_EQ(beams.FibScanCtrl->MagIndexMin, expected.Min);
    EXPECT_EQ(beams.FibScanCtrl->MagIndexMax, expected.Max);
    EXPECT_EQ(beams.EbScanCtrl->MagIndexMin, TForm_KyrMain::MagIndexRange(f.ModelTableB, beamkind::Eb).Min);
    EXPECT_EQ(beams.ArScanCtrl->MagIndexMin, TForm_KyrMain::MagIndexRange(f.ModelTableB, beamkind::Ar).Min);
}

TEST_F(MainShowTest, AServerModelWithANineBecomesTheTitleAndMachineTypeSix)
{
    // Set before the start-up, since the title is written once, at the first showing. The nine in
    // the name makes the server's model win over the machine type.
    sim().setModelName(QStringLiteral("KYR-9000"));
    startAndShow();
    EXPECT_TRUE(Form_KyrMain->Panel_Type->Caption().startsWith(QStringLiteral("KYR-9000  Ver .")));
    EXPECT_EQ(DebugDialog->RadioGroup_TypeOfModel->ItemIndex(), 6);
}

TEST_F(MainShowTest, TheIonDetectorGoesDownWhenTheColumnSelectedIt)
{
    // Reverses what the first-showing test finds, where the electron detector's button is down.
    // Both buttons are checked, because exactly one of the two may be down.
    sim().setElectronDetector(false);
    startAndShow();
    EXPECT_TRUE(Form_KyrMain->BtnDetecIon->Down());
    EXPECT_FALSE(Form_KyrMain->BtnDetecElec->Down());
}

// The record is set to false and the button to down between creation and showing. They disagree on
// purpose: the flag can become true only if the showing copies the button's state to screen 1.
TEST_F(MainShowTest, ScreenOnesReducedScanFlagFollowsItsButtonAtTheFirstShowing)
{
    CreateApplicationWindows({});
    ProcessMessages();
    ScreenManager->SetReducedScanFlag(1, false);
    Form_KyrMain->SPB_ReduceScan->setDown(true);
    Form_KyrMain->Show();
    ProcessMessages();
    EXPECT_TRUE(ScreenManager->RecordOf(1)->AreaScan);
}

TEST_F(MainShowTest, TheCorrectionMapsWorkOnTheInstrumentsStageInTheCommonDataLocation)
{
    startAndShow();
    for (const auto& [name, dir, read] : { std::tuple { "Z", FormZmap->DataDir, FormZmap->OnGetPosition },
             std::tuple { "R", FormRmap->DataDir, FormRmap->OnGetPosition },
             std::tuple { "RZ", FormRZmap->DataDir, FormRZmap->OnGetPosition } }) {
        EXPECT_EQ(dir, KyrSysInfo->GetHomePath()) << name;
        sim().setAxisPosition(0, 12345.0);
        sim().refresh();
        // Starting at 0 makes a callback that writes nothing fail, since 12345 is expected. Only x
        // is compared.
        int32_t x = 0, y = 0, z = 0, t = 0, r = 0;
        read(x, y, z, t, r);
        EXPECT_EQ(x, 12345) << name << ": the instrument's stage, not the maps' own stand-in";
    }
    EXPECT_EQ(FormRZmap->LinkedZmap, FormZmap);
}

// The caption is overwritten by hand first. If the showing ran its first-time steps again, the
// title would replace "kept".
TEST_F(MainShowTest, ALaterShowingChangesNothing)
{
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    f.Panel_Type->setCaption(QStringLiteral("kept"));
    f.hide();
    f.Show();
    ProcessMessages();
    EXPECT_EQ(f.Panel_Type->Caption(), QStringLiteral("kept"));
}

// Goes from everything off to everything on, so each control is seen in both states. Application
// buttons are hidden without their option, while beam and detector buttons stay visible and are
// disabled; hence isHidden() for the first and own() for the second.
TEST_F(MainShowTest, OptionLayoutShowsAndEnablesByTheInstalledOptions)
{
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    const char* all[] = { "Auto Process App", "Advanced Measure", "Monitoring SEM", "Charge Neutralizer", "CPD",
        "OM CCD", "ASEM" };
    for (const char* o : all)
        f.Option->SetOption(QLatin1String(o), false);
    // SetOption changes the option only; the buttons follow when the layout is applied, so each
    // group of changes needs this call after it.
    f.ApplyOptionLayout();
    EXPECT_TRUE(f.SPB_AutoProc->isHidden());
    EXPECT_TRUE(f.SPB_Measure->isHidden());
    EXPECT_FALSE(own(f.KyrBtn_EB));
    EXPECT_FALSE(own(f.SPB_EShower));
    EXPECT_FALSE(own(f.BtnDetecIon));
    EXPECT_FALSE(own(f.BtnDetecCam));

    for (const char* o : all)
        f.Option->SetOption(QLatin1String(o), true);
    // The first showing leaves AppIndex at 0, the start-up application, where the SEM beam is
    // refused even with its option installed. Another index is needed to see the option enable the
    // button.
    f.AppIndex = 3;
    f.ApplyOptionLayout();
    EXPECT_FALSE(f.SPB_AutoProc->isHidden());
    ASSERT_NE(FormAutoProc, nullptr);
    EXPECT_TRUE(FormAutoProc->TableAutoProcRecipe->Active()) << "the option opens the recipe tables";
    EXPECT_FALSE(f.SPB_Measure->isHidden());
    EXPECT_TRUE(own(f.KyrBtn_EB));
    EXPECT_TRUE(own(f.SPB_EShower));
    EXPECT_TRUE(own(f.BtnDetecIon));
    EXPECT_TRUE(own(f.BtnDetecCam));
    // The two beam condition boxes exclude each other: with ASEM installed its own box is shown
    // and the ordinary SEM box hidden.
    EXPECT_FALSE(f.KyrGrBox_BeamCondASEM->isHidden());
    EXPECT_TRUE(f.GroupBoxBeamConditionForSEM->isHidden());

    // The SEM beam is never offered on the start-up application; SEID alone
    // enables the ion detector too.
    f.AppIndex = 0;
    // Monitoring SEM is still on from the loop above, so the disabled EB button is due to AppIndex
    // 0 alone. CPD goes off so that SEID is the option left to enable the ion detector.
    f.Option->SetOption(QStringLiteral("CPD"), false);
    f.Option->SetOption(QStringLiteral("SEID"), true);
    f.ApplyOptionLayout();
    EXPECT_FALSE(own(f.KyrBtn_EB));
    EXPECT_TRUE(own(f.BtnDetecIon));
}

// A machine with an ion column puts the brightness chart in the EDS button's
// place; the EDS button itself follows its option on every machine.
void checkEdsAndBrightnessChart(bool ionColumn)
{
    TForm_KyrMain& f = *Form_KyrMain;
    EXPECT_EQ(f.KyrBtnBrightChart->isHidden(), !ionColumn);
    // The position matters only where the chart is shown; on other machines it is hidden and may
    // stand anywhere.
    if (ionColumn)
        EXPECT_EQ(f.KyrBtnBrightChart->pos(), f.KyrBtn_EDS->pos());
    // Switches the option both ways and looks at the chart each time, to show that the option
    // moves the EDS button and leaves the chart alone.
    for (const bool eds : { true, false }) {
        f.Option->SetOption(QStringLiteral("EDS"), eds);
        f.ApplyOptionLayout();
        EXPECT_EQ(f.KyrBtn_EDS->isHidden(), !eds) << eds;
        EXPECT_EQ(f.KyrBtnBrightChart->isHidden(), !ionColumn) << eds;
    }
}

TEST_F(MainShowTest, TheEdsButtonFollowsItsOption)
{
    // The debug file from SetUp names no ion column, so the chart has to stay hidden.
    startAndShow();
    checkEdsAndBrightnessChart(false);
}

TEST_F(MainShowTest, OnAnIonColumnMachineTheBrightnessChartTakesTheEdsButtonsPlace)
{
    // This replaces the whole file written in SetUp, so the virtual hardware settings are
    // repeated; without them the start-up would not find the state the other tests use.
    testenv::writeFile("Data/KYRDebug.INI",
        "[Debug Infomation]\r\nHardState=1\r\nGenesis=1\r\nDebugMode=2\r\nFIRST_FIB=1\r\n");
    startAndShow();
    checkEdsAndBrightnessChart(true);
}

TEST_F(MainShowTest, OnAnIonColumnMachineTheEdsOptionStillShowsTheEdsButtonOnTop)
{
    testenv::writeFile("Data/KYRDebug.INI",
        "[Debug Infomation]\r\nHardState=1\r\nGenesis=1\r\nDebugMode=2\r\nFIRST_FIB=1\r\n");
    // The option comes from the file here, so the layout is the one made by the start-up itself,
    // not by a later ApplyOptionLayout call.
    testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nEDS=1\r\n");
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    EXPECT_FALSE(f.KyrBtn_EDS->isHidden());
    // Where both stand on one place, a press reaches the EDS button.
    QWidget* parent = f.KyrBtn_EDS->parentWidget();
    // childAt() returns the topmost visible child at a point in the parent's coordinates, which
    // geometry() uses too. The chart has the same position, so the stacking order decides which
    // button is found.
    EXPECT_EQ(parent->childAt(f.KyrBtn_EDS->geometry().center()), f.KyrBtn_EDS);
    ASSERT_NE(Form_KyrMainSub, nullptr);
    EXPECT_FALSE(Form_KyrMainSub->KyrBtnBrightChart->isHidden()) << "the chart stays reachable on the side panel";
}

TEST_F(MainShowTest, WithTableBNeitherMagnificationBoxDropsAListOfItsOwn)
{
    startAndShow();
    const TForm_KyrMain& f = *Form_KyrMain;
    // The expectation holds for table B, so the test stops here if the start-up chose the other
    // table.
    ASSERT_TRUE(f.ModelTableB);
    EXPECT_EQ(f.CbBox_Mag->maxVisibleItems(), 0);
    ASSERT_NE(Form_KyrMainSub, nullptr);
    EXPECT_EQ(Form_KyrMainSub->CbBox_Mag->maxVisibleItems(), 0);
}

// The index is set to 9 and the kept value to -1 after creation, so a 9 afterwards can only have
// been copied by the showing. The copy has to be taken early, because later steps of the same
// showing may change the index.
TEST_F(MainShowTest, TheFirstShowingKeepsTheSemMagnificationIndexForTheNeutraliser)
{
    CreateApplicationWindows({});
    ProcessMessages();
    ScreenManager->SetEbMagIndex(9);
    Form_KyrMain->EShowerSemMagIndex = -1;
    Form_KyrMain->Show();
    ProcessMessages();
    // The index as the showing found it, before its later steps set screen 1 up.
    EXPECT_EQ(Form_KyrMain->EShowerSemMagIndex, 9);
}

// The sources must refer to the linkage window's very table objects, not to copies, so the
// pointers are compared. The map in turn must use the page's three sources; then a record changed
// in the linkage window can reach the map.
TEST_F(MainShowTest, TheMapPageShowsTheLinkageWindowsWaferDieMapAndDefectTables)
{
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    ASSERT_NE(FormLinkageApp, nullptr);
    TFormLinkageApp& link = *FormLinkageApp;
    EXPECT_EQ(f.DataSourceWaferData->GetTable(), link.TableWaferData.get());
    EXPECT_EQ(f.DataSourceDieMap->GetTable(), link.TableDieMap.get());
    EXPECT_EQ(f.DataSourceDefectData->GetTable(), link.TableDefectData.get());
    EXPECT_EQ(f.DefectMap->WaferDataSource(), f.DataSourceWaferData);
    EXPECT_EQ(f.DefectMap->DieMapDataSource(), f.DataSourceDieMap);
    EXPECT_EQ(f.DefectMap->DefectDataSource(), f.DataSourceDefectData);

    // The wafer the linkage window holds is the one the page's map draws.
    Table& wafer = *link.TableWaferData;
    ASSERT_TRUE(wafer.Active());
    // The table may or may not hold a wafer after the start-up. Append makes the first record and
    // Edit changes the present one; either way Post must store it before the map reads it.
    if (wafer.IsEmpty())
        wafer.Append();
    else
        wafer.Edit();
    wafer.FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(12.5);
    wafer.FieldByName(QStringLiteral("WaferID")).SetAsString(QStringLiteral("W-07"));
    wafer.Post();
    // Posting a record does not by itself load its values into the map, so the reload is asked for
    // explicitly.
    f.DefectMap->Reload();
    EXPECT_DOUBLE_EQ(f.DefectMap->DiePitchX(), 12.5);
    EXPECT_EQ(f.DefectMap->WaferID, QStringLiteral("W-07"));
}

} // namespace

TEST_F(MainShowTest, TheAutoExecutionButtonDocksTheWindowIntoTheProcessViewAndCloseGivesBackTheApplicationBefore)
{
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    ASSERT_NE(FormAutoProc, nullptr);
    ASSERT_NE(FactoryForm, nullptr);
    // The click handlers are called directly, which does not press the button, so it is set down
    // by hand first. The linkage application has to be the current one before automatic execution
    // starts, or there would be nothing to return to.
    f.SPB_Linkage->setDown(true);
    f.SPB_LinkageClick(f.SPB_Linkage);
    f.SPB_AutoProc->setDown(true);
    f.SPB_AutoProcClick(f.SPB_AutoProc);
    ProcessMessages();
    EXPECT_TRUE(FormAutoProc->IsDocked());
    EXPECT_FALSE(FormAutoProc->isHidden());
    // Index 1 is the linkage application, remembered when the automatic execution took over;
    // closing the window uses it to press that button again.
    EXPECT_EQ(f.AutoProcPrevApp, 1);
    FormAutoProc->KyrBtnCloseClick(FormAutoProc->KyrBtnClose);
    EXPECT_TRUE(f.SPB_Linkage->Down()) << "the application before it";
    EXPECT_FALSE(f.SPB_AutoProc->Down());
}

TEST_F(MainShowTest, TheWaferMapOptionDecidesWhetherAWaferMapRecipeCanBePlanned)
{
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    ASSERT_NE(FormProcPlanning, nullptr);
    TFormProcPlanning& p = *FormProcPlanning;
    f.Option->SetOption(QStringLiteral("Auto Process App(Wafer Map)"), true);
    f.ApplyOptionLayout();
    EXPECT_TRUE(p.RadioButtonWaferMap->isEnabled());
    // Selected while it is still allowed, so that removing the option must also move the
    // selection. Otherwise a disabled choice would stay checked; the TEM button is expected to
    // take over.
    p.RadioButtonWaferMap->setChecked(true);
    f.Option->SetOption(QStringLiteral("Auto Process App(Wafer Map)"), false);
    f.ApplyOptionLayout();
    EXPECT_FALSE(p.RadioButtonWaferMap->isEnabled());
    EXPECT_TRUE(p.RadioButtonTem->isChecked());
}

namespace
{
// The drag lines of the seven application windows.
std::vector<TKYRDragLine*> applicationDragLines()
{
    // A window that was not made gives a null entry instead of being left out, so the list has
    // seven entries in every case and a missing window can be noticed by its caller.
    return { FactoryForm ? FactoryForm->DragLine : nullptr, Form_Service ? Form_Service->DragLine : nullptr,
        MainteForm ? MainteForm->DragLine : nullptr, ViewForm ? ViewForm->DragLine : nullptr,
        ViewFormSub ? ViewFormSub->FDragLine : nullptr, FormLinkageApp ? FormLinkageApp->DragLine : nullptr,
        MeasureForm ? MeasureForm->DragLine : nullptr };
}
} // namespace

// SECOND_FIB turns the machine into one with a tilted second ion column. Only one of the two stage
// limit options is installed, which must leave the limit group hidden.
TEST_F(MainShowTest, OnASecondIonColumnMachineTheStageGroupsAreOffAndEveryDragLineTakesTheTiltedColumnsAngle)
{
    testenv::writeFile("Data/KYRDebug.INI",
        "[Debug Infomation]\r\nHardState=1\r\nGenesis=1\r\nDebugMode=2\r\nSECOND_FIB=1\r\n");
    testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nMulti Stage Limit=1\r\n");
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    for (QWidget* b : std::initializer_list<QWidget*> {
             f.BtnOpenStageSearch, f.BtnOpenStgCtrl, f.BtnOpenStgLimitCtrl, f.SPB_Eucentric, f.SPB_PositionMemor }) {
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(own(b)) << qPrintable(b->objectName());
    }
    // These labels are looked up by object name, so the strings must match the form's names letter
    // for letter, including their spelling. A name that is not found stops the test before the
    // null pointer is used.
    for (const char* caption : { "Label_VaccumeStatus", "Label_TopPlateStatus", "LabelSubStatus" }) {
        auto* label = f.findChild<QWidget*>(QLatin1String(caption));
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_TRUE(label->isHidden()) << caption;
    }
    EXPECT_TRUE(f.GroupBoxStageLimitCtrl->isHidden()) << "one of the two limit options is not enough";
    for (TKYRDragLine* line : applicationDragLines()) {
        ASSERT_NE(line, nullptr);
        EXPECT_DOUBLE_EQ(line->TiltedFibAngle, 55.0);
    }
}

// The counterpart on a machine without a second ion column: the stage buttons keep their own
// enabled state, the status label is shown and the tilted column's angle stays 0 on each drag
// line.
TEST_F(MainShowTest, BothStageLimitOptionsShowTheLimitGroupAndTheStageGroupsStayOnElsewhere)
{
    testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nMulti Stage Limit=1\r\nDynamic Stage Limit=1\r\n");
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    EXPECT_FALSE(f.GroupBoxStageLimitCtrl->isHidden());
    for (QWidget* b : std::initializer_list<QWidget*> { f.BtnOpenStageSearch, f.BtnOpenStgCtrl, f.BtnOpenStgLimitCtrl })
        EXPECT_TRUE(own(b)) << qPrintable(b->objectName());
    EXPECT_FALSE(f.findChild<QWidget*>(QStringLiteral("Label_VaccumeStatus"))->isHidden());
    for (TKYRDragLine* line : applicationDragLines())
        EXPECT_DOUBLE_EQ(line->TiltedFibAngle, 0.0);
}

TEST_F(MainShowTest, TheDragLinesMeasureWithTheSemAndArgonColumnAnglesOfTheirOptions)
{
    startAndShow();
    TForm_KyrMain& f = *Form_KyrMain;
    ASSERT_NE(FormArAdj, nullptr);
    // Both angles differ from 55, the value used without the options. The first loop can thus show
    // that they are ignored while the options are off, and the second that they are taken over
    // when the options are on.
    ScreenManager->BeamCtrl->ColumnAngle = 50.0;
    FormArAdj->ArGunAngle = 42.5;
    f.Option->SetOption(QStringLiteral("Monitoring SEM"), false);
    f.Option->SetOption(QStringLiteral("Ar Ion Gun"), false);
    f.ApplyOptionLayout();
    for (TKYRDragLine* line : applicationDragLines()) {
        EXPECT_DOUBLE_EQ(line->SEMColumnAngle, 55.0);
        EXPECT_DOUBLE_EQ(line->ArColumnAngle, 55.0);
    }
    f.Option->SetOption(QStringLiteral("Monitoring SEM"), true);
    f.Option->SetOption(QStringLiteral("Ar Ion Gun"), true);
    f.ApplyOptionLayout();
    for (TKYRDragLine* line : applicationDragLines()) {
        EXPECT_DOUBLE_EQ(line->SEMColumnAngle, 50.0);
        EXPECT_DOUBLE_EQ(line->ArColumnAngle, 42.5);
    }
    // An electron image taken at the column's own angle is seen straight on,
    // an argon image at the gun's angle whatever the stage tilt.
    TImageInfo info;
    // With BeamSrc 1 the stage tilt is set against the column angle: both are 50, which leaves 0.
    // With BeamSrc 4 the tilt stays at 50 but plays no part, and the result is the gun's angle
    // negated, -42.5.
    info.BeamSrc = 1;
    info.PosiT = 50.0;
    TKYRDragLine& line = *FactoryForm->DragLine;
    TImageInfo* kept = line.ImageInfo;
    line.ImageInfo = &info;
    EXPECT_DOUBLE_EQ(line.TiltForCorrection(), 0.0);
    info.BeamSrc = 4;
    EXPECT_DOUBLE_EQ(line.TiltForCorrection(), -42.5);
    // The test's image information is a local object while the drag line lives on with its window,
    // so the former pointer is put back before the test ends.
    line.ImageInfo = kept;
}
