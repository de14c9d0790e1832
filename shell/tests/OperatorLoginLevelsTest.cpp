// Users of every level log in one after the other through the login dialog
// of the running program; each finds on both strips exactly the application
// buttons of that level, and nobody's are left behind at a logout.
#include <QSet>
#include <QTableView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/PasswordHash.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Table.h"
#include "platform/testing/UserInput.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/tests/OperatorDayFixture.h"

namespace
{

const char* const kAppButtons[]
    = { "SPB_StartupSp", "SPB_Linkage", "SPB_Factory", "SPB_Image", "SPB_Mainte", "SPB_Service" };

// The application buttons an operator finds on the strip.
QSet<QString> shownAppButtons(QWidget* strip)
{
    QSet<QString> shown;
    for (const char* name : kAppButtons)
        if (userinput::Find(strip, QLatin1String(name)))
            shown.insert(QLatin1String(name));
    return shown;
}

class OperatorLoginLevels : public OperatorDay
{
protected:
    static void addUser(int32_t id, const QString& name, const QString& password, int level)
    {
        MainteForm->UserTable->AppendRecord({ id, name, HashPassword(password), level, 0, QString(), QString(),
            QString(), QString(), QString() });
    }
    // The login dialog: the user's name clicked in its list (none with an
    // empty table), the password typed, OK pressed.
    static void loginAs(const QString& name, const QString& password)
    {
        userinput::OnModal([name, password](QWidget* w) {
            if (w->objectName() != QLatin1String("FormPassDlg"))
                return false;
            if (!name.isEmpty()) {
                auto* grid = qobject_cast<QTableView*>(userinput::Get(w, QStringLiteral("DBGridUser")));
                const QModelIndexList found = grid->model()->match(
                    grid->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
                EXPECT_EQ(found.size(), 1) << name.toStdString();
                if (found.size() == 1)
                    EXPECT_TRUE(userinput::ClickAt(grid->viewport(), grid->visualRect(found.first()).center()));
            }
            userinput::Type(userinput::Get(w, QStringLiteral("Password")), password);
            userinput::Click(userinput::Get(w, QStringLiteral("OKBtn")));
            return true;
        });
        click(StartupForm, "BtnLogin");
        userinput::ClearModal();
    }
};

} // namespace

TEST_F(OperatorLoginLevels, EachLevelFindsExactlyItsApplicationButtonsOnBothStripsAtEveryLoginAndNoneAfterTheLogout)
{
    // What every user finds besides the level's own buttons.
    login();
    QSet<QString> common = shownAppButtons(Form_KyrMainSub);
    common.remove(QStringLiteral("SPB_Mainte"));
    common.remove(QStringLiteral("SPB_Service"));
    ASSERT_TRUE(common.contains(QStringLiteral("SPB_StartupSp")));
    logout();

    struct Case {
        const char* who;
        const char* name; // in the login list; empty: the table is empty
        const char* password;
        int level;
        bool mainte, service;
    };
    // An engineer first, then users of lower levels: what the engineer was
    // given must not stay for the next one.
    const Case cases[] = {
        { "TempStaff (empty user table)", "", "anything", 2, true, false },
        { "engineer", "Erin", "echo", 3, true, true },
        { "operator", "Alice", "alpha", 1, true, false },
        { "engineer of level 4", "Dana", "delta", 4, true, true },
        { "staff", "Bob", "bravo", 2, true, false },
        { "operator after staff", "Alice", "alpha", 1, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const QString name = QString::fromLatin1(c.name);
        if (!name.isEmpty() && MainteForm->UserTable->IsEmpty()) {
            addUser(44, QStringLiteral("Erin"), QStringLiteral("echo"), 3);
            addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
            addUser(55, QStringLiteral("Dana"), QStringLiteral("delta"), 4);
            addUser(22, QStringLiteral("Bob"), QStringLiteral("bravo"), 2);
        }
        loginAs(name, QString::fromLatin1(c.password));
        ASSERT_TRUE(StartupForm->LoggedIn);
        ASSERT_EQ(KyrSysInfo->UserLevel, c.level);
        QSet<QString> expected = common;
        if (c.mainte)
            expected.insert(QStringLiteral("SPB_Mainte"));
        if (c.service)
            expected.insert(QStringLiteral("SPB_Service"));
        EXPECT_EQ(shownAppButtons(Form_KyrMainSub), expected) << "side panel";
        EXPECT_EQ(shownAppButtons(Form_KyrMain), expected) << "main window";

        logout();
        ASSERT_FALSE(StartupForm->LoggedIn);
        // Nobody logged in: the side panel offers neither.
        EXPECT_TRUE(Form_KyrMainSub->SPB_Mainte->isHidden());
        EXPECT_TRUE(Form_KyrMainSub->SPB_Service->isHidden());
        EXPECT_TRUE(Form_KyrMain->SPB_Mainte->isHidden());
        EXPECT_TRUE(Form_KyrMain->SPB_Service->isHidden());
    }
}
