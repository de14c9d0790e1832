/*
 * Checks how TKyrSysInfo finds the program, data and home folders, keeps them with the application
 * values in KyrSysInfo.ini, and hands them to the process through environment variables. A start
 * reads both the environment and the file, so a test that plays a new process must first unset
 * what an earlier instance exported. The appvalues functions work either on a given instance or on
 * the shared KyrSysInfo pointer, which may be null. The later tests move the home folder with
 * SetHomePath, while scripted dialog answers and a test clock stand in for the operator and the
 * copy window.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/EGunValues.h"
#include "foundation/config/FormSysDataCopy.h"
#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"

namespace
{

// Gives the text as it lies on disk, past IniFile, so that key order and line ends can be compared
// too.
QString iniText(const QString& path)
{
    return QString::fromUtf8(testenv::readFile(path));
}

using SysInfoTest = ConfigurationTest;

} // namespace

// The file is compared as a whole, so a new key, another order or another default shows up here.
// The file holds the folders in relative form, while the getters and the environment give them as
// full paths.
TEST_F(SysInfoTest, AFirstStartWritesEveryKeyBesideTheProgramFolderAndExportsTheFolders)
{
    TKyrSysInfo info;
    const QString data = rootPath("Data");
    EXPECT_EQ(info.SettingsFileName(), data + "/KyrSysInfo.ini");
    // The folders under the root are stored relative to it.
    EXPECT_EQ(iniText(info.SettingsFileName()),
        "[SYS_INFO]\r\nKyrExecPath=bin\r\nKyrDataPath=Data\r\nKyrHomePath=Data"
        "\r\n[APP_INFO]\r\nImageTable=ImageTable.db\r\nAlignAngle=0\r\nEGunEmiOffset=2.5\r\nOffsetX=0\r\n"
        "OffsetY=0\r\nOffsetZ=0\r\nOffsetR=0\r\nStoreImageType=2\r\n");
    EXPECT_EQ(info.GetExecPath(), rootPath("bin"));
    EXPECT_EQ(info.GetDataPath(), data);
    EXPECT_EQ(info.GetHomePath(), data);
    EXPECT_EQ(appvalues::EGunEmiOffset(info), 2.5);
    EXPECT_EQ(appvalues::StoreImageType(info), 2);
    EXPECT_EQ(env("KyrExecPath"), rootPath("bin"));
    EXPECT_EQ(env("KyrDataPath"), data);
    EXPECT_EQ(env("KyrHomePath"), data);
    EXPECT_FALSE(info.LoggedIn);
    EXPECT_EQ(info.UserName, "Non Name");
    EXPECT_EQ(info.UserId, -1);
}

// A root copied after its first start uses its own folders, never the
// original's; a folder stored outside the root stays where it is.
TEST_F(SysInfoTest, ACopiedRootUsesItsOwnFolders)
{
    {
        TKyrSysInfo first;
        appvalues::SetImageTable(first, rootPath("Data/Images/Mine.db"));
    }
    EXPECT_TRUE(iniText(rootPath("Data/KyrSysInfo.ini")).contains("ImageTable=Data/Images/Mine.db\r\n"));
    const QString copy = rootPath("../copy-of-root");
    QDir().mkpath(copy + "/Data");
    ASSERT_TRUE(QFile::copy(rootPath("Data/KyrSysInfo.ini"), copy + "/Data/KyrSysInfo.ini"));
    // Kept so that the original root can be put back once the copy has been tried.
    const QByteArray original = qgetenv("KYR_ROOT");
    qputenv("KYR_ROOT", copy.toUtf8());
    // A new process of the copy: nothing exported by the first start.
    for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
        qunsetenv(name);
    {
        TKyrSysInfo moved;
        EXPECT_EQ(moved.GetHomePath(), QDir::cleanPath(copy + "/Data"));
        EXPECT_EQ(moved.GetDataPath(), QDir::cleanPath(copy + "/Data"));
        EXPECT_EQ(moved.GetExecPath(), QDir::cleanPath(copy + "/bin"));
        EXPECT_EQ(appvalues::ImageTable(moved), QDir::cleanPath(copy + "/Data/Images/Mine.db"));
    }
    // The root is put back and the exports of the moved instance are dropped, so that the last
    // instance is guided by the file written below and not by the copy.
    qputenv("KYR_ROOT", original);
    for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
        qunsetenv(name);
    QDir(copy).removeRecursively();
    testenv::writeFile("Data/KyrSysInfo.ini", "[SYS_INFO]\r\nKyrHomePath=/srv/shared/kyr\r\n");
    EXPECT_EQ(TKyrSysInfo().GetHomePath(), "/srv/shared/kyr");
}

// A Windows path is laid under the test root without its drive, so C:\Kyr\Exec becomes Kyr/Exec
// there. The home folder is then the Data folder beside the program folder, Kyr/Data, and the
// settings file is created in it.
TEST_F(SysInfoTest, KyrExecPathNamesTheProgramFolderAndTheProcessStaysWhereItIs)
{
    // The folder must exist before the start; the next test shows the start failing without it.
    QDir().mkpath(rootPath("Kyr/Exec"));
    qputenv("KyrExecPath", "C:\\Kyr\\Exec");
    // Taken before the construction, to show that the constructor does not change the working
    // folder of the process.
    const QString before = QDir::currentPath();
    TKyrSysInfo info;
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(info.GetExecPath(), rootPath("Kyr/Exec"));
    EXPECT_EQ(info.GetHomePath(), rootPath("Kyr/Data"));
    EXPECT_TRUE(QFile::exists(rootPath("Kyr/Data/KyrSysInfo.ini")));
}

TEST_F(SysInfoTest, AMissingFolderInKyrExecPathStopsTheStartWithAnInputOutputError)
{
    qputenv("KyrExecPath", "C:\\Nowhere\\Exec");
    EXPECT_THROW(TKyrSysInfo(), EInOutError);
}

// The settings file is written here under a lower-case name and must still be found. Text that is
// no number gives the default on reading: "abc" reads as 0 and "x" as 2, while "1.5" is taken as
// it is.
TEST_F(SysInfoTest, StoredKeysStayAsTheyAreAndValuesThatDoNotConvertTakeTheirDefaults)
{
    testenv::writeFile("Data/kyrsysinfo.ini",
        "[SYS_INFO]\r\nKyrHomePath=C:\\KYR\\Data\r\n[APP_INFO]\r\nAlignAngle=abc\r\nStoreImageType=x\r\n"
        "OffsetX=1.5\r\n");
    TKyrSysInfo info;
    EXPECT_EQ(info.GetHomePath(), rootPath("KYR/Data"));
    EXPECT_EQ(appvalues::AlignAngle(info), 0.0);
    EXPECT_EQ(appvalues::StoreImageType(info), 2);
    EXPECT_EQ(appvalues::OffsetX(info), 1.5);
    const IniFile ini(info.SettingsFileName());
    // The default is used for reading only; the stored text is not replaced by it.
    EXPECT_EQ(ini.ReadString("APP_INFO", "AlignAngle", ""), "abc");
    // A key that was absent is added at the start, even to a file that already exists.
    EXPECT_EQ(ini.ReadString("SYS_INFO", "KyrDataPath", ""), "Data");
}

// Blanks alone count as empty too, as the two spaces after KyrDataPath show. An empty path taken
// literally would make later file names relative to the working folder.
TEST_F(SysInfoTest, AnEmptyPathKeyCountsAsUnsetAndIsNeverTheWorkingFolder)
{
    testenv::writeFile("Data/KyrSysInfo.ini", "[SYS_INFO]\r\nKyrExecPath=\r\nKyrDataPath=  \r\nKyrHomePath=\r\n");
    testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=0\r\n");
    TKyrSysInfo info;
    EXPECT_EQ(info.GetHomePath(), rootPath("Data"));
    EXPECT_EQ(info.GetDataPath(), rootPath("Data"));
    EXPECT_EQ(info.GetExecPath(), rootPath("bin"));
    EXPECT_EQ(env("KyrHomePath"), rootPath("Data"));
    EXPECT_EQ(env("KyrExecPath"), rootPath("bin"));
    LoadDebugSettings(info.GetHomePath());
    EXPECT_EQ(GetHardState(), kHardReal); // the hardware setting of the data location, not a default
    // The fallback "?" tells an absent key from an empty one: the result "" means that the key is
    // still there and was left empty.
    EXPECT_EQ(IniFile(info.SettingsFileName()).ReadString("SYS_INFO", "KyrHomePath", "?"), "");
}

TEST_F(SysInfoTest, TheProgramFolderWrittenAndExportedExistsAndASecondInstanceWorks)
{
    TKyrSysInfo first;
    EXPECT_TRUE(QFileInfo(first.GetExecPath()).isDir());
    EXPECT_TRUE(QFileInfo(env("KyrExecPath")).isDir());
    // Built while the first instance is alive and its folders are exported, so it starts from the
    // file and the environment that the first one left.
    TKyrSysInfo second;
    EXPECT_EQ(second.GetExecPath(), first.GetExecPath());
    EXPECT_EQ(second.GetHomePath(), first.GetHomePath());
    EXPECT_EQ(second.SettingsFileName(), first.SettingsFileName());
}

// OffsetR serves as a marker. It is changed in the file behind the instance's back, so it keeps
// its 7 only as long as no setter writes.
TEST_F(SysInfoTest, ASetterWritesTheApplicationValuesOnlyWhenTheValueChanges)
{
    TKyrSysInfo info;
    IniFile ini(info.SettingsFileName());
    ASSERT_TRUE(ini.WriteString("APP_INFO", "OffsetR", "7")); // by hand, after the start
    // Both values equal those already held, so neither call may touch the file.
    appvalues::SetAlignAngle(info, 0);
    appvalues::SetImageTable(info, "ImageTable.db");
    EXPECT_EQ(ini.ReadString("APP_INFO", "OffsetR", ""), "7");
    // A real change writes the application values together from memory, where OffsetR is still 0.
    // The 7 put in by hand is therefore lost.
    appvalues::SetAlignAngle(info, 1.25);
    EXPECT_EQ(ini.ReadString("APP_INFO", "AlignAngle", ""), "1.25");
    EXPECT_EQ(ini.ReadString("APP_INFO", "OffsetR", ""), "0");
    appvalues::SetStoreImageType(info, 0);
    EXPECT_EQ(ini.ReadInteger("APP_INFO", "StoreImageType", -1), 0);
}

// The application values reached through their own headers are those of the
// shared instance, stored in its file; without one they read as a missing key
// would and a setter stores nothing.
TEST_F(SysInfoTest, TheSharedApplicationValuesAreTheSharedInstancesAndItsDefaultsWithoutOne)
{
    // The calls below that name no instance go through this pointer. The test creates the object
    // itself and deletes it further down.
    KyrSysInfo = new TKyrSysInfo();
    appvalues::SetAlignAngle(12.5);
    appvalues::SetOffsetX(1.5);
    appvalues::SetOffsetY(-2.25);
    appvalues::SetOffsetZ(0.125);
    appvalues::SetEGunEmiOffset(3.75);
    appvalues::SetImageTable("Other.db");
    appvalues::SetStoreImageType(0);
    // A separate instance takes its values from the file, so these checks prove that the setters
    // stored them and did not merely keep them in memory.
    const TKyrSysInfo reread;
    EXPECT_EQ(appvalues::AlignAngle(reread), 12.5);
    EXPECT_EQ(appvalues::OffsetX(reread), 1.5);
    EXPECT_EQ(appvalues::EGunEmiOffset(reread), 3.75);
    EXPECT_EQ(appvalues::ImageTable(reread), "Other.db");
    EXPECT_EQ(appvalues::StoreImageType(reread), 0);
    EXPECT_EQ(appvalues::OffsetY(), -2.25);
    EXPECT_EQ(appvalues::OffsetZ(), 0.125);

    delete KyrSysInfo;
    // The pointer must be cleared after the delete, because the functions below tell from it
    // whether an instance exists.
    KyrSysInfo = nullptr;
    appvalues::SetAlignAngle(7.0);
    appvalues::SetImageTable("None.db");
    EXPECT_EQ(appvalues::AlignAngle(), 0.0);
    EXPECT_EQ(appvalues::OffsetX(), 0.0);
    EXPECT_EQ(appvalues::OffsetY(), 0.0);
    EXPECT_EQ(appvalues::OffsetZ(), 0.0);
    EXPECT_EQ(appvalues::EGunEmiOffset(), 2.5);
    // Empty, and not the ImageTable.db that a first start writes to the file.
    EXPECT_EQ(appvalues::ImageTable(), QString());
    EXPECT_EQ(appvalues::StoreImageType(), 2);
    // A new instance still reads 12.5, so the 7.0 set without a shared instance never reached the
    // file.
    EXPECT_EQ(appvalues::AlignAngle(TKyrSysInfo()), 12.5);
}

// GetUserLevel gives the effective level and UserLevel the one given at login. With the edit
// switch on, level 1 counts as 2 while UserLevel stays 1; level 3 stays 3, so the switch raises a
// low level but does not reduce a higher one.
TEST_F(SysInfoTest, LogoutClearsTheUserAndTheEffectiveLevelFollowsTheProcessEditSwitch)
{
    // Creating the main window also provides the shared instance, which the next line makes sure
    // of before it is used.
    CreateForm(Form_KyrMain);
    ASSERT_NE(KyrSysInfo, nullptr);
    KyrSysInfo->Login("alice", 7, 1);
    EXPECT_EQ(KyrSysInfo->GetUserLevel(), 1);
    KyrAccessCtrl->SetEnabled("Process Data/Program Data Edit", true);
    EXPECT_EQ(KyrSysInfo->GetUserLevel(), 2);
    EXPECT_EQ(KyrSysInfo->UserLevel, 1);
    KyrSysInfo->Login("bob", 8, 3);
    EXPECT_EQ(KyrSysInfo->GetUserLevel(), 3);
    KyrSysInfo->Logout();
    EXPECT_EQ(KyrSysInfo->UserName, "Non Name");
    EXPECT_EQ(KyrSysInfo->UserId, -1);
    EXPECT_EQ(KyrSysInfo->UserLevel, 0);
}

// Nothing but the creation of the main window happens here, so the folders below must be set, and
// the database folder made, by that step.
TEST_F(SysInfoTest, TheMainWindowPointsTheDatabaseScreensAndLogAtTheSharedFolders)
{
    CreateForm(Form_KyrMain);
    EXPECT_EQ(KyrDataBaseFolder(), rootPath("Data/DBase"));
    EXPECT_TRUE(QDir(rootPath("Data/DBase")).exists());
    EXPECT_EQ(ScreensHomePath(), rootPath("Data"));
    EXPECT_EQ(OperationLogFolder(), rootPath("Data"));
}

// ---- moving the common data location

namespace
{

// Starts each test with an operator logged in at level 3 and the login button down, so that a test
// can see whether moving the location undoes the login. The main window comes first because the
// shared instance used in the last step of SetUp comes with it.
class HomePathTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        CreateForm(Form_KyrMain);
        CreateForm(StartupForm);
        CreateForm(FormSysDataCopy);
        StartupForm->BtnLogin->setDown(true);
        StartupForm->LoggedIn = true;
        KyrSysInfo->Login("alice", 1, 3);
    }
    void TearDown() override
    {
        FormSysDataCopy = nullptr;
        ConfigurationTest::TearDown();
    }
    // Plays the copy window: it shows, the copy starts a second later, and
    // the operator presses OK.
    void operatorConfirmsCopy()
    {
        // The handler only runs when a window is shown modally, so it must be installed before
        // SetHomePath is called. It reads FormSysDataCopy at that moment, after RestartOnly has
        // been decided.
        testenv::dialogs().onModal = [](QWidget* w) {
            w->show();
            // Advancing the test clock by 1000 ms lets the waiting copy run before OK is pressed.
            // In the restart-only case there is no copy to wait for.
            if (!FormSysDataCopy->RestartOnly)
                testenv::clock().advance(1000);
            FormSysDataCopy->KyrBtnOK->Click();
            return FormSysDataCopy->ModalResult();
        };
    }
    // Reads the file afresh, so it shows what the next start will find and not what the instance
    // holds in memory.
    QString location() const
    {
        return IniFile(KyrSysInfo->SettingsFileName()).ReadString("SYS_INFO", "KyrHomePath", "");
    }
};

} // namespace

TEST_F(HomePathTest, TheCurrentLocationChangesNothing)
{
    // Naming the folder already in use must end before the question and the logout, so no dialog
    // appears and the operator stays logged in.
    KyrSysInfo->SetHomePath(rootPath("Data"));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_TRUE(StartupForm->BtnLogin->Enabled());
    EXPECT_TRUE(KyrSysInfo->LoggedIn);
}

TEST_F(HomePathTest, ACompleteCopyMovesLocationAliasAndEnvironmentAndLocksTheLogin)
{
    testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nOM CCD=1\r\n");
    testenv::writeFile("Data/Optics/FIB/Cond.ini", "x");
    // Entries beginning with a dot are treated by kind: the folder .cache is left out, while the
    // file .hidden is copied.
    testenv::writeFile("Data/.cache/skip.txt", "x");
    testenv::writeFile("Data/.hidden", "kept");
    // An older file of the same name waits at the target and must be overwritten by the copy.
    testenv::writeFile("New/Option.ini", "old");
    // Answers the question whether to copy; the handler installed next plays the copy window that
    // follows.
    testenv::dialogs().answer(mrYes);
    operatorConfirmsCopy();

    KyrSysInfo->SetHomePath(rootPath("New"));

    EXPECT_EQ(testenv::dialogs().texts().first(), "Copy Data to the New Common Location ?");
    EXPECT_TRUE(FormSysDataCopy->CopySucceeded);
    EXPECT_EQ(FormSysDataCopy->KyrLabelMessage->Caption(), "Completed ! ");
    // After a complete copy the getter, the settings file, the environment and the database folder
    // must agree. One left behind would keep part of the program on the old data.
    EXPECT_EQ(KyrSysInfo->GetHomePath(), rootPath("New"));
    EXPECT_EQ(location(), "New");
    EXPECT_EQ(env("KyrHomePath"), rootPath("New"));
    EXPECT_EQ(KyrDataBaseFolder(), rootPath("New/DBase"));
    EXPECT_EQ(testenv::readFile(rootPath("New/Option.ini")), "[KYR OPTION]\r\nOM CCD=1\r\n");
    EXPECT_TRUE(QFile::exists(rootPath("New/Optics/FIB/Cond.ini")));
    EXPECT_TRUE(QFile::exists(rootPath("New/.hidden")));
    EXPECT_FALSE(QDir(rootPath("New/.cache")).exists());
    // The operator is logged out and cannot log in again in this run, so work does not go on with
    // what was loaded from the old folder.
    EXPECT_FALSE(KyrSysInfo->LoggedIn);
    EXPECT_FALSE(StartupForm->BtnLogin->Enabled());
    EXPECT_TRUE(Form_KyrMain->SPB_StartupSp->Down());
}

TEST_F(HomePathTest, AFailedCopyNamesEveryFileLeftBehindAndKeepsTheOldLocation)
{
    testenv::writeFile("Data/a.txt", "a");
    testenv::writeFile("Data/Sub/b.txt", "b");
    testenv::writeFile("Data/c.txt", "c");
    // A file named Sub stands where the folder must go, so nothing below Data/Sub can be copied.
    // The list names the folder once and not b.txt within it.
    testenv::writeFile("New/Sub", "a file where the folder must go");
    QDir().mkpath(rootPath("New/c.txt/inside")); // a folder where the file must go
    testenv::dialogs().answer(mrYes);
    operatorConfirmsCopy();

    KyrSysInfo->SetHomePath(rootPath("New"));

    EXPECT_FALSE(FormSysDataCopy->CopySucceeded);
    EXPECT_EQ(FormSysDataCopy->KyrLabelMessage->Caption(), "Error Occured ! ");
    // Compared as a list, so the order counts as well, and a.txt, which was copied, must not be in
    // it.
    EXPECT_EQ(FormSysDataCopy->FailedFiles, (QStringList { rootPath("Data/Sub"), rootPath("Data/c.txt") }));
    const QString report = testenv::dialogs().texts().last();
    EXPECT_TRUE(report.contains(rootPath("Data/Sub"))) << report.toStdString();
    EXPECT_TRUE(report.contains(rootPath("Data/c.txt")));
    EXPECT_EQ(testenv::readFile(rootPath("New/a.txt")), "a"); // the copy went on
    // The location changes only after a complete copy. Here the getter, the file, the environment
    // and the database folder must all still name the old one.
    EXPECT_EQ(KyrSysInfo->GetHomePath(), rootPath("Data"));
    EXPECT_EQ(location(), "Data");
    EXPECT_EQ(env("KyrHomePath"), rootPath("Data"));
    EXPECT_EQ(KyrDataBaseFolder(), rootPath("Data/DBase"));
}

// A folder copied into itself could meet its own output on the way. The target is therefore
// refused even though the operator said yes, and a.txt does not appear in it.
TEST_F(HomePathTest, ATargetInsideTheCurrentLocationIsRefusedWithoutCopying)
{
    testenv::writeFile("Data/a.txt", "a");
    testenv::dialogs().answer(mrYes);
    operatorConfirmsCopy();

    KyrSysInfo->SetHomePath(rootPath("Data/Inner"));

    EXPECT_FALSE(FormSysDataCopy->CopySucceeded);
    EXPECT_FALSE(QFile::exists(rootPath("Data/Inner/a.txt")));
    EXPECT_TRUE(testenv::dialogs().texts().last().contains("lies inside"));
    EXPECT_EQ(location(), "Data");
}

// Without a copy the new location is stored at once, and the copy window serves only to ask for a
// restart. The Windows path ends up under the root as Shared/Data.
TEST_F(HomePathTest, NoCopyMovesTheLocationAtOnceAndAsksForARestart)
{
    testenv::dialogs().answer(mrNo);
    operatorConfirmsCopy();

    KyrSysInfo->SetHomePath("C:\\Shared\\Data");

    EXPECT_TRUE(FormSysDataCopy->RestartOnly);
    EXPECT_EQ(FormSysDataCopy->KyrLabelMessage->Caption(), "Changed Common Data Location. ");
    EXPECT_EQ(FormSysDataCopy->KyrLabelCopyFileTitle->Caption(), "Please Restart KYR Application. ");
    // Asks whether the label would show if its window did, so the answer does not depend on the
    // window still being open.
    EXPECT_FALSE(FormSysDataCopy->KyrLabelFileName->isVisibleTo(FormSysDataCopy));
    EXPECT_EQ(FormSysDataCopy->ModalResult(), mrOk);
    EXPECT_EQ(location(), "Shared/Data");
    EXPECT_EQ(KyrDataBaseFolder(), rootPath("Shared/Data/DBase"));
    EXPECT_FALSE(StartupForm->BtnLogin->Enabled());
}
