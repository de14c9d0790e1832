#include <functional>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"

namespace
{
const QByteArray kSample = "; settings of the test\r\n"
                           "[Stage]\r\n"
                           "  Speed = 12 \r\n"
                           "Name=\"  quoted value  \"\r\n"
                           "Single='x'\r\n"
                           "Half=\"open\r\n"
                           "speed=99\r\n"
                           "Ratio=1,5\r\n"
                           "\r\n"
                           "[ stage ]\r\n"
                           "Other=1\r\n"
                           "[Empty]\r\n";
}

TEST(IniFile, ReadsWithWindowsProfileRules)
{
    IniFile ini(testenv::writeFile("a.ini", kSample));
    EXPECT_EQ(ini.ReadString("STAGE", "SPEED", "d"), "12"); // case and trimming
    EXPECT_EQ(ini.ReadInteger(" stage", "speed ", 0), 12); // the first match wins
    EXPECT_EQ(ini.ReadString("Stage", "Name", ""), "  quoted value  "); // one pair of quotes goes
    EXPECT_EQ(ini.ReadString("Stage", "Single", ""), "x");
    EXPECT_EQ(ini.ReadString("Stage", "Half", ""), "\"open");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Stage", "Ratio", 0), 1.5);
    EXPECT_EQ(ini.ReadString("Stage", "Other", "none"), "none"); // only the first section counts
    EXPECT_EQ(ini.ReadInteger("Stage", "Name", 7), 7); // not a number: the default
    EXPECT_EQ(ini.ReadString("Missing", "x", "def"), "def");
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_EQ(ini.ReadSection("Stage"), (QStringList { "Speed", "Name", "Single", "Half", "Ratio" }));
    EXPECT_EQ(ini.ReadSections(), (QStringList { "Stage", "Empty" }));
}

TEST(IniFile, WritesInPlaceKeepingEveryOtherLine)
{
    const QString path = testenv::writeFile("b.ini", kSample);
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteInteger("stage", "speed", 30));
    ASSERT_TRUE(ini.WriteString("Stage", "NewKey", "v"));
    ASSERT_TRUE(ini.WriteFloat("Fresh", "F", 0.25));
    QByteArray expected = kSample;
    expected.replace("  Speed = 12 \r\n", "Speed=30\r\n");
    expected.replace("Ratio=1,5\r\n", "Ratio=1,5\r\nNewKey=v\r\n");
    expected += "[Fresh]\r\nF=0.25\r\n";
    EXPECT_EQ(testenv::readFile(path), expected);
    EXPECT_EQ(IniFile(path).ReadInteger("Stage", "Speed", 0), 30);
}

TEST(IniFile, CreatesAMissingFileAndFindsItWithoutCase)
{
    IniFile ini(testenv::root() + "/Data/New.INI");
    ASSERT_TRUE(ini.WriteBool("S", "On", true));
    EXPECT_EQ(testenv::readFile(testenv::root() + "/Data/New.INI"), "[S]\r\nOn=1\r\n");
    IniFile again(testenv::root() + "/data/new.ini");
    EXPECT_TRUE(again.ReadBool("s", "on", false));
    EXPECT_EQ(again.FileName(), testenv::root() + "/Data/New.INI");
}

// A file that does not exist reads as empty, and nothing about its absence is
// kept: one that appears by any route, within the same instant, in a folder
// being watched or not yet there, is read at the very next call.
TEST(IniFile, AMissingFileReadsAsEmptyUntilItAppearsByAnyRoute)
{
    for (const char* relative : { "m.ini", "NoFolderYet/m.ini" }) {
        SCOPED_TRACE(relative);
        const QString path = testenv::root() + "/" + relative;
        QFile::remove(path);
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("A", "x", 7), 7);
        EXPECT_FALSE(ini.SectionExists("A"));
        testenv::writeFile(relative, "[A]\r\nx=1\r\n");
        EXPECT_EQ(ini.ReadInteger("A", "x", 7), 1);
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(ini.ReadInteger("A", "x", 7), 7);
        // A write to the missing file creates it, as a file that exists.
        ASSERT_TRUE(ini.WriteInteger("A", "x", 2));
        EXPECT_EQ(testenv::readFile(path), "[A]\r\nx=2\r\n");
        EXPECT_EQ(IniFile(path).ReadInteger("A", "x", 7), 2);
    }
}

TEST(IniFile, DeletesKeysAndSections)
{
    const QString path = testenv::writeFile("c.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.DeleteKey("a", "X"));
    ASSERT_TRUE(ini.EraseSection("b"));
    EXPECT_EQ(testenv::readFile(path), "[A]\r\ny=2\r\n");
    EXPECT_EQ(ini.ReadStringWriteDefault("A", "w", "5"), "5");
    EXPECT_EQ(ini.ReadString("A", "w", ""), "5");
}

TEST(IniFile, KeepsBytesThatAreNotUtf8)
{
    const QString path = testenv::writeFile("d.ini", "[A]\r\nname=caf\xe9\r\nn=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "name", ""), QString::fromLatin1("caf\xe9"));
    ASSERT_TRUE(ini.WriteInteger("A", "n", 2));
    EXPECT_EQ(testenv::readFile(path), QByteArray("[A]\r\nname=caf\xe9\r\nn=2\r\n"));
}

TEST(IniFile, SeesEveryChangeOfTheFileAtOnce)
{
    const QString path = testenv::writeFile("e.ini", "[A]\r\nx=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 1);
    // Rewritten in place by someone else, same size, within the same instant.
    testenv::writeFile("e.ini", "[A]\r\nx=2\r\n");
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 2);
    QFile::remove(path);
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 0);
    // A write by the program, here through another object, shows at once too.
    // (A change by hand after the program's own write shows once its change
    // notice arrives: IniFileNotices.AfterItsOwnWriteAProcessSeesEveryLaterChange.)
    IniFile other(path);
    ASSERT_TRUE(other.WriteInteger("A", "x", 3));
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 3);
}

// Once a file has been left alone, a parse is reused without reading the file
// again; any change of its contents still shows at the next read where every
// read checks the file (as without change notices).
TEST(IniFile, ReusesAParseOnlyWhileTheFileIsUnchanged)
{
    IniFile::SetSettleTime(0);
    IniFile::SetChangeNotices(false);
    const QString path = testenv::writeFile("r.ini", "[A]\r\nx=1\r\ny=5\r\n");
    IniFile ini(path);
    struct Change {
        const char* how;
        std::function<void()> make;
        int x;
    };
    const Change changes[] = {
        { "grown in place", [&] { testenv::writeFile("r.ini", "[A]\r\nx=22\r\ny=5\r\n"); }, 22 },
        { "replaced by another file",
            [&] {
                const QString other = testenv::writeFile("r2.ini", "[A]\r\nx=33\r\ny=5\r\n");
                QFile::remove(path);
                QFile::rename(other, path);
            },
            33 },
        { "written by the settings file itself", [&] { ASSERT_TRUE(IniFile(path).WriteInteger("A", "x", 44)); }, 44 },
        { "same size in place, its time set back as a copy keeping times would",
            [&] {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                const QByteArray bytes = f.readAll();
                f.seek(bytes.indexOf("44"));
                f.write("55");
                f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
            },
            55 },
    };
    for (const Change& c : changes) {
        EXPECT_EQ(ini.ReadInteger("A", "y", 0), 5);
        EXPECT_EQ(ini.ReadInteger("A", "y", 0), 5); // from the reused parse
        c.make();
        EXPECT_EQ(ini.ReadInteger("A", "x", 0), c.x) << c.how;
    }
    QFile::remove(path);
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 0);
    IniFile::SetSettleTime(1000000000);
    IniFile::SetChangeNotices(true);
}

// A loader holding one reading sees one state of the file, whoever changes it
// meanwhile, and its own writes start a fresh reading.
TEST(IniFile, AHeldReadingServesEveryReadUntilAWriteThroughTheSameObject)
{
    const QString path = testenv::writeFile("h.ini", "[A]\r\nx=1\r\ny=5\r\n");
    IniFile ini(path);
    ini.HoldOneReading();
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 1);
    testenv::writeFile("h.ini", "[A]\r\nx=2\r\n[B]\r\nz=7\r\n");
    EXPECT_EQ(ini.ReadInteger("A", "y", 0), 5);
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_EQ(ini.ReadSection("A"), QStringList({ "x", "y" }));
    EXPECT_EQ(IniFile(path).ReadInteger("A", "x", 0), 2); // others see the file as it is
    ASSERT_TRUE(ini.WriteInteger("B", "w", 3));
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 2);
    EXPECT_EQ(ini.ReadInteger("B", "z", 0), 7);
    EXPECT_EQ(ini.ReadInteger("B", "w", 0), 3);
    EXPECT_EQ(ini.ReadInteger("A", "y", 9), 9);
    // A file missing at the first read stays missing for the holder.
    const QString later = testenv::root() + "/later.ini";
    IniFile missing(later);
    missing.HoldOneReading();
    EXPECT_EQ(missing.ReadString("A", "x", "def"), "def");
    testenv::writeFile("later.ini", "[A]\r\nx=1\r\n");
    EXPECT_EQ(missing.ReadString("A", "x", "def"), "def");
}

TEST(IniFile, FindsKeysOfTheFirstSectionOfANameAndSpellingsTheIndexDoesNotFold)
{
    const QString path = testenv::writeFile(
        "k.ini", "[Straße]\r\nKey=1\r\n KEY =2\r\n[straße]\r\nKey=3\r\nOnly=4\r\n[B]\r\nÄrger=5\r\n");
    IniFile ini(path);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(ini.ReadInteger("straße", " key ", 0), 1);
        EXPECT_EQ(ini.ReadInteger("Straße", "Only", 0), 0); // only in the second section of the name
        EXPECT_EQ(ini.ReadInteger("b", "ärger", 0), 5);
        EXPECT_TRUE(ini.ValueExists("B", "ÄRGER"));
        EXPECT_FALSE(ini.ValueExists("B", "Aerger"));
    }
}

// Where every read checks the file, another program changing it, in place or
// by replacing it, is seen by the very next read, also while a parse of the
// file is being reused.
TEST(IniFile, SeesAChangeMadeByAnotherProcessAtTheNextRead)
{
    IniFile::SetSettleTime(0);
    IniFile::SetChangeNotices(false);
    const QString path = testenv::writeFile("p.ini", "[A]\r\nx=1\r\n");
    IniFile ini(path);
    const auto otherProcess = [](const QString& script, const QString& file) {
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, QStringLiteral("sh"), file });
        return sh.waitForFinished(60000) && sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0;
    };
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 1);
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 1); // from the reused parse
    ASSERT_TRUE(otherProcess(QStringLiteral("printf '[A]\\r\\nx=2\\r\\n' > \"$1\""), path));
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 2);
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 2);
    ASSERT_TRUE(otherProcess(QStringLiteral("printf '[A]\\r\\nx=3\\r\\n' > \"$1.new\" && mv \"$1.new\" \"$1\""), path));
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 3);
    IniFile::SetSettleTime(1000000000);
    IniFile::SetChangeNotices(true);
}

TEST(IniFile, ANewKeyKeepsItsTrailingBlankAndStillMatchesTrimmed)
{
    const QString path = testenv::root() + "/blank.ini";
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteSections({ { "GENERAL", { { "WINDOW ", "40" }, { "  XPOS", "0" } } }, { "MARK", { { "SIZE", "0.1" } } } }));
    EXPECT_EQ(testenv::readFile(path), QByteArray("[GENERAL]\r\nWINDOW =40\r\nXPOS=0\r\n[MARK]\r\nSIZE=0.1\r\n"));
    EXPECT_EQ(ini.ReadString("GENERAL", "WINDOW", ""), "40");
    ASSERT_TRUE(ini.WriteString("general", "window", "41"));
    EXPECT_EQ(ini.ReadString("GENERAL", "WINDOW ", ""), "41");
    EXPECT_EQ(ini.ReadSection("GENERAL").size(), 2);
}

TEST(IniFile, WritingSeveralSectionsFollowsTheRulesOfSingleWrites)
{
    const QByteArray before = "; head\r\n[A]\r\nx=1\r\n\r\n[b]\r\ny = 2\r\n[A]\r\nx=9\r\n";
    const QString path = testenv::writeFile("many.ini", before);
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteSections({ { "a", { { "X", "5" }, { "z", "6" } } }, { " B ", { { "Y", "7" } } },
        { "C", { { "k", "8" }, { "k", "9" } } }, { "D", {} } }));
    // The first section of a name takes the keys; a new key goes before the
    // blank lines ending its section; a key written twice is written once.
    EXPECT_EQ(testenv::readFile(path),
        QByteArray("; head\r\n[A]\r\nx=5\r\nz=6\r\n\r\n[b]\r\ny=7\r\n[A]\r\nx=9\r\n[C]\r\nk=9\r\n"));
    EXPECT_TRUE(ini.WriteSections({ { "E", {} } })); // nothing to write is no failure
    EXPECT_FALSE(ini.SectionExists("E"));
}
