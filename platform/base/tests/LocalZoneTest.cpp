#include <cstdlib>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"

namespace
{
// Prints the zone the program runs in and the offset of a winter and a summer
// day, as the program's clock converts them.
KYR_TEST_HELPER(print_local_zone)
{
    (void)args;
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0));
    const QDateTime summer(QDate(2026, 7, 15), QTime(12, 0));
    printf("%s|%d|%d\n", std::getenv("TZ") ? std::getenv("TZ") : "(unset)", winter.offsetFromUtc(),
        summer.offsetFromUtc());
    return 0;
}

QString runWithZone(const char* tz)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TZ"));
    if (tz)
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(tz));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(testenv::programPath(), testenv::helperArguments(QStringLiteral("print_local_zone"), {}));
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("(did not finish)");
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}
} // namespace

// Unset, the zone is the system's, read once from /etc/localtime; one given
// from outside stands, and its summer time still follows.
TEST(LocalZone, TheSystemZoneIsReadOnceAndAGivenZoneStands)
{
    struct Case {
        const char* given;
        QString expected;
    };
    // The system's own zone, as a program that names it reads it.
    const QString system = runWithZone(":/etc/localtime");
    ASSERT_TRUE(system.startsWith(QStringLiteral(":/etc/localtime|"))) << system.toStdString();
    const Case cases[] {
        { nullptr, system },
        { "Europe/Berlin", QStringLiteral("Europe/Berlin|3600|7200") },
        { "UTC0", QStringLiteral("UTC0|0|0") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(unset)");
        EXPECT_EQ(runWithZone(c.given), c.expected);
    }
}
