// The user table's layout repairs and the electron-shower condition table,
// as the maintenance window opens its tables.
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Paths.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{

// Checks what opening the maintenance window's tables does to a user table built with another
// layout, and to the condition table. A test calls start(), usually swaps the table with
// reopenWith(), and reads the outcome through users(). The field() helper reads the current row,
// so First(), Next() or Locate() has to come before it. Later tests also store paths and read them
// back through the window's own getters. Some change KYR_ROOT or HomePath for a few calls; both
// outlive those calls, so the tests put the old value back themselves.
class UserTablesTest : public LoginTest
{
protected:
    // Replaces the user table by one with these fields and rows, then opens
    // the tables again as the maintenance window's creation does.
    static void reopenWith(const std::vector<TFieldDef>& fields, const std::vector<QVariantList>& rows)
    {
        // The window's own table is closed first because the block below recreates the same file,
        // KyrUser.db, through a second Table object.
        users().Close();
        {
            // The block bounds the life of old: it is destroyed before OpenUserTables() runs, so
            // the window opens the file without this second table object still on it.
            Table old(QLatin1String(kKyrDataBaseAlias), QStringLiteral("KyrUser.db"));
            for (const TFieldDef& f : fields)
                old.FieldDefs().Add(f.Name, f.DataType, f.Size, f.Required);
            // Only field definitions are given, no index definitions, so the table starts without
            // an index. The tests that look for indexes after opening rely on that.
            old.CreateTable();
            old.Open();
            // Rows are positional: with kOldLayout, { Alice, alpha, 1 } fills UserName, Password
            // and UserLevel in that order. A row must follow the order of the fields passed beside
            // it.
            for (const QVariantList& row : rows)
                old.AppendRecord(row);
        }
        // This call is what most tests examine: the layout repairs happen while the window opens
        // its tables.
        MainteForm->OpenUserTables();
    }
    // Reads from whatever row users() stands on; the caller has to position the table first.
    static QString field(const char* name) { return users().FieldByName(QLatin1String(name)).AsString(); }
    static QString home() { return KyrSysInfo->GetHomePath(); }
    static QString userFolder(const QString& name)
    {
        return JoinPath(JoinPath(home(), QStringLiteral("UserData")), name);
    }
    // A folder under the root as the user table keeps it: relative to the
    // root, one right in the root as "./<name>".
    static QString underRoot(const QString& folder)
    {
        // With the root /r, /r/Data/UserData/Bob gives "Data/UserData/Bob", which has a slash and
        // stays so, while /r/Data gives "Data" and becomes "./Data". The prefix keeps a folder
        // right in the root apart from a bare name, which the window stores and reads back
        // unchanged.
        const QString relative = QDir(KyrRoot()).relativeFilePath(MapWindowsPath(folder));
        return relative.contains(QLatin1Char('/')) ? relative : QStringLiteral("./") + relative;
    }
};

// Three fields and no UserID, so the first field is the wrong one and the table has to be rebuilt,
// not just extended. The Password size of 128 also has room for the hashes some tests put there.
const std::vector<TFieldDef> kOldLayout = {
    { QStringLiteral("UserName"), TFieldType::ftString, 32, true },
    { QStringLiteral("Password"), TFieldType::ftString, 128, true },
    { QStringLiteral("UserLevel"), TFieldType::ftInteger, 0, true },
};

} // namespace

// Two users with plain-text passwords go through a full rebuild. Each must come out with a new id,
// the same name and level, a password that still verifies, and a folder of their own.
TEST_F(UserTablesTest, ATableWithoutUserIdFirstIsRebuiltAndEveryUserKeepsNameLevelAndPassword)
{
    start();
    // The memo has to exist before the tables are reopened, because the test later expects it as
    // PosiMemo/Memo1.txt inside each user's new folder.
    testenv::writeFile("Data/PosiMemo/Memo1.txt", "1,2,3\r\n");
    reopenWith(kOldLayout,
        { { QStringLiteral("Alice"), QStringLiteral("alpha"), 1 }, { QStringLiteral("Bob"), QStringLiteral("bravo"), 2 } });

    ASSERT_TRUE(users().Active());
    // Ten is the full layout: UserID, UserName, Password, UserLevel, UserImageTableID,
    // UserImageTable, UserFolderPath, ProgDataPath, PosiDataPath and ImageDataPath.
    ASSERT_EQ(users().FieldCount(), 10);
    EXPECT_EQ(users().Fields(0).FieldName(), QStringLiteral("UserID"));
    ASSERT_EQ(users().RecordCount(), 2);
    std::set<int> ids;
    // Keyed by name because the rebuilt table's row order is not part of what is checked; each row
    // looks up its own expectation.
    const std::map<QString, std::pair<QString, int>> expected = { { QStringLiteral("Alice"), { QStringLiteral("alpha"), 1 } },
        { QStringLiteral("Bob"), { QStringLiteral("bravo"), 2 } } };
    for (users().First(); !users().Eof(); users().Next()) {
        const QString name = field("UserName");
        ASSERT_TRUE(expected.count(name)) << name.toStdString();
        // The password is verified, not compared as text, so the stored form may differ from the
        // plain "alpha" that was put in.
        EXPECT_TRUE(VerifyPassword(field("Password"), expected.at(name).first));
        EXPECT_EQ(users().FieldByName(QStringLiteral("UserLevel")).AsInteger(), expected.at(name).second);
        EXPECT_EQ(users().FieldByName(QStringLiteral("UserImageTableID")).AsInteger(), 0);
        EXPECT_EQ(field("UserImageTable"), appvalues::ImageTable());
        EXPECT_EQ(field("UserFolderPath"), underRoot(userFolder(name)));
        EXPECT_EQ(field("PosiDataPath"), underRoot(userFolder(name)));
        EXPECT_EQ(field("ImageDataPath"), underRoot(userFolder(name)));
        // The program data path is the home folder itself, the same for both users, while the
        // other three paths point to the user's own folder.
        EXPECT_EQ(field("ProgDataPath"), underRoot(home()));
        EXPECT_TRUE(QFileInfo::exists(JoinPath(userFolder(name), QStringLiteral("PosiMemo/Memo1.txt"))));
        ids.insert(users().FieldByName(QStringLiteral("UserID")).AsInteger());
    }
    // A set drops duplicates, so two entries for two rows prove that the rebuild gave the users
    // different ids.
    EXPECT_EQ(ids.size(), 2u);
    // A successful rebuild must not leave its backup beside the table.
    EXPECT_FALSE(QFileInfo::exists(users().FilePath() + QStringLiteral(".bak")));
    EXPECT_GE(users().IndexDefs().IndexOf(QStringLiteral("UserName")), 0);
}

// With no rows there is nothing to carry over, yet the layout must still be replaced and the table
// left open. An empty table must not be mistaken for one that needs no repair.
TEST_F(UserTablesTest, AnEmptyTableOfTheWrongLayoutIsRebuiltEmpty)
{
    start();
    reopenWith(kOldLayout, {});
    ASSERT_TRUE(users().Active());
    EXPECT_EQ(users().FieldCount(), 10);
    EXPECT_EQ(users().Fields(0).FieldName(), QStringLiteral("UserID"));
    EXPECT_EQ(users().RecordCount(), 0);
}

// A user name becomes part of a folder path, so "../evil" joined to the UserData folder would
// resolve to a folder named evil right under home. The user is kept with the name unchanged, but
// the folder field stays empty.
TEST_F(UserTablesTest, AUserWhoseNameWouldLeadElsewhereIsKeptWithoutAFolder)
{
    start();
    reopenWith(kOldLayout, { { QStringLiteral("../evil"), QStringLiteral("x"), 1 } });
    ASSERT_EQ(users().RecordCount(), 1);
    users().First();
    EXPECT_EQ(field("UserName"), QStringLiteral("../evil"));
    EXPECT_TRUE(field("UserFolderPath").isEmpty());
    // <home>/UserData/../evil is <home>/evil, so this is the place where a folder would have
    // appeared had the name been followed.
    EXPECT_FALSE(QDir(JoinPath(home(), QStringLiteral("evil"))).exists());
}

// UserID is already first here and only the three data paths are absent: seven fields plus three
// make the ten checked below. Ids and the other values must therefore survive as they were, with
// no new numbering.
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
    EXPECT_EQ(field("ProgDataPath"), underRoot(home()));
    // Both data paths are filled from UserFolderPath. "/data/carol" lies outside the root and so
    // stays absolute, whereas ProgDataPath comes from the home folder.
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

// The number of rows decides what is added. An empty table gets conditions 1 to 5, three rows get
// only number 5 so that 4 stays absent, and six rows are left alone.
TEST_F(UserTablesTest, TheElectronShowerConditionsAreCompletedByHowManyRowsThereAre)
{
    // Pairs the number of rows put in, numbered from 1, with the ids expected in table order after
    // opening.
    struct Case {
        int rows;
        std::vector<int> ids;
    };
    start();
    Table& t = *MainteForm->TableEGunCondition;
    for (const Case& c : { Case { 0, { 1, 2, 3, 4, 5 } }, Case { 3, { 1, 2, 3, 5 } }, Case { 6, { 1, 2, 3, 4, 5, 6 } } }) {
        ASSERT_TRUE(t.Active());
        // Each case starts from an empty table, since the previous one left its own rows and the
        // added ones behind. The reference t stays usable throughout because the window reopens
        // the same table object.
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
        // Only the empty case has rows written entirely by the window, so only there can the
        // built-in texts be checked at both ends. In the other cases the first row is the test's
        // own "C1".
        if (c.rows == 0) {
            t.First();
            EXPECT_EQ(t.FieldByName(QStringLiteral("Condition")).AsString(), QStringLiteral("GasGun:Up  Detec:Elec"));
            // The shift must be null, not zero: a condition created by the window has no measured
            // shift yet.
            EXPECT_TRUE(t.FieldByName(QStringLiteral("ShiftX")).IsNull());
            t.Last();
            EXPECT_EQ(t.FieldByName(QStringLiteral("Condition")).AsString(), QStringLiteral("Sampling Mode"));
        }
    }
}

// All ten fields are present but there is no index, so only the indexes need repair. Afterwards
// there must be five: the primary one and four named ones.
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
    // These five text fields complete the five above to the full ten, which keeps the field
    // repairs out of this test.
    for (const char* name : { "UserImageTable", "UserFolderPath", "ProgDataPath", "PosiDataPath", "ImageDataPath" })
        fields.push_back({ QLatin1String(name), TFieldType::ftString, 255, false });
    // Hashed once and kept in a variable, because the check below compares the stored text itself:
    // adding indexes must not hash the password a second time or alter it.
    const QString hash = HashPassword(QStringLiteral("e"));
    reopenWith(fields,
        { { 41, QStringLiteral("Eve"), hash, 2, 3, QStringLiteral("T"), QStringLiteral("/u/eve"), QStringLiteral("/p"),
            QStringLiteral("/q"), QStringLiteral("/r") } });
    ASSERT_TRUE(users().Active());
    const TIndexDefs& ix = users().IndexDefs();
    ASSERT_EQ(ix.Count(), 5);
    // The primary index may be recognized in two ways, by having no name or by its ixPrimary
    // option, so either is accepted at position 0.
    EXPECT_TRUE(ix[0].Name.isEmpty() || (ix[0].Options & ixPrimary)) << "the primary index comes first";
    EXPECT_EQ(ix[0].Fields, QStringLiteral("UserID"));
    // Position 0 belongs to the primary index, so the named ones are looked for from 1 on. UserID
    // has both: the primary index and a named one over the same field.
    for (const char* name : { "UserID", "UserName", "UserLevel", "UserImageTableID" })
        EXPECT_GE(ix.IndexOf(QLatin1String(name)), 1) << name;
    ASSERT_EQ(users().RecordCount(), 1);
    users().First();
    EXPECT_EQ(users().FieldByName(QStringLiteral("UserID")).AsInteger(), 41);
    EXPECT_EQ(field("Password"), hash);
    EXPECT_EQ(field("ImageDataPath"), QStringLiteral("/r"));
}

// Index 0 is selected and confirmed first; finding 5 afterwards then shows that OpenUserTables()
// made the choice, and that it was not simply left over from start().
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
    // In this test the local underRoot is an absolute path and hides the fixture's helper function
    // of the same name.
    const QString underRoot = JoinPath(root, QStringLiteral("Data/UserData/Carol/Wafers.db"));
    // Only a path under the root changes form on its way into the row. Paths outside it and bare
    // names pass through both ways unchanged, which is why written, stored and read are equal in
    // the last two cases.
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
        // field() reads the current row, so user 41 is made current again after the setter has
        // worked on the table.
        ASSERT_TRUE(users().Locate(QStringLiteral("UserID"), 41)) << c.what;
        EXPECT_EQ(field("UserImageTable"), c.stored) << c.what;
        QString read;
        MainteForm->GetUserImageTable(41, read);
        EXPECT_EQ(read, c.read) << c.what;
    }

    // A root that ran before keeps the absolute path it stored: it still reads.
    ASSERT_TRUE(users().Locate(QStringLiteral("UserID"), 41));
    // Written straight into the row because SetUserImageTable() would turn the path into its
    // relative form, and the old absolute form is what has to be read here.
    users().Edit();
    users().FieldByName(QStringLiteral("UserImageTable")).SetAsString(underRoot);
    users().Post();
    QString read;
    MainteForm->GetUserImageTable(41, read);
    EXPECT_EQ(read, underRoot);

    // A copied root names its own table, never the original's.
    MainteForm->SetUserImageTable(41, 3, underRoot);
    // A sibling of the root; it need not exist, because only the composed path is compared.
    const QString copy = QDir(root).filePath(QStringLiteral("../copied-root"));
    // The root is taken from the environment when a path is read, so switching the variable is
    // enough to act as a copied installation. Only the getter runs under the other root, and the
    // variable is restored before the result is checked.
    qputenv("KYR_ROOT", QDir::cleanPath(copy).toLocal8Bit());
    MainteForm->GetUserImageTable(41, read);
    qputenv("KYR_ROOT", root.toLocal8Bit());
    EXPECT_EQ(read, JoinPath(QDir::cleanPath(copy), QStringLiteral("Data/UserData/Carol/Wafers.db")));
}

// Runs four folder fields through the same three cases, then through an old absolute path. The
// test writes the stored form itself, so the conversion and the reading are checked separately.
TEST_F(UserTablesTest, EveryFolderOfAUserIsStoredRelativeToTheRootAndAnOldAbsoluteOneStillReads)
{
    start();
    addUser(41, QStringLiteral("Carol"), QStringLiteral("c"), 1);
    KyrSysInfo->Login(QStringLiteral("Carol"), 41, 1);
    const QString root = KyrRoot();
    const QString inRoot = JoinPath(root, QStringLiteral("Data/UserData/Carol"));
    // Each folder field as its reader gives it back; "UserFolderPath" is read
    // when the data paths are filled from it.
    const auto readBack = [](const QString& name) {
        QString path;
        if (name == QLatin1String("ProgDataPath"))
            return MainteForm->GetUserProgDataPath(41);
        if (name == QLatin1String("ImageDataPath")) {
            MainteForm->GetUserImageDataPath(41, path);
            return path;
        }
        // UserFolderPath has no getter of its own here: the fill copies it into the data paths,
        // and GetUserDataPath() below shows the result. The fill must therefore replace paths left
        // by the previous case. PosiDataPath goes directly to that getter.
        if (name == QLatin1String("UserFolderPath"))
            MainteForm->FillUserDataPaths();
        MainteForm->GetUserDataPath(41, path);
        return path;
    };
    const struct {
        const char* what;
        QString written; // the path a writer is given
        QString stored; // as the row keeps it
        QString read; // as the reader gives it back
    } cases[] = {
        { "under the root", inRoot, QStringLiteral("Data/UserData/Carol"), inRoot },
        { "outside the root", QStringLiteral("/srv/users/Carol"), QStringLiteral("/srv/users/Carol"),
            QStringLiteral("/srv/users/Carol") },
        { "a bare name", QStringLiteral("Carol"), QStringLiteral("Carol"), QStringLiteral("Carol") },
    };
    for (const char* name : { "UserFolderPath", "ProgDataPath", "PosiDataPath", "ImageDataPath" }) {
        const QString fieldName = QLatin1String(name);
        for (const auto& c : cases) {
            const QString stored = TMainteForm::StoredUserPath(users(), fieldName, c.written);
            EXPECT_EQ(stored, c.stored) << name << ": " << c.what;
            // The readers and the fill work on the same table, so the row is located again before
            // every Edit() to be sure that the change lands on user 41.
            ASSERT_TRUE(users().Locate(QStringLiteral("UserID"), 41));
            users().Edit();
            users().FieldByName(fieldName).SetAsString(stored);
            users().Post();
            EXPECT_EQ(readBack(fieldName), c.read) << name << ": " << c.what;
        }
        // A root that ran before kept the absolute path: it still reads.
        ASSERT_TRUE(users().Locate(QStringLiteral("UserID"), 41));
        users().Edit();
        // StoredUserPath() is bypassed on purpose, since it would have made this path relative.
        users().FieldByName(fieldName).SetAsString(inRoot);
        users().Post();
        EXPECT_EQ(readBack(fieldName), inRoot) << name << ": an old absolute path";
        if (fieldName == QLatin1String("UserFolderPath")) {
            // The data paths filled from an old absolute user folder are
            // stored relative to the root.
            ASSERT_TRUE(users().Locate(QStringLiteral("UserID"), 41));
            EXPECT_EQ(field("PosiDataPath"), QStringLiteral("Data/UserData/Carol"));
            EXPECT_EQ(field("ImageDataPath"), QStringLiteral("Data/UserData/Carol"));
        }
    }
}

// A rebuild has to test the length of the stored relative path, not of the absolute one, and the
// stored folders must follow the root when it is copied.
TEST_F(UserTablesTest, ARebuiltTableKeepsFoldersRelativeSoACopiedRootReadsItsOwn)
{
    start();
    const QString root = KyrRoot();
    const QString original = KyrSysInfo->HomePath;
    // A home folder deep enough that its absolute form would not fit the
    // 255 characters of a path field, while its form relative to the root does.
    const QString deep = JoinPath(root, QString(230, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkpath(deep));
    // Set before the table is reopened, because the rebuild derives the users' folders from the
    // home folder.
    KyrSysInfo->HomePath = deep;
    reopenWith(kOldLayout, { { QStringLiteral("Carol"), HashPassword(QStringLiteral("c")), 1 } });
    ASSERT_EQ(users().FieldCount(), 10);
    ASSERT_EQ(users().RecordCount(), 1);
    users().First();
    const QString relativeFolder = QString(230, QLatin1Char('d')) + QStringLiteral("/UserData/Carol");
    // Guards the test's own premise: with a very short root the absolute path would fit too, and
    // the checks below would prove nothing.
    EXPECT_GT(JoinPath(root, relativeFolder).size(), 255);
    for (const char* name : { "UserFolderPath", "PosiDataPath", "ImageDataPath" })
        EXPECT_EQ(field(name), relativeFolder) << name;
    // The home folder lies right in the root and its relative form has no slash, hence the "./" in
    // front.
    EXPECT_EQ(field("ProgDataPath"), QStringLiteral("./") + QString(230, QLatin1Char('d')));
    const int32_t id = users().FieldByName(QStringLiteral("UserID")).AsInteger();
    KyrSysInfo->Login(QStringLiteral("Carol"), id, 1);

    // The same table in a copied root names the copy's folders.
    const QString copy = QDir::cleanPath(QDir(root).filePath(QStringLiteral("../copied-root")));
    qputenv("KYR_ROOT", copy.toLocal8Bit());
    // All three values are read while KYR_ROOT names the copy and are compared only after the root
    // and the home folder are back.
    QString posi;
    QString image;
    MainteForm->GetUserDataPath(id, posi);
    MainteForm->GetUserImageDataPath(id, image);
    const QString program = MainteForm->GetUserProgDataPath(id);
    qputenv("KYR_ROOT", root.toLocal8Bit());
    KyrSysInfo->HomePath = original;
    EXPECT_EQ(posi, JoinPath(copy, relativeFolder));
    EXPECT_EQ(image, JoinPath(copy, relativeFolder));
    EXPECT_EQ(program, JoinPath(copy, QString(230, QLatin1Char('d'))));
}

// A rebuild that cannot store a path must say so once, naming the field, the length and the limit,
// and leave the old table open with its user.
TEST_F(UserTablesTest, AFolderTooLongForItsFieldStopsTheRebuildWithAMessageAndKeepsTheUsers)
{
    start();
    const QString original = KyrSysInfo->HomePath;
    // Outside the root the path is kept whole: 300 characters do not fit.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // 240 characters stay within the usual limit for one folder name, so the folder can be
    // created, while the temporary directory in front brings the whole path over 255. The exact
    // total varies, so the message is checked against longHome.size().
    const QString longHome = JoinPath(outside.path(), QString(240, QLatin1Char('h')));
    ASSERT_TRUE(QDir().mkpath(longHome));
    KyrSysInfo->HomePath = longHome;
    // Dialogs shown during start() must not count among the messages examined below.
    testenv::dialogs().clear();
    reopenWith(kOldLayout, { { QStringLiteral("Carol"), QStringLiteral("c"), 1 } });
    // Restored right after reopening, because a failing ASSERT further down leaves the test at
    // once.
    KyrSysInfo->HomePath = original;
    const QStringList said = testenv::dialogs().texts().filter(QStringLiteral("KyrUser.db"));
    ASSERT_EQ(said.size(), 1) << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
    const QString text = said.first();
    // ProgDataPath holds the home folder itself, which is already too long without a user's folder
    // added to it.
    EXPECT_TRUE(text.contains(QLatin1String("\"ProgDataPath\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(longHome.size()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("255"))) << text.toStdString();
    // The old table is there as it was, with its user.
    ASSERT_TRUE(users().Active());
    // Three fields instead of ten show that the old layout is still in place.
    EXPECT_EQ(users().FieldCount(), 3);
    ASSERT_EQ(users().RecordCount(), 1);
    users().First();
    EXPECT_EQ(field("UserName"), QStringLiteral("Carol"));
}
