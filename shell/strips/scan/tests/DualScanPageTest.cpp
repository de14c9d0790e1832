/*
 * Works the dual-scan page of the side panel: the two beams' sharing times, the time-sharing and
 * rapid-scan boxes, the ratio bar, and the detector, tilt-correction and centering buttons. A
 * choice made on the page is followed to where it ends up: the screen manager, the button
 * captions, the settings file or the instrument link KyrCom. The settings file lies in the
 * fixture's home folder, so a test can write it before a load or read it after an entry. An input
 * box takes its reply from the test dialogs, so the answer has to be given before the click that
 * opens the box.
 */
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "columns/sem/JSEMData.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/windows/SideStrip.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/vcl/PageControl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/strips/scan/DualScan.h"

namespace
{
class DualScanPage : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrOption = new TOption(home);
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = home;
        // Level 3 is the lowest at which the sharing times are shown, as the test of the levels 1
        // to 4 below checks.
        KyrSysInfo->Login(QStringLiteral("alice"), 7, 3);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        // The system information exports its folders, which belong to this test's root.
        for (const char* name : { "KyrExecPath", "KyrHomePath", "KyrDataPath" })
            qunsetenv(name);
        testenv::dialogs().clear();
        ScreenManagerTest::TearDown();
    }
    TForm_KyrMainSub& panel() { return *Form_KyrMainSub; }
    IniFile initFile() const { return IniFile(JoinPath(home, QStringLiteral("KYRInitData.INI"))); }
    QString stored(const char* key) const
    {
        return initFile().ReadString(QStringLiteral("SCAN_SHARED_TIME"), QLatin1String(key), QStringLiteral("<none>"));
    }
    // Sets the reply to the next input box; std::nullopt stands for a cancelled one.
    void answer(std::optional<QString> text) { testenv::dialogs().answerInput(std::move(text)); }
};
} // namespace

TEST_F(DualScanPage, AnEnteredSemTimeIsStoredAsTypedAndShownAsItsNearestWholeNumber)
{
    answer(QStringLiteral("95.6"));
    // 95.6 is kept in full in the manager and the file; the caption alone is rounded, and it is
    // padded on the left to ten characters.
    panel().SpeedButtonSharingTimeSEMClick(panel().SpeedButtonSharingTimeSEM);
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 95.6);
    EXPECT_EQ(panel().SpeedButtonSharingTimeSEM->text(), QStringLiteral("        96"));
    EXPECT_EQ(stored("SharedTimeSEM"), QStringLiteral("95.6"));
    // The ion time was never entered, yet its default 180 is in the file: storing one time writes
    // the pair.
    EXPECT_EQ(stored("SharedTimeSIM"), QStringLiteral("180"));

    // The box offers what the button shows; cancelling it keeps that.
    answer(std::nullopt);
    panel().SpeedButtonSharingTimeSEMClick(panel().SpeedButtonSharingTimeSEM);
    const auto requests = testenv::dialogs().requests;
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().caption, QStringLiteral("Sharing Time for SEM"));
    EXPECT_EQ(requests.back().text, QStringLiteral("Please Enter Sharing Time."));
    // The box was offered the caption's 96, not the 95.6 behind it, so cancelling moves both the
    // manager's time and the stored one to 96.
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 96.0);
    EXPECT_EQ(stored("SharedTimeSEM"), QStringLiteral("96"));
}

TEST_F(DualScanPage, ASharingTimeThatCannotBeStoredIsReportedAndTheFileStaysAsItWas)
{
    // A folder where the file would be: no write can replace it.
    QDir().mkpath(JoinPath(home, QStringLiteral("KYRInitData.INI")));
    answer(QStringLiteral("120"));
    panel().SpeedButtonSharingTimeSEMClick(panel().SpeedButtonSharingTimeSEM);
    // The input box is itself a request, so the list cannot be empty; the report of the failed
    // write has to be the last entry.
    const auto requests = testenv::dialogs().requests;
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().text.startsWith(QStringLiteral("The sharing times could not be written to")))
        << requests.back().text.toStdString();
    EXPECT_TRUE(QFileInfo(JoinPath(home, QStringLiteral("KYRInitData.INI"))).isDir());
}

TEST_F(DualScanPage, ATimeThatIsNoNumberBecomesOneHundredAndOneOfZeroOrLessIsRefused)
{
    // The rows build on each other: a refused entry leaves the time of the row before. "fast"
    // gives 100, which "0" and "-20" leave alone; " 250 " is taken despite its blanks, and stays
    // through "-0.4", "1e308" and 2147483648, which is one above the largest time accepted.
    const struct {
        const char* typed;
        double time; // what the SIM time is afterwards
        const char* file;
    } cases[] = {
        { "fast", 100.0, "100" },
        { "0", 100.0, "100" },
        { "-20", 100.0, "100" },
        { " 250 ", 250.0, "250" },
        { "-0.4", 250.0, "250" },
        { "1e308", 250.0, "250" },
        { "2147483648", 250.0, "250" },
        { "2147483647", 2147483647.0, "2147483647" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        answer(QLatin1String(c.typed));
        panel().SpeedButtonSharingTimeSIMClick(panel().SpeedButtonSharingTimeSIM);
        EXPECT_DOUBLE_EQ(sm().SharedTimeFib, c.time);
        // The expected caption comes from the page's own formatting function, so this checks that
        // the button follows the time, not how a caption looks.
        EXPECT_EQ(panel().SpeedButtonSharingTimeSIM->text(), dualscan::TimeCaption(c.time));
        EXPECT_EQ(stored("SharedTimeSIM"), QLatin1String(c.file));
    }
    // Eight entries for the ion beam must leave the electron beam's time at its default.
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 130.0);
}

TEST_F(DualScanPage, TheTimesComeFromTheFileAndAMissingOrNotPositiveOneKeepsItsDefault)
{
    // No settings file has been written yet, so both times are the defaults, 130 and 180.
    panel().LoadSharedScanTimes();
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 130.0);
    EXPECT_DOUBLE_EQ(sm().SharedTimeFib, 180.0);

    IniFile ini = initFile();
    ASSERT_TRUE(ini.WriteString(QStringLiteral("SCAN_SHARED_TIME"), QStringLiteral("SharedTimeSEM"), QStringLiteral("95.6")));
    // A decimal comma is read like a point: "212,5" gives 212.5.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("SCAN_SHARED_TIME"), QStringLiteral("SharedTimeSIM"), QStringLiteral("212,5")));
    panel().LoadSharedScanTimes();
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 95.6);
    EXPECT_DOUBLE_EQ(sm().SharedTimeFib, 212.5);
    EXPECT_EQ(panel().SpeedButtonSharingTimeSEM->text(), QStringLiteral("        96"));
    // 212.5 lies exactly between two whole numbers and is shown as 212, while 95.6 goes up to 96.
    EXPECT_EQ(panel().SpeedButtonSharingTimeSIM->text(), QStringLiteral("       212"));

    ASSERT_TRUE(ini.WriteString(QStringLiteral("SCAN_SHARED_TIME"), QStringLiteral("SharedTimeSEM"), QStringLiteral("1e300")));
    panel().LoadSharedScanTimes();
    // A refused value brings back the default 130, not the 95.6 that the load before had put in
    // force.
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 130.0);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("SCAN_SHARED_TIME"), QStringLiteral("SharedTimeSEM"), QStringLiteral("0")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("SCAN_SHARED_TIME"), QStringLiteral("SharedTimeSIM"), QStringLiteral("-40")));
    panel().LoadSharedScanTimes();
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 130.0);
    EXPECT_DOUBLE_EQ(sm().SharedTimeFib, 180.0);
    EXPECT_EQ(panel().SpeedButtonSharingTimeSIM->text(), QStringLiteral("       180"));
}

// A stored time is one the page's entry takes, 1 ms and more: one below
// (half a millisecond) was taken as it stood.
TEST_F(DualScanPage, AStoredTimeTheEntryWouldRefuseIsRefusedByNameAndKeepsItsDefault)
{
    IniFile ini = initFile();
    ASSERT_TRUE(ini.WriteString(QStringLiteral("SCAN_SHARED_TIME"), QStringLiteral("SharedTimeSEM"), QStringLiteral("0.5")));
    // 1 is the lower end of the range and must pass, so that exactly one refusal, the one for 0.5,
    // is reported below.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("SCAN_SHARED_TIME"), QStringLiteral("SharedTimeSIM"), QStringLiteral("1")));
    QStringList said;
    // The sink writes into a local list, so it has to be removed again before the test returns.
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    panel().LoadSharedScanTimes();
    SetSettingRefusalSink({});
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 130.0);
    EXPECT_DOUBLE_EQ(sm().SharedTimeFib, 1.0);
    EXPECT_EQ(panel().SpeedButtonSharingTimeSEM->text(), QStringLiteral("       130"));
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    // The line names file, section, key, the text as found, the accepted range and the value used
    // instead, enough to correct the file by hand.
    EXPECT_EQ(said[0],
        QStringLiteral("Settings file %1, section [SCAN_SHARED_TIME], key SharedTimeSEM: \"0.5\" is outside its range "
                       "(a number from 1 to 2147483647 ms); the value used is 130.")
            .arg(QDir::toNativeSeparators(ini.FileName())));
}

TEST_F(DualScanPage, IndependentSwitchesTimeSharingOffAndRapidScanFollowsItsBox)
{
    // The box says "disabled", so its state is the reverse of the manager's flag: checked gives
    // false.
    panel().CheckBoxSharingDisabled->setChecked(true);
    EXPECT_FALSE(sm().TimeSharingEnabled);
    panel().CheckBoxSharingDisabled->setChecked(false);
    EXPECT_TRUE(sm().TimeSharingEnabled);
    panel().CheckBoxRapidScanEnabled->setChecked(true);
    EXPECT_TRUE(sm().RapidScanEnabled);
}

TEST_F(DualScanPage, TheRatioBarShowsTheUpperShareAndSendsTheLowerOne)
{
    KyrOption->SetOption(QStringLiteral("ASEM"), true);
    panel().TrackBar_UpperLowerRatio->setPosition(30);
    // The bar stands for the upper share and the manager holds the lower one: 100 - 30 = 70.
    EXPECT_DOUBLE_EQ(sm().GetUpperLowerRatio(), 70.0);
    EXPECT_EQ(panel().Label_DecUpperValue->text(), QStringLiteral(" 30%"));

    // The first showing puts the bar where the screen manager's ratio stands.
    sm().SetUpperLowerRatio(25.4);
    panel().ShowDetectorSelection();
    // The way back from the manager: 100 - 25.4 = 74.6, which the bar rounds to its whole position
    // 75.
    EXPECT_EQ(panel().TrackBar_UpperLowerRatio->Position(), 75);
    EXPECT_EQ(panel().Label_DecUpperValue->text(), QStringLiteral(" 75%"));
}

TEST_F(DualScanPage, TheFibDetectorSwitchKeepsTheContrastReadBeforeIt)
{
    KyrCom->SetDetectorSelect(0);
    KyrCom->SetFibContrast(4.0);
    // Read while detector 0 is still selected; the switch to detector 2 has to carry this contrast
    // over.
    const double before = KyrCom->GetContrastHw();
    panel().KyrBtn_DetecImageAdd->setDown(true);
    panel().KyrBtn_DetecFIBClick(panel().KyrBtn_DetecImageAdd);
    EXPECT_EQ(KyrCom->GetDetectorSelect(), 2);
    EXPECT_NEAR(KyrCom->GetContrastHw(), before, 0.01);
}

TEST_F(DualScanPage, ThePageReadsBackWhatEachDetectorButtonChose)
{
    TForm_KyrMainSub& p = panel();
    const QList<TKyrBtn*> fibs { p.KyrBtn_DetecImage1, p.KyrBtn_DetecImage2, p.KyrBtn_DetecImageAdd };
    const QList<TKyrBtn*> sems { p.KyrBtn_DetecImage1SEM, p.KyrBtn_DetecImage2SEM, p.KyrBtn_DetecImageAddSEM };
    for (int f = 0; f < 3; ++f) {
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(testing::Message() << "FIB " << f << ", SEM " << s);
            p.KyrBtn_DetecFIBClick(fibs[f]);
            p.KyrBtn_DetecSEMClick(sems[s]);
            // Another button down first, so that only the read-back can show the choice.
            fibs[(f + 1) % 3]->setDown(true);
            sems[(s + 1) % 3]->setDown(true);
            // Leaving the page and coming back makes it read the choices again. For detector 2 the
            // button put down meanwhile is number (2 + 1) % 3 = 0.
            p.PageCtrl_MultiOp->setActivePage(p.Sheet_ImageCtrl);
            p.PageCtrl_MultiOp->setActivePage(p.Sheet_SharingScan);
            EXPECT_TRUE(fibs[f]->Down());
            EXPECT_TRUE(sems[s]->Down());
        }
    }
}

TEST_F(DualScanPage, TheSharingTimesShowOnlyForEngineers)
{
    for (uint8_t level : { 1, 2, 3, 4 }) {
        KyrSysInfo->Login(QStringLiteral("bob"), 8, level);
        // The login alone does not touch the page; the refresh applies the new level to the two
        // group boxes.
        panel().RefreshDualScanPage();
        // isHidden() asks for the box's own flag, so the answer does not depend on the page or
        // window being on screen.
        EXPECT_EQ(!panel().GroupBoxSharingTimeSEM->isHidden(), level >= 3) << int(level);
        EXPECT_EQ(!panel().GroupBoxSharingTimeSIM->isHidden(), level >= 3) << int(level);
    }
}

TEST_F(DualScanPage, WithoutAnAdjustableSemTheFirstShowingTakesTheLowerFibDetector)
{
    // The opposite of the expected end state: detector 2 selected, its flag off and that of
    // detector 0 on. The first showing has to select detector 0 and turn both flags round.
    KyrCom->SetDetectorSelect(2);
    KyrCom->SetSedKUse(2, false);
    KyrCom->SetSedKUse(0, true);
    panel().ShowDetectorSelection();
    EXPECT_TRUE(panel().KyrBtn_DetecImage1->Down());
    EXPECT_EQ(KyrCom->GetDetectorSelect(), 0);
    EXPECT_TRUE(KyrCom->GetSedKUse(2));
    EXPECT_FALSE(KyrCom->GetSedKUse(0));
}

TEST_F(DualScanPage, TheAfcAndCenteringButtonsSetTheScreenManagersModes)
{
    panel().KyrBtn_AFCCross->Click();
    EXPECT_EQ(sm().AfcMode, 1);
    panel().KyrBtn_AFCNone->Click();
    EXPECT_EQ(sm().AfcMode, 2);
    // Surface is clicked last so that mode 0 is seen to replace 2 rather than merely being there
    // from the start.
    panel().KyrBtn_AFCSurface->Click();
    EXPECT_EQ(sm().AfcMode, 0);
    panel().KyrBtn_Panning->Click();
    EXPECT_EQ(sm().SemCenteringMode, 1);
    panel().KyrBtn_Linkinging->Click();
    EXPECT_EQ(sm().SemCenteringMode, 0);
}

TEST_F(DualScanPage, AnIntermediateVoltageBelowOneKilovoltPutsBothDetectorSelectionsOnLower)
{
    Form_TimeWaitMessage = new TForm_TimeWaitMessage();
    QStringList notices;
    // The hook stands in for the operator: it notes the message window's text and answers OK at
    // once, so no modal window holds up the test.
    testenv::dialogs().onModal = [&](QWidget* w) {
        if (w == Form_TimeWaitMessage)
            notices << Form_TimeWaitMessage->Label_Message->Caption();
        return mrOk;
    };
    TJSEMData data;
    // Puts both selections on the upper detector without running a click handler, so a later
    // change can be traced to the voltage.
    for (TKyrBtn* upper : { panel().KyrBtn_DetecImage2SEM, panel().KyrBtn_DetecImage2 })
        upper->setDown(true);
    for (TKyrBtn* lower : { panel().KyrBtn_DetecImage1SEM, panel().KyrBtn_DetecImage1 })
        lower->setDown(false);
    data.SetVInt(2.0);
    EXPECT_FALSE(panel().KyrBtn_DetecImage1SEM->Down()) << "at 1 kV and above the selection stays";
    data.SetVInt(0.5);
    EXPECT_TRUE(panel().KyrBtn_DetecImage1SEM->Down());
    EXPECT_TRUE(panel().KyrBtn_DetecImage1->Down());
    // One notice covers both selections, although two buttons changed.
    EXPECT_EQ(notices, QStringList { QStringLiteral("Detector is changed to Lower") });
    data.SetVInt(0.4);
    EXPECT_EQ(notices.size(), 1) << "both already on Lower: no second notice";
    // The hook refers to the local list and to the message window, so it goes before either of
    // them.
    testenv::dialogs().onModal = {};
    delete Form_TimeWaitMessage;
    Form_TimeWaitMessage = nullptr;
}

TEST_F(DualScanPage, OtherUnitsSwitchDetectorsAndTiltCorrectionThroughThePanelsOperations)
{
    TForm_KyrMainSub& p = panel();
    const QList<TKyrBtn*> fibs { p.KyrBtn_DetecImage1, p.KyrBtn_DetecImage2, p.KyrBtn_DetecImageAdd };
    const QList<TKyrBtn*> sems { p.KyrBtn_DetecImage1SEM, p.KyrBtn_DetecImage2SEM, p.KyrBtn_DetecImageAddSEM };
    // Runs downwards so that the loop ends on detector 0, which the showing of detector 2 below
    // must leave selected on the instrument.
    for (int d : { 2, 1, 0 }) {
        SCOPED_TRACE(d);
        SelectSideFibDetector(d);
        EXPECT_TRUE(fibs[d]->Down());
        EXPECT_EQ(KyrCom->GetDetectorSelect(), d) << "the instrument follows a selection";
        EXPECT_EQ(SideFibDetector(), d);
        SelectSideSemDetector(d);
        EXPECT_TRUE(sems[d]->Down());
        EXPECT_EQ(SideSemDetector(), d);
    }
    ShowSideFibDetector(2);
    EXPECT_TRUE(p.KyrBtn_DetecImageAdd->Down());
    EXPECT_EQ(KyrCom->GetDetectorSelect(), 0) << "showing leaves the instrument as it is";

    for (int mode : { 1, 2, 0 }) {
        SCOPED_TRACE(mode);
        // The return value tells whether the mode was changed: true for 1, 2 and 0 in turn, false
        // for the repeated 0 after the loop.
        EXPECT_TRUE(SelectSideTiltCorrection(mode));
        EXPECT_EQ(sm().AfcMode, mode);
    }
    EXPECT_FALSE(SelectSideTiltCorrection(0)) << "a mode already down is not set again";
    ShowSideTiltCorrection(2);
    EXPECT_TRUE(p.KyrBtn_AFCNone->Down());
    // Showing puts the button down but sets no mode: the manager still has the 0 selected in the
    // loop.
    EXPECT_EQ(sm().AfcMode, 0);
}
