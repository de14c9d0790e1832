// The passwords a user table holds in clear, hashed at the start on a worker
// with each row written as it is done, and a stop that ends the batch at the
// next row.
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/config/PasswordHash.h"
#include "maintenance/mainte/UserPasswordBatch.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{

class UserPasswordBatchTest : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        start();
        users().EmptyTable();
        for (int i = 1; i <= kRows; ++i)
            users().AppendRecord({ i, QStringLiteral("User%1").arg(i), word(i), 1, 0, QString(), QString(), QString(),
                QString(), QString() });
    }
    void TearDown() override
    {
        userpasswords::SetRowHook(nullptr);
        LoginTest::TearDown();
    }
    static constexpr int kRows = 5;
    static QString word(int i) { return QStringLiteral("word%1").arg(i); }
    static QString stored(int recNo)
    {
        users().SetRecNo(recNo);
        return users().FieldByName(QStringLiteral("Password")).AsString();
    }
    static int hashedRows()
    {
        int n = 0;
        for (int r = 1; r <= kRows; ++r)
            n += IsPasswordHash(stored(r)) ? 1 : 0;
        return n;
    }
};

std::atomic<int> g_allowed { 0 };
std::atomic<std::thread::id> g_workerThread;

// The worker waits before each row until the test allows it.
void PacedRow(int row)
{
    g_workerThread = std::this_thread::get_id();
    for (long i = 0; i < 1'000'000'000 && row >= g_allowed; ++i)
        std::this_thread::yield();
}

} // namespace

TEST_F(UserPasswordBatchTest, EachRowIsWrittenAsSoonAsItsHashIsDoneOffTheGuiThread)
{
    g_allowed = 1;
    userpasswords::SetRowHook(PacedRow);
    std::vector<std::pair<int, int>> told;
    const auto result = userpasswords::HashClearPasswords(
        users(),
        [&](int written, int total) {
            told.emplace_back(written, total);
            // The row is in the table before the next one is even begun.
            EXPECT_EQ(hashedRows(), written);
            g_allowed = written + 1;
        },
        [] { return false; });
    EXPECT_EQ(result.total, kRows);
    EXPECT_EQ(result.written, kRows);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>> { { 1, 5 }, { 2, 5 }, { 3, 5 }, { 4, 5 }, { 5, 5 } }));
    EXPECT_NE(g_workerThread.load(), std::this_thread::get_id());
    for (int r = 1; r <= kRows; ++r) {
        users().SetRecNo(r);
        const int id = users().FieldByName(QStringLiteral("UserID")).AsInteger();
        EXPECT_TRUE(VerifyPassword(stored(r), word(id))) << r;
    }
}

TEST_F(UserPasswordBatchTest, AStopEndsTheBatchAtTheNextRowAndTheRestIsHashedAtTheNextStart)
{
    g_allowed = 1;
    userpasswords::SetRowHook(PacedRow);
    bool stopAsked = false;
    const auto result = userpasswords::HashClearPasswords(
        users(),
        [&](int written, int) {
            if (written == 2)
                stopAsked = true; // the stop comes while the third row waits
            else
                g_allowed = written + 1;
        },
        [&] {
            if (stopAsked)
                g_allowed = kRows; // the worker goes on, and finds the stop
            return stopAsked;
        });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(hashedRows(), 2);
    // Nothing was lost: the rows left in clear are hashed at the next start.
    userpasswords::SetRowHook(nullptr);
    MainteForm->TableUser->Close();
    MainteForm->OpenUserTables();
    EXPECT_EQ(hashedRows(), kRows);
}
