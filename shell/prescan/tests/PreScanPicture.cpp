// A picture of the "Photo Scan Properties" window as an operator sees it:
//   shell_prescan_tests --kyr-helper=prescan_picture OUT.png [-platform xcb]
#include <QApplication>
#include <QDir>

#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "shell/prescan/FormPreScanProperty.h"

KYR_TEST_HELPER(prescan_picture)
{
    if (args.isEmpty())
        return 2;
    const QString home = QDir::temp().filePath(QStringLiteral("kyr-prescan-picture"));
    QDir().mkpath(home);
    SetScreensHomePathProvider([home] { return home; });
    TFormPreScanProperty window;
    window.DoCreate();
    window.Show();
    for (int n = 0; n < 20; ++n)
        QApplication::processEvents();
    const bool saved = window.grab().save(args[0]);
    SetScreensHomePathProvider({});
    return saved ? 0 : 1;
}
