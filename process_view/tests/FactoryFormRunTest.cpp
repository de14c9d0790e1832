/*
 * Runs the processing view's state machine from start to end on a simulated instrument and a
 * simulated clock, and measures the holes it mills. A test lays out areas with doses reckoned for
 * a wanted time, presses Start and advances the clock, which fires the view's monitor timer; that
 * timer's tag is the machine's state. FProcState tells the outcome: 1 running, 2 stopped or
 * paused, 3 finished. The checks read the specimen's height, the stage owner, the run log, the
 * messages and the recorded instrument calls. Helpers for gas, drift and slices build on the same
 * fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <deque>
#include <limits>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXYSeries>

#include "foundation/windows/ProcessView.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/ioncolumn/IonSource.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/SanitizerBuild.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/run/AreaScanTime.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/tests/ProcessRunScreens.h"
#include "processing/AreaScanCalc.h"
#include "processing/FormBvect.h"
#include "processing/KYRProcArea.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/ProcControl.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ViewTables.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGS3Ctrl.h"
#include "transfer/gas/mgs/MGSValves.h"
#include "foundation/controls/MessageWindows.h"

namespace factoryformruntest
{

// Cubic micrometres milled by one nanocoulomb of ions. One picoampere for one microsecond is 1e-9
// nC, which is the factor used where a depth is worked out from it.
constexpr double kSputterUm3PerNc = 0.27;
// Width and height of the scanned picture in pixels. Its middle, 400, is the origin of the areas'
// coordinates in micrometres.
constexpr int kImage = 800;

// Stands in for the drift window's measurement: each drift scan it is asked
// for ends at once with the next queued result (found or not).
class DriftDouble
{
public:
    DriftDouble()
    {
        // The window's own measurement steps give way to the queued answers.
        FormDriftCorrect->Timer_DriftCorrect->OnTimer = {};
        poll.setInterval(20);
        // The timer's action holds a pointer to this object, so the double has to live for as long
        // as the test advances the clock.
        poll.OnTimer = [this] { answer(); };
        poll.setEnabled(true);
    }
    void answer()
    {
        TTimer* t = FormDriftCorrect->Timer_DriftCorrect;
        // Only a running timer with tag 17 or 115 counts as a measurement that was asked for. With
        // any other tag, or once the allowed number of answers is used up, the window is left
        // alone and the view goes on waiting.
        if (!t->enabled() || (GetTag(t) != 17 && GetTag(t) != 115) || asked >= answersGiven)
            return;
        ++asked;
        // With nothing queued the mark counts as found, so a test lists results only when it needs
        // a failure among them.
        FormDriftCorrect->FLastOk = results.empty() ? true : results.front();
        if (!results.empty())
            results.pop_front();
        // This is how a finished measurement looks to the view: the result in FLastOk, the timer
        // off and the tag at 16.
        t->setEnabled(false);
        SetTag(t, 16);
    }
    // Taken from the front, one for each measurement.
    std::deque<bool> results;
    // Measurements answered so far. Tests compare it with the number they expect, which shows
    // whether the run asked again or gave up.
    int asked = 0;
    // After this many measurements the mark is never reported: the window hangs.
    int answersGiven = std::numeric_limits<int>::max();
    TTimer poll;
};

// The windows are globals made in SetUp and freed in TearDown, while the gas lists and the
// scanning screens belong to the fixture. The order in both methods matters, since the windows
// point at each other and at the fixture's members.
class ProcessRunTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // Made before the base fixture's own set-up and deleted after its tear-down, so it is
        // there for the whole life of the screens.
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        // The folder for the bitmap hand-over file must exist, or a run with a bitmap pattern has
        // nowhere to write it.
        QDir().mkpath(QFileInfo(TFactoryForm::BmpScanDataFile()).absolutePath());
        CreateForm(FormVacuumLog);
        CreateForm(FormDriftCorrect);
        CreateForm(FactoryForm);
        MainteForm = new TMainteForm();
        // The two gas lists are members of the fixture and only lent to this window; TearDown
        // takes the pointers back before it deletes the window.
        MainteForm->EtchGasGun = &etch;
        MainteForm->DepoGasGun = &depo;
        etch.SetEtch(true);
        // The view's screen scans the specimen with an 800-pixel image.
        screens = std::make_unique<ProcessRunScreens>(kImage);
        scan = screens->scan.get();
        // Puts the stage on the middle of a known feature of the specimen, so the picture's centre
        // shows the same ground in each test.
        const cv::Rect2d square = specimen::SpecimenModel::Feature("Square30").rect;
        sim().setAxisPosition(0, square.x + square.width / 2);
        sim().setAxisPosition(1, square.y + square.height / 2);
        // The areas take their micrometres per pixel from the image when there is one, so that
        // drawn pixels and scanned pixels agree.
        if (TImageInfo* info = view().ImageInfo())
            view().ProcArea->SetImageScale(info->GetDispPitch());
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // Timer and scan are halted before any window goes: a test may end in the middle of a run,
        // and a later tick would work on freed windows.
        view().Timer_ProcessMonit->setEnabled(false);
        scan->StopScanning();
        // Both screens let go of the scan control before it is freed along with `screens` further
        // down.
        sm().Screen1->ScanCtrl = nullptr;
        sm().Screen0->ScanCtrl = nullptr;
        MainteForm->EtchGasGun = nullptr;
        MainteForm->DepoGasGun = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        delete FactoryForm;
        FactoryForm = nullptr;
        delete FormDriftCorrect;
        FormDriftCorrect = nullptr;
        delete FormVacuumLog;
        FormVacuumLog = nullptr;
        scan = nullptr;
        screens.reset();
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    static TFactoryForm& view() { return *FactoryForm; }
    // The state of the run, kept as the tag of the monitor timer. Those the tests name most are 2
    // for the start of an area, 17 for scanning and 40 for the end.
    static int state() { return static_cast<int>(GetTag(view().Timer_ProcessMonit)); }

    // An etch rectangle of the control's pixels that lasts about `seconds`
    // at 1 ms a point (few frames, so that simulated minutes pass quickly).
    TKYRProcData& etchArea(int left, int top, int right, int bottom, double seconds = 0.0)
    {
        // The area is described twice, in pixels of the control and in micrometres from the
        // picture's centre with Y pointing up. Both must say the same. A left edge at pixel 200 is
        // 200 pitches to the left, hence -200 * pitch.
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.Left = left;
        a.Top = top;
        a.Right = right;
        a.Bottom = bottom;
        const double pitch = view().ProcArea->ImageScale();
        a.Param.Left = (left - 400) * pitch;
        a.Param.Top = (400 - top) * pitch;
        // Right and bottom belong to the area: from 200 to 259 are 60 pixels, so one is added.
        a.Param.Width = (right - left + 1) * pitch;
        a.Param.Height = (bottom - top + 1) * pitch;
        a.Param.Dwell = 1000.0;
        a.Param.ScanCondName = sm().GetFibScanCtrl()->GetConditionNames().value(0);
        a.SetStatus(procstatus::Enable);
        // Two scans to begin with, enough to have a time per scan to reckon with below; without a
        // wanted duration the area keeps them.
        setScans(a, 2);
        if (seconds > 0.0) {
            // The view works out the time for those two scans, and the wanted duration divided by
            // the time of one gives the count. If a scan took 2.4e6 microseconds, 120 seconds
            // would ask for 50 scans.
            view().CalcAreaScanCount(view().ProcArea->KYRProc()->Count() - 1);
            const double perScan = a.EstimatedTime / a.TotalCount();
            setScans(a, static_cast<int>(std::lround(seconds * 1e6 / perScan)));
        }
        return a;
    }
    // The dose that gives n scans.
    void setScans(TKYRProcData& a, int n)
    {
        // The area's scan has to be worked out first, since the dose rate depends on it. The rate
        // is the dose one scan gives, so n times the rate asks for n scans. Only the dose is set
        // here; the scan count follows when the view next counts the area.
        CalcProcAreaScan(a);
        const double rate = areatime::DoseRate(a, view().AreaTimeInputs(a), view().ProcArea->ImageScale(), a.Param.Dwell);
        a.Param.Dose = rate * n;
    }
    TGasGunData* gas(TGasGunCtrl& list, const QString& name, int port)
    {
        // The list makes the entry and the caller gets a pointer to fill in. The name is what an
        // area's DepoGas is matched with.
        TGasGunData* g = list.AddGas();
        g->GasName = name;
        g->GunPort = port;
        return g;
    }
    void press()
    {
        // The handler reads the button as it stands, so the button is put down first. A stop is
        // the same call with the button up.
        view().SPB_Start->setDown(true);
        view().SPB_StartClick(view().SPB_Start);
    }
    // Lets simulated time run until the run ends (bounded), noting the
    // states passed and the stage owner seen while running.
    void runOut(int64_t limitMs = 3600 * 1000)
    {
        const int64_t start = testenv::clock().tickCount();
        // The limit keeps a run that hangs from hanging the test. It raises no failure by itself,
        // so the test must check FProcState afterwards. A state that comes and goes within one
        // step of 100 ms does not get into `states`.
        while (view().FProcState == 1 && testenv::clock().tickCount() - start < limitMs) {
            testenv::clock().advance(100);
            states.insert(state());
            QString owner;
            KyrCom->GetStageOwnerName(owner);
            owners.insert(owner);
        }
    }
    static QStringList runLog()
    {
        QStringList out;
        const auto table = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName());
        // Asked before reading, because a run refused early leaves no log file and the answer is
        // then an empty list.
        if (!QFileInfo::exists(QDir(TFormVacuumLog::LogFolder()).filePath(TFormVacuumLog::CurrentTableName())))
            return out; // nothing logged yet
        for (const QStringList& r : table->ReadRecords())
            if (r.value(2) == QLatin1String("Beam Processing"))
                out << r.value(3);
        return out;
    }
    static QStringList messages() { return testenv::dialogs().texts(); }
    double heightAtPixel(double x, double y)
    {
        // The geometry is made anew from the present magnification and stage position at each
        // call. The same pixel is therefore another place on the specimen once either changes, and
        // heights can be compared only between calls made under the same view.
        const specimen::ViewGeometry g(sim().specimenView(specimen::Beam::Ion, 1.0, kImage), cv::Size(kImage, kImage));
        return sim().specimen()->HeightAt(g.ToSpecimen({ x, y }));
    }

    TGasGunCtrl etch;
    TGasGunCtrl depo;
    std::unique_ptr<ProcessRunScreens> screens;
    // Points into `screens`, which owns it; set to null before that is released.
    TAxScanForm* scan = nullptr;
    // Which states were seen, without their order or number. Tests that need the order use the
    // path of ProcessGasTest.
    std::set<int> states;
    std::set<QString> owners;
};

} // namespace factoryformruntest

using factoryformruntest::DriftDouble;
using factoryformruntest::ProcessRunTest;

// Follows one whole run: times, log, process signals, stage ownership and, at the end, the depth
// of both holes against the dose that was asked for.
TEST_F(ProcessRunTest, TwoEtchRectanglesMillTheirHolesAndTheRunEndsFinished)
{
    TKYRProcData& a = etchArea(200, 300, 259, 339, 120.0);
    TKYRProcData& b = etchArea(500, 420, 539, 469, 90.0);
    const QDateTime start = Now();
    press();
    // The surface at each hole's centre and beside it, at the magnification
    // the start gave the areas' scale, before the first tick scans.
    const auto probes = [&](const TKYRProcData& r) {
        const double cy = (r.Top + r.Bottom) / 2.0;
        return std::pair { heightAtPixel((r.Left + r.Right) / 2.0, cy), heightAtPixel(r.Left - 10, cy) };
    };
    const auto beforeA = probes(a);
    const auto beforeB = probes(b);
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    EXPECT_TRUE(view().Label_TotalTime->Caption().startsWith(QStringLiteral(" T: ")));
    const double shown = view().TotalTime;
    // The two areas ask for 120 and 90 seconds, so the total in microseconds must be beyond 200e6.
    EXPECT_GT(shown, 200e6);
    runOut();

    EXPECT_EQ(view().FProcState, 3);
    EXPECT_EQ(view().FAbortCode, 0);
    EXPECT_EQ(state(), 40);
    EXPECT_FALSE(view().Timer_ProcessMonit->enabled());
    EXPECT_FALSE(view().SPB_Start->Down());
    EXPECT_EQ(a.Status(), procstatus::Finished);
    EXPECT_EQ(b.Status(), procstatus::Finished);
    EXPECT_TRUE(owners.count(QStringLiteral("PROCESS_VIEW")));
    QString owner;
    KyrCom->GetStageOwnerName(owner);
    EXPECT_NE(owner, QStringLiteral("PROCESS_VIEW")) << "given back at the end";
    // One "Start" for each area and a single "Stop" for the run.
    EXPECT_EQ(runLog(), (QStringList { "Start", "Start", "Stop" }));
    EXPECT_EQ(testenv::dialogs().beeps, 2);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    // Process line 0 (the ion beam's) on at the start and again with each
    // area's beam, off at the end.
    QStringList line0;
    for (const QString& c : callsOf("SetProcessSignal"))
        if (c.startsWith(QStringLiteral("0,")))
            line0 << c;
    EXPECT_EQ(line0.count(QStringLiteral("0,1")), 3) << line0.join('|').toStdString();
    ASSERT_FALSE(line0.isEmpty());
    EXPECT_EQ(line0.last(), QStringLiteral("0,0"));
    // The simulated time that passed, in microseconds, has to agree with the total shown at the
    // start to within 2 percent.
    EXPECT_NEAR(static_cast<double>(start.msecsTo(Now())) * 1000.0, shown, 0.02 * shown);

    // The holes are where they were drawn, as deep as their dose mills.
    int32_t range = 0;
    int32_t count = 0;
    // The scan may use another dwell than the 1000 microseconds asked for, since it is turned into
    // a scan code; the depth is reckoned with what comes back.
    const double dwell = TScanCtrl::DwellToScanCode(1000.0, range, count);
    const double pixelUm = sim().pixelPitchUm(specimen::Beam::Ion);
    for (const auto& [area, before] : { std::pair { &a, beforeA }, std::pair { &b, beforeB } }) {
        // Charge for one point times the scans, turned into volume and spread over one pixel. For
        // instance 1000 pA for 1000 microseconds is 1e-3 nC or 2.7e-4 cubic micrometres, which on
        // a pixel of 0.1 um is 0.027 um a scan.
        const double expected = factoryformruntest::kSputterUm3PerNc * sim().ionProbeCurrentPa() * dwell * 1e-9
            * area->TotalCount() / (pixelUm * pixelUm);
        const auto [centre, beside] = probes(*area);
        // The depth may be off by 5 percent; ten pixels to the left of the area nothing at all may
        // be missing.
        EXPECT_NEAR(before.first - centre, expected, 0.05 * expected) << area->Left;
        EXPECT_NEAR(before.second - beside, 0.0, 1e-6) << "beside the hole";
    }
}

TEST_F(ProcessRunTest, InAutomaticModeTheRunEndsWithoutBeepsAndAStopAfterTheEndKeepsFinished)
{
    etchArea(300, 300, 319, 319);
    // Mode 2 is the automatic mode: no beeps at the end, and in later tests no questions or
    // messages either.
    view().FStartMode = 2;
    press();
    runOut();
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_EQ(testenv::dialogs().beeps, 0);
    // The button is already up at the end. A late click must not turn the finished run (3) into a
    // stopped one (2).
    view().SPB_Start->setDown(false);
    view().SPB_StartClick(view().SPB_Start);
    EXPECT_EQ(view().FProcState, 3);
}

TEST_F(ProcessRunTest, AnOperatorStopLeavesTheRunStoppedWithTheStageGivenBack)
{
    etchArea(300, 300, 339, 339, 60.0);
    press();
    // Five seconds into a one-minute area, so the stop falls into the scanning state.
    testenv::clock().advance(5000);
    ASSERT_EQ(state(), 17);
    view().SPB_Start->setDown(false);
    view().SPB_StartClick(view().SPB_Start);
    EXPECT_EQ(view().FProcState, 2);
    EXPECT_EQ(state(), 40);
    EXPECT_FALSE(view().Timer_ProcessMonit->enabled());
    EXPECT_EQ(scan->IsScanning(), 0);
    QString owner;
    KyrCom->GetStageOwnerName(owner);
    EXPECT_NE(owner, QStringLiteral("PROCESS_VIEW"));
}

// The free functions of the process view drive the same button and the same handler, so a start
// from elsewhere leaves the same button state, log and end state as an operator's click. The
// stop's return value says whether there was a run to stop.
TEST_F(ProcessRunTest, OtherUnitsStartAndStopProcessingAsTheStartButtonDoes)
{
    etchArea(300, 300, 339, 339, 60.0);
    EXPECT_FALSE(ProcessViewStopProcessing()) << "nothing runs yet";
    ProcessViewStartProcessing();
    EXPECT_TRUE(view().SPB_Start->Down());
    EXPECT_TRUE(ProcessViewProcessing());
    EXPECT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    testenv::clock().advance(5000);
    ASSERT_EQ(state(), 17);
    EXPECT_TRUE(ProcessViewStopProcessing());
    EXPECT_FALSE(view().SPB_Start->Down());
    EXPECT_EQ(view().FProcState, 2);
    EXPECT_EQ(state(), 40);
    EXPECT_FALSE(ProcessViewStopProcessing()) << "a second stop finds nothing running";
    EXPECT_EQ(runLog(), (QStringList { "Start", "Stop" }));
}

namespace factoryformruntest
{

// States of the machine taken one tick at a time, each distinct state noted
// in order as it is entered.
class ProcessGasTest : public ProcessRunTest
{
protected:
    // Gas runs keep the injector under the program's control, which brings the states for
    // lowering, opening, settling and closing into the path.
    void SetUp() override
    {
        ProcessRunTest::SetUp();
        // The program lowers and raises the injectors itself.
        view().FProgramFile->GunOnTime = true;
    }
    void runStates(int64_t limitMs = 600 * 1000)
    {
        // Advances in steps of 20 ms and notes a state when it differs from the last one noted. A
        // state entered and left within one step is not seen, and a return to an earlier state is
        // noted again. The lists are added to and not cleared, so a test with several runs clears
        // them itself.
        const int64_t start = testenv::clock().tickCount();
        int last = -1;
        while (view().FProcState == 1 && testenv::clock().tickCount() - start < limitMs) {
            testenv::clock().advance(20);
            if (state() != last) {
                last = state();
                path.push_back(last);
                entered.push_back(testenv::clock().tickCount());
            }
        }
    }
    [[nodiscard]] int64_t enteredAt(int s) const
    {
        // The tick of the first entry only. A state that was not reached gives -1, so check for
        // that before comparing two times.
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i] == s)
                return entered[i];
        return -1;
    }
    [[nodiscard]] int times(int s) const { return static_cast<int>(std::count(path.begin(), path.end(), s)); }
    TKYRProcData& depoArea(int left, int top, const QString& gasName)
    {
        // Ten by ten pixels, as right and bottom are included. The dose was set by etchArea for
        // two scans before the kind is changed here.
        TKYRProcData& a = etchArea(left, top, left + 9, top + 9);
        a.Param.Kind = pkDepo;
        a.Param.DepoGas = gasName;
        return a;
    }
    // Runs in step with `entered`: the state at one index was entered at the tick with the same
    // index.
    std::vector<int> path;
    std::vector<int64_t> entered;
};

} // namespace factoryformruntest

using factoryformruntest::ProcessGasTest;

// The order is injector down (5), valve open (6), settling (7), then the scan (17). Scanning
// before the gas has settled would mill where it should deposit, so the times between the states
// are checked as well as their order.
TEST_F(ProcessGasTest, ADepositionLowersItsInjectorOpensTheValveAndWaitsItsSettleTimeBeforeScanning)
{
    TGasGunData* c = gas(depo, QStringLiteral("C"), 1);
    c->OpenWaitTime = 3;
    c->CloseWaitTime = 2;
    depoArea(300, 300, QStringLiteral("C"));
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    runStates();
    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    // The length is capped at the path's own, so a run that stopped early fails the comparison
    // instead of reading past the end.
    const std::vector<int> head(path.begin(), path.begin() + std::min<size_t>(path.size(), 7));
    EXPECT_EQ(head, (std::vector<int> { 0, 2, 5, 6, 7, 13, 16 }));
    EXPECT_GE(enteredAt(6) - enteredAt(5), SimInstrument::kGasGunTravelMs) << "the injector travels";
    // The valve reads open when state 7 is entered; the scan waits its 3 s.
    EXPECT_GE(enteredAt(17) - enteredAt(7), 3000);
    // The upper bound shows that only the 3 seconds for opening are waited for, with a little for
    // the steps between, and not the 2 seconds for closing on top.
    EXPECT_LT(enteredAt(17) - enteredAt(7), 4500);
    EXPECT_FALSE(c->IsValveOpen()) << "closed by the stop";
    EXPECT_EQ(runLog(), (QStringList { "Start", "Stop" })) << "logged once however long the area waited";
}

// The travel and the extra delay together make 20.0 seconds in the first case and 21.2 in the
// second, one on either side of the limit.
TEST_F(ProcessGasTest, AnInjectorDownAtTwentySecondsIsInTimeAtTwentyOneItStopsTheRun)
{
    struct Case {
        int64_t extraMs;
        bool trouble;
    };
    // The injector's command goes out as its step starts: it is down after
    // its travel and the extra time.
    for (const Case& k : { Case { 20000 - SimInstrument::kGasGunTravelMs, false },
             Case { 21200 - SimInstrument::kGasGunTravelMs, true } }) {
        SCOPED_TRACE(k.extraMs);
        // Puts the simulated injector and valve signals back, so the second case does not begin
        // with what the first one left down or open.
        sim().setVacuumStatus(4, 0);
        sim().setValveState(31, 0);
        depo.DeleteGas(0);
        testenv::dialogs().clear();
        view().ProcArea->KYRProc()->Clear();
        gas(depo, QStringLiteral("C"), 1);
        depoArea(300, 300, QStringLiteral("C"));
        sim().setGasDriveDelay(k.extraMs);
        // The gas list paces its commands 3 s apart: the last one is long ago.
        depo.LastCommandTime = QDateTime();
        press();
        runStates();
        sim().setGasDriveDelay(0);
        if (k.trouble) {
            EXPECT_EQ(view().FProcState, 2);
            EXPECT_EQ(view().FAbortCode, 1);
            EXPECT_EQ(messages(), QStringList { QStringLiteral("Gas Injector Trouble") });
            EXPECT_EQ(path.back(), 40);
            // The log still holds the lines of the case before, so only the last two are compared.
            EXPECT_EQ(runLog().mid(runLog().size() - 2), (QStringList { "Error Stop", "Stop" }));
        } else {
            EXPECT_EQ(view().FProcState, 3);
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        }
        // The next case reads path.back(), and runStates only adds to these lists.
        path.clear();
        entered.clear();
    }
}

// Opening and closing a gas costs time, so it is kept open while the next area uses the same one.
// A change of gas must close the old one completely before the next area starts.
TEST_F(ProcessGasTest, OneGasStaysOpenBetweenItsAreasAnotherIsClosedFirst)
{
    TGasGunData* c = gas(depo, QStringLiteral("C"), 1);
    TGasGunData* w = gas(depo, QStringLiteral("W"), 2);
    depoArea(100, 100, QStringLiteral("C"));
    depoArea(200, 100, QStringLiteral("C"));
    depoArea(300, 100, QStringLiteral("W"));
    press();
    runStates(1200 * 1000);
    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    // Area starts and gas closings in order: C stays open from the first
    // area to the second, is closed before W's area, and W after it.
    std::vector<int> starts;
    // Keeps only area starts (2) and the two closing states (27 and 28); what remains tells
    // between which areas a closing took place.
    for (int st : path)
        if (st == 2 || st == 27 || st == 28)
            starts.push_back(st);
    EXPECT_EQ(starts, (std::vector<int> { 2, 2, 27, 28, 2, 27, 28 }));
    // Three areas but two openings: the second area found its gas open.
    EXPECT_EQ(std::count(path.begin(), path.end(), 6), 2) << "C opened once, W once";
    EXPECT_FALSE(c->IsValveOpen());
    EXPECT_FALSE(c->IsGunDown()) << "raised after its last area";
    EXPECT_FALSE(w->IsValveOpen());
}

TEST_F(ProcessGasTest, AGasOfTheSecondMultiGasSystemOpensItsLineAndEvacuatesTheInjectorForTheNext)
{
    CreateForm(Form_TimeWaitMessage);
    CreateForm(FormMGSCtrl);
    TMGS3Ctrl& second = *FormMGSCtrl->MGS3Ctrl;
    TGasGunData* g = gas(depo, QStringLiteral("G"), 5);
    g->MGSLine = 2;
    // The line must know its gas before the run asks for it, as the system looks the gas up by its
    // line.
    second.AssignLineGas(2, g, &depo);
    view().OpenRunGas(g);
    EXPECT_EQ(second.SelectedGas, g);
    EXPECT_EQ(second.GetActiveLine(), 2);
    EXPECT_TRUE(mgs::IsLineOpen(*KyrCom, 2));
    // Lowered, it is the gas another area's start finds down.
    g->SetGunDown(true);
    // A null gas stands for an area that needs none. The answer is false, yet the open line is
    // closed by the call, which the next check shows.
    EXPECT_FALSE(view().ReleaseOtherInjector(nullptr));
    EXPECT_FALSE(mgs::IsLineOpen(*KyrCom, 2)) << "closed for the area without gas";
    // Closed with a next gas waiting, the injector is pumped out first.
    view().OpenRunGas(g);
    const int64_t before = testenv::clock().tickCount();
    view().CloseRunGas(g, true);
    EXPECT_FALSE(mgs::IsLineOpen(*KyrCom, 2));
    // Closing with a next gas waiting takes simulated time for pumping out: at least the
    // evacuation time less three seconds. The clock moves inside CloseRunGas, so no advance is
    // needed here.
    EXPECT_GE(testenv::clock().tickCount() - before, (second.GIEvacTime - 3) * 1000);
    delete FormMGSCtrl;
    FormMGSCtrl = nullptr;
    delete Form_TimeWaitMessage;
    Form_TimeWaitMessage = nullptr;
}

TEST_F(ProcessGasTest, AMultiGasLineIsReadyWhenItsValveServesItOrNothing)
{
    // A service on the stack stands in for the global one. The old pointer is put back at the end,
    // since the global would otherwise point at a dead object.
    TGasService service(nullptr);
    service.MGSCtrl = std::make_unique<TMGSCtrl>(service.Mainte);
    TGasService* const kept = GasService;
    GasService = &service;
    TMGSCtrl& mgs = *service.MGSCtrl;
    mgs.SetActiveLine(2);
    mgs.ValveLine = { 0, 3, 1, 0 };
    struct Case {
        int port, line, valve;
        bool ready;
    };
    // The port decides what is asked. Port 4 goes by the valve table, port 3 by the active line,
    // which is 2 here, and port 5 is ready whatever its line and valve say.
    const Case cases[] = {
        { 4, 3, 2, true }, // valve 2 serves line 3
        { 4, 3, 1, true }, // valve 1 serves none yet
        { 4, 3, 3, false }, // valve 3 serves line 1
        { 4, 3, 5, false }, // no such valve
        { 3, 2, 0, true }, // the active line
        { 3, 3, 0, false },
        { 4, 6, 3, true }, // the W gas has no line
        { 5, 3, 3, true },
    };
    for (const Case& c : cases) {
        TGasGunData* g = gas(depo, QStringLiteral("G"), c.port);
        g->MGSLine = static_cast<uint8_t>(c.line);
        g->MGSValveNo = c.valve;
        EXPECT_EQ(view().MgsLineActive(g), c.ready) << c.port << " " << c.line << " " << c.valve;
    }
    GasService = kept;
}

// Here the valve's open reading comes from a gas line. The run may pass from opening (6) to
// settling (7) only once the line reports open, and the stop has to close the line again.
TEST_F(ProcessGasTest, AGasOfTheLineSwitchedSystemDepositsOnceItsLineReportsOpen)
{
    CreateForm(Form_TimeWaitMessage);
    TGasService service(nullptr);
    service.MGSCtrl = std::make_unique<TMGSCtrl>(service.Mainte);
    TGasService* const kept = GasService;
    GasService = &service;
    TGasGunData* g = gas(depo, QStringLiteral("G"), 3);
    g->MGSLine = 2;
    service.MGSCtrl->AssignLineGas(2, g, &depo);
    // The gas's line is made the active one beforehand; for this port that is what makes the line
    // ready.
    service.MGSCtrl->SetActiveLine(2);
    depoArea(300, 300, QStringLiteral("G"));
    press();
    runStates();
    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    // An unreached state gives -1 and would make the comparison below meaningless.
    ASSERT_GE(enteredAt(7), 0);
    EXPECT_GT(enteredAt(7), enteredAt(6));
    EXPECT_FALSE(mgs::IsLineOpen(*KyrCom, 2)) << "closed by the stop";
    GasService = kept;
    delete Form_TimeWaitMessage;
    Form_TimeWaitMessage = nullptr;
}

// The lookup happens before the area counts as started, so the log has no "Start", only the two
// lines of the stop.
TEST_F(ProcessGasTest, AGasTheListsDoNotHoldStopsTheRunNamingIt)
{
    depoArea(300, 300, QStringLiteral("Pt"));
    press();
    runStates();
    EXPECT_EQ(view().FProcState, 2);
    EXPECT_EQ(view().FAbortCode, 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("\"Pt\"")));
    EXPECT_EQ(runLog(), (QStringList { "Error Stop", "Stop" }));
}

// A reading counts as low when its size is under 0.6 kV, whatever its sign: -0.59 is low, 0.6 and
// -0.6 are not. One good reading sets the count back, so in the second case the two before 0.6 and
// the two after it do not add up to three.
TEST_F(ProcessRunTest, TheObjectiveLensVoltageStopsAfterThreeLowReadingsInARow)
{
    struct Case {
        std::vector<double> readings;
        bool lost;
    };
    const Case cases[] = {
        { { 0.5, 0.5, 0.5 }, true },
        { { 0.5, 0.5, 0.6, 0.5, 0.5 }, false },
        { { -0.59, 0.1, -0.3 }, true },
        { { 15.0, -0.6, 0.59, 0.59 }, false },
    };
    for (const Case& c : cases) {
        // The count lives in the view from call to call, so each case has to begin at zero.
        view().FOLLowCount = 0;
        view().FAbortCode = 0;
        testenv::dialogs().clear();
        bool lost = false;
        for (double kV : c.readings) {
            sim().setObjectiveLensReading(kV);
            // Only the answer to the last reading is kept: the cases are built so that the loss,
            // if there is one, comes with the third low reading and that is the last.
            lost = view().ObjectiveVoltageLost();
        }
        EXPECT_EQ(lost, c.lost) << c.readings.size();
        EXPECT_EQ(view().FAbortCode, c.lost ? 7 : 0);
        EXPECT_EQ(messages().size(), c.lost ? 1 : 0);
    }
    // During a run, the lens reading its set values again at first: the stop, the ion-gun valve closed.
    sim().setObjectiveLensReading(std::nullopt);
    etchArea(300, 300, 339, 339, 60.0);
    testenv::dialogs().clear();
    press();
    testenv::clock().advance(3000);
    ASSERT_EQ(state(), 17);
    // From here on only the reaction to the drop is recorded, and the valve command found below
    // belongs to the stop.
    sim().clearCalls();
    sim().setObjectiveLensReading(0.2);
    runOut();
    EXPECT_EQ(view().FProcState, 2);
    EXPECT_EQ(view().FAbortCode, 7);
    EXPECT_EQ(messages(), QStringList { QStringLiteral("FIB Optics Trouble, O.L. Voltage Down") });
    EXPECT_TRUE(callsOf("SendCommand").contains(QStringLiteral("VCLOSE_IG"))) << callsOf("SendCommand").join('|').toStdString();
}

// A Rad & Idu start puts the monitor review's record down in live mode; a
// record already going on is left as it is.
TEST_F(ProcessRunTest, ARadAndIduStartPutsTheReviewRecordDownOnlyWhenItIsUp)
{
    CreateForm(FormMSEMImage);
    TFormMSEMImage& review = *FormMSEMImage;
    view().FProgramData->ProgType = progtype::RadIdu;
    for (const bool recording : { false, true }) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        review.Param.ImagePath = QStringLiteral("C:\\Temp\\Run");
        review.ReviewFolder = QStringLiteral("C:\\Temp\\Earlier");
        review.KyrBtn_Rec->setDown(recording);
        // Each round adds a fresh area, because the earlier round's run has already used its own.
        etchArea(300, 300, 309, 309);
        press();
        ASSERT_EQ(view().FProcState, 1);
        EXPECT_TRUE(review.KyrBtn_Rec->Down());
        // The folder changes to the run's path only when the start itself put the record down.
        // Where a record was going on, it keeps writing to its own folder.
        EXPECT_EQ(review.ReviewFolder,
            recording ? QStringLiteral("C:\\Temp\\Earlier") : QStringLiteral("C:\\Temp\\Run"));
        // Stops the run so that the next round's press is a start again.
        view().SPB_Start->setDown(false);
        view().SPB_StartClick(view().SPB_Start);
    }
    delete FormMSEMImage;
    FormMSEMImage = nullptr;
}

TEST_F(ProcessRunTest, AFlushingSourceHoldsTheAreaStartUntilItEnds)
{
    // This window lives on the stack and the global only points at it, so the global goes back to
    // null before the test returns.
    TStartupForm startup;
    StartupForm = &startup;
    etchArea(300, 300, 309, 309);
    startup.ActiveIonCtrlX1->Source().setFlushing(true);
    press();
    EXPECT_EQ(view().FProcState, 0) << "the operator's start is refused";
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Flushing Now. Please Wait.") });
    // Automatic processing does not ask; its area waits for the flush.
    view().FStartMode = 2;
    press();
    ASSERT_EQ(view().FProcState, 1);
    testenv::clock().advance(5000);
    // After five seconds the area still stands at its start, with the status bar giving the reason
    // and nothing in the log.
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(view().KYRStatusBar_Factory->Panels()[2].Text, QStringLiteral("Flushing Now. Please Wait."));
    EXPECT_TRUE(runLog().isEmpty()) << "the area has not started";
    startup.ActiveIonCtrlX1->Source().setFlushing(false);
    runOut();
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_EQ(runLog(), (QStringList { "Start", "Stop" }));
    EXPECT_EQ(view().FProcState, 3);
    // The run holds off the source's automatic flush while it works; the stop has to give that
    // back.
    EXPECT_FALSE(startup.ActiveIonCtrlX1->Source().autoFlushLocked()) << "freed by the stop";
    StartupForm = nullptr;
}

// Only a source that flushes (kind 4) holds an area; a flush due within ten
// seconds holds it as one under way does. Debug mode 98 takes kind 2.
TEST_F(ProcessRunTest, OnlyAFlushingKindOfSourceHoldsTheAreaStart)
{
    // `holds` is the expected result after five seconds: the area still at its start (2) and no
    // new line in the log. hoursToFlush is in hours, so 9.0 / 3600.0 means nine seconds.
    struct Case {
        const char* what;
        int kind;
        int debugMode;
        bool flushing;
        bool scheduled;
        double hoursToFlush;
        bool holds;
    };
    const Case cases[] = {
        { "flushing source of kind 4", 4, 0, true, false, 24.0, true },
        { "flush due in 9 s", 4, 0, false, true, 9.0 / 3600.0, true },
        { "flush due in 11 s", 4, 0, false, true, 11.0 / 3600.0, false },
        { "flush due but the schedule is off", 4, 0, false, false, 0.0, false },
        { "a source of kind 2 never flushes", 2, 0, true, true, 0.0, false },
        { "debug mode 98 answers kind 2", 4, 98, true, false, 24.0, false },
    };
    TStartupForm startup;
    StartupForm = &startup;
    IonSource& source = startup.ActiveIonCtrlX1->Source();
    const debugsettings::Values kept = debugsettings::Live();
    view().FStartMode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        etchArea(300, 300, 309, 309); // the earlier cases' areas are finished
        // The kind of source comes from the simulated instrument's configuration, so the rest of
        // the configuration is read and written back unchanged.
        SimConfig config = sim().config();
        config.sourceKind = c.kind;
        sim().setConfig(config);
        debugsettings::Values debug = kept;
        debug.debugMode = c.debugMode;
        debugsettings::SetLive(debug);
        source.setFlushing(c.flushing);
        source.setAutoFlushSchedule(c.scheduled, c.hoursToFlush);
        // The log grows over the cases, so an area that has started shows as more lines than
        // before the press.
        const qsizetype logged = runLog().size();
        press();
        ASSERT_EQ(view().FProcState, 1);
        testenv::clock().advance(5000);
        EXPECT_EQ(state() == 2, c.holds) << "state " << state();
        EXPECT_EQ(runLog().size() == logged, c.holds) << "the area has started";
        // The flush is ended before the run is let out. The cases that hold their area would
        // otherwise wait until runOut reaches its limit.
        source.setFlushing(false);
        source.setAutoFlushSchedule(false, 24.0);
        runOut();
        EXPECT_EQ(view().FProcState, 3);
    }
    debugsettings::SetLive(kept);
    StartupForm = nullptr;
}

TEST_F(ProcessRunTest, AConditionTheColumnRefusesStopsTheRunWithCodeNine)
{
    TScanCtrl& ion = *sm().GetFibScanCtrl();
    // A condition on another aperture than the one in place.
    int other = -1;
    // Looks for any condition whose aperture differs from the one in place, since only then does
    // the area's start have to move the aperture. The assertion below makes the test fail plainly
    // if the table has none.
    for (int i = 0; i < ion.Count() && other < 0; ++i)
        if (ion.GetCondition(i) && ion.GetCondition(i)->GetApTableNo() != KyrCom->GetApNo())
            other = i;
    ASSERT_GE(other, 0);
    TKYRProcData& a = etchArea(300, 300, 309, 309);
    a.Param.ScanCondName = ion.GetConditionNames().value(other);
    // The aperture drive refuses the change.
    sim().failCall(SockServer::Aperture, 12, E_FAIL);
    view().FStartMode = 2;
    press();
    runOut();
    EXPECT_EQ(view().FProcState, 2);
    EXPECT_EQ(view().FAbortCode, 9);
    EXPECT_EQ(a.Status(), procstatus::Aborted);
    // The refusal comes between the area's "Start" in the log and its first scan, so the area is
    // aborted with no scan done.
    EXPECT_EQ(a.DoneCount(), 0) << "nothing was scanned";
    EXPECT_EQ(runLog(), (QStringList { "Start", "Error Stop", "Stop" }));
    // The simulated instrument is shared by all tests of the program; a failure left in it would
    // hit the next one.
    sim().clearFailures();
}

TEST_F(ProcessRunTest, StartRefusalsTellTheOperatorAndOnlySetTheCodeInAutomaticMode)
{
    // An answer of -1 means that no dialog is to be answered. The code is what FAbortCode holds
    // after the refusal: the operator's "No" and the automatic refusal both leave 2, the empty
    // list leaves 0.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        uint8_t mode;
        int answer;
        QStringList texts;
        uint8_t code;
    };
    const auto driftWithoutReference = [this] {
        // An area that wants drift correction while there is no reference point is what brings up
        // the question, or in automatic mode the plain refusal.
        TKYRProcData& a = etchArea(300, 300, 309, 309);
        a.Param.DriftOnOff = true;
        FormDriftCorrect->FRefExists = false;
    };
    const Case cases[] = {
        { "no areas", [] {}, 0, -1, { "Process data is not exist." }, 0 },
        { "reference, No", driftWithoutReference, 0, mrNo, { "Reference Point Not Ready. Continue?" }, 2 },
        { "reference, automatic", driftWithoutReference, 2, -1, {}, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view().ProcArea->KYRProc()->Clear();
        testenv::dialogs().clear();
        view().FAbortCode = 0;
        view().FStartMode = c.mode;
        c.arrange();
        if (c.answer >= 0)
            testenv::dialogs().answer(c.answer);
        sim().clearCalls();
        press();
        EXPECT_EQ(view().FProcState, 0);
        EXPECT_FALSE(view().SPB_Start->Down());
        EXPECT_FALSE(view().Timer_ProcessMonit->enabled());
        EXPECT_EQ(view().FAbortCode, c.code);
        EXPECT_EQ(messages(), c.texts);
        // All of these checks come before the stage is asked for, so a refusal has nothing to give
        // back.
        EXPECT_TRUE(callsOf("AcquireStageOwner").isEmpty()) << "the stage is left alone";
    }
}

TEST_F(ProcessRunTest, AStartWhoseMagnificationNeverComesGivesUpAfterThirtySeconds)
{
    etchArea(300, 300, 309, 309);
    // The ion channel stands on another step, and takes none.
    const int target = TFactoryForm::MagIndexForPitch(0, view().ProcArea->ImageScale());
    // Puts the ion channel on a step that differs from the wanted one whatever that is; the
    // assertion makes sure the start really has to change it.
    KyrCom->SetSignalInput0(target == 0 ? 1 : 0);
    ASSERT_NE(KyrCom->GetMagIndex1(), target);
    sim().failCall(SockServer::Optics, 17, S_OK);
    sim().failCall(SockServer::Hard3, 47, S_OK);
    for (const uint8_t mode : { 0, 2 }) {
        SCOPED_TRACE(mode);
        testenv::dialogs().clear();
        view().FStartMode = mode;
        view().FAbortCode = 0;
        // The wait is inside the start itself, so the clock moves during press() and the whole
        // delay can be read right after it.
        const int64_t start = testenv::clock().tickCount();
        press();
        EXPECT_GE(testenv::clock().tickCount() - start, 30000);
        EXPECT_LT(testenv::clock().tickCount() - start, 31000);
        EXPECT_EQ(view().FProcState, 0);
        EXPECT_FALSE(view().SPB_Start->Down());
        EXPECT_EQ(view().FAbortCode, 9);
        // The code 9 is set in both modes, but the message is only for an operator.
        EXPECT_EQ(messages().size(), mode == 2 ? 0 : 1);
    }
    sim().clearFailures();
}

// The count of failures must start again at each success. The seven results are one before
// processing and six during it: fail, fail, found, then three failures that end the run. Without
// the reset the third failure, the fifth measurement, would already have been the last.
TEST_F(ProcessRunTest, TwoFailedPeriodicCorrectionsThenASuccessResetTheCountThreeInARowStop)
{
    DriftDouble drift;
    // Found before processing; then fail, fail, found, fail, fail, fail.
    drift.results = { true, false, false, true, false, false, false };
    FormDriftCorrect->FRefExists = true;
    TKYRProcData& a = etchArea(300, 300, 339, 339, 120.0);
    // The correction is asked for in three places: the area's own flag, its interval of 5 seconds,
    // and the view's check box.
    a.Param.DriftOnOff = true;
    a.Param.DriftInt = 5;
    view().CkBox_Drift->setChecked(true);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    runOut();
    EXPECT_EQ(drift.asked, 7) << "a count kept over the success would have stopped at the fifth";
    EXPECT_EQ(view().FProcState, 2);
    EXPECT_EQ(view().FAbortCode, 2);
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Proccessing STOP!! Reference Error") });
    EXPECT_EQ(a.Status(), procstatus::Aborted);
    // The run was stopped in mid-area: some scans are done, but the area counts as aborted and not
    // as finished.
    EXPECT_GT(a.DoneCount(), 0);
}

// An error thrown up by the link in the middle of a tick has to go through the same stop as any
// other end: gas closed, timer off, stage given back. It happens at the second area's start, while
// the first area's gas is still open.
TEST_F(ProcessGasTest, ALinkErrorInATickStopsTheRunWithTheGasClosedAndTheStageGivenBack)
{
    for (const uint8_t mode : { 0, 2 }) {
        SCOPED_TRACE(mode);
        sim().clearFailures();
        // The first round leaves injector, valve, areas and gas list changed, so each round begins
        // by setting them back.
        sim().setVacuumStatus(4, 0);
        sim().setValveState(31, 0);
        testenv::dialogs().clear();
        view().ProcArea->KYRProc()->Clear();
        depo.DeleteGas(0);
        TGasGunData* c = gas(depo, QStringLiteral("C"), 1);
        depoArea(300, 300, QStringLiteral("C"));
        depoArea(400, 300, QStringLiteral("C"));
        view().FStartMode = mode;
        press();
        // Into the first area's scan, with the gas open.
        for (int i = 0; i < 200 && state() != 17; ++i)
            testenv::clock().advance(100);
        ASSERT_EQ(state(), 17);
        ASSERT_TRUE(c->IsValveOpen());
        // The process lines no longer answer: the next area's start fails.
        sim().failCall(SockServer::Hard3, 48, E_FAIL);
        // The first area still finishes its scans; the failing call comes when the next one sets
        // its process line.
        runOut();
        EXPECT_EQ(view().FProcState, 2);
        EXPECT_EQ(state(), 40);
        EXPECT_FALSE(view().Timer_ProcessMonit->enabled());
        EXPECT_FALSE(c->IsValveOpen());
        QString owner;
        KyrCom->GetStageOwnerName(owner);
        EXPECT_NE(owner, QStringLiteral("PROCESS_VIEW"));
        EXPECT_EQ(messages().size(), mode == 2 ? 0 : 1);
        if (mode == 0) {
            EXPECT_TRUE(messages().value(0).startsWith(QStringLiteral("Proccessing STOP!! ")));
        }
    }
    sim().clearFailures();
}

TEST_F(ProcessGasTest, APatternRefreshWithGasControlClosesTheGasEvenWhenTheNextAreaNeedsIt)
{
    // The refresh talks to this window through a global pointer, which is put back to null at the
    // end because the window is on the stack.
    TFormSkeletonProcManager generator;
    FormSkeletonProcManager = &generator;
    generator.CheckBoxGasGunControl->setChecked(true);
    TGasGunData* c = gas(depo, QStringLiteral("C"), 1);
    TKYRProcData& a = depoArea(300, 300, QStringLiteral("C"));
    // Sixty scans keep the area going long enough for the request to come while it is still being
    // scanned.
    setScans(a, 60);
    depoArea(400, 300, QStringLiteral("C"));
    press();
    for (int i = 0; i < 200 && state() != 17; ++i)
        testenv::clock().advance(100);
    ASSERT_EQ(state(), 17);
    // The run picks this flag up by itself at a later tick and clears it once the refresh is done.
    generator.GenerateRequest = true;
    runStates();
    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    // Closed for the refresh (20), opened again (6), and scanning on to the end.
    const auto at20 = std::find(path.begin(), path.end(), 20);
    // If state 20 was not reached, searching on from there makes no sense, so the test ends here.
    ASSERT_NE(at20, path.end());
    EXPECT_NE(std::find(at20, path.end(), 6), path.end());
    EXPECT_FALSE(generator.GenerateRequest) << "the refresh is done";
    EXPECT_EQ(a.Status(), procstatus::Finished);
    EXPECT_FALSE(c->IsValveOpen());
    FormSkeletonProcManager = nullptr;
}

TEST_F(ProcessRunTest, APatternRefreshWithoutGasGoesStraightToTheRefresh)
{
    TFormSkeletonProcManager generator;
    FormSkeletonProcManager = &generator;
    // Gas control is on as in the test before. What differs is that an etch area has no gas, so
    // the closing state 20 has to be left out.
    generator.CheckBoxGasGunControl->setChecked(true);
    TKYRProcData& a = etchArea(300, 300, 309, 309);
    setScans(a, 60);
    press();
    for (int i = 0; i < 200 && state() != 17; ++i)
        testenv::clock().advance(100);
    ASSERT_EQ(state(), 17);
    generator.GenerateRequest = true;
    runOut();
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_FALSE(states.count(20)) << "no gas to close";
    EXPECT_FALSE(generator.GenerateRequest);
    FormSkeletonProcManager = nullptr;
}

TEST_F(ProcessRunTest, ADriftMeasurementThatNeverEndsStopsTheRunAfterFiveMinutes)
{
    // `answered` says after how many measurements the window stops answering. With none it hangs
    // in the measurement before processing (state 14), with one in the first periodic measurement
    // (state 26).
    struct Case {
        const char* name;
        int answered; // measurements the window finishes before it hangs
        uint8_t mode;
        int hungState;
    };
    const Case cases[] = {
        { "before processing", 0, 0, 14 },
        { "before processing, automatic", 0, 2, 14 },
        { "periodic", 1, 0, 26 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriftDouble drift;
        drift.answersGiven = c.answered;
        FormDriftCorrect->FRefExists = true;
        view().ProcArea->KYRProc()->Clear();
        // The area lasts twenty minutes, well over the five-minute limit, so it cannot finish by
        // itself before the time-out.
        TKYRProcData& a = etchArea(300, 300, 339, 339, 1200.0);
        a.Param.DriftOnOff = true;
        a.Param.DriftInt = 5;
        view().CkBox_Drift->setChecked(true);
        view().FStartMode = c.mode;
        testenv::dialogs().clear();
        states.clear();
        press();
        ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
        int64_t hungAt = -1;
        const int64_t start = testenv::clock().tickCount();
        while (view().FProcState == 1 && testenv::clock().tickCount() - start < 3600 * 1000) {
            testenv::clock().advance(100);
            // Takes the first tick at which the run stands in the waiting state with its answered
            // measurements used up. The five minutes are counted from there and not from the start
            // of the run.
            if (hungAt < 0 && state() == c.hungState && drift.asked == c.answered)
                hungAt = testenv::clock().tickCount();
        }
        ASSERT_GE(hungAt, 0);
        const int64_t waited = testenv::clock().tickCount() - hungAt;
        EXPECT_GE(waited, 300 * 1000);
        // The two seconds of room cover the test's steps of 100 ms and the stop itself.
        EXPECT_LT(waited, 302 * 1000);
        EXPECT_EQ(view().FProcState, 2);
        EXPECT_EQ(view().FAbortCode, 2);
        EXPECT_EQ(messages(), c.mode == 2 ? QStringList {} : QStringList { QStringLiteral("Drift Correction Time out") });
        EXPECT_FALSE(view().Timer_ProcessMonit->enabled());
        // The stop has to halt the drift window's timer too, or the measurement would go on
        // without a run.
        EXPECT_FALSE(FormDriftCorrect->Timer_DriftCorrect->enabled()) << "the hung measurement is halted";
        EXPECT_FALSE(view().SPB_Start->Down());
        QString owner;
        KyrCom->GetStageOwnerName(owner);
        EXPECT_NE(owner, QStringLiteral("PROCESS_VIEW"));
    }
}

// The five minutes count from the measurement's last step: one that keeps
// moving from step to step is waited for however long it takes.
TEST_F(ProcessRunTest, ADriftMeasurementThatKeepsSteppingIsWaitedForPastFiveMinutes)
{
    DriftDouble drift;
    drift.answersGiven = 0;
    FormDriftCorrect->FRefExists = true;
    TKYRProcData& a = etchArea(300, 300, 339, 339, 30.0);
    a.Param.DriftOnOff = true;
    // A minute between corrections in an area of half a minute: only the measurement before
    // processing is left to wait for.
    a.Param.DriftInt = 60;
    view().CkBox_Drift->setChecked(true);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    for (int i = 0; i < 100 && state() != 14; ++i)
        testenv::clock().advance(100);
    ASSERT_EQ(state(), 14);
    TTimer* measurement = FormDriftCorrect->Timer_DriftCorrect;
    for (int minute = 1; minute <= 12; ++minute) {
        for (int i = 0; i < 600; ++i)
            testenv::clock().advance(100);
        // Changes the tag every fourth minute, to 19, 18 and 19 again at minutes 4, 8 and 12. Each
        // gap is under five minutes while the whole wait is twelve. Neither tag is one that the
        // double answers.
        if (minute % 4 == 0)
            SetTag(measurement, 18 + minute % 8 / 4);
        ASSERT_EQ(view().FProcState, 1) << minute;
    }
    EXPECT_EQ(state(), 14);
    // Back to the tag the double looks for, now with answers allowed: the measurement ends and the
    // run goes on to its finish.
    SetTag(measurement, 17);
    drift.answersGiven = std::numeric_limits<int>::max();
    runOut();
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_FALSE(messages().contains(QStringLiteral("Drift Correction Time out")));
}

// The user level decides what the question offers: level 1 can only abort, level 2 may also ignore
// the cold injector and run. Automatic mode asks nothing and refuses. Each refusal leaves code 1
// and the run not started.
TEST_F(ProcessGasTest, ACoolInjectorAsksBeforeTheStartOnlyTheOperatorCannotIgnoreIt)
{
    struct Case {
        const char* name;
        uint8_t level;
        uint8_t mode;
        int answer;
        TMsgDlgButtons offered;
        bool runs;
    };
    const TMsgDlgButtons abortOnly = mbAbort;
    const TMsgDlgButtons abortIgnore = mbAbort | mbIgnore;
    const Case cases[] = {
        { "operator", 1, 0, mrAbort, abortOnly, false },
        { "engineer aborts", 2, 0, mrAbort, abortIgnore, false },
        { "engineer ignores", 2, 0, mrIgnore, abortIgnore, true },
        { "automatic", 2, 2, -1, mbOK, false },
    };
    // Real hardware, whose injector heater is off.
    const debugsettings::Values saved = debugsettings::Live();
    debugsettings::Values live = saved;
    live.hardState = 0;
    debugsettings::SetLive(live);
    KyrCom->GisCtrlMode = false;
    KyrCom->GasTempPowerOff();
    gas(depo, QStringLiteral("C"), 1);
    depoArea(300, 300, QStringLiteral("C"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KyrSysInfo->UserLevel = c.level;
        view().FStartMode = c.mode;
        view().FAbortCode = 0;
        testenv::dialogs().clear();
        // An answer is queued only where a question is expected; one left over would go to the
        // next dialog.
        if (c.answer >= 0)
            testenv::dialogs().answer(c.answer);
        press();
        if (c.mode == 2) {
            EXPECT_TRUE(messages().isEmpty());
        } else {
            EXPECT_EQ(messages().value(0), QStringLiteral("Gas Injector Temperature Error. Abort Processing?"));
            // Without a request, front() would be undefined; the missing message has already
            // failed the check above.
            if (!testenv::dialogs().requests.empty()) {
                EXPECT_EQ(testenv::dialogs().requests.front().buttons, c.offered);
            }
        }
        EXPECT_EQ(view().FProcState, c.runs ? 1 : 0);
        EXPECT_EQ(view().FAbortCode, c.runs ? 0 : 1);
        if (c.runs) {
            // Only one case starts a run. It is stopped here so that the next case presses Start
            // on a view that stands still.
            view().SPB_Start->setDown(false);
            view().SPB_StartClick(view().SPB_Start);
        }
    }
    debugsettings::SetLive(saved);
}

TEST_F(ProcessRunTest, TheTotalGaugeClimbsThroughTheRunAndPassesTheFirstAreaAtItsShare)
{
    TKYRProcData& a = etchArea(200, 300, 259, 339, 120.0);
    etchArea(500, 420, 539, 469, 60.0);
    // A value left from an earlier run, to show that the start sets the gauge back to zero.
    view().KYRGauge_Total->setProgress(55);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    EXPECT_EQ(view().KYRGauge_Total->Progress(), 0) << "a new run starts the gauge again";
    // The first area's part of the whole time in percent. With 120 of 180 seconds that is about
    // 67, and the gauge should stand there when the second area begins.
    const double share = 100.0 * a.EstimatedTime / view().TotalTime;
    int last = 0;
    int atSecond = -1;
    bool monotonic = true;
    const int64_t start = testenv::clock().tickCount();
    while (view().FProcState == 1 && testenv::clock().tickCount() - start < 3600 * 1000) {
        testenv::clock().advance(100);
        const int now = view().KYRGauge_Total->Progress();
        monotonic = monotonic && now >= last;
        last = now;
        // Notes the gauge at the first step where the second area is the current one; -1 means it
        // has not come yet.
        if (atSecond < 0 && view().FCurAreaIndex == 1)
            atSecond = now;
    }
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_TRUE(monotonic);
    EXPECT_NEAR(atSecond, share, 2.0);
    EXPECT_GE(last, 98);
    EXPECT_LE(last, 100);
}

namespace factoryformruntest
{

// The hole of a 20-pixel square etched for 30 minutes while the stage drifts
// 0.5 nm/s, at 0.01 um a pixel: the drawn square's centre on the specimen at
// the start, and the centre of the milled depth and its farthest point from
// there, in pixels.
struct DriftEtchResult {
    double centreOffset = 0.0;
    double farthest = 0.0;
    bool finished = false;
};

} // namespace factoryformruntest

// Etches the same square with and without drift correction while the stage creeps, and measures
// where the material went. The two tests differ only in that switch, so a difference between their
// results comes from the correction.
class ProcessDriftEtchTest : public ProcessRunTest
{
protected:
    factoryformruntest::DriftEtchResult etchUnderDrift(bool corrected)
    {
        KyrCom->SetSignalInput0(15);
        sm().FibMagIndexCache = 15;
        sm().DacMaxX = sm().DacMaxY = 65535;
        // The areas take the ion image's own pitch at this magnification, so a pixel of the drawn
        // square is a pixel of the milled one.
        view().ProcArea->SetImageScale(view().DriftFovFactor());
        const double pixelUm = sim().specimenView(specimen::Beam::Ion, 1.0, factoryformruntest::kImage).fieldOfViewUm / factoryformruntest::kImage;
        TFormDriftCorrect& d = *FormDriftCorrect;
        if (corrected) {
            // The mark burnt 200 pixels left of the work, as the reference.
            d.Param.SpotBeam = 1;
            d.Param.SpotSize = 1;
            d.Param.AutoContrast = false;
            d.FContrastWait = 100;
            d.FRefPixelStep = 64;
            d.SetCenterX(-200);
            d.SetCenterY(0);
            // Starts the drift window's own reference measurement at its step 2 and lets it run
            // for at most 30 simulated seconds. The real measurement is used here and not the
            // double, since it has to find the mark on the drifting specimen.
            SetTag(d.Timer_DriftCorrect, 2);
            d.Timer_DriftCorrect->setEnabled(true);
            for (int i = 0; i < 300 && d.Timer_DriftCorrect->enabled(); ++i)
                testenv::clock().advance(100);
            EXPECT_TRUE(d.FRefExists);
        }
        // A long dwell: few passes, each a picture the simulation renders.
        TKYRProcData& a = etchArea(390, 390, 409, 409);
        a.Param.Dwell = 20000.0;
        // The dwell has changed, so the time per scan is reckoned again as in etchArea: two scans
        // first, then as many as fill 1800 seconds.
        setScans(a, 2);
        view().CalcAreaScanCount(view().ProcArea->KYRProc()->Count() - 1);
        setScans(a, static_cast<int>(std::lround(1800.0 * 1e6 / (a.EstimatedTime / a.TotalCount()))));
        a.Param.DriftOnOff = corrected;
        a.Param.DriftInt = 60;
        view().CkBox_Drift->setChecked(corrected);
        const specimen::ViewGeometry g0(sim().specimenView(specimen::Beam::Ion, 1.0, factoryformruntest::kImage), cv::Size(factoryformruntest::kImage, factoryformruntest::kImage));
        // The drawn centre is fixed on the specimen before the drift begins. Later the same pixel
        // would be another place.
        const cv::Point2d drawn = g0.ToSpecimen({ 400.0, 400.0 });
        // Half a nanometre a second, in micrometres. Over 1800 seconds that is 0.9 um, or 90
        // pixels of 0.01 um.
        sim().setStageDrift(0.0005, 0.0);
        press();
        EXPECT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
        runOut(2 * 3600 * 1000);
        sim().setStageDrift(0.0, 0.0);
        factoryformruntest::DriftEtchResult r;
        r.finished = view().FProcState == 3;
        // Depth below the film's top over a square of 2 um around the drawn
        // place (the mark's images, 150 pixels and more to the left, mill a
        // little too).
        // The points two pixels apart, as the centres of one grid of heights:
        // grid pixel (c, r) lies at (-100 + 2 c, 100 - 2 r) pixels from the drawn place.
        const double step = 2.0 * pixelUm;
        const cv::Mat heights = sim().specimen()->HeightsAt(
            { drawn.x - 100.0 * pixelUm - step / 2.0, drawn.y + 100.0 * pixelUm + step / 2.0 }, { 101, 101 }, step);
        double sw = 0.0, sx = 0.0, sy = 0.0;
        for (int j = -100; j <= 100; j += 2) {
            for (int i = -100; i <= 100; i += 2) {
                // Turns offsets in pixels into places in the grid: j = 100 is row 0 and j = -100
                // is row 100, while i = -100 is column 0. Y points up on the specimen but rows
                // count downwards.
                const double depth = specimen::kFilmThickness - heights.at<float>((100 - j) / 2, (i + 100) / 2);
                // Ground lowered by 0.01 um or less counts as untouched, so what the imaging takes
                // off does not pull the centre.
                if (depth <= 0.01)
                    continue;
                sw += depth;
                sx += depth * i;
                sy += depth * j;
                r.farthest = std::max(r.farthest, std::hypot(i, j));
            }
        }
        // The centre is weighted by depth. With nothing milled there is no weight to divide by,
        // and the offset stays 0.
        if (sw > 0.0)
            r.centreOffset = std::hypot(sx / sw, sy / sw);
        return r;
    }
};

TEST_F(ProcessDriftEtchTest, CorrectedEveryMinuteTheHoleStaysWhereItWasDrawn)
{
    const factoryformruntest::DriftEtchResult r = etchUnderDrift(true);
    EXPECT_TRUE(r.finished) << messages().join('|').toStdString();
    // Between two corrections a minute apart the stage creeps 0.03 um, which is 3 pixels, so the
    // hole's centre may be off by about that much and no more.
    EXPECT_LT(r.centreOffset, 3.0);
    EXPECT_LT(r.farthest, 20.0) << "the square's corner is 14 pixels out";
}

TEST_F(ProcessDriftEtchTest, UncorrectedTheHoleIsDraggedNinetyPixels)
{
    const factoryformruntest::DriftEtchResult r = etchUnderDrift(false);
    EXPECT_TRUE(r.finished);
    // Dragged evenly over 90 pixels, the hole has its centre about half way, at 45, and its far
    // end near 90. The limits leave some room below both.
    EXPECT_GT(r.centreOffset, 35.0);
    EXPECT_GT(r.farthest, 85.0);
}

TEST_F(ProcessRunTest, ALaidOutCrossSectionMillsItsSteppedRoughCutAndItsFinishCutWhereTheLayoutDrewThem)
{
    // The start sets the magnification whose field of view per pixel is the
    // areas' pitch, and there the simulated specimen's pixel is a twentieth
    // of it: a beam 400 times weaker than the one the doses are counted for
    // mills the specimen to the program's depth.
    sim().setIonProbeCurrent(1000.0 / 400.0);
    // The areas take the pitch of the image the specimen gives, 0.01 um a pixel.
    KyrCom->SetSignalInput0(15);
    sm().FibMagIndexCache = 15;
    sm().DacMaxX = sm().DacMaxY = 65535;
    view().ProcArea->SetImageScale(sim().pixelPitchUm(specimen::Beam::Ion));
    const double pitch = view().ProcArea->ImageScale();
    // The widths below are written in pixels times this pitch, so the pixel columns checked at the
    // end hold only for 0.01 um.
    ASSERT_NEAR(pitch, 0.01, 1e-9);
    // A depth of d um takes d / 0.27 nC per square micrometre, as the specimen mills.
    etch.AddMaterial(QStringLiteral("Si"), factoryformruntest::kSputterUm3PerNc);
    const QString condition = sm().GetFibScanCtrl()->GetConditionNames().value(0);
    // The face 40 pixels left of the centre and 40 long, 0.15 um deep seen
    // at 60 degrees: a rough cut 26 pixels wide beyond a finish cut of 6.
    TProgramData& g = *view().FProgramData;
    g.ProgType = progtype::Cross;
    g.Direc = 0;
    g.XPos = -40 * pitch;
    g.YPos = 0.0;
    g.Size = 40 * pitch;
    g.Depth = 0.15;
    g.Angle = 60.0;
    g.CrossType = 0;
    g.Material = QStringLiteral("Si");
    g.LineMarkOn = g.MarkOn = g.DepoOn = g.SliceOn = false;
    g.RoughOn = g.FinishOn = true;
    g.Rough.Mergin = 6 * pitch;
    g.Rough.Widen = 0.0;
    g.Rough.DepthFact = 100.0;
    g.Rough.Dwell = 1.0;
    g.Rough.ScanCondName = condition;
    g.Finish.Width = 6 * pitch;
    g.Finish.Widen = 0.0;
    g.Finish.DepthFact = 100.0;
    g.Finish.Dwell = 1.0;
    g.Finish.ScanCondName = condition;
    view().BuildProgramAreas(nullptr);
    // The line mark, the other marking, the deposition and the slices are switched off, so just
    // the rough cut (first) and the finish cut (second) are left.
    ASSERT_EQ(view().ProcArea->KYRProc()->Count(), 2);
    const TKYRProcData& rough = *view().ProcArea->KYRProc()->GetItem(0);
    ASSERT_NE(view().ProcArea->KYRProc()->GetItem(1), nullptr);
    EXPECT_EQ(rough.Param.Kind, pkSlope);
    EXPECT_EQ(rough.Param.FinishLine, 0);
    // The slope template's steps (no template dialog here): 13 strips, each
    // reaching one strip further from the face.
    TProcParam stepped = rough.Param;
    // The rough cut's 26 pixels are the depth of 15 pixels times the tangent of 60 degrees.
    // Thirteen steps divide them into strips of 2 pixels.
    stepped.StepCount = 13;
    view().ProcArea->SetProcParam(0, stepped);
    // The steps change how the area is scanned, so its scans must be counted again before the
    // start.
    view().CalcAreaScanCount(0);

    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    const auto depthAt = [&](int x) { return specimen::kFilmThickness - heightAtPixel(x, 400.0); };
    std::vector<double> before;
    // Depths along row 400 from column 340 to 420, taken after the start has set the
    // magnification. Column x is at index x - 340, and `milled` takes it off so that only this
    // run's work counts.
    for (int x = 340; x <= 420; ++x)
        before.push_back(depthAt(x));
    runOut();
    ASSERT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    const auto milled = [&](int x) { return depthAt(x) - before[static_cast<size_t>(x - 340)]; };
    const double d = g.Depth;
    // Beside the cuts nothing is milled; the finish cut (pixels 360 to 366)
    // goes to the program's depth at the face; the rough cut (366 to 392)
    // steps up from there to the surface, strip by strip.
    for (int x : { 345, 355, 358, 394, 400, 410 })
        EXPECT_NEAR(milled(x), 0.0, 1e-9) << x;
    // The depth at the face may lie between half and twice the program's; the finer checks below
    // compare columns with each other instead.
    EXPECT_GT(milled(363), 0.5 * d);
    EXPECT_LT(milled(363), 2.0 * d);
    EXPECT_NEAR(milled(368), milled(363), 0.1 * milled(363));
    for (int x = 368; x < 392; x += 4)
        EXPECT_GE(milled(x), milled(x + 4)) << x;
    // Column 380 is 12 of 26 pixels from the shallow end, so a little under half the full depth is
    // expected there.
    EXPECT_GT(milled(380), 0.4 * milled(363));
    EXPECT_LT(milled(380), 0.7 * milled(363));
    // The outermost strip is reached by a single step, so it is milled but only slightly.
    EXPECT_GT(milled(392), 0.0);
    EXPECT_LT(milled(392), 0.15 * milled(363));
}

// Two monitors take settings when an area starts: the thickness window gets the area's end ratio,
// and the brightness window's frame count goes to the scan, but only since that window is visible.
TEST_F(ProcessRunTest, AThicknessAreaHandsItsEndRatioOnAndTheShownBrightnessMonitorItsFrameCount)
{
    CreateForm(FormThicknessAnalizer);
    CreateForm(FormEndPoint);
    // This fixture frees its windows itself.
    struct Free {
        ~Free()
        {
            delete FormEndPoint;
            delete FormThicknessAnalizer;
        }
    } freeMonitors;
    TKYRProcData& a = etchArea(200, 300, 259, 339, 5.0);
    a.Param.ThickMonit = true;
    a.Param.UsePer = true;
    a.Param.ProcEndRatio = -35.0;
    FormEndPoint->show();
    // The third entry of the list, which has to arrive in the scan control as 10 frames.
    FormEndPoint->ComboBoxFrameCount->setItemIndex(2);
    press();
    std::set<int> counts;
    const int64_t start = testenv::clock().tickCount();
    while (view().FProcState == 1 && testenv::clock().tickCount() - start < 600 * 1000) {
        testenv::clock().advance(100);
        // Collected only while a scan is on and the run has not ended, as the value at other times
        // says nothing about the area.
        if (state() != 40 && scan->IsScanning())
            counts.insert(scan->AddScanFrameAvgMax);
    }
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_DOUBLE_EQ(FormThicknessAnalizer->ProcessEndRatio, -35.0);
    EXPECT_EQ(FormThicknessAnalizer->SpeedButtonTargetChangeRate->text(), QStringLiteral("-35.0"));
    // One single value over the whole run: the frame count did not change on the way.
    EXPECT_EQ(counts, std::set<int> { 10 });
}

TEST_F(ProcessRunTest, AWallThinnedSliceBySliceStopsWhereTheForecastReachesTheEndRatio)
{
    CreateForm(FormThicknessAnalizer);
    struct Free {
        ~Free() { delete FormThicknessAnalizer; }
    } freeMonitor;
    // The ion image at 0.01 um a pixel.
    KyrCom->SetSignalInput0(15);
    sm().FibMagIndexCache = 15;
    view().ProcArea->SetImageScale(view().DriftFovFactor());
    const specimen::ViewGeometry g(sim().specimenView(specimen::Beam::Ion, 1.0, factoryformruntest::kImage), cv::Size(factoryformruntest::kImage, factoryformruntest::kImage));
    const double pitch = g.pixelUm;
    // The strip's width in pixels and the sampling below assume a fine image; with a coarse pitch
    // the wall would be too few pixels to follow.
    ASSERT_LE(pitch, 0.02);
    // A stepped area milling to the right towards a hole: the strip between
    // them starts 1.5 um thick, under the 2 um where the signal follows it.
    const int strip = static_cast<int>(std::lround(1.5 / pitch));
    // At 0.01 um the strip is 150 pixels, so the hole starts at column 450 and the area ends at
    // 419, a fifth of the strip short of it. The area's 120 columns in 60 slices make 2 pixels
    // each.
    const int top = 380, bottom = 419, left = 300;
    const int holeLeft = left + strip;
    // Half a pixel is taken off or added because a pixel's number means its centre and the hole is
    // to cover whole pixels.
    const cv::Point2d holeA = g.ToSpecimen({ holeLeft - 0.5, top - 0.5 });
    const cv::Point2d holeB = g.ToSpecimen({ holeLeft + 40 - 0.5, bottom + 0.5 });
    // The corners are sorted by size, since the specimen's Y need not run the same way as the
    // picture's.
    sim().specimen()->Mill(cv::Rect2d(cv::Point2d(std::min(holeA.x, holeB.x), std::min(holeA.y, holeB.y)),
                               cv::Point2d(std::max(holeA.x, holeB.x), std::max(holeA.y, holeB.y))),
        1.0);
    TKYRProcData& a = etchArea(left, top, holeLeft - strip / 5 - 1, bottom);
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 60;
    a.Param.FinishLine = 2;
    a.Param.ThickMonit = true;
    a.Param.UsePer = true;
    // Minus 20 percent: the run is to end when the wall has lost a fifth of its starting
    // thickness, which is the 0.8 checked at the end.
    a.Param.ProcEndRatio = -20.0;
    // Every simulated second of milling costs a rendered picture and the
    // sanitizers make each several times dearer: there the simulated probe
    // mills twice as fast and the program's dose asks half the scans, so
    // each slice goes as deep in half the time.
    if (testenv::kSanitized)
        sim().setIonProbeCurrent(2.0 * sim().ionProbeCurrentPa());
    setScans(a, testenv::kSanitized ? 300 : 600);

    const int row = (top + bottom) / 2;
    const cv::Point2d rowStart = g.ToSpecimen({ left + 0.5, row + 0.5 });
    // The strip's thickness: what stands between the area's milled part and the hole.
    const auto thicknessNow = [&] {
        specimen::SpecimenPatch p;
        const double step = 0.002;
        const int n = static_cast<int>(std::lround(strip * pitch / step));
        sim().specimen()->RasterizeInto({ rowStart.x, rowStart.y + step / 2 }, { n, 1 }, step, 0.0, p);
        // Walks along the middle row in steps of 2 nm and counts the places not lowered by more
        // than 0.05 um. Their number times the step is the thickness that still stands.
        return cv::countNonZero(p.height >= -0.05f) * step;
    };
    // The signal of three pixels of a row over the wall's whole width (so
    // that the wall is seen between what was milled on either side): the
    // wall's just left of the hole, and the untouched surface's far away.
    const auto signalAt = [&](int px, int py) {
        float ones[specimen::kMaterialCount];
        std::fill(std::begin(ones), std::end(ones), 1.0f);
        specimen::SpecimenPatch p;
        const int from = left - 10, width = holeLeft + 20 - from;
        sim().specimen()->RasterizeInto(g.ToSpecimen({ double(from), double(py) }), { 2 * width, 4 }, pitch / 2, 0.0, p, ones);
        // The patch is drawn at half a pixel a sample, so a place px lies at twice its distance
        // from the patch's left edge and six samples make three pixels.
        return cv::mean(p.signal(cv::Rect(2 * (px - from), 0, 6, 4)))[0] * 100.0;
    };
    std::vector<double> thickness;
    int stepSeen = 0;
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    const int64_t start = testenv::clock().tickCount();
    while (view().FProcState == 1 && testenv::clock().tickCount() - start < 3600 * 1000) {
        testenv::clock().advance(100);
        // After each slice, as the slice imaging would, one sample.
        if (view().StepIndex > stepSeen && view().StepIndex > 1) {
            stepSeen = view().StepIndex;
            thickness.push_back(thicknessNow());
            // The model gets the wall's signal together with that of untouched ground, so it can
            // tell thinning from a change of the whole picture.
            FormThicknessAnalizer->Model.Append(signalAt(holeLeft - 5, row), signalAt(left - 8, 100));
        }
    }
    EXPECT_EQ(view().FProcState, 3);
    ASSERT_GE(thickness.size(), 12u);
    EXPECT_LT(stepSeen, 60); // ended before the last slice
    double initial = 0.0;
    // The starting thickness is the mean of the first five samples, so at least that many must
    // exist; the assertion above asks for twelve.
    for (int i = 0; i < 5; ++i)
        initial += thickness[static_cast<size_t>(i)] / 5.0;
    // The end has to come within one hundredth of the wanted ratio. Going one or two slices too
    // far would show here.
    EXPECT_NEAR(thicknessNow() / initial, 0.8, 0.01) << "initial " << initial << " now " << thicknessNow();
}

TEST_F(ProcessRunTest, TheBrightnessMonitorShowsTheBuriedLayerWithinASecondOfTheDepthPassingIt)
{
    CreateForm(FormEditAcbArea);
    CreateForm(FormEndPoint);
    // Besides freeing the windows this puts the user level back, and it does so however the test
    // ends, also when an ASSERT leaves it early.
    struct Free {
        ~Free()
        {
            delete FormEndPoint;
            delete FormEditAcbArea;
            KyrSysInfo->UserLevel = 0;
        }
    } freeMonitors;
    KyrSysInfo->UserLevel = 3;
    FormEndPoint->KyrBtnAcb->setDown(false);
    view().show();
    view().Panel_EPMCtrl->show();
    // The ion image at 0.01 um a pixel; a hole 3 um deep at 1 nA, past the
    // buried layer (1.5 to 2 um down).
    KyrCom->SetSignalInput0(15);
    sm().FibMagIndexCache = 15;
    view().ProcArea->SetImageScale(view().DriftFovFactor());
    const specimen::ViewGeometry g(sim().specimenView(specimen::Beam::Ion, 1.0, factoryformruntest::kImage),
        cv::Size(factoryformruntest::kImage, factoryformruntest::kImage));
    // The hole's volume divided by the volume milled per nanocoulomb gives the charge, and at 1 nA
    // the charge in nanocoulombs is the time in seconds.
    const double seconds = 3.0 * (40 * g.pixelUm) * (40 * g.pixelUm) / factoryformruntest::kSputterUm3PerNc;
    TKYRProcData& a = etchArea(380, 380, 419, 419, seconds);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    std::vector<std::pair<int64_t, double>> samples; // tick, value
    int64_t depthPassed = -1;
    const int64_t start = testenv::clock().tickCount();
    while (view().FProcState == 1 && testenv::clock().tickCount() - start < 3600 * 1000) {
        testenv::clock().advance(100);
        const int64_t now = testenv::clock().tickCount();
        // The monitor may add several points in one clock step. Each is copied once, with the tick
        // at which it was first seen.
        while (static_cast<int>(samples.size()) < FormEndPoint->SeriesTemp->count())
            samples.emplace_back(now, FormEndPoint->SeriesTemp->at(static_cast<int>(samples.size())).y());
        // The first step at which the middle of the hole lies deeper than the buried layer's top.
        // This is the moment the monitor should react to.
        if (depthPassed < 0 && heightAtPixel(400.0, 400.0) < specimen::kBuriedTop)
            depthPassed = now;
    }
    EXPECT_EQ(a.Status(), procstatus::Finished) << messages().join('|').toStdString();
    ASSERT_GT(depthPassed, 0);
    ASSERT_GT(samples.size(), 20u);
    // The level before the layer, and the first sample clearly off it.
    const double before = samples[5].second;
    double farthest = 0.0;
    for (const auto& s : samples)
        farthest = std::max(farthest, std::fabs(s.second - before));
    // Without a clear change, half of it would be no more than noise and the time found below
    // would mean nothing.
    ASSERT_GT(farthest, 10.0);
    int64_t step = -1;
    for (const auto& s : samples)
        if (std::fabs(s.second - before) > farthest / 2) {
            step = s.first;
            break;
        }
    EXPECT_LE(std::llabs(step - depthPassed), 1000) << "step " << step << " depth " << depthPassed;
}

TEST_F(ProcessRunTest, AMergedGroupOfThreeAreasIsMilledAsOneVectorPatternAndFinishesTogether)
{
    CreateForm(Bmp2Vec);
    TKYRProcData& a = etchArea(200, 300, 219, 309);
    TKYRProcData& b = etchArea(260, 300, 279, 319);
    TKYRProcData& c = etchArea(320, 300, 339, 309);
    for (TKYRProcData* r : { &a, &b, &c })
        r->Param.Enable = true;
    // This button joins the enabled areas into one group. The last of them becomes the main one,
    // and the whole group is then scanned by it.
    view().SPB_TRIM->Click();
    ASSERT_EQ(c.Param.PvecMarge, procmarge::Main);
    const auto centre = [&](const TKYRProcData& r) {
        return heightAtPixel((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
    };
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    // The fourth place, column 240, lies between the first rectangle, which ends at 219, and the
    // second, which starts at 260. It must stay as it is.
    const double before[] = { centre(a), centre(b), centre(c), heightAtPixel(240, 305) };
    runOut();

    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    EXPECT_EQ(view().FAbortCode, 0);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    for (const TKYRProcData* r : { &a, &b, &c })
        EXPECT_EQ(r->Status(), procstatus::Finished) << r->Left;
    // One vector pattern instead of three rectangles: the last process scan started has to be of
    // that kind.
    EXPECT_STREQ(scan->LastProcessStart.name, "StartVectorScan");
    // Each rectangle of the group is milled, nothing between them.
    EXPECT_GT(before[0] - centre(a), 0.001);
    EXPECT_GT(before[1] - centre(b), 0.001);
    EXPECT_GT(before[2] - centre(c), 0.001);
    EXPECT_NEAR(before[3] - heightAtPixel(240, 305), 0.0, 1e-6);
    delete Bmp2Vec;
}

TEST_F(ProcessRunTest, AnArrayAreaMillsItsBitmapPatternAtEveryCopy)
{
    // A black square of 16 by 16 pixels, the same size as the area. Black marks what is milled.
    QImage black(16, 16, QImage::Format_Grayscale8);
    black.fill(0);
    const QString file = QDir(testenv::root()).filePath(QStringLiteral("square.bmp"));
    ASSERT_TRUE(black.save(file, "BMP"));
    TKYRProcData& a = etchArea(200, 300, 215, 315);
    TProcParam p = a.Param;
    p.Style = procstyle::Bitmap;
    p.BitmapFile = file;
    p.Enable = true;
    p.ArrayProcFlag = true;
    p.ArrayNumX = 3;
    p.ArrayNumY = 2;
    const double pitch = view().ProcArea->ImageScale();
    p.ArrayPitchX = 60 * pitch;
    p.ArrayPitchY = 40 * pitch;
    // Sets the whole parameter set through the control, which is what turns the area into a bitmap
    // one and gives it its place; the pixel edges are therefore read only after this.
    view().ProcArea->SetProcParam(0, p);
    ASSERT_EQ(a.AreaStyle, procstyle::Bitmap);
    const int left = a.Left;
    const int top = a.Top;
    // The middle of copy (i, j): copies are 60 columns and 40 rows apart, and 8 is half of the
    // pattern's 16 pixels.
    const auto copyCentre = [&](int i, int j) { return heightAtPixel(left + 60 * i + 8, top + 40 * j + 8); };
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    // Three by two copies share the scans equally, so the total must divide by six.
    ASSERT_EQ(a.TotalCount() % 6, 0);
    std::vector<double> before;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            before.push_back(copyCentre(i, j));
    // The first copy covers 16 columns and the next starts at 60, so column 38 is in the middle of
    // the gap.
    const double between = heightAtPixel(left + 38, top + 8);
    std::set<int> copies;
    const int64_t start = testenv::clock().tickCount();
    while (view().FProcState == 1 && testenv::clock().tickCount() - start < 3600 * 1000) {
        testenv::clock().advance(100);
        // StepIndex is the number of the copy being scanned; it is taken only in state 17, when it
        // surely belongs to a scan.
        if (state() == 17) // scanning
            copies.insert(view().StepIndex);
    }

    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(a.Status(), procstatus::Finished);
    EXPECT_EQ(copies, (std::set<int> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_STREQ(scan->LastProcessStart.name, "StartBitmapScan");
    // The hand-over file is the pattern the scan control milled: every copy
    // the same depth, the ground between them untouched.
    const double first = before[0] - copyCentre(0, 0);
    EXPECT_GT(first, 0.001);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(before[static_cast<size_t>(3 * j + i)] - copyCentre(i, j), first, 0.05 * first) << i << "," << j;
    EXPECT_NEAR(between - heightAtPixel(left + 38, top + 8), 0.0, 1e-6);
}

// "Break" pauses a slice-wise area, lets the operator choose the slice to go on with, and takes
// that choice over when it is released. The choice is held in FSliceLine, counted from 0.
TEST_F(ProcessRunTest, BreakMovesTheNextSliceWithinTheAreaAndGoesOnFromIt)
{
    TKYRProcData& a = etchArea(300, 300, 339, 339, 60.0);
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 10;
    view().CalcAreaScanCount(0);
    // The number of slices is asked for and not taken from StepCount, since the area's width has a
    // say in it.
    const int slices = view().CalcStepCount(0);
    ASSERT_GT(slices, 2);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    testenv::clock().advance(3000);
    ASSERT_TRUE(view().KyrBtn_ProcBreak->isEnabled());

    view().KyrBtn_ProcBreak->setDown(true);
    view().KyrBtn_ProcBreakClick(view().KyrBtn_ProcBreak);
    // A pause shows the same FProcState as a stop. What tells them apart is the button that is
    // down and the disabled start panel.
    EXPECT_EQ(view().FProcState, 2) << "paused";
    EXPECT_FALSE(view().Panel_StartBase->isEnabled());
    EXPECT_FALSE(view().KyrBtn_MonitorStart->isEnabled()) << "no monitoring cycle while stepping";
    EXPECT_TRUE(view().UpDown_NextLine->isEnabled());
    EXPECT_FALSE(view().Shape_NextSliceLine->isHidden());
    // The slice where the run was paused; the label shows it with the total.
    const int reached = view().FSliceLine;
    EXPECT_EQ(view().Label_SliceCount->Caption(), Format(QStringLiteral("%3d/%3d"), { reached, slices }));
    // Down to the first slice and one more; up to the last and one more.
    for (int i = 0; i <= reached; ++i)
        view().UpDown_NextLine->Click(TUDBtnType::btPrev);
    EXPECT_EQ(view().FSliceLine, 0);
    const int lineLeft = view().Shape_NextSliceLine->x();
    for (int i = 0; i < slices; ++i)
        view().UpDown_NextLine->Click(TUDBtnType::btNext);
    EXPECT_EQ(view().FSliceLine, slices - 1);
    // Slices milled from left to right: the line is a column moving right.
    EXPECT_GT(view().Shape_NextSliceLine->x(), lineLeft);
    EXPECT_EQ(view().Shape_NextSliceLine->height(), a.Bottom - a.Top + 1);
    // One step back, so the slice chosen for going on differs from the last one.
    view().UpDown_NextLine->Click(TUDBtnType::btPrev);
    EXPECT_EQ(view().FSliceLine, slices - 2);

    view().KyrBtn_ProcBreak->setDown(false);
    view().KyrBtn_ProcBreakClick(view().KyrBtn_ProcBreak);
    EXPECT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    EXPECT_TRUE(view().Shape_NextSliceLine->isHidden());
    EXPECT_TRUE(view().Panel_StartBase->isEnabled());
    EXPECT_TRUE(view().KyrBtn_MonitorStart->isEnabled());
    // Progress is set by the chosen slice and not by what was milled before: with ten slices,
    // going on from number 8 means 0.8.
    EXPECT_NEAR(a.ProgressRatio(), double(slices - 2) / slices, 1e-9);
    runOut();
    EXPECT_EQ(view().FProcState, 3);
}

// A stop in the middle of a break has two things to undo, the run and the break. What the break
// had taken away comes back, and the slice line with its arrows goes.
TEST_F(ProcessRunTest, AStopDuringABreakGivesBackMonitScanAndPutsTheSliceLineAway)
{
    TKYRProcData& a = etchArea(300, 300, 339, 339, 60.0);
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 10;
    view().CalcAreaScanCount(0);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    testenv::clock().advance(3000);
    view().KyrBtn_ProcBreak->setDown(true);
    view().KyrBtn_ProcBreakClick(view().KyrBtn_ProcBreak);
    ASSERT_TRUE(view().UpDown_NextLine->isEnabled());
    ASSERT_FALSE(view().Shape_NextSliceLine->isHidden());
    view().SPB_Start->setDown(false);
    view().SPB_StartClick(view().SPB_Start);
    EXPECT_FALSE(view().KyrBtn_ProcBreak->Down());
    EXPECT_TRUE(view().KyrBtn_MonitorStart->isEnabled());
    EXPECT_TRUE(view().Panel_StartBase->isEnabled());
    EXPECT_FALSE(view().UpDown_NextLine->isEnabled());
    EXPECT_TRUE(view().Shape_NextSliceLine->isHidden());
}

TEST_F(ProcessRunTest, TheQuietStopLeavesAnEngineersArgonScanRunning)
{
    struct Case {
        uint8_t level;
        bool argon;
        bool halted;
    };
    // The scan survives the quiet stop only with level 3 and the argon scan button down together;
    // either one alone is not enough.
    for (const Case& c : { Case { 3, true, false }, Case { 2, true, true }, Case { 3, false, true } }) {
        SCOPED_TRACE(testing::Message() << int(c.level) << " " << c.argon);
        etchArea(300, 300, 339, 339, 60.0);
        press();
        ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
        testenv::clock().advance(5000);
        ASSERT_NE(scan->IsScanning(), 0);
        KyrSysInfo->UserLevel = c.level;
        view().SPB_Start->setDown(false);
        view().KyrBtn_ArScan->setDown(c.argon);
        // Called with the start button up, so it is a stop; the argument makes it the quiet kind.
        view().StartStopProcessing(true);
        EXPECT_EQ(scan->IsScanning() == 0, c.halted);
        EXPECT_FALSE(view().Timer_ProcessMonit->enabled());
        // The view is put back by hand for the next case: scan off, areas cleared, state 0, and
        // the screen and the operation unlocked.
        view().KyrBtn_ArScan->setDown(false);
        scan->StopScanning();
        view().ProcArea->KYRProc()->Clear();
        view().FProcState = 0;
        sm().UnlockScreenOfForm(&view());
        view().UnlockOperation();
    }
}

TEST_F(ProcessRunTest, BreakOfAnAreaThatIsNotSliceWisePausesAndResumesWithoutTheLine)
{
    TKYRProcData& a = etchArea(300, 300, 339, 339, 60.0);
    press();
    testenv::clock().advance(3000);
    // Progress at the moment of the pause. Such an area has no slice to choose, so it must go on
    // from at least this point.
    const double ratio = a.ProgressRatio();
    view().KyrBtn_ProcBreak->setDown(true);
    view().KyrBtn_ProcBreakClick(view().KyrBtn_ProcBreak);
    EXPECT_EQ(view().FProcState, 2);
    EXPECT_TRUE(view().Shape_NextSliceLine->isHidden());
    EXPECT_FALSE(view().UpDown_NextLine->isEnabled());
    view().KyrBtn_ProcBreak->setDown(false);
    view().KyrBtn_ProcBreakClick(view().KyrBtn_ProcBreak);
    EXPECT_EQ(view().FProcState, 1);
    EXPECT_GE(a.ProgressRatio(), ratio);
    runOut();
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_EQ(a.Status(), procstatus::Finished);
}

TEST_F(ProcessRunTest, AMonitoringScanHoldsTheStartPanelAndBreakUntilItIsReleased)
{
    TKYRProcData& a = etchArea(300, 300, 339, 339, 60.0);
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 10;
    view().CalcAreaScanCount(0);
    EXPECT_EQ(view().KyrBtn_MonitorStart->Caption(), QStringLiteral("Monit. Scan"));
    EXPECT_EQ(view().KyrBtn_MonitorStart->parentWidget(), view().Panel_MSEMCtrl);
    // One press and one release with the checks for both. While the button is down nothing else
    // can start or break a run; the timer's tag is 1 while the cycle is asked for and 0 when it is
    // over.
    const auto cycle = [] {
        view().KyrBtn_MonitorStart->setDown(true);
        view().KyrBtn_MonitorStartClick(view().KyrBtn_MonitorStart);
        EXPECT_FALSE(view().Panel_StartBase->isEnabled());
        EXPECT_FALSE(view().KyrBtn_ProcBreak->isEnabled());
        // The monitoring cycle starts at its pause request.
        EXPECT_TRUE(view().Timer_MonitorSequence->enabled());
        EXPECT_EQ(GetTag(view().Timer_MonitorSequence), 1);
        view().KyrBtn_MonitorStart->setDown(false);
        view().KyrBtn_MonitorStartClick(view().KyrBtn_MonitorStart);
        EXPECT_TRUE(view().Panel_StartBase->isEnabled());
        EXPECT_FALSE(view().Timer_MonitorSequence->enabled());
        EXPECT_EQ(GetTag(view().Timer_MonitorSequence), 0);
    };
    // Before a run "Break" has nothing to break and stays unusable.
    cycle();
    // The release gives back only what was usable before: with no run, "Break" stays disabled.
    EXPECT_FALSE(view().KyrBtn_ProcBreak->isEnabled());
    press();
    testenv::clock().advance(3000);
    ASSERT_TRUE(view().KyrBtn_ProcBreak->isEnabled());
    cycle();
    EXPECT_TRUE(view().KyrBtn_ProcBreak->isEnabled());
    // With "Time" chosen, the periodic cycles go on after a release.
    view().RadioButtonTimeInterval->setChecked(true);
    // Switched off first, so that finding it on after the cycle proves that the release did it.
    view().TimerMonitoring->setEnabled(false);
    cycle();
    EXPECT_TRUE(view().TimerMonitoring->enabled());
    // Lets the area finish, so the test does not end in the middle of a run.
    runOut();
}

TEST_F(ProcessRunTest, MonitoringEachSliceTakesAnIonImageAfterEveryStepAndKeepsItAsTheOrigin)
{
    TKYRProcData& a = etchArea(300, 300, 339, 339, 30.0);
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 4;
    view().CalcAreaScanCount(0);
    // The options are a global that may exist already from an earlier test; a second one is not
    // made.
    if (!KyrOption)
        KyrOption = new TOption(home);
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    const QString origin = MapWindowsPath(TFactoryForm::DataFile(QStringLiteral("OriginSIM.bmp")));
    // A picture left from an earlier run would satisfy the check for it, so it is removed
    // beforehand.
    QFile::remove(origin);
    view().RdButton_SIMSelect->setChecked(true);
    view().CkBox_Monitoring->setChecked(true);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    runOut();
    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    // States 18 and 19 are the ones for an image between two slices; both must have been passed.
    EXPECT_TRUE(states.count(18) && states.count(19)) << "a monitoring image between the slices";
    EXPECT_TRUE(QFileInfo::exists(origin)) << "the ion image is kept";

    // "Time" instead: the steps go on without an image between them.
    states.clear();
    // The same area is run a second time, so it is enabled again and its scans are counted from
    // zero.
    a.SetStatus(procstatus::Enable);
    a.SetDoneCount(0);
    view().RadioButtonTimeInterval->setChecked(true);
    // With the interval at 0 no periodic images come either, so state 18 must not turn up in the
    // second run.
    view().SetMonitoringInterval(0);
    press();
    runOut();
    EXPECT_EQ(view().FProcState, 3);
    EXPECT_EQ(states.count(18), 0u);
}

TEST_F(ProcessRunTest, MonitoringEveryIntervalPausesTheRunForAnImageAndGoesOnToItsEnd)
{
    TKYRProcData& a = etchArea(300, 300, 339, 339, 40.0);
    view().CkBox_Monitoring->setChecked(true);
    view().RdButton_SIMSelect->setChecked(true);
    view().RadioButtonTimeInterval->setChecked(true);
    // Ten seconds in an area of forty, which leaves room for at least two images before the end.
    view().SetMonitoringInterval(10);
    press();
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    int cycles = 0;
    bool wasPaused = false;
    bool breakHeld = true;
    const int64_t start = testenv::clock().tickCount();
    // Waits for the finish (3) instead of using runOut, which would return at the first pause,
    // since a pause shows as state 2.
    while (view().FProcState != 3 && testenv::clock().tickCount() - start < 600 * 1000) {
        testenv::clock().advance(100);
        const bool paused = view().FProcState == 2;
        // Counts only the change from running to paused, so a pause that lasts many clock steps is
        // one cycle.
        if (paused && !wasPaused) {
            ++cycles;
            // While the image is taken neither the start panel nor "Break" can be used.
            breakHeld = breakHeld && view().KyrBtn_MonitorStart->Down() && !view().Panel_StartBase->isEnabled()
                && !view().KyrBtn_ProcBreak->isEnabled();
        }
        wasPaused = paused;
    }
    EXPECT_EQ(view().FProcState, 3) << messages().join('|').toStdString();
    EXPECT_EQ(a.Status(), procstatus::Finished);
    EXPECT_GE(cycles, 2) << "a 40 s area monitored every 10 s";
    EXPECT_TRUE(breakHeld);
    // After the last image the button must be up and the sequence at rest, or the finished view
    // would still look as if it were monitoring.
    EXPECT_FALSE(view().KyrBtn_MonitorStart->Down());
    EXPECT_EQ(GetTag(view().Timer_MonitorSequence), 0);
}
