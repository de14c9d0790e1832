#pragma once
// Owned by the linkage window (linkage/window/LinkageForm) and the linkage
// area's tool windows: the template image window (linkage/FormImgTemplate)
// and the CAD navigation session window (linkage/cad/SessionCtrl).
// Implemented beside them in linkage/window/LinkageWindowCalls.cpp. Each
// answers false, zero or an empty name, and does nothing, while its window
// does not exist.

#include <optional>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;
class Table;

[[nodiscard]] bool LinkageWindowExists();
// The file a screen's image is saved to before it is appended to the
// selected defect, and that file appended to the defect.
[[nodiscard]] QString LinkageAppendImageFile();
void LinkageAppendImageToDefect(const QString& fileName);
// The wafer position of a stage position (mm) through the linkage window's
// stage link, or before its fit from where the window puts the wafer's
// origin on the stage; false without the window.
[[nodiscard]] bool LinkageStageToWafer(double x, double y, double& waferX, double& waferY);
// The die and sub-die pitches of the linkage window's wafer map (mm).
struct LinkageDiePitch {
    double dieX = 0.0, dieY = 0.0, subDieX = 0.0, subDieY = 0.0;
};
[[nodiscard]] LinkageDiePitch LinkageMapDiePitch();

// A stored wafer's description, as the wafer page shows it.
struct LinkageWaferValues {
    int orientType = 0;
    int orientDirec = 0;
    double waferSize = 0.0;
    double diePitchX = 0.0;
    double diePitchY = 0.0;
    double orgOffsetX = 0.0;
    double orgOffsetY = 0.0;
    double subDiePitchX = 0.0;
    double subDiePitchY = 0.0;
    double refOffsetX = 0.0;
    double refOffsetY = 0.0;
    int slotId = 0;
};
// The description a wafer record holds (the linkage window's wafer data and
// the wafer-information table share the field names); the reference
// offsets and the slot where the record has them.
[[nodiscard]] LinkageWaferValues WaferValuesOfRecord(Table& record);
// Shows it on the wafer page and takes it as the page's own entry does.
void LinkageShowWaferValues(const LinkageWaferValues& v);
// The wafer the window holds (its wafer-data record); nothing without the
// window or before any wafer was given.
[[nodiscard]] std::optional<LinkageWaferValues> LinkageLoadedWafer();
// Whether two descriptions lay out the same dies: orientation, size, die and
// sub-die pitches and origin offset equal to the micrometre.
[[nodiscard]] bool SameWaferLayout(const LinkageWaferValues& a, const LinkageWaferValues& b);
// A wafer for the operator: "NOTCH BOTTOM, 200.000 mm, die pitch 11.41012 x
// 11.40977 mm, origin offset -11.45339 x -8.60807 mm".
[[nodiscard]] QString LinkageWaferText(const LinkageWaferValues& v);

// The linkage window's review commands on its defect table, as its map's
// menu runs them: the class code of the defect selected on the map edited,
// a new review point added at the present stage place, the table exported
// as a KRF file; the table ordered by one of its own fields (a name that is
// not one of them is ignored), as a click on the grid's title does.
void LinkageEditClassCode();
void LinkageAppendDefectData();
void LinkageExportKrfFile();
void LinkageOrderDefectsBy(const QString& fieldName);
// The window's defect grid repainted (its table changed under it).
void LinkageRepaintDefectGrid();
// The wafer id of the window's defect map.
[[nodiscard]] QString LinkageMapWaferID();
// The stage's place shown again in wafer coordinates, and the maps' stage
// mark put there, as a stage move does.
void LinkageUpdateCursorPosition();
// The title of the information of the window's image, shown at once.
void LinkageSetImageTitle(const QString& title);
// The fine alignment's start buttons: the automatic one down; either the
// manual or the automatic one down.
[[nodiscard]] bool LinkageAutoFineAlignDown();
[[nodiscard]] bool LinkageFineAlignDown();
// The automatic fine alignment as the operator runs it: the fine alignment
// page shown and its "Auto" mode button pressed; then its automatic start
// button pressed (put down and run, even when it is down already).
void LinkagePrepareAutoFineAlignment();
void LinkageStartAutoFineAlignment();
// The alignments stopped as the program's exit stops them: the coarse and
// fine start buttons released and the running alignment asked to stop.
void LinkageStopAlignment();
// The fine alignment's "Next" button enabled or disabled (an automatic run
// holds it).
void LinkageEnableFineNext(bool on);
// The texts of the window's reference offset boxes (mm), as typed.
[[nodiscard]] QString LinkageRefOffsetXText();
[[nodiscard]] QString LinkageRefOffsetYText();

// The CAD navigation session window shown.
void ShowCadNavigation();

// The lot and slot entry (linkage/waferinfo/FormSetWaferInfo) given a lot
// and a slot and accepted as its "OK" button ("BtnOK") accepts what it
// shows, without showing it. Nothing without the window.
void SetWaferInfoAccept(const QString& lotID, const QString& slotID);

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

// The template image window: whether it exists; run modally on a picture
// beside the window that asks for it, at the same place each time, its
// modal result (the choice filled on mrOk); the template's position set;
// the sizes of its image panel and of its image, the image moved inside the
// panel; its coarse and fine frames placed.
[[nodiscard]] bool ImgTemplateExists();
[[nodiscard]] int ImgTemplateRun(const QImage& picture, ImgTemplateChoice& choice, QWidget* opener);
void ImgTemplateSetPosition(const TTemplatePosition& position);
[[nodiscard]] QSize ImgTemplatePanelSize();
[[nodiscard]] QSize ImgTemplateImageSize();
void ImgTemplateMoveImage(int x, int y);
void ImgTemplateSetCoarseFrame(const QRect& bounds);
void ImgTemplateSetFineFrame(const QRect& bounds);
