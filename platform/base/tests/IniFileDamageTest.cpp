// A settings file is read whole or reported: one that ends inside a line,
// opens a section without closing it or holds garbage says so and keeps
// every byte against writes; a cut at any byte of a shipped file never
// changes a value that is still present without saying so.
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
        { "cut between CR and LF", "[A]\r\nx=1\r", "ends inside line 2" },
        { "trailing blanks without a line end", "[A]\r\nx=1\r\n  ", "" },
        { "empty", "", "" },
        { "a few lines that are no keys", "[A]\r\nnote\r\nx=1\r\ny=2\r\n", "" },
        { "non-UTF-8 text", "[A]\r\nname=caf\xe9\r\n", "" },
        { "cut inside a value", "[Limit Data]\r\nLimMaxX=10", "ends inside line 2 (\"LimMaxX=10\" has no line end)" },
        { "cut inside a key", "[KYR OPTION]\r\nMGS=0\r\nMG", "ends inside line 3" },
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

TEST(IniFileDamage, ADamagedFileKeepsEveryByteAgainstWritesAndGivesWhatItHolds)
{
    const QByteArray cut = "[Limit Data]\r\nLimMinX=100\r\nLimMaxX=12";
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
    testenv::writeFile("Data/StageLimit.ini", cut + "0\r\n");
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

// A file cut at any byte either says it is damaged or gives every value it
// still holds exactly as the whole file gave it.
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
        int blankEnds = 0;
        for (qsizetype at = 0; at < whole.size(); ++at) {
            blankEnds += whole.left(at).mid(whole.left(at).lastIndexOf('\n') + 1).trimmed().isEmpty();
            const IniFile cut(testenv::writeFile("Data/cut.ini", whole.left(at)));
            if (!cut.Damage().isEmpty()) {
                ++reported;
                continue;
            }
            for (const auto& [id, value] : ValuesOf(cut))
                ASSERT_EQ(value, all.at(id)) << "cut at byte " << at << ": " << id.second.toStdString();
        }
        // Only the cuts at a line end (or in the blanks after it) read as whole.
        EXPECT_EQ(reported, whole.size() - blankEnds);
    }
}
