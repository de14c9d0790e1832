// The user table's layout repairs and the electron-shower condition table,
// as the maintenance window opens its tables.
#include <set>

#include <QDir>
#include <QFileInfo>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Paths.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{

class UserTablesTest : public LoginTest
{
protected:
    // Replaces the user table by one with these fields and rows, then opens
    // the tables again as the maintenance window's creation does.
    static void reopenWith(const std::vector<TFieldDef>& fields, const std::vector<QVariantList>& rows)
    {
        users().Close();
        {
            Table old(QLatin1String(kKyrDataBaseAlias), QStringLiteral("KyrUser.db"));
            for (const TFieldDef& f : fields)
                old.FieldDefs().Add(f.Name, f.DataType, f.Size, f.Required);
            old.CreateTable();
            old.Open();
            for (const QVariantList& row : rows)
                old.AppendRecord(row);
        }
        MainteForm->OpenUserTables();
    }
    static QString field(const char* name) { return users().FieldByName(QLatin1String(name)).AsString(); }
    static QString home() { return KyrSysInfo->GetHomePath(); }
    static QString userFolder(const QString& name)
    {
        return JoinPath(JoinPath(home(), QStringLiteral("UserData")), name);
    }
};

const std::vector<TFieldDef> kOldLayout = {
    { QStringLiteral("UserName"), TFieldType::ftString, 32, true },
    { QStringLiteral("Password"), TFieldType::ftString, 128, true },
    { QStringLiteral("UserLevel"), TFieldType::ftInteger, 0, true },
};

} // namespace

TEST_F(UserTablesTest, ATableWithoutUserIdFirstIsRebuiltAndEveryUserKeepsNameLevelAndPassword)
{
    start();
    testenv::writeFile("Data/PosiMemo/Memo1.txt", "1,2,3\r\n");
    reopenWith(kOldLayout,
        { { QStringLiteral("Alice"), QStringLiteral("alpha"), 1 }, { QStringLiteral("Bob"), QStringLiteral("bravo"), 2 } });

    ASSERT_TRUE(users().Active());
    ASSERT_EQ(users().FieldCount(), 10);
    EXPECT_EQ(users().Fields(0).FieldName(), QStringLiteral("UserID"));
    ASSERT_EQ(users().RecordCount(), 2);
    std::set<int> ids;
    const std::map<QString, std::pair<QString, int>> expected = { { QStringLiteral("Alice"), { QStringLiteral("alpha"), 1 } },
        { QStringLiteral("Bob"), { QStringLiteral("bravo"), 2 } } };
    for (users().First(); !users().Eof(); users().Next()) {
        const QString name = field("UserName");
        ASSERT_TRUE(expected.count(name)) << name.toStdString();
        EXPECT_TRUE(VerifyPassword(field("Password"), expected.at(name).first));
        EXPECT_EQ(users().FieldByName(QStringLiteral("UserLevel")).AsInteger(), expected.at(name).second);
        EXPECT_EQ(users().FieldByName(QStringLiteral("UserImageTableID")).AsInteger(), 0);
        EXPECT_EQ(field("UserImageTable"), KyrSysInfo->ImageTable);
        EXPECT_EQ(field("UserFolderPath"), userFolder(name));
        EXPECT_EQ(field("PosiDataPath"), userFolder(name));
        EXPECT_EQ(field("ImageDataPath"), userFolder(name));
        EXPECT_EQ(field("ProgDataPath"), home());
        EXPECT_TRUE(QFileInfo::exists(JoinPath(userFolder(name), QStringLiteral("PosiMemo/Memo1.txt"))));
        ids.insert(users().FieldByName(QStringLiteral("UserID")).AsInteger());
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(users().FilePath() + QStringLiteral(".bak")));
    EXPECT_GE(users().IndexDefs().IndexOf(QStringLiteral("UserName")), 0);
}

TEST_F(UserTablesTest, AnEmptyTableOfTheWrongLayoutIsRebuiltEmpty)
{
    start();
    reopenWith(kOldLayout, {});
    ASSERT_TRUE(users().Active());
    EXPECT_EQ(users().FieldCount(), 10);
    EXPECT_EQ(users().Fields(0).FieldName(), QStringLiteral("UserID"));
    EXPECT_EQ(users().RecordCount(), 0);
}

TEST_F(UserTablesTest, AUserWhoseNameWouldLeadElsewhereIsKeptWithoutAFolder)
{
    start();
    reopenWith(kOldLayout, { { QStringLiteral("../evil"), QStringLiteral("x"), 1 } });
    ASSERT_EQ(users().RecordCount(), 1);
    users().First();
    EXPECT_EQ(field("UserName"), QStringLiteral("../evil"));
    EXPECT_TRUE(field("UserFolderPath").isEmpty());
    EXPECT_FALSE(QDir(JoinPath(home(), QStringLiteral("evil"))).exists());
}

TEST_F(UserTablesTest, ATableWithoutDataPathsKeepsItsIdsAndGetsThePathsFilled)
{
    start();
    reopenWith(
        {
            { QStringLiteral("UserID"), TFieldType::ftInteger, 0, false },
            { QStringLiteral("UserName"), TFieldType::ftString, 32, true },
            { QStringLiteral("Password"), TFieldType::ftString, 128, true },
            { QStringLiteral("UserLevel"), TFieldType::ftInteger, 0, true },
            { QStringLiteral("UserImageTableID"), TFieldType::ftInteger, 0, false },
            { QStringLiteral("UserImageTable"), TFieldType::ftString, 255, false },
            { QStringLiteral("UserFolderPath"), TFieldType::ftString, 255, false },
        },
        { { 77, QStringLiteral("Carol"), HashPassword(QStringLiteral("c")), 2, 5, QStringLiteral("T"),
            QStringLiteral("/data/carol") } });
    ASSERT_TRUE(users().Active());
    ASSERT_EQ(users().FieldCount(), 10);
    ASSERT_EQ(users().RecordCount(), 1);
    users().First();
    EXPECT_EQ(users().FieldByName(QStringLiteral("UserID")).AsInteger(), 77);
    EXPECT_EQ(users().FieldByName(QStringLiteral("UserImageTableID")).AsInteger(), 5);
    EXPECT_EQ(field("ProgDataPath"), home());
    EXPECT_EQ(field("PosiDataPath"), QStringLiteral("/data/carol"));
    EXPECT_EQ(field("ImageDataPath"), QStringLiteral("/data/carol"));
    // The indexes it lacked are there now; opening again changes nothing.
    for (const char* ix : { "UserID", "UserName", "UserLevel", "UserImageTableID" })
        EXPECT_GE(users().IndexDefs().IndexOf(QLatin1String(ix)), 0) << ix;
    users().Close();
    MainteForm->OpenUserTables();
    EXPECT_TRUE(users().Active());
    EXPECT_EQ(users().RecordCount(), 1);
}

TEST_F(UserTablesTest, TheElectronShowerConditionsAreCompletedByHowManyRowsThereAre)
{
    struct Case {
        int rows;
        std::vector<int> ids;
    };
    start();
    Table& t = *MainteForm->TableEGunCondition;
    for (const Case& c : { Case { 0, { 1, 2, 3, 4, 5 } }, Case { 3, { 1, 2, 3, 5 } }, Case { 6, { 1, 2, 3, 4, 5, 6 } } }) {
        ASSERT_TRUE(t.Active());
        t.EmptyTable();
        for (int id = 1; id <= c.rows; ++id)
            t.AppendRecord({ id, QStringLiteral("C%1").arg(id), 0.5, NullVariant() });
        t.Close();
        MainteForm->OpenUserTables();
        ASSERT_TRUE(t.Active());
        std::vector<int> ids;
        for (t.First(); !t.Eof(); t.Next())
            ids.push_back(t.FieldByName(QStringLiteral("ID")).AsInteger());
        EXPECT_EQ(ids, c.ids) << c.rows;
        if (c.rows == 0) {
            t.First();
            EXPECT_EQ(t.FieldByName(QStringLiteral("Condition")).AsString(), QStringLiteral("GasGun:Up  Detec:Elec"));
            EXPECT_TRUE(t.FieldByName(QStringLiteral("ShiftX")).IsNull());
            t.Last();
            EXPECT_EQ(t.FieldByName(QStringLiteral("Condition")).AsString(), QStringLiteral("Sampling Mode"));
        }
    }
}

TEST_F(UserTablesTest, ATableWithoutItsPrimaryIndexGetsItBesideTheFourOthersAndKeepsItsUsers)
{
    start();
    std::vector<TFieldDef> fields = {
        { QStringLiteral("UserID"), TFieldType::ftInteger, 0, false },
        { QStringLiteral("UserName"), TFieldType::ftString, 32, true },
        { QStringLiteral("Password"), TFieldType::ftString, 128, true },
        { QStringLiteral("UserLevel"), TFieldType::ftInteger, 0, true },
        { QStringLiteral("UserImageTableID"), TFieldType::ftInteger, 0, false },
    };
    for (const char* name : { "UserImageTable", "UserFolderPath", "ProgDataPath", "PosiDataPath", "ImageDataPath" })
        fields.push_back({ QLatin1String(name), TFieldType::ftString, 255, false });
    const QString hash = HashPassword(QStringLiteral("e"));
    reopenWith(fields,
        { { 41, QStringLiteral("Eve"), hash, 2, 3, QStringLiteral("T"), QStringLiteral("/u/eve"), QStringLiteral("/p"),
            QStringLiteral("/q"), QStringLiteral("/r") } });
    ASSERT_TRUE(users().Active());
    const TIndexDefs& ix = users().IndexDefs();
    ASSERT_EQ(ix.Count(), 5);
    EXPECT_TRUE(ix[0].Name.isEmpty() || (ix[0].Options & ixPrimary)) << "the primary index comes first";
    EXPECT_EQ(ix[0].Fields, QStringLiteral("UserID"));
    for (const char* name : { "UserID", "UserName", "UserLevel", "UserImageTableID" })
        EXPECT_GE(ix.IndexOf(QLatin1String(name)), 1) << name;
    ASSERT_EQ(users().RecordCount(), 1);
    users().First();
    EXPECT_EQ(users().FieldByName(QStringLiteral("UserID")).AsInteger(), 41);
    EXPECT_EQ(field("Password"), hash);
    EXPECT_EQ(field("ImageDataPath"), QStringLiteral("/r"));
}

TEST_F(UserTablesTest, OpeningTheTablesSelectsTheThirtyKilovoltApertureTableFirst)
{
    start();
    MainteForm->SelectApTable(0);
    ASSERT_EQ(MainteForm->ApTableAccIndex, 0);
    users().Close();
    MainteForm->OpenUserTables();
    EXPECT_EQ(MainteForm->ApTableAccIndex, 5);
}

TEST_F(UserTablesTest, AUsersImageTableIsStoredRelativeToTheRootAndAnOldAbsoluteOneStillReads)
{
    start();
    addUser(41, QStringLiteral("Carol"), QStringLiteral("c"), 1);
    KyrSysInfo->Login(QStringLiteral("Carol"), 41, 1);
    const QString root = KyrRoot();
    const QString underRoot = JoinPath(root, QStringLiteral("Data/UserData/Carol/Wafers.db"));
    const struct {
        const char* what;
        QString written; // handed to SetUserImageTable
        QString stored; // as the row keeps it
        QString read; // as GetUserImageTable gives it back
    } cases[] = {
        { "under the root", underRoot, QStringLiteral("Data/UserData/Carol/Wafers.db"), underRoot },
        { "outside the root", QStringLiteral("/srv/images/Other.db"), QStringLiteral("/srv/images/Other.db"),
            QStringLiteral("/srv/images/Other.db") },
        { "a bare name", QStringLiteral("ImageTable.db"), QStringLiteral("ImageTable.db"),
            QStringLiteral("ImageTable.db") },
    };
    for (const auto& c : cases) {
        MainteForm->SetUserImageTable(41, 3, c.written);
        ASSERT_TRUE(users().Locate(QStringLiteral("UserID"), 41)) << c.what;
        EXPECT_EQ(field("UserImageTable"), c.stored) << c.what;
        QString read;
        MainteForm->GetUserImageTable(41, read);
        EXPECT_EQ(read, c.read) << c.what;
    }

    // A root that ran before keeps the absolute path it stored: it still reads.
    ASSERT_TRUE(users().Locate(QStringLiteral("UserID"), 41));
    users().Edit();
    users().FieldByName(QStringLiteral("UserImageTable")).SetAsString(underRoot);
    users().Post();
    QString read;
    MainteForm->GetUserImageTable(41, read);
    EXPECT_EQ(read, underRoot);

    // A copied root names its own table, never the original's.
    MainteForm->SetUserImageTable(41, 3, underRoot);
    const QString copy = QDir(root).filePath(QStringLiteral("../copied-root"));
    qputenv("KYR_ROOT", QDir::cleanPath(copy).toLocal8Bit());
    MainteForm->GetUserImageTable(41, read);
    qputenv("KYR_ROOT", root.toLocal8Bit());
    EXPECT_EQ(read, JoinPath(QDir::cleanPath(copy), QStringLiteral("Data/UserData/Carol/Wafers.db")));
}
