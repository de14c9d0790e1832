// The auto execution window at a logout: the main window tells it, and it
// empties its recipe list and closes its tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/main/KyrMainForm.h"

namespace
{

class AutoProcLogout : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last, so the objects made here live wholly
        // inside its lifetime. KyrSysInfo is made before the window and deleted after it.
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        QDir().mkpath(KyrDataBaseFolder());
        FormAutoProc = new TFormAutoProc();
    }
    void TearDown() override
    {
        delete FormAutoProc;
        FormAutoProc = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
};

} // namespace

TEST_F(AutoProcLogout, ALogoutEmptiesTheRecipeListAndClosesTheTables)
{
    TFormAutoProc& w = *FormAutoProc;
    ASSERT_TRUE(w.CheckAutoProcTables());
    ASSERT_TRUE(w.TableAutoProcRecipe->Active());
    // Opened here if the check left it closed; otherwise the expectation after the logout that
    // this table is inactive could hold without the logout having closed anything.
    if (!w.TableAutoProcData->Active())
        w.TableAutoProcData->Open();
    // The item goes straight into the list widget with no recipe behind it, so a count of 0
    // afterwards shows that the logout cleared the list.
    w.ListBoxPlanRecipe->addItem(QStringLiteral("Recipe A"));
    Form_KyrMain->ApplyLogout();
    EXPECT_EQ(w.ListBoxPlanRecipe->count(), 0);
    EXPECT_FALSE(w.TableAutoProcRecipe->Active());
    EXPECT_FALSE(w.TableAutoProcData->Active());
    EXPECT_FALSE(w.TableAutoProcRecipeGroup->Active());
    EXPECT_FALSE(w.TableAutoProcLog->Active());
}
