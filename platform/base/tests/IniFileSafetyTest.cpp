/*
 * Writes settings files under failure and competition, then compares the bytes on disk and the
 * values read back with what must have survived. The first tests put a cap on file size, or a file
 * that cannot be read, in the way of a write, which must report failure and leave the earlier
 * content. The middle ones pin how several keys, line breaks and old unescaped text are stored.
 * The last ones let two threads, then two processes, write one file at once, the second process
 * running the helper defined here.
 */
#include <thread>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/base/AtomicFile.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"

namespace
{

QStringList leftovers(const QString& folder)
{
    // Everything but the file itself and its lock: a temporary that stayed behind.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // With "full.ini" in the folder, "full.ini" itself has no ".ini." and goes, "full.ini.lock"
    // goes by its ending, and a name such as "full.ini.Ab12" stays to be reported.
    names.removeIf([](const QString& n) { return !n.contains(QStringLiteral(".ini.")) || n.endsWith(".lock"); });
    return names;
}

} // namespace

TEST(AtomicFile, AWriteThatCannotCompleteFailsAndLeavesThePreviousFile)
{
    const QString path = testenv::writeFile("Data/a.bin", "previous content");
    {
        // The 1000 bytes exceed the limit of 64 and the 60 bytes fit, so the same path shows a
        // failed write followed by one that works.
        testenv::FileSizeLimit limit(64);
        QString why;
        EXPECT_FALSE(WriteFileAtomically(path, QByteArray(1000, 'x'), &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(WriteFileAtomically(path, QByteArray(60, 'y'))); // within the limit
    }
    EXPECT_EQ(testenv::readFile(path), QByteArray(60, 'y'));
    EXPECT_EQ(QDir(testenv::root() + "/Data").entryList(QDir::Files | QDir::Hidden), QStringList { "a.bin" });
}

TEST(AtomicFile, AReplacedFileKeepsItsPermissions)
{
    const QString path = testenv::writeFile("p.txt", "x");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(WriteFileAtomically(path, "y"));
    // Qt also reports the current user's rights in the 0x0700 bits; the mask leaves them out, so
    // that only owner, group and others are compared.
    constexpr int kOwnerGroupOther = 0x7077;
    EXPECT_EQ(
        QFileInfo(path).permissions() & kOwnerGroupOther, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

TEST(IniFile, AWriteThatCannotCompleteIsReportedAndTheFileStaysAsItWas)
{
    const QByteArray before = "[A]\r\nkey=old\r\n";
    const QString path = testenv::writeFile("Data/full.ini", before);
    IniFile ini(path);
    {
        // The file holds 14 bytes, so each of these writes would pass 32. In the second, "k2"
        // alone would fit, but it must fail together with "k1".
        testenv::FileSizeLimit limit(32);
        EXPECT_FALSE(ini.WriteString("A", "key", QString(200, QLatin1Char('v'))));
        EXPECT_FALSE(ini.WriteStrings("A", { { "k1", QString(100, QLatin1Char('1')) }, { "k2", "2" } }));
        EXPECT_FALSE(ini.WriteString("New", "long", QString(100, QLatin1Char('b'))));
    }
    // Read through the object whose writes failed: it must not answer with values that never
    // reached the disk.
    EXPECT_EQ(ini.ReadString("A", "key", "gone"), "old");
    EXPECT_FALSE(ini.ValueExists("A", "k2"));
    EXPECT_TRUE(leftovers(testenv::root() + "/Data").isEmpty())
        << leftovers(testenv::root() + "/Data").join(' ').toStdString();
}

TEST(IniFile, AFileThatExistsButCannotBeReadGivesDefaultsAndRefusesWrites)
{
    // A link to a file whose reading fails with an I/O error stands for a
    // damaged or unreadable settings file.
    const QString path = testenv::root() + "/Data/broken.ini";
    QDir().mkpath(testenv::root() + "/Data");
    // This file can be opened, but reading from its start fails because address 0 of the process
    // is not mapped.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "key", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("A", "n", 7), 7);
    EXPECT_FALSE(ini.WriteString("A", "key", "v"));
    EXPECT_FALSE(ini.WriteStrings("A", { { "key", "v" } }));
    EXPECT_FALSE(ini.EraseSection("A"));
    EXPECT_EQ(ini.ReadStringWriteDefault("A", "key", "d"), "d");
    // Nor does a loader holding one reading of it take it for an empty file.
    IniFile held(path);
    held.HoldOneReading();
    EXPECT_EQ(held.ReadInteger("A", "n", 7), 7);
    EXPECT_EQ(held.ReadString("A", "key", "def"), "def");
    EXPECT_FALSE(held.WriteString("A", "key", "v"));
    EXPECT_FALSE(held.SectionExists("A"));
    EXPECT_TRUE(QFileInfo(path).isSymLink()); // never replaced
}

TEST(IniFile, SeveralKeysOfOneSectionGoInOneWrite)
{
    const QString path = testenv::writeFile("m.ini", "; head\r\n[S]\r\nb=old\r\n[T]\r\nx=1\r\n");
    IniFile ini(path);
    // "s" finds [S] and "B" takes over the line of "b" in its old spelling; "a" and "c" are new
    // and go at the end of that section, before [T].
    ASSERT_TRUE(ini.WriteStrings("s", { { "a", "1" }, { "B", "2" }, { "c", "3" } }));
    ASSERT_TRUE(ini.WriteStrings("New", { { "n", "4" } }));
    EXPECT_EQ(testenv::readFile(path), "; head\r\n[S]\r\nb=2\r\na=1\r\nc=3\r\n[T]\r\nx=1\r\n[New]\r\nn=4\r\n");
}

TEST(IniFile, AValueWithLineBreaksReadsBackWholeAndPlantsNoKeys)
{
    const QString cases[] = {
        "first\r\nsecond",
        "a\nb=2\n[Other]\nc=3",
        "ends with a break\r\n",
        "trailing blanks \n  ",
        "back\\slash\nand @lines@ inside",
        "@lines@looks escaped",
    };
    const QString path = testenv::writeFile("memo.ini", "[Memo]\r\nafter=kept\r\n");
    IniFile ini(path);
    for (const QString& value : cases) {
        ASSERT_TRUE(ini.WriteString("Memo", "text", value));
        EXPECT_EQ(ini.ReadString("Memo", "text", "?"), value);
        EXPECT_EQ(ini.ReadSection("Memo"), (QStringList { "after", "text" }));
        EXPECT_EQ(ini.ReadSections(), QStringList { "Memo" });
        // The header, "after" and "text" make three line ends; a break stored raw as CR LF would
        // add a fourth.
        EXPECT_EQ(testenv::readFile(path).count("\r\n"), 3);
    }
    // The loop's last value is still in the file; it has no break but resembles the stored form of
    // one, and must come back unchanged here too.
    EXPECT_EQ(ini.ReadSectionValues("Memo").last(), "text=@lines@looks escaped");
}

TEST(IniFile, ValuesStoredWithoutEscapesReadAsBefore)
{
    // The backslashes before "new" and the final "r" are plain path text, not line breaks.
    IniFile ini(testenv::writeFile("old.ini", "[A]\r\npath=C:\\new\\Data\\r\r\nmemo=first line\r\nsecond line\r\n"));
    EXPECT_EQ(ini.ReadString("A", "path", ""), "C:\\new\\Data\\r");
    EXPECT_EQ(ini.ReadString("A", "memo", ""), "first line");
}

TEST(IniFile, TwoThreadsWritingKeysOfOneFileLoseNothing)
{
    const QString path = testenv::root() + "/shared.ini";
    constexpr int kKeys = 40;
    // Each thread has its own IniFile, so no shared object orders the writes. A write that put
    // back an older reading of the file would drop the other thread's key and leave fewer than 80.
    auto writer = [&](const char* prefix) {
        IniFile ini(path);
        for (int i = 0; i < kKeys; ++i)
            ASSERT_TRUE(ini.WriteInteger("S", QString::fromLatin1(prefix) + QString::number(i), i));
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSection("S").size(), 2 * kKeys);
}

// Writes keys "p0".."pN" and then keeps rewriting "last" until told to stop.
KYR_TEST_HELPER(ini_writer)
{
    // For prefix "x" and count 3 this leaves x0=0, x1=1, x2=2 and last-x=2, and ends by itself.
    // Exit codes 2 and 3 tell which of the two writes failed.
    IniFile ini(args.value(0));
    const QString prefix = args.value(1);
    const int count = args.value(2).toInt();
    for (int i = 0; i < count; ++i) {
        if (!ini.WriteInteger("S", prefix + QString::number(i), i))
            return 2;
        if (!ini.WriteInteger("S", "last-" + prefix, i))
            return 3;
    }
    return 0;
}

TEST(IniFile, TwoProcessesWritingKeysOfOneFileLoseNothingAndKeepTheLatestValues)
{
    const QString path = testenv::root() + "/Data/two.ini";
    constexpr int kKeys = 60;
    QProcess other;
    other.start(testenv::programPath(), testenv::helperArguments("ini_writer", { path, "x", QString::number(kKeys) }));
    // Waits only for the start, so that both processes can write during the loop below.
    ASSERT_TRUE(other.waitForStarted(10000));
    IniFile ini(path);
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_TRUE(ini.WriteInteger("S", "y" + QString::number(i), i));
        ASSERT_TRUE(ini.WriteInteger("S", "last-y", i));
    }
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0);
    // 60 keys from each side plus "last-x" and "last-y" make 122; both "last" keys must hold 59,
    // the final round's value.
    EXPECT_EQ(ini.ReadSection("S").size(), 2 * kKeys + 2);
    EXPECT_EQ(ini.ReadInteger("S", "last-x", -1), kKeys - 1);
    EXPECT_EQ(ini.ReadInteger("S", "last-y", -1), kKeys - 1);
}
