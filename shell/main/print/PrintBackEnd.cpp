/*
 * Supplies the desktop picture, runs the print job and computes where each picture lies on the
 * page. A job runs from Begin through Draw and NewPage to End, or to Abort when it fails; page
 * sizes for the geometry come from Page once Begin has set the orientation. The dialog and the job
 * share one QPrinter, so what the operator picks in Confirm applies to the pages that follow. The
 * geometry functions depend on their arguments alone and work in whole numbers.
 */
#include "shell/main/print/PrintBackEnd.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

#include "platform/base/Dialogs.h"

namespace kyrprint
{
namespace
{
// Neither pointer owns its object, so an installed source or port must stay alive until it is
// replaced or reset to nullptr.
DesktopSource* installedSource = nullptr;
PrinterPort* installedPort = nullptr;

// A zero divisor gives 0, so an empty desktop size leads to an empty picture instead of a crash.
int64_t div(int64_t a, int64_t b)
{
    return b == 0 ? 0 : a / b;
}

// QRect takes its bottom right corner as part of the rectangle, hence the -1: left 10 and width
// 100 end at 109.
QRect pictureRect(int64_t left, int64_t top, int64_t w, int64_t h)
{
    return QRect(QPoint(int(left), int(top)), QPoint(int(left + w - 1), int(top + h - 1)));
}
} // namespace

QImage ScreenDesktopSource::Grab(const QRect& desktop, QString& why)
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        why = QStringLiteral("The window system does not allow a picture of the desktop.");
        return {};
    }
    QImage out(desktop.size(), QImage::Format_RGB32);
    // Areas that no monitor covers stay black, as happens with monitors of different heights.
    out.fill(Qt::black);
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return out;
    QPainter painter(&out);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QPixmap shot = screen->grabWindow(0);
        const QRect place = screen->geometry();
        // Monitor positions are made relative to the desktop's corner: with the desktop starting
        // at x = -1920, a monitor at -1920 lands at 0. A shot with more pixels than the monitor's
        // logical size is scaled to that size.
        painter.drawPixmap(QRect(place.topLeft() - desktop.topLeft(), place.size()), shot);
    }
    return out;
}

// The painter is declared after the printer so that it is destroyed first; it must not outlive the
// device it paints on.
struct PrinterPort::Impl {
    QPrinter printer { QPrinter::HighResolution };
    std::unique_ptr<QPainter> painter;
};

PrinterPort::PrinterPort()
    : d(std::make_unique<Impl>())
{
}

PrinterPort::~PrinterPort()
{
    Abort();
}

QStringList PrinterPort::Printers()
{
    return QPrinterInfo::availablePrinterNames();
}

bool PrinterPort::Confirm(QWidget* parent)
{
    QPrintDialog dialog(&d->printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&dialog] { EndModal(&dialog, mrOk); });
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&dialog] { EndModal(&dialog, mrCancel); });
    return ShowModal(&dialog) == mrOk;
}

// This leaves the printer set to portrait, so Page gives the upright size too until Begin sets the
// job's orientation.
QSize PrinterPort::PortraitPage()
{
    d->printer.setPageOrientation(QPageLayout::Portrait);
    return d->printer.pageLayout().paintRectPixels(d->printer.resolution()).size();
}

bool PrinterPort::Begin(bool landscape)
{
    // A job still open is dropped first. The orientation has to be set before the painter begins,
    // or it would not apply to the first page.
    Abort();
    d->printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    d->painter = std::make_unique<QPainter>();
    if (!d->painter->begin(&d->printer)) {
        d->painter.reset();
        return false;
    }
    return true;
}

QSize PrinterPort::Page() const
{
    return d->printer.pageLayout().paintRectPixels(d->printer.resolution()).size();
}

void PrinterPort::Draw(const QImage& picture, const QRect& target)
{
    if (d->painter)
        d->painter->drawImage(target, picture);
}

bool PrinterPort::NewPage()
{
    return d->painter && d->printer.newPage();
}

bool PrinterPort::End()
{
    if (!d->painter)
        return false;
    // Ending the painter finishes the output, so the printer's state is looked at afterwards to
    // catch an error that shows only then.
    const bool ok = d->painter->end();
    d->painter.reset();
    return ok && d->printer.printerState() != QPrinter::Error;
}

void PrinterPort::Abort()
{
    if (!d || !d->painter)
        return;
    // The printer is aborted before the painter ends, so that ending it does not complete the job
    // as a normal one. Without an open job the method does nothing, which lets Begin and the
    // destructor call it freely.
    d->printer.abort();
    if (d->painter->isActive())
        d->painter->end();
    d->painter.reset();
}

PdfPrinterPort::PdfPrinterPort(const QString& file, QStringList printers, bool confirm)
    : printers_(std::move(printers))
    , confirm_(confirm)
{
    d->printer.setOutputFormat(QPrinter::PdfFormat);
    d->printer.setOutputFileName(file);
    d->printer.setPageSize(QPageSize(QPageSize::A4));
}

QStringList PdfPrinterPort::Printers()
{
    return printers_;
}

bool PdfPrinterPort::Confirm(QWidget*)
{
    return confirm_;
}

DesktopSource& Desktop()
{
    static ScreenDesktopSource screens;
    return installedSource ? *installedSource : screens;
}

void SetDesktopSource(DesktopSource* source)
{
    installedSource = source;
}

// The system's port is made on the first call that finds no installed port, and is then kept for
// later calls.
PrinterPort& Printer()
{
    static std::unique_ptr<PrinterPort> system;
    if (installedPort)
        return *installedPort;
    if (!system)
        system = std::make_unique<PrinterPort>();
    return *system;
}

void SetPrinterPort(PrinterPort* port)
{
    installedPort = port;
}

// With an upright page of 4800 x 6800, single pages turn to landscape and stacked ones stay
// upright. A square page is not turned in either case.
bool MainLandscape(bool stacking, const QSize& portrait)
{
    return stacking ? portrait.width() > portrait.height() : portrait.width() < portrait.height();
}

QRect MainPicture(bool stacking, int target, const QSize& page, int n, int i, const QSize& desktop)
{
    const int64_t pw = page.width();
    const int64_t ph = page.height();
    n = std::max(n, 1);
    // An upright page is shared among n pictures with gaps of 30: a height of 6800 and n = 2 give
    // (6800 - 90) / 2 = 3355 each. Stacked, the two start at 30 and 3415, and the second leaves 30
    // below it.
    const int64_t h = pw <= ph ? div(ph - (n + 1) * 30, n) : ph - 60;
    // The image target is a square. The screen target takes one monitor's share of the desktop's
    // width: 2560 x 1024 with n = 2 and h = 3355 gives 8387 / 2 = 4193.
    const int64_t w = target == kImageTarget ? h : div(div(int64_t(desktop.width()) * h, desktop.height()), n);
    const int64_t left = div(pw - w, 2);
    const int64_t top = stacking ? div(ph - 2 * h - (n - 1) * 30, n) + (h + 30) * (i - 1) : div(ph - h, n);
    return pictureRect(left, top, w, h);
}

bool SubLandscape(const QSize& portrait)
{
    return portrait.width() < portrait.height();
}

QRect SubPicture(int target, const QSize& page, int n, const QSize& desktop)
{
    const int64_t pw = page.width();
    const int64_t ph = page.height();
    const int64_t monitorWidth = div(desktop.width(), std::max(n, 1));
    int64_t w = 0;
    int64_t h = 0;
    // On an upright page the width leads for the screen target: 4800 - 200 = 4600, and a 1920 x
    // 1080 monitor then gets a height of 2587. The image target is a square of half the height
    // less 100, so 6800 gives 3350.
    if (pw <= ph) {
        if (target == kImageTarget) {
            w = h = div(ph - 100, 2);
        } else {
            w = pw - 200;
            h = div(int64_t(desktop.height()) * w, monitorWidth);
        }
    } else {
        // On a wide page the height leads instead, and the width follows from the monitor's
        // proportions.
        h = ph - 100;
        w = target == kImageTarget ? h : div(monitorWidth * h, desktop.height());
    }
    return pictureRect(div(pw - w, 2), div(ph - h, 2), w, h);
}

} // namespace kyrprint
