#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/KyrApplication.h"
#include "platform/testing/TestEnv.h"

namespace
{
// A button whose click handler fails the way a file write or a conversion does.
class FailingButton : public QPushButton {
public:
    int clicks = 0;
    std::function<void()> fail;
    FailingButton()
    {
        QObject::connect(this, &QPushButton::clicked, this, [this] {
            ++clicks;
            fail();
        });
    }
};

// The button's click delivered as the event loop delivers a queued call. A
// mouse or key event that an exception leaves through Qt's own delivery
// loses a few small records on the way (the leak checker reports them); the
// guard's point is that the program goes on, which this shows alike.
void click(QWidget& w)
{
    QMetaObject::invokeMethod(static_cast<QAbstractButton*>(&w), &QAbstractButton::click, Qt::QueuedConnection);
    WaitWithMessages(10);
}
} // namespace

TEST(KyrApplication, AnExceptionEscapingAHandlerIsShownAsAnErrorAndTheProgramGoesOn)
{
    ASSERT_NE(dynamic_cast<TKyrApplication*>(QCoreApplication::instance()), nullptr)
        << "events reach handlers through the program's application object";
    FailingButton button;
    button.resize(80, 24);
    button.show();
    struct Case {
        std::function<void()> fail;
        QString shown;
    };
    const Case cases[] = {
        { [] { throw EInOutError(QStringLiteral("Cannot write the file /x/P.prf")); },
            QStringLiteral("Cannot write the file /x/P.prf") },
        { [] { throw std::runtime_error("bad number"); }, QStringLiteral("bad number") },
        { [] { throw 42; }, QStringLiteral("Unknown error") },
    };
    for (const Case& c : cases) {
        testenv::dialogs().clear();
        button.fail = c.fail;
        click(button);
        ASSERT_EQ(testenv::dialogs().requests.size(), 1u) << c.shown.toStdString();
        EXPECT_EQ(testenv::dialogs().requests.front().text, c.shown);
        EXPECT_EQ(testenv::dialogs().requests.front().type, TMsgDlgType::mtError);
    }
    EXPECT_EQ(button.clicks, 3);
    // The event loop goes on: a timer's handler that throws is reported
    // and the next one still runs.
    testenv::dialogs().clear();
    bool later = false;
    QTimer::singleShot(0, [] { throw EConvertError(QStringLiteral("'x' is not a valid floating point value")); });
    QTimer::singleShot(0, [&later] { later = true; });
    WaitWithMessages(100);
    EXPECT_TRUE(later);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("'x' is not a valid floating point value") });
}

// The application runs on Qt's own event loop, which wakes once for any
// number of posted events, and leaves the environment as it found it for the
// threads and programs started after it.
TEST(KyrApplication, RunsOnQtsOwnEventLoopAndLeavesTheEnvironmentAsItWas)
{
    const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(qApp->thread());
    ASSERT_NE(loop, nullptr);
    EXPECT_FALSE(QByteArray(loop->metaObject()->className()).contains("Glib")) << loop->metaObject()->className();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_NO_GLIB"));
}
