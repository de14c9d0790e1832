#include "shell/startup/MainBlock.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <QApplication>
#include <QLoggingCategory>
#include <QScopeGuard>

#include "foundation/config/FormErrMsg.h"
#include "foundation/config/ShellCalls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KYRGauge.h"
#include "platform/vcl/TextFit.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/KyrAppSplash.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/WindowList.h"

Q_LOGGING_CATEGORY(lcStartup, "kyr.shell.startup")

namespace
{

// The splash after the last window stays up until both main windows are
// ready, at most this long.
constexpr int64_t kFinalPauseMs = 1000;
constexpr int64_t kFinalPollMs = 10;

bool MainWindowsReady()
{
    return Form_KyrMain && Form_KyrMainSub && FormErrMsg;
}

void WaitForMainWindows()
{
    const int64_t start = GetTickCount();
    while (!MainWindowsReady()) {
        const int64_t waited = GetTickCount() - start;
        if (waited >= kFinalPauseMs)
            return;
        WaitWithMessages(std::min(kFinalPollMs, kFinalPauseMs - waited));
    }
}

class SplashDriver
{
public:
    SplashDriver(TFormKyrAppSplash& splash, const SplashObserver& observer)
        : splash_(splash)
        , observer_(observer)
    {
    }
    void text(const QString& text)
    {
        splash_.StatusBar->setSimpleText(text);
        tell();
    }
    void gauge(int value)
    {
        splash_.Gauge->setProgress(value);
        tell();
    }

private:
    void tell()
    {
        if (observer_)
            observer_(splash_.StatusBar->SimpleText(), splash_.Gauge->Progress());
    }
    TFormKyrAppSplash& splash_;
    const SplashObserver& observer_;
};

void FreeSplash(TFormKyrAppSplash* splash)
{
    splash->Hide();
    splash->Free();
    FormKyrAppSplash = nullptr;
}

} // namespace

int SplashGaugeAfter(int windowsCreated)
{
    return 100 * windowsCreated / 150;
}

void CreateApplicationWindows(const SplashObserver& observer)
{
    // The splash belongs to no window and is none of the window list.
    auto* splash = new TFormKyrAppSplash();
    FormKyrAppSplash = splash;
    try {
        splash->DoCreate();
        PlaceSplash(splash);
        SplashDriver drive(*splash, observer);
        drive.gauge(0);
        splash->Show();
        splash->repaint();
        // A long step of a window's creation tells its progress on the
        // splash's status line while the splash is up.
        ShellCalls().ShowStartProgress = [&drive](const QString& text) {
            drive.text(text);
            ProcessMessages();
        };
        const auto forget = qScopeGuard([] { ShellCalls().ShowStartProgress = nullptr; });

        for (const KyrWindowRow& row : KyrWindowList()) {
            drive.text(SplashTextOf(row));
            ProcessMessages();
            // Each caption whole at the fonts drawn here: a smaller size of the
            // same face where a place is too small, grid columns widened.
            if (TForm* form = row.create(row))
                FitTextsToControls(form);
            drive.gauge(SplashGaugeAfter(row.number));
        }

        drive.text(QString::fromLatin1(kSplashFinalText));
        ProcessMessages();
        drive.gauge(100);
        ProcessMessages();
        WaitForMainWindows();
        FormErrMsg->OpenErrorStore(true);
    } catch (...) {
        qCWarning(lcStartup) << "start-up failed while the splash was up";
        FreeSplash(splash);
        throw;
    }
    FreeSplash(splash);

    // The system configuration window comes after the screen manager.
    if (ScreenManager)
        ScreenManager->InstallDisplayHook();
    Form_KyrMain->StartupFinished = true;
    Form_KyrMainSub->StartupFinished = true;
    qCInfo(lcStartup) << "start-up finished:" << KyrWindowList().size() << "windows created; slept"
                      << SleptOnThisThreadNs() / 1'000'000 << "ms";
}

bool CreateApplicationWindowsOrTell(const SplashObserver& observer)
{
    QString why;
    try {
        CreateApplicationWindows(observer);
        return true;
    } catch (const Exception& e) {
        why = e.text;
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    std::fprintf(stderr, "kyr: the start-up failed: %s\n", qPrintable(why));
    std::fflush(stderr);
    MessageBox(QStringLiteral("Cannot start the program:\n%1").arg(why), QStringLiteral("KYR Controller"),
        MB_OK | MB_ICONERROR);
    return false;
}

void StopProgramInOrder()
{
    if (Form_KyrMain && Form_KyrMain->isVisible()) {
        // The Exit disables its own button: an exit under way goes on to its
        // end. The button may also be off with the cover that holds it.
        const bool exitUnderWay = StartupForm && StartupForm->BtnExit->testAttribute(Qt::WA_ForceDisabled);
        if (!exitUnderWay) {
            if (StartupForm)
                StartupForm->BtnExitClick(StartupForm);
            if (Form_KyrMain && Form_KyrMain->isVisible())
                Form_KyrMain->Close();
        }
    }
    QCoreApplication::quit();
}

void BringApplicationForward()
{
    QWidget* target = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QLatin1String("KYR Controller")) {
            target = w;
            break;
        }
    }
    if (!target && Form_KyrMain && Form_KyrMain->isVisible())
        target = Form_KyrMain;
    if (!target && FormKyrAppSplash && FormKyrAppSplash->isVisible())
        target = FormKyrAppSplash;
    if (!target)
        return;
    if (target->isMinimized())
        target->showNormal();
    target->raise();
    target->activateWindow();
}
