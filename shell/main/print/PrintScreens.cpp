// The print of either image screen: the monitors as they are shown, or the
// screen's raw image with its overlay. The main window prints the monitors
// from the second on, one a page, or all of them stacked on one page; the
// side panel prints monitor 1. Both go through the one printing back end.
#include <QApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QScopeGuard>
#include <QWidget>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "foundation/config/HomePath.h"
#include "screens/browser/ImageExport.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "foundation/windows/ScreenTools.h"
#include "shell/main/print/FormPrintTarget.h"
#include "shell/main/print/PrintBackEnd.h"

namespace
{
Q_LOGGING_CATEGORY(lcPrintScreens, "kyr.shell.print")

QString homePath()
{
    if (KyrSysInfo && !KyrSysInfo->GetHomePath().isEmpty())
        return KyrSysInfo->GetHomePath();
    return ScreensHomePath();
}

// The picture is kept beside the program's data as the print saw it; a
// failed write does not stop the print.
void keep(const QImage& picture, const QString& name)
{
    QString why;
    if (!imageexport::WritePicture(picture, JoinPath(homePath(), name), imageexport::kBitmap, &why))
        qCWarning(lcPrintScreens) << name << "cannot be written:" << why;
}

QRect desktopOf(const QList<QRect>& monitors)
{
    QRect desktop;
    for (const QRect& m : monitors)
        desktop = desktop.united(m);
    return desktop;
}

// The screen's raw image in 24-bit colour with screen overlayScreen's
// information and annotations over the whole picture.
QImage rawImageWithOverlay(int imageScreen, int overlayScreen)
{
    QImage picture;
    ScreenManager->LoadRawImage(imageScreen, picture);
    ScreenManager->ConvertBitmapTo24Bit(picture);
    if (picture.format() != QImage::Format_RGB888 && picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    ScreenManager->DrawOverlaysOnBitmap(overlayScreen, painter, QRect(0, 0, picture.width(), picture.height()));
    return picture;
}
} // namespace

void TScreenTools::SPB_PrinterClick(QObject*)
{
    PrintStacked = false;
    if (AppForm) {
        AppForm->raise();
        AppForm->activateWindow();
    }
    PrintScreens(true);
}

void TScreenTools::PrintScreens(bool AskUser)
{
    using namespace kyrprint;
    const bool mainWindow = ScreenNumber == 1;
    const bool stacking = mainWindow && PrintStacked;
    auto* window = dynamic_cast<QWidget*>(this);
    if (Printer().Printers().isEmpty()) {
        MessageBox(QStringLiteral("Cannot Find Printer"), QStringLiteral("ERROR"), MB_OK | MB_ICONERROR);
        return;
    }
    if (EyeDown() && !ProcessViewProcessing())
        StopScreenScan();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool realGrabber = GetGenesis() == 0;
    TAxScanForm* control = AppScanControl;
    const auto cleanUp = qScopeGuard([control, realGrabber] {
        Printer().Abort();
        if (control) {
            control->CoverOff();
            if (realGrabber)
                control->showCover = false;
        }
        QApplication::restoreOverrideCursor();
    });
    if (realGrabber && control && !control->showCover) {
        // The still cover hides the live picture's refresh while the desktop is captured.
        control->CoverOn(0, 0, 0);
        for (int i = 0; i < 10; ++i) {
            ProcessMessages();
            Sleep(100);
        }
    }

    const QList<QRect> monitors = Monitors();
    const QRect desktop = desktopOf(monitors);
    QString why;
    const QImage capture = Desktop().Grab(desktop, why);
    if (capture.isNull()) {
        MessageBox(why, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    keep(capture, QStringLiteral("Screen.bmp"));

    if (AskUser) {
        if (FormPrintTarget && FormPrintTarget->ShowModal() == mrCancel)
            return;
        if (!Printer().Confirm(window))
            return;
    }
    if (!ScreenManager) {
        qCWarning(lcPrintScreens) << "no screen manager: nothing to print";
        return;
    }
    const int target = ScreenManager->PrintTarget;
    const int n = static_cast<int>(monitors.size());
    const QSize portrait = Printer().PortraitPage();
    const bool landscape = mainWindow ? MainLandscape(stacking, portrait) : SubLandscape(portrait);
    bool ok = Printer().Begin(landscape);
    const QSize page = Printer().Page();
    const QString pageFile = mainWindow ? QStringLiteral("PrintImgMain.bmp") : QStringLiteral("PrintImgSub.bmp");
    for (int i = 1; ok && i <= n; ++i) {
        // The main window's own screen is on the second monitor: alone it
        // prints the monitors from the second on; the side panel only the first.
        if (mainWindow && !stacking && n >= 2 && i == 1)
            continue;
        if (!mainWindow && i > 1)
            break;
        const QRect place = mainWindow ? MainPicture(stacking, target, page, n, i, desktop.size())
                                       : SubPicture(target, page, n, desktop.size());
        QImage picture;
        if (target == kImageTarget) {
            const int imageScreen = mainWindow ? (stacking && i == 1 ? 0 : 1) : 0;
            picture = rawImageWithOverlay(imageScreen, mainWindow ? 1 : 0);
        } else {
            picture = capture.copy(monitors.at(i - 1).translated(-desktop.topLeft()));
        }
        keep(picture, pageFile);
        Printer().Draw(picture, place);
        if (mainWindow && !stacking && i < n)
            ok = Printer().NewPage();
    }
    if (ok)
        ok = Printer().End();
    if (!ok) {
        Printer().Abort();
        MessageBox(QStringLiteral("Printer Not Ready!"), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    }
}

void TForm_KyrMain::PrintAllMonitors()
{
    PrintStacked = MonitorCount() >= 2;
    PrintScreens(true);
}
