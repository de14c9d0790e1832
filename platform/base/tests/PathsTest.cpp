/*
 * Checks how Windows-style paths turn into paths under the test root, first by mapping and joining
 * alone, then by lookup among files made on the disk, where the spelling that exists wins.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"

TEST(Paths, WindowsPathsMapUnderTheRoot)
{
    const QString root = testenv::root();
    EXPECT_EQ(KyrRoot(), QDir::cleanPath(root));
    EXPECT_EQ(MapWindowsPath("C:\\KYR\\Data"), root + "/KYR/Data");
    // Drive letters C and D lead to the same root, and the trailing backslash goes.
    EXPECT_EQ(MapWindowsPath("D:\\Temp\\"), root + "/Temp");
    EXPECT_EQ(MapWindowsPath("C:\\"), root);
    EXPECT_EQ(MapWindowsPath("Data\\x.ini"), "Data/x.ini");
    EXPECT_EQ(MapWindowsPath("/abs/file"), "/abs/file");
    EXPECT_EQ(JoinPath("C:\\KYR", "Data\\a.ini"), root + "/KYR/Data/a.ini");
}

TEST(Paths, FilesAreFoundExactlyFirstThenWithoutCase)
{
    const QString root = testenv::root();
    testenv::writeFile("KYR/Data/Option.ini", "x");
    testenv::writeFile("KYR/Data/option.INI", "y");
    // Both files exist, so a match without case could return either one.
    EXPECT_EQ(ResolvePath("C:\\KYR\\Data\\option.INI"), root + "/KYR/Data/option.INI");
    EXPECT_EQ(ResolvePath("C:\\kyr\\data\\Option.ini"), root + "/KYR/Data/Option.ini");
    // Missing file: existing folders keep their spelling.
    EXPECT_EQ(ResolvePath("c:\\kyr\\DATA\\New.ini"), root + "/KYR/Data/New.ini");
}
