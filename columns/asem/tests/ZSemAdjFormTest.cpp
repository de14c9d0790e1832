// The A-type SEM adjustment window against the simulated column: the
// column's bring-up at creation, the SED factors, showing, the refresh, the
// files and the gun, vacuum and water-flow pages.
#include "columns/asem/tests/ZSemAdjFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/ExtCtrls.h"

using zsemadjformtest::ZSemAdjWindow;

TEST_F(ZSemAdjWindow, CreationBringsTheColumnUpInOrderWithItsWaitsAndTheStartFactorsBetween)
{
    // Written before create(), which reads the file during the bring-up; the 1010 is looked for in
    // the link below.
    writeFactorFile(1010);
    create();
    std::vector<int64_t> at;
    const std::vector<std::string> frames = startupFrames(&at);
    const std::vector<std::string> expected { "401", "60B", "408", "60A G", "60A V", "407", "543 2", "543 1", "52B 3",
        "524", "53E 1", "546 1", "518", "530", "53C", "531", "404 13", "52B 1", "554 6200000" };
    // An assertion rather than an expectation, because the index arithmetic below relies on the
    // list having exactly these entries.
    ASSERT_EQ(frames, expected);
    // The first echo poll comes 200 ms after the test; the versions 100 ms apart.
    EXPECT_EQ(at[1] - at[0], TFormZSemAdj::kLinkTestPollMs);
    // Covers the five gaps from "60A G" at index 3 to "52B 3" at index 8.
    for (int i = 3; i <= 7; ++i)
        EXPECT_EQ(at[i + 1] - at[i], 100) << frames[i];
    EXPECT_EQ(can().XYRatio, 1010) << "the start factors reached the link";
    EXPECT_EQ(KyrCom->GetSemType(), 3);
    EXPECT_FALSE(w().LinkTestFailed);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    // The monitors run from creation on, shown or not.
    ASSERT_NE(Form_ZSemMonitor, nullptr);
    EXPECT_TRUE(Form_ZSemMonitor->Timer_EOMonitor->enabled());
    ASSERT_NE(FormZTFEMonitor, nullptr);
    EXPECT_EQ(w().ZSEMData->CLMode, TZSEMData::kNormalMode);
    // Creation leaves these captions empty; the monitor tick fills them in.
    for (TLabel* l : { w().Label_EOFirmVersion, w().Label_EHTHardVersion, w().Label_VACFirmVersion })
        EXPECT_TRUE(l->Caption().isEmpty());
}

TEST_F(ZSemAdjWindow, WithoutAnEchoTheErrorComesOnceAfterElevenPollsAndNothingElseIsSent)
{
    // Has to be set before create(), where the driver takes it over.
    echo_ = false;
    // Were the start factors read, this file's bad value would be reported.
    writeHomeFile(QLatin1String(TFormZSemAdj::kFactorStartFile), "[SEM_FACTOR]\r\nSEM_MAG_TO_FOV_K=abc\r\n");
    const int64_t before = GetTickCount();
    create();
    EXPECT_TRUE(w().LinkTestFailed);
    // A list of one proves two things: the error came once, and the bad factor value was not
    // reported, so the file was not read.
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("SEM Communication Error") });
    EXPECT_GE(testenv::dialogs().beeps, 1);
    const std::vector<std::string> frames = startupFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), "401");
    // Samples from the beginning, middle and end of the bring-up, none of which may follow a
    // failed link test.
    for (const char* startup : { "60B", "546 1", "530", "554 6200000" })
        EXPECT_EQ(std::count(frames.begin(), frames.end(), startup), 0) << startup;
    // The creation waits out its polls in clock time, so at least the number of polls times their
    // interval has passed.
    EXPECT_GE(GetTickCount() - before, TFormZSemAdj::kLinkTestPolls * TFormZSemAdj::kLinkTestPollMs);
    // The creation still makes the monitors.
    EXPECT_NE(Form_ZSemMonitor, nullptr);
}

TEST_F(ZSemAdjWindow, OnVirtualHardwareTheLinkTestIsNotAwaited)
{
    setHardState(kHardVirtual);
    echo_ = false;
    create();
    std::vector<int64_t> at;
    const std::vector<std::string> frames = startupFrames(&at);
    // Guards the indexes below, which need the link test and the frame after it.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[1], "60B");
    // No clock time lies between the two frames, whereas real hardware has a poll interval there.
    // The missing echo raises no error either.
    EXPECT_EQ(at[1], at[0]);
    EXPECT_EQ(frames.back(), "554 6200000");
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ZSemAdjWindow, TheSEDFactorsOfTheFileAreSentShownAndASmallKIsConfirmedAsTheLinkReadsIt)
{
    // K4 is left out on purpose, to show below that a missing key takes its default of 1.0.
    writeSedFile("SEM_SEDK_K1=0.0005\r\nSEM_SEDK_K2=1.25\r\nSEM_SEDK_A3=-2.5\r\nSEM_SEDK_RATIO=60\r\n");
    create();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    // Eight writes are one round over the constants 44 to 51. If the small K1 of 0.0005 were not
    // recognised when read back, a further attempt would raise the count.
    EXPECT_EQ(sedWrites(), 8) << "confirmed at the first attempt";
    // The values are checked in the link and in the window's edits, since either could be right
    // without the other.
    EXPECT_DOUBLE_EQ(KyrCom->GetSedK2(), 1.25);
    EXPECT_DOUBLE_EQ(KyrCom->GetSedA3(), -2.5);
    EXPECT_DOUBLE_EQ(w().NumEdit_SEDK_K2->DoubleValue(), 1.25);
    EXPECT_DOUBLE_EQ(w().NumEdit_SEDK_A3->DoubleValue(), -2.5);
    EXPECT_DOUBLE_EQ(w().NumEdit_SEDK_K4->DoubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(w().SedRatio, 60.0);
}

TEST_F(ZSemAdjWindow, FactorsNotTakenAreTriedTenTimesShownInTheStartupStatusAndThenReported)
{
    // The retry text goes to this form's status bar, so it has to exist by the time the factors
    // are set. TearDown deletes it.
    StartupForm = new TStartupForm();
    create();
    testenv::dialogs().clear();
    // Creation has already written the factors once; those writes must not count as attempts.
    sim().clearCalls();
    sim().failCall(SockServer::Hard3, 36);
    w().SetSEDFactorsAtStart();
    // Each retry overwrites the panel, so what is left to read is the text of the last one.
    EXPECT_EQ(StartupForm->StsBarStartup->Panels()[0].Text, QStringLiteral("Retry SED Parameter Set 9"));
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Can Not Set SED Parameter. Please Restart KYR Application.") });
    // K1 is the first constant written in an attempt, so counting it alone gives the number of
    // attempts even though the rest is never reached.
    EXPECT_EQ(sedWrites(true), TFormZSemAdj::kSEDAttempts) << "each attempt stops at its refused first write";
}

TEST_F(ZSemAdjWindow, ASEDFileWithAValueThatIsNoNumberIsRefusedByNameAndTheDefaultsAreSent)
{
    // K1 is a good value and stands before the bad one. It must still not be used: one bad value
    // refuses the whole file, and K1 stays at 1.0.
    writeSedFile("SEM_SEDK_K1=2.0\r\nSEM_SEDK_A2=x1\r\n");
    create();
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("SEM_SEDK_A2")));
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("SED_FACTOR.ssf")));
    EXPECT_DOUBLE_EQ(KyrCom->GetSedK1(), 1.0);
    EXPECT_DOUBLE_EQ(w().NumEdit_SEDK_K1->DoubleValue(), 1.0);
}

TEST_F(ZSemAdjWindow, ShowingTakesTheEHTTargetReadBackAboveFiftyVoltsElseTenKilovolts)
{
    struct Case {
        int32_t readBack;
        int32_t shown;
    };
    create();
    // 50 and 51 are the two sides of the limit: a read-back of 50 V still gives 10000, one of 51 V
    // is taken as it is.
    for (const Case c : { Case { 50, 10000 }, Case { 0, 10000 }, Case { 51, 51 }, Case { 15000, 15000 } }) {
        can().EHTSet = c.readBack;
        // The read-back is taken when the window is shown, so it has to be hidden first for Show()
        // to do the work again.
        w().Hide();
        w().Show();
        EXPECT_EQ(w().NumEdit_EHTVolt->DoubleValue(), c.shown) << c.readBack;
        EXPECT_EQ(can().TargetEHT, c.shown);
        // The same target is kept twice in different units: 15000 V in the link is 15.0 kV in Acc.
        EXPECT_DOUBLE_EQ(w().ZSEMData->Acc, c.shown / 1000.0);
    }
    EXPECT_TRUE(w().Timer_Monitor->enabled());
    w().Close();
    // The refresh timer runs while the window is shown and has to stop with Close().
    EXPECT_FALSE(w().Timer_Monitor->enabled());
}

TEST_F(ZSemAdjWindow, TheTickFillsTheVersionsAndTheMonitorStrip)
{
    create();
    can().EHTMonit = 15000;
    can().ExtIMonit = 1234;
    can().FilMonit = 2300;
    // Called directly, so that no clock time passes in which a column status could overwrite the
    // three readings set above.
    w().Timer_MonitorTimer();
    EXPECT_EQ(w().Label_EHTFirmVersion->Caption(), QLatin1String(SimACanColumn::kEHTFirm));
    EXPECT_EQ(w().Label_EHTHardVersion->Caption(), QLatin1String(SimACanColumn::kEHTHard));
    EXPECT_FALSE(w().Label_EOFirmVersion->Caption().isEmpty());
    EXPECT_EQ(w().Label_MonAccVValue->Caption(), QStringLiteral("15.000kV"));
    // The current is counted in tenths: 1234 shows as 123.4 uA. The voltage above is in volts, so
    // 15000 shows as 15.000 kV.
    EXPECT_EQ(w().Label_MonEmiAValue->Caption(), QStringLiteral(" 123.4uA"));
    EXPECT_EQ(w().Label_MonValueFil->Caption(), QStringLiteral(" 2300mA"));
    // Comes from the start-up, which sends 6200000 as the working distance, shown as 6.2 mm.
    EXPECT_EQ(w().Label_WDValue->Caption(), QStringLiteral("6.2mm"));
}

TEST_F(ZSemAdjWindow, SaveWithNoNameOrTheLastFileAsksForANameAndOtherwiseWritesInPlace)
{
    create();
    // The proposed name is built from the date as year, month and day with two digits each, so 12
    // April 2025 gives SEM250412.
    testenv::clock().setNow(QDateTime(QDate(2025, 4, 12), QTime(10, 0)));
    for (const QString& name : { QString(), semFile(QStringLiteral("Last.sem")) }) {
        w().ZSEMData->FileName = name;
        QString proposed;
        // Stands in for the operator: it notes the name the file dialog proposes and then cancels,
        // so nothing may be written.
        testenv::dialogs().onModal = [&proposed](QWidget* dlg) {
            if (auto* fd = qobject_cast<QFileDialog*>(dlg))
                proposed = fd->selectedFiles().value(0);
            return static_cast<int>(mrCancel);
        };
        w().KyrBtn_SaveClick(w().KyrBtn_Save);
        // Accepts the name with or without its suffix.
        EXPECT_TRUE(proposed.endsWith(QStringLiteral("SEM250412.sem")) || proposed.endsWith(QStringLiteral("SEM250412")))
            << proposed.toStdString();
        EXPECT_FALSE(QFileInfo::exists(semFile(QStringLiteral("Last.sem"))));
    }
    // The handler refers to proposed, which ended with the loop body, so it has to be removed
    // before another dialog could call it.
    testenv::dialogs().onModal = nullptr;
    w().ZSEMData->FileName = semFile(QStringLiteral("Mine.sem"));
    // Any name other than an empty one or Last.sem is written straight to its file.
    w().KyrBtn_SaveClick(w().KyrBtn_Save);
    EXPECT_TRUE(QFileInfo::exists(semFile(QStringLiteral("Mine.sem"))));
}

TEST_F(ZSemAdjWindow, CancellingAFilamentOrExtractorChangePutsBackTheLinksTargetAndSendsNothing)
{
    create();
    // Filament and extractor behave alike, so one row names the edit, its question, the link's
    // target as a member pointer and the exit handler to call.
    struct Case {
        TNumEdit* edit;
        const char* question;
        int32_t TCANCom::*target;
        void (TFormZSemAdj::*exit)(QObject*);
    };
    for (const Case c : { Case { w().NumEdit_FilCurrent, "Filamet Change O.K ?", &TCANCom::FilSet,
                              &TFormZSemAdj::NumEdit_FilCurrentExit },
             Case { w().NumEdit_ExtVolt, "Ectractor Change O.K ?", &TCANCom::ExtVSet,
                 &TFormZSemAdj::NumEdit_ExtVoltExit } }) {
        SCOPED_TRACE(c.question);
        can().*c.target = 1800;
        // Two values go in one after the other, so that the edit's previous value, 1500, differs
        // from the link's 1800. After the cancel the edit must show 1800, which proves that it was
        // read from the link.
        c.edit->setDoubleValue(1500);
        c.edit->setDoubleValue(2500);
        testenv::dialogs().clear();
        testenv::dialogs().answer(mrCancel);
        (w().*c.exit)(c.edit);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.question) });
        EXPECT_EQ(c.edit->DoubleValue(), 1800);
        EXPECT_EQ(can().*c.target, 1800);
        // The same change with OK reaches the link, so the cancel above was what held it back.
        testenv::dialogs().answer(mrOk);
        c.edit->setDoubleValue(2500);
        (w().*c.exit)(c.edit);
        EXPECT_EQ(can().*c.target, 2500);
    }
}

TEST_F(ZSemAdjWindow, V3StaysOpenWhileTheEHTIsOnAndClosesOtherwise)
{
    create();
    column().clearReceived();
    press(w().KyrBtn_V3Open, true);
    // Set by hand in the link: the interlock looks at this flag, and no EHT start is needed to
    // test it.
    can().EHTOn = true;
    press(w().KyrBtn_V3Open, false);
    // The release set the button up, so finding it down shows that the handler put it back to
    // match the open valve.
    EXPECT_TRUE(w().KyrBtn_V3Open->Down());
    w().KyrBtn_V3CloseClick(w().KyrBtn_V3Close);
    // Two refusals, one from releasing the open button and one from the close button.
    ASSERT_EQ(testenv::dialogs().texts().size(), 2);
    EXPECT_EQ(testenv::dialogs().texts()[0], QStringLiteral("Now EHT ON, Please EHT Shutdown and try again."));
    std::vector<int> v3;
    // Item 10 is the valve, with 1 for open and 0 for close. A closing that slipped through would
    // add a 0 to the list.
    for (const TCanObject& f : column().received())
        if (f.Id == 0x404 && f.Data[0] == 10)
            v3.push_back(f.Data[1]);
    EXPECT_EQ(v3, std::vector<int> { 1 }) << "only the opening went out";
    can().EHTOn = false;
    press(w().KyrBtn_V3Open, false);
    EXPECT_FALSE(can().V3Open);
}

TEST_F(ZSemAdjWindow, BakingIsRefusedWithTheHTConnectorInAndTheButtonFollowsTheColumnsBake)
{
    create();
    // In state 12 the press is refused with the connector message, and the button comes up again.
    can().BakeState = 12;
    press(w().KyrBtn_BakeOn, true);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Can not start Baking !! HT Connector Pluged in.") });
    EXPECT_FALSE(w().KyrBtn_BakeOn->Down());
    struct Case {
        uint8_t status;
        bool down;
    };
    // Starts the table from a known point, as some states below keep whatever was indicated
    // before.
    BakeIndicated = false;
    // The order of the rows matters. States 12 and 7 leave the indication as it was: up at the
    // beginning, but down after state 1. States 1 and 10 switch it on, 3 and 0 switch it off.
    for (const Case c : { Case { 12, false }, Case { 7, false }, Case { 1, true }, Case { 12, true }, Case { 7, true },
             Case { 3, false }, Case { 10, true }, Case { 0, false } }) {
        can().BakeState = c.status;
        w().Timer_MonitorTimer();
        EXPECT_EQ(w().KyrBtn_BakeOn->Down(), c.down) << int(c.status);
        EXPECT_EQ(w().KyrBtn_BakeOn->Blinking(), c.down) << int(c.status);
    }
    // A bake-out started here runs in the chosen mode; releasing breaks it off.
    can().BakeState = 3;
    // The chosen entry decides the mode: with index 2 the column reports bake state 2 below.
    w().RadioGroup_Baking->setItemIndex(2);
    press(w().KyrBtn_BakeOn, true);
    // Gives the simulated column time to take up the bake-out.
    testenv::clock().advance(1000);
    EXPECT_EQ(column().state().bakeState, 2);
    column().clearReceived();
    press(w().KyrBtn_BakeOn, false);
    const std::vector<TCanObject> sent = column().received();
    // The release must send a single frame, the break, and the button stops blinking without
    // waiting for the column's next status.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Id, 0x404);
    EXPECT_EQ(sent[0].Data[1], 4) << "the break";
    EXPECT_FALSE(w().KyrBtn_BakeOn->Blinking());
}

TEST_F(ZSemAdjWindow, TheVersionButtonsShowBothVersionsOfTheirNode)
{
    create();
    // Emptied so that the texts found below can only have been put there by the button clicks.
    for (TLabel* l : { w().Label_EOFirmVersion, w().Label_EOHardVersion, w().Label_EHTFirmVersion,
             w().Label_EHTHardVersion })
        l->setCaption(QString());
    // The link's stored hardware versions are cleared too, so an old copy cannot satisfy the
    // check.
    can().EOHardVersion.clear();
    can().EHTHardVersion.clear();
    // Both buttons share one handler, which tells the node by the sender passed in.
    w().KyrBtn_VersionClick(w().KyrBtn_EOVersion);
    w().KyrBtn_VersionClick(w().KyrBtn_EHTVersion);
    EXPECT_EQ(w().Label_EOHardVersion->Caption(), QStringLiteral("1.2"));
    EXPECT_EQ(w().Label_EOFirmVersion->Caption(), QStringLiteral("3.1.4"));
    EXPECT_EQ(w().Label_EHTHardVersion->Caption(), QLatin1String(SimACanColumn::kEHTHard));
    EXPECT_EQ(w().Label_EHTFirmVersion->Caption(), QLatin1String(SimACanColumn::kEHTFirm));
}

TEST_F(ZSemAdjWindow, GetParameterShowsTheColumnsAnswerOrMinusOne)
{
    create();
    // The three numbers are chosen to be told apart in the answer: 72, 9 and 1 come back strung
    // together as 7291, so a swapped argument would show.
    w().SpinEdit_ParaSupply->setValue(72);
    w().SpinEdit_ParaMember->setValue(9);
    w().SpinEdit_ParaIndex->setValue(1);
    w().KyrBtn_GetParameterClick(w().KyrBtn_GetParameter);
    EXPECT_EQ(w().Label_ParaData->Caption(), QStringLiteral("7291"));
    // With a dead bus no answer comes, and the label must show -1 rather than keep the 7291 from
    // before.
    column().setBusDead(true);
    w().KyrBtn_GetParameterClick(w().KyrBtn_GetParameter);
    EXPECT_EQ(w().Label_ParaData->Caption(), QStringLiteral("-1"));
}

TEST_F(ZSemAdjWindow, ReleasingEmissionStartDuringTheGunStartUpAsksAndCancelLetsItRun)
{
    create();
    // The state is set by hand to a value inside the start-up, 30 to 36, so the question can be
    // tested without running the gun up.
    w().ZSEMData->SequenceState = 32;
    testenv::dialogs().answer(mrCancel);
    press(w().KyrBtn_TFEStart, false);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Abort Gun Startup Sequence O.K ?") });
    EXPECT_EQ(w().ZSEMData->SequenceState, 32);
    // After the cancel the button goes down again, in step with the start that goes on.
    EXPECT_TRUE(w().KyrBtn_TFEStart->Down());
    testenv::dialogs().answer(mrOk);
    press(w().KyrBtn_TFEStart, false);
    // OK turns the same release into the emission stop, whose states begin at 40.
    EXPECT_GE(w().ZSEMData->SequenceState, 40) << "the emission stop runs";
}

TEST_F(ZSemAdjWindow, TheWaterFlowPageSendsTheSignalsTheRecoveryUses)
{
    create();
    // Two ids with one value byte each: 0x53D for the water flow and 0x53E for the power, where 0
    // is the failing or off side.
    const struct {
        TKyrBtn* button;
        uint16_t id;
        uint8_t value;
    } cases[] = {
        { w().KyrBtn_WaterFlowFailure, 0x53D, 0 },
        { w().KyrBtn_WaterFlowOK, 0x53D, 1 },
        { w().KyrBtn_PowerOff, 0x53E, 0 },
        { w().KyrBtn_PowerOn, 0x53E, 1 },
    };
    for (const auto& c : cases) {
        column().clearReceived();
        c.button->OnClick(c.button);
        const std::vector<TCanObject> sent = column().received();
        // One click, one frame; a second frame would fail here even if the first were right.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Id, c.id);
        EXPECT_EQ(sent[0].Data[0], c.value);
    }
}

TEST_F(ZSemAdjWindow, CalibrationBarsWrapNegativeAnglesAndTheEditsAndBarsFollowEachOther)
{
    create();
    struct Case {
        const char* value;
        int position;
        int32_t sent;
    };
    // A negative angle goes out with 3600 added: -1 becomes 3599, -900 becomes 2700 and -5 becomes
    // 3595. The ratio and the offset are no angles and go out unchanged, even at -1000.
    for (const Case c : { Case { "Orthogonal", -1, 3599 }, Case { "Orthogonal", -900, 2700 },
             Case { "OrthogonalFine", -5, 3595 }, Case { "StageAngleNew", -1, 3599 }, Case { "StageAngle", 0, 0 },
             Case { "XYRatio", 800, 800 }, Case { "MagOfsCX", -1000, -1000 } }) {
        SCOPED_TRACE(c.value);
        const auto it = std::find_if(w().CalibPairs.begin(), w().CalibPairs.end(), [&c](const auto& p) {
            return p.Bar->objectName() == QStringLiteral("ScrollBar_") + QLatin1String(c.value);
        });
        // Stops the test if no pair has a bar of that name, since the iterator is dereferenced
        // from here on.
        ASSERT_NE(it, w().CalibPairs.end());
        it->Bar->Scroll(TScrollCode::scTrack, c.position);
        // Read fetches the value from the link, so this checks what the scroll stored there and
        // not what the bar shows.
        EXPECT_EQ(it->Read(can()), c.sent);
        EXPECT_EQ(it->Edit->DoubleValue(), c.sent) << "the edit shows what went out";
        // Back from the link, a wrapped angle sits where it was dragged.
        it->Bar->setPosition(it->Bar->Min() == 0 ? 100 : 0);
        // The line above moved the bar elsewhere, so finding it at c.position shows that the
        // refresh turned the link's value back into a bar position, for instance 3599 into -1.
        w().RefreshCalibScrollBars();
        EXPECT_EQ(it->Bar->Position(), c.position);
    }
    // An edit sends its value as typed, without wrapping, and moves its bar.
    TFormZSemAdj::TCalibPair& ortho = w().CalibPairs.front();
    ortho.Edit->setDoubleValue(1700);
    // The argument is an index into CalibPairs; 0 is the front pair used here.
    w().CalibEditExit(0);
    EXPECT_EQ(can().Orthogonal, 1700);
    EXPECT_EQ(ortho.Bar->Position(), 1700);
    EXPECT_EQ(ortho.Edit->MinValue(), 0) << "a typed -1 is outside the edit's range";
}

TEST_F(ZSemAdjWindow, ADraggedBarSurvivesTheRefreshAndReadBacksBeyondABarAreHeldAtItsEnd)
{
    create();
    w().Show();
    // Makes the column page the active one before the tick, as its bars are what this test
    // watches.
    w().PageControl_SEMMain->setActivePage(w().TabSheet_Column);
    can().GunAlignX = 1200;
    can().SetOL(40000);
    can().GunAlignY = -300;
    // Marks the bar as held by the operator. The tick must leave this bar alone while it still
    // updates the others, which GunAlignY proves.
    w().ScrollBar_GunAlignX->setSliderDown(true);
    w().ScrollBar_GunAlignX->setPosition(500);
    w().Timer_MonitorTimer();
    EXPECT_EQ(w().ScrollBar_GunAlignX->Position(), 500) << "the operator's drag stays";
    EXPECT_EQ(w().ScrollBar_GunAlignY->Position(), -300);
    // The link holds 40000, but the bar ends at 32767, so the position is held there.
    EXPECT_EQ(w().ScrollBar_FocusC->Position(), 32767) << "an objective value above the bar's range";
    w().ScrollBar_GunAlignX->setSliderDown(false);
    // Once the slider is let go, the next tick overwrites the dragged 500 with the link's 1200,
    // because setPosition() alone did not send the 500.
    w().Timer_MonitorTimer();
    EXPECT_EQ(w().ScrollBar_GunAlignX->Position(), 1200);
    // A bar the operator moves goes to the column.
    column().clearReceived();
    w().ScrollBar_StigmaY->Scroll(TScrollCode::scTrack, -250);
    EXPECT_EQ(can().StigmaY, -250);
    EXPECT_FALSE(column().received().empty());
}

TEST_F(ZSemAdjWindow, TheEmissionScanAmplitudeWaitsInTheLinkUntilTheScanIsSwitchedOn)
{
    create();
    column().clearReceived();
    // Scroll() acts as the operator's drag and runs the bar's handler, which stores the amplitude
    // in the link even while the scan is off.
    w().ScrollBar_EmiAmp->Scroll(TScrollCode::scTrack, 1234);
    EXPECT_TRUE(column().received().empty()) << "switched off, nothing is sent";
    EXPECT_EQ(can().EmiScanAmp, 1234);
    // Switching on sends the stored amplitude in the same frame: byte 0 is the switch, and the
    // value 1234 stands from byte 2 on.
    press(w().KyrBtn_EmiScan, true);
    const std::vector<TCanObject> sent = column().received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Id, 0x503);
    EXPECT_EQ(sent[0].Data[0], 1);
    EXPECT_EQ(CanU16(sent[0], 2), 1234);
    column().clearReceived();
    w().ScrollBar_EmiAmp->Scroll(TScrollCode::scTrack, 2000);
    ASSERT_EQ(column().received().size(), 1u) << "switched on, each move is sent";
    // The page shows the link's amplitude.
    w().PageControl_SEMAdjust->setActivePage(w().TabSheet_EmissionDynamicFocus);
    // The page-change handler is called by hand after the page is set; it is what brings the
    // link's amplitude into the label.
    w().PageControl_SEMAdjustChange(w().PageControl_SEMAdjust);
    EXPECT_EQ(w().Label_EmiAmpValue->Caption(), QStringLiteral("  2000"));
}

TEST_F(ZSemAdjWindow, DetectorBarsMapBrightnessAndContrastVoltsAndHoldLargeValuesAtTheirEnd)
{
    struct Case {
        double volts;
        int brightness;
    };
    // -10 V to +10 V is spread over 4096 steps and the fraction is cut off: 5.0 V gives 15 / 20 *
    // 4096 = 3072, and 9.99 V gives 4093.95, hence 4093.
    for (const Case c : { Case { -10.0, 0 }, Case { 0.0, 2048 }, Case { 5.0, 3072 }, Case { 9.99, 4093 } })
        EXPECT_EQ(TFormZSemAdj::BrightnessPosition(c.volts), c.brightness) << c.volts;
    // Contrast runs from 0 V, with 10 V for 4096 steps, so 5.0 V is the middle at 2048.
    EXPECT_EQ(TFormZSemAdj::ContrastPosition(5.0), 2048);
    create();
    KyrCom->SetDetectorBrightness(2, -10.0);
    // 9.9 V works out at 4055, while the bar ends at 4000. The display is held there without
    // changing the detector's value.
    KyrCom->SetDetectorContrast(2, 9.9);
    w().PageControl_SEMMain->setActivePage(w().TabSheet_Detector);
    w().RefreshSEDScrollBars();
    EXPECT_EQ(w().ScrollBar_BrightnessW->Position(), 0);
    EXPECT_EQ(w().ScrollBar_ContrastW->Position(), 4000) << "4055 is beyond the bar";
    // The way back, on detector 0: position 2048 is the middle of the brightness range and must
    // arrive as 0 V.
    w().ScrollBar_BrightnessR->Scroll(TScrollCode::scTrack, 2048);
    EXPECT_NEAR(KyrCom->GetDetectorBrightness(0), 0.0, 1e-9);
}

TEST_F(ZSemAdjWindow, CreationShowsTheGunTargetsOnTheMaintenanceWindow)
{
    // The gun targets are read from this file during creation, so it has to be written before
    // create().
    IniFile ini(QDir(home()).filePath(QStringLiteral("KYRZTFEData.INI")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("__PARAMETER"), QStringLiteral("TARGET_FIL_A"), QStringLiteral("2300")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("__PARAMETER"), QStringLiteral("TARGET_EXT_V"), QStringLiteral("3100")));
    // Has to exist before create(), which copies the targets into its edits.
    MainteForm = new TMainteForm();
    create();
    EXPECT_DOUBLE_EQ(w().TFEData->TargetFilA, 2300);
    // Compared with TFEData rather than with the number in the file, as the maintenance window has
    // to agree with the targets in use.
    EXPECT_DOUBLE_EQ(MainteForm->NumEdit_TFETargetFil->DoubleValue(), w().TFEData->TargetFilA);
    EXPECT_DOUBLE_EQ(MainteForm->NumEdit_TFETargetExt->DoubleValue(), w().TFEData->TargetExtV);
    // The test made this window itself, so it frees it here and clears the global pointer for the
    // tests that follow.
    delete MainteForm;
    MainteForm = nullptr;
}
