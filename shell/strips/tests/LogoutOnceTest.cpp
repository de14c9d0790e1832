/*
 * Checks that a logout is written once when both strips are asked to close, in either order, and
 * that nothing is written when no user is logged in. The fixture adds the side panel to the login
 * set-up. Each round logs in, queries one strip, moves the clock on and queries the other, reading
 * the log's last row after each query.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{
// Both strips ask to record the logout as the program ends; a user logged in
// at 09:00 leaves at 10:00.
class LogoutOnceTest : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        start("HardState=1\r\n", true);
        Form_KyrMainSub = new TForm_KyrMainSub();
    }
    void TearDown() override
    {
        delete Form_KyrMainSub;
        Form_KyrMainSub = nullptr;
        LoginTest::TearDown();
    }
    void login()
    {
        // The clock is set before Now() is read and set again after the row is recorded, so login
        // and logout lie 3,600,000 ms apart.
        testenv::clock().setNow(QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0)));
        StartupForm->LoggedIn = true;
        StartupForm->LoginTime = Now().toMSecsSinceEpoch();
        MainteForm->RecordLogin(QStringLiteral("Alice"), QStringLiteral("09:00:00 12/13"));
        testenv::clock().setNow(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)));
    }
    static QString lastRow(const char* field)
    {
        // Last() moves the log's cursor, so the newest login is read whatever row was read before.
        loginLog().Last();
        return loginLog().FieldByName(QLatin1String(field)).AsString();
    }
};
} // namespace

TEST_F(LogoutOnceTest, TheStripThatClosesFirstRecordsTheLogoutAndTheOtherLeavesIt)
{
    const struct {
        const char* first;
        TForm* a;
        TForm* b;
    } orders[] = { { "main window first", Form_KyrMain, Form_KyrMainSub },
        { "side panel first", Form_KyrMainSub, Form_KyrMain } };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.first);
        login();
        bool canClose = true;
        o.a->FormCloseQuery(o.a, canClose);
        EXPECT_TRUE(canClose);
        EXPECT_EQ(lastRow("LogoutTime"), QStringLiteral("10:00:00 12/13"));
        const QString passTime = lastRow("PassTime");
        EXPECT_FALSE(passTime.isEmpty());

        // The second strip closes a minute later and finds the row written.
        testenv::clock().advance(60000);
        // A second recording would show here as a LogoutTime of 10:01:00.
        o.b->FormCloseQuery(o.b, canClose);
        EXPECT_TRUE(canClose);
        EXPECT_EQ(lastRow("LogoutTime"), QStringLiteral("10:00:00 12/13"));
        EXPECT_EQ(lastRow("PassTime"), passTime);
        EXPECT_EQ(lastRow("UserName"), QStringLiteral("Alice"));
    }
    EXPECT_EQ(loginLog().RecordCount(), 2);
}

TEST_F(LogoutOnceTest, NobodyLoggedInRecordsNothing)
{
    // The log has a row that could be filled in, so an empty LogoutTime comes from LoggedIn being
    // false.
    MainteForm->RecordLogin(QStringLiteral("Bob"), QStringLiteral("09:00:00 12/13"));
    StartupForm->LoggedIn = false;
    for (TForm* strip : { static_cast<TForm*>(Form_KyrMainSub), static_cast<TForm*>(Form_KyrMain) }) {
        bool canClose = true;
        strip->FormCloseQuery(strip, canClose);
        EXPECT_TRUE(canClose);
    }
    EXPECT_TRUE(lastRow("LogoutTime").isEmpty());
}
