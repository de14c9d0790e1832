// The start-up screen's Login button as the program draws it, alone: the test
// of the screen served without a display (scripts/tests/serve_without_display.py)
// looks for this picture on the screen a VNC client receives. With a second
// file, the places of the buttons an operator presses after the login, each
// line "name x y width height" from the Login button's top-left corner, as
// the shipped machine (with the monitoring SEM) arranges them.
//   shell_startup_tests --kyr-helper=login_button_picture <file.png> [<places.txt>]

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include "foundation/controls/KyrBtn.h"
#include "platform/testing/TestEnv.h"
#include "shell/startup/StartupMainForm.h"

KYR_TEST_HELPER(login_button_picture)
{
    if (args.isEmpty())
        return 2;
    // As the start-up screen stands when its login door opens: nobody logged
    // in, the button up and enabled, the pointer elsewhere.
    TStartupForm form;
    const QImage picture = form.BtnLogin->grab().toImage().convertToFormat(QImage::Format_RGB888);
    if (!picture.save(args.value(0), "PNG"))
        return 1;
    if (args.size() < 2)
        return 0;
    form.ArrangeBeamButtons(true);
    const QPoint login = form.BtnLogin->mapTo(&form, QPoint(0, 0));
    QByteArray places;
    for (QWidget* w : { static_cast<QWidget*>(form.BtnPowerOn), static_cast<QWidget*>(form.KyrBtnBeamOn) }) {
        const QRect r(w->mapTo(&form, QPoint(0, 0)) - login, w->size());
        places += w->objectName().toLatin1() + ' ' + QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' '
            + QByteArray::number(r.width()) + ' ' + QByteArray::number(r.height()) + '\n';
    }
    QFile out(args.value(1));
    return out.open(QIODevice::WriteOnly) && out.write(places) == places.size() ? 0 : 1;
}
