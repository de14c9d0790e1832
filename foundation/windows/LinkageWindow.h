#pragma once
// Owned by the linkage window (linkage/window/LinkageForm) and the linkage
// area's tool windows: the template image window (linkage/FormImgTemplate)
// and the CAD navigation session window (linkage/cad/SessionCtrl).
// Implemented beside them in linkage/window/LinkageWindowCalls.cpp. Each
// answers false, zero or an empty name, and does nothing, while its window
// does not exist.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

[[nodiscard]] bool LinkageWindowExists();
// The file a screen's image is saved to before it is appended to the
// selected defect, and that file appended to the defect.
[[nodiscard]] QString LinkageAppendImageFile();
void LinkageAppendImageToDefect(const QString& fileName);
// The wafer position of a stage position (mm) through the linkage window's
// stage link; false without the window or a fitted link.
[[nodiscard]] bool LinkageStageToWafer(double x, double y, double& waferX, double& waferY);
// The die and sub-die pitches of the linkage window's wafer map (mm).
struct LinkageDiePitch {
    double dieX = 0.0, dieY = 0.0, subDieX = 0.0, subDieY = 0.0;
};
[[nodiscard]] LinkageDiePitch LinkageMapDiePitch();

// The CAD navigation session window shown.
void ShowCadNavigation();

// Where a template was taken: stage (mm, degrees), scan offset and
// rotation, and the die reference offsets of a wafer-map template.
struct TTemplatePosition {
    double StgX = 0, StgY = 0, StgZ = 0, StgT = 0, StgR = 0;
    double ScanX = 0, ScanY = 0, ScanR = 0;
    double DieRefOffsetX = 0, DieRefOffsetY = 0;
};

// What the template image window holds once the user accepted it: the parts
// of the picture in its coarse and fine frames, the size of its image panel
// and where the image and the two frames lie on that panel.
struct ImgTemplateChoice {
    QImage coarse;
    QImage fine;
    QSize panel;
    QRect image;
    QRect coarseFrame;
    QRect fineFrame;
};

// The template image window: whether it exists; run modally on a picture,
// its modal result (the choice filled on mrOk); the template's position set;
// the sizes of its image panel and of its image, the image moved inside the
// panel; its coarse and fine frames placed.
[[nodiscard]] bool ImgTemplateExists();
[[nodiscard]] int ImgTemplateRun(const QImage& picture, ImgTemplateChoice& choice);
void ImgTemplateSetPosition(const TTemplatePosition& position);
[[nodiscard]] QSize ImgTemplatePanelSize();
[[nodiscard]] QSize ImgTemplateImageSize();
void ImgTemplateMoveImage(int x, int y);
void ImgTemplateSetCoarseFrame(const QRect& bounds);
void ImgTemplateSetFineFrame(const QRect& bounds);
