#include <gtest/gtest.h>

#include <QDir>

#include "autoproc/window/AutoProcPara.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"

namespace autoprocparatest
{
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
    ASSERT_TRUE(p.SetSlantOffsetValue(-0.125));
    ASSERT_TRUE(p.SetUseBaseHeight(true));
    ASSERT_TRUE(p.SetRelayPointFov(QStringLiteral("120")));
    const TAutoProcPara again(autoprocparatest::folder());
    EXPECT_DOUBLE_EQ(again.GetSlantOffsetValue(), -0.125);
    EXPECT_TRUE(again.GetUseBaseHeight());
    EXPECT_EQ(again.GetRelayPointFov(), QStringLiteral("120"));
    EXPECT_EQ(IniFile(p.FileName()).ReadString(QStringLiteral("Auto Exec Option"), QStringLiteral("Use Base Height"),
                  QString()),
        QStringLiteral("1"));
}
