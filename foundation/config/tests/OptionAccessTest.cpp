/*
 * Checks the files of installed options and of access switches, which look alike but follow
 * different rules. Both get their missing keys as 0 when their object is created, so a test that
 * needs a special file writes it first. An option is looked up again at a query and needs a whole
 * number other than zero, while a switch keeps the state read at creation and is turned on even by
 * a word such as yes.
 */
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"

namespace
{

using OptionAccessTest = ConfigurationTest;

QString data()
{
    return QDir(testenv::root()).filePath("Data");
}

} // namespace

TEST_F(OptionAccessTest, AFreshLocationGetsEveryKeyAsZeroAndEveryQueryAnswersNo)
{
    TOption option(data());
    TAccessCtrl access(data());
    const IniFile options(data() + "/Option.ini");
    const IniFile switches(data() + "/AccessCtrl.ini");
    // ReadSection gives the keys in file order, so this compares their order as well as their
    // names.
    EXPECT_EQ(options.ReadSection("KYR OPTION"), TOption::DefaultKeys());
    EXPECT_EQ(options.ReadSection("KYR OPTION").size(), 30);
    EXPECT_EQ(switches.ReadSection("ACCESS_CTRL"), TAccessCtrl::DefaultKeys());
    EXPECT_EQ(switches.ReadSection("ACCESS_CTRL").size(), 17);
    for (const QString& key : TOption::DefaultKeys()) {
        EXPECT_EQ(options.ReadString("KYR OPTION", key, "?"), "0");
        EXPECT_FALSE(option.IsOption(key));
    }
    for (const QString& key : TAccessCtrl::DefaultKeys())
        EXPECT_FALSE(access.IsEnabled(key));
    EXPECT_EQ(option.GetOptionCount(), 30);
    EXPECT_EQ(access.GetCount(), 17);
}

// A file cut inside a section header or holding garbage is not completed
// with "0" for the keys it lost: an installed option is never uninstalled by
// a write-back.
TEST_F(OptionAccessTest, ADamagedFileKeepsItsOptionsAndGetsNoKeysWrittenBack)
{
    // The first file ends inside a section header and the second in control bytes; both hold a
    // readable Monitoring SEM=1 before the damage.
    const QByteArray cases[] = {
        "[KYR OPTION]\r\nMonitoring SEM=1\r\nDynamic Stage Limit=0\r\n[KYR OPT",
        "[KYR OPTION]\r\nMonitoring SEM=1\r\nExtra Low Acc Voltage=1\r\n\x01\x02junk",
    };
    for (const QByteArray& bytes : cases) {
        const QString path = testenv::writeFile("Data/Option.ini", bytes);
        TOption option(data());
        EXPECT_TRUE(option.IsOption("Monitoring SEM"));
        option.SetOption("ASEM", true);
        // Even an explicit SetOption writes nothing into a damaged file: its bytes stay as they
        // were.
        EXPECT_EQ(testenv::readFile(path), bytes);
    }
}

TEST_F(OptionAccessTest, AnOptionEditedByHandCountsAtOnceAnAccessSwitchOnlyAfterARestart)
{
    TOption option(data());
    TAccessCtrl access(data());
    // Both files are changed behind the living objects, through a separate IniFile, as an editor
    // would do it.
    IniFile(data() + "/Option.ini").WriteString("KYR OPTION", "Monitoring SEM", "1");
    IniFile(data() + "/AccessCtrl.ini").WriteString("ACCESS_CTRL", "Ion Beam Control", "1");
    EXPECT_TRUE(option.IsOption("Monitoring SEM"));
    EXPECT_FALSE(access.IsEnabled("Ion Beam Control"));
    // A new object plays the part of the restart, and it finds the name although the case differs.
    EXPECT_TRUE(TAccessCtrl(data()).IsEnabled("ion beam control"));
}

TEST_F(OptionAccessTest, AnOptionNeedsAWholeNumberOtherThanZeroAndASwitchIsOffOnlyForZeroOrNothing)
{
    // Blanks around a number do not count and 00 is zero, so " 00 " is off for both. The two
    // differ for yes, On and 1.5: these are no whole numbers, so the option is off, but they are
    // not zero either, so the switch is on.
    const struct {
        const char* value;
        bool option;
        bool access;
    } cases[] = { { "1", true, true }, { "2", true, true }, { "-1", true, true }, { "0", false, false },
        { " 00 ", false, false }, { "", false, false }, { "yes", false, true }, { "On", false, true },
        { "1.5", false, true } };
    for (const auto& c : cases) {
        IniFile(data() + "/AccessCtrl.ini").WriteString("ACCESS_CTRL", "Stage Limit Edit", c.value);
        IniFile(data() + "/Option.ini").WriteString("KYR OPTION", "EDS", c.value);
        EXPECT_EQ(TAccessCtrl(data()).IsEnabled("Stage Limit Edit"), c.access) << c.value;
        EXPECT_EQ(TOption(data()).IsOption("EDS"), c.option) << c.value;
    }
}

// A value that is no whole number (or past 32 bits) leaves the option off,
// as it always did, and is now named with its file, key and range.
TEST_F(OptionAccessTest, AnOptionThatIsNoWholeNumberIsRefusedByName)
{
    QStringList said;
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    // The second value is a whole number but larger than 2147483647, the most that 32 signed bits
    // hold, so it is refused just like the word.
    for (const char* value : { "yes", "99999999999" }) {
        IniFile(data() + "/Option.ini").WriteString("KYR OPTION", "ASEM", value);
        EXPECT_FALSE(TOption(data()).IsOption("ASEM")) << value;
    }
    SetSettingRefusalSink({});
    ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
    EXPECT_EQ(said[0],
        QStringLiteral("Settings file %1, section [KYR OPTION], key ASEM: \"yes\" is outside its range (a whole "
                       "number, 0 for off); the value used is 0.")
            .arg(QDir::toNativeSeparators(data() + "/Option.ini")));
    EXPECT_TRUE(said[1].contains(QLatin1String("\"99999999999\" is outside its range"))) << said[1].toStdString();
}

TEST_F(OptionAccessTest, AnEmptyNameIsNeverSetNorWritten)
{
    TOption option(data());
    TAccessCtrl access(data());
    const QByteArray before = testenv::readFile(data() + "/Option.ini");
    option.SetOption("", true);
    access.SetEnabled("", true);
    EXPECT_FALSE(option.IsOption(""));
    EXPECT_FALSE(access.IsEnabled(""));
    // The ignored call must leave the file byte for byte as it was, and the list of switches at
    // its 17 defaults.
    EXPECT_EQ(testenv::readFile(data() + "/Option.ini"), before);
    EXPECT_EQ(access.GetCount(), 17);
}

TEST_F(OptionAccessTest, SettingAnUnknownSwitchAddsItAtTheEndInMemoryAndInTheFile)
{
    TAccessCtrl access(data());
    // The unknown name makes the list 18 long. The second name exists already in another case, so
    // it changes that entry and adds none.
    access.SetEnabled("Robot Teaching", true);
    access.SetEnabled("FIB BASE ADJUST", true);
    QStringList names, states;
    access.GetNames(names);
    access.GetStates(states);
    ASSERT_EQ(names.size(), 18);
    EXPECT_EQ(names.last(), "Robot Teaching");
    EXPECT_EQ(states.last(), "Enable");
    EXPECT_EQ(states[3], "Enable"); // "FIB Base Adjust", found without case
    EXPECT_EQ(names[3], "FIB Base Adjust");
    EXPECT_EQ(IniFile(data() + "/AccessCtrl.ini").ReadString("ACCESS_CTRL", "Robot Teaching", ""), "1");
}

TEST_F(OptionAccessTest, OptionNamesAndStatesFollowTheFileOrderIncludingExtraKeys)
{
    testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nSite Special=1\r\nEDS=1\r\n");
    TOption option(data());
    QStringList names, states;
    option.GetOptionNames(names);
    option.GetOptionStates(states);
    // EDS is one of the 30 default keys and Site Special is not, which makes 31. The two keys from
    // the file keep their places at the front, and the missing defaults follow, starting with OM
    // CCD.
    ASSERT_EQ(names.size(), 31);
    EXPECT_EQ(names.mid(0, 3), (QStringList { "Site Special", "EDS", "OM CCD" }));
    EXPECT_EQ(states.mid(0, 3), (QStringList { "Enable", "Enable", "Disable" }));
    option.SetOption("EDS", false);
    EXPECT_FALSE(option.IsOption("EDS"));
}

TEST_F(OptionAccessTest, TheMainWindowMakesBothFilesInTheCommonLocation)
{
    CreateForm(Form_KyrMain);
    ASSERT_NE(KyrOption, nullptr);
    // The test wrote none of these files itself: creating the main window is enough to make them.
    EXPECT_TRUE(QFile::exists(data() + "/Option.ini"));
    EXPECT_TRUE(QFile::exists(data() + "/AccessCtrl.ini"));
    EXPECT_TRUE(QFile::exists(data() + "/KyrSysInfo.ini"));
}
