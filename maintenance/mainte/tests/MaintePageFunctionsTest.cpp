// What the maintenance window's pages do through the rest of the program:
// the security page's users and the vacuum page's chamber commands.
#include <QDir>
#include <QTableView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{

// Starts the program with the user-entry dialog created and the user grid filled. The tests work
// on the shared users() table, whose current record findUser() moves.
class MaintePages : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        start("HardState=1\r\n", true);
        CreateForm(FormUserEntryDlg);
        MainteForm->ShowUserGrid();
        // Messages from the startup are dropped, because the tests compare the complete list of
        // recorded texts.
        testenv::dialogs().clear();
    }
    // The user-entry dialog, shown modally, gets these entries and OK.
    static void answerEntry(const QString& name, const QString& password, bool staff)
    {
        // The entries are captured by value because the handler runs later, when a button opens
        // the dialog and answerEntry() has already returned.
        testenv::dialogs().onModal = [=](QWidget* w) {
            auto* d = qobject_cast<TFormUserEntryDlg*>(w);
            // A modal window of another kind is simply answered with OK.
            if (!d)
                return static_cast<int>(mrOk);
            // Runs before the fields are filled, so nothing it sets up can overwrite the entries.
            d->FormShow(d);
            d->EditUserName->setText(name);
            d->MaskEditPass1->setText(password);
            d->MaskEditPass2->setText(password);
            // Index 0 is staff; the tests below find such a user stored with UserLevel 2.
            d->RadioGroupOpeMode->setItemIndex(staff ? 0 : 1);
            d->OKBtnClick(d);
            // The result is the one the dialog's own OK handler set, so an entry it does not
            // accept is not forced through as OK.
            return d->ModalResult();
        };
    }
    static bool findUser(const QString& name)
    {
        // The search leaves the table on the record it found, and callers read that record's
        // fields right after a true result. When the name is missing, the table is left at its
        // end.
        for (users().First(); !users().Eof(); users().Next())
            if (users().FieldByName(QStringLiteral("UserName")).AsString() == name)
                return true;
        return false;
    }
    static QTableView* grid() { return qobject_cast<QTableView*>(MainteForm->Control(QStringLiteral("DBGridUser"))); }
    static void chooseRowOf(const QString& name)
    {
        // Column 0 holds the user name. A name that is not in the grid leaves the current row as
        // it was.
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            if (grid()->model()->index(r, 0).data().toString() == name)
                grid()->setCurrentIndex(grid()->model()->index(r, 0));
    }
    static QStringList vacuumCommands()
    {
        // Keeps the order of sending and picks out the chamber commands alone, so a test can
        // compare the complete list.
        QStringList out;
        for (const SimCall& c : SimInstrument::instance().calls())
            for (const QVariant& a : c.args)
                if (a.toString().startsWith(QLatin1String("EVAC_")) || a.toString().startsWith(QLatin1String("VENT_")))
                    out << a.toString();
        return out;
    }
};

} // namespace

TEST_F(MaintePages, AddEnterStoresANewUserWithAHashedPasswordAUniqueIdAndTheStandardFolders)
{
    ASSERT_NE(MainteForm->KyrBtnAdd, nullptr);
    EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Entry User"));
    answerEntry(QStringLiteral("Dora"), QStringLiteral("delta"), true);
    MainteForm->KyrBtnAdd->Click();
    ASSERT_TRUE(findUser(QStringLiteral("Dora")));
    // Reads the record on which findUser() has just stopped.
    const QString stored = users().FieldByName(QStringLiteral("Password")).AsString();
    EXPECT_NE(stored, QStringLiteral("delta")) << "never in clear";
    EXPECT_TRUE(VerifyPassword(stored, QStringLiteral("delta")));
    EXPECT_EQ(users().FieldByName(QStringLiteral("UserLevel")).AsInteger(), 2);
    const QString folder = JoinPath(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("UserData")), QStringLiteral("Dora"));
    // Kept relative to the root, so that a copied root uses its own folders,
    // and read back under the root.
    EXPECT_FALSE(QDir::isAbsolutePath(users().FieldByName(QStringLiteral("UserFolderPath")).AsString()));
    EXPECT_FALSE(QDir::isAbsolutePath(users().FieldByName(QStringLiteral("ProgDataPath")).AsString()));
    const int32_t id = users().FieldByName(QStringLiteral("UserID")).AsInteger();
    // The new user is logged in with the stored id before the paths are asked for, and the same id
    // is passed to both lookups.
    KyrSysInfo->Login(QStringLiteral("Dora"), id, 2);
    QString posi;
    MainteForm->GetUserDataPath(id, posi);
    EXPECT_EQ(posi, folder);
    EXPECT_EQ(MainteForm->GetUserProgDataPath(id), QDir::cleanPath(KyrSysInfo->GetHomePath()));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The grid has to show the new user without a further ShowUserGrid() call from the test.
    EXPECT_EQ(grid()->model()->rowCount(), users().RecordCount());

    // The same name again is refused with a message; nothing is added.
    const int count = users().RecordCount();
    answerEntry(QStringLiteral("Dora"), QStringLiteral("x"), false);
    MainteForm->KyrBtnAdd->Click();
    EXPECT_EQ(users().RecordCount(), count);
    // Counted since SetUp, over both additions: the first must have passed without a message and
    // the second must have given exactly one.
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(MaintePages, EditChangesTheChosenUserAndDelRemovesItButNeverTheLoggedInUser)
{
    addUser(11, QStringLiteral("Ann"), QStringLiteral("a"), 1);
    addUser(12, QStringLiteral("Ben"), QStringLiteral("b"), 1);
    chooseRowOf(QStringLiteral("Ben"));
    answerEntry(QStringLiteral("Benno"), QStringLiteral("bb"), true);
    MainteForm->KyrBtnEditClick(MainteForm->KyrBtnEdit);
    ASSERT_TRUE(findUser(QStringLiteral("Benno")));
    // The id is unchanged after the new name, password and level, so the record was edited in
    // place and not replaced by a new one.
    EXPECT_EQ(users().FieldByName(QStringLiteral("UserID")).AsInteger(), 12);
    EXPECT_EQ(users().FieldByName(QStringLiteral("UserLevel")).AsInteger(), 2);
    EXPECT_TRUE(VerifyPassword(users().FieldByName(QStringLiteral("Password")).AsString(), QStringLiteral("bb")));
    EXPECT_TRUE(findUser(QStringLiteral("Ann"))) << "the other user is as it was";

    KyrSysInfo->Login(QStringLiteral("Ann"), 11, 1);
    // The entry handler is taken away so that it no longer answers the windows that the deletions
    // open.
    testenv::dialogs().onModal = nullptr;
    testenv::dialogs().clear();
    chooseRowOf(QStringLiteral("Ann"));
    MainteForm->KyrBtnDel->Click();
    EXPECT_TRUE(findUser(QStringLiteral("Ann")));
    // The complete list is compared, so the refusal is the one text shown and no confirmation
    // comes before it.
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("The logged-in user cannot be deleted.") });

    testenv::dialogs().clear();
    chooseRowOf(QStringLiteral("Benno"));
    // The same deletion is tried with both answers: Cancel has to keep the user and OK has to
    // remove it.
    testenv::dialogs().answer(mrCancel);
    MainteForm->KyrBtnDel->Click();
    EXPECT_TRUE(findUser(QStringLiteral("Benno")));
    testenv::dialogs().answer(mrOk);
    MainteForm->KyrBtnDel->Click();
    EXPECT_FALSE(findUser(QStringLiteral("Benno")));
    EXPECT_TRUE(findUser(QStringLiteral("Ann")));
}

TEST_F(MaintePages, TheVacuumPagesChamberButtonsRunTheStartupWindowsChamberCommands)
{
    for (const char* name : { "MainEvac", "MainVent", "SubEvac", "SubVent" }) {
        QWidget* w = MainteForm->Control(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->toolTip().isEmpty()) << name;
    }
    SimInstrument::instance().clearCalls();
    qobject_cast<TKyrBtn*>(MainteForm->Control(QStringLiteral("SubEvac")))->Click();
    // The startup window's own button goes down, which shows that the page's button acts through
    // that window and not on the chamber by itself.
    EXPECT_TRUE(StartupForm->BtnSubEvac->Down());
    qobject_cast<TKyrBtn*>(MainteForm->Control(QStringLiteral("MainEvac")))->Click();
    EXPECT_TRUE(StartupForm->BtnMainEvac->Down());
    testenv::dialogs().answer(mrCancel); // no stage move before the vent
    qobject_cast<TKyrBtn*>(MainteForm->Control(QStringLiteral("MainVent")))->Click();
    // The complete list in order. Cancel turned down the stage move alone, so the vent command
    // still has to follow.
    EXPECT_EQ(vacuumCommands(), (QStringList { "EVAC_SUB", "EVAC_MC", "VENT_MC" }));
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Move stage to safety position. OK?")));
}

TEST_F(MaintePages, TheMultiGasLineButtonsOpenAndCloseTheirLineValves)
{
    SimInstrument::instance().clearCalls();
    qobject_cast<TKyrBtn*>(MainteForm->Control(QStringLiteral("KyrBtn_MGSOpenLineC")))->Click();
    qobject_cast<TKyrBtn*>(MainteForm->Control(QStringLiteral("KyrBtn_MGSCloseLineE")))->Click();
    QStringList sent;
    for (const SimCall& c : SimInstrument::instance().calls())
        for (const QVariant& a : c.args)
            if (a.toString().startsWith(QLatin1String("MGS_")))
                sent << a.toString();
    EXPECT_EQ(sent, (QStringList { "MGS_OPEN_LINE3", "MGS_CLOSE_LINE5" }));
}

TEST_F(MaintePages, TheBaseHeightSaveWritesTheEnteredHeightAndRefusesAText)
{
    auto* edit = MainteForm->ControlAs<TEdit>("EditBaseHeightValue");
    auto* save = MainteForm->ControlAs<TKyrBtn>("KyrBtn_BaseHeightSave");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(save, nullptr);
    const QString file = JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("BaseHeight.ini"));
    edit->setText(QStringLiteral("12.5"));
    save->Click();
    IniFile ini(file);
    // The height is stored with three decimals, so an entry of 12.5 is written as 12.500.
    EXPECT_EQ(ini.ReadString(QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"), QString()),
        QStringLiteral("12.500"));
    EXPECT_DOUBLE_EQ(MainteForm->GetBaseHeight(), 12.5);

    edit->setText(QStringLiteral("high"));
    save->Click();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("The base height must be a number (mm).") });
    // A new IniFile reads the file again, to show that the refused text left the earlier height in
    // place.
    EXPECT_EQ(IniFile(file).ReadString(QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"), QString()),
        QStringLiteral("12.500"));
}

TEST_F(MaintePages, TheGMFSaveWritesThePagesParametersAndRefusesAText)
{
    auto* save = MainteForm->ControlAs<TKyrBtn>("KyrBtn_GMFSave");
    auto* accuracy = MainteForm->ControlAs<TEdit>("Edit_GMFAccuracy");
    auto* speed = MainteForm->ControlAs<TEdit>("Edit_GMFSpeed");
    ASSERT_NE(save, nullptr);
    ASSERT_NE(accuracy, nullptr);
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(save->toolTip().isEmpty());
    const QString file = JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("GMFparam.ini"));
    MainteForm->LoadGMFParams(); // the page as a GMF machine shows it
    accuracy->setText(QStringLiteral("3"));
    MainteForm->RGSelectMatching->setItemIndex(1);
    save->Click();
    EXPECT_EQ(IniFile(file).ReadString(QStringLiteral("GMF_PARAM"), QStringLiteral("Accuracy"), QString()),
        QStringLiteral("3"));
    // The radio group is saved by its item index, so choosing item 1 gives MatchingType 1; the
    // default of 0 would reveal a missing key.
    EXPECT_EQ(IniFile(file).ReadInteger(QStringLiteral("GMF_PARAM"), QStringLiteral("MatchingType"), 0), 1);
    EXPECT_DOUBLE_EQ(MainteForm->GmfParam(QStringLiteral("Accuracy")), 3.0);

    speed->setText(QStringLiteral("fast"));
    // A valid change goes in together with the bad one. Accuracy staying at 3 on disk shows that
    // one bad field holds back the whole page and not just itself.
    accuracy->setText(QStringLiteral("4"));
    save->Click();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("GMF parameter Speed must be a number.") });
    EXPECT_EQ(IniFile(file).ReadString(QStringLiteral("GMF_PARAM"), QStringLiteral("Accuracy"), QString()),
        QStringLiteral("3"))
        << "nothing is written";
}
