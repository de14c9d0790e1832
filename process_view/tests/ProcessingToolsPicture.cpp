// Pictures of the template image window with both reference frames over a
// specimen, and of the processing view with its image-area menu open, for
// the screenshot script:
//   xvfb-run -a build/process_view_tests --kyr-helper=img_template_picture out.png -platform xcb
//   xvfb-run -a build/process_view_tests --kyr-helper=factory_image_menu_picture out.png -platform xcb
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "foundation/controls/KyrBtn.h"
#include "linkage/FormImgTemplate.h"
#include "platform/testing/TestEnv.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"

namespace processingtoolspicture
{
// A grey specimen with a row of dark trenches and a bright disc.
QImage specimen(int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(QColor(96, 96, 96));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    for (int i = 0; i < side / 110; ++i)
        p.drawRect(40 + i * 110, 60, 60, side - 120);
    p.setBrush(QColor(170, 170, 170));
    p.drawEllipse(QPoint(side / 2, side / 2), side / 9, side / 9);
    return img;
}
} // namespace processingtoolspicture

KYR_TEST_HELPER(img_template_picture)
{
    if (args.isEmpty())
        return 2;
    TFormImgTemplate window;
    window.SetPicture(processingtoolspicture::specimen(1200));
    window.ImageTemplate->move(-200, -200);
    window.SelectFrame(window.FineFrame);
    window.FineFrame->move(330, 360);
    window.show();
    QApplication::processEvents();
    return window.grab().save(args[0]) ? 0 : 1;
}

KYR_TEST_HELPER(factory_image_menu_picture)
{
    if (args.isEmpty())
        return 2;
    TFactoryForm view;
    auto* image = new QLabel(view.Panel_ImageArea);
    image->setGeometry(0, 0, 800, 800);
    image->setPixmap(QPixmap::fromImage(processingtoolspicture::specimen(800)));
    image->lower();
    view.ProcArea->KYRProc()->Add();
    view.ProcArea->CurrentIndex = 0;
    view.SPB_EditOnOff->setDown(true);
    view.show();
    QApplication::processEvents();
    view.PopupMenu_ImageAreaPopup();
    view.PopupMenu_ImageArea->popup(view.mapToGlobal(QPoint(300, 120)));
    QApplication::processEvents();
    // The menu is a window of its own: it is drawn onto the view where it opened.
    QImage picture = view.grab().toImage();
    QPainter p(&picture);
    p.drawPixmap(QPoint(300, 120), view.PopupMenu_ImageArea->grab());
    p.end();
    view.PopupMenu_ImageArea->hide();
    return picture.save(args[0]) ? 0 : 1;
}
