// The start-up screen's Login button as the program draws it, alone: the test
// of the screen served without a display (scripts/tests/serve_without_display.py)
// looks for this picture on the screen a VNC client receives.
//   shell_startup_tests --kyr-helper=login_button_picture <file.png>

#include <QImage>
#include <QPixmap>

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
    return picture.save(args.value(0), "PNG") ? 0 : 1;
}
