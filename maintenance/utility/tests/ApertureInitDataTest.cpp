// The FIB apertures' initial data: the condenser-lens table continued as a
// straight line from the keys the file holds, and the defaults that stand
// when the file is missing or refused.
#include <gtest/gtest.h>

#include "maintenance/utility/OpticsIniFile.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"

namespace apertureinitdatatest
{

// Each test writes a small settings file, builds the data from it and compares the result with
// values worked out by hand. Refusals are seen through the texts of the test environment's
// dialogs.
class ApertureInitData : public ::testing::Test
{
protected:
    // The path is the same on every call, so a second call within a test replaces the earlier
    // file.
    static QString file(const QByteArray& text)
    {
        return testenv::writeFile(QStringLiteral("Data/KYRApInitial.INI"), text);
    }
    // Joined into one text, so a single search covers every message shown.
    static QString messages() { return testenv::dialogs().texts().join(QLatin1Char('|')); }
    // CL_AT_EXT<tenths> of an aperture, for tables of expected values.
    static double cl(const TOpticsInitData& d, int ap, int tenths) { return d.GetItem(ap)->CLAt(tenths); }
};

TEST_F(ApertureInitData, TheMiddleKeysAloneContinueAsAStraightLineBothWays)
{
    const QString path = file("[__PARAMETER]\r\nTOTAL_NO=1\r\n[AP0]\r\n"
                              "CL_AT_EXT68=0.6\r\nCL_AT_EXT69=0.2\r\nCL_AT_EXT70=-0.3\r\nCL_AT_EXT71=-0.7\r\n"
                              "CL_AT_EXT72=-1.2\r\nCL_AT_EXT73=-1.6\r\nCL_AT_EXT74=-2.1\r\nCL_AT_EXT75=-2.5\r\n"
                              "CL_AT_EXT76=-2.9\r\n");
    const TOpticsInitData d(nullptr, path);
    ASSERT_EQ(d.Count(), 1);
    // The slope comes from the outermost pair on each side. Upwards, 75 to 76 falls by 0.4, so 80
    // is -2.9 - 4 * 0.4 = -4.5. Downwards, 69 to 68 rises by 0.4, so 55 is 0.6 + 13 * 0.4 = 5.8.
    const std::pair<int, double> expected[] = { { 77, -3.3 }, { 78, -3.7 }, { 79, -4.1 }, { 80, -4.5 }, { 67, 1.0 },
        { 66, 1.4 }, { 65, 1.8 }, { 60, 3.8 }, { 55, 5.8 } };
    for (const auto& [tenths, value] : expected)
        EXPECT_NEAR(cl(d, 0, tenths), value, 1e-9) << tenths;
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ApertureInitData, AKeyBelowTheMiddleRestartsTheContinuationFromItsValue)
{
    // No middle key is given here, so the continuation has to start from the default values for 68
    // to 76.
    const QString path = file("[__PARAMETER]\r\nTOTAL_NO=2\r\nMIN_EXT=6.5\r\nMAX_EXT=7.9\r\n"
                              "[AP1]\r\nCL_AT_EXT65=3.0\r\nPROBE=45.5\r\nDIAMETER=20\r\nDISPIP=  50pA\r\n"
                              "XPOSITION=1200\r\nYPOSITION=-800\r\n");
    const TOpticsInitData d(nullptr, path);
    ASSERT_EQ(d.Count(), 2);
    // 67 and 66 continue from 68 and 69; 65 is the file's; below, from 66 and 65.
    const std::pair<int, double> expected[] = { { 67, 1.0 }, { 66, 1.4 }, { 65, 3.0 }, { 64, 4.6 }, { 63, 6.2 },
        { 55, 19.0 }, { 80, -4.5 } };
    // From 66 to 65 the value rises by 3.0 - 1.4 = 1.6, and that slope now holds below: 64 is 4.6
    // and 55 is 3.0 + 10 * 1.6 = 19.0. The upper side keeps -4.5 at 80.
    for (const auto& [tenths, value] : expected)
        EXPECT_NEAR(cl(d, 1, tenths), value, 1e-9) << tenths;
    const TApertureInitData& ap = *d.GetItem(1);
    EXPECT_EQ(ap.ApNo, 1);
    EXPECT_DOUBLE_EQ(ap.Probe, 45.5);
    EXPECT_DOUBLE_EQ(ap.Diameter, 20.0);
    // The blanks after the equals sign in the file are dropped.
    EXPECT_EQ(ap.DispIp, QStringLiteral("50pA"));
    EXPECT_EQ(ap.XPosition, 1200);
    EXPECT_EQ(ap.YPosition, -800);
    EXPECT_DOUBLE_EQ(ap.MinExt, 6.5);
    EXPECT_DOUBLE_EQ(ap.MaxExt, 7.9);
    // A missing section gives every default, with the file's extractor range.
    const TApertureInitData& first = *d.GetItem(0);
    EXPECT_DOUBLE_EQ(first.Probe, 1300.0);
    EXPECT_DOUBLE_EQ(first.Diameter, 300.0);
    EXPECT_EQ(first.DispIp, QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(first.MinExt, 6.5);
    // Aperture 1's own key at 65 must not reach aperture 0, which keeps the plain line to 5.8.
    EXPECT_NEAR(cl(d, 0, 55), 5.8, 1e-9);
}

TEST_F(ApertureInitData, ItemsOutsideTheCountAreNothing)
{
    const TOpticsInitData empty(nullptr, file("[__PARAMETER]\r\nTOTAL_NO=0\r\n"));
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.GetItem(0), nullptr);
    // With a count of three the valid indexes are 0 to 2; -1 and 3 give null instead of a
    // neighbour's data.
    const TOpticsInitData three(nullptr, file("[__PARAMETER]\r\nTOTAL_NO=3\r\n"));
    EXPECT_EQ(three.GetItem(-1), nullptr);
    EXPECT_EQ(three.GetItem(3), nullptr);
    ASSERT_NE(three.GetItem(2), nullptr);
    EXPECT_EQ(three.GetItem(2)->ApNo, 2);
}

TEST_F(ApertureInitData, AFileThatCannotBeUsedLeavesThirteenDefaultAperturesAndSaysWhy)
{
    struct Case {
        const char* what;
        QByteArray text;  // empty: no file at all
        const char* message;
    };
    // One bad value refuses the whole file: the second and third cases announce two apertures, yet
    // the default set must result.
    const Case cases[] = {
        { "no file", {}, "Aperture Data File Open Error" },
        { "no number", "[__PARAMETER]\r\nTOTAL_NO=2\r\n[AP1]\r\nCL_AT_EXT72=-1,2x\r\n", "\"CL_AT_EXT72\"" },
        { "no integer", "[__PARAMETER]\r\nTOTAL_NO=2\r\n[AP0]\r\nXPOSITION=12.5\r\n", "\"XPOSITION\"" },
        { "count too large", "[__PARAMETER]\r\nTOTAL_NO=101\r\n", "\"TOTAL_NO\" 101" },
        { "count negative", "[__PARAMETER]\r\nTOTAL_NO=-1\r\n", "\"TOTAL_NO\" -1" },
    };
    for (const Case& c : cases) {
        // Without this, a message left by an earlier case could satisfy the search.
        testenv::dialogs().clear();
        const QString path = c.text.isEmpty() ? testenv::root() + QStringLiteral("/Data/none.INI") : file(c.text);
        const TOpticsInitData d(nullptr, path);
        EXPECT_EQ(d.Count(), TOpticsInitData::kDefaultCount) << c.what;
        EXPECT_TRUE(messages().contains(QLatin1String(c.message))) << c.what << " " << messages().toStdString();
        // The label takes part in the test: cases named "no ..." that have a file must also show
        // its path. Renaming one would drop that check.
        if (!c.text.isEmpty() && QByteArray(c.what).startsWith("no ")) {
            EXPECT_TRUE(messages().contains(path)) << c.what;
        }
        ASSERT_NE(d.GetItem(12), nullptr);
        EXPECT_DOUBLE_EQ(d.GetItem(12)->Probe, 1300.0) << c.what;
        // The last default aperture has its table continued as well, up to 80.
        EXPECT_NEAR(cl(d, 12, 80), -4.5, 1e-9) << c.what;
    }
}

} // namespace apertureinitdatatest
