// Printing of both image screens into a PDF file in place of the printer,
// with a painted desktop in place of the screens' pictures.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRadioButton>
#include <QRegularExpression>

#include "platform/base/Dialogs.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/main/print/FormPrintTarget.h"
#include "shell/main/print/PrintBackEnd.h"

namespace
{
using namespace kyrprint;

// Monitor 1 red, monitor 2 blue.
class PaintedDesktop : public DesktopSource
{
public:
    // Counts a refused call too, so grabs tells whether a capture was tried at all, not whether it
    // succeeded.
    QImage Grab(const QRect& desktop, QString& why) override
    {
        ++grabs;
        if (refuse) {
            why = QStringLiteral("no picture");
            return {};
        }
        QImage out(desktop.size(), QImage::Format_RGB32);
        // Blue goes over the whole desktop first and red over the 1280 x 1024 corner after it, so
        // the rectangle asked for must be at least that large.
        out.fill(Qt::blue);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1280; ++x)
                out.setPixel(x, y, qRgb(255, 0, 0));
        return out;
    }
    int grabs = 0;
    bool refuse = false;
};

// Counts page objects by their type entry. The [^s] keeps the page tree's own "/Type /Pages" out
// of the count, and -1 marks a file that cannot be opened.
int pdfPages(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(f.readAll());
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Searches from the newest request back, so dialogs of other kinds raised after the box do not
// hide it. The pointer leads into the request list and holds only while that list is unchanged.
const DialogRequest* lastMessageBox()
{
    const auto& r = testenv::dialogs().requests;
    for (auto it = r.rbegin(); it != r.rend(); ++it)
        if (it->kind == DialogRequest::Kind::MessageBox)
            return &*it;
    return nullptr;
}

} // namespace

TEST(PrintGeometry, TheSidePanelsPagesPlaceThePictureAsTheCasesSay)
{
    // The image is square: 2000 - 2 * 50 gives a side of 1900, centred at (3000 - 1900) / 2 = 550.
    EXPECT_EQ(SubPicture(kImageTarget, QSize(3000, 2000), 2, QSize(2560, 1024)), QRect(550, 50, 1900, 1900));
    // The screen keeps monitor 1's shape: 2400 - 2 * 100 = 2200 wide, 2200 * 1024 / 1280 = 1760
    // high, and (2400 - 1760) / 2 = 320 from the top.
    EXPECT_EQ(SubPicture(kScreenTarget, QSize(2400, 2400), 2, QSize(2560, 1024)), QRect(100, 320, 2200, 1760));
    EXPECT_FALSE(SubLandscape(QSize(2400, 2400)));
    EXPECT_TRUE(SubLandscape(QSize(2000, 3000)));
}

TEST(PrintGeometry, TheMainWindowStacksMonitorsOnATallPageAndPrintsOneOnAWidePage)
{
    EXPECT_FALSE(MainLandscape(true, QSize(2000, 3000)));
    EXPECT_TRUE(MainLandscape(false, QSize(2000, 3000)));
    // Two squares share the height with three gaps of 30: (3000 - 90) / 2 = 1455. The second
    // starts at 30 + 1455 + 30 = 1515.
    EXPECT_EQ(MainPicture(true, kImageTarget, QSize(2000, 3000), 2, 1, QSize(3200, 1080)), QRect(272, 30, 1455, 1455));
    EXPECT_EQ(MainPicture(true, kImageTarget, QSize(2000, 3000), 2, 2, QSize(3200, 1080)), QRect(272, 1515, 1455, 1455));
    // One monitor on a landscape page: the picture is PH - 60 high.
    EXPECT_EQ(MainPicture(false, kScreenTarget, QSize(3000, 2000), 1, 1, QSize(1920, 1080)), QRect(-224, 60, 3448, 1940));
}

class PrintScreensTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        pdf = QDir(testenv::root()).filePath(QStringLiteral("page.pdf"));
        port = std::make_unique<PdfPrinterPort>(pdf);
        SetPrinterPort(port.get());
        SetDesktopSource(&desktop);
        FormPrintTarget = new TFormPrintTarget();
        // Plays the operator: it clicks the radio button in pick, if there is one, then Cancel or
        // OK. A modal window other than the target form is cancelled.
        testenv::dialogs().onModal = [this](QWidget* w) {
            if (w != FormPrintTarget)
                return int(mrCancel);
            FormPrintTarget->show();
            if (pick)
                pick->click();
            (cancel ? FormPrintTarget->BitBtnCancel : FormPrintTarget->BitBtnOK)->click();
            FormPrintTarget->hide();
            return FormPrintTarget->ModalResult();
        };
    }
    // The printer port and the desktop are registered as plain pointers, so both are unregistered
    // before the port is freed and the fixture's members go.
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        delete FormPrintTarget;
        FormPrintTarget = nullptr;
        SetPrinterPort(nullptr);
        SetDesktopSource(nullptr);
        port.reset();
        ScreenManagerTest::TearDown();
    }
    QString kept(const char* name) const { return QDir(home).filePath(QLatin1String(name)); }

    PaintedDesktop desktop;
    std::unique_ptr<PdfPrinterPort> port;
    QString pdf;
    QRadioButton* pick = nullptr;
    bool cancel = false;
};

TEST_F(PrintScreensTest, WithoutAPrinterNothingIsCapturedAndTheOperatorIsTold)
{
    // The assignment frees the port registered in SetUp, so the new one must be registered before
    // anything prints.
    port = std::make_unique<PdfPrinterPort>(pdf, QStringList());
    SetPrinterPort(port.get());
    Form_KyrMain->SPB_PrinterClick(nullptr);
    const DialogRequest* box = lastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, QStringLiteral("Cannot Find Printer"));
    EXPECT_EQ(box->caption, QStringLiteral("ERROR"));
    EXPECT_EQ(desktop.grabs, 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintScreensTest, ThePrinterButtonPrintsTheSecondMonitorOnOnePage)
{
    // Set beforehand to show that the click clears it; left true, the print would stack both
    // monitors.
    Form_KyrMain->PrintStacked = true;
    Form_KyrMain->SPB_PrinterClick(nullptr);
    EXPECT_FALSE(Form_KyrMain->PrintStacked);
    EXPECT_EQ(pdfPages(pdf), 1);
    const QImage page(kept("PrintImgMain.bmp"));
    ASSERT_EQ(page.size(), QSize(1920, 1080));
    EXPECT_EQ(page.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(QImage(kept("Screen.bmp")).size(), QSize(3200, 1080));
}

TEST_F(PrintScreensTest, CtrlPrintStacksBothMonitorsOnOnePage)
{
    // Stacking never asks for a new page, so both pictures land on one. Each is kept under the
    // same name, and the second monitor's picture is the one left on disk.
    Form_KyrMain->PrintAllMonitors();
    EXPECT_TRUE(Form_KyrMain->PrintStacked);
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_TRUE(QFile::exists(kept("PrintImgMain.bmp")));
}

TEST_F(PrintScreensTest, TheSidePanelPrintsTheFirstMonitor)
{
    Form_KyrMainSub->SPB_PrinterClick(nullptr);
    EXPECT_EQ(pdfPages(pdf), 1);
    const QImage page(kept("PrintImgSub.bmp"));
    ASSERT_EQ(page.size(), QSize(1280, 1024));
    EXPECT_EQ(page.pixel(10, 10), qRgb(255, 0, 0));
}

TEST_F(PrintScreensTest, TheImageTargetPrintsTheRawImageAndTheChoiceStaysAfterCancel)
{
    pick = FormPrintTarget->RadioButtonImage;
    Form_KyrMain->SPB_PrinterClick(nullptr);
    EXPECT_EQ(sm().PrintTarget, 1);
    EXPECT_EQ(pdfPages(pdf), 1);
    // The first print's file has to go, or its presence would hide that the cancelled print wrote
    // nothing.
    QFile::remove(pdf);

    pick = nullptr;
    cancel = true;
    Form_KyrMain->SPB_PrinterClick(nullptr);
    EXPECT_TRUE(FormPrintTarget->RadioButtonImage->isChecked());
    EXPECT_EQ(sm().PrintTarget, 1) << "the choice was written on showing";
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintScreensTest, AFailingPrinterIsReportedAsNotReady)
{
    // The folder does not exist, so the PDF cannot be opened for writing. Capture and dialog still
    // run before the failure is reported.
    port = std::make_unique<PdfPrinterPort>(QDir(testenv::root()).filePath(QStringLiteral("missing/dir/page.pdf")));
    SetPrinterPort(port.get());
    Form_KyrMain->SPB_PrinterClick(nullptr);
    const DialogRequest* box = lastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, QStringLiteral("Printer Not Ready!"));
    EXPECT_EQ(box->caption, QStringLiteral("Error"));
}

TEST_F(PrintScreensTest, ARefusedDesktopPictureStopsThePrintWithTheReason)
{
    // The capture comes before the target dialog and the start of the print job, so a refusal
    // leaves no file.
    desktop.refuse = true;
    Form_KyrMain->SPB_PrinterClick(nullptr);
    const DialogRequest* box = lastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, QStringLiteral("no picture"));
    EXPECT_FALSE(QFile::exists(pdf));
}
