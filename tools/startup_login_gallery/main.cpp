// The start-up screen after a login, as an operator gets it: the windows are
// created as the program creates them against the simulated instrument, the
// start-up application is shown, and Login is pressed; the login dialog comes
// up modally and gets the password and the Enter key as the keyboard gives
// them. With file name arguments it saves a picture of the whole screen and
// one of the start-up window there and ends; without them it stays open.
//   startup_login_gallery [SCREEN.png [STARTUP.png]]
// The password is KYR_LOGIN_PASSWORD; while the user table is empty any word
// logs in as "TempStaff".

#include <cstdio>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/KyrMainForm.h"
#include "shell/StartupMainForm.h"
#include "shell/login/PasswordForm.h"
#include "tools/gallery_start/GalleryStart.h"
#include "tools/harness/ToolPrograms.h"

namespace startup_login_gallery
{
namespace
{
// Types the password into the login dialog once it is on screen and presses
// Enter; any other message box that comes up is answered with its default.
void AnswerDialogs(const QString& password, bool& typed)
{
    if (FormPassDlg && FormPassDlg->isVisible() && !typed && FormPassDlg->Password->isEnabled()) {
        typed = true;
        FormPassDlg->Password->setText(password);
        auto* enter = new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::postEvent(FormPassDlg->Password, enter);
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        std::printf("startup_login_gallery: answered \"%s\"\n", qPrintable(box->text()));
        if (QPushButton* b = box->defaultButton())
            b->click();
        else
            box->reject();
    }
}
} // namespace

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SimSharedBlocks blocks;
    if (!StartGalleryWindows("startup_login_gallery", blocks))
        return 1;
    Form_KyrMain->SPB_StartupSp->setDown(true);
    Form_KyrMain->SPB_StartupSpClick(Form_KyrMain->SPB_StartupSp);
    WaitWithMessages(1000);

    const QString password = qEnvironmentVariableIsSet("KYR_LOGIN_PASSWORD")
        ? qEnvironmentVariable("KYR_LOGIN_PASSWORD")
        : QStringLiteral("operator");
    bool typed = false;
    QTimer answerer;
    answerer.setInterval(300);
    QObject::connect(&answerer, &QTimer::timeout, [&] { AnswerDialogs(password, typed); });
    answerer.start();
    StartupForm->BtnLogin->setDown(true);
    StartupForm->BtnLogin->Click();
    if (!StartupForm->LoggedIn) {
        std::fprintf(stderr, "startup_login_gallery: the login was refused\n");
        FreeForms();
        return 1;
    }
    std::printf("startup_login_gallery: logged in as \"%s\", level %d\n", qPrintable(StartupForm->LoginUserName),
        StartupForm->LoginLevel);
    std::fflush(stdout);
    if (argc < 2)
        return app.exec();

    // Let the cover slide, the status timer tick and the window server paint.
    WaitWithMessages(3000);
    answerer.stop();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    bool saved = !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        saved = StartupForm->grab().save(QString::fromLocal8Bit(argv[2])) && saved;
    if (!saved)
        std::fprintf(stderr, "startup_login_gallery: cannot write the pictures\n");
    FreeForms();
    return saved ? 0 : 1;
}

KYR_TOOL_PROGRAM(Main);
} // namespace startup_login_gallery
