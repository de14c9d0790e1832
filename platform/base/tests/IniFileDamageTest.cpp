// A settings file is read whole or reported: one that opens a section
// without closing it or holds garbage says so and keeps every byte against
// writes; a last line without its line end, as many editors save it, and the
// end-of-file mark are whole; a cut at any byte of a shipped file changes no
// value that is still present without saying so, but the last one it cut.
#include <map>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "shell/tests/ShippedData.h"

namespace
{

struct DamageCase {
    const char* name;
    QByteArray bytes;
    const char* damage; // a part of what is reported; empty: whole
};

using Values = std::map<std::pair<QString, QString>, QString>;

// Every value the file gives, by folded section and key (the first of each).
Values ValuesOf(const IniFile& ini)
{
    Values values;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section))
            values.emplace(std::pair { section.toCaseFolded(), key.toCaseFolded() }, ini.ReadString(section, key, {}));
    return values;
}

} // namespace

TEST(IniFileDamage, TellsAWholeFileFromACutOrGarbageOne)
{
    const DamageCase cases[] = {
        { "whole", "; head\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny = 2\r\n", "" },
        { "whole with LF only", "[A]\nx=1\n", "" },
        { "last line ended by CR alone", "[A]\r\nx=1\r", "" },
        { "trailing blanks without a line end", "[A]\r\nx=1\r\n  ", "" },
        { "empty", "", "" },
        { "a few lines that are no keys", "[A]\r\nnote\r\nx=1\r\ny=2\r\n", "" },
        { "non-UTF-8 text", "[A]\r\nname=caf\xe9\r\n", "" },
        { "last line without its line end", "[Limit Data]\r\nLimMaxX=10", "" },
        { "last line without a key", "[KYR OPTION]\r\nMGS=0\r\nMG", "" },
        { "end-of-file mark", "[A]\r\nx=1\r\n\x1a", "" },
        { "end-of-file mark after a last line without its line end", "[A]\r\nx=1\x1a", "" },
        { "cut inside a header", "[A]\r\nx=1\r\n[Lim", "line 3 (\"[Lim\") opens a section without \"]\"" },
        { "header never closed", "[A\r\nx=1\r\n", "opens a section without" },
        { "zero-filled", QByteArray("[A]\r\nx=1\r\n") + QByteArray(64, '\0'), "0x00 at byte 10" },
        { "binary", "[A]\r\nx=\x01\x02\x03\r\n", "0x01 at byte 7" },
        { "text that is not settings", "lorem ipsum\r\ndolor sit\r\nx=1\r\n", "2 of its 3 lines" },
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IniFile ini(testenv::writeFile("Data/d.ini", c.bytes));
        if (*c.damage)
            EXPECT_TRUE(ini.Damage().contains(QString::fromUtf8(c.damage))) << ini.Damage().toStdString();
        else
            EXPECT_EQ(ini.Damage(), QString());
    }
    EXPECT_EQ(IniFile(testenv::root() + "/Data/missing.ini").Damage(), QString());
}

// The end-of-file mark is no line: it ends the last value and a write leaves
// it out, so that nothing written after it is hidden from an old editor.
TEST(IniFileDamage, AWholeFileWithoutItsLastLineEndOrWithTheEndMarkReadsAndTakesWrites)
{
    const QString path = testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=0\x1a");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Debug Infomation", "HardState", "?"), "0");
    EXPECT_TRUE(ini.WriteString("Debug Infomation", "MachineType", "0"));
    EXPECT_EQ(testenv::readFile(path), "[Debug Infomation]\r\nHardState=0\r\nMachineType=0\r\n");
    // A loader of files only the program writes still tells a cut.
    testenv::writeFile("Data/KYRDebug.INI", "[Limit Data]\r\nLimMaxX=10");
    EXPECT_EQ(ini.Damage(), QString());
    EXPECT_EQ(ini.Cut(), "ends inside line 2 (\"LimMaxX=10\" has no line end)");
    testenv::writeFile("Data/KYRDebug.INI", "[Limit Data]\r\nLimMaxX=10\r\n");
    EXPECT_EQ(ini.Cut(), QString());
}

TEST(IniFileDamage, ADamagedFileKeepsEveryByteAgainstWritesAndGivesWhatItHolds)
{
    const QByteArray cut = "[Limit Data]\r\nLimMinX=100\r\nLimMaxX=120\r\n[Limit Sta";
    const QString path = testenv::writeFile("Data/StageLimit.ini", cut);
    IniFile ini(path);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Limit Data", "LimMinX", 0), 100);
    EXPECT_FALSE(ini.WriteFloat("Limit Data", "LimMaxY", 205));
    EXPECT_FALSE(ini.WriteStrings("Limit Data", { { "LimMaxX", "205" } }));
    EXPECT_FALSE(ini.WriteSections({ { "Limit Status", { { "LimitEnabled", "0" } } } }));
    EXPECT_FALSE(ini.DeleteKey("Limit Data", "LimMinX"));
    EXPECT_FALSE(ini.EraseSection("Limit Data"));
    EXPECT_EQ(ini.ReadStringWriteDefault("Limit Status", "LimitEnabled", "0"), "0");
    EXPECT_EQ(testenv::readFile(path), cut);
    // Mended, the file takes writes again.
    testenv::writeFile("Data/StageLimit.ini", cut + "tus]\r\n");
    EXPECT_EQ(ini.Damage(), QString());
    EXPECT_TRUE(ini.WriteFloat("Limit Data", "LimMaxY", 120));
    EXPECT_DOUBLE_EQ(IniFile(path).ReadFloat("Limit Data", "LimMaxX", 0), 120);
}

TEST(IniFileDamage, EveryShippedSettingsFileReadsWhole)
{
    const QString shipped = shippeddata::Folder();
    ASSERT_FALSE(shipped.isEmpty());
    int files = 0;
    QDirIterator it(shipped, { "*.ini", "*.INI", "*.Ini" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_EQ(IniFile(path).Damage(), QString()) << path.toStdString();
        ++files;
    }
    EXPECT_GE(files, 9);
}

// A file cut at any byte either says it is damaged (a cut inside a section
// header) or gives every value it still holds exactly as the whole file gave
// it, but the value of its last line, which it gives as far as the cut.
TEST(IniFileDamage, ACutAtAnyByteOfAShippedFileNeverChangesAValueSilently)
{
    const QString shipped = shippeddata::Folder();
    ASSERT_FALSE(shipped.isEmpty());
    for (const char* name : { "Data/Option.ini", "Data/KYRInitData.INI" }) {
        SCOPED_TRACE(name);
        const QByteArray whole = testenv::readFile(QDir(shipped).filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(whole.isEmpty());
        const Values all = ValuesOf(IniFile(testenv::writeFile("Data/whole.ini", whole)));
        int reported = 0;
        int insideHeaders = 0;
        for (qsizetype at = 0; at < whole.size(); ++at) {
            const QByteArray part = whole.left(at);
            const QByteArray last = part.mid(part.lastIndexOf('\n') + 1).trimmed();
            insideHeaders += last.startsWith('[') && !last.contains(']');
            const QString lastKey = last.startsWith('[') || !last.contains('=')
                ? QString()
                : QString::fromUtf8(last.left(last.indexOf('='))).trimmed().toCaseFolded();
            const IniFile cut(testenv::writeFile("Data/cut.ini", part));
            if (!cut.Damage().isEmpty()) {
                ++reported;
                continue;
            }
            for (const auto& [id, value] : ValuesOf(cut)) {
                if (id.second == lastKey) {
                    ASSERT_TRUE(all.at(id).startsWith(value)) << "cut at byte " << at << ": " << id.second.toStdString();
                } else {
                    ASSERT_EQ(value, all.at(id)) << "cut at byte " << at << ": " << id.second.toStdString();
                }
            }
        }
        // Only the cuts inside a section header are damaged.
        EXPECT_EQ(reported, insideHeaders);
    }
}
