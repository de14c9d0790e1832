// What the other windows ask of the maintenance window: the automatic-
// execution values, the user's program folder, the GMF parameters, the
// user's panel-dial tuning, the correction-map switches, the SEM condition
// display and the screen entry and leave.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/config/DebugSettings.h"
#include "autoproc/window/AutoProcPara.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "autoproc/window/FormAutoProc.h"
#include "columns/fib/FocusStigmaChecker.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "maintenance/utility/SystemBkup.h"
#include "platform/base/SettingsReader.h"
#include "platform/ftp/FtpClient.h"
#include "maintenance/utility/SEIDctrl.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/semcond/SemButtons.h"
#include "stage/StageZMapDlg.h"
#include "stage/StageZSettings.h"
#include "transfer/gas/FormMGSCtrl.h"

namespace
{

// Asks the window's getters, and the settings other modules read through it, and compares the
// answers with the file, the page's controls or shared objects such as KyrCom, ScreenManager and
// KyrSysInfo. Files and options that creation reads are put in place before make(); where a test
// changes one later, it calls the method that reads it in again. Some tests set a control's text
// or state and ask at once, since the page itself is the source of the value. Further windows kept
// in global pointers are deleted and their pointers nulled by the test that made them, because the
// next test runs in the same process.
class MainteServices : public MainteWindowFixture
{
protected:
    // Goes through the global MainteForm, so it can be used only between make() and the release of
    // the window. Callers use the result without a check, so a name has to be one of the page's
    // edits.
    static TEdit* edit(const char* name) { return MainteForm->ControlAs<TEdit>(name); }
};

TEST_F(MainteServices, TheAutomaticExecutionValuesAreReadAsThePageShowsThem)
{
    // The section and key texts must match what the window reads letter for letter, "Macthing
    // Evaluation Score" included. The file has to be there before make(), because the getters are
    // asked straight afterwards.
    testenv::writeFile(QStringLiteral("Data/AutoProcPara.ini"),
        "[ACB Parameter]\r\nACB Evaluation Score=85\r\nACB Target Value=50\r\nBrightness Value=30\r\n"
        "[Pattern Matching Parameter]\r\nMacthing Evaluation Score=72.5\r\n"
        "[Relay Point Parameter]\r\nACB Target SIM=40\r\nACB Target SEM=100\r\n"
        "[Auto Exec Option]\r\nSkip Error=1\r\nUse Base Height=1\r\n");
    TMainteForm& m = make();
    EXPECT_DOUBLE_EQ(m.GetAcbAdmissionLevel(), 85.0);
    EXPECT_EQ(m.GetMatchingAdmissionLevel(), 72) << "72.5 rounds to the even neighbour";
    // Percent x 255 / 100: 127.5 rounds to 128, 102 and 255 exactly.
    EXPECT_EQ(m.GetAcbTarget(), 128);
    EXPECT_EQ(m.GetRelayPointAcbTargetSIM(), 102);
    EXPECT_EQ(m.GetRelayPointAcbTargetSEM(), 255);
    // The brightness comes out as a tenth of the stored number: 30 in the file is 3.0 here, while
    // the scores above keep their scale.
    EXPECT_DOUBLE_EQ(m.GetBaseBrightness(), 3.0);
    EXPECT_TRUE(m.IsSkipError());
    EXPECT_TRUE(m.IsUseBaseHeight());
    // The file has no key for relative moving, so this is the value a missing entry gets.
    EXPECT_FALSE(m.IsRelativeMoving());
    // What the operator typed counts; a text that is no number reads as stored.
    edit("Edit_AcbEvaluationScore")->setText(QStringLiteral(" 70.0"));
    // The leading blank is part of the case: the page pads its numbers with blanks, so a padded
    // text still has to count as a number.
    EXPECT_DOUBLE_EQ(m.GetAcbAdmissionLevel(), 70.0);
    {
        // Unattended runs take the level the page shows.
        TFormAutoProc runs;
        // The 70 is so far no more than text in the edit, whose exit step has not run. An
        // unattended run that took the stored value would get 85 here.
        EXPECT_DOUBLE_EQ(runs.GetAcbAdmissionLevel(), 70.0);
    }
    edit("Edit_AcbEvaluationScore")->setText(QStringLiteral("abc"));
    // Falling back to 85 rather than 70 shows that reading the typed 70 did not store it.
    EXPECT_DOUBLE_EQ(m.GetAcbAdmissionLevel(), 85.0);
    m.ControlAs<TCheckBox>("CkBox_SkipError")->setChecked(false);
    // Like the edits, the box is read as it stands: the file said 1 when the window was made.
    EXPECT_FALSE(m.IsSkipError());
}

TEST_F(MainteServices, TheBaseHeightIsWrittenWhenMissingAndReadAsEntered)
{
    // This file lies in the home folder of the test, not under "Data" like the automatic-execution
    // values.
    const QString file = QDir(home).filePath(QStringLiteral("BaseHeight.ini"));
    TMainteForm& m = make();
    // The test wrote no such file, so the text found here was put there by the creation of the
    // window.
    EXPECT_EQ(IniFile(file).ReadString(QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"), QString()),
        QStringLiteral("0.000"));
    EXPECT_DOUBLE_EQ(m.GetBaseHeight(), 0.0);
    // The file is changed while the window exists; LoadBaseHeight() is the step that brings the
    // new value to the page.
    ASSERT_TRUE(IniFile(file).WriteString(QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"),
        QStringLiteral("  12.250")));
    m.LoadBaseHeight();
    EXPECT_DOUBLE_EQ(m.GetBaseHeight(), 12.25);
    // The blanks written in front of the number are gone from the text read back. What matters is
    // that loading has not put the 0.000 of a missing value over the 12.250.
    EXPECT_EQ(IniFile(file).ReadString(QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"), QString()),
        QStringLiteral("12.250"))
        << "a value there is kept";
}

TEST_F(MainteServices, TheStageZSettingsAreThePagesAndThePageFollowsThem)
{
    TMainteForm& m = make();
    auto* use = m.ControlAs<TCheckBox>("CkBox_UseBaseHeight");
    ASSERT_NE(use, nullptr);
    use->setChecked(false);
    edit("EditBaseHeightValue")->setText(QStringLiteral(" 7.25"));
    // The result tests false while the box is off, though 7.25 stands in the edit. With the box
    // on, the same call gives 7.25, so callers have to ask whether there is a height before using
    // it.
    EXPECT_FALSE(stagezsettings::BaseHeightInUse()) << "entered but not in use";
    use->setChecked(true);
    EXPECT_EQ(stagezsettings::BaseHeightInUse(), 7.25);
    m.CkBox_ZWarning->setChecked(true);
    EXPECT_TRUE(stagezsettings::ZWarning());

    // Set from elsewhere, the page shows it and stores what it stores.
    stagezsettings::SetZWarning(false);
    EXPECT_FALSE(m.CkBox_ZWarning->Checked());
    stagezsettings::SetUseBaseHeight(false);
    EXPECT_FALSE(use->isChecked());
    // Setting the value from outside has to reach the box and the stored parameters alike; a box
    // changed alone would leave AutoProcPara with the old answer.
    EXPECT_FALSE(m.AutoProcPara->GetUseBaseHeight());
    stagezsettings::SetBaseHeight(3.5);
    EXPECT_DOUBLE_EQ(m.GetBaseHeight(), 3.5);
    // The setter writes the text with three decimals, so 3.5 appears as 3.500.
    EXPECT_EQ(edit("EditBaseHeightValue")->text(), QStringLiteral("3.500"));
}

TEST_F(MainteServices, TheProgramFolderIsTheUsersOwnOnlyBelowLevelThree)
{
    TMainteForm& m = make();
    ASSERT_TRUE(m.UserTable);
    const QString own = QDir(testenv::root()).filePath(QStringLiteral("Own"));
    // The record has to be posted before the folder is asked for. Its own UserLevel stays 1
    // through all cases below.
    m.UserTable->Append();
    m.UserTable->FieldByName(QStringLiteral("UserID")).SetAsInteger(42);
    m.UserTable->FieldByName(QStringLiteral("UserName")).SetAsString(QStringLiteral("ann"));
    m.UserTable->FieldByName(QStringLiteral("Password")).SetAsString(QStringLiteral("pw"));
    m.UserTable->FieldByName(QStringLiteral("UserLevel")).SetAsInteger(1);
    m.UserTable->FieldByName(QStringLiteral("ProgDataPath")).SetAsString(own);
    m.UserTable->Post();
    const QString common = KyrSysInfo->GetHomePath();
    // User 42 has a folder, user 7 has no record. Levels 1 and 2 give user 42 the own folder,
    // level 3 gives the common one in spite of the record, and user 7 gets the common one at level
    // 1 because nothing is found.
    const struct {
        uint8_t level;
        int32_t id;
        QString expected;
    } cases[] = { { 1, 42, own }, { 2, 42, own }, { 3, 42, common }, { 1, 7, common } };
    for (const auto& c : cases) {
        // The level that decides is that of the present login, not the one in the record: only
        // this value differs between the first three cases.
        KyrSysInfo->UserLevel = c.level;
        EXPECT_EQ(m.GetUserProgDataPath(c.id), c.expected) << int(c.level) << " " << c.id;
    }
}

TEST_F(MainteServices, GMFParametersShowWhenTheMatchingUsesGMFAndGiveTheScanControlItsAcceptance)
{
    // MatchingType=1 stays in the file for the whole test, so the later change of the selection to
    // 0 can come only from the matching setting. The x stands for an entry that cannot be read as
    // a number.
    testenv::writeFile(QStringLiteral("Data/GMFparam.ini"),
        "[GMF_PARAM]\r\nAcceptance=75\r\nCertainty=x\r\nMatchingType=1\r\nUseGMF=1\r\n");
    patternMatch(1);
    TMainteForm& m = make();
    EXPECT_DOUBLE_EQ(m.GmfParam(QStringLiteral("Acceptance")), 75.0);
    EXPECT_DOUBLE_EQ(m.GmfParam(QStringLiteral("Certainty")), 90.0) << "a value that is no number keeps its default";
    EXPECT_EQ(m.RGSelectMatching->ItemIndex(), 1);
    // The control is handed over as an argument, so a local one serves and the application's own
    // scan control is not touched.
    TAxScanForm control;
    m.ApplyGmfParameters(&control);
    EXPECT_DOUBLE_EQ(control.MatchingPassLevel, 75.0);
    m.ApplyMatchingSetting();
    EXPECT_TRUE(IsVclVisible(m.PanelGMFParam));

    patternMatch(0);
    // The setting was changed under an existing window, so it has to be applied again before the
    // selection follows it.
    m.ApplyMatchingSetting();
    EXPECT_EQ(m.RGSelectMatching->ItemIndex(), 0) << "correlation only";
}

TEST_F(MainteServices, TheUsersDialTuningIsLoadedAtLoginAndItsIonFocusTableSentForDialZero)
{
    QString row;
    // Builds "1,2,...,32", so entry i holds i + 1. Every entry differs, and a table that is
    // shifted or cut short shows at its ends.
    for (int i = 0; i < 32; ++i)
        row += QString::number(i + 1) + (i < 31 ? QStringLiteral(",") : QString());
    // An engineer's data folder is the maintenance folder.
    testenv::writeFile(QStringLiteral("Data/MainteData/KyrUserData.ini"),
        QStringLiteral("[DIAL_GAIN]\r\nTABLE0=%1\r\nTABLE1=1,2,3\r\n").arg(row).toLatin1());
    TMainteForm& m = make();
    KyrSysInfo->UserLevel = 3;
    // Drops the calls made while the window was created, so that what is recorded from here on
    // belongs to the login.
    sim().clearCalls();
    m.ApplyLoginSettings();
    // Index 31 is the last entry and holds 32. Tables 1 and 2 below get the base table whole: a
    // row of three numbers is not filled up with base values.
    EXPECT_EQ(m.DialTuneTables[0][31], 32);
    EXPECT_EQ(m.DialTuneTables[1], TMainteForm::DialTuneBaseTable) << "a table that is not 32 entries";
    EXPECT_EQ(m.DialTuneTables[2], TMainteForm::DialTuneBaseTable) << "a missing table";
    TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    // Dial zero selects table 0, and both the normal and the wide table of the ion scan control
    // take it.
    EXPECT_EQ(fib->DialTableNormal, m.DialTuneTables[0]);
    EXPECT_EQ(fib->DialTableWide, m.DialTuneTables[0]);
    std::vector<int32_t> sent;
    KyrCom->GetDialTuneTable(0, sent);
    ASSERT_EQ(sent.size(), 32u);
    EXPECT_EQ(sent[0], 1);
    EXPECT_EQ(sent[31], 32);
}

TEST_F(MainteServices, TheMapSwitchBoxesFollowTheMapsAndAClickSwitchesItsMap)
{
    TMainteForm& m = make();
    // The Z map window is made after the maintenance window and its R counterpart is not made at
    // all, so the boxes have to cope with either being absent.
    CreateForm(FormZmap);
    FormZmap->SetCorrectWhenMove(true);
    m.ShowCorrectionMapSwitches();
    EXPECT_TRUE(m.CheckBoxZmap->isChecked());
    EXPECT_FALSE(m.CheckBoxRmap->isChecked()) << "no R map window: the box stays";
    m.CheckBoxZmap->setChecked(false);
    EXPECT_FALSE(FormZmap->GetCorrectWhenMove());
    delete FormZmap;
    // The boxes look for the map window through this global pointer; left set, it would lead later
    // code to a deleted window.
    FormZmap = nullptr;
}

TEST_F(MainteServices, TheSemConditionButtonOfThePresentConditionGoesDown)
{
    TMainteForm& m = make();
    // For indices 10 to 15 the button is the index less 9: 12 gives button 3, 15 gives 6 and 10
    // gives 1. Index 16 would give 7, beyond the six buttons, and falls back to button 1.
    const struct {
        uint8_t index;
        int button;
    } cases[] = { { 12, 3 }, { 15, 6 }, { 16, 1 }, { 10, 1 } };
    for (const auto& c : cases) {
        ScreenManager->GetEbScanCtrl()->CurrentIndex = c.index;
        m.ShowSemCondition();
        EXPECT_TRUE(SemButton(&m, c.button, false)->Down()) << int(c.index);
    }
    // The main window's condition-changed message refreshes this window too.
    ScreenManager->GetEbScanCtrl()->CurrentIndex = 14;
    // The handler is called directly, as if the message had come in. Index 14 is button 5, which
    // none of the cases above pressed, so a window that was not refreshed would fail.
    Form_KyrMain->WMUser200();
    EXPECT_TRUE(SemButton(&m, 5, false)->Down());
}

TEST_F(MainteServices, LeavingTheWindowAbortsTheSequencesAndStopsTheAlignmentJogs)
{
    TMainteForm& m = make();
    auto* start = m.ControlAs<TKyrBtn>("KyrBtn_Start_ASEMProbe");
    // The states are set directly rather than by running a sequence, so the test covers the
    // leaving steps alone. Both leave calls run before the checks, which therefore do not tell
    // which of the two cleared what.
    start->setDown(true);
    m.Timer_AlignerJog->setEnabled(true);
    m.Timer_OptAdjust->setEnabled(true);
    m.ImageMarkStep = true;
    m.LeaveScreenPage();
    m.LeaveAlignPage();
    EXPECT_FALSE(start->Down());
    EXPECT_FALSE(m.Timer_AlignerJog->enabled());
    EXPECT_FALSE(m.Timer_OptAdjust->enabled());
    EXPECT_FALSE(m.ImageMarkStep);
}

TEST_F(MainteServices, OnlyTheOpticsSEMOpticsAndStagePagesAreCameraPages)
{
    TMainteForm& m = make();
    // The three camera pages are listed in full; the Security and GMF pages stand for the rest.
    const struct {
        TTabSheet* page;
        bool camera;
    } cases[] = { { m.TabOptics, true }, { m.TabSheet_SEMOptics, true }, { m.TabStage, true },
        { m.TabSecurity, false }, { m.TabSheet_GMF, false } };
    for (const auto& c : cases) {
        m.PageMainte->setActivePage(c.page);
        EXPECT_EQ(m.ShowsCameraPage(), c.camera) << c.page->objectName().toStdString();
    }
}

TEST_F(MainteServices, TheCreationHandsTheStageAndSEMSettingsOnAndShowsTheAdjustmentRecords)
{
    testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"),
        "[STAGE]\r\nZ_WARNING_ON=1\r\nZ_WARNING_HEIGHT=7.5\r\nZ_SPEED_FAST=600\r\n"
        "[SEM_ADJUST]\r\nSEM_HOWMANY_BUTTON=3\r\n"
        "[OPT_ADJUST]\r\nDAILY_FOCUS=2026/01/02\r\nIONPOS_APNO=5\r\n"
        "[OPT_CL_EXT]\r\nEXT_DIFFERENCE=0.25\r\n");
    TMainteForm& m = make();
    // The one key Z_WARNING_ON switches both confirmations on, this one and the one for the
    // position memory.
    EXPECT_TRUE(KyrCom->GetUpConfirm());
    EXPECT_TRUE(KyrCom->GetUpConfirmPosiMemo());
    EXPECT_DOUBLE_EQ(KyrCom->GetZWarningHeight(), 7.5);
    EXPECT_EQ(KyrCom->GetZSpeed(), 600);
    // The file sets the fast speed but no slow one.
    EXPECT_EQ(KyrCom->GetZSlowSpeed(), 8) << "the default";
    EXPECT_EQ(ScreenManager->BeamCtrl->SemButtonCount, 3);
    EXPECT_EQ(GetCaption(m.Control(QStringLiteral("Label_DailyFocusDate"))), QStringLiteral("2026/01/02"));
    EXPECT_EQ(m.ControlAs<TSpinEdit>("SpinEdit_IonPosApNo")->Value(), 5);
    // The number is set right-aligned in eight characters with three decimals: three blanks and
    // 0.250.
    EXPECT_EQ(GetCaption(m.Control(QStringLiteral("Label_ExtOffset"))), QStringLiteral("   0.250"));
}

TEST_F(MainteServices, ASEMButtonCountOutsideOneToSixShowsFive)
{
    testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"), "[SEM_ADJUST]\r\nSEM_HOWMANY_BUTTON=9\r\n");
    make();
    // A count out of range is replaced by the default and not cut to the nearest limit, which
    // would be 6 for the 9 in the file.
    EXPECT_EQ(ScreenManager->BeamCtrl->SemButtonCount, 5);
}

// A Z speed past 32 bits became the default without a word, and a button
// count outside 1 to 6 was named in a wording of its own: both are refused
// in the settings' one wording, and the defaults go on.
TEST_F(MainteServices, AStageSpeedPastItsRangeAndAButtonCountOutsideItsRangeAreRefusedByName)
{
    const QString path = testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"),
        "[STAGE]\r\nZ_SPEED_FAST=99999999999\r\n[SEM_ADJUST]\r\nSEM_HOWMANY_BUTTON=7\r\n");
    QStringList said;
    // The sink keeps a reference to the local list, so it has to be taken out again before that
    // list goes. It must be in place before make(), as the settings are read during the creation.
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    make();
    SetSettingRefusalSink({});
    EXPECT_EQ(KyrCom->GetZSpeed(), 800);
    EXPECT_EQ(ScreenManager->BeamCtrl->SemButtonCount, 5);
    // The message shows the path with the platform's separators, so the expected text has to be
    // built from the converted path.
    const QString shown = QDir::toNativeSeparators(path);
    // Only the count's message names limits; the speed's says "a whole number", although
    // 99999999999 lies past the 2147483647 that 32 bits hold. The list is searched, not compared
    // whole, so other refusals do not disturb the test.
    EXPECT_TRUE(said.contains(QStringLiteral("Settings file %1, section [STAGE], key Z_SPEED_FAST: \"99999999999\" is "
                                             "outside its range (a whole number); the value used is 800.")
                                  .arg(shown)))
        << said.join('\n').toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Settings file %1, section [SEM_ADJUST], key SEM_HOWMANY_BUTTON: \"7\" is "
                                             "outside its range (a whole number from 1 to 6); the value used is 5.")
                                  .arg(shown)))
        << said.join('\n').toStdString();
}

} // namespace

TEST_F(MainteServices, SystemBackUpPreparesTheBackupAndTheWindowsWaitForItsClose)
{
    TMainteForm& m = make();
    login(4);
    // The backup window must exist before the button is pressed, since the maintenance window
    // finds it through this global pointer.
    FormBkup = new TFormBkup();
    ASSERT_TRUE(enabled("KyrBtnBackUp")) << "the button's function is provided";
    qobject_cast<TKyrBtn*>(w("KyrBtnBackUp"))->OnClick(w("KyrBtnBackUp"));
    // The reference ends with the backup window, so all checks on the engine come before the
    // delete below.
    TSystemBkup& engine = *FormBkup->SystemBkup;
    EXPECT_EQ(engine.Ftp().Host, KyrCom->GetIpAddress());
    EXPECT_EQ(engine.Ftp().UserID, QStringLiteral("super"));
    EXPECT_EQ(engine.RemoteRoot(), QStringLiteral("/h0/kyr_v4/data/"));
    EXPECT_TRUE(QFile::exists(engine.LocalRoot() + QStringLiteral("SystemBkup.ini")));
    EXPECT_TRUE(FormBkup->isVisible());
    // The backup window is not run as a modal loop: the click returns, and the two other windows
    // are disabled instead. They stay locked until the close handler enables them again.
    EXPECT_FALSE(m.isEnabled());
    EXPECT_FALSE(Form_KyrMain->isEnabled());
    FormBkup->KyrBtnCloseClick(FormBkup->KyrBtnClose);
    EXPECT_FALSE(FormBkup->isVisible());
    EXPECT_TRUE(m.isEnabled());
    EXPECT_TRUE(Form_KyrMain->isEnabled());
    delete FormBkup;
    FormBkup = nullptr;
}

TEST_F(MainteServices, TheFocusStigmaStepBorrowsTheCheckersPanelAndGivesItBack)
{
    FocusStigCheckDlg = new TFocusStigCheckDlg();
    QWidget* panel = FocusStigCheckDlg->Panel_DialogMain;
    {
        TMainteForm& m = make();
        m.PageControl_AdjustItem->setActivePage(m.TabSheet_FocusStigManual);
        // The change handler is what moves the panel, so it is called by hand after each page
        // selection.
        m.PageControl_AdjustItemChange(m.PageControl_AdjustItem);
        EXPECT_EQ(panel->parentWidget(), m.Panel_FocusStigManual);
        m.PageControl_AdjustItem->setActivePage(m.TabSheet_FocusStigAuto);
        m.PageControl_AdjustItemChange(m.PageControl_AdjustItem);
        EXPECT_EQ(panel->parentWidget(), FocusStigCheckDlg);
        // Borrowed when the window goes: the panel goes home, not with it.
        m.PageControl_AdjustItem->setActivePage(m.TabSheet_FocusStigManual);
        m.PageControl_AdjustItemChange(m.PageControl_AdjustItem);
        // Qt deletes child widgets with their parent, so the window has to hand the panel back
        // before it goes. Otherwise the pointer checked below would lead to a deleted widget.
        freeWindow();
    }
    EXPECT_EQ(panel->parentWidget(), FocusStigCheckDlg);
    delete FocusStigCheckDlg;
    FocusStigCheckDlg = nullptr;
}
