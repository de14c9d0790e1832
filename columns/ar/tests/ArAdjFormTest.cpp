// The argon gun's adjust window as the program makes it, on the simulated
// instrument and clock.
#include <array>
#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "columns/ar/ArAdjForm.h"
#include "columns/ar/ArAngleForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ColumnWindows.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ViewTables.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/main/KyrMainForm.h"

namespace aradjformtest
{

// Port and bit that tests read back through `TestPortBits`. Bit 0 of port 0x900 follows the scan
// button, `ArGunSetScan` and the argon mode button, so a test can tell a scan that really runs
// from a button that merely looks pressed.
constexpr int32_t kArgonPort = 0x900;
constexpr int32_t kScanBit = 0x1;

// Each test gets its own window behind the global `FormArAdj`, plus a `MainteForm` that carries
// the mirrored buttons and file label. Tests act through the window's controls and handlers, then
// check the result at up to three places: the record `ArData`, the simulated controller behind
// `KyrCom`, and the files on disk. `dropWindow` followed by `makeWindow` stands for a restart of
// the program, since the window reads its settings file while it is being created.
class ArAdj : public ScreenManagerTest
{
protected:
    // `MainteForm` is made before the argon window because the window writes its button states and
    // file name into it. The base fixture comes first, as both forms are built on what it
    // prepares.
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        MainteForm = new TMainteForm();
        makeWindow();
    }
    // The dialog handler captures the fixture, so it is cleared before anything it could reach
    // goes away. The windows then go in the reverse order of their making, and the base fixture
    // last.
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        dropWindow();
        delete MainteForm;
        MainteForm = nullptr;
        ScreenManagerTest::TearDown();
    }
    // Calls and messages that belong to the creation itself are wiped, so a test counts just what
    // it causes. A test that wants the messages of the creation has to call `CreateForm` directly
    // instead.
    void makeWindow()
    {
        CreateForm(FormArAdj);
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    // Can be called twice: the pointer is set to null after `Free`, so `TearDown` also works after
    // a test that has already dropped its window.
    void dropWindow()
    {
        if (FormArAdj)
            FormArAdj->Free();
        FormArAdj = nullptr;
    }
    TFormArAdj& w() { return *FormArAdj; }
    QString settings() const { return TArData::SettingsFile(); }
    QString sampling() const { return QDir(home).filePath(QStringLiteral("ArSampling.csv")); }
    static void scroll(TScrollBar* bar, int position) { bar->Scroll(TScrollCode::scPosition, position); }
    // Answers the next file dialog with a file of the argon folder; records
    // the name it proposed.
    void chooseFile(const QString& name, QString* proposed = nullptr)
    {
        // The handler runs later, when the dialog opens, so `name` is copied but `proposed` must
        // still point to a living string by then. It stays installed until another one replaces it
        // or `TearDown` clears it, and it answers a dialog of another kind with Cancel.
        testenv::dialogs().onModal = [this, name, proposed](QWidget* dlg) {
            auto* fd = qobject_cast<QFileDialog*>(dlg);
            if (!fd)
                return static_cast<int>(mrCancel);
            // Read before `selectFile` below, which replaces the name the window had proposed.
            if (proposed)
                *proposed = QFileInfo(fd->selectedFiles().value(0)).fileName();
            fd->selectFile(QDir(home).filePath(QStringLiteral("AR/") + name));
            return static_cast<int>(mrOk);
        };
    }
};

TEST_F(ArAdj, WithoutSettingsTheFactorsAreOneTheTotalZeroAndTheCupTheStageMemorys)
{
    EXPECT_DOUBLE_EQ(w().ArData->MagKX, 1.0);
    EXPECT_DOUBLE_EQ(w().ArData->DefKY, 1.0);
    EXPECT_DOUBLE_EQ(w().NumEdit_DefKX->DoubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(w().ArData->TotalTime, 0.0);
    // Index 0 is X and index 3 is the tilt, in the stage's order X, Y, Z, T, R. The array holds
    // floats, hence the cast and the float comparison.
    EXPECT_FLOAT_EQ(w().FCupPosition[0], static_cast<float>(KyrCom->GetFCupPositionX()));
    EXPECT_FLOAT_EQ(w().FCupPosition[3], static_cast<float>(KyrCom->GetFCupPositionT()));
    EXPECT_DOUBLE_EQ(w().ArGunAngle, 35.0);
    EXPECT_TRUE(w().KyrBtn_Adjust->Down());
    EXPECT_TRUE(w().GroupBox_Acc->isEnabled());
}

TEST_F(ArAdj, SettingsAreReadAndABadValueRefusesTheFileNamingFileAndKey)
{
    // The file is written while no window exists, because a window already open would not pick up
    // the new values.
    dropWindow();
    IniFile ini(settings());
    ASSERT_TRUE(ini.WriteString(QStringLiteral("FACTOR"), QStringLiteral("Ar_MAG_KX"), QStringLiteral("2.5")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("FCUP"), QStringLiteral("AR_FCUP_X"), QStringLiteral("12.5")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("__TIME_INFOMATION"), QStringLiteral("TOTAL_TIME"), QStringLiteral("1.5")));
    makeWindow();
    EXPECT_DOUBLE_EQ(w().ArData->MagKX, 2.5);
    EXPECT_DOUBLE_EQ(w().NumEdit_MagKX->DoubleValue(), 2.5);
    EXPECT_FLOAT_EQ(w().FCupPosition[0], 12.5f);
    EXPECT_DOUBLE_EQ(w().ArData->TotalTime, 1.5);

    dropWindow();
    // One bad value joins the good ones already in the file. The 2.5 and 1.5 accepted a moment ago
    // must now be refused with it, which shows that the settings are taken as a whole or not at
    // all.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("FACTOR"), QStringLiteral("Ar_DEF_KY"), QStringLiteral("one")));
    // `makeWindow` would clear the message this creation is expected to raise.
    CreateForm(FormArAdj);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("Ar_DEF_KY")));
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("KyrArIon.ini")));
    EXPECT_DOUBLE_EQ(w().ArData->MagKX, 1.0) << "nothing of the refused file is taken";
    EXPECT_DOUBLE_EQ(w().ArData->TotalTime, 0.0);
}

TEST_F(ArAdj, ScrollBarsSetTheRecordAndXYSyncSendsTheSameCodeToBothMagnifications)
{
    // Each bar has its own scale. Acceleration, extraction and discharge move in steps of 0.01 kV,
    // the last two with the sign turned: 25 gives -0.25. The lens bar spreads 10 V over 4096
    // steps, so 2048 gives 5 V. The deflector bar has its zero in the middle: 3072 is 1024 above
    // 2048, and 1024 * 40 / 2048 gives 20 V.
    scroll(w().ScrollBar_Acc, 50);
    scroll(w().ScrollBar_VExt, 25);
    scroll(w().ScrollBar_CLC, 2048);
    scroll(w().ScrollBar_Discharge, 40);
    scroll(w().ScrollBar_DEF_X, 3072);
    EXPECT_DOUBLE_EQ(w().ArData->Acc, 0.5);
    EXPECT_DOUBLE_EQ(w().ArData->VExt, -0.25);
    EXPECT_DOUBLE_EQ(w().ArData->CL, 5.0);
    EXPECT_DOUBLE_EQ(w().ArData->Discharge, -0.4);
    EXPECT_DOUBLE_EQ(w().ArData->DefX, 20.0);
    EXPECT_NEAR(KyrCom->GetArDischarge(), -0.4, 1e-3);

    w().CheckBox_MagSync->setChecked(true);
    scroll(w().ScrollBar_MAG_X, 1000);
    EXPECT_EQ(w().ScrollBar_MAG_Y->Position(), 1000);
    EXPECT_EQ(sim().analogOutput(0x90B), sim().analogOutput(0x90C));
    // 1000 * 4095 / 4096 is 999.76, which rounds to 1000. The line before compares the two outputs
    // with each other, this one fixes the code itself, so two equal but wrong outputs would not
    // pass.
    EXPECT_EQ(sim().analogOutput(0x90B), static_cast<int>(std::lround(1000 * 4095.0 / 4096.0)));
}

TEST_F(ArAdj, ShowingTheWindowPutsTheBarsWhereTheControllerIsAndTheMonitorFollows)
{
    debugsettings::Values real = debugsettings::Live();
    real.hardState = 0;
    debugsettings::SetLive(real);
    // These values go straight to the controller and bypass the record. Bars that stand right
    // after `show` must therefore have been set from what the controller reports, not from what
    // the window remembered.
    KyrCom->SetArCL(2.5);
    KyrCom->SetArFlow(50.0);
    KyrCom->SetArStopValve(true);
    w().show();
    // The expected position is worked out from the value read back, not from 2.5. `floor` makes
    // this matter: 2.5 V is exactly step 1024, and a read-back a trace lower would give 1023.
    EXPECT_EQ(w().ScrollBar_CLC->Position(), static_cast<int>(std::floor(KyrCom->GetArCL() * 4096.0 / 10.0)));
    EXPECT_EQ(w().ScrollBar_Flow->Position(), static_cast<int>(std::floor(KyrCom->GetArFlow() * 4096.0 / 100.0)));
    EXPECT_TRUE(w().KyrBtn_StopValveOpen->Down());
    EXPECT_EQ(w().Label_MassFlowValveOpen->Caption(), QStringLiteral("MassFlowValve Close"));

    w().PageControl_ArAdjust->setActivePage(w().TabSheet_Operation);
    // A marker the window would not write itself. If it is still there after a tick on the
    // Operation page, the deflector monitor was left alone.
    w().Label_MonDEFXValue->setCaption(QStringLiteral("-"));
    KyrCom->SetArDefX(10.0);
    w().Timer_MonitorTimer(nullptr);
    EXPECT_EQ(w().Label_CLCValue->Caption(), Format(QStringLiteral("%6.3fV"), { KyrCom->GetArCL() }));
    EXPECT_EQ(w().Label_MonDEFXValue->Caption(), QStringLiteral("-")) << "the deflector monitors only on their page";
    w().PageControl_ArAdjust->setActivePage(w().TabSheet_Else);
    w().Timer_MonitorTimer(nullptr);
    EXPECT_EQ(w().Label_MonDEFXValue->Caption(), Format(QStringLiteral("%7.3fV"), { KyrCom->GetArMonitorV1() }));
    // The two monitors show the X deflection with opposite signs, +10 V and -10 V for a set-point
    // of 10 V. The tolerance leaves room for the conversion in the controller.
    EXPECT_NEAR(KyrCom->GetArMonitorV1(), 10.0, 0.05);
    EXPECT_NEAR(KyrCom->GetArMonitorV2(), -10.0, 0.05);
    w().hide();
}

TEST_F(ArAdj, TheEmissionTimeLabelShowsHoursMinutesAndSecondsOnItsPage)
{
    // One day plus 7509 seconds. The hours run on past a day instead of wrapping: 24 + 2 gives 26,
    // followed by 05 and 09.
    w().ArData->TotalTime = 1.0 + (2 * 3600 + 5 * 60 + 9) / 86400.0;
    w().PageControl_ArAdjust->setActivePage(w().TabSheet_Management);
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_EmissionTime->Caption(), QStringLiteral("Total Emission Time :   26:05:09"));
}

TEST_F(ArAdj, AFactorEditReachesTheFileOnlyWithTheFactorPagesSave)
{
    w().NumEdit_DefKX->setDoubleValue(2.0);
    // Setting the number does not carry it into the record; the exit handler does, so the test
    // calls it as leaving the field would.
    w().NumEdit_KXExit(w().NumEdit_DefKX);
    EXPECT_DOUBLE_EQ(w().ArData->DefKX, 2.0);
    // The restart without a save comes first, while the file has no factor yet. Had the edit been
    // written on leaving the field, 2.0 would turn up here instead of the default 1.0.
    dropWindow();
    makeWindow();
    EXPECT_DOUBLE_EQ(w().ArData->DefKX, 1.0) << "not saved: the restart has the file's factor";

    w().NumEdit_DefKX->setDoubleValue(2.0);
    w().NumEdit_KXExit(w().NumEdit_DefKX);
    w().KyrBtn_SaveFactorClick(nullptr);
    dropWindow();
    makeWindow();
    EXPECT_DOUBLE_EQ(w().ArData->DefKX, 2.0);
}

TEST_F(ArAdj, SaveAsksForANameWithoutAFileOrOverLastAndProposesTheDate)
{
    // The clock is fixed because the proposed name is built from the date as two digits each of
    // year, month and day: 14 December 2026 gives AR261214.
    testenv::clock().setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    QString proposed;
    chooseFile(QStringLiteral("mine.ar"), &proposed);
    w().KyrBtn_SaveClick(nullptr);
    EXPECT_EQ(QFileInfo(proposed).baseName(), QStringLiteral("AR261214"));
    const QString mine = QDir(home).filePath(QStringLiteral("AR/mine.ar"));
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), w().ArData->FileName);
    EXPECT_EQ(MainteForm->KyrLabel_ArFileName->Caption(), w().ArData->FileName);

    // `SaveLast` writes a copy under its own name and must not make it the file in use. `LoadLast`
    // further down does make it so, which is why the `Save` after it has to ask for a name again.
    w().SaveLast();
    EXPECT_TRUE(QFileInfo::exists(TFormArAdj::LastArFileName()));
    EXPECT_EQ(w().ArData->FileName, w().KyrLabel_FileName->Caption()) << "the automatic copy keeps the file in use";
    w().LoadLast();
    // Emptied so that the name checked below can come from the second dialog alone. If `Save`
    // wrote over the file without asking, the string would stay empty and the check would fail.
    proposed.clear();
    chooseFile(QStringLiteral("other.ar"), &proposed);
    w().KyrBtn_SaveClick(nullptr);
    EXPECT_EQ(QFileInfo(proposed).baseName(), QStringLiteral("AR261214")) << "Save over \"Last.ar\" asks for a name";
}

TEST_F(ArAdj, ARefusedLoadChangesNothingAndSaysWhy)
{
    // `Ar_Acc` is valid and stands before the bad `Ar_Flow`. An acceleration still at 0.0
    // afterwards shows that the whole file is checked before its first value is applied.
    testenv::writeFile(QStringLiteral("Data/AR/bad.ar"), "[Ar_OPTICS]\r\nAr_Acc=0.4\r\nAr_Flow=lots\r\n");
    chooseFile(QStringLiteral("bad.ar"));
    w().KyrBtn_LoadClick(nullptr);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("Ar_Flow")));
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), QStringLiteral("No File"));
    EXPECT_DOUBLE_EQ(w().ArData->Acc, 0.0);
}

TEST_F(ArAdj, TheFaradayCupPositionIsSavedInMillimetresAndDegreesAfterAYes)
{
    // The stage works in thousandths of the saved units, so 1500 becomes 1.5 mm and a tilt of
    // 10000 becomes 10 degrees. The answer No is tried first, while the settings file does not
    // exist yet, so that a file written without consent would show.
    KyrCom->MoveStageAll(1500.0, -2500.0, 3000.0, 10000.0, 45000.0, 1);
    testenv::dialogs().answer(mrNo);
    w().KyrBtn_SaveFCupArClick(nullptr);
    EXPECT_FALSE(QFileInfo::exists(settings()));
    testenv::dialogs().answer(mrYes);
    w().KyrBtn_SaveFCupArClick(nullptr);
    IniFile ini(settings());
    EXPECT_NEAR(ini.ReadFloat(QStringLiteral("FCUP"), QStringLiteral("AR_FCUP_X"), 0.0), 1.5, 1e-4);
    EXPECT_NEAR(ini.ReadFloat(QStringLiteral("FCUP"), QStringLiteral("AR_FCUP_Y"), 0.0), -2.5, 1e-4);
    EXPECT_NEAR(ini.ReadFloat(QStringLiteral("FCUP"), QStringLiteral("AR_FCUP_T"), 0.0), 10.0, 1e-4);
    EXPECT_NEAR(ini.ReadFloat(QStringLiteral("FCUP"), QStringLiteral("AR_FCUP_R"), 0.0), 45.0, 1e-4);
    EXPECT_FLOAT_EQ(w().FCupPosition[0], static_cast<float>(KyrCom->GetFCupPositionX()))
        << "the saved position is used from the next start";
}

TEST_F(ArAdj, GoToFaradayCupMovesTheStageThereOnceAndNotWhenItIsThere)
{
    // The cup is held in millimetres and degrees, the stage takes thousandths: 2.0 becomes 2000
    // and a tilt of 5.0 becomes 5000. The cup's rotation of 0 differs on purpose from the stage's
    // 30000, so a move that also turned the stage would be noticed.
    w().FCupPosition = { 2.0f, 3.0f, 1.0f, 5.0f, 0.0f };
    KyrCom->MoveStageAll(0.0, 0.0, 0.0, 0.0, 30000.0, 1);
    w().KyrBtn_GoFCupClick(nullptr);
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    EXPECT_NEAR(x, 2000.0, 1.0);
    EXPECT_NEAR(t, 5000.0, 1.0);
    EXPECT_NEAR(r, 30000.0, 1.0) << "the rotation stays";
    // The record of calls is emptied after the first move, so any stage call found below comes
    // from the second press, made when the stage is already at the cup.
    sim().clearCalls();
    w().KyrBtn_GoFCupClick(nullptr);
    EXPECT_TRUE(sim().callsTo(SockServer::Stage).empty());
}

TEST_F(ArAdj, SamplingWritesOnTheFiveMinuteGridAndCatchesUpOneRowPerTick)
{
    testenv::clock().setNow(QDateTime(QDate(2026, 12, 7), QTime(8, 0, 0)));
    // The button is first put in the state a press would leave it in, then its handler is called,
    // since the handler acts on that state. Other tests press their buttons in the same way.
    w().KyrBtn_ArMonitorStart->setDown(true);
    w().KyrBtn_ArMonitorStartClick(nullptr);
    w().Timer_MonitorTimer(nullptr);
    QList<QByteArray> rows = testenv::readFile(sampling()).split('\n');
    // One row ending in a line feed splits into two parts, the second of them empty. The three
    // commas counted below mean a time stamp and three values.
    ASSERT_EQ(rows.size(), 2) << "the first row on the first tick";
    EXPECT_TRUE(rows[0].startsWith("\"07 08:00:00\","));
    EXPECT_TRUE(rows[0].endsWith('\r'));
    EXPECT_EQ(rows[0].count(','), 3);

    // One second short of the five minutes nothing may be written; the further second completes
    // 300 s and brings the second row.
    testenv::clock().advance(299'000);
    w().Timer_MonitorTimer(nullptr);
    EXPECT_EQ(testenv::readFile(sampling()).count('\n'), 1);
    testenv::clock().advance(1'000);
    w().Timer_MonitorTimer(nullptr);
    EXPECT_EQ(testenv::readFile(sampling()).count('\n'), 2);

    // A window busy for 20 minutes: one row per tick until the grid caught up.
    testenv::clock().advance(20 * 60'000);
    // Two rows exist, for 08:00 and 08:05. At 08:25 four more are due, for 08:10, 08:15, 08:20 and
    // 08:25, which makes six. The last two of the six ticks must add nothing.
    for (int tick = 0; tick < 6; ++tick)
        w().Timer_MonitorTimer(nullptr);
    EXPECT_EQ(testenv::readFile(sampling()).count('\n'), 6);
}

TEST_F(ArAdj, ASamplingRowThatCannotBeWrittenIsReportedOnceAndTriedAgain)
{
    // A file cannot be opened where a folder of that name stands, so writing fails on each tick
    // until the folder is removed. Two failing ticks may raise one message, as an operator would
    // otherwise get a dialog per tick.
    QDir().mkpath(sampling()); // a folder where the file should be
    w().KyrBtn_ArMonitorStart->setDown(true);
    w().KyrBtn_ArMonitorStartClick(nullptr);
    w().Timer_MonitorTimer(nullptr);
    w().Timer_MonitorTimer(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    QDir().rmdir(sampling());
    w().Timer_MonitorTimer(nullptr);
    EXPECT_EQ(testenv::readFile(sampling()).count('\n'), 1) << "the row not written waits for the next tick";
}

TEST_F(ArAdj, MagnificationStepScalesTheScanThroughTheRecord)
{
    // A small factor keeps the result below the 4095 limit, where the steps can still be told
    // apart. At step 0 the ratio is 1 and 65536 * 0.02 gives 1311; with a factor of 1 each ratio
    // above about 1/16 would end at the limit.
    w().ArData->SetMagKX(0.02);
    w().ArData->SetMagKY(0.02);
    for (int index : { 0, 3, 10 }) {
        w().SetMagIndex(index);
        EXPECT_EQ(w().MagIndex(), index);
        EXPECT_EQ(w().CbBox_ArMag->ItemIndex(), index);
        const double r = GetFovFactor(beamkind::Ar, index) / GetFovFactor(beamkind::Ar, 0);
        EXPECT_NEAR(KyrCom->GetArMagGainX(), std::round(65536.0 * r * 0.02), 1.0) << index;
    }
    // Outside the table the step is bounded, never a negative or past-the-end item.
    w().SetMagIndex(-4);
    EXPECT_EQ(w().MagIndex(), 0);
    w().SetMagIndex(500);
    EXPECT_EQ(w().MagIndex(), w().CbBox_ArMag->Items().size() - 1);
    // The screen manager has no separate step for argon here: a step set through it must arrive in
    // the window.
    sm().SetArMagIndex(7);
    EXPECT_EQ(w().MagIndex(), 7);
}

TEST_F(ArAdj, SwitchingAScreenToArgonTakesTheIonChannelsStepAndBackToFibSwitchesTheBeamOff)
{
    sm().SetFibMagIndex(5);
    // The kinds are written straight into the screens to lay out the start without running a
    // switch. The window begins at step 0, so the step taken over from the ion channel can be seen
    // when `SetBeamKind` does the real switch.
    sm().Screen1->BeamKind = beamkind::Fib;
    sm().Screen0->BeamKind = beamkind::Eb;
    w().SetMagIndex(0);
    sm().SetBeamKind(0, beamkind::Ar);
    EXPECT_EQ(w().MagIndex(), KyrCom->GetMagIndex1());

    w().ArBeamOn();
    // The valve has to be open at this point, otherwise finding it closed after the switch to FIB
    // would prove nothing.
    ASSERT_TRUE(KyrCom->IsArMassFlowValveOpen());
    sm().SetBeamKind(0, beamkind::Fib);
    EXPECT_FALSE(KyrCom->IsArMassFlowValveOpen());
    EXPECT_FALSE(w().ArBeamIsOn());
}

TEST_F(ArAdj, TheBeamSwitchesGasAndDischargeAndASecondStartRestartsTheCountedInterval)
{
    // The requested discharge and the one sent are two things: `ArBeamOff` sends 0 but leaves the
    // request at -0.4, and `ArBeamOn` sends that request again without being given a value.
    w().ArData->SetDischarge(-0.4);
    w().ArBeamOff();
    EXPECT_NEAR(KyrCom->GetArDischarge(), 0.0, 1e-3) << "off: the discharge held off";
    w().ArBeamOn();
    EXPECT_TRUE(KyrCom->IsArMassFlowValveOpen());
    EXPECT_NEAR(KyrCom->GetArDischarge(), -0.4, 1e-3);
    testenv::clock().advance(90'000);
    w().ArBeamOn(); // restarts the interval: the 90 s are not counted
    testenv::clock().advance(30'000);
    w().ArBeamOff();
    EXPECT_FALSE(KyrCom->IsArMassFlowValveOpen());
    EXPECT_DOUBLE_EQ(w().ArData->Discharge, -0.4) << "the value asked for is kept";
    // The total is kept in days, so it is multiplied by 86400 to compare seconds. Out of 120 s
    // with the beam on, the last 30 s count, in the record and in the settings file alike.
    EXPECT_NEAR(w().ArData->GetTotalTime() * 86400.0, 30.0, 1e-6);
    IniFile ini(settings());
    EXPECT_NEAR(ini.ReadFloat(QStringLiteral("__TIME_INFOMATION"), QStringLiteral("TOTAL_TIME"), 0.0) * 86400.0, 30.0,
        1e-6);

    w().KyrBtn_ScanStart->setDown(true);
    w().KyrBtn_ScanStartClick(w().KyrBtn_ScanStart);
    EXPECT_TRUE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    w().KyrBtn_ScanStart->setDown(false);
    w().KyrBtn_ScanStartClick(w().KyrBtn_ScanStart);
    EXPECT_FALSE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    EXPECT_FALSE(w().KyrBtn_BlankingOn->isEnabled()) << "the gun has no blanker to switch";
}

// The high-voltage start on the simulated gun and clock: one step a tick.
class ArHighVoltage : public ArAdj
{
protected:
    // `Last.ar` is written after the window was made, so it is there for the high-voltage start to
    // read. Its lens value of 4.5 differs from the record's initial 0, and finding it after a
    // start shows that the file was applied.
    void SetUp() override
    {
        ArAdj::SetUp();
        testenv::writeFile(QStringLiteral("Data/AR/Last.ar"),
            "[Ar_OPTICS]\r\nAr_Acc=0.5\r\nAr_CL=4.5\r\nAr_Discharge=-0.4\r\nAr_Flow=30\r\n");
        w().ArData->SetFlow(30.0);
    }
    void pressHV(bool down)
    {
        w().KyrBtn_ArHVOn->setDown(down);
        w().KyrBtn_ArHVOnClick(w().KyrBtn_ArHVOn);
    }
    // Ticks until the sequence ends or the bound. Returns the seconds from
    // the gas going in (the tick that left step 3) to the end, and counts
    // the ticks after the gas wait (from step 5 on).
    double runSequence(int* ticksAfterGasWait = nullptr, int maxTicks = 400)
    {
        // -1 means that the gas has not gone in yet. The returned time is a duration only for a
        // sequence that reached step 4.
        int64_t gasIn = -1;
        int after = 0;
        // The simulated clock runs the sequence's own timer as time passes.
        for (int i = 0; i < maxTicks && w().ArHVStep != -1; ++i) {
            // The step is looked at before the clock moves on, so a tick is counted by the step it
            // starts from. A run through steps 5, 6, 7 and 8 thus counts 4. The loop's bound of
            // 400 rounds is 200 s of simulated time.
            if (w().ArHVStep >= 5)
                ++after;
            testenv::clock().advance(500);
            if (gasIn < 0 && w().ArHVStep == 4)
                gasIn = GetTickCount();
        }
        if (ticksAfterGasWait)
            *ticksAfterGasWait = after;
        return (GetTickCount() - gasIn) / 1000.0;
    }
};

TEST_F(ArHighVoltage, AStartLetsTheGasInIgnitesAndEndsWithTheLastConditionsAndTheBeamOff)
{
    sim().setArgonTiming(10'000, 0);
    pressHV(true);
    EXPECT_TRUE(MainteForm->KyrBtn_ArHVOnArAdjust->Down()) << "the mirror follows";
    int after = 0;
    const double seconds = runSequence(&after);
    EXPECT_EQ(w().ArHVStep, -1);
    EXPECT_TRUE(w().HVOn);
    EXPECT_GT(seconds, 30.0);
    EXPECT_EQ(after, 4) << "steps 5 to 8 on the four ticks after the gas wait";
    EXPECT_NEAR(w().ArData->CL, 4.5, 1e-9) << "Last.ar applied";
    EXPECT_TRUE(w().ArData->DischargeOff);
    EXPECT_NEAR(KyrCom->GetArDischarge(), 0.0, 1e-3) << "the beam stays off until it is switched on";
    EXPECT_FALSE(KyrCom->IsArStopValveOpen());
    EXPECT_FALSE(KyrCom->IsArMassFlowValveOpen());
    EXPECT_FALSE(w().Timer_ArHV_On->enabled());
    EXPECT_TRUE(w().KyrBtn_ArHVOn->Down());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    // Off while idle keeps the conditions in "Last.ar".
    w().ArData->SetCL(6.0);
    pressHV(false);
    IniFile last(TFormArAdj::LastArFileName());
    EXPECT_NEAR(last.ReadFloat(QStringLiteral("Ar_OPTICS"), QStringLiteral("Ar_CL"), 0.0), 6.0, 0.01);
    EXPECT_FALSE(w().HVOn);
    EXPECT_NEAR(KyrCom->GetArAcc(), 0.0, 1e-3);
    EXPECT_FALSE(MainteForm->KyrBtn_ArHVOnArAdjust->Down());
}

TEST_F(ArHighVoltage, AFailedStartSwitchesEverythingOffSaysWhyAndLeavesLastAlone)
{
    const QByteArray lastBefore = testenv::readFile(TFormArAdj::LastArFileName());
    const struct {
        bool vacuumNeverReady;
        bool noDischarge;
        const char* message;
        double minSeconds;
    } cases[] = {
        { true, false, "Main Chamber Not Ready!! Vacuum Error", 60.0 },
        { false, true, "Ar Ion Gun Not Ready!! Dischage Failure", 60.0 },
    };
    for (const auto& c : cases) {
        testenv::dialogs().clear();
        // Both simulated times are kept at 1000, short against the limits, so the 60 s measured
        // below come from the sequence waiting in vain and not from a slow gun.
        sim().setArgonTiming(1'000, 1'000);
        sim().setArgonFaults(c.vacuumNeverReady, c.noDischarge);
        pressHV(true);
        const double seconds = runSequence();
        EXPECT_EQ(w().ArHVStep, -1) << c.message;
        EXPECT_GT(seconds, c.minSeconds) << c.message;
        EXPECT_LT(seconds, c.minSeconds + 5.0) << c.message;
        // The list is compared as a whole: exactly one message, matching letter for letter.
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
        EXPECT_FALSE(w().HVOn);
        EXPECT_FALSE(w().KyrBtn_ArHVOn->Down());
        EXPECT_FALSE(KyrCom->IsArStopValveOpen());
        EXPECT_FALSE(KyrCom->IsArMassFlowValveOpen());
        EXPECT_NEAR(KyrCom->GetArAcc(), 0.0, 1e-3);
        EXPECT_NEAR(KyrCom->GetArCL(), 0.0, 1e-3);
        // A failed start leaves acceleration and lens at 0. Saving at that point would replace the
        // last working conditions with zeros, and the next start would load them.
        EXPECT_EQ(testenv::readFile(TFormArAdj::LastArFileName()), lastBefore) << c.message;
    }
    sim().setArgonFaults(false, false);
}

TEST_F(ArHighVoltage, SwitchingOffDuringAStartStopsItWithoutSavingLast)
{
    const QByteArray lastBefore = testenv::readFile(TFormArAdj::LastArFileName());
    pressHV(true);
    testenv::clock().advance(500);
    // The first 500 ms bring the start to step 3, the last one before the gas goes in. Stopping
    // here must take the step back to -1, which stands for no sequence running, and halt the
    // timer.
    ASSERT_EQ(w().ArHVStep, 3);
    pressHV(false);
    EXPECT_EQ(w().ArHVStep, -1);
    EXPECT_FALSE(w().Timer_ArHV_On->enabled());
    EXPECT_EQ(testenv::readFile(TFormArAdj::LastArFileName()), lastBefore);
}

TEST_F(ArAdj, SelectingTheArgonBeamSendsItsDialTableAndDeselectingRestoresTheSavedOne)
{
    EXPECT_EQ(TFormArAdj::kArDialTable,
        (std::array<int32_t, 32> { 4, 4, 4, 4, 4, 4, 3, 2, 2, 1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0 }));
    // 7 does not occur in the argon table, so the saved table can be told from the argon one when
    // it comes back.
    std::vector<int32_t> before(32, 7);
    KyrCom->SetDialTuneTable(0, before);
    sm().Screen1->BeamKind = beamkind::Fib;
    sm().SetMagIndexOfKind(beamkind::Ar, 0);

    w().KyrBtn_ArMode->setDown(true);
    w().KyrBtn_ArModeClick(w().KyrBtn_ArMode);
    std::vector<int32_t> sent;
    KyrCom->GetDialTuneTable(0, sent);
    EXPECT_EQ(sent, std::vector<int32_t>(TFormArAdj::kArDialTable.begin(), TFormArAdj::kArDialTable.end()));
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Ar);
    EXPECT_TRUE(KyrCom->IsArStopValveOpen());
    EXPECT_TRUE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    EXPECT_TRUE(MainteForm->KyrBtn_ArModeArAdjust->Down());
    EXPECT_EQ(sm().GetMagIndexOfKind(beamkind::Ar), 1) << "an index of 0 ends at 1";

    w().KyrBtn_ArMode->setDown(false);
    w().KyrBtn_ArModeClick(w().KyrBtn_ArMode);
    KyrCom->GetDialTuneTable(0, sent);
    EXPECT_EQ(sent, before);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Fib) << "no main window with its EB button down";
    EXPECT_FALSE(KyrCom->IsArStopValveOpen());
    EXPECT_FALSE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    EXPECT_FALSE(MainteForm->KyrBtn_ArModeArAdjust->Down());

    sm().SetMagIndexOfKind(beamkind::Ar, 23);
    // The screen manager itself accepts 23. The 22 found after the press is therefore the work of
    // selecting the beam, which keeps the step within 1 to 22.
    ASSERT_EQ(sm().GetMagIndexOfKind(beamkind::Ar), 23);
    w().KyrBtn_ArMode->setDown(true);
    w().KyrBtn_ArModeClick(w().KyrBtn_ArMode);
    EXPECT_EQ(sm().GetMagIndexOfKind(beamkind::Ar), 22) << "an index above 22 ends at 22";
}

TEST_F(ArAdj, SelectingLocksTheIonControlsAndWithMonitoringSemTheElectronButton)
{
    TOption option(home);
    // The global points to a local object here, so it is set back to null before the test returns
    // and the object is gone.
    KyrOption = &option;
    TForm_KyrMain& m = *Form_KyrMain;
    m.KyrBtn_FIB->setDown(true);
    for (bool monitoring : { false, true }) {
        // The option is changed between the two rounds on the same window, so locking has to look
        // it up each time. Unlocking is checked in both rounds, since controls left locked would
        // spoil the next one.
        option.SetOption(QStringLiteral("Monitoring SEM"), monitoring);
        w().LockMainControls(true);
        EXPECT_FALSE(m.GroupBoxBeamConditionForSIM->isEnabled()) << monitoring;
        EXPECT_FALSE(m.SPB_ScanFine->isEnabled()) << monitoring;
        EXPECT_FALSE(m.KyrBtn_FIB->isEnabled()) << monitoring;
        EXPECT_EQ(m.KyrBtn_EB->isEnabled(), !monitoring) << "the EB button only with the monitoring SEM";
        if (monitoring) {
            EXPECT_FALSE(MainteForm->KyrBtn_EB->Down());
        }
        w().LockMainControls(false);
        if (monitoring) {
            EXPECT_TRUE(MainteForm->KyrBtn_EB->Down());
        }
        EXPECT_TRUE(m.GroupBoxBeamConditionForSIM->isEnabled()) << monitoring;
        EXPECT_TRUE(m.KyrBtn_FIB->isEnabled()) << monitoring;
        EXPECT_TRUE(m.KyrBtn_EB->isEnabled()) << monitoring;
    }
    // Deselecting goes back to the electron beam when the main window's EB button is down.
    w().KyrBtn_ArMode->setDown(true);
    w().KyrBtn_ArModeClick(w().KyrBtn_ArMode);
    // Pressed after argon was selected, so the beam to return to is decided when argon is
    // deselected. With this button up, the screen goes back to FIB, as the dial table test shows.
    m.KyrBtn_EB->setDown(true);
    w().KyrBtn_ArMode->setDown(false);
    w().KyrBtn_ArModeClick(w().KyrBtn_ArMode);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Eb);
    KyrOption = nullptr;
}

TEST_F(ArAdj, TheMaintenanceMirrorsHandTheirStateToTheArgonWindow)
{
    MainteForm->KyrBtn_ArModeArAdjust->setDown(true);
    MainteForm->KyrBtn_ArModeArAdjustClick(MainteForm->KyrBtn_ArModeArAdjust);
    EXPECT_TRUE(w().KyrBtn_ArMode->Down());
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Ar);
    MainteForm->KyrBtn_ArHVOnArAdjust->setDown(true);
    MainteForm->KyrBtn_ArHVOnArAdjustClick(MainteForm->KyrBtn_ArHVOnArAdjust);
    // Step 1 shows that the mirror started the sequence itself and did not just press the other
    // button; -1 after the release shows that it was stopped as well.
    EXPECT_EQ(w().ArHVStep, 1);
    MainteForm->KyrBtn_ArHVOnArAdjust->setDown(false);
    MainteForm->KyrBtn_ArHVOnArAdjustClick(MainteForm->KyrBtn_ArHVOnArAdjust);
    EXPECT_EQ(w().ArHVStep, -1);
}

} // namespace aradjformtest

namespace aradjformtest
{

TEST_F(ArAdj, TheMaintenanceArPageLoadsSavesAndKeepsTheFaradayCupThroughThisWindow)
{
    chooseFile(QStringLiteral("page.ar"));
    MainteForm->KyrBtn_ArSaveAs->Click();
    const QString page = QDir(home).filePath(QStringLiteral("AR/page.ar"));
    ASSERT_TRUE(QFileInfo::exists(page));
    EXPECT_EQ(MainteForm->KyrLabel_ArFileName->Caption(), w().ArData->FileName);

    // A second save makes `other.ar` the file in use, so the label can end in `page.ar` again only
    // if the load really happened.
    chooseFile(QStringLiteral("other.ar"));
    MainteForm->KyrBtn_ArSaveAs->Click();
    chooseFile(QStringLiteral("page.ar"));
    MainteForm->KyrBtn_ArLoad->Click();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_TRUE(MainteForm->KyrLabel_ArFileName->Caption().endsWith(QStringLiteral("page.ar")));
    // Put straight into the field, so nothing is sent to the gun. The value serves as a mark to
    // look for in the text of `page.ar` after `Save`.
    w().ArData->Discharge = 1.25;
    MainteForm->KyrBtn_ArSave->Click();
    EXPECT_TRUE(testenv::readFile(page).contains("1.25")) << "Save writes the file in use";

    QWidget* saveCup = MainteForm->Control(QStringLiteral("KyrBtn_SaveFCupAr"));
    ASSERT_NE(saveCup, nullptr);
    EXPECT_TRUE(saveCup->isEnabled());
    EXPECT_TRUE(saveCup->toolTip().isEmpty());
    KyrCom->MoveStageAll(1500.0, -2500.0, 3000.0, 10000.0, 45000.0, 1);
    testenv::dialogs().answer(mrYes);
    qobject_cast<TKyrBtn*>(saveCup)->Click();
    IniFile ini(settings());
    EXPECT_NEAR(ini.ReadFloat(QStringLiteral("FCUP"), QStringLiteral("AR_FCUP_X"), 0.0), 1.5, 1e-4);
}

} // namespace aradjformtest

namespace aradjformtest
{

// What the strips' eye button, the processing view's "Load" and the service
// window's dial ask of this window goes through its own buttons' jobs.
TEST_F(ArAdj, OtherUnitsSwitchTheScanAndLoadAFileAsTheButtonsDo)
{
    const struct {
        bool on;
    } cases[] = { { true }, { false }, { true } };
    // On, off and on again covers both directions whatever state the scan starts in. The button
    // and the port bit are checked together, as the call must leave them in agreement.
    for (const auto& c : cases) {
        ArGunSetScan(c.on);
        EXPECT_EQ(w().KyrBtn_ScanStart->Down(), c.on);
        EXPECT_EQ(KyrCom->TestPortBits(kArgonPort, kScanBit), c.on);
    }

    chooseFile(QStringLiteral("other.ar"));
    w().KyrBtn_SaveAsClick(nullptr);
    w().ArData->Discharge = 0.5;
    chooseFile(QStringLiteral("other.ar"));
    ArGunLoadFile();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_TRUE(w().ArData->FileName.endsWith(QStringLiteral("other.ar")));
    EXPECT_NE(w().ArData->Discharge, 0.5) << "the file's value is back";

    EXPECT_FALSE(ArGunModeDown());
    // `setDown` without the click handler selects no beam, so the answer of `ArGunModeDown` is
    // shown to follow the button and not the state of the gun.
    w().KyrBtn_ArMode->setDown(true);
    EXPECT_TRUE(ArGunModeDown());
    w().KyrBtn_ArMode->setDown(false);
}

} // namespace aradjformtest
