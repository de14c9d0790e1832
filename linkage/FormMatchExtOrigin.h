#pragma once
// "Matching Ext Origin for Process": the operator marks on a copy of the
// processing view's picture where the CAD program's origin lies; the mark's
// distance from the picture's centre, in micrometres, becomes the offset the
// session controller adds to the processing areas it places.

#include <cstdint>

#include <QImage>

#include "platform/vcl/Forms.h"

class TButton;
class TPaintBox;

class TFormMatchExtOrigin : public TForm
{
    Q_OBJECT
public:
    static constexpr int kImageSide = 800;
    static constexpr int kCrossArm = 15;

    explicit TFormMatchExtOrigin(QWidget* parent = nullptr);
    ~TFormMatchExtOrigin() override;

    // The picture with the transparent paint layer over it.
    TPaintBox* ImageLayer;
    TButton* BtnOK;
    QImage Picture;
    // Transparent but for the mark; null until the first picture or mark.
    QImage Layer;
    // Pixels: X to the right of the picture's centre, Y upward from it.
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;

    void FormShow(QObject* Sender) override;
    // Takes the processing view's present picture: saved whole as
    // "TempImg.bmp" in the common data location and loaded from there; the
    // mark is cleared.
    void LoadViewImage();
    void LayerMouseDown(int X, int Y);
    void LayerMouseUp(int X, int Y);
    // The offset in micrometres, at the processing view's displayed pixel pitch.
    void GetOffset(double& X, double& Y) const;

private:
    QImage& layer();
    void clearLayer();
};

extern TFormMatchExtOrigin* FormMatchExtOrigin;
