#pragma once
// The template image window ("Registration of Template Image"). So far it
// holds what the process-template browser sets: the stored position of the
// template (stage, scan, die reference offset), the template image inside
// its panel and the coarse and fine reference frames over it.

#include "platform/vcl/Forms.h"

class TPanel;
class TShape;
class QLabel;

class TFormImgTemplate : public TForm
{
    Q_OBJECT
public:
    explicit TFormImgTemplate(QWidget* parent = nullptr);

    // The template's stage position (mm, degrees), scan position and the
    // offset of its place inside its die (mm).
    double StgX = 0;
    double StgY = 0;
    double StgZ = 0;
    double StgT = 0;
    double StgR = 0;
    double ScanX = 0;
    double ScanY = 0;
    double ScanR = 0;
    double DieRefOffsetX = 0;
    double DieRefOffsetY = 0;

    // The 812 x 812 panel (bevel 3) holding the 800 x 800 image, and the two
    // frames placed in front of it, both centred at creation.
    TPanel* PanelTempImg;
    QLabel* ImageTemplate;
    TShape* CoarseFrame;
    TShape* FineFrame;
};

extern TFormImgTemplate* FormImgTemplate;
