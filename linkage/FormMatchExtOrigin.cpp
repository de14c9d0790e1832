/*
 * Lets the operator mark a point on a still copy of the processing view's image and turns it into
 * a distance from the image centre. Showing the window runs LoadViewImage, which takes the copy
 * and resets mark and offsets. A press wipes the old mark; the release draws a new one and stores
 * the pixel offsets that GetOffset scales. Picture and Layer share one origin and are drawn
 * unscaled, so mouse coordinates serve directly as image pixels.
 */
#include "linkage/FormMatchExtOrigin.h"

#include <QLoggingCategory>
#include <QPainter>

#include "linkage/cad/ExtSession.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Buttons.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"

Q_LOGGING_CATEGORY(lcMatchExtOrigin, "kyr.linkage.origin")

TFormMatchExtOrigin* FormMatchExtOrigin = nullptr;

namespace
{
// Null while the factory form does not exist, so callers must test the result.
TAxScanForm* matchOriginScan() { return FactoryForm ? FactoryForm->FImageView : nullptr; }
} // namespace

TFormMatchExtOrigin::TFormMatchExtOrigin(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMatchExtOrigin"));
    setWindowTitle(QStringLiteral("Matching Ext Origin for Process"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ImageLayer = new TPaintBox(this);
    ImageLayer->setObjectName(QStringLiteral("ImageLayer"));
    ImageLayer->setGeometry(0, 0, kImageSide, kImageSide);
    ImageLayer->setCursor(Qt::CrossCursor);
    // Painted bottom up: black for whatever the picture leaves uncovered, then the picture, then
    // the mark.
    ImageLayer->OnPaint = [this](QPainter& canvas) {
        canvas.fillRect(0, 0, kImageSide, kImageSide, Qt::black);
        canvas.drawImage(0, 0, Picture);
        canvas.drawImage(0, 0, Layer);
    };
    ImageLayer->OnMouseDown = [this](Qt::MouseButton, int x, int y) { LayerMouseDown(x, y); };
    ImageLayer->OnMouseUp = [this](Qt::MouseButton, int x, int y) { LayerMouseUp(x, y); };
    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setModalResult(mrOk);
    BtnOK->setGeometry(kImageSide / 2 - 40, kImageSide + 8, 80, 26);
    // The paint layer is made when the window first takes a picture or a
    // mark, not while the program starts: until then there is nothing on it.
    resize(kImageSide, kImageSide + 42);
}

TFormMatchExtOrigin::~TFormMatchExtOrigin()
{
    // Cleared only by the instance it points to, so destroying another one leaves the global
    // intact.
    if (FormMatchExtOrigin == this)
        FormMatchExtOrigin = nullptr;
}

void TFormMatchExtOrigin::FormShow(QObject*) { LoadViewImage(); }

void TFormMatchExtOrigin::LoadViewImage()
{
    // Emptied first, so a failed save or load leaves a black square and not the previous picture.
    Picture = QImage();
    if (TAxScanForm* scan = matchOriginScan()) {
        const QString file = JoinPath(TFormExtSession::HomePath(), QStringLiteral("TempImg.bmp"));
        if (!scan->SaveAreaImage(file, 0, 0, scan->ImageWidth(), scan->ImageHeight()) || !Picture.load(file))
            qCWarning(lcMatchExtOrigin) << "cannot take the processing view's picture through" << file;
    }
    clearLayer();
    OffsetX = 0;
    OffsetY = 0;
}

QImage& TFormMatchExtOrigin::layer()
{
    // Filled at once because a new QImage holds undefined pixels.
    if (Layer.isNull()) {
        Layer = QImage(kImageSide, kImageSide, QImage::Format_ARGB32_Premultiplied);
        Layer.fill(Qt::transparent);
    }
    return Layer;
}

void TFormMatchExtOrigin::clearLayer()
{
    layer().fill(Qt::transparent);
    ImageLayer->update();
}

void TFormMatchExtOrigin::LayerMouseDown(int, int) { clearLayer(); }

void TFormMatchExtOrigin::LayerMouseUp(int X, int Y)
{
    {
        // The inner block ends the painter before the layer is drawn on screen.
        QPainter p(&layer());
        p.setPen(QPen(QColor(0, 255, 0), 1));
        p.drawLine(X - kCrossArm, Y, X + kCrossArm, Y);
        p.drawLine(X, Y - kCrossArm, X, Y + kCrossArm);
    }
    ImageLayer->update();
    // The centre is that of the picture the view scans, whatever part of the
    // square it fills.
    const TAxScanForm* scan = matchOriginScan();
    const int width = scan ? scan->ImageWidth() : Picture.width();
    const int height = scan ? scan->ImageHeight() : Picture.height();
    // Screen Y grows downward, hence the swapped subtraction: in a 640 x 480 image a release at
    // (400, 200) gives 80 and 40.
    OffsetX = X - width / 2;
    OffsetY = height / 2 - Y;
}

void TFormMatchExtOrigin::GetOffset(double& X, double& Y) const
{
    // Without image information the pitch is 0, and so are both results.
    const TImageInfo* info = FactoryForm ? FactoryForm->ImageInfo() : nullptr;
    const double pitch = info ? info->GetDispPitch() : 0.0;
    X = pitch * OffsetX;
    Y = pitch * OffsetY;
}
