/*
 * Checks how the parameter object and its settings file, Data/AutoProcPara.ini under the test
 * root, keep in step. Building the object on a folder fills in missing keys; the tests then read
 * the result back through the getters, through a separate ini reader or as raw text. Setters write
 * to the file, which a second object confirms. Values that cannot be used give way to defaults,
 * and out-of-range ones are also reported through a refusal sink.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "autoproc/window/AutoProcPara.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/testing/TestEnv.h"

namespace autoprocparatest
{
// Makes the Data folder if it is absent and returns its path. A file a test wants the object to
// find has to be written before the object is built on this folder.
QString folder()
{
    const QString f = QDir(testenv::root()).filePath(QStringLiteral("Data"));
    QDir().mkpath(f);
    return f;
}
} // namespace autoprocparatest

TEST(AutoProcParaFile, MissingKeysWrittenAtStartGetTheirDefaultsAndPresentOnesStay)
{
    const QString path = testenv::writeFile(QStringLiteral("Data/AutoProcPara.ini"),
        "[Auto Exec Option]\r\nSkip Error=0\r\n[Relay Point Parameter]\r\nFrame Count SEM=4\r\n");
    // Construction is what writes the missing keys, so the file is read through its own reader
    // after this line.
    const TAutoProcPara p(autoprocparatest::folder());
    const IniFile ini(path);
    const struct {
        const char* section;
        const char* key;
        const char* value; // nullptr: not written at start
    } cases[] = { { "ACB Parameter", "ACB Target Value", "50" }, { "Pattern Matching Parameter",
                      "Macthing Evaluation Score", "30" },
        { "DIE Posi Threshold", "Threshold X(mm)", "0.2" }, { "Auto Exec Option", "Skip Error", "0" },
        { "Auto Exec Option", "Slot Map Info", "0000000000000000000000000" },
        { "Relay Point Parameter", "Frame Count SEM", "4" }, { "Relay Point Parameter", "Relay Point FOV", "240" },
        { "Slant Offset Option", "Follow Setting of Wafer Info.", nullptr },
        { "Step Repeat Option", "Relative Moving", nullptr } };
    for (const auto& c : cases) {
        // The fallback text tells an absent key from one present with an empty value. A null
        // expectation in the table asks for this fallback, which means that construction left the
        // key out.
        const QString v = ini.ReadString(QLatin1String(c.section), QLatin1String(c.key), QStringLiteral("<none>"));
        EXPECT_EQ(v, c.value ? QLatin1String(c.value) : QLatin1String("<none>")) << c.key;
    }
    EXPECT_FALSE(p.GetSkipError());
    EXPECT_EQ(p.GetFrameCountSEM(), 4);
    // Keys not written at start still read as their defaults.
    EXPECT_TRUE(p.GetFollowWaferInfo());
    EXPECT_FALSE(p.GetRelativeMoving());
}

TEST(AutoProcParaFile, ASetValueIsReadBackFromTheFile)
{
    TAutoProcPara p(autoprocparatest::folder());
    // -0.125 is a power of two (minus one eighth), so binary rounding cannot blur the comparison
    // after the trip through text.
    ASSERT_TRUE(p.SetSlantOffsetValue(-0.125));
    ASSERT_TRUE(p.SetUseBaseHeight(true));
    ASSERT_TRUE(p.SetRelayPointFov(QStringLiteral("120")));
    // A second object has to load the values from the file, so these checks do not rest on what p
    // still holds in memory.
    const TAutoProcPara again(autoprocparatest::folder());
    EXPECT_DOUBLE_EQ(again.GetSlantOffsetValue(), -0.125);
    EXPECT_TRUE(again.GetUseBaseHeight());
    EXPECT_EQ(again.GetRelayPointFov(), QStringLiteral("120"));
    EXPECT_EQ(IniFile(p.FileName()).ReadString(QStringLiteral("Auto Exec Option"), QStringLiteral("Use Base Height"),
                  QString()),
        QStringLiteral("1"));
}

TEST(AutoProcParaFile, WithoutAFileExactlyTheKeysWrittenAtStartAppear)
{
    const TAutoProcPara p(autoprocparatest::folder());
    // The split relies on CRLF line ends. With bare line feeds the whole text would be one element
    // starting with a bracket, and no key would be counted.
    const QStringList lines = QString::fromUtf8(testenv::readFile(p.FileName())).split(QStringLiteral("\r\n"));
    QStringList keys;
    QStringList sections;
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1Char('[')))
            sections << l;
        else if (l.contains(QLatin1Char('=')))
            keys << l.section(QLatin1Char('='), 0, 0);
    }
    // A key added to those written at start changes this count. The section list below is compared
    // in file order, and the Slant Offset and Step Repeat sections are absent because their keys
    // are not written at start.
    EXPECT_EQ(keys.size(), 22);
    EXPECT_EQ(sections,
        QStringList({ "[ACB Parameter]", "[Pattern Matching Parameter]", "[DIE Posi Threshold]", "[Auto Exec Option]",
            "[Relay Point Parameter]" }));
    EXPECT_DOUBLE_EQ(p.GetDiePosiThresholdX(), 0.2);
    EXPECT_EQ(p.GetSlotCount(), 25);
    EXPECT_EQ(p.GetSlotMapInfo(), QString(25, QLatin1Char('0')));
    EXPECT_EQ(p.GetRelayPointFov(), "240");
}

TEST(AutoProcParaFile, AGarbledValueReadsAsItsDefault)
{
    testenv::writeFile(QStringLiteral("Data/AutoProcPara.ini"),
        "[ACB Parameter]\r\nACB Target Value=fifty\r\n[Auto Exec Option]\r\nPre-Smoothing=maybe\r\n"
        "Slot Count=2x\r\nSlot Map Info=101\r\n[Relay Point Parameter]\r\nScan Speed SEM=\r\n");
    // Each bad value fails differently: a word for a number, a word for a flag, a number with a
    // trailing letter, and an empty value. "2x" is rejected whole and gives 25, not 2.
    TAutoProcPara p(autoprocparatest::folder());
    EXPECT_DOUBLE_EQ(p.GetAcbTargetValue(), 50.0);
    EXPECT_TRUE(p.GetPreSmoothing());
    EXPECT_EQ(p.GetSlotCount(), 25);
    EXPECT_EQ(p.GetScanSpeedSEM(), 1);
    EXPECT_EQ(p.GetSlotMapInfo(), "101") << "a short map is taken as it is";
    // The setter takes a short map too: two characters are stored and returned without padding to
    // the slot count of 25.
    ASSERT_TRUE(p.SetSlotMapInfo(QStringLiteral("11")));
    EXPECT_EQ(p.GetSlotMapInfo(), "11");
}

// An ACB target is a percentage of full scale: one outside 0 to 100 was
// taken as it stood, and a whole number past 32 bits became the default
// without a word. Both are refused by name now, and the default is used.
TEST(AutoProcParaFile, AnAcbTargetOutsideItsPercentOrAnOverflowIsRefusedByName)
{
    const QString path = testenv::writeFile(QStringLiteral("Data/AutoProcPara.ini"),
        "[ACB Parameter]\r\nACB Target Value=150\r\n[Relay Point Parameter]\r\nACB Target SIM=-5\r\n"
        "Scan Speed SIM=99999999999\r\n");
    QStringList said;
    // Installed before the object is built and kept through the getters, so a refusal raised at
    // either point is caught.
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    const TAutoProcPara p(autoprocparatest::folder());
    EXPECT_DOUBLE_EQ(p.GetAcbTargetValue(), 50.0);
    EXPECT_DOUBLE_EQ(p.GetAcbTargetSIM(), 35.0);
    EXPECT_EQ(p.GetScanSpeedSIM(), 3);
    // The sink refers to the local list, so it is removed before the ASSERT below, which can leave
    // the test early.
    SetSettingRefusalSink({});
    // One line per bad key, in the order the keys stand in the file. This must be an ASSERT
    // because the lines below index the list.
    ASSERT_EQ(said.size(), 3) << said.join('\n').toStdString();
    EXPECT_EQ(said[0],
        QStringLiteral("Settings file %1, section [ACB Parameter], key ACB Target Value: \"150\" is outside its range "
                       "(a number from 0 to 100 %); the value used is 50.")
            .arg(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(said[1].contains(QLatin1String("key ACB Target SIM: \"-5\""))) << said[1].toStdString();
    // 99999999999 is beyond the 32-bit limit of 2147483647, and is reported as out of range like
    // the two percentages.
    EXPECT_TRUE(said[2].contains(QLatin1String("key Scan Speed SIM: \"99999999999\" is outside its range")))
        << said[2].toStdString();
}
