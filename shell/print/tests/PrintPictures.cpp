// Pictures taken on a real (virtual X) display: the "Printing Target"
// dialog, the "Select Holder Type" dialog over a holder table of two
// holders, and a page printed into a PDF file.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QRadioButton>
#include <QTableView>

#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "shell/SelectHolderTypeII.h"
#include "shell/print/FormPrintTarget.h"
#include "shell/print/PrintBackEnd.h"

namespace
{
// Returns the drawing as PNG bytes, ready to be stored in a table record.
QByteArray holderPicture(const QColor& colour, int pins)
{
    QImage picture(208, 158, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(180, 180, 190));
    p.drawEllipse(QPoint(104, 79), 70, 70);
    p.setBrush(colour);
    // Pins fill two columns row by row: the centres for four are (74, 54), (134, 54), (74, 104)
    // and (134, 104).
    for (int i = 0; i < pins; ++i)
        p.drawEllipse(QPoint(74 + 60 * (i % 2), 54 + 50 * (i / 2)), 16, 16);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Handling one event can post others, such as layout and paint, hence several rounds before a
// grab.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}
} // namespace

// Takes three output paths: target dialog, holder dialog, PDF. The result tells which step failed:
// 2 for missing arguments, 3 and 4 for the two pictures, 5 and 6 for beginning and ending the
// print.
KYR_TEST_HELPER(print_pictures)
{
    if (args.size() < 3)
        return 2;
    // The target dialog, "Image" chosen.
    auto* target = new TFormPrintTarget();
    target->RadioButtonImage->setChecked(true);
    target->show();
    settle();
    if (!target->grab().save(args.at(0)))
        return 3;

    // The holder dialog over two holders, the second picked.
    const QString base = QDir(testenv::root()).filePath(QStringLiteral("DBase"));
    QDir().mkpath(base);
    // The folder has to be set before OpenHolderTable() opens the table.
    SetKyrDataBaseFolder(base);
    MainteForm = new TMainteForm();
    MainteForm->OpenHolderTable();
    Table& holders = *MainteForm->TableMultiStageLimit;
    // The values go in by position, the picture last, so their order must follow the table's
    // columns.
    holders.AppendRecord({ QStringLiteral("Standard 4 pin"), 1, -50.0, -50.0, 0.0, -10.0, 0.0, 50.0, 50.0, 8.0, 60.0,
        360.0, holderPicture(QColor(40, 90, 200), 4) });
    holders.AppendRecord({ QStringLiteral("Cross section 2 pin"), 2, -20.0, -20.0, 0.0, -10.0, 0.0, 20.0, 20.0, 5.0, 45.0,
        360.0, holderPicture(QColor(200, 90, 40), 2) });
    // Rows count from 0, so 1 is the second record.
    MainteForm->DataSourceMultiStageLimit->SetCurrentRow(1);
    auto* holder = new TFormSelectHolderTypeII();
    holder->BtnCancel->show();
    holder->show();
    settle();
    if (!holder->grab().save(args.at(1)))
        return 4;

    // A page of the side panel's print: monitor 1 of two, screen target.
    kyrprint::PdfPrinterPort port(args.at(2));
    const QSize portrait = port.PortraitPage();
    if (!port.Begin(kyrprint::SubLandscape(portrait)))
        return 5;
    QImage monitor(1280, 1024, QImage::Format_RGB32);
    monitor.fill(QColor(30, 30, 30));
    QPainter p(&monitor);
    p.fillRect(QRect(40, 40, 900, 900), QColor(70, 70, 70));
    p.setPen(QPen(Qt::green, 3));
    // The cross meets at (490, 490), the middle of the grey square that runs from 40 to 940.
    p.drawLine(490, 440, 490, 540);
    p.drawLine(440, 490, 540, 490);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    p.drawText(QRect(960, 40, 300, 200), Qt::AlignLeft, QStringLiteral("Monitor 1\nScreen 0"));
    p.end();
    // The picture is 1280 wide but the whole screen area is 2560, two monitors side by side. The
    // page is asked for after Begin() has set the orientation.
    port.Draw(monitor, kyrprint::SubPicture(kyrprint::kScreenTarget, port.Page(), 2, QSize(2560, 1024)));
    return port.End() ? 0 : 6;
}
