#pragma once
// The one printing back end of both image screens: where the picture of the
// desktop comes from, the printer a page goes to, and the page geometry of
// the main window's and the side panel's prints. Only this back end sees the
// print-support library; the windows talk to it through these classes, and
// tests put a PDF file in place of the printer and a picture in place of the
// desktop.

#include <memory>

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QWidget;

namespace kyrprint
{

// The picture of every monitor joined into one image of the desktop.
class DesktopSource
{
public:
    virtual ~DesktopSource() = default;
    // The desktop rectangle's picture (each monitor at its place); a null
    // image, with the reason, when the window system refuses it.
    [[nodiscard]] virtual QImage Grab(const QRect& desktop, QString& why) = 0;
};

// Each screen's own picture (QScreen::grabWindow of the whole screen). An
// offscreen display gives a blank desktop; Wayland refuses the capture.
class ScreenDesktopSource : public DesktopSource
{
public:
    [[nodiscard]] QImage Grab(const QRect& desktop, QString& why) override;
};

// The printer: its list, its dialog and one print job at a time.
class PrinterPort
{
public:
    PrinterPort();
    virtual ~PrinterPort();
    // Names of the installed printers.
    [[nodiscard]] virtual QStringList Printers();
    // The printer dialog; true when the operator confirmed it.
    [[nodiscard]] virtual bool Confirm(QWidget* parent);
    // The printable area in printer units with the page upright.
    [[nodiscard]] QSize PortraitPage();
    // Starts a job in the orientation; false when the printer cannot start.
    [[nodiscard]] bool Begin(bool landscape);
    // The printable area of the job's pages in printer units.
    [[nodiscard]] QSize Page() const;
    // Stretches the picture into the rectangle of the page.
    void Draw(const QImage& picture, const QRect& target);
    [[nodiscard]] bool NewPage();
    // Ends the job; false when it failed.
    [[nodiscard]] bool End();
    // Drops a job that failed halfway.
    void Abort();

protected:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Prints into a PDF file instead of a printer: the tests' printer, and how
// an operator without a printer can still keep a page.
class PdfPrinterPort : public PrinterPort
{
public:
    // printers: what Printers() lists (empty: no printer installed);
    // confirm: the answer of the printer dialog.
    PdfPrinterPort(const QString& file, QStringList printers = { QStringLiteral("PDF") }, bool confirm = true);
    [[nodiscard]] QStringList Printers() override;
    [[nodiscard]] bool Confirm(QWidget* parent) override;

private:
    QStringList printers_;
    bool confirm_;
};

// The installed source and printer; the screen grab and the system's
// printers until something else is installed (the caller keeps ownership;
// nullptr restores the default).
DesktopSource& Desktop();
void SetDesktopSource(DesktopSource* source);
PrinterPort& Printer();
void SetPrinterPort(PrinterPort* port);

// --- Page geometry (printer units) ---
enum PrintTargetKind : int { kScreenTarget = 0, kImageTarget = 1 };

// The main window's pages: stacked pages are taller than wide, single pages
// wider than tall. portrait is the page upright.
[[nodiscard]] bool MainLandscape(bool stacking, const QSize& portrait);
// The picture of the i-th monitor (from 1) of n on the page.
[[nodiscard]] QRect MainPicture(bool stacking, int target, const QSize& page, int n, int i, const QSize& desktop);
// The side panel's page: landscape when the upright page is narrower than high.
[[nodiscard]] bool SubLandscape(const QSize& portrait);
[[nodiscard]] QRect SubPicture(int target, const QSize& page, int n, const QSize& desktop);

} // namespace kyrprint
