#include "platform/base/KyrApplication.h"

#include <exception>

#include <QLoggingCategory>

#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"

Q_LOGGING_CATEGORY(lcKyrApplication, "kyr.application")

namespace
{

constexpr char kNoGlibLoop[] = "QT_NO_GLIB";
bool noGlibSetHere = false;

// The GLib event loop writes a wake-up for every event posted to it; Qt's
// own loop wakes once for any number of them. Building the windows posts an
// event for each of some ten thousand controls, so the program runs on Qt's
// own loop: it needs no GLib sources, as its dialogs are Qt's own, never the
// desktop's. Chosen only where the user made no choice, and only while the
// application is made: threads and programs started later keep the default.
int& ChooseQtsOwnEventLoop(int& argc)
{
    noGlibSetHere = !qEnvironmentVariableIsSet(kNoGlibLoop);
    if (noGlibSetHere)
        qputenv(kNoGlibLoop, "1");
    return argc;
}

} // namespace

TKyrApplication::TKyrApplication(int& argc, char** argv) : QApplication(ChooseQtsOwnEventLoop(argc), argv)
{
    if (noGlibSetHere)
        qunsetenv(kNoGlibLoop);
}

bool TKyrApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportEscapedException(std::current_exception(), receiver);
        // The event counts as handled: its handler ended, by the exception.
        return true;
    }
}

QString TKyrApplication::EscapedExceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void TKyrApplication::ReportEscapedException(const std::exception_ptr& error, const QObject* receiver)
{
    const QString text = EscapedExceptionText(error);
    qCCritical(lcKyrApplication).noquote() << "an exception escaped a handler of"
                                           << (receiver ? receiver->objectName() : QString()) << ":" << text;
    // A second exception while the message is up (its own event loop runs
    // handlers too) is logged by the same guard; nothing leaves here.
    try {
        (void)MessageDlg(text, TMsgDlgType::mtError, mbOK);
    } catch (...) {
        qCCritical(lcKyrApplication) << "the error message could not be shown";
    }
}
