// The start-up's check of the settings files: a damaged one is reported by
// name with what is wrong, and the operator either stops with every file as
// it was or goes on with the defaults, each damaged file kept as ".bad".
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "platform/base/SettingsCheck.h"
#include "platform/testing/TestEnv.h"

namespace
{

// The operator's limits 100 and 120 mm, the file cut inside the last key.
const QByteArray kCutStageLimit = "[Limit Status]\r\nLimitEnabled=1\r\n[Limit Data]\r\nLimMaxX=100\r\nLimMaxY=12";
// Cut before "MGS3": the options above it are the operator's.
const QByteArray kCutOption = "[KYR OPTION]\r\nMonitoring SEM=1\r\nDynamic Stage Limit=0\r\nMG";
const QByteArray kGarbage("\x8f\x00\x13\xfe junk \x01\x02", 12);
const QByteArray kWhole = "[DEBUG]\r\nHardState=0\r\n";

struct Root {
    QString stageLimit = testenv::writeFile("Data/StageLimit.ini", kCutStageLimit);
    QString option = testenv::writeFile("Data/Option.ini", kCutOption);
    QString sim = testenv::writeFile("Data/SimInstrument.ini", kGarbage);
    QString whole = testenv::writeFile("Data/KYRDebug.INI", kWhole);
};

} // namespace

TEST(SettingsCheck, DamagedFilesAreNamedAndAStopLeavesEveryByteAsItWas)
{
    const Root root;
    testenv::dialogs().answer(mrNo);
    EXPECT_FALSE(CheckSettingsFilesAtStart());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    const QString text = testenv::dialogs().texts().front();
    EXPECT_TRUE(text.contains(root.stageLimit + ": ends inside line 5 (\"LimMaxY=12\" has no line end)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(root.option + ": ends inside line 4")) << text.toStdString();
    EXPECT_TRUE(text.contains(root.sim + ": holds a byte that is not text")) << text.toStdString();
    EXPECT_FALSE(text.contains("KYRDebug.INI"));
    EXPECT_TRUE(text.contains("\"<name>.bad\""));
    EXPECT_EQ(testenv::readFile(root.stageLimit), kCutStageLimit);
    EXPECT_EQ(testenv::readFile(root.option), kCutOption);
    EXPECT_EQ(testenv::readFile(root.sim), kGarbage);
    EXPECT_FALSE(QFileInfo::exists(root.stageLimit + ".bad"));
}

TEST(SettingsCheck, GoingOnKeepsEachDamagedFileAsBadWithoutLosingAnEarlierOne)
{
    const Root root;
    testenv::writeFile("Data/Option.ini.bad", "kept from before");
    testenv::dialogs().answer(mrYes);
    EXPECT_TRUE(CheckSettingsFilesAtStart());
    EXPECT_FALSE(QFileInfo::exists(root.stageLimit));
    EXPECT_FALSE(QFileInfo::exists(root.option));
    EXPECT_EQ(testenv::readFile(root.stageLimit + ".bad"), kCutStageLimit);
    EXPECT_EQ(testenv::readFile(root.option + ".bad"), "kept from before");
    EXPECT_EQ(testenv::readFile(root.option + ".bad2"), kCutOption);
    EXPECT_EQ(testenv::readFile(root.sim + ".bad"), kGarbage);
    EXPECT_EQ(testenv::readFile(root.whole), kWhole);
    // The next start finds nothing to report.
    testenv::dialogs().clear();
    EXPECT_TRUE(CheckSettingsFilesAtStart());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST(SettingsCheck, FindsDamageInTheFoldersBelowUpToItsDepth)
{
    testenv::writeFile("Data/Program/Recipe/cut.ini", "[A]\r\nx=1");
    testenv::writeFile("Data/Program/Recipe/Deeper/cut.ini", "[A]\r\nx=1");
    testenv::writeFile("Data/whole.ini", kWhole);
    const auto damaged = FindDamagedSettingsFiles({ testenv::root() }, 3);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].path, testenv::root() + "/Data/Program/Recipe/cut.ini");
}
