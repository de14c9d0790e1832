// The settings files' declarations against the shipped data: every key a
// shipped settings file holds is declared with its shipped value inside its
// range, every key declared as shipped is shipped, and the start-up's list of
// settings files is the declared files and those read by hand, each once.
#include <set>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "platform/base/IniFile.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsFiles.h"
#include "platform/base/SettingsReader.h"
#include "shell/tests/ShippedData.h"

namespace
{

QString ShippedDataFolder()
{
    return QDir(shippeddata::Folder()).filePath(QStringLiteral("Data"));
}

} // namespace

// Both directions are checked. A key found in a shipped file must have a declaration, and a
// declaration marked as shipped must have its key in the file. A file that no declaration names is
// passed over, so files read by hand do not fail here.
TEST(SettingsDeclarations, EveryShippedSettingsFileReadsWhollyThroughItsDeclaration)
{
    const QString folder = ShippedDataFolder();
    ASSERT_TRUE(QFileInfo(folder).isDir());
    int declaredShipped = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Declarations are looked up by the path relative to the data folder, so a file in a
        // subfolder carries that folder in its name.
        const QString name = QDir(folder).relativeFilePath(path);
        const settings::File* file = settings::FindDeclaredFile(name);
        if (!file)
            continue;
        ++declaredShipped;
        IniFile ini(path);
        // Damage is ruled out first, because the loops below see only the sections and keys that
        // the parser hands over.
        ASSERT_TRUE(ini.Damage().isEmpty()) << name.toStdString();
        for (const QString& section : ini.ReadSections()) {
            for (const QString& key : ini.ReadSection(section)) {
                const std::string where = (name + " [" + section + "] " + key).toStdString();
                const settings::Key* declared = settings::FindKey(*file, section, key);
                // This has to stop the test, since the next line reads through the pointer.
                ASSERT_NE(declared, nullptr) << where << " is shipped but not declared";
                // A declaration whose key is "*" covers keys it does not name one by one, so its
                // shipped flag says nothing about a particular key.
                EXPECT_TRUE(qstrcmp(declared->key, "*") == 0 || declared->shipped)
                    << where << " is shipped but declared as not shipped";
                const SettingValue v = ReadSetting(ini, *file, section, key);
                EXPECT_FALSE(v.refused) << v.refusal.toStdString();
            }
        }
        // A key dropped from the shipped file leaves no trace in the loops above; only this walk
        // over the declarations finds it.
        for (const settings::Key& key : file->keys) {
            if (key.shipped)
                EXPECT_TRUE(ini.ValueExists(QLatin1String(key.section), QLatin1String(key.key)))
                    << name.toStdString() << " lacks [" << key.section << "] " << key.key << ", declared as shipped";
        }
    }
    // If no file name matched a declaration, the loop would check nothing and still pass.
    EXPECT_GT(declaredShipped, 0);
    // Asked last, after the ReadSetting calls above have had their chance to add to the list.
    EXPECT_TRUE(UndeclaredSettingReads().isEmpty());
}

TEST(SettingsDeclarations, EachDefaultIsAValueOfItsOwnRangeAndEachKeyIsDeclaredOnce)
{
    const std::vector<const settings::File*> files = settings::DeclaredFiles();
    ASSERT_FALSE(files.empty());
    for (const settings::File* file : files) {
        // The first character is tested: an empty owner starts with the terminating zero and
        // fails.
        EXPECT_TRUE(*file->owner) << file->name;
        std::set<QString> seen;
        for (const settings::Key& key : file->keys) {
            // Names are compared without regard to case, so [A] Key and [a] KEY count as one. The
            // bar keeps section "AB" with key "C" apart from section "A" with key "BC".
            const QString id = (QLatin1String(key.section) + QLatin1Char('|') + QLatin1String(key.key)).toLower();
            EXPECT_TRUE(seen.insert(id).second) << file->name << " declares [" << key.section << "] " << key.key
                                                << " twice";
            EXPECT_TRUE(settings::InRange(key, QString::fromUtf8(key.def)))
                << file->name << " [" << key.section << "] " << key.key << ": default " << key.def;
            // Bounds are compared for the two number types only. Equal bounds pass and leave one
            // permitted value.
            if (key.type == settings::Type::Integer || key.type == settings::Type::Float)
                EXPECT_LE(key.min, key.max) << file->name << " " << key.key;
        }
    }
}

TEST(SettingsDeclarations, TheStartListIsTheDeclaredFilesAndThoseReadByHandEachOnce)
{
    std::set<QString> listed;
    for (const SettingsFileEntry& entry : SettingsFileList())
        EXPECT_TRUE(listed.insert(QString::fromUtf8(entry.name).toLower()).second) << entry.name << " twice";
    for (const settings::File* file : settings::DeclaredFiles()) {
        EXPECT_TRUE(listed.count(QString::fromUtf8(file->name).toLower())) << file->name;
        const SettingsFileEntry* entry = FindSettingsFile(QString::fromUtf8(file->name));
        ASSERT_NE(entry, nullptr) << file->name;
        EXPECT_EQ(entry->required, file->required) << file->name;
    }
    // A declared file leaves the list of those read by hand.
    for (const SettingsFileEntry& entry : SettingsFilesReadByHand())
        EXPECT_EQ(settings::FindDeclaredFile(QString::fromUtf8(entry.name)), nullptr) << entry.name;
    // The declared files are in the list and none of those read by hand is declared, so the two
    // groups cannot overlap. Ten declared files and four read by hand would need exactly fourteen
    // different names.
    EXPECT_EQ(listed.size(), settings::DeclaredFiles().size() + SettingsFilesReadByHand().size());
}

TEST(SettingsDeclarations, TheDocumentListsEveryDeclaredKeyWithItsRangeAndOwner)
{
    const QString doc = settings::SettingsDocument();
    for (const settings::File* file : settings::DeclaredFiles()) {
        // The closing quote belongs to the match, so a name that merely begins another one does
        // not pass for it.
        EXPECT_TRUE(doc.contains(QStringLiteral("## \"%1\"").arg(QLatin1String(file->name)))) << file->name;
        EXPECT_TRUE(doc.contains(QStringLiteral("Owner: `%1`").arg(QLatin1String(file->owner)))) << file->name;
        for (const settings::Key& key : file->keys) {
            if (qstrcmp(key.key, "*") == 0)
                continue;
            // Both names go in with one arg call, which replaces the markers in a single pass; a
            // "%2" inside a section name would stay as text.
            const QString row = QStringLiteral("| \"%1\" | \"%2\" |").arg(QLatin1String(key.section), QLatin1String(key.key));
            EXPECT_TRUE(doc.contains(row)) << row.toStdString();
        }
    }
}
