// The start-up's check of the settings files: a damaged one is reported by
// name with what is wrong, and the operator either stops with every file as
// it was ("No", the answer Enter gives) or moves the damaged files aside,
// each made again from what of it reads and from its shipped copy. A key a
// whole file lacks takes its shipped value, named in the operation log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "foundation/config/Option.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsCheck.h"
#include "platform/testing/TestEnv.h"
#include "shell/tests/ShippedData.h"

namespace
{

// The operator's limits of 100 and 120 mm, switched on; a line further down
// lost to a block of zeros.
const QByteArray kStageLimit
    = QByteArray("[Limit Status]\r\nLimitEnabled=1\r\n[Limit Data]\r\nLimMaxX=100\r\nLimMaxY=120\r\nLimMinZ=")
    + QByteArray(6, '\0') + "\r\nLimMaxZ=7\r\n";
// The shipped options but "Monitoring SEM" switched off by the operator; the
// line of "MGS3" lost.
QByteArray DamagedOption(const QByteArray& shipped)
{
    QByteArray bytes = shipped;
    bytes.replace("Monitoring SEM=1", "Monitoring SEM=0");
    const qsizetype at = bytes.indexOf("MGS3=");
    EXPECT_GE(at, 0);
    bytes.replace(at, 5, QByteArray("\x01\x02\x03\x04\x05", 5));
    return bytes;
}
// A section that is never closed: what follows belongs to no known section.
const QByteArray kInitData
    = "[POWER]\r\nION_GUN_CONTROLLER=AUTO\r\nPMT=MANUAL\r\n[BEAM_CONDSETTING\r\nSEM1_ACC_CODE=6\r\n";
const QByteArray kGarbage("\x8f\x00\x13\xfe junk \x01\x02", 12);

// The shipped copies of the repository, as the program finds them beside it.
void UseShippedData()
{
    const QString shipped = shippeddata::Folder();
    ASSERT_FALSE(shipped.isEmpty());
    qputenv("KYR_SHIPPED_DATA", QDir(shipped).filePath("Data").toUtf8());
}

QByteArray Shipped(const char* name)
{
    return testenv::readFile(QDir(shippeddata::Folder()).filePath(QLatin1String("Data/") + QLatin1String(name)));
}

struct Root {
    QByteArray optionBytes = DamagedOption(Shipped("Option.ini"));
    QString stageLimit = testenv::writeFile("Data/StageLimit.ini", kStageLimit);
    QString option = testenv::writeFile("Data/Option.ini", optionBytes);
    QString initData = testenv::writeFile("Data/KYRInitData.INI", kInitData);
    QString sim = testenv::writeFile("Data/SimInstrument.ini", kGarbage);
};

QString Read(const QString& path, const char* section, const char* key)
{
    return IniFile(path).ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
}

} // namespace

TEST(SettingsCheck, DamagedFilesAreNamedAndAStopLeavesEveryByteAsItWas)
{
    UseShippedData();
    const Root root;
    QStringList log;
    // Nothing queued: the question's default answer, which is "No".
    EXPECT_FALSE(CheckSettingsFilesAtStart([&](const QString& line) { log << line; }));
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].defaultButton, mbNo);
    const QString text = testenv::dialogs().texts().front();
    EXPECT_TRUE(text.contains(root.stageLimit + ": holds a byte that is not text (0x00 at byte 80) (no shipped copy)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(root.option + ": holds a byte that is not text")) << text.toStdString();
    EXPECT_TRUE(text.contains(root.initData + ": line 4 (\"[BEAM_CONDSETTING\") opens a section without \"]\"\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(root.sim + ": holds a byte that is not text")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"<name>.bad\""));
    EXPECT_EQ(testenv::readFile(root.stageLimit), kStageLimit);
    EXPECT_EQ(testenv::readFile(root.option), root.optionBytes);
    EXPECT_EQ(testenv::readFile(root.initData), kInitData);
    EXPECT_EQ(testenv::readFile(root.sim), kGarbage);
    EXPECT_FALSE(QFileInfo::exists(root.stageLimit + ".bad"));
    EXPECT_TRUE(log.isEmpty());
}

// Enter on the real question stops the start: "No" is its default button.
TEST(SettingsCheck, EnterOnTheQuestionStopsWithEveryFileAsItWas)
{
    const Root root;
    InstallDialogService(nullptr);
    bool pressed = false;
    std::function<void()> pressEnter = [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            QTimer::singleShot(10, pressEnter);
            return;
        }
        pressed = true;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        // Should Enter have pressed nothing, the question must not stay up.
        QTimer::singleShot(2000, [box] {
            if (QApplication::activeModalWidget() == box)
                box->close();
        });
    };
    QTimer::singleShot(0, pressEnter);
    const bool goOn = CheckSettingsFilesAtStart();
    InstallDialogService(&testenv::dialogs());
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(goOn);
    EXPECT_EQ(testenv::readFile(root.stageLimit), kStageLimit);
    EXPECT_EQ(testenv::readFile(root.option), root.optionBytes);
    EXPECT_FALSE(QFileInfo::exists(root.stageLimit + ".bad"));
}

TEST(SettingsCheck, MovingAsideKeepsEveryReadableKeyAndTakesTheRestFromTheShippedCopy)
{
    UseShippedData();
    const Root root;
    testenv::writeFile("Data/Option.ini.bad", "kept from before");
    QStringList log;
    testenv::dialogs().answer(mrYes);
    EXPECT_TRUE(CheckSettingsFilesAtStart([&](const QString& line) { log << line; }));

    // No stage limit is shipped: what could be read is kept, the limit on at
    // 100 and 120 mm; the lost key is left to the program's own value.
    EXPECT_EQ(testenv::readFile(root.stageLimit + ".bad"), kStageLimit);
    EXPECT_EQ(IniFile(root.stageLimit).Damage(), QString());
    EXPECT_EQ(Read(root.stageLimit, "Limit Status", "LimitEnabled"), "1");
    EXPECT_EQ(Read(root.stageLimit, "Limit Data", "LimMaxX"), "100");
    EXPECT_EQ(Read(root.stageLimit, "Limit Data", "LimMaxY"), "120");
    EXPECT_EQ(Read(root.stageLimit, "Limit Data", "LimMaxZ"), "7");
    EXPECT_EQ(Read(root.stageLimit, "Limit Data", "LimMinZ"), "<none>");

    // The options keep what the operator set; the lost one is the shipped one.
    EXPECT_EQ(testenv::readFile(root.option + ".bad"), "kept from before");
    EXPECT_EQ(testenv::readFile(root.option + ".bad2"), root.optionBytes);
    EXPECT_EQ(Read(root.option, "KYR OPTION", "Monitoring SEM"), "0");
    EXPECT_EQ(Read(root.option, "KYR OPTION", "Advanced Measure"), "1");
    EXPECT_EQ(Read(root.option, "KYR OPTION", "Auto Process App"), "1");
    EXPECT_EQ(Read(root.option, "KYR OPTION", "Auto Process App(Wafer Map)"), "1");
    EXPECT_EQ(Read(root.option, "KYR OPTION", "MGS3"), "0");

    // [POWER] stays as the operator set it; the section never closed is lost
    // and comes from the shipped copy.
    EXPECT_EQ(Read(root.initData, "POWER", "ION_GUN_CONTROLLER"), "AUTO");
    EXPECT_EQ(Read(root.initData, "POWER", "PMT"), "MANUAL");
    EXPECT_EQ(Read(root.initData, "POWER", "SED"), "AUTO");
    EXPECT_EQ(Read(root.initData, "BEAM_CONDSETTING", "SEM1_ACC_CODE"), "5");

    EXPECT_EQ(testenv::readFile(root.sim + ".bad"), kGarbage);
    const IniFile shippedSim(QDir(shippeddata::Folder()).filePath("Data/SimInstrument.ini"));
    EXPECT_EQ(IniFile(root.sim).ReadSectionValues("FieldEmissionGun"), shippedSim.ReadSectionValues("FieldEmissionGun"));

    // The log names each file kept aside and each value taken.
    EXPECT_EQ(log.filter("Settings file " + root.stageLimit + " was damaged").size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Settings file " + root.option + ": [KYR OPTION] MGS3 was missing; the shipped value \"0\" was taken"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(root.option + ": [KYR OPTION] Advanced Measure").isEmpty());

    // The next start finds nothing to report and nothing to take.
    testenv::dialogs().clear();
    log.clear();
    EXPECT_TRUE(CheckSettingsFilesAtStart([&](const QString& line) { log << line; }));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    // The program reads the options the operator set.
    const TOption options(QFileInfo(root.option).absolutePath());
    EXPECT_FALSE(options.IsOption(QStringLiteral("Monitoring SEM")));
    EXPECT_TRUE(options.IsOption(QStringLiteral("Advanced Measure")));
}

// A key that a whole file lacks (a cut at a line end looks whole) takes the
// shipped value, never the program's own, and the log says which.
TEST(SettingsCheck, AKeyAWholeFileLacksTakesItsShippedValueNamedInTheLog)
{
    UseShippedData();
    QByteArray option = Shipped("Option.ini");
    option.truncate(option.indexOf("Advanced Measure"));
    const QString path = testenv::writeFile("Data/Option.ini", option);
    QStringList log;
    EXPECT_TRUE(CheckSettingsFilesAtStart([&](const QString& line) { log << line; }));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_EQ(Read(path, "KYR OPTION", "Advanced Measure"), "1");
    EXPECT_EQ(Read(path, "KYR OPTION", "Auto Process App"), "1");
    EXPECT_TRUE(log.contains(
        "Settings file " + path + ": [KYR OPTION] Advanced Measure was missing; the shipped value \"1\" was taken"))
        << log.join('\n').toStdString();
}

// A value outside its key's range is named at the start in the refusal's one
// wording; the file keeps it, and the program uses the default.
TEST(SettingsCheck, AValueOutsideItsRangeIsNamedInTheLogAndKept)
{
    UseShippedData();
    QByteArray debug = Shipped("KYRDebug.INI");
    debug.replace("MachineType=0", "MachineType=256");
    const QString path = testenv::writeFile("Data/KYRDebug.INI", debug);
    QByteArray option = Shipped("Option.ini");
    option.replace("JSEM=0", "JSEM=no");
    const QString optionPath = testenv::writeFile("Data/Option.ini", option);
    QStringList log;
    EXPECT_TRUE(CheckSettingsFilesAtStart([&](const QString& line) { log << line; }));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_TRUE(log.contains("Settings file " + QDir::toNativeSeparators(path)
        + ", section [Debug Infomation], key MachineType: \"256\" is outside its range (a whole number from 0 to "
          "255); the value used is 0."))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Settings file " + QDir::toNativeSeparators(optionPath)
        + ", section [KYR OPTION], key JSEM: \"no\" is outside its range (a whole number, 0 for off); the value "
          "used is 0."))
        << log.join('\n').toStdString();
    EXPECT_EQ(testenv::readFile(path), debug);
    EXPECT_FALSE(TOption(QFileInfo(optionPath).absolutePath()).IsOption(QStringLiteral("JSEM")));
}

TEST(SettingsCheck, OnlyTheSettingsFilesTheProgramReadsAreChecked)
{
    // A last line without its line end and the end-of-file mark are whole;
    // a file in a user's folder, or of a name the program never reads, is
    // not a settings file of the check.
    testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=0");
    testenv::writeFile("Data/FIBSystem.INI", "[OPTICS]\r\nMAX_BEAMSHIFT=20\r\n\x1a");
    testenv::writeFile("Data/Program/Recipe/cut.ini", kGarbage);
    testenv::writeFile("Data/Users/Operator1/notes.ini", "[A\r\nx=1\r\n");
    testenv::writeFile("Data/Notes.ini", kGarbage);
    EXPECT_TRUE(FindDamagedSettingsFiles(SettingsFolders()).empty());
    EXPECT_TRUE(CheckSettingsFilesAtStart());
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_EQ(IniFile(testenv::root() + "/Data/KYRDebug.INI").ReadString("Debug Infomation", "HardState", "?"), "0");

    // Listed names are found without regard to case, in the common data
    // location that "KyrSysInfo.ini" names as well.
    testenv::writeFile("Data/KyrSysInfo.ini", "[SYS_INFO]\r\nKyrHomePath=Home\r\n");
    const QString moved = testenv::writeFile("Home/kyrdebug.ini", "[Debug\r\nHardState=0\r\n");
    const auto damaged = FindDamagedSettingsFiles(SettingsFolders());
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].path, moved);
}

// A file the program cannot run without, damaged with no copy shipped: the
// start stops with it named, and nothing is moved.
TEST(SettingsCheck, ADamagedFileTheProgramNeedsWithoutAShippedCopyStopsTheStart)
{
    qputenv("KYR_SHIPPED_DATA", QDir(testenv::root()).filePath("NoShippedData").toUtf8());
    const QString ap = testenv::writeFile("Data/KYRApInitial.INI", kGarbage);
    testenv::dialogs().answer(mrYes);
    EXPECT_FALSE(CheckSettingsFilesAtStart());
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].buttons, mbOK);
    EXPECT_TRUE(testenv::dialogs().texts().front().contains("cannot run without " + ap))
        << testenv::dialogs().texts().front().toStdString();
    EXPECT_EQ(testenv::readFile(ap), kGarbage);
    EXPECT_FALSE(QFileInfo::exists(ap + ".bad"));
}

// With its shipped copy the same file is made again, and one that is missing
// is made from the copy, so no later start stops for want of it.
TEST(SettingsCheck, AFileTheProgramNeedsIsMadeAgainFromItsShippedCopy)
{
    UseShippedData();
    const QString ap = testenv::writeFile("Data/KYRApInitial.INI", kGarbage);
    QStringList log;
    testenv::dialogs().answer(mrYes);
    EXPECT_TRUE(CheckSettingsFilesAtStart([&](const QString& line) { log << line; }));
    EXPECT_EQ(testenv::readFile(ap + ".bad"), kGarbage);
    const IniFile shippedAp(QDir(shippeddata::Folder()).filePath("Data/KYRApInitial.INI"));
    EXPECT_EQ(IniFile(ap).ReadSections(), shippedAp.ReadSections());
    const QString acb = testenv::root() + "/Data/KYRACBData.INI";
    EXPECT_EQ(testenv::readFile(acb), Shipped("KYRACBData.INI"));
    EXPECT_TRUE(QFileInfo(acb).isWritable());
    EXPECT_TRUE(log.contains("Settings file " + acb + " was missing: made from the shipped copy "
        + QDir(shippeddata::Folder()).filePath("Data/KYRACBData.INI")))
        << log.join('\n').toStdString();
}
