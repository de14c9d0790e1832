// A picture of the processing view's array preview: a bitmap area repeated
// 3 x 2 times, its last column past the image's edge, beside the array
// window that reports "Out Of Range", for the screenshot script:
//   xvfb-run -a build/process_view_tests --kyr-helper=array_preview_picture out.png -platform xcb
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/TestArray.h"

// Returns 2 without an output path, 1 when the array window is missing or the picture can't be
// saved, and 0 once it is written.
KYR_TEST_HELPER(array_preview_picture)
{
    if (args.isEmpty())
        return 2;
    QTemporaryDir dir;
    TFactoryForm view;
    TKYRProcArea& control = *view.ProcArea;
    control.SetImageScale(0.1);
    QImage specimen(800, 800, QImage::Format_RGB32);
    specimen.fill(QColor(96, 96, 96));
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&specimen);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        for (int i = 0; i < 8; ++i)
            p.drawRect(40 + i * 100, 0, 40, 800);
    }
    auto* image = new QLabel(view.Panel_ImageArea);
    image->setGeometry(0, 0, 800, 800);
    image->setPixmap(QPixmap::fromImage(specimen));
    // Puts the specimen beneath its sibling widgets, so the preview is drawn over it.
    image->lower();

    QImage pattern(120, 80, QImage::Format_RGB32);
    pattern.fill(Qt::white);
    {
        QPainter p(&pattern);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(5, 5, 110, 70));
    }
    const QString bitmap = QDir(dir.path()).filePath(QStringLiteral("dot.bmp"));
    pattern.save(bitmap);
    TProcParam p;
    p.Style = procstyle::Bitmap;
    p.BitmapFile = bitmap;
    p.Left = -25.0;
    p.Top = 20.0;
    p.Enable = true;
    p.ArrayProcFlag = true;
    // At a scale of 0.1 the pitch of 30 is 300 pixels, so the third column begins 600 pixels right
    // of the first, which carries it past the edge of the 800 pixel image.
    p.ArrayNumX = 3;
    p.ArrayNumY = 2;
    p.ArrayPitchX = 30.0;
    p.ArrayPitchY = 15.0;
    // The item has to exist before index 0 can be given its parameters.
    control.KYRProc()->Add();
    control.SetProcParam(0, p);
    control.CurrentIndex = 0;
    view.show();
    view.TestArrayProcClick(&view);
    // Lets pending layout and paint events run before the windows are grabbed.
    QApplication::processEvents();
    if (!FormTestArray)
        return 1;
    FormTestArray->show();
    QApplication::processEvents();
    const QPixmap left = view.grab();
    const QPixmap right = FormTestArray->grab();
    QImage out(left.width() + right.width() + 10, std::max(left.height(), right.height()), QImage::Format_RGB32);
    out.fill(Qt::darkGray);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width() + 10, 0, right);
    // Painting has to be finished before the image is saved.
    painter.end();
    const bool saved = out.save(args[0]);
    delete FormTestArray;
    return saved ? 0 : 1;
}
