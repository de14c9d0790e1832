/*
 * Checks that the maintenance window, once created, is locked at the top left of the screen.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "maintenance/mainte/MainteApp.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "maintenance/service/tests/WindowLockCheck.h"

class MainteWindowLock : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        MainteForm = new TMainteForm();
        // Creation has to be complete before a test looks at the window, because the placement
        // check reads the finished form.
        MainteForm->DoCreate();
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        ScreenManagerTest::TearDown();
    }
};

TEST_F(MainteWindowLock, TheWindowSitsAtTheTopLeftAt1024SquareAndOnlyThePlacementMovesIt)
{
    windowlockcheck::ExpectLockedAtTopLeft(*MainteForm);
}
